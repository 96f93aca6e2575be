// qxFrameSpinEditHelper - turns a framed edit into an integer or decimal field with spin
// buttons, a step, a range, a number of decimals and a decimal separator; the text is formatted
// when the field is left or Enter is pressed.
//
// The helper is one of the edit's tags (one per edit, found again by class) and listens to the
// edit's and its editor's events. Unreadable text never raises: the helper falls back to Value.
// Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxSpinNumberText.h"
#include <cstdint>

namespace kov {

class TFrameEdit;

class TSpinEditHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetRange(double min, double max);
    // 0 integer (Decimals become 0), 1 decimal; rewrites the text in the new kind.
    void SetNumberKind(uint8_t kind);
    bool TryParse(const UnicodeString& text);
    double GetValue();
    int32_t GetIntValue();
    // Part 1 down, 2 up, 0 nothing; nothing while the editor is read-only.
    void Step(int32_t part);
    void Normalize(bool clamp, bool force);

    UnicodeString SavedText;
    TFrameEdit* Edit = nullptr;  // the helper is one of its tags
    uint8_t NumberKind = 0;
    double StepSize = 1.0;
    double Min = -2147483647.0, Max = 2147483647.0;
    int32_t Decimals = 2;
    double Value = 0;
    char16_t DecimalSeparator = u'.';
    int32_t MaxDecimals = 3;
    bool LiveNormalize = false;

private:
    void SetEditText(const UnicodeString& text);
};

// The edit's helper, attached on first use (the edit gets spin buttons); edit must not be nil.
TSpinEditHelper* SpinEditHelperOf(TFrameEdit* edit);

}  // namespace kov
