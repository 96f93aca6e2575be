// KovHtml5Options - what the HTML5 output options hold without their controls: the presets of
// "encoder-html5.ini", the choices as the controls show them, the locked size, and the job of
// the HTML5 export (kind 4: a web page playing an MP4, with its player size and switches).
//
// Not the dialog. Preset sizes come from each preset's "Sz", never from its caption; the frame
// rate from the caption's leading digits; an existing output is only checked to be
// replaceable, and a hardware trial writes into a new temporary folder. Main thread.
#pragma once
#include "KovEncoderOptions.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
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

    TIniFile* Preset;
    std::vector<THtml5Preset> Presets;    // the "Custom" item last
    std::vector<UnicodeString> FpsItems;  // "25p" ...
    std::vector<UnicodeString> QualityItems;
    THtml5Choices C;
    float Aspect = 16.0f / 9.0f;
    UnicodeString TempProject, DefaultFolder, ProposedBase, SampleFolder;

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
