// qxFrameControlValues - a control bound to the text of one option value: read as text,
// written from text, normalised by a value kind (free text, integer, decimal number, entry of a
// value list), clamped to a range, defaulted, and every effective change reported once.
//
// TEditValue binds a framed edit (arrow and page keys step it, spin buttons, dragging on its
// caption changes it a unit per pixel), TCheckBoxValue a check box with three states, TBtnValue
// a button whose caption is the value (optionally with a drop-down of a TVariantList). The
// owner (the handler) passes the events it hears from the control to ControlChanged. Main
// thread only; a value frees its control unless the owner cleared Control first.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCheckBox;
class TFrameControl;
class TFrameEdit;

struct TVariantItem {
    UnicodeString Value, Text, Hint;
};

// Entries of a drop-down: value, shown text and hint. Not owned by the values that show it.
class TVariantList : public TRefObject {
public:
    int32_t Add(const UnicodeString& value, const UnicodeString& text,
                const UnicodeString& hint = {});
    // One entry per piece between separators (empty pieces kept; an empty text adds none).
    TVariantList* AddFromText(const UnicodeString& text, char16_t separator);
    // From entry first on: GetTranslation(section, prefix + Value), or defaultPrefix + Value when
    // that is empty ("-" stays "-"), into Text (toText) or Hint.
    TVariantList* TranslateItems(const UnicodeString& section, bool toText,
                                 const UnicodeString& prefix, int32_t first,
                                 const UnicodeString& defaultPrefix);
    TVariantList* SetValuesToIndexes(int32_t firstNumber);
    // Field 0 Value, 1 Text, 2 Hint; -1 when no entry equals text.
    int32_t IndexOf(int32_t field, const UnicodeString& text) const;
    std::vector<UnicodeString> GetStrings(int32_t field) const;
    // Attaches the drop-down (with arrow) to the button and gives it the entries' texts.
    void FillButtonList(TFrameControl* button);
    int32_t Count() const { return int32_t(Items.size()); }

    std::vector<TVariantItem> Items;
    bool NumericValues = false;
};

// Value kinds.
enum : uint8_t { cvkText = 0, cvkInteger = 1, cvkDecimal = 2, cvkListEntry = 4 };

// Number texts as control values read them: spaces and controls around are ignored; a 64-bit
// decimal integer, else (first "," as ".") a double truncated toward zero and limited to the
// 64-bit range. negative tells the sign, also for a value between -1 and 0.
bool TextToInt64(const UnicodeString& text, int64_t& value, bool* negative = nullptr);
// The text from the first "." or "," on (trailing blanks removed); empty without one, with
// nothing after it, or with an exponent.
UnicodeString FractionPart(const UnicodeString& text);

class TControlValue : public TRefObject {
public:
    // With both given, the handler hears the control's Change.
    TControlValue(TFrameControl* control, TEventHandler* handler);
    void Dispose() override;

    virtual void GetControlText(UnicodeString& text);
    virtual void SetControlText(const UnicodeString& text);
    virtual TFrameControl* GetCaptionControl();
    virtual void SetCaptionControl(TFrameControl* control);
    virtual void SetFlags(uint8_t flags);
    // Every event the handler hears from the subscriptions comes here.
    virtual void ControlChanged(TRefObject* sender, int32_t code, void* param);

    void SetKind(uint8_t kind);
    void SetDefault(const UnicodeString& text) { DefaultText = text; }
    void SetInteger(int32_t min, int32_t max, int32_t def, bool spin);
    void SetList(TVariantList* list);
    void Subscribe(int32_t code, TEventHandler* handler);
    TFrameControl* GetControl() const { return Control; }

    UnicodeString GetText();
    UnicodeString GetValue();
    int32_t GetInt();
    double GetFloat();
    void SetValue(const UnicodeString& text);
    void SetInt(int32_t n);
    void SetFloat(double x);

    // The integer part limited to Range (the fraction dropped when limited) and the fraction.
    UnicodeString ClampAndFormat(int64_t integer, const UnicodeString& fraction, bool negative);
    void StepTo(double x);

    TFrameControl* Control = nullptr;  // held; freed with the value unless cleared
    TFrameControl* CaptionControl = nullptr;
    TEventHandler* Handler = nullptr;
    UnicodeString DefaultText, LastValue;
    uint8_t Kind = cvkText;
    uint8_t Flags = 0;  // bit 0: spin buttons
    TRange Range;
    TVariantList* List = nullptr;
    std::function<void(TControlValue* sender, const UnicodeString& value)> OnChange;

protected:
    // The kind 2 text of the value (dot form), "0" when nothing reads as a number.
    UnicodeString DecimalText();
};

class TCheckBoxValue : public TControlValue {
public:
    explicit TCheckBoxValue(TFrameControl* parent);
    void GetControlText(UnicodeString& text) override;
    void SetControlText(const UnicodeString& text) override;
    TFrameControl* GetCaptionControl() override;
    TFrameCheckBox* CheckBox = nullptr;
};

class TBtnValue : public TControlValue {
public:
    explicit TBtnValue(TFrameControl* parent);
    void GetControlText(UnicodeString& text) override;
    void SetControlText(const UnicodeString& text) override;
    TFrameButton* Button = nullptr;
};

class TEditValue : public TControlValue {
public:
    explicit TEditValue(TFrameControl* parent);
    void GetControlText(UnicodeString& text) override;
    void SetControlText(const UnicodeString& text) override;
    void SetCaptionControl(TFrameControl* control) override;
    void SetFlags(uint8_t flags) override;
    void ControlChanged(TRefObject* sender, int32_t code, void* param) override;
    TFrameEdit* Edit = nullptr;
    int64_t DragBase = 0;
    UnicodeString DragFraction;
    bool DragNegative = false;
};

}  // namespace kov
