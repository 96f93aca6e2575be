// KovFrameEncoderWindow - the encoder mode's progress window TKovFrameEncoder: a view over a
// TKovEncoderRun with the frames' preview, file and total progress, elapsed and remaining time,
// speed, Pause/Resume and Cancel while it runs, and Close, Play and Show in File Manager after.
//
// The run does the work; the window polls it from a light timer (Update) and prints the run's
// lines on standard output as the headless mode does, so the main window that started the
// encoder follows it through the same lines ("Cancelled" after a cancel, "Done" after a whole
// run). The finishing steps (the HTML5 page, the disc muxer) are the run's; the window shows
// the page's video element. Nothing is deleted when the window closes: outputs stay where the
// user put them. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include "qxTimer2.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameCaption;
class TFrameImage;
class TFrameMemo;
class TFrameSmallProgress;
class TKovEncoderRun;
class TTimerEvent;

// The window's caption for a job kind (1 AVI, 2 mobile, 3 web, 4 HTML5, 5 disc, else HD) and
// the job's caption suffix.
UnicodeString EncoderWindowCaption(int32_t kind, const UnicodeString& suffix);

class TKovFrameEncoder : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    using TFrameDialogForm::Start;  // the component's start (CreateDialogForm)
    // Builds the controls for the job and starts its first export; false (after the message
    // box that names the output) when the job cannot start: the window then waits to be closed.
    bool Start(const UnicodeString& job);
    // One look at the run: the next file, the finishing step, the shown values. The timer calls
    // it; tests call it directly.
    void Update() override;
    // Pause: the run pauses or resumes and the button says what it does next.
    void TogglePause();
    // Cancel: asks; Terminate stops the export (the file keeps what was encoded) and shows
    // Close.
    void ConfirmCancel();
    // Close: at once when done, else asks first (yes stops the export and closes once the file
    // is closed).
    void ConfirmClose();
    // The form's close request (title-bar box, Escape on Close): true when it may close now.
    bool CloseQuery();
    // Saves the placement and closes (OnClose, else the form); once only.
    void CloseWindow();
    // Where the window's placement is kept ("encoderprogress.ini").
    void SavePlacement();

    // The shown state.
    bool IsDone() const { return FDone; }
    bool IsSuccess() const { return FSuccess; }
    bool IsPreview() const { return FIsPreview; }
    TKovEncoderRun* Run() const { return FRun.Get(); }

    TFormServices* Services = nullptr;  // the window's form
    UnicodeString SettingsFile;         // the placement's file; empty: not kept
    // Asks a question (message icon kind, buttons): the chosen button's index, -1 when none.
    // Empty: the program's message box.
    std::function<int32_t(const UnicodeString& text, const UnicodeString& caption, int32_t icon,
                          const std::vector<UnicodeString>& buttons)>
        Ask;
    // Opens a file with its program (select false) or shows it in the file manager (true).
    // Empty: the desktop's.
    std::function<void(const UnicodeString& file, bool select)> Open;
    // Where the run's lines go. Empty: standard output (the main window reads them there).
    std::function<void(const UnicodeString& line)> OnLine;
    // Called when the window wants to close (after the placement is saved). Empty: the form
    // closes.
    std::function<void()> OnClose;

    TFramePanel* PreviewPanel = nullptr;  // children of the client panel: not owned
    TFrameImage* PreviewImage = nullptr;
    TFrameImage* ReadyMark = nullptr;
    TFrameSmallProgress *FileBar = nullptr, *TotalBar = nullptr;
    TFrameCaption *ProgressLabel = nullptr, *TotalLabel = nullptr, *OutputLabel = nullptr;
    TFrameCaption *ElapsedLabel = nullptr, *RemainingLabel = nullptr, *SpeedLabel = nullptr;
    TFramePanel* HtmlPanel = nullptr;
    TFrameCaption* HtmlLabel = nullptr;
    TFrameMemo *HtmlMemo = nullptr, *NoteMemo = nullptr;
    TFrameButton *PauseButton = nullptr, *CancelButton = nullptr, *CloseButton = nullptr;
    TFrameButton *PlayButton = nullptr, *ExplorerButton = nullptr;

private:
    void BuildControls();
    void Layout();
    void LayoutPreview();
    void ShowProgress();
    void ShowFinished();
    void ShowClose();
    void StopRun();
    void TimerEvent(TTimerEvent* event);
    // The question before a close that stops the export: true for Yes.
    bool AskStopYesNo();
    int32_t AskUser(const UnicodeString& text, const UnicodeString& caption, int32_t icon,
                    const std::vector<UnicodeString>& buttons);
    void OpenFile(const UnicodeString& file, bool select);
    void RunLine(const UnicodeString& line);

    TRef<TKovEncoderRun> FRun;
    TLightTimer FTimer;
    int32_t FKind = 0;
    int32_t FShownIndex = -1;
    int32_t FLastPreview = -1000000;
    int32_t FPreviewW = 0, FPreviewH = 0;  // of the frame shown, 0 for the placeholder
    bool FIsPreview = false, FNoHardware = false;
    bool FDone = false, FSuccess = false, FPreviewOpened = false;
    bool FTerminated = false, FCloseRequested = false, FClosing = false, FAsking = false;
};

// The "-encoder" mode with its window: the application and the window on the display, the
// message loop until the window closes. The exit code (0 when every file was written), or -1
// when there is no display (nothing was shown).
int32_t RunEncoderWindow(const UnicodeString& job);
// True when the environment names a display (X11 or Wayland) the window could be shown on.
bool DisplayNamed();

}  // namespace kov
