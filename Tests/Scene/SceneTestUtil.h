// Helpers of the scene tests: a drawer on an offscreen screen, items made of lambdas, images
// made of pixels.
#pragma once
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GlTestUtil.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace kov::test {

// An item whose answers are fields and whose content is a function.
class TTestItem : public TDrawItem {
public:
    std::function<void(TDrawer&)> Content;
    float Blur = 0, Opacity = 100;
    bool NestedOpacity = false, NestedColor = false, FullScreen = false;
    int32_t BlurMode = 1;
    TColorGrade Grade;
    int32_t Draws = 0;

    float GetBlur() override { return Blur; }
    float GetOpacity() override { return Opacity; }
    bool HasNestedOpacity() override { return NestedOpacity; }
    bool HasNestedColorisation() override { return NestedColor; }
    bool IsFullScreen() override { return FullScreen; }
    int32_t GetBlurMode() override { return BlurMode; }
    void GetColorGrade(TColorGrade& g) override { g = Grade; }
    bool Draw(TDrawer& d) override
    {
        ++Draws;
        if (Content)
            Content(d);
        return true;
    }
};

inline TRef<TTestItem> MakeItem(std::function<void(TDrawer&)> content)
{
    auto item = TRef<TTestItem>::Adopt(new TTestItem);
    item->Content = std::move(content);
    return item;
}

// A view showing a scene of w x h units 1:1 over the whole of a w x h target.
inline TDrawView FullView(int w, int h)
{
    TDrawView v;
    v.PixelRect = {0, 0, w, h};
    v.Visible = {0, 0, float(w), float(h)};
    v.SceneSize = {float(w), float(h)};
    return v;
}

// A box of one colour over (x, y, x + w, y + h) in scene units.
inline void SolidBox(TDrawer& d, float x, float y, float w, float h, uint32_t color,
                     float opacity = 100)
{
    TBoxDrawParams p;
    p.Color1 = color;
    p.ScaleX = w;
    p.ScaleY = h;
    p.Opacity = opacity;
    d.DrawBox({x, y, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
}

// An image of w x h in A8R8G8B8 painted by fill(x, y) -> BGRA.
template <class F>
TRef<TImage> MakeImage(int w, int h, F fill, TPixelFormat* format = A8R8G8B8)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put32(b->ScanLine(y) + x * 4, fill(x, y));
    return CreateImageFromBitmap(b.Get(), true, u"test.png");
}

// A drawer on a small offscreen screen, frames not presented.
class SceneGl : public ::testing::Test {
protected:
    static constexpr int W = 256, H = 144;
    void SetUp() override
    {
        Rig = std::make_unique<TScreenRig>(W, H);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Rig->Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
    }
    void TearDown() override
    {
        Drawer.Reset();
        Rig.reset();
    }
    // Clears the screen's target to transparent black, draws the item, reads the picture.
    TRef<TSysBitmap> Render(TDrawItem* item, const TDrawView& view)
    {
        Rig->Screen->BeginScene();
        Rig->Screen->ClearTarget(0, true);
        Rig->Screen->EndScene(false);
        EXPECT_TRUE(Drawer->DrawItem(item, view));
        return Rig->Read();
    }
    TRef<TSysBitmap> Render(TDrawItem* item) { return Render(item, FullView(W, H)); }

    std::unique_ptr<TScreenRig> Rig;
    TRef<T3DDrawer> Drawer;
};

// Premultiplied bytes of a straight colour (B, G, R, A).
inline TPix Prem(int b, int g, int r, int a)
{
    return {b * a / 255, g * a / 255, r * a / 255, a};
}

inline constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The bytes of an A8R8G8B8 colour.
inline TPix PixOf(uint32_t c)
{
    return {int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)};
}

// over on under at alpha a (0..255), as the straight blend does; opaque.
inline TPix Mix(uint32_t over, uint32_t under, double a)
{
    const TPix o = PixOf(over), u = PixOf(under);
    auto m = [&](int x, int y) { return int(std::lround(x * a / 255 + y * (1 - a / 255))); };
    return {m(o.B, u.B), m(o.G, u.G), m(o.R, u.R), 255};
}

// Holds pic against the golden picture Data/Scene/<name>.png: at most one pixel in 200 may
// differ by more than tolerance in a channel (edgeTolerance on the golden picture's colour edges,
// where antialiasing may differ by a step). With KOV_REMAKE_GOLDEN set to a folder it writes pic
// there as <name>.bgra (its rows, to be made into the PNG) and compares nothing.
inline void ExpectGoldenPicture(const TSysBitmap* pic, const std::string& name, int tolerance,
                                int edgeTolerance)
{
    const int w = pic->Width(), h = pic->Height();
    if (const char* remake = std::getenv("KOV_REMAKE_GOLDEN")) {
        const std::string path = std::string(remake) + "/" + name + ".bgra";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        for (int y = 0; y < h; ++y)
            std::fwrite(const_cast<TSysBitmap*>(pic)->ScanLine(y), 1, size_t(w) * 4, f);
        std::fclose(f);
        return;
    }
    const std::string file = std::string(KOV_TEST_DATA) + "/Scene/" + name + ".png";
    TRef<TImage> golden = LoadImageFromFile(UTF8ToUnicode(file));
    ASSERT_TRUE(golden) << file;
    TSysBitmap* g = GetImageSysBitmap(golden.Get(), true, false, false);
    ASSERT_EQ(g->Width(), w);
    ASSERT_EQ(g->Height(), h);
    auto differs = [](TPix a, TPix b) {
        return std::max({std::abs(a.B - b.B), std::abs(a.G - b.G), std::abs(a.R - b.R),
                         std::abs(a.A - b.A)});
    };
    auto isEdge = [&](int x, int y) {
        const TPix c = PixelAt(g, x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && differs(PixelAt(g, nx, ny), c))
                    return true;
            }
        return false;
    };
    int off = 0, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = differs(PixelAt(pic, x, y), PixelAt(g, x, y));
            worst = std::max(worst, d);
            if (d > tolerance && (d > edgeTolerance || !isEdge(x, y)))
                ++off;
        }
    EXPECT_LE(off, w * h / 200) << "pixels off: " << off << ", worst " << worst;
}

}  // namespace kov::test
