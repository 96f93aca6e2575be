// KovPreviewController - the embedded show preview's controller: binds one source at a time
// (the project from the play cursor, or one file as a one-slide show) to the show viewer and
// keeps the bar in step with both.
//
// It decodes and renders nothing: the viewer plays what a source hands out. It clamps seeks to
// the length the engine reported, pauses a playing show while the source is dragged and
// resumes it on release, and defers reloads its owner refuses until the next refresh. It
// speaks to the viewer through TPreviewViewerLink and describes the bar as TPreviewBarState, so
// tests drive it with a fake viewer. Main thread only.
#pragma once
#include "SysObj.h"
#include <climits>
#include <cstdint>
#include <functional>

namespace kov {

class TAsyncPreviewCreator;
class TFilePreview;
class TIniFile;
class TKovPreviewSource;
struct TMediaPreviewInfo;
struct TShowTimes;

// What the controller asks of the show viewer.
class TPreviewViewerLink {
public:
    virtual ~TPreviewViewerLink() = default;
    virtual bool HasEngine() const = 0;   // a show was opened once
    virtual bool IsPaused() const = 0;    // true without engine
    virtual void SetPaused(bool paused) = 0;  // nothing without engine
    virtual int32_t EngineLength() const = 0;  // the length the engine last reported; 0 none
    virtual void Seek(int32_t ms, bool paused) = 0;
    // Plays ini (handed over) from startMs; makes the engine on the first call. times: the
    // show's times when the source holds them already (nil: the document's are read).
    virtual void Open(TRef<TIniFile> ini, int32_t startMs, const TShowTimes* times) = 0;
};

// The bar as the controller wants it shown.
struct TPreviewBarState {
    UnicodeString PositionText = u"00:00.000";
    UnicodeString LengthText = u"00:00";
    bool ControlsEnabled = false;  // play, return and the slider
    bool CaptionsEnabled = false;
    bool PreviewEnabled = true;    // the whole control
    int32_t PlayFrame = 1;         // 1 shows play, 2 pause
    double Slider = 0;             // 0..1
    bool ViewerVisible = false;
};

// The binding of one source to the viewer. The owner sets the viewer, the sources and the
// area, forwards the viewer's position reports and the user's input, and mirrors Bar after
// each OnBarChanged.
class TKovPreviewController {
public:
    // viewer must outlive the controller.
    explicit TKovPreviewController(TPreviewViewerLink* viewer);
    ~TKovPreviewController();
    TKovPreviewController(const TKovPreviewController&) = delete;
    TKovPreviewController& operator=(const TKovPreviewController&) = delete;

    // The sources (owned); set before the first show. Creator: optional, for OpenPreviewAsync.
    void SetSources(TRef<TKovPreviewSource> project, TRef<TFilePreview> file);
    void SetCreator(TRef<TAsyncPreviewCreator> creator);
    // The control's size and the bar's height, for the viewer's visibility.
    void SetArea(int32_t width, int32_t height, int32_t barHeight);

    bool OpenPreviewAsync(const UnicodeString& fileName);
    bool OpenFile(const UnicodeString& fileName);
    void ShowProject();
    void SetPaused(bool paused);
    bool IsPaused() const;
    bool IsPlaying() const { return !IsPaused(); }
    void Refresh();
    void QueueRefresh();
    // The deferred update: runs a queued refresh, queued again while it stays pending.
    void RunQueuedRefresh();
    void ReloadProjectPreview();
    void ReturnToPlayStart();
    void GoToStart();

    // Input from the control: the viewer's position report, the slider moved by the user
    // (fraction 0..1, tracking while its thumb is held), a click on play or on the viewer.
    void ViewerPosition(int32_t ms);
    void SliderChanged(double fraction, bool tracking);
    void PlayClicked();
    // The creator's result for fileName.
    void FileReady(const UnicodeString& fileName, TMediaPreviewInfo& info);

    TKovPreviewSource* Current() const { return FCurrent; }
    TKovPreviewSource* ProjectPreview() const { return FProject.Get(); }
    TFilePreview* FilePreview() const { return FFile.Get(); }
    int32_t Duration() const { return FDuration; }
    int32_t LastSeek() const { return FLastSeek; }
    int32_t PlayStart() const { return FPlayStart; }
    bool PendingReload() const { return FPendingReload; }
    bool PendingUpdate() const { return FPendingUpdate; }

    TPreviewBarState Bar;
    uint32_t BackgroundColor = 0;  // 0x00RRGGBB, of the file shows
    // Asked before every reload or follow step; empty counts as true.
    std::function<bool()> MayUpdate;
    // Non-zero while the timeline makes the slide under the play cursor current: a reload
    // then leaves a playing viewer playing. Empty counts as 0.
    std::function<int32_t()> SlideSelectionCounter;
    std::function<void()> OnBarChanged;
    std::function<void()> OnQueueUpdate;  // the owner's deferred update, once per call

private:
    void SelectSource(TKovPreviewSource* source);
    void Reload();
    void Follow();
    void SeekViewer(bool paused);
    void MoveSlider(int32_t position);
    void UpdateControls();
    void BarChanged();
    bool MayUpdateNow() const { return !MayUpdate || MayUpdate(); }

    TPreviewViewerLink* FViewer;
    TRef<TKovPreviewSource> FProject;
    TRef<TFilePreview> FFile;
    TRef<TAsyncPreviewCreator> FCreator;
    TKovPreviewSource* FCurrent = nullptr;
    int32_t FDuration = 0;
    int32_t FLastSeek = INT32_MAX;
    int32_t FPlayStart = 0;
    int32_t FSliderGuard = 0;
    int32_t FPositionGuard = 0;
    int32_t FWidth = 0, FHeight = 0, FBarHeight = 38;
    bool FPausedForDrag = false;
    bool FPendingUpdate = false;
    bool FPendingReload = false;
};

}  // namespace kov
