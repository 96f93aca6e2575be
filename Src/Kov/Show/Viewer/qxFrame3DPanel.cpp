// qxFrame3DPanel - the 3D panel and the play animator.
#include "qxFrame3DPanel.h"
#include "Dev3DApp2.h"
#include "GLContext.h"
#include "SysLock.h"
#include "qxApplication.h"
#include "qxDev3DDrawer.h"
#include "qxDrawFrameForm.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Lends a control the 3D screen of its form and paces a playing control from a loop nested in
// message handling. The panel finds the screen through form, surface and drawer, and puts the
// screen's view back after painting. For the animator, SetPaused or Resume posts a start, which
// arrives in Loop and runs RunLoop: tick, handle messages, sleep, until paused, parked or left
// without a control. Handlers run inside that loop and may change its flags, so these are read
// again after each pass.
TDrawFrameForm* FormOfControl(TFrameControl* c)
{
    TDrawFrame* frame = c ? c->Frame() : nullptr;
    auto* device = frame ? dynamic_cast<TFormDevice*>(frame->Device()) : nullptr;
    return device ? device->Form : nullptr;
}

}  // namespace

// ---- the panel ----

TFrame3DPanel::TFrame3DPanel(TFrameControl* owner, bool fillOwner)
    : TFormComponent(owner, fillOwner)
{
}

// Leaves the parents' event lists before the base class takes the control down, while FWatched and
// the panel's own events can still be used.
void TFrame3DPanel::Dispose()
{
    SetWatchMoves(false);
    TFormComponent::Dispose();
}

void TFrame3DPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcMoved) {
        // Moves of controls that are neither the panel nor above it pass by without a ViewMoved.
        for (TFrameControl* c = this; c; c = c->Parent()) {
            if (sender == c) {
                ViewMoved();
                break;
            }
        }
    }
    if (code == fcDestroy) {
        // A watched parent goes first: forget it, there is nothing to unsubscribe from.
        auto it = std::find(FWatched.begin(), FWatched.end(), sender);
        if (it != FWatched.end())
            FWatched.erase(it);
    }
    TFormComponent::HandleEvent(sender, code, param);
}

// The parent chain is read once, when watching starts, and kept in FWatched. Switching off walks
// that list rather than the chain, so it undoes the subscriptions made even if the panel has
// changed parents since.
void TFrame3DPanel::SetWatchMoves(bool on)
{
    if (on == FWatchMoves)
        return;
    FWatchMoves = on;
    if (on) {
        for (TFrameControl* c = this; c; c = c->Parent()) {
            c->GetEvents()->Add(fcMoved, this);
            // The panel needs no notice of its own end, because Dispose unsubscribes it.
            if (c != this)
                c->GetEvents()->Add(fcDestroy, this);
            FWatched.push_back(c);
        }
        return;
    }
    for (TFrameControl* c : FWatched) {
        c->GetEvents()->Remove(fcMoved, this);
        if (c != this)
            c->GetEvents()->Remove(fcDestroy, this);
    }
    FWatched.clear();
}

// Looked up afresh on each call; the first link that is absent or of another kind makes the result
// null.
T3DScreen* TFrame3DPanel::GetRenderTarget()
{
    TDrawFrameForm* form = FormOfControl(this);
    auto* surface = form ? form->Surface() : nullptr;
    auto* drawer = surface ? dynamic_cast<TDev3DDrawer*>(surface->Drawer()) : nullptr;
    return drawer ? drawer->Screen() : nullptr;
}

TRect TFrame3DPanel::FormRect()
{
    // The root control need not start at the form's corner: in a form with a menu bar it sits
    // below the bar, so its own place in the form counts too (else the show's picture is drawn
    // too high by the bar, over the tool bar).
    const TPoint mine = ClientToScreen(0, 0);
    TFrameControl* root = RootOf();
    const TPoint rootScreen = root ? root->ClientToScreen(0, 0) : TPoint{0, 0};
    const TPoint rootPlace = root ? root->GetPosition() : TPoint{0, 0};
    // With the panel at screen (110, 160), the root at (100, 130) and the root placed at (0, 24)
    // in the form, the corner is (10, 54).
    const int32_t x = mine.X - rootScreen.X + rootPlace.X, y = mine.Y - rootScreen.Y + rootPlace.Y;
    return {x, y, x + Width(), y + Height()};
}

void TFrame3DPanel::Paint(TDrawSurfaceEx* surface)
{
    auto* dev = dynamic_cast<TDevDrawSurface*>(surface);
    auto* drawer = dev ? dynamic_cast<TDev3DDrawer*>(dev->Drawer()) : nullptr;
    T3DScreen* screen = drawer ? drawer->Screen() : nullptr;
    if (!screen)
        return;
    // The origin places the panel in the surface's coordinates, so it can be cut with the clip; an
    // empty cut returns before the view is touched.
    const TRect mine{surface->Origin.X, surface->Origin.Y, surface->Origin.X + Width(),
                     surface->Origin.Y + Height()};
    const TRect r = IntersectRects(mine, surface->ClipRect);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    // The form's other content uses the same screen, so the view is restored on both ways out;
    // otherwise later painting would run with this panel's view.
    TScreenView saved;
    screen->GetView(saved);
    try {
        Paint3D(screen, r, saved);
    } catch (...) {
        screen->SetView(saved);
        throw;
    }
    screen->SetView(saved);
}

// The rectangle is already clipped, so scene point (0, 0) is the corner of the visible part, not
// of the panel. One scene unit is one pixel: a 300 x 200 part gets a scene of 300 x 200.
void TFrame3DPanel::Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView&)
{
    TScreenView v;
    v.Viewport = rect;
    const float w = float(rect.Right - rect.Left), h = float(rect.Bottom - rect.Top);
    v.SceneRect = {0, 0, w, h};
    v.PixelSize = {w, h};
    screen->SetView(v);
    if (OnPaint3D)
        OnPaint3D(screen, rect);
}

void TFrame3DPanel::MouseEvent(TMouseEx& mouse)
{
    const bool handled = GetEvents()->Fire(fcMouseEvent, &mouse);
    if (!handled && mouse.Kind == fkDown && mouse.Button == fbLeft)
        Click();
}

// ---- the animator ----

int32_t AnimatorPeriod(int32_t refreshHz)
{
    return FrameIntervalForRefreshRate(refreshHz);
}

TPlayAnimator::TPlayAnimator(TFrameControl* control, std::function<double()> clock)
    : Control(control), Clock(std::move(clock))
{
    if (Control)
        Control->GetEvents()->Add(fcDestroy, this);
    if (!Clock)
        Clock = [] { return double(GetTickMs64()); };
    Sleep = [](uint32_t ms) { SysSleep(ms); };
    // An event id of its own keeps the posted start apart from other events; Dispose gives it back
    // after removing the handler.
    PostId = Application->NewEventId();
    Application->AddHandler(PostId, TEventMethod(this, &TPlayAnimator::Loop));
    Period = AnimatorPeriod(GetScreen()->GetRefreshRate());
    WaitOutPeriod = !WindowSwapIntervalAccepted();
}

// Pausing only asks the loop to stop. The reference held by a posted start delays this call until
// Loop has cleared Scheduled and released it, which is what the two assertions rely on.
void TPlayAnimator::Dispose()
{
    KOV_ASSERT_MSG(Paused, "TPlayAnimator freed while running");
    KOV_ASSERT_MSG(!Scheduled, "TPlayAnimator freed with a start outstanding");
    if (Control) {
        Control->GetEvents()->Remove(fcDestroy, this);
        Control = nullptr;
    }
    if (Application) {
        Application->RemoveHandler(PostId, TEventMethod(this, &TPlayAnimator::Loop));
        Application->ReleaseEventId(PostId);
    }
    TEventHandler::Dispose();
}

// Only notes the loss. A loop that is handling messages sees ControlGone right afterwards and
// ends, and Dispose then has nothing to unsubscribe from.
void TPlayAnimator::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code == fcDestroy && sender == Control) {
        Control = nullptr;
        ControlGone = true;
    }
}

// Pausing also clears Parked, so a later paint cannot restart the loop through Resume. If the
// state flips to paused and back while messages are handled, the running loop just goes on, since
// PostStart finds Scheduled set.
void TPlayAnimator::SetPaused(bool paused)
{
    if (paused == Paused)
        return;
    Paused = paused;
    if (paused)
        Parked = false;
    else
        PostStart();
    if (OnStateChanged)
        OnStateChanged(this);
}

void TPlayAnimator::PostStart()
{
    // Scheduled stays set from the post until RunLoop has returned, so it covers a running loop
    // too and two loops of one animator never nest.
    if (Scheduled)
        return;
    // The reference travels with the start: freeing the animator meanwhile waits for it.
    AddRef(this);
    if (Application->Post(PostId, nullptr))
        Scheduled = true;
    else
        Release(this);
}

// Cheap enough to call on every paint: it leaves at once unless the loop has parked.
void TPlayAnimator::Resume()
{
    if (!Parked || Paused || ControlGone || FormHidden())
        return;
    Parked = false;
    PostStart();
}

// A control without a draw form counts as not hidden, so its loop does not park.
bool TPlayAnimator::FormHidden() const
{
    TDrawFrameForm* form = FormOfControl(Control);
    return form && !form->Visible;
}

void TPlayAnimator::Loop(TRefObject*, int32_t eventId, TRefObject*)
{
    KOV_ASSERT(eventId == PostId);
    KOV_ASSERT(Scheduled);
    try {
        RunLoop();
    } catch (...) {
        // Undone before the exception travels on, so that a start can be posted again after the
        // next pause and unpause.
        Scheduled = false;
        Release(this);
        throw;
    }
    // Cleared before the release, which may free the animator.
    Scheduled = false;
    Release(this);
}

void TPlayAnimator::RunLoop()
{
    // The first pass has no earlier clock reading to follow, so it only works out the offset.
    Skip = true;
    if (Paused)
        return;
    double offset = 0;
    do {
        ++Passes;
        const double a = Clock();
        if (Skip) {
            // With Time at 5000 and the clock at 12000 the offset is -7000; a later reading of
            // 12016 gives 5016.
            offset = Time - a;  // the time goes on from where it was: the gap is dropped
            Skip = false;
        } else {
            Time = a + offset;
        }
        if (OnTick)
            OnTick(Time, Paused);
        Application->ProcessMessages(0, 0);
        // Both the tick and the messages can pause the animator or destroy its control, so this
        // comes before anything touches the form.
        if (ControlGone || Paused)
            break;
        if (FormHidden()) {
            // A closed form's loop (a modal one waits for this one to return) must get the
            // control back: the loop parks until the form paints again.
            Parked = true;
            break;
        }
        if (!Skip) {
            // Measures the whole pass, tick and messages. With a period of 15, a pass of 6 ms
            // sleeps 9 when waiting out the period, one of 20 ms goes straight on, and one of 50
            // ms or more sets Skip, so a stall holds the time instead of making it jump.
            const int32_t d = int32_t(std::lround(Clock() - a));
            if (d < Period) {
                if (WaitOutPeriod)
                    Sleep(uint32_t(Period - std::max(d, 0)));
                else
                    Sleep(0);
            } else if (d >= std::max(3 * Period, 50)) {
                Skip = true;
            }
        }
    } while (!Application->Terminated() && !Application->TerminateRequested());
}

}  // namespace kov
