// The scroll panel on the manual clock: no bar for short content, the end kept at the bottom
// while the panel grows, bringing rectangles into view, paging and dragging the thumb (also
// with no free travel), and a fade reversed halfway.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxTabOptionsList.h"
#include "SysLock.h"

namespace kov {
namespace {

// A 200 by 200 scroll panel holding one page of the given height. The page goes in through the
// panel's CreateChildFrame, and scrolling shows as the negative Y of the panel's Content.
struct TScrollCase {
    explicit TScrollCase(int32_t contentHeight)
    {
        Panel = CreateScrollPanel(Tree.Root->CreateChildFrame(), u"scroll");
        Panel->SetBoundsRect({0, 0, 200, 200});
        Page = CreateFramePanel(Panel->CreateChildFrame(), u"page");
        Page->SetBoundsRect({0, 0, 180, contentHeight});
    }
    int32_t ContentY() { return Panel->Content->GetPosition().Y; }
    test::TFixedTree Tree;
    TFrameScrollPanel* Panel = nullptr;
    TFramePanel* Page = nullptr;
};

TEST(ScrollPanel, ShortContentHasNoBarAndIgnoresTheWheel)
{
    TScrollCase c(150);
    EXPECT_FALSE(c.Panel->ScrollingNeeded());
    // Either form of having no bar will do: no model at all, or a hidden one.
    EXPECT_TRUE(!c.Panel->Model || !c.Panel->Model->GetVisible());
    c.Panel->Wheel(-3);
    EXPECT_EQ(c.ContentY(), 0);
    EXPECT_LE(c.Panel->Content->Width(), 190) << "the gutter stays free";
}

TEST(ScrollPanel, GrowingAtTheEndKeepsTheEndAtTheBottomAndIntoViewScrollsTheOverhang)
{
    TScrollCase c(500);
    ASSERT_TRUE(c.Panel->Model && c.Panel->Model->GetVisible());
    // 200 visible pixels of 500 give a page of 0.4.
    EXPECT_NEAR(c.Panel->Model->PageSize, 0.4, 1e-9);
    c.Panel->Wheel(-1);
    EXPECT_NEAR(c.Panel->Model->Position, c.Panel->Model->PageStep * 0.1, 1e-9)
        << "a tenth of a page per notch";
    c.Panel->Model->SetParams(3, c.Panel->Model->PageSize);  // clamped to the end
    EXPECT_EQ(c.Panel->Model->Position, 1.0);
    EXPECT_EQ(c.ContentY(), -300);
    // 300 pixels were hidden above the view; with 250 visible only 250 can be. Keeping the old
    // offset of -300 would leave 50 empty pixels at the bottom.
    c.Panel->SetSize(200, 250);
    EXPECT_EQ(c.ContentY(), -250) << "the content's end stays at the bottom edge";

    c.Panel->Model->SetParams(0, c.Panel->Model->PageSize);
    EXPECT_EQ(c.ContentY(), 0);
    // ScrollIntoView takes screen coordinates, so the rectangles are built from the panel's own
    // origin on the screen.
    const TPoint o = c.Panel->ClientToScreen(0, 0);
    c.Panel->ScrollIntoView({o.X + 10, o.Y + 10, o.X + 50, o.Y + 40});
    EXPECT_EQ(c.ContentY(), 0) << "visible already";
    // The rectangle ends at 270 in a panel 250 high, so it overhangs by 20.
    c.Panel->ScrollIntoView({o.X + 10, o.Y + 240, o.X + 50, o.Y + 270});
    EXPECT_EQ(c.ContentY(), -20) << "exactly the overhang";
}

TEST(ScrollPanel, ThumbPagesOnClicksAndDragsByItsTravel)
{
    TScrollCase c(500);
    TVerticalScroll* t = c.Panel->Thumb;
    ASSERT_TRUE(t);
    const TPoint bar = t->ClientToScreen(0, 0);
    // 0.4 of the 200-pixel bar.
    EXPECT_EQ(t->ThumbHeight(), 80);
    // At the end the thumb covers 120 to 200 of the bar, so the press at 5 hits the free track
    // above it.
    c.Panel->Model->SetParams(1, c.Panel->Model->PageSize);
    const double step = c.Panel->Model->PageStep;
    EXPECT_NEAR(step, 0.4 / 0.6, 1e-9) << "a page of 200 pixels in 300 of travel";
    c.Tree.Mouse({bar.X + 2, bar.Y + 5}, fkDown, fbLeft, ssLeft);
    c.Tree.Mouse({bar.X + 2, bar.Y + 5}, fkUp, fbLeft, 0);
    EXPECT_NEAR(c.Panel->Model->Position, 1 - step, 1e-9) << "a click above pages up";

    c.Panel->Model->SetParams(0, c.Panel->Model->PageSize);
    // Back at the start the thumb covers 0 to 80, so a press at 10 grabs it instead of paging.
    c.Tree.Mouse({bar.X + 2, bar.Y + 10}, fkDown, fbLeft, ssLeft);
    EXPECT_TRUE(t->Dragging);
    // The thumb's free travel is the bar less the thumb, so moving 120 pixels covers the whole
    // range from 0 to 1.
    c.Tree.Mouse({bar.X + 2, bar.Y + 10 + 120}, fkMove, 0, ssLeft);  // 200 - 80
    EXPECT_NEAR(c.Panel->Model->Position, 1.0, 1e-9);
    c.Tree.Mouse({bar.X + 2, bar.Y + 130}, fkUp, fbLeft, 0);

    // A thumb as tall as its bar: no free travel, a drag moves nothing (and stays finite).
    c.Panel->Model->SetParams(0, 0.999);
    // With a page of 0.999 the travel is about zero, and dividing the 50 pixels of the drag by it
    // would give a huge or non-finite position.
    c.Tree.Mouse({bar.X + 2, bar.Y + 100}, fkDown, fbLeft, ssLeft);
    c.Tree.Mouse({bar.X + 2, bar.Y + 150}, fkMove, 0, ssLeft);
    EXPECT_EQ(c.Panel->Model->Position, 0.0);
    EXPECT_EQ(c.ContentY(), 0);
}

TEST(ScrollPanel, AFadeReversedHalfwayReturnsFromTheColourReached)
{
    // The clock comes before the case, so the panel is built under manual time and is gone before
    // the clock is.
    test::TManualClock clock;
    clock.Set(5000);
    TScrollCase c(500);
    TVerticalScroll* t = c.Panel->Thumb;
    // The two colours differ in all four bytes, so a channel left out of the fade would show.
    t->NormalColor = 0x40000000;
    t->HotColor = 0xFF202020;
    EXPECT_EQ(t->CurrentColor(), 0x40000000u);
    t->SetHot(true);
    clock.Advance(150);
    const TColor32 mid = t->CurrentColor();
    EXPECT_NE(mid, t->NormalColor);
    EXPECT_NE(mid, t->HotColor);
    t->SetHot(false);
    const TColor32 back = t->CurrentColor();
    // Compares the colours byte by byte, the alpha included. One step of difference is allowed for
    // rounding when the fade starts again from the reached colour.
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_LE(std::abs(int((mid >> shift) & 255) - int((back >> shift) & 255)), 1);
    // The way back takes as long as the way out did, 150 ms, and has to end on the exact colour.
    clock.Advance(150);
    EXPECT_EQ(t->CurrentColor(), t->NormalColor);
}

}  // namespace
}  // namespace kov
