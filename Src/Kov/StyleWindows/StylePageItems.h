// StylePageItems - the list items of the style property panel: a titled group of read-only rows
// (author, comment, information), the text comment line, the numeric option line with its
// slider, and the "Style Options" group that fills itself from a style's properties; and the
// text look-ups of the style windows.
//
// Every item edits one entry of a values section (key = value lines kept per style): a function
// item its property's GUID, the text item "Text" (the text wrapped in double quotes). Items live
// in a TFrameList, which owns them; they fire kStyleValueChanged on themselves when the user
// changes a value. Main thread only.
#pragma once
#include "qxFrameList.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TBaseProp;
class TFrameCaption;
class TFrameEdit;
class TFrameGroupPanel;
class TFramePanel;
class TIniList;
class TKovTemplate;
class TStringList;
namespace qxFrameSliderCombobox {
class TScrollHelper;
}

// Event codes the style panels fire for their owners.
enum : int32_t {
    kStyleTimeChanged = 357,
    kStyleValueChanged = 358,
    kStyleAddPictures = 372,
};

// A text look-up: the text of key, fallback when there is none.
using TStyleTextLookup = UnicodeString (*)(const UnicodeString& key, const UnicodeString& fallback);

// The texts of the language files (fallback while none is loaded or none has key):
// the style and theme window texts,
UnicodeString GetStyleText(const UnicodeString& key, const UnicodeString& fallback);
// style, theme and category names,
UnicodeString GetStyleNameText(const UnicodeString& key, const UnicodeString& fallback);
// the captions and units of style options.
UnicodeString GetStyleOptionText(const UnicodeString& key, const UnicodeString& fallback);
// The first section of sections (in order) that has key; fallback when none does.
UnicodeString LookUpStyleText(std::initializer_list<const char16_t*> sections,
                              const UnicodeString& key, const UnicodeString& fallback);

// control (already its parent's) named name.
template <class C>
C* Named(C* control, const UnicodeString& name)
{
    control->SetName(name);
    return control;
}

// text without one pair of enclosing double quotes (only a text longer than one character
// loses them).
UnicodeString UnquoteStyleText(const UnicodeString& text);

// The common base of the property panel's items.
class TFrameStylePropListItem : public TFrameListItem {
public:
    using TFrameListItem::TFrameListItem;
    // Sizes scaled by the style set: the gap between rows and columns.
    int32_t Gap() { return ScaleX(10); }
};

// A titled group of rows; each row a memo, a label or an edit named by the caller.
class TStyleInfoListItem : public TFrameStylePropListItem {
public:
    TStyleInfoListItem(TFrameList* list, int32_t index);
    void SetCaption(const UnicodeString& text);
    // asMemo: a wrapping memo (borderless when read-only); else readOnly: a label; else an edit.
    int32_t AddRow(const UnicodeString& name, const UnicodeString& text, bool asMemo,
                   bool readOnly);
    TFrameControl* GetRowControl(int32_t index) const;
    int32_t RowCount() const { return int32_t(Rows.size()); }

    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TFrameGroupPanel* Group = nullptr;
    std::vector<TFrameControl*> Rows;  // children of Group

private:
    int32_t RowsWidth(int32_t w);
};

// One line: a caption that puts the default back when clicked, and an edit.
class TStyleTextItem : public TFrameStylePropListItem {
public:
    TStyleTextItem(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Both unquote text; the default shows only while the edit is empty. Neither reports.
    void SetDefaultText(const UnicodeString& text);
    void SetText(const UnicodeString& text);
    UnicodeString GetText() const;
    // "Text" = the edit's text in double quotes.
    void SaveTo(TIniList* values);
    // With a look-up the caption is lookup("Caption", "?Text Comment"), else "Text Comment".
    void RefreshCaption(TStyleTextLookup lookup);

    TFramePanel* Background = nullptr;
    TFrameCaption* Caption = nullptr;
    TFrameEdit* Edit = nullptr;
    UnicodeString DefaultText, LastText;
    TItemPadding OuterPadding;

private:
    void PutText(const UnicodeString& text);
    bool FQuiet = false;
};

// One line for a numeric ("function") property: caption, number edit with a slider, units.
class TStyleFunctionItem : public TFrameStylePropListItem {
public:
    // The item is named by the property's GUID and keeps a reference to it.
    TStyleFunctionItem(TFrameList* list, int32_t index, TBaseProp* prop);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    void SetDefault(const UnicodeString& text);
    void SetValue(const UnicodeString& text);
    UnicodeString GetText() const;
    // Writes the edit's text under the item's name.
    void SaveTo(TIniList* values);
    void RefreshCaption(TStyleTextLookup lookup);
    // One arrow-key step (up or down) as the keys do it.
    void StepValue(bool up);
    qxFrameSliderCombobox::TScrollHelper* Slider() const { return FSlider; }

    TFramePanel* Background = nullptr;
    TFrameCaption* Caption = nullptr;
    TFrameEdit* Edit = nullptr;
    TFrameCaption* Units = nullptr;
    TBaseProp* Prop = nullptr;  // counted
    UnicodeString DefaultValue, Value;
    double Minimum = 0, Maximum = 0;

private:
    void Show(const UnicodeString& text);
    qxFrameSliderCombobox::TScrollHelper* FSlider = nullptr;  // a tag of Edit
    bool FQuiet = false;
};

// The "Style Options" group: a function item per bound numeric property and one text item for
// the first slide's text comment, each followed by a small gap.
class TStyleOptionsItem : public TFrameStylePropListItem {
public:
    TStyleOptionsItem(TFrameList* list, int32_t index, TKovTemplate* style, TIniList* values);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Refills the inner list; the number of inner items (gaps included).
    int32_t Fill(TKovTemplate* style, TIniList* values);
    void SaveTo(TIniList* values);

    TKovTemplate* Template = nullptr;  // not owned
    TFrameGroupPanel* Group = nullptr;
    TFrameList* Items = nullptr;  // inside Group
};

}  // namespace kov
