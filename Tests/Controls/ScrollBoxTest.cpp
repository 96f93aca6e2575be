// The scroll box: automatic and fixed bars, bar lengths, offsets, scrolling by the bars and the
// top panel, on a windowless tree.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameScrollBox.h"
#include "qxStdFrameControls.h"
#include <cmath>

namespace kov {
namespace {

// A box on a bare tree, 200 by 200 unless the test says otherwise. T is declared before Box
// because Box's initialiser already needs the tree's root.
struct TBoxCase {
    test::TFixedTree T;
    TFrameScrollBox* Box = CreateFrameScrollBox(T.Root.Get(), u"box");
    explicit TBoxCase(int32_t w = 200, int32_t h = 200) { Box->SetSize(w, h); }
    int32_t Thick()  // the bar thickness of the style
    {
        // Content of 1000 exceeds the box both ways and so brings up the vertical bar. Its width
        // has to be read before the content shrinks again, because the bar is gone once nothing
        // needs scrolling.
        Box->Content->SetSize(1000, 1000);
        const int32_t t = Box->VertBar->Width();
        Box->Content->SetSize(0, 0);
        return t;
    }
};

// W and H are the content size, Bars is the expected mask of sbHorizontal and sbVertical.
struct TAutoCase {
    int32_t W, H;
    int32_t Bars;
    const char* Why;
};

TEST(FrameScrollBox, ShowsTheBarsTheContentNeeds)
{
    // Measured on a temporary box, so the cases below start from fresh ones. A thickness of 0
    // would turn 200 - t + 1 into 201, and the cases where one bar forces the other would test
    // nothing.
    const int32_t t = TBoxCase().Thick();
    ASSERT_GT(t, 0);
    // If t were 16, the third case would be 185 high: that fits into 200, but the horizontal bar
    // leaves only 184, so the vertical one is needed too.
    const TAutoCase cases[] = {
        {300, 300, sbHorizontal | sbVertical, "too large both ways"},
        {300, 150, sbHorizontal, "the horizontal bar still leaves room for 150"},
        {300, 200 - t + 1, sbHorizontal | sbVertical, "the horizontal bar makes the vertical one"},
        {200 - t + 1, 300, sbHorizontal | sbVertical, "the vertical bar makes the horizontal one"},
        {150, 300, sbVertical, "only too tall"},
        {200, 200, 0, "fits exactly"},
        {0, 0, 0, "empty"},
    };
    for (const TAutoCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TBoxCase b;
        b.Box->Content->SetSize(c.W, c.H);
        EXPECT_EQ(b.Box->ScrollBars, c.Bars);
        EXPECT_EQ(b.Box->HorzBar != nullptr, (c.Bars & sbHorizontal) != 0);
        EXPECT_EQ(b.Box->VertBar != nullptr, (c.Bars & sbVertical) != 0);
        // Each bar takes its thickness from the other direction: the vertical one from the
        // viewport's width, the horizontal one from its height.
        const int32_t vw = (c.Bars & sbVertical) ? t : 0, hh = (c.Bars & sbHorizontal) ? t : 0;
        EXPECT_RECT(b.Box->Viewport->GetBoundsRect(), 0, 0, 200 - vw, 200 - hh);
        if (b.Box->VertBar) {
            EXPECT_RECT(b.Box->VertBar->GetBoundsRect(), 200 - t, 0, 200, 200 - hh);
            // The page is the visible share of the content. For 150 by 300 there is no horizontal
            // bar, so it is 200 / 300.
            EXPECT_FLOAT_EQ(b.Box->VertBar->Page(), float(200 - hh) / float(c.H));
        }
        if (b.Box->HorzBar) {
            EXPECT_RECT(b.Box->HorzBar->GetBoundsRect(), 0, 200 - t, 200 - vw, 200);
        }
    }
}

TEST(FrameScrollBox, ScrollsByTheBarsAndClampsTheOffset)
{
    TBoxCase b;
    const int32_t t = b.Thick();
    b.Box->Content->SetSize(300, 400);
    // Both bars show, so the viewport is 200 - t high. With t = 16 the range would be 400 - 184 =
    // 216.
    const int32_t range = 400 - (200 - t);
    b.Box->VertBar->SetPosition(1);
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -range) << "the bar's end is the content's end";
    b.Box->VertBar->SetPosition(0.5f);
    // Half of an odd range isn't a whole pixel, so the expected offset is rounded, not cut.
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -int32_t(std::lround(range * 0.5)));
    b.Box->HorzBar->SetPosition(1);
    EXPECT_EQ(b.Box->Content->GetPosition().X, -(300 - (200 - t)));

    b.Box->VertBar->SetPosition(1);
    // The content was at its end. With t = 16 the offset has to go from -216 to -116, or a gap
    // would open below the content; the bar's position stays 1.
    b.Box->SetSize(200, 300);  // a larger box: the range shrinks
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -(400 - (300 - t)));
    EXPECT_FLOAT_EQ(b.Box->VertBar->Position(), 1);

    b.Box->Content->SetSize(100, 100);  // fits now: no bars, back at the origin
    EXPECT_EQ(b.Box->ScrollBars, 0);
    EXPECT_EQ(b.Box->Content->GetPosition().X, 0);
    EXPECT_EQ(b.Box->Content->GetPosition().Y, 0);
}

TEST(FrameScrollBox, KeepsFixedBarsOnlyWithoutAutoScroll)
{
    TBoxCase b(200, 30);
    b.Box->SetScrollBars(sbVertical);
    EXPECT_EQ(b.Box->ScrollBars, 0) << "ignored while AutoScroll is on";
    b.Box->SetAutoScroll(false);
    // Attached after SetAutoScroll, so the one change counted belongs to SetScrollBars.
    auto changes = New<test::TEventCounter>(b.Box, fcChange);
    b.Box->SetScrollBars(sbVertical);
    EXPECT_EQ(changes->Count, 1);
    ASSERT_NE(b.Box->VertBar, nullptr);
    EXPECT_EQ(b.Box->VertBar->Height(), kMinScrollBarLength) << "a 30-pixel box";
    EXPECT_FALSE(b.Box->VertBar->IsEnabled()) << "nothing to scroll";
    // The box is now short along the horizontal bar instead. The new mask replaces the old one, so
    // the vertical bar has to go.
    b.Box->SetSize(30, 200);
    b.Box->SetScrollBars(sbHorizontal);
    ASSERT_NE(b.Box->HorzBar, nullptr);
    EXPECT_EQ(b.Box->VertBar, nullptr);
    EXPECT_EQ(b.Box->HorzBar->Width(), kMinScrollBarLength);
}

TEST(FrameScrollBox, KeepsTheTopPanelInPlaceAndAsWideAsTheViewport)
{
    TBoxCase b;
    TTopPanel* top = b.Box->GetTopPanel();
    // Just the height of 20 is taken over; the width is set by the box.
    top->SetSize(500, 20);
    EXPECT_EQ(top->Width(), 200) << "no bar yet";
    // 150 fits beside the bar, so only the vertical one appears, and the panel has to narrow along
    // with the viewport.
    b.Box->Content->SetSize(150, 300);
    const int32_t vw = b.Box->VertBar->Width();
    EXPECT_RECT(top->GetBoundsRect(), 0, 0, 200 - vw, 20);
    EXPECT_RECT(b.Box->Viewport->GetBoundsRect(), 0, 20, 200 - vw, 200);
    b.Box->VertBar->SetPosition(1);
    // The panel takes 20 of the 200 pixels, so the viewport shows 180 and the content can travel
    // 120.
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -(300 - 180));
    EXPECT_RECT(top->GetBoundsRect(), 0, 0, 200 - vw, 20) << "stays while the content scrolls";
    TFramePanel* child = CreateFramePanel(b.Box->CreateChildFrame(), u"child");
    EXPECT_EQ(child->Parent(), b.Box->Content) << "children land in the content";
}

}  // namespace
}  // namespace kov
