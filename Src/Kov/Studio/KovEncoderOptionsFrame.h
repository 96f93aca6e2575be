// KovEncoderOptionsFrame - the video output options dialog: a size preset or a custom size,
// frame rate, quality or bit rate, sound, hardware encoding, motion blur and the output file of
// a video export; OK starts the program's encoder mode with the job, Preview encodes a few
// seconds into a temporary folder.
//
// The values live in TEncoderOptions (KovEncoderOptions); the controls show and edit them.
// Settings are stored whenever the dialog closes. A start that fails, or a job that cannot be
// made, is reported and the dialog stays open with the temporary project. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include "KovEncoderOptions.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TComboHelper;
class TFrameButton;
class TFrameCaption;
class TFrameCheckBox;
class TFrameEdit;
class TFrameOptionsList;
class TIniFile;
class TIniList;
class TOptionsLine;

// Opens the clip times of the conversion's video object; true when confirmed.
using TClipTimesCallback = std::function<bool(TFormServices* form, TIniList* videoObject)>;

// The text of the "in use" box for the files that could not be opened: at most five names,
// "..." when more remain.
UnicodeString InUseMessage(const std::vector<UnicodeString>& files);

// Whether a file can be made in folder (a probe written and deleted).
bool EncoderOutputFolderWritable(const UnicodeString& folder);
// Whether file opens for writing: another program of ours holding it without sharing refuses.
bool EncoderOutputReplaceable(const UnicodeString& file);

// The rows and texts both output dialogs (video and HTML5) build with: "VideoOutput" and
// "Common" language texts; a drop-down button, an edit, a check box, a button and a link caption
// as option rows; a control's caption; a drop-down button's text, chosen index and choice.
class TDrawFrame;
class TOptionsProp;
UnicodeString EoVo(const char16_t* key, const char16_t* def);
UnicodeString EoBtn(const char16_t* key, const char16_t* def);
TOptionsProp* EoNewComboProp(TDrawFrame* frame);
TOptionsProp* EoNewEditProp(TDrawFrame* frame);
TOptionsProp* EoNewCheckProp(TDrawFrame* frame);
TOptionsProp* EoNewButtonProp(TDrawFrame* frame);
TOptionsProp* EoNewLinkProp(TDrawFrame* frame);
void EoSetCaptionText(TFrameControl* c, const UnicodeString& text);
UnicodeString EoButtonText(TFrameButton* b);
int32_t EoComboIndex(TFrameButton* b);
void EoSetCombo(TFrameButton* b, int32_t index);

// What the video and the HTML5 output dialogs share: the job's services and outcome, the size,
// quality and sound controls, the output row, OK, and their boxes.
class TKovOutputOptionsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    // OK: the output checked, the job built and the encoder started; false (the dialog stays)
    // when something stopped it, which was reported.
    virtual bool Confirm() = 0;

    TEncoderJobServices Services;
    UnicodeString MessageCaption;
    UnicodeString Job;  // the job the encoder was started with
    bool Confirmed = false;

    TFrameOptionsList* List = nullptr;  // children: the tree owns them
    TFrameButton *PresetCombo = nullptr, *QualityCombo = nullptr, *FpsCombo = nullptr,
                 *PanScanCombo = nullptr, *AudRateCombo = nullptr, *SampleRateCombo = nullptr;
    TFrameCheckBox* HwBox = nullptr;
    TFrameEdit *WidthEdit = nullptr, *HeightEdit = nullptr, *QualityEdit = nullptr,
               *OutputEdit = nullptr;
    TFrameButton *LockButton = nullptr, *BrowseButton = nullptr, *OkButton = nullptr,
                 *CancelButton = nullptr;

protected:
    // A box over the dialog (EncoderOptionsMessageHook's when set); the chosen button's index.
    int32_t Message(const UnicodeString& text, int32_t icon, std::vector<UnicodeString> buttons);
    // OK closes the dialog only once the encoder runs. True when the event was OK's click.
    bool HandleOk(TRefObject* sender, int32_t code, void* param);
    // Browse: the save dialog for a video file of extension ext, into the output's edit.
    void BrowseOutput(const UnicodeString& ext);
    int32_t FUpdating = 0;
};

class TKovEncoderOptionsFrame : public TKovOutputOptionsFrame {
public:
    using TKovOutputOptionsFrame::TKovOutputOptionsFrame;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Takes options over, builds the controls and shows its values.
    void Build(std::unique_ptr<TEncoderOptions> options);
    // The controls from the values, and back.
    void ShowValues();
    void ReadValues();
    // Which rows show, from the values.
    void UpdateRows();
    bool Confirm() override;
    // Preview: a few seconds with the same settings; the dialog stays either way.
    bool StartPreview();
    // Crop (conversions): the clip times of the temporary project's video.
    int32_t ApplyClipTimes();

    std::unique_ptr<TEncoderOptions> Options;
    TClipTimesCallback ClipTimes;
    bool PreviewStarted = false;   // a preview's encoder reads the temporary project too

    TFrameButton *MotionBlurCombo = nullptr, *FormatCombo = nullptr, *FpsCustCombo = nullptr,
                 *ModeCombo = nullptr;
    TFrameCheckBox *LossLessBox = nullptr, *MotionBlurBox = nullptr, *FastDecBox = nullptr;
    TFrameCaption* CustomLink = nullptr;
    TFrameEdit *VidRateEdit = nullptr, *FreqEdit = nullptr, *DecayEdit = nullptr,
               *PreviewEdit = nullptr;
    TFrameButton *PreviewButton = nullptr, *CropButton = nullptr;

private:
    TOptionsLine* Line(int32_t which) const;
    void ShowLine(int32_t which, bool visible);
    std::vector<TOptionsLine*> FLines;
};

// Runs the dialog of kind (0 HD, 1 AVI, 2 mobile, 6 a video file's conversion) over owner.
// sourcePath: the folder outputs are proposed in, or for kind 6 the video file. True, with job,
// when OK started the encoder; false after Cancel (job empty). Throws EEncoderJob when the
// kind's preset file is missing. The temporary project is deleted unless the encoder took it.
bool ShowEncoderOptions(TFormServices* owner, int32_t kind, const UnicodeString& tempProject,
                        const UnicodeString& sourcePath, const UnicodeString& presetsFolder,
                        const UnicodeString& sampleProject, const UnicodeString& caption,
                        TIniFile* project, TIniFile* settings, TClipTimesCallback clipTimes,
                        UnicodeString& job);
// The dialog's form services while it runs (tests drive it); nil otherwise.
TKovEncoderOptionsFrame* RunningEncoderOptions();

}  // namespace kov
