// Starts the modules as the editor does and opens the object editor in its own modal window on
// a slide of 50 boxes COUNT times one after the other over a hidden main form; for each it
// prints two figures in microseconds from the call that opens the window: to the end of its
// first present, and to the end of the first present after the slide was bound and the panes
// laid out (the window showing the slide, its tree, its properties and its timeline); then it
// closes the window. The object editor window benchmark runs it on the X server it runs under.
//   kov_object_editor_once COUNT [cpu]
// cpu: the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a PNG file, the
// screen under the first window is saved there (ImageMagick's import) before it closes.
#include "OncePaintWatch.h"
#include "OncePictures.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ObjectsStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "qxIni.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovSlideView3D.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qxStream.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

constexpr int32_t kEditorSlideObjects = 50;

TKovObjectEditorFrame* GOeFrame = nullptr;

// Whether the window has its slide bound and its panes laid out.
bool OeSlideShown()
{
    TKovObjectEditor* e = GOeFrame ? GOeFrame->Editor : nullptr;
    return e && GOeFrame->FormServices && e->Shown && e->SlideView && e->SlideView->GetSlide();
}

const std::string GOeProgramFolder = "/tmp/kov_object_editor_once_" + std::to_string(getpid());

// The program object over a scratch folder holding the English texts.
void OeStartProgram()
{
    const std::string& folder = GOeProgramFolder;
    const std::string config = folder + "/config";
    ForceDirectories(UTF8ToUnicode(folder));
    std::ofstream(folder + "/Settings.ini")
        << "[Params]\nConfigCommon=" << config << "/common\nConfig=" << config << "/user\n";
    std::error_code error;
    std::filesystem::create_symlink(KOV_DATA_FOLDER "/English.ini", folder + "/English.ini",
                                    error);
    ExeName = UTF8ToUnicode(folder + "/KovVantorStudio");
    GetKovProgram();
}

// A 1920 x 1080 project of one slide of 50 boxes in a grid of 10 columns, each keyed once.
std::string OeSlideText()
{
    std::string s = "[Main]\nopt_scr_width=1920\nopt_scr_height=1080\n"
                    "[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n"
                    "[Slide1]\nbstyle=1\nobject Container:Root\n";
    for (int32_t i = 0; i < kEditorSlideObjects; ++i) {
        const std::string k = std::to_string(i);
        s += "object Box" + k + ":Box\nGUID={" + k + "}\nTreeNode=3\nFitMode=None\nSize=" +
             std::to_string(40 + i % 30) + "," + std::to_string(30 + i % 20) + "\nColor1=" +
             std::to_string(i * 5 % 255) + ",120,200\nobject KeyPoint:KeyPoint\nTime=0\n"
             "grps=2\nPosition=" + std::to_string(i % 10 * 18 - 90) + "," +
             std::to_string(i / 10 * 36 - 80) + "\nend\nend\n";
    }
    return s + "end\n";
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(SceneModuleSteps());
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2 && std::string(argv[2]) == "cpu")
        DrawFormsWith3D = false;
    OeStartProgram();
    auto project = New<TKovProject>();
    {
        const std::string text = OeSlideText();
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        if (!project->Document()->LoadFromStream(stream.Get()))
            return 2;
    }
    auto* undo = new TKovUndo(project.Get());
    Free(project->SetUndo(undo));
    undo->SaveState();
    TFormServices* main = CreateFormServices(1, true);
    main->SetBoundsRect({0, 0, 1100, 760});
    int status = 0;
    once::PaintWatch.IsFilled = OeSlideShown;
    once::PaintWatch.Close = [] { GOeFrame->FormServices->Close(false); };
    for (int i = 0; i < count; ++i) {
        once::ArmPaintWatch();
        // What the main window does with the embedding switch off.
        GOeFrame = ShowObjectEditor(nullptr, true);
        TFormServices* own = GOeFrame->FormServices;
        own->SetBoundsRect({0, 0, 1100, 760});
        GOeFrame->SetSlide(project.Get(), 0);
        GOeFrame->Execute(main, main, kemModal);
        once::PaintWatch.Armed = false;
        GOeFrame->SetSlide(nullptr, -1);
        GOeFrame = nullptr;
        Free(own);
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
    Free(main);
    DeleteFolder(UTF8ToUnicode(GOeProgramFolder));
    std::fflush(nullptr);
    _exit(status);
}
