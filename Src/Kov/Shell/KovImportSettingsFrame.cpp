// KovImportSettingsFrame - the import settings dialog.
#include "KovImportSettingsFrame.h"
#include "KovLangTexts.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameComboBox.h"
#include "qxFrameCaption.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameControls.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

// The form of the dialog on screen, freed by a posted call once it closed (or at finish).
TFormServices* GImportSettingsForm = nullptr;
TKovImportSettingsFrame* GImportSettingsDialog = nullptr;

// The drop-down row: a button whose caption shows the chosen folder name.
TOptionsProp* CreateImportChoiceProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"ImportChoice");
    b->SetAutoWidth(0);  // as wide as the line
    p->SetEditor(b, nullptr);
    return p;
}

struct TImportFormCloser {
    // obj holds a reference of the services of its own; the form's goes here.
    static void FreeForm(void*, void*, int32_t, TRefObject* obj)
    {
        auto* services = static_cast<TFormServices*>(obj);
        if (GImportSettingsForm != services)
            return;  // freed at finish already
        GImportSettingsForm = nullptr;
        Free(services);
    }
};

}  // namespace

void TKovImportSettingsFrame::Dispose()
{
    if (GImportSettingsDialog == this) {
        // Its form is going.
        GImportSettingsDialog = nullptr;
        GImportSettingsForm = nullptr;
    }
    Candidates.clear();
    auto completion = std::move(Completion);
    Completion = nullptr;
    const UnicodeString chosen = Chosen;
    TFrameDialogForm::Dispose();
    if (completion)
        completion(chosen);
}

void TKovImportSettingsFrame::Build(const std::vector<UnicodeString>& candidates)
{
    Candidates = candidates;
    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    // The list fills the client panel less these margins.
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = component->MarginRight = ScaleX(15);
    component->MarginTop = component->MarginBottom = ScaleY(15);
    Options->SetFillOwner(true);
    // One column: the label and the folder names are wider than a narrow first column, and a
    // name cut short would hide which version is chosen.
    Options->GetFormat(0)->Clear();
    Options->GetFormat(0)->AddColumn(0);

    Options->AddLine(0)->AddProp(&CreateCaptionProp,
                                 GetLangText(u"ImportSettings", u"Label1", u"Import settings from:"));
    TOptionsProp* row = Options->AddLine(0)->AddProp(&CreateImportChoiceProp);
    Choice = static_cast<TFrameButton*>(row->GetEditor());
    ChoiceCombo = AttachButtonCombo(nullptr, Choice, true);
    for (const UnicodeString& path : Candidates)
        ChoiceCombo->Items.push_back(ExtractFileName(path));
    SetChoiceIndex(int32_t(Candidates.size()) - 1);
    Options->AddLine(0)->AddProp(&CreateSpacerProp);

    AddOkButton();
    AddCancelButton();
    const int32_t width = ScaleX(350);
    SetClientSize(width, ScaleY(30));
    const int32_t content = Options->Realign(0);
    SetClientSize(width, content + component->MarginTop + component->MarginBottom);
    AlignPanels();
}

int32_t TKovImportSettingsFrame::ChoiceIndex() const
{
    if (!Choice || !ChoiceCombo)
        return -1;
    const UnicodeString text = Choice->GetCaption()->GetText();
    // Names that differ by case only are different folders here: an exact match first.
    for (size_t i = 0; i < ChoiceCombo->Items.size(); ++i)
        if (ChoiceCombo->Items[i] == text)
            return int32_t(i);
    return ChoiceCombo->ItemIndexOf(Choice);
}

void TKovImportSettingsFrame::SetChoiceIndex(int32_t index)
{
    if (!Choice || !ChoiceCombo || index < 0 || index >= int32_t(ChoiceCombo->Items.size()))
        return;
    Choice->GetCaption()->SetText(ChoiceCombo->Items[size_t(index)]);
}

void TKovImportSettingsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (auto* b = dynamic_cast<TFrameButton*>(sender)) {
            if (b->GetName() == OkButtonName) {
                const int32_t i = ChoiceIndex();
                Chosen = i >= 0 && i < int32_t(Candidates.size()) ? Candidates[size_t(i)]
                                                                   : UnicodeString();
            } else if (b->GetName() == CancelButtonName) {
                Chosen.clear();
            }
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

TKovImportSettingsFrame* ShowKovImportSettingsDialog(const std::vector<UnicodeString>& candidates,
                                 std::function<void(const UnicodeString& chosen)> completion)
{
    TFormServices* s = CreateFormServices(2, false);
    // Shown before the main window: its closing must not end the program.
    s->IsMainForm = false;
    TKovImportSettingsFrame* dlg = nullptr;
    try {
        dlg = CreateDialogForm<TKovImportSettingsFrame>(s->RootControl);
        s->SetCaption(GetLangText(u"ImportSettings", u"Caption", u"Import settings"));
        dlg->Build(candidates);
    } catch (...) {
        Free(s);
        throw;
    }
    dlg->Completion = std::move(completion);
    s->SetClientSize(dlg->Width(), dlg->Height());
    s->CenterOnScreen();
    // A closed form hides; it is freed (and the completion heard) from the main loop.
    s->OnCloseQuery = [](TFormServices* sender) {
        if (GImportSettingsForm == sender && Application) {
            TRefObject::AddRef(sender);
            Application->PostCall(TCallMethod(nullptr, &TImportFormCloser::FreeForm), nullptr, 0,
                                  sender);
        }
        return true;
    };
    GImportSettingsForm = s;
    GImportSettingsDialog = dlg;
    s->Show();
    return dlg;
}

void FreeKovImportSettingsDialog()
{
    TFormServices* s = GImportSettingsForm;
    if (!s)
        return;
    GImportSettingsForm = nullptr;
    // The program is finishing: its start does not go on.
    if (GImportSettingsDialog)
        GImportSettingsDialog->Completion = nullptr;
    Free(s);
}

}  // namespace kov
