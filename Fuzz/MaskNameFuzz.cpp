// Fuzz target: "PresetedMask:" names from documents. Parsing never throws and gives a record
// whose name parses back to an equal record; generation gives the named image or none (never a
// crash or an allocation past the bitmap limits). Large masks are only parsed, to keep runs
// short.
#include "GeneratorFuzzSupport.h"
#include "MaskGenerator.h"

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzz::StartFuzzing({ImagingModuleSteps()});
        return true;
    }();
    (void)started;
    const UnicodeString name = u"PresetedMask:" + fuzz::FuzzText(data, size);
    const TPresetMaskParams p = ParsePresetMaskName(name);
    const TPresetMaskParams back = ParsePresetMaskName(FormatPresetMaskName(p));
    if (!SamePresetMask(p, back))
        fuzz::FuzzFail("a mask name does not read back to its record");
    if (int64_t(p.Width) * p.Height > 64 * 1024)
        return 0;
    auto generator = New<TMaskGenerator>();
    TRef<TImage> image = generator->Generate(p);
    if (image && image->Params.FileName != FormatPresetMaskName(p))
        fuzz::FuzzFail("a mask image under another name");
    return 0;
}
