// The media button (strip frames, click only on a release over the button) and the media
// tracker (clamped positions, events only for visible moves, drags that always end with a
// Change seen with Tracking cleared, thumbs per screen scale).
#include "ControlLibTestUtil.h"
#include "qxControlPictures.h"
#include "qxFrameMediaControls.h"
#include "qxImage.h"
#include <cmath>

namespace kov {
namespace {

// Tests a push button and a position tracker by sending them mouse events at screen points and
// counting what they fire. One handler serves both: it counts clicks and changes, and copies the
// tracker's Tracking flag while the event is being delivered, since a test that looked afterwards
// could not tell what a listener saw. The copy starts as true, so a check for false passes only
// after such an event.
struct TMediaEvents : TEventHandler {
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        if (code == fcClick)
            ++Clicks;
        if (code == fcChange) {
            ++Changes;
            if (auto* t = dynamic_cast<TFrameMediaTracker*>(sender))
                LastTracking = t->Tracking;
        }
    }
    int Clicks = 0, Changes = 0;
    bool LastTracking = true;
};

TEST(MediaButton, SymbolFrameIsClampedIntoTheStrip)
{
    test::TFixedTree tree;
    TFrameMediaButton* b = CreateMediaButton(tree.Root->CreateChildFrame(), 0);
    ASSERT_TRUE(b->Image);
    EXPECT_EQ(b->FrameCount, 6);
    EXPECT_EQ(b->Width(), 19);
    EXPECT_EQ(b->Height(), 17);
    b->SetImageIndex(10);
    EXPECT_EQ(b->SymbolFrame(), 5);
    b->SetImageIndex(-5);
    EXPECT_EQ(b->SymbolFrame(), 0);
    TFrameMediaButton* large = CreateMediaButton(tree.Root->CreateChildFrame(), 1);
    EXPECT_EQ(large->FrameCount, 14);
    EXPECT_EQ(large->Width(), 22);
}

TEST(MediaButton, ClicksOnlyWhenReleasedOverItself)
{
    test::TFixedTree tree;
    TFrameMediaButton* b = CreateMediaButton(tree.Root->CreateChildFrame(), 0);
    // With a size of 19 x 17 the button now covers x 10 to 28 and y 10 to 26, so (15, 15) and (16,
    // 16) are on it and (80, 80) is not.
    b->SetPosition(10, 10);
    TMediaEvents ev;
    b->GetEvents()->Add(fcClick, &ev);
    tree.Mouse({15, 15}, fkDown, fbLeft, ssLeft);
    EXPECT_TRUE(b->Pressed);
    tree.Mouse({80, 80}, fkMove, 0, ssLeft);
    EXPECT_FALSE(b->Pressed) << "dragged out";
    tree.Mouse({80, 80}, fkUp, fbLeft, 0);
    EXPECT_EQ(ev.Clicks, 0);
    tree.Mouse({15, 15}, fkDown, fbLeft, ssLeft);
    tree.Mouse({80, 80}, fkMove, 0, ssLeft);
    tree.Mouse({16, 16}, fkMove, 0, ssLeft);
    EXPECT_TRUE(b->Pressed) << "back in";
    tree.Mouse({16, 16}, fkUp, fbLeft, 0);
    EXPECT_EQ(ev.Clicks, 1);
    b->SetEnabled(false);
    tree.Mouse({15, 15}, fkDown, fbLeft, ssLeft);
    tree.Mouse({15, 15}, fkUp, fbLeft, 0);
    EXPECT_EQ(ev.Clicks, 1) << "disabled";
}

struct TTrackerHost {
    TTrackerHost()
    {
        Tracker = CreateMediaTracker(Tree.Root->CreateChildFrame(), 1, 1);
        // The width is 110 and the thumb 10, which leaves 100 pixels of travel: position 0.5 is an
        // offset of 50.
        Tracker->SetBoundsRect({20, 20, 130, 36});
        Tracker->GetEvents()->Add(fcChange, &Events);
    }
    test::TFixedTree Tree;
    TMediaEvents Events;
    TFrameMediaTracker* Tracker = nullptr;
};

TEST(MediaTracker, PositionsAreClampedAndSubPixelMovesFireNothing)
{
    TTrackerHost h;
    ASSERT_EQ(h.Tracker->ThumbWidth(), 10);
    h.Tracker->SetPosition(1.5);
    EXPECT_EQ(h.Tracker->Position, 1.0f);
    EXPECT_EQ(h.Events.Changes, 1);
    EXPECT_EQ(h.Tracker->ThumbOffset(), 100);
    // 100 pixels of travel: a thousandth moves the thumb by a tenth of a pixel.
    EXPECT_FALSE(h.Tracker->ChangePosition(0.999, false));
    EXPECT_EQ(h.Events.Changes, 1);
    h.Tracker->SetPosition(-2);
    EXPECT_EQ(h.Tracker->Position, 0.0f);
    EXPECT_FALSE(h.Tracker->ChangePosition(std::nan(""), false)) << "NaN counts as 0";
    // The return value tells whether the thumb moved, and it did not; the forced event is fired
    // apart from that. The three changes are 1.5, -2 and this call.
    EXPECT_FALSE(h.Tracker->ChangePosition(0, true));
    EXPECT_EQ(h.Events.Changes, 3) << "a forced set is always heard";
    EXPECT_FALSE(h.Events.LastTracking);
    // In quarter pixels 0.003 is 100 * 4 * 0.003 = 1.2 steps, enough to leave 0, while in whole
    // pixels it would be 0.3.
    h.Tracker->SetSubSteps(4);
    EXPECT_TRUE(h.Tracker->ChangePosition(0.003, false)) << "a quarter pixel is a step now";
}

TEST(MediaTracker, EveryDragEndsWithAChangeSeenWithTrackingCleared)
{
    TTrackerHost h;
    h.Tree.Mouse({25, 28}, fkDown, fbLeft, ssLeft);  // on the thumb's centre at 0
    EXPECT_TRUE(h.Tracker->Tracking);
    EXPECT_EQ(h.Events.Changes, 1) << "the press is heard even without a move";
    h.Tree.Mouse({75, 28}, fkMove, 0, ssLeft);
    EXPECT_NEAR(h.Tracker->Position, 0.5, 1e-6);
    EXPECT_TRUE(h.Events.LastTracking);
    // Tracking is cleared before the last Change is fired, so a listener can tell the final
    // position from those on the way. Press, move and release make the three.
    h.Tree.Mouse({75, 28}, fkUp, fbLeft, 0);
    EXPECT_FALSE(h.Tracker->Tracking);
    EXPECT_EQ(h.Events.Changes, 3);
    EXPECT_FALSE(h.Events.LastTracking);
    // Disabling during a drag ends it the same way.
    h.Tree.Mouse({75, 28}, fkDown, fbLeft, ssLeft);
    h.Tracker->SetEnabled(false);
    EXPECT_FALSE(h.Tracker->Tracking);
    EXPECT_FALSE(h.Events.LastTracking);
    EXPECT_TRUE(IsZeroRect(h.Tracker->ThumbRect()) || h.Tracker->ThumbRect().IsEmpty());
}

TEST(MediaTracker, NoWiderThanItsThumbItStaysAtZero)
{
    TTrackerHost h;
    // The track is as wide as the thumb, so the travel is 0. PositionFromX must answer 0 instead
    // of dividing by it.
    h.Tracker->SetBoundsRect({20, 20, 30, 36});
    h.Tree.Mouse({25, 28}, fkDown, fbLeft, ssLeft);
    h.Tree.Mouse({90, 28}, fkMove, 0, ssLeft);
    EXPECT_EQ(h.Tracker->Position, 0.0f);
    h.Tree.Mouse({90, 28}, fkUp, fbLeft, 0);
    EXPECT_EQ(h.Tracker->Position, 0.0f);
    EXPECT_EQ(h.Tracker->PositionFromX(50), 0.0);
}

TEST(MediaTracker, ThumbsFollowTheScreenScale)
{
    struct Case {
        double Scale;
        float Fy;
        int W, H;
        const char16_t* Unscaled;  // the built-in picture used as it is
    };
    // The height is truncated: 16 * 1.1 = 17.6 gives 17 and 16 * 0.85 = 13.6 gives 13, with Fy
    // acting on the height alone. Widths at the larger scales are not 10 times the scale: 1.5
    // gives 14 and 2.0 gives 18.
    const Case cases[] = {
        {1.0, 1, 10, 16, u"Thumb100"},
        {1.1, 1, 11, 17, nullptr},
        {1.25, 1, 12, 20, u"Thumb125"},
        {1.5, 1, 14, 24, u"Thumb150"},
        {1.0, 0.85f, 10, 13, nullptr},
        {2.0, 1, 18, 32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        TRef<TImage> t = MakeTrackerThumb(c.Scale, 1, c.Fy);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Params.Width, c.W);
        EXPECT_EQ(t->Params.Height, c.H);
        if (c.Unscaled) {
            EXPECT_EQ(t.Get(), GetControlPicture(c.Unscaled).Get());
        }
    }
}

}  // namespace
}  // namespace kov
