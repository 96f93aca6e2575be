// Fuzz target: any bytes as the "Main" section of a show, over a logo and both kinds of panel
// skin in memory. The overlay is made, handed mouse moves, presses and releases over the window,
// updated on a moving clock, asked for dialogs and drawn into a recording drawer, with and
// without its panel. Nothing may crash, trip an assertion, hang, be undefined or reach the
// drawer unfinished.
#include "ImagingStartup.h"
#include "KovThirdSlide3.h"
#include "NavBar2.h"
#include "ObjectsStartup.h"
#include "OverlayFuzzSupport.h"
#include "TextStartup.h"
#include "VideoNavBar.h"
#include "qxIni.h"
#include <cstdint>
#include <string>

namespace {

using namespace kov;

const char* const kStrip = "[Common]\nColsCount=2\nRowsCount=1\n[CellWithObjects]\nCell=1,1\n"
                           "[Cell(1:1)]\nBounds=0,0,10,40\nflnm_Texture=c.png\n[Cell(2:1)]\n"
                           "Bounds=0,0,10,40\nflnm_Texture=c.png\n[Objects]\nCount=7\n"
                           "[Action-home]\nBtnTextureNormalBounds=0,0,20,20\n"
                           "flnm_BtnTextureNormal=b.png\nBgTextureNormalBounds=0,0,30,30\n"
                           "flnm_BgTextureNormal=g.png\n[Action-pause]\n"
                           "BtnTextureNormalBounds=0,0,20,20\nflnm_BtnTextureNormal=b.png\n"
                           "flnm_BtnTextureNormalPlay=p.png\n";
const char* const kVideo = "[Common]\nVideoStyle=1\nflnm_back=k.png\n[Pixel positions]\n"
                           "BarSize=640,40\nTrackHeight=6\nVolumeControlLength=60\n"
                           "BtnSize=32,32\nDigitSize=8,16\nLeftSpace=4\nRightSpace=6\n"
                           "[Trackbar]\nflnm_Line=l.png\nflnm_Polzun=n.png\n[Buttons]\n"
                           "flnm_Normal=s.png\nflnm_Hover=s.png\nflnm_Click=s.png\n";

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
    if (size > 32 * 1024)
        return 0;
    const std::string text = "[Main]\n" + std::string(reinterpret_cast<const char*>(data), size);
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(
            fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(text.data()), text.size()).Get()))
        return 0;
    auto files = New<fuzz::TFuzzFiles>();
    files->Texts[u"strip.ini"] = kStrip;
    files->Texts[u"nav/video.ini"] = kVideo;
    files->Texts[u"nav/strip.ini"] = kStrip;
    uint32_t clock = 1000;
    TShowOverlayParams p;
    p.FileAccessor = files.Get();
    p.Ini = ini.Get();
    p.Duration = 90000;
    p.WindowSize = {1280, 720};
    p.Clock = [&clock] { return clock; };
    TRef<TThirdSlide> o = CreateShowOverlay(p);
    for (int32_t k = 0; k < 40; ++k) {
        const int32_t x = (k * 97) % 1400 - 60, y = (k * 53) % 800 - 40;
        ObjectAction a;
        TKovObject* hit = nullptr;
        bool handled = false;
        o->MouseEvent(uint8_t(k & 16), x, y, k % 5 == 0 ? 4 : 1, uint8_t(k % 5), a, hit, handled);
        clock += uint32_t(k * 37);
        o->Update(double(k) * 250);
        (void)o->GetCursorState();
        o->HidePanel = k % 7 == 0;
        test::TRecordingDrawer drawer;
        drawer.DrawItem(o.Get(), drawer.CurrentView());
        for (const test::TDrawCall& c : drawer.Calls)
            if (!fuzz::FiniteCall(c))
                fuzz::FuzzFail("a value that is not finite reached the drawer");
    }
    o->CloseDialogsForNavigation();
    return 0;
}
