// UnitMainUpdate - the Help menu's welcome window and update checks, and the automatic check
// after start-up.
#include "KovUpdate.h"
#include "KovUpdateFrame2.h"
#include "ProgramTypes.h"
#include "UnitMain.h"
#include "UnitWelcome2.h"
#include "qxHTTPClient.h"

namespace kov {

void TMainFrame::DefineUpdateCommands()
{
    Command(4, 15004) = {"ShowWelcome", [this](TAction*) { ShowWelcomeWindow(FormServices); }};
    Command(4, 15006) = {"CheckFreeUpdates", [this](TAction*) {
                             ShowUpdateDialog(FormServices, true, nullptr, 1);
                         }};
    Command(4, 15007) = {"CheckNewVersion", [this](TAction*) {
                             ShowUpdateDialog(FormServices, true, nullptr, 2);
                         }};
}

void TMainFrame::StartAutoUpdateCheck()
{
    TKovProgram* program = GetKovProgram();
    if (!program->BetaLabel.empty() || UpdateAddresses().FileServer.empty() ||
        !AutoCheckDue(program->GetSettingsIni(), program->Version))
        return;
    StopAutoUpdateCheck();
    FAutoUpdate = new TKovUpdate;
    FAutoUpdate->Language = program->CurrentLanguage;
    FAutoUpdate->OnResult = [this](THTTPClientThread*, uint8_t status) {
        TKovProgram* p = GetKovProgram();
        // A failed automatic check shows nothing.
        if (status != kUpdateStatusOk || !HasUpdate(p->GetSettingsIni(), FAutoUpdate)) {
            Note("AutoUpdate:Nothing");
            return;
        }
        Note("AutoUpdate:Found");
        TKovUpdate* update = FAutoUpdate;
        FAutoUpdate = nullptr;  // the dialog owns it now
        ShowUpdateDialog(FormServices, false, update, 0);
    };
    if (!FAutoUpdate->Check(program->Version, program->Version + u"." + program->Release))
        StopAutoUpdateCheck();
}

void TMainFrame::StopAutoUpdateCheck()
{
    if (FAutoUpdate)
        FreeAndNil(FAutoUpdate);
}

}  // namespace kov
