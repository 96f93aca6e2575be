// qxDrawFrameForm - the draw-frame form, its device, paced repaint and input routing.
#include "qxDrawFrameForm.h"
#include "BaseBackEnd.h"
#include "qxImageTextElement.h"
#include "qxTextServices.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>

namespace kov {

namespace {

// Runs a window whose content is a tree of frames, and paces how its changes reach the screen.
// Input, timer ticks, resizes and posted items work inside BeginUpdate and EndUpdate, and the
// outermost end lets the device process its updates and then paints what is dirty. A change made
// outside an update starts the frame timer, whose tick opens and closes an update to the same
// effect. The form and its device share the dirty flags, which PaintContent clears, while
// InputBusy keeps mouse and key events from re-entering the tree.
constexpr int32_t kHoverInterval = 50;

// Modifier keys and the shift bit each holds.
uint8_t ModifierBitOf(uint16_t key)
{
    switch (key) {
    case vkShift: return ssShift;
    case vkControl: return ssCtrl;
    case vkMenu: return ssAlt;
    case vkLWin:
    case vkRWin: return ssCmd;
    default: return 0;
    }
}

}  // namespace

int32_t FrameTimerInterval(int32_t refreshHz)
{
    // The rate is held to 60..1000 and the result is cut to whole milliseconds: 60 gives 16, 144
    // gives 6, and an unknown rate of 0 counts as 60.
    const int32_t rate = std::clamp(refreshHz, 60, 1000);
    return int32_t(1000.0 / double(rate));
}

// --- TFormDevice ---------------------------------------------------------------------------

TFormDevice::TFormDevice(TDrawFrameForm* form, float ppiX, float ppiY)
    : TFrameDevice(ppiX, ppiY), Form(form)
{
}

void TFormDevice::UpdatePendingChanged(bool pending)
{
    // The frame timer runs while the device has updates pending. Form is null once the form is
    // disposed, and the device may outlive it.
    if (Form)
        Form->SetUpdatesQueued(pending);
}

int32_t TFormDevice::RecheckMouse(TDrawFrame* root)
{
    RecheckPending = false;
    const int32_t cursor = TFrameDevice::RecheckMouse(root);
    if (Form)
        Form->SetCursor(cursor);
    return cursor;
}

TPoint TFormDevice::GetScreenOrigin(TDrawFrame*)
{
    return Form ? Form->ClientToScreen({0, 0}) : TPoint{0, 0};
}

void TFormDevice::InvalidateRect(const TRect& r)
{
    // Changes reported while the frames are being painted are dropped, as PaintContent clears both
    // dirty flags when it ends.
    if (!Form || !Form->Surface() || PaintDepth > 0)
        return;
    // An empty rectangle stands for everything: no area is added, and the next paint works out the
    // regions of the whole tree.
    if (r.IsEmpty()) {
        WholeDirty = true;
        Form->InvalidatedOutsideUpdate();
        return;
    }
    Form->Surface()->Origin = {0, 0};
    Form->Surface()->InvalidateArea(r);
    RegionDirty = true;
    Form->InvalidatedOutsideUpdate();
}

TRef<TTextElement> TFormDevice::CreateTextElement(const UnicodeString& text, int32_t start,
                                                  int32_t count, const TFontParams& font,
                                                  int32_t direction)
{
    return CreateImageTextElement(text, start, count, font, direction);
}

void TFormDevice::GetFontMetrics(TFontMetrics& metrics, const TFontParams& font)
{
    metrics = FontUtils ? FontUtils->GetFontMetrics(font) : TFontMetrics{};
}

// --- TExtraDrawCallback --------------------------------------------------------------------

TExtraDrawCallback::TExtraDrawCallback(TDrawFrameForm* form) : Form(form)
{
    if (form) {
        // New callbacks go to the head of the list, so PaintContent walks a copy backwards to run
        // the oldest first.
        Next = form->ExtraDraw;
        form->ExtraDraw = this;
    }
}

void TExtraDrawCallback::Dispose()
{
    if (Form) {
        // Walking the links rather than the nodes lets the head and the inner entries be removed
        // in the same way.
        for (TExtraDrawCallback** link = &Form->ExtraDraw; *link; link = &(*link)->Next)
            if (*link == this) {
                *link = Next;
                break;
            }
        Form = nullptr;
        Next = nullptr;
    }
    TRefObject::Dispose();
}

// --- TDrawFrameForm ------------------------------------------------------------------------

TDrawFrameForm::TDrawFrameForm(bool want3D, TFormFactoryProc factory)
    : TDrawForm(want3D, factory)
{
    // The clock, the pointer position and the capture test are held as replaceable functions, and
    // the code below calls them through these members.
    Clock = [] { return uint32_t(GetTickMs64()); };
    PointerPos = [] { return GetScreen()->GetCursorPos(); };
    WindowHasCapture = [this] { return HasCapture(); };
    FFrameInterval = FrameTimerInterval(GetScreen()->GetRefreshRate());
    if (const TCreateTimerFunc createTimer = BaseBackEnd().CreateTimer) {
        FFrameTimer = TRef<TCustomTimer>::Adopt(createTimer());
        FFrameTimer->SetInterval(FFrameInterval);
        FFrameTimer->SetOnTimer(TNotifyMethod(this, &TDrawFrameForm::FrameTimerEvent));
    }
    FHoverTimer.Init();
    FHoverTimer.SetInterval(kHoverInterval);
    FHoverTimer.SetHandler(TTimerMethod(this, &TDrawFrameForm::HoverTimerEvent));
    const TPoint ppi = GetScreen()->GetPixelsPerInch();
    FDevice = New<TFormDevice>(this, float(ppi.X), float(ppi.Y));
    FRootFrame = TDrawFrame::CreateRoot(FDevice.Get());
    if (AppPostman) {
        FNotifier = New<TPostmanEventNotifier>(AppPostman);
        FNotifier->Callback = TNotifyCallback(this, &TDrawFrameForm::OnPostman);
    }
}

void TDrawFrameForm::Dispose()
{
    // The notifier goes first, so no posted item can begin an update on a form that is being taken
    // apart.
    FNotifier.Reset();
    // The callbacks are not owned and may live longer than the form; with Form cleared, their own
    // Dispose no longer touches this list.
    while (ExtraDraw) {
        TExtraDrawCallback* c = ExtraDraw;
        ExtraDraw = c->Next;
        c->Next = nullptr;
        c->Form = nullptr;
    }
    if (FFrameTimer) {
        FFrameTimer->SetEnabled(false);
        FFrameTimer.Reset();
    }
    FHoverTimer.Done();
    FHoverOn = false;
    BeginFrameUpdate();
    FRootFrame.Reset();
    // Others may still hold the device, so its link is cleared and its methods then do nothing or
    // give defaults.
    if (FDevice)
        FDevice->Form = nullptr;
    FDevice.Reset();
    EndFrameUpdate();
    TDrawForm::Dispose();
}

void TDrawFrameForm::FrameTimerEvent(TRefObject*)
{
    FrameTick();
}

void TDrawFrameForm::HoverTimerEvent(TTimerEvent*)
{
    HoverTick();
}

void TDrawFrameForm::InvalidatedOutsideUpdate()
{
    // Input, posted items and modal loops paint when their update ends; a change made
    // anywhere else (a timer's handler, a posted call, a thread's result) would wait for the
    // next input. The frame timer's next tick paints it.
    if (FUpdateLock == 0 && !FFrameTimerOn)
        SetUpdatesQueued(true);
}

void TDrawFrameForm::SetUpdatesQueued(bool on)
{
    FFrameTimerOn = on;
    if (FFrameTimer)
        FFrameTimer->SetEnabled(on);
}

void TDrawFrameForm::BeginUpdate(int32_t levels)
{
    // Several levels can be restored at once after a modal loop, yet the frame update begins just
    // once; this matches the single end that FlushUpdates makes.
    FUpdateLock += levels;
    BeginFrameUpdate();
}

void TDrawFrameForm::EndUpdate()
{
    KOV_ASSERT_MSG(FUpdateLock >= 1, "qxDrawFrameForm");
    // The lock stays at 1 during the flush, so an update nested inside it does not flush again and
    // a change made inside it does not start the timer.
    if (FUpdateLock == 1 && FDevice &&
        (FDevice->WholeDirty || FDevice->RegionDirty || FRepaintDue)) {
        try {
            FDevice->ProcessUpdates();
            FLastFlush = Clock();
            FRepaintDue = false;
            // The flags are tested again because processing the updates may have set them, or the
            // flush may have run for FRepaintDue alone with nothing to paint.
            if ((FDevice->WholeDirty || FDevice->RegionDirty) && Surface() && Visible) {
                ++RepaintCount;
                Surface()->Paint({});
            }
        } catch (...) {
            // A failed flush must not leave the form locked.
        }
    }
    EndFrameUpdate();
    --FUpdateLock;
}

int32_t TDrawFrameForm::FlushUpdates()
{
    const int32_t was = FUpdateLock;
    if (was > 0) {
        // All levels fold into one so that EndUpdate really flushes. A lock of 3 becomes 0, and
        // the caller gets the 3 back to restore with BeginUpdate(3).
        FUpdateLock = 1;
        EndUpdate();
    }
    return was;
}

void TDrawFrameForm::FrameTick()
{
    BeginUpdate(1);
    try {
        const uint32_t now = Clock();
        // A repaint is due when more than half an interval has passed since the last flush: with
        // 16 ms, 8 ms is too early and 9 ms is enough. This keeps a tick right after an input's
        // flush from forcing another.
        if ((int64_t(now) - int64_t(FLastFlush)) * 2 > int64_t(FFrameInterval))
            FRepaintDue = true;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Armed for a repaint alone: nothing more to tick for.
    if (FUpdateLock == 0 && FDevice && !FDevice->UpdatePending)
        SetUpdatesQueued(false);
}

void TDrawFrameForm::PaintContent(TDevDrawSurface* surface)
{
    if (!FDevice)
        return;
    TRect clip;
    // An area the window asks to have painted counts as dirty even when no frame has changed.
    if (surface->GetPaintArea(clip))
        FDevice->RegionDirty = true;
    const TRect whole{0, 0, surface->Drawer()->Size.Width, surface->Drawer()->Size.Height};
    if (FDevice->WholeDirty)
        FDevice->UpdateRegions(FRootFrame.Get(), {0, 0}, whole);
    // The area is read again, since updating the regions may have changed it.
    if (FDevice->RegionDirty && surface->GetPaintArea(clip)) {
        if (ExtraDraw) {
            std::vector<TExtraDrawCallback*> chain;
            for (TExtraDrawCallback* c = ExtraDraw; c; c = c->Next)
                chain.push_back(c);
            bool widened = false;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                if ((*it)->Handler && (*it)->Handler(clip))
                    widened = true;
            if (widened) {
                // PaintDepth has not been raised yet, so the device still accepts this wider area,
                // and the clip is then read back from the surface.
                FDevice->InvalidateRect(clip);
                surface->GetPaintArea(clip);
            }
        }
        const TSize cs = GetClientSize();
        surface->FillRect({0, 0, cs.Width, cs.Height}, (Color & 0x00FFFFFF) | 0xFF000000u);
        ++FDevice->PaintDepth;
        try {
            FDevice->PaintFrames(surface, FRootFrame.Get(), {0, 0}, clip);
        } catch (...) {
            --FDevice->PaintDepth;
            throw;
        }
        --FDevice->PaintDepth;
    }
    // Cleared at the very end; when painting throws, the flags stay set and the area remains due.
    FDevice->WholeDirty = false;
    FDevice->RegionDirty = false;
}

bool TDrawFrameForm::HitClient(TPoint local, TPoint screen)
{
    const TSize cs = GetClientSize();
    if (local.X < 0 || local.Y < 0 || local.X >= cs.Width || local.Y >= cs.Height)
        return false;
    return IsPointInside(screen.X, screen.Y);
}

void TDrawFrameForm::StartHover()
{
    if (FHoverOn)
        return;
    // The flag is set even when there is no timer back end, so the state stays the same where
    // HoverTick is called directly.
    FHoverOn = true;
    if (BaseBackEnd().CreateTimer)
        FHoverTimer.SetActive(true);
}

void TDrawFrameForm::MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                uint8_t kind)
{
    // InputBusy is above zero during a dispatch and while the form owns a modal loop, so events
    // that arrive then are dropped.
    if (MouseOff || InputBusy > 0)
        return;
    BeginUpdate(1);
    ++InputBusy;
    try {
        const TPoint local{x, y};
        const TPoint origin = ClientToScreen({0, 0});
        const TPoint screen{origin.X + x, origin.Y + y};
        // The old state is kept so that a release outside the window still reaches the tree: after
        // a press inside and a drag out, the release clears FCaptured, and wasCaptured lets it
        // through.
        const bool wasCaptured = FCaptured;
        if (FCaptured && (shift & kButtonBits) == 0)
            FCaptured = false;
        if (!FCaptured && kind == fkDown &&
            (button == fbLeft || button == fbRight || button == fbMiddle)) {
            // A press takes the capture just when it lands inside, and the button is remembered
            // for a release that HoverTick may have to supply.
            FCaptured = HitClient(local, screen);
            FCaptureButton = button;
        }
        const bool inside = HitClient(local, screen);
        if (inside || FCaptured || wasCaptured) {
            FDevice->DefaultCursor = FormCursor;
            const int32_t cursor = FDevice->DispatchMouse(FRootFrame.Get(), local, screen, shift,
                                                          kind, button, inside);
            SetCursor(cursor);
            if (FCaptured || inside)
                StartHover();
        }
        TQxForm::MouseEvent(shift, x, y, button, kind);
    } catch (...) {
        --InputBusy;
        EndUpdate();
        throw;
    }
    --InputBusy;
    EndUpdate();
}

void TDrawFrameForm::HoverTick()
{
    if (MouseOff || InputBusy > 0 || !FDevice)
        return;
    const TPoint cursor = PointerPos();
    const TPoint origin = ClientToScreen({0, 0});
    const TPoint local{cursor.X - origin.X, cursor.Y - origin.Y};
    const bool inside = HitClient(local, cursor);
    // The window lost the capture without a release event, so one is made up with the remembered
    // button; otherwise the frames would stay pressed.
    if (FCaptured && !WindowHasCapture()) {
        FCaptured = false;
        BeginUpdate(1);
        ++InputBusy;
        try {
            SetCursor(FDevice->DispatchMouse(FRootFrame.Get(), local, cursor, 0, fkUp,
                                             FCaptureButton, inside));
        } catch (...) {
            --InputBusy;
            EndUpdate();
            throw;
        }
        --InputBusy;
        EndUpdate();
    }
    if (FCaptured || inside)
        return;
    // The pointer has left, so polling stops before the tree is told; the next mouse event inside
    // starts it again.
    FHoverOn = false;
    FHoverTimer.Stop();
    BeginUpdate(1);
    ++InputBusy;
    try {
        FDevice->MouseLeft(FRootFrame.Get(), local, cursor);
    } catch (...) {
        --InputBusy;
        EndUpdate();
        throw;
    }
    --InputBusy;
    EndUpdate();
}

bool TDrawFrameForm::MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel)
{
    if (MouseOff || InputBusy > 0)
        return false;
    BeginUpdate(1);
    bool result = false;
    try {
        FDevice->DispatchWheel(FRootFrame.Get(), shift, wheel);
        result = TQxForm::MouseWheel(shift, x, y, wheel);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return result;
}

void TDrawFrameForm::KeyEvent(TShiftState shift, uint16_t& key, uint8_t kind)
{
    if (InputBusy > 0 || !KeyHandler)
        return;
    BeginUpdate(1);
    try {
        FDevice->RecheckPending = false;
        if (kind == kdKeyUp || kind == kdKeyDown) {
            // A modifier key can change what the frame under the pointer shows, so the mouse is
            // checked again after the handler has run.
            if (const uint8_t bit = ModifierBitOf(key))
                FDevice->RecheckPending = FDevice->SetShiftBit(bit, kind == kdKeyDown);
        }
        KeyData = {key, shift, kind, false};
        KeyHandler(KeyData);
        // Zeroing the key tells the caller that it was used.
        if (KeyData.Handled)
            key = 0;
        if (FDevice->RecheckPending)
            FDevice->RecheckMouse(FRootFrame.Get());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TDrawFrameForm::ShowModal(TQxForm* owner)
{
    auto* o = dynamic_cast<TDrawFrameForm*>(owner);
    int32_t lock = 0;
    if (o) {
        // The owner's locks are released for the length of the loop so that it can go on
        // repainting, while InputBusy keeps input away from it. Both are restored afterwards, on
        // an exception too.
        lock = o->FlushUpdates();
        ++o->InputBusy;
    }
    try {
        TDrawForm::ShowModal(owner);
    } catch (...) {
        if (o) {
            --o->InputBusy;
            if (lock > 0)
                o->BeginUpdate(lock);
        }
        throw;
    }
    if (o) {
        --o->InputBusy;
        if (lock > 0)
            o->BeginUpdate(lock);
    }
}

void TDrawFrameForm::Moved()
{
    if (!OnMoved)
        return;
    BeginUpdate(1);
    try {
        OnMoved();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TDrawFrameForm::Resized(bool repaint)
{
    BeginUpdate(1);
    try {
        TDrawForm::Resized(repaint);
        const TSize cs = GetClientSize();
        if (FDevice) {
            FDevice->InvalidateRect({0, 0, cs.Width, cs.Height});
            // A new size can change the region of every frame, so the whole tree is worked out
            // again and not just repainted.
            FDevice->WholeDirty = true;
        }
        // Runs after the base has taken the new size and inside the update, so the layout it
        // causes is painted together with the resize.
        if (OnResize)
            OnResize(cs.Width, cs.Height);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TDrawFrameForm::OnPostman(int32_t kind, int32_t, TRefObject*)
{
    switch (kind) {
    case 0:
        // Kind 0 opens an update and kind 1 closes it, so the changes made between the two are
        // painted once; they must come in pairs, or the lock count goes wrong.
        BeginUpdate(1);
        break;
    case 1:
        EndUpdate();
        break;
    default:
        AssertFailed("Unknown Notifier event", __FILE__, __LINE__);
    }
}

}  // namespace kov
