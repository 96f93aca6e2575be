// qxFrameSliderCombobox - a number field whose drop-down is a slider: a framed edit with a
// drop-down button that opens a small popup holding a horizontal media tracker (or a vertical
// scroll bar) mapped to Min..Max; moving it writes the number into the edit, and typed text is
// checked and brought into canonical form.
//
// TScrollHelper is a popup helper (attachments, shortcut and routing of the drop-down
// helpers); TEditNumChecker restores the last valid number when the field is left with text
// that is no number. Both are tags of the edit. Text written by the helper always uses "." as
// the decimal point. Main thread only.
#pragma once
#include "qxFrameComboBox.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameMediaTracker;
class TOptionsProp;
class TPopupForm;

namespace qxFrameSliderCombobox {

class TScrollHelper : public TPopupHelper {
public:
    // The decimal separator starts as the program's.
    explicit TScrollHelper(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ControlKeyDown(TComboData& data, TKeyboardData& key) override;
    void DoPopup(TComboData& data) override;
    TComboData* Attach(TFrameControl* control, TFrameControl* editor, TComboGetter getter,
                       TComboSetter setter, TComboStateCallback state, bool moveFocus) override;

    void SetDecimals(int32_t n);
    void SetValue(double v);  // clamped to Min..Max
    double GetValue();        // read from the first attachment
    // Text of data's control: the first DecimalSeparator as the point, Min when unreadable,
    // clamped; with RoundToDecimals rounded to Decimals places.
    double ReadValue(TComboData& data);
    // Value with exactly Decimals digits after a "." point.
    UnicodeString FormatValue();
    // True when text is canonical already; otherwise text becomes the canonical form.
    bool CanonicalText(UnicodeString& text);
    void WriteValue(TComboData& data, double v);
    bool IsSliding();
    // The popup's slider ("ID_Scroller") when it is a media tracker.
    TFrameMediaTracker* Tracker();
    void PopupClosed() override;

    uint8_t SliderKind = 0;  // 0 media tracker, 1 vertical scroll bar
    double Value = 0;
    TFrameControl* OpenControl = nullptr;
    bool LiveApply = false;
    int32_t Decimals = 0;
    bool PopupOpen = false;
    char16_t DecimalSeparator = u'.';
    double Min = 0, Max = 100;
    double Step = 1;
    bool NormalizeOnChange = false;
    bool RoundToDecimals = false;
    std::function<void(TScrollHelper* helper, TFrameControl* slider, const UnicodeString& text,
                       bool final)>
        OnSlide;
    std::function<void(TFrameControl* control)> OnPopup;
    TPopupForm* PopupForm = nullptr;  // made on the first popup; its form services are owned

private:
    void PreparePopup();
    void SyncSlider();
    void SliderChanged();
    void Normalize(TComboData& data);
    TFrameControl* FSlider = nullptr;  // heard while set
    TFrameControl* FFocusWatched = nullptr;
    bool FNormalizing = false;
};

class TEditNumChecker : public TEventHandler {
public:
    TEditNumChecker(TScrollHelper* helper, TFrameEdit* edit);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // After every "," became ".", a decimal number.
    static bool IsNumber(const UnicodeString& text);

    TScrollHelper* Helper = nullptr;
    TFrameEdit* Edit = nullptr;
    UnicodeString LastValid;
};

}  // namespace qxFrameSliderCombobox

using qxFrameSliderCombobox::TEditNumChecker;
using TSliderComboHelper = qxFrameSliderCombobox::TScrollHelper;

// The edit's slider helper; made on first use (the edit gets a drop-down button that alone
// opens the popup, and a number checker). host: under whose form the popup is made (nil: the
// edit's root).
TSliderComboHelper* AttachSliderCombo(TFrameControl* host, TFrameEdit* edit);
TSliderComboHelper* ScrollHelperOf(TFrameControl* control);
// The number row's edit gets the slider popup over min..max with decimals places; the row's
// text is kept. Nil for a row without a framed edit.
TSliderComboHelper* AttachRowSlider(TOptionsProp* row, double min, double max, int32_t decimals);

}  // namespace kov
