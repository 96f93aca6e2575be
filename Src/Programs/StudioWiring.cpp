// StudioWiring - the authoring program's seams (what each library it links asks of it,
// installed here in one place, in the order written), among them the dialogs that sit above
// the main window's library: the object editor for a transition's slide, the project and slide
// options, About, the small dialogs of the main window's commands and the quick styles.
#include "StudioWiring.h"
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "GuiStartup.h"
#include "ExportSeam.h"
#include "FileListSeam.h"
#include "GuiSeam.h"
#include "KovAboutFrame.h"
#include "KovChooseDisplayFrame.h"
#include "KovChooseEditorFrame.h"
#include "KovDialogsFrame.h"
#include "KovFileInfoFrame.h"
#include "KovFrameEncoderWindow.h"
#include "KovImportSettingsFrame.h"
#include "KovLangTexts.h"
#include "KovLanguageList.h"
#include "KovProject.h"
#include "KovStyleMigration.h"
#include "KovSynchActionsFrame.h"
#include "KovTextCommentMultiLine.h"
#include "KovVideoClips.h"
#include "KovViewPort.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "ProgramTypes.h"
#include "ProjectHostSeam.h"
#include "qxButtonGenerator.h"
#include "qxKovProjectHooks.h"
#include "ProjectDialogsSeam.h"
#include "qyLog.h"
#include "SDLApplication.h"
#include "SDLDesktops.h"
#include "ServicesSeam.h"
#include "ShadowGenerator2.h"
#include "ShellSeam.h"
#include "StudioSeam.h"
#include "ShowPictures.h"
#include "ShowSeam.h"
#include "StudioStartup.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"
#include "TransitionEditorSeam.h"
#include "UnitMain.h"
#include "UnitMainPublish.h"
#include "UnitMainServices.h"
#include "UnitMainSettings.h"
#include "UnitProjectOptions.h"
#include "UnitSlideOptions.h"
#include "kovEffectEditDlg.h"
#include "winFrameDialogs.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxStyleApply.h"
#include "winXPFileDialogs.h"
#include "qxTemplates.h"
#include "XdgMimeIcons.h"

namespace kov {

namespace {

// The object editor on slide of project, a window of its own over owner: true when closed
// with its changes kept. An empty caption keeps the editor's own.
bool EditSlideInOwnWindow(TKovProject* project, int32_t slide, const UnicodeString& caption,
                          TFormServices* owner)
{
    TKovObjectEditorFrame* frame = ShowObjectEditor(GetKovProgram(), true);
    TFormServices* form = FormServicesOf(frame);
    if (!caption.empty())
        frame->Editor->CaptionBase = caption;
    frame->SetSlide(project, slide);
    const bool ok = frame->Execute(owner, owner, kemModal);
    if (form)
        Free(form);
    return ok;
}

// The main window library's seam: the dialogs of the libraries above it and the quick styles.
TStudioSeam MainWindowSeam()
{
    TStudioSeam seam;
    // The project options dialog sits above the main window's library, which opens it here.
    seam.ProjectOptionsDialog = [](TFormServices* owner, TKovProject* project,
                                   TProjectOptionsRun& run) {
        TProjectOptionsDialogRun dialog;
        dialog.Dark = run.Dark;
        dialog.Files = run.Files;
        dialog.FocusItem = run.FocusItem;
        dialog.Preview = run.Preview;
        dialog.BrowseMedia = run.BrowseMedia;
        dialog.StatusRefresh = &RefreshMainWindowSlideCounters;
        if (run.Page == 1)  // the Music tab, asked for with files or an item to show
            ProjectOptionsLastTab = potMusic;
        RunProjectOptionsDialog(owner, project, dialog);
        run.Ok = dialog.Ok;
        run.BackToDefaults = dialog.ResetRequested;
    };
    seam.AboutBox = [](TFormServices* owner) { ShowAboutDialog(owner); };
    seam.FillWindowDialogs = [](TMainFrame* frame) {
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
            run.StatusRefresh = &RefreshMainWindowSlideCounters;
            // The dialog opens on the window's tab (the transition button asks for the
            // transition page) and leaves the tab it closed on for the next time.
            SlideOptionsLastTab = frame->SlideOptionsTab;
            RunSlideOptionsDialog(frame->FormServices, project, run);
            frame->SlideOptionsTab = SlideOptionsLastTab;
            return run.Ok;
        };
    };
    // The main window's quick styles come from the styles library, which it does not link.
    seam.FillQuickStyles = [](TMainFrameServices& services) {
        services.CaptureStyle = [](TKovProject* project, int32_t slide) -> TRef<TRefObject> {
            return CreateQuickStyle(project, slide);
        };
        services.ApplyStyle = [](TKovProject* project, TRefObject* style, bool, bool) {
            auto* t = dynamic_cast<TKovTemplate*>(style);
            return t && ApplyStyleToSelection(project, t);
        };
    };
    return seam;
}

}  // namespace

// A new user's language follows the system's locale, the first run's import asks in the
// shell's dialog, and the style store takes the old style and transition folders in. The
// library's own notices stay unshown: the windows show the error texts they are handed.
TProjectHostSeam StudioProjectHost()
{
    TProjectHostSeam project;
    TMainFrame::AnswerProjectQuestions(project);
    project.DetectUiLanguage = [] { return DefaultUILanguage(); };
    project.ImportSettingsDialog = [](const std::vector<UnicodeString>& candidates,
                                      std::function<void(const UnicodeString&)> completion) {
        ShowKovImportSettingsDialog(candidates, std::move(completion));
    };
    project.MigrateStylesAndTransitions = [](const UnicodeString& styles,
                                             const UnicodeString& effects,
                                             const UnicodeString& target) {
        return MigrateOldStyleIndex(styles, effects, target);
    };
    return project;
}

void InstallStudioSeams()
{
    // Lowest library first (docs/libraries.md).
    // Debug lines belong in the log (-log, -filelog), not among the program's own messages; the
    // file types the registry names no icon for get the desktop's icon theme's; the interface
    // texts are the language files' (the program object loads the user's language); the modes
    // with windows run SDL's event loop, the others the headless one.
    BaseSeam().Install({.DebugOutput = &DebugOutputToLog,
                        .FileTypeIcon = &XdgFileTypeIconLocation,
                        .Translate = &GetLangText,
                        .CreateApplication = &CreateSDLApplication});
    // Pictures: the decoders, textures, stand-ins and colour tables of the libraries above.
    ImagingSeam().Install(ShowProgramsImagingSeam());
    // The shell services as they are: a refused command line is told on the standard error,
    // processes start through the system.
    ServicesSeam().Install({});
    // The screen's news of changed monitors goes to the windows' desktop-change hooks.
    PlatformSeam().Install({.DisplaysChanged = &DesktopDisplaysChanged});
    // The transition catalogue reaches the file access through the project library: path
    // macros, resource folders, the project opener and the new custom-transition project.
    TransitionsSeam().Install({.ExpandPath = &ExpandEffectPathMacros,
                               .ImportResourceFolder = &ImportEffectFolder,
                               .OpenEffectSource = &OpenEffectSource,
                               .NewEffectSourceMain = &NewEffectSourceMain,
                               .PrepareEffectResources = &PrepareEffectResources});
    // The control library's file dialog requests run its own frame file dialog.
    ControlsSeam().Install({.FileDialogRunner = &RunFrameFileDialog});
    // The GUI core's file dialogs are the control library's; a swallowed exception is told on
    // the standard error, menus wait on the window queue.
    GuiSeam().Install({.OpenDialog = &NewFrameOpenDialog,
                       .SaveDialog = &NewFrameSaveDialog,
                       .FolderDialog = &NewFrameFolderDialog});
    // The project library: the main window answers its questions and shows its windows.
    ProjectHostSeam().Install(StudioProjectHost());
    // The export's "-encoder" mode runs its job in the studio's progress window.
    ExportSeam().Install({.EncoderWindow = &RunEncoderWindow});
    // Text gets the glyph-style presets from the project's preset store and reads "Shadow: "
    // names as the scene writes them.
    TextSeam().Install({.ReadGlyphStylePreset = &ReadGlyphStylePreset,
                        .ReadShadowName = &ReadTextShadowName});
    // Slide objects get their masks from the show, their button themes, shadows, clips and
    // the placeholder of a clip that cannot play from the scene.
    ObjectsSeam().Install({.CreateMaskObject = &CreateMaskObject,
                           .ReadButtonTheme = &ReadButtonTheme,
                           .DrawShadow = &DrawSlideObjectShadow,
                           .OpenVideoClip = &OpenSlideVideoClip,
                           .MissingVideoImage = &MissingSlideVideoImage});
    // A show is a screen saver when the program's own file is named "*.scr": the default.
    ShowSeam().Install({});
    // The transition dialog hands a transition's slide to the object editor, a window of its
    // own over the dialog.
    TransitionEditorSeam().Install({.EditSlide = [](TKovProject* project,
                                                    const UnicodeString& caption,
                                                    TFormServices* owner) {
        return EditSlideInOwnWindow(project, 0, caption, owner);
    }});
    // The shell's editor mode opens the studio's main window; the file list reads the system's
    // drives and folder roots.
    FileListSeam().Install({});
    ShellSeam().Install({.MainWindow = &CreateStudioMainWindow});
    // The custom dialogs page edits one of its dialogs the same way; the main window hears
    // when it closed. Files are browsed in the program's open dialog.
    ProjectDialogsSeam().Install({.EditCustomDialog = [](TKovProject* dialogs, int32_t slide,
                                                         TFormServices* owner) {
        EditSlideInOwnWindow(dialogs, slide, UnicodeString(), owner);
        MainWindowAfterEditorClosed();
    }});
    // The main window's library: the project options, About, its commands' dialogs and the
    // quick styles come from the libraries above it.
    StudioSeam().Install(MainWindowSeam());
}

void RemoveStudioSeams()
{
    StudioSeam().Remove();
    ProjectDialogsSeam().Remove();
    ShellSeam().Remove();
    FileListSeam().Remove();
    TransitionEditorSeam().Remove();
    ExportSeam().Remove();
    ProjectHostSeam().Remove();
    TransitionsSeam().Remove();
    ControlsSeam().Remove();
    ShowSeam().Remove();
    ObjectsSeam().Remove();
    TextSeam().Remove();
    GuiSeam().Remove();
    PlatformSeam().Remove();
    ServicesSeam().Remove();
    BaseSeam().Remove();
    ImagingSeam().Remove();
}

}  // namespace kov
