// The track list: item layout on the time axis, zooming around the pointer, wheel records, and
// the item mouse protocol (notifications, the move threshold, chained and locked tracks).
#include "TimelineTestUtil.h"
#include <cmath>

namespace kov {
namespace {

using test::TTrackListCase;
using Codes = std::vector<int32_t>;

TEST(TrackList, LaysItemsOutFromTheirTimes)
{
    // Left is the rounded start and Right the rounded end plus one: 25 ms for 10 ms at 0.1 gives
    // 2.5 and 3.5, so 2 and 4 + 1 = 5. The end is rounded from its own time, not from the left
    // edge plus a rounded length, which keeps neighbours on a common border pixel.
    struct TLayoutCase {
        double Scale, Start, Duration;
        int32_t Left, Right;
        const char* Why;
    };
    // In the last row the start comes to about 2 x 10^15 pixels, far outside 32 bits. It has to be
    // limited while it is still a double, since converting such a value to an integer is
    // undefined.
    const TLayoutCase cases[] = {
        {0.1, 0, 1000, 0, 101, "the extra pixel on the right is the shared border"},
        {0.1, 1000, 1000, 100, 201, "the next item starts on the previous one's last pixel"},
        {0.1, 25, 10, 2, 5, "2.5 rounds to even (2), 3.5 to 4"},
        {0, 5000, 3000, 0, 1, "scale 0: one pixel at the left margin"},
        {1.0, -20, 10, -20, -9, "a negative start lies left of the track"},
        {1.0, 100, -50, 100, 101, "a negative length shows as one pixel"},
        {0.1, 2147483000, 1000, 214748300, 214748401, "a start near 2^31"},
        {1e6, 2147483000, 1, 1000000000, 1000000001, "pixels are cut to the axis"},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TTrackListCase t(10000, c.Scale);
        TFrameTrack* track = t.AddTrack();
        TTrackItem* item = TTrackListCase::AddItem(track, c.Start, c.Duration);
        // Only the horizontal sides follow the times. The top margin of 3 and the bottom at the
        // track's height are the same in every case.
        EXPECT_RECT(item->GetBoundsRect(), c.Left, 3, c.Right, track->Height());
    }
}

TEST(TrackList, StacksTracksOverTheWholeAxis)
{
    TTrackListCase t(10000, 0.1);
    TFrameTrack* a = t.AddTrack();
    TFrameTrack* b = t.AddTrack();
    b->SetHeight(50);
    t.List->UpdateLayout();
    EXPECT_EQ(t.List->Content->Width(), 1001) << "round(10000 x 0.1) + 1";
    // A new track is 90 high. Tracks meet without a shared border, unlike items on the time axis:
    // b starts at 90, where a ends.
    EXPECT_RECT(a->GetBoundsRect(), 0, 0, 1001, 90);
    EXPECT_RECT(b->GetBoundsRect(), 0, 90, 1001, 140);
    EXPECT_TRUE(b->IsLast && !a->IsLast);
    EXPECT_EQ(a->Index, 0);
    EXPECT_EQ(t.List->RemoveTrack(0), a);
    // -1 marks a track that is in no list, and the tracks behind a removed one move up by an
    // index. An index past the end gives null and removes nothing.
    EXPECT_EQ(a->Index, -1);
    EXPECT_EQ(b->Index, 0);
    EXPECT_EQ(t.List->RemoveTrack(5), nullptr);
    t.List->InsertTrack(-1, a);
    // The count would be 2 if a negative index were taken as the front of the list. The removed
    // track stays outside.
    EXPECT_EQ(t.List->GetTrackCount(), 1) << "a negative index is ignored";
}

TEST(TrackList, ZoomFromScaleZeroMakesTheFirstStep)
{
    TTrackListCase t(10000, 0);
    t.AddTrack();
    EXPECT_TRUE(t.List->ZoomAt(100, 0.025f));
    // Zoom steps are added to a level, and the scale is (2^(16 x level) - 1) / 65535, so level 0
    // is scale 0 and level 1 is scale 1. Here 16 x 0.025 = 0.4, which gives a scale of about
    // 0.0000049.
    EXPECT_NEAR(t.List->Scale, (std::exp2(0.4) - 1) / 65535, 1e-12);
    // At scale 0 every time falls on pixel 0, so there is no single time under the pointer that
    // could be held in place.
    EXPECT_EQ(t.List->Content->GetPosition().X, 0) << "no anchor at scale 0";
    EXPECT_TRUE(t.List->ZoomAt(100, 0.025f));
    // Two steps up made level 0.05, and 0.05 - 0.046 = 0.004 is cut to 0. The call still returns
    // true because the scale changed; at scale 0 the same direction returns false.
    EXPECT_TRUE(t.List->ZoomAt(100, -0.046f)) << "down to level 0.004";
    EXPECT_EQ(t.List->Scale, 0) << "a level below 0.005 is level 0";
    t.List->SetScale(0);
    EXPECT_FALSE(t.List->ZoomAt(100, -0.025f)) << "nothing below 0";
    EXPECT_EQ(t.List->Scale, 0);
}

TEST(TrackList, ZoomKeepsTheTimeUnderThePointer)
{
    struct TZoomCase {
        double Scale;
        float Delta;
        int32_t Scrolled, Anchor;
        const char* Why;
    };
    // First row: the pointer is over 150 + 500 = 650 ms. Level 1 less 0.025 gives a scale of about
    // 0.758, where 650 ms is pixel 492.6, so the content has to move to about -343. The second row
    // shows that level 1 is no upper limit.
    const TZoomCase cases[] = {
        {1.0, -0.025f, 500, 150, "zoom out from 1.0"},
        {1.0, 0.025f, 500, 150, "zoom in from 1.0"},
        {0.1, 0.1f, 0, 300, "unscrolled"},
    };
    for (const TZoomCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TTrackListCase t(10000, c.Scale);
        t.AddTrack();
        t.List->Content->SetPosition(-c.Scrolled, 0);
        // The time before the zoom is computed from the scroll asked for, so the content must
        // really have taken that position.
        ASSERT_EQ(t.List->Content->GetPosition().X, -c.Scrolled);
        const double before = (c.Anchor + c.Scrolled) / t.List->Scale;
        ASSERT_TRUE(t.List->ZoomAt(c.Anchor, c.Delta));
        // The inverse of the scale formula gives the old level. The step is widened from float, as
        // 0.025f is not exactly 0.025 and the scale is compared at double precision.
        const double level = std::log2(c.Scale * 65535 + 1) / 16 + double(c.Delta);
        EXPECT_DOUBLE_EQ(t.List->Scale, (std::exp2(16 * level) - 1) / 65535);
        const double after = (c.Anchor - t.List->Content->GetPosition().X) / t.List->Scale;
        // The content stands on whole pixels, so the time can shift by up to half a pixel, which
        // is 0.5 / scale in milliseconds.
        EXPECT_NEAR(after, before, 0.5 / t.List->Scale) << "within half a pixel";
    }
}

TEST(TrackList, WheelRecordsAreHandledEvenWhenTheyChangeNothing)
{
    TTrackListCase t(10000, 1.0);
    t.AddTrack();
    TMouseEx m;
    m.Kind = fkWheel;
    m.Shift = ssCtrl;
    // The result says that the record was dealt with, not that something changed, so a Ctrl wheel
    // with no movement still returns true.
    EXPECT_TRUE(t.List->MouseWheel(m, false)) << "Ctrl with delta 0";
    EXPECT_EQ(t.List->Scale, 1.0);
    m.Shift = ssCtrl | ssAlt;
    m.WheelData.Delta = 1;
    EXPECT_TRUE(t.List->MouseWheel(m, false)) << "other modifiers: handled, nothing done";
    EXPECT_EQ(t.List->Scale, 1.0);
    EXPECT_EQ(t.List->Content->GetPosition().X, 0);
    m.Kind = fkMove;
    EXPECT_FALSE(t.List->MouseWheel(m, false)) << "not a wheel record";

    m.Kind = fkWheel;
    m.Shift = 0;
    m.WheelData.Delta = -2;
    EXPECT_TRUE(t.List->MouseWheel(m, false));
    // Two steps of 64 pixels. A negative delta moves the content left, towards later times.
    EXPECT_EQ(t.List->Content->GetPosition().X, -128) << "the plain wheel scrolls the time axis";
    m.WheelData.Delta = 1;
    m.Shift = ssCtrl;
    EXPECT_TRUE(t.List->MouseWheel(m, false));
    EXPECT_GT(t.List->Scale, 1.0) << "Ctrl zooms in";
}

// One press, move and release, with the codes expected in order. As the cases show, 0 comes at the
// press, 1 when the drag goes live, 2 when it ends with the item moved, 3 when it ends without a
// change, and 4 last.
struct TDragCase {
    int32_t Wiggle;  // screen pixels moved after the press
    int32_t LeaveY;  // 0, or a y below the item
    TShiftState Mods;
    Codes Expected;
    const char* Why;
};

TEST(TrackList, BodyPressesReportEveryStage)
{
    // The threshold is passed at 5 pixels in either mode that arms it, plain or Ctrl. With Shift
    // one pixel is enough, as the drag is already live at the press. Leaving the item vertically
    // also makes it live, but with no horizontal movement it still ends in 3.
    const TDragCase cases[] = {
        {0, 0, 0, {0, 3, 4}, "a click cancels the armed drag"},
        {4, 0, 0, {0, 3, 4}, "4 pixels stay under the threshold"},
        {-4, 0, 0, {0, 3, 4}, "so do 4 to the left"},
        {5, 0, 0, {0, 1, 2, 4}, "5 pixels start the drag"},
        {0, 100, 0, {0, 1, 3, 4}, "leaving the item vertically starts it at once"},
        {10, 0, ssCtrl, {0, 1, 2, 4}, "Ctrl arms the threshold too"},
        {1, 0, ssShift, {0, 1, 2, 4}, "Shift goes live at the press"},
    };
    for (const TDragCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TTrackListCase t(10000, 0.1);
        TFrameTrack* track = t.AddTrack();
        TTrackItem* item = TTrackListCase::AddItem(track, 1000, 2000);  // 100 .. 301
        const TPoint p = TTrackListCase::At(item, 50, 20);
        t.T.Mouse(p, fkMove, 0, c.Mods);
        t.Press(p, c.Mods);
        const TPoint q{p.X + c.Wiggle, c.LeaveY ? p.Y + c.LeaveY : p.Y};
        t.Drag(q, c.Mods);
        t.Release(q, c.Mods);
        EXPECT_EQ(t.List->Codes, c.Expected);
        // Whichever way the press ended, no drag mode may stay behind to affect the next one.
        EXPECT_EQ(item->DragMode, tdmNone);
        // The base class keeps the stored times: the item is back at its place.
        EXPECT_EQ(item->GetPosition().X, 100);
    }
}

TEST(TrackList, AMoveReportsTheTimeUnderItsLeftEdge)
{
    TTrackListCase t(10000, 0.1);
    TFrameTrack* track = t.AddTrack();
    // The start falls at pixel 100.3 and is shown at 100. That lost 0.3 is what the following
    // times have to preserve.
    TTrackItem* item = TTrackListCase::AddItem(track, 1003, 2000);  // 100.3 px
    const TPoint p = TTrackListCase::At(item, 50, 20);
    t.Press(p);
    t.Drag({p.X + 30, p.Y});
    EXPECT_EQ(item->GetPosition().X, 130);
    // 30 pixels are 300 ms, added to the stored 1003. Reading the time from the pixel alone would
    // give 1300.
    EXPECT_NEAR(item->GetStartTime(), 1303, 1e-9) << "the sub-pixel part of the start is kept";
    t.Drag(p);
    // Compared as an exact double: a drag that returns to its first pixel must not leave a rounded
    // 1000 or a small drift in the time.
    EXPECT_DOUBLE_EQ(item->GetStartTime(), 1003) << "back on its pixel: exactly its old time";
    t.Drag({-500, p.Y});
    EXPECT_EQ(item->GetPosition().X, 0) << "never left of the axis";
    t.Release({-500, p.Y});
}

TEST(TrackList, EdgesResizeTheItem)
{
    TTrackListCase t(10000, 0.1);
    TFrameTrack* track = t.AddTrack();
    TTrackItem* item = TTrackListCase::AddItem(track, 1000, 2000);  // 100 .. 301
    t.Press(TTrackListCase::At(item, 1, 20));
    EXPECT_EQ(item->DragMode, tdmLeftEdge);
    EXPECT_EQ(t.List->Codes, (Codes{0, 1})) << "edges go live at the press";
    t.Drag({130, 20});
    // The press was at x 101, one pixel inside the item, so moving to 130 shifts the edge by 29
    // from 100 to 129. The right side stays where it was.
    EXPECT_RECT(item->GetBoundsRect(), 129, 3, 301, 90);
    t.Drag({400, 20});
    // The mouse would take the left edge to 399, but it stops at 301 - 1 = 300, so the item cannot
    // vanish or turn inside out.
    EXPECT_RECT(item->GetBoundsRect(), 300, 3, 301, 90) << "at least one pixel stays";
    t.Release({400, 20});

    t.List->Codes.clear();
    // The recording list stores no new times, so after the release the item is back at 100 to 301
    // and this point is x 300.
    const TPoint r = TTrackListCase::At(item, item->Width() - 1, 20);
    t.Press(r);
    EXPECT_EQ(item->DragMode, tdmRightEdge);
    t.Drag({r.X + 40, 20});
    EXPECT_EQ(item->GetBoundsRect().Right, 341);
    t.Drag({0, 20});
    EXPECT_EQ(item->Width(), 1);
    t.Release({0, 20});
    // Two moves were made, yet 2 appears once: it is reported for the whole drag and not for each
    // mouse move.
    EXPECT_EQ(t.List->Codes, (Codes{0, 1, 2, 4}));
}

TEST(TrackList, ChainedItemsStayContiguous)
{
    TTrackListCase t(10000, 0.1);
    TFrameTrack* track = t.AddTrack();
    // A chained track has no gaps: each item's last pixel is the next one's first, and a drag has
    // to keep it so by changing the neighbours as well.
    track->Chained = true;
    TTrackItem* a = TTrackListCase::AddItem(track, 0, 1000);     // 0 .. 101
    TTrackItem* b = TTrackListCase::AddItem(track, 1000, 1000);  // 100 .. 201
    TTrackItem* c = TTrackListCase::AddItem(track, 2000, 1000);  // 200 .. 301

    const TPoint left = TTrackListCase::At(a, 1, 20);
    t.Press(left);
    EXPECT_EQ(a->DragMode, tdmNone) << "the first item has no draggable left";
    t.Drag({left.X + 30, 20});
    EXPECT_EQ(a->GetPosition().X, 0);
    t.Release({left.X + 30, 20});
    // No 1 appears because the drag never went live. A press on the same spot of an item in an
    // unchained track would take hold of its left edge.
    EXPECT_EQ(t.List->Codes, (Codes{0, 4}));

    const TPoint body = TTrackListCase::At(a, 50, 20);
    t.Press(body, ssShift);
    t.Drag({body.X + 30, 20}, ssShift);
    EXPECT_EQ(a->GetPosition().X, 0) << "nor can it move";
    t.Release({body.X + 30, 20});

    // The next item lies on top of the shared border and owns the pixels around it, so the
    // right edge of b is driven by records handed to it directly.
    auto send = [&](uint8_t kind, int32_t screenX, int32_t hit) {
        // The record is filled in as the tree would for a captured drag: captured after the press,
        // the position turned into b's own coordinates, and the hit zone kept on the right edge
        // even when the mouse is beyond it.
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : fbLeft;
        m.Shift = kind == fkUp ? 0 : ssLeft;
        m.ScreenPos = {screenX, 20};
        m.Pos = b->ScreenToClient(screenX, 20);
        m.HitResult = hit;
        m.Captured = kind != fkDown;
        m.CaptureButton = kind != fkDown ? fbLeft : 0;
        b->MouseEvent(m);
    };
    send(fkDown, 200, tdmRightEdge);
    send(fkMove, 220, tdmRightEdge);
    // The mouse moves 20 pixels, so b ends at 221. The next item keeps its width of 101 and starts
    // on b's last pixel, 220. The item before b is not touched by its right edge.
    EXPECT_RECT(b->GetBoundsRect(), 100, 3, 221, 90);
    EXPECT_RECT(c->GetBoundsRect(), 220, 3, 321, 90) << "the following item is pushed";
    EXPECT_RECT(a->GetBoundsRect(), 0, 3, 101, 90);

    send(fkUp, 220, tdmRightEdge);
    const TPoint bBody = TTrackListCase::At(b, 40, 20);
    t.Press(bBody, ssShift);
    t.Drag({bBody.X - 60, 20}, ssShift);
    // A move by -60 takes b from 100 to 40. The previous item gives way by getting shorter, to 40
    // + 1 = 41, while the next one is moved.
    EXPECT_EQ(b->GetPosition().X, 40);
    EXPECT_EQ(a->GetBoundsRect().Right, 41) << "the previous item's right edge follows";
    EXPECT_EQ(c->GetPosition().X, b->GetBoundsRect().Right - 1) << "the next one too";
    t.Drag({bBody.X - 160, 20}, ssShift);
    // The mouse asks for -60, but the previous item begins at 0 and has to keep one pixel, the one
    // it shares with b.
    EXPECT_EQ(b->GetPosition().X, 0) << "a move stops at the previous item's left";
    EXPECT_EQ(a->GetBoundsRect().Right, 1);
    t.Release({bBody.X - 160, 20}, ssShift);
}

TEST(TrackList, ALockedTrackDragsOnlyWithAModifier)
{
    TTrackListCase t(10000, 0.1);
    TFrameTrack* track = t.AddTrack();
    track->SetLocked(true);
    TTrackItem* item = TTrackListCase::AddItem(track, 1000, 2000);
    const TPoint p = TTrackListCase::At(item, 50, 20);
    t.Press(p);
    t.Drag({p.X + 30, p.Y});
    t.Release({p.X + 30, p.Y});
    EXPECT_EQ(item->GetPosition().X, 100);
    // The braces make a list holding the single code 4, not four entries. Without 0 or 1 in it, no
    // drag was ever armed.
    EXPECT_EQ(t.List->Codes, Codes{4}) << "a plain press only focuses";

    t.List->Codes.clear();
    t.Press(p, ssCtrl);
    t.Drag({p.X + 30, p.Y}, ssCtrl);
    EXPECT_EQ(item->GetPosition().X, 130);
    t.Release({p.X + 30, p.Y}, ssCtrl);
    EXPECT_EQ(t.List->Codes, (Codes{0, 1, 2, 4}));
}

TEST(TrackList, HitZonesFavourTheLeftEdge)
{
    TTrackListCase t(10000, 1.0);
    TFrameTrack* track = t.AddTrack();
    TTrackItem* item = TTrackListCase::AddItem(track, 0, 4);  // 5 pixels wide
    struct TZone {
        int32_t X, Y, Zone;
    };
    // The edge zones reach beyond the item: the left one still answers at -3 but not at -4. On 5
    // pixels the zones would overlap, and the left one wins up to x 3. The item is 90 - 3 = 87
    // high, so y 87 is the first row below it.
    const TZone zones[] = {{0, 0, tdmLeftEdge}, {3, 5, tdmLeftEdge}, {4, 5, tdmRightEdge},
                           {2, -1, 0},           {2, 87, 0},         {-3, 5, tdmLeftEdge},
                           {-4, 5, 0},           {9, 5, 0}};
    for (const TZone& z : zones) {
        SCOPED_TRACE(testing::Message() << z.X << ", " << z.Y);
        EXPECT_EQ(item->HitTest(z.X, z.Y), z.Zone);
    }
    TTrackItem* wide = TTrackListCase::AddItem(track, 100, 100);
    // Only an item wide enough to leave room between its edge zones has a middle that moves it.
    EXPECT_EQ(wide->HitTest(50, 5), tdmMove);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(TrackList, ASelectedItemDrawsItsFrameBesideItself)
{
    test::TTrackListCase t(10000, 0.1);
    TFrameTrack* track = t.AddTrack();
    TTrackItem* a = test::TTrackListCase::AddItem(track, 0, 1000);     // 0 .. 101
    TTrackItem* b = test::TTrackListCase::AddItem(track, 1000, 1000);  // 100 .. 201
    ASSERT_TRUE(track->SelectionFrame);
    // Each call paints on a fresh surface and keeps only the calls that use the track's frame
    // image, so the pieces of the item itself are not counted.
    auto frameCalls = [&](TTrackItem* item) {
        test::TRecordingSurface s;
        item->Paint(&s);
        std::vector<TRect> clips;
        for (const auto& im : s.Images)
            if (im.Image == track->SelectionFrame.Get())
                clips.push_back(im.Clip);
        return clips;
    };
    EXPECT_TRUE(frameCalls(a).empty()) << "not selected: no frame";
    a->SetSelected(true);
    std::vector<TRect> sides = frameCalls(a);
    ASSERT_EQ(sides.size(), 2u) << "both sides";
    // The frame lies wholly outside the item, 11 pixels wide and ending at its left edge, so it is
    // drawn over the neighbour's area.
    EXPECT_RECT(sides[0], -11, 0, 0, a->Height());
    EXPECT_EQ(sides[1].Right - sides[1].Left, 11) << "over an unselected neighbour too";
    b->SetSelected(true);
    // Between two selected items neither draws a side, so the pair looks like one framed block.
    EXPECT_EQ(frameCalls(a).size(), 1u) << "no right side into a selected neighbour";
    sides = frameCalls(b);
    ASSERT_EQ(sides.size(), 1u) << "no left side over a selected neighbour";
    EXPECT_EQ(sides[0].Left, b->Width());
    EXPECT_EQ(sides[0].Right, b->Width() + 11);
    TRect r;
    b->GetClientRect(r);
    // The painted area grows by 12 on both sides, one more than the frame's 11, even though b
    // draws no left side here.
    EXPECT_RECT(r, -12, 0, b->Width() + 12, b->Height()) << "selected: painted beyond itself";
}

}  // namespace
}  // namespace kov
