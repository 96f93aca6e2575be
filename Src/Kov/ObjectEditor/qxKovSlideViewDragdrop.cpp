// qxKovSlideViewDragdrop - drawing order, block copies and select-all on a slide's objects.
#include "qxKovSlideViewDragdrop.h"
#include "KovDocTextKeys.h"
#include "KovDocTextObjectKeys.h"

#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectUtils.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qxKovText.h"
#include "qxKovUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Trees deeper than this are not walked further (hostile projects nest thousands deep).
constexpr int32_t kMaxOrderDepth = 2000;

// A button's child 0 is held out of reordering: its slot stays first in both the props tree and
// the block. GetFirstSelectableChild leaves out the same child.
int32_t FirstReorderable(const TKovObjectProps* p)
{
    return p->Type == kotButton ? 1 : 0;
}

// The new order of list when its selected items move toward the end (or the start).
bool ReorderList(std::vector<TKovObjectProps*>& list, bool towardEnd, bool oneStep)
{
    // slot is the farthest place still open to a selected item. The scan starts at the end the
    // items move toward, so an item that was moved is not met again and selected items keep their
    // order among themselves. For [A*, B, C, D*] toward the end, D already sits at 3 and slot
    // becomes 2; A then goes to 2 in one go, giving [B, C, A, D], or to 1 with oneStep, giving [B,
    // A, C, D].
    const int32_t n = int32_t(list.size());
    bool moved = false;
    if (towardEnd) {
        int32_t slot = n - 1;
        for (int32_t i = n - 1; i >= 0; --i) {
            if (!list[size_t(i)]->IsSelected())
                continue;
            if (i < slot) {
                const int32_t to = oneStep ? i + 1 : slot;
                TKovObjectProps* item = list[size_t(i)];
                list.erase(list.begin() + i);
                list.insert(list.begin() + to, item);
                slot = to - 1;
                moved = true;
            } else {
                // An item already at the limit counts as placed and closes its slot. With [A, B*,
                // C*] and oneStep, C and then B stay put, so a selected group at the end is not
                // shuffled within itself.
                slot = i - 1;
            }
        }
    } else {
        // Mirror image of the branch above: the scan runs upward and slot grows from 0.
        int32_t slot = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (!list[size_t(i)]->IsSelected())
                continue;
            if (i > slot) {
                const int32_t to = oneStep ? i - 1 : slot;
                TKovObjectProps* item = list[size_t(i)];
                list.erase(list.begin() + i);
                list.insert(list.begin() + to, item);
                slot = to + 1;
                moved = true;
            } else {
                slot = i + 1;
            }
        }
    }
    return moved;
}

// Reorders the selected children of one node, then does the same in each subtree. The order is
// held twice, as props children and as blocks under node->Node, and both must change together.
// Returns true when some level changed.
bool MoveLevel(TKovObjectProps* node, bool towardEnd, bool oneStep, int32_t depth)
{
    if (!node || depth > kMaxOrderDepth)
        return false;
    bool moved = false;
    const int32_t first = FirstReorderable(node);
    // At least two movable children are needed for an order to change. A viewport's own children
    // keep their order, but the recursion below still goes into them.
    if (node->ChildCount() >= 2 && node->Type != kotViewport && node->Node &&
        node->ChildCount() - first >= 2) {
        std::vector<TKovObjectProps*> list(node->Children.begin() + first, node->Children.end());
        // The lowest block index is where the run of blocks is put back. Items of the parent block
        // that stood between the children end up after the run.
        int32_t lowest = INT32_MAX;
        bool blocksHere = true;
        for (TKovObjectProps* c : list) {
            // The child blocks have to be direct items of this node's block, since Extract and
            // Insert below work with indices in that one list.
            if (!c->Node || c->Node->Parent() != node->Node) {
                blocksHere = false;
                break;
            }
            lowest = std::min(lowest, c->Node->Index());
        }
        // A props tree out of step with its blocks is left alone rather than scrambled.
        if (blocksHere && ReorderList(list, towardEnd, oneStep)) {
            TIniObject* block = node->Node;
            // Taken out with the list's references, which the inserts hand back.
            for (TKovObjectProps* c : list)
                block->Extract(c->Node->Index());
            // Every child block is out of the parent by now and the items before lowest were not
            // touched, so lowest + k is a valid index at each step.
            for (size_t k = 0; k < list.size(); ++k)
                block->Insert(lowest + int32_t(k), list[k]->Node);
            // The props children are rebuilt in the order just given to the blocks; a button's
            // child 0 lies before first and stays.
            node->DeleteChildren(first, int32_t(list.size()));
            for (TKovObjectProps* c : list)
                node->AddChild(c);
            moved = true;
        }
    }
    // Uses the new child order if this level was changed. The |= evaluates the call each time, so
    // a move in one branch does not stop the others from being handled.
    for (int32_t i = first; i < node->ChildCount(); ++i)
        moved |= MoveLevel(node->Children[size_t(i)], towardEnd, oneStep, depth + 1);
    return moved;
}

// An item counts as its own ancestor here, so moving a block into itself is refused along with
// moving it into one of its descendants.
bool IsSelfOrAncestor(const TIniItem* maybeAncestor, const TIniItem* item)
{
    for (const TIniItem* p = item; p; p = p->Parent())
        if (p == maybeAncestor)
            return true;
    return false;
}

// Sets the flag on the descendants of props, not on props itself, and returns how many really
// changed. The walk ends at null and at text props, and a button's child 0 is skipped with
// everything under it.
int32_t SelectBelow(TKovObjectProps* props, bool value, int32_t depth)
{
    int32_t first = 0;
    if (depth > kMaxOrderDepth || !GetFirstSelectableChild(props, first))
        return 0;
    int32_t changed = 0;
    for (int32_t i = first; i < props->ChildCount(); ++i) {
        TKovObjectProps* c = props->Children[size_t(i)];
        if (c->IsSelected() != value) {
            c->SetSelected(value);
            ++changed;
        }
        changed += SelectBelow(c, value, depth + 1);
    }
    return changed;
}

// Depth-first, so the list follows tree order. The walk stops at a selected object, which means
// its selected descendants are not added. Objects without props are passed through to their
// children.
void CollectBelow(TKovObject* obj, std::vector<TKovObject*>& list, int32_t depth)
{
    if (!obj || depth > kMaxOrderDepth)
        return;
    if (obj->Props && obj->Props->IsSelected()) {
        list.push_back(obj);
        return;
    }
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        CollectBelow(obj->GetChild(i), list, depth + 1);
}

// inside says that some ancestor was in the list. If the list holds A and B and B lies under A,
// only A remains. Entries that the walk from obj does not reach are left as they are.
void RemoveBelow(TKovObject* obj, std::vector<TKovObject*>& list, bool inside, int32_t depth)
{
    if (!obj || depth > kMaxOrderDepth)
        return;
    // Looked up before the erase, so the children see the state the list had when obj was reached.
    const bool listed = std::find(list.begin(), list.end(), obj) != list.end();
    if (inside && listed)
        list.erase(std::remove(list.begin(), list.end(), obj), list.end());
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        RemoveBelow(obj->GetChild(i), list, inside || listed, depth + 1);
}

}  // namespace

bool MoveSelectedInOrder(TKovObjectProps* root, bool towardEnd, bool oneStep)
{
    return MoveLevel(root, towardEnd, oneStep, 0);
}

TIniObject* CloneObjectBlock(TIniObject* block)
{
    return block ? static_cast<TIniObject*>(block->Clone()) : nullptr;
}

// The step limit ends the climb even if the parent links form a ring; the result is then whichever
// node the walk stopped at. Null gives null.
TKovObjectProps* RootOfProps(TKovObjectProps* props)
{
    int32_t depth = 0;
    while (props && props->Parent && depth++ < 100000)
        props = props->Parent;
    return props;
}

// Places clones of the source blocks into one parent block and, for a move, removes the originals.
// Without a target they go to the front of the root's block; with intoTarget they go to the start
// or end of target, otherwise right before or after it. It edits blocks only and does not rebuild
// the props tree.
bool InsertObjectBlocks(std::span<TKovObjectProps* const> sources, TKovObjectProps* target,
                        bool intoTarget, bool after, bool removeSources)
{
    if (sources.empty() || !sources[0])
        return false;
    TKovObjectProps* parent = !target ? RootOfProps(sources[0])
                              : intoTarget ? target : target->Parent;
    if (!parent || !parent->Node)
        return false;
    TIniObject* parentBlock = parent->Node;
    // The target's block index is used as the insert position, so it must be an index in
    // parentBlock and not in some other list.
    if (target && !intoTarget && (!target->Node || target->Node->Parent() != parentBlock))
        return false;
    // The whole source list is checked before the first insert, so a refusal here leaves the
    // blocks unchanged.
    for (TKovObjectProps* s : sources) {
        if (!s || !s->Node)
            return false;
        // A moved block cannot land inside itself; a copy may.
        if (removeSources && IsSelfOrAncestor(s->Node, parentBlock))
            return false;
    }
    // A source inside another source travels with it: copying it again would double it (and
    // freeing the outer one first would free it).
    std::vector<TKovObjectProps*> outer;
    for (TKovObjectProps* s : sources) {
        bool nested = false;
        // Props that share one block are not counted as nested in each other; otherwise each would
        // rule out the other and neither would be copied.
        for (TKovObjectProps* o : sources)
            nested |= o != s && o->Node != s->Node && IsSelfOrAncestor(o->Node, s->Node);
        // The find drops a source that is listed twice.
        if (!nested && std::find(outer.begin(), outer.end(), s) == outer.end())
            outer.push_back(s);
    }
    int32_t index = 0;
    if (target) {
        if (intoTarget)
            index = after ? parentBlock->Count() : 0;
        else
            index = target->Node->Index() + (after ? 1 : 0);
    }
    // Every clone goes after the one before it, so the copies keep the sources' order.
    for (TKovObjectProps* s : outer) {
        // The clone is made before anything is inserted, so a block copied into itself does not
        // contain its own copy. It is wrapped in a one-item list because NewObjectGuids works on a
        // list.
        auto holder = TRef<TIniList>::Adopt(new TIniList());
        holder->Add(CloneObjectBlock(s->Node));
        // A copy is a new object; a moved one keeps its identity (links, clips, actions).
        if (!removeSources)
            NewObjectGuids(holder.Get());
        TIniItem* clone = holder->Items(0);
        if (!parentBlock->Insert(std::clamp(index, 0, parentBlock->Count()), clone))
            return false;
        if (removeSources) {
            TIniItem* old = s->Node;
            if (old->Detach())
                Free(old);
        }
        // Read after the old block is gone, because removing a block that stood earlier shifts the
        // clone down. Moving A after C in [A, B, C] inserts at 3, the detach leaves [B, C, A], and
        // the next source goes to 2 + 1 = 3.
        index = clone->Index() + 1;
    }
    return true;
}

// Null counts as text here, which lets GetFirstSelectableChild refuse both with one test.
bool IsNotText(TKovObjectProps* props)
{
    return props && props->Type != kotText;
}

// Returns false for null and for text, whose children cannot be selected; first is 0 in that case.
// For a button it is 1.
bool GetFirstSelectableChild(TKovObjectProps* props, int32_t& first)
{
    first = 0;
    if (!IsNotText(props))
        return false;
    first = props->Type == kotButton ? 1 : 0;
    return true;
}

int32_t SetSelectedRecursive(TKovObjectProps* props, bool value)
{
    return SelectBelow(props, value, 0);
}

// Appends without clearing, so the results of several subtrees can be gathered in one list, as
// NudgeSelectedObjects does for the slide's children.
void CollectSelectedObjects(TKovObject* obj, std::vector<TKovObject*>& list)
{
    CollectBelow(obj, list, 0);
}

// Keeps the outermost objects only. Callers that shift objects need this, because a child already
// moves with its parent and would otherwise be shifted twice.
void RemoveNestedObjects(TKovObject* slide, std::vector<TKovObject*>& list)
{
    RemoveBelow(slide, list, false, 0);
}

// With lines it replaces the text; with null lines it only takes over the line spacing from the
// props' block. If the measured height changes on the way, the scale keys are multiplied by the
// same ratio. Returns false if the object with this GUID is not a text.
bool SetTextLines(TSlideView3D* view, TKovObjectProps* props,
                  const std::vector<UnicodeString>* lines)
{
    if (!view || !props)
        return false;
    auto* text = dynamic_cast<TKovText*>(view->FindObjectByGUID(props->GUID));
    if (!text)
        return false;
    double oldHeight = 0;
    bool sizeChanged = false;
    if (lines) {
        const int32_t n = int32_t(std::min<size_t>(lines->size(), 100000));
        // Only a change in the number of lines leads to rescaling. The old height has to be
        // measured here, before SetLineCount alters the text.
        if (n != text->GetLineCount()) {
            oldHeight = text->MeasureText().Height;
            sizeChanged = true;
        }
        text->SetLineCount(n);
        for (int32_t i = 0; i < n; ++i)
            text->SetLine(i, (*lines)[size_t(i)]);
        text->MarkTextChanged();
    } else {
        // Measured before the new spacing is set, for the same reason as above.
        oldHeight = text->MeasureText().Height;
        // Read as the object reads it; a text without the key keeps it missing.
        text->SetLineSpacing(ReadDoc(props->Node, DocKey::LineSpacing));
        sizeChanged = true;
    }
    if (sizeChanged) {
        const double newHeight = text->MeasureText().Height;
        // A height going from 40 to 60 gives r = 1.5, and a stored scale of 100 becomes 150. An
        // old height of zero or a new one that is not finite gives 1, which leaves the keys as
        // they were.
        const double r = oldHeight > 0 && std::isfinite(newHeight) ? newHeight / oldHeight : 1;
        for (int32_t i = 0; i < props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = props->KeyFrames.Get(i);
            // Key frames that do not carry the scale group are passed over. Both axes get the same
            // ratio, so the proportions stay.
            if (!k || !k->KeysGroup(kgScale))
                continue;
            k->SetParam(kpScaleY, float(k->StoredParam(kpScaleY) * r));
            k->SetParam(kpScaleX, float(k->StoredParam(kpScaleX) * r));
        }
        text->MarkTextChanged();
    }
    if (lines) {
        // Stored as the loader reads it: the lines joined by line breaks, one INI line.
        UnicodeString joined;
        for (size_t i = 0; i < lines->size(); ++i)
            joined += (i ? u"\r\n" : u"") + (*lines)[i];
        WriteObjectText(props->Node, joined);
    }
    text->Changed = 1;
    return true;
}

// Shifts the selected objects by a pixel offset at every time of their animation: each key with a
// position moves by the same amount, so the path keeps its shape. Returns the number of objects
// handled. TSlideViewDragDropHelper::NudgeSelected, by contrast, edits only the key at the current
// time.
int32_t NudgeSelectedObjects(TSlideView3D* view, float dx, float dy)
{
    TKovSlide* slide = view ? view->GetSlide() : nullptr;
    if (!slide || !std::isfinite(dx) || !std::isfinite(dy))
        return 0;
    std::vector<TKovObject*> objects;
    for (int32_t i = 0; i < slide->GetChildCount(); ++i)
        CollectSelectedObjects(slide->GetChild(i), objects);
    RemoveNestedObjects(slide, objects);
    int32_t moved = 0;
    for (TKovObject* o : objects) {
        TKovObjectProps* props = o->Props;
        if (!props || !props->Node)
            continue;
        // The pixel offset is turned into position units by converting the present point and the
        // shifted point and taking the difference. A constant offset between the two systems
        // cancels out that way.
        const TPointF at = PixelPosition(o);
        TPointF from, to;
        if (!PositionForPixels(o, at, from) ||
            !PositionForPixels(o, {at.X + dx, at.Y + dy}, to))
            continue;
        const float mx = to.X - from.X, my = to.Y - from.Y;
        bool keyed = false;
        for (int32_t i = 0; i < props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = props->KeyFrames.Get(i);
            if (!k || !k->KeysGroup(kgPos))
                continue;
            k->SetParam(kpPosX, k->StoredParam(kpPosX) + mx);
            k->SetParam(kpPosY, k->StoredParam(kpPosY) + my);
            keyed = true;
        }
        // With no position key to shift, the current position plus the offset is written into the
        // first key frame, which is created at time 0 if there is none.
        TKovKeyFrame* first = props->KeyFrames.Count() > 0 ? props->KeyFrames.Get(0) : nullptr;
        if (!keyed && !first)
            first = props->AddKeyFrame(0, nullptr);
        if (!keyed && first) {
            first->SetParam(kpPosX, props->Values[kpPosX] + mx);
            first->SetParam(kpPosY, props->Values[kpPosY] + my);
        }
        props->KeyFramesChanged(false);
        ++moved;
    }
    if (moved > 0)
        view->SetTime(view->SlideTime);
    return moved;
}

// ---- geometry of dragging objects in the slide view

void FillAllSides(std::span<TPointF> points)
{
    // The corners have to be in 0 to 3 already; the side middles are derived from them.
    if (points.size() < 4)
        AssertFailed("In function FillAllSides", __FILE__, __LINE__);
    // Point i + 4 is the middle of the side from corner i to corner i + 1, so 4 lies between 0 and
    // 1, and 7 between 3 and 0. A span shorter than 8 gets only the middles that fit.
    for (size_t i = 0; i < 4 && i + 4 < points.size(); ++i) {
        const TPointF& a = points[i];
        const TPointF& b = points[(i + 1) % 4];
        points[i + 4] = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    }
}

// Handles run around the outline, starting at the middle of side 0: even numbers are side middles
// (points 4 to 7), odd numbers are corners. The cast turns a negative handle into a large number,
// so one comparison covers both ends of the range.
int32_t HandlePointIndex(int32_t handle)
{
    static constexpr int32_t kPoints[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    return uint32_t(handle) < 8 ? kPoints[handle] : -1;
}

// before and after are view pixels and are divided by the zoom to get slide units: 22 at zoom 2
// reaches 11. The box includes its low edge but not its high edge. Returns -1 if no handle is hit.
int32_t HitOutlineHandle(std::span<const TPointF, 8> outline, float x, float y, double zoom,
                         double before, double after)
{
    // The first match wins. On a small object whose boxes overlap, a side middle is therefore
    // preferred to a corner.
    static constexpr int32_t kOrder[8] = {6, 4, 2, 0, 5, 3, 1, 7};
    // The floor keeps a zero or tiny zoom from making the boxes endless.
    const double z = std::max(zoom, 0.05);
    for (int32_t h : kOrder) {
        const TPointF& p = outline[size_t(HandlePointIndex(h))];
        if (p.X - before / z <= x && x < p.X + after / z && p.Y - before / z <= y &&
            y < p.Y + after / z)
            return h;
    }
    return -1;
}

// In the result, 0 to 3 are corners and 4 to 7 are side middles. ResizeAnchor and ResizeFactors
// depend on that split.
int32_t ResizeIndexOfHandle(int32_t handle)
{
    static constexpr int32_t kIndex[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    return uint32_t(handle) < 8 ? kIndex[handle] : -1;
}

// Centre parameters of the point opposite the dragged one, where 100 means half the object's size
// away from the middle. Dragging corner 0 pins {100, 100}, the diagonal corner; dragging side
// middle 4 pins {0, 100}, the opposite side. An unknown m gives the middle.
TPointF ResizeAnchor(int32_t m)
{
    static constexpr TPointF kAnchors[8] = {{100, 100}, {-100, 100}, {-100, -100}, {100, -100},
                                            {0, 100},   {-100, 0},   {0, -100},    {100, 0}};
    return uint32_t(m) < 8 ? kAnchors[m] : TPointF{};
}

// Scale factors from how far the mouse is from the origin now, compared with the start.
// Unanchored, both axes get the larger factor. Anchored, a corner still scales evenly but a side
// changes one axis. With start (20, 40) and local (30, 50), corner 2 gives 1.5 for both; side 4
// gives 1.25 for both, or {1, 1.25} when anchored.
TPointF ResizeFactors(TPointF local, TPointF startLocal, int32_t m, bool anchored)
{
    // Never below 2 % of the start distance: the object cannot be turned inside out.
    auto factor = [](float now, float start) {
        // A real factor is at least 0.02, so 0 is free to mean that this axis has no say. It loses
        // in the max below and becomes 1 in the anchored side case.
        return start == 0 ? 0.0f : std::max(now / start, 0.02f);
    };
    float fx = factor(local.X, startLocal.X);
    float fy = factor(local.Y, startLocal.Y);
    if (m == 4 || m == 6)
        fx = 0;
    if (m == 5 || m == 7)
        fy = 0;
    if (anchored) {
        if (m >= 4) {
            fx = fx == 0 ? 1 : fx;
            fy = fy == 0 ? 1 : fy;
        } else {
            fx = fy = std::max(fx, fy);
        }
        return {fx, fy};
    }
    const float f = std::max(fx, fy);
    return {f, f};
}

// Cursor class for a direction in degrees, in sectors about 45 wide. Class 2 is tested apart
// because its sector spans the 360 to 0 seam. The negated range test also sends NaN to -1. The
// band limits are exclusive, so exactly 68 gives -1 as well.
int32_t PivotAngleCursorClass(double a)
{
    if (!(a >= 0 && a <= 360))
        return -1;
    if (a > 338 || a < 23)
        return 2;
    static constexpr struct {
        double Low, High;
        int32_t Class;
    } kBands[] = {{248, 293, 0}, {293, 338, 1}, {23, 68, 3},   {68, 113, 4},
                  {113, 158, 5}, {158, 203, 6}, {203, 248, 7}};
    for (const auto& b : kBands)
        if (a > b.Low && a < b.High)
            return b.Class;
    return -1;
}

namespace {

// The sign tells on which side of the line from o to a the point b lies; zero means the three are
// in line.
double DragCross(TPointF o, TPointF a, TPointF b)
{
    return double(a.X - o.X) * (b.Y - o.Y) - double(a.Y - o.Y) * (b.X - o.X);
}

// The segments cross when the ends of each lie on opposite sides of the other.
bool DragSegmentsCross(TPointF p1, TPointF p2, TPointF q1, TPointF q2)
{
    const double d1 = DragCross(q1, q2, p1), d2 = DragCross(q1, q2, p2);
    const double d3 = DragCross(p1, p2, q1), d4 = DragCross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Touching counts too: an end that is in line with the other segment and within its bounds
    // lies on it. Without the bounds, any point on the endless line would match.
    auto on = [](TPointF a, TPointF b, TPointF p, double d) {
        return d == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) &&
               std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y);
    };
    return on(q1, q2, p1, d1) || on(q1, q2, p2, d2) || on(p1, p2, q1, d3) || on(p1, p2, q2, d4);
}

}  // namespace

// True if a corner lies in the rectangle or a side crosses or touches its border. A rectangle
// lying wholly inside the outline does neither and gives false. a and b may be any two opposite
// corners, since they are sorted first.
bool OutlineMeetsRect(std::span<const TPointF, 4> corners, TPointF a, TPointF b)
{
    const float l = std::min(a.X, b.X), r = std::max(a.X, b.X);
    const float t = std::min(a.Y, b.Y), bt = std::max(a.Y, b.Y);
    for (const TPointF& c : corners)
        if (c.X >= l && c.X <= r && c.Y >= t && c.Y <= bt)
            return true;
    const TPointF band[4] = {{l, t}, {r, t}, {r, bt}, {l, bt}};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            if (DragSegmentsCross(corners[i], corners[(i + 1) % 4], band[j], band[(j + 1) % 4]))
                return true;
    return false;
}

// Times are compared as whole milliseconds. At or before the first key the first is returned, at
// or after the last key the last; in between, only an exact match counts. With keys at 0, 1000 and
// 2000, 1000.4 finds the second, 1500 finds none and 2500 finds the third. The list must be
// ordered by time.
TKovKeyFrame* FindKeyFrameAt(double timeMs, TKovObjectProps* props)
{
    if (!props || props->KeyFrames.Count() == 0 || !std::isfinite(timeMs))
        return nullptr;
    const double t = std::round(timeMs);
    const TKovKeyFrameList& list = props->KeyFrames;
    TKovKeyFrame* first = list.Get(0);
    TKovKeyFrame* last = list.Get(list.Count() - 1);
    if (t <= std::round(first->Time))
        return first;
    if (t >= std::round(last->Time))
        return last;
    // Searched from the back, so among inner keys with the same rounded time the last one is
    // taken.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (std::round(list.Get(i)->Time) == t)
            return list.Get(i);
    return nullptr;
}

// ---- gestures

namespace {

constexpr double kDragPivotHit = 6;         // slide pixels around the pivot
constexpr double kRotateZoneBefore = 22;    // view pixels around a handle: rotation zone
constexpr double kRotateZoneAfter = 21;
constexpr double kDragDepthFactor = 0.5;    // how the slide's projection weighs depth
constexpr int32_t kDragMaxDepth = 2000;

// Takes dy first, as atan2 does, and returns -180 to 180. Callers that need 0 to 360 shift
// negative results themselves.
double DragDegrees(double dy, double dx)
{
    return std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
}

// The point of the plane of matrix m (relative to its origin, in its axes' units) that the
// camera sees at slide point screen; false when the plane is seen edge on.
bool DragPlanePoint(const TObjectMatrix& m, TVec3F cam, TPointF screen, TPointF& local)
{
    // The camera must sit at a negative Z. The negated comparison also refuses NaN.
    const double h = -double(cam.Z);
    if (!(h > 0))
        return false;
    // a and b are the slopes of the sight line. A scene point P is seen at screen when P.X - cam.X
    // = a * (h + P.Z / 2), and likewise for Y with b. Putting P = Origin + u * X + v * Y into both
    // leaves two linear equations in u and v, solved below by determinants.
    const double a = (double(screen.X) - cam.X) / h, b = (double(screen.Y) - cam.Y) / h;
    const double oX = m.Origin.X, oY = m.Origin.Y, oZ = m.Origin.Z;
    const double a11 = m.X.X - a * m.X.Z * 0.5, a12 = m.Y.X - a * m.Y.Z * 0.5;
    const double a21 = m.X.Y - b * m.X.Z * 0.5, a22 = m.Y.Y - b * m.Y.Z * 0.5;
    const double r1 = cam.X + a * (h + oZ * 0.5) - oX;
    const double r2 = cam.Y + b * (h + oZ * 0.5) - oY;
    const double det = a11 * a22 - a12 * a21;
    if (std::fabs(det) < 1e-12 || !std::isfinite(det))
        return false;
    const double u = (r1 * a22 - a12 * r2) / det, v = (a11 * r2 - r1 * a21) / det;
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    local = {float(u), float(v)};
    return true;
}

// The scene point at depth z that the camera sees at slide point screen.
TVec3F DragUnproject(TPointF screen, double z, TVec3F cam)
{
    // Without a camera distance there is no perspective to undo, so the slide point is used as it
    // is.
    if (cam.Z == 0)
        return {screen.X, screen.Y, float(z)};
    // Scales the offset from the camera axis by depth. With the camera at (0, 0, -1000), slide x
    // 100 at depth 200 has k = 1100 and gives scene x 110, the same value DragPlanePoint finds for
    // a flat plane at that depth.
    const double k = z * kDragDepthFactor - cam.Z;
    return {float(cam.X - (double(screen.X) - cam.X) * k / cam.Z),
            float(cam.Y - (double(screen.Y) - cam.Y) * k / cam.Z), float(z)};
}

// Turns plane coordinates as DragPlanePoint returns them back into a scene point.
TVec3F DragAt(const TObjectMatrix& m, double u, double v)
{
    return {float(m.Origin.X + u * m.X.X + v * m.Y.X), float(m.Origin.Y + u * m.X.Y + v * m.Y.Y),
            float(m.Origin.Z + u * m.X.Z + v * m.Y.Z)};
}

// (du, dv) with d = du X + dv Y in the plane of m's axes (least squares on x and y).
bool DragInAxes(const TObjectMatrix& m, TVec3F d, TPointF& uv)
{
    // A determinant near zero means the two axes fall on one line when seen in x and y, so d
    // cannot be split between them. d.Z plays no part.
    const double det = double(m.X.X) * m.Y.Y - double(m.Y.X) * m.X.Y;
    if (std::fabs(det) < 1e-12 || !std::isfinite(det))
        return false;
    uv = {float((double(d.X) * m.Y.Y - double(m.Y.X) * d.Y) / det),
          float((double(m.X.X) * d.Y - double(d.X) * m.X.Y) / det)};
    return std::isfinite(uv.X) && std::isfinite(uv.Y);
}

// Lists the props whose screen outline meets the rectangle from a to b, given in slide
// coordinates. The slide itself and objects with TranspForClick are not listed, but their children
// are still tested. A parent and its child can both end up in the list.
void DragWalk(TKovObject* obj, TKovSlide* slide, TPointF a, TPointF b,
              std::vector<TKovObjectProps*>& list, int32_t depth)
{
    if (!obj || depth > kDragMaxDepth)
        return;
    if (obj != static_cast<TKovObject*>(slide) && !obj->TranspForClick && obj->Props) {
        TPointF c[4];
        obj->GetScreenCorners(c, 0);
        if (OutlineMeetsRect(std::span<const TPointF, 4>(c, 4), a, b))
            list.push_back(obj->Props);
    }
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        DragWalk(obj->GetChild(i), slide, a, b, list, depth + 1);
}

}  // namespace

// Fills points with the corners in 0 to 3 and the side middles in 4 to 7, the layout
// HandlePointIndex expects.
void ObjectOutline(TKovObject* obj, float expand, bool withEdge, TPointF (&points)[8])
{
    TPointF c[4];
    obj->GetScreenCorners(c, expand);
    for (int i = 0; i < 4; ++i)
        points[i] = c[i];
    // Moves the right and bottom corners out by one. This comes before FillAllSides so that the
    // side middles follow the widened corners.
    if (withEdge) {
        points[1].X += 1;
        points[2].X += 1;
        points[2].Y += 1;
        points[3].Y += 1;
    }
    FillAllSides(points);
}

int32_t DirectionCursorClass(double angle)
{
    if (!std::isfinite(angle))
        return -1;
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360;
    return (int32_t(std::floor((a + 22.5) / 45)) + 2) % 8;
}

// The methods use Owner without testing it, so it has to be there from the start.
TSlideViewDragDropHelper::TSlideViewDragDropHelper(TSlideView3D* owner) : Owner(owner)
{
    if (!owner)
        AssertFailed("slide view drag helper without a view", __FILE__, __LINE__);
}

void TSlideViewDragDropHelper::Dispose()
{
    Objects.clear();
    StartFrames.clear();
    GrabPoints.clear();
    TRefObject::Dispose();
}

TKovObject* TSlideViewDragDropHelper::CurrentObject() const
{
    return Objects.empty() ? nullptr : Objects[0];
}

// Makes one object current, or none. The object found by GUID must carry these very props; if it
// is missing or belongs to other props, the helper is left without a current object.
void TSlideViewDragDropHelper::SetCurrentObject(TKovObjectProps* props)
{
    Objects.clear();
    CurrentGUID = TByteString();
    if (!props)
        return;
    TKovObject* o = Owner->FindObjectByGUID(props->GUID);
    if (!o || o->Props != props)
        return;
    Objects.push_back(o);
    CurrentGUID = props->GUID;
}

// The first selected object in tree order becomes the current one, which handles, cursors and
// single-object drags work on.
void TSlideViewDragDropHelper::CollectSelection()
{
    Objects.clear();
    TKovSlide* slide = Owner->GetSlide();
    if (!slide)
        return;
    for (int32_t i = 0; i < slide->GetChildCount(); ++i)
        CollectSelectedObjects(slide->GetChild(i), Objects);
    CurrentGUID = Objects.empty() || !Objects[0]->Props ? TByteString() : Objects[0]->Props->GUID;
}

void TSlideViewDragDropHelper::SetGridSnap(const TViewGridOptions& grid, bool shown)
{
    Grid = grid;
    GridShown = shown;
}

// The key frame a drag writes to. It is null while the slide time lies between two keys, and the
// drag methods then do nothing.
TKovKeyFrame* TSlideViewDragDropHelper::KeyOf(TKovObject* obj) const
{
    return obj ? FindKeyFrameAt(Owner->SlideTime, obj->Props) : nullptr;
}

bool TSlideViewDragDropHelper::ToSlide(float x, float y, TPointF& p) const
{
    return Owner->GetSlide() && Owner->ViewToSlide(x, y, p) && std::isfinite(p.X) &&
           std::isfinite(p.Y);
}

// Without a slide the fallback keeps Z negative, so DragPlanePoint still has a positive distance
// to divide by.
TVec3F TSlideViewDragDropHelper::Camera() const
{
    TKovSlide* slide = Owner->GetSlide();
    return slide ? slide->GetCameraPoint() : TVec3F{0, 0, -1};
}

// Has to follow a change of key parameters before Matrix or the corners are read again, since the
// object's placement is recomputed here for the current time.
void TSlideViewDragDropHelper::Place(TKovObject* obj)
{
    if (!obj || !obj->Props)
        return;
    obj->Props->KeyFramesChanged(false);
    obj->UpdateAndPlace(Owner->BaseTime + Owner->SlideTime, false, true);
}

// Several zones can overlap, so the order decides: pivot, resize handles, body, then the wider
// rotation zone. As the body is tested before it, rotation is offered only outside the object.
// handle stays -1 unless the mode is resize or rotate.
int32_t TSlideViewDragDropHelper::HitTest(float x, float y, int32_t& handle)
{
    handle = -1;
    TKovObject* obj = CurrentObject();
    TPointF p;
    if (!obj || !ToSlide(x, y, p))
        return kdmNone;
    const double zoom = std::max(0.05, Owner->GetScale());
    const TPointF pivot = ProjectPoint(obj->Matrix.Origin, Camera());
    if (std::fabs(pivot.X - p.X) < kDragPivotHit && std::fabs(pivot.Y - p.Y) < kDragPivotHit)
        return kdmCentre;
    TPointF outline[8];
    ObjectOutline(obj, 0.5f, true, outline);
    const std::span<const TPointF, 8> o(outline, 8);
    handle = HitOutlineHandle(o, p.X, p.Y, zoom);
    if (handle >= 0)
        return kdmResize;
    TPointF local;
    if (obj->HitTest(p, local))
        return kdmMove;
    handle = HitOutlineHandle(o, p.X, p.Y, zoom, kRotateZoneBefore, kRotateZoneAfter);
    return handle >= 0 ? kdmRotate : kdmNone;
}

// With fromPivot the cursor follows the line from the pivot to the handle; otherwise it follows
// the outward direction of the outline at the handle. Returns -1 for a handle outside 0 to 7 or
// when there is no key to edit.
int32_t TSlideViewDragDropHelper::GetHandleCursor(int32_t handle, bool fromPivot)
{
    TKovObject* obj = CurrentObject();
    if (!obj || handle < 0 || handle > 7 || !KeyOf(obj))
        return -1;
    TPointF outline[8];
    ObjectOutline(obj, 0, false, outline);
    if (fromPivot) {
        const TPointF pivot = ProjectPoint(obj->Matrix.Origin, Camera());
        const TPointF h = outline[HandlePointIndex(handle)];
        double a = DragDegrees(double(h.Y) - pivot.Y, double(h.X) - pivot.X);
        if (a < 0)
            a += 360;
        return PivotAngleCursorClass(a);
    }
    // The outward direction at the handle: a side's normal, a corner's bisector.
    const TPointF c{(outline[0].X + outline[1].X + outline[2].X + outline[3].X) / 4,
                    (outline[0].Y + outline[1].Y + outline[2].Y + outline[3].Y) / 4};
    auto normal = [&](int32_t side) {
        const TPointF a = outline[side], b = outline[(side + 1) % 4];
        double nx = double(b.Y) - a.Y, ny = -(double(b.X) - a.X);
        const double mx = (a.X + b.X) / 2.0 - c.X, my = (a.Y + b.Y) / 2.0 - c.Y;
        // The perpendicular may point either way depending on the order of the corners. It is
        // flipped if it points toward the centre, which keeps mirrored objects right. A side of no
        // length gives {0, 0}.
        if (nx * mx + ny * my < 0) {
            nx = -nx;
            ny = -ny;
        }
        const double len = std::hypot(nx, ny);
        return len > 0 ? TPointF{float(nx / len), float(ny / len)} : TPointF{0, 0};
    };
    // The sides that meet at each handle. An even handle lies on one side, listed twice; an odd
    // one is a corner between two.
    static constexpr int32_t kSides[8][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 2},
                                             {2, 2}, {2, 3}, {3, 3}, {3, 0}};
    const TPointF n1 = normal(kSides[handle][0]), n2 = normal(kSides[handle][1]);
    // Only a corner adds the second normal. On an upright rectangle, handle 1 adds (0, -1) and (1,
    // 0), which is -45 degrees and cursor class 1.
    const double dx = double(n1.X) + (handle % 2 ? n2.X : 0);
    const double dy = double(n1.Y) + (handle % 2 ? n2.Y : 0);
    if (dx == 0 && dy == 0)
        return -1;
    return DirectionCursorClass(DragDegrees(dy, dx));
}

// Finds the screen vector between the middles of two opposite sides at the tilt where side first
// reaches farthest from the origin. StepRotate takes a drag along its whole length as 180 degrees.
// The search changes the real key, so the stored value has to be put back before returning.
TPointF TSlideViewDragDropHelper::TiltVector(TKovObject* obj, TKovKeyFrame* k, int32_t param,
                                             int32_t first, int32_t second)
{
    const float saved = k->StoredParam(param);
    const TVec3F cam = Camera();
    double bestDistance = -1;
    float bestAngle = saved;
    // Tries -90 to 89.1 in steps of 0.9. Each angle is placed for real, because the corners come
    // from the placed object. On equal distances the earliest angle is kept.
    for (int32_t i = 0; i < 200; ++i) {
        const float a = float(-90.0 + 0.9 * i);
        if (!(a < 90))
            break;
        k->SetParam(param, a);
        Place(obj);
        TVec3F corners[4];
        obj->GetCorners(corners, 0);
        const TVec3F p{(corners[first].X + corners[(first + 1) % 4].X) / 2,
                       (corners[first].Y + corners[(first + 1) % 4].Y) / 2,
                       (corners[first].Z + corners[(first + 1) % 4].Z) / 2};
        const TVec3F o = obj->Matrix.Origin;
        const double d = std::hypot(double(p.X) - o.X, double(p.Y) - o.Y,
                                    (double(p.Z) - o.Z) * kDragDepthFactor);
        if (d > bestDistance) {
            bestDistance = d;
            bestAngle = a;
        }
    }
    k->SetParam(param, bestAngle);
    Place(obj);
    TVec3F corners[4];
    obj->GetCorners(corners, 0);
    auto mid = [&](int32_t side) {
        return TVec3F{(corners[side].X + corners[(side + 1) % 4].X) / 2,
                      (corners[side].Y + corners[(side + 1) % 4].Y) / 2,
                      (corners[side].Z + corners[(side + 1) % 4].Z) / 2};
    };
    const TPointF a = ProjectPoint(mid(first), cam), b = ProjectPoint(mid(second), cam);
    // Restores the key and the placement. BeginDrag calls this twice in a row, and the second
    // search must start from the untouched object.
    k->SetParam(param, saved);
    Place(obj);
    return {a.X - b.X, a.Y - b.Y};
}

// Records what the steps measure against. Needs a current object with a key at the slide time;
// every mode but moving also needs exactly one object. These refusals come before Mode is set.
// DragTo works only after this has returned true.
bool TSlideViewDragDropHelper::BeginDrag(int32_t mode, float x, float y)
{
    TKovObject* obj = CurrentObject();
    TPointF p;
    TKovKeyFrame* k = KeyOf(obj);
    if (!obj || mode == kdmNone || !k || !ToSlide(x, y, p))
        return false;
    if (mode != kdmMove && Objects.size() != 1)
        return false;
    const TVec3F cam = Camera();
    Mode = mode;
    StartFrames.clear();
    for (TKovObject* o : Objects)
        StartFrames.push_back(o->Matrix);
    StartMouse = p;
    switch (mode) {
    case kdmMove:
        GrabPoints.clear();
        for (TKovObject* o : Objects) {
            TPointF local{0, 0};
            // If the plane is seen edge on, the object is held by its origin. A point is stored in
            // either case, so that GrabPoints keeps the same indices as Objects.
            if (!DragPlanePoint(o->Matrix, cam, p, local))
                local = {0, 0};
            GrabPoints.push_back(local);
        }
        break;
    case kdmResize:
        // Makes the first anchored step of this drag take fresh start values.
        AnchorReady = false;
        ResizeHandle = -1;
        {
            TPointF outline[8];
            ObjectOutline(obj, 0.5f, true, outline);
            // Looked up again from the mouse position. If nothing is hit it stays -1, and
            // StepResize then does nothing.
            ResizeHandle = HitOutlineHandle(std::span<const TPointF, 8>(outline, 8), p.X, p.Y,
                                            std::max(0.05, Owner->GetScale()));
        }
        StartCentre = {k->StoredParam(kpCenterX), k->StoredParam(kpCenterY)};
        StartFrame = obj->Matrix;
        if (!DragPlanePoint(StartFrame, cam, p, StartLocal))
            StartLocal = {0, 0};
        StartScaleX = obj->GetScaleX();
        StartScaleY = obj->GetScaleY();
        StartScreenPivot = ProjectPoint(obj->Matrix.Origin, cam);
        break;
    case kdmRotate: {
        int32_t handle = -1;
        TPointF outline[8];
        ObjectOutline(obj, 0.5f, true, outline);
        handle = HitOutlineHandle(std::span<const TPointF, 8>(outline, 8), p.X, p.Y,
                                  std::max(0.05, Owner->GetScale()), kRotateZoneBefore,
                                  kRotateZoneAfter);
        RotateHandle = handle;
        // Rotation adds up from one mouse position to the next, while moving and resizing measure
        // from the start of the drag.
        LastPoint = p;
        // Angle.X turns the top and bottom edges (their middles 6 and 4), Angle.Y the sides.
        TiltVectorX = TiltVector(obj, k, kpAngleX, 2, 0);
        TiltVectorY = TiltVector(obj, k, kpAngleY, 3, 1);
        break;
    }
    case kdmCentre:
        StartCentre = {k->StoredParam(kpCenterX), k->StoredParam(kpCenterY)};
        StartPos = {k->StoredParam(kpPosX), k->StoredParam(kpPosY)};
        break;
    default:
        Mode = kdmNone;
        return false;
    }
    return true;
}

// The key is looked up on every call, so a drag has no effect while the slide time is off a key.
void TSlideViewDragDropHelper::DragTo(float x, float y, bool shiftOnly, bool alt)
{
    TKovObject* obj = CurrentObject();
    TPointF p;
    if (Mode == kdmNone || !obj || !KeyOf(obj) || !ToSlide(x, y, p))
        return;
    switch (Mode) {
    case kdmMove: StepMove(p, shiftOnly, alt); break;
    case kdmResize: StepResize(p, shiftOnly); break;
    case kdmRotate: StepRotate(p, shiftOnly); break;
    case kdmCentre: StepCentre(p); break;
    default: break;
    }
    Owner->Redraw();
}

void TSlideViewDragDropHelper::StepMove(TPointF p, bool shiftOnly, bool alt)
{
    // Checked for the whole selection first: either every object has a key to edit or none is
    // moved, so the group does not come apart.
    for (TKovObject* o : Objects)
        if (!KeyOf(o))
            return;
    const TVec3F cam = Camera();
    for (size_t i = 0; i < Objects.size() && i < StartFrames.size(); ++i) {
        TKovObject* o = Objects[i];
        TKovKeyFrame* k = KeyOf(o);
        const TObjectMatrix& f = StartFrames[i];
        // With alt, vertical mouse movement changes depth. The scale undoes the perspective at the
        // object's depth: with the camera at Z -1000 and the origin at 200 it is 1.2, so 10 slide
        // units become 10 * 1.2 / 0.5 = 24 in depth.
        if (alt) {
            const double zc = cam.Z;
            const double scale = zc != 0 ? 1 - double(f.Origin.Z) / zc : 1;
            const double offset = (double(p.Y) - StartMouse.Y) * scale / kDragDepthFactor;
            const double posZ = o->DepthToPosZ(f.Origin, offset);
            if (std::isfinite(posZ) && float(posZ) != k->StoredParam(kpPosZ)) {
                k->SetParam(kpPosZ, float(posZ));
                Place(o);
            }
            continue;
        }
        const TPointF g = i < GrabPoints.size() ? GrabPoints[i] : TPointF{0, 0};
        // grab is the scene point that was under the mouse at the start. It is projected to where
        // the mouse is now, at the same depth, and the origin keeps its distance from it. Working
        // from the start frame keeps rounding errors from adding up over the steps.
        const TVec3F grab = DragAt(f, g.X, g.Y);
        const TVec3F w = DragUnproject(p, grab.Z, cam);
        const TVec3F origin{float(w.X - (double(grab.X) - f.Origin.X)),
                            float(w.Y - (double(grab.Y) - f.Origin.Y)), f.Origin.Z};
        TVec3F pos = o->PointToPosition(origin);
        // Holds the axis along which the mouse has moved less since the start. On a tie X is held
        // and the object moves vertically.
        if (shiftOnly) {
            const TVec3F start = o->PointToPosition(f.Origin);
            if (std::fabs(double(p.Y) - StartMouse.Y) >= std::fabs(double(p.X) - StartMouse.X))
                pos.X = start.X;
            else
                pos.Y = start.Y;
        }
        if (!std::isfinite(pos.X) || !std::isfinite(pos.Y))
            continue;
        if (pos.X == k->StoredParam(kpPosX) && pos.Y == k->StoredParam(kpPosY))
            continue;
        k->SetParam(kpPosX, pos.X);
        k->SetParam(kpPosY, pos.Y);
        Place(o);
    }
}

// Changes the centre parameters without letting the object jump. The position is moved along the
// object's own axes by the distance the centre has shifted within it.
void TSlideViewDragDropHelper::SetCentreKeepingPlace(TKovObject* obj, TKovKeyFrame* k,
                                                     TPointF centre)
{
    const TPointF old{k->StoredParam(kpCenterX), k->StoredParam(kpCenterY)};
    k->SetParam(kpCenterX, centre.X);
    k->SetParam(kpCenterY, centre.Y);
    // DragAt below needs the matrix that belongs to the new centre.
    Place(obj);
    const TSizeF n = obj->GetNativeSize();
    // 100 centre units are half the native size. Going from 0 to 100 on an object 400 wide gives a
    // shift of 200.
    const double du = (double(centre.X) - old.X) * n.Width / 200;
    const double dv = (double(centre.Y) - old.Y) * n.Height / 200;
    const TVec3F moved = DragAt(obj->Matrix, du, dv);
    const TVec3F pos = obj->PointToPosition(moved);
    if (std::isfinite(pos.X) && std::isfinite(pos.Y) && std::isfinite(pos.Z)) {
        k->SetParam(kpPosX, pos.X);
        k->SetParam(kpPosY, pos.Y);
        k->SetParam(kpPosZ, pos.Z);
    }
    Place(obj);
}

// Without shift the object scales around its own centre. With shift the centre is moved to the
// opposite corner or side for the length of the step, the scale is applied, and the centre is put
// back.
void TSlideViewDragDropHelper::StepResize(TPointF p, bool shiftOnly)
{
    TKovObject* obj = CurrentObject();
    TKovKeyFrame* k = KeyOf(obj);
    const int32_t m = ResizeIndexOfHandle(ResizeHandle);
    if (Objects.size() != 1 || m < 0)
        return;
    const TVec3F cam = Camera();
    if (!shiftOnly) {
        TPointF local;
        if (!DragPlanePoint(StartFrame, cam, p, local))
            return;
        const TPointF f = ResizeFactors(local, StartLocal, m, false);
        const double sx = f.X * StartScaleX, sy = f.Y * StartScaleY;
        if (!ResizeScaleUsable(sx, sy))
            return;
        k->SetParam(kpScaleX, float(sx));
        k->SetParam(kpScaleY, float(sy));
        Place(obj);
        return;
    }
    const TPointF remembered{k->StoredParam(kpCenterX), k->StoredParam(kpCenterY)};
    SetCentreKeepingPlace(obj, k, ResizeAnchor(m));
    // The first anchored step takes its reference after the centre has moved, as the matrix origin
    // is now at the pinned point. StartMouse is used instead of p, so the factors still compare
    // with where the drag began.
    if (!AnchorReady) {
        StartFrame = obj->Matrix;
        if (!DragPlanePoint(StartFrame, cam, StartMouse, StartLocal))
            StartLocal = {0, 0};
        StartScaleX = obj->GetScaleX();
        StartScaleY = obj->GetScaleY();
        AnchorReady = true;
    }
    TPointF local;
    if (DragPlanePoint(StartFrame, cam, p, local)) {
        const TPointF f = ResizeFactors(local, StartLocal, m, true);
        const double sx = f.X * StartScaleX, sy = f.Y * StartScaleY;
        if (ResizeScaleUsable(sx, sy)) {
            k->SetParam(kpScaleX, float(sx));
            k->SetParam(kpScaleY, float(sy));
        }
        Place(obj);
    }
    // Reached whether or not a scale was applied, so the key does not keep the temporary centre.
    SetCentreKeepingPlace(obj, k, remembered);
}

// Applies the movement since LastPoint. Shift on a side middle tilts the object in depth;
// otherwise the object turns in its plane around the pivot.
void TSlideViewDragDropHelper::StepRotate(TPointF p, bool shiftOnly)
{
    TKovObject* obj = CurrentObject();
    TKovKeyFrame* k = KeyOf(obj);
    if (Objects.size() != 1)
        return;
    const double dx = double(p.X) - LastPoint.X, dy = double(p.Y) - LastPoint.Y;
    auto tilt = [&](int32_t param, TPointF v) {
        // Only movement along v counts, and the full length of v is 180 degrees. With v = (0,
        // -200) and dy = -50 the tilt is 10000 * 180 / 40000 = 45. A vector of almost no length is
        // skipped because it is divided by.
        const double len2 = double(v.X) * v.X + double(v.Y) * v.Y;
        if (len2 <= 1e-9)
            return;
        k->SetParam(param, float(k->StoredParam(param) + (dx * v.X + dy * v.Y) * 180 / len2));
    };
    // Handles 0 and 4 are the middles of sides 0 and 2, while 2 and 6 are those of sides 1 and 3.
    // Corners and a missing handle fall through to plain rotation.
    if (shiftOnly && (RotateHandle == 0 || RotateHandle == 4)) {
        tilt(kpAngleX, TiltVectorX);
    } else if (shiftOnly && (RotateHandle == 2 || RotateHandle == 6)) {
        tilt(kpAngleY, TiltVectorY);
    } else {
        const TPointF c = ProjectPoint(obj->Matrix.Origin, Camera());
        const double a0 = DragDegrees(double(LastPoint.Y) - c.Y, double(LastPoint.X) - c.X);
        const double a1 = DragDegrees(double(p.Y) - c.Y, double(p.X) - c.X);
        // Takes the short way round where atan2 jumps. From 179 to -179 the difference is -358,
        // which becomes 2. As steps are added to the stored angle, several full turns can build
        // up.
        double d = std::fmod(a1 - a0, 360.0);
        if (d > 180)
            d -= 360;
        if (d < -180)
            d += 360;
        k->SetParam(kpAngle, float(k->StoredParam(kpAngle) + d));
    }
    LastPoint = p;
    Place(obj);
}

// Moves the pivot to the mouse while the object stays where it is: the position takes the new
// point, and the centre shifts by the same distance measured along the object's axes.
void TSlideViewDragDropHelper::StepCentre(TPointF p)
{
    TKovObject* obj = CurrentObject();
    TKovKeyFrame* k = KeyOf(obj);
    if (Objects.size() != 1 || StartFrames.empty())
        return;
    const TObjectMatrix& f = StartFrames[0];
    const TVec3F n = DragUnproject(p, f.Origin.Z, Camera());
    const TVec3F pos = obj->PointToPosition(n);
    TPointF uv;
    if (!std::isfinite(pos.X) || !std::isfinite(pos.Y) ||
        !DragInAxes(f, {n.X - f.Origin.X, n.Y - f.Origin.Y, 0}, uv))
        return;
    const TSizeF size = obj->GetNativeSize();
    // Size of one centre unit, a 200th of the native size. For a width of 400 kx is 2; a start
    // centre of 10 and a shift of 60 give (20 + 60) / 2 = 40. A zero size is refused because of
    // the division.
    const double kx = size.Width * 0.005, ky = size.Height * 0.005;
    if (kx == 0 || ky == 0)
        return;
    // Position and centre are written together, after every check has passed. One without the
    // other would make the object jump.
    k->SetParam(kpPosX, pos.X);
    k->SetParam(kpPosY, pos.Y);
    k->SetParam(kpCenterX, float((StartCentre.X * kx + uv.X) / kx));
    k->SetParam(kpCenterY, float((StartCentre.Y * ky + uv.Y) / ky));
    Place(obj);
}

// Keeps what the steps have written; nothing is rolled back. Objects stays filled, so another
// BeginDrag can follow without collecting again.
void TSlideViewDragDropHelper::EndDrag()
{
    // Snapping to the grid joins with the grid's own settings; the view's grid record is kept
    // for it (SetGridSnap).
    for (TKovObject* o : Objects)
        if (o && o->Props) {
            o->Props->KeyFramesChanged(false);
            o->InvalidateSlide();
        }
    Mode = kdmNone;
}

// Takes two opposite corners in view coordinates and appends the props that are hit. It neither
// clears list nor changes the selection.
void TSlideViewDragDropHelper::SelectInRect(TPointF a, TPointF b,
                                            std::vector<TKovObjectProps*>& list)
{
    TPointF sa, sb;
    TKovSlide* slide = Owner->GetSlide();
    if (!slide || !ToSlide(a.X, a.Y, sa) || !ToSlide(b.X, b.Y, sb))
        return;
    DragWalk(slide, slide, sa, sb, list, 0);
}

// Moves the objects by an offset in scene units, writing only to the key at the slide time;
// objects without one are skipped. Returns true, and redraws, only if some position really
// changed.
bool TSlideViewDragDropHelper::NudgeSelected(float dx, float dy)
{
    if (!CurrentObject() || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // A copy, since dropping nested objects must not shrink the helper's own selection.
    std::vector<TKovObject*> objects = Objects;
    if (TKovSlide* slide = Owner->GetSlide())
        RemoveNestedObjects(slide, objects);
    bool changed = false;
    for (TKovObject* o : objects) {
        TKovKeyFrame* k = KeyOf(o);
        if (!k)
            continue;
        const TVec3F at = o->Matrix.Origin;
        const TVec3F pos = o->PointToPosition({at.X + dx, at.Y + dy, at.Z});
        if (!std::isfinite(pos.X) || !std::isfinite(pos.Y) || !std::isfinite(pos.Z))
            continue;
        if (pos.X == k->StoredParam(kpPosX) && pos.Y == k->StoredParam(kpPosY) &&
            pos.Z == k->StoredParam(kpPosZ))
            continue;
        k->SetParam(kpPosX, pos.X);
        k->SetParam(kpPosY, pos.Y);
        k->SetParam(kpPosZ, pos.Z);
        Place(o);
        changed = true;
    }
    if (changed)
        Owner->Redraw();
    return changed;
}

}  // namespace kov
