// qxFrameInputBox - the modal box that asks for one line of text or one choice.
#include "qxFrameInputBox.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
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

constexpr int32_t kInputBoxMargin = 15;
constexpr int32_t kInputBoxComboWidth = 300;
constexpr int32_t kInputBoxEditWidth = 350;

std::vector<UnicodeString> SplitInputItems(const UnicodeString& items)
{
    std::vector<UnicodeString> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = items.find(u'|', start);
        out.push_back(items.substr(start, bar == UnicodeString::npos ? bar : bar - start));
        if (bar == UnicodeString::npos)
            return out;
        start = bar + 1;
    }
}

bool ParseInputIndex(const UnicodeString& t, int32_t& value)
{
    if (t.empty() || t.size() > 9)
        return false;
    int32_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    value = v;
    return true;
}

// The value rows of the box: an edit (its text), a drop-down button (the index of the shown
// item) and a check box ("1" checked, "0" not, "2" mixed), as the options lists store them.
TOptionsProp* CreateInputEditRow(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameEdit* edit = CreateFrameEdit(p->CreateChildFrame());
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* ed = static_cast<TFrameEdit*>(e);
        if (w)
            ed->SetText(nt);
        t = ed->GetText();
    };
    p->SetEditor(edit, nullptr);
    return p;
}

TOptionsProp* CreateInputComboRow(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    b->SetAutoHeight(0);
    TComboHelper* combo = AttachButtonCombo(nullptr, b, true);
    TFrameCaption* caption = b->GetCaption();
    caption->SetCentered(2);
    p->Accessor = [combo](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        TFrameCaption* c = static_cast<TFrameButton*>(e)->GetCaption();
        int32_t i = 0;
        if (w && ParseInputIndex(nt, i))
            c->SetText(i < int32_t(combo->Items.size()) ? combo->Items[size_t(i)] : u"");
        t.clear();
        for (size_t k = 0; k < combo->Items.size(); ++k)
            if (combo->Items[k] == c->GetText())
                t = IntToStr(int32_t(k));
    };
    p->SetEditor(b, caption);
    p->SetSize(p->Width(), b->Height());
    return p;
}

TOptionsProp* CreateInputCheckRow(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCheckBox* cb = FrameCheckBoxFactory(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* c = static_cast<TFrameCheckBox*>(e);
        if (w)
            c->SetState(nt == u"2" ? 1 : nt == u"1" ? 2 : 0);
        t = c->GetState() == 2 ? u"1" : c->GetState() == 1 ? u"2" : u"0";
    };
    p->SetEditor(cb, cb->GetCaption());
    return p;
}

}  // namespace

void TInputBoxFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code == fcChange && ValueRow && sender == ValueRow->GetEditor() &&
        !ValueRow->CaptionControl && !FSelecting) {
        if (Validation)
            Validation(ValidationData, this);
    } else if (code == fcResize && List && sender == List->Panel) {
        // The panel follows the list's width; its new width may wrap rows anew.
        if (!FRealigning) {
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
    TOptionsProp* row = List->AddLine()->AddProp(&CreateInputCheckRow, text);
    FitSize();
    return row;
}

void TInputBoxFrame::FitSize()
{
    if (!List || !ValueRow)
        return;
    const bool combo = ValueRow->CaptionControl != nullptr;
    const int32_t w = ScaleX(combo ? kInputBoxComboWidth : kInputBoxEditWidth);
    // The rows' heights depend on the width: give it first, then measure.
    SetClientSize(w, std::max(Height() - ButtonsPanel()->Height(), 1));
    FRealigning = true;
    const int32_t h = List->Realign();
    FRealigning = false;
    SetClientSize(w, h);
    if (TFormServices* s = FormServices ? FormServices : FormServicesOf(this))
        s->SetClientSize(Width(), Height());
}

bool TInputBoxFrame::Execute(TFormServices* owner, UnicodeString& text, bool centre)
{
    TFormServices* s = FormServices ? FormServices : FormServicesOf(this);
    KOV_ASSERT_MSG(s != nullptr, "an input box without form services");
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
            const std::vector<UnicodeString> choices = SplitInputItems(items);
            box->ValueRow = list->AddLine()->AddProp(&CreateInputComboRow);
            if (auto* b = dynamic_cast<TFrameButton*>(box->ValueRow->GetEditor())) {
                if (TComboHelper* combo = ComboHelperOf(b)) {
                    combo->AddItems(choices);
                    b->GetCaption()->SetText(choices.front());
                }
            }
        } else {
            box->ValueRow = list->AddLine()->AddProp(&CreateInputEditRow);
            auto* edit = static_cast<TFrameEdit*>(box->ValueRow->GetEditor());
            if (password)
                edit->Editor->SetPasswordChar(InputBoxPasswordChar);
            edit->GetEvents()->Add(fcChange, box);
            edit->Editor->SetFocus();
        }
        list->Panel->GetEvents()->Add(fcResize, box);
        TButtonsPanel* buttons = box->GetButtonsPanel();
        box->OkButton = buttons->AddButton(okText, u"", box);
        box->OkButton->SetDefault(true);
        box->CancelButton = buttons->AddButton(cancelText, u"", box);
        box->CancelButton->SetCancel(true);
        s->SetCaption(caption);
        box->FitSize();
        return box;
    } catch (...) {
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
    struct TFreeServices {
        TFormServices* S;
        ~TFreeServices() { Free(S); }
    } guard{s};
    return box->Execute(owner, text, true);
}

void InputBoxOkWhenNotEmpty(void* data, TInputBoxFrame* box)
{
    (void)data;
    TButtonsPanel* buttons = box ? box->ButtonsPanel() : nullptr;
    if (buttons && buttons->Count() > 0)
        buttons->GetButton(0)->SetEnabled(!box->GetText().empty());
}

}  // namespace kov
