// UnitMainFileScreen - the main window's full-screen file view: the browser's folder over the
// whole monitor that holds the window, run modally. Picked files become slides; when the view
// closes the browser moves to the folder the user ended in.
#include "UnitMain.h"
#include "kovFileViewScreen.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxControlsCommon.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFileTreeHelper.h"
#include "qxFormServices.h"
#include "qxStdFrameControls.h"
#include "qyFileUtils.h"
#include "qyScreen.h"

namespace kov {

namespace {

// The view's texts: the light table's, else the common ones.
UnicodeString LightTableText(const UnicodeString& key, const UnicodeString& def)
{
    const UnicodeString text = GetLangText(u"LightTable", key, def);
    return text == def ? GetLangText(u"Common", key, def) : text;
}

// The full bounds of the monitor holding most of the owner; the first monitor when none does.
TRect MonitorBoundsOf(TFormServices* owner)
{
    TScreen* screen = GetScreen();
    qyScreen::TMonitor* monitor =
        owner ? screen->MonitorOfRect(TFormServices::GetBoundsRect(owner)) : nullptr;
    if (!monitor)
        monitor = screen->GetMonitor(0);
    TRect r = qyScreen::TMonitor::GetBoundsRect(monitor);
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        const TSize size = screen->GetSize();
        r = {0, 0, size.Width, size.Height};
    }
    return r;
}

}  // namespace

void TMainFrame::RunFullScreenFileView()
{
    if (FileScreenForm || !FileBrowserPanel || !FileModel || !FormServices)
        return;
    TKovProgram* program = GetKovProgram();
    TFileScreenView* view = nullptr;
    // The view's own thumbnail pool; it outlives the form, which frees the view.
    auto pool = New<qxThreadImageLoader3::TImageTaskPoolEx>(
        [&view](int32_t, qxThreadImageLoader3::TResultList& results) {
            if (view && view->FileList)
                view->FileList->TakeResults(results);
        });
    TFormServices* services = CreateFormServices(5, false);
    struct TFreeServices {
        TMainFrame* Frame;
        TFormServices* S;
        ~TFreeServices()
        {
            Frame->FileScreenForm = nullptr;
            Free(S);
        }
    } guard{this, services};
    services->IsMainForm = false;
    FileScreenForm = services;
    view = HandToParent(new TFileScreenView(services->RootControl->CreateChildFrame(), pool.Get()),
                        u"FileScreenView");
    view->FillParent();
    view->OnTranslate = LightTableText;
    view->Shortcuts = [this](TKeyboardData& key) {
        TryShortcut(key);
        return key.Handled;
    };
    view->OnAddSlide = [this](TFileScreenView* v) {
        MirrorFileList(v->Model.Get());
        AddSelectedFiles();
        v->SetSlideCount(State.SlideCount);
    };
    view->OnClose = [services](TFileScreenView*) { services->Close(false); };
    view->FileList->OnRenameFailed = [this](const UnicodeString& error) { RenameRefused(error); };
    view->UpdateCaptions();
    view->CopyFrom(FileBrowserPanel);
    view->SetSlideCount(State.SlideCount);
    if (program) {
        view->FileList->SetZoom(program->ReadFloat(u":Main:sav_FileViewFullScrItemScale:80"));
        view->FileList->SetShowNames(program->ReadBool(u":Main:sav_FileViewFillScrShowCaptions:1"));
        view->ShowNamesCheck->SetChecked(view->FileList->GetShowNames());
    }
    services->SetCaption(FormServices->GetCaption());
    services->SetBoundsRect(MonitorBoundsOf(FormServices));
    if (FilePool)
        FilePool->SetPaused(true);
    view->FileList->SetFocus();
    Note("FullScreenFileView:open");
    services->ShowModal(FormServices);
    Note("FullScreenFileView:closed");
    if (FilePool)
        FilePool->SetPaused(false);
    if (program) {
        program->WriteFloat(u":Main:sav_FileViewFullScrItemScale:80", view->FileList->GetZoom());
        program->WriteBool(u":Main:sav_FileViewFillScrShowCaptions:1",
                           view->FileList->GetShowNames());
    }
    const UnicodeString folder = view->Model->GetFolder();
    if (!folder.empty() && folder != FileModel->GetFolder())
        FileBrowserPanel->NavigateTo(IncludeTrailingBackslash(folder));
    MirrorFileList();
}

}  // namespace kov
