// qxKovObjectPropListCfg - the object property table: every row the object editor's property
// list can show, with its editor kind, INI key, object types, values or range, controlling row,
// role and value handler; the per-type row lists; the value handlers and visibility rules.
//
// The table is built once, on the first GetPropCfgList, and never changes afterwards; it lives
// until the program ends. Not the property list itself (which builds the editors from it).
// Main thread only.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TKovEditorSrc;
class TKovObjectProps;
class TOptionsProp;
class TPropCfg;

// Converts a row's value that a plain key binding cannot express. value is the row's text (in
// for save, out for load); false when the handler declines (the list then shows an empty
// value, or leaves the object as it was). src may be nil where no clip tracks are needed.
using TPropValueHandler = bool (*)(TKovEditorSrc* src, TPropCfg* row, TKovObjectProps* object,
                                   UnicodeString& value, bool save);
// Shows or hides the dependent row's line by the controlling row's text; true when the
// visibility changed (the list lays its lines out again). A nil editor does nothing.
using TPropVisibility = bool (*)(TOptionsProp* editor, const UnicodeString& value);

// Editor kinds.
enum : uint8_t {
    pkButton = 0, pkName, pkText, pkCheck, pkCheckButton, pkList, pkFile, pkMemo, pkColor,
    pkColorAlpha, pkFont, pkFontStyle, pkInteger, pkDecimal, pkLink, pkGroupOnly
};
// Roles.
enum : uint8_t {
    prPlain = 0, prHandler, prTextShadow, prTextAnimation, prRichText, prMainObject, prAction,
    prPictureBorder, prAspectCrop, prCanvasCrop, prFillColor, prLineSpacing, prAnimatedImage,
    prAppearance, prObjectShadow
};
// RangeFlags bits.
enum : uint8_t { prfSlider = 1, prfClamp = 2 };

// Object types are 0..13 (kotUnknown .. kotRichText); a row's Types has bit n for type n.
constexpr int32_t kPropTypeCount = 14;

class TPropCfg : public TRefObject {
public:
    int32_t Index = 0;
    TPropValueHandler Handler = nullptr;
    uint8_t Kind = pkButton;
    uint16_t Types = 0;
    UnicodeString GroupCaption;  // caption key of the group that starts here
    UnicodeString Caption;       // a language key ("Section:Key", ":Key") or a literal text
    UnicodeString Key;           // for ".Name.N": "Name", and Tag is N
    int32_t Tag = 0;
    UnicodeString ItemCaptions;  // '|' list; a button's caption key; a multiplier key
    UnicodeString ItemValues;    // ',' list; a check box's off and on values
    uint8_t PairPosition = 0;    // 0 own line, 1 first of a pair, 2 second of a pair
    double Minimum = 0, Maximum = 0;
    uint8_t RangeFlags = 0;
    double Fallback = 0;
    int32_t Decimals = 0;
    uint8_t Role = prPlain;
    int32_t DependOffset = 0;  // the controlling row is Index - DependOffset
    TPropVisibility DependPredicate = nullptr;

    TPropCfg* SetItems(const UnicodeString& captions, const UnicodeString& values);
    TPropCfg* SetRange(double minimum, double maximum, double fallback, uint8_t flags);
    TPropCfg* SetDecimals(int32_t decimals);
    TPropCfg* SetTag(int32_t tag);
    TPropCfg* SetRole(uint8_t role);
    TPropCfg* SetPair(uint8_t position);
    // Also sets role 1.
    TPropCfg* SetHandler(TPropValueHandler handler);
    // Without a predicate: visible-when-on for an offset of 0 or more; for a negative offset
    // visible-when-off, controlled by the row before (the offset made positive).
    TPropCfg* SetDependency(int32_t offset, TPropVisibility predicate = nullptr);
    TPropCfg* DependOn(const TPropCfg* control, TPropVisibility predicate);

    // The handler in load mode; false without a handler or when it declines.
    bool LoadValue(TKovEditorSrc* src, TKovObjectProps* object, UnicodeString& value);
    // The handler in save mode on a copy of value; false without a handler or when it declines.
    bool SaveValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& value);
    // The first entry of ItemValues.
    UnicodeString GetFirstValue() const;
    bool AppliesTo(uint8_t type) const { return type < kPropTypeCount && ((Types >> type) & 1); }
};

class TPropCfgList : public TRefObject {
public:
    void Dispose() override;
    // Nil outside 0..Count-1.
    TPropCfg* GetRow(int32_t index) const;
    int32_t Count() const { return int32_t(Rows.size()); }
    // A row with the current type mask (asserted non-zero) and the pending group caption; a key
    // ".Name.N" becomes Key "Name" and Tag N. The list owns the row.
    TPropCfg* AddRow(const UnicodeString& caption, uint8_t kind, const UnicodeString& key);
    // The indexes of the rows of type (table order); empty for a type outside 0..13.
    std::span<const int32_t> RowsOfType(int32_t type) const;
    // The rows every one of types shows, in table order (an empty selection shows none).
    std::vector<int32_t> RowsOfSelection(std::span<const uint8_t> types) const;

    std::vector<TPropCfg*> Rows;  // each holds the list's reference
    uint16_t TypeMask = 0;         // builder state
    UnicodeString PendingGroup;    // builder state
    std::vector<int32_t> TypeRows[kPropTypeCount];
    // Row 86's and row 68's lists as built (translated then).
    UnicodeString ActionCaptions, ActionValues;
};

// The table, built on the first call. Borrowed: it lives until FinishPropCfgModule.
TPropCfgList* GetPropCfgList();
// Frees the table (the program's end; tests that change the language).
void FinishPropCfgModule();

// A row caption as shown: "Section:Key" or ":Key" (section "Objects") is a language key;
// anything else is literal.
UnicodeString PropCaptionText(const UnicodeString& caption);
// The action list of row 86: values joined with ',', translated captions with '|'.
void BuildActionTypeList(UnicodeString& captions, UnicodeString& values);
// The button-theme list of row 68 from names (the program's theme folders).
void BuildButtonThemeList(std::span<const UnicodeString> names, UnicodeString& captions,
                          UnicodeString& values);

// The plain binding of a row of role 0 with a key: the key's text, field Tag (from 1) of a
// numbered-field key; a check box with two item values shows "1" for the second; a list shows
// its first value for an empty key. False for a row without a key.
bool LoadPlainValue(const TPropCfg* row, TKovObjectProps* object, UnicodeString& value);
// Writes the text the same way (only the field of a numbered key; a check box's pair value).
bool SavePlainValue(const TPropCfg* row, TKovObjectProps* object, const UnicodeString& value);

// The value handlers.
bool MipBiasHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool LinkedClipValueHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool ClipTimeHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool ChromaKeyHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool ClipLinkCaptionHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool MinWidthHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool HideBitsHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);
bool ButtonTextParamHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps*, UnicodeString&, bool);

// The visibility rules.
bool VisibleWhenOn(TOptionsProp* editor, const UnicodeString& value);
bool VisibleWhenOff(TOptionsProp* editor, const UnicodeString& value);
bool VisibleForMaskMode2(TOptionsProp* editor, const UnicodeString& value);
bool VisibleForMaskMode3(TOptionsProp* editor, const UnicodeString& value);
bool VisibleForMaskMode4(TOptionsProp* editor, const UnicodeString& value);
bool VisibleWhenActionSet(TOptionsProp* editor, const UnicodeString& value);
bool VisibleWhenFilled(TOptionsProp* editor, const UnicodeString& value);
// Shows or hides the row's own editor (with its pair caption), not the line; answers false.
bool VisibleForGradient(TOptionsProp* editor, const UnicodeString& value);
// What a rule decides for value, without an editor; false for an unknown rule.
bool PredicateShows(TPropVisibility predicate, const UnicodeString& value);

// The clip tracks' view of a video or audio object (the "VideoClip" block of section
// "Tracks" named by the object's "ClipGUID"): 0 not linked, 1 the master copy, 2 a copy;
// caption is the clip's "ClipCaption" when linked.
int32_t GetClipLinkState(TKovEditorSrc* src, TKovObjectProps* object, UnicodeString& caption);
// Copies key from the clip's block to the object; nothing when not linked.
void PullClipValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& key);
// Copies key from the object to the clip's block; a changed value is committed as a change.
void PushClipValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& key);

}  // namespace kov
