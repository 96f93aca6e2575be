// The video segment strip on a 216-pixel editor at scale 1 (200 pixels of track, 50 ms a
// pixel): the setters' clamps, drags of each part on pushed mouse records, the disabled look
// and a segment of no length.
#include "ControlLibTestUtil.h"
#include "qxControlsCommon.h"
#include "qxFrameSegmentEditor.h"
#include "qxBitmap.h"

namespace kov {
namespace {

// Drives a TFrameSegmentEditor straight through its setters and MouseEvent, then reads its public
// fields, part rectangles and rendered pixels. Each test builds its own case, whose editor starts
// with Start 1000, End 5000, Max 10000 and Position 0; the expected numbers below rest on those
// defaults. A drag is a press and a move only, so a test that needs the drag finished sends the
// release itself. The two counters record how often the editor reported a change or the end of a
// drag.
struct TSegmentCase {
    TSegmentCase()
    {
        Editor = HandToParent(new TFrameSegmentEditor(Tree.Root->CreateChildFrame(), 216, 30), u"");
        Editor->OnChange = [this](TFrameSegmentEditor*) { ++Changes; };
        Editor->OnDragEnd = [this](TFrameSegmentEditor*) { ++DragEnds; };
    }
    void Mouse(uint8_t kind, int32_t x, int32_t y, int32_t button = 0)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = button;
        m.Pos = {x, y};
        Editor->MouseEvent(m);
    }
    // Presses the centre of part k and moves by dx (with the framework's button 0 moves).
    void Drag(int32_t part, int32_t dx)
    {
        // The rectangle is read at each call, so a second drag in the same test finds the part
        // where the first one left it.
        const TRect r = Editor->PartRect(part);
        const int32_t x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        Mouse(fkDown, x, y, fbLeft);
        Mouse(fkMove, x + dx, y);
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        // The row is cast to 32-bit pixels, so x counts pixels and not bytes. The buffer holds the
        // last Render, so a test renders before it reads.
        return reinterpret_cast<const uint32_t*>(Editor->Buffer()->Row(y))[x];
    }
    test::TFixedTree Tree;
    TFrameSegmentEditor* Editor = nullptr;
    int32_t Changes = 0, DragEnds = 0;
};

// All four fields are expected in each row, so a setter that also moved a value it should leave
// alone would fail. Apply is a plain function pointer, so its lambdas cannot capture.
struct SetterCase {
    const char* Why;
    void (*Apply)(TFrameSegmentEditor*);
    int32_t Start, End, Max, Position;
};
const SetterCase kSetters[] = {
    {"a negative start is 0", [](TFrameSegmentEditor* e) { e->SetStart(-50); }, 0, 5000, 10000, 0},
    {"a start above the end stops at the end",
     [](TFrameSegmentEditor* e) { e->SetStart(7000); }, 5000, 5000, 10000, 0},
    {"an end past Max stops at Max", [](TFrameSegmentEditor* e) { e->SetEnd(10001); }, 1000,
     10000, 10000, 0},
    {"an end below the start stops at the start",
     [](TFrameSegmentEditor* e) { e->SetEnd(200); }, 1000, 1000, 10000, 0},
    {"a range with a negative start", [](TFrameSegmentEditor* e) { e->SetRange(-10, 5, 100); }, 0,
     5, 100, 0},
    {"a range whose end is below its start",
     [](TFrameSegmentEditor* e) { e->SetRange(50, 10, 100); }, 50, 50, 100, 0},
    {"a position past Max", [](TFrameSegmentEditor* e) { e->SetPosition(20000); }, 1000, 5000,
     10000, 10000},
    {"a negative position", [](TFrameSegmentEditor* e) { e->SetPosition(-1); }, 1000, 5000, 10000,
     0},
};

TEST(SegmentEditor, SettersClampToTheTrackAndEachOther)
{
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.Why);
        // A new editor for each row keeps one setter's result from becoming the next row's
        // starting state.
        TSegmentCase t;
        c.Apply(t.Editor);
        EXPECT_EQ(t.Editor->Start, c.Start);
        EXPECT_EQ(t.Editor->End, c.End);
        EXPECT_EQ(t.Editor->Max, c.Max);
        EXPECT_EQ(t.Editor->Position, c.Position);
    }
}

TEST(SegmentEditor, BarDraggedToTheFarRightKeepsItsLength)
{
    TSegmentCase t;
    // 1000 pixels would be 50000 ms. The bar is 4000 ms long, so its start can go no further than
    // 10000 - 4000 = 6000, and the position goes along with the start.
    t.Drag(spSegment, 1000);
    EXPECT_EQ(t.Editor->Start, 6000);
    EXPECT_EQ(t.Editor->End, 10000);
    EXPECT_EQ(t.Editor->Position, 6000);
    // The release lies far from the bar; it still ends the drag, and the whole gesture counts as
    // one change.
    t.Mouse(fkUp, 0, 0, fbLeft);
    EXPECT_EQ(t.Changes, 1);
    EXPECT_EQ(t.DragEnds, 1);
    EXPECT_EQ(t.Editor->DragPart, spNone);
}

// Position is part of the expectation because dragging a handle takes it along to that edge, while
// dragging the marker leaves Start and End as they were.
struct GrabCase {
    int32_t Part;
    int32_t Dx;
    int32_t Start, End, Position;
    const char* Why;
};
constexpr GrabCase kGrabs[] = {
    {spStartHandle, 0, 1000, 5000, 1000, "the start stays under a handle pressed and not moved"},
    {spStartHandle, 10, 1500, 5000, 1500, "ten pixels right move the start by 500 ms"},
    {spEndHandle, 0, 1000, 5000, 5000, "the end stays under a handle pressed and not moved"},
    {spEndHandle, -20, 1000, 4000, 4000, "twenty pixels left move the end by 1000 ms"},
    {spMarker, 0, 1000, 5000, 0, "the marker stays under the pointer"},
    {spMarker, 40, 1000, 5000, 2000, "the marker follows the pointer"},
};

TEST(SegmentEditor, DraggedPartsStayUnderTheGrabPoint)
{
    for (const GrabCase& c : kGrabs) {
        SCOPED_TRACE(c.Why);
        TSegmentCase t;
        t.Drag(c.Part, c.Dx);
        // The drag is still open here, as no release was sent.
        EXPECT_EQ(t.Editor->DragPart, c.Part);
        EXPECT_EQ(t.Editor->Start, c.Start);
        EXPECT_EQ(t.Editor->End, c.End);
        EXPECT_EQ(t.Editor->Position, c.Position);
    }
}

TEST(SegmentEditor, LeftButtonMoveRecordEndsTheDrag)
{
    TSegmentCase t;
    t.Drag(spEndHandle, 10);
    // Moves inside a drag carry button 0, so this one with the left button stands for a lost
    // release. Its x of 150 is not applied: End keeps the 5000 + 10 * 50 = 5500 of the move
    // before.
    t.Mouse(fkMove, 150, 15, fbLeft);
    EXPECT_EQ(t.Editor->DragPart, spNone);
    EXPECT_EQ(t.DragEnds, 1);
    EXPECT_EQ(t.Editor->End, 5500);
}

TEST(SegmentEditor, DisabledEditorDrawsOnlyTheTrackAndIgnoresTheMouse)
{
    TSegmentCase t;
    t.Editor->Render();
    const TRect seg = t.Editor->PartRect(spSegment);
    const TRect track = t.Editor->PartRect(spTrack);
    const TRect marker = t.Editor->PartRect(spMarker);
    const int32_t midY = (seg.Top + seg.Bottom) / 2;
    const uint32_t enabledBar = t.Pixel((seg.Left + seg.Right) / 2, midY);
    // End is at the middle of the track, so a pixel near the track's right end shows the track
    // without the bar.
    const uint32_t trackOnly = t.Pixel(track.Right - 2, midY);
    EXPECT_NE(enabledBar, trackOnly);
    EXPECT_NE(t.Pixel(marker.Left + 6, 1), t.Editor->BackColor);

    t.Editor->SetEnabled(false);
    t.Editor->Render();
    // The points measured while enabled are read again, and the bar's centre must now match the
    // bare track.
    EXPECT_EQ(t.Pixel((seg.Left + seg.Right) / 2, midY), trackOnly);
    EXPECT_EQ(t.Pixel(marker.Left + 6, 1), t.Editor->BackColor);
    const TRect h = t.Editor->PartRect(spStartHandle);
    EXPECT_EQ(t.Pixel(h.Right - 1, h.Bottom - 1), t.Editor->BackColor);

    // On an enabled editor 50 pixels would move the start to 3500.
    t.Drag(spSegment, 50);
    EXPECT_EQ(t.Editor->DragPart, spNone);
    EXPECT_EQ(t.Editor->Start, 1000);
    EXPECT_EQ(t.Changes, 0);
}

TEST(SegmentEditor, EqualStartAndEndLeaveBothHandlesGrabbable)
{
    TSegmentCase t;
    t.Editor->SetRange(3000, 3000, 10000);
    const TRect seg = t.Editor->PartRect(spSegment);
    EXPECT_EQ(seg.Left, seg.Right);
    t.Mouse(fkDown, seg.Left, (seg.Top + seg.Bottom) / 2, fbLeft);
    EXPECT_EQ(t.Editor->DragPart, spNone) << "a bar of no width cannot be grabbed";
    // The handles are dragged away from each other, so neither runs into the clamp against the
    // other edge: 10 pixels give 3000 - 500 and then 3000 + 500.
    t.Drag(spStartHandle, -10);
    EXPECT_EQ(t.Editor->Start, 2500);
    // Without this release the first drag would still be open when the end handle is pressed.
    t.Mouse(fkUp, 0, 0, fbLeft);
    t.Drag(spEndHandle, 10);
    EXPECT_EQ(t.Editor->End, 3500);
}

}  // namespace
}  // namespace kov
