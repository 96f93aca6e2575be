// The clock, broom, roll, overturn and two-slides renderers on llvmpipe, drawn in the order the
// drawer uses: computed pictures where the answer is known (the card at its start and edge-on),
// golden pictures for the rest. The goldens are 256 x 144 PNGs of the read-back bytes
// (premultiplied B, G, R, A as the PNG's B, G, R, A), remade only by
// scripts/remake-transition-golden, which runs this test with KOV_REMAKE_GOLDEN naming a folder
// for the raw pictures.
#include "Dev3DEffects2.h"
#include "Dev3DRTPool.h"
#include "SceneTestUtil.h"
#include "SceneView.h"
#include "Transitions/TransitionTestSupport.h"
#include "qxDrawFilter.h"
#include "qxDrawFilter2.h"
#include "qxImage.h"
#include "qxKovTypes2.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Two slides whose every part is told apart: stripes and quarters going out, a gradient with a
// grid coming in.
TRef<TTestItem> OutgoingSlide(int w, int h)
{
    static TRef<TImage> img = MakeImage(w, h, [](int x, int y) {
        const int q = (x < 128 ? 0 : 1) + (y < 72 ? 0 : 2);
        const TPix colors[4] = {{32, 48, 224, 255}, {64, 160, 32, 255}, {208, 64, 48, 255},
                                {48, 192, 224, 255}};
        const TPix c = colors[q];
        return (x / 8) % 2 ? c : TPix{c.B / 2, c.G / 2, c.R / 2, 255};
    });
    return MakeItem([](TDrawer& d) {
        TBitmapDrawParams p;
        d.DrawBitmap(img.Get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
}

TRef<TTestItem> IncomingSlide(int w, int h)
{
    static TRef<TImage> img = MakeImage(w, h, [](int x, int y) {
        if (x % 32 == 0 || y % 32 == 0)
            return TPix{255, 255, 255, 255};
        return TPix{96, y * 255 / 143, x, 255};
    });
    return MakeItem([](TDrawer& d) {
        TBitmapDrawParams p;
        d.DrawBitmap(img.Get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
    });
}

class GlSweepTransition : public SceneGl {
protected:
    void SetUp() override
    {
        SceneGl::SetUp();
        if (IsSkipped())
            return;
        Effecter = TRef<TCustomD3DEffecter>::Adopt(
            new TCustomD3DEffecter(Rig->Screen.Get(), Drawer->TargetsA()));
        Effecter->SetRect({0, 0, W, H});
        Out = OutgoingSlide(W, H);
        In = IncomingSlide(W, H);
    }
    void TearDown() override
    {
        Effecter.Reset();
        SceneGl::TearDown();
    }

    TDrawView TargetView(TSize target) const
    {
        TDrawView v;
        v.PixelRect = {0, 0, target.Width, target.Height};
        v.Visible = {0, 0, float(W), float(H)};
        v.SceneSize = {float(W), float(H)};
        return v;
    }
    void Through(TDrawFilter* f, TDrawItem* slide)
    {
        const TSize ts = Effecter->GetTarget(0)->Size();
        TEffController* c = Effecter->RenderSlide(
            [&](const TRect&) { EXPECT_TRUE(Drawer->DrawItem(slide, TargetView(ts))); },
            f->PadEdges != 0);
        Rig->Screen->SetView(ScreenViewOf(FullView(W, H)));
        f->Draw(c);
    }

    // One frame in the drawer's order: the card turns the outgoing slide away and the incoming
    // one in; the swap draws the slide behind first; the rest draw one slide plainly and the
    // other through the renderer.
    TRef<TSysBitmap> Frame(TDrawFilter* f)
    {
        Rig->Screen->BeginScene();
        Rig->Screen->ClearTarget(0, true);
        Effecter->SetClipRect({0, 0, W, H});
        Effecter->AcquireTargets(false);
        const bool early = f->Phase() < 0.5;
        const bool reversed = f->Reverse != 0;
        if (dynamic_cast<TOverturnEffect*>(f)) {
            Through(f, early != reversed ? Out.Get() : In.Get());
        } else if (dynamic_cast<TTwoSlidesEffect*>(f)) {
            const bool incomingFirst = early != reversed;
            Through(f, incomingFirst ? In.Get() : Out.Get());
            Through(f, incomingFirst ? Out.Get() : In.Get());
        } else {
            EXPECT_TRUE(Drawer->DrawItem(reversed ? In.Get() : Out.Get(), FullView(W, H)));
            Through(f, reversed ? Out.Get() : In.Get());
        }
        Effecter->ReleaseTargets();
        Rig->Screen->EndScene(false);
        return Rig->Read();
    }

    TRef<TDrawFilter> Make(TRef<TKovEffect> e, double softness = 0.1)
    {
        TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, W, H}, e.Get(), 100, softness, nullptr);
        EXPECT_TRUE(f);
        return f;
    }

    TRef<TCustomD3DEffecter> Effecter;
    TRef<TTestItem> Out, In;
};

TEST_F(GlSweepTransition, TheCardStartsAsTheSlideAndIsBlackEdgeOn)
{
    TRef<TSysBitmap> plain = Render(Out.Get());
    for (int flag : {0, 3}) {  // about the vertical and the horizontal axis
        SCOPED_TRACE(flag);
        TRef<TDrawFilter> f = Make(Effect(10, {flag}, {}, {0.3f}));
        TRef<TSysBitmap> start = Frame(f.Get());
        int off = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                off += !NearPix(PixelAt(start.Get(), x, y), PixelAt(plain.Get(), x, y));
        EXPECT_EQ(off, 0) << "at the start the card is the outgoing slide, upright";
        f->SetProgress(50);
        TRef<TSysBitmap> half = Frame(f.Get());
        int lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                lit += !NearPix(PixelAt(half.Get(), x, y), {0, 0, 0, 255});
        EXPECT_EQ(lit, 0) << "edge-on: black all over";
    }
}

TEST_F(GlSweepTransition, TheSwapStartsWithTheOutgoingSlideInPlace)
{
    TRef<TSysBitmap> plain = Render(Out.Get());
    TRef<TDrawFilter> f = Make(Effect(11, {2}, {}, {0.5f, 0.4f, 30}));
    TRef<TSysBitmap> start = Frame(f.Get());
    int off = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            off += !NearPix(PixelAt(start.Get(), x, y), PixelAt(plain.Get(), x, y));
    EXPECT_EQ(off, 0) << "the outgoing slide covers the one behind it";
}

struct TGoldenTransition {
    const char* Name;
    int32_t Type;
    std::vector<int> Flags;
    std::vector<int32_t> Ints;
    std::vector<float> Floats;
    float Progress;
};

const TGoldenTransition kGoldenTransitions[] = {
    // Curled in depth, unrolling from the left edge.
    {"roll_curl_left_25", 9, {6, 11}, {}, {0.1f, 1.0f}, 25},
    {"roll_curl_left_50", 9, {6, 11}, {}, {0.1f, 1.0f}, 50},
    {"roll_curl_left_75", 9, {6, 11}, {}, {0.1f, 1.0f}, 75},
    // Folded flat from a corner, the back in a colour.
    {"roll_corner_color_25", 9, {2, 10}, {0, 0x2060C0}, {0.15f}, 25},
    {"roll_corner_color_50", 9, {2, 10}, {0, 0x2060C0}, {0.15f}, 50},
    {"roll_corner_color_75", 9, {2, 10}, {0, 0x2060C0}, {0.15f}, 75},
    {"clock_50", 2, {6}, {}, {}, 50},
    {"broom_top_50", 2, {3}, {}, {0.1f}, 50},
};

TEST_F(GlSweepTransition, RollClockAndBroomMatchTheGoldenPictures)
{
    for (const TGoldenTransition& c : kGoldenTransitions) {
        SCOPED_TRACE(c.Name);
        TRef<TDrawFilter> f = Make(Effect(c.Type, c.Flags, c.Ints, c.Floats));
        f->SetProgress(c.Progress);
        TRef<TSysBitmap> pic = Frame(f.Get());
        ASSERT_TRUE(pic);
        ExpectGoldenPicture(pic.Get(), std::string("transition_") + c.Name, 3, 3);
    }
}

}  // namespace
}  // namespace kov::test
