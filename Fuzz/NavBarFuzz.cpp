// Fuzz target: any bytes as a panel's "NavBar.ini" over fixed pictures. Both bars load it, are
// sized, given every button they offer, timed, clicked, dragged and painted. A skin may be
// refused (ENavSkinError); nothing may crash, trip an assertion, hang or be undefined.
#include "ImagingStartup.h"
#include "NavBar2.h"
#include "ObjectsStartup.h"
#include "OverlayFuzzSupport.h"
#include "TextStartup.h"
#include "VideoNavBar.h"
#include "qxIni.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace kov;

void Exercise(TCustomNavBar* bar, TIniFile* ini, uint32_t seed)
{
    bar->OnLoadImage = [](TCustomNavBar*, const UnicodeString& path, TRef<TSysBitmap>& b) {
        b = fuzz::FixedPicture(path);
    };
    bool playing = true;
    bar->IsPlaying = [&](TCustomNavBar*) { return playing; };
    bar->GetDuration = [seed](TCustomNavBar*) { return double(seed % 7200000); };
    bar->OnPlayPause = [&](TCustomNavBar*) { playing = !playing; };
    bar->IsOverExitArea = [seed](TCustomNavBar*) { return (seed & 64) != 0; };
    bar->ShowBackground = seed & 1;
    bar->Hue = int32_t(seed % 720) - 360;
    try {
        bar->Load(ini, u"skin/");
        bar->SetWidth(int32_t(seed % 3000));
        if (seed & 2)
            bar->SetHeight(int32_t((seed >> 3) % 200));
        else
            bar->SetScale(double((seed >> 3) % 400) / 100.0);
        std::vector<int32_t> all;
        for (size_t i = 0; i < bar->ButtonNames.size() && i < 16; ++i)
            all.push_back(int32_t(i));
        bar->SetButtons(all);
        bar->SetTime(double(seed % 100000));
        bar->SetVolume(double(seed % 101) / 100.0);
        const int32_t w = bar->Bitmap ? bar->Bitmap->Width() : 64;
        const int32_t h = bar->Bitmap ? bar->Bitmap->Height() : 32;
        for (int32_t k = 0; k < 12; ++k) {
            const int32_t x = int32_t((seed * (k + 7)) % uint32_t(w + 40)) - 20;
            const int32_t y = int32_t((seed * (k + 3)) % uint32_t(h + 20)) - 10;
            bar->MouseEvent(1, 0, x, y, 0);
            bar->MouseEvent(k % 3 == 0 ? 4 : 1, 0, x, y, 1);
            bar->MouseEvent(1, 16, x + k * 9, y, 0);
            bar->MouseEvent(1, 0, x + k * 9, y, 2);
            bar->SetTime(double(k) * 1000.5);
        }
    } catch (const ENavSkinError&) {
        // A refused skin: the panel shows no bar.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Only the fixture fonts: runs are repeatable wherever the fuzzer runs.
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing(
        {kov::ImagingModuleSteps(), kov::TextModuleSteps(), kov::ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    uint32_t seed = 0;
    for (size_t i = 0; i < size; ++i)
        seed = seed * 31 + data[i];
    Exercise(New<TNavBar>().Get(), ini.Get(), seed);
    Exercise(New<TVideoNavBar>().Get(), ini.Get(), seed);
    return 0;
}
