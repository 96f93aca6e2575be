// The temporary-folder index of the shared waveform folder (any program may write it): the bytes
// become the index file; its sections are read into the folder list, the first named one's section
// is deleted and the file read again. The second read gives the first without that section, in
// order; nothing raises.
#include "FuzzCommon.h"
#include "OsText.h"
#include "qxWaveCache.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (kov::fuzz::FuzzScratch("kov-waveindex-fuzz") / "index.ini").string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const UnicodeString index = FromOsText(path);
    std::vector<UnicodeString> first, second;
    TWaveCache::UpdateIndex(index, u"", &first);
    // An empty key only reads: take the first named section.
    const auto named = std::find_if(first.begin(), first.end(),
                                    [](const UnicodeString& f) { return !f.empty(); });
    if (named == first.end())
        return 0;
    TWaveCache::UpdateIndex(index, *named, nullptr);
    TWaveCache::UpdateIndex(index, u"", &second);
    const UnicodeString gone = WaveIndexKey(*named);
    std::vector<UnicodeString> expected;
    for (const UnicodeString& folder : first)
        if (WaveIndexKey(folder) != gone)
            expected.push_back(folder);
    // A name written with "[" maps to the same section as one with "{"; both go.
    if (second != expected)
        fuzz::FuzzFail("the rewritten index lost or changed other sections");
    return 0;
}
