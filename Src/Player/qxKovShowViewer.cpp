// qxKovShowViewer - the player's show panel and where the player's window goes.
#include "qxKovShowViewer.h"
#include "Dev3DApp2.h"
#include "SysBitmap.h"
#include "qxDrawFrameForm.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSource2.h"
#include "qxThreadEventList.h"
#include "qyScreen.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace kov {

namespace {

// Used only when the platform reports no monitor at all.
constexpr TRect kFallbackDesktop = {0, 0, 1024, 768};

// The clamp comes before the cast because turning a double outside the int32 range into an integer
// is undefined in C++. Rounding follows the current floating-point mode, which by default sends
// halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInt(double x)
{
    return int32_t(std::nearbyint(std::clamp(x, -2147483648.0, 2147483647.0)));
}

// The right and bottom edges are exclusive, so monitors that merely touch do not overlap: {0, 0,
// 1920, 1080} and {1920, 0, 3840, 1080} give false.
bool Overlaps(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// Starts from an inverted rectangle so that the first monitor sets all four edges and later ones
// can just widen them. Monitors spanning 0..1920 and -1280..0 give -1280..1920; a gap between
// monitors counts as desktop too.
TRect DesktopRect()
{
    TScreen* screen = GetScreen();
    screen->EnumerateMonitors();
    TRect r = kInvertedEmptyRect;
    for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
        const TRect m = qyScreen::TMonitor::GetBoundsRect(screen->GetMonitor(i));
        r.Left = std::min(r.Left, m.Left);
        r.Top = std::min(r.Top, m.Top);
        r.Right = std::max(r.Right, m.Right);
        r.Bottom = std::max(r.Bottom, m.Bottom);
    }
    // Still inverted when the loop met no monitor, and empty when the reported bounds have no
    // extent.
    if (r.Left >= r.Right || r.Top >= r.Bottom)
        return kFallbackDesktop;
    return r;
}

bool IsPrimaryMonitor(int32_t index)
{
    return index == 0;
}

// With two monitors, display 2 gives index 1, while 0, 3 or no value at all go on to the search
// for the primary one. The list is read afresh on each call, so the index fits the monitors
// present now.
int32_t ChosenMonitor(std::optional<int32_t> display)
{
    TScreen* screen = GetScreen();
    screen->EnumerateMonitors();
    const int32_t n = screen->GetMonitorCount();
    // The lowest int32 is kept out because taking one from it would overflow.
    int32_t d = display && *display > INT32_MIN ? *display - 1 : -1;
    if (d >= 0 && d < n)
        return d;
    // Index 0 needs no test: it is the answer when the search finds nothing. It is returned even
    // for an empty monitor list, so a caller has to compare it with the count, as PlacementArea
    // does.
    for (d = n - 1; d > 0; --d)
        if (IsPrimaryMonitor(d))
            return d;
    return 0;
}

TRect PlacementArea(bool wholeDesktop, std::optional<int32_t> display)
{
    if (wholeDesktop)
        return DesktopRect();
    TScreen* screen = GetScreen();
    const int32_t index = ChosenMonitor(display);
    if (index >= screen->GetMonitorCount())
        return DesktopRect();
    const TRect r = qyScreen::TMonitor::GetBoundsRect(screen->GetMonitor(index));
    // A monitor reported with empty bounds would leave no room to scale a show into, so the whole
    // desktop stands in for it.
    return r.Left < r.Right && r.Top < r.Bottom ? r : DesktopRect();
}

// Example: 1920 x 1080 with a border of 16 x 39 on an area of 1920 x 1080 needs 1936 x 1119. The
// factor is the smaller of 1041/1080 and 1904/1920, about 0.964, so the picture becomes 1851 x
// 1041 and the window 1867 x 1080, placed at left 26 and top 0.
TRect PlacementRect(int32_t width, int32_t height, int32_t mode, const TRect& area,
                    TSize borderExtra)
{
    // A show may ask for any size: nothing smaller than a pixel is placed.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Worked out in 64 bits, as the difference of two int32 edges may not fit in 32.
    const int64_t areaW = int64_t(area.Right) - area.Left, areaH = int64_t(area.Bottom) - area.Top;
    const TSize e = mode == kPlaceBordered ? borderExtra : TSize{0, 0};
    // Full screen takes the area's own size and no border, so it cannot exceed the area and the
    // result is the area itself.
    int64_t tw = (mode != kPlaceFullScreen ? width : areaW) + e.Width;
    int64_t th = (mode != kPlaceFullScreen ? height : areaH) + e.Height;
    if (tw > areaW || th > areaH) {
        // The border does not shrink with the picture: it is taken off the area before the factor
        // is found and added back after scaling. Using one factor for both sides keeps the show's
        // shape.
        const double f = std::min(double(areaH - e.Height) / height,
                                  double(areaW - e.Width) / width);
        tw = int64_t(NearestInt(width * f)) + e.Width;
        th = int64_t(NearestInt(height * f)) + e.Height;
    }
    TRect p;
    p.Left = int32_t((int64_t(area.Left) + area.Right - tw) / 2);
    p.Top = int32_t((int64_t(area.Top) + area.Bottom - th) / 2);
    // Right and bottom are built from the halved left and top, so the window is exactly tw x th
    // even when centring had to drop half a pixel.
    p.Right = int32_t(p.Left + tw);
    p.Bottom = int32_t(p.Top + th);
    return p;
}

void PlaceWindow(TPlaceTarget& target, int32_t width, int32_t height, int32_t mode,
                 const TRect& area)
{
    TSize extra{0, 0};
    // The border has to be on, and full screen off, before BorderExtra is asked: the answer
    // describes the window as it stands at that moment.
    if (mode == kPlaceBordered) {
        target.SetFullScreen(false);
        target.SetBorder(true);
        extra = target.BorderExtra();
    }
    const TRect p = PlacementRect(width, height, mode, area, extra);
    // The bounds are set last because p is an outer rectangle, worked out for the border state
    // chosen just before.
    if (mode != kPlaceFullScreen) {
        target.SetFullScreen(false);
        target.SetBorder(mode == kPlaceBordered);
        target.SetBounds(p);
        return;
    }
    const TRect now = target.GetBounds();
    if (!Overlaps(now, p)) {
        // Full screen happens on the monitor the window lies on: move it there first.
        target.SetFullScreen(false);
        const int32_t w = now.Right - now.Left, h = now.Bottom - now.Top;
        const int32_t cx = int32_t((int64_t(p.Left) + p.Right) / 2);
        const int32_t cy = int32_t((int64_t(p.Top) + p.Bottom) / 2);
        // The far edges are the near ones plus the full size, so an odd size survives the halving:
        // a width of 801 centred on 960 runs from 560 to 1361.
        target.SetBounds({cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h});
    }
    target.SetFullScreen(true);
    target.SetBounds(p);
}

// ---- the show panel ----

namespace {

// Nil when any link is absent: no control, a control without a frame, or a frame whose device is
// not a form's. RepaintNow then steps the engine instead of painting.
TDrawFrameForm* FormOfPanel(TFrameControl* c)
{
    TDrawFrame* frame = c ? c->Frame() : nullptr;
    auto* device = frame ? dynamic_cast<TFormDevice*>(frame->Device()) : nullptr;
    return device ? device->Form : nullptr;
}

}  // namespace

TKovShowViewer::TKovShowViewer(TFrameControl* owner) : TFrame3DPanel(owner, true)
{
    FAnimator = New<TPlayAnimator>(this);
    FAnimator->OnTick = [this](double, bool) { AnimatorTick(); };
    SetWatchMoves(true);
}

// The engine's callbacks hold a bare pointer to this panel. They are cleared before the reference
// is dropped, so an engine that reports while going down, or lives on through another reference,
// cannot call into a panel being torn down. The base class goes last, once nothing here uses it.
void TKovShowViewer::Dispose()
{
    if (FAnimator)
        FAnimator->SetPaused(true);
    if (FEngine) {
        FEngine->OnPosition = nullptr;
        FEngine->OnEvent = nullptr;
        FEngine->OnFirstFrame = nullptr;
        FEngine->OnRepaint = nullptr;
    }
    FEngine.Reset();
    FAnimator.Reset();
    TFrame3DPanel::Dispose();
}

// Makes the engine once; later opens use the same one. The settings below are copied at that
// moment, and afterwards this class passes on changes to ActionsEnabled alone (SetActionsEnabled),
// so Cover, ProgramClock and ScreenSize must be set before the first open.
void TKovShowViewer::EnsureEngine(TIniFile*)
{
    if (FEngine)
        return;
    // The window's renderer comes while the slide loader decodes the first pictures: the
    // programs that draw them are built then, not in the frame that shows them (a software
    // GL takes tens of milliseconds for each, holding the renderer the loader uploads
    // through).
    if (T3DScreen* screen = GetRenderTarget())
        screen->WarmUpOnNewRenderer = true;
    FEngine = New<TKovEngine>(GetRenderTarget(), true, false);
    FEngine->OnRepaint = [this](TRefObject*) { RepaintNow(); };
    // The member is looked up when the event comes, so a listener may be set, replaced or removed
    // after the engine was made.
    FEngine->OnFirstFrame = [this](TRefObject*) {
        if (OnFirstFrame)
            OnFirstFrame();
    };
    // Position and Duration are stored before the listener runs, so one that reads them back sees
    // the new values; they are kept up to date without a listener as well.
    FEngine->OnPosition = [this](TRefObject*, int32_t time, int32_t duration, bool ended) {
        Position = time;
        Duration = duration;
        if (OnPosition)
            OnPosition(time, duration, ended);
    };
    FEngine->OnEvent = [this](TRefObject*, TKovEventData* data) { HandleEngineEvent(data); };
    FEngine->ActionsEnabled = ActionsEnabled;
    FEngine->Cover = Cover;
    if (ProgramClock)
        FEngine->ProgramClock = ProgramClock;
    if (ScreenSize)
        FEngine->ScreenSize = ScreenSize;
    // The engine itself posts the window request of each show it opens (event 17).
    LayoutOverlay();
}

// The order matters: the engine must exist before it can be asked for the window request, and the
// window must be placed before OpenShow starts loading. The accessor may be nil, the model may
// not.
void TKovShowViewer::Open(TFileAccessorIntf* accessor, TShowModel* model, int32_t startMs)
{
    KOV_ASSERT(model != nullptr);
    TIniFile* ini = model->Doc.Get();
    // Stays set until the engine's window event arrives in HandleEngineEvent, whether or not the
    // window is placed below.
    WindowPending = true;
    EnsureEngine(ini);
    TRef<TFileAccessorIntf> files = accessor ? accessor->CloneAccessor() : nullptr;
    // The engine's threads read a copy of their own, with the views the loader read.
    auto doc = New<TIniFile>();
    doc->Assign(ini);
    // Runs on the copy before the played model is made with it, so what an override changes
    // reaches the engine and the window request but not the caller's document.
    BeforeOpen(doc.Get());
    TRef<TShowModel> played = ShowModelCopy(model, doc.Get());
    Position = std::max(0, startMs);
    // The window takes the size the show asks for before the slide loader starts, so that
    // the first slides are built once, at the size they are shown. The engine's own request,
    // which follows, finds the window placed.
    if (PlaceTarget) {
        const TShowWindowRequest w =
            FEngine->WindowRequestOf(doc.Get(), PlayedOptions(played.Get()));
        PlaceWindow(*PlaceTarget, w.Width, w.Height, w.Mode,
                    PlacementArea(WholeDesktop, Display));
        LayoutOverlay();
    }
    FEngine->OpenShow(files.Get(), played.Get(), Position);
}

// Without an engine the call is dropped rather than remembered: Paused stays true until a show has
// been opened and this is called again.
void TKovShowViewer::SetPaused(bool paused)
{
    if (paused == Paused || !FEngine)
        return;
    PrevPaused = Paused;
    Paused = paused;
    FEngine->SetPauseEvent(paused);
    FAnimator->SetPaused(paused);
    // The animator has just been stopped and will not drive the engine any more, so one step is
    // run by hand.
    if (paused)
        FEngine->UpdateStep();
    Invalidate();
    RefreshOverlay();
}

void TKovShowViewer::SetPosition(int32_t ms)
{
    if (ms < 0 || !FEngine)
        return;
    FEngine->SetPosition(ms);
    Position = ms;
    // While playing this merely clears WaitingForSlides. While paused it steps the engine to the
    // new time and starts waiting if the slides there are not prepared.
    CheckPausedReady(false);
}

// Seeks first, so the step SetPaused runs when pausing already works at the new time. A negative
// ms skips the seek, but the pause state is still applied.
void TKovShowViewer::SeekAndPause(int32_t ms, bool paused)
{
    SetPosition(ms);
    // Taken before SetPaused, which overwrites the state it is compared with.
    const bool changed = paused != Paused;
    SetPaused(paused);
    if (changed && FEngine)
        RepaintNow();
}

void TKovShowViewer::SetActionsEnabled(bool on)
{
    ActionsEnabled = on;
    if (FEngine)
        FEngine->ActionsEnabled = on;
}

bool TKovShowViewer::MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button,
                                   uint8_t kind, const ObjectAction& fallback)
{
    if (!FEngine)
        return false;
    TEngineMouseState state;
    state.Shift = shift;
    state.X = x;
    state.Y = y;
    state.Button = button;
    state.Kind = kind;
    if (kind == 1)
        FEngine->LastOverlaySeek = -1.0;
    FEngine->ProcessMouseState(state);
    // Read before the fallback command and the second record below, since both run in the engine;
    // the caller gets the answer for the record it sent.
    const bool hover = FEngine->HoverAction;
    RefreshOverlay();
    // A click the show did not take performs the mapped command.
    if (!hover && kind != 0 && fallback.Command != kacNone)
        FEngine->PerformAction(fallback);
    // Overwrites the engine's stored state so that the record just handled does not stay behind in
    // it.
    FEngine->MouseState.Button = 0;
    FEngine->MouseState.Kind = 3;
    // A record of kind 1 is followed by one at the same point with button and kind zero.
    if (kind == 1) {
        state.Button = 0;
        state.Kind = 0;
        FEngine->ProcessMouseState(state);
    }
    return hover;
}

// The message is queued, not carried out here, and is dropped when there is no engine. A playing
// show needs nothing more, as the animator's ticks keep it stepping.
void TKovShowViewer::PostToEngine(int32_t message)
{
    if (!FEngine)
        return;
    FEngine->Events->Post(message, nullptr);
    // The engine takes its messages in its frame step: a paused show needs a paint for it.
    if (Paused) {
        Invalidate();
        QueueUpdate();
    }
}

void TKovShowViewer::RequestPrint()
{
    PostToEngine(kEngineMsgCapture);
}

void TKovShowViewer::ShowHelp()
{
    PostToEngine(kEngineMsgHelp);
}

void TKovShowViewer::CloseTopDialog()
{
    PostToEngine(kEngineMsgCloseDialog);
}

// Keeps itself going: the queued update brings Update, which calls this again. The chain ends when
// the show resumes, or when neither a dialog nor the panel is shown.
void TKovShowViewer::RefreshOverlay()
{
    if (!Paused || !FEngine || !FEngine->Overlay)
        return;
    // Dialogs and the navigation panel keep animating while the show is paused: repainted at
    // the form's frame rate as long as one is shown.
    if (FEngine->Overlay->HasDialog() || FEngine->Overlay->GetCursorState() != 0) {
        Invalidate();
        QueueUpdate();
    }
}

void TKovShowViewer::HandleEngineEvent(TKovEventData* data)
{
    if (!data)
        return;
    switch (data->Kind) {
    case kEngineAction:
        if (OnAction && data->Values.size() >= 2) {
            ObjectAction command;
            command.Command = data->Values[0];
            command.Number = data->Values[1];
            // The text is optional: data of another type, or none, leaves the command's Text as
            // constructed.
            if (auto* text = dynamic_cast<TStrValue*>(data->Data))
                command.Text = text->Value;
            OnAction(command);
        }
        break;
    case kEngineCapture:
        if (OnCapture) {
            auto* image = dynamic_cast<TImage*>(data->Data);
            TBitmap* bitmap = image ? image->GetBitmap() : nullptr;
            if (bitmap)
                OnCapture(bitmap);
        }
        break;
    case kEngineWindow:
        // The values are width, height and mode, in that order. With fewer than three, or without
        // a target, nothing moves, yet the request counts as answered and the overlay is laid out.
        if (data->Values.size() >= 3 && PlaceTarget)
            PlaceWindow(*PlaceTarget, data->Values[0], data->Values[1], data->Values[2],
                        PlacementArea(WholeDesktop, Display));
        WindowPending = false;
        LayoutOverlay();
        break;
    default:
        break;
    }
}

// The view is the panel's place within the form, so a move without a change of size alters it too;
// that is why ViewMoved comes here as well as Resize. Does nothing until the engine has a draw
// controller.
void TKovShowViewer::LayoutOverlay()
{
    if (!FEngine || !FEngine->DrawController)
        return;
    const TRect view = FormRect();
    FEngine->DrawController->SetViewRect(view);
    if (FEngine->Overlay)
        FEngine->Overlay->SetWindowSize(
            {std::max(0, view.Right - view.Left), std::max(0, view.Bottom - view.Top)});
}

void TKovShowViewer::ViewMoved()
{
    LayoutOverlay();
}

void TKovShowViewer::Resize()
{
    LayoutOverlay();
    TFrame3DPanel::Resize();
}

void TKovShowViewer::Paint(TDrawSurfaceEx* surface)
{
    // The window's first two paints come before it settled on its size: they only ask for a
    // later update.
    if (++PaintCount <= 2) {
        QueueUpdate();
        return;
    }
    TFrame3DPanel::Paint(surface);
}

void TKovShowViewer::Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view)
{
    TFrame3DPanel::Paint3D(screen, rect, view);
    if (FAnimator)
        FAnimator->Resume();  // a form shown again plays on
    // The form paints the region under the panel first: every paint draws the show whole.
    if (FEngine)
        FEngine->Paint(true);
}

void TKovShowViewer::Update()
{
    TFrame3DPanel::Update();
    RefreshOverlay();
    // Repeats the check that SetPosition left open; passing true asks for a paint once the slides
    // are ready.
    if (WaitingForSlides)
        CheckPausedReady(true);
    // Works with the counter in Paint: after the first paint the count is 1, so this asks for the
    // second; from 2 on it stops asking.
    if (PaintCount < 2)
        Invalidate();
    if (FEngine && !Paused && !GetVisible()) {
        // Hidden and playing: time, music and events go on without drawing.
        FEngine->UpdateStep();
        QueueUpdate();
    }
}

// Polls without blocking: while slides are missing it sets the flag and queues an update, and
// Update calls back here. The flag is cleared first, so resuming the show ends the wait.
void TKovShowViewer::CheckPausedReady(bool invalidate)
{
    WaitingForSlides = false;
    if (!Paused || !FEngine)
        return;
    FEngine->UpdateStep();
    if (!FEngine->SlidesPrepared()) {
        WaitingForSlides = true;
        QueueUpdate();
    } else if (invalidate) {
        Invalidate();
    }
}

// Paints at once instead of waiting for the next paint message. When the form or the panel cannot
// be seen, the engine is stepped without drawing, so that its time still moves on.
void TKovShowViewer::RepaintNow()
{
    TDrawFrameForm* form = FormOfPanel(this);
    Invalidate();
    if (form && form->Surface() && form->Visible && GetVisible())
        form->Surface()->Paint(FormRect());
    else if (FEngine)
        FEngine->UpdateStep();
}

// The flag is true exactly while the tick's repaint runs. It is reset on an exception too,
// otherwise it would stay set after a failed paint.
void TKovShowViewer::AnimatorTick()
{
    InAnimatorTick = true;
    try {
        RepaintNow();
    } catch (...) {
        InAnimatorTick = false;
        throw;
    }
    InAnimatorTick = false;
}

// ---- the face towards the main window ----

void TKovShowPanelViewer::Open(TFileAccessor* accessor, TShowModel* model, int32_t startMs)
{
    if (Panel)
        Panel->Open(accessor, model, startMs);
}

// A detached face reads as a stopped show: paused, at position 0 and not ended.
bool TKovShowPanelViewer::GetPaused() { return !Panel || Panel->Paused; }

void TKovShowPanelViewer::SetPaused(bool paused)
{
    if (Panel)
        Panel->SetPaused(paused);
}

int32_t TKovShowPanelViewer::GetPosition() { return Panel ? Panel->Position : 0; }

void TKovShowPanelViewer::SetPosition(int32_t ms)
{
    if (Panel)
        Panel->SetPosition(ms);
}

bool TKovShowPanelViewer::GetEnded() { return Panel && Panel->Engine() && Panel->Engine()->Ended; }

void TKovShowPanelViewer::ClearEnded()
{
    if (Panel && Panel->Engine())
        Panel->Engine()->Ended = false;
}

// True while the engine is active, or when its slides cover the loader's current time. Without a
// source the answer is false, whatever the engine's state.
bool TKovShowPanelViewer::CoversTime()
{
    TKovEngine* e = Panel ? Panel->Engine() : nullptr;
    if (!e || !e->Source)
        return false;
    return e->Active || (e->Slides && e->Slides->Covers(e->LoaderTime()));
}

bool TKovShowPanelViewer::DialogOpen()
{
    TKovEngine* e = Panel ? Panel->Engine() : nullptr;
    return e && e->Overlay && e->Overlay->HasDialog();
}

void TKovShowPanelViewer::CloseTopDialog()
{
    if (Panel)
        Panel->CloseTopDialog();
}

void TKovShowPanelViewer::ShowHelp()
{
    if (Panel)
        Panel->ShowHelp();
}

void TKovShowPanelViewer::RequestPrint()
{
    if (Panel)
        Panel->RequestPrint();
}

bool TKovShowPanelViewer::MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button,
                                        uint8_t kind, const ObjectAction& fallback)
{
    return Panel && Panel->MouseToEngine(shift, x, y, button, kind, fallback);
}

// Takes off three listeners and leaves OnFirstFrame in place. The engine's own hooks stay
// connected to the panel, so Position and Duration are still updated and window requests still
// move the window.
void TKovShowPanelViewer::DropCallbacks()
{
    if (!Panel)
        return;
    Panel->OnPosition = nullptr;
    Panel->OnAction = nullptr;
    Panel->OnCapture = nullptr;
}

bool TKovShowPanelViewer::HoverAction()
{
    return Panel && Panel->Engine() && Panel->Engine()->HoverAction;
}

UnicodeString TKovShowPanelViewer::HoverHint()
{
    return Panel && Panel->Engine() ? Panel->Engine()->HoverHint : UnicodeString();
}

}  // namespace kov
