// qxKovTimeEdit - the time entry field.
#include "qxKovTimeEdit.h"
#include "qxControlsCommon.h"
#include "qxStdFrameEdit.h"
#include <algorithm>

namespace kov {

namespace {

// Keeps a signed time and the text of an editor in step. Typing comes through HandleEvent to
// EditorChanged, which parses it but leaves an accepted text as typed; setting, stepping and
// reformatting write the normal form through ShowText. Time and Negative hold the value, Kept is
// what an emptied field falls back to, and Shown with SavedCaret is what replaces a text that does
// not read. Updating marks the control's own writes, so they are not parsed as typing.
constexpr int32_t kKeyStepMs = 100;   // arrows and wheel
constexpr int32_t kSpinStepMs = 500;  // the spin buttons

// Component numbers of a time text, left to right.
enum : int32_t { tcHours = 0, tcMinutes = 1, tcSeconds = 2, tcMilliseconds = 3 };

}  // namespace

TFrameTimeEdit::TFrameTimeEdit(TDrawFrame* frame) : TFrameEdit(frame)
{
    SetButtonKind(ebSpin);
    TEvents* ev = Editor->GetEvents();
    ev->Add(fcFocusChanged, this);
    ev->Add(fcBubbleKey, this);
    GetEvents()->Add(fcClick, this);
    SetTimeRecord(TTimeRecord{}, false);
}

int64_t TFrameTimeEdit::GetTime() const
{
    const int64_t ms = TimeRecordToMs(Time);
    return Negative ? -ms : ms;
}

void TFrameTimeEdit::SetTime(int64_t ms)
{
    SetTimeRecord(MsToTimeRecord(ms), ms < 0);
}

void TFrameTimeEdit::SetTimeRecord(const TTimeRecord& rec, bool negative)
{
    Time = rec;
    // Zero carries no sign, so a typed or stepped "-0" cannot leave a minus behind.
    Negative = negative && TimeRecordToMs(rec) != 0;
    const int64_t value = GetTime();
    // With a range of 0 to 60000, a value of 90000 is stored as 60000. Negative values are
    // possible only in a range that reaches below zero.
    if (Minimum < Maximum) {
        if (value > Maximum) {
            Time = MsToTimeRecord(Maximum);
            Negative = Maximum < 0;
        } else if (value < Minimum) {
            Time = MsToTimeRecord(Minimum);
            Negative = Minimum < 0;
        }
    } else if (Negative) {
        // Without a range a negative value becomes zero, not its magnitude; stepping down from 0
        // therefore stays at 0.
        Time = TTimeRecord{};
        Negative = false;
    }
    // Taken after the clamping, so what an emptied field brings back has been through the range as
    // well.
    Kept = Time;
    KeptNegative = Negative;
    ShowText(FormatTimeText(Time, Negative, DisplayFlags, TrimMilliseconds));
}

void TFrameTimeEdit::SetRange(int64_t min, int64_t max)
{
    if (min < max) {
        Minimum = min;
        Maximum = max;
    } else {
        // Two zeros fail the test Minimum < Maximum, which is how "no range" is stored.
        Minimum = 0;
        Maximum = 0;
    }
}

void TFrameTimeEdit::ShowText(const UnicodeString& text)
{
    Shown = text;
    // While this is above zero, HandleEvent does not pass the editor's change to EditorChanged.
    // Being a counter, it also survives nested calls.
    ++Updating;
    if (Editor->GetText() != text)
        Editor->SetText(text);
    --Updating;
    SavedCaret.Caret = Editor->Caret;
    SavedCaret.Anchor = Editor->Anchor;
}

void TFrameTimeEdit::Reformat()
{
    // A typed value becomes the kept one here and not while typing: deleting "12" passes through
    // "1", which must not replace the value to be restored.
    Kept = Time;
    KeptNegative = Negative;
    const UnicodeString text = FormatTimeText(Time, Negative, DisplayFlags, TrimMilliseconds);
    // The comparison is with the editor and not with Shown, so a field the user emptied is filled
    // again.
    if (text != Editor->GetText())
        ShowText(text);
}

void TFrameTimeEdit::EditorChanged()
{
    const UnicodeString text = Editor->GetText();
    if (text.empty()) {
        // An emptied field is no time: the value the field held before the typing (the texts
        // on the way to empty read as times) stays, and comes back at Enter or when the field
        // loses the focus; meanwhile the user types a new one.
        Time = Kept;
        Negative = KeptNegative;
        Shown = text;
    } else if (text != Shown) {
        TTimeRecord rec;
        bool negative = false;
        if (ParseTimeText(text, rec, negative) != 0) {
            // The value stays; so do the text and caret the user had before.
            const auto saved = SavedCaret;
            // ShowText overwrites SavedCaret with the editor's present caret, hence the copy taken
            // before it.
            ShowText(Shown);
            Editor->Select(saved.Caret, saved.Anchor);
        } else {
            Time = rec;
            Negative = negative && TimeRecordToMs(rec) != 0;
            Shown = text;
        }
    }
    // The caret after an accepted change is the one a later unreadable text returns to.
    SavedCaret.Caret = Editor->Caret;
    SavedCaret.Anchor = Editor->Anchor;
}

// Picks the component from the caret, adds the step to the whole value and selects the same
// component again, so repeated steps keep hitting it. In "1:05.250" with the caret after the 1,
// one colon lies before the point, which means minutes: 65250 stepped up becomes 125250.
void TFrameTimeEdit::Step(bool up, int32_t fractionStep)
{
    const UnicodeString& text = Editor->GetText();
    const int32_t len = int32_t(text.size());
    int32_t caret = std::clamp(Editor->Caret, 0, len);
    // A caret just behind a separator counts for the component before it: in "1:05.250" position 2
    // steps the minutes and position 5 the seconds.
    if (!Editor->ReadOnly && caret >= 2 &&
        (text[size_t(caret - 1)] == u':' || text[size_t(caret - 1)] == u'.'))
        --caret;
    const size_t pointAt = text.find(u'.');
    const int32_t point = pointAt == UnicodeString::npos ? len : int32_t(pointAt);
    int32_t component;
    if (caret > point) {
        component = tcMilliseconds;
    } else {
        const auto colons = std::count(text.begin() + caret, text.begin() + point, u':');
        // The lower bound keeps a text with extra colons within the step table.
        component = std::max<int32_t>(tcHours, tcSeconds - int32_t(colons));
    }
    static constexpr int64_t kStepOf[3] = {3600000, 60000, 1000};
    const int64_t step = component == tcMilliseconds ? std::max(fractionStep, 1)
                                                     : kStepOf[component];
    static constexpr int32_t kShownFrom[4] = {tdHours | tdMinutes | tdSeconds | tdMilliseconds,
                                              tdMinutes | tdSeconds | tdMilliseconds,
                                              tdSeconds | tdMilliseconds, tdMilliseconds};
    const int32_t flags = DisplayFlags;
    // Widened for this one formatting, so the stepped component is asked for in the new text even
    // when the field normally omits it.
    DisplayFlags |= kShownFrom[component];
    // Stepping the total makes components carry: 59 seconds plus one second moves on to the next
    // minute.
    SetTime(GetTime() + (up ? step : -step));
    DisplayFlags = flags;

    // Select the stepped component in the new text.
    const UnicodeString& now = Editor->GetText();
    const int32_t n = int32_t(now.size());
    const size_t nowPoint = now.find(u'.');
    const int32_t end = nowPoint == UnicodeString::npos ? n : int32_t(nowPoint);
    int32_t from = 0, to = 0;
    if (component == tcMilliseconds) {
        // Without a point, end is already the text length, and the bound gives an empty selection
        // there.
        from = std::min(end + 1, n);
        to = n;
    } else {
        // Groups before the point, counted from the right: seconds, minutes, hours.
        int32_t groupEnd = end, group = tcSeconds;
        int32_t groupStart = end;
        // Walks the groups from the right until the component is reached, or stops at the leftmost
        // one. For minutes in "1:05.250" it passes the seconds at 2 to 4 and ends with 0 to 1.
        while (true) {
            groupStart = groupEnd;
            while (groupStart > 0 && now[size_t(groupStart - 1)] != u':')
                --groupStart;
            if (group == component || groupStart == 0)
                break;
            groupEnd = groupStart - 1;
            --group;
        }
        from = groupStart;
        to = groupEnd;
        // A leading minus belongs to the value, not to the component, and stays outside the
        // selection.
        if (from < to && now[size_t(from)] == u'-')
            ++from;
    }
    Editor->Select(to, from);
    SavedCaret.Caret = Editor->Caret;
    SavedCaret.Anchor = Editor->Anchor;
    // Clears the flag when Step is left, also through an exception from a change handler.
    struct TStepping {
        bool& Flag;
        ~TStepping() { Flag = false; }
    } stepping{Stepped};
    Stepped = true;
    Change(nullptr);
}

void TFrameTimeEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == this && code == fcClick) {
        // A spin button (held ones repeat through the same event): focus the editor first.
        SpinButton = PressedPart == 1 || PressedPart == 2 ? PressedPart : HotPart;
        if (SpinButton == 1 || SpinButton == 2) {
            Editor->SetFocus();
            Step(SpinButton == 2, kSpinStepMs);
        }
        return;
    }
    if (sender == Editor) {
        switch (code) {
        case fcChange:
            if (Updating == 0)
                EditorChanged();
            break;  // the edit passes the change on
        case fcFocusChanged:
            Reformat();
            return;
        case fcBubbleKey: {
            auto* key = static_cast<TKeyboardData*>(param);
            if (key == nullptr || key->Handled || key->Kind != kdKeyDown)
                return;
            if (key->Key == vkUp || key->Key == vkDown) {
                Step(key->Key == vkUp, kKeyStepMs);
                key->Handled = true;
            } else if (key->Key == vkReturn) {
                Reformat();
            }
            return;
        }
        case fcMouseEvent: {
            auto* m = static_cast<TMouseEx*>(param);
            // Over an editor without the focus the wheel leaves the value alone and goes on to the
            // base class.
            if (m != nullptr && m->Kind == fkWheel && m->WheelData.Delta != 0 &&
                Editor->Focused())
                Step(m->WheelData.Delta > 0, kKeyStepMs);
            break;
        }
        default:
            break;
        }
    }
    TFrameEdit::HandleEvent(sender, code, param);
}

void TFrameTimeEdit::MouseEvent(TMouseEx& mouse)
{
    // Handles wheel events delivered to the control itself, under the same focus condition as
    // those of the inner editor.
    if (mouse.Kind == fkWheel && mouse.WheelData.Delta != 0 && Editor->Focused()) {
        Step(mouse.WheelData.Delta > 0, kKeyStepMs);
        return;
    }
    TFrameEdit::MouseEvent(mouse);
}

TFrameTimeEdit* CreateTimeEdit(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameTimeEdit(parent->CreateChildFrame()), name);
}

}  // namespace kov
