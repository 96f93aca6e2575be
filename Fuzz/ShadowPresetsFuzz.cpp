// Fuzz target: any bytes as "apr_shadows.ini". Every preset that loads writes and reads back
// (no preset is lost on the way), and the menu never lists more presets than it has room for.
#include "FuzzCommon.h"
#include "KovShadowStore.h"
#include "qxIni.h"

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
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto list = New<TDSPresetList>();
    list->LoadFromIni(*ini);
    const std::vector<TDSPresetMenuItem> items = list->MenuItems();
    const size_t room = size_t(std::max(list->ItemsCount, 0));
    if (items.size() > 3 + std::min(room, list->Presets.size()))
        fuzz::FuzzFail("the menu lists more presets than it has room for");
    auto out = New<TIniFile>();
    list->SaveToIni(*out);
    auto back = New<TDSPresetList>();
    back->LoadFromIni(*out);
    if (back->Presets.size() != list->Presets.size())
        fuzz::FuzzFail("a saved preset list reads back with another count");
    for (size_t i = 0; i < list->Presets.size(); ++i)
        if (back->Presets[i]->Name != list->Presets[i]->Name ||
            back->Presets[i]->Params.Color != list->Presets[i]->Params.Color)
            fuzz::FuzzFail("a preset changed on its way through the file");
    return 0;
}
