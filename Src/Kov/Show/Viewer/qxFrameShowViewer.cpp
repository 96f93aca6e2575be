// qxFrameShowViewer - the show viewer.
#include "qxFrameShowViewer.h"
#include "KovShowModel.h"
#include "Dev3DApp2.h"
#include "qxColors.h"
#include "qxDrawFrameForm.h"
#include "qxFileAccessorIntf.h"
#include "qxFrameControlStyles.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"

namespace kov {

namespace {

// Plays a show in a panel by joining an engine that draws it, an animator that paces it and a
// callback that widens the form's paint area. The engine is made at the first open and takes over
// the background, hook and clock kept in the viewer until then. Each tick paints the viewer's part
// of the form at once, which comes back through Paint3D to the engine. A hidden viewer steps the
// engine from queued updates instead, and a paused one uses them to wait for its slides.
TDrawFrameForm* FormOf(TFrameControl* c)
{
    TDrawFrame* frame = c ? c->Frame() : nullptr;
    auto* device = frame ? dynamic_cast<TFormDevice*>(frame->Device()) : nullptr;
    return device ? device->Form : nullptr;
}

// Right and bottom edges are exclusive: spans 0 to 100 and 100 to 200 touch but do not meet.
bool RectsMeet(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool RectCovers(const TRect& outer, const TRect& inner)
{
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

}  // namespace

TRef<TFrameShowViewer> CreateShowViewer(TFrameControl* parent)
{
    return New<TFrameShowViewer>(parent);
}

TFrameShowViewer::TFrameShowViewer(TFrameControl* parent) : TFrame3DPanel(parent, false)
{
    // Needs the viewer to be on a draw form already; without one, no callback is made and paint
    // areas are not widened.
    if (TDrawFrameForm* form = FormOf(this)) {
        FExtraDraw = New<TExtraDrawCallback>(form);
        FExtraDraw->Handler = [this](TRect& area) { return WidenPaintArea(area); };
    }
    Paused = true;
    BackgroundColor = GetDefaultBackground();
    // The animator starts paused, as Paused does here; SetPaused changes the two together.
    FAnimator = New<TPlayAnimator>(this);
    FAnimator->OnTick = [this](double time, bool paused) { TickRepaint(time, paused); };
    SetWatchMoves(true);
}

// The callback goes first because its handler calls into this viewer. The animator is paused
// before it is released, as its own Dispose asserts that, and the inherited Dispose ends the
// watching of parents.
void TFrameShowViewer::Dispose()
{
    FExtraDraw.Reset();
    if (FAnimator)
        FAnimator->SetPaused(true);
    FEngine.Reset();
    FAnimator.Reset();
    TFrame3DPanel::Dispose();
}

uint32_t TFrameShowViewer::GetDefaultBackground()
{
    TControlStyles* styles = GetStyles();
    TColor32 c = 0xFF000000;
    if (styles)
        c = styles->IsDark() ? styles->DefFone : BlendColor32(0xFF000000, styles->DefFone, 235);
    // Drops the alpha byte, since BackgroundColor holds plain RGB: 0xFF102030 becomes 0x102030.
    return uint32_t(c) & 0x00FFFFFF;
}

void TFrameShowViewer::EnsureEngine()
{
    if (FEngine)
        return;
    // The render target is looked up only here, and is null if the form has no GL drawer at this
    // moment.
    FEngine = New<TKovEngine>(GetRenderTarget(), true, true);
    FEngine->OnRepaint = [this](TRefObject*) { RepaintRequest(); };
    FEngine->OnFirstFrame = [](TRefObject*) {};
    FEngine->OnPosition = [this](TRefObject*, int32_t position, int32_t duration, bool) {
        Position = position;
        Duration = duration;
        if (OnPositionChanged)
            OnPositionChanged(this);
        // A new position while paused may need slides that are not ready. False asks for no
        // repaint now; if slides are lacking, a later Update looks again.
        if (FEngine && FEngine->Paused)
            CheckPausedFrame(false);
    };
    FEngine->SlideHook = SlideHook;
    FEngine->BackgroundOverride = true;
    FEngine->Deterministic = Deterministic;
    if (ProgramClock)
        FEngine->ProgramClock = ProgramClock;
    // Called with its own value because the colour reaches the engine only once FEngine is set.
    SetBackgroundColor(BackgroundColor);
    UpdateViewRect();
    if (OnEngineCreated)
        OnEngineCreated(this);
}

void TFrameShowViewer::OpenShow(TFileAccessorIntf* accessor, TIniFile* ini, int32_t startMs)
{
    OpenShowEx(accessor, ini, false, true, startMs);
}

void TFrameShowViewer::OpenShowEx(TFileAccessorIntf* accessor, TIniFile* ini, bool keepIni,
                                  bool notify, int32_t startMs, const TShowTimes* times)
{
    EnsureEngine();
    // The engine plays its own accessor and, unless told otherwise, its own copy of the show.
    TRef<TFileAccessorIntf> files = accessor ? accessor->CloneAccessor() : nullptr;
    TRef<TIniFile> doc;
    if (keepIni) {
        doc = TRef<TIniFile>::Share(ini);
    } else {
        doc = New<TIniFile>();
        if (ini)
            doc->Assign(ini);
    }
    // Comes after the copy and before the engine reads the document, so a listener's changes take
    // effect. With keepIni they land in the caller's own document; otherwise in the copy, which is
    // empty when ini is null.
    if (notify)
        BeforeOpen(doc.Get());
    FEngine->EffectResource = EffectResource;
    if (times)
        FEngine->OpenShow(files.Get(), ShowModelWithTimes(doc.Get(), *times).Get(), startMs);
    else
        FEngine->OpenShow(files.Get(), doc.Get(), true, keepIni, startMs);
}

void TFrameShowViewer::BeforeOpen(TIniFile* ini)
{
    if (OnBeforeOpen)
        OnBeforeOpen(this, ini);
}

// Seeks before changing the pause state, so that unpausing plays on from the new position.
void TFrameShowViewer::SetPositionEx(int32_t ms, bool paused)
{
    if (FEngine)
        FEngine->SetPosition(ms);
    SetPaused(paused);
}

// Without an engine the request is dropped and the viewer stays paused, so a show has to be opened
// before it can be unpaused.
void TFrameShowViewer::SetPaused(bool paused)
{
    if (paused == Paused || !FEngine)
        return;
    // Set before the calls below, because EnsureRunning reads it.
    Paused = paused;
    FEngine->SetPauseEvent(paused);
    FAnimator->SetPaused(paused);
    if (paused)
        FEngine->UpdateStep();
    else
        EnsureRunning();
    Invalidate();
}

void TFrameShowViewer::SetBackgroundColor(uint32_t rgb)
{
    BackgroundColor = rgb & 0x00FFFFFF;
    if (FEngine) {
        // Stored as red, green, blue: 0x336699 gives 0x33, 0x66, 0x99.
        FEngine->BackgroundColor[0] = uint8_t(BackgroundColor >> 16);
        FEngine->BackgroundColor[1] = uint8_t(BackgroundColor >> 8);
        FEngine->BackgroundColor[2] = uint8_t(BackgroundColor);
    }
}

void TFrameShowViewer::SetUnsharpAmount(float value)
{
    UnsharpAmount = value;
    if (FEngine) {
        FEngine->UnsharpAmount = value;
        FEngine->UnsharpOverride = 2;
    }
    Invalidate();
}

// The controller works in form pixels, so the rectangle goes stale whenever the viewer or a parent
// moves or the viewer is resized; those handlers all end up here.
void TFrameShowViewer::UpdateViewRect()
{
    if (FEngine && FEngine->DrawController)
        FEngine->DrawController->SetViewRect(FormRect());
}

void TFrameShowViewer::ViewMoved()
{
    UpdateViewRect();
}

void TFrameShowViewer::Resize()
{
    TFrame3DPanel::Resize();
    UpdateViewRect();
}

void TFrameShowViewer::VisibleChanged()
{
    TFrame3DPanel::VisibleChanged();
    // A viewer hidden while playing gets no more paints, so the queued updates take over from
    // here.
    EnsureRunning();
}

void TFrameShowViewer::Update()
{
    TFrame3DPanel::Update();
    if (WaitingForSlides)
        CheckPausedFrame(true);
    EnsureRunning();
}

// Keeps itself going: the queued update arrives in Update, which calls this again, until the
// viewer is shown or paused.
void TFrameShowViewer::EnsureRunning()
{
    if (!FEngine || GetVisible() || Paused)
        return;
    // Hidden and playing: time, music and events go on without drawing.
    QueueUpdate();
    FEngine->UpdateStep();
}

// Polls instead of blocking. While slides are missing it queues an update, and Update calls back
// with invalidate set, so the finished frame is painted once. Clearing the flag first ends the
// polling when the show is unpaused meanwhile.
void TFrameShowViewer::CheckPausedFrame(bool invalidate)
{
    WaitingForSlides = false;
    if (!Paused || !FEngine)
        return;
    if (FEngine->SlidesPrepared()) {
        if (invalidate)
            Invalidate();
        return;
    }
    WaitingForSlides = true;
    QueueUpdate();
}

void TFrameShowViewer::Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view)
{
    TFrame3DPanel::Paint3D(screen, rect, view);
    FAnimator->Resume();  // a form shown again plays on
    // The form paints the region under the viewer before it gets here, so every paint draws
    // the show whole, the animator's too.
    if (FEngine)
        FEngine->Paint(true);
}

// Paints through the form's surface before returning, so a tick's frame is drawn before the
// animator measures and sleeps. With no visible form only the invalidation remains.
void TFrameShowViewer::PaintNow()
{
    TDrawFrameForm* form = FormOf(this);
    Invalidate();
    if (form && form->Surface() && form->Visible)
        form->Surface()->Paint(FormRect());
}

// The tick gives only the pace; its time is not passed to the engine. TickPaint is set just while
// the tick is handled, and an exception clears it too.
void TFrameShowViewer::TickRepaint(double, bool)
{
    TickPaint = true;
    try {
        if (GetVisible())
            PaintNow();
        else
            EnsureRunning();
    } catch (...) {
        TickPaint = false;
        throw;
    }
    TickPaint = false;
}

// A hidden viewer still steps the engine, so a request is not lost for want of a paint.
void TFrameShowViewer::RepaintRequest()
{
    if (GetVisible())
        PaintNow();
    else if (FEngine)
        FEngine->UpdateStep();
}

bool TFrameShowViewer::WidenPaintArea(TRect& area)
{
    if (!FEngine)
        return false;
    const TRect view = FormRect();
    // With the view at (100, 50, 500, 350), an area of (90, 60, 200, 100) grows to (90, 50, 500,
    // 350). An area that already covers the view returns false, so asking again with the widened
    // one changes nothing.
    if (!RectsMeet(area, view) || RectCovers(area, view))
        return false;
    area = UnionRect(area, view);  // the show is always drawn whole
    return true;
}

}  // namespace kov
