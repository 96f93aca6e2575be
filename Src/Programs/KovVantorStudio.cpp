// KovVantorStudio - the authoring program's main block.
//
// Starts the modules in their fixed order, then runs the mode its first argument names: the
// export modes ("-encoder", "-frameserver", "-audserver", and the users' "--export") and
// publishing ("--publish <project> <target> [--kind exe|scr|zip|mac]"), each a function of its
// library; "--help" lists the switches; anything else opens the editor.
#include "Dev3DStartup.h"
#include "ExportModes.h"
#include "ExportStartup.h"
#include "FileAccessStartup.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "KovStudioStart.h"
#include "KovVideoTransform2.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "PlayerStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "PublishCommand.h"
#include "SceneStartup.h"
#include "ShellStartup.h"
#include "ShowStartup.h"
#include "StudioStartup.h"
#include "StylePageStartup.h"
#include "StylesStartup.h"
#include "Startup.h"
#include "SysLog.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "UnitMain.h"
#include "UnitMainSettings.h"
#include "UnitProjectOptions.h"
#include "UnitSlideOptions.h"
#include "kovEffectEditDlg.h"
#include "qxFormServices.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "KovAboutFrame.h"
#include "KovChooseDisplayFrame.h"
#include "KovChooseEditorFrame.h"
#include "KovFileInfoFrame.h"
#include "KovSynchActionsFrame.h"
#include "KovTextCommentMultiLine.h"
#include "UnitMainPublish.h"
#include "UnitMainServices.h"
#include "KovProject.h"
#include "qxFrameControlStyles.h"
#include "qxStyleApply.h"
#include "qxTemplates.h"
#include "qxUTF8.h"
#include "qyLog.h"
#include "qyStudioCommandLine.h"
#include <SDL2/SDL_hints.h>
#include <cstdio>
#include <vector>

namespace {

using namespace kov;

// The window system starts only for the editor: the other modes run headless.
void StartProgramModules(bool windows)
{
    StartModules(BaseModuleSteps());
    StartModules(ImagingModuleSteps());
    StartModules(TextModuleSteps());
    StartModules(MediaModuleSteps());
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(TransitionsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(PlatformModuleSteps());
    StartModules(Dev3DModuleSteps());
    if (windows) {
        StartModules(GuiModuleSteps());
        StartModules(ControlLibModuleSteps());
    }
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    StartModules(PlayerModuleSteps());
    StartModules(ExportModuleSteps());
    StartModules(ExportRenderModuleSteps());
    StartModules(ShellModuleSteps());
    StartModules(StylesModuleSteps());
    StartModules(StyleWindowsModuleSteps());
    StartModules(StudioModuleSteps());
    // The transition dialog hands a transition's slide to the object editor, a window of
    // its own over the dialog.
    EffectSlideEditorHook = [](TKovProject* project, const UnicodeString& caption,
                               TFormServices* owner) {
        TKovObjectEditorFrame* frame = ShowObjectEditor(GetKovProgram(), true);
        TFormServices* form = FormServicesOf(frame);
        frame->Editor->CaptionBase = caption;
        frame->SetSlide(project, 0);
        const bool ok = frame->Execute(owner, owner, kemModal);
        if (form)
            Free(form);
        return ok;
    };
    // The project options dialog sits above the main window's library, which opens it here.
    ProjectOptionsDialogHook = [](TFormServices* owner, TKovProject* project,
                                  TProjectOptionsRun& run) {
        TProjectOptionsDialogRun dialog;
        dialog.Dark = run.Dark;
        dialog.Files = run.Files;
        dialog.FocusItem = run.FocusItem;
        dialog.Preview = run.Preview;
        dialog.BrowseMedia = run.BrowseMedia;
        dialog.StatusRefresh = [] {
            if (MainWindowSlideCountersHook)
                MainWindowSlideCountersHook();
        };
        if (run.Page == 1)  // the Music tab, asked for with files or an item to show
            ProjectOptionsLastTab = potMusic;
        RunProjectOptionsDialog(owner, project, dialog);
        run.Ok = dialog.Ok;
        run.BackToDefaults = dialog.ResetRequested;
    };
    AboutBoxHook = [](TFormServices* owner) { ShowAboutDialog(owner); };
    MainFrameDialogsHook = [](TMainFrame* frame) {
        frame->SlideHooks.TextComment = [frame] {
            return ShowCommentEditor(frame->FormServices, frame->GetProject());
        };
        frame->Hooks.AskTimeShift = [frame] { return ShowSynchActions(frame->FormServices, 0); };
        frame->SlideHooks.FileInfo = [frame](const UnicodeString& file, int32_t kind) {
            ShowFileInfo(file, kind, frame->FormServices);
        };
        frame->Hooks.ChooseEditor = [frame](int32_t kind, UnicodeString& path) {
            static const char16_t* const kFirstUse[] = {
                u":Main:GfxEditorFirst:1", u":Main:SndEditorFirst:1", u":Main:VideoEditorFirst:1"};
            const bool hint = kind >= 0 && kind <= 2 && GetKovProgram()->ReadBool(kFirstUse[kind]);
            return ChooseEditor(frame->FormServices, kind, path, hint);
        };
        if (frame->Publishing)
            frame->Publishing->Dialogs.ChooseDisplay = [frame](int32_t x, int32_t y,
                                                               int32_t monitors) {
                return ChooseDisplay(frame->FormServices, TPoint{x, y}, monitors);
            };
        frame->SlideHooks.SlideOptions = [frame](bool forSelection) {
            TKovProject* project = frame->GetProject();
            if (!project)
                return false;
            TSlideOptionsDialogRun run;
            run.Index = project->Slides->GetCurrentIndex();
            run.Single = !forSelection;
            run.Dark = frame->GetStyles() && frame->GetStyles()->IsDark();
            run.AudioChooser = [frame](bool record, const UnicodeString& current) {
                return frame->BrowseMediaFiles(record, frame->FormServices, current);
            };
            run.StatusRefresh = [] {
                if (MainWindowSlideCountersHook)
                    MainWindowSlideCountersHook();
            };
            RunSlideOptionsDialog(frame->FormServices, project, run);
            return run.Ok;
        };
    };
    // The main window's quick styles come from the styles library, which it does not link.
    StyleServicesHook = [](TMainFrameServices& services) {
        services.CaptureStyle = [](TKovProject* project, int32_t slide) -> TRef<TRefObject> {
            return CreateQuickStyle(project, slide);
        };
        services.ApplyStyle = [](TKovProject* project, TRefObject* style, bool, bool) {
            auto* t = dynamic_cast<TKovTemplate*>(style);
            return t && ApplyStyleToSelection(project, t);
        };
    };
}

TStudioModes StudioModes()
{
    TStudioModes modes;
    modes.Worker = [](const std::vector<UnicodeString>& args) {
        // The encoder reads the program's settings; the two servers need none.
        if (args[1] == u"-encoder")
            GetKovProgram();
        int32_t code = 1;
        RunExportMode(args, code);
        return code;
    };
    modes.Export = [](const std::vector<UnicodeString>& args) {
        int32_t code = 1;
        RunExportCommand(args, code);
        return code;
    };
    modes.Publish = [](const std::vector<UnicodeString>& args) {
        int32_t code = 1;
        RunPublishMode(args, code);
        return code;
    };
    modes.Editor = &RunEditorMode;
    return modes;
}

}  // namespace

int main(int argc, char** argv)
{
    // No leak report at exit, so no live-object list either: it costs a lock per object.
    kov::NoLeakReport = true;
    // Debug lines belong in the log (-log, -filelog), not among the program's own messages.
    kov::DebugOutputProc = &kov::DebugOutputToLog;
    kov::SetLiveObjectList(false);
    std::vector<kov::UnicodeString> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(kov::UTF8ToUnicode(argv[i]));
    kov::InstallUncaughtExceptionExit();
    kov::qyCommandLine::SetProgramArguments(args);
    // SIGTERM and SIGINT end the editor as they end any program; SDL's handlers would turn
    // them into a quit event nothing acts on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    StartProgramModules(kov::SelectRunMode(kov::qyCommandLine::ParamStr(1)) ==
                        kov::TStudioRunMode::Editor);
    const int code = kov::RunStudio(args, StudioModes());
    kov::FinishModules();
    kov::qyCommandLine::FreeProgramArguments();
    return code;
}
