// Fuzz target: a "ButtonTheme.ini" preset collection. The bytes are the file; every preset
// read must write and read back as the same number of presets.
#include "FuzzCommon.h"
#include "qxButtonGenerator.h"
#include "qxIni.h"
#include "qxJSON.h"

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
    TRef<TIniFile> ini = New<TIniFile>();
    if (!ini->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto list = New<TButtonPresetList>(true, u"");
    list->LoadFromIni(ini.Get());
    list->IndexOfName(u"Red");
    for (int32_t i = 0; i < list->GetCount() && i < 4; ++i) {
        auto g = New<TButtonGenerator>();
        g->LoadFromJSON(list->GetItem(i));
    }
    TRef<TIniFile> out = New<TIniFile>();
    list->SaveToIni(out.Get());
    auto back = New<TButtonPresetList>(false, u"");
    back->LoadFromIni(out.Get());
    if (back->GetCount() != list->GetCount())
        fuzz::FuzzFail("a saved collection reads back with another count");
    return 0;
}
