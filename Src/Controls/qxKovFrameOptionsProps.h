// qxKovFrameOptionsProps - the options-list row that edits a time as seconds and
// milliseconds in the time entry field of the slide lists; its stored value is the time in
// whole milliseconds ("2500" is 2.5 s).
//
// Stored values are untrusted settings text: anything that is not a decimal integer changes
// nothing, and values beyond what the field can show are clamped, never wrapped. Main thread
// only; the row owns its field (a child control).
#pragma once
#include "qxFrameOptionsList.h"
#include <cstdint>

namespace kov {

class TFrameTimeEdit;

class TTimeEditOptionsProp : public TOptionsProp {
public:
    using TOptionsProp::TOptionsProp;
    // Read: empty when the field is empty, else the milliseconds in decimal. Write: empty
    // empties the field; a decimal integer other than the present time becomes the time.
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    bool IsValueEditor() override { return true; }

    TFrameTimeEdit* TimeEdit = nullptr;  // a child control
};

// The largest magnitude a time field shows, in ms (65535:59:59.999).
constexpr int64_t TimeEditValueLimit = 65535LL * 3600000 + 3599999;

// Reads a stored time value: an optional "-" and 1 to 18 decimal digits, clamped to
// -TimeEditValueLimit .. TimeEditValueLimit; false for anything else (value untouched).
bool ParseTimeEditValue(const UnicodeString& text, int64_t& value);

// Row factory: a time field showing seconds and milliseconds (trailing zeros trimmed), at 0.
TOptionsProp* CreateTimeEditProp(TDrawFrame* frame);

}  // namespace kov
