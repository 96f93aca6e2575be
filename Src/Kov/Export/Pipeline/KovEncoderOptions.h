// KovEncoderOptions - what the video output options dialog holds without its controls: the
// preset files of an export kind, the choices as the controls show them, the saved settings
// with their fallbacks, the proposed output file, the locked size; and the encoder job built
// from them, with the start of the program's encoder mode.
//
// Presets and settings are user-editable: every value read falls back as documented, never
// throws. Building a job throws EEncoderJob when a path could not be carried (a "|" or "?"),
// which the dialog shows while staying open. Main thread; the caller owns the documents it
// lends (project, settings) and must keep them while the options live.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
struct TEncodeParams;

// The choices of the dialog, as its controls hold them: list indexes as chosen (an index
// outside its list stands for no choice), texts as typed.
struct TEncoderChoices {
    int32_t PresetIndex = 0, QualityIndex = 0, FpsIndex = 0, FpsCustIndex = 0;
    int32_t LowCompIndex = 0, MotionBlurIndex = 0, ModeIndex = 0, FormatIndex = 0;
    bool ShowCustom = false, SizeLock = true, PanScan = true;
    bool LossLess = false, HWAcc = false, FastDec = false, MotionBlur = false;
    UnicodeString Width, Height, Quality, VidRate, AudRate, SampleRate, PreviewLen;
    UnicodeString MotionBlurFreq, MotionBlurDecay, Output;
};

// What building a job asks of the system; tests replace each.
struct TEncoderJobServices {
    // The graphics maker (GetGPUVendorKind's numbering: 0 Intel, 1 NVIDIA, 2 AMD, 3 other);
    // empty: other, so no hardware codec is tried. The dialog gives the 3D layer's.
    std::function<int32_t()> GpuVendor;
    // The hardware trial: true when the codec works (default: TKovEncoder::Encode2 in test mode).
    std::function<bool(const TEncodeParams&)> Trial;
    // A new temporary folder, with a trailing separator (default: CreateTempFolder).
    std::function<UnicodeString()> NewTempFolder;
};

// The hardware prefix of a GetGPUVendorKind value ("Intel_", "NVidia_", "AMD_", or none).
UnicodeString GpuPrefixOfVendorKind(int32_t kind);
// The leading decimal digits of a frame-rate caption ("120p" gives 120); def without any.
int32_t LeadingRate(const UnicodeString& caption, int32_t def);
// The caption of an index in items; empty outside the list.
UnicodeString EncoderItemOf(const std::vector<UnicodeString>& items, int32_t index);
// A new temporary folder with a trailing separator (CreateTempFolder).
UnicodeString NewEncoderTempFolder();
// The hardware trial: TKovEncoder::Encode2 with params (TestMode set by the caller).
bool RunEncoderTrial(const TEncodeParams& params);
// The video of a conversion project: the first object block of type "Video" inside "Slide1",
// depth first; nil without one.
TIniList* FindConvertVideoObject(TIniFile* project);

class TEncoderOptions {
public:
    // Reads the kind's preset files from presetsFolder ("encoder-hd.ini" and, for kind 0,
    // "encoder-av1.ini"; "encoder-avi.ini", "encoder-mobile.ini"). Throws EEncoderJob when the
    // kind's own file or its "main" section is missing, or the kind is not 0, 1, 2 or 6.
    TEncoderOptions(int32_t kind, const UnicodeString& presetsFolder);
    ~TEncoderOptions();
    TEncoderOptions(const TEncoderOptions&) = delete;
    TEncoderOptions& operator=(const TEncoderOptions&) = delete;

    int32_t Kind;
    TRef<TIniFile> Own;  // the kind's own preset file
    TRef<TIniFile> Av1;  // kind 0 only; empty document when the file is missing
    UnicodeString Section;  // the settings section of the kind
    TIniFile* Settings = nullptr;  // borrowed; nil: nothing loaded or saved
    TIniFile* Project = nullptr;   // borrowed; nil for kind 6
    UnicodeString TempProject;
    UnicodeString SourceVideo;     // kind 6
    int32_t SourceFpsNum = 0, SourceFpsDen = 0;
    TSize SourceSize{1920, 1080};
    UnicodeString DefaultFolder, ProposedBase, SampleFolder;
    float Aspect = 16.0f / 9.0f;

    std::vector<UnicodeString> PresetItems;  // item 0: the source size
    std::vector<UnicodeString> FpsItems;     // "25p" ...
    std::vector<UnicodeString> AudRateItems, SampleRateItems;
    std::vector<UnicodeString> QualityItems, ModeItems, LowCompItems, MotionBlurItems;
    UnicodeString LossLessCaption;
    TEncoderChoices C;
    bool EncoderStarted = false;

    bool Av1Selected() const { return Kind == 0 && C.FormatIndex == 1; }
    TIniFile* Active() const;  // the AV1 file while AV1 is chosen, else the own file
    bool FastDecodeAllowed() const;
    bool LowCompression() const { return C.LowCompIndex == int32_t(LowCompItems.size()) - 1; }
    bool BitrateMode() const { return C.ModeIndex == int32_t(ModeItems.size()) - 1; }
    // The caption of an index in items; empty outside the list.
    static UnicodeString ItemOf(const std::vector<UnicodeString>& items, int32_t index);

    // Fills the lists (the source size first) and loads the saved settings with their
    // fallbacks.
    void Load();
    // The output file for the active preset: the stored one when usable, else a proposed one;
    // and the sample rate. Runs at Load and whenever the format changes.
    void UpdateOutput();
    void SetFormat(int32_t index);
    // The size edits under the lock: the other side follows at the aspect (single precision).
    void SetWidthText(const UnicodeString& text);
    void SetHeightText(const UnicodeString& text);
    void SetSizeLock(bool down);
    // Shows or hides the custom settings; showing takes the size of the chosen preset.
    void SetShowCustom(bool show);
    // Kind 6: the size (turned as the video is shown) and the frame rate of the video the
    // temporary project plays, and its file name in SourceVideo when that was empty. False,
    // the defaults kept, when the project or the video cannot be read.
    bool LoadSourceVideo();
    // Writes every setting, and the output into the project's key (kinds 0-2).
    void Save();

    // The job of the choices; writes the motion-blur keys into the temporary project and may
    // run the hardware trial. preview: a few seconds into a new temporary folder. Throws
    // EEncoderJob for a path the job cannot carry.
    UnicodeString BuildJob(bool preview, const TEncoderJobServices& services = {});
};

// The argument vector of the encoder process for job: this program with "-encoder" and the
// job; started without a shell, its progress lines written to EncoderProgressFile(job). False,
// and error filled, when it did not start.
bool StartEncoder(const UnicodeString& job, UnicodeString* error = nullptr);

// Where a started encoder writes its progress lines: the job's first project with ".progress"
// added; empty for a job that names no project.
UnicodeString EncoderProgressFile(const UnicodeString& job);

// The line an encoder with a window of its own writes before its last one when that window
// stays open and says itself how the run ended: whoever follows the lines need not say it again.
inline constexpr const char* kEncoderShownLine = "Shown in its window";

// What an encoder's progress lines say so far; a last line without its line feed is still
// being written and not read.
struct TEncoderProgress {
    double Percent = 0;                  // of the last progress line, 0 .. 100
    std::vector<UnicodeString> Written;  // the files finished, in order
    UnicodeString Failure;               // why the run failed
    bool Cancelled = false;
    bool Done = false;  // every file written and the finishing step done
    bool Shown = false; // the encoder's own window stays open saying how the run ended
    bool Ended() const { return Done || Cancelled || !Failure.empty(); }
};
TEncoderProgress ReadEncoderProgress(const std::string& text);

}  // namespace kov
