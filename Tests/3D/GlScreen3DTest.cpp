// The 3D screen on EGL/llvmpipe: pacing on an injected clock, the view, the render-target
// stack, screen objects across renderer rebuilds, and quad drawing read back and compared with
// pixels computed here.
#include "Dev3DApp2.h"
#include "GlTestUtil.h"
#include "KovTest.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace kov {
namespace {

using test::NearPix;
using test::kOpaqueBlack;
using test::PixelAt;
using test::TPix;

// A texture painted by a function; counts its fills and remembers what it was given.
class TPaintTexture : public TCustomTexture {
public:
    // The fill function is optional. Textures used as render targets or just for their size are
    // made without one, and FillBitmap then leaves the bitmap as it received it.
    TPaintTexture(T3DScreen* screen, int w, int h, std::function<void(TSysBitmap*)> fill = {})
        : TCustomTexture(screen), Fill(std::move(fill))
    {
        SetSize(w, h);
    }
    // Runs when the texture's content is wanted for upload, so Fills counts uploads. Format and
    // size are noted before the fill function runs, which lets a check see what the texture was
    // asked to fill.
    void FillBitmap(TSysBitmap* b) override
    {
        ++Fills;
        LastFormat = b->PixelFormat();
        LastSize = {b->Width(), b->Height()};
        if (Fill)
            Fill(b);
    }
    std::function<void(TSysBitmap*)> Fill;
    int Fills = 0;
    // Holds the pointer itself, and the checks compare it by identity with the global format
    // objects; it is null until the first fill.
    TPixelFormat* LastFormat = nullptr;
    TSize LastSize;
};

// A screen object without device data that merely counts how often it was told to let go of it.
// The counts show when the screen drops its device objects and when it leaves them alone.
class TCountingObject : public T3DObject {
public:
    using T3DObject::T3DObject;
    void ReleaseDeviceResources() override { ++Releases; }
    int Releases = 0;
};

using test::TScreenRig;

// Writes one pixel of a bitmap with 4 bytes per pixel. Coordinates are not checked, so callers
// loop within the width and height of the bitmap.
void Put(TSysBitmap* b, int x, int y, TPix c)
{
    test::Put32(b->ScanLine(y) + x * 4, c);
}

// Unit axes: one texture pixel along U or V becomes one scene unit to the right or down, so
// textures are drawn at their own size.
constexpr TVec3F kAxisX = {1, 0, 0}, kAxisY = {0, 1, 0};

// A solid rectangle of the scene (through the gradient quad).
void SolidRect(T3DScreen* s, float l, float t, float r, float b, uint32_t c, float z = 0)
{
    // The corners go in as top-left, top-right, bottom-left, bottom-right, not around the edge.
    // With the same colour in all four the gradient is flat.
    s->DrawGradientQuad({l, t, z}, {r, t, z}, {l, b, z}, {r, b, z}, c, c, c, c);
}

// Time comes from a variable, so the waits can be checked exactly and the test takes no real time.
// It goes through a late frame, an early frame and a nested scene, in that order, since each step
// builds on the time of the last present.
TEST(GlScreen3D, PacesFramesOnItsClockAndCountsOutermostScenes)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    uint32_t now = 1000;
    std::vector<uint32_t> sleeps;
    // The second function stands for sleeping: it records the wait and moves the clock on by as
    // much, so the screen finds the time passed when it looks again.
    s->SetFrameClock({[&] { return now; }, [&](uint32_t ms) {
                          sleeps.push_back(ms);
                          now += ms;
                      }});
    const uint32_t interval = uint32_t(s->FrameInterval());
    ASSERT_GE(interval, 1u);

    s->BeginScene();
    EXPECT_TRUE(s->EndScene(true));
    EXPECT_EQ(s->FrameCounter(), 1);
    EXPECT_TRUE(sleeps.empty()) << "long after the last present";

    // Just one millisecond has gone since the last present, so the screen has to wait. With an
    // interval of 12, for example, 11 remain, and with one kept back it sleeps 10.
    now += 1;
    s->BeginScene();
    EXPECT_TRUE(s->EndScene(true));
    // With an interval of 1 or 2 no time is left to wait, and the unsigned subtraction below would
    // wrap round for 1.
    if (interval > 2) {
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0], interval - 1 - 1) << "a millisecond kept in hand";
    }
    const size_t slept = sleeps.size();

    now += interval;
    s->BeginScene();
    s->BeginScene();
    // Scenes nest, and the inner end does nothing even when it is asked to present; the outer end
    // closes the frame and raises the counter.
    EXPECT_TRUE(s->EndScene(true)) << "a nested end neither counts nor presents";
    EXPECT_EQ(s->FrameCounter(), 2);
    EXPECT_TRUE(s->EndScene(false));
    EXPECT_EQ(s->FrameCounter(), 3);
    EXPECT_EQ(sleeps.size(), slept) << "a frame interval after the last present";

    // Every scene is closed by now, so one more end has no matching begin and is refused by an
    // assertion.
    KOV_EXPECT_THROW_MSG(s->EndScene(false), EAssertionFailed, "T3DScreen.EndScene");
}

// Without a device the scene calls may still be made, they just have no effect: callers can draw
// without asking IsActive first. A null device, in contrast, is a programming error and raises an
// assertion.
TEST(GlScreen3D, InactiveScreenDrawsNothingAndAnswersFalse)
{
    TRef<T3DScreen> s = TRef<T3DScreen>::Adopt(new T3DScreen);
    EXPECT_FALSE(s->IsActive());
    s->BeginScene();
    SolidRect(s.Get(), 0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(s->QuadBuffer()->DrawCount(), 0);
    // Presenting was asked for, yet nothing was drawn or shown, so the answer is false and the
    // frame does not count.
    EXPECT_FALSE(s->EndScene(true));
    EXPECT_EQ(s->FrameCounter(), 0);
    EXPECT_FALSE(s->PresentRect({0, 0, 1, 1}));
    KOV_EXPECT_THROW_MSG(s->SetDevice(nullptr), EAssertionFailed, "DrawDevice=nil");

    // An empty device leaves it inactive too.
    TRef<TRendererDevice> empty = GetEngine()->CreateOffscreenDevice(0, 10);
    // A width of 0 is enough to make the device empty, whatever its height; setting it is allowed
    // and raises nothing.
    s->SetDevice(empty.Get());
    EXPECT_FALSE(s->IsActive());
}

// Follows a texture through allocation, texture coordinates, pixels and opacity. Drawn at its own
// size, each texel can be compared with exactly one pixel.
TEST(GlScreen3D, DrawsATexturedQuadThroughTheView)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    // Gives every texel of the 16x8 image its own colour, so a shift or a mirrored axis shows up.
    // The largest values are 15 * 16 = 240 and 7 * 32 = 224, which still fit a byte.
    auto texel = [](int x, int y) { return TPix{x * 16, y * 32, 200, 255}; };
    auto tex = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 16, 8, [&](TSysBitmap* b) {
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                Put(b, x, y, texel(x, y));
    }));
    tex->Nearest = true;
    // The 16x8 image gets a 32x32 device texture. The image therefore fills only a part of it, and
    // coordinates must be divided by the allocated size, not by the image's own.
    EXPECT_EQ(tex->AllocatedSize().Width, 32);
    EXPECT_EQ(tex->AllocatedSize().Height, 32);

    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    // Places the quad's origin at (8, 8), so it covers columns 8 to 23 and rows 8 to 15; the three
    // black checks further down lie one pixel outside it.
    s->DrawTextureQuad(tex.Get(), {8, 8, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 16, 8});
    // Texture coordinates in texture pixels became fractions of the allocated size.
    const std::vector<TVertexParams>& v = s->QuadBuffer()->Vertices();
    // The quad's six vertices start at left bottom and end at right top. The image's right edge is
    // 16/32 = 0.5 and its bottom edge 8/32 = 0.25.
    EXPECT_FLOAT_EQ(v[0].Tex[0].U, 0);   // left bottom
    EXPECT_FLOAT_EQ(v[0].Tex[0].V, 0.25f);
    EXPECT_FLOAT_EQ(v[5].Tex[0].U, 0.5f);  // right top
    EXPECT_FLOAT_EQ(v[5].Tex[0].V, 0);
    EXPECT_TRUE(s->EndScene(false));
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(NearPix(PixelAt(b.Get(), 8 + x, 8 + y), texel(x, y), 1)) << x << "," << y;
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 7, 8), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 24, 8), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 16), {0, 0, 0, 255}, 0));
    EXPECT_EQ(tex->Fills, 1);

    // At half opacity over black: straight alpha blending halves the colour.
    tex->Opacity = 128;
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    s->DrawTextureQuad(tex.Get(), {8, 8, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 16, 8});
    s->EndScene(false);
    b = rig.Read();
    const double a = 128.0 / 255;
    // Pixel (13, 11) is texel (5, 3) moved by the origin (8, 8). Its colour {80, 96, 200} times
    // 128/255 gives 40, 48 and 100.
    const TPix t = texel(5, 3);
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 13, 11),
                        {int(std::lround(t.B * a)), int(std::lround(t.G * a)),
                         int(std::lround(t.R * a)), 255}));
    EXPECT_EQ(tex->Fills, 1) << "uploaded once";

    // Opacity 0 adds nothing.
    tex->Opacity = 0;
    // The counter is compared with its value before the scene, because a fully transparent texture
    // must be skipped before it reaches the vertex buffer, not drawn without effect.
    const int64_t draws = s->QuadBuffer()->DrawCount();
    s->BeginScene();
    s->DrawTextureQuad(tex.Get(), {8, 8, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 16, 8});
    s->EndScene(false);
    EXPECT_EQ(s->QuadBuffer()->DrawCount(), draws);
    KOV_EXPECT_THROW_MSG(
        s->DrawTextureQuad(nullptr, {0, 0, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 1, 1}),
        EAssertionFailed, "T3DScreen.DrawTextureQuad");
}

// Each vertex carries one coordinate pair per texture. Sizes and rectangles all differ, so a pair
// divided by the wrong texture's size or taken from the wrong rectangle gives a different value.
TEST(GlScreen3D, SevenTexturesEachTakeTheirOwnCoordinates)
{
    TScreenRig rig(16, 16);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    const TPix first = {30, 60, 90, 255};
    std::vector<TRef<TPaintTexture>> owned;
    std::vector<TCustomTexture*> textures;
    std::vector<TRectF> rects;
    // Eight textures are made although a quad takes seven at most; the eighth serves the refused
    // call near the end.
    for (int i = 0; i < 8; ++i) {
        owned.push_back(TRef<TPaintTexture>::Adopt(new TPaintTexture(
            s, 10 + 20 * i, 40 - 4 * i, [first](TSysBitmap* b) {
                for (int y = 0; y < b->Height(); ++y)
                    for (int x = 0; x < b->Width(); ++x)
                        Put(b, x, y, first);
            })));
        textures.push_back(owned.back().Get());
        rects.push_back({float(i), float(2 * i), float(i + 8), float(2 * i + 4)});
    }
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    const int64_t draws = s->QuadBuffer()->DrawCount();
    // The long axes stretch the first rectangle, 8 by 4 texture pixels, over the whole 16x16
    // target.
    s->DrawColoredQuad(textures, 7, {0, 0, 0}, {0, 0}, {2, 0, 0}, {0, 4, 0}, rects, 0xFFFFFFFFu,
                       0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(s->QuadBuffer()->DrawCount(), draws + 1) << "one draw for the quad";
    const std::vector<TVertexParams>& v = s->QuadBuffer()->Vertices();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const TSize alloc = owned[size_t(i)]->AllocatedSize();
        // Vertex 5 is the right-top corner of every texture's rectangle.
        EXPECT_FLOAT_EQ(v[5].Tex[i].U, rects[size_t(i)].Right / float(alloc.Width));
        EXPECT_FLOAT_EQ(v[5].Tex[i].V, rects[size_t(i)].Top / float(alloc.Height));
        EXPECT_FLOAT_EQ(v[0].Tex[i].V, rects[size_t(i)].Bottom / float(alloc.Height));
    }
    // The geometry comes from the first rectangle: x = 2u, y = 4v.
    EXPECT_FLOAT_EQ(v[5].X, 16);
    EXPECT_FLOAT_EQ(v[0].Y, 16);
    KOV_EXPECT_THROW_MSG(s->DrawColoredQuad(textures, 8, {0, 0, 0}, {0, 0}, kAxisX, kAxisY,
                                            rects, 0, 0, 0, 0),
                         EAssertionFailed, "Too Many Textures at T3DScreen.DrawColoredQuad");
    s->EndScene(false);
    // The modulating shader shows the first texture.
    TRef<TSysBitmap> b = rig.Read();
    // All the textures hold the same colour, so this pixel shows that the quad was drawn and
    // textured, while the vertex checks above tell the textures apart.
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 8), first, 1));
}

// Four corner colours do not define one linear gradient, so the result depends on how the quad is
// split into triangles. The expected colours are computed for the split along the diagonal from
// top right to bottom left.
TEST(GlScreen3D, GradientQuadInterpolatesItsCorners)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    const uint32_t tl = 0xFFFF0000u, tr = 0xFF00FF00u, bl = 0xFF0000FFu, br = 0xFFFFFFFFu;
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    s->DrawGradientQuad({0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 32, 0}, tl, tr, bl, br);
    s->EndScene(false);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    // Triangles (top-left, top-right, bottom-left) and (top-right, bottom-right, bottom-left):
    // colours interpolate linearly within each.
    auto channel = [](uint32_t c, int shift) { return double((c >> shift) & 0xFF); };
    auto expected = [&](double x, double y) {
        uint32_t o, u, w;  // origin corner and the corners one step along x and along y
        double fx, fy;
        // Decides which triangle holds the point. For pixel (5, 20) the centre is (5.5, 20.5), the
        // sum 26 lies in the upper-left triangle, and fx = 0.172 and fy = 0.641 give red 48, green
        // 44 and blue 163.
        if (x + y < 32) {
            o = tl, u = tr, w = bl, fx = x / 32, fy = y / 32;
        } else {
            // The lower-right triangle is measured from its own corner, going left and up: the
            // neighbour along x is bottom-left and the one along y is top-right, so both fractions
            // shrink towards that corner.
            o = br, u = bl, w = tr, fx = (32 - x) / 32, fy = (32 - y) / 32;
        }
        TPix p;
        int* out[3] = {&p.B, &p.G, &p.R};
        for (int k = 0; k < 3; ++k) {
            // Shifts 0, 8 and 16 pick blue, green and red out of the packed colour, in the same
            // order as the pointers in out.
            const int sh = 8 * k;
            *out[k] = int(std::lround(channel(o, sh) + (channel(u, sh) - channel(o, sh)) * fx +
                                      (channel(w, sh) - channel(o, sh)) * fy));
        }
        p.A = 255;
        return p;
    };
    // The points cover both triangles. (31, 0) has its centre exactly on the diagonal, 31.5 + 0.5
    // = 32, where both formulas give the same colour, so the choice of branch does not matter
    // there.
    const int points[][2] = {{0, 0}, {5, 20}, {20, 3}, {30, 30}, {12, 25}, {31, 0}};
    for (const auto& pt : points) {
        SCOPED_TRACE(testing::Message() << pt[0] << "," << pt[1]);
        // Colours are evaluated at pixel centres, hence the added 0.5; without it every expected
        // value would be off by half a step.
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), pt[0], pt[1]), expected(pt[0] + 0.5, pt[1] + 0.5)));
    }
}

// Draws one and the same scene square under different views and looks for its edges: the two
// corner pixels must be red and their neighbours just outside black. This catches an error of one
// pixel in scale, centring or origin.
TEST(GlScreen3D, ViewScalesCentresMovesAndDeepens)
{
    TScreenRig rig(64, 64);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    const TPix red = {0, 0, 255, 255}, black = {0, 0, 0, 255};
    struct ViewCase {
        TRectF Scene;
        TSizeF Pixels;
        TPointF Origin;
        float Z;
        TRect Expected;  // the pixels the scene rectangle (0, 0, 32, 32) covers
        const char* Why;
    };
    // At this depth the perspective divisor is 2, which halves distances from the centre of the
    // viewport. The centred square from 16 to 48 shrinks around 32 to the range from 24 to 40.
    const float deep = float(32 / CameraTangent);  // w = 2 at the pixel height 32
    const ViewCase cases[] = {
        {{0, 0, 64, 64}, {64, 64}, {0, 0}, 0, {0, 0, 32, 32}, "scene units are pixels"},
        {{0, 0, 128, 128}, {64, 64}, {0, 0}, 0, {0, 0, 16, 16}, "two units a pixel"},
        {{0, 0, 32, 32}, {32, 32}, {0, 0}, 0, {16, 16, 48, 48}, "centred in the viewport"},
        {{0, 0, 32, 32}, {32, 32}, {4, 2}, 0, {20, 18, 52, 50}, "the origin moves the picture"},
        {{0, 0, 32, 32}, {32, 32}, {0, 0}, deep, {24, 24, 40, 40}, "half size at w = 2"},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.Why);
        s->BeginScene();
        TScreenView v;
        // The view is set inside the scene and before the clear. Fields not assigned here keep the
        // defaults of TScreenView.
        v.Viewport = {0, 0, 64, 64};
        v.SceneRect = c.Scene;
        v.PixelSize = c.Pixels;
        v.Origin = c.Origin;
        s->SetView(v);
        s->ClearTarget(kOpaqueBlack, false);
        SolidRect(s, 0, 0, 32, 32, 0xFFFF0000u, c.Z);
        s->EndScene(false);
        TRef<TSysBitmap> b = rig.Read();
        ASSERT_TRUE(b);
        const TRect& e = c.Expected;
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Left, e.Top), red, 0));
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Right - 1, e.Bottom - 1), red, 0));
        // The neighbour is looked at only if it lies in the target. A square that starts at 0 has
        // no pixel to its left or above, and reading there would be out of range.
        if (e.Left > 0) {
            EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Left - 1, e.Top), black, 0));
        }
        if (e.Top > 0) {
            EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Left, e.Top - 1), black, 0));
        }
        if (e.Right < 64) {
            EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Right, e.Bottom - 1), black, 0));
        }
        if (e.Bottom < 64) {
            EXPECT_TRUE(NearPix(PixelAt(b.Get(), e.Right - 1, e.Bottom), black, 0));
        }
    }
    // An empty viewport changes nothing, not even the stored view.
    TScreenView before, after;
    s->GetView(before);
    TScreenView empty = before;
    // Left equals right, so the width is 0 although the height is 30. The changed ShiftX shows
    // that the view is refused as a whole rather than taken over in part.
    empty.Viewport = {10, 10, 10, 40};
    empty.ShiftX = 5;
    s->SetView(empty);
    s->GetView(after);
    EXPECT_EQ(after.Viewport.Right, before.Viewport.Right);
    EXPECT_EQ(after.ShiftX, before.ShiftX);
}

// A feathered quad is a grid of 4x4 vertices, numbered row by row. Vertices 5, 6, 9 and 10 are the
// quad's own corners, the others form a ring around it over which the colour fades to transparent.
TEST(GlScreen3D, FeatheredGridFadesOnePixelOutward)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    TSpaceBasis basis;
    ASSERT_TRUE(InitSpaceBasis(basis, {8, 8, 0}, kAxisX, kAxisY, {0, 0, 1}));
    const TVec3F camera = {16, 16, -32};  // the view's camera: centre, -pixel height
    TQuadGrid grid;
    s->BeginScene();
    // The last argument holds the edge flags; 15 asks for all four edges and 0 for none.
    // ProjectQuad only fills the grid, and the same flags go to DrawFeatheredGrid afterwards.
    s->ProjectQuad(grid, basis, {0, 0}, camera, {0, 0, 16, 16}, 15);
    // The ring lies one pixel outside the quad on every side.
    EXPECT_FLOAT_EQ(grid.Pos[5].X, 8);
    EXPECT_FLOAT_EQ(grid.Pos[1].Y, 7);
    EXPECT_FLOAT_EQ(grid.Pos[4].X, 7);
    EXPECT_FLOAT_EQ(grid.Pos[0].X, 7);
    EXPECT_FLOAT_EQ(grid.Pos[0].Y, 7);
    // The quad ends at 8 + 16 = 24, so the outer corner is at 25.
    EXPECT_FLOAT_EQ(grid.Pos[15].X, 25);
    EXPECT_FLOAT_EQ(grid.Pos[15].Y, 25);
    // Positions move outwards, texture coordinates do not: the ring repeats the coordinates of the
    // edge, 16 and 0, so the fade never samples beyond the given rectangle.
    EXPECT_FLOAT_EQ(grid.Tex[15].X, 16);
    EXPECT_FLOAT_EQ(grid.Tex[0].Y, 0);

    s->ClearTarget(kOpaqueBlack, false);
    s->DrawFeatheredGrid({}, 0, grid, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 15);
    s->EndScene(false);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    const TPix white = {255, 255, 255, 255}, half = {128, 128, 128, 255}, black = {0, 0, 0, 255};
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 8), white, 1));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 23, 23), white, 1));
    // The ring pixel's centre is half way to the transparent outer edge.
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 7, 12), half, 3));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 12, 24), half, 3));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 6, 12), black, 0));

    // Without edge flags the quad alone is drawn.
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    s->ProjectQuad(grid, basis, {0, 0}, camera, {0, 0, 16, 16}, 0);
    s->DrawFeatheredGrid({}, 0, grid, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    s->EndScene(false);
    b = rig.Read();
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 7, 12), black, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 12), white, 1));

    // A collapsed quad (an edge shorter than 0.1) is not feathered, whatever it asks.
    s->ProjectQuad(grid, basis, {0, 0}, camera, {0, 0, 16, 0.05f}, 15);
    EXPECT_FLOAT_EQ(grid.Pos[1].Y, grid.Pos[5].Y);
    EXPECT_FLOAT_EQ(grid.Pos[4].X, grid.Pos[5].X);
    // The texture list is empty while the count says 2, which is refused before anything is drawn.
    KOV_EXPECT_THROW_MSG(s->DrawFeatheredGrid({}, 2, grid, 0, 0, 0, 0, 0), EAssertionFailed,
                         "T3DScreen.DrawFeatheredGrid");
}

// The shader warm-up draws its quads into a target of its own: the frame being drawn, the
// target stack, the view and the renderer's blend alpha are as before; a screen asked to warm
// up each new renderer does so once, after the first frame on it is presented (that frame is
// not held back by it).
TEST(GlScreen3D, AWarmUpLeavesTheFrameTargetViewAndBlendAsTheyWere)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    const TPix green{0, 255, 0, 255};
    auto tex = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 16, 16, [&](TSysBitmap* b) {
        b->FillRect({0, 0, 16, 16}, 0xFF00FF00u);
    }));
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    // An unusual value is set on purpose, so that a warm-up which resets the blend alpha, instead
    // of restoring it, would be noticed.
    ASSERT_TRUE(s->Renderer()->SetBlendAlpha(0.25f));
    TScreenView before, after;
    s->GetView(before);
    const size_t depth = s->RenderTargetDepth();
    const int64_t draws = s->QuadBuffer()->DrawCount();
    // Called in the middle of an open scene, the hardest moment for it: target, view and blend
    // state are all in use. The checks that follow compare each of them with what was noted
    // before.
    s->WarmUpQuadShaders();
    EXPECT_EQ(s->QuadBuffer()->DrawCount(), draws + 5) << "one draw of each kind";
    EXPECT_EQ(s->RenderTargetDepth(), depth);
    s->GetView(after);
    EXPECT_EQ(after.Viewport.Right, before.Viewport.Right);
    EXPECT_EQ(after.Viewport.Bottom, before.Viewport.Bottom);
    EXPECT_EQ(after.SceneRect.Right, before.SceneRect.Right);
    EXPECT_EQ(after.PixelSize.Width, before.PixelSize.Width);
    EXPECT_FLOAT_EQ(s->Renderer()->BlendAlpha(), 0.25f);
    // A quad drawn after the warm-up proves more than the stored numbers: it lands on pixels 8 to
    // 23 only if the renderer, too, has its former target and view back.
    s->DrawTextureQuad(tex.Get(), {8, 8, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 16, 16});
    EXPECT_TRUE(s->EndScene(false));
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 2, 2), {0, 0, 0, 255}, 0)) << "nothing drawn here";
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 6, 6), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 10, 10), green, 1)) << "the quad where the view puts it";
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 26, 26), {0, 0, 0, 255}, 0));

    // Asked for: nothing before the first frame on a new renderer is presented, one warm-up
    // right after it, none after the next ones; the frame counter counts the frames only.
    s->WarmUpOnNewRenderer = true;
    // Drops the renderer but keeps the device, so the next scene has to make a new one and the
    // warm-up becomes due again.
    s->ReleaseRenderer();
    const int64_t drawsBefore = s->QuadBuffer()->DrawCount();
    const int32_t framesBefore = s->FrameCounter();
    for (int frame = 0; frame < 2; ++frame) {
        s->BeginScene();
        s->ClearTarget(kOpaqueBlack, false);
        // The scene ends without presenting, so the draws before and after the present can be
        // counted separately.
        EXPECT_TRUE(s->EndScene(false));
        // The first frame shows no extra draws before its present. The second already has the five
        // from the first frame's warm-up and must not add more.
        EXPECT_EQ(s->QuadBuffer()->DrawCount(), drawsBefore + (frame == 0 ? 0 : 5))
            << "frame " << frame << " before its present";
        EXPECT_TRUE(s->PresentRect({0, 0, 32, 32}));
        EXPECT_EQ(s->QuadBuffer()->DrawCount(), drawsBefore + 5) << "frame " << frame;
    }
    // Two frames were drawn and the counter rose by two, so whatever scene work the warm-up needs
    // is not counted as a frame.
    EXPECT_EQ(s->FrameCounter(), framesBefore + 2);
    ASSERT_TRUE(rig.Ready());
}

// A texture is pushed on top of the renderer's own target, and pushing null takes the top entry
// off again. The entry at the bottom stays, however often null is pushed.
TEST(GlScreen3D, RenderTargetStackKeepsItsBase)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    auto target = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 16, 16));
    target->SetKind(tkRenderTargetP);
    s->BeginScene();
    EXPECT_EQ(s->RenderTargetDepth(), 1u) << "the renderer's target is the base";
    s->ClearTarget(kOpaqueBlack, false);
    // The position (100, 50) only places the target rectangle; the viewport checked below still
    // starts at 0. The 16x16 texture is allocated as 32x32, so the rectangle ends at 100 + 32 =
    // 132.
    s->PushRenderTarget(target.Get(), 100, 50, 0);
    EXPECT_EQ(s->RenderTargetDepth(), 2u);
    TRect r;
    s->GetTargetRect(r);
    EXPECT_EQ(r.Left, 100);
    EXPECT_EQ(r.Top, 50);
    EXPECT_EQ(r.Right, 132) << "the allocated size";
    TScreenView v;
    s->GetView(v);
    EXPECT_EQ(v.Viewport.Left, 0);
    EXPECT_EQ(v.Viewport.Right, 32);
    s->ClearTarget(0xFF00FF00u, false);
    EXPECT_EQ(target->Fills, 0) << "render targets have nothing to upload";

    s->PushRenderTarget(nullptr, 0, 0, 0);
    EXPECT_EQ(s->RenderTargetDepth(), 1u);
    // A further null with just the base left is accepted without effect, so an extra pop does not
    // leave the screen without a target.
    s->PushRenderTarget(nullptr, 0, 0, 0);
    EXPECT_EQ(s->RenderTargetDepth(), 1u) << "the base is never popped";
    s->GetTargetRect(r);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 32);
    // The green target drawn onto the base.
    s->DrawTextureQuad(target.Get(), {0, 0, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 16, 16});
    s->EndScene(false);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 5, 5), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 20, 20), {0, 0, 0, 255}, 0));
}

// Follows the link between a screen and its objects through every event that can change it:
// removal of an object, the same device again, a new size, a new device, the end of the old device
// and the end of the screen itself.
TEST(GlScreen3D, ObjectsFollowTheRendererAndTheirList)
{
    TScreenRig rig(16, 16);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    auto a = TRef<TCountingObject>::Adopt(new TCountingObject(s));
    auto mid = TRef<TCountingObject>::Adopt(new TCountingObject(s));
    auto c = TRef<TCountingObject>::Adopt(new TCountingObject(s));
    const int32_t midIndex = mid->Index();
    // Dropping the last reference takes the object off the screen's list. The list stays without
    // gaps, and the object that is moved gets the freed index, so each object's Index still names
    // its own place.
    mid.Reset();
    EXPECT_EQ(c->Index(), midIndex) << "the last object moves into the gap";
    EXPECT_EQ(s->Objects()[size_t(midIndex)], c.Get());

    int released = 0;
    auto listener = TRef<TScreenEvent>::Adopt(new TScreenEvent(s));
    // Counts just the events with code 1; the checks below expect none for a repeated device and
    // one for the change to another device.
    listener->Callback = [&](T3DScreen* screen, uint32_t code, uint64_t) {
        EXPECT_EQ(screen, s);
        released += code == 1;
    };
    // The same device, flag and size: nothing happens.
    T3DRenderer* first = s->Renderer();
    s->SetDevice(rig.Device.Get());
    EXPECT_EQ(a->Releases, 0);
    EXPECT_EQ(s->Renderer(), first);
    EXPECT_EQ(released, 0);

    // A new size is followed at the next scene by re-sizing, not rebuilding.
    rig.Device->SetSize(24, 20);
    s->BeginScene();
    s->EndScene(false);
    EXPECT_EQ(s->Renderer(), first);
    EXPECT_EQ(s->TargetRect().Right, 24);
    EXPECT_EQ(a->Releases, 0);

    // A texture drawn, then a new device: every object lets go and the texture fills again.
    auto tex = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 4, 4));
    s->BeginScene();
    s->DrawTextureQuad(tex.Get(), {0, 0, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 4, 4});
    s->EndScene(false);
    EXPECT_EQ(tex->Fills, 1);
    TRef<TRendererDevice> other = GetEngine()->CreateOffscreenDevice(16, 16);
    // A different device needs a different renderer, so everything made on the old one must go
    // first. The texture keeps its description and fills once more when it is drawn again, which
    // is why Fills reaches 2.
    s->SetDevice(other.Get());
    EXPECT_GE(a->Releases, 1);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(tex->Uploaded());
    ASSERT_TRUE(s->IsActive());
    s->BeginScene();
    s->DrawTextureQuad(tex.Get(), {0, 0, 0}, {0, 0}, kAxisX, kAxisY, {0, 0, 4, 4});
    s->EndScene(false);
    EXPECT_EQ(tex->Fills, 2);

    // The old device goes: it no longer holds the screen's messenger.
    rig.Device.Reset();
    EXPECT_EQ(s->Device(), other.Get());

    // The screen goes first: its objects stay, without screen; the listener is unlinked.
    rig.Screen.Reset();
    EXPECT_EQ(a->Screen(), nullptr);
    EXPECT_EQ(tex->Screen(), nullptr);
    EXPECT_EQ(listener->Screen, nullptr);
    // Without a screen there is no renderer to create a texture on, so the answer is null rather
    // than a failure.
    EXPECT_EQ(tex->GetDeviceTexture(), nullptr);
}

// The screen does not keep its device alive: when the rig lets go of it, the screen's pointer
// becomes null. View and target rectangle keep their last values, so code that reads them later
// still gets a sensible size.
TEST(GlScreen3D, DisposedDeviceLeavesTheViewAndStopsChecks)
{
    TScreenRig rig(20, 10);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    TScreenView before;
    s->GetView(before);
    EXPECT_EQ(before.Viewport.Right, 20);
    EXPECT_FLOAT_EQ(before.PixelSize.Height, 10);
    rig.Device.Reset();
    EXPECT_EQ(s->Device(), nullptr);
    TScreenView after;
    s->GetView(after);
    EXPECT_EQ(after.Viewport.Right, 20);
    EXPECT_FLOAT_EQ(after.SceneRect.Right, 20);
    // With no device there is nothing to compare sizes with, so the check must return without
    // touching the target rectangle.
    s->CheckDevice();
    EXPECT_EQ(s->TargetRect().Right, 20);
}

// Premultiplied textures use another bitmap format and another blend than straight ones. Both
// parts are checked: the format handed to FillBitmap, and the colour that comes out over black.
TEST(GlScreen3D, PremultipliedMipMappedTexturesFillAndDraw)
{
    TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    const TPix prem = {20, 40, 60, 128};  // premultiplied: every channel below alpha
    auto tex = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 100, 60, [&](TSysBitmap* b) {
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                Put(b, x, y, prem);
    }));
    // Both properties are set before the device texture is first asked for, so it is created with
    // them and filled once in the right format.
    tex->SetPremultiplied(true);
    tex->SetMipMapped(true);
    // Asking for the device texture creates and fills it at once, with no scene open; that is why
    // LastFormat and LastSize can be checked right after.
    T3DTexture* device = tex->GetDeviceTexture();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->Premultiplied);
    EXPECT_GT(device->GetLevelCount(), 1);
    EXPECT_EQ(tex->LastFormat, A8r8g8b8);
    // The bitmap to fill has the texture's own size, 100x60, not that of the larger allocated
    // texture.
    EXPECT_EQ(tex->LastSize.Width, 100);
    EXPECT_EQ(tex->LastSize.Height, 60);

    // Drawn at a quarter of its size over black: premultiplied blending gives the colour.
    s->BeginScene();
    s->ClearTarget(kOpaqueBlack, false);
    // Axes of 0.25 shrink the quad to 25x15 pixels, from (4, 4) to (29, 19), so the pixel checked
    // lies well inside it.
    s->DrawTextureQuad(tex.Get(), {4, 4, 0}, {0, 0}, {0.25f, 0, 0}, {0, 0.25f, 0},
                       {0, 0, 100, 60});
    s->EndScene(false);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    // Premultiplied blending adds the colour as it is: 20, 40 and 60 over black, with alpha 128 +
    // 127 = 255. Straight blending would multiply by 128/255 once more and give about half of
    // that.
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 16, 10), {prem.B, prem.G, prem.R, 255}, 2));

    // A straight texture fills under the straight format.
    auto plain = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 8, 8));
    ASSERT_NE(plain->GetDeviceTexture(), nullptr);
    EXPECT_EQ(plain->LastFormat, A8R8G8B8);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Two monitors side by side, 0 at (0, 0, 100, 100) refreshing at 75 Hz, 1 at (100, 0, 300, 100).
std::vector<TDisplayInfo> GScreenDisplays;

// Stands in for the system's display count, together with ScreenDisplayInfo; both answer from
// GScreenDisplays, so the results do not depend on the machine's real monitors.
int32_t ScreenDisplayCount()
{
    return int32_t(GScreenDisplays.size());
}

bool ScreenDisplayInfo(int32_t index, TDisplayInfo& info)
{
    // An index outside the list gives false and leaves info unchanged.
    if (index < 0 || index >= int32_t(GScreenDisplays.size()))
        return false;
    info = GScreenDisplays[size_t(index)];
    return true;
}

// Swaps the two display functions for the time of one test and puts the former ones back, so other
// tests see the real displays again.
class GlScreen3DMonitors : public testing::Test {
protected:
    void SetUp() override
    {
        GScreenDisplays = {{{0, 0, 100, 100}, {0, 0, 100, 100}, 75, 32, 0, 0},
                           {{100, 0, 300, 100}, {100, 0, 300, 100}, 60, 32, 0, 0}};
        // The whole table is saved before any entry is replaced; TearDown can only restore what
        // was stored here.
        FSaved = DisplayAPI;
        DisplayAPI.Count = &ScreenDisplayCount;
        DisplayAPI.Info = &ScreenDisplayInfo;
        // The screen object keeps its own list of monitors, so it has to read them again after the
        // functions have been changed.
        GetScreen()->EnumerateMonitors();
    }
    void TearDown() override
    {
        // The functions are restored first and the monitors read second; the other way round the
        // list would still hold the two invented monitors.
        DisplayAPI = FSaved;
        GetScreen()->EnumerateMonitors();
    }
    TDisplayAPI FSaved{};
};

// A full-screen device takes the bounds of a monitor as its target instead of its own. The rows
// run in order on one screen, and whether a row changes anything depends on the row before it.
TEST_F(GlScreen3DMonitors, FullScreenCoversTheMonitorShowingMostOfTheDevice)
{
    TRef<TRendererDevice> device = GetEngine()->CreateOffscreenDevice(64, 32);
    auto s = TRef<T3DScreen>::Adopt(new T3DScreen);
    EXPECT_EQ(s->FrameInterval(), 12) << "the primary display's 75 Hz";
    s->SetDevice(device.Get());
    EXPECT_EQ(s->TargetRect().Right, 64) << "not full screen: the device's bounds";
    auto counter = TRef<TCountingObject>::Adopt(new TCountingObject(s.Get()));

    struct MonitorCase {
        TPoint Origin;
        TRect Expected;
        bool Changed;
        const char* Why;
    };
    const MonitorCase cases[] = {
        {{150, 10}, {100, 0, 300, 100}, true, "inside the second monitor"},
        {{68, 0}, {0, 0, 100, 100}, true, "an equal share: the first monitor"},
        {{1000, 1000}, {0, 0, 100, 100}, false, "on no monitor: the first one (no change)"},
    };
    int releases = 0;
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The last argument makes the device full screen. Moving it is not enough: the screen
        // takes over the new place through the SetDevice call below, although the device is the
        // same.
        device->SetBounds({0, 0, 64, 32}, c.Origin, true);
        s->SetDevice(device.Get());
        const TRect& r = s->TargetRect();
        EXPECT_EQ(r.Left, c.Expected.Left);
        EXPECT_EQ(r.Top, c.Expected.Top);
        EXPECT_EQ(r.Right, c.Expected.Right);
        EXPECT_EQ(r.Bottom, c.Expected.Bottom);
        // Compares with the count after the previous row, because a single change may release
        // objects more than once.
        EXPECT_EQ(counter->Releases > releases, c.Changed)
            << "a changed full-screen target drops device objects";
        releases = counter->Releases;
    }
}

// Binds two textures at a time through the screen, clears both with one call, and goes back to the
// base for a clear of a small part.
TEST(GlScreen3DTargets, SeveralTargetsAndPartialClears)
{
    TScreenRig rig(16, 16);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    auto a = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 32, 32));
    auto b = TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 32, 32));
    a->SetKind(tkRenderTargetP);
    b->SetKind(tkRenderTargetP);
    // The device textures are made here, outside the scene, because SetRenderTargets takes
    // surfaces rather than screen textures.
    T3DSurface* both[] = {a->GetDeviceTexture()->GetSurface(0), b->GetDeviceTexture()->GetSurface(0)};
    s->BeginScene();
    s->SetRenderTargets(both, 2);
    // The two surfaces form a single entry on the stack, so one push of null is enough to leave
    // both.
    EXPECT_EQ(s->RenderTargetDepth(), 2u);
    EXPECT_EQ(s->Renderer()->CurrentTarget(), both[0]);
    s->ClearTarget(0xFF102030u, false);
    KOV_EXPECT_THROW_MSG(s->SetRenderTargets(both, 0), EAssertionFailed,
                         "T3DScreen.SetRenderTargets");
    s->PushRenderTarget(nullptr, 0, 0, 0);
    EXPECT_EQ(s->RenderTargetDepth(), 1u);
    s->ClearTarget(kOpaqueBlack, false);
    // The rectangle is half-open: columns 4 to 7 and rows 4 and 5 turn white, while (8, 5) and (4,
    // 6) stay black.
    s->ClearRect(0xFFFFFFFFu, {4, 4, 8, 6});
    s->EndScene(false);
    TRef<TSysBitmap> pic = rig.Read();
    ASSERT_TRUE(pic);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 4, 4), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 7, 5), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 8, 5), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 4, 6), {0, 0, 0, 255}, 0));
    for (T3DSurface* t : both) {
        // The bitmap has the size of the whole surface, and its last pixel is checked, so a clear
        // limited to the 16x16 base target would be noticed.
        TRef<TSysBitmap> c = CreateSysBitmap(32, 32, A8r8g8b8);
        ASSERT_TRUE(t->CopyTo(c.Get()));
        EXPECT_TRUE(NearPix(PixelAt(c.Get(), 31, 31), {0x30, 0x20, 0x10, 255}, 0));
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Works on the vertex buffers directly to show when they draw by themselves, then checks how a
// grid shares its coordinates among six video planes.
TEST(GlScreen3DBuffers, FullBatchesDrawAndVideoPlanesTakeHalfCoordinates)
{
    TScreenRig rig(16, 16);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    std::vector<TRef<TPaintTexture>> owned;
    std::vector<TCustomTexture*> planes;
    for (int i = 0; i < 6; ++i) {
        owned.push_back(TRef<TPaintTexture>::Adopt(new TPaintTexture(s, 64, 32)));
        planes.push_back(owned.back().Get());
    }
    s->BeginScene();
    TVertexBuffer* quads = s->QuadBuffer();
    // Limits are counted in triangles: a quad needs 2, and the feathered grid of 4x4 vertices has
    // 3 * 3 cells of 2 triangles each, 18 in all.
    EXPECT_EQ(quads->Limit(), 2);
    EXPECT_EQ(s->GridBuffer()->Limit(), 18);

    // One texture, limit 2: the third triangle draws the first two and starts again.
    const TPointF t[1] = {{0, 0}};
    quads->BeginBatch(planes, 1);
    const int64_t draws = quads->DrawCount();
    // The first two triangles fill the buffer. The third finds it full, which draws those two and
    // leaves the new one waiting, so the draw count rises by one and one triangle remains.
    for (int k = 0; k < 3; ++k)
        quads->AddTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, t, t, t, ~0u, ~0u, ~0u, 1);
    EXPECT_EQ(quads->DrawCount(), draws + 1);
    EXPECT_EQ(quads->TriangleCount(), 1);
    EXPECT_EQ(quads->TextureCount(), 1) << "started again with the same texture";
    // Draws the triangle still waiting and leaves the buffer empty, ready for a batch with another
    // set of textures.
    quads->Flush();
    EXPECT_EQ(quads->TriangleCount(), 0);
    // Two textures cannot be split across draws.
    const TPointF t2[2] = {{0, 0}, {0, 0}};
    quads->BeginBatch(planes, 2);
    quads->AddTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, t2, t2, t2, ~0u, ~0u, ~0u, 2);
    quads->AddTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, t2, t2, t2, ~0u, ~0u, ~0u, 2);
    // With a single texture a full buffer is drawn to make room; with two it is an error instead.
    // The caller has to keep such a batch within the limit of 2 triangles.
    KOV_EXPECT_THROW_MSG(
        quads->AddTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, t2, t2, t2, ~0u, ~0u, ~0u, 2),
        EAssertionFailed, "TVertexBuffer.AddTriangle");
    // The two accepted triangles are still in the buffer after the refused one, and are drawn here
    // before the grid part begins.
    quads->Flush();

    // Six planes (two frames of luminance and two chroma planes): 0 and 3 take the grid's
    // coordinates, the others half of them; every pair in its texture's own size.
    TSpaceBasis basis;
    ASSERT_TRUE(InitSpaceBasis(basis, {0, 0, 0}, kAxisX, kAxisY, {0, 0, 1}));
    TQuadGrid grid;
    // The rectangle is 16x8 texture pixels and no edge is feathered, so the bottom edge, which the
    // checks below use, is at 8.
    s->ProjectQuad(grid, basis, {0, 0}, {8, 8, -16}, {0, 0, 16, 8}, 0);
    const int64_t gridDraws = s->GridBuffer()->DrawCount();
    s->DrawFeatheredGrid(planes, 6, grid, ~0u, ~0u, ~0u, ~0u, 0);
    EXPECT_EQ(s->GridBuffer()->DrawCount(), gridDraws + 1);
    // The first vertex is grid vertex 9: (left, bottom) = (0, 8) in texture pixels.
    const TVertexParams& v = s->GridBuffer()->Vertices()[0];
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const float scale = i % 3 == 0 ? 1.0f : 0.5f;
        // All planes are 32 high. Planes 0 and 3 get 8/32 = 0.25, the other four 4/32 = 0.125,
        // because their coordinates are halved before the division by the height.
        EXPECT_FLOAT_EQ(v.Tex[i].V, 8 * scale / 32);
    }
    s->EndScene(false);
}

}  // namespace
}  // namespace kov
