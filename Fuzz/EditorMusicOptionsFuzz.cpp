// Fuzz target: the object editor's music player rewriting the options of a copied project. After
// the rewrite the music plays once, in order, without manual advance, and no slide the count
// names keeps an end action; the document stays writable.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxKovEditorMusicPlayer.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cstdint>
#include <string>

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
    // The editor gives the count of its slides; the document's own stands in for it here.
    const int32_t count = std::min(ini->ReadInteger(u"Times", u"opt_slidescount", 0), 64);
    if (!PrepareEditorMusicDocument(ini.Get(), count))
        fuzz::FuzzFail("the rewrite refused");
    if (ReadRepeatMode(ini.Get()) != kRepeatModeStop ||
        ini->ReadString(u"Main", u"opt_random", u"") != u"0" ||
        ini->ReadString(u"Main", u"opt_manualshow", u"") != u"0")
        fuzz::FuzzFail("an option not rewritten");
    for (int32_t n = 1; n <= count; ++n)
        if (!ini->ReadString(u"Slide" + UTF8ToUnicode(std::to_string(n)), u"Pers_EndAction",
                             u"")
                 .empty())
            fuzz::FuzzFail("an end action kept");
    auto out = New<TMemoryStream>();
    ini->SaveToStream(out.Get(), false);
    return 0;
}
