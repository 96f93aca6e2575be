// qxFrameSplitUtils - splitters.
#include "qxFrameSplitUtils.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Cursor kinds of the resize directions.
constexpr int32_t kCursorSizeWE = 1, kCursorSizeNS = 2;

TSplitHelper_* SplitHelperOfKind(TFrameControl* splitter, TFrameControl* before,
                                 TFrameControl* after, int32_t orientation)
{
    if (auto* h = splitter->FindTag<TSplitHelper_>(); h && h->Orientation == orientation)
        return h;
    auto h = New<TSplitHelper_>(splitter, before, after, orientation);
    // The tag's hold keeps the returned plain pointer valid once h is gone.
    splitter->AddTag(h.Get());
    return h.Get();
}

}  // namespace

TSplitHelper_::TSplitHelper_(TFrameControl* splitter, TFrameControl* before,
                             TFrameControl* after, int32_t orientation)
    : Orientation(orientation), Splitter(splitter), Before(before), After(after)
{
    KOV_ASSERT_MSG(splitter && splitter->Parent(), "qxFrameSplitUtils: splitter without parent");
    // The parent is read once, here; Clamp and AlignPanes measure against this pointer afterwards.
    FParent = splitter->Parent();
    Position = splitter->GetPosition();
    // Moving the splitter is what lays the panes: the code below just calls SetPosition, and
    // fcMoved leads to AlignPanes.
    splitter->GetEvents()->Add(fcMoved, this);
    splitter->GetEvents()->Add(fcMouseEvent, this);
    splitter->GetEvents()->Add(fcDestroy, this);
    FParent->GetEvents()->Add(fcResize, this);
    FParent->GetEvents()->Add(fcDestroy, this);
    for (TFrameControl* pane : {Before, After})
        if (pane)
            pane->GetEvents()->Add(fcDestroy, this);
}

void TSplitHelper_::Dispose()
{
    // Handlers come off while the pointers are still set. Controls already destroyed were set to
    // null by HandleEvent and are skipped.
    for (TFrameControl* c : {Splitter, FParent, Before, After})
        if (c)
            c->GetEvents()->RemoveHandler(this);
    Splitter = FParent = Before = After = nullptr;
    TEventHandler::Dispose();
}

TPoint TSplitHelper_::WithCoord(TPoint p, int32_t v) const
{
    if (Orientation == 0)
        p.X = v;
    else
        p.Y = v;
    return p;
}

int32_t TSplitHelper_::Clamp(int32_t v)
{
    if (!Splitter || !FParent)
        return v;
    const int32_t parentSize = Orientation == 0 ? FParent->Width() : FParent->Height();
    const int32_t size = Orientation == 0 ? Splitter->Width() : Splitter->Height();
    // In a parent of 500 with a splitter of 6, MinBefore 100 and MinAfter 150, hi is 344: a wish
    // for 400 becomes 344 and one for 50 becomes 100.
    const int32_t hi = parentSize - MinAfter - size;
    // The start wins when the parent is too small for both minimums.
    return std::max(MinBefore, std::min(v, hi));
}

void TSplitHelper_::SetMinSizes(int32_t before, int32_t after)
{
    MinBefore = std::max(0, before);
    MinAfter = std::max(0, after);
    // The splitter itself stays put; the new minimums act on it at the next drag or parent resize.
    AlignPanes();
}

void TSplitHelper_::SetPosition(TPoint p)
{
    Position = p;
    if (Splitter)
        Splitter->SetPosition(p.X, p.Y);
}

void TSplitHelper_::AlignPanes()
{
    if (!Splitter || !FParent)
        return;
    // Outside ParentResized, the place where the splitter stands counts as the user's choice.
    // During it Updating is above 0, and Position must keep the older choice so that a growing
    // parent can restore it.
    if (Updating == 0)
        Position = Splitter->GetPosition();
    const TRect s = Splitter->GetBoundsRect();
    const int32_t pw = FParent->Width(), ph = FParent->Height();
    if (Orientation == 1) {
        if (Before)
            Before->SetBoundsRect({0, 0, pw, s.Top});
        // The max keeps the rectangle from turning inside out when the splitter stands past the
        // parent's edge.
        if (After)
            After->SetBoundsRect({0, s.Bottom, pw, std::max(s.Bottom, ph)});
    } else {
        if (Before)
            Before->SetBoundsRect({0, 0, s.Left, ph});
        if (After)
            After->SetBoundsRect({s.Right, 0, std::max(s.Right, pw), ph});
    }
}

void TSplitHelper_::ParentResized()
{
    // Take no minimums, a splitter of 6 and a Position of 400. Shrinking the parent to 300 moves
    // the splitter to 294 while Position stays 400; growing it to 350 gives 344, and growing it to
    // 500 gives 400 again.
    ++Updating;
    try {
        const TPoint at = Splitter->GetPosition();
        const int32_t c = Coord(at), clamped = Clamp(c);
        if (clamped != c) {
            Splitter->SetPosition(WithCoord(at, clamped).X, WithCoord(at, clamped).Y);
        } else if (at.X == Position.X && at.Y == Position.Y) {
            // Nothing moves here, so no fcMoved will come, yet the panes still have to take the
            // parent's new size.
            AlignPanes();
        } else {
            // Pushed back earlier: return toward where the user left it.
            const int32_t back = Clamp(Coord(Position));
            if (back != c) {
                const TPoint p = WithCoord(at, back);
                Splitter->SetPosition(p.X, p.Y);
            } else {
                AlignPanes();
            }
        }
    } catch (...) {
        // A count left above 0 would stop AlignPanes from ever updating Position again.
        --Updating;
        throw;
    }
    --Updating;
}

void TSplitHelper_::Mouse(TMouseEx& m)
{
    m.Cursor = Orientation == 1 ? kCursorSizeNS : kCursorSizeWE;
    if (m.Kind == fkDown) {
        if (IsLeftPressAlone(m) && !m.Captured) {
            // The grab point inside the splitter stays fixed for the whole drag, so the splitter
            // does not jump under the pointer.
            DragStart = m.Pos;
            Position = Splitter->GetPosition();
            Dragging = true;
        } else {
            Dragging = false;
        }
    } else if (m.Kind == fkUp) {
        Dragging = false;
        Position = Splitter->GetPosition();
    } else if (m.Kind == fkMove && Dragging) {
        const TPoint at = Splitter->GetPosition();
        // The mouse position is relative to the splitter, which itself moves, so its place in the
        // parent is added. With the splitter at 200, grabbed at 3 and the pointer now at 10, the
        // new place is 210 - 3 = 207.
        const TPoint inParent{m.Pos.X + at.X, m.Pos.Y + at.Y};
        const int32_t v = Clamp(Coord(inParent) - Coord(DragStart));
        const TPoint p = WithCoord(at, v);
        Splitter->SetPosition(p.X, p.Y);
    }
}

void TSplitHelper_::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    auto keep = TRef<TSplitHelper_>::Share(this);
    switch (code) {
    case fcDestroy:
        if (sender == Before)
            Before = nullptr;
        if (sender == After)
            After = nullptr;
        // Without the splitter or its parent there is nothing left to lay out, so the helper
        // unhooks from the remaining controls. The list of the control being destroyed is left
        // alone while it sends this event.
        if (sender == Splitter || sender == FParent) {
            for (TFrameControl* c : {Before, After})
                if (c)
                    c->GetEvents()->RemoveHandler(this);
            if (sender == Splitter && FParent)
                FParent->GetEvents()->RemoveHandler(this);
            if (sender == FParent && Splitter)
                Splitter->GetEvents()->RemoveHandler(this);
            Splitter = FParent = Before = After = nullptr;
        }
        break;
    case fcMoved:
        if (sender == Splitter)
            AlignPanes();
        break;
    case fcMouseEvent:
        if (sender == Splitter && param)
            Mouse(*static_cast<TMouseEx*>(param));
        break;
    case fcResize:
        // ParentResized uses Splitter without a test of its own, so the test belongs here.
        if (sender == FParent && Splitter)
            ParentResized();
        break;
    default:
        break;
    }
}

TSplitHelper_* SplitHelperOf(TFrameControl* splitter, TFrameControl* before, TFrameControl* after)
{
    return SplitHelperOfKind(splitter, before, after, 0);
}

TSplitHelper_* VertSplitHelperOf(TFrameControl* splitter, TFrameControl* before,
                                 TFrameControl* after)
{
    return SplitHelperOfKind(splitter, before, after, 1);
}

}  // namespace kov
