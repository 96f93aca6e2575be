// KovEncoderJob - the export job (the encoder process's "-encoder" string of 23 fields), the
// frame-server string ("-frameserver", 10 fields), their command lines, and the field values the
// export dialogs compute.
//
// The parsers take any text without failing: they are fed from command lines. Making a job
// refuses what its reader could not take back apart: a path holding "|" or "?", lists of
// projects and outputs of different lengths. Processes are started with argument arrays,
// never through a shell. Plain functions; any thread.
#pragma once
#include "SysDefs.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

KOV_EXCEPTION(EEncoderJob, TCommonException)

// Kinds of export (field 1).
enum : int32_t {
    kExportHD = 0,
    kExportAvi = 1,
    kExportMobile = 2,
    kExportYoutube = 3,
    kExportHtml5 = 4,
    kExportDisc = 5,
    kExportConverted = 6
};

// Job flags (field 19).
enum : int32_t {
    jfCorrRgb = 1,
    jfFill = 2,
    jfBit2 = 4,
    jfBit1 = 8,
    jfInterlaced = 16,
    jfLossless = 32,
    jfQualityMode = 64,
    jfHtmlControls = 128,  // kind 5: Blu-ray instead of AVCHD
    jfHtmlAutoplay = 256,
    jfHtmlLoop = 512,
    jfNoHardware = 1024
};

// Frame-server flags.
enum : int32_t { fsInterlaced = 1, fsBit1 = 2, fsBit2 = 4, fsFill = 8, fsCorrRgb = 16 };

constexpr int32_t kJobFieldCount = 23;
constexpr int32_t kFrameServerFieldCount = 10;

struct TEncoderJob {
    UnicodeString Project;                  // 0: "?"-separated list
    int32_t Kind = 0;                       // 1
    UnicodeString Output;                   // 2: "?"-separated list
    int32_t PlayerWidth = 0, PlayerHeight = 0;        // 3, 4 (kinds other than 3)
    UnicodeString PlayerWidthText, PlayerHeightText;  // 3, 4 as written (kind 3 keeps text)
    UnicodeString Kept[4];                  // 5-8
    int32_t Width = 0, Height = 0;          // 9, 10: even
    UnicodeString CodecA, CodecV;           // 11, 12
    int32_t VideoRate = 0;                  // 13
    int32_t FpsNum = 0, FpsDen = 0;         // 14, 15
    int32_t AudioKbps = 0, SampleRate = 0;  // 16, 17
    int32_t PreviewSeconds = 0;             // 18
    int32_t Flags = 0;                      // 19
    UnicodeString QualityPrefix;            // 20
    UnicodeString VidCmdLine;               // 21
    UnicodeString CaptionSuffix;            // 22
};

// The frame rate of a project's first video clip, for a job that names none; 0/0 when there
// is none. Replaceable so that parsing untrusted text need not touch files.
using TClipRateProbe = void (*)(const UnicodeString& projectFile, int32_t& num, int32_t& den);
void FirstClipFrameRate(const UnicodeString& projectFile, int32_t& num, int32_t& den);

// A whole signed decimal number that fits 32 bits, with nothing around it.
bool ParseJobInteger(const UnicodeString& text, int32_t& value);
// Fills job from text. Fields the text does not reach keep their values; fields past 22 are
// ignored; bad numbers take the field's default. probe nil: FirstClipFrameRate.
void ParseJob(const UnicodeString& text, TEncoderJob& job, TClipRateProbe probe = nullptr);
// The "?"-separated entries of a list field (an empty field gives none).
std::vector<UnicodeString> SplitJobList(const UnicodeString& field);
// The job text for projects and outputs (one output per project) and the other fields of
// job. Raises EEncoderJob for a path holding "|" or "?", any other text field holding "|",
// no projects, or counts that differ. A player size of 0 x 0 writes fields 3 and 4 as their
// texts (empty unless set).
UnicodeString MakeJob(const TEncoderJob& job, const std::vector<UnicodeString>& projects,
                      const std::vector<UnicodeString>& outputs);

struct TFrameServerParams {
    UnicodeString PoolName;      // 0
    TSize FrameSize;             // 1, 2
    TSize PictureSize;           // 3, 4
    int32_t FpsNum = 0, FpsDen = 0;  // 5, 6
    int32_t PreviewSeconds = 0;  // 7
    int32_t Flags = 0;           // 8: frame-server flags
    UnicodeString Project;       // 9
};

// Missing or bad numbers read as 0.
TFrameServerParams ParseFrameServerString(const UnicodeString& text);
// Raises EEncoderJob when a text field holds "|" or the project "?".
UnicodeString MakeFrameServerString(const TFrameServerParams& p);
// Job flag bits 0-4 as frame-server flags.
int32_t FrameServerFlags(int32_t jobFlags);

// The argument arrays of the export processes (argv[0] is the program).
std::vector<UnicodeString> EncoderArgs(const UnicodeString& program, const UnicodeString& job,
                                       bool headless);
std::vector<UnicodeString> FrameServerArgs(const UnicodeString& program,
                                           const UnicodeString& frameServer);

// Field values of the dialogs.
UnicodeString GetGpuPrefix(uint32_t vendorId);
void SplitSizeText(const UnicodeString& text, UnicodeString& width, UnicodeString& height);
TSize SizeFromText(const UnicodeString& width, const UnicodeString& height);
void FrameRateFraction(int32_t rate, int32_t& num, int32_t& den);
int32_t VideoQualityPreset(TIniFile* preset, int32_t index);
int32_t AudioQualityPreset(TIniFile* preset, int32_t index);
int32_t MotionBlurFrequencyPreset(TIniFile* preset, int32_t index);
int32_t MotionBlurDecayPreset(TIniFile* preset, int32_t index);
int32_t BitrateFromQuality(double q, int32_t width, int32_t height, double fps);
// Job field 13; sets jfQualityMode in flags unless avi.
int32_t VideoRateValue(TIniFile* preset, bool avi, const UnicodeString& prefix, double q,
                       int32_t width, int32_t height, double fps, int32_t& flags);
bool CheckOutputName(TIniFile* preset, const UnicodeString& excludedFolder, UnicodeString& name);
UnicodeString MakeOutputName(const UnicodeString& folder, const UnicodeString& source,
                             const UnicodeString& excludedFolder, TIniFile* preset,
                             bool converted);

}  // namespace kov
