// qxKovFrameOptionsProps - the time row of option pages.
#include "qxKovFrameOptionsProps.h"
#include "qxKovTimeEdit.h"
#include "qxControlsCommon.h"
#include "qxStdFrameEdit.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

// Backs an options row with a time edit and exchanges its value as text in whole milliseconds.
// AccessValue applies a write first, parsed here, and then reads the field back, so the caller
// sees the clamped value. CreateTimeEditProp builds the row, then its field, and links the two.
bool ParseTimeEditValue(const UnicodeString& text, int64_t& value)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        i = 1;
    const size_t digits = text.size() - i;
    // 18 digits always fit into 64 bits; longer numbers are far beyond the limit anyway.
    if (digits == 0 || digits > 18)
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    // Clamping the magnitude before the sign is applied lets both directions share one limit.
    v = std::min(v, TimeEditValueLimit);
    value = negative ? -v : v;
    return true;
}

void TTimeEditOptionsProp::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                       bool write)
{
    if (!TimeEdit) {
        text.clear();
        return;
    }
    if (write) {
        int64_t ms = 0;
        // Clearing empties only the text and leaves the time, so writing "0" to an emptied field
        // at 0 still has to call SetTime.
        if (newText.empty())
            TimeEdit->ClearText();
        else if (ParseTimeEditValue(newText, ms) &&
                 (ms != TimeEdit->GetTime() || TimeEdit->GetText().empty()))
            TimeEdit->SetTime(ms);
    }
    text = TimeEdit->GetText().empty() ? UnicodeString() : Int64ToStr(TimeEdit->GetTime());
}

TOptionsProp* CreateTimeEditProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TTimeEditOptionsProp(frame), u"");
    TFrameTimeEdit* t = CreateTimeEdit(p, u"");
    // Both settings come before SetTime, which formats its text with them.
    t->DisplayFlags = tdSeconds | tdMilliseconds;
    t->TrimMilliseconds = true;
    t->SetTime(0);
    p->TimeEdit = t;
    p->SetEditor(t, nullptr);
    return p;
}

}  // namespace kov
