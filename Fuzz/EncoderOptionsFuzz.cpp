// Fuzz target: the video output options over a fuzzed preset file and fuzzed saved settings.
// Reading them never fails; a job built from them is either refused (EEncoderJob, for a text
// the job cannot carry) or has its 23 fields, no field holding a "|", and parses back to the
// values it was built with.
#include "FuzzCommon.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovVideoEncoder.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string gEoFolder;

void EoNoProbe(const kov::UnicodeString&, int32_t& num, int32_t& den)
{
    num = 0;
    den = 0;
}

void EoWrite(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(
        reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    gEoFolder = kov::fuzz::FuzzTempFolder("kovfuzz-encoder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 2 || size > 1 << 14)
        return 0;
    // Byte 0: the kind and the choices; the rest: a preset file, then after a 0 byte the
    // saved settings.
    static constexpr int32_t kKinds[] = {kExportHD, kExportAvi, kExportMobile, kExportConverted};
    const uint8_t control = data[0];
    const int32_t kind = kKinds[control & 3];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    size_t split = 0;
    while (split < restSize && rest[split] != 0)
        ++split;
    static constexpr const char* kFiles[] = {"encoder-hd.ini", "encoder-avi.ini",
                                             "encoder-mobile.ini", "encoder-hd.ini"};
    EoWrite(gEoFolder + "/" + kFiles[control & 3], rest, split);
    EoWrite(gEoFolder + "/encoder-av1.ini", rest, split);
    const std::string settingsPath = gEoFolder + "/settings.ini";
    EoWrite(settingsPath, rest + std::min(split + 1, restSize),
            restSize - std::min(split + 1, restSize));

    std::unique_ptr<TEncoderOptions> o;
    try {
        o = std::make_unique<TEncoderOptions>(kind, UTF8ToUnicode(gEoFolder));
    } catch (const EEncoderJob&) {
        return 0;  // no [main]: the dialog is not shown
    }
    TRef<TIniFile> settings = TRef<TIniFile>::Adopt(new TIniFile());
    settings->LoadFromFile(UTF8ToUnicode(settingsPath));
    o->Settings = settings.Get();
    o->TempProject = UTF8ToUnicode(gEoFolder + "/show.kov");
    o->DefaultFolder = UTF8ToUnicode(gEoFolder);
    o->ProposedBase = UTF8ToUnicode(gEoFolder + "/Show");
    o->SourceFpsNum = 25;
    o->SourceFpsDen = 1;
    o->Load();
    if (control & 4)
        o->SetFormat(1);
    if (control & 8)
        o->SetShowCustom(!o->C.ShowCustom);
    o->C.HWAcc = control & 16;

    TEncoderJobServices services;
    services.GpuVendor = [control] { return (control >> 5) & 3; };
    services.Trial = [control](const TEncodeParams&) { return (control & 128) != 0; };
    services.NewTempFolder = [] { return UTF8ToUnicode(gEoFolder + "/"); };
    UnicodeString text;
    try {
        text = o->BuildJob((control & 64) != 0, services);
    } catch (const EEncoderJob&) {
        return 0;  // refused: the dialog says so and stays open
    }
    size_t bars = 0;
    for (char16_t c : text)
        bars += c == u'|';
    if (bars != size_t(kJobFieldCount - 1))
        fuzz::FuzzFail("a field of the job holds a bar");
    TEncoderJob back;
    ParseJob(text, back, &EoNoProbe);
    if (back.Kind != kind || back.Project != o->TempProject)
        fuzz::FuzzFail("the job's kind or project does not parse back");
    if ((back.Flags & jfNoHardware) && back.CaptionSuffix.empty())
        fuzz::FuzzFail("a failed trial without its note");
    return 0;
}
