// KovPreviewHelper - the embedded show preview of the main window: the preview control
// (TFrameKovPreview, the show viewer with its bar: play, return to the play start, the
// position, a slider, the length and the full-preview button) and its holder in a host area of
// the window (TKovPreview), which keeps the control inside the host's margins and delivers the
// full-preview request after the control's own handling has finished.
//
// The control builds and lays out the viewer and the bar and forwards input and the viewer's
// reports to its controller (KovPreviewController), whose bar state it mirrors. Main thread
// only; the host's control tree owns the control.
#pragma once
#include "KovPreviewController.h"
#include "qxCommFrameControls.h"
#include <cstdint>
#include <functional>

namespace kov {

class TAsyncPreviewCreator;
class TFrameMediaButton;
class TFrameMediaTracker;
class TFrameShowViewer;
class TIniFile;
class TKovProject;
class TProjectPreview;

class TFrameKovPreview : public TFramePanel {
public:
    // On a new child frame of parent: the viewer (hidden until a show is ready) and the bar.
    explicit TFrameKovPreview(TFrameControl* parent);
    void Dispose() override;
    void Resize() override;
    void Update() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Shows the open project from the play cursor (project: the one to follow; nil for the
    // current project).
    void ShowProject(TKovProject* project = nullptr);
    // Asks the worker for file's one-slide show; false (the file display emptied) for an
    // empty name or a missing file.
    bool OpenPreviewAsync(const UnicodeString& file);
    // Builds file's show now; an empty name clears the file display. False when nothing shows.
    bool OpenFile(const UnicodeString& file);
    // The project source while the project is shown, else nil.
    TProjectPreview* ProjectSource() const;
    bool HasSource() const;
    // The position of the current source in ms.
    int32_t Position() const;
    bool IsPlaying() const { return Controller->IsPlaying(); }
    bool IsPaused() const { return Controller->IsPaused(); }
    void SetPaused(bool paused) { Controller->SetPaused(paused); }
    void Refresh() { Controller->Refresh(); }
    void QueueRefresh() { Controller->QueueRefresh(); }
    void ReloadProjectPreview() { Controller->ReloadProjectPreview(); }
    void ReturnToPlayStart() { Controller->ReturnToPlayStart(); }
    void GoToStart() { Controller->GoToStart(); }
    // Stores the height and lays the bar out again when it changed.
    void SetBarHeight(int32_t pixels);
    int32_t BarHeight() const { return FBarHeight; }
    // The open button's hint text ("MiniPlayer", "BtnFullscreen").
    UnicodeString GetOpenButtonHint() const;
    // Passed on only while the project is shown.
    void SetUnsharpAmount(float amount);
    // The full-screen button: asks the holder for the full preview.
    void RequestFullPreview();

    std::function<void(TFrameKovPreview* sender)> OnFullPreviewRequest;
    // The show started or stopped playing (as the bar shows it).
    std::function<void(bool playing)> OnPlayingChanged;
    TKovPreviewController* Controller = nullptr;  // owned
    TFrameShowViewer* Viewer = nullptr;           // a child
    TFrameMediaButton* PlayButton = nullptr;
    TFrameMediaButton* ReturnButton = nullptr;
    TFramePanel* PositionCaption = nullptr;
    TFrameMediaTracker* Slider = nullptr;
    TFramePanel* LengthCaption = nullptr;
    TFrameMediaButton* OpenButton = nullptr;

private:
    void LayoutBar();
    void MirrorBar();
    int32_t FBarHeight = 38;
    TPreviewViewerLink* FLink = nullptr;  // owned
    TProjectPreview* FProjectSource = nullptr;  // the controller's
    bool FUpdateQueued = false;
    bool FShownPlaying = false;
};

// The main window's holder of the embedded preview.
class TKovPreview : public TEventHandler {
public:
    // Creates the preview control in host (which must outlive the helper's use of it).
    explicit TKovPreview(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Stores the margins and lays the control out again, unless they are the stored ones.
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ClosePreview();
    // The control's request: delivered through a posted event after the current message.
    void RequestFullPreview();

    TFrameKovPreview* Preview = nullptr;  // nil once closed
    int32_t Margins[4] = {0, 0, 0, 0};    // left, top, right, bottom
    TFrameControl* Host = nullptr;
    int32_t PostId = -1;
    int32_t Layouts = 0;  // how many times the control was laid out
    // The receiver owns the document (nil for a file preview).
    std::function<void(TKovPreview* sender, TIniFile* document, int32_t positionMs)>
        OnShowFullPreview;

private:
    void Layout();
    void DeliverFullPreview(TRefObject* sender, int32_t eventId, TRefObject* param);
};

}  // namespace kov
