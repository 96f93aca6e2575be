// The slide view's mouse on a real editor window without a display: clicks select, Ctrl
// toggles, a resize handle of the selection wins over what lies on top, presses beside the
// selection with IgnoreNonSelected, a right press cancelling a drag, a lost release, Shift on
// the centre point and the cursors of each zone.
#include "qxKovObjectEditor.h"

#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxDrawFrames.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "ObjectsTestSupport.h"
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// B a box; C a larger box over it (later in the list: drawn on top of B); D a small box
// to the right of both.
constexpr std::string_view kMouseSlides =
    "[Main]\nopt_scr_width=320\nopt_scr_height=240\n"
    "[Slide1]\nobject Container:Root\n"
    "  object B:Box\n  GUID={B}\n  FitMode=None\n  Size=100,100\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  Position=0,0\n  end\n  end\n"
    "  object C:Box\n  GUID={C}\n  FitMode=None\n  Size=100,100\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  Position=0,0\n  ScaleX=150\n"
    "  ScaleY=150\n  end\n  end\n"
    "  object D:Box\n  GUID={D}\n  FitMode=None\n  Size=30,30\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  Position=90,0\n  end\n  end\n"
    "end\n"
    "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n";

// Each test builds its own world, so selection, drag state and undo states start fresh. Members
// are destroyed in reverse order of declaration: Project gives up its reference first, then the Ui
// tree goes, and Env goes last. Undo, Frame and Editor are plain pointers that delete nothing
// here.
struct TMouseWorld {
    TProgramEnv Env;
    TFixedTree Ui;
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    TKovObjectEditorFrame* Frame = nullptr;
    TKovObjectEditor* Editor = nullptr;

    // The order matters: the slide text is loaded before the undo object is made, SaveState
    // records that text as the starting state, and Posted runs the deferred update before
    // SetSlide, so the slide reaches a ready frame.
    TMouseWorld()
    {
        EXPECT_TRUE(LoadIniText(Project->Document(), kMouseSlides));
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
        Ui.Root->SetSize(900, 700);
        Frame = new TKovObjectEditorFrame(Ui.Root.Get(), 3, true);
        Free(Frame);
        Frame->Start(true, false);
        Editor = Frame->Editor;
        Frame->Posted(nullptr, 0, nullptr);
        EXPECT_TRUE(Frame->SetSlide(Project.Get(), 0));
    }
    TKovObjectProps* Props(const char* guid)
    {
        return Editor->SlideView->FindPropsByGUID(Bytes(guid));
    }
    // A point of the object's box in view pixels: (fx, fy) from its top left (0) to its bottom
    // right (1).
    TPoint At(const char* guid, float fx, float fy)
    {
        TKovObject* o = Editor->SlideView->FindObjectByGUID(Bytes(guid));
        EXPECT_NE(o, nullptr);
        // Corners 0 and 2 are opposite ones. Interpolating X and Y separately between them is
        // exact for an unrotated box, which the boxes of this slide are: (0.5, 0.5) gives the
        // centre, (1, 1) the bottom right corner.
        TPointF c[4];
        o->GetScreenCorners(c, 0);
        const TPointF p = Editor->SlideView->SlideToView(
            {c[0].X + (c[2].X - c[0].X) * fx, c[0].Y + (c[2].Y - c[0].Y) * fy, 0});
        // Mouse positions are whole pixels, so the point is rounded to the nearest one rather than
        // cut off, which could move it to the far side of an edge.
        return {int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))};
    }
    // Selects through the objects tree, as opposed to a click in the view. The list's Change call
    // passes the new selection on, so both steps are needed before a test presses the mouse.
    void Select(std::vector<TKovObjectProps*> list)
    {
        Editor->ObjectsTree->SelectProps(list);
        Editor->ObjectsTree->List->Change(nullptr);
    }
    std::vector<UnicodeString> Selected()
    {
        std::vector<UnicodeString> guids;
        for (TKovObjectProps* p : Editor->GetSelectedProps())
            guids.push_back(p->GUID.ToUnicode());
        // Sorted so that a comparison with an expected list does not depend on the order in which
        // the objects were selected.
        std::sort(guids.begin(), guids.end());
        return guids;
    }
    // Sends one event straight to the editor and returns it, since SlideMouse fills in the cursor
    // that some tests check. With the default button a move counts as a drag with the left button
    // held; passing 0 as the button makes it a plain hover.
    TMouseEx Mouse(uint8_t kind, TPoint at, int32_t button = fbLeft, TShiftState mods = 0)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : button;
        m.Shift = mods;
        if (kind == fkMove && button == fbLeft)
            m.Shift |= ssLeft;
        m.Pos = at;
        m.ScreenPos = at;
        Editor->SlideMouse(m);
        return m;
    }
    // Reads the keyframe from the project's document and not from the editor's objects, so it
    // shows what has really been written. The range name to name + 1 takes a single character, so
    // this works for the one-letter objects of this slide. A missing value reads as empty text.
    UnicodeString KeyPosition(const char* name)
    {
        TIniObject* root = Project->Slides->GetItem(0)->GetSection()->FindObject(u"Container");
        return TIniList::ReadString(root->FindObject(UnicodeString(name, name + 1))
                                        ->FindObject(u"KeyPoint"),
                                    u"Position", u"");
    }
};

// The rule is a plain function of zone, type and modifiers, so no window is needed. The centre
// survives only for Shift alone on a type that has a centre point; otherwise it turns into the
// body.
TEST(ObjectEditorMouse, ZonesFollowTheObjectTypeAndShift)
{
    using E = TKovObjectEditor;
    struct {
        int32_t Zone;
        uint8_t Type;
        TShiftState Mods;
        int32_t Expected;
        const char* Why;
    } const cases[] = {
        {E::kdzCentre, kotImage, ssShift, E::kdzCentre, "Shift alone on the centre point"},
        {E::kdzCentre, kotImage, 0, E::kdzBody, "without Shift the centre moves the object"},
        {E::kdzCentre, kotImage, ssShift | ssCtrl, E::kdzBody, "Shift with Ctrl is not alone"},
        {E::kdzCentre, kotAudio, ssShift, E::kdzBody, "audio has no centre point to grab"},
        {E::kdzRotate, kotAudio, 0, E::kdzNone, "audio does not rotate"},
        {E::kdzRotate, kotBox, 0, E::kdzRotate, "a box does"},
        {E::kdzResize, kotAudio, 0, E::kdzResize, "handles stay handles"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorGestureZone(c.Zone, c.Type, c.Mods), c.Expected) << c.Why;
}

TEST(ObjectEditorMouse, AClickSelectsAloneAndCtrlTogglesWithoutAGesture)
{
    TMouseWorld w;
    const int32_t states = w.Undo->GetCurrentState();
    // C is B's size at 150 percent around the same position, so B covers roughly 0.17 to 0.83 of
    // C's width. The point at 0.3 therefore lies over both boxes, and C is expected because it is
    // drawn on top.
    const TPoint inC = w.At("{C}", 0.3f, 0.3f);
    w.Mouse(fkDown, inC);
    w.Mouse(fkUp, inC);
    EXPECT_EQ(w.Selected(), (std::vector<UnicodeString>{u"{C}"}));
    EXPECT_EQ(w.Editor->DragState, TKovObjectEditor::kdsIdle);
    EXPECT_EQ(w.Undo->GetCurrentState(), states) << "a click changes nothing";
    // Ctrl toggles the object under the point off again, and starts nothing.
    w.Mouse(fkDown, inC, fbLeft, ssCtrl);
    EXPECT_EQ(w.Editor->DragState, TKovObjectEditor::kdsIdle);
    EXPECT_TRUE(w.Selected().empty());
    w.Mouse(fkUp, inC, fbLeft, ssCtrl);
    // The same Ctrl press on the now unselected C must select it again, which shows a toggle and
    // not just a removal.
    w.Mouse(fkDown, inC, fbLeft, ssCtrl);
    EXPECT_EQ(w.Selected(), (std::vector<UnicodeString>{u"{C}"}));
}

TEST(ObjectEditorMouse, AResizeHandleOfTheSelectionWinsOverAnObjectOnTop)
{
    TMouseWorld w;
    w.Select({w.Props("{B}")});
    const TPoint handle = w.At("{B}", 1, 1);  // bottom right corner, inside C
    // Proves that the plain hit test would choose C here. Without this check the test could pass
    // merely because nothing lay over B's corner.
    ASSERT_EQ(w.Editor->SlideView->ObjectAt(float(handle.X), float(handle.Y)), w.Props("{C}"));
    const TMouseEx m = w.Mouse(fkDown, handle);
    EXPECT_EQ(w.Editor->DragZone, TKovObjectEditor::kdzResize);
    EXPECT_EQ(w.Selected(), (std::vector<UnicodeString>{u"{B}"})) << "B keeps the selection";
    EXPECT_TRUE(m.Cursor == 1 || m.Cursor == 2 || m.Cursor == 6 || m.Cursor == 7)
        << "a resize cursor: " << m.Cursor;
    // Dragging the bottom right handle outwards by 20 pixels on both axes must change the scale.
    // B's keyframe has no ScaleX in the slide text, so the fallback of 100 below makes the check
    // fail if the drag wrote nothing.
    w.Mouse(fkMove, {handle.X + 20, handle.Y + 20});
    w.Mouse(fkUp, {handle.X + 20, handle.Y + 20});
    TIniObject* root = w.Project->Slides->GetItem(0)->GetSection()->FindObject(u"Container");
    EXPECT_NE(TIniList::ReadString(root->FindObject(u"B")->FindObject(u"KeyPoint"), u"ScaleX",
                                   u"100"),
              u"100")
        << "B was resized";
}

TEST(ObjectEditorMouse, WithIgnoreNonSelectedAPressBesideTheSelectionOnlyClearsIt)
{
    TMouseWorld w;
    w.Editor->IgnoreNonSelected = true;
    w.Select({w.Props("{B}")});
    const TPoint onD = w.At("{D}", 0.5f, 0.5f);  // D lies away from B
    // Makes sure D really lies under the press, so that an empty selection afterwards comes from
    // the option and not from a miss.
    ASSERT_EQ(w.Editor->SlideView->ObjectAt(float(onD.X), float(onD.Y)), w.Props("{D}"));
    w.Mouse(fkDown, onD);

    EXPECT_TRUE(w.Selected().empty());
    EXPECT_EQ(w.Editor->DragState, TKovObjectEditor::kdsBand) << "a band, not C";
    // The release ends the band before the option is switched off, so the second half starts idle
    // with B selected again and differs from the first only in the option.
    w.Mouse(fkUp, onD);
    w.Editor->IgnoreNonSelected = false;
    w.Select({w.Props("{B}")});
    w.Mouse(fkDown, onD);
    EXPECT_EQ(w.Selected(), (std::vector<UnicodeString>{u"{D}"})) << "without the option D is taken";
}

TEST(ObjectEditorMouse, ARightPressDuringADragRevertsIt)
{
    TMouseWorld w;
    const int32_t states = w.Undo->GetCurrentState();
    const TPoint p = w.At("{C}", 0.3f, 0.3f);
    w.Mouse(fkDown, p);
    w.Mouse(fkMove, {p.X + 30, p.Y});
    ASSERT_EQ(w.Editor->DragState, TKovObjectEditor::kdsDragging);
    // The position is already changed in the project while the button is still down. Cancelling
    // therefore has to write the old value back; dropping the gesture would not be enough.
    ASSERT_NE(w.KeyPosition("C"), u"0,0") << "the drag moved C";
    TMouseEx right;
    right.Kind = fkDown;
    right.Button = fbRight;
    // Both buttons are in the state because the left one is still held when the right one goes
    // down.
    right.Shift = ssLeft | ssRight;
    right.Pos = right.ScreenPos = {p.X + 30, p.Y};
    w.Editor->SlideMouse(right);
    EXPECT_EQ(w.Editor->DragState, TKovObjectEditor::kdsIdle);
    EXPECT_EQ(w.KeyPosition("C"), u"0,0") << "put back";
    EXPECT_EQ(w.Undo->GetCurrentState(), states) << "no undo step";
}

TEST(ObjectEditorMouse, AMoveWithoutTheButtonEndsTheDragAsItsRelease)
{
    TMouseWorld w;
    const int32_t states = w.Undo->GetCurrentState();
    const TPoint p = w.At("{C}", 0.3f, 0.3f);
    w.Mouse(fkDown, p);
    w.Mouse(fkMove, {p.X + 30, p.Y});
    ASSERT_EQ(w.Editor->DragState, TKovObjectEditor::kdsDragging);
    // The release happened outside the window: the next move comes without the button.
    w.Mouse(fkMove, {p.X + 40, p.Y}, 0);
    EXPECT_EQ(w.Editor->DragState, TKovObjectEditor::kdsIdle);
    // Exactly one more state than before the drag: the lost release commits like a normal one,
    // while the right press in the test above leaves the count as it was.
    EXPECT_EQ(w.Undo->GetCurrentState(), states + 1) << "the drag was committed";
    EXPECT_NE(w.KeyPosition("C"), u"0,0");
}

TEST(ObjectEditorMouse, ShiftOnTheCentrePointMovesItWithTheHandCursor)
{
    TMouseWorld w;
    w.Select({w.Props("{C}")});
    const TPoint pivot = w.At("{C}", 0.5f, 0.5f);
    // A hover with no button held, so it reports the cursor without starting a gesture that would
    // disturb the press that follows.
    const TMouseEx plain = w.Mouse(fkMove, pivot, 0);
    EXPECT_NE(plain.Cursor, 4) << "without Shift the centre is the body";
    const TMouseEx m = w.Mouse(fkDown, pivot, fbLeft, ssShift);
    EXPECT_EQ(w.Editor->DragZone, TKovObjectEditor::kdzCentre);
    EXPECT_EQ(m.Cursor, 4);
    w.Mouse(fkUp, pivot, fbLeft, ssShift);
    // The same pixel without Shift gives the body zone, so it is the modifier and not the position
    // that decides.
    w.Mouse(fkDown, pivot);
    EXPECT_EQ(w.Editor->DragZone, TKovObjectEditor::kdzBody);
}

TEST(ObjectEditorMouse, ARubberBandSelectsWhatItMeets)
{
    TMouseWorld w;
    const TPoint c0 = w.At("{C}", 0, 0);
    // The band starts 30 pixels outside C's top left corner and ends 5 pixels inside it. It
    // touches C without enclosing it, and B begins a sixth of C's width further in.
    const TPoint from{c0.X - 30, c0.Y - 30};
    w.Mouse(fkDown, from);
    ASSERT_EQ(w.Editor->DragState, TKovObjectEditor::kdsBand);
    const TPoint to{c0.X + 5, c0.Y + 5};
    w.Mouse(fkMove, to);
    // The band's right edge is exclusive: it lies one past the pixel under the mouse, so that
    // pixel belongs to the band.
    EXPECT_EQ(w.Editor->SlideView->RubberBand.Right, to.X + 1);
    w.Mouse(fkUp, to);
    EXPECT_EQ(w.Selected(), (std::vector<UnicodeString>{u"{C}"})) << "only C's corner is met";
    EXPECT_TRUE(w.Editor->SlideView->RubberBand.IsEmpty());
}

}  // namespace
}  // namespace kov::test
