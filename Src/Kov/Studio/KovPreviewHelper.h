// KovPreviewHelper - the embedded show preview of the main window: the preview control
// (TFrameKovPreview, the show viewer playing the project or one file, with a request to open
// the full preview) and its holder in a host area of the window (TKovPreview), which keeps it
// inside the host's margins and delivers the full-preview request after the control's own
// handling has finished.
//
// The least of the control: it plays the project source or a file's one-slide show in the show
// viewer, pauses and goes to the start; play/pause buttons and the position bar come with the
// project dialogs. Main thread only; the host's control tree owns the control.
#pragma once
#include "qxCommFrameControls.h"
#include <cstdint>
#include <functional>

namespace kov {

class TAsyncPreviewCreator;
class TFrameShowViewer;
class TIniFile;
class TKovProject;
class TProjectPreview;

class TFrameKovPreview : public TFramePanel {
public:
    // On a new child frame of parent.
    explicit TFrameKovPreview(TFrameControl* parent);
    void Dispose() override;
    void Resize() override;

    // Shows the project (any file shown is dropped); project may be nil.
    void ShowProject(TKovProject* project);
    // Shows file's one-slide show once the worker has built it; false for a missing file.
    bool ShowFile(const UnicodeString& file);
    // The current source: the project source while the project is shown, else nil (a file).
    TProjectPreview* ProjectSource() const;
    bool HasSource() const;
    // The position of the current source in ms.
    int32_t Position() const;
    bool IsPlaying() const { return !FPaused && HasSource(); }
    bool IsPaused() const { return FPaused; }
    void SetPaused(bool paused);
    void GoToStart();
    // The full-screen button: asks the holder for the full preview.
    void RequestFullPreview();

    std::function<void(TFrameKovPreview* sender)> OnFullPreviewRequest;

private:
    void OpenInViewer(TIniFile* ini);
    TRef<TProjectPreview> FProject;
    TRef<TAsyncPreviewCreator> FCreator;
    UnicodeString FFile;
    TFrameShowViewer* FViewer = nullptr;  // a child, made on the first show
    bool FPaused = true;
    int32_t FPosition = 0;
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
