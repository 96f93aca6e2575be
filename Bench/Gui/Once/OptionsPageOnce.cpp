// Starts the modules as the programs do, loads an INI document of 300 settings, builds a
// settings page of 300 option lines (a label and a check box or a text edit each) inside a
// dialog form, loads the page from the document through an option store, shows it and exits as
// soon as the first paint reached the window: ours in the options-page benchmark. "gl" draws
// through OpenGL, anything else on the CPU.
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
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStream.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

TOptionsProp* CreateCheckRow(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCheckBox* cb = FrameCheckBoxFactory(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* c = static_cast<TFrameCheckBox*>(e);
        if (w)
            c->SetChecked(nt == u"1");
        t = c->GetChecked() ? u"1" : u"0";
    };
    p->SetEditor(cb, cb->GetCaption());
    return p;
}

TOptionsProp* CreateEditRow(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameEditText* e = CreateEditText(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* c, const UnicodeString& nt, bool w) {
        auto* ed = static_cast<TFrameEditText*>(c);
        if (w)
            ed->SetText(nt);
        t = ed->GetText();
    };
    p->SetEditor(e, nullptr);
    return p;
}

UnicodeString U(const std::string& s)
{
    return UnicodeString(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartControlsProgram(argc, argv);

    std::string ini = "[Options]\n";
    for (int i = 0; i < 300; ++i)
        ini += "opt" + std::to_string(i) + "=" + (i % 2 ? "Value " + std::to_string(i) : "1") + "\n";
    TRef<TIniFile> doc = once::IniFromText(ini);

    TDrawFormServices* s = nullptr;
    TFrameOptionsList* page = once::OptionsPageInDialog(s);
    for (int i = 0; i < 300; ++i) {
        TOptionsLine* line = page->AddLine(1);
        line->AddProp(&CreateCaptionProp, U("Setting number " + std::to_string(i + 1)));
        line->AddProp(i % 2 ? &CreateEditRow : &CreateCheckRow, U("Enabled"))
            ->SetName(U(":Options:opt" + std::to_string(i) + ":"));
    }
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*page);
    s->Show();
    const bool painted = once::WaitForFirstPaint(s);
    std::fflush(nullptr);
    _exit(painted ? 0 : 1);  // the first paint is what was measured
}
