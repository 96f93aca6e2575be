// qxFrameSpinHelper - an integers-only field on a framed edit: every keystroke that does not
// leave an integer is refused, buttons, wheel and keys step by a small and a large step, and
// Ctrl+Page Up / Page Down jump to the range's ends.
//
// The helper is one of the edit's tags and survives the edit with Edit nil, then ignores
// everything. Values are computed in 64 bits and clamped, never wrapped. Main thread only.
#pragma once
#include "qxEvents.h"
#include <cstdint>

namespace kov {

class TFrameEdit;

class TSpinHelper : public TEventHandler {
public:
    // attach: join the edit's tags (which then own the helper).
    TSpinHelper(TFrameEdit* edit, int32_t kind, bool attach);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetSteps(int32_t small, int32_t large);
    // The range is on when on and min <= max; DefaultValue becomes its value nearest to 0.
    void SetRange(int32_t min, int32_t max, bool on);
    int32_t GetValue();
    // Only while the editor is enabled; clamped to the range when it is on.
    void SetValue(int64_t v);

    TFrameEdit* Edit = nullptr;
    int32_t ButtonKind = 0;
    int32_t Value = 0;
    int32_t Min = 0, Max = 0;
    bool RangeOn = false;
    UnicodeString LastText;
    int32_t LastAnchor = 0, LastCaret = 0;
    int32_t SmallStep = 1, LargeStep = 10;
    int32_t DefaultValue = 0;
    bool SelectOnSet = false;
    bool FreeTyping = false;

private:
    void EditChanged();
    bool FRestoring = false;
};

// The edit's helper, made and attached on first use with button kind kind.
TSpinHelper* SpinHelperOf(TFrameEdit* edit, int32_t kind);

}  // namespace kov
