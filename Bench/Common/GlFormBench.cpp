/*
 * Sets up an SDL application, a form on a hardware drawer and a root control of the form's size,
 * then shows and pumps them. Set-up stops at the first failure and leaves the reason in FError, so
 * Show and Pump, which use Form and App unchecked, need a null Error() first.
 */
#include "GlFormBench.h"
#include "Dev3DApp2.h"
#include "qxApplication.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov::bench {

TBenchRoot::TBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
{
    Styles = TRef<TControlStyles>::Share(styles);
}

TGlFormBench::TGlFormBench(int32_t width, int32_t height, bool unpaced)
{
    CreateApplication();
    App = dynamic_cast<TSDLApplication*>(Application);
    if (!App) {
        FError = "SDL video did not start";
        return;
    }
    Form = New<TDrawFrameForm>(true);
    TDevDrawer* drawer = Form->Surface() ? Form->Surface()->Drawer() : nullptr;
    if (!drawer || !drawer->IsHardware()) {
        FError = "no GL drawer (run on an X server with SDL_VIDEODRIVER=x11)";
        return;
    }
    // Keeps the system clock's time source and replaces only its wait with a no-op.
    if (auto* gl = dynamic_cast<TDev3DDrawer*>(drawer); unpaced && gl && gl->Screen())
        gl->Screen()->SetFrameClock(TFrameClock{SystemFrameClock().Now, [](uint32_t) {}});
    Form->SetBounds({0, 0, width, height});
    Styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    Form->Color = Styles->Store->DefFone;
    Root = New<TBenchRoot>(Form->RootFrame(), Styles.Get());
    Root->SetSize(width, height);
}

TGlFormBench::~TGlFormBench()
{
    // An early return from the constructor leaves Root null, hence the checks. The root goes
    // before the form whose frame it was built on.
    if (Root) {
        Root->FreeChildren();
        Root.Reset();
    }
    if (Form) {
        Form->Hide();
        Form.Reset();
    }
    Styles.Reset();
    if (Application)
        Free(Application);
}

bool TGlFormBench::Show()
{
    Form->SetVisible(true);
    // Waits at most 200 times 5 ms, about a second, plus the pumping. The null event pointer
    // leaves the event queued for Pump.
    for (int i = 0; i < 200 && !(Form->Visible && Form->RepaintCount > 0); ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
    }
    return Form->Visible;
}

void TGlFormBench::Pump()
{
    App->ProcessMessages(0, 0);
    Form->FrameTick();
}

void TGlFormBench::Shot(const char* envName)
{
    if (const char* shot = std::getenv(envName))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
}

}  // namespace kov::bench
