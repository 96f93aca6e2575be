// The scene drawer's main path on llvmpipe: boxes, opacity, fill modes, views, nested layers.
#include "Dev3DRTPool.h"
#include "SceneBlurFilters.h"
#include "SceneTestUtil.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov::test {
namespace {

using GlDrawer = SceneGl;

TEST_F(GlDrawer, SolidBoxIsItsColour)
{
    // TPix lists blue, green, red, alpha, so the colour 0xFF3366CC is expected back as {0xCC,
    // 0x66, 0x33, 255}. The two corner probes would catch a box shifted or cut short by one pixel.
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFF3366CC); });
    TRef<TSysBitmap> pic = Render(item.Get());
    ASSERT_TRUE(pic);
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {128, 70}})
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), {0xCC, 0x66, 0x33, 255}));
    EXPECT_EQ(item->Draws, 1);
}

TEST_F(GlDrawer, BoxCoversItsRectangleOnly)
{
    // The box runs from its left and top up to, but not including, left + width and top + height:
    // columns 20 to 119 and rows 10 to 59. The probes at 119 and 120 sit on either side of the
    // right edge.
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 20, 10, 100, 50, 0xFFFF0000); });
    TRef<TSysBitmap> pic = Render(item.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 10), {0, 0, 255, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 119, 59), {0, 0, 255, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 19, 10), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 120, 30), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 60), {0, 0, 0, 0}));
}

TEST_F(GlDrawer, FillModesPutTheirColoursAtTheCorners)
{
    const uint32_t c1 = 0xFFFF0000, c2 = 0xFF0000FF;
    // The mean is trunc(255 / 2) = 127. A corner pixel's centre lies half a pixel inside the box,
    // so a gradient there falls just short of the end colour; the tolerance of 4 below covers
    // that.
    const TPix red{0, 0, 255, 255}, blue{255, 0, 0, 255}, mean{127, 0, 127, 255};
    // TL, TR, BL, BR of each mode.
    const TPix want[9][4] = {{red, mean, mean, blue},  {mean, red, blue, mean},
                             {blue, mean, mean, red},  {mean, blue, red, mean},
                             {blue, blue, red, red},   {red, red, blue, blue},
                             {red, blue, red, blue},   {blue, red, blue, red},
                             {red, red, red, red}};
    // The mode is the row index into the table. Mode 0 runs from Color1 at the top left to Color2
    // at the bottom right, so the two other corners get the mean. Mode 8 expects Color1 alone,
    // though Color2 is set too.
    for (uint8_t mode = 0; mode <= 8; ++mode) {
        SCOPED_TRACE(int(mode));
        auto item = MakeItem([&](TDrawer& d) {
            TBoxDrawParams p;
            p.FillMode = mode;
            p.Color1 = c1;
            p.Color2 = c2;
            // The axes passed to DrawBox have length 1, so the scales alone give the box its size
            // of W x H pixels.
            p.ScaleX = W;
            p.ScaleY = H;
            d.DrawBox({0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        });
        TRef<TSysBitmap> pic = Render(item.Get());
        const int xs[4] = {0, W - 1, 0, W - 1}, ys[4] = {0, 0, H - 1, H - 1};
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), xs[c], ys[c]), want[mode][c], 4)) << c;
    }
}

TEST_F(GlDrawer, BoxOpacityScalesTheAlphaAndZeroDrawsNothing)
{
    struct TCase {
        float Opacity;
        int Alpha;
    };
    // Opacity is a percentage: 50 gives trunc(255 x 0.5) = 127. The target holds premultiplied
    // colour, so white comes back with all four channels equal to the alpha. A negative opacity
    // must act like 0 and leave the cleared pixel alone.
    for (TCase c : {TCase{50, 127}, {100, 255}, {0, 0}, {-5, 0}}) {
        SCOPED_TRACE(c.Opacity);
        auto item = MakeItem([&](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFFFFFFFF, c.Opacity); });
        TRef<TSysBitmap> pic = Render(item.Get());
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 100), {c.Alpha, c.Alpha, c.Alpha, c.Alpha}, 1));
    }
}

TEST_F(GlDrawer, ParallelogramAtAlpha128DrawsAt64)
{
    auto item = MakeItem([](TDrawer& d) {
        d.DrawParallelogram({10, 10}, {110, 10}, {10, 110}, 0x80FFFFFF);
    });
    TRef<TSysBitmap> pic = Render(item.Get());
    // White at alpha 64 is 64 in each premultiplied channel. That is half of the 128 in the colour
    // passed in, so this drawing call does not carry the colour's alpha through unchanged as the
    // frame test below expects of DrawBoxFrame.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 50), {64, 64, 64, 64}, 1));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 120, 50), {0, 0, 0, 0}));
}

TEST_F(GlDrawer, FrameAtAlpha128HasOneAlphaAllRound)
{
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        auto item = MakeItem([&](TDrawer& d) {
            // The frame spans x 20 to 220 and y 20 to 120, with side strips 10 wide and top and
            // bottom strips 8 high, leaving a hole from (30, 28) to (210, 112).
            d.DrawBoxFrame({20, 20, 0}, {0, 0}, {200, 100}, {10, 8}, 0x80FFFFFF, 100, aa);
        });
        TRef<TSysBitmap> pic = Render(item.Get());
        // Every strip, and the places where strips meet, at alpha 128.
        const std::pair<int, int> on[] = {{25, 70},  {215, 70}, {120, 23}, {120, 115},
                                          {29, 27},  {30, 27},  {209, 27}, {210, 27},
                                          {29, 112}, {30, 112}, {210, 112}};
        // Strips that overlapped at a corner would blend twice, to about 128 + 128 x 127 / 255 =
        // 192, and a gap would read 0. Pairs such as (29, 27) and (30, 27) straddle the line where
        // a side strip's columns end, so either mistake shows.
        for (auto [x, y] : on)
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), {128, 128, 128, 128}, 1))
                << x << "," << y;
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 120, 70), {0, 0, 0, 0}));
    }
}

TEST_F(GlDrawer, LetterboxedViewMapsTheSceneOntoTheVisiblePixels)
{
    // A 100 x 100 scene shown in the pixels 56..200 x 0..144 of the screen: 1.44 pixels a unit.
    TDrawView v;
    v.PixelRect = {0, 0, W, H};
    // The square of 144 x 144 pixels is centred in the 256 columns, which leaves a bar of (256 -
    // 144) / 2 = 56 on each side.
    v.Visible = {56, 0, 200, 144};
    v.SceneSize = {100, 100};
    auto item = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, 100, 100, 0xFF00FF00);
        // In pixels this box covers x 128 to 200 and y 72 to 144. The probes below stay a pixel or
        // two off each edge, so they test the mapping and not the rounding at an edge.
        SolidBox(d, 50, 50, 50, 50, 0xFFFF0000);
    });
    TRef<TSysBitmap> pic = Render(item.Get(), v);
    const TPix green{0, 255, 0, 255}, red{0, 0, 255, 255}, none{0, 0, 0, 0};
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 57, 1), green));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 198, 1), green));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 54, 70), none));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 202, 70), none));
    // Scene (50, 50) lies at pixel (56 + 72, 72).
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 129, 73), red));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 126, 73), green));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 129, 70), green));
    EXPECT_EQ(Drawer->GetContentRect().Left, 0);  // restored after the draw
}

TEST_F(GlDrawer, NestedOpacityDrawsTheGroupThroughALayer)
{
    struct TCase {
        float Opacity;
        int Alpha;        // of the overlap and of each box alone
        bool Layer;
    };
    // An opacity of 0 with NestedOpacity set draws the group fully opaque and without a layer,
    // just as 100 does. The layered case comes last: all three share one Drawer, and the plain
    // ones expect a pool with no free target yet.
    for (TCase c : {TCase{0, 255, false}, {100, 255, false}, {40, 102, true}}) {
        SCOPED_TRACE(c.Opacity);
        auto item = MakeItem([](TDrawer& d) {
            SolidBox(d, 10, 10, 100, 100, 0xFFFF0000);
            // The boxes overlap from (60, 40) to (110, 110). Fading each box by itself to 40
            // percent would give the overlap 102 + 102 x 0.6 = 163; drawing both opaque and fading
            // the group once keeps it at 102.
            SolidBox(d, 60, 40, 100, 80, 0xFFFF0000);
        });
        item->NestedOpacity = true;
        item->Opacity = c.Opacity;
        TRef<TSysBitmap> pic = Render(item.Get());
        const TPix want = Prem(0, 0, 255, c.Alpha);
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 30, 30), want, 1));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 80, 80), want, 1));  // overlap: one alpha
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 150, 100), want, 1));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 200, 20), {0, 0, 0, 0}));
        // The layer borrowed one target and gave it back.
        EXPECT_EQ(Drawer->TargetsA()->FreeCount(), c.Layer ? 1u : 0u);
        EXPECT_EQ(Drawer->TargetsA()->OutCount(), 0u);
    }
}

TEST_F(GlDrawer, TinyBlurDrawsPlainlyAndTinyNegativeBlurSharpens)
{
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFF808080); });
    item->Blur = 0.000005f;
    TRef<TSysBitmap> pic = Render(item.Get());
    // The pixel alone could not tell a skipped blur from one that ran over a flat colour, so the
    // filter's count and the empty pool show that the plain path was taken.
    EXPECT_EQ(Drawer->BlurFilter()->ApplyCount, 0);
    EXPECT_EQ(Drawer->TargetsA()->FreeCount(), 0u);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 50), {128, 128, 128, 255}));

    // The negative value is just as tiny but still takes the sharpen path. Flat grey equals its
    // own blur, so sharpening adds nothing and the pixel stays 128; the pool count is what reveals
    // the pass.
    item->Blur = -0.000005f;
    pic = Render(item.Get());
    EXPECT_EQ(Drawer->BlurFilter()->ApplyCount, 0);
    EXPECT_EQ(Drawer->TargetsA()->FreeCount(), 1u);  // the sharpen pass's target
    // Two renders give two draws, so the sharpen pass ran the item's content once. The checks on
    // Busy and SharpenTarget make sure no pass state stays on the item for its next draw.
    EXPECT_EQ(item->Draws, 2);
    EXPECT_EQ(item->Busy, 0);
    EXPECT_EQ(item->SharpenTarget, nullptr);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 50), {128, 128, 128, 255}));
}

TEST_F(GlDrawer, BlurPassGivesTheFilterRadiusBoundsAndFrame)
{
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 20, 10, 100, 50, 0xFFFFFFFF); });
    item->Blur = 8;
    TRef<TSysBitmap> pic = Render(item.Get());
    const TBlurFilter* f = Drawer->BlurFilter();
    EXPECT_EQ(f->SetupCount, 1);
    EXPECT_EQ(f->ApplyCount, 1);
    // The item's Blur is divided by 1000 on its way to the filter, so 8 becomes 0.008.
    EXPECT_FLOAT_EQ(f->LastSetup.Radius, 8.0f / 1000);
    // The bounds are the drawn box itself, (20, 10) to (120, 60), with no margin added for the
    // radius. The frame checked after them is the full width of the target.
    EXPECT_EQ(f->LastSetup.Bounds.Left, 20);
    EXPECT_EQ(f->LastSetup.Bounds.Top, 10);
    EXPECT_EQ(f->LastSetup.Bounds.Right, 120);
    EXPECT_EQ(f->LastSetup.Bounds.Bottom, 60);
    EXPECT_EQ(f->LastSetup.Frame.Right, float(W));
    EXPECT_TRUE(f->LastSetup.ExtendEdges);
    EXPECT_TRUE(Drawer->OpenBlurs.empty());
    // The stand-in filter draws the content back unblurred.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 30), {255, 255, 255, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 150, 30), {0, 0, 0, 0}));

    // Mode 7 reuses the direction blur's last setup.
    item->BlurMode = 3;
    Render(item.Get());
    const TDirectionBlurFilter* df = Drawer->DirectionBlurFilter();
    EXPECT_EQ(df->SetupCount, 1);
    EXPECT_EQ(df->LastSetup.Kind, 0);
    item->BlurMode = 7;
    Render(item.Get());
    // Setup stays at 1 while apply reaches 2. The mode 3 render has to come first, since it leaves
    // the setup that mode 7 draws with.
    EXPECT_EQ(df->SetupCount, 1);
    EXPECT_EQ(df->ApplyCount, 2);
}

TEST_F(GlDrawer, QuadsNearTheEyeWidenTheBlurredArea)
{
    const float cz = -float(H);  // the camera of a 1:1 view of the screen
    struct TCase {
        float Z;
        TRect Want;
        const char* Why;
    };
    // A 20 x 20 quad at (100, 50).
    const TCase cases[] = {
        {0, {100, 50, 120, 70}, "in the plane"},
        {10, {100, 50, 120, 70}, "behind the plane: projected, not widened"},
        {cz, {0, 0, W, H}, "at the eye: the whole viewport"},
        {cz - 50, {0, 0, W, H}, "behind the eye"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto item = MakeItem([&](TDrawer& d) {
            // The callback makes no other call, so the bounds that reach the filter come from this
            // one quad.
            d.ReportQuad({100, 50, c.Z}, {0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 20, 20});
        });
        item->Blur = 1;
        Render(item.Get());
        const TRect& b = Drawer->BlurFilter()->LastSetup.Bounds;
        // For z = 10, k is about 0.9615, which puts the edges near 101.08, 120.31, 50.85 and
        // 70.08. Left and top are cut down and right and bottom rounded up, giving 101, 121, 50
        // and 71, so the bounds hold each pixel the quad touches.
        if (c.Z > 0) {
            // Farther than the plane: drawn smaller, towards the eye's point (128, 72).
            const double k = 1 / (1 + c.Z * CameraTangent / H);
            EXPECT_EQ(b.Left, int(128 + (100 - 128) * k));
            EXPECT_EQ(b.Right, int(std::ceil(128 + (120 - 128) * k)));
            EXPECT_EQ(b.Top, int(72 + (50 - 72) * k));
            EXPECT_EQ(b.Bottom, int(std::ceil(72 + (70 - 72) * k)));
            continue;
        }
        EXPECT_EQ(b.Left, c.Want.Left);
        EXPECT_EQ(b.Top, c.Want.Top);
        EXPECT_EQ(b.Right, c.Want.Right);
        EXPECT_EQ(b.Bottom, c.Want.Bottom);
    }
    // Halfway to the eye: the bounds move halfway to the screen's edges.
    auto item = MakeItem([&](TDrawer& d) {
        d.ReportQuad({128, 72, cz / 2}, {0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.001f, 0.001f});
    });
    item->Blur = 1;
    Render(item.Get());
    const TRect& b = Drawer->BlurFilter()->LastSetup.Bounds;
    // From the centre (128, 72), halfway to the edges is 64, 36, 192 and 108. The quad's tiny size
    // puts its right and bottom a hair past 192 and 108, and rounding up makes them 193 and 109.
    EXPECT_EQ(b.Left, 64);
    EXPECT_EQ(b.Top, 36);
    EXPECT_EQ(b.Right, 193);
    EXPECT_EQ(b.Bottom, 109);
}

TEST_F(GlDrawer, SharpenedStepMatchesTheCpuUnsharp)
{
    // A vertical step from grey 64 to grey 192; amount 100 gives data.w = 1.
    auto item = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, 128, H, 0xFF404040);
        SolidBox(d, 128, 0, 128, H, 0xFFC0C0C0);
    });
    item->Blur = -10000;
    TRef<TSysBitmap> pic = Render(item.Get());
    auto source = [](int x) { return x < 128 ? 64.0 : 192.0; };
    // Only the columns next to the step change. At 127 the blur is (64 + 128 + 192) / 4 = 96, so
    // the result is 64 - 32 = 32; at 128 it is 160, so the result is 192 + 32 = 224. The other six
    // columns keep their grey.
    for (int x = 124; x < 132; ++x) {
        SCOPED_TRACE(x);
        // 3 x 3 weights 1 2 1 over 16; rows are equal, so only the columns count.
        const double b = (source(x - 1) + 2 * source(x) + source(x + 1)) / 4;
        const double c = source(x);
        const int want = int(std::lround(std::clamp(c + (c - b), 0.0, 255.0)));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, 70), {want, want, want, 255}, 3));
    }
}

TEST_F(GlDrawer, NonFiniteInputDrawsNothingAndLogsALine)
{
    TLogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto item = MakeItem([&](TDrawer& d) {
        // NaN fails every ordered comparison, so a check such as opacity <= 0 would let it
        // through. The four calls put a bad value in a different place each: the opacity, an axis,
        // the second point of DrawBox and a corner.
        SolidBox(d, 0, 0, W, H, 0xFFFFFFFF, nan);
        TBoxDrawParams p;
        p.Color1 = 0xFFFFFFFF;
        d.DrawBox({0, 0, 0}, {0, 0}, {inf, 0, 0}, {0, 1, 0}, p);
        d.DrawBox({0, 0, 0}, {nan, 0}, {1, 0, 0}, {0, 1, 0}, p);
        d.DrawParallelogram({nan, 0}, {10, 0}, {0, 10}, 0xFFFFFFFF);
    });
    TRef<TSysBitmap> pic = Render(item.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 5, 5), {0, 0, 0, 0}));
    // One refusal for each call above. A lower count would mean that one of them got past the
    // check even if the probed pixel stayed empty.
    EXPECT_EQ(Drawer->RefusedDraws, 4);
    EXPECT_TRUE(log.HasPrefix(u"T3DDrawer: nothing drawn"));
    TDrawView bad = FullView(W, H);
    // A view with a NaN size is refused by DrawItem as a whole, and the caller learns of it from
    // the false result.
    bad.SceneSize.Width = nan;
    EXPECT_FALSE(Drawer->DrawItem(item.Get(), bad));
}

TEST_F(GlDrawer, InactiveScreenDrawsNothing)
{
    EXPECT_EQ(Drawer->GetCapabilityLevel(), 2);
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFFFFFFFF); });
    // The drawer outlives the renderer here. From this point DrawItem must return false before it
    // reaches the item's own Draw, which is why the item's count stays 0.
    Rig->Screen->ReleaseRenderer();
    EXPECT_FALSE(Drawer->IsActive());
    EXPECT_FALSE(Drawer->DrawItem(item.Get(), FullView(W, H)));
    EXPECT_EQ(item->Draws, 0);
}

TEST_F(GlDrawer, NestedDrawItemNeitherPreparesNorEndsTheFrame)
{
    // The start values 0 and -1 can't match what is expected below, so the test fails if the child
    // is never drawn.
    int depthInside = 0, framesBefore = 0, framesInside = -1;
    auto child = MakeItem([&](TDrawer& d) {
        depthInside = Drawer->Depth();
        framesInside = Rig->Screen->FrameCounter();
        SolidBox(d, 0, 0, 10, 10, 0xFFFFFFFF);
    });
    // The nested call goes through the same drawer while the parent's draw is still open, so the
    // depth is 2 inside the child. If the nested call ended a frame too, the final count would be
    // 3 above the start instead of 2.
    auto parent = MakeItem([&](TDrawer& d) { d.DrawItem(child.Get(), FullView(W, H)); });
    framesBefore = Rig->Screen->FrameCounter();
    Render(parent.Get());
    EXPECT_EQ(depthInside, 2);
    EXPECT_EQ(framesInside, framesBefore + 1);  // only the clear's scene has ended so far
    EXPECT_EQ(Rig->Screen->FrameCounter(), framesBefore + 2);
    EXPECT_EQ(Drawer->Depth(), 0);
}

TEST_F(GlDrawer, HalfOpaqueBoxOverAnotherIsTheirAverage)
{
    auto item = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, W, H, 0xFF0000FF);
        // The blue beneath keeps 255 - 127 = 128 and the red adds 127. The alpha adds up the same
        // way, 127 + 128 = 255, so the result stays opaque.
        SolidBox(d, 0, 0, W, H, 0xFFFF0000, 50);
    });
    TRef<TSysBitmap> pic = Render(item.Get());
    // Alpha trunc(255 x 0.5) = 127 of red over blue.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 60), {255 - 127, 0, 127, 255}, 2));
}

TEST_F(GlDrawer, AxesTurnAndDepthShrinksTowardsTheEye)
{
    // Turned a quarter: the x axis points down, the y axis left.
    auto turned = MakeItem([](TDrawer& d) {
        TBoxDrawParams p;
        p.Color1 = 0xFF00FF00;
        p.ScaleX = 60;
        p.ScaleY = 30;
        // The x axis carries ScaleX = 60 downwards, rows 20 to 80, and the y axis carries ScaleY =
        // 30 to the left, columns 70 to 100. With the axes swapped or a sign lost, the probe at
        // (71, 21) or (98, 78) would miss.
        d.DrawBox({100, 20, 0}, {0, 0}, {0, 1, 0}, {-1, 0, 0}, p);
    });
    TRef<TSysBitmap> pic = Render(turned.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 71, 21), {0, 255, 0, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 98, 78), {0, 255, 0, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 101, 50), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 85, 81), {0, 0, 0, 0}));
    // The whole scene pushed back to z = H / tan(30): twice as far, half as large, centred.
    const float z = float(H / CameraTangent);
    auto far = MakeItem([&](TDrawer& d) {
        TBoxDrawParams p;
        p.Color1 = 0xFFFFFFFF;
        p.ScaleX = W;
        p.ScaleY = H;
        // At half size about the centre (128, 72), the 256 x 144 box covers x 64 to 192 and y 36
        // to 108. The probes fall one or two pixels inside and outside those edges.
        d.DrawBox({0, 0, z}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
    pic = Render(far.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), W / 4 + 1, H / 4 + 1), {255, 255, 255, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 3 * W / 4 - 2, 3 * H / 4 - 2), {255, 255, 255, 255}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), W / 4 - 2, H / 2), {0, 0, 0, 0}));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), W / 2, 3 * H / 4 + 1), {0, 0, 0, 0}));
}

TEST_F(GlDrawer, BlurModesPickTheirFilterAndKind)
{
    struct TCase {
        int32_t Mode;
        int32_t Kind;
        bool Extend;
    };
    // The kind does not follow from the mode by a formula: 2 gives 2, 3 gives 0, 4 gives 3 and 5
    // gives 4. Of these modes, 2 and 3 extend the edges.
    for (TCase c : {TCase{2, 2, true}, {3, 0, true}, {4, 3, false}, {5, 4, false}}) {
        SCOPED_TRACE(c.Mode);
        auto item = MakeItem([](TDrawer& d) { SolidBox(d, 10, 10, 20, 20, 0xFFFFFFFF); });
        item->Blur = 50;
        item->BlurMode = c.Mode;
        Render(item.Get());
        const TBlurSetup& s = Drawer->DirectionBlurFilter()->LastSetup;
        EXPECT_EQ(s.Kind, c.Kind);
        EXPECT_EQ(s.ExtendEdges, c.Extend);
        // The test sets neither a bokeh nor a direction, so these two values come from an item
        // left at its defaults.
        EXPECT_EQ(s.Bokeh, 0.5);
        EXPECT_EQ(s.Dir, 0.0);
        EXPECT_FLOAT_EQ(s.Radius, 0.05f);
    }
    // Mode 0 is the round blur without extended edges.
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 10, 10, 20, 20, 0xFFFFFFFF); });
    item->Blur = 50;
    item->BlurMode = 0;
    // FullScreen on the item reaches the filter as FrameView in its setup.
    item->FullScreen = true;
    Render(item.Get());
    EXPECT_FALSE(Drawer->BlurFilter()->LastSetup.ExtendEdges);
    EXPECT_TRUE(Drawer->BlurFilter()->LastSetup.FrameView);
}

TEST_F(GlDrawer, PassesPutTheirContentBackWhereItWasInAViewportNotAtTheOrigin)
{
    // A 200 x 120 scene shown 1:1 in the pixels (40, 20, 240, 140).
    TDrawView v;
    v.PixelRect = {40, 20, 240, 140};
    v.Visible = {40, 20, 240, 140};
    v.SceneSize = {200, 120};
    struct TCase {
        const char* Why;
        float Blur;
        bool Nested;
        int Alpha;
    };
    // Each row takes one path: straight drawing, the opacity layer (40 percent of 255 is 102), the
    // blur filter and the sharpen pass. The sharpen amount is so small that even pixels at the
    // box's edge stay within the tolerance.
    const TCase cases[] = {{"plain", 0, false, 255},
                           {"layer", 0, true, 102},
                           {"blur", 5, false, 255},
                           {"sharpen", -0.001f, false, 255}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto item = MakeItem([](TDrawer& d) { SolidBox(d, 10, 10, 50, 40, 0xFF00FF00); });
        item->Blur = c.Blur;
        item->NestedOpacity = c.Nested;
        item->Opacity = c.Nested ? 40 : 100;
        TRef<TSysBitmap> pic = Render(item.Get(), v);
        const TPix on = Prem(0, 255, 0, c.Alpha);
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 50, 30), on, 2));
        // The box belongs at pixels (50, 30) to (100, 70). A pass that put it back without the
        // view's offset would fill (10, 10) to (60, 50), which still covers the probe at (50, 30)
        // but misses this one and colours (48, 30).
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 99, 69), on, 2));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 48, 30), {0, 0, 0, 0}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 101, 50), {0, 0, 0, 0}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 71), {0, 0, 0, 0}));
    }
}

// Records the controller pointer it is handed and counts the calls. It never reads through the
// pointer, so the test can pass an address with no object behind it.
class TCountingFilter : public TDrawFilter {
public:
    bool Draw(TEffController* controller) override
    {
        Seen = controller;
        ++Draws;
        return true;
    }
    TEffController* Seen = nullptr;
    int Draws = 0;
};

TEST_F(GlDrawer, EffectItemDrawsThroughItsRenderer)
{
    auto filter = TRef<TCountingFilter>::Adopt(new TCountingFilter);
    auto item = TRef<TEffectItem>::Adopt(new TEffectItem);
    item->Filter = filter.Get();
    // This is a marker address that is only compared, never followed. Seeing it in the filter
    // shows that the item handed over its own controller.
    item->Controller = reinterpret_cast<TEffController*>(uintptr_t(0x1000));
    Render(item.Get());
    EXPECT_EQ(filter->Draws, 1);
    EXPECT_EQ(filter->Seen, item->Controller);
    // Without a filter the item's Draw must report false instead of calling through null. It is
    // called directly here, not through Render, so that its result can be checked.
    item->Filter = nullptr;
    EXPECT_FALSE(item->Draw(*Drawer));
}

}  // namespace
}  // namespace kov::test
