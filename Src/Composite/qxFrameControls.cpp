// qxFrameControls - frame controls, their events, and focus and keyboard navigation.
#include "qxFrameControls.h"
#include "qxFrameControlStyles.h"
#include "qxColors.h"
#include "qyExceptions.h"
#include <cmath>
#include <functional>

namespace kov {

// Above zero, new controls accept wheel events. The constructor copies the answer, so a later
// change leaves existing controls as they are.
int32_t GWheelEnabled = 1;

namespace {

// Ignoring case folds only A to Z, so accented letters must match exactly. That folding keeps the
// length, which is why unequal sizes can be refused at once.
bool SameNameText(const UnicodeString& a, const UnicodeString& b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Null for a null frame, a frame without a handler, or a handler that is not a control; callers
// can therefore walk mixed frame trees without checks.
TFrameControl* ControlOf(TDrawFrame* f)
{
    return f ? dynamic_cast<TFrameControl*>(f->Handler()) : nullptr;
}

}  // namespace

TFrameControl* GetRootControl(TFrameControl* c)
{
    return c ? c->RootOf() : nullptr;
}

// The parent is the control on the nearest ancestor frame that has one; plain frames in between
// are skipped. A frame with a parent frame must have such a control above it, while a frame with
// none makes a root control.
TFrameControl::TFrameControl(TDrawFrame* frame)
{
    KOV_ASSERT(frame && !frame->Handler());
    SetFrame(frame);
    TFrameControl* parent = nullptr;
    for (TDrawFrame* f = frame->Parent(); f && !parent; f = f->Parent())
        parent = ControlOf(f);
    if (frame->Parent() && !parent)
        AssertFailed("No root control", __FILE__, __LINE__);
    FWheelEnabled = GWheelEnabled > 0;
    FEnabledMode = 0;
    if (!parent)
        return;
    // Children keep the order of their frames when the new frame lies directly in the parent's
    // frame: the control goes before the first later sibling that has one. With controls A and C
    // on frames 0 and 2, a control on frame 1 gets index 1 and C moves to 2. In other cases it
    // goes last.
    int32_t at = parent->ChildCount();
    if (frame->Parent() == parent->Frame()) {
        for (int32_t i = frame->Index() + 1; i < frame->Parent()->ChildCount(); ++i) {
            TFrameControl* c = ControlOf(frame->Parent()->Child(i));
            if (c && c->FParent == parent) {
                at = c->FIndex;
                if (at < 0 || at > parent->ChildCount() || parent->FChildren[size_t(at)] != c)
                    AssertFailed("Can`t insert ctrl", __FILE__, __LINE__);
                break;
            }
        }
    }
    FParent = parent;
    parent->FChildren.insert(parent->FChildren.begin() + at, this);
    for (int32_t i = at; i < parent->ChildCount(); ++i)
        parent->FChildren[size_t(i)]->FIndex = i;
    TRefObject::AddRef(this);  // the parent's hold
    // This still runs inside the constructor, so virtual calls on the child reach TFrameControl's
    // own versions, not those of a derived class.
    parent->ChildAdded(this);
}

// Teardown order matters: fcDestroy fires while children, parent and frame are still in place,
// then the children go, then the link to the parent, then the frame. An exception from any of
// these steps becomes an assertion.
void TFrameControl::Dispose()
{
    try {
        FireEvent(fcDestroy, nullptr);
        FreeChildren();
        // FreeChildren has already emptied the parent's list when it sets FFreeingByParent, so the
        // index check in RemoveFromParent would fail.
        if (!FFreeingByParent && FParent)
            RemoveFromParent();
        TDrawFrame* f = Frame();
        if (f) {
            // Detached before it is freed. A frame without a parent frame is only detached, not
            // freed.
            SetFrame(nullptr);
            if (f->Parent())
                Free(f);
        }
        // A tag may leave the list from its own Dispose: release them from a copy.
        std::vector<TRef<TRefObject>> tags;
        tags.swap(FTags);
        tags.clear();
        // Released after the other steps because they still fire events, such as fcChildRemoved
        // from FreeChildren.
        FEvents.Reset();
    } catch (...) {
        AssertFailed("Exception at FrameControl disposing " + ClassName(), __FILE__, __LINE__);
    }
    TFrameHandler::Dispose();
}

void TFrameControl::RemoveFromParent()
{
    TFrameControl* p = FParent;
    // Deactivated while still linked to the parent, so SetActive can run its focus handling with
    // FParent set.
    if (p->FActiveControl == this)
        p->SetActiveControl(nullptr);
    KOV_ASSERT_MSG(FIndex >= 0 && FIndex < p->ChildCount() &&
                       p->FChildren[size_t(FIndex)] == this,
                   "Ctrl`s Index mismatch");
    p->FChildren.erase(p->FChildren.begin() + FIndex);
    // Closes the gap in the numbering: removing B from A, B, C gives C index 1. GetNextSibling and
    // later removals rely on FIndex matching the list position.
    for (int32_t i = FIndex; i < p->ChildCount(); ++i)
        p->FChildren[size_t(i)]->FIndex = i;
    FParent = nullptr;
    FIndex = -1;
    p->ChildRemoved(this);
}

void TFrameControl::FreeChildren()
{
    SetActiveControl(nullptr);
    // Moves the list out first, so handlers that run during the loop see no children and cannot
    // disturb the iteration.
    std::vector<TFrameControl*> children;
    children.swap(FChildren);
    for (TFrameControl* c : children) {
        c->FIndex = -1;
        // Reported while the child is still alive and its FParent still points here.
        ChildRemoved(c);
        c->FFreeingByParent = true;
        // Keeps the child's memory valid past Free, because FParent is cleared afterwards.
        auto keep = TRef<TFrameControl>::Share(c);
        Free(c);  // the parent's hold
        c->FParent = nullptr;
    }
}

// --- handler overrides ---------------------------------------------------------------------

void TFrameControl::Moving(int32_t, int32_t)
{
    FireEvent(fcMoving, nullptr);
}

void TFrameControl::Moved()
{
    FireEvent(fcMoved, nullptr);
}

void TFrameControl::GetClientRect(TRect& r)
{
    r = UnionRect(r, {0, 0, FWidth, FHeight});
}

int32_t TFrameControl::HitTestEvent(TMouseEx& mouse)
{
    // With the wheel turned off the control reports a miss for wheel events only; other mouse
    // events are still tested.
    if (mouse.Kind == fkWheel && !FWheelEnabled)
        return 0;
    return HitTest(mouse.Pos.X, mouse.Pos.Y);
}

void TFrameControl::MouseEvent(TMouseEx& mouse)
{
    FireEvent(fcMouseEvent, &mouse);
}

void TFrameControl::MouseLeave()
{
    FireEvent(fcMouseLeave, nullptr);
}

void TFrameControl::ProcessUpdate()
{
    Update();
}

// --- virtual operations --------------------------------------------------------------------

void TFrameControl::EnabledChanged()
{
    FireEvent(fcEnabledChanged, nullptr);
    // Only children in mode 0 take their state from the parent. Modes 1 and 2 fix it, so nothing
    // changes for those children or for what inherits from them. The size is read again on each
    // pass because handlers may change the list.
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i]->FEnabledMode == 0)
            FChildren[i]->EnabledChanged();
}

void TFrameControl::VisibleChanged()
{
    FireEvent(fcVisibleChanged, nullptr);
}

void TFrameControl::ConstrainSize(int32_t& w, int32_t& h)
{
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
}

void TFrameControl::Resizing()
{
    FireEvent(fcResizing, nullptr);
}

void TFrameControl::Resize()
{
    Invalidate();
    FireEvent(fcResize, nullptr);
}

void TFrameControl::FocusChanged(bool)
{
    FireEvent(fcFocusChanged, nullptr);
}

void TFrameControl::ActiveChanged(bool active)
{
    FireEvent(active ? fcActivated : fcDeactivated, nullptr);
}

void TFrameControl::ActiveControlChanging()
{
    FireEvent(fcActiveControlChanging, nullptr);
}

void TFrameControl::ActiveControlChanged()
{
    FireEvent(fcActiveControlChanged, nullptr);
}

void TFrameControl::ChildAdded(TFrameControl* child)
{
    FireEvent(fcChildAdded, child);
}

void TFrameControl::ChildRemoved(TFrameControl* child)
{
    FireEvent(fcChildRemoved, child);
}

void TFrameControl::Update()
{
    FireEvent(fcUpdate, nullptr);
}

void TFrameControl::Change(void* obj)
{
    FireEvent(fcChange, obj);
}

void TFrameControl::Click()
{
    FireEvent(fcClick, nullptr);
}

bool TFrameControl::GetTabStop()
{
    return FTabStop;
}

void TFrameControl::SetTabStop(bool b)
{
    FTabStop = b;
}

int32_t TFrameControl::GetNavigationKinds()
{
    return nkTab | nkArrows;
}

void TFrameControl::KeyEvent(TKeyboardData& key)
{
    FireEvent(fcKeyEvent, &key);
}

void TFrameControl::BubbleKey(TKeyboardData& key)
{
    FireEvent(fcBubbleKey, &key);
    // DispatchKey bubbles a key from the deepest active control upwards, so navigation is the last
    // resort: it runs at the root, and only when no handler took the key.
    if (!FParent && !key.Handled)
        HandleNavigationKey(key);
}

void TFrameControl::GetFont(TFontParams& font)
{
    // The request climbs to the root, or to an override on the way, and the default font of the
    // styles is used there. Without styles the result is a default-constructed font.
    if (FParent) {
        FParent->GetFont(font);
        return;
    }
    if (TControlStyles* s = GetStyles())
        font = s->DefFont;
    else
        font = TFontParams{};
}

void TFrameControl::FontChanged(bool&) {}

TControlStyles* TFrameControl::GetStyles()
{
    // A root without an override answers null, so callers must be ready for a tree that has no
    // styles.
    return FParent ? FParent->GetStyles() : nullptr;
}

TDrawFrame* TFrameControl::CreateChildFrame()
{
    return Frame() ? Frame()->InsertChild(Frame()->ChildCount()) : nullptr;
}

int32_t TFrameControl::HitTest(int32_t x, int32_t y)
{
    // The unsigned casts reject negative coordinates with the same comparison: -1 becomes
    // 4294967295, which is not below the width. The right and bottom edges are outside.
    return (uint32_t(x) < uint32_t(FWidth) && uint32_t(y) < uint32_t(FHeight)) ? 1 : 0;
}

int32_t TFrameControl::GetPreferredWidth()
{
    return FWidth;
}

int32_t TFrameControl::GetHeightForWidth(int32_t)
{
    return FHeight;
}

// --- tree ----------------------------------------------------------------------------------

TFrameControl* TFrameControl::GetChild(int32_t i) const
{
    // Null outside the range lets GetNextSibling ask for the index after the last child.
    return (i >= 0 && i < ChildCount()) ? FChildren[size_t(i)] : nullptr;
}

TFrameControl* TFrameControl::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
    KOV_ASSERT(FIndex >= 0 && FIndex < FParent->ChildCount() &&
               FParent->FChildren[size_t(FIndex)] == this);
    return FParent->GetChild(FIndex + 1);
}

TFrameControl* TFrameControl::RootOf()
{
    TFrameControl* c = this;
    while (c->FParent)
        c = c->FParent;
    return c;
}

TFrameControl* TFrameControl::FindControl(const UnicodeString& name, bool ignoreCase)
{
    // The control itself is tested first, then each child's whole subtree in order, so the first
    // match in pre-order wins when names repeat.
    if (SameNameText(FName, name, ignoreCase))
        return this;
    for (TFrameControl* c : FChildren)
        if (TFrameControl* r = c->FindControl(name, ignoreCase))
            return r;
    return nullptr;
}

// --- geometry ------------------------------------------------------------------------------

void TFrameControl::SetSize(int32_t w, int32_t h)
{
    // Constrained before the comparison, so a request that ends up at the current size fires
    // nothing: with the base limits, (-5, 20) on a 0 by 20 control does nothing. Resizing sees the
    // old size and Resize the new one.
    ConstrainSize(w, h);
    if (w == FWidth && h == FHeight)
        return;
    Resizing();
    FWidth = w;
    FHeight = h;
    Resize();
}

TPoint TFrameControl::GetPosition() const
{
    return Frame() ? TPoint{Frame()->X(), Frame()->Y()} : TPoint{0, 0};
}

void TFrameControl::SetPosition(int32_t x, int32_t y)
{
    if (Frame())
        Frame()->MoveTo(x, y);
}

TRect TFrameControl::GetBoundsRect() const
{
    const TPoint p = GetPosition();
    return {p.X, p.Y, p.X + FWidth, p.Y + FHeight};
}

void TFrameControl::SetBoundsRect(const TRect& r)
{
    SetPosition(r.Left, r.Top);
    SetSize(r.Right - r.Left, r.Bottom - r.Top);
}

int32_t TFrameControl::AdjustSize(int32_t w)
{
    if (w == kPreferredWidth)
        w = GetPreferredWidth();
    const int32_t h = GetHeightForWidth(w);
    SetSize(w, h);
    // This is the height that was asked for; ConstrainSize may have made SetSize store another.
    return h;
}

void TFrameControl::SetScreenPosition(int32_t x, int32_t y)
{
    if (!Frame())
        return;
    // Frame positions are relative to the parent frame, or for a root frame to the device's
    // origin. With the origin at (100, 50), screen point (130, 70) becomes position (30, 20).
    TPoint o{0, 0};
    if (Frame()->Parent())
        o = Frame()->Parent()->GetScreenOrigin();
    else if (Frame()->Device())
        o = Frame()->Device()->GetScreenOrigin(Frame());
    SetPosition(x - o.X, y - o.Y);
}

TPoint TFrameControl::ClientToScreen(int32_t x, int32_t y)
{
    return Frame() ? Frame()->FrameToScreen({x, y}) : TPoint{0, 0};
}

TPoint TFrameControl::ScreenToClient(int32_t x, int32_t y)
{
    // Without a frame the origin is (0, 0) and the point comes back unchanged.
    const TPoint o = ClientToScreen(0, 0);
    return {x - o.X, y - o.Y};
}

TFrameControl* TFrameControl::FindControlAt(int32_t x, int32_t y, TPoint& point, int32_t& hit)
{
    // Children are asked before the control itself, in their own coordinates: for a child at (10,
    // 5), point (12, 9) becomes (2, 4). A child reaching beyond its parent is still found, since
    // the parent's own test comes later. The outputs are written only on a hit.
    for (TFrameControl* c : FChildren) {
        const TPoint p = c->GetPosition();
        if (TFrameControl* r = c->FindControlAt(x - p.X, y - p.Y, point, hit))
            return r;
    }
    const int32_t h = HitTest(x, y);
    if (h == 0)
        return nullptr;
    point = {x, y};
    hit = h;
    return this;
}

// --- state ---------------------------------------------------------------------------------

bool TFrameControl::GetVisible() const
{
    return Frame() && Frame()->GetVisible();
}

void TFrameControl::SetVisible(bool b)
{
    if (!Frame() || Frame()->GetVisible() == b)
        return;
    Frame()->SetVisible(b);
    VisibleChanged();
}

bool TFrameControl::IsEnabled() const
{
    // Mode 1 is enabled and mode 2 disabled whatever the parent says; mode 0 follows the parent,
    // and a root in mode 0 is enabled.
    switch (FEnabledMode) {
    case 1: return true;
    case 2: return false;
    default: return !FParent || FParent->IsEnabled();
    }
}

void TFrameControl::SetEnabledMode(uint8_t mode)
{
    if (mode == FEnabledMode)
        return;
    // Compares the effective state, not the mode: going from 0 to 2 under a disabled parent
    // changes nothing visible, so no event fires.
    const bool was = IsEnabled();
    FEnabledMode = mode;
    if (IsEnabled() != was)
        EnabledChanged();
}

void TFrameControl::SetEnabled(bool b)
{
    // Enabling returns to mode 0, not 1, so the control stays disabled while its parent is.
    SetEnabledMode(b ? 0 : 2);
}

// --- events and tags -----------------------------------------------------------------------

TEvents* TFrameControl::GetEvents()
{
    // The list is made on first request; until then FireEvent has nobody to tell and does nothing.
    if (!FEvents)
        FEvents = New<TEvents>(this, 4);
    return FEvents.Get();
}

void TFrameControl::FireEvent(int32_t code, void* param)
{
    if (FEvents)
        FEvents->Fire(code, param);
}

void TFrameControl::AddTag(TRefObject* tag)
{
    if (tag)
        FTags.push_back(TRef<TRefObject>::Share(tag));
}

bool TFrameControl::RemoveTag(TRefObject* tag)
{
    for (auto it = FTags.begin(); it != FTags.end(); ++it)
        if (it->Get() == tag) {
            // Takes the reference out of the list before erasing, so the tag is released after the
            // list is whole again. Only the first match goes; a tag added twice needs two calls.
            TRef<TRefObject> held = std::move(*it);
            FTags.erase(it);
            return true;
        }
    return false;
}

// --- scaling, fonts, frames ----------------------------------------------------------------

int32_t TFrameControl::ScaleX(double v)
{
    TControlStyles* s = GetStyles();
    // In the default rounding mode halves go to the even number: 10 at scale 1.25 is 12.5 and
    // gives 12. Without styles the scale is 1.
    return int32_t(std::nearbyint(v * (s ? s->ScaleX : 1.0)));
}

int32_t TFrameControl::ScaleY(double v)
{
    TControlStyles* s = GetStyles();
    return int32_t(std::nearbyint(v * (s ? s->ScaleY : 1.0)));
}

void TFrameControl::BroadcastFontChanged()
{
    for (size_t i = 0; i < FChildren.size(); ++i) {
        // A child can clear this in FontChanged to keep the change from its own subtree.
        bool descend = true;
        FChildren[i]->FontChanged(descend);
        if (descend)
            FChildren[i]->BroadcastFontChanged();
    }
}

// Moves the control and its subtree to new frames and keeps the positions. The old frame is
// returned for the caller to deal with, while the children's old frames that have a parent are
// freed here.
TDrawFrame* TFrameControl::ReplaceFrame(TDrawFrame* newFrame)
{
    TDrawFrame* old = Frame();
    const TPoint p = GetPosition();
    SetFrame(newFrame);
    if (newFrame)
        newFrame->MoveTo(p.X, p.Y);
    for (size_t i = 0; i < FChildren.size(); ++i) {
        // The new frame is already set, so the child frames are created under it and in child
        // order.
        TDrawFrame* fresh = CreateChildFrame();
        TDrawFrame* childOld = FChildren[i]->ReplaceFrame(fresh);
        if (childOld && childOld->Parent())
            Free(childOld);
    }
    return old;
}

TControlStyles* TFrameControl::GetFrameStyles(TDrawFrame* frame)
{
    for (TDrawFrame* f = frame; f; f = f->Parent())
        if (TFrameControl* c = ControlOf(f))
            return c->GetStyles();
    return nullptr;
}

// --- focus ---------------------------------------------------------------------------------

void TFrameControl::SetFocusedFlag(bool focused)
{
    if (FFocused == focused)
        return;
    FFocused = focused;
    FocusChanged(focused);
    // Read after FocusChanged, so a change of active control made by a handler counts. The flag
    // then travels down the chain of active controls.
    TFrameControl* a = FActiveControl;
    if (a && a->FFocused != focused)
        a->SetFocusedFlag(focused);
}

void TFrameControl::SetActive(bool active)
{
    ActiveChanged(active);
    // Becoming active brings focus only when the parent already has it; otherwise the control is
    // just remembered as the parent's active child.
    if (active && FParent && FParent->FFocused && !FFocused)
        SetFocusedFlag(true);
    else if (!active && FFocused)
        SetFocusedFlag(false);
}

void TFrameControl::SetActiveControl(TFrameControl* child)
{
    // Only a direct child, or null for none, is accepted; anything else is ignored without events.
    if (child == FActiveControl || (child && child->FParent != this))
        return;
    ActiveControlChanging();
    try {
        if (TFrameControl* old = FActiveControl) {
            // Cleared before the old child is told, so its handlers no longer find it as the
            // active control.
            FActiveControl = nullptr;
            old->SetActive(false);
        }
        if (child) {
            FActiveControl = child;
            child->SetActive(true);
        }
    } catch (...) {
        // Reported on failure too, so each fcActiveControlChanging is followed by its counterpart.
        ActiveControlChanged();
        throw;
    }
    ActiveControlChanged();
}

void TFrameControl::SetFocus()
{
    if (FFocused)
        return;
    if (!FParent) {
        SetFocusedFlag(true);
        return;
    }
    // Climbs to the root, making each control active in its parent, and the root then sends the
    // focus flag down. For root R, panel P and control C: P activates C, R activates P, then R, P
    // and C become focused. If the parent was focused already, SetActive gives the focus and the
    // climb ends there.
    if (FParent->FActiveControl != this)
        FParent->SetActiveControl(this);
    FParent->SetFocus();
}

void TFrameControl::DispatchKey(TKeyboardData& key)
{
    // Keep the chain alive: a handler may free controls on it.
    auto keep = TRef<TFrameControl>::Share(this);
    // KeyEvent runs only on the last control of the active chain. BubbleKey then runs on the way
    // back up as the recursion returns, until one handler sets Handled.
    if (FActiveControl) {
        FActiveControl->DispatchKey(key);
        if (key.Handled)
            return;
    } else {
        KeyEvent(key);
        if (key.Handled)
            return;
    }
    BubbleKey(key);
}

void TFrameControl::HandleNavigationKey(TKeyboardData& key)
{
    bool arrows = false, backwards = false;
    // Tab is taken as a character, alone or with Shift for backwards; the arrows are taken as key
    // presses, with Left and Up going backwards. Other keys return unhandled.
    if (key.Kind == kdChar && key.Key == vkTab && (key.Shift == 0 || key.Shift == ssShift)) {
        backwards = key.Shift == ssShift;
    } else if (key.Kind == kdKeyDown && key.Key >= vkLeft && key.Key <= vkDown) {
        arrows = true;
        backwards = key.Key == vkLeft || key.Key == vkUp;
    } else {
        return;
    }
    MoveFocus(arrows, backwards);
    // Marked handled even when MoveFocus finds no control to go to.
    key.Handled = true;
}

bool TFrameControl::Eligible(int32_t kindBit)
{
    return GetTabStop() && GetVisible() && IsEnabled() && (GetNavigationKinds() & kindBit) != 0;
}

void TFrameControl::MoveFocus(bool arrows, bool backwards)
{
    // The search starts from the deepest active control, which is this control itself when nothing
    // is active.
    TFrameControl* start = this;
    while (start->FActiveControl)
        start = start->FActiveControl;
    const int32_t kind = arrows ? nkArrows : nkTab;
    // Pre-order over visible, enabled controls; visit answers true to stop.
    std::function<bool(TFrameControl*, const std::function<bool(TFrameControl*)>&)> walk =
        [&walk](TFrameControl* c, const std::function<bool(TFrameControl*)>& visit) {
            // A hidden or disabled control hides its whole subtree from the search, even a child
            // whose own mode is 1.
            if (!c->GetVisible() || !c->IsEnabled())
                return false;
            if (visit(c))
                return true;
            for (size_t i = 0; i < c->FChildren.size(); ++i)
                if (walk(c->FChildren[i], visit))
                    return true;
            return false;
        };
    TFrameControl* found = nullptr;
    bool seen = false;
    if (!backwards) {
        // Takes the first eligible control after the start.
        const bool stopped = walk(this, [&](TFrameControl* c) {
            if (c == start) {
                seen = true;
                return false;
            }
            if (seen && c->Eligible(kind)) {
                found = c;
                return true;
            }
            return false;
        });
        // Nothing was found up to the end, so the search wraps to the top: from C in A, B, C it
        // reaches A. It may also come back to the start if that is the only eligible control.
        if (!stopped)
            walk(this, [&](TFrameControl* c) {
                if (!c->Eligible(kind))
                    return false;
                found = c;
                return true;
            });
    } else {
        // Remembers the latest eligible control and stops at the start if there is one: from C in
        // A, B, C it gives B. With none before the start the walk runs to the end, so from A it
        // wraps to C.
        walk(this, [&](TFrameControl* c) {
            if (c == start) {
                seen = true;
                return found != nullptr;
            }
            if (c->Eligible(kind))
                found = c;
            return false;
        });
    }
    if (!found)
        return;
    // Drops the target's own active child first, so that keys go to the target and not to a
    // descendant that was active earlier.
    found->SetActiveControl(nullptr);
    found->SetFocus();
}

}  // namespace kov
