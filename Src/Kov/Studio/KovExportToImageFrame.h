// KovExportToImageFrame - slides published as image files: the worker TSlideSaver that renders
// a range of slides on its own thread and writes each as a PNG or JPEG file.
//
// The worker is no dialog: the export dialog and its progress window create it with the user's
// choices and own it. It reads the project without a lock (the dialogs around it are modal, so
// nothing edits the project meanwhile) and reports only through its post box, whose handler
// runs on the main thread: a TImgWrapper per written slide (code kImageExportProgress), then one
// TImageExportEnd (code kImageExportEnd) when the run is over, also when it failed or was
// cancelled (unless the box was closed first).
#pragma once
#include "qxAppPostman.h"
#include "qxFrameDialogForm.h"
#include "qxMonitors.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>

namespace kov {

class TImage;
class TIniSection;
class TKovProject;
struct TJpegWriterSettings;

enum : int32_t {
    kImageExportProgress = 777,  // a TImgWrapper: one slide written
    kImageExportEnd = 778,       // a TImageExportEnd: the run is over
};

// The image and the 1-based count of a written slide within the range. The receiver may take
// the image over (clear the field).
class TImgWrapper : public TRefObject {
public:
    void Dispose() override;
    TImage* Image = nullptr;  // owned
    int32_t Number = 0;
};

// How a run ended: Error is empty when every slide was written or the run was cancelled.
class TImageExportEnd : public TRefObject {
public:
    int32_t Written = 0;       // files written
    bool Cancelled = false;
    UnicodeString Error;       // the reason, naming the file where there is one
};

enum : int32_t { kImageFormatPng = 0, kImageFormatJpeg = 1 };

// What to write: slides first..last (0-based, inclusive), each as PathPrefix, its 1-based
// number and ".png" or ".jpg".
struct TSlideSaverOptions {
    int32_t First = 0;
    int32_t Last = -1;
    int32_t Format = kImageFormatPng;
    int32_t Width = 0, Height = 0;   // the written size, 1..kMaxExportImageSide
    int32_t Quality = 80;            // the user's JPEG quality 0..100
    int32_t Position = -1;           // show time (ms) to render at; below 1: none
    UnicodeString PathPrefix;
    bool Transparent = false;        // PNG only; ignored with effects
    bool AllSlides = true;           // false: only the selected slides of the range
    bool Effects = false;            // the whole show frame through the export's renderer
    // Runs on the worker before each slide of the range is rendered (index 0-based): lets
    // tests hold the worker at a slide. Empty in the program.
    std::function<void(int32_t index)> BeforeSlide;
};

inline constexpr int32_t kMaxExportImageSide = 9999;

class TSlideSaver : public TActiveMonitor {
public:
    // Starts the worker at once. project must outlive the saver; handler is a method of the
    // window that owns the saver and gets every message on the main thread. Sizes outside
    // 1..kMaxExportImageSide and an unknown format are programming errors (assertion).
    TSlideSaver(TKovProject* project, const TPostMethod& handler,
                const TSlideSaverOptions& options);
    // Closes the post box (no message reaches the window any more), then asks the worker to
    // stop after the slide it is rendering. Main thread.
    void Terminate() override;
    // Asks the worker to stop after the slide it is rendering; the post box stays open, so
    // the end notice (cancelled, with the count written) still arrives. Main thread.
    void Cancel();
    void Dispose() override;

private:
    void Execute();
    void SaveSlide(int32_t index, const TJpegWriterSettings* jpeg);
    TIniSection* GetSection(const UnicodeString& name);
    struct TState;
    TState* F = nullptr;  // owned
};

// The encoder quality for the user's quality 0..100: piecewise linear over the table the
// export was tuned with, the step rounded half to even (80, the dialog's default, gives 96).
// Outside 0..100: assertion.
int32_t MapJpegQuality(int32_t userQuality);

// ---- The export dialog's choices ----

class TIniFile;

// The user's last choices, section "ExportImageOptions" of the program settings. The size and
// quality texts are kept as typed; Format and Which are brought into their lists on reading.
struct TExportImageOptions {
    bool SizeLock = true;
    UnicodeString Width = u"1920", Height = u"1080", Quality = u"80";
    int32_t Format = kImageFormatPng;
    int32_t Which = 1;  // 0 all slides, 1 the selected ones, 2 the slide at the cursor
    bool Transp = false;
    bool ShowEff = false;
};
// Reads the options (defaults for a missing settings document or key); never raises.
TExportImageOptions ReadExportImageOptions(TIniFile* settings);
void WriteExportImageOptions(TIniFile* settings, const TExportImageOptions& options);

// The sizes and quality the export runs with: texts that are no whole number give 1920, 1080
// and 80; sizes are kept within 1..kMaxExportImageSide and the quality within 0..100.
int32_t ExportWidthOf(const UnicodeString& text);
int32_t ExportHeightOf(const UnicodeString& text);
int32_t ExportQualityOf(const UnicodeString& text);
// The other side of a size kept in the screen's aspect (width / height), rounded half to even
// and kept within 1..kMaxExportImageSide.
int32_t LockedHeightFor(int32_t width, double aspect);
int32_t LockedWidthFor(int32_t height, double aspect);

// The slides an export covers: which 0 all, 1 the selected ones, 2 the slide under the time
// cursor (position: the cursor's time; -1 for the other ranges). False when the range holds
// no slide (an empty project, nothing selected).
bool ImageExportRange(TKovProject* project, int32_t which, int32_t& first, int32_t& last,
                      int32_t& position);

// Completes options (size, format, flags and path already set) for the dialog's range choice
// which: the range, the cursor's position for 2, every slide of the range written for 0 and 2
// (the slide under the cursor whether selected or not), only the selected ones for 1; effects
// only for 2, transparency only for PNG. False when the range holds no slide.
bool ImageExportSaverOptions(TKovProject* project, int32_t which, TSlideSaverOptions& options);

// The path prefix of the files: folder (a separator added when it has none at its end) and
// name. False, with error set, for a name that would put files outside the folder (a path
// separator, "..") or an empty folder.
bool ImageExportPathPrefix(const UnicodeString& folder, const UnicodeString& name,
                           UnicodeString& prefix, UnicodeString& error);

// The folder the dialog proposes: the project's "SaveImagesPath", else the project file's
// folder; the user's pictures folder instead when that folder does not exist or lies inside the
// sample project's folder (sampleFolder; empty: none). With a trailing separator.
UnicodeString ImageExportInitialFolder(TKovProject* project, const UnicodeString& sampleFolder);

// ---- The export dialog and its progress window ----

class TComboHelper;
class TFrameButton;
class TFrameCheckBox;
class TFrameEdit;
class TFrameImage;
class TFrameOptionsList;
class TFrameRadioButton;
class TFrameSmallProgress;
class TFrameSpeedButton;
class TOptionsLine;

class TExportImageFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    // Stores the settings and the project's folder and name (after Ok and Cancel alike).
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Fills the dialog from settings (may be nil) and project; rangePreference 0 all,
    // 1 selected, 2 the cursor's slide, else the stored choice. sampleFolder: as for
    // ImageExportInitialFolder. Both must outlive the dialog.
    void Build(TKovProject* project, TIniFile* settings, int32_t rangePreference,
               const UnicodeString& sampleFolder);
    void SetFormat(int32_t format);  // as the drop-down does
    int32_t Format() const;
    int32_t Which() const;           // 0 all, 1 selected, 2 the cursor's slide
    // The visibility and enabled rules of the format, range and effect choices.
    void ApplyRules();
    // What Ok starts (effects only for the cursor's slide, transparency only for PNG); false,
    // with error set, for a name that would leave the folder or an empty range.
    bool CollectOptions(TSlideSaverOptions& options, UnicodeString& error);
    // Ok: collects the options and runs the export (Export), then closes the dialog.
    void OkClicked();

    TKovProject* Project = nullptr;
    TIniFile* Settings = nullptr;
    TFormServices* Services = nullptr;  // the dialog's form
    double Aspect = 16.0 / 9.0;
    bool Updating = false;
    TFrameOptionsList* Options = nullptr;
    TFrameRadioButton *SelectedRadio = nullptr, *AllRadio = nullptr, *CurPosRadio = nullptr;
    TFrameButton* FormatButton = nullptr;
    TComboHelper* FormatCombo = nullptr;
    TFrameControl* QualityLabel = nullptr;
    TFrameEdit* QualityEdit = nullptr;
    TFrameEdit *WidthEdit = nullptr, *HeightEdit = nullptr;
    TFrameSpeedButton* LockButton = nullptr;
    TFrameCheckBox *TranspBox = nullptr, *EffectBox = nullptr;
    TOptionsLine *TranspLine = nullptr, *EffectLine = nullptr;
    TFrameEdit *FolderEdit = nullptr, *NameEdit = nullptr;
    TFrameButton* BrowseButton = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    // Runs the export with the collected options over the dialog's form: the progress window
    // in the program; tests put their own.
    std::function<void(TExportImageFrame* sender, const TSlideSaverOptions& options)> Export;
    // The folder chooser: true with folder set when the user chose one.
    std::function<bool(UnicodeString& folder)> ChooseFolder;
    // Shows why Ok was refused; empty: a message box.
    std::function<void(const UnicodeString& text)> ShowError;

private:
    void WidthChanged();
    void HeightChanged();
    int32_t FWhichOnOk = -1;
    // The export ran: the dialog is closing, and a later Ok does nothing. (Enter still held
    // when the progress window closes reaches this dialog again as a new key press.)
    bool FExported = false;
};

// Runs the dialog modally over owner (may be nil) for project: rangePreference as for Build;
// the caller's export runner (empty: StartImageExport) and folder chooser (may be empty).
// True when it ended with Ok.
bool ShowExportImageDialog(TFormServices* owner, TKovProject* project, int32_t rangePreference,
                           std::function<bool(UnicodeString& folder)> chooseFolder = {});

// The progress window: the worker's pictures one after the other with a counter and a bar;
// Cancel asks before it stops the worker, Close ends the window; the end of the run (done,
// cancelled or its error) is shown in the counter line.
class TExportProgressFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Builds the window for count slides.
    void BuildWindow(int32_t count);
    // Builds the window for the range of options and starts the worker on project.
    void StartExport(TKovProject* project, const TSlideSaverOptions& options);
    // The worker's messages (main thread).
    void SaverMessage(int32_t code, TRefObject*& item);
    void CancelClicked();
    // The run is over or stopped: Close takes Cancel's place, and Enter and Escape press it.
    void ShowClose();

    int32_t SlideCount = 0;
    int32_t Shown = 0;           // the last number shown
    TImageExportEnd* EndNotice = nullptr;  // held once the run is over
    TSlideSaver* Saver = nullptr;          // owned
    TFramePanel* PreviewPanel = nullptr;
    TFrameImage* PreviewImage = nullptr;
    TFrameSmallProgress* Progress = nullptr;
    TFramePanel* Counter = nullptr;
    TFrameButton *CancelButton = nullptr, *CloseButton = nullptr;
    TFormServices* Services = nullptr;
    // Asks whether to stop (true: stop); empty: the message box.
    std::function<bool()> ConfirmCancel;
    UnicodeString CounterText;
};


// Works out the range and runs the progress window modally over dialogForm (may be nil).
// False when the range holds no slide.
bool StartImageExport(TKovProject* project, TFormServices* dialogForm,
                      const TSlideSaverOptions& options);

}  // namespace kov
