// Startup - the explicit, ordered start-up and finalisation of the modules.
#include "Startup.h"
#include "BaseBackEnd.h"
#include "SysLock.h"
#include "SysLog.h"
#include "SysObj.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxClipbrd.h"
#include "qxDateUtils.h"
#include "qxFileUtils.h"
#include "qxHeadlessApp.h"
#include "qxLocal.h"
#include "qxLog.h"
#include "qxMonitors.h"
#include "qxPackMethod.h"
#include "qxPasRes.h"
#include "qxTempManager.h"
#include "qxTextConverter.h"
#include "qxTimer2.h"
#include "qxUnpackMethod.h"
#include "qxZipTypes.h"
#include "qyClock.h"
#include "qyDeflate.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyInflate.h"
#include "qySysInfo.h"
#include "qyThreads2.h"
#include "qyZipEx.h"
#include "winRegistry2.h"
#include "winResUtils.h"
#include "xmlEntity.h"
#include <vector>

namespace kov {

namespace {

// The steps started so far, shared by StartModules and FinishModules. It grows over several
// StartModules calls, so the reverse order at the end spans all the tables. It holds pointers into
// the callers' tables, not copies, so a table must stay alive until FinishModules has run;
// kBaseSteps has static storage and does.
std::vector<const TModuleStep*>& Started()
{
    static std::vector<const TModuleStep*> started;
    return started;
}

// The multi-timers tick on the headless loop's thread timers (the application itself is the
// base seam's choice, CreateApplication).
void InstallHeadlessApplication()
{
    BaseBackEnd().CreateTimer = &CreateHeadlessAppTimer;
}

void FinishSysObj()
{
    // SysObj stands first in kBaseSteps, so its Final runs after those of the other base modules.
    // The report is therefore written once they have released what they held. Moving the step down
    // the table would list objects that later finalisers still free.
    if (!NoLeakReport)
        WriteLeakReport();
}

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kBaseSteps[] = {
    {"SysObj", nullptr, &FinishSysObj},
    {"qySysInfo", &InitSysInfoModule, nullptr},
    {"SysLock", &InitSysLockModule, &FinishSysLockModule},
    {"qyThreads2", &InitThreads2Module, nullptr},
    {"qyClock", &InitClockModule, nullptr},
    {"qxLog", &InitLogModule, nullptr},
    {"SysLog", &InitSysLogModule, &FinishSysLogModule},
    {"qxMonitors", &InitMonitorsModule, &FinishMonitorsModule},
    {"qxAppPostman", &InitAppPostmanModule, &FinishAppPostmanModule},
    {"qxTimer2", nullptr, &FinishTimer2Module},
    {"qxCaseFolding", &InitCaseFoldingModule, &FinishCaseFoldingModule},
    {"qxPasRes", &InitPasResModule, &FinishPasResModule},
    {"qxDateUtils", &InitDateUtilsModule, &FinishDateUtilsModule},
    {"qxLocal", &InitLocalModule, &FinishLocalModule},
    {"qxPackMethod", &InitPackMethodModule, &FinishPackMethodModule},
    {"qxUnpackMethod", &InitUnpackMethodModule, &FinishUnpackMethodModule},
    {"qyInflate", &qyInflate::InitInflateModule, nullptr},
    {"qyDeflate", &qyDeflate::InitDeflateModule, nullptr},
    {"qyFileUtils", &InitFileUtilsModule, nullptr},
    {"qxFileUtils", &InitPathMacrosModule, nullptr},
    {"winResUtils", &InitWinResUtilsModule, &FinishWinResUtilsModule},
    {"qxTextConverter", &InitTextConverterModule, &FinishTextConverterModule},
    {"xmlEntity", &InitXMLEntityModule, &FinishXMLEntityModule},
    {"qxTempManager", nullptr, &FinishTempManagerModule},
    {"qxZipTypes", &InitZipTypesModule, &FinishZipTypesModule},
    {"qyZipEx", &InitZipExModule, nullptr},
    {"winRegistry2", nullptr, &FinishRegistryModule},
    {"qxClipbrd", &InitClipbrdModule, &FinishClipbrdModule},
    {"qxHeadlessApp", &InstallHeadlessApplication, nullptr},
};

}  // namespace

std::span<const TModuleStep> BaseModuleSteps()
{
    return kBaseSteps;
}

void StartModules(std::span<const TModuleStep> steps)
{
    for (const TModuleStep& s : steps) {
        if (s.Init)
            s.Init();
        // Recorded only after Init has returned, so a step whose Init raises gets no Final, while
        // the steps before it still do. Steps without an Init, such as qxTimer2, are recorded as
        // well because they may have a Final.
        Started().push_back(&s);
    }
}

void FinishModules()
{
    auto& started = Started();
    while (!started.empty()) {
        const TModuleStep* s = started.back();
        // Taken off the list before its Final runs, so a Final that raises is not run again by a
        // later call, which goes on with the steps below it. The pointer stays valid because it
        // leads into the table, not into the vector. With the base table alone, qxHeadlessApp
        // comes off first without a Final, then qxClipbrd is finished, and SysObj is last.
        started.pop_back();
        if (s->Final)
            s->Final();
    }
}

}  // namespace kov
