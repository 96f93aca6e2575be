// UnitMainObjectEditor - opening the objects editor inside the main form for the current
// slide: the main window's content steps aside (hidden, its actions disabled, its slide view
// holding its changes) until the form's close query gives it back. With the embedding switch
// off the editor runs in a modal window of its own instead.
#include "UnitMain.h"
#include "UnitMainToolbars.h"
#include "KovProject.h"
#include "KovVideoTimesFrame.h"
#include "ProgramTypes.h"
#include "qxFileExts.h"
#include "qxKovObjectProps.h"
#include "qxApplication.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxSlidePanel.h"
#include "qxFrameControlStyles.h"
#include "qxFrameToolBar.h"
#include "qxImage.h"
#include "qxToolBarStore.h"
#include <algorithm>

namespace kov {

namespace {

// The object editor embedded in the window: its host frame fills the form while it runs.
class TObjectEditorHost : public TEmbeddedEditor {
public:
    TKovObjectEditorFrame* Frame = nullptr;  // the form's tree holds it
    bool ForcedClose = false;  // closed by the editor itself: the stored answer stays
};

// What the editor asks of its host: outside editors, the items of its project tool bar, the
// keys of the window's file actions, file information and the clip times dialog (the key
// colour stays the editor's own).
void BindEditorToMain(TMainFrame* main, TKovObjectEditor* editor)
{
    editor->EditFileCallback = [main](const UnicodeString& file) {
        main->OpenInExternalEditor(file);
    };
    editor->ToolbarCommandCallback = [main](TFrameControl* item, const UnicodeString& id) {
        main->ExecuteToolbarItem(item, id);
    };
    editor->MainActions = main->SaveList;
    // The project tool bar's icons are the window's own, in its dark or light look.
    if (editor->ToolbarStore) {
        const TControlStyles* styles = main->GetStyles();
        const bool dark = styles && styles->IsDark();
        editor->ToolbarStore->SetIconLoader([dark](const UnicodeString& name, int32_t size) {
            return ResolveButtonImage(name, size, dark);
        });
    }
    ApplyToolbarItemTexts(editor->ToolbarStore.Get());
    if (editor->ProjectToolbar)
        editor->ProjectToolbar->Realign();
    editor->OnFileInfo = [main](const UnicodeString& file, bool video) {
        // Sounds and other files have no information page of their own here.
        if (!video && !IsImageFile(file))
            return;
        if (main->SlideHooks.FileInfo)
            main->SlideHooks.FileInfo(file, video ? 1 : 0);
        else
            main->NotAvailable("FileInfo");
    };
    editor->OnMediaDialog = [editor](int32_t id, TKovObjectProps* object) {
        if (id != 52)
            return editor->KeyColourDialog(object);
        if (!object || !object->Node || !editor->Project)
            return false;
        return ShowVideoTimesForObject(
            FormServicesOf(editor), object->Node, editor->Project,
            [editor, object](TRefObject*) {
                TKovObjectProps* const edited[] = {object};
                editor->ShowEditedObjects(edited);
            },
            nullptr);
    };
}

// The editor on the current slide: embedded in the window's form, or, with the switch off, in
// a modal window of its own (then nothing stays embedded: nil).
TEmbeddedEditor* CreateProjectObjectEditor(TMainFrame* main)
{
    TKovProject* project = main->GetProject();
    TFormServices* form = main->FormServices;
    if (!project || !form)
        return nullptr;
    TOptionsStore* settings = GetKovProgram();
    const int32_t index = project->Slides->GetCurrentIndex();
    if (!ObjectEditorEmbedded) {
        TKovObjectEditorFrame* frame = ShowObjectEditor(settings, true);
        BindEditorToMain(main, frame->Editor);
        TFormServices* own = frame->FormServices;
        frame->SetSlide(project, index);
        frame->Execute(form, form, kemModal);
        Free(own);
        return nullptr;
    }
    // The window's own caption leads; the slide follows after a dash.
    const UnicodeString caption = form->GetCaption();
    auto* host = new TObjectEditorHost();
    TKovObjectEditorFrame* frame = CreateObjectEditorFrame(form, settings, true, false);
    host->Frame = frame;
    BindEditorToMain(main, frame->Editor);
    frame->Editor->CaptionBase = caption;
    frame->Editor->CaptionPrefix = u" - ";
    frame->Editor->CaptionSuffix = UnicodeString();
    frame->SetSlide(project, index);
    frame->Execute(form, form, kemEmbeddedStart);
    host->CloseChoice = frame->CloseWindowMode;
    // The close button and a slide that went close the editor only, never the program.
    frame->Editor->OnCloseRequest = [main, host](int32_t) {
        host->CloseChoice = 1;
        host->ForcedClose = true;
        if (main->FormServices)
            main->FormServices->Close(false);
    };
    host->OnClose = [host, frame] {
        if (!host->ForcedClose)
            frame->CloseWindowMode = uint8_t(std::clamp(host->CloseChoice, 0, 2));
        frame->Execute(nullptr, nullptr, kemEmbeddedFinish);
        frame->SetSlide(nullptr, -1);
        Free(frame);
        host->Frame = nullptr;
    };
    frame->SetVisible(true);
    return host;
}

// Draws what the close left pending once the close query has returned: the menu bar's entries
// change last, after the form's own drawing pass.
class TPostedRepaint : public TRefObject {
public:
    void Run(void*, int32_t, TRefObject*)
    {
        if (TMainFrame* frame = CurrentMainFrame())
            if (frame->FormServices)
                frame->FormServices->FlushUpdates();
    }
};

}  // namespace

void TMainFrame::OpenObjectEditor()
{
    Note("ObjectEditorRequest");
    if (!FProject || FProject->Slides->GetCount() < 1 ||
        FProject->Slides->GetCurrentIndex() < 0 || ObjectEditor || EditorOpen)
        return;
    if (RunWhenPreviewIdle([this] { OpenObjectEditor(); }, false))
        return;
    if (Owner)
        Owner->SetActiveControl(nullptr);
    EditorOpen = 1;
    TKovSlideView* view = SlidePanel ? SlidePanel->SlideView : nullptr;
    if (view)
        view->BeginChanges();
    // The bar stays, its entries disabled: the editor brings its own commands.
    SetActionsDisabled(true, false);
    Note("EditorOpening");
    if (!Hooks.CreateObjectEditor)
        Hooks.CreateObjectEditor = &CreateProjectObjectEditor;
    TEmbeddedEditor* editor = Hooks.CreateObjectEditor(this);
    if (editor) {
        // The window comes back whatever closes the editor.
        auto closeEditor = std::move(editor->OnClose);
        editor->OnClose = [this, closeEditor, view] {
            if (closeEditor)
                closeEditor();
            SetVisible(true);
            SetFillOwner(true);
            // The keys come back with the window: the editor held the form's key chain, which
            // leads through this window again (to the control that had the focus before).
            if (Owner)
                Owner->SetActiveControl(this);
            EditorOpen = 0;
            if (view)
                view->EndChanges();
            if (Application) {
                auto* repaint = new TPostedRepaint();
                Application->PostCall(TCallMethod(repaint, &TPostedRepaint::Run), nullptr, 0,
                                      repaint);
            }
        };
        if (FormServices) {
            editor->SavedCaption = FormServices->GetCaption();
            FormServices->SetCaption(editor->SavedCaption + u" - ");
        }
        ObjectEditor = editor;
        SetFillOwner(false);
        SetVisible(false);
        Note("EditorOpen");
    }
    if (!ObjectEditor) {
        // Nothing took the form: the window comes straight back.
        SetVisible(true);
        SetFillOwner(true);
        EditorOpen = 0;
        if (view)
            view->EndChanges();
        State.ActionsDisabled = false;
        State.HideMenus = false;
        RebuildMenuBar();
    }
}

}  // namespace kov
