// qxDrawFrames - the tree of draw frames, frame handlers and the frame device.
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"
#include <algorithm>
#include <utility>

namespace kov {

namespace {

// Main thread only.
int32_t GFrameUpdateLevel = 0;
// Handlers disposed while an update level was open. They stay allocated here until the outermost
// EndFrameUpdate, so a caller further up the stack that still runs inside one of their methods
// keeps a valid object.
std::vector<TFrameHandler*> GPendingFree;

constexpr TRect kZeroRect{0, 0, 0, 0};

void AddClipRef(TClipRef* r)
{
    if (r)
        ++r->RefCount;
}

// Takes the pointer by reference and nulls it, so a second release through the same variable does
// nothing. A new TClipRef starts at count 0 and must get an AddClipRef before its first release,
// or the assert trips.
void ReleaseClipRef(TClipRef*& r)
{
    if (!r)
        return;
    const int32_t n = --r->RefCount;
    KOV_ASSERT(n >= 0);
    if (n == 0)
        delete r;
    r = nullptr;
}

bool ButtonHeld(int32_t button, TShiftState shift)
{
    switch (button) {
    case fbLeft: return (shift & ssLeft) != 0;
    case fbRight: return (shift & ssRight) != 0;
    case fbMiddle: return (shift & ssMiddle) != 0;
    // A button value outside the three counts as held, so DispatchMouse would not end a capture on
    // its account.
    default: return true;
    }
}

}  // namespace

// The layout pass's running state.
struct TDrawFrame::TLayoutContext {
    // Clip in device coordinates for the subtree being visited; the pass itself holds a count on
    // it while it is in use.
    TClipRef* Region;
    TPoint Origin;
    // True while the frame or an ancestor may have shifted. Visit narrows it to false as soon as
    // the computed device origin turns out unchanged.
    bool Moved;
};

// Two empty rectangles count as equal whatever their coordinates, so swapping one empty clip for
// another is no change.
bool SameRect(const TRect& a, const TRect& b)
{
    return (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom) ||
           (a.IsEmpty() && b.IsEmpty());
}

// Disjoint inputs first give an inverted rectangle: spans 0..10 and 20..30 yield Left 20 and Right
// 10. Such results are replaced by the one fixed empty value, so callers need only test IsEmpty.
TRect IntersectRects(const TRect& a, const TRect& b)
{
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? kEmptyRect : r;
}

// An empty operand is ignored rather than merged, since its coordinates would otherwise stretch
// the result towards a place that covers nothing.
TRect UnionRect(const TRect& a, const TRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy)
{
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Right and Bottom are exclusive, so a point on the border shared by two adjoining rectangles
// belongs to just one of them.
bool PointInRect(const TRect& r, int32_t x, int32_t y)
{
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// --- frame updates --------------------------------------------------------------------------

void BeginFrameUpdate()
{
    ++GFrameUpdateLevel;
}

void EndFrameUpdate()
{
    KOV_ASSERT(GFrameUpdateLevel > 0);
    // Inner levels only count down; the pending handlers are released when the last level closes.
    if (--GFrameUpdateLevel > 0)
        return;
    // Handlers freed while this batch releases go on the list again and are taken here too.
    while (!GPendingFree.empty()) {
        std::vector<TFrameHandler*> batch;
        // Swapping the list out leaves GPendingFree free to change while a release runs, without
        // disturbing the loop over the batch.
        batch.swap(GPendingFree);
        for (TFrameHandler* h : batch)
            ReleaseKeptObject(h);
    }
}

int32_t FrameUpdateLevel()
{
    return GFrameUpdateLevel;
}

// --- TDrawFrame ----------------------------------------------------------------------------

TRef<TDrawFrame> TDrawFrame::CreateRoot(TFrameDevice* device)
{
    auto f = TRef<TDrawFrame>::Adopt(new TDrawFrame());
    AfterConstruction(f.Get());
    f->FDevice = device;
    f->FFlags = 0;
    // With the flags zeroed the frame counts as hidden, so this call registers as a change and
    // requests the first layout. The device must be assigned before it, or nobody would receive
    // the request.
    f->SetVisible(true);
    return f;
}

// Accepts 0 up to ChildCount, the latter meaning append, and returns null outside that range.
// Position is stacking order: PaintTree draws ascending and HitTest searches descending, so the
// last child is on top. The parent holds the new frame's birth reference; the returned pointer is
// borrowed.
TDrawFrame* TDrawFrame::NewChildAt(int32_t index)
{
    if (index < 0 || index > ChildCount())
        return nullptr;
    auto* f = new TDrawFrame();
    AfterConstruction(f);
    f->FDevice = FDevice;
    f->FParent = this;
    FChildren.insert(FChildren.begin() + index, f);
    // FIndex must match the position in the array, because Dispose removes a frame by it and
    // asserts the match. Every sibling from the insertion point on has shifted by one.
    for (int32_t i = index; i < ChildCount(); ++i)
        FChildren[size_t(i)]->FIndex = i;
    f->FFlags = 0;
    f->SetVisible(true);
    return f;
}

TDrawFrame* TDrawFrame::InsertChild(int32_t index)
{
    return NewChildAt(index);
}

TDrawFrame* TDrawFrame::InsertChildAfter(TDrawFrame* sibling)
{
    if (sibling && sibling->FParent == this)
        return NewChildAt(sibling->FIndex + 1);
    return NewChildAt(ChildCount());
}

TDrawFrame* TDrawFrame::InsertChildBefore(TDrawFrame* sibling)
{
    if (sibling && sibling->FParent == this)
        return NewChildAt(sibling->FIndex);
    return NewChildAt(0);
}

// Only detaches: the frame is not freed, keeps its device and region, and no repaint is requested.
// The reference the parent held passes to the caller.
TDrawFrame* TDrawFrame::RemoveChild(int32_t index)
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    TDrawFrame* f = FChildren[size_t(index)];
    FChildren.erase(FChildren.begin() + index);
    for (int32_t i = index; i < ChildCount(); ++i)
        FChildren[size_t(i)]->FIndex = i;
    f->FParent = nullptr;
    f->FIndex = -1;
    return f;
}

// The order matters. The handler's queue slot and the painted area can only be cleared through
// FDevice and the clip region, so both steps come before those are dropped. The handler itself is
// detached, not freed. MouseFrame is cleared first so that the device does not keep routing input
// to a frame that is going away.
void TDrawFrame::Dispose()
{
    if (FDevice && FDevice->MouseFrame == this)
        FDevice->MouseFrame = nullptr;
    if (FParent) {
        KOV_ASSERT_MSG(FIndex >= 0 && FIndex < FParent->ChildCount() &&
                           FParent->FChildren[size_t(FIndex)] == this,
                       "TDrawFrame.fIndex mismatch");
        FParent->RemoveChild(FIndex);
    }
    if (FHandler) {
        if (FDevice)
            FDevice->UnqueueUpdate(FHandler);
        InvalidateDeviceArea();
        FHandler->FFrame = nullptr;
        FHandler = nullptr;
        FPaintRect = kZeroRect;
    }
    FDevice = nullptr;
    FFlags = 0;
    ReleaseRegion();
    // Depth first; each child leaves nothing behind in the array we already took.
    std::vector<TDrawFrame*> children;
    children.swap(FChildren);
    for (TDrawFrame* c : children) {
        // Cutting the parent link first keeps the child's own Dispose from calling RemoveChild on
        // an array that no longer contains it, which would trip the index assert.
        c->FParent = nullptr;
        c->FIndex = -1;
        Free(c);
    }
    TRefObject::Dispose();
}

// Sets dfDirty on the frame and its ancestors, so that the layout pass can find its way down from
// the root. A dirty frame implies dirty ancestors, hence the climb stops at the first one already
// marked. Ten changes under one root thus lead to a single device request, with an empty rectangle
// because exact areas are only worked out during layout.
void TDrawFrame::MarkDirty()
{
    TDrawFrame* f = this;
    TDrawFrame* last = this;
    while (f) {
        if (f->FFlags & dfDirty)
            return;  // a request is already outstanding
        f->FFlags |= dfDirty;
        last = f;
        f = f->FParent;
    }
    if (last->FDevice)
        last->FDevice->InvalidateRect(kZeroRect);
}

// Asks for the client rectangle to be fetched again and the area repainted at the next layout.
// dfInvalidated survives Hide, so a frame invalidated while hidden is still measured afresh when
// it reappears.
void TDrawFrame::Invalidate()
{
    if (FFlags & dfInvalidated)
        return;
    FFlags |= dfInvalidated;
    MarkDirty();
}

void TDrawFrame::SetVisible(bool visible)
{
    if (GetVisible() == visible)
        return;
    if (visible)
        FFlags |= dfVisible;
    else
        FFlags &= uint8_t(~dfVisible);
    // Without a region on the parent there is nothing on screen to update. When the parent is laid
    // out later, its own missing region counts as a change and makes it visit all its children,
    // this one included.
    if (!FParent || FParent->FClipRef)
        MarkDirty();
}

// The handler hears Moving while the old position still stands and Moved once the new one is
// stored. dfMoved is recorded even for a frame without a region; only the layout request is
// skipped then.
void TDrawFrame::MoveTo(int32_t x, int32_t y)
{
    if (x == FX && y == FY)
        return;
    if (FHandler)
        FHandler->Moving(x, y);
    FX = x;
    FY = y;
    FFlags |= dfMoved;
    if (FClipRef)
        MarkDirty();
    if (FHandler)
        FHandler->Moved();
}

// The rectangle is in the frame's own coordinates. While clipping is off a new one is merely
// stored, without a layout request, until clipping is switched on.
void TDrawFrame::SetClip(const TRect& r, bool clipping)
{
    if (clipping) {
        if (GetClipping() && SameRect(r, FClipRect))
            return;
        if (!SameRect(r, FClipRect))
            FClipRect = r;
        FFlags |= dfClipping;
    } else {
        FClipRect = r;
        if (!GetClipping())
            return;
        FFlags &= uint8_t(~dfClipping);
    }
    if (FClipRef)
        MarkDirty();
}

void TDrawFrame::SetClipping(bool clipping)
{
    if (clipping != GetClipping())
        SetClip(FClipRect, clipping);
}

void TDrawFrame::SetClipRect(const TRect& r)
{
    SetClip(r, GetClipping());
}

// Searches topmost first, children before the frame itself. On a hit mouse.Pos is left in the
// coordinates of the frame found, ready for its MouseEvent; on a miss it is restored for the next
// sibling. With a frame at (10, 20) and its child at (5, 5), a point (18, 30) reaches the child as
// (3, 5).
int32_t TDrawFrame::HitTest(TMouseEx& mouse, TDrawFrame*& frame)
{
    if (!GetVisible())
        return 0;
    const TPoint saved = mouse.Pos;
    mouse.Pos.X -= FX;
    mouse.Pos.Y -= FY;
    if (GetClipping() && !PointInRect(FClipRect, mouse.Pos.X, mouse.Pos.Y)) {
        mouse.Pos = saved;
        return 0;
    }
    for (int32_t i = ChildCount() - 1; i >= 0; --i) {
        const int32_t r = FChildren[size_t(i)]->HitTest(mouse, frame);
        if (r != 0)
            return r;
    }
    const int32_t r = FHandler ? FHandler->HitTestEvent(mouse) : 0;
    if (r != 0) {
        frame = this;
        return r;
    }
    mouse.Pos = saved;
    return 0;
}

TPoint TDrawFrame::GetScreenOrigin()
{
    TPoint p{0, 0};
    TDrawFrame* f = this;
    TDrawFrame* root = this;
    for (; f; f = f->FParent) {
        p.X += f->FX;
        p.Y += f->FY;
        root = f;
    }
    if (root->FDevice) {
        const TPoint o = root->FDevice->GetScreenOrigin(root);
        p.X += o.X;
        p.Y += o.Y;
    }
    return p;
}

TPoint TDrawFrame::FrameToScreen(TPoint p)
{
    const TPoint o = GetScreenOrigin();
    return {o.X + p.X, o.Y + p.Y};
}

int32_t TDrawFrame::RefreshMouse()
{
    TDrawFrame* root = this;
    while (root->FParent)
        root = root->FParent;
    return root->FDevice ? root->FDevice->RecheckMouse(root) : 0;
}

TRef<TTextElement> TDrawFrame::CreateTextElement(const UnicodeString& text, int32_t start,
                                                 int32_t count, const TFontParams& font,
                                                 int32_t direction)
{
    if (!FDevice)
        return {};
    return FDevice->CreateTextElement(text, start, count, font, direction);
}

// Requests repainting of the area the frame occupied at its last layout, so it must run before
// FDeviceOrigin, FPaintRect or the region is replaced. Otherwise the vacated area would stay
// stale.
void TDrawFrame::InvalidateDeviceArea()
{
    if (!FDevice || !FClipRef || !(FFlags & dfExposed))
        return;
    TRect r = OffsetRect(FPaintRect, FDeviceOrigin.X, FDeviceOrigin.Y);
    if (FFlags & dfPartial) {
        r = IntersectRects(r, FClipRef->Rect);
        // An empty rectangle would ask TFormDevice to repaint the whole client area, so nothing is
        // sent instead.
        if (r.IsEmpty())
            return;
    }
    FDevice->InvalidateRect(r);
}

void TDrawFrame::ClearExposure()
{
    const bool was = (FFlags & dfExposed) != 0;
    FPaintRect = kZeroRect;
    FFlags &= uint8_t(~(dfExposed | dfPartial));
    if (was && FHandler)
        FHandler->ExposedChanged(false);
}

// Recomputes visibility from the current paint rectangle, origin and region. A paint rectangle {0,
// 0, 100, 20} at origin (50, 10) becomes {50, 10, 150, 30}; a region ending at x = 120 cuts it to
// {50, 10, 120, 30}, so the frame is exposed and partial. The handler is told only when exposure
// flips, not when the visible part merely changes size.
void TDrawFrame::UpdateExposure()
{
    const bool was = (FFlags & dfExposed) != 0;
    FFlags &= uint8_t(~(dfExposed | dfPartial));
    if (FClipRef && !FPaintRect.IsEmpty()) {
        const TRect moved = OffsetRect(FPaintRect, FDeviceOrigin.X, FDeviceOrigin.Y);
        const TRect v = IntersectRects(moved, FClipRef->Rect);
        if (!v.IsEmpty()) {
            FFlags |= dfExposed;
            if (!SameRect(v, moved))
                FFlags |= dfPartial;
            if (FDevice)
                FDevice->InvalidateRect(v);
        } else {
            FFlags |= dfPartial;
        }
    }
    const bool now = (FFlags & dfExposed) != 0;
    if (was != now && FHandler)
        FHandler->ExposedChanged(now);
}

void TDrawFrame::AdoptRegion(TClipRef* region)
{
    // The early return also protects the region: releasing first could delete the very object
    // about to be adopted.
    if (FClipRef == region)
        return;
    ReleaseRegion();
    FClipRef = region;
    AddClipRef(region);
}

void TDrawFrame::ReleaseRegion()
{
    ReleaseClipRef(FClipRef);
}

// Takes the whole subtree off screen while keeping FPaintRect, dfInvalidated and dfMoved for its
// return. A frame with neither region nor dirty mark ends the descent, because a dirty descendant
// would have marked it too.
void TDrawFrame::Hide()
{
    if (FClipRef) {
        InvalidateDeviceArea();
        ReleaseRegion();
    } else if (!(FFlags & dfDirty)) {
        return;  // already hidden with its subtree
    }
    const bool was = (FFlags & dfExposed) != 0;
    FFlags &= uint8_t(~(dfDirty | dfExposed | dfPartial));
    if (was && FHandler)
        FHandler->ExposedChanged(false);
    for (TDrawFrame* c : FChildren)
        c->Hide();
}

// Origin and clip on the surface accumulate on the way down and are put back on the way out, so
// siblings start from the parent's values. An empty clip skips the handler and the entire subtree.
void TDrawFrame::PaintTree(TDrawSurfaceEx* s)
{
    if (!GetVisible() || (!FHandler && FChildren.empty()))
        return;
    const TPoint savedOrigin = s->Origin;
    const TRect savedClip = s->ClipRect;
    s->Origin.X += FX;
    s->Origin.Y += FY;
    bool draw = true;
    if (GetClipping()) {
        s->ClipRect = IntersectRects(s->ClipRect, OffsetRect(FClipRect, s->Origin.X, s->Origin.Y));
        draw = !s->ClipRect.IsEmpty();
    }
    if (draw) {
        if (FHandler) {
            TRect r = FPaintRect;
            // Invalidated since the last layout, so FPaintRect may be out of date and the handler
            // is asked for its present rectangle.
            if (FFlags & dfInvalidated) {
                r = kZeroRect;
                FHandler->GetClientRect(r);
            }
            if (s->IsVisible(r))
                FHandler->Paint(s);
        }
        // By index: a handler may change the tree while painting.
        for (size_t i = 0; i < FChildren.size(); ++i)
            FChildren[i]->PaintTree(s);
    }
    s->Origin = savedOrigin;
    s->ClipRect = savedClip;
}

void TDrawFrame::GetFontMetrics(TFontMetrics& metrics, const TFontParams& font)
{
    if (FDevice) {
        FDevice->GetFontMetrics(metrics, font);
        return;
    }
    metrics = {};
}

// --- TFrameHandler -------------------------------------------------------------------------

void TFrameHandler::Dispose()
{
    TDrawFrame* frame = FFrame;
    if (frame) {
        SetFrame(nullptr);
        if (frame->Parent())
            Free(frame);  // the frame's birth reference, held by its parent
    }
    TEventHandler::Dispose();
    if (!FPendingFree && FrameUpdateLevel() > 0) {
        FPendingFree = true;
        KeepAfterDispose();
        GPendingFree.push_back(this);
    }
}

void TFrameHandler::RefreshStyle() {}
void TFrameHandler::Moving(int32_t, int32_t) {}
void TFrameHandler::Moved() {}
void TFrameHandler::ExposedChanged(bool) {}
void TFrameHandler::GetClientRect(TRect&) {}
void TFrameHandler::Paint(TDrawSurfaceEx*) {}
int32_t TFrameHandler::HitTestEvent(TMouseEx&)
{
    return 0;
}
void TFrameHandler::MouseEvent(TMouseEx&) {}
void TFrameHandler::MouseLeave() {}
void TFrameHandler::ProcessUpdate() {}

// Moves the handler to another frame, or to none with null. The target must not have a handler
// yet. The old area is invalidated before the link is cut, and a queued update follows the handler
// to the new device or is withdrawn if there is none.
void TFrameHandler::SetFrame(TDrawFrame* newFrame)
{
    if (newFrame == FFrame && newFrame)
        return;
    if (newFrame)
        KOV_ASSERT(newFrame->FHandler == nullptr);
    TDrawFrame* old = FFrame;
    TFrameDevice* oldDevice = old ? old->FDevice : nullptr;
    if (old) {
        KOV_ASSERT(old->FHandler == this);
        old->InvalidateDeviceArea();
        old->ClearExposure();
        old->FHandler = nullptr;
    }
    FFrame = newFrame;
    TFrameDevice* newDevice = nullptr;
    if (newFrame) {
        newFrame->FHandler = this;
        newDevice = newFrame->FDevice;
        newFrame->Invalidate();
    }
    if (oldDevice != newDevice && FUpdateIndex != 0 && oldDevice) {
        oldDevice->UnqueueUpdate(this);
        if (newDevice)
            newDevice->QueueUpdate(this);
    }
}

void TFrameHandler::Invalidate()
{
    if (FFrame)
        FFrame->Invalidate();
}

bool TFrameHandler::QueueUpdate()
{
    if (!FFrame || !FFrame->Device())
        return false;
    return FFrame->Device()->QueueUpdate(this);
}

// --- TFrameDevice --------------------------------------------------------------------------

TFrameDevice::TFrameDevice(float pixelsPerInchX, float pixelsPerInchY)
    : PixelsPerInchX(pixelsPerInchX), PixelsPerInchY(pixelsPerInchY)
{
    FQueue.reserve(64);
    FSpareQueue.reserve(64);
}

// Entry of the layout pass. An unchanged rectangle reuses the root's region object; an empty one
// hides the tree.
void TFrameDevice::UpdateRegions(TDrawFrame* root, TPoint origin, const TRect& rect)
{
    TClipRef* region = nullptr;
    if (root->FClipRef && SameRect(root->FClipRef->Rect, rect))
        region = root->FClipRef;
    else if (!rect.IsEmpty())
        region = new TClipRef{0, rect};
    if (!region) {
        root->Hide();
        return;
    }
    // Without this hold a new region would sit at count 0 during the pass. The matching release
    // deletes it if no frame adopted it, for instance because the root is invisible.
    AddClipRef(region);  // the pass's own hold
    // Moved starts true so that a changed origin is noticed at the root, which carries no dfMoved
    // for it.
    TDrawFrame::TLayoutContext ctx{region, origin, true};
    root->Visit(ctx);
    ReleaseClipRef(region);
}

// Lays out one frame and then the children that need it. The old area is invalidated with the old
// origin and region, the new values are stored, and UpdateExposure invalidates the new area;
// swapping these steps would lose one of the two areas. The context is restored before returning,
// so siblings see the parent's values.
void TDrawFrame::Visit(TLayoutContext& ctx)
{
    TDrawFrame* f = this;
    if (!f->GetVisible()) {
        f->Hide();
        return;
    }
    const TLayoutContext saved = ctx;
    TClipRef* own = nullptr;  // a region made for this subtree, held by the pass
    ctx.Origin.X += f->FX;
    ctx.Origin.Y += f->FY;
    if (f->GetClipping()) {
        const TRect r = IntersectRects(OffsetRect(f->FClipRect, ctx.Origin.X, ctx.Origin.Y),
                                      ctx.Region->Rect);
        if (r.IsEmpty()) {
            f->Hide();
            ctx = saved;
            return;
        }
        // A clip that does not narrow the inherited region keeps sharing that object. Otherwise
        // the frame's earlier region is reused if its rectangle still fits.
        if (!SameRect(r, ctx.Region->Rect)) {
            own = (f->FClipRef && SameRect(f->FClipRef->Rect, r)) ? f->FClipRef
                                                                   : new TClipRef{0, r};
            AddClipRef(own);
            ctx.Region = own;
        }
    }
    // Shifts can cancel out: a parent moved by +5 and its child by -5 leave the child's device
    // origin as it was, so neither it nor its unmoved descendants are repainted for the move.
    ctx.Moved = (ctx.Moved || (f->FFlags & dfMoved)) &&
                (f->FDeviceOrigin.X != ctx.Origin.X || f->FDeviceOrigin.Y != ctx.Origin.Y);
    // Computed before AdoptRegion replaces FClipRef, since it also decides below whether all
    // children or only the dirty ones are visited.
    const bool changed =
        ctx.Moved || (f->FClipRef != ctx.Region &&
                      !(f->FClipRef && SameRect(f->FClipRef->Rect, ctx.Region->Rect)));
    if (f->FFlags & dfInvalidated) {
        f->InvalidateDeviceArea();
        f->FDeviceOrigin = ctx.Origin;
        f->AdoptRegion(ctx.Region);
        if (f->FHandler) {
            f->FPaintRect = kZeroRect;
            f->FHandler->GetClientRect(f->FPaintRect);
            f->UpdateExposure();
        }
    } else if (changed) {
        f->InvalidateDeviceArea();
        f->FDeviceOrigin = ctx.Origin;
        f->AdoptRegion(ctx.Region);
        f->UpdateExposure();
    }
    for (size_t i = 0; i < f->FChildren.size(); ++i) {
        TDrawFrame* c = f->FChildren[i];
        if (changed || (c->FFlags & dfDirty))
            c->Visit(ctx);
    }
    f->FFlags &= uint8_t(~(dfDirty | dfInvalidated | dfMoved));
    ReleaseClipRef(own);
    ctx = saved;
}

// Paints inside an update level, so handlers disposed while drawing stay allocated until the walk
// is over. The surface state is restored on an exception as well.
void TFrameDevice::PaintFrames(TDrawSurfaceEx* surface, TDrawFrame* root, TPoint origin,
                               const TRect& clip)
{
    const TPoint savedOrigin = surface->Origin;
    const TRect savedClip = surface->ClipRect;
    surface->Origin = origin;
    surface->ClipRect = clip;
    BeginFrameUpdate();
    try {
        root->PaintTree(surface);
    } catch (...) {
        surface->Origin = savedOrigin;
        surface->ClipRect = savedClip;
        EndFrameUpdate();
        throw;
    }
    surface->Origin = savedOrigin;
    surface->ClipRect = savedClip;
    EndFrameUpdate();
}

// Queues a handler at most once. FUpdateIndex is the slot plus one, 0 meaning not queued: the
// first handler gets index 1 for slot 0. The slot's content is compared too, so a number alone
// never counts as proof of being queued here.
bool TFrameDevice::QueueUpdate(TFrameHandler* handler)
{
    if (!handler)
        return false;
    const int32_t slot = handler->FUpdateIndex - 1;
    if (slot >= 0 && slot < QueueCount && FQueue[size_t(slot)] == handler)
        return true;
    FQueue.push_back(handler);
    QueueCount = int32_t(FQueue.size());
    handler->FUpdateIndex = QueueCount;
    // Only the first request raises the notification; later ones join the pending batch.
    if (!UpdatePending) {
        UpdatePending = true;
        UpdatePendingChanged(true);
    }
    return true;
}

bool TFrameDevice::UnqueueUpdate(TFrameHandler* handler)
{
    const int32_t slot = handler->FUpdateIndex - 1;
    if (slot < 0 || slot >= QueueCount || FQueue[size_t(slot)] != handler)
        return false;
    // The slot is emptied rather than erased, because erasing would shift the later handlers away
    // from their stored indices.
    FQueue[size_t(slot)] = nullptr;
    handler->FUpdateIndex = 0;
    return true;
}

// Takes the queue before running anything, so a handler that queues itself again lands in the next
// batch instead of prolonging this one. In that case UpdatePending stays true. The two queue
// vectors alternate in order to reuse their storage.
void TFrameDevice::ProcessUpdates()
{
    if (!UpdatePending)
        return;
    std::vector<TFrameHandler*> batch;
    batch.swap(FQueue);
    FQueue.swap(FSpareQueue);
    FQueue.clear();
    QueueCount = 0;
    std::vector<TRef<TFrameHandler>> live;
    live.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        TFrameHandler* h = batch[i];
        if (!h)
            continue;
        KOV_ASSERT(h->FUpdateIndex == int32_t(i) + 1);
        h->FUpdateIndex = 0;
        // A shared reference keeps each handler alive until its turn, even if an earlier one in
        // the batch drops it.
        live.push_back(TRef<TFrameHandler>::Share(h));
    }
    BeginFrameUpdate();
    for (auto& h : live) {
        try {
            h->ProcessUpdate();
        } catch (...) {
            // One handler's failure must not starve the others.
        }
    }
    live.clear();
    batch.clear();
    FSpareQueue.swap(batch);
    if (UpdatePending && QueueCount == 0) {
        UpdatePending = false;
        UpdatePendingChanged(false);
    }
    EndFrameUpdate();
}

// Routes one mouse event: first to a capturing frame, then, if there is none or its capture just
// ended, by hit test. Positions are translated to the receiving frame and set back to LastMousePos
// afterwards. Returns the cursor the handler chose. With inside false nothing is hit, so the
// hovered frame only gets MouseLeave.
int32_t TFrameDevice::DispatchMouse(TDrawFrame* root, TPoint pos, TPoint screenPos,
                                    TShiftState shift, uint8_t kind, int32_t button, bool inside)
{
    BeginFrameUpdate();
    struct TEnd {
        ~TEnd() { EndFrameUpdate(); }
    } end;
    LastMousePos = pos;
    TMouseEx& m = MouseData;
    m.Pos = pos;
    m.ScreenPos = screenPos;
    m.Kind = kind;
    m.Shift = shift;
    if (kind == fkMove || kind == fkWheel) {
        m.Button = 0;
    } else {
        m.Button = button;
        m.WheelData = {};
    }
    TDrawFrame* endedCapture = nullptr;
    TRef<TDrawFrame> keepEnded;  // compared after the handler ran: keep the address taken
    if (m.Captured && MouseFrame) {
        TRef<TDrawFrame> target = TRef<TDrawFrame>::Share(MouseFrame);
        TPoint off{0, 0};
        for (TDrawFrame* f = MouseFrame; f && f != root; f = f->FParent) {
            off.X += f->FX;
            off.Y += f->FY;
        }
        m.Pos.X -= off.X;
        m.Pos.Y -= off.Y;
        TFrameHandler* h = target->FHandler;
        m.HitResult = h ? h->HitTestEvent(m) : 0;
        // Capture lasts as long as the shift state reports the button held, so an fkUp must arrive
        // with its own button bit already cleared to end it.
        const bool ended = !ButtonHeld(m.CaptureButton, shift);
        const bool isRelease = kind == fkUp && button == m.CaptureButton;
        const uint8_t savedKind = m.Kind;
        const int32_t savedButton = m.Button;
        // The button went up without a matching release event, for example when a move arrives
        // with ssLeft clear during a left capture. The handler gets a made-up fkUp so that it can
        // finish its drag; the real event is restored below and routed on.
        if (ended && !isRelease) {
            m.Kind = fkUp;
            m.Button = m.CaptureButton;
        }
        m.Cursor = DefaultCursor;
        if (target->FHandler)
            target->FHandler->MouseEvent(m);
        m.Pos = LastMousePos;
        if (!ended)
            return m.Cursor;
        m.Captured = 0;
        m.CaptureHit = 0;
        m.Kind = savedKind;
        m.Button = savedButton;
        if (isRelease) {
            m.Kind = fkMove;  // the release was delivered; route the rest as a move
            m.Button = 0;
        }
        endedCapture = target.Get();
        keepEnded = target;
    } else if (m.Captured) {
        m.Captured = 0;  // the capturing frame is gone
        m.CaptureHit = 0;
    }
    m.CaptureButton = 0;
    MouseInside = inside;
    TDrawFrame* hit = nullptr;
    if (inside)
        m.HitResult = root->HitTest(m, hit);
    else
        m.HitResult = 0;
    // The former capturing frame has already had an event in this call and does not get a second
    // one.
    if (hit && hit == endedCapture) {
        m.Pos = LastMousePos;
        return m.Cursor;
    }
    TRef<TDrawFrame> target = TRef<TDrawFrame>::Share(hit);
    if (hit != MouseFrame && MouseFrame && MouseFrame->FHandler) {
        TRef<TDrawFrame> old = TRef<TDrawFrame>::Share(MouseFrame);
        // Cleared before the call so that code run from MouseLeave does not find the frame being
        // left as the current one; the local reference keeps it alive meanwhile.
        MouseFrame = nullptr;
        old->FHandler->MouseLeave();
    }
    MouseFrame = hit;
    m.Cursor = 0;
    if (target && target->FHandler)
        target->FHandler->MouseEvent(m);
    // MouseFrame is tested after the handler ran: if the click disposed of the frame, Dispose has
    // nulled it and no capture starts.
    if (m.Kind == fkDown && !endedCapture &&
        (m.Button == fbLeft || m.Button == fbRight || m.Button == fbMiddle) && MouseFrame) {
        m.Captured = 1;
        m.CaptureButton = m.Button;
        m.CaptureHit = m.HitResult;
    }
    m.Pos = LastMousePos;
    return m.Cursor;
}

// Replays the last position as a move, so hover and cursor follow a tree that changed under a
// resting pointer. MouseData is put back afterwards, also on an exception, while MouseFrame keeps
// the newly found frame.
int32_t TFrameDevice::RecheckMouse(TDrawFrame* root)
{
    const TMouseEx own = MouseData;
    TMouseEx copy;
    copy.Kind = own.Kind;
    copy.Shift = own.Shift;
    copy.Button = own.Button;
    copy.WheelData = own.WheelData;
    copy.ScreenPos = own.ScreenPos;
    copy.Captured = own.Captured;
    copy.CaptureButton = own.CaptureButton;
    copy.CaptureHit = own.CaptureHit;
    MouseData = copy;
    int32_t cursor = 0;
    try {
        cursor = DispatchMouse(root, LastMousePos, own.ScreenPos, own.Shift, fkMove, 0,
                               MouseInside);
    } catch (...) {
        MouseData = own;
        throw;
    }
    MouseData = own;
    return cursor;
}

// Wheel events use the last known mouse position. Button bits come from the tracked mouse state
// and modifier bits from the caller. A claimant already present in wheel is not overwritten, and
// the result is true only if the tree's claimant is the one that stands.
bool TFrameDevice::DispatchWheel(TDrawFrame* root, TShiftState shift, TWheelParams& wheel)
{
    MouseData.WheelData = wheel;
    const TShiftState s = TShiftState((MouseData.Shift & kButtonBits) | (shift & kModifierBits));
    DispatchMouse(root, LastMousePos, MouseData.ScreenPos, s, fkWheel, 0, MouseInside);
    TRefObject* claimant = MouseData.WheelData.Claimant;
    if (!wheel.Claimant)
        wheel.Claimant = claimant;
    return claimant && wheel.Claimant == claimant;
}

// During a capture the capturing frame still receives this as a move; otherwise the hovered frame
// is left.
int32_t TFrameDevice::MouseLeft(TDrawFrame* root, TPoint pos, TPoint screenPos)
{
    return DispatchMouse(root, pos, screenPos, MouseData.Shift, fkMove, 0, false);
}

// Returns whether the stored state changed, so setting a bit that is already set yields false.
bool TFrameDevice::SetShiftBit(uint8_t bit, bool on)
{
    const TShiftState old = MouseData.Shift;
    MouseData.Shift = on ? TShiftState(old | bit) : TShiftState(old & ~bit);
    return old != MouseData.Shift;
}

}  // namespace kov
