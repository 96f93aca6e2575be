// Starts the modules as the programs do, loads an INI document of 500 settings, builds a page of
// 500 rows of mixed kinds (slider, numeric edit, drop-down, colour, check box, edit, seconds,
// percentage), loads the page from the document through an option store, shows it, and once the
// first paint reached the window saves every row back into the document and writes it out: ours
// in the row-kinds benchmark. "gl" draws through OpenGL, anything else on the CPU.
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
#include "kovEffectProps.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStream.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

struct TKind {
    TOptionsPropFactory Factory;
    const char16_t* Setup;
    const char* Value;
};

const TKind kKinds[] = {
    {&CreateTrackBarProp, u"max:100;dec:1", "40"},
    {&CreateFloatEditProp, u"min:0;max:100;dec:2;def:16", "12.5"},
    {&CreateComboProp, u"Left|Centre|Right", "1"},
    {&CreateColorProp, u"Color_RGB", "40,120,200"},
    {&CreateCheckBoxProp, u"Enabled", "1"},
    {&CreateEditProp, nullptr, "Value text"},
    {&CreateSecondsProp, nullptr, "1500"},
    {&CreatePercentProp, nullptr, "0.25"},
};
constexpr int kRows = 500;
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

UnicodeString U(const std::string& s) { return UnicodeString(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv)
{
    once::StartControlsProgram(argc, argv);

    std::string ini = "[Rows]\n";
    for (int i = 0; i < kRows; ++i)
        ini += "row" + std::to_string(i) + "=" + kKinds[i % kKindCount].Value + "\n";
    TRef<TIniFile> doc = once::IniFromText(ini);

    TDrawFormServices* s = nullptr;
    TFrameOptionsList* page = once::OptionsPageInDialog(s);
    for (int i = 0; i < kRows; ++i) {
        const TKind& k = kKinds[i % kKindCount];
        TOptionsLine* line = page->AddLine(1);
        line->AddProp(&CreateCaptionProp, U("Setting number " + std::to_string(i + 1)));
        line->AddProp(k.Factory, k.Setup ? k.Setup : u"")
            ->SetName(U(":Rows:row" + std::to_string(i) + ":"));
    }
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*page);
    s->Show();
    const bool painted = once::WaitForFirstPaint(s);
    store->SaveOptions(*page);
    auto out = New<TMemoryStream>();
    doc->SaveToStream(out.Get(), false);
    const bool saved = out->Content().size() > ini.size() / 2;
    std::fflush(nullptr);
    _exit(painted && saved ? 0 : 1);  // the paint and the save are what was measured
}
