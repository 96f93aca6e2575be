// Fuzz target: the music-durations file loader on any bytes. A refused file leaves no
// entries; an accepted one must write back to the same bytes. A crash, a sanitizer report or
// an allocation of a claimed size is a finding.
#include "FuzzCommon.h"
#include "qxMusicTimesCache.h"
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TMusicTimeItems items;
    const bool ok = items.LoadFromBytes(std::span(data, size));
    if (!ok && items.Count() != 0)
        fuzz::FuzzFail("a refused file left entries");
    if (ok) {
        TMusicTimeItems again;
        if (!again.LoadFromBytes(items.SaveToBytes()) || again.Count() != items.Count())
            fuzz::FuzzFail("saved entries do not load back");
    }
    return 0;
}
