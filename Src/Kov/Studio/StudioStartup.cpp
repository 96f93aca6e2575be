// StudioStartup - the main window library's start-up steps.
#include "StudioStartup.h"
#include "KovDocSlideKeys.h"
#include "ThemeEditorDialog.h"
#include "StylesDialog.h"
#include "qxIni.h"
#include "KovExportToImageFrame.h"
#include "KovFrameEncoder.h"
#include "KovFrameEncoderWindow.h"
#include "KovStudioStart.h"
#include "KovUpdate.h"
#include "ProgramTypes.h"
#include "StudioSeam.h"
#include "UnitMain.h"
#include "qxApplication.h"
#include "qxAssyncTaskManager.h"
#include "qxDiskUtils.h"
#include "qxUserFolders.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qyFileUtils.h"
#include <SDL2/SDL.h>
#include <algorithm>

namespace kov {

namespace {

// Smallest size of the main window before scaling; CreateStudioMainWindow passes both through the
// root's ScaleX and ScaleY.
constexpr int32_t kMinMainWidth = 600, kMinMainHeight = 500;

// The file browser's process-wide lists, task queue, drive manager and notifier go while the
// postman and the event lists they use are still there.
void FinishFileBrowserServices()
{
    FinishUserFoldersModule();
    FinishTaskManagerModule();
    FinishDiskUtilsModule();
}

// The middle field is null because the step has nothing to run at start-up, only a finisher.
constexpr TModuleStep kStudioSteps[] = {
    {"FileBrowserServices", nullptr, &FinishFileBrowserServices},
};

}  // namespace

// The span points into a constant array of static lifetime, so callers may keep it.
std::span<const TModuleStep> StudioModuleSteps() { return kStudioSteps; }

// Takes the first entry of kStudioSteps by position, so the file browser's step must stay first
// when others are added.
std::span<const TModuleStep> FileBrowserModuleSteps() { return {kStudioSteps, 1}; }

// Builds the form, puts a TMainFrame on its root, fills the frame's hooks and only then starts and
// shows it.
TQxForm* CreateStudioMainWindow()
{
    TKovProgram* program = GetKovProgram();
    // UpdateConfig is shared by the library: ShowCompanionInstallDialog, for one, takes its
    // download server from it, so it is read before any window exists.
    UpdateConfig = ReadUpdateConfig(IncludeTrailingBackslash(program->ProgramFolder) + u"Settings.ini");
    // Index 1 is the dark theme, 0 the other. The root gets it below before the frame is created
    // on it.
    CurrentThemeIndex = program->DarkAppearance ? 1 : 0;
    auto* services = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    services->IsMainForm = true;
    services->SetCaption(program->ProductTitle);
    // Without a form or root the frame and its hooks are skipped, yet Show still runs and the
    // returned ServiceForm may be null.
    if (services->ServiceForm && services->ServiceForm->RootControl) {
        TRootControl* root = services->ServiceForm->RootControl;
        root->ThemeIndex = CurrentThemeIndex;
        services->SetMinSize(root->ScaleX(kMinMainWidth), root->ScaleY(kMinMainHeight));
        auto* frame = new TMainFrame(root);
        Free(frame);  // the root holds it
        // The seam's functions are optional and run before the library sets its own hooks, so
        // ExportImages, ThemeEditor and StylesDialog below replace whatever the seam put there.
        const TStudioSeam& seam = StudioSeam().Get();
        if (seam.FillQuickStyles)
            seam.FillQuickStyles(frame->Hooks);
        if (seam.FillWindowDialogs)
            seam.FillWindowDialogs(frame);
        // The slides as image files: the library's own export dialog.
        frame->SlideHooks.ExportImages = [frame](int32_t range) {
            ShowExportImageDialog(frame->FormServices, frame->GetProject(), range,
                                  [frame](UnicodeString& folder) {
                                      return frame->ChooseExportFolder(folder);
                                  });
        };
        frame->Hooks.ThemeEditor = [](TIniSection* themes, const UnicodeString& key,
                                      TIniSection* settings) {
            return RunThemeDialog(themes, key, settings);
        };
        // This hook and ExportImages capture the frame as a plain pointer and hold no reference,
        // so they must not be called once the frame is gone.
        frame->Hooks.StylesDialog = [frame](TStylesDialogRequest& request, int32_t& result,
                                            UnicodeString& theme) {
            // Translates the frame's request into the dialog's own setup. StyleOptions is read
            // only when there is a first section; otherwise it keeps the setup's default. The
            // outcome goes back through result and theme.
            TStylesDialogSetup setup;
            setup.Files = request.Files;
            setup.Slides = request.Slides;
            setup.Settings = request.Settings;
            if (request.FirstSection)
                setup.StyleOptions =
                    ReadDoc(request.FirstSection, DocKey::StyleOptions);
            setup.EffectTime = request.NextTransitionTime;
            setup.ThemeSeed = request.ThemeSeed;
            setup.KeepDurations = request.KeepDurations;
            RunStylesDialog(frame->GetProject(), setup, result, theme);
        };
        frame->SetName(u"MainFrame");
        // Start comes last, so that the hooks are already in place for whatever it sets off.
        frame->Start(true, true);
    }
    services->Show();
    return services->ServiceForm;
}

}  // namespace kov
