// Starts the modules as the editor does and opens the video output options dialog (HD) COUNT
// times one after the other over a hidden main form; for each it prints the microseconds from
// the call that opens the dialog (reading its preset files included) to the end of its first
// present to the window, then closes it. The video options benchmark runs it on the X server it
// runs under.
//   kov_video_options_once COUNT PRESETS_FOLDER [cpu]
// cpu: the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a PNG file, the
// screen under the first dialog is saved there (ImageMagick's import) before it closes.
#include "OncePaintWatch.h"
#include "DrawBackEnd.h"
#include "OncePictures.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "ObjectsStartup.h"
#include "ProjectStartup.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

TFormServicesAllocator GVoMakeForm = nullptr;
TFormServices* GVoDialog = nullptr;

const std::string GVoProgramFolder = "/tmp/kov_video_options_once_" + std::to_string(getpid());

// The program object over a scratch folder holding the English texts.
void VoStartProgram()
{
    const std::string& folder = GVoProgramFolder;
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

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    const UnicodeString presets = UTF8ToUnicode(argc > 2 ? argv[2] : KOV_DATA_FOLDER "/Presets");
    if (argc > 3 && std::string(argv[3]) == "cpu")
        DrawFormsWith3D = false;
    VoStartProgram();
    TFormServices* main = CreateFormServices(1, true);
    GVoMakeForm = DrawBackEnd().FormServices;
    // The drawing back end, whole, with the forms made recorded.
    TDrawBackEnd recording = DrawBackEnd();
    recording.FormServices = [](uint8_t kind, TColor32 color) {
        GVoDialog = GVoMakeForm(kind, color);
        return GVoDialog;
    };
    DrawBackEnd() = recording;
    auto settings = New<TIniFile>();
    auto project = New<TIniFile>();
    project->WriteString(u"Main", u"projectname", u"Project1");
    const UnicodeString folder = UTF8ToUnicode(GVoProgramFolder);
    const UnicodeString temp = ConcatPath(folder, u"show.kov");
    int status = 0;
    // The first present of the dialog's form is the one timed.
    once::PaintWatch.IsFilled = [] { return GVoDialog != nullptr; };
    once::PaintWatch.Close = [] { GVoDialog->Close(false); };
    for (int i = 0; i < count; ++i) {
        GVoDialog = nullptr;
        once::ArmPaintWatch();
        UnicodeString job;
        try {
            ShowEncoderOptions(main, kExportHD, temp, folder, presets, u"", u"Bench",
                               project.Get(), settings.Get(), nullptr, job);
        } catch (const EEncoderJob&) {
            status = 2;
            break;
        }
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
    DeleteFolder(UTF8ToUnicode(GVoProgramFolder));
    std::fflush(nullptr);
    _exit(status);
}
