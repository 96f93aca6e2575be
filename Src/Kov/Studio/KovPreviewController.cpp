// KovPreviewController - the embedded preview's binding of a source to the viewer.
#include "KovPreviewController.h"
#include "KovPreviewSources.h"
#include "qxIni.h"
#include "qxKovTimeText.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

// ---- TKovPreviewController ----

TKovPreviewController::TKovPreviewController(TPreviewViewerLink* viewer) : FViewer(viewer) {}

// Shuts down in a fixed order. Unbinding the source still pauses the viewer and reports the bar,
// so the viewer link and whatever OnBarChanged touches must be alive here. The creator then loses
// its callback, which captures this, before it is stopped and waited for.
TKovPreviewController::~TKovPreviewController()
{
    SelectSource(nullptr);
    if (FCreator) {
        FCreator->OnReady = nullptr;
        FCreator->Terminate();
        FCreator->WaitFor();
        FCreator = nullptr;
    }
    FProject = nullptr;
    FFile = nullptr;
}

// Unbinds before replacing: FCurrent is a plain pointer into FProject or FFile and would dangle
// once those references are dropped.
void TKovPreviewController::SetSources(TRef<TKovPreviewSource> project, TRef<TFilePreview> file)
{
    SelectSource(nullptr);
    FProject = std::move(project);
    FFile = std::move(file);
}

void TKovPreviewController::SetCreator(TRef<TAsyncPreviewCreator> creator)
{
    FCreator = std::move(creator);
    if (!FCreator)
        return;
    // The controller passes the colour on only here, so BackgroundColor has to be set before
    // SetCreator.
    FCreator->BackgroundColor.store(BackgroundColor, std::memory_order_relaxed);
    FCreator->OnReady = [this](const UnicodeString& name, TMediaPreviewInfo& info) {
        FileReady(name, info);
    };
}

void TKovPreviewController::SetArea(int32_t width, int32_t height, int32_t barHeight)
{
    FWidth = width;
    FHeight = height;
    FBarHeight = barHeight;
    UpdateControls();
}

void TKovPreviewController::BarChanged()
{
    if (OnBarChanged)
        OnBarChanged();
}

// Moves the callbacks from the old source to the new one, so only the selected source drives the
// viewer. Selecting the current source again returns at once; a change of its content then gets to
// the viewer only through its OnChange or a refresh.
void TKovPreviewController::SelectSource(TKovPreviewSource* source)
{
    if (source == FCurrent)
        return;
    FViewer->SetPaused(true);
    if (FCurrent) {
        FCurrent->OnPosition = nullptr;
        FCurrent->OnChange = nullptr;
    }
    FCurrent = source;
    FPausedForDrag = false;
    if (source) {
        source->OnPosition = [this](TKovPreviewSource*, bool, int32_t) { Follow(); };
        source->OnChange = [this](TKovPreviewSource*, int32_t, void*) { Reload(); };
    }
    // No position beyond the new show's length is sought until one inside it was.
    FLastSeek = INT32_MAX;
    Reload();
}

void TKovPreviewController::Reload()
{
    // A refused reload leaves FPendingUpdate as it is, so RunQueuedRefresh finds it still set and
    // queues another try; Refresh then picks Reload because of FPendingReload.
    if (!MayUpdateNow()) {
        FPendingReload = true;
        return;
    }
    FPendingReload = false;
    FPendingUpdate = false;
    TRef<TIniFile> ini = FCurrent ? FCurrent->CreateShowIni() : TRef<TIniFile>();
    if (!ini) {
        FViewer->SetPaused(true);
        FDuration = 0;
        MoveSlider(0);
        UpdateControls();
        return;
    }
    // The timeline making the slide under a playing cursor current is no reason to stop.
    if (!SlideSelectionCounter || SlideSelectionCounter() == 0)
        FViewer->SetPaused(true);
    Bar.PlayFrame = 1;
    FDuration = std::max(0, FCurrent->GetDuration());
    MoveSlider(FCurrent->Position);
    UpdateControls();
    FViewer->Open(std::move(ini), FCurrent->Position);
}

void TKovPreviewController::UpdateControls()
{
    // The 2 pixels are the gaps that TFrameKovPreview::LayoutBar leaves above and below the
    // viewer: height 200 with a bar of 38 gives 160.
    const int32_t viewerHeight = FHeight - FBarHeight - 2;
    const bool ready = FCurrent && FCurrent->HasContent();
    Bar.ViewerVisible = ready && FWidth >= 16 && viewerHeight >= 16;
    if (ready && FDuration > 0) {
        Bar.PositionText = FormatPositionHMS(FCurrent->Position);
        Bar.LengthText = FormatTimeHMS(int64_t(FDuration / 1000) * 1000);
        Bar.ControlsEnabled = true;
        Bar.CaptionsEnabled = true;
    } else {
        Bar.PositionText = u"00:00.000";
        Bar.LengthText = u"00:00";
        Bar.ControlsEnabled = false;
        Bar.CaptionsEnabled = false;
    }
    Bar.PlayFrame = FViewer->IsPaused() || !Bar.ControlsEnabled ? 1 : 2;
    BarChanged();
}

void TKovPreviewController::MoveSlider(int32_t position)
{
    // The bar's owner may answer BarChanged by moving its slider, which comes back as
    // SliderChanged; the guard makes that call return instead of seeking. Position 2500 of 10000
    // gives 0.25, one past the duration gives 1.
    ++FSliderGuard;
    Bar.Slider = FDuration > 0 && position > 0
                     ? double(std::min(position, FDuration)) / double(FDuration)
                     : 0.0;
    BarChanged();
    --FSliderGuard;
}

// Needs a current source. With a length of 10000 and a last seek to 9000, position 12000 seeks to
// 10000 once; 12500 after that does nothing, as FLastSeek is no longer below the length. Without a
// reported length the position goes through unclamped.
void TKovPreviewController::SeekViewer(bool paused)
{
    const int32_t p = FCurrent->Position;
    const int32_t length = FViewer->EngineLength();
    if (length <= 0 || p <= length) {
        FViewer->Seek(p, paused);
        FLastSeek = p;
    } else if (FLastSeek < length) {
        // Once to the end; further positions past it wait for one inside the show.
        FLastSeek = length;
        FViewer->Seek(length, paused);
    }
}

// Brings the viewer to the source's position. FPositionGuard is set while the controller itself
// moves the source, so that such a move does not come back as a seek.
void TKovPreviewController::Follow()
{
    if (FPositionGuard != 0 || !FCurrent || !MayUpdateNow())
        return;
    if (!FViewer->HasEngine())
        Refresh();
    FPendingUpdate = false;
    if (!FCurrent)
        return;
    if (FCurrent->Playing) {  // dragged: a playing show pauses while the drag lasts
        if (!FViewer->IsPaused()) {
            SetPaused(true);
            FPausedForDrag = true;
        }
        SeekViewer(FViewer->IsPaused());
    } else if (FPausedForDrag) {
        SeekViewer(false);
        FPausedForDrag = false;
    } else {
        SeekViewer(FViewer->IsPaused());
    }
    MoveSlider(FCurrent->Position);
    UpdateControls();
}

void TKovPreviewController::Refresh()
{
    if (!FViewer->HasEngine() || FPendingReload)
        Reload();
    else if (FCurrent)
        Follow();
    else
        FPendingUpdate = false;
}

void TKovPreviewController::QueueRefresh()
{
    // Requests made before the queued one has run are merged into it.
    if (FPendingUpdate)
        return;
    FPendingUpdate = true;
    if (OnQueueUpdate)
        OnQueueUpdate();
}

void TKovPreviewController::RunQueuedRefresh()
{
    if (!FPendingUpdate)
        return;
    Refresh();
    if (FPendingUpdate && OnQueueUpdate)
        OnQueueUpdate();
}

void TKovPreviewController::ReloadProjectPreview()
{
    if (FCurrent && FCurrent == FProject.Get())
        Reload();
}

void TKovPreviewController::ShowProject()
{
    // A file still being prepared could otherwise take the view when its result arrives.
    if (FCreator)
        FCreator->Cancel();
    SelectSource(FProject.Get());
}

bool TKovPreviewController::OpenPreviewAsync(const UnicodeString& fileName)
{
    KOV_ASSERT_MSG(FCreator != nullptr, "Bad Request TFrameKovPreview.OpenPreviewAsync");
    if (FCreator->Request(fileName))
        return true;
    FCreator->Cancel();
    if (FFile)
        FFile->Clear();
    SelectSource(FFile.Get());
    return false;
}

bool TKovPreviewController::OpenFile(const UnicodeString& fileName)
{
    if (FCreator)
        FCreator->Cancel();
    if (!FFile)
        return false;
    // The file source is selected even when opening fails, so the project does not stay on view.
    const bool opened = FFile->Open(fileName, BackgroundColor);
    SelectSource(FFile.Get());
    return opened;
}

void TKovPreviewController::FileReady(const UnicodeString& fileName, TMediaPreviewInfo& info)
{
    if (!FFile)
        return;
    FFile->TakeResult(fileName, info);
    SelectSource(FFile.Get());
}

bool TKovPreviewController::IsPaused() const
{
    return FViewer->IsPaused();
}

void TKovPreviewController::SetPaused(bool paused)
{
    if (!paused && !FViewer->HasEngine())
        ShowProject();
    // Play at the show's end plays it again from its start: the engine has nothing after the
    // end to run to, and would stand there playing.
    if (!paused && FCurrent && FViewer->HasEngine() && FViewer->IsPaused()) {
        const int32_t length = FViewer->EngineLength();
        if (length > 0 && FCurrent->Position >= length) {
            // The guard keeps Follow from seeking for this move; the viewer is sent to 0 just
            // below, still paused, and started by the common code at the end. FPlayStart is reset
            // because PlayClicked has already recorded the end position in it.
            ++FPositionGuard;
            FCurrent->SetPosition(0, false, 0);
            --FPositionGuard;
            FViewer->Seek(0, true);
            FLastSeek = 0;
            FPlayStart = 0;
            MoveSlider(0);
        }
    }
    if (FViewer->HasEngine() && FViewer->IsPaused() != paused) {
        FViewer->SetPaused(paused);
        UpdateControls();
    }
}

void TKovPreviewController::ReturnToPlayStart()
{
    if (!FCurrent || FViewer->IsPaused())
        return;
    // Never past the show's end: the play start may lie beyond a shortened show.
    const int32_t length = FViewer->EngineLength();
    const int32_t start = length > 0 ? std::min(FPlayStart, length) : FPlayStart;
    // The pausing seek comes first: SetPosition may lead into Follow, which would take a running
    // show for a dragged one and set FPausedForDrag.
    FViewer->Seek(start, true);
    FCurrent->SetPosition(start, true, 0);
    UpdateControls();
}

void TKovPreviewController::GoToStart()
{
    if (!FCurrent)
        return;
    // Set and then cleared: a playing show restarts from 0 and plays on, a paused one stays.
    FCurrent->SetPosition(0, true, 0);
    if (FCurrent)
        FCurrent->SetPosition(0, false, 0);
}

void TKovPreviewController::ViewerPosition(int32_t ms)
{
    if (!FCurrent)
        return;
    const int32_t length = FCurrent->HasContent() ? FViewer->EngineLength() : 0;
    int32_t p = ms;
    if (length <= 0) {
        Bar.PositionText = u"00:00.000";
        Bar.CaptionsEnabled = false;
        FViewer->SetPaused(true);
        Bar.PlayFrame = 1;
        Bar.PreviewEnabled = false;
    } else {
        // A report of 10040 for a show of 10000 puts source and slider at 10000. As the viewer is
        // then paused, the block further down does not write the position again.
        if (p >= length && !FViewer->IsPaused()) {  // the end: stop there, the cursor with it
            FViewer->SetPaused(true);
            p = length;
            ++FPositionGuard;
            FCurrent->SetPosition(p, false, 0);
            --FPositionGuard;
        }
        if (FDuration > 0) {
            Bar.PositionText = FormatPositionHMS(p);
            Bar.CaptionsEnabled = true;
        } else {
            Bar.PositionText = u"00:00.000";
            Bar.CaptionsEnabled = false;
        }
        Bar.PlayFrame = FViewer->IsPaused() ? 1 : 2;
        Bar.PreviewEnabled = true;
    }
    MoveSlider(p);
    if (!FViewer->IsPaused()) {
        // The source (the project's play cursor) follows the show; not back as a seek.
        ++FPositionGuard;
        // A held slider thumb passes the same true in SliderChanged; without the guard Follow
        // could take the show's own progress for a drag and pause it.
        FCurrent->SetPosition(p, true, 0);
        --FPositionGuard;
    }
    BarChanged();
}

void TKovPreviewController::SliderChanged(double fraction, bool tracking)
{
    if (FSliderGuard != 0 || !FCurrent)
        return;
    // Written as a negation so that NaN, for which the comparison is false, also becomes 0.
    if (!(fraction >= 0))
        fraction = 0;
    fraction = std::min(fraction, 1.0);
    // A fraction of 0.25 of 10000 ms gives 2500; without a duration the result is 0. The viewer is
    // not sought here but follows the source through OnPosition.
    FCurrent->SetPosition(int32_t(std::lround(double(FDuration) * fraction)), tracking, 0);
}

void TKovPreviewController::PlayClicked()
{
    if (!Bar.PreviewEnabled || !Bar.ControlsEnabled)
        return;
    if (FViewer->IsPaused()) {
        // Taken before SetPaused, which resets it to 0 when play starts again from the end.
        FPlayStart = FCurrent ? FCurrent->Position : 0;
        if (FCurrent) {
            SetPaused(false);
            Bar.PlayFrame = 2;
        }
    } else {
        FViewer->SetPaused(true);
        Bar.PlayFrame = 1;
    }
    BarChanged();
}

}  // namespace kov
