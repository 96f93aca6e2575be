// Starts the GUI modules as the programs do, shows a service form of 200 styled push buttons
// (a 20 x 10 grid with captions) and exits as soon as the form's first paint reached the
// window: the start-to-first-paint program of the form benchmark. "gl" draws through OpenGL,
// anything else on the CPU.
#include "OnceStart.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SDLForms.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace kov;
    once::StartGuiModules();
    CreateApplication();
    DrawFormsWith3D = argc > 1 && std::strcmp(argv[1], "gl") == 0;
    auto* s = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    s->SetBoundsRect({0, 0, 1000, 360});
    for (int i = 0; i < 200; ++i) {
        TFrameButton* b = FrameButtonFactory(s->RootControl->CreateChildFrame(), u"");
        const std::string caption = "Button " + std::to_string(i + 1);
        b->GetCaption()->SetText(UnicodeString(caption.begin(), caption.end()));
        b->SetBoundsRect({(i % 20) * 50, (i / 20) * 36, (i % 20) * 50 + 48, (i / 20) * 36 + 34});
    }
    s->Show();
    const bool painted = once::WaitForFirstPaint(s);
    std::fflush(nullptr);
    _exit(painted ? 0 : 1);  // the first paint is what was measured
}
