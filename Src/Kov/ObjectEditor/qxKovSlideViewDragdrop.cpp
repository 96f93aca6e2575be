// qxKovSlideViewDragdrop - drawing order, block copies and select-all on a slide's objects.
#include "qxKovSlideViewDragdrop.h"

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

int32_t FirstReorderable(const TKovObjectProps* p)
{
    return p->Type == kotButton ? 1 : 0;
}

// The new order of list when its selected items move toward the end (or the start).
bool ReorderList(std::vector<TKovObjectProps*>& list, bool towardEnd, bool oneStep)
{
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
                slot = i - 1;
            }
        }
    } else {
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

bool MoveLevel(TKovObjectProps* node, bool towardEnd, bool oneStep, int32_t depth)
{
    if (!node || depth > kMaxOrderDepth)
        return false;
    bool moved = false;
    const int32_t first = FirstReorderable(node);
    if (node->ChildCount() >= 2 && node->Type != kotViewport && node->Node &&
        node->ChildCount() - first >= 2) {
        std::vector<TKovObjectProps*> list(node->Children.begin() + first, node->Children.end());
        int32_t lowest = INT32_MAX;
        bool blocksHere = true;
        for (TKovObjectProps* c : list) {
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
            for (size_t k = 0; k < list.size(); ++k)
                block->Insert(lowest + int32_t(k), list[k]->Node);
            node->DeleteChildren(first, int32_t(list.size()));
            for (TKovObjectProps* c : list)
                node->AddChild(c);
            moved = true;
        }
    }
    for (int32_t i = first; i < node->ChildCount(); ++i)
        moved |= MoveLevel(node->Children[size_t(i)], towardEnd, oneStep, depth + 1);
    return moved;
}

bool IsSelfOrAncestor(const TIniItem* maybeAncestor, const TIniItem* item)
{
    for (const TIniItem* p = item; p; p = p->Parent())
        if (p == maybeAncestor)
            return true;
    return false;
}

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

void RemoveBelow(TKovObject* obj, std::vector<TKovObject*>& list, bool inside, int32_t depth)
{
    if (!obj || depth > kMaxOrderDepth)
        return;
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

TKovObjectProps* RootOfProps(TKovObjectProps* props)
{
    int32_t depth = 0;
    while (props && props->Parent && depth++ < 100000)
        props = props->Parent;
    return props;
}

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
    if (target && !intoTarget && (!target->Node || target->Node->Parent() != parentBlock))
        return false;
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
        for (TKovObjectProps* o : sources)
            nested |= o != s && o->Node != s->Node && IsSelfOrAncestor(o->Node, s->Node);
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
        auto holder = TRef<TIniList>::Adopt(new TIniList());
        holder->Add(CloneObjectBlock(s->Node));
        NewObjectGuids(holder.Get());
        TIniItem* clone = holder->Items(0);
        if (!parentBlock->Insert(std::clamp(index, 0, parentBlock->Count()), clone))
            return false;
        if (removeSources) {
            TIniItem* old = s->Node;
            if (old->Detach())
                Free(old);
        }
        index = clone->Index() + 1;
    }
    return true;
}

bool IsNotText(TKovObjectProps* props)
{
    return props && props->Type != kotText;
}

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

void CollectSelectedObjects(TKovObject* obj, std::vector<TKovObject*>& list)
{
    CollectBelow(obj, list, 0);
}

void RemoveNestedObjects(TKovObject* slide, std::vector<TKovObject*>& list)
{
    RemoveBelow(slide, list, false, 0);
}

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
        if (n != text->GetLineCount()) {
            oldHeight = text->MeasureText().Height;
            sizeChanged = true;
        }
        text->SetLineCount(n);
        for (int32_t i = 0; i < n; ++i)
            text->SetLine(i, (*lines)[size_t(i)]);
        text->MarkTextChanged();
    } else {
        oldHeight = text->MeasureText().Height;
        TIniItem* item = props->FindValue(u"LineSpacing");
        if (!item)
            item = props->ForceValue(u"LineSpacing");
        text->SetLineSpacing(TIniItem::GetInteger(item, 0));
        sizeChanged = true;
    }
    if (sizeChanged) {
        const double newHeight = text->MeasureText().Height;
        const double r = oldHeight > 0 && std::isfinite(newHeight) ? newHeight / oldHeight : 1;
        for (int32_t i = 0; i < props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = props->KeyFrames.Get(i);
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
        TIniItem::SetValue(props->ForceValue(u"Text"), EscapeIniText(joined).ToUnicode());
    }
    text->Changed = 1;
    return true;
}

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
    if (points.size() < 4)
        AssertFailed("In function FillAllSides", __FILE__, __LINE__);
    for (size_t i = 0; i < 4 && i + 4 < points.size(); ++i) {
        const TPointF& a = points[i];
        const TPointF& b = points[(i + 1) % 4];
        points[i + 4] = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    }
}

int32_t HandlePointIndex(int32_t handle)
{
    static constexpr int32_t kPoints[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    return uint32_t(handle) < 8 ? kPoints[handle] : -1;
}

int32_t HitOutlineHandle(std::span<const TPointF, 8> outline, float x, float y, double zoom,
                         double before, double after)
{
    static constexpr int32_t kOrder[8] = {6, 4, 2, 0, 5, 3, 1, 7};
    const double z = std::max(zoom, 0.05);
    for (int32_t h : kOrder) {
        const TPointF& p = outline[size_t(HandlePointIndex(h))];
        if (p.X - before / z <= x && x < p.X + after / z && p.Y - before / z <= y &&
            y < p.Y + after / z)
            return h;
    }
    return -1;
}

int32_t ResizeIndexOfHandle(int32_t handle)
{
    static constexpr int32_t kIndex[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    return uint32_t(handle) < 8 ? kIndex[handle] : -1;
}

TPointF ResizeAnchor(int32_t m)
{
    static constexpr TPointF kAnchors[8] = {{100, 100}, {-100, 100}, {-100, -100}, {100, -100},
                                            {0, 100},   {-100, 0},   {0, -100},    {100, 0}};
    return uint32_t(m) < 8 ? kAnchors[m] : TPointF{};
}

TPointF ResizeFactors(TPointF local, TPointF startLocal, int32_t m, bool anchored)
{
    // Never below 2 % of the start distance: the object cannot be turned inside out.
    auto factor = [](float now, float start) {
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

double DragCross(TPointF o, TPointF a, TPointF b)
{
    return double(a.X - o.X) * (b.Y - o.Y) - double(a.Y - o.Y) * (b.X - o.X);
}

bool DragSegmentsCross(TPointF p1, TPointF p2, TPointF q1, TPointF q2)
{
    const double d1 = DragCross(q1, q2, p1), d2 = DragCross(q1, q2, p2);
    const double d3 = DragCross(p1, p2, q1), d4 = DragCross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](TPointF a, TPointF b, TPointF p, double d) {
        return d == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) &&
               std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y);
    };
    return on(q1, q2, p1, d1) || on(q1, q2, p2, d2) || on(p1, p2, q1, d3) || on(p1, p2, q2, d4);
}

}  // namespace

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
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (std::round(list.Get(i)->Time) == t)
            return list.Get(i);
    return nullptr;
}

}  // namespace kov
