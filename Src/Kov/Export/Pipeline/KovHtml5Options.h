// KovHtml5Options - what the HTML5 output options hold without their controls: the presets of
// "encoder-html5.ini", the choices as the controls show them, the locked size, and the job of
// the HTML5 export (kind 4: a web page playing an MP4, with its player size and switches).
//
// The dialog (KovHtml5OptionsFrame) shows and edits these values. Preset sizes come from each preset's "Sz", never from its caption; the frame
// rate from the caption's leading digits; an existing output is only checked to be
// replaceable, and a hardware trial writes into a new temporary folder. Main thread.
#pragma once
#include "KovEncoderOptions.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace kov {

class TIniFile;

struct THtml5Choices {
    int32_t PresetIndex = 0;  // the last item is "Custom"
    int32_t QualityIndex = 0, FpsIndex = 0;
    bool PanScan = true, HWAcc = false, SizeLock = true;
    bool Controls = true, AutoPlay = true, Loop = true;
    UnicodeString Width, Height, PlayerWidth, PlayerHeight, Quality, AudRate, SampleRate;
    UnicodeString Output;
};

struct THtml5Preset {
    UnicodeString Caption, Size;  // Size: the preset's "Sz"
};

class THtml5Options {
public:
    // preset: the loaded "encoder-html5.ini" (borrowed). Throws EEncoderJob without [main].
    explicit THtml5Options(TIniFile* preset);
    // Reads "encoder-html5.ini" from presetsFolder and keeps it. Throws EEncoderJob when the
    // file or its [main] is missing.
    static std::unique_ptr<THtml5Options> FromFolder(const UnicodeString& presetsFolder);

    static constexpr const char16_t* kSection = u"EncoderOptions_HTML5";

    TIniFile* Preset;
    TRef<TIniFile> OwnPreset;             // set by FromFolder
    TIniFile* Settings = nullptr;          // borrowed; nil: nothing loaded or saved
    TIniFile* Project = nullptr;           // borrowed; the output's key (VideoHtml5File)
    bool EncoderStarted = false;           // the encoder took the temporary project
    std::vector<UnicodeString> AudRateItems, SampleRateItems;
    std::vector<THtml5Preset> Presets;    // the "Custom" item last
    std::vector<UnicodeString> FpsItems;  // "25p" ...
    std::vector<UnicodeString> QualityItems;
    THtml5Choices C;
    float Aspect = 16.0f / 9.0f;
    UnicodeString TempProject, DefaultFolder, ProposedBase, SampleFolder;

    // The saved settings with their fallbacks (stored indexes outside their lists take the
    // preset file's defaults), the output file, and the aspect of the chosen size.
    void Load();
    // Every setting into Settings, the output into the project's key.
    void Save();
    // The stored output when its folder exists outside the sample project, with the preset's
    // extension; else a new name beside the project (or in the videos folder).
    void UpdateOutput();
    // A quality item: its quality and audio bit rate into the custom edits.
    void ChooseQuality(int32_t index);

    bool CustomChosen() const { return C.PresetIndex == int32_t(Presets.size()) - 1; }
    // The preset's size into the custom edits (and the aspect when locked).
    void ChoosePreset(int32_t index);
    // Under the lock the other side follows, rounded half to even.
    void SetWidthText(const UnicodeString& text);
    void SetHeightText(const UnicodeString& text);
    void SetSizeLock(bool down);
    // The job; may run the hardware trial (into a new temporary folder). Throws EEncoderJob for
    // a path or text the job cannot carry.
    UnicodeString BuildJob(const TEncoderJobServices& services = {});
};

}  // namespace kov
