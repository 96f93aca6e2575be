// KovHtml5OptionsFrame - the HTML5 output options dialog: a size preset or a custom size,
// quality, frame rate, pan and scan, hardware encoding, the player page's size and switches,
// the custom video and audio settings and the output file. OK starts the program's encoder mode
// with the HTML5 job (an MP4 and the page that plays it).
//
// The values live in THtml5Options (KovHtml5Options); the controls show and edit them. Settings
// are stored whenever the dialog closes. An output that cannot be replaced, a job that cannot be
// made or a start that fails is reported and the dialog stays open with the temporary project.
// Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include "KovHtml5Options.h"
#include "KovEncoderOptions.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCheckBox;
class TFrameEdit;
class TFrameOptionsList;
class TIniFile;
class TOptionsLine;

class TKovHtml5OptionsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Takes options over, builds the controls and shows its values.
    void Build(std::unique_ptr<THtml5Options> options);
    // The controls from the values, and back.
    void ShowValues();
    void ReadValues();
    // The video and audio groups show for "Custom" only.
    void UpdateRows();
    // OK: the output checked, the job built and the encoder started; false (the dialog stays)
    // when something stopped it, which was reported.
    bool Confirm();

    std::unique_ptr<THtml5Options> Options;
    TEncoderJobServices Services;
    UnicodeString MessageCaption;
    UnicodeString Job;  // the job the encoder was started with
    bool Confirmed = false;

    TFrameOptionsList* List = nullptr;  // children: the tree owns them
    TFrameButton *PresetCombo = nullptr, *QualityCombo = nullptr, *FpsCombo = nullptr,
                 *PanScanCombo = nullptr, *AudRateCombo = nullptr, *SampleRateCombo = nullptr;
    TFrameCheckBox *HwBox = nullptr, *ControlsBox = nullptr, *AutoPlayBox = nullptr,
                   *LoopBox = nullptr;
    TFrameEdit *PlayerWidthEdit = nullptr, *PlayerHeightEdit = nullptr, *WidthEdit = nullptr,
               *HeightEdit = nullptr, *QualityEdit = nullptr, *OutputEdit = nullptr;
    TFrameButton *LockButton = nullptr, *BrowseButton = nullptr, *OkButton = nullptr,
                 *CancelButton = nullptr;

private:
    void ShowLines(int32_t from, int32_t to, bool visible);
    int32_t Message(const UnicodeString& text, int32_t icon, std::vector<UnicodeString> buttons);
    std::vector<TOptionsLine*> FCustomLines;  // the video and audio groups
    int32_t FUpdating = 0;
};

// Runs the HTML5 dialog over owner: the presets from presetsFolder's "encoder-html5.ini",
// outputs proposed in projectFolder. True, with job, when OK started the encoder; false after
// Cancel (job empty). Throws EEncoderJob when the preset file is missing. The temporary project
// is deleted unless the encoder took it.
bool ShowHtml5Options(TFormServices* owner, const UnicodeString& tempProject,
                      const UnicodeString& projectFolder, const UnicodeString& presetsFolder,
                      const UnicodeString& sampleProject, const UnicodeString& caption,
                      TIniFile* project, TIniFile* settings, UnicodeString& job);
// The running dialog (tests drive it); nil otherwise.
TKovHtml5OptionsFrame* RunningHtml5Options();

}  // namespace kov
