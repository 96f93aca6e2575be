// Transitions on llvmpipe: the effecter's target, padding and tiles, and pictures of the
// cross-fade, shape masks, mosaic, slide and push drawn in the order the drawer uses.
#include "Dev3DEffects2.h"
#include "Dev3DRTPool.h"
#include "SceneTestUtil.h"
#include "SceneView.h"
#include "Transitions/TransitionTestSupport.h"
#include "qxDrawFilter.h"
#include "qxKovTypes2.h"
#include "qxRandom.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov::test {
namespace {

// A slide of four quadrant colours (one colour when all are equal).
TRef<TTestItem> Quadrants(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int w, int h)
{
    // The boxes are painted when the item is drawn, after this function has returned, so sizes and
    // colours are captured by copy. The right and bottom boxes take w - w / 2 and h - h / 2, which
    // leaves no gap at odd sizes: a width of 5 splits into 2 and 3.
    return MakeItem([=](TDrawer& d) {
        SolidBox(d, 0, 0, float(w / 2), float(h / 2), tl);
        SolidBox(d, float(w / 2), 0, float(w - w / 2), float(h / 2), tr);
        SolidBox(d, 0, float(h / 2), float(w / 2), float(h - h / 2), bl);
        SolidBox(d, float(w / 2), float(h / 2), float(w - w / 2), float(h - h / 2), br);
    });
}

// Fixture that holds an effecter built on the rig's screen and the drawer's target pool. A test
// acquires targets, renders a slide into target 0 with Through, goes back to the screen's view
// with PixelView, draws with a filter or a tile, and releases the targets before the scene ends.
// Target contents are read back while the targets are still held.
class GlTransition : public SceneGl {
protected:
    void SetUp() override
    {
        SceneGl::SetUp();
        // A skip in the base SetUp returns only from the base, so it is tested here before Rig and
        // Drawer are used.
        if (IsSkipped())
            return;
        Effecter = TRef<TCustomD3DEffecter>::Adopt(
            new TCustomD3DEffecter(Rig->Screen.Get(), Drawer->TargetsA()));
    }
    void TearDown() override
    {
        // The effecter was built on the base fixture's screen and target pool, so it is let go
        // before the base tears down.
        Effecter.Reset();
        SceneGl::TearDown();
    }

    // The view that draws the scene's pixel (x, y) onto texel (x - left, y - top) of a target
    // pushed at the effect rectangle's top-left.
    TDrawView TargetView(TSize target) const
    {
        // For a rectangle starting at (20, 10) the scene is laid out from (-20, -10), so scene
        // pixel (20, 10) lands on texel (0, 0). The scene keeps its W x H size however large the
        // target is.
        const TRect& e = Effecter->EffectRect();
        TDrawView v;
        v.PixelRect = {0, 0, target.Width, target.Height};
        v.Visible = {float(-e.Left), float(-e.Top), float(W - e.Left), float(H - e.Top)};
        v.SceneSize = {float(W), float(H)};
        return v;
    }
    // Needs acquired targets, since it asks for the size of target 0 before rendering. The
    // callback ignores the rectangle it is handed and draws the entire slide. RenderSlide may
    // leave the callback out, as it does for a clip outside the target, and then the expectation
    // inside is not checked at all.
    TEffController* Through(TDrawItem* slide, bool pad)
    {
        const TSize ts = Effecter->GetTarget(0)->Size();
        return Effecter->RenderSlide(
            [&](const TRect&) { EXPECT_TRUE(Drawer->DrawItem(slide, TargetView(ts))); }, pad);
    }
    void Plainly(TDrawItem* slide) { EXPECT_TRUE(Drawer->DrawItem(slide, FullView(W, H))); }
    // Called after Through, which has just drawn with the target's view, so that the filter's or
    // tile's vertices are taken as screen pixels again.
    void PixelView() { Rig->Screen->SetView(ScreenViewOf(FullView(W, H))); }

    // One frame as the drawer draws a transition: the slide drawn plainly, then the other one
    // through the renderer (outgoing and incoming swap roles when the renderer is reversed;
    // push moves both).
    TRef<TSysBitmap> Frame(TDrawFilter* f, TDrawItem* outgoing, TDrawItem* incoming)
    {
        TScreenRig& rig = *Rig;
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        // The clip is opened to the full frame because tests set it to smaller areas. The effect
        // rectangle is left as the effecter already holds it.
        Effecter->SetClipRect({0, 0, W, H});
        Effecter->AcquireTargets(false);
        // Both slides of a push go through the same target 0, so the outgoing one must reach the
        // screen before the second Through overwrites it.
        if (auto* push = dynamic_cast<TPushFilter*>(f)) {
            TEffController* c = Through(outgoing, f->PadEdges);
            PixelView();
            push->InvertForOutgoing();
            f->Draw(c);
            // The second call undoes the first. Without it the incoming slide would be drawn with
            // the outgoing slide's movement, and so would later frames made with the same filter.
            push->InvertForOutgoing();
            c = Through(incoming, f->PadEdges);
            PixelView();
            f->Draw(c);
        } else {
            // The plain slide must be drawn first, because the renderer blends the other one over
            // it. A reversed filter draws the outgoing slide on top and takes it away, uncovering
            // the incoming one.
            Plainly(f->Reverse ? incoming : outgoing);
            TEffController* c = Through(f->Reverse ? outgoing : incoming, f->PadEdges);
            PixelView();
            f->Draw(c);
        }
        Effecter->ReleaseTargets();
        rig.Screen->EndScene(false);
        return rig.Read();
    }

    // Returns null when the texture has no device texture or surface, or when the copy fails, so
    // callers assert on the result before reading pixels. The bitmap's format follows the
    // texture's kind.
    TRef<TSysBitmap> ReadTarget(TCustomTexture* t)
    {
        T3DSurface* s = t->DeviceTexture() ? t->DeviceTexture()->GetSurface(0) : nullptr;
        if (!s)
            return nullptr;
        const TSize size = t->Size();
        TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height,
                                             t->Kind() == tkRenderTarget ? A8R8G8B8 : A8r8g8b8);
        return s->CopyTo(b.Get()) ? b : nullptr;
    }

    TRef<TCustomD3DEffecter> Effecter;
};

// Content is rendered with padding on, then the target is read back to see which texels beyond the
// content were written. A side is padded only if the target is larger than the content there, so a
// 200 x 100 rectangle in a 256 x 128 target gets two copies and one that fills the target gets
// none.
TEST_F(GlTransition, PaddingRepeatsTheLastColumnAndRowWhereTheTargetHasRoom)
{
    struct TCase {
        TRect Rect;
        // Expected number of edge copies: one for the column if the width has room, one for the
        // row if the height has.
        int Copies;
        const char* Why;
    };
    const TCase cases[] = {
        {{0, 0, 200, 100}, 2, "room on both sides"},
        {{0, 0, 256, 144}, 1, "the width fills the target"},
        {{0, 0, 256, 128}, 0, "content fills the whole target"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Effecter->SetRect(c.Rect);
        Effecter->SetClipRect(c.Rect);
        const int w = c.Rect.Right, h = c.Rect.Bottom;
        // Blue content with a red last column and a green last row.
        auto slide = MakeItem([&](TDrawer& d) {
            SolidBox(d, 0, 0, float(w), float(h), kBlue);
            // The marks are one pixel wide, so a copy taken one column or row too early would show
            // blue. The green row is drawn after the red column and owns the content's corner
            // pixel, which is why the padded corner is expected to be green.
            SolidBox(d, float(w - 1), 0, 1, float(h), kRed);
            SolidBox(d, 0, float(h - 1), float(w), 1, kGreen);
        });
        Rig->Screen->BeginScene();
        Effecter->AcquireTargets(false);
        Through(slide.Get(), true);
        EXPECT_EQ(Effecter->LastPadCopies(), c.Copies);
        // The copy is made before ReleaseTargets gives the target back.
        TRef<TSysBitmap> t = ReadTarget(Effecter->GetTarget(0));
        Effecter->ReleaseTargets();
        Rig->Screen->EndScene(false);
        ASSERT_TRUE(t);
        const TPix red = PixOf(kRed), green = PixOf(kGreen), black{0, 0, 0, 255};
        // For a width of 200 the content ends at texel 199, so texel 200 must hold the copy and
        // 201 the cleared black. When the content fills the width there is no such texel to read.
        if (w < t->Width()) {
            EXPECT_TRUE(NearPix(PixelAt(t.Get(), w, h / 2), red)) << "column copied";
            EXPECT_TRUE(NearPix(PixelAt(t.Get(), w + 1, h / 2), black)) << "one column only";
        }
        if (h < t->Height()) {
            EXPECT_TRUE(NearPix(PixelAt(t.Get(), w / 2, h), green)) << "row copied";
            EXPECT_TRUE(NearPix(PixelAt(t.Get(), w / 2, h + 1), black)) << "one row only";
            if (w < t->Width()) {
                EXPECT_TRUE(NearPix(PixelAt(t.Get(), w, h), green)) << "the corner too";
            }
        }
        EXPECT_TRUE(NearPix(PixelAt(t.Get(), w / 2, h / 2), PixOf(kBlue)));
    }
}

TEST_F(GlTransition, AClipMissingTheTargetDrawsNothing)
{
    // This clip lies wholly beyond the frame. The callback must not run and no padding may be
    // copied even though it is requested, yet the target still has to be cleared, so that drawing
    // from it later does not show an earlier slide.
    Effecter->SetClipRect({1000, 1000, 1100, 1100});
    Rig->Screen->BeginScene();
    Effecter->AcquireTargets(false);
    int calls = 0;
    Effecter->RenderSlide([&](const TRect&) { ++calls; }, true);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Effecter->LastPadCopies(), 0);
    TRef<TSysBitmap> t = ReadTarget(Effecter->GetTarget(0));
    Effecter->ReleaseTargets();
    Rig->Screen->EndScene(false);
    ASSERT_TRUE(t);
    EXPECT_TRUE(NearPix(PixelAt(t.Get(), 10, 10), {0, 0, 0, 255})) << "cleared to opaque black";
}

// A target known wholly opaque is cleared only over the effect rectangle and the texel
// beyond it that bilinear sampling reads; one whose alpha is unknown is cleared whole.
TEST_F(GlTransition, AnOpaqueTargetIsClearedOnlyWhereTilesSample)
{
    Effecter->SetRect({0, 0, 200, 100});  // a 256 x 128 target
    Effecter->SetClipRect({0, 0, 200, 100});
    const TPix black{0, 0, 0, 255}, green = PixOf(kGreen);
    struct TCase {
        uint32_t Before;  // the whole target's colour left by the previous use
        bool Kept;        // whether the texels beyond the used part keep it
        const char* Why;
    };
    // The two colours differ in alpha: kGreen is opaque, while 0x8000FF00 has an alpha of 128,
    // which rules out the shortened clear.
    const TCase cases[] = {{kGreen, true, "opaque: only the used part"},
                           {0x8000FF00, false, "translucent: the whole target"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Rig->Screen->BeginScene();
        Effecter->AcquireTargets(false);
        // The first render floods the entire target with the case's colour. The second has an
        // empty callback, so whatever differs afterwards comes from its clear alone.
        Effecter->RenderSlide([&](const TRect&) { Rig->Screen->ClearTarget(c.Before, false); },
                              false);
        Effecter->RenderSlide({}, false);
        TRef<TSysBitmap> t = ReadTarget(Effecter->GetTarget(0));
        Effecter->ReleaseTargets();
        Rig->Screen->EndScene(false);
        ASSERT_TRUE(t);
        // The rectangle covers texels 0 to 199 across and 0 to 99 down. Column 200 and row 100 are
        // the one extra texel that filtering can reach, so they must be black in both cases, with
        // no tolerance.
        for (TPoint p : {TPoint{0, 0}, TPoint{199, 99}, TPoint{200, 50}, TPoint{100, 100},
                         TPoint{200, 100}})
            EXPECT_TRUE(NearPix(PixelAt(t.Get(), p.X, p.Y), black, 0)) << p.X << "," << p.Y;
        // These start one texel further out, at column 201 and row 101, and end at the target's
        // last texel. They keep the green only after the opaque use.
        for (TPoint p : {TPoint{201, 50}, TPoint{100, 101}, TPoint{255, 127}}) {
            const TPix got = PixelAt(t.Get(), p.X, p.Y);
            EXPECT_TRUE(c.Kept ? NearPix(got, green, 0) : NearPix(got, black, 0))
                << p.X << "," << p.Y;
        }
    }
}

// Feeds one triangle to a tile and inspects the vertices it queues, without looking at pixels. The
// rectangle starts at (20, 10), so the first vertex sits exactly on its left and top edges and the
// others are half a pixel inside one of them.
TEST_F(GlTransition, TilesMoveEdgeVerticesOutAndTruncateAlpha)
{
    Effecter->SetRect({20, 10, 220, 130});
    Rig->Screen->BeginScene();
    Effecter->AcquireTargets(false);
    TEffTile* tile = Effecter->Controller()->GetTile(0, 0);
    tile->BeginDraw(true, 0);
    // A tile can't be begun twice; each BeginDraw needs its EndDraw before the next.
    EXPECT_THROW(tile->BeginDraw(true, 0), EAssertionFailed);
    // The third value is the vertex's alpha, and these three cover a fraction, the top of the
    // range and a negative: 127.5 gives 127, 255.9 gives 255 and -3 is held at 0.
    const TSepVertex tri[3] = {{20, 10, 127.5f}, {20.5f, 50, 255.9f}, {100, 10.5f, -3}};
    tile->AddTriangle(tri);
    const std::vector<TVertexParams>& v = Effecter->TexturedList()->Vertices();
    // Fatal rather than a plain expectation, because the lines below index the first three
    // vertices.
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0].X, 18) << "on the left edge: 2 pixels out";
    EXPECT_EQ(v[0].Y, 8) << "on the top edge: 2 pixels up";
    EXPECT_EQ(v[1].X, 20.5f) << "half a pixel inside stays";
    EXPECT_EQ(v[2].Y, 10.5f);
    EXPECT_EQ(v[0].Color >> 24, 127u);
    EXPECT_EQ(v[1].Color >> 24, 255u);
    EXPECT_EQ(v[2].Color >> 24, 0u);
    // The colour bits stay white, so the slide's own colours are not tinted and only the alpha
    // varies.
    EXPECT_EQ(v[0].Color & 0xFFFFFFu, 0xFFFFFFu);
    // Texture coordinates: the screen position less the target's origin, in texels.
    const TSize a = Effecter->GetTarget(0)->AllocatedSize();
    // Vertex 1 is at (20.5, 50) and the origin at (20, 10), which gives texel (0.5, 40). The
    // divisor is the allocated size, not the size the target reports for its content.
    EXPECT_FLOAT_EQ(v[1].Tex[0].U, 0.5f / float(a.Width));
    EXPECT_FLOAT_EQ(v[1].Tex[0].V, 40.0f / float(a.Height));
    tile->EndDraw();
    EXPECT_THROW(tile->EndDraw(), EAssertionFailed);
    // Only indices 0 and 1 name a target.
    EXPECT_THROW(Effecter->GetTarget(2), EAssertionFailed);
    Effecter->ReleaseTargets();
    Rig->Screen->EndScene(false);
}

// Shows on screen what moving a vertex out does. A triangle starting at x = 20, the rectangle's
// left edge, is stretched to 18 and covers pixel 18; one starting at 20.5 is left alone, so pixel
// 18 keeps the red background. Pixel 21 is inside both triangles and proves that each was drawn.
TEST_F(GlTransition, AnEdgeVertexCoversTheEdgePixels)
{
    for (float left : {20.0f, 20.5f}) {
        SCOPED_TRACE(left);
        Effecter->SetRect({20, 20, 120, 120});
        Effecter->SetClipRect({0, 0, W, H});
        auto in = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, W, H, kBlue); });
        Rig->Screen->BeginScene();
        Rig->Screen->ClearTarget(0xFFFF0000, true);
        Effecter->AcquireTargets(false);
        TEffController* c = Through(in.Get(), false);
        PixelView();
        TEffTile* tile = c->GetWholeTile();
        tile->BeginDraw(true, 0);
        const TSepVertex t1[3] = {{left, 40, 255}, {100, 40, 255}, {left, 100, 255}};
        tile->AddTriangle(t1);
        tile->EndDraw();
        Effecter->ReleaseTargets();
        Rig->Screen->EndScene(false);
        TRef<TSysBitmap> pic = Rig->Read();
        // The whole tile clips to the rectangle; only an exact edge vertex goes beyond it.
        const bool moved = left == 20.0f;
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 18, 50), moved ? PixOf(kBlue) : PixOf(kRed)));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 21, 50), PixOf(kBlue)));
    }
}

// Passing true to AcquireTargets takes two targets from the pool, which the pool's count confirms.
// The index passed to GetTarget follows the swap: red goes into target 0, the swap makes the other
// one target 0 for blue, and the second swap restores the first order, so red is found at 0 and
// blue at 1.
TEST_F(GlTransition, WholeSlideTargetsSwap)
{
    Rig->Screen->BeginScene();
    Effecter->AcquireTargets(true);
    ASSERT_TRUE(Effecter->GetTarget(0) && Effecter->GetTarget(1));
    EXPECT_EQ(Drawer->TargetsA()->OutCount(), 2u);
    for (uint32_t colour : {kRed, kBlue}) {
        auto s = MakeItem([=](TDrawer& d) { SolidBox(d, 0, 0, W, H, colour); });
        // Read anew on each pass, since after a swap target 0 is the other texture.
        const TSize ts = Effecter->GetTarget(0)->Size();
        Effecter->RenderToTarget([&](const TRect&) { Drawer->DrawItem(s.Get(), TargetView(ts)); });
        Effecter->SwapTargets();
    }
    TRef<TSysBitmap> a = ReadTarget(Effecter->GetTarget(0));
    TRef<TSysBitmap> b = ReadTarget(Effecter->GetTarget(1));
    Effecter->ReleaseTargets();
    Rig->Screen->EndScene(false);
    EXPECT_EQ(Drawer->TargetsA()->OutCount(), 0u);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(NearPix(PixelAt(a.Get(), 30, 30), PixOf(kRed)));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 30, 30), PixOf(kBlue)));
    EXPECT_FALSE(Effecter->Swapped());
}

// Alpha is the progress times 255 with the fraction dropped, so halfway gives 127.5 and then 127.
// The ends must give exactly one slide each, 0 and 255.
TEST_F(GlTransition, CrossFadeAtHalfIsOneHundredTwentySevenOfTheIncoming)
{
    auto out = Quadrants(kRed, kRed, kRed, kRed, W, H);
    auto in = Quadrants(kBlue, kBlue, kBlue, kBlue, W, H);
    TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, W, H}, Effect(1).Get(), 100, 0.35, nullptr);
    for (auto [progress, alpha] : {std::pair{50.0f, 127}, {0.0f, 0}, {100.0f, 255}}) {
        SCOPED_TRACE(progress);
        f->SetProgress(progress);
        TRef<TSysBitmap> pic = Frame(f.Get(), out.Get(), in.Get());
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {128, 70}})
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), x, y), Mix(kBlue, kRed, alpha))) << x << "," << y;
    }
}

// The soft edge's alpha at band distance d, as the rings lay it out: linear between the ends
// of the rings, which carry the eased table's values as bytes.
double EdgeAlpha(double d, double x, double e, double maxRadius)
{
    // The band runs from a, where the shape is still fully shown, to b, where it has gone. With x
    // = 100 and e = 30 that is 70 to 100. If b is not above zero the shape has not appeared yet.
    const double a = x - e, b = x;
    if (b <= 0 || d >= b)
        return 0;
    if (d <= a)
        return 255;
    std::vector<std::pair<double, double>> ends;
    float prev = float(a), prevValue = 0;
    // The band is wider than the shape has grown, so its inner part would fall at negative
    // distances. The first ring then sits at distance 0 with the eased value for that point: x =
    // 20 and e = 30 give a = -10, which is position 10 * 255 / 30 = 85.
    if (a < 0) {
        prev = 0;
        prevValue = EdgeEase(float(-a * 255 / (b - a)));
    }
    ends.push_back({prev, std::trunc(255 - prevValue)});
    // Pixels per unit of table position, since the table's positions are scaled so that 255 spans
    // the band.
    const double step = (b - a) / 255;
    for (int i = 1; i <= 14; ++i) {
        const float r = float(double(EdgeLUT[i].Position) * step + a);
        // A ring within 2 pixels of the last one kept is dropped and the slope runs straight
        // across it. The final ring is exempt from that spacing, so the band still ends at its
        // outer end, but no ring is added once the previous one has reached maxRadius.
        if (r > 0 && prev < maxRadius && (i == 14 || r - prev > 2)) {
            ends.push_back({r, std::trunc(255 - EdgeLUT[i].Value)});
            prev = r;
        }
    }
    for (size_t k = 1; k < ends.size(); ++k)
        if (d <= ends[k].first) {
            // The alpha goes linearly from one ring to the next, as the blending between triangle
            // vertices does. Halfway between rings of 200 and 100 it is 150.
            const double t = (d - ends[k - 1].first) / (ends[k].first - ends[k - 1].first);
            return ends[k - 1].second + t * (ends[k].second - ends[k - 1].second);
        }
    // Reached when d lies past the last ring kept, for instance where the rings stopped at
    // maxRadius.
    return 0;
}

// One shape to check, with the settings that build its filter. Distance casts the filter to the
// class it expects, so it must be paired with a Type and Flags that create that class.
struct ShapeCase {
    const char* Why;
    int32_t Type;
    std::vector<int> Flags;
    std::vector<int32_t> Ints;
    // Band distance of a pixel centre from the shape's centre (cx, cy) in pixels.
    double (*Distance)(double x, double y, const TCommonFilter& f);
};

double CircleDistance(double x, double y, const TCommonFilter& f)
{
    // The offset is taken off, so distance 0 lies on a circle of that radius and pixels within it
    // count as negative, which is core as soon as the band has passed.
    return std::hypot(x - f.Center.X, y - f.Center.Y) -
           static_cast<const TCircleFilter&>(f).CenterOffset;
}
double DiamondDistance(double x, double y, const TCommonFilter& f)
{
    return std::fabs(x - f.Center.X) + std::fabs(y - f.Center.Y) -
           static_cast<const TRhombFilter&>(f).CenterOffset;
}
double RectangleDistance(double x, double y, const TCommonFilter& f)
{
    const auto& s = static_cast<const TSquareFilter&>(f);
    // The vertical distance is divided by the ratio so that the four sides share one distance.
    // With a ratio of 0.5, a point 20 pixels above the centre counts the same as one 40 pixels to
    // its side.
    return std::max(std::fabs(x - f.Center.X), std::fabs(y - f.Center.Y) / s.Ratio) -
           s.CenterOffset;
}
// Mode 0 grows to the right of the zero line, mode 2 to the left, mode 1 both ways; the line
// runs from TopShift on the top edge to BottomShift on the bottom edge.
double DiagonalDistance(double x, double y, const TCommonFilter& f)
{
    const auto& g = static_cast<const TDiagLines&>(f);
    const double h = f.FilterRect.Height();
    // The line's x at this height. With shifts of 0 at the top and 144 at the bottom of a 144
    // pixel rectangle, row 72 has it at 72, and a pixel at x = 80 is 8 away. Distances are
    // measured along the row, not square to the line.
    const double line = f.FilterRect.Left + g.TopShift + (g.BottomShift - g.TopShift) * y / h;
    const double d = x - line;
    // The side on which the shape does not grow gets a distance far beyond any band, so EdgeAlpha
    // gives 0 there.
    return g.Mode == 0 ? (d < 0 ? 1e9 : d) : g.Mode == 2 ? (d > 0 ? 1e9 : -d) : std::fabs(d);
}
double HBandDistance(double x, double, const TCommonFilter& f)
{
    return std::fabs(x - f.Center.X);
}
double VBandDistance(double, double y, const TCommonFilter& f)
{
    return std::fabs(y - f.Center.Y);
}

// Compares rendered pixels with the alpha EdgeAlpha computes from each shape's distance function,
// at the start, at 30 percent and at the end. The slides are plain red and blue, so one colour
// channel reads directly as the renderer's share.
TEST_F(GlTransition, ShapesShowTheCoreTheSoftBandAndBeyond)
{
    const ShapeCase cases[] = {
        {"circle", 3, {2}, {40, 50}, &CircleDistance},
        {"circle reversed", 3, {0, 2}, {40, 50}, &CircleDistance},
        {"diamond", 3, {3}, {50, 60}, &DiamondDistance},
        {"diamond reversed", 3, {0, 3}, {50, 60}, &DiamondDistance},
        {"rectangle", 3, {4}, {60, 40}, &RectangleDistance},
        {"rectangle reversed", 3, {0, 4}, {60, 40}, &RectangleDistance},
        {"bands opening", 4, {4}, {}, &HBandDistance},
        {"bands closing", 4, {0}, {}, &HBandDistance},
        {"vertical bands", 4, {5}, {}, &VBandDistance},
        {"diagonal both ways, closing", 4, {2}, {}, &DiagonalDistance},
        {"diagonal both ways, flipped", 4, {6}, {}, &DiagonalDistance},
        {"diagonal growing right", 5, {7}, {}, &DiagonalDistance},
        {"diagonal growing left, flipped", 5, {5}, {}, &DiagonalDistance},
    };
    auto out = Quadrants(kRed, kRed, kRed, kRed, W, H);
    auto in = Quadrants(kBlue, kBlue, kBlue, kBlue, W, H);
    for (const ShapeCase& c : cases) {
        TRef<TDrawFilter> f =
            CreateTransitionFilter({0, 0, W, H}, Effect(c.Type, c.Flags, c.Ints).Get(), 100,
                                   0.15, nullptr);
        ASSERT_TRUE(f);
        auto& s = static_cast<TCommonFilter&>(*f);
        for (float progress : {0.0f, 30.0f, 100.0f}) {
            SCOPED_TRACE(std::string(c.Why) + " at " + std::to_string(progress));
            f->SetProgress(progress);
            TRef<TSysBitmap> pic = Frame(f.Get(), out.Get(), in.Get());
            ASSERT_TRUE(pic);
            // The band's outer end grows with the phase, or shrinks from MaxRadius when reversed:
            // with a MaxRadius of 200 and a phase of 0.3 it is 60, or 140 reversed.
            double x = s.MaxRadius * f->Phase();
            if (f->Reverse)
                x = s.MaxRadius - x;
            // Vertices on the rectangle's left and top edges go 2 pixels out; where the soft
            // band meets those edges its triangles stretch by as much.
            double slack = 0;
            // Walks the top edge for the first W steps and the left edge for the other H. One edge
            // point within the band is enough to allow the 2 pixels over the whole picture.
            for (int k = 0; k < W + H; ++k) {
                const double d = k < W ? c.Distance(k + 0.5, 0, s) : c.Distance(0, k - W + 0.5, s);
                if (d > x - f->EdgeWidth && d < x)
                    slack = 2;
            }
            int core = 0, band = 0, beyond = 0;
            for (int py = 2; py < H; py += 7)
                for (int px = 3; px < W; px += 9) {
                    const double d = c.Distance(px + 0.5, py + 0.5, s);
                    const double alpha = EdgeAlpha(d, x, f->EdgeWidth, s.MaxRadius);
                    // Alpha falls as distance grows, so the greater distance gives the lower
                    // bound. With no slack both bounds equal alpha, leaving just the tolerance of
                    // 3.
                    const double lo = EdgeAlpha(d + slack, x, f->EdgeWidth, s.MaxRadius);
                    const double hi = EdgeAlpha(d - slack, x, f->EdgeWidth, s.MaxRadius);
                    core += alpha == 255;
                    beyond += alpha == 0;
                    band += alpha > 0 && alpha < 255;
                    const TPix got = PixelAt(pic.Get(), px, py);
                    // The share of the renderer's slide, read from the red channel.
                    const double seen = f->Reverse ? got.R : got.B;
                    // Neither slide contains green, so any green is a wrong pixel.
                    EXPECT_TRUE(seen >= lo - 3 && seen <= hi + 3 && got.G == 0)
                        << px << "," << py << " d=" << d << " alpha=" << alpha << " seen "
                        << seen;
                }
            if (progress == 30.0f) {
                // Guards against a pass that proves nothing: the sample grid must have hit the
                // band, and something outside it too.
                EXPECT_TRUE(band > 0 && core + beyond > 0) << core << " " << band << " " << beyond;
                // The core reaches x - EdgeWidth from the centre. Below 5 pixels it can slip
                // between samples that are 9 and 7 pixels apart, so none is demanded then.
                EXPECT_TRUE(core > 0 || x < f->EdgeWidth + 5) << "a core where the band leaves one";
            }
        }
    }
}

// Rebuilds each cell's start time from the same seed and compares the alpha at the cell's centre.
// The generator's numbers must be taken in the filter's order, rows outer, although they are
// stored column by column.
TEST_F(GlTransition, MosaicCellsMatchAReferenceSeededAlike)
{
    const int cols = 8, rows = 4, seed = 31337, appearance = 60;
    TRef<TDrawFilter> f = CreateTransitionFilter(
        {0, 0, W, H}, Effect(6, {}, {cols, rows, appearance, seed}).Get(), 100, 0, nullptr);
    ASSERT_TRUE(f);
    auto out = Quadrants(kRed, kRed, kRed, kRed, W, H);
    auto in = Quadrants(kBlue, kBlue, kBlue, kBlue, W, H);
    // The reference: the process-wide generator, rows outer, columns inner.
    SetLcgSeed(seed);
    std::vector<int> start(cols * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            start[size_t(c * rows + r)] = int(std::trunc(double(LcgRandomFloat()) * 6000));
    for (float progress : {20.0f, 50.0f, 90.0f}) {
        SCOPED_TRACE(progress);
        f->SetProgress(progress);
        TRef<TSysBitmap> pic = Frame(f.Get(), out.Get(), in.Get());
        // The clock runs from -256 to 6000, so even a cell starting at 0 is hidden at first. At 50
        // percent it is 6256 / 2 - 256 = 2872.
        const double t = std::trunc((6000.0 + 256) * progress / 100 - 256);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const double v = start[size_t(c * rows + r)] - t;
                // A cell fades in over the 255 units before its start time. At clock 2872, a start
                // of 3000 leaves v = 128 and alpha 127, a start of 2800 is fully shown, and one of
                // 3127 or later is still hidden.
                const int alpha = v >= 255 ? 0 : (v < 0 ? 255 : int(255 - v));
                const int px = c * W / cols + W / cols / 2, py = r * H / rows + H / rows / 2;
                EXPECT_TRUE(NearPix(PixelAt(pic.Get(), px, py), Mix(kBlue, kRed, alpha)))
                    << c << "," << r << " alpha " << alpha;
            }
    }
}

// Works out the expected colour at 16 points from where each slide should be. The quadrants have
// different colours, so a slide that is shifted wrongly or flipped is caught. Type 7 is the push
// and type 8 the slide.
TEST_F(GlTransition, SlideAndPushMoveTheSlidesInFromEachSide)
{
    auto out = Quadrants(0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000, W, H);
    auto in = Quadrants(kRed, kGreen, kBlue, 0xFFFFFFFF, W, H);
    auto colourAt = [&](uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, double x, double y) {
        // Zero means outside the slide. It can't be mistaken for a colour, because the quadrant
        // colours are opaque, black included.
        if (x < 0 || y < 0 || x >= W || y >= H)
            return uint32_t(0);
        return y < H / 2 ? (x < W / 2 ? tl : tr) : (x < W / 2 ? bl : br);
    };
    for (int type : {8, 7}) {
        for (int flag = 0; flag < 4; ++flag) {
            TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, W, H}, Effect(type, {flag}).Get(),
                                                         100, 0, nullptr);
            ASSERT_TRUE(f);
            // The side is read from the filter, so the test checks movement against Direction and
            // not which flag selects which side.
            const int dir = static_cast<TSlideFilter&>(*f).Direction;
            for (float progress : {0.0f, 50.0f, 100.0f}) {
                SCOPED_TRACE(std::to_string(type) + " direction " + std::to_string(dir) + " at " +
                             std::to_string(progress));
                f->SetProgress(progress);
                TRef<TSysBitmap> pic = Frame(f.Get(), out.Get(), in.Get());
                const double p = progress / 100.0;
                // Directions 1 and 2 enter from the left and right, 3 and 4 from the top and
                // bottom. Halfway from the left the offset is -W / 2, and at the end it is 0.
                const double dx = dir == 1 ? W * p - W : dir == 2 ? W - W * p : 0;
                const double dy = dir == 3 ? H * p - H : dir == 4 ? H - H * p : 0;
                for (int k = 0; k < 16; ++k) {
                    // A 4 x 4 grid nudged by 3 pixels, which keeps the points away from the seams
                    // between quadrants and slides at the three progress values.
                    const double x = (2 * (k % 4) + 1) * W / 8.0 + 3, y = (2 * (k / 4) + 1) * H / 8.0 + 3;
                    uint32_t want = colourAt(kRed, kGreen, kBlue, 0xFFFFFFFF, x - dx, y - dy);
                    if (!want) {
                        // The outgoing slide: in place for slide, moved out for push.
                        const double ox = type == 7 ? (dx > 0 ? dx - W : dx < 0 ? dx + W : 0) : 0;
                        // A pushed slide stays one frame length from the incoming one. If that is
                        // still H / 2 below its place, the outgoing slide is at H / 2 - H, that is
                        // half a frame up. An axis without movement keeps 0.
                        const double oy = type == 7 ? (dy > 0 ? dy - H : dy < 0 ? dy + H : 0) : 0;
                        want = colourAt(0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000, x - ox,
                                        y - oy);
                    }
                    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), int(x), int(y)), PixOf(want)))
                        << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The widths decide which rings survive the 2 pixel spacing: table positions must be more than 2 *
// 255 / edge apart, which is 36.4, 18.2 and 17.6 for the three. The filter is built directly so
// that the width can be given in exact pixels.
TEST_F(GlTransition, SoftEdgesOfFourteenTwentyEightAndTwentyNinePixelsFollowTheirRings)
{
    auto out = Quadrants(kRed, kRed, kRed, kRed, W, H);
    auto in = Quadrants(kBlue, kBlue, kBlue, kBlue, W, H);
    for (float edge : {14.0f, 28.0f, 29.0f}) {
        SCOPED_TRACE(edge);
        // Bands opening from the centre column; the band's outer end 100 pixels out.
        auto f = TRef<THLines>::Adopt(new THLines(0.5f, 0.5f));
        f->Setup({0, 0, W, H}, 1000, edge);
        f->DrawRect = f->FilterRect;
        // Setup was given a duration of 1000, so this is the progress at which the band's outer
        // end is 100 pixels out. The next line computes x again from the phase, to use the value
        // the filter really has.
        f->SetProgress(float(100.0 / f->MaxRadius * 1000));
        const double x = f->MaxRadius * f->Phase();
        TRef<TSysBitmap> pic = Frame(f.Get(), out.Get(), in.Get());
        // Covers 80 to 104 pixels from the centre, so the last columns lie past the band and must
        // show no blue.
        for (int px = 128 + 80; px < 128 + 105; ++px) {
            const double alpha = EdgeAlpha(px + 0.5 - f->Center.X, x, edge, f->MaxRadius);
            EXPECT_NEAR(PixelAt(pic.Get(), px, 70).B, alpha, 3) << px;
            // Pixel centres px + 0.5 and 255 - px + 0.5 are equally far from 128, so one expected
            // alpha serves both sides.
            EXPECT_NEAR(PixelAt(pic.Get(), 255 - px, 70).B, alpha, 3) << "mirrored " << px;
        }
    }
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST_F(GlTransition, InPlaceBatchesReadWholeTexelsOnlyInAPixelView)
{
    // A one-pixel checkerboard drawn back in place: whole texels in a pixel view; half a pixel
    // off, the filtered average of two texels.
    static TRef<TImage> board = MakeImage(W, H, [](int x, int y) {
        const int v = (x + y) % 2 ? 255 : 0;
        return TPix{v, v, v, 255};
    });
    auto slide = MakeItem([](TDrawer& d) {
        TBitmapDrawParams p;
        d.DrawBitmap(board.Get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
    Effecter->SetRect({0, 0, W, H});
    // The view is 2 units wide across W pixels, so a shift of 1 / W is half a pixel.
    for (double shift : {0.0, 1.0 / W}) {
        SCOPED_TRACE(shift);
        Rig->Screen->BeginScene();
        Rig->Screen->ClearTarget(0, true);
        Effecter->SetClipRect({0, 0, W, H});
        Effecter->AcquireTargets(false);
        TEffController* c = Through(slide.Get(), false);
        TScreenView view = ScreenViewOf(FullView(W, H));
        view.ShiftX = shift;
        Rig->Screen->SetView(view);
        TEffTile* tile = c->GetWholeTile();
        tile->BeginDraw(true, 0);
        // Two triangles at full alpha cover the frame, so the checkerboard is drawn back over the
        // same pixels it was rendered from.
        const TSepVertex t1[3] = {{0, 0, 255}, {float(W), 0, 255}, {0, float(H), 255}};
        const TSepVertex t2[3] = {{float(W), float(H), 255}, {0, float(H), 255}, {float(W), 0, 255}};
        tile->AddTriangle(t1);
        tile->AddTriangle(t2);
        tile->EndDraw();
        // The setting belongs to the texture, not to the batch, so it must be back to filtering
        // before the target is used for anything else.
        EXPECT_FALSE(Effecter->GetTarget(0)->Nearest) << "the target filters again afterwards";
        Effecter->ReleaseTargets();
        Rig->Screen->EndScene(false);
        TRef<TSysBitmap> pic = Rig->Read();
        for (auto [x, y] : {std::pair{40, 30}, {41, 30}, {100, 77}, {200, 101}}) {
            const int got = PixelAt(pic.Get(), x, y).G;
            // Unshifted, the values must be exactly 0 or 255, since any filtering would mix
            // neighbours. Shifted, each pixel falls midway between a black and a white texel,
            // giving about 127.5.
            if (shift == 0)
                EXPECT_EQ(got, (x + y) % 2 ? 255 : 0) << x << "," << y;
            else
                EXPECT_NEAR(got, 127.5, 3) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kov::test
