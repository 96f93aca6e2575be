// Antialiased edges against golden pictures: the one thing computed expectations cannot pin
// down. The pictures are 128 x 72 PNGs holding the read-back bytes (premultiplied B, G, R, A as
// the PNG's B, G, R, A), remade only by scripts/remake-scene-golden, which runs this test with
// KOV_REMAKE_GOLDEN naming a folder for the raw pictures.
#include "DrawManager3D3.h"
#include "SceneTestUtil.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kov::test {
namespace {

constexpr int GoldW = 128, GoldH = 72;

struct TGoldenCase {
    const char* Name;
    void (*Draw)(TDrawer& d);
};

const TGoldenCase kGolden[] = {
    {"aa_turned_box", [](TDrawer& d) {
         TBoxDrawParams p;
         p.Color1 = 0xFFE04020;
         p.Color2 = 0xFF2040E0;
         p.FillMode = 0;
         p.ScaleX = 60;
         p.ScaleY = 30;
         p.AALeft = p.AATop = p.AARight = p.AABottom = 1;
         const float c = 0.8660254f, s = 0.5f;  // 30 degrees
         d.DrawBox({64, 36, 0}, {30, 15}, {c, s, 0}, {-s, c, 0}, p);
     }},
    {"aa_frame", [](TDrawer& d) {
         d.DrawBoxFrame({10.5f, 8.25f, 0}, {0, 0}, {100, 50}, {6, 5}, 0x80FFFFFF, 100, true);
     }},
    {"aa_parallelogram_edges", [](TDrawer& d) {
         TBoxDrawParams p;
         p.Color1 = 0xFF30C060;
         p.ScaleX = 1;
         p.ScaleY = 1;
         p.AALeft = p.AARight = 1;  // top and bottom stay hard
         d.DrawBox({20, 10, 0}, {0, 0}, {70, 12, 0}, {15, 50, 0}, p);
     }},
    {"aa_turned_bitmap", [](TDrawer& d) {
         static TRef<TImage> img = MakeImage(40, 24, [](int x, int y) {
             return TPix{x * 6, y * 10, 200, 255};
         });
         TBitmapDrawParams p;
         p.EdgeAntialias = 1;
         const float c = 0.9396926f, s = 0.3420201f;  // 20 degrees
         d.DrawBitmap(img.Get(), {64, 36, 0}, {20, 12}, {1.5f * c, 1.5f * s, 0},
                      {-1.5f * s, 1.5f * c, 0}, p);
     }},
};

// A 3 x 3 neighbourhood of the golden picture that is not one colour.
bool IsEdge(const TSysBitmap* g, int x, int y)
{
    const TPix c = PixelAt(g, x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= GoldW || ny >= GoldH)
                continue;
            const TPix n = PixelAt(g, nx, ny);
            if (n.B != c.B || n.G != c.G || n.R != c.R || n.A != c.A)
                return true;
        }
    return false;
}

TEST(GlGolden, AntialiasedEdgesMatchTheGoldenPictures)
{
    TScreenRig rig(GoldW, GoldH);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();
    const char* remake = std::getenv("KOV_REMAKE_GOLDEN");
    for (const TGoldenCase& c : kGolden) {
        SCOPED_TRACE(c.Name);
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        rig.Screen->EndScene(false);
        auto item = MakeItem(c.Draw);
        ASSERT_TRUE(drawer->DrawItem(item.Get(), FullView(GoldW, GoldH)));
        TRef<TSysBitmap> pic = rig.Read();
        ASSERT_TRUE(pic);
        if (remake) {
            const std::string path = std::string(remake) + "/" + c.Name + ".bgra";
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f);
            for (int y = 0; y < GoldH; ++y)
                std::fwrite(pic->ScanLine(y), 1, size_t(GoldW) * 4, f);
            std::fclose(f);
            continue;
        }
        const std::string file = std::string(KOV_TEST_DATA) + "/Scene/" + c.Name + ".png";
        TRef<TImage> golden = LoadImageFromFile(UTF8ToUnicode(file));
        ASSERT_TRUE(golden) << file;
        TSysBitmap* g = GetImageSysBitmap(golden.Get(), true, false, false);
        ASSERT_EQ(g->Width(), GoldW);
        ASSERT_EQ(g->Height(), GoldH);
        int off = 0, worst = 0;
        for (int y = 0; y < GoldH; ++y)
            for (int x = 0; x < GoldW; ++x) {
                const TPix a = PixelAt(pic.Get(), x, y), b = PixelAt(g, x, y);
                const int d = std::max({std::abs(a.B - b.B), std::abs(a.G - b.G),
                                        std::abs(a.R - b.R), std::abs(a.A - b.A)});
                worst = std::max(worst, d);
                if (d > (IsEdge(g, x, y) ? 8 : 2))
                    ++off;
            }
        EXPECT_LE(off, GoldW * GoldH / 200) << "pixels off: " << off << ", worst " << worst;
    }
}

}  // namespace
}  // namespace kov::test
