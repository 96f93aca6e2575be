// qxKovSlideViewDragdrop - operations on the object tree of one slide that the object editor,
// its property list and its objects tree share: drawing order of the selected objects, copies
// of object blocks dropped at a place in the tree, select-all of children, collecting the
// selected draw objects, and new text lines that keep the letters their size; and the slide
// view's object gestures (TSlideViewDragDropHelper): move, depth, resize by eight handles,
// rotate, tilt, centre point, rubber band and nudge, written into the keyframe at the view's
// time.
//
// They work on the props records and their INI blocks; the order of the child blocks in a block
// is the drawing order, the first drawn first. Operations that cannot apply return false or 0
// and change nothing. Main thread only.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxKovObjects4.h"
#include "qxKovSlideView3D.h"
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {

class TIniObject;
class TKovKeyFrame;
class TKovObject;
class TKovObjectProps;
class TSlideView3D;

// Reorders the selected objects among their siblings at every level below root: toward the end
// of the list (the front) or the start (the back), all the way or one step. A button's first
// child keeps its place; a viewport's own children are not reordered (their children are).
// Several selected siblings keep their order. The props tree follows the blocks. True when
// anything moved.
bool MoveSelectedInOrder(TKovObjectProps* root, bool towardEnd, bool oneStep);

// Inserts copies of the sources' blocks relative to target: into it (at its end when after,
// else at its start) or beside it (after or before); a nil target puts them at the start of the
// first source's root. The copies keep the sources' order and get new GUIDs (keyframes keep
// theirs). removeSources makes it a move: the source blocks are freed once copied and the
// copies keep the sources' GUIDs. False, nothing changed, when there is no source or parent, a
// source has no block, or a moved source would contain the place it is dropped on. The caller
// reloads the slide.
bool InsertObjectBlocks(std::span<TKovObjectProps* const> sources, TKovObjectProps* target,
                        bool intoTarget, bool after, bool removeSources);
// A copy of block (name, type, keys, child blocks) in no parent, the caller's; nil for nil.
TIniObject* CloneObjectBlock(TIniObject* block);
// The top of the props' parent chain.
TKovObjectProps* RootOfProps(TKovObjectProps* props);
// Props given and not a text object.
bool IsNotText(TKovObjectProps* props);
// False for nil or a text object; first is 1 for a button (its label), else 0.
bool GetFirstSelectableChild(TKovObjectProps* props, int32_t& first);
// Sets the selected flag of every child from the first selectable one down the whole subtree
// (text objects' children excepted); the number of flags that changed.
int32_t SetSelectedRecursive(TKovObjectProps* props, bool value);
// Adds the top-most selected draw objects at or below obj.
void CollectSelectedObjects(TKovObject* obj, std::vector<TKovObject*>& list);
// Removes every object that has an ancestor in the list.
void RemoveNestedObjects(TKovObject* slide, std::vector<TKovObject*>& list);

// Moves the top-most selected objects of the slide shown in view by (dx, dy) pixels of their
// parents (slide pixels for objects on the slide): every keyframe that keys the position moves
// by the same amount (the first keyframe takes the position when none does). The slide is
// placed again at the view's edit time. The number of objects moved.
int32_t NudgeSelectedObjects(TSlideView3D* view, float dx, float dy);

// New lines for the text object of props shown in view (nil lines: apply its "LineSpacing"),
// keeping its letters their size: when the text's height changes, every keyframe of the
// object that keys the scale group has ScaleX and ScaleY multiplied by the new height over
// the old one. With lines, "Text" holds them. False when props' draw object is not a text.
bool SetTextLines(TSlideView3D* view, TKovObjectProps* props,
                  const std::vector<UnicodeString>* lines);

// ---- geometry of dragging objects in the slide view
//
// An outline is an object's box as eight points in slide pixels: the four corners (0 top left,
// then clockwise) and the midpoints of the sides 0-1, 1-2, 2-3, 3-0. Handles are numbered
// clockwise from the middle of the top side: 0 top middle, 1 top right, 2 right middle, 3
// bottom right, 4 bottom middle, 5 bottom left, 6 left middle, 7 top left.

// Points 4..7 := the midpoints of the sides of points 0..3; fewer than four points trip the
// assertion.
void FillAllSides(std::span<TPointF> points);
// The outline point of a handle; -1 outside 0..7.
int32_t HandlePointIndex(int32_t handle);
// The handle under (x, y): the handles tried left, bottom, right, top middles, then the
// corners, each hit in [P - before/zoom, P + after/zoom); -1 when none.
int32_t HitOutlineHandle(std::span<const TPointF, 8> outline, float x, float y, double zoom,
                         double before = 6, double after = 5);
// Resize index of a handle (corners 0..3 from the top left clockwise, sides 4..7 top, right,
// bottom, left); -1 for anything else.
int32_t ResizeIndexOfHandle(int32_t handle);
// The centre point (-100..100 per axis) opposite to resize index m, which a Shift resize
// keeps in place; (0, 0) outside 0..7.
TPointF ResizeAnchor(int32_t m);
// Scale factors of a resize from the mouse in the object's plane relative to its centre
// point (local) against the same at the drag's start: each at least 0.02 (0 when the start is
// 0); side handles drop the other axis. anchored: a side's dropped axis keeps its scale (1)
// and a corner takes the larger factor on both axes; otherwise both take the larger factor.
TPointF ResizeFactors(TPointF local, TPointF startLocal, int32_t m, bool anchored);
// Whether a resized scale is written: both axes above 0.5 %.
inline bool ResizeScaleUsable(double sx, double sy)
{
    return sx > 0.5 && sy > 0.5;
}
// The cursor class (0..7) of the direction from the pivot to a handle, angle in degrees
// clockwise on screen from the positive x axis; -1 on a class border or outside 0..360.
int32_t PivotAngleCursorClass(double angle);
// Whether an outline (four corners) meets a rubber band: a corner inside the band or a side
// crossing one of the band's sides. A band wholly inside the outline does not count.
bool OutlineMeetsRect(std::span<const TPointF, 4> corners, TPointF a, TPointF b);
// The keyframe a drag at timeMs (rounded to whole milliseconds) changes: the first at or
// before its time, the last at or after its time, between them only one keyed exactly then
// (the last such); nil for none.
TKovKeyFrame* FindKeyFrameAt(double timeMs, TKovObjectProps* props);

// The object's outline in slide pixels (corners with margin expand, then the side midpoints).
// withEdge: corners 1 and 2 one pixel right, corners 2 and 3 one pixel down, as the handle
// test wants them.
void ObjectOutline(TKovObject* obj, float expand, bool withEdge, TPointF (&points)[8]);
// The cursor class (0..7, 0 pointing up, then clockwise by 45 degrees) of a direction in
// degrees clockwise on screen from the positive x axis.
int32_t DirectionCursorClass(double angle);

// Gesture modes.
enum : int32_t { kdmNone = 0, kdmMove = 1, kdmResize = 2, kdmRotate = 3, kdmCentre = 4 };

// Turns mouse gestures on the slide view into changes of the selected objects' keyframe at
// the view's time; no gesture makes keyframes. The window drives it: choose the objects
// (SetCurrentObject or CollectSelection), HitTest, BeginDrag, DragTo (repeatedly), EndDrag.
// Points are in the view's own pixels. The objects are the view's slide's: choose them again
// after the view loads another slide. Every step that finds no current object, no keyframe at
// the view time or a point outside the view's mapping does nothing.
class TSlideViewDragDropHelper : public TRefObject {
public:
    // owner must be given (assertion); it must outlive the helper.
    explicit TSlideViewDragDropHelper(TSlideView3D* owner);
    void Dispose() override;

    // The first object of the gesture; nil when none.
    TKovObject* CurrentObject() const;
    // The gesture's only object: props' draw object in the view's slide (none when not found).
    void SetCurrentObject(TKovObjectProps* props);
    // The top-most selected objects of the view's slide.
    void CollectSelection();
    // kdmNone, kdmMove (on the object), kdmResize (on a handle), kdmRotate (near one) or
    // kdmCentre (on the pivot); handle receives the handle of a resize or rotation.
    int32_t HitTest(float x, float y, int32_t& handle);
    // The cursor class of a handle (0..7), from the pivot's direction or the outline's; -1
    // without a current object or a keyframe at the view time, or for a handle outside 0..7.
    int32_t GetHandleCursor(int32_t handle, bool fromPivot);
    void SetGridSnap(const TViewGridOptions& grid, bool shown);
    // Starts a gesture; false (nothing started) unless it can act.
    bool BeginDrag(int32_t mode, float x, float y);
    // One step. shiftOnly: Shift is the only modifier held; alt: Alt is held.
    void DragTo(float x, float y, bool shiftOnly, bool alt);
    void EndDrag();
    // Adds the props of every object the band between two view points meets (its outline, not
    // a band inside it), "TranspForClick" objects excepted.
    void SelectInRect(TPointF a, TPointF b, std::vector<TKovObjectProps*>& list);
    // Moves the gesture's objects (nested ones once, with their parent) by slide pixels at the
    // keyframe at the view time; true when anything changed.
    bool NudgeSelected(float dx, float dy);

    TSlideView3D* Owner = nullptr;  // not owned
    int32_t Mode = kdmNone;
    TPointF StartCentre{}, StartPos{};
    int32_t RotateHandle = -1;
    TPointF TiltVectorX{}, TiltVectorY{};
    TPointF LastPoint{};
    int32_t ResizeHandle = -1;
    TPointF StartLocal{};
    TObjectMatrix StartFrame;
    double StartScaleX = 100, StartScaleY = 100;
    TPointF StartScreenPivot{};
    bool AnchorReady = false;
    std::vector<TKovObject*> Objects;  // the view's slide's; the first is the current one
    TByteString CurrentGUID;
    TPointF StartMouse{};
    std::vector<TObjectMatrix> StartFrames;
    std::vector<TPointF> GrabPoints;
    TViewGridOptions Grid;
    bool GridShown = false;

private:
    TKovKeyFrame* KeyOf(TKovObject* obj) const;
    bool ToSlide(float x, float y, TPointF& p) const;
    TVec3F Camera() const;
    void Place(TKovObject* obj);
    void SetCentreKeepingPlace(TKovObject* obj, TKovKeyFrame* k, TPointF centre);
    TPointF TiltVector(TKovObject* obj, TKovKeyFrame* k, int32_t param, int32_t first,
                       int32_t second);
    void StepMove(TPointF p, bool shiftOnly, bool alt);
    void StepResize(TPointF p, bool shiftOnly);
    void StepRotate(TPointF p, bool shiftOnly);
    void StepCentre(TPointF p);
};

}  // namespace kov
