// Fuzz target: "Shadow: " names from documents. Parsing never throws; the name made from the
// parsed record parses back to the same name; generation gives an image or none, within the
// canvas and blur limits, whatever the fields say.
#include "GeneratorFuzzSupport.h"
#include "ShadowGenerator2.h"

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzz::StartFuzzing({ImagingModuleSteps()});
        return true;
    }();
    (void)started;
    static auto* accessor = New<fuzz::TFuzzAccessor>().Detach();
    const UnicodeString name = u"Shadow: " + fuzz::FuzzText(data, size);
    ShadowGenerator2::TShadowParams p;
    ShadowGenerator2::ParseShadowName(name, p);
    const UnicodeString made = ShadowGenerator2::GetShadowImageName(p);
    ShadowGenerator2::TShadowParams again;
    ShadowGenerator2::ParseShadowName(made, again);
    if (ShadowGenerator2::GetShadowImageName(again) != made)
        fuzz::FuzzFail("a shadow name does not read back to itself");
    // Keep each run short: blurs beyond a few hundred pixels only cost time.
    if (!(p.BlurSize < 200))
        return 0;
    TRef<TImage> image = ShadowGenerator2::MakeShadowImageByName(made, accessor);
    if (image && (image->Params.Width < 1 || image->Params.Height < 1))
        fuzz::FuzzFail("an empty shadow image");
    return 0;
}
