// UnitWelcome2 - the welcome window.
#include "UnitWelcome2.h"
#include "KovLangTexts.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qyFileUtils.h"
#include "qxFormServices.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovFileAccessor2.h"
#include <cmath>

namespace kov {

void TKovWelcomeFrame::Dispose()
{
    if (StartEvent) {
        Free(StartEvent);  // the start never ran: cancelled
        StartEvent = nullptr;
    }
    if (Viewer) {
        Viewer->SetPaused(true);
        Viewer.Reset();
    }
    TFrameDialogForm::Dispose();
}

void TKovWelcomeFrame::PostedStart(void*, int32_t, TRefObject*)
{
    StartEvent = nullptr;  // the handle is gone once the call has run
    StartShow();
}

void TKovWelcomeFrame::StartShow()
{
    if (Viewer)
        return;
    if (ProjectFile.empty() || !FileExists(ProjectFile)) {
        if (TFormServices* s = FormServicesOf(this))
            s->Close(true);
        return;
    }
    TKovProgram* program = Program;
    TRef<TIniFile> doc;
    {
        // While the project is prepared it is the program's current project; the previous
        // name comes back whatever happens.
        UnicodeString saved;
        if (program) {
            saved = program->CurrentProjectFile;
            program->CurrentProjectFile = ProjectFile;
        }
        // Without the button themes' folder the converters have nothing to ask it for: its
        // absence must not leave the window without a show.
        const UnicodeString buttons = program && DirectoryExists(program->ButtonsFolder)
                                          ? program->ButtonsFolder
                                          : UnicodeString();
        try {
            bool isNewer = false, converted = false;
            doc = OpenProjectFile(ProjectFile, buttons,
                                  program ? program->Version + program->Release : u"12.04", false,
                                  isNewer, converted, false);
        } catch (const std::exception&) {
            doc.Reset();  // a damaged sample plays nothing; the window still closes as usual
        }
        if (program)
            program->CurrentProjectFile = saved;
    }
    if (doc) {
        Viewer = CreateShowViewer(GetClientPanel());
        Viewer->SetBoundsRect({Margin, Margin, Margin + ShowWidth, Margin + ShowHeight});
        Viewer->SetBackgroundColor(0xFFFFFF);
        TRef<TFileAccessor> files = CreateDiskFileAccessor();
        files->SetProjectFolder(ExtractFilePath(ProjectFile, false));
        Viewer->OpenShow(files.Get(), doc.Get(), 0);
        Viewer->SetPaused(false);
        Viewer->GetEvents()->Add(fcMouseEvent, this);
        Viewer->GetEvents()->Add(fcKeyEvent, this);
        Viewer->SetFocus();
    }
    if (TFormServices* s = FormServicesOf(this))
        s->OnCloseQuery = [this](TFormServices*) {
            if (Viewer)
                Viewer->SetPaused(true);
            return true;
        };
}

void TKovWelcomeFrame::CloseWelcome()
{
    if (Viewer)
        Viewer->SetPaused(true);
    if (TFormServices* s = FormServicesOf(this))
        s->Close(true);
}

void TKovWelcomeFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code == fcMouseEvent && Viewer && sender == Viewer.Get() && param) {
        const auto* m = static_cast<TMouseEx*>(param);
        if (m->Kind == fkDown && m->Button == fbLeft)
            CloseWelcome();
    } else if (code == fcClick) {
        CloseWelcome();
    } else if (code == fcKeyEvent && Viewer && sender == Viewer.Get() && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key->Kind == kdKeyDown &&
            (key->Key == vkReturn || key->Key == vkEscape || key->Key == vkSpace)) {
            key->Handled = true;
            CloseWelcome();
        }
    }
}

void TKovWelcomeFrame::BubbleKey(TKeyboardData& key)
{
    // Keys that reach the window itself (before the show took the focus) close it as well.
    if (!key.Handled && key.Kind == kdKeyDown &&
        (key.Key == vkReturn || key.Key == vkEscape || key.Key == vkSpace)) {
        key.Handled = true;
        CloseWelcome();
        return;
    }
    TFrameDialogForm::BubbleKey(key);
}

TKovWelcomeFrame* CreateWelcomeWindow(TFormServices* owner, const UnicodeString& projectFile)
{
    // A dialog window with a caption and a close button: a frameless popup never takes the
    // keyboard under a window manager, and while it is modal nothing else closes it.
    TFormServices* s = CreateFormServices(3, false);
    s->IsMainForm = false;  // closing it never ends the program
    s->SetCaption(GetLangTextNoAmp(u"Main menu", u"Help_StartupScr", u"Welcome Window"));
    TKovWelcomeFrame* w = nullptr;
    try {
        w = CreateDialogForm<TKovWelcomeFrame>(s->RootControl);
        w->GetClientPanel()->SetColor(0xFFFFFFFFu);
        w->ProjectFile = projectFile;
        w->ShowWidth = w->ScaleX(800);
        // 16:9, halves to even.
        w->ShowHeight = int32_t(std::nearbyint(double(w->ShowWidth) / 1.7777));
        w->Margin = w->ScaleX(7);
        if (Application)
            w->StartEvent = Application->PostCall(
                TCallMethod(w, &TKovWelcomeFrame::PostedStart), nullptr, 0, nullptr);
        w->SetClientSize(w->ShowWidth + 2 * w->Margin, w->ShowHeight + 2 * w->Margin);
    } catch (...) {
        Free(s);
        throw;
    }
    s->SetClientSize(w->Width(), w->Height());
    if (owner)
        s->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        s->CenterOnScreen();
    return w;
}

void ShowWelcomeWindow(TFormServices* owner)
{
    TKovProgram* program = GetKovProgram();
    TKovWelcomeFrame* w = CreateWelcomeWindow(owner, program->GetSampleProjectFile());
    w->Program = program;
    TFormServices* s = FormServicesOf(w);
    s->ShowModal(owner);
    Free(s);
}

}  // namespace kov
