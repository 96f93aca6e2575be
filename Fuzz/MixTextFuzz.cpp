// Fuzz target: the mix-text loader and the mixer on any text. The bytes (as UTF-8) follow the
// identifier; the description loads or not, and a mixer made from it opens nothing (its items'
// files do not exist) and gives a few full silent blocks. Huge counts must cost no memory.
#include "FuzzCommon.h"
#include "MediaStartup.h"
#include "ImagingStartup.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxUTF8.h"
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

namespace {

kov::TRef<kov::TAudioSource> OpenNothing(void*, const kov::UnicodeString&, double)
{
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    UnicodeString text;
    if (size > 1 << 20 ||
        !TryUTF8ToUnicode(std::span<const uint8_t>(data, size), 0, int32_t(size), text))
        return 0;
    text = UnicodeString(kCompositeTextId) + text;
    auto p = New<TCompositeParams>();
    const bool loaded = p->LoadFromText(text);
    if (loaded && (p->Duration < 1 || p->Count() == 0))
        fuzz::FuzzFail("loaded without a duration or an item");
    if (loaded) {
        // What loads saves and loads again to the same count.
        auto q = New<TCompositeParams>();
        if (!q->LoadFromText(p->SaveToText()) || q->Count() != p->Count())
            fuzz::FuzzFail("a loaded description does not load again");
    }
    TRef<TCompositeAudioSource> m =
        OpenCompositeSource(text, 0, 44100, TOpenItemFileMethod(nullptr, &OpenNothing));
    if (m) {
        std::vector<uint8_t> buf(65536);
        for (int i = 0; i < 3; ++i)
            if (m->ReadAdvance(buf) != int32_t(buf.size()))
                fuzz::FuzzFail("the mixer gave a short block");
    }
    return 0;
}
