// Opens the transition editor dialog (the window the transitions page's Create and Change
// commands open) on a button transition of 25 variants, COUNT times one after the other over a
// hidden owner form; for each it prints two figures in microseconds from the call that makes
// the dialog's form: to the end of its first present, and to the end of the first present with
// the 5 x 5 table of direction buttons built (the dialog showing its rows and the table); then
// it closes the dialog. The transition dialog benchmark runs it on the X server it runs under.
//   kov_transition_dialog_once COUNT [cpu]
// cpu: the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a PNG file, the
// screen under the first dialog is saved there (ImageMagick's import) before it closes.
#include "OncePaintWatch.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "kovEffectControls.h"
#include "kovEffectEditDlg.h"
#include "kovEffectTypeHelpers.h"
#include "qxCommFrameControls.h"
#include "qxFrameDialogForm.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using namespace kov;

TKOVNewEffectDlg* GDialog = nullptr;
TFormServices* GDialogForm = nullptr;

// Whether the dialog shows the button block's full table.
bool TableShown()
{
    return GDialogForm && GDialog && GDialog->ButtonBlock && GDialog->ButtonBlock->Table &&
           GDialog->ButtonBlock->Table->Buttons.size() == 25;
}

// The type text of 25 variant cells: the 16 arrows, then pairs and double heads again.
UnicodeString TwentyFiveCells()
{
    std::string icons;
    for (int32_t i = 0; i < 25; ++i)
        icons += (i ? "-" : "") + std::to_string(i % 16);
    return UTF8ToUnicode("type:buttons;col:5;row:5;used:1111111111111111111111111;icons:" +
                         icons);
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    StartModules(FileAccessModuleSteps());
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2 && std::string(argv[2]) == "cpu")
        DrawFormsWith3D = false;
    // The dialog's texts in English, as the program shows them.
    auto english = New<TIniFile>();
    english->LoadFromFile(UTF8ToUnicode(KOV_DATA_FOLDER "/English.ini"));
    TBaseSeam base = BaseSeam().Get();
    base.Translate = [&english](const UnicodeString& section, const UnicodeString& key,
                                const UnicodeString& def) {
        return english->ReadString(section, key, def);
    };
    const TSeamScope<TBaseSeam> texts(BaseSeam(), std::move(base));
    // A user catalogue whose new entry gets the 25 variants from a dialog run without a window.
    TRef<TIniFile> doc = once::IniFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object mine:custom\n    key=checked\n"
        "    caption=Mine\n  end\nend\n");
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    TEffectProp* entry = catalogue->AddCustomEffect();
    TFormServices* owner = CreateFormServices(0, false);
    owner->SetBoundsRect({0, 0, 640, 480});
    {
        TFormServices* scratch = CreateFormServices(4, false);
        auto dlg = New<TKOVNewEffectDlg>(scratch->RootControl, true, 1920, 1080);
        dlg->Setup(false, true);
        int32_t store = 0;
        const bool ok = entry && dlg->Execute(entry, 2000, store, [&] {
            dlg->SetVariantType(2);
            if (!dlg->ButtonBlock)
                return false;
            dlg->ButtonBlock->Load(TwentyFiveCells(), {}, true);
            return true;
        });
        dlg = nullptr;
        Free(scratch);
        if (!ok || entry->GetVariantCount() != 25) {
            std::fprintf(stderr, "no transition of 25 variants\n");
            return 2;
        }
    }
    int status = 0;
    once::PaintWatch.IsFilled = TableShown;
    once::PaintWatch.Close = [] { GDialogForm->Close(false); };
    for (int i = 0; i < count; ++i) {
        once::ArmPaintWatch();
        // What the transitions page's Change command does.
        TFormServices* form = CreateFormServices(4, false);
        GDialogForm = form;
        auto* dialog = CreateDialogForm<TFrameDialogForm>(form->RootControl);
        dialog->AddOkButton(GetTranslation(u"Common", u"BtnOk", u"OK"));
        dialog->AddCancelButton(GetTranslation(u"Common", u"BtnCancel", u"Cancel"));
        form->SetBoundsRect({0, 0, 480, 600});
        form->SetCaption(u"Change transition effect");
        {
            auto dlg = New<TKOVNewEffectDlg>(dialog->GetClientPanel(), true, 1920, 1080);
            GDialog = dlg.Get();
            dlg->Setup(false, false);
            dlg->SetGroups(u"GroupCustom");
            dlg->SetStores(u"EffStore_User,EffStore_Project");
            int32_t store = 0;
            dlg->Execute(entry, 2000, store, [&] { return form->ShowModal(owner); });
            GDialog = nullptr;
        }
        once::PaintWatch.Armed = false;
        GDialogForm = nullptr;
        Free(form);
        if (!once::PaintWatch.Filled) {
            status = 1;
            break;
        }
        std::printf("%lld %lld\n", once::PaintWatch.Micros(once::PaintWatch.FirstAt),
                    once::PaintWatch.Micros(once::PaintWatch.FilledAt));
        std::fflush(stdout);
        while (Application->ProcessMessages(0, 0) > 0) {
        }
    }
    Free(owner);
    std::fflush(nullptr);
    _exit(status);
}
