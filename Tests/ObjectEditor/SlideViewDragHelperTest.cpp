// The slide view's object gestures through TSlideViewDragDropHelper on a fixture slide (no GPU):
// hits, move (Shift keeps an axis, Alt the depth), resize by each handle (with Shift against
// the opposite one), the 2 % and 0.5 % limits, rotate, tilt, centre move, nudge, the keyframe
// the gesture changes (nothing between keyframes; the first or last outside them), and the
// rubber band by outline with "TranspForClick" objects left out.
#include "qxKovSlideViewDragdrop.h"

#include "ControlLibTestUtil.h"
#include "SlideTestSupport.h"
#include "qxControlsCommon.h"
#include "qxKovObjectProps.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qyExceptions.h"
#include <array>
#include <cmath>

namespace kov::test {
namespace {

// Position, scale, angle and centre keyed.
constexpr int32_t kDragGroups = (1 << kgPos) | (1 << kgScale) | (1 << kgAngle) | (1 << kgCenter);

// The guid is given without braces, which are added here, so "A" is later found as "{A}". Each
// piece of keys and frames must end with its own newline, since nothing is put between the parts.
// The keys follow the defaults: the rubber band test adds a second Size line and gets a 400-pixel
// box from it.
std::string DragBox(const char* guid, std::string_view keys, std::string_view frames)
{
    return std::string("object Box:Box\nGUID={") + guid + "}\nFitMode=None\nSize=100,100\n" +
           std::string(keys) + std::string(frames) + "end\n";
}

// A view at scale 1 over an 800 x 600 slide: slide pixels are view pixels moved by the margin.
struct TDragWorld {
    // Members are destroyed from the last to the first, so Drag is released while the slide world
    // and the control tree that took the view still exist. View and Slide are plain pointers that
    // release nothing.
    TFixedTree Ui{96};
    TSlideWorld World;
    TSlideView3D* View = nullptr;
    TKovSlide* Slide = nullptr;
    TRef<TSlideViewDragDropHelper> Drag;

    explicit TDragWorld(const std::string& objects)
    {
        Ui.Root->SetSize(900, 700);
        View = HandToParent(new TSlideView3D(Ui.Root.Get()), u"");
        // The view is 32 pixels larger than the slide each way, which makes the fit scale exactly
        // 1: 832 / (800 + 32) and 632 / (600 + 32). The slide's corner then lies 16 pixels in from
        // the view's corner, and distances in the tests are the same in slide and view pixels.
        View->SetBoundsRect({0, 0, 832, 632});
        World.Host->ScreenSize = {800, 600};
        View->SetScreenSize(800, 600);
        Slide = World.LoadObjects(objects);
        Slide->UpdateAndPlace(0, false, true);
        View->SetSlideObject(Slide);
        View->SetTime(0);
        Drag = New<TSlideViewDragDropHelper>(View);
    }
    TKovObject* O(const char* guid)
    {
        return View->FindObjectByGUID(Bytes(std::string("{") + guid + "}"));
    }
    // The guid must name a loaded object, because the lookup result is used without a check. The
    // index counts the object's keyframes from 0.
    TKovKeyFrame* K(const char* guid, int32_t i) { return O(guid)->Props->KeyFrames.Get(i); }
    // A slide point in view pixels.
    TPointF V(TPointF slide) const { return View->SlideToView({slide.X, slide.Y, 0}); }
    // Reads the object's current matrix at each call, so the same expression before and after a
    // gesture shows how far the pivot moved. The result is in slide pixels and goes through V
    // before it is handed to the helper.
    TPointF Pivot(const char* guid) { return ProjectPoint(O(guid)->Matrix.Origin, Cam()); }
    TVec3F Cam() const { return Slide->GetCameraPoint(); }
    // The corners run clockwise in slide pixels: 0 top left, 1 top right, 2 bottom right, 3 bottom
    // left. The resize rows name the corner that must stay by these numbers.
    std::array<TPointF, 4> Corners(const char* guid)
    {
        TPointF c[4];
        O(guid)->GetScreenCorners(c, 0);
        return {c[0], c[1], c[2], c[3]};
    }
    // Begins at slide point a, drags to b (slide points), ends.
    bool Gesture(int32_t mode, TPointF a, TPointF b, bool shift = false, bool alt = false)
    {
        // Both points are mapped before the drag starts, so nothing the gesture changes can shift
        // its own end point. The whole way is covered by one DragTo, and a refused BeginDrag
        // returns before DragTo and EndDrag.
        const TPointF va = V(a), vb = V(b);
        if (!Drag->BeginDrag(mode, va.X, va.Y))
            return false;
        Drag->DragTo(vb.X, vb.Y, shift, alt);
        Drag->EndDrag();
        return true;
    }
};

// At view time 0 the first keyframe is the one to change, and the second, at 2000, is the witness
// that must keep its values.
std::string TwoKeys(const char* first = "Position=0,0", const char* second = "Position=0,0")
{
    return Key(0, kDragGroups, first) + Key(2000, kDragGroups, second);
}

TEST(SlideViewDragHelper, HitsPivotHandlesInsideAndRotationZone)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    ASSERT_EQ(w.Drag->CurrentObject(), w.O("A"));
    const TPointF c = w.Pivot("A");
    const auto k = w.Corners("A");
    struct Row {
        TPointF At;
        int32_t Mode, Handle;
        const char* Why;
    };
    // The box reaches 50 pixels from its pivot on each side. The first point is about 5.7 pixels
    // from the pivot (4 each way), just inside the limit of 6. The point 15 pixels out from the
    // corner each way, about 21 in all, still rotates, while 60 each way hits nothing. Handles
    // count clockwise from the top middle, so 1 is the top right corner and 6 the left middle.
    const Row rows[] = {
        {{c.X + 4, c.Y - 4}, kdmCentre, -1, "within 6 slide pixels of the pivot"},
        {{k[1].X, k[1].Y}, kdmResize, 1, "top right corner"},
        {{(k[0].X + k[3].X) / 2, c.Y}, kdmResize, 6, "left middle"},
        {{c.X + 20, c.Y + 20}, kdmMove, -1, "inside"},
        {{k[2].X + 15, k[2].Y + 15}, kdmRotate, 3, "outside, near the bottom right corner"},
        {{k[2].X + 60, k[2].Y + 60}, kdmNone, -1, "far away"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        int32_t handle = -2;
        const TPointF v = w.V(r.At);
        EXPECT_EQ(w.Drag->HitTest(v.X, v.Y, handle), r.Mode);
        // Only resize and rotate rows compare the handle; the -1 in the other rows is not checked.
        if (r.Mode == kdmResize || r.Mode == kdmRotate) {
            EXPECT_EQ(handle, r.Handle);
        }
    }
    // The cursor numbers go clockwise in steps of 45 degrees from straight up, so 2 points right
    // and 3 down right. With true the direction is taken from the pivot to the handle, with false
    // from the outline itself. Handle 8 is past the last one and gives -1.
    EXPECT_EQ(w.Drag->GetHandleCursor(0, true), 0) << "straight up from the pivot";
    EXPECT_EQ(w.Drag->GetHandleCursor(3, true), 3) << "45 degrees down right";
    EXPECT_EQ(w.Drag->GetHandleCursor(0, false), 0) << "the top side's normal points up";
    EXPECT_EQ(w.Drag->GetHandleCursor(2, false), 2);
    EXPECT_EQ(w.Drag->GetHandleCursor(3, false), 3) << "bottom right bisector";
    EXPECT_EQ(w.Drag->GetHandleCursor(8, false), -1);
}

TEST(SlideViewDragHelper, MoveKeepsTheGrabPointUnderTheMouse)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    const TPointF c = w.Pivot("A");
    // The grab point lies 10 pixels off the pivot each way, and the mouse goes 40 right and 20
    // down. A move that put the pivot under the mouse would end at 50 and 30 instead.
    ASSERT_TRUE(w.Gesture(kdmMove, {c.X + 10, c.Y + 10}, {c.X + 50, c.Y + 30}));
    EXPECT_NEAR(w.Pivot("A").X, c.X + 40, 0.01);
    EXPECT_NEAR(w.Pivot("A").Y, c.Y + 20, 0.01);
    // Starts at 1 so that the 0 expected below has to come from the keyframe and not from the
    // variable's first value.
    float second = 1;
    TKovKeyFrame::GetParam(w.K("A", 1), kpPosX, second);
    EXPECT_EQ(second, 0) << "only the keyframe at the view time";
    // Shift: the smaller movement's axis keeps its start.
    const TPointF d = w.Pivot("A");
    // The mouse goes 30 across and 5 down, so y is the axis that is held and the pivot ends at
    // exactly d.Y.
    ASSERT_TRUE(w.Gesture(kdmMove, d, {d.X + 30, d.Y + 5}, true));
    EXPECT_NEAR(w.Pivot("A").X, d.X + 30, 0.01);
    EXPECT_NEAR(w.Pivot("A").Y, d.Y, 0.01);
    // Alt: the depth follows the vertical movement, x and y stay.
    const float z0 = w.K("A", 0)->StoredParam(kpPosZ);
    // The pivot is now 30 pixels right of d, but d is still inside the box. The 30 pixels across
    // must have no effect: the stored x has to agree with the position computed back from the
    // matrix origin.
    ASSERT_TRUE(w.Gesture(kdmMove, d, {d.X + 30, d.Y + 40}, false, true));
    EXPECT_NE(w.K("A", 0)->StoredParam(kpPosZ), z0);
    EXPECT_NEAR(w.K("A", 0)->StoredParam(kpPosX), w.O("A")->PointToPosition(
                                                       w.O("A")->Matrix.Origin).X, 1e-3);
}

TEST(SlideViewDragHelper, GesturesChangeOnlyTheKeyframeAtTheViewTime)
{
    TDragWorld w(DragBox("A", "", Key(500, kDragGroups, "Position=0,0") +
                                      Key(1500, kDragGroups, "Position=0,0")));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    struct Row {
        double Time;
        int32_t Changed;  // keyframe index, -1: none
        const char* Why;
    };
    // The keyframes lie at 500 and 1500, so each row puts the view time in a different place
    // relative to them. 1500.4 counts as 1500 and therefore as on the last keyframe, not after it.
    const Row rows[] = {
        {1000, -1, "between the keyframes: nothing"},
        {0, 0, "before the first: the first"},
        {1800, 1, "after the last: the last"},
        {1500.4, 1, "on the last, rounded"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // Both positions go back to 0 before SetTime, so the next gesture starts from the same
        // place in each row and a stored x other than 0 can only come from that gesture.
        w.K("A", 0)->SetParam(kpPosX, 0);
        w.K("A", 1)->SetParam(kpPosX, 0);
        w.View->SetTime(r.Time);
        const TPointF c = w.Pivot("A");
        EXPECT_EQ(w.Gesture(kdmMove, c, {c.X + 20, c.Y}), r.Changed >= 0);
        // Checks both keyframes, so changing the wrong one fails as surely as changing none. With
        // Changed at -1 both must still be 0.
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(w.K("A", i)->StoredParam(kpPosX) != 0, i == r.Changed) << i;
        if (r.Changed < 0) {
            int32_t h = 0;
            EXPECT_EQ(w.Drag->GetHandleCursor(2, false), -1);
            EXPECT_FALSE(w.Drag->BeginDrag(kdmResize, w.V(c).X, w.V(c).Y));
            EXPECT_EQ(w.Drag->HitTest(w.V(c).X, w.V(c).Y, h), kdmCentre) << "hits still answer";
        }
    }
}

TEST(SlideViewDragHelper, ResizeByEachHandle)
{
    struct Row {
        int32_t Handle;
        float Dx, Dy;
        bool Shift;
        float ScaleX, ScaleY;
        int32_t StillCorner;  // the corner that must stay with Shift, -1: the pivot stays
        const char* Why;
    };
    // Without Shift the factor is measured from the pivot, 50 pixels from each side: 50 more gives
    // 100 / 50, scale 200, and 25 more gives 150. With Shift it is measured from the opposite
    // side, 100 pixels away, so the same 50 gives only 150 / 100. On the corner the factors with
    // Shift are 1.5 and 1.1, and the larger one is used for both axes.
    const Row rows[] = {
        {2, 50, 0, false, 200, 200, -1, "right side: both by its factor"},
        {4, 0, 25, false, 150, 150, -1, "bottom side"},
        {3, 50, 10, false, 200, 200, -1, "corner: the larger factor"},
        {7, -25, -25, false, 150, 150, -1, "top left corner outward"},
        {2, 50, 0, true, 150, 100, 0, "Shift right side: one axis, the left side stays"},
        {6, -50, 0, true, 150, 100, 1, "Shift left side: the right side stays"},
        {0, 0, -100, true, 100, 200, 3, "Shift top side: the bottom stays"},
        {3, 50, 10, true, 150, 150, 0, "Shift corner: the aspect kept, the opposite corner stays"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TDragWorld w(DragBox("A", "", TwoKeys()));
        w.Drag->SetCurrentObject(w.O("A")->Props);
        const TPointF c = w.Pivot("A");
        const auto before = w.Corners("A");
        TPointF outline[8];
        // The outline numbers its points differently from the handles: the right middle is handle
        // 2 but outline point 5. HandlePointIndex translates, and the hit test below confirms that
        // the point belongs to the handle meant.
        ObjectOutline(w.O("A"), 0, false, outline);
        const TPointF h = outline[HandlePointIndex(r.Handle)];
        int32_t hit = -1;
        ASSERT_EQ(w.Drag->HitTest(w.V(h).X, w.V(h).Y, hit), kdmResize);
        ASSERT_EQ(hit, r.Handle);
        ASSERT_TRUE(w.Gesture(kdmResize, h, {h.X + r.Dx, h.Y + r.Dy}, r.Shift));
        EXPECT_NEAR(w.K("A", 0)->StoredParam(kpScaleX), r.ScaleX, 0.05);
        EXPECT_NEAR(w.K("A", 0)->StoredParam(kpScaleY), r.ScaleY, 0.05);
        EXPECT_NEAR(w.K("A", 0)->StoredParam(kpCenterX), 0, 1e-4) << "the centre comes back";
        const auto after = w.Corners("A");
        if (r.StillCorner < 0) {
            EXPECT_NEAR(w.Pivot("A").X, c.X, 0.01);
            EXPECT_NEAR(w.Pivot("A").Y, c.Y, 0.01);
        } else {
            EXPECT_NEAR(after[r.StillCorner].X, before[r.StillCorner].X, 0.05);
            EXPECT_NEAR(after[r.StillCorner].Y, before[r.StillCorner].Y, 0.05);
        }
    }
}

TEST(SlideViewDragHelper, ResizeKeepsTwoPercentAndSkipsHalfAPercent)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    const TPointF c = w.Pivot("A");
    // The right handle dragged past the centre: 2 % of the start distance, scale 2.
    ASSERT_TRUE(w.Gesture(kdmResize, {c.X + 50, c.Y}, {c.X - 30, c.Y}));
    EXPECT_NEAR(w.K("A", 0)->StoredParam(kpScaleX), 2, 1e-3);
    // From scale 20 the floor gives 0.4: not written.
    w.K("A", 0)->SetParam(kpScaleX, 20);
    w.K("A", 0)->SetParam(kpScaleY, 20);
    // The scale was written straight into the keyframe, so the time is set again before the pivot
    // is read. The box is now 20 pixels wide, which puts its right handle 10 pixels from the
    // pivot. The gesture itself still begins and ends normally; only the write is left out.
    w.View->SetTime(0);
    const TPointF h = w.Pivot("A");
    ASSERT_TRUE(w.Gesture(kdmResize, {h.X + 10, h.Y}, {h.X - 30, h.Y}));
    EXPECT_NEAR(w.K("A", 0)->StoredParam(kpScaleX), 20, 1e-3);
}

TEST(SlideViewDragHelper, RotateFollowsTheMouseAroundThePivotAndShiftTilts)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    const TPointF c = w.Pivot("A");
    // From beyond the right middle to below the pivot: a quarter turn clockwise on screen.
    ASSERT_TRUE(w.Gesture(kdmRotate, {c.X + 60, c.Y}, {c.X, c.Y + 60}));
    // The sign of the stored angle is left open here. The outline below settles the direction: a
    // turn the other way would put the right middle above the pivot.
    EXPECT_NEAR(std::fabs(w.K("A", 0)->StoredParam(kpAngle)), 90, 0.01);
    TPointF outline[8];
    ObjectOutline(w.O("A"), 0, false, outline);
    EXPECT_NEAR(outline[5].X, c.X, 0.1) << "the right middle went under the pivot";
    EXPECT_NEAR(outline[5].Y, c.Y + 50, 0.1);
    // Shift on the top middle's zone tilts about x only.
    w.K("A", 0)->SetParam(kpAngle, 0);
    w.View->SetTime(0);
    // The mouse moves only vertically, so the tilt about y and the flat angle must stay exactly 0,
    // not just close to it.
    ASSERT_TRUE(w.Gesture(kdmRotate, {c.X, c.Y - 60}, {c.X, c.Y - 40}, true));
    EXPECT_NE(w.K("A", 0)->StoredParam(kpAngleX), 0);
    EXPECT_EQ(w.K("A", 0)->StoredParam(kpAngleY), 0);
    EXPECT_EQ(w.K("A", 0)->StoredParam(kpAngle), 0);
}

TEST(SlideViewDragHelper, CentreMoveKeepsTheObjectInPlace)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    const TPointF c = w.Pivot("A");
    const auto before = w.Corners("A");
    int32_t h = 0;
    ASSERT_EQ(w.Drag->HitTest(w.V(c).X, w.V(c).Y, h), kdmCentre);
    // The centre is stored in percent of half the size, so 30 and 20 pixels on a half of 50 become
    // 60 and 40. The corners must not move, so the position has to take up what the new centre
    // would shift.
    ASSERT_TRUE(w.Gesture(kdmCentre, c, {c.X + 30, c.Y + 20}));
    EXPECT_NEAR(w.Pivot("A").X, c.X + 30, 0.05);
    EXPECT_NEAR(w.Pivot("A").Y, c.Y + 20, 0.05);
    EXPECT_NEAR(w.K("A", 0)->StoredParam(kpCenterX), 60, 0.05) << "30 of a 50-pixel half";
    EXPECT_NEAR(w.K("A", 0)->StoredParam(kpCenterY), 40, 0.05);
    const auto after = w.Corners("A");
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].X, before[i].X, 0.05) << i;
        EXPECT_NEAR(after[i].Y, before[i].Y, 0.05) << i;
    }
}

TEST(SlideViewDragHelper, NudgeMovesAtTheViewTimeOnly)
{
    TDragWorld w(DragBox("A", "TreeNode=3\n", TwoKeys()) +
                 DragBox("B", "", Key(500, kDragGroups, "") + Key(1500, kDragGroups, "")));
    w.View->SetTime(0);
    w.O("B")->Props->SetSelected(true);
    w.Drag->CollectSelection();
    // A is collected because of its TreeNode=3 and B because of SetSelected. No current object is
    // set, as a nudge works on the collected list.
    ASSERT_EQ(w.Drag->Objects.size(), 2u);
    w.View->SetTime(1000);  // A's keyframes at 0 and 2000: none; B's at 500 and 1500: none
    EXPECT_FALSE(w.Drag->NudgeSelected(5, -3));
    w.View->SetTime(0);
    const TPointF a = w.Pivot("A");
    // At time 0 A stands on its first keyframe, so the nudge has something to change. A's second
    // keyframe must keep its 0.
    EXPECT_TRUE(w.Drag->NudgeSelected(5, -3));
    EXPECT_NEAR(w.Pivot("A").X, a.X + 5, 0.01);
    EXPECT_NEAR(w.Pivot("A").Y, a.Y - 3, 0.01);
    EXPECT_EQ(w.K("A", 1)->StoredParam(kpPosX), 0);
    EXPECT_FALSE(w.Drag->NudgeSelected(0, 0)) << "nothing changed";
}

TEST(SlideViewDragHelper, RubberBandMeetsOutlinesNotTheInside)
{
    TDragWorld w(DragBox("Big", "Size=400,400\n", TwoKeys()) +
                 DragBox("Ghost", "TranspForClick=1\n", TwoKeys()));
    const TPointF c = w.Pivot("Big");
    struct Row {
        TPointF A, B;
        const char* Expect;
        const char* Why;
    };
    // Big's sides lie 200 pixels from the centre. A band reaching 20 pixels each way touches none
    // of them, while one from 150 to 260 crosses the right side at 200. The last band holds both
    // outlines whole, so only the key keeps Ghost out.
    const Row rows[] = {
        {{c.X - 20, c.Y - 20}, {c.X + 20, c.Y + 20}, "", "inside the big one only"},
        {{c.X + 150, c.Y - 20}, {c.X + 260, c.Y + 20}, "{Big}", "crossing its right side"},
        {{-50, -50}, {900, 700}, "{Big}", "around everything: the ghost is never picked"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        std::vector<TKovObjectProps*> list;
        w.Drag->SelectInRect(w.V(r.A), w.V(r.B), list);
        // Joining the GUIDs checks the whole list at once: an extra, missing or repeated object
        // changes the text.
        std::string got;
        for (TKovObjectProps* p : list)
            got += Std(p->GUID);
        EXPECT_EQ(got, r.Expect);
    }
}

TEST(SlideViewDragHelper, NoObjectOrNoViewMeansNothing)
{
    TDragWorld w(DragBox("A", "", TwoKeys()));
    // Starts at 5 to show that HitTest sets the handle to -1 even when there is no object to test.
    int32_t h = 5;
    EXPECT_EQ(w.Drag->HitTest(10, 10, h), kdmNone);
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(w.Drag->BeginDrag(kdmMove, 10, 10));
    EXPECT_FALSE(w.Drag->NudgeSelected(1, 1));
    w.Drag->SetCurrentObject(w.O("A")->Props);
    // An object is set by now, so this refusal comes from the mode alone.
    EXPECT_FALSE(w.Drag->BeginDrag(kdmNone, 10, 10));
    EXPECT_THROW(New<TSlideViewDragDropHelper>(nullptr), EAssertionFailed);
}

}  // namespace
}  // namespace kov::test
