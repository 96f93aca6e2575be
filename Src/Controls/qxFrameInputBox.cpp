// qxFrameInputBox - the modal box that asks for one line of text or one choice.
#include "qxFrameInputBox.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxStdFrameEdit.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

namespace {

// Builds and runs a modal dialog whose rows live in an options list. CreateInputBox makes the form
// services, the box, its rows and its two buttons, and subscribes the box to their events. Execute
// loads the text, validates it and shows the box; HandleEvent turns edits into validation, a
// resized list panel into a new layout and button clicks into closing. A value row with a
// CaptionControl is the drop-down, one without is the edit, and the methods that touch the value
// branch on that.
constexpr int32_t kInputBoxMargin = 15;
constexpr int32_t kInputBoxComboWidth = 300;
constexpr int32_t kInputBoxEditWidth = 350;

}  // namespace

void TInputBoxFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    // Only the edit row gets here, as a drop-down row has its CaptionControl set. FSelecting masks
    // the change that SelectAll reports inside SetText.
    if (code == fcChange && ValueRow && sender == ValueRow->GetEditor() &&
        !ValueRow->CaptionControl && !FSelecting) {
        if (Validation)
            Validation(ValidationData, this);
    } else if (code == fcResize && List && sender == List->Panel) {
        // The panel follows the list's width; its new width may wrap rows anew.
        if (!FRealigning) {
            // Realign can resize the panel and so raise fcResize again; the flag stops that from
            // recursing.
            FRealigning = true;
            List->Realign();
            FRealigning = false;
        }
    } else if (code == fcClick && sender && (sender == OkButton || sender == CancelButton)) {
        TFormServices* s = FormServices ? FormServices : FormServicesOf(this);
        if (s)
            s->Close(sender == OkButton);
    }
}

UnicodeString TInputBoxFrame::GetText()
{
    if (!ValueRow)
        return {};
    if (auto* c = dynamic_cast<TFrameCaption*>(ValueRow->CaptionControl))
        return c->GetText();
    return ValueRow->GetText();
}

void TInputBoxFrame::SetText(const UnicodeString& text)
{
    if (!ValueRow)
        return;
    if (auto* c = dynamic_cast<TFrameCaption*>(ValueRow->CaptionControl)) {
        // Only the shown caption changes; the text is not compared with the items of the
        // drop-down.
        c->SetText(text);
        return;
    }
    ValueRow->SetText(text);
    // Selecting reports a change of the edit too; the value is what the validation checks,
    // and it was checked when the text was set.
    if (auto* edit = dynamic_cast<TFrameEdit*>(ValueRow->GetEditor()); edit && edit->Editor) {
        FSelecting = true;
        edit->Editor->SelectAll();
        FSelecting = false;
    }
}

TOptionsProp* TInputBoxFrame::AddCheckBox(const UnicodeString& text)
{
    if (!List)
        return nullptr;
    TOptionsProp* row = List->AddLine()->AddProp(&CreateCheckBoxProp, text);
    FitSize();
    return row;
}

void TInputBoxFrame::FitSize()
{
    if (!List || !ValueRow)
        return;
    const bool combo = ValueRow->CaptionControl != nullptr;
    // At a scale of 1.5 an edit box is 525 pixels wide and a drop-down box 450.
    const int32_t w = ScaleX(combo ? kInputBoxComboWidth : kInputBoxEditWidth);
    // The rows' heights depend on the width: give it first, then measure.
    SetClientSize(w, std::max(Height() - ButtonsPanel()->Height(), 1));
    FRealigning = true;
    const int32_t h = List->Realign();
    FRealigning = false;
    SetClientSize(w, h);
    // The window is sized last, from the form's full size with the buttons panel included.
    if (TFormServices* s = FormServices ? FormServices : FormServicesOf(this))
        s->SetClientSize(Width(), Height());
}

bool TInputBoxFrame::Execute(TFormServices* owner, UnicodeString& text, bool centre)
{
    TFormServices* s = FormServices ? FormServices : FormServicesOf(this);
    KOV_ASSERT_MSG(s != nullptr, "an input box without form services");
    // For an edit, both branches run the validation before the box is shown, so the Ok button
    // already fits the starting value.
    if (GetText() != text)
        SetText(text);  // an edit reports the change, which runs the validation
    else if (Validation)
        Validation(ValidationData, this);
    if (centre) {
        if (owner && owner->IsVisible())
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
    }
    const bool ok = s->ShowModal(owner);
    if (ok)
        text = GetText();
    return ok;
}

TInputBoxFrame* CreateInputBox(const UnicodeString& caption, const UnicodeString& prompt,
                               const UnicodeString& items, const UnicodeString& okCaption,
                               const UnicodeString& cancelCaption, bool password)
{
    const UnicodeString okText =
        okCaption.empty() ? GetTranslation(u"Common", u"BtnOk", u"Ok") : okCaption;
    const UnicodeString cancelText =
        cancelCaption.empty() ? GetTranslation(u"Common", u"BtnCancel", u"Cancel")
                              : cancelCaption;
    TFormServices* s = CreateFormServices(3, true);
    try {
        KOV_ASSERT_MSG(s->RootControl != nullptr, "form services without a root control");
        // A box shown before any other window must not end the program when it closes.
        s->IsMainForm = false;
        auto* box = CreateDialogForm<TInputBoxFrame>(s->RootControl);
        // The list fills the client panel, which stands above the buttons panel.
        box->List = CreateOptionsList(box->GetClientPanel());
        TFrameOptionsList* list = box->List;
        list->MarginLeft = list->MarginRight = box->ScaleX(kInputBoxMargin);
        list->MarginTop = list->MarginBottom = box->ScaleY(kInputBoxMargin);
        list->GetFormat(0)->Clear();  // every row spans the whole width
        list->AddLine()->AddProp(&CreateCaptionProp, prompt);
        if (!items.empty()) {
            // The drop-down row takes its "|"-separated items from its setup and shows the
            // first.
            box->ValueRow = list->AddLine()->AddProp(&CreateComboProp, items);
        } else {
            box->ValueRow = list->AddLine()->AddProp(&CreateEditProp);
            // The cast is unchecked, so CreateEditProp has to keep giving a TFrameEdit as its
            // editor.
            auto* edit = static_cast<TFrameEdit*>(box->ValueRow->GetEditor());
            // The password flag matters only here; with items given it has no effect.
            if (password)
                edit->Editor->SetPasswordChar(InputBoxPasswordChar);
            edit->GetEvents()->Add(fcChange, box);
            edit->Editor->SetFocus();
        }
        // The subscription is on the list's panel, not the list, since HandleEvent compares the
        // sender with List->Panel.
        list->Panel->GetEvents()->Add(fcResize, box);
        TButtonsPanel* buttons = box->GetButtonsPanel();
        // Ok has to be the first button added, because InputBoxOkWhenNotEmpty switches
        // GetButton(0).
        box->OkButton = buttons->AddButton(okText, u"", box);
        box->OkButton->SetDefault(true);
        box->CancelButton = buttons->AddButton(cancelText, u"", box);
        box->CancelButton->SetCancel(true);
        s->SetCaption(caption);
        // This comes after the rows and buttons exist, since it measures the rows and needs the
        // height of the buttons panel.
        box->FitSize();
        return box;
    } catch (...) {
        // The caller gets hold of the services only through the returned box, so on a failure
        // before that they must be freed here.
        Free(s);
        throw;
    }
}

bool InputQuery(TFormServices* owner, UnicodeString& text, const UnicodeString& items,
                const UnicodeString& prompt, const UnicodeString& caption,
                const UnicodeString& okCaption, const UnicodeString& cancelCaption,
                bool password)
{
    TInputBoxFrame* box = CreateInputBox(caption, prompt, items, okCaption, cancelCaption,
                                         password);
    TFormServices* s = box->FormServices ? box->FormServices : FormServicesOf(box);
    // The guard frees the services, and the box with them, on return and on an exception alike;
    // Execute has copied the value into text by then.
    const TFormServicesScope guard(s);
    return box->Execute(owner, text, true);
}

void InputBoxOkWhenNotEmpty(void* data, TInputBoxFrame* box)
{
    (void)data;
    TButtonsPanel* buttons = box ? box->ButtonsPanel() : nullptr;
    // A nil box or one without buttons is left alone. Blanks count as text: a single space enables
    // Ok.
    if (buttons && buttons->Count() > 0)
        buttons->GetButton(0)->SetEnabled(!box->GetText().empty());
}

}  // namespace kov
