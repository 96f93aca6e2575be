// qxKovSlideTimelineShift - the slide timeline's shift dialog: an input box asking for a
// number of milliseconds, with a "Negative Shift" check box that mirrors the sign of the text.
// The marks follow the typed number while the box is open (a preview that changes no
// keyframe); Ok shifts the keyframes as one undo step, Cancel puts the marks back.
#include "qxKovSlideTimeline.h"

#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameInputBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameSpinEditHelper.h"
#include "qxKovSlideView3D.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <cstdint>

namespace kov {

bool IsNegativeText(const UnicodeString& text)
{
    for (char16_t c : text)
        if (c > 32)
            return c == u'-';
    return false;
}

UnicodeString ToggleNegativeText(const UnicodeString& text, bool negative)
{
    if (IsNegativeText(text) == negative)
        return text;
    size_t i = 0;
    while (i < text.size() && text[i] <= 32)
        ++i;
    UnicodeString t = text;
    if (negative)
        t.insert(i, 1, u'-');
    else
        t.erase(i, 1);
    return t;
}

int64_t ShiftTextValue(const UnicodeString& text, bool& valid)
{
    const UnicodeString t = Trim(text);
    valid = !t.empty();
    int64_t v = 0;
    for (size_t i = 0; i < t.size() && valid; ++i) {
        const char16_t c = t[i];
        if (c == u'-' && i == 0 && t.size() > 1)
            continue;
        valid = c >= u'0' && c <= u'9' && v < 100000000000LL;
        v = v * 10 + (c - u'0');
    }
    if (!valid)
        return 0;
    return t[0] == u'-' ? -v : v;
}

// Keeps the check box and the sign of the text in step and previews the typed shift.
class TNegHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        if (code != fcChange || Busy)
            return;
        Busy = true;
        if (sender == Edit->GetEditor()) {
            const UnicodeString text = Edit->GetText();
            CheckBox->SetBool(IsNegativeText(text));
            bool valid = false;
            const int64_t v = ShiftTextValue(text, valid);
            Timeline->ApplyShift(double(std::clamp<int64_t>(v, -1000000, 1000000)), false,
                                 SelectedOnly);
            if (TFormServices* s = FormServicesOf(Timeline))
                s->FlushUpdates();
        } else if (sender == CheckBox->GetEditor()) {
            const bool negative = CheckBox->GetText() == u"1";
            const UnicodeString text = Edit->GetText();
            if (IsNegativeText(text) != negative) {
                Busy = false;  // the edit's change previews the new sign
                Edit->SetText(ToggleNegativeText(text, negative));
                return;
            }
        }
        Busy = false;
    }

    TSlideTimeline* Timeline = nullptr;
    bool SelectedOnly = false;
    TOptionsProp* Edit = nullptr;
    TOptionsProp* CheckBox = nullptr;
    bool Busy = false;
};

bool TSlideTimeline::ShowShiftDialog(TFormServices* owner)
{
    CollectSelectedKeyFrames();
    TInputBoxFrame* box = CreateInputBox(
        GetLangText(u"objects", u"M_LabelShiftKeyframes", u"Move Marks"),
        GetLangText(u"objects", u"M_LabelShiftTime", u"Shift Time (ms):"), {}, {}, {}, false);
    TFormServices* services = box->FormServices;
    auto helper = TRef<TNegHelper>::Adopt(new TNegHelper);
    helper->Timeline = this;
    helper->SelectedOnly = SelectedCount > 0;
    helper->Edit = box->ValueRow;
    helper->CheckBox =
        box->AddCheckBox(GetLangText(u"objects", u"NegativeKFShift", u"Negative Shift"));
    if (auto* edit = dynamic_cast<TFrameEdit*>(box->ValueRow->GetEditor())) {
        TSpinEditHelper* spin = SpinEditHelperOf(edit);
        spin->SetNumberKind(0);
        spin->SetRange(-1000000, 1000000);
        spin->StepSize = 100;
    }
    box->ValueRow->GetEditor()->GetEvents()->Add(fcChange, helper.Get());
    helper->CheckBox->GetEditor()->GetEvents()->Add(fcChange, helper.Get());
    UnicodeString text = u"0";
    box->SetText(text);
    // The view must paint the preview while the box runs over the editor.
    const int32_t viewLock = SlideView ? SlideView->ResetUpdate() : 0;
    ShiftBox = box;
    const bool ok = box->Execute(owner, text, true);
    ShiftBox = nullptr;
    if (SlideView)
        SlideView->BeginUpdate(viewLock);
    helper->Dispose();  // no more previews from the box's teardown
    Free(services);
    return FinishShift(text, ok);
}

}  // namespace kov
