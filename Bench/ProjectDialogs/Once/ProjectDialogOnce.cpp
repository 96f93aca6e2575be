// Starts the modules as the editor does and opens one of the project option dialogs COUNT times
// one after the other over a hidden main form; for each it prints the microseconds from the
// call that opens the dialog to the end of its first present to the window, then closes it.
// The project dialogs benchmark runs it on the X server it runs under.
//   kov_project_dialog_once DIALOG COUNT PRESETS_FILE [cpu]
// DIALOG: shadow (the drop-shadow dialog, its preset list read from PRESETS_FILE), navbar (the
// navigation-bar page over a project whose Sky style bar shows five buttons, drawn from the
// shipped schemes), font (the
// comment-font page over an empty project) or dialogs (the custom-dialogs page over a project
// of three dialogs) or options (the project options dialog, about a hundred rows over seven tabs,
// whose Music tab lists a soundtrack of 20 items; timed to its first tab's first frame). cpu:
// the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a
// PNG file, the screen under the first dialog is saved there (ImageMagick's import) before it
// closes, to see what is timed.
#include "KovDocShowKeys.h"
#include "OncePaintWatch.h"
#include "DrawBackEnd.h"
#include "OncePictures.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "ObjectsStartup.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "TransitionsStartup.h"
#include "KovDialogsFrame.h"
#include "KovNavBarFrame.h"
#include "KovProject.h"
#include "KovShadowFrame.h"
#include "KovTextFontFrame.h"
#include "UnitProjectOptions.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

TFormServicesAllocator GMakeForm = nullptr;
TFormServices* GDialog = nullptr;  // the form the dialog runs in

// The program object over a scratch program folder holding the English texts, whose settings
// put both data folders under it; its navigation-bar folder is the shipped schemes, so the
// navigation-bar page draws its bar.
const std::string GProgramFolder = "/tmp/kov_project_dialog_once_" + std::to_string(getpid());

void StartProgram()
{
    const std::string& folder = GProgramFolder;
    const std::string config = folder + "/config";
    ForceDirectories(UTF8ToUnicode(folder));
    std::ofstream(folder + "/Settings.ini")
        << "[Params]\nConfigCommon=" << config << "/common\nConfig=" << config << "/user\n";
    std::error_code error;
    std::filesystem::create_symlink(KOV_DATA_FOLDER "/English.ini", folder + "/English.ini",
                                    error);
    ExeName = UTF8ToUnicode(folder + "/KovVantorStudio");
    GetKovProgram()->NavBarFolder = UTF8ToUnicode(KOV_DATA_FOLDER "/Navigation");
}

// A project whose Sky style bar shows five of the seven buttons.
TRef<TKovProject> ProjectWithBar()
{
    auto project = New<TKovProject>();
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount,
                             {u"home", u"backward", u"forward", u"pause", u"print"});
    project->WriteString(u"::opt_nav_schema:", u"Sky style");
    return project;
}

// A project with three custom dialogs, as the custom-dialogs page finds them.
TRef<TKovProject> ProjectWithDialogs()
{
    auto project = New<TKovProject>();
    TIniFile* doc = project->Document();
    for (int n = 1; n <= 3; ++n) {
        const UnicodeString name = u"Dialog " + IntToStr(n);
        const UnicodeString s = u"dialog_" + IntToStr(n) + u"_";
        doc->WriteString(s, u"SlideID", name);
        doc->WriteString(s, u"DialogPause", u"1");
        doc->WriteString(u"Main", u"custom_dialog" + IntToStr(n), name);
    }
    doc->WriteString(u"Main", u"opt_customdialogscount", u"3");
    return project;
}

// A project whose soundtrack holds 20 items of a minute each.
TRef<TKovProject> ProjectWithPlaylist()
{
    auto project = New<TKovProject>();
    TIniObject* track = TIniObject::Create(project->GetMusicObject(), u"Track0", u"TMusicTrack");
    for (int n = 0; n < 20; ++n) {
        TIniObject* item = TIniObject::Create(track, u"Item" + IntToStr(n), u"TMusicItem");
        TIniList::WriteString(item, u"FileName", u"/nowhere/Song " + IntToStr(n + 1) + u".mp3");
        TIniList::WriteString(item, u"Duration", u"60000");
    }
    return project;
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    // The modules the pages' projects and the bar's drawing need, as the editor starts them.
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(TransitionsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(ControlLibModuleSteps());
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    CreateApplication();
    const std::string dialog = argc > 1 ? argv[1] : "shadow";
    const int count = argc > 2 ? std::atoi(argv[2]) : 10;
    StartProgram();
    if (argc > 3)
        ShadowOptionsFile = UTF8ToUnicode(argv[3]);
    if (argc > 4 && std::string(argv[4]) == "cpu")
        DrawFormsWith3D = false;
    TFormServices* main = CreateFormServices(1, true);
    GMakeForm = DrawBackEnd().FormServices;
    // The drawing back end, whole, with the forms made recorded.
    TDrawBackEnd recording = DrawBackEnd();
    recording.FormServices = [](uint8_t kind, TColor32 color) {
        GDialog = GMakeForm(kind, color);
        return GDialog;
    };
    DrawBackEnd() = recording;
    auto doc = New<TIniFile>();
    TIniList* section = doc->ForceSection(u"o");
    TIniList::WriteString(section, u"ShadowAngle", u"120");
    TIniList::WriteString(section, u"ShadowColor", u"30,30,30");
    // Each run opens the dialog over a project of its own, made before the clock starts.
    std::function<TRef<TKovProject>()> makeProject = [] { return New<TKovProject>(); };
    std::function<void(TKovProject*)> open;
    if (dialog == "shadow") {
        open = [&](TKovProject*) { ShowShadowDialog(main, TShadowKind::Object, section, nullptr); };
    } else if (dialog == "navbar") {
        makeProject = ProjectWithBar;
        open = [&](TKovProject* project) { ShowNavBarOptions(project, main); };
    } else if (dialog == "font") {
        open = [&](TKovProject* project) {
            bool allSlides = false;
            ShowCommentFontOptions(project, main, allSlides);
        };
    } else if (dialog == "dialogs") {
        makeProject = ProjectWithDialogs;
        open = [&](TKovProject* project) { ShowCustomDialogsOptions(project, main); };
    } else if (dialog == "options") {
        makeProject = ProjectWithPlaylist;
        open = [&](TKovProject* project) {
            TProjectOptionsDialogRun run;
            RunProjectOptionsDialog(main, project, run);
        };
    } else {
        std::fprintf(stderr, "unknown dialog: %s\n", dialog.c_str());
        _exit(2);
    }
    int status = 0;
    // The first present of the dialog's form is the one timed.
    once::PaintWatch.IsFilled = [] { return GDialog != nullptr; };
    once::PaintWatch.Close = [] { GDialog->Close(false); };
    for (int i = 0; i < count; ++i) {
        TRef<TKovProject> project = makeProject();
        GDialog = nullptr;
        once::ArmPaintWatch();
        open(project.Get());
        once::PaintWatch.Armed = false;
        if (!once::PaintWatch.Filled) {
            status = 1;
            break;
        }
        std::printf("%lld\n", once::PaintWatch.Micros(once::PaintWatch.FilledAt));
        std::fflush(stdout);
        while (Application->ProcessMessages(0, 0) > 0) {
        }
    }
    Free(main);
    DeleteFolder(UTF8ToUnicode(GProgramFolder));
    std::fflush(nullptr);
    _exit(status);
}
