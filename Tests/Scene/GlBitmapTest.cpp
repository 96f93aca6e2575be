// Bitmaps through the drawer: placement, opacity, tint, mip levels, atlas frames, premultiplied
// and height-map shading, device textures, colour grades, antialiased boxes.
#include "ColorGradeGenerator.h"
#include "Dev3DBoxExt2.h"
#include "Dev3DRTPool.h"
#include "Dev3DTexStore.h"
#include "SceneTestUtil.h"
#include "qxLists.h"
#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>

namespace kov::test {
namespace {

using GlBitmap = SceneGl;

// Every pixel is the same, so a check may read any point inside the drawn area and the colour does
// not depend on filtering. TPix lists blue first: {0, 0, 255, 255} is opaque red.
TRef<TImage> Solid(int w, int h, TPix c)
{
    return MakeImage(w, h, [&](int, int) { return c; });
}

// Draws image with its pixel (0, 0) at (x, y), k scene units a pixel.
auto BitmapAt(TImage* image, float x, float y, float k, TBitmapDrawParams p = {})
{
    // The two vectors are the scene steps for one image pixel across and one down, so k = 2 turns
    // 16 pixels into 32 units. The lambda copies p but captures image as a bare pointer, so the
    // caller must hold its reference until the item has been rendered.
    return [=](TDrawer& d) { d.DrawBitmap(image, {x, y, 0}, {0, 0}, {k, 0, 0}, {0, k, 0}, p); };
}

TEST_F(GlBitmap, ImageLandsWhereItsAnchorSays)
{
    // The sides differ so that swapped width and height would show. From (10, 20) the image fills
    // x 10 to 41 and y 20 to 35, and the four reads test the first and last pixel and the first
    // ones past the right and bottom edges.
    TRef<TImage> img = Solid(32, 16, {10, 200, 30, 255});
    auto item = MakeItem(BitmapAt(img.Get(), 10, 20, 1));
    TRef<TSysBitmap> pic = Render(item.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 20), {10, 200, 30, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 41, 35), {10, 200, 30, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 42, 35), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 36), {0, 0, 0, 0}));
    // The anchor is the image point that lies at the origin.
    auto anchored = MakeItem([&](TDrawer& d) {
        // Pixel (16, 8) of the image lies at (100, 100), so its top-left corner falls at 100 - 16
        // = 84 and 100 - 8 = 92.
        d.DrawBitmap(img.Get(), {100, 100, 0}, {16, 8}, {1, 0, 0}, {0, 1, 0}, {});
    });
    pic = Render(anchored.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 84, 92), {10, 200, 30, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 83, 92), {0, 0, 0, 0}));
}

TEST_F(GlBitmap, OnlyWholePixelPlacementsSkipFiltering)
{
    // Columns of black and white: drawn texel for texel they stay pure, half a pixel off or
    // scaled they are filtered to grey.
    TRef<TImage> img = MakeImage(64, 8, [](int x, int) {
        return x % 2 ? TPix{255, 255, 255, 255} : TPix{0, 0, 0, 255};
    });
    struct TCase {
        float X, K;
        bool Pure;
    };
    // Each case breaks one condition at most: the first has a whole position and scale 1, the
    // second moves by half a pixel, the third only scales. At half a pixel each output pixel
    // straddles a black and a white column and comes out near 128.
    for (const TCase& c : {TCase{10, 1, true}, {10.5f, 1, false}, {10, 0.75f, false}}) {
        SCOPED_TRACE(testing::Message() << c.X << " " << c.K);
        auto item = MakeItem(BitmapAt(img.Get(), c.X, 20, c.K));
        TRef<TSysBitmap> pic = Render(item.Get());
        int grey = 0;
        // The range stays inside the image in each case. At scale 0.75 the image is narrowest,
        // from x 10 to 58, and still reaches below row 22.
        for (int x = 14; x < 40; ++x) {
            const int g = PixelAt(pic.Get(), x, 22).G;
            // Adds 1 for each clearly mixed pixel. The wide margins at both ends keep small
            // rounding errors on pure black or white from counting as grey.
            grey += g > 40 && g < 215;
        }
        if (c.Pure)
            EXPECT_EQ(grey, 0);
        else
            EXPECT_GT(grey, 10);
    }
}

TEST_F(GlBitmap, OpacityAndTintModulateTheImage)
{
    TRef<TImage> white = Solid(32, 32, {255, 255, 255, 255});
    TBitmapDrawParams p;
    // Opacity is a percentage. The frame holds premultiplied colour, so white at 50 lowers all
    // four channels to 127.5, and the tolerance of 1 accepts either rounding.
    p.Opacity = 50;
    // The item is a temporary that lives until the end of this statement, so its pointer stays
    // valid for the whole Render call.
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(white.Get(), 0, 0, 1, p)).Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 16, 16), {128, 128, 128, 128}, 1));
    TBitmapDrawParams t;
    t.TintOn = 1;
    // TintColor runs red, green, blue while TPix runs blue, green, red, so the tint (255, 128, 0)
    // on white is read back as {0, 128, 255}.
    t.TintColor[0] = 255;  // red
    t.TintColor[1] = 128;
    t.TintColor[2] = 0;
    pic = Render(MakeItem(BitmapAt(white.Get(), 0, 0, 1, t)).Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 16, 16), {0, 128, 255, 255}));
}

TEST_F(GlBitmap, MipLevelTwoCoversTheSameArea)
{
    TRef<TImage> img = Solid(200, 200, {0, 0, 255, 255});
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        TBitmapDrawParams p;
        // The level may change only which texels are read, not the size on screen. At scale 0.5
        // the 200 pixels cover 100, from 10 to 109, for both levels, although level 2 holds a
        // quarter of the texels each way.
        p.Level = level;
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 10, 10, 0.5f, p)).Get());
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 10), {0, 0, 255, 255}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 109, 109), {0, 0, 255, 255}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 110, 60), {0, 0, 0, 0}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 110), {0, 0, 0, 0}));
    }
    // A level the store cannot reach draws nothing.
    TBitmapDrawParams bad;
    // The refusal has to leave the frame empty and also be counted in RefusedDraws, so that an
    // empty picture is not mistaken for a draw that merely missed the pixel.
    bad.Level = 99;
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 10, 10, 1, bad)).Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 20), {0, 0, 0, 0}));
    EXPECT_GE(Drawer->RefusedDraws, 1);
}

TEST_F(GlBitmap, AtlasFramesShowTheirCell)
{
    // 2 x 2 cells of 16 x 16: red, green, blue, white.
    const TPix cells[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
                           {255, 255, 255, 255}};
    TRef<TImage> atlas =
        MakeImage(32, 32, [&](int x, int y) { return cells[(y / 16) * 2 + x / 16]; });
    // Runs one frame past the four cells, so frame 4 must show cell 4 % 4 = 0, red, again.
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        TBitmapDrawParams p;
        p.Tiled = 1;
        p.Columns = 2;
        p.Rows = 2;
        p.Frame = frame;
        // A cell of 16 pixels at scale 2 fills 40 to 71. The whole atlas would reach 103, so the
        // empty pixel at x = 73 shows that one cell alone was drawn, at the size of a cell.
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(atlas.Get(), 40, 40, 2, p)).Get());
        const TPix want = cells[frame % 4];  // frames past the last wrap around
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 41, 41), want));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 70, 70), want));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 73, 50), {0, 0, 0, 0}));
    }
    // A grid below one cell draws the image untiled.
    TBitmapDrawParams p;
    p.Tiled = 1;
    // Zero columns leave no cell to divide by. The fallback shows the whole 32 x 32 atlas, so red
    // is found at its top-left and white at its bottom-right.
    p.Columns = 0;
    p.Rows = 2;
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(atlas.Get(), 0, 0, 1, p)).Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 4, 4), cells[0]));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 28, 28), cells[3]));
}

TEST_F(GlBitmap, PremultipliedImageGoesThroughPremul4EvenWithShading2)
{
    TRef<TImage> img = Solid(32, 32, {40, 80, 200, 128});
    // Shading 2 on its own turns an image into normals, as the flat height map test shows. With
    // Premultiplied set, both values of Shading must give the same plain picture.
    for (int shading : {0, 2}) {
        SCOPED_TRACE(shading);
        TBitmapDrawParams p;
        p.Premultiplied = 1;
        p.Shading = shading;
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
        // The colour appears scaled by its alpha once: 200 * 128 / 255 is about 100, and a second
        // scaling would give about 50.
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 16, 16), Prem(40, 80, 200, 128), 2));
    }
}

TEST_F(GlBitmap, FlatHeightMapGivesTheUpNormal)
{
    TRef<TImage> img = Solid(64, 64, {100, 30, 30, 255});
    TBitmapDrawParams p;
    p.Shading = 2;
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
    // A constant height has no slope, so the normal is (0, 0, 1). Mapped from -1..1 to 0..255, the
    // zeros become 128 and the one becomes 255, which sits in blue, the first channel here.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 32, 32), {255, 128, 128, 255}, 1));
}

TEST_F(GlBitmap, ImageCarryingADeviceTextureDrawsIt)
{
    auto* rt = new TRenderTargetTexture(Rig->Screen.Get(), {32, 32}, true, false, true);
    Rig->Screen->BeginScene();
    Rig->Screen->PushRenderTarget(rt, 0, 0, 0);
    // The clear runs while rt is the pushed target, so it fills the texture with opaque green and
    // gives it a content unlike that of the image it is attached to.
    Rig->Screen->ClearTarget(0xFF00C000, false);
    Rig->Screen->PushRenderTarget(nullptr, 0, 0, 0);
    Rig->Screen->EndScene(false);
    // Both colour and size differ from the texture. Red would mean the image's own pixels were
    // used, and at 8 x 8 they would end at x = 17, short of the check at 20. The texture's 32
    // pixels reach 41.
    TRef<TImage> img = Solid(8, 8, {0, 0, 255, 255});
    img->GetTagList()->Add(rt);  // the list takes the reference
    TBitmapDrawParams p;
    p.Opacity = 40;
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 10, 10, 1, p)).Get());
    // Opacity 40 gives alpha 255 * 0.4 = 102, and the texture's green of 192 drops to about 77
    // with it.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 20), Prem(0, 0xC0, 0, 102), 2));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 43, 20), {0, 0, 0, 0}));
}

TEST_F(GlBitmap, PrepareBitmapUploadsAheadAndTheDrawReusesIt)
{
    TRef<TImage> img = Solid(40, 40, {9, 99, 199, 255});
    TBitmapDrawParams p;
    // Preparation and draw get the same image and params, so they ask for the same texture.
    // MadeCount staying at 1 after the draw is the proof that nothing was uploaded twice.
    Drawer->PrepareBitmap(img.Get(), p);
    EXPECT_EQ(Drawer->Textures()->MadeCount(), 1);
    TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
    EXPECT_EQ(Drawer->Textures()->MadeCount(), 1);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 20), {9, 99, 199, 255}));
}

TEST_F(GlBitmap, LoaderThreadPreparesImagesWhileTheDrawerDraws)
{
    std::vector<TRef<TImage>> images;
    for (int i = 0; i < 6; ++i)
        images.push_back(Solid(300, 200, {i * 40, 255 - i * 40, 128, 255}));
    std::atomic<bool> drawing{false};
    std::thread loader([&] {
        // Holds the loader back until the item's content has started to draw, so that both threads
        // really use the texture store at the same time. The loop ends only through the store in
        // that content, so Render has to run it before the join.
        while (!drawing.load()) {
        }
        for (auto& img : images)
            Drawer->PrepareBitmap(img.Get(), {});
    });
    // Every image drawn again and again while the loader prepares them: lock orders must agree.
    auto item = MakeItem([&](TDrawer& d) {
        drawing.store(true);
        for (int round = 0; round < 20; ++round)
            for (auto& img : images)
                d.DrawBitmap(img.Get(), {0, 0, 0}, {0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {});
    });
    TRef<TSysBitmap> pic = Render(item.Get());
    // The loader uses images and drawing by reference, so it must finish before they go out of
    // scope. Joining here also makes MadeCount final before it is compared.
    loader.join();
    // All six images cover the same place, so the last one drawn is on top: i = 5 gives blue 5 *
    // 40 = 200 and green 255 - 200 = 55.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 10), {200, 55, 128, 255}));
    // One texture for each image, however the two threads interleave. A higher count would mean
    // that both had made a texture for the same image.
    EXPECT_EQ(Drawer->Textures()->MadeCount(), 6);
}

TEST_F(GlBitmap, SnapshotReadsTheFrameWhenOffscreen)
{
    TRef<TImage> img = Solid(16, 16, {0, 255, 0, 255});
    // The returned picture is not needed. The call is there to leave a frame behind for Snapshot
    // to read, with the image from 4 to 19 both ways.
    Render(MakeItem(BitmapAt(img.Get(), 4, 4, 1)).Get());
    TRef<TImage> shot = Drawer->Snapshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Params.Width, W);
    EXPECT_EQ(shot->Params.Height, H);
    TSysBitmap* b = GetImageSysBitmap(shot.Get(), true, false, false);
    EXPECT_TRUE(NearPix(PixelAt(b, 10, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(NearPix(PixelAt(b, 30, 30), {0, 0, 0, 0}));
}

// A volume grade texture with a table from f(identity byte) per channel.
TRef<TCustomColorGradeTexture> VolumeLut(T3DScreen* screen, int (*f)(int))
{
    // The second argument selects the volume kind; the curve test passes false. With a null f no
    // source is set, and the tests expect such a texture to leave colours as they are, apart from
    // the table's rounding.
    auto t = TRef<TCustomColorGradeTexture>::Adopt(new TCustomColorGradeTexture(screen, true));
    if (f) {
        TRef<TSysBitmap> table = CreateIdentityColorLut32(nullptr);
        for (int y = 0; y < table->Height(); ++y)
            for (int x = 0; x < table->Width(); ++x) {
                uint8_t* p = table->ScanLine(y) + x * 4;
                // Alpha is left alone. Each channel is mapped from its own identity byte only,
                // which is what lets LutAt work out a lookup one channel at a time.
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(f(p[c]));
            }
        t->SetSource(table.Get());
    }
    return t;
}

int Invert(int v) { return 255 - v; }

// What a trilinear lookup of the table f(identity) gives for channel byte v.
double LutAt(int v, int (*f)(int))
{
    // The table has 32 entries a channel, so bytes 0..255 spread over positions 0..31. Byte 128
    // lands at about 15.56 and mixes 44% of entry 15 with 56% of entry 16.
    const double pos = v * 31.0 / 255.0;
    // Capped at 30 so that i + 1 is still an entry: byte 255 has position 31 and becomes i = 30
    // with t = 1, which is exactly entry 31.
    const int i = std::min(int(pos), 30);
    const double t = pos - i;
    auto val = [&](int k) { return double(f ? f(IdentityLutValue(k)) : IdentityLutValue(k)); };
    return val(i) * (1 - t) + val(i + 1) * t;
}

// Red and green run through all byte values in opposite directions while blue stays fixed, so the
// column picks the input and a mixed-up channel order would show.
class GlColorGrade : public SceneGl {
protected:
    // A 256-wide image: red = x, green = 255 - x, blue = 90.
    TRef<TImage> Ramp() { return MakeImage(256, 8, [](int x, int) { return TPix{90, 255 - x, x, 255}; }); }
};

TEST_F(GlColorGrade, IdentityAndInvertingTablesGradeWithinTwoLevels)
{
    auto id = VolumeLut(Rig->Screen.Get(), nullptr);
    auto inv = VolumeLut(Rig->Screen.Get(), &Invert);
    TRef<TImage> img = Ramp();
    // Blends at or past either end take that end's table alone (bound on its own), blends
    // inside mix both.
    for (float blend : {0.0f, 1.0f, 0.5f, -3.0f, 7.0f, 0.25f}) {
        SCOPED_TRACE(blend);
        TBitmapDrawParams p;
        p.GradeMode = 1;
        p.GradeBlend = blend;
        p.GradeLutA = id.Get();
        p.GradeLutB = inv.Get();
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
        // The expected value uses the limited blend, so -3 must look like 0 and 7 like 1.
        const double b = std::clamp(double(blend), 0.0, 1.0);
        for (int x : {0, 1, 37, 100, 128, 200, 254, 255}) {
            auto want = [&](int v) {
                // At blend 0.5 a value and its inverse cancel to about 127.5 whatever v is, so
                // 0.25 is the case that shows the direction: 200 becomes about 200 * 0.75 + 55 *
                // 0.25 = 164, against 91 if the tables were swapped.
                return int(std::lround(LutAt(v, nullptr) * (1 - b) + LutAt(v, &Invert) * b));
            };
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, 4), {want(90), want(255 - x), want(x), 255}))
                << "x " << x;
        }
    }
    // The grade shaders pushed for the draws above must have been popped again, or later draws
    // would run under them.
    EXPECT_EQ(Drawer->ShaderDepth(), 0u);
}

TEST_F(GlColorGrade, CurveTablesGradeEachChannel)
{
    auto id = TRef<TCustomColorGradeTexture>::Adopt(
        new TCustomColorGradeTexture(Rig->Screen.Get(), false));
    auto curve = TRef<TCustomColorGradeTexture>::Adopt(
        new TCustomColorGradeTexture(Rig->Screen.Get(), false));
    auto gamma = [](int v) { return int(std::lround(255 * std::pow(v / 255.0, 2.2))); };
    // One column for each byte value, with all 16 rows alike, so the result cannot depend on which
    // row is sampled.
    TRef<TSysBitmap> table = CreateSysBitmap(256, 16, A8R8G8B8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            Put32(table->ScanLine(y) + x * 4, {gamma(x), gamma(x), gamma(x), 255});
    curve->SetSource(table.Get());
    TRef<TImage> img = Ramp();
    for (float blend : {0.0f, 1.0f}) {
        SCOPED_TRACE(blend);
        TBitmapDrawParams p;
        p.GradeMode = 2;
        p.GradeBlend = blend;
        p.GradeLutA = id.Get();
        p.GradeLutB = curve.Get();
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
        for (int x : {0, 10, 64, 128, 200, 255}) {
            // The curve has an entry for every byte, so the expected value is the table's own,
            // without the interpolation LutAt models. Byte 128, for one, becomes 56.
            auto want = [&](int v) { return blend == 0 ? v : gamma(v); };
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, 4), {want(90), want(255 - x), want(x), 255}))
                << "x " << x;
        }
    }
}

TEST_F(GlColorGrade, PremultipliedImageIsGradedOnItsStraightColour)
{
    auto id = VolumeLut(Rig->Screen.Get(), nullptr);
    auto inv = VolumeLut(Rig->Screen.Get(), &Invert);
    // Half transparent, so the order of the steps matters. Straight 200 inverts to about 55 and is
    // then scaled to about 28; inverting the already scaled 100 would give 155, more than the
    // alpha of 128.
    TRef<TImage> img = Solid(32, 32, {200, 100, 40, 128});
    auto inverted = [](int v) { return int(std::lround(LutAt(v, &Invert))); };
    auto same = [](int v) { return int(std::lround(LutAt(v, nullptr))); };
    struct Case {
        float Blend;
        // A plain function pointer is enough because neither lambda captures anything.
        int (*Want)(int);
    } cases[] = {{1, inverted}, {5, inverted}, {0, same}, {-1, same}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Blend);
        TBitmapDrawParams p;
        p.Premultiplied = 1;
        p.GradeMode = 1;
        p.GradeBlend = c.Blend;
        p.GradeLutA = id.Get();
        p.GradeLutB = inv.Get();
        TRef<TSysBitmap> pic = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 16, 16),
                            Prem(c.Want(200), c.Want(100), c.Want(40), 128), 2));
    }
}

TEST_F(GlColorGrade, NestedGradeTakesTheLayerPath)
{
    auto id = VolumeLut(Rig->Screen.Get(), nullptr);
    auto inv = VolumeLut(Rig->Screen.Get(), &Invert);
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 100, 100, 0xFFC86432); });
    // Sends the item's drawing into a layer first and grades that layer as a whole, in contrast to
    // the tests above, where the grade belongs to a single bitmap.
    item->NestedColor = true;
    item->Grade = {1.0f, id.Get(), inv.Get(), 1};
    TRef<TSysBitmap> pic = Render(item.Get());
    auto inverted = [](int v) { return int(std::lround(LutAt(v, &Invert))); };
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 50), {inverted(0x32), inverted(0x64), inverted(0xC8), 255}));
    // The layer's target must be back in the pool once the item is drawn. A target still held
    // would leave nothing free here.
    EXPECT_EQ(Drawer->TargetsA()->FreeCount(), 1u);
    EXPECT_EQ(Drawer->ShaderDepth(), 0u);
    // A grade of mode 0 draws the layer back as it is.
    item->Grade.Mode = 0;
    pic = Render(item.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 50), {0x32, 0x64, 0xC8, 255}));
}

TEST_F(GlColorGrade, GradedBoxUsesTheGradeAndKeepsItsHardEdges)
{
    auto id = VolumeLut(Rig->Screen.Get(), nullptr);
    auto inv = VolumeLut(Rig->Screen.Get(), &Invert);
    auto item = MakeItem([&](TDrawer& d) {
        TBoxDrawParams p;
        p.Color1 = 0xFF204080;
        // ScaleX and ScaleY are the box's size in scene units here, so from (20, 20) it covers x
        // 20 to 119 and y 20 to 69.
        p.ScaleX = 100;
        p.ScaleY = 50;
        p.Grade = {1.0f, id.Get(), inv.Get(), 1};
        d.DrawBox({20, 20, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
    TRef<TSysBitmap> pic = Render(item.Get());
    auto inverted = [](int v) { return int(std::lround(LutAt(v, &Invert))); };
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 40), {inverted(0x80), inverted(0x40), inverted(0x20), 255}));
    // No edge asked to be smoothed: nothing bleeds out, the edge pixels are whole.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 19, 40), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 120, 40), {0, 0, 0, 0}));
    // Alpha tells a whole edge pixel from a faded one whatever the grade does to its colour.
    EXPECT_EQ(PixelAt(pic.Get(), 20, 40).A, 255);
    EXPECT_EQ(PixelAt(pic.Get(), 119, 40).A, 255);
}

TEST_F(GlColorGrade, TexturesSurviveDeviceLossAndWaitForAnActiveScreen)
{
    auto inv = VolumeLut(Rig->Screen.Get(), &Invert);
    auto id = VolumeLut(Rig->Screen.Get(), nullptr);
    TRef<TImage> img = Solid(16, 16, {10, 128, 250, 255});
    TBitmapDrawParams p;
    p.GradeMode = 1;
    p.GradeBlend = 1;
    p.GradeLutA = id.Get();
    p.GradeLutB = inv.Get();
    TRef<TSysBitmap> before = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
    // Two draws' worth of state hangs on this count: one build for the first draw, and exactly one
    // more after the device objects are released.
    EXPECT_EQ(inv->BuildCount(), 1);
    Rig->Screen->ReleaseDeviceObjects();
    TRef<TSysBitmap> after = Render(MakeItem(BitmapAt(img.Get(), 0, 0, 1, p)).Get());
    // The table given to SetSource was a local of VolumeLut and is out of reach here, so the
    // texture has to rebuild from what it kept itself.
    EXPECT_EQ(inv->BuildCount(), 2);
    EXPECT_TRUE(NearPix(PixelAt(after.Get(), 8, 8), PixelAt(before.Get(), 8, 8), 0));
    // Equality with the earlier picture would also hold if both were wrong in the same way, so the
    // colour is checked against the computed one too.
    EXPECT_TRUE(NearPix(PixelAt(after.Get(), 8, 8),
                        {int(std::lround(LutAt(10, &Invert))), int(std::lround(LutAt(128, &Invert))),
                         int(std::lround(LutAt(250, &Invert))), 255}));
    // A screen without a device gives no texture yet.
    auto idle = TRef<T3DScreen>::Adopt(new T3DScreen);
    auto lut = TRef<TCustomColorGradeTexture>::Adopt(new TCustomColorGradeTexture(idle.Get(), true));
    EXPECT_EQ(lut->GetDeviceTexture(), nullptr);
    EXPECT_EQ(lut->BuildCount(), 0);
    // Releases the texture while the screen it was made for still exists.
    lut.Reset();
}

using GlBoxAntialiaser = SceneGl;

TEST_F(GlBoxAntialiaser, SmoothedBoxFadesOnlyItsMaskedEdges)
{
    auto boxes = MakeItem([&](TDrawer& d) {
        TBoxDrawParams p;
        p.Color1 = 0xFFFF0000;
        p.ScaleX = 100;
        p.ScaleY = 50;
        // Only this edge is asked to be smoothed, so the right edge, left at its default, serves
        // as the hard one to compare with.
        p.AALeft = 1;
        d.DrawBox({10, 20, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
    TRef<TSysBitmap> pic = Render(boxes.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 40), {0, 0, 255, 255}, 3));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 109, 69), {0, 0, 255, 255}));
    // The smoothed left edge fades over one pixel outside; the hard right edge does not.
    const int a = PixelAt(pic.Get(), 9, 40).A;
    // Strictly between the ends: 0 would mean a hard edge, and 255 a box grown by a whole pixel.
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 255);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 110, 40), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 71), {0, 0, 0, 0}));
}

TEST_F(GlBoxAntialiaser, CornerColoursBlendAcrossTheFace)
{
    auto item = MakeItem([&](TDrawer&) {
        // The colours go top-left, top-right, bottom-left, bottom-right: red, green, blue, black.
        // The call runs only when the item is rendered, so the item may be built now although
        // BoxAntialiaser() is still null until a smoothed box has been drawn.
        Drawer->BoxAntialiaser()->DrawQuad({0, 0, 0}, Drawer->Camera(), {200, 0, 0},
                                           {0, 100, 0}, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                           0xFF000000, 0);
    });
    // The antialiaser is made by the first smoothed box.
    Render(MakeItem([](TDrawer& d) {
               TBoxDrawParams p;
               p.AATop = 1;
               d.DrawBox({0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
           }).Get());
    // Stops the test here on failure, because the next Render calls through this pointer.
    ASSERT_NE(Drawer->BoxAntialiaser(), nullptr);
    TRef<TSysBitmap> pic = Render(item.Get());
    // Along each edge the colour runs from corner to corner; inside, the face is two triangles
    // split from top-left to bottom-right, so the centre is the mean of those two corners.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 0), {0, 127, 127, 255}, 4));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 0, 50), {127, 0, 127, 255}, 4));
    // Red and black average to {0, 0, 127}. A smooth blend of all four corners would give about 64
    // in each colour instead, so this pixel pins down the split into triangles.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 50), {0, 0, 127, 255}, 4));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 0, 0), {0, 0, 255, 255}, 4));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 199, 0), {0, 255, 0, 255}, 4));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 0, 99), {255, 0, 0, 255}, 4));
}

}  // namespace
}  // namespace kov::test
