// Fuzz target: the chroma-key dialog's key reader over a fuzzed video block. Reading gives
// finite components within 0..255/256 and a finite tolerance not below 0; writing and reading
// is a fixed point, leaves no older "Chromakey" key, and every component reopens as the byte it
// stands for.
#include "FuzzCommon.h"
#include "KovChromakeyKeys.h"
#include "qxIni.h"
#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        TIniList* section = sections->GetSection(i);
        for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o)) {
            const TChromaKeyValues k = ReadChromaKey(o);
            for (float c : k.Color)
                if (!std::isfinite(c) || c < 0 || c > 255.0f / 256.0f)
                    fuzz::FuzzFail("a key component outside 0..255/256");
            if (!std::isfinite(k.Tolerance) || k.Tolerance < 0)
                fuzz::FuzzFail("a tolerance that is no number");
            WriteChromaKey(o, k);
            if (TIniList::FindKey(o, u"Chromakey"))
                fuzz::FuzzFail("the older key stayed");
            const TChromaKeyValues back = ReadChromaKey(o);
            for (int j = 0; j < 3; ++j)
                if (ChromaByteOfComponent(back.Color[j]) != ChromaByteOfComponent(k.Color[j]))
                    fuzz::FuzzFail("a stored key reopened as another colour");
            if (std::fabs(back.Tolerance - k.Tolerance) > 1e-6f * std::max(1.0f, k.Tolerance))
                fuzz::FuzzFail("a stored tolerance reopened as another");
        }
    }
    return 0;
}
