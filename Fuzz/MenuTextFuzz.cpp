// Menu texts as language and settings files hold them: the bytes, taken as UTF-16 units, are
// split into a menu text ("caption|command|shortcut,..."), a shortcut text and a bar caption.
// The description is built, set a shortcut, and shown as a popup over a form (SDL's offscreen
// driver): every level is laid out and painted, then closed by Escape; the bar entry is laid
// out and painted with the form. Nothing may raise.
#include "FuzzCommon.h"
#include "GuiSeam.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include <cstdlib>
#include <cstring>

using namespace kov;

namespace {

TDrawFormServices* GOwner = nullptr;

void CloseAtOnce()
{
    // Paint what is open, then leave.
    for (const TMenuLevelInfo& l : OpenMenuLevels())
        l.Form->FlushUpdates();
    uint16_t key = vkEscape;
    for (size_t i = 0; i < 8 && !OpenMenuLevels().empty(); ++i)
        GOwner->ServiceForm->KeyEvent(0, key = vkEscape, kkDown);
}

UnicodeString Part(const uint8_t*& p, const uint8_t* end)
{
    UnicodeString s;
    while (p + 1 < end) {
        const char16_t c = char16_t(p[0] | p[1] << 8);
        p += 2;
        if (c == 0)
            break;
        s += c;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(), Dev3DModuleSteps(),
                        GuiModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GuiSeam().Install({.MenuLoopWait = &CloseAtOnce});
    GOwner = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GOwner->SetBoundsRect({0, 0, 400, 300});
    GOwner->Show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const UnicodeString text = Part(p, end);
    const UnicodeString shortcut = Part(p, end);
    const UnicodeString caption = Part(p, end);
    TMenuDesc* menu = TFormServices::MenuFromText(caption, text);
    if (menu->Count() > 0) {
        menu->SetShortCutText(shortcut, menu->Count() / 2);
        auto* sub = new TMenuDesc(caption);
        sub->Assign(menu);
        menu->SetSubMenu(sub, 0);
    }
    TMenuServices* menus = GOwner->GetMenuServices();
    if (!menus)
        fuzz::FuzzFail("no menu services");
    TMainMenuItem* entry = menus->AddMainItem(caption, menu, false);
    GOwner->FlushUpdates();
    menus->Popup(10, 10, menu, true);
    Application->ProcessMessages(0, 0);
    Application->ProcessMessages(0, 0);
    if (!OpenMenuLevels().empty())
        fuzz::FuzzFail("a popup level was left open");
    menus->DeleteMainItem(entry->Index);
    GOwner->FlushUpdates();
    return 0;
}
