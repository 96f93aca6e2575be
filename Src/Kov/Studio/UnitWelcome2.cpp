// UnitWelcome2 - the welcome window.
#include "UnitWelcome2.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxDrawFrames.h"
#include "qxDrawFrameUtils.h"
#include "qxFormServices.h"
#include "qxKovLoader2.h"
#include "qxKovShowOpen.h"
#include "qyFileUtils.h"
#include "qxInputTypes.h"
#include <cmath>

namespace kov {

std::function<void(TKovWelcomeFrame*)> WelcomeStartedHook;

namespace {

constexpr uint32_t kWelcomeBackground = 0xFFFFFF;

struct TWelcomeStarter {
    static void Start(void*, void* data, int32_t, TRefObject*)
    {
        static_cast<TKovWelcomeFrame*>(data)->StartShow();
    }
};

}  // namespace

void TKovWelcomeFrame::Dispose()
{
    if (Viewer) {
        Viewer->SetPaused(true);
        Viewer.Reset();
    }
    TFrameDialogForm::Dispose();
}

void TKovWelcomeFrame::CloseWelcome()
{
    if (Viewer)
        Viewer->SetPaused(true);
    if (Services)
        Services->Close(true);
}

void TKovWelcomeFrame::StartShow()
{
    if (Started)
        return;
    Started = true;
    TKovProgram* program = GetKovProgram();
    const UnicodeString file = program->GetSampleProjectFile();
    TRef<TKovShowLocator> show;
    if (FileExists(file)) {
        // The project's macros name the sample's folder while it is prepared for playing.
        const UnicodeString saved = program->CurrentProjectFile;
        program->CurrentProjectFile = file;
        try {
            show = OpenProjectShow(file);
        } catch (...) {
            program->CurrentProjectFile = saved;
            throw;
        }
        program->CurrentProjectFile = saved;
    }
    if (!show || !show->Ini) {
        if (WelcomeStartedHook)
            WelcomeStartedHook(this);
        CloseWelcome();
        return;
    }
    Viewer = CreateShowViewer(GetClientPanel());
    Viewer->SetBoundsRect({Margin, Margin, Margin + ShowWidth, Margin + ShowHeight});
    Viewer->SetBackgroundColor(kWelcomeBackground);
    Viewer->OpenShow(show->Accessor.Get(), show->Ini.Get(), 0);
    Viewer->SetPaused(false);
    Viewer->GetEvents()->Add(fcMouseEvent, this);
    Viewer->GetEvents()->Add(fcKeyEvent, this);
    Viewer->SetFocus();
    if (WelcomeStartedHook)
        WelcomeStartedHook(this);
}

void TKovWelcomeFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    const bool fromViewer = Viewer && sender == Viewer.Get();
    if (code == fcMouseEvent && fromViewer && param) {
        const auto* m = static_cast<const TMouseEx*>(param);
        if (m->Kind == fkDown && m->Button == fbLeft)
            CloseWelcome();
    } else if (code == fcClick) {
        CloseWelcome();
    } else if (code == fcKeyEvent && fromViewer && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key->Kind == kdKeyDown &&
            (key->Key == vkReturn || key->Key == vkEscape || key->Key == vkSpace)) {
            CloseWelcome();
            key->Handled = true;
        }
    }
}

void ShowWelcomeWindow(TFormServices* owner)
{
    TFormServices* services = CreateFormServices(3, false);
    struct TFreeServices {
        TFormServices* S;
        ~TFreeServices() { Free(S); }
    } guard{services};
    services->IsMainForm = false;
    auto* frame = CreateDialogForm<TKovWelcomeFrame>(services->RootControl);
    frame->Services = services;
    frame->GetClientPanel()->SetColor(0xFF000000 | kWelcomeBackground);
    frame->ShowWidth = frame->ScaleX(800);
    frame->ShowHeight = int32_t(std::nearbyint(frame->ShowWidth / 1.7777));
    frame->Margin = frame->ScaleX(7);
    frame->SetClientSize(frame->ShowWidth + 2 * frame->Margin,
                         frame->ShowHeight + 2 * frame->Margin);
    frame->AlignPanels();
    services->SetCaption(GetKovProgram()->ProductTitle);
    services->SetClientSize(frame->Width(), frame->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    // The show starts from the loop once the window is up.
    Application->PostCall(TCallMethod(nullptr, &TWelcomeStarter::Start), frame, 0, nullptr);
    services->ShowModal(owner);
}

}  // namespace kov
