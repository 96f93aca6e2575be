// Anchors, splitters, border lines, bevels, link captions and path captions on a windowless
// tree with fixed-advance text.
#include "ControlLibTestUtil.h"
#include "qxFrameBorder.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameControlHelpers.h"
#include "qxFrameSplitUtils.h"
#include "qxKOVDialogTheme.h"
#include "qxStdBevel.h"

namespace kov {
namespace {

// Makes a panel as a child of parent; r is in the parent's coordinates.
TFramePanel* Panel(TFrameControl* parent, const TRect& r)
{
    TFramePanel* p = CreateFramePanel(parent->CreateChildFrame(), u"");
    p->SetBoundsRect(r);
    return p;
}

// An anchor remembers the distances from the control to the chosen sides of its host and restores
// them when the host is resized. The right panel ends 10 before the host's edge at 200, so at
// width 250 it must end at 240.
TEST(FrameAnchor, KeepsTheChosenSidesAndTakesNewDistancesWhenTheControlMoves)
{
    test::TFixedTree t;
    TFramePanel* host = Panel(t.Root.Get(), {10, 10, 210, 110});
    TFramePanel* right = Panel(host, {150, 20, 190, 40});
    TFramePanel* fill = Panel(host, {0, 0, 200, 100});
    auto a = AnchorControl(host, right, asRight);
    auto b = AnchorControl(host, fill, asAll);
    host->SetSize(250, 100);
    EXPECT_RECT(right->GetBoundsRect(), 200, 20, 240, 40) << "moved by 50, same width";
    EXPECT_RECT(fill->GetBoundsRect(), 0, 0, 250, 100) << "exactly the host's size";
    // The distance is now 250 - (100 + 40) = 110, so at width 300 the panel ends at 190 and starts
    // at 150.
    right->SetPosition(100, 20);  // by code: the anchor re-measures
    EXPECT_EQ(a->MarginRight, 110);
    host->SetSize(300, 100);
    EXPECT_RECT(right->GetBoundsRect(), 150, 20, 190, 40);
    // New margins take effect at once, without waiting for the next resize of the host.
    b->SetMargins(5, 5, 5, 5);
    EXPECT_RECT(fill->GetBoundsRect(), 5, 5, 295, 95);
    // The anchor outlives its control: it clears its pointer, and the next resize must not touch
    // the freed panel.
    Free(fill);
    host->SetSize(320, 100);  // a forgotten control is left alone
    EXPECT_EQ(b->Control, nullptr);
}

// A 300 by 100 parent with a 5 wide bar between two panels. The members are built in the order
// they are declared, so the tree comes first and the helper, which needs all three panels, last.
// Left and Right start at 1 by 1; the helper gives them their real bounds.
struct TSplitCase {
    test::TFixedTree T;
    TFramePanel* Parent = Panel(T.Root.Get(), {0, 0, 300, 100});
    TFramePanel* Left = Panel(Parent, {0, 0, 1, 1});
    TFramePanel* Right = Panel(Parent, {0, 0, 1, 1});
    TFramePanel* Bar = Panel(Parent, {150, 0, 155, 100});
    TSplitHelper_* Split = SplitHelperOf(Bar, Left, Right);
    // Plays a whole drag at height 50: a move onto the bar, the press, a move to the target and
    // the release. The parent lies at the root's origin, so x means the same in both. Buttons
    // given in held are down throughout.
    void Drag(int32_t fromX, int32_t toX, TShiftState held = 0)
    {
        T.Mouse({fromX, 50}, fkMove, 0, held);
        T.Mouse({fromX, 50}, fkDown, fbLeft, ssLeft | held);
        T.Mouse({toX, 50}, fkMove, 0, ssLeft | held);
        T.Mouse({toX, 50}, fkUp, fbLeft, held);
    }
};

TEST(SplitHelper, DragsBetweenTheMinimumsAndReturnsWhenTheParentGrowsAgain)
{
    TSplitCase s;
    EXPECT_EQ(SplitHelperOf(s.Bar, nullptr, nullptr), s.Split) << "the same helper";
    s.Split->SetMinSizes(100, 50);
    // The bar is grabbed 2 pixels from its left edge and keeps that offset: the pointer at 112
    // puts it at 110, and the right panel begins 5 further on, at 115.
    s.Drag(152, 112);
    EXPECT_EQ(s.Bar->GetPosition().X, 110);
    EXPECT_RECT(s.Left->GetBoundsRect(), 0, 0, 110, 100);
    EXPECT_RECT(s.Right->GetBoundsRect(), 115, 0, 300, 100);
    // The pointer alone would put the bar at 10; the left minimum of 100 stops it.
    s.Drag(112, 12);
    EXPECT_EQ(s.Bar->GetPosition().X, 100) << "MinBefore";
    s.Drag(102, 290);
    EXPECT_EQ(s.Bar->GetPosition().X, 300 - 50 - 5) << "MinAfter";
    // Leaves the bar at 200 by a drag of the user, the position that the resizes below must come
    // back to.
    s.Drag(247, 202);
    ASSERT_EQ(s.Bar->GetPosition().X, 200);
    // At width 220 the right minimum allows at most 220 - 50 - 5 = 165. At 120 that limit would be
    // 65, below the left minimum, which then wins. Neither push replaces the 200 the user chose.
    s.Parent->SetSize(220, 100);
    EXPECT_EQ(s.Bar->GetPosition().X, 165) << "pushed back";
    s.Parent->SetSize(120, 100);
    EXPECT_EQ(s.Bar->GetPosition().X, 100) << "too small for both: MinBefore wins";
    s.Parent->SetSize(400, 100);
    EXPECT_EQ(s.Bar->GetPosition().X, 200) << "back where the user left it";
    EXPECT_RECT(s.Right->GetBoundsRect(), 205, 0, 400, 100);
    s.Drag(202, 300, ssRight);
    EXPECT_EQ(s.Bar->GetPosition().X, 200) << "two buttons held start nothing";
}

TEST(SplitterPanel, DrawsBeyondItsEdgesAndGrabsWiderThanItIs)
{
    test::TFixedTree t;
    TSplitterPanel* bar = CreateSplitterPanel(t.Root->CreateChildFrame(), 1, u"");
    bar->SetBoundsRect({0, 50, 200, 55});
    bar->SetColor(0xFF112233u);
    EXPECT_RECT(bar->Line->GetBoundsRect(), 0, 0, 200, 1);
    // The line is 1 pixel thick; at the far side of the 5 high bar it takes row 4.
    bar->SetLineAtStart(false);
    EXPECT_RECT(bar->Line->GetBoundsRect(), 0, 4, 200, 5);
    // The surface is larger than the 200 by 5 bar, so a pixel painted outside the bar can be read
    // back.
    test::TPixelSurface px(210, 10);
    bar->Paint(&px);
    EXPECT_EQ(px.At(200, 5), 0xFF112233u) << "one pixel beyond the right and bottom";
    EXPECT_EQ(bar->HitTest(10, -2), 0);
    // The grab offsets widen only the hit area, not the bounds: row -2 is above the bar, and row 7
    // is 3 below its last row.
    bar->GrabTop = -3;
    bar->GrabBottom = 3;
    EXPECT_EQ(bar->HitTest(10, -2), 1);
    EXPECT_EQ(bar->HitTest(10, 7), 1);
    // The line centres in the bar at (5 - 1) / 2 = 2. The other way round the result would be
    // negative and is held at 0.
    EXPECT_EQ(VCenterIn(bar, bar->Line), 2);
    EXPECT_EQ(VCenterIn(bar->Line, bar), 0);
}

TEST(FrameBorder, DrawsSunkenSidesAndNothingAtWidthZero)
{
    test::TFixedTree t;
    TFramePanel* p = Panel(t.Root.Get(), {0, 0, 100, 20});
    TFrameBorder* b = CreateFrameBorder(p->CreateChildFrame(), u"");
    // The border takes its parent's size when it is created, and from then on only while
    // SetFollowParent is on.
    EXPECT_RECT(b->GetBoundsRect(), 0, 0, 100, 20) << "the parent's size once";
    b->SetStyle(bsSunken);
    test::TPixelSurface px(100, 20);
    b->Paint(&px);
    const TColor32 shadow = t.Styles->Shadow3D, light = t.Styles->Light3D;
    EXPECT_EQ(px.At(0, 10), shadow);
    EXPECT_EQ(px.At(50, 0), shadow);
    EXPECT_EQ(px.At(99, 10), light);
    EXPECT_EQ(px.At(50, 19), light);
    // The corner belongs to both the top and the right side, so its colour shows which was drawn
    // last.
    EXPECT_EQ(px.At(99, 0), light) << "right and bottom lie over top and left";
    EXPECT_EQ(px.At(50, 10), 0u);
    // A negative width is stored as 0, and painting then leaves all 100 * 20 = 2000 pixels
    // untouched.
    b->SetWidth(-3);
    EXPECT_EQ(b->LineWidth, 0);
    test::TPixelSurface none(100, 20);
    b->Paint(&none);
    EXPECT_EQ(std::count(none.Pixels.begin(), none.Pixels.end(), 0u), 2000);
    EXPECT_EQ(b->HitTest(5, 5), 0) << "never takes the mouse";
    p->SetSize(150, 30);
    EXPECT_EQ(b->Width(), 100) << "not following the parent";
    // Turning it on adopts the parent's present size at once, not just at its next change.
    b->SetFollowParent(true);
    EXPECT_EQ(b->Width(), 150);
    p->SetSize(160, 30);
    EXPECT_EQ(b->Width(), 160);
}

TEST(FrameBevel, FollowsItsClientsSizeAndPosition)
{
    test::TFixedTree t;
    TFrameBevel* bevel = CreateBevel(t.Root.Get(), 15);
    EXPECT_EQ(bevel->GetKind(), 15);
    // The bevel takes the panel made inside it as its client and shrinks or grows to the client's
    // size.
    TFramePanel* client = Panel(bevel, {0, 0, 50, 20});
    EXPECT_EQ(bevel->Client, client);
    EXPECT_EQ(bevel->Width(), 50);
    EXPECT_EQ(bevel->Height(), 20);
    client->SetSize(70, 30);
    EXPECT_RECT(bevel->GetBoundsRect(), 0, 0, 70, 30);
    // With this set, a move of the client is handed on to the bevel: the bevel goes to 10, 5 and
    // the client returns to 0, 0 inside it.
    bevel->FollowClient = true;
    client->SetPosition(10, 5);
    EXPECT_EQ(bevel->GetPosition().X, 10);
    EXPECT_EQ(bevel->GetPosition().Y, 5);
    EXPECT_EQ(client->GetPosition().X, 0);
    EXPECT_EQ(client->GetPosition().Y, 0);
    EXPECT_EQ(bevel->HitTest(1, 1), 0);
    // Size also passes the other way, from the bevel to its client.
    bevel->SetSize(90, 40);
    EXPECT_RECT(client->GetBoundsRect(), 0, 0, 90, 40);
}

TEST(HyperlinkHelper, HoverColoursAndUnderlinesDisabledIsGreyInactivePassesThrough)
{
    test::TFixedTree t;
    // Lies beneath the caption and covers the same spot, so it can receive the presses that the
    // caption lets through.
    TFramePanel* under = Panel(t.Root.Get(), {0, 0, 200, 100});
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"");
    c->SetText(u"Open the folder");
    c->SetBoundsRect({10, 10, 200, 30});
    THyperlinkHelper* h = HyperlinkHelperOf(c);
    EXPECT_EQ(HyperlinkHelperOf(c), h);
    TFontParams normal;
    c->GetFont(normal);
    // Reads the font afresh on each call, because the helper shows its states by changing the
    // caption's own font.
    auto color = [&] {
        TFontParams f;
        c->GetFont(f);
        return f;
    };
    EXPECT_TRUE(SameColor3(color().Colors.Color, h->NormalFont.Colors.Color));
    t.Mouse({20, 15}, fkMove, 0, 0);
    EXPECT_TRUE(h->Hover);
    EXPECT_TRUE(SameColor3(color().Colors.Color, h->LinkColor));
    EXPECT_EQ(color().Style, 4);
    // This point is outside both the caption and the panel, so the hover must end.
    t.Mouse({300, 200}, fkMove, 0, 0);
    EXPECT_FALSE(h->Hover);
    EXPECT_EQ(color().Style, normal.Style);
    // The pointer is back on the link when it is disabled, which shows that the grey wins over the
    // hover colour.
    t.Mouse({20, 15}, fkMove, 0, 0);
    c->SetEnabled(false);
    EXPECT_TRUE(SameColor3(color().Colors.Color, Color32ToColor3(t.Styles->Shadow3D)));
    c->SetEnabled(true);

    // The counters are attached only now, so the mouse moves above do not count.
    test::TEventCounter captionClicks(c, fcClick), underClicks(under, fcMouseEvent);
    h->SetPassThroughWhenInactive(true);
    h->SetInactive(true);
    t.Mouse({20, 15}, fkDown, fbLeft, ssLeft);
    t.Mouse({20, 15}, fkUp, fbLeft, 0);
    EXPECT_EQ(captionClicks.Count, 0);
    EXPECT_GT(underClicks.Count, 0) << "the press passed through";
    // Active again, the caption takes the press itself, and the count of exactly 1 also shows that
    // the inactive press was not delivered late.
    h->SetInactive(false);
    t.Mouse({20, 15}, fkMove, 0, 0);
    t.Mouse({20, 15}, fkDown, fbLeft, ssLeft);
    t.Mouse({20, 15}, fkUp, fbLeft, 0);
    EXPECT_EQ(captionClicks.Count, 1);
}

TEST(PathCaption, ShowsTheFolderThenTheNameCaption)
{
    test::TFixedTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"");
    c->SetSize(300, 16);
    // The path is split before its last separator. The folder stays in the caption, 15 characters,
    // and a child caption named "fn" shows the 9 characters of "/trip.kov" after it.
    SetPathCaption(c, u"/home/ann/Shows/trip.kov");
    EXPECT_EQ(c->GetText(), u"/home/ann/Shows");
    auto* fn = dynamic_cast<TCaption2*>(c->GetFirstChild());
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->GetName(), u"fn");
    EXPECT_EQ(fn->GetText(), u"/trip.kov");
    EXPECT_EQ(fn->Width(), 9 * test::kFixedAdvance);
    EXPECT_GE(fn->GetPosition().X, c->TextPos().X + 15 * test::kFixedAdvance)
        << "the name follows the folder";
    c->SetSize(300, 24);
    EXPECT_EQ(fn->Height(), 24) << "its height follows";
    // A backslash separates too, and the second path reuses the child made for the first.
    SetPathCaption(c, u"C:\\Shows\\trip.kov");
    EXPECT_EQ(c->GetText(), u"C:\\Shows");
    EXPECT_EQ(c->GetFirstChild(), fn) << "reused";
    EXPECT_EQ(fn->GetText(), u"\\trip.kov");
    // Without a separator there is nothing to split, and the child is removed again.
    SetPathCaption(c, u"trip.kov");
    EXPECT_EQ(c->GetText(), u"trip.kov");
    EXPECT_EQ(c->ChildCount(), 0);
    // The closing slash does not count, so the split falls at the first one: the folder part is
    // empty and the child shows the whole text.
    SetPathCaption(c, u"/folder/");
    ASSERT_EQ(c->ChildCount(), 1);
    EXPECT_EQ(c->GetText(), u"");
    EXPECT_EQ(static_cast<TFrameCaption*>(c->GetFirstChild())->GetText(), u"/folder/")
        << "the last character is no separator";
}

}  // namespace
}  // namespace kov
