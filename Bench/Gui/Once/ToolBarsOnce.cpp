// Starts the modules as the programs do, reads six tool bar layouts of 30 icon buttons each from
// an INI document (definitions, layouts), builds the six bars through the tool bar store and
// its item factory, shows the window and exits as soon as the first paint reached it: ours in
// the tool bars benchmark.
//   kov_toolbars_once cpu|gl ICON.png
#include "OnceControls.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SDLForms.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxToolBarStore.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace kov;
    once::StartControlsProgram(argc, argv);
    const std::string icon = argc > 2 ? argv[2] : "";

    std::string ini = "[Defs]\n";
    for (int i = 0; i < 30; ++i)
        ini += "btn" + std::to_string(i) + "=" + icon + ",16,24\n";
    for (int b = 0; b < 6; ++b) {
        ini += "[bar" + std::to_string(b) + "]\n";
        for (int i = 0; i < 30; ++i)
            ini += "item" + std::to_string(i + 1) + "=btn" + std::to_string(i) + ",1\n";
    }
    TRef<TIniFile> doc = once::IniFromText(ini);

    auto* s = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    s->SetBoundsRect({0, 0, 1000, 260});
    auto store = New<TToolBarStore>(TIniFile::FindSection(doc.Get(), u"Settings"));
    auto items = New<TToolControlHelper>(TIniFile::FindSection(doc.Get(), u"Defs"));
    store->ItemFactory = [items](const UnicodeString& id, const UnicodeString& bar,
                                 UnicodeString& extra) { return items->CreateItem(id, bar, extra); };
    for (int b = 0; b < 6; ++b) {
        const UnicodeString name = u"bar" + UnicodeString(1, char16_t(u'0' + b));
        TFramePanel* host = CreateFramePanel(s->RootControl->CreateChildFrame(), name);
        host->SetBoundsRect({0, b * 40, 1000, b * 40 + 40});
        store->AddToolBar(name, host, 0, 0);
        store->LoadToolBar(name, TIniFile::FindSection(doc.Get(), name), u"item");
    }
    s->Show();
    const bool painted = once::WaitForFirstPaint(s);
    std::fflush(nullptr);
    _exit(painted ? 0 : 1);  // the first paint is what was measured
}
