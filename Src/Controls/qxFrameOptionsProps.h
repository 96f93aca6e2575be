// qxFrameOptionsProps - the row editors that option pages are made of: sliders, numeric edits,
// drop-downs, colour buttons, list boxes, check boxes, radio buttons, edits, paragraphs, memos,
// buttons and tool buttons.
//
// Each factory makes one row for TOptionsLine::AddProp. Every kind here is a value editor: its
// state reads and writes as text, and those texts are what option stores keep in settings and
// projects ("1"/"0" for switches, item indexes for lists, numbers with "." as the decimal point
// whatever the locale shows, colours as INI colour texts). The setup text (AddProp's second
// argument) configures the row: a parameter string for sliders and numeric edits, "|"-separated
// items for drop-downs and list boxes, "Color_INT"/"Color_HEX"/"Color_RGB" and "usealpha" for
// colours, the caption for the others. Main thread only; the line owns its rows.
#pragma once
#include "qxFrameOptionsList.h"
#include <cstdint>
#include <vector>

namespace kov {

class TColorDlgHelper;
class TComboHelper;
class TFrameButton;
class TFrameEdit;
class TFrameListBox;
class TFrameMediaTracker;

// Slider row. Parameters "Min" (0), "Max" (1), "Dec"/"Decimals" (2); keys a setup leaves out keep
// their values. A slider never moved nor written reads empty.
class TOptionsPropTrackBar : public TOptionsProp {
public:
    explicit TOptionsPropTrackBar(TDrawFrame* frame);
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    void SetSetup(const UnicodeString& setup) override;
    bool SetParam(int32_t id, const TByteString& value) override;
    bool IsValueEditor() override { return true; }

    TFrameMediaTracker* Tracker = nullptr;  // the editor
    double Min = 0, Max = 100.0;
    int32_t Decimals = 0;
    bool HasValue = false;
};

// Numeric edit row. Parameters as the slider's plus "Def"/"Default" (3); a setup first resets
// Min, Max and Default to 0 and Decimals to -1 (free text). Leaving the edit clamps and
// re-formats what was typed; the edit shows the locale's decimal separator, the value has ".".
class TOptionsPropFloatEdit : public TOptionsProp {
public:
    explicit TOptionsPropFloatEdit(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    void SetSetup(const UnicodeString& setup) override;
    bool SetParam(int32_t id, const TByteString& value) override;
    bool IsValueEditor() override { return true; }
    // The number text stands for (either separator), Default when none, limited to Min..Max
    // when Min < Max.
    double Clamp(const UnicodeString& text) const;

    TFrameEdit* Edit = nullptr;  // the editor
    bool HasValue = false;
    double Min = 0, Max = 0, Default = 0;
    int32_t Decimals = -1;
};

// Drop-down row: a button showing the chosen item; the value is the item's index.
class TComboProp : public TOptionsProp {
public:
    explicit TComboProp(TDrawFrame* frame);
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    void SetSetup(const UnicodeString& setup) override;
    UnicodeString GetCaption() override;  // the whole item list, "|"-separated
    bool IsValueEditor() override { return true; }

    TFrameButton* Button = nullptr;  // the editor
    std::vector<UnicodeString> ComboItems;
    TComboHelper* Combo = nullptr;  // one of the button's tags
};

// Colour row: a colour button; the value is the colour text in Format (0 decimal COLORREF,
// 1 "#RRGGBB", 2 "R,G,B"; ",A" added when alpha is allowed and below 255). Empty stands for the
// undefined swatch.
class TOptionsProp_Color : public TOptionsProp {
public:
    explicit TOptionsProp_Color(TDrawFrame* frame);
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    void SetSetup(const UnicodeString& setup) override;
    bool IsValueEditor() override { return true; }

    TFrameButton* Button = nullptr;     // the editor
    TColorDlgHelper* Swatch = nullptr;  // a child of the button
    UnicodeString LastText;
    uint8_t Format = 1;
};

// List row: a list box; the value is the selected item's index (empty without a selection),
// the setup the "|"-separated items.
class TOptionsProp_ListBox : public TOptionsProp {
public:
    explicit TOptionsProp_ListBox(TDrawFrame* frame);
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    void SetSetup(const UnicodeString& setup) override;
    bool IsValueEditor() override { return true; }

    TFrameListBox* ListBox = nullptr;  // the editor
    std::vector<UnicodeString> ListItems;
};

// Splits a setup text at "|" (an empty text gives no item).
std::vector<UnicodeString> SplitBarList(const UnicodeString& text);

TOptionsProp* CreateTrackBarProp(TDrawFrame* frame);
TOptionsProp* CreateFloatEditProp(TDrawFrame* frame);
TOptionsProp* CreateComboProp(TDrawFrame* frame);
TOptionsProp* CreateColorProp(TDrawFrame* frame);
TOptionsProp* CreateListBoxProp(TDrawFrame* frame);
// Proxy rows: "1" checked, "2" mixed, "0" otherwise.
TOptionsProp* CreateCheckBoxProp(TDrawFrame* frame);
// "1" checked, else "0"; radio rows of one group uncheck each other.
TOptionsProp* CreateRadioProp(TDrawFrame* frame);
TOptionsProp* CreateEditProp(TDrawFrame* frame);
TOptionsProp* CreateEditTextProp(TDrawFrame* frame);
TOptionsProp* CreateMultilineProp(TDrawFrame* frame);
// The memo's text with line breaks as "\n" and backslashes doubled; a stored backslash that
// starts no such pair is kept as it stands.
TOptionsProp* CreateMemoProp(TDrawFrame* frame);
// The caption text; written every time.
TOptionsProp* CreateButtonProp(TDrawFrame* frame);
// "1" when down, else "0".
TOptionsProp* CreateSpeedButtonProp(TDrawFrame* frame);

}  // namespace kov
