// Draw items, the drawer's boxes built on DrawBox, views moved into targets, renderer base.
#include "DrawItems.h"
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

// Overrides Draw alone, so every other answer the tests read from it comes from TDrawItem itself.
class TPlainItem : public TDrawItem {
public:
    bool Draw(TDrawer&) override { return true; }
};

// One DrawBox call as it arrived. The two vectors between anchor and parameters are not kept, so
// the tests below check position, size and edges but not direction.
struct TBoxCall {
    TVec3F Origin;
    TPointF Anchor;
    TBoxDrawParams Params;
};

// Records the boxes; everything else does nothing.
class TRecordingDrawer : public TDrawer {
public:
    bool IsActive() override { return true; }
    bool DrawItem(TDrawItem*, const TDrawView&) override { return true; }
    bool DrawWithEffects(TDrawItem*) override { return true; }
    TRect GetContentRect() override { return {}; }
    void ReportQuad(TVec3F, TPointF, TVec3F, TVec3F, const TRectF&) override {}
    void DrawBitmap(TImage*, TVec3F, TPointF, TVec3F, TVec3F, const TBitmapDrawParams&) override
    {
    }
    void DrawBox(TVec3F origin, TPointF anchor, TVec3F, TVec3F, const TBoxDrawParams& p) override
    {
        // DrawBoxFrame and DrawParallelogram end here, one entry per box in call order, so a test
        // can tell the strips apart by index.
        Boxes.push_back({origin, anchor, p});
    }
    void PrepareBitmap(TImage*, const TBitmapDrawParams&) override {}
    std::vector<TBoxCall> Boxes;
};

TEST(DrawItem, BareItemAnswersTheDefaults)
{
    auto item = TRef<TPlainItem>::Adopt(new TPlainItem);
    EXPECT_EQ(item->GetBlur(), 0.0f);
    EXPECT_EQ(item->GetOpacity(), 100.0f);
    EXPECT_FALSE(item->HasNestedOpacity());
    EXPECT_FALSE(item->HasNestedColorisation());
    EXPECT_EQ(item->GetBlendMode(), 0);
    EXPECT_FALSE(item->IsFullScreen());
    EXPECT_EQ(item->GetBlurMode(), 1);
    EXPECT_EQ(item->GetBokeh(), 0.5);
    EXPECT_EQ(item->GetBlurDir(), 0.0);
    TColorGrade g;
    // Mode and Blend start away from their defaults, so the zeros below prove that GetColorGrade
    // writes them and does not just leave the grade alone.
    g.Mode = 3;
    g.Blend = 1;
    item->GetColorGrade(g);
    EXPECT_EQ(g.Mode, 0);
    EXPECT_EQ(g.Blend, 0.0f);
    EXPECT_EQ(g.LutA, nullptr);
    EXPECT_FALSE(item->IsChanged());
    TRecordingDrawer drawer;
    item->Prefetch(drawer, 0, 1000);  // does nothing, never fails
}

TEST(DrawItem, ChildChangeAloneCountsAsChanged)
{
    auto item = TRef<TPlainItem>::Adopt(new TPlainItem);
    // The bare item above reports no change, so this flag alone must turn the answer to true.
    item->ChildChanged = 1;
    EXPECT_TRUE(item->IsChanged());
}

TEST(DrawBoxFrame, FourStripsSmoothOnlyTheirOuterEdges)
{
    auto d = TRef<TRecordingDrawer>::Adopt(new TRecordingDrawer);
    // A 100 x 50 box at 10,20 with side strips 5 wide and top and bottom strips 4 high.
    d->DrawBoxFrame({10, 20, 0}, {0, 0}, {100, 50}, {5, 4}, 0x80FF0000, 100, true);
    ASSERT_EQ(d->Boxes.size(), 4u);
    struct TWant {
        float AnchorX, AnchorY, W, H;
        uint8_t L, T, R, B;
    };
    // Order is left, right, top, bottom. An anchor is subtracted from the origin, so a strip
    // further right or down has a negative one: the right strip starts at 100 - 5 = 95, the bottom
    // one at 50 - 4 = 46. The side strips take the full height and own the corners; the other two
    // fill the 100 - 2 x 5 = 90 between them. Edges where strips meet stay unsmoothed, as two soft
    // edges side by side would let the background through.
    const TWant want[4] = {{0, 0, 5, 50, 1, 1, 0, 1},
                           {-95, 0, 5, 50, 0, 1, 1, 1},
                           {-5, 0, 90, 4, 0, 1, 0, 0},
                           {-5, -46, 90, 4, 0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TBoxCall& c = d->Boxes[size_t(i)];
        EXPECT_EQ(c.Anchor.X, want[i].AnchorX);
        EXPECT_EQ(c.Anchor.Y, want[i].AnchorY);
        EXPECT_EQ(c.Params.ScaleX, want[i].W);
        EXPECT_EQ(c.Params.ScaleY, want[i].H);
        EXPECT_EQ(c.Params.AALeft, want[i].L);
        EXPECT_EQ(c.Params.AATop, want[i].T);
        EXPECT_EQ(c.Params.AARight, want[i].R);
        EXPECT_EQ(c.Params.AABottom, want[i].B);
        EXPECT_EQ(c.Params.Color1, 0x80FF0000u);
        EXPECT_EQ(c.Params.FillMode, 8);
    }
    // The strips tile the frame without overlap: left 10..15, top/bottom 15..105, right 105..110.
    EXPECT_EQ(10 - d->Boxes[1].Anchor.X, 105);
    EXPECT_EQ(10 - d->Boxes[2].Anchor.X, 15);
    // The bottom strip runs from 66 to 70, which is the frame's lower edge, 20 + 50.
    EXPECT_EQ(20 - d->Boxes[3].Anchor.Y, 66);
}

TEST(DrawBoxFrame, NoFrameWidthDrawsNothing)
{
    auto d = TRef<TRecordingDrawer>::Adopt(new TRecordingDrawer);
    // One side without a positive width is enough to drop the whole frame, even when the other is
    // 4: first a zero width, then a negative height.
    d->DrawBoxFrame({0, 0, 0}, {0, 0}, {100, 50}, {0, 4}, 0xFFFFFFFF, 100, false);
    d->DrawBoxFrame({0, 0, 0}, {0, 0}, {100, 50}, {4, -1}, 0xFFFFFFFF, 100, false);
    EXPECT_TRUE(d->Boxes.empty());
}

TEST(DrawParallelogram, OpacityComesFromTheColoursAlpha)
{
    auto d = TRef<TRecordingDrawer>::Adopt(new TRecordingDrawer);
    d->DrawParallelogram({1, 2}, {11, 2}, {1, 22}, 0x80123456);
    ASSERT_EQ(d->Boxes.size(), 1u);
    const TBoxDrawParams& p = d->Boxes[0].Params;
    EXPECT_NEAR(p.Opacity, 128 / 255.0 * 100, 1e-4);
    // The colour keeps its alpha although the opacity was derived from it, so the alpha counts
    // twice: about half of a half, a quarter of 255.
    EXPECT_EQ(p.Color1, 0x80123456u);
    // The drawn alpha: trunc(128 x opacity x 0.01) = 64.
    EXPECT_EQ(int(128 * p.Opacity * 0.01), 64);
    EXPECT_EQ(d->Boxes[0].Origin.X, 1);
    EXPECT_EQ(d->Boxes[0].Origin.Y, 2);
}

TEST(DrawerView, ViewForTargetMovesThePictureToTheTargetsOrigin)
{
    TDrawView v;
    // The rectangle is 256 x 144. Taking its corner 10,20 off both the rectangle and the scene
    // offset gives 1 - 10 = -9 and 2 - 20 = -18, while Visible and SceneSize pass through
    // unchanged.
    v.PixelRect = {10, 20, 266, 164};
    v.Visible = {30, 20, 246, 164};
    v.SceneSize = {100, 50};
    v.SceneOffset = {1, 2};
    const TDrawView t = TDrawer::ViewForTarget(v);
    EXPECT_EQ(t.PixelRect.Left, 0);
    EXPECT_EQ(t.PixelRect.Top, 0);
    EXPECT_EQ(t.PixelRect.Right, 256);
    EXPECT_EQ(t.PixelRect.Bottom, 144);
    EXPECT_EQ(t.SceneOffset.X, -9);
    EXPECT_EQ(t.SceneOffset.Y, -18);
    EXPECT_EQ(t.Visible.Left, 30);
    EXPECT_EQ(t.SceneSize.Width, 100);
}

class TStillFilter : public TDrawFilter {
public:
    // Only tests the pointer and never follows it, so the test below can pass null.
    bool Draw(TEffController* controller) override { return controller != nullptr; }
};

TEST(DrawFilter, SetupResetsProgressAndProgressStaysInTheDuration)
{
    auto f = TRef<TStillFilter>::Adopt(new TStillFilter);
    // Runs before any duration is set; whatever it leaves in Progress, Setup must take back to 0.
    f->SetProgress(5);
    f->Setup({1, 2, 3, 4}, 2000, 0.35f);
    EXPECT_EQ(f->Progress, 0);
    EXPECT_EQ(f->InvDuration, 1.0 / 2000);
    EXPECT_EQ(f->FilterRect.Right, 3);
    struct TCase {
        float T, Want;
    };
    // The 2500 case has to stay last: it leaves Progress at the full 2000, from which Phase gives
    // 1 below.
    for (TCase c : {TCase{-5, 0}, TCase{500, 500}, TCase{2500, 2000}}) {
        f->SetProgress(c.T);
        EXPECT_EQ(f->Progress, c.Want);
    }
    EXPECT_DOUBLE_EQ(f->Phase(), 1.0);
    // A zero duration has no reciprocal, so InvDuration must be 0 and not infinity.
    f->Setup({}, 0, 0);
    EXPECT_EQ(f->InvDuration, 0);
    EXPECT_FALSE(f->Draw(nullptr));
}

}  // namespace
}  // namespace kov
