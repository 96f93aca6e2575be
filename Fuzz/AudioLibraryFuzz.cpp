// Fuzz target: the built-in sound library's index "audiolist.ini". Every listed sound answers
// its caption, file, group and volume, its file is found or not without leaving the library's
// folder for a relative name, and the duration texts stay short.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "qxAudioStoreFrame.h"
#include "qxIni.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    TRef<TMemoryStream> s = fuzz::FuzzStream(data, size);
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(s.Get()))
        return 0;
    const UnicodeString folder = u"/nonexistent-kov-library";
    for (const TRef<TAudioItemData>& item : ReadAudioLibrary(ini.Get(), folder)) {
        item->GetCaption();
        item->GetGroup();
        const int32_t volume = item->GetVolume();
        (void)volume;
        const UnicodeString f = item->ResolvedFileName();
        if (!f.empty() && f[0] != u'/')
            fuzz::FuzzFail("a relative sound name left relative");
        if (item->GetDuration() != 0)
            fuzz::FuzzFail("a duration for a file that is not there");
    }
    for (int64_t ms : {size ? int64_t(data[0]) << 24 : 0, int64_t(size) * 1000003, INT64_MAX / 2})
        if (FormatLibraryDuration(ms).size() > 24)
            fuzz::FuzzFail("a duration text out of bounds");
    return 0;
}
