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
#include "KovEncoderOptionsFrame.h"
#include "KovHtml5Options.h"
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

class TKovHtml5OptionsFrame : public TKovOutputOptionsFrame {
public:
    using TKovOutputOptionsFrame::TKovOutputOptionsFrame;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Takes options over, builds the controls and shows its values.
    void Build(std::unique_ptr<THtml5Options> options);
    // The controls from the values, and back.
    void ShowValues();
    void ReadValues();
    // The video and audio groups show for "Custom" only.
    void UpdateRows();
    bool Confirm() override;

    std::unique_ptr<THtml5Options> Options;
    TFrameCheckBox *ControlsBox = nullptr, *AutoPlayBox = nullptr, *LoopBox = nullptr;
    TFrameEdit *PlayerWidthEdit = nullptr, *PlayerHeightEdit = nullptr;

private:
    void ShowLines(int32_t from, int32_t to, bool visible);
    std::vector<TOptionsLine*> FCustomLines;  // the video and audio groups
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
