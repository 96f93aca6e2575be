// UnitMainObjectEditor - opening the objects editor inside the main form for the current
// slide: the main window's content steps aside (hidden, its actions disabled, its slide view
// holding its changes) until the form's close query gives it back.
//
// Until the objects editor's own unit provides one, the editor is a stand-in panel saying that
// it is not available; closing it (the form's close button) brings the window back.
#include "UnitMain.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "qxCommFrameControls.h"
#include "qxFormServices.h"
#include "qxSlidePanel.h"
#include "qxApplication.h"

namespace kov {

namespace {

// The stand-in editor: a panel over the form's content.
class TStubObjectEditor : public TEmbeddedEditor {
public:
    TFramePanel* Panel = nullptr;  // the owner's child: the form's tree holds it
};

// One stand-in panel per window, made on first use and hidden while no editor is open.
TFramePanel* StubPanel(TFrameControl* owner)
{
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        if (auto* panel = dynamic_cast<TFramePanel*>(owner->GetChild(i));
            panel && panel->GetName() == u"ObjectEditorStandIn")
            return panel;
    TFramePanel* panel = CreateFramePanel(owner->CreateChildFrame(), u"ObjectEditorStandIn");
    panel->SetColor(0xFF303840);
    TFontParams font;
    panel->GetFont(font);
    font.Size = 14;
    font.Colors.Color = MakeColor3(255, 255, 255);
    panel->SetFont(font);
    panel->SetCaption(GetLangText(u"MainForm", u"ObjectEditorNotAvailable",
                                  u"The objects editor is not available in this version. "
                                  u"Close the window to return to the slides."));
    return panel;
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
    TEmbeddedEditor* editor = nullptr;
    if (Hooks.CreateObjectEditor) {
        editor = Hooks.CreateObjectEditor(this);
    } else if (Owner) {
        auto* stub = new TStubObjectEditor();
        stub->Panel = StubPanel(Owner);
        stub->Panel->SetBoundsRect(TRect{0, 0, Owner->Width(), Owner->Height()});
        stub->Panel->SetVisible(true);
        TFramePanel* panel = stub->Panel;
        stub->OnClose = [panel] { panel->SetVisible(false); };
        editor = stub;
    }
    if (editor) {
        // The window comes back whatever closes the editor.
        auto closeEditor = std::move(editor->OnClose);
        editor->OnClose = [this, closeEditor, view] {
            if (closeEditor)
                closeEditor();
            SetVisible(true);
            SetFillOwner(true);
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
