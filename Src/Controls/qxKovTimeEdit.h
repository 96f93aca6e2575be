// qxKovTimeEdit - the entry field for durations and time positions: a framed edit with spin
// buttons showing "1:05.250", reading typed times and stepping the component under the caret.
//
// Values are milliseconds; a negative value is held as its magnitude and a sign. A typed text
// that does not read never changes the value: the previous text and caret come back. An
// emptied field keeps the value too, shown again at Enter or when the field loses the focus. The
// texts themselves are qxKovTimeText's. Main thread only; the parent owns the control.
#pragma once
#include "qxFrameEdit.h"
#include "qxKovTimeText.h"
#include <cstdint>

namespace kov {

class TFrameTimeEdit : public TFrameEdit {
public:
    explicit TFrameTimeEdit(TDrawFrame* frame);
    // Its own Click (a spin button: focuses the editor, steps by half a second), the
    // editor's changes, focus, keys and wheel.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;

    // The value in ms, negative when the sign is set.
    int64_t GetTime() const;
    // Shows ms (clamped to the range; without one a negative value becomes 0).
    void SetTime(int64_t ms);
    void SetTimeRecord(const TTimeRecord& rec, bool negative = false);
    // min < max makes a range; anything else clears it. The value is clamped when next set.
    void SetRange(int64_t min, int64_t max);
    TTimeRecord GetMaximumRecord() const { return MsToTimeRecord(Maximum); }
    // Steps the component under the caret up or down (the milliseconds by fractionStep, at
    // least 1) and selects it in the new text.
    void Step(bool up, int32_t fractionStep);
    // Shows the stored value again in its normal form ("90" typed becomes "1:30.000").
    void Reformat();
    // Shows nothing (an option with no value); the value stays until the next set or typing.
    void ClearText() { ShowText({}); }

    int32_t SpinButton = 0;  // the spin button last clicked: 1 down, 2 up
    // True while the change event of a step (spin button, arrow key, wheel) runs: the value is
    // one the user chose, not a text still being typed.
    bool Stepped = false;
    TTimeRecord Time;
    bool Negative = false;
    UnicodeString Shown;  // the text last shown or accepted
    struct {
        int32_t Caret = 0, Anchor = 0;
    } SavedCaret;
    int64_t Maximum = 0, Minimum = 0;  // a range only when Minimum < Maximum
    int32_t DisplayFlags = tdDefault;
    bool TrimMilliseconds = false;

private:
    void ShowText(const UnicodeString& text);
    void EditorChanged();
    int32_t Updating = 0;
    // The value last set or shown in its normal form: what an emptied field keeps.
    TTimeRecord Kept;
    bool KeptNegative = false;
};

// A new time edit on a child frame of parent, named name; the parent owns it.
TFrameTimeEdit* CreateTimeEdit(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
