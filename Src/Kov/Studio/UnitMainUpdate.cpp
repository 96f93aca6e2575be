// UnitMainUpdate - the Help menu's web pages, welcome window and update checks, and the
// automatic check after start-up.
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "KovUpdateFrame2.h"
#include "ProgramTypes.h"
#include "UnitMain.h"
#include "UnitWelcome2.h"
#include "qxApplication.h"
#include "qxUTF8.h"
#include "winShellExecUtils.h"

namespace kov {

namespace {

TUpdateProduct RunningProduct(TKovProgram* program)
{
    return {program->ProductName, program->Version, program->Release};
}

// The automatic check's dialog runs from the loop: the result arrives inside the check's own
// client handler, which must return before the dialog frees the check.
struct TAutoUpdateDialog {
    static void Show(void*, void* data, int32_t, TRefObject*)
    {
        auto* frame = static_cast<TMainFrame*>(data);
        if (CurrentMainFrame() == frame)
            frame->ShowAutoUpdateResult();
    }
};

}  // namespace

void TMainFrame::DefineUpdateCommands()
{
    // The maker's pages open in the web browser; the items are hidden while Settings.ini names
    // no page. A desktop without a browser is told so in a box: the opener's complaint goes only
    // to a log nobody reads.
    auto openPage = [this](const char* name, const UnicodeString& page) {
        CommandLog.push_back(name);
        if (page.empty())
            return;
        Note(std::string(name) + ":" + UnicodeToUTF8(page));
        const std::string key = std::string(name) + "NoBrowser";
        OpenWebPage(nullptr, page, [this, page, key] {
            if (CurrentMainFrame() != this)
                return;
            ProjectBox(key,
                       GetLangText(u"Messages", u"NoWebBrowser",
                                   u"No web browser could be started to show the page:") +
                           u"\r" + page,
                       GetKovProgram()->ProductTitle, 1,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
        });
    };
    Command(4, 15002) = {"OpenHelp", [openPage](TAction*) {
                             openPage("OpenHelp", UpdateConfig.HelpPage);
                         }};
    Command(4, 15003) = {"OpenWhatsNew", [openPage](TAction*) {
                             openPage("OpenWhatsNew", UpdateConfig.WhatsNewPage);
                         }};
    Command(4, 15004) = {"ShowWelcome", [this](TAction*) { ShowWelcomeWindow(FormServices); }};
    auto check = [this](int32_t onlyKind) {
        TKovProgram* program = GetKovProgram();
        ShowUpdateDialog(FormServices, program->GetSettingsIni(), RunningProduct(program), true,
                         nullptr, onlyKind);
        // Nothing downloaded is ever run.
        program->PendingInstaller.clear();
    };
    Command(4, 15006) = {"CheckFreeUpdates", [check](TAction*) { check(1); }};
    Command(4, 15007) = {"CheckNewVersion", [check](TAction*) { check(2); }};
}

void TMainFrame::StartAutoUpdateCheck()
{
    TKovProgram* program = GetKovProgram();
    if (!program->BetaLabel.empty() || UpdateConfig.FileServer.empty() ||
        !AutoCheckDue(program->GetSettingsIni(), program->Version))
        return;
    StopAutoUpdateCheck();
    FAutoUpdate = new TKovUpdate;
    FAutoUpdate->Language = program->CurrentLanguage;
    FAutoUpdate->OnResult = [this](TKovUpdate* update, uint8_t status) {
        // A failed automatic check shows nothing.
        if (status != usRead || !HasUpdate(GetKovProgram()->GetSettingsIni(), update)) {
            Note("AutoUpdate:Nothing");
            return;
        }
        Note("AutoUpdate:Found");
        Application->PostCall(TCallMethod(nullptr, &TAutoUpdateDialog::Show), this, 0, nullptr);
    };
    if (!FAutoUpdate->Check(program->Version, program->Version + u"." + program->Release))
        StopAutoUpdateCheck();
}

void TMainFrame::ShowAutoUpdateResult()
{
    if (!FAutoUpdate)
        return;
    TKovUpdate* update = FAutoUpdate;
    FAutoUpdate = nullptr;  // the dialog owns it now
    TKovProgram* program = GetKovProgram();
    ShowUpdateDialog(FormServices, program->GetSettingsIni(), RunningProduct(program), false,
                     update, 0);
    program->PendingInstaller.clear();
}

void TMainFrame::StopAutoUpdateCheck()
{
    if (FAutoUpdate)
        FreeAndNil(FAutoUpdate);
}

}  // namespace kov
