// Starts the modules as the editor does and opens the colour dialog COUNT times one after the
// other over a hidden main form; for each it prints the microseconds from the call that opens
// the dialog to the end of its first present to the window, then closes it. The colour dialog
// benchmark runs it on the X server it runs under.
//   kov_color_dialog_once COUNT [cpu]   (cpu: forms draw on the CPU surface, not the GL drawer)
// With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first dialog is saved there
// (ImageMagick's import) before it closes.
#include "OncePaintWatch.h"
#include "DrawBackEnd.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameColorHelper.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

TFormServicesAllocator GMakeForm = nullptr;
TFormServices* GDialog = nullptr;  // the form the dialog runs in

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2 && std::string(argv[2]) == "cpu")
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
    int status = 0;
    // The first present of the dialog's form is the one timed.
    once::PaintWatch.IsFilled = [] { return GDialog != nullptr; };
    once::PaintWatch.Close = [] { GDialog->Close(false); };
    for (int i = 0; i < count; ++i) {
        GDialog = nullptr;
        once::ArmPaintWatch();
        TColor32 colour = 0xFF3366CCu;
        ExecuteColorDialog(main, colour, false, nullptr);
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
    std::fflush(nullptr);
    _exit(status);
}
