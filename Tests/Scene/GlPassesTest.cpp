// The passes that combine whole slides, on llvmpipe: transitions through the drawer, masks and
// blend modes on solid colours, motion-blur sums, whole-frame sharpening, slide and blurred
// layers and hider bars, each against expectations computed here.
#include "Dev3DApp2.h"
#include "Dev3DEffects2.h"
#include "Dev3DRTPool.h"
#include "SceneBlurFilters.h"
#include "SceneTestUtil.h"
#include "SceneView.h"
#include "qxDrawFilter.h"
#include "qxKovTypes2.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Builds the state by hand with no renderer in it; the drawer makes one while drawing and keeps it
// there, as the letterbox test below checks. Progress counts in the same unit as Time, so with the
// default length of 100 it reads as a percentage: 37.5 is 37.5 hundredths of the way.
TRef<TKovFilter> CrossFadeState(double progress, double time = 100)
{
    auto s = TRef<TKovFilter>::Adopt(new TKovFilter);
    s->Effect = TRef<TKovEffect>::Adopt(new TKovEffect(kovEffectDissolve));
    s->Time = time;
    s->Progress = progress;
    return s;
}

class GlPasses : public SceneGl {
protected:
    T3DDrawer& D() { return *Drawer; }
    // Draws content inside a frame (through an item of the full view) and reads the picture.
    TRef<TSysBitmap> Frame(std::function<void(T3DDrawer&)> content)
    {
        // The content runs as the drawing code of an item, so a pass under test is opened and
        // closed in the middle of a real frame, the way a scene would do it. The cast relies on
        // the fixture's drawer being a T3DDrawer.
        auto root = MakeItem([&](TDrawer& d) { content(static_cast<T3DDrawer&>(d)); });
        TRef<TSysBitmap> pic = Render(root.Get());
        // Every pass gave back what it took.
        EXPECT_EQ(Drawer->ShaderDepth(), 0u);
        // Checked after every frame drawn this way, so a target that is taken from a pool and not
        // returned fails the test that lost it and not a later one.
        EXPECT_EQ(Drawer->TargetsA()->OutCount(), 0u);
        EXPECT_EQ(Drawer->TargetsB()->OutCount(), 0u);
        EXPECT_EQ(Drawer->TargetsC()->OutCount(), 0u);
        EXPECT_EQ(Drawer->OpenLayerCount(), 0u);
        return pic;
    }
};

// ---- Transitions ----

TEST(IncomingSlideView, CentresTheSlideAtTheViewsScale)
{
    TDrawView v;
    v.PixelRect = {0, 0, 1920, 1080};
    v.Visible = {0, 0, 1920, 1080};
    v.SceneSize = {1920, 1080};
    // The 1600 x 900 slide is centred in the 1920 x 1080 show: (1920 - 1600) / 2 = 160 on the left
    // and (1080 - 900) / 2 = 90 on top, with SceneSize now the slide's own size.
    const TDrawView in = IncomingSlideView(v, {1600, 900});
    EXPECT_FLOAT_EQ(in.Visible.Left, 160);
    EXPECT_FLOAT_EQ(in.Visible.Top, 90);
    EXPECT_FLOAT_EQ(in.Visible.Right, 1760);
    EXPECT_FLOAT_EQ(in.Visible.Bottom, 990);
    EXPECT_FLOAT_EQ(in.SceneSize.Width, 1600);
    // Shown at half scale (a letterboxed 3840 x 2160 show), the slide keeps that scale.
    v.SceneSize = {3840, 2160};
    // The view shows 3840 units on 1920 pixels, half a pixel a unit, so the slide takes 800 x 450
    // pixels. Centred, that leaves (1920 - 800) / 2 = 560 on the left and (1080 - 450) / 2 = 315
    // on top.
    const TDrawView half = IncomingSlideView(v, {1600, 900});
    EXPECT_FLOAT_EQ(half.Visible.Left, 560);
    EXPECT_FLOAT_EQ(half.Visible.Top, 315);
    // Its own size, or no size at all: the view itself.
    for (TSizeF s : {TSizeF{3840, 2160}, TSizeF{0, 0},
                     TSizeF{std::numeric_limits<float>::quiet_NaN(), 5}}) {
        // A zero or NaN size would otherwise end up in the scale and the rectangle, so such a
        // slide falls back to the view it was given, with the show's own 3840 units.
        const TDrawView same = IncomingSlideView(v, s);
        EXPECT_FLOAT_EQ(same.Visible.Left, 0);
        EXPECT_FLOAT_EQ(same.SceneSize.Width, 3840);
    }
}

TEST_F(GlPasses, OutsideItsLengthOnlyTheIncomingSlideIsDrawn)
{
    auto out = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kRed); });
    auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kBlue); });
    // The length is 100 and its end is exclusive: 100 itself already counts as past the
    // transition. A NaN fails every comparison, so it has to be sent down this path explicitly or
    // it would reach the mix.
    for (double progress : {-1.0, 100.0, 250.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(progress);
        auto state = CrossFadeState(progress);
        // Both items serve all rounds of the loop, so their counters start again at zero before
        // each frame.
        out->Draws = in->Draws = 0;
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {W, H});
        });
        EXPECT_EQ(out->Draws, 0);
        EXPECT_EQ(in->Draws, 1);
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 128, 72), PixOf(kBlue)));
    }
    // Without a state: the outgoing slide.
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), nullptr, FullView(W, H), {W, H});
    });
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 128, 72), PixOf(kRed)));
}

TEST_F(GlPasses, CrossFadeThroughTheDrawerMixesTheSlidesInALetterboxedView)
{
    // The show fills the middle 200 x 144 of the screen; the slides are 400 x 288 units.
    TDrawView v = FullView(W, H);
    // 400 units on 200 pixels make half a pixel a unit, starting at pixel 28. The outgoing slide's
    // change from red to green at unit 200 therefore falls on pixel 28 + 100 = 128, between the
    // two probes at 60 and 200.
    v.Visible = {28, 0, 228, 144};
    v.SceneSize = {400, 288};
    auto out = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, 200, 288, kRed);
        SolidBox(d, 200, 0, 200, 288, 0xFF00FF00);
    });
    auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 400, 288, kBlue); });
    auto state = CrossFadeState(50);
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        EXPECT_TRUE(d.DrawTransition(out.Get(), in.Get(), state.Get(), v, {400, 288}));
    });
    // Half way, the expected weight of the incoming blue is 127 of 255 (127.5 without its
    // fraction); at progress 25 below it is 63 (63.75). The weight belongs to the first colour
    // given to Mix.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 70), Mix(kBlue, kRed, 127)));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 200, 70), Mix(kBlue, 0xFF00FF00, 127)));
    // Outside the visible rectangle nothing of either slide.
    EXPECT_EQ(PixelAt(pic.Get(), 10, 70).A, 0);
    EXPECT_EQ(PixelAt(pic.Get(), 240, 70).A, 0);
    // The renderer stays in the state and serves the next frame of the same rectangle.
    TRefObject* renderer = state->Renderer.Get();
    ASSERT_TRUE(renderer);
    // The renderer is set up for the visible rectangle in pixels, not for the whole screen, which
    // is why its left edge is 28. The drawer compares this rectangle to decide whether the
    // renderer can serve again.
    EXPECT_EQ(static_cast<TDrawFilter*>(renderer)->DrawRect.Left, 28);
    state->Progress = 25;
    pic = Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), state.Get(), v, {400, 288});
    });
    EXPECT_EQ(state->Renderer.Get(), renderer);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 70), Mix(kBlue, kRed, 63)));
    // Another rectangle makes it again.
    v.Visible = {0, 0, W, H};
    Frame([&](T3DDrawer& d) { d.DrawTransition(out.Get(), in.Get(), state.Get(), v, {400, 288}); });
    ASSERT_TRUE(state->Renderer);
    // The rectangle is what tells a new renderer from the old one here. Its address would prove
    // nothing, since a new object can be allocated where the freed one was.
    EXPECT_EQ(static_cast<TDrawFilter*>(state->Renderer.Get())->DrawRect.Left, 0);
}

TEST_F(GlPasses, CrossFadeInAViewportAwayFromTheOrigin)
{
    // The view's viewport is (32, 16) .. (224, 128); its slides are 96 x 56 units.
    TDrawView v;
    // 96 x 56 units on 192 x 112 pixels give two pixels a unit, so the change from red to green at
    // unit 48 lies at pixel 32 + 96 = 128. A mix that forgot the viewport's origin would shift
    // both the slides and this step.
    v.PixelRect = {32, 16, 224, 128};
    v.Visible = {32, 16, 224, 128};
    v.SceneSize = {96, 56};
    auto out = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, 48, 56, kRed);
        SolidBox(d, 48, 0, 48, 56, 0xFF00FF00);
    });
    auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 96, 56, kBlue); });
    auto state = CrossFadeState(50);
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), state.Get(), v, {96, 56});
    });
    // The probes sit just inside the corners and next to the step at 128. The right and bottom
    // edges are exclusive, so 224 and 128 in the last list are already outside and must stay
    // transparent.
    for (auto [x, y] : {std::pair{33, 17}, {100, 70}, {127, 127}})
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), Mix(kBlue, kRed, 127))) << x << ", " << y;
    for (auto [x, y] : {std::pair{129, 17}, {222, 126}})
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), Mix(kBlue, 0xFF00FF00, 127))) << x << ", " << y;
    for (auto [x, y] : {std::pair{31, 70}, {224, 70}, {100, 15}, {100, 128}})
        EXPECT_EQ(PixelAt(pic.Get(), x, y).A, 0) << x << ", " << y;
}

TEST_F(GlPasses, ASmallerIncomingSlideIsCentredAtItsOwnSize)
{
    // 200 x 100 units in a 256 x 144 view of one pixel a unit: at (28, 22).
    auto out = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kRed); });
    auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 200, 100, kBlue); });
    // Progress 100 is past the end, so the red outgoing slide is not drawn at all. That leaves
    // alpha 0 around the small slide and makes its exact edges visible: x 28 to 227 and y 22 to
    // 121.
    auto state = CrossFadeState(100);
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {200, 100});
    });
    for (auto [x, y, inside] : {std::tuple{28, 22, true}, {227, 121, true}, {27, 60, false},
                                {228, 60, false}, {100, 21, false}, {100, 122, false}})
        EXPECT_EQ(PixelAt(pic.Get(), x, y).A, inside ? 255 : 0) << x << ", " << y;
}

// ---- Cross-fades of one-picture slides, mixed straight into the target ----

// An opaque photo-like picture: every pixel differs from its neighbours, so a texel out of
// place shows.
TRef<TImage> Photo(int w, int h, int seed)
{
    // The channels step by different amounts along x and y and wrap at 256, so a shift by one
    // pixel either way changes all three colours. The seed separates the pictures: at (0, 0) seed
    // 1 gives blue 1, green 3, red 7, and seed 90 gives 90, 14, 118.
    return MakeImage(w, h, [=](int x, int y) {
        return TPix{(x * 7 + y * 3 + seed) & 255, (x * 5 + y * 11 + seed * 3) & 255,
                    (x * 13 + y * 2 + seed * 7) & 255, 255};
    });
}

// A picture of image at (x, y) in scene units, sx x sy units a pixel, under a background box
// the way a slide draws its background first.
void DrawPicture(TDrawer& d, TImage* image, float x, float y, float sx, float sy,
                 const TBitmapDrawParams& p)
{
    // The box is larger than the 256 x 144 view on every side, so it fills the frame under the
    // picture. The picture's scale goes in as two axis vectors, each the step of one image pixel
    // in scene units.
    SolidBox(d, -2, -2, 1000, 1000, 0xFF102030);
    d.DrawBitmap(image, {x, y, 0}, {0, 0}, {sx, 0, 0}, {0, sy, 0}, p);
}

// The largest difference of any channel between two pictures of the same size.
int LargestDifference(const TSysBitmap* a, const TSysBitmap* b, int w, int h)
{
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha counts like the colours, so a result that has the right colour but is not
            // opaque also shows as a difference. Both pictures must hold at least w x h pixels.
            const TPix p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            worst = std::max({worst, std::abs(p.B - q.B), std::abs(p.G - q.G),
                              std::abs(p.R - q.R), std::abs(p.A - q.A)});
        }
    return worst;
}

TEST_F(GlPasses, ACrossFadeOfOnePictureSlidesGivesTheEffectersPixelsWithoutIt)
{
    // The general path is forced by a box drawn over the incoming picture with no alpha: it
    // changes no pixel, but the slide is no longer one picture.
    struct Case {
        const char* Why;
        int ImageW, ImageH;
        float X, Y, Scale;
        uint8_t Antialias;
        int Tolerance;  // what the general path's rounding allows
    };
    const Case cases[] = {
        {"texel for pixel, soft edges (as the slides' photos)", W, H, 0, 0, 1, 1, 0},
        {"texel for pixel, hard edges", W, H, 0, 0, 1, 0, 0},
        {"larger than the view and shifted by whole pixels", W + 40, H + 20, -17, -9, 1, 1, 0},
        // Filtered: the effecter keeps the filtered colour as a byte before the mix; the
        // direct mix blends it as the sampler gave it.
        {"scaled up, filtered", W / 2 + 1, H / 2 + 1, -0.5f, -0.25f, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TImage> a = Photo(c.ImageW, c.ImageH, 1), b = Photo(c.ImageW, c.ImageH, 90);
        TBitmapDrawParams p;
        p.EdgeAntialias = c.Antialias;
        p.TintOn = 1;  // white, as pictures ask for it
        // Each case covers the whole view, which the direct mix needs. The scaled one is the
        // tightest: 129 x 73 pixels at scale 2 are 258 x 146 units, and from (-0.5, -0.25) they
        // reach 257.5 and 145.75, just past 256 and 144.
        auto out = MakeItem([&](TDrawer& d) { DrawPicture(d, a.Get(), c.X, c.Y, c.Scale, c.Scale, p); });
        auto in = MakeItem([&](TDrawer& d) { DrawPicture(d, b.Get(), c.X, c.Y, c.Scale, c.Scale, p); });
        auto general = MakeItem([&](TDrawer& d) {
            DrawPicture(d, b.Get(), c.X, c.Y, c.Scale, c.Scale, p);
            SolidBox(d, 0, 0, W, H, 0x00FFFFFF);
        });
        // These values lie inside the length, so the transition itself runs each time; at 100 the
        // incoming slide alone would be drawn and there would be no mix to compare. Zero is
        // included because it still belongs to the transition.
        for (double progress : {0.0, 37.5, 50.0, 99.0}) {
            SCOPED_TRACE(progress);
            auto state = CrossFadeState(progress);
            const int32_t before = Drawer->DirectDissolves;
            TRef<TSysBitmap> direct = Frame([&](T3DDrawer& d) {
                EXPECT_TRUE(d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {W, H}));
            });
            // The counter proves which way each picture was made. It rises for the first frame and
            // stays put for the reference, so the comparison cannot pass by both frames having
            // taken the same path.
            EXPECT_EQ(Drawer->DirectDissolves, before + 1);
            TRef<TSysBitmap> reference = Frame([&](T3DDrawer& d) {
                EXPECT_TRUE(d.DrawTransition(out.Get(), general.Get(), state.Get(), FullView(W, H), {W, H}));
            });
            EXPECT_EQ(Drawer->DirectDissolves, before + 1);
            EXPECT_LE(LargestDifference(direct.Get(), reference.Get(), W, H), c.Tolerance);
        }
    }
}

TEST_F(GlPasses, ACrossFadeKeepsTheEffecterWhereTheIncomingSlideIsMoreThanOnePicture)
{
    TRef<TImage> photo = Photo(W, H, 5);
    // The eight columns on the left are fully transparent and the rest is opaque red. A direct mix
    // would leave out what lies under the holes, so a picture with alpha has to take the general
    // path.
    TRef<TImage> holed = MakeImage(W, H, [](int x, int) {
        return x < 8 ? TPix{0, 0, 0, 0} : TPix{0, 0, 255, 255};
    });
    auto picture = [](TImage* image, const TBitmapDrawParams& p, TVec3F ax = {1, 0, 0},
                      TVec3F ay = {0, 1, 0}) {
        // The lambda copies the bare image pointer, so the items it goes into do not own the
        // picture. The photo and holed locals of the test keep the images alive until the last
        // frame is done.
        return [=](TDrawer& d) {
            TRef<TImage> keep = TRef<TImage>::Share(image);
            d.DrawBitmap(keep.Get(), {0, 0, 0}, {0, 0}, ax, ay, p);
        };
    };
    TBitmapDrawParams plain, half, tinted, premultiplied;
    half.Opacity = 50;
    tinted.TintOn = 1;
    // One channel off white is enough. TintOn by itself does not rule out the direct mix, as the
    // pictures of the test above have it set with the default white and are still mixed directly.
    tinted.TintColor[0] = 128;
    premultiplied.Premultiplied = 1;
    struct Case {
        const char* Why;
        std::function<void(TDrawer&)> Incoming;
        bool NestedOpacity = false;
        bool RedSquare = false;  // red over (10, 10) .. (30, 30)
        int32_t Refused = 0;     // draws refused (and logged) in the frame
    };
    // Every case breaks one condition of the direct mix and leaves the others intact. The picture
    // that is a pixel short, for example, is scaled by 255 / 256 across, so it ends at x = 255 and
    // leaves the last column of the view uncovered.
    const std::vector<Case> cases = {
        {"a box drawn over the picture",
         [&](TDrawer& d) {
             picture(photo.Get(), plain)(d);
             SolidBox(d, 10, 10, 20, 20, kRed);
         },
         false, true},
        {"a picture short of the view by a pixel",
         picture(photo.Get(), plain, {float(W - 1) / W, 0, 0})},
        {"a picture with transparent pixels", picture(holed.Get(), plain)},
        {"a picture at half opacity", picture(photo.Get(), half)},
        {"a tinted picture", picture(photo.Get(), tinted)},
        {"a premultiplied picture", picture(photo.Get(), premultiplied)},
        {"a turned picture", picture(photo.Get(), plain, {1, 0.01f, 0}, {-0.01f, 1, 0})},
        {"a slide drawn through a layer of its own", picture(photo.Get(), plain), true},
        {"a bitmap refused for its opacity after the picture",
         [&](TDrawer& d) {
             picture(photo.Get(), plain)(d);
             TBitmapDrawParams bad;
             bad.Opacity = std::numeric_limits<float>::quiet_NaN();
             // The NaN opacity makes the drawer refuse this second bitmap and add one to
             // RefusedDraws. The slide must still go through the effecter, though the one picture
             // that did get drawn would qualify on its own.
             picture(photo.Get(), bad)(d);
         },
         false, false, 1},
        {"a slide drawing on the screen itself",
         [&](TDrawer& d) {
             picture(photo.Get(), plain)(d);
             // This square goes straight to the screen object and not through the drawer's own
             // drawing calls, so the drawer has to notice it some other way than by watching its
             // bitmaps and boxes.
             T3DScreen* screen = static_cast<T3DDrawer&>(d).Screen();
             screen->DrawGradientQuad({10, 10, 0}, {30, 10, 0}, {10, 30, 0}, {30, 30, 0}, kRed,
                                      kRed, kRed, kRed);
         },
         false, true},
    };
    auto out = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kBlue); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto in = MakeItem(c.Incoming);
        in->NestedOpacity = c.NestedOpacity;
        // Just under full opacity, so the slide needs a layer of its own while its pixels stay as
        // good as opaque; the alpha check at (200, 100) still expects 255.
        in->Opacity = c.NestedOpacity ? 99.9f : 100;
        auto state = CrossFadeState(50);
        const int32_t before = Drawer->DirectDissolves, refused = Drawer->RefusedDraws;
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            EXPECT_TRUE(d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {W, H}));
        });
        EXPECT_EQ(Drawer->DirectDissolves, before);
        // The refusal is expected once for the whole frame. If looking at the incoming slide and
        // then drawing it both counted, the last number of the case would be exceeded.
        EXPECT_EQ(Drawer->RefusedDraws, refused + c.Refused);
        // What the incoming slide drew over the picture is in the mix, and nothing it drew
        // while it was looked at stays behind.
        if (c.RedSquare) {
            // Incoming red and outgoing blue meet at half weight. Had the square been lost, the
            // photo would show here; had it been drawn on the target while the slide was looked
            // at, it would come out too strong.
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 20), Mix(kRed, kBlue, 127)));
        }
        EXPECT_EQ(PixelAt(pic.Get(), 200, 100).A, 255);
    }
    // A reversed cross-fade, or another renderer, is not touched either.
    auto in = MakeItem(picture(photo.Get(), plain));
    auto state = CrossFadeState(50);
    const int32_t before = Drawer->DirectDissolves;
    // The plain picture is the control that does take the direct mix. This frame must also come
    // first because it puts the renderer into the state, and the Reverse flag below is set on that
    // renderer.
    Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {W, H});
    });
    EXPECT_EQ(Drawer->DirectDissolves, before + 1);
    static_cast<TDrawFilter*>(state->Renderer.Get())->Reverse = 1;
    Frame([&](T3DDrawer& d) {
        d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {W, H});
    });
    EXPECT_EQ(Drawer->DirectDissolves, before + 1);
}

// A renderer that draws nothing and tells the drawer its slide order.
class TOrderFilter : public TDrawFilter {
public:
    TFilterSlideOrder Order = TFilterSlideOrder::PlainThenThrough;
    std::vector<std::string>* Log = nullptr;
    TFilterSlideOrder SlideOrder() const override { return Order; }
    // Only the call is recorded, no pixels are drawn. Returning true reports success, so the
    // drawer carries on with whatever its order asks for next. Log must be set before the first
    // frame, as it is used without a check.
    bool Draw(TEffController* c) override
    {
        Log->push_back(c ? "render" : "no controller");
        return true;
    }
};

class TOrderPush : public TPushFilter {
public:
    using TPushFilter::TPushFilter;
    std::vector<std::string>* Log = nullptr;
    // The progress is written down as well, since the push runs its renderer twice in a frame and
    // the two runs differ by that number.
    bool Draw(TEffController* c) override
    {
        Log->push_back("render at " + std::to_string(int(Progress)));
        return true;
    }
};

class TLoggedSlide : public TTestItem {
public:
    std::string Name;
    std::vector<std::string>* Log = nullptr;
    void Prefetch(TDrawer&, double a, double b) override
    {
        Log->push_back(Name + " prefetch " + std::to_string(int(a)) + " " + std::to_string(int(b)));
    }
    bool Draw(TDrawer& d) override
    {
        // While a slide is drawn for the effecter, the drawer names it in EffecterItem. Comparing
        // that with the slide itself is what tells a slide passed through the renderer from one
        // drawn plainly onto the target.
        const bool through = static_cast<T3DDrawer&>(d).EffecterItem == this;
        Log->push_back(Name + (through ? " through" : " plain"));
        return true;
    }
};

TEST_F(GlPasses, RenderersGetTheirSlidesInTheOrderOfTheirKind)
{
    using O = TFilterSlideOrder;
    struct TCase {
        const char* Why;
        O Order;
        bool Reverse;
        double Progress;  // of 100
        std::vector<std::string> Want;
    };
    // Reverse swaps the roles of A and B, but the halves still follow the progress as given. The
    // second half begins at exactly 50. In the first half of an overturn one slide is drawn and
    // the other gets a Prefetch for 50, the middle of the length of 100, where it takes over.
    const TCase cases[] = {
        {"plain", O::PlainThenThrough, false, 30, {"A plain", "B through", "render"}},
        {"plain reversed", O::PlainThenThrough, true, 30, {"B plain", "A through", "render"}},
        {"overturn, first half", O::Overturn, false, 30, {"A through", "render", "B prefetch 50 50"}},
        {"overturn, second half", O::Overturn, false, 50, {"B through", "render"}},
        {"overturn reversed, first half", O::Overturn, true, 30, {"B through", "render", "A prefetch 50 50"}},
        {"overturn reversed, second half", O::Overturn, true, 70, {"A through", "render"}},
        {"two slides, first half", O::TwoSlides, false, 30, {"B through", "render", "A through", "render"}},
        {"two slides, second half", O::TwoSlides, false, 60, {"A through", "render", "B through", "render"}},
        {"two slides reversed, first half", O::TwoSlides, true, 30, {"A through", "render", "B through", "render"}},
        {"two slides reversed, second half", O::TwoSlides, true, 60, {"B through", "render", "A through", "render"}},
    };
    std::vector<std::string> log;
    auto slide = [&](const char* name) {
        auto s = TRef<TLoggedSlide>::Adopt(new TLoggedSlide);
        s->Name = name;
        s->Log = &log;
        return s;
    };
    auto a = slide("A"), b = slide("B");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto f = TRef<TOrderFilter>::Adopt(new TOrderFilter);
        f->Setup({0, 0, W, H}, 100, 0);
        // The rectangle must match the view's visible one. The drawer replaces a renderer whose
        // rectangle differs, and the logging filter would then be gone from the state before it
        // was asked for anything.
        f->DrawRect = {0, 0, W, H};
        f->Order = c.Order;
        f->Reverse = c.Reverse;
        f->Log = &log;
        auto state = CrossFadeState(c.Progress);
        state->Renderer = f;
        log.clear();
        Frame([&](T3DDrawer& d) { d.DrawTransition(a.Get(), b.Get(), state.Get(), FullView(W, H), {W, H}); });
        EXPECT_EQ(log, c.Want);
    }
    // Push: the outgoing slide through the renderer turned round, then the incoming one.
    auto push = TRef<TOrderPush>::Adopt(new TOrderPush(2));
    push->Setup({0, 0, W, H}, 100, 0);
    push->DrawRect = {0, 0, W, H};
    push->Log = &log;
    auto state = CrossFadeState(30);
    state->Renderer = push;
    log.clear();
    Frame([&](T3DDrawer& d) { d.DrawTransition(a.Get(), b.Get(), state.Get(), FullView(W, H), {W, H}); });
    // The outgoing slide runs with what is left of the progress, 100 - 30 = 70, and the incoming
    // one with the 30 itself, each drawn through the effecter before its own render.
    EXPECT_EQ(log, (std::vector<std::string>{"A through", "render at 70", "B through", "render at 30"}));
    // Turning the renderer round for the outgoing slide must not outlast the frame. The state
    // keeps this filter for the next one, so both its direction and its progress have to be back
    // at their own values.
    EXPECT_EQ(push->Direction, 2);
    EXPECT_FLOAT_EQ(push->Progress, 30);
}

// A stand-in for an object-tree transition: records the calls it gets.
class TRecordingSlideFilter : public TSlideEffFilter {
public:
    std::vector<std::string> Calls;
    TDrawItem *Out = nullptr, *In = nullptr;
    TRefObject* Effecter = nullptr;
    // Starts at a value no phase takes, so a SetPhase that is missing cannot be mistaken for phase
    // 0.
    float Phase = -1;
    // Draw and ObjectModelHook leave no entry in Calls, so the list checked below speaks for the
    // other four methods alone. The transition is expected to succeed although Draw returns false.
    bool Draw(TEffController*) override { return false; }
    void Prepare(TRefObject* effecter) override
    {
        Calls.push_back("Prepare");
        Effecter = effecter;
    }
    void Finish() override { Calls.push_back("Finish"); }
    void ObjectModelHook() override {}
    void SetPhase(float phase) override
    {
        Calls.push_back("SetPhase");
        Phase = phase;
    }
    void SetSlides(TDrawItem* a, TDrawItem* b) override
    {
        Calls.push_back("SetSlides");
        Out = a;
        In = b;
    }
};

TEST_F(GlPasses, ASlideAsTransitionGetsItsCallsInOrderAndDrawsItsRoot)
{
    int flagsSeen = 0;
    auto out = MakeItem([&](TDrawer& d) {
        flagsSeen += static_cast<T3DDrawer&>(d).SlideEffectActive;
        SolidBox(d, 0, 0, W, H, kRed);
    });
    auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kBlue); });
    auto root = MakeItem([](TDrawer& d) { SolidBox(d, 10, 10, 20, 20, 0xFF00FF00); });
    auto f = TRef<TRecordingSlideFilter>::Adopt(new TRecordingSlideFilter);
    f->Setup({0, 0, W, H}, 200, 0);
    f->SlideFlag = 3;
    f->RootItem = root.Get();
    auto state = CrossFadeState(50, 200);
    state->Renderer = f;
    state->Playing = true;
    uint8_t outFlag = 0;
    // This content replaces the one given to MakeItem and can refer to out, which exists by now.
    // It copies the flag during the drawing because the drawer resets it to 0 afterwards;
    // flagsSeen of 1 then means one drawing with the effect active.
    out->Content = [&](TDrawer& d) {
        outFlag = out->SlideEffectFlag;
        flagsSeen += static_cast<T3DDrawer&>(d).SlideEffectActive;
    };
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        EXPECT_TRUE(d.DrawTransition(out.Get(), in.Get(), state.Get(), FullView(W, H), {128, 72}));
        // Slide size over view size: 128 / 256 across and 72 / 144 down. The scale is read within
        // the frame, right after the transition has set it.
        EXPECT_DOUBLE_EQ(d.ScaleX, 0.5);
        EXPECT_DOUBLE_EQ(d.ScaleY, 0.5);
    });
    EXPECT_EQ(f->Calls, (std::vector<std::string>{"SetPhase", "SetSlides", "Prepare", "Finish"}));
    // The filter gets its phase as a fraction of the length: progress 50 of 200 is 0.25.
    EXPECT_FLOAT_EQ(f->Phase, 0.25f);
    EXPECT_EQ(f->Out, out.Get());
    EXPECT_EQ(f->In, in.Get());
    EXPECT_EQ(f->Effecter, static_cast<TRefObject*>(Drawer->Effecter()));
    EXPECT_EQ(f->Playing, 1);
    EXPECT_EQ(state->Renderer.Get(), f.Get());  // always kept
    EXPECT_EQ(outFlag, 3);
    EXPECT_EQ(flagsSeen, 1);
    EXPECT_EQ(out->SlideEffectFlag, 0);
    EXPECT_EQ(Drawer->SlideEffectActive, 0);
    EXPECT_EQ(root->Draws, 1);
    // The root is drawn with the incoming view: 128 x 72 units over the middle of the screen
    // at one pixel a unit, so its box lands at (74, 46).
    EXPECT_EQ(PixelAt(pic.Get(), 75, 47).A, 255);
    EXPECT_EQ(PixelAt(pic.Get(), 72, 47).A, 0);
}

// ---- Masks ----

struct TMaskDraw {
    // The arguments of one DrawMasked call, with both slides reduced to one solid ARGB colour. The
    // defaults stand for full opacity, no coefficient and unscaled channels, so a case names just
    // what it varies.
    uint32_t Map, Content;
    int32_t Mode, Blend = 0;
    double Opacity = 100;
    TPointF Coeff{};
    TVec3F Rgbs{1, 1, 1};
};

TEST_F(GlPasses, MaskModesCombineSolidColoursAsTheirArithmeticSays)
{
    struct TCase {
        const char* Why;
        TMaskDraw M;
        TPix Want;  // premultiplied, over transparent black
    };
    // Straight colour c at alpha a, premultiplied.
    auto P = [](int r, int g, int b, double a) {
        // TPix takes blue first, then green, red and alpha. Red at alpha 128 / 255 becomes red 128
        // and alpha 128; with an opacity of 50, which counts as 128 / 255 too, both drop to 64.
        return TPix{int(std::lround(b * a)), int(std::lround(g * a)), int(std::lround(r * a)),
                    int(std::lround(255 * a))};
    };
    // In mode 3 the first coefficient is a band in percent and the interval starts at 1 - opacity
    // x (1 + band). Band 10 at opacity 50 gives 1 - 0.5 x 1.1 = 0.45, so grey 128 (0.502) comes
    // out at about 0.52. With no band the threshold is 0.5: 0x99 (0.6) shows and 0x66 (0.4) hides.
    const TCase cases[] = {
        {"grey map: pure alpha", {0xFF808080, kRed, 0}, P(255, 0, 0, 128 / 255.0)},
        {"grey map at opacity 50", {0xFF808080, kRed, 0, 0, 50}, P(255, 0, 0, 128 / 255.0 * 128 / 255.0)},
        {"green map tints white content", {0xFF00FF00, 0xFFFFFFFF, 0}, P(0, 255, 0, 1)},
        {"interval [1, 1.1] at opacity 0 hides white", {0xFFFFFFFF, kRed, 3, 0, 0, {10, 0}}, P(0, 0, 0, 0)},
        {"interval [-0.1, 0] at opacity 100 shows black", {0xFF000000, kRed, 3, 0, 100, {10, 0}}, P(255, 0, 0, 1)},
        {"interval [0.45, 0.55] halves grey 0.5", {0xFF808080, kRed, 3, 0, 50, {10, 0}}, P(255, 0, 0, (128 / 255.0 - 0.45) * 10)},
        {"zero band: above the threshold shows", {0xFF999999, kRed, 3, 0, 50, {0, 0}}, P(255, 0, 0, 1)},
        {"zero band: below the threshold hides", {0xFF666666, kRed, 3, 0, 50, {0, 0}}, P(0, 0, 0, 0)},
        {"negative band is a hard edge", {0xFF999999, kRed, 3, 0, 50, {-20, 0}}, P(255, 0, 0, 1)},
        {"flat normal map leaves the content", {0xFF8080FF, kRed, 1, 0, 100, {40, 40}}, P(255, 0, 0, 1)},
        {"flat normal map at opacity 40", {0xFF8080FF, kRed, 1, 0, 40, {40, 40}}, P(255, 0, 0, 102 / 255.0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto map = MakeItem([&](TDrawer& d) { SolidBox(d, 0, 0, W, H, c.M.Map); });
        auto content = MakeItem([&](TDrawer& d) { SolidBox(d, 0, 0, W, H, c.M.Content); });
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            d.DrawMasked(map.Get(), content.Get(), nullptr, c.M.Opacity, c.M.Mode, c.M.Blend,
                         c.M.Coeff, c.M.Rgbs);
        });
        for (auto [x, y] : {std::pair{5, 5}, {128, 72}, {250, 140}})
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), c.Want, 2)) << x << ", " << y;
    }
}

TEST_F(GlPasses, BlendModesMixContentOverMap)
{
    // S is the content and D the map. The values reach every branch of mode 8: green has a dark D
    // (0.30), red a D just above 0.5 with S at 0.2, below the 0.25 limit, and blue a bright D with
    // S at 0.8, which takes the square root.
    const int S[3] = {51, 153, 204}, D[3] = {128, 77, 230};  // red, green, blue
    auto blend = [](int mode, double s, double d) {
        switch (mode) {
        case 0: return s + d;
        case 1: return s - d;
        case 2: return s * d;
        case 3: return 1 - (1 - s) * (1 - d);
        case 4: return std::max(s, d);
        case 5: return std::min(s, d);
        case 6: return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
        case 7: return d <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
        case 8: {
            if (d <= 0.5)
                return s - (1 - 2 * d) * s * (1 - s);
            const double e = s <= 0.25 ? ((16 * s - 12) * s + 4) * s : std::sqrt(s);
            return s + (2 * d - 1) * (e - s);
        }
        default: return s;
        }
    };
    const uint32_t sc = 0xFF000000u | uint32_t(S[0]) << 16 | uint32_t(S[1]) << 8 | uint32_t(S[2]);
    const uint32_t dc = 0xFF000000u | uint32_t(D[0]) << 16 | uint32_t(D[1]) << 8 | uint32_t(D[2]);
    auto map = MakeItem([&](TDrawer& d) { SolidBox(d, 0, 0, W, H, dc); });
    auto content = MakeItem([&](TDrawer& d) { SolidBox(d, 40, 0, W - 40, H, sc); });
    for (int mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            // Mask mode 4 is the one that blends, and the loop variable goes in as its blend mode.
            // Mode 9 has no formula of its own above and is expected to give the content's colour.
            d.DrawMasked(map.Get(), content.Get(), nullptr, 100, 4, mode, {}, {});
        });
        int want[3];
        // The clamp matters in the first two modes: blue adds up to 204 + 230 = 434 and must stop
        // at 255, and red gives 51 - 128 = -77 and must stop at 0.
        for (int k = 0; k < 3; ++k)
            want[k] = int(std::lround(
                std::clamp(blend(mode, S[k] / 255.0, D[k] / 255.0), 0.0, 1.0) * 255));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 128, 72), {want[2], want[1], want[0], 255}, 2));
        // Where the content is empty the map shows.
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 72), {D[2], D[1], D[0], 255}, 2));
    }
}

TEST_F(GlPasses, NormalAndChromaMapsDisplaceTheContent)
{
    // Content: black left of x = 128, white from it. A map of red 255 moves every sample by
    // (1 - 0.5) x 40 = 20 pixels to the right; chroma scales that by (1, 0, -1) per channel.
    auto content = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, 128, H, 0xFF000000);
        SolidBox(d, 128, 0, 128, H, 0xFFFFFFFF);
    });
    // Only the red of the map moves anything here, because the second coefficient is 0. Pixel 100
    // reads at 120, still black, and pixel 115 reads at 135, past the step at 128.
    auto map = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFFFF80FF); });
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.DrawMasked(map.Get(), content.Get(), nullptr, 100, 1, 0, {40, 0}, {1, 1, 1});
    });
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 72), {0, 0, 0, 255}, 2));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 115, 72), {255, 255, 255, 255}, 2));
    pic = Frame([&](T3DDrawer& d) {
        d.DrawMasked(map.Get(), content.Get(), nullptr, 100, 2, 0, {40, 0}, {1, 0, -1});
    });
    // x = 115: red read at 135 (white), green at 115 (black), blue at 95 (black).
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 115, 72), {0, 0, 255, 255}, 2));
    // x = 140: red at 160, green at 140 white; blue at 120 black.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 140, 72), {0, 255, 255, 255}, 2));
}

TEST_F(GlPasses, FullScreenContentShowsUndisplacedOutsideTheVisibleRectangle)
{
    // The scene fills pixels 28 .. 228; the content reaches beyond it on both sides.
    TDrawView v = FullView(W, H);
    v.Visible = {28, 0, 228, 144};
    v.SceneSize = {200, 144};
    auto content = MakeItem([](TDrawer& d) {
        SolidBox(d, -100, 0, 200, H, 0xFF000000);
        SolidBox(d, 100, 0, 200, H, 0xFFFFFFFF);
    });
    // The flag lets the content show beyond the scene's 200 units. The map ends at the scene's
    // edges, so there is nothing outside to displace by and the content has to appear where it was
    // drawn.
    content->FullScreen = true;
    auto map = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 200, H, 0xFFFF80FF); });
    auto root = MakeItem([&](TDrawer& d) {
        static_cast<T3DDrawer&>(d).DrawMasked(map.Get(), content.Get(), nullptr, 100, 1, 0,
                                              {40, 0}, {1, 1, 1});
    });
    // Rendered directly and not through Frame, because the letterboxed view has to be handed in.
    TRef<TSysBitmap> pic = Render(root.Get(), v);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 72), {0, 0, 0, 255}, 2));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 240, 72), {255, 255, 255, 255}, 2));
    // Inside, moved by 20 pixels: the step at pixel 128 shows at 108.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 72), {0, 0, 0, 255}, 2));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 115, 72), {255, 255, 255, 255}, 2));
}

TEST_F(GlPasses, AMaskModeOutOfRangeOrNumbersThatAreNoNumbersDrawNothing)
{
    auto map = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFFFFFFFF); });
    auto content = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kRed); });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        int32_t Mode;
        double Opacity;
        float Coeff;
    };
    // Modes 0 to 4 are the ones in use, so 5 and -1 are the nearest values outside, and 1000000
    // would reach far past any table indexed by the mode. The last three cases have a valid mode
    // but a NaN or infinite number.
    for (const TCase& c : {TCase{5, 100, 0}, {-1, 100, 0}, {1000000, 100, 0}, {0, nan, 0},
                           {3, 100, float(nan)}, {1, 100, std::numeric_limits<float>::infinity()}}) {
        SCOPED_TRACE(c.Mode);
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            d.DrawMasked(map.Get(), content.Get(), nullptr, c.Opacity, c.Mode, 0, {c.Coeff, 0},
                         {1, 1, 1});
        });
        EXPECT_EQ(PixelAt(pic.Get(), 128, 72).A, 0);
        // The call has to be turned down before the content is drawn, not after. The counter is
        // not reset between cases, so zero here covers all the earlier ones too.
        EXPECT_EQ(content->Draws, 0);
    }
}

TEST_F(GlPasses, ATileImageCoversTheContentTargetUnderTheContent)
{
    // A 100 x 60 tile of green under content that covers only the left half.
    TRef<TImage> tile = MakeImage(100, 60, [](int, int) { return TPix{0, 255, 0, 255}; });
    auto map = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFFFFFFFF); });
    auto content = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, 128, H, kRed); });
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.DrawMasked(map.Get(), content.Get(), tile.Get(), 100, 0, 0, {}, {});
    });
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 72), PixOf(kRed), 2));
    for (auto [x, y] : {std::pair{130, 5}, {250, 140}, {200, 100}})
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), {0, 255, 0, 255}, 2)) << x << ", " << y;
}

// ---- Motion blur ----

TEST_F(GlPasses, SubFramesAverageToTheirMean)
{
    // Sub-frames of solid colours; P is the next power of two of N.
    const std::vector<std::vector<int>> runs = {{30, 90, 200}, {0, 255, 17, 100}, {255, 255, 255, 255, 0}};
    for (const auto& reds : runs) {
        const int n = int(reds.size());
        int p = 1;
        while (p < n)
            p *= 2;
        SCOPED_TRACE(n);
        TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
            d.BeginAccumulation();
            for (int k = 0; k < n; ++k) {
                const uint32_t c = 0xFF000000u | uint32_t(reds[size_t(k)]) << 16 | 0x40u;
                auto sub = MakeItem([&](TDrawer& dd) { SolidBox(dd, 0, 0, W, H, c); });
                d.DrawItem(sub.Get(), FullView(W, H));
                // Every sub-frame is added at 1 / P and the last call scales the sum by P / N. For
                // 30, 90 and 200, P is 4: the sum is 320 / 4 = 80, and 80 x 4 / 3 gives the mean
                // of 106.7. When N is a power of two the last factor is 1.
                d.Accumulate(1.0 / p, k + 1 < n ? 1.0 : double(p) / n);
            }
            d.EndAccumulation();
        });
        double mean = 0;
        for (int r : reds)
            mean += r;
        mean /= n;
        const TPix got = PixelAt(pic.Get(), 100, 50);
        EXPECT_NEAR(got.R, mean, 1);
        EXPECT_NEAR(got.B, 0x40, 1);
        // Full alpha shows that the weights add up to one: five opaque sub-frames give 5 / 8, and
        // the closing factor 8 / 5 brings that back to 1.
        EXPECT_EQ(got.A, 255);
    }
}

TEST_F(GlPasses, SharpenedSubFramesAddUpInsideTheAccumulation)
{
    // Two sharpened sub-frames, as the root draws them: a flat colour stays flat.
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.BeginAccumulation();
        for (int k = 0; k < 2; ++k) {
            const uint32_t c = k ? 0xFF204060u : 0xFF6080A0u;
            auto sub = MakeItem([&](TDrawer& dd) { SolidBox(dd, 0, 0, W, H, c); });
            d.BeginScreenSharpen();
            // The sub-frame is drawn with the view that belongs to the sharpening target. The
            // sharpening must be ended before Accumulate is called, so that the sum receives the
            // sharpened picture.
            d.DrawItem(sub.Get(), d.SharpenTargetView(FullView(W, H)));
            d.EndScreenSharpen(100);
            d.Accumulate(0.5, 1);
        }
        d.EndAccumulation();
    });
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 50), {0x80, 0x60, 0x40, 255}, 1));
    // At the corner the sharpening filter reaches beyond the picture. If it read anything but the
    // edge colour there, the flat colour would change at this pixel first.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 0, 0), {0x80, 0x60, 0x40, 255}, 1));
}

// ---- Screen sharpening ----

TEST_F(GlPasses, ScreenSharpenMatchesTheCpuUnsharp)
{
    // A grey square of 160 on 60 with a brighter corner block: steps along both axes.
    auto grey = [](int x, int y) {
        if (x >= 100 && x < 160 && y >= 40 && y < 100)
            return (x >= 130 && y >= 70) ? 220.0 : 160.0;
        return 60.0;
    };
    auto item = MakeItem([](TDrawer& d) {
        SolidBox(d, 0, 0, W, H, 0xFF3C3C3C);
        SolidBox(d, 100, 40, 60, 60, 0xFFA0A0A0);
        SolidBox(d, 130, 70, 30, 30, 0xFFDCDCDC);
    });
    const float amount = 150;
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.BeginScreenSharpen();
        d.DrawItem(item.Get(), d.SharpenTargetView(FullView(W, H)));
        d.EndScreenSharpen(amount);
    });
    int worst = 0;
    // The range takes in the whole square with ten pixels around it, so both sides of every step
    // are compared. Checking green is enough because all the colours drawn are greys.
    for (int y = 30; y < 110; ++y)
        for (int x = 90; x < 170; ++x) {
            double b = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    b += (dx ? 1 : 2) * (dy ? 1 : 2) * grey(x + dx, y + dy);
            // The weights are 4 for the centre, 2 for its sides and 1 for its corners, 16 in all.
            // At (100, 60) the left column is 60 and the rest 160, so the average is (4 x 60 + 12
            // x 160) / 16 = 135.
            b /= 16;
            const double c = grey(x, y);
            // With amount 150, that pixel becomes 160 + 1.5 x 25 = 197.5, rounded to 198. The
            // clamp is needed at the bright block's corner (130, 70): its average is 193.75, and
            // 220 + 1.5 x 26.25 would pass 255.
            const int want = int(std::lround(std::clamp(c + amount / 100 * (c - b), 0.0, 255.0)));
            worst = std::max(worst, std::abs(PixelAt(pic.Get(), x, y).G - want));
        }
    EXPECT_LE(worst, 2);
    EXPECT_FALSE(Drawer->ScreenSharpenOpen);
}

// ---- Layers ----

TEST_F(GlPasses, SlideLayersComposeAtTheirAlphaAndNest)
{
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        SolidBox(d, 0, 0, W, H, 0xFF000000);
        // A failed ASSERT leaves just this lambda, not the test. The layer is then not drawn, and
        // the pixel checks below still run.
        ASSERT_TRUE(d.BeginLayer());
        SolidBox(d, 0, 0, 128, H, 0xFFFFFFFF);
        d.EndLayer();
        // A layer opened and composed while the first one waits.
        ASSERT_TRUE(d.BeginLayer());
        SolidBox(d, 128, 0, 128, H, kRed);
        d.EndLayer();
        // Closed layers come back in reverse order: this call composes the red one, closed last,
        // at full alpha, and the next one the white layer at 128. Taken the other way round, the
        // left half would be full white and the right half a dim red.
        d.DrawLayer(255);
        d.DrawLayer(128);
    });
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 60, 70), {128, 128, 128, 255}, 2));
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 200, 70), PixOf(kRed), 2));
}

TEST_F(GlPasses, ABlurredLayerBlursLikeABlurredItem)
{
    auto content = [](TDrawer& d) { SolidBox(d, 80, 40, 96, 64, 0xFFE0A020); };
    auto item = MakeItem(content);
    item->BlurMode = 0;
    // The item states its blur in thousandths, the layer below takes the radius itself, so 8000
    // and 8 mean the same blur.
    item->Blur = 8000;  // radius 8
    TRef<TSysBitmap> want = Render(item.Get());
    TRef<TSysBitmap> pic = Frame([&](T3DDrawer& d) {
        d.BeginBlurredLayer();
        d.BeginBlurredLayer();  // nested: nothing
        content(d);
        d.EndBlurredLayer(8, false);
        d.EndBlurredLayer(8, false);
    });
    int worst = 0;
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; x += 3) {
            const TPix a = PixelAt(pic.Get(), x, y), b = PixelAt(want.Get(), x, y);
            worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G),
                              std::abs(a.B - b.B), std::abs(a.A - b.A)});
        }
    EXPECT_LE(worst, 2);
    // Two unblurred pictures would also agree with each other, so these checks make sure that a
    // blur took place: the box's corner has lost alpha, and some has spread four pixels beyond its
    // left edge at 80.
    EXPECT_LT(PixelAt(pic.Get(), 80, 40).A, 200);
    EXPECT_GT(PixelAt(pic.Get(), 76, 70).A, 10);
}

// ---- Hider bars ----

TEST_F(GlPasses, HiderBarsFillExactlyOutsideTheContent)
{
    auto run = [&](TRectF visible) {
        TDrawView v = FullView(W, H);
        v.Visible = visible;
        auto item = MakeItem([](TDrawer& d) {
            static_cast<T3DDrawer&>(d).DrawHiderBars(0x102030);
        });
        return Render(item.Get(), v);
    };
    TRef<TSysBitmap> pic = run({28.4f, 10.6f, 227.6f, 133.5f});  // rounds to 28, 11, 228, 134
    const TPix bar{0x30, 0x20, 0x10, 255}, none{0, 0, 0, 0};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 28 && x < 228 && y >= 11 && y < 134;
            // With a tolerance of 0, every pixel must be the bar colour or untouched, with no
            // half-covered pixels along the rounded edges. The assertion stops at the first wrong
            // pixel instead of reporting thousands.
            ASSERT_TRUE(NearPix(PixelAt(pic.Get(), x, y), inside ? none : bar, 0)) << x << ", " << y;
        }
    pic = run({0, 0, W, H});
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {128, 0}})
        EXPECT_EQ(PixelAt(pic.Get(), x, y).A, 0);
}

// ---- A frame that leaves passes open ----

TEST_F(GlPasses, PassesLeftOpenAreClosedWhenTheFrameEnds)
{
    // Nothing in this frame is ended, so the end of the frame has to do it. Frame's own checks run
    // after that and also demand that no layer is open and every target is back in its pool.
    Frame([&](T3DDrawer& d) {
        d.BeginAccumulation();
        d.BeginScreenSharpen();
        d.BeginBlurredLayer();
        d.BeginLayer();
    });
    EXPECT_FALSE(Drawer->ScreenSharpenOpen);
    EXPECT_FALSE(Drawer->LayerBlurOpen);
    EXPECT_EQ(Drawer->AccumCurrent, nullptr);
    // And the next frame draws normally.
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kRed); });
    // A pass still open would catch this drawing in its own target, and the screen would not turn
    // red.
    TRef<TSysBitmap> pic = Render(item.Get());
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 128, 72), PixOf(kRed)));
}

}  // namespace
}  // namespace kov::test
