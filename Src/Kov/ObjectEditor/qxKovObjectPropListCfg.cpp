/*
 * Builds the table of rows that an object property list shows and supplies the code that moves
 * each row's text between editor and object. The table is made on first use, with one entry per
 * row holding its kind, object types, document key, limits, handler and visibility rule, and it
 * lives until the module is finished. A row's text goes through its handler when it has one, else
 * through the plain binding of its key. Clip handlers also keep the object's keys in step with the
 * matching block in the document's track section. Visibility rules take the text of a controlling
 * row, so row positions are part of the contract between entries.
 */
#include "qxKovObjectPropListCfg.h"
#include "KovDocBoxKeys.h"
#include "KovDocClipKeys.h"
#include "KovDocGeometryKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMaskKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTextObjectKeys.h"

#include "qxKovObjectEditorTypes.h"
#include "KovProjectThemes.h"
#include "VideoSpeedHelper.h"
#include "qxFrameOptionsList.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovButton.h"
#include "qxKovObjectProps.h"
#include "qxKovTimeText.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kov {

namespace {

// Sets bit t for each type code t, so {1, 3} gives binary 1010, which is 10. The mask has 16 bits,
// so a code of 16 or more would be cut off by the cast.
constexpr uint16_t TypeBits(std::initializer_list<uint8_t> types)
{
    uint16_t m = 0;
    for (uint8_t t : types)
        m = uint16_t(m | (1u << t));
    return m;
}

// Every type but Splitter.
constexpr uint16_t kNamedSet = TypeBits({kotUnknown, kotFrame, kotBox, kotImage, kotAniImage,
                                         kotText, kotButton, kotVideo, kotViewport,
                                         kotMaskStencil, kotMaskContent, kotAudio, kotRichText});
// The named set less the two mask types and audio; it serves the rows that concern how an object
// is drawn.
constexpr uint16_t kCommonSet = TypeBits({kotUnknown, kotFrame, kotBox, kotImage, kotAniImage,
                                          kotText, kotButton, kotVideo, kotViewport,
                                          kotRichText});
// The largest 32-bit integer. A double holds it exactly, so clamping to it and then casting to
// int32_t cannot overflow.
constexpr double kMaxInt = 2147483647.0;

// Null until GetPropCfgList first runs and again after FinishPropCfgModule; it owns one reference
// to the table.
TPropCfgList* GTable = nullptr;
// The clip link captions and the language they were looked up for.
UnicodeString GLinkTexts[3];
UnicodeString GLinkLanguage;
// Kept apart from GLinkLanguage so that the first lookup happens even when the current language
// name equals the still blank one.
bool GLinkTextsMade = false;

// A finite number of the whole text ("." or "," as the point); false for anything else.
bool ReadNumber(const UnicodeString& text, double& x)
{
    // The caller's x is written only on success. Blank text and text above 64 characters are
    // refused before parsing, and the isfinite test keeps infinities and NaN out of later
    // arithmetic.
    const UnicodeString t = Trim(text);
    if (t.empty() || t.size() > 64)
        return false;
    double v = 0;
    if (!TryLocalStrToFloat(t, v) || !std::isfinite(v))
        return false;
    x = v;
    return true;
}

// Handlers use this for typed and for stored text alike, so blank or unreadable text becomes the
// caller's default instead of an error.
double NumberOr(const UnicodeString& text, double def)
{
    double x = def;
    return ReadNumber(text, x) ? x : def;
}

// Clamped into the 32-bit range, rounded half away from zero.
int32_t RoundToInt(double x)
{
    // NaN has no place in std::clamp or an integer cast, so it and the infinities end as 0.
    // Otherwise 2.5 gives 3, -2.5 gives -3, and 3e9 gives 2147483647.
    if (!std::isfinite(x))
        return 0;
    x = std::round(x);
    return int32_t(std::clamp(x, -kMaxInt, kMaxInt));
}

UnicodeString NumberText(double x, int32_t decimals)
{
    return FloatToStrTrim(x, decimals);
}

void SetKey(TKovObjectProps* object, const UnicodeString& key, const UnicodeString& text)
{
    TIniItem::SetValue(object->ForceValue(key), text);
}

// A key that the object lacks reads as blank text, which callers treat as "not set".
UnicodeString GetKey(const TKovObjectProps* object, const UnicodeString& key)
{
    return object->ReadString(key, UnicodeString());
}

// Handlers that pass row->Key straight to SetKey or GetKey call this first, because a blank key
// there would mean a mistake in the table.
void RequireKey(const TPropCfg* row)
{
    KOV_ASSERT_MSG(!row->Key.empty(), "qxKovObjectPropListCfg.cpp: a handler row without a key");
}

// Field n (from 1) of a comma list, and the list with field n replaced (missing fields empty).
UnicodeString FieldOf(const UnicodeString& list, int32_t n)
{
    // Skips n - 1 commas, then takes the text up to the next one. From "640, 480" field 2 is "480"
    // after trimming, and field 3 is blank because the commas run out.
    int32_t field = 1;
    size_t start = 0;
    while (field < n) {
        const size_t comma = list.find(u',', start);
        if (comma == UnicodeString::npos)
            return UnicodeString();
        start = comma + 1;
        ++field;
    }
    const size_t end = list.find(u',', start);
    return Trim(list.substr(start, end == UnicodeString::npos ? UnicodeString::npos : end - start));
}

// The position n counts from 1 and must not be less, since n - 1 is used as an index. "640,480"
// with n = 2 and "600" gives "640,600"; a blank list with n = 2 and "5" gives ",5".
UnicodeString WithField(const UnicodeString& list, int32_t n, const UnicodeString& value)
{
    std::vector<UnicodeString> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(u',', start);
        // Fields are kept untrimmed here, so the ones not being replaced go back exactly as they
        // were.
        fields.push_back(list.substr(start, comma == UnicodeString::npos ? UnicodeString::npos
                                                                        : comma - start));
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
    if (list.empty())
        fields.clear();
    // Pads with blank fields so that the index n - 1 below exists.
    while (int32_t(fields.size()) < n)
        fields.emplace_back();
    fields[size_t(n - 1)] = value;
    UnicodeString out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        out += fields[i];
    }
    return out;
}

// Returns true only when the visibility really changed, so a caller can tell whether anything
// moved. The whole line is switched when the editor sits in one, which takes the caption along; an
// editor without a line is switched by itself.
bool ShowLine(TOptionsProp* editor, bool visible)
{
    if (!editor)
        return false;
    TFrameControl* target = editor->Line ? static_cast<TFrameControl*>(editor->Line) : editor;
    if (target->GetVisible() == visible)
        return false;
    target->SetVisible(visible);
    return true;
}

bool IsOn(const UnicodeString& v) { return v == u"1"; }
// Blank or non-numeric text counts as mode 0, so none of the rules for modes 2 to 4 shows its row
// for it.
bool MaskModeIs(const UnicodeString& v, int32_t mode) { return StrToIntDef(Trim(v), 0) == mode; }
// A missing action and the word "None", in either letter case, both mean that nothing is set.
bool ActionSet(const UnicodeString& v)
{
    return !v.empty() && !SameText(v, u"None");
}
// A fill of two colours, as the box draws it.
bool Gradient(const UnicodeString& v)
{
    return ParseDoc(v, DocKey::BoxFill) != DocKey::kBoxFillSolid;
}

// The ten actions whose caption key is not "type_" and the value.
struct TActionEntry {
    // The text stored in the document; "-" marks a separator in the list instead of an action.
    const char16_t* Value;
    const char16_t* Key;  // nil: "type_" + Value
};
// The order here is the order of the drop-down list. Separators stay in the array so that captions
// and values keep the same count and position.
constexpr TActionEntry kActions[] = {
    {u"None", nullptr},
    {u"-", nullptr},
    {u"RunPresentation", u"type_Slideshow"},
    {u"RunPresentationAndReturn", u"type_SlideshowAndReturn"},
    {u"RunApp", u"type_Run"},
    {u"RunAppAndExit", u"type_Run1"},
    {u"-", nullptr},
    {u"Print", nullptr},
    {u"Help", nullptr},
    {u"OpenWebsite", u"type_Web"},
    {u"WriteEmail", u"type_Email"},
    {u"-", nullptr},
    {u"NextSlide", u"type_Next"},
    {u"PrevSlide", u"type_Prev"},
    {u"GoToFirstSlide", u"type_First"},
    {u"GoToSlide", u"type_Ident"},
    {u"Pause", nullptr},
    {u"Exit", nullptr},
    {u"-", nullptr},
    {u"OpenDialog", nullptr},
    {u"CloseDialog", nullptr},
};

// The block of the clip that object plays, or nil.
TIniObject* FindClipBlock(TKovEditorSrc* src, TKovObjectProps* object)
{
    if (!src || !object)
        return nullptr;
    // The object and its clip are tied by the clip's GUID, not by position or name. An object that
    // names no clip stops here, so that a blank GUID cannot match a block that has none either.
    const UnicodeString guid = Trim(ReadClipGuid(object->Node));
    if (guid.empty())
        return nullptr;
    TIniList* tracks = src->FindSection(u"Tracks");
    if (!tracks)
        return nullptr;
    // GUIDs are compared without regard to letter case, and the first matching block wins.
    for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
        if (SameText(ReadClipGuid(o), guid))
            return o;
    return nullptr;
}

// The button's first child when that is a text object, else nil.
TKovObjectProps* ButtonText(TKovObjectProps* object)
{
    if (!object || object->Type != kotButton || object->ChildCount() == 0)
        return nullptr;
    // Only the first child is looked at: a text object further down the list does not count as the
    // button's text.
    TKovObjectProps* child = object->Children[0];
    return child && child->Type == kotText ? child : nullptr;
}

}  // namespace

// ---- Rows ----

TPropCfg* TPropCfg::SetItems(const UnicodeString& captions, const UnicodeString& values)
{
    // Captions are separated by "|" and values by ",", and both lists must run in parallel. A
    // check row uses the values as "off,on", and ClipTimeHandler reads the captions field as the
    // name of a multiplier key.
    ItemCaptions = captions;
    ItemValues = values;
    return this;
}

// The limits and flags are only stored here. The fallback is also what MinWidthHandler starts from
// when the object has no stored width.
TPropCfg* TPropCfg::SetRange(double minimum, double maximum, double fallback, uint8_t flags)
{
    Minimum = minimum;
    Maximum = maximum;
    Fallback = fallback;
    RangeFlags = flags;
    return this;
}

TPropCfg* TPropCfg::SetDecimals(int32_t decimals)
{
    Decimals = decimals;
    return this;
}

// The meaning depends on the row: a bit for HideBitsHandler, a parameter choice for
// ButtonTextParamHandler, a side or colour number for some roles. On a keyed integer, decimal or
// text row without a handler, a tag above 0 makes the plain binding treat the key as a comma list
// and edit that field.
TPropCfg* TPropCfg::SetTag(int32_t tag)
{
    Tag = tag;
    return this;
}

TPropCfg* TPropCfg::SetRole(uint8_t role)
{
    Role = role;
    return this;
}

TPropCfg* TPropCfg::SetPair(uint8_t position)
{
    PairPosition = position;
    return this;
}

// Also sets the role to prHandler, so a SetRole earlier in the same chain is lost.
TPropCfg* TPropCfg::SetHandler(TPropValueHandler handler)
{
    Handler = handler;
    Role = prHandler;
    return this;
}

// The offset is the row's index minus the index of the row that controls it, so the controller is
// found at Index - DependOffset. Without a predicate the sign picks the rule instead: 3 means
// three rows up and shown when on, -3 means three rows up and shown when off.
TPropCfg* TPropCfg::SetDependency(int32_t offset, TPropVisibility predicate)
{
    if (!predicate) {
        if (offset >= 0) {
            predicate = &VisibleWhenOn;
        } else {
            predicate = &VisibleWhenOff;
            offset = -offset;
        }
    }
    // With an explicit predicate the sign is kept, and a negative offset points to a controller
    // further down the table.
    DependOffset = offset;
    DependPredicate = predicate;
    return this;
}

// Both rows must already be in the table, because AddRow gives them their Index. A row whose
// controller comes later has to call SetDependency with the distance written out.
TPropCfg* TPropCfg::DependOn(const TPropCfg* control, TPropVisibility predicate)
{
    return SetDependency(Index - control->Index, predicate);
}

// False means either that the row has no handler or that the handler could not read a value, for
// example for a button without a text child.
bool TPropCfg::LoadValue(TKovEditorSrc* src, TKovObjectProps* object, UnicodeString& value)
{
    if (!Handler)
        return false;
    return Handler(src, this, object, value, false);
}

bool TPropCfg::SaveValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& value)
{
    if (!Handler)
        return false;
    // Handlers take the text by non-const reference for both directions, so a copy keeps the
    // caller's const value untouched.
    UnicodeString copy = value;
    return Handler(src, this, object, copy, true);
}

// The first value stands for "not set" in a list row: "Solid,HGradient" gives "Solid", and a list
// with no comma is returned whole.
UnicodeString TPropCfg::GetFirstValue() const
{
    const size_t comma = ItemValues.find(u',');
    return comma == UnicodeString::npos ? ItemValues : ItemValues.substr(0, comma);
}

// ---- The table ----

void TPropCfgList::Dispose()
{
    // Each slot is emptied before its row is released, so the list never holds a pointer to a row
    // already given up. The base class is disposed last, after the rows are gone.
    for (TPropCfg*& row : Rows)
        TRefObject::Release(std::exchange(row, nullptr));
    Rows.clear();
    TRefObject::Dispose();
}

TPropCfg* TPropCfgList::GetRow(int32_t index) const
{
    // An index outside the table gives nil, so a caller may compute a neighbour's index without
    // checking it first.
    return index >= 0 && index < Count() ? Rows[size_t(index)] : nullptr;
}

// Takes the object types from TypeMask and the heading from PendingGroup, which the caller sets
// beforehand. The returned pointer is for chaining the setters; the table keeps the row.
TPropCfg* TPropCfgList::AddRow(const UnicodeString& caption, uint8_t kind,
                               const UnicodeString& key)
{
    KOV_ASSERT_MSG(TypeMask != 0, "qxKovObjectPropListCfg.cpp: a row without object types");
    auto* row = new TPropCfg;
    // The index equals the position in Rows, and the dependencies and the per-type lists rely on
    // that.
    row->Index = Count();
    row->Kind = kind;
    row->Types = TypeMask;
    row->Caption = caption;
    // The exchange clears the pending heading, so only the first row added after it was set
    // carries the group.
    row->GroupCaption = std::exchange(PendingGroup, UnicodeString());
    // A key with a leading dot names one field of a comma list: ".Size.2" becomes key "Size" with
    // tag 2. The first assertion catches ".Size", where the last dot is also the first and no
    // field number follows.
    if (!key.empty() && key[0] == u'.') {
        const size_t dot = key.rfind(u'.');
        KOV_ASSERT_MSG(dot > 0, "qxKovObjectPropListCfg.cpp: a numbered key without a field");
        row->Key = key.substr(1, dot - 1);
        row->Tag = StrToIntDef(key.substr(dot + 1), 0);
        KOV_ASSERT_MSG(row->Tag >= 1, "qxKovObjectPropListCfg.cpp: a numbered key's field");
    } else {
        row->Key = key;
    }
    Rows.push_back(row);
    return row;
}

// The span looks into the table's own array, so it must not be used after the table is released. A
// type outside the range gives an empty span.
std::span<const int32_t> TPropCfgList::RowsOfType(int32_t type) const
{
    if (type < 0 || type >= kPropTypeCount)
        return {};
    return TypeRows[type];
}

std::vector<int32_t> TPropCfgList::RowsOfSelection(std::span<const uint8_t> types) const
{
    std::vector<int32_t> out;
    if (types.empty())
        return out;
    uint16_t mask = 0;
    for (uint8_t t : types) {
        // An unknown type makes the whole result empty, since nothing has been added to out yet.
        // Shifting by such a code could also leave the 16-bit mask.
        if (t >= kPropTypeCount)
            return out;
        mask = uint16_t(mask | (1u << t));
    }
    // The rows of the first type, kept when every selected type has them.
    std::span<const int32_t> base = RowsOfType(types[0]);
    // A row stays only if its types cover every bit of the mask. For an image and a text selected
    // together, row 17 stays because it lists both types, while row 62 applies to text alone and
    // drops out. The table's order is kept, whichever object comes first.
    for (int32_t index : base)
        if ((Rows[size_t(index)]->Types & mask) == mask)
            out.push_back(index);
    return out;
}

// ":M_Obj_Name" looks up M_Obj_Name in the section "Objects", and "AdjustPicture:Label8" looks up
// Label8 in "AdjustPicture". Text with no colon, such as "x" or "-", or with nothing after the
// colon is shown as it stands.
UnicodeString PropCaptionText(const UnicodeString& caption)
{
    const size_t colon = caption.find(u':');
    if (colon == UnicodeString::npos || colon + 1 >= caption.size())
        return caption;
    const UnicodeString section = colon == 0 ? UnicodeString(u"Objects") : caption.substr(0, colon);
    const UnicodeString key = caption.substr(colon + 1);
    // The "!" before the key marks an untranslated caption on screen.
    return GetTranslation(section, key, u"!" + key);
}

// Fills both lists from kActions in one pass, one caption and one value per entry, so that the
// same position means the same action in both. The captions come out translated, not as ":key"
// text for PropCaptionText.
void BuildActionTypeList(UnicodeString& captions, UnicodeString& values)
{
    captions.clear();
    values.clear();
    for (size_t i = 0; i < std::size(kActions); ++i) {
        const TActionEntry& a = kActions[i];
        if (i > 0) {
            captions += u'|';
            values += u',';
        }
        values += a.Value;
        // A separator has no translation; it goes into both lists as "-" so that the positions
        // after it still agree.
        if (UnicodeString(a.Value) == u"-") {
            captions += u"-";
            continue;
        }
        // "Print" has no key of its own and is looked up as "type_Print", while "RunApp" uses its
        // own "type_Run". The default text shows the action's value, not the key.
        const UnicodeString key = a.Key ? UnicodeString(a.Key) : u"type_" + UnicodeString(a.Value);
        captions += GetTranslation(u"objects", key, u"!" + UnicodeString(a.Value));
    }
}

// For the names "A" and "B" without translations the values become "A,B,-,Custom" and the captions
// "A|B|-|" plus the custom caption. With no names only the separator and the custom entry remain.
void BuildButtonThemeList(std::span<const UnicodeString> names, UnicodeString& captions,
                          UnicodeString& values)
{
    captions.clear();
    values.clear();
    for (const UnicodeString& name : names) {
        // Spaces are dropped to make a valid key: "Soft Blue" is looked up as
        // M_Obj_BtnStyleSoftBlue. The stored value keeps the name with its spaces.
        UnicodeString key = u"M_Obj_BtnStyle";
        for (char16_t c : name)
            if (c != u' ')
                key += c;
        UnicodeString caption = GetTranslation(u"objects", key, UnicodeString());
        if (caption.empty())
            caption = name;
        captions += caption + u'|';
        values += name + u',';
    }
    // The caption is translated, but the value added below is the fixed word "Custom", so
    // documents do not depend on the language.
    UnicodeString custom = GetTranslation(u"objects", u"M_Obj_BtnStyleCustomize", UnicodeString());
    if (custom.empty())
        custom = u"Custom";
    captions += u"-|" + custom;
    values += u"-,Custom";
}

namespace {

// Adds the rows in display order; the numbers in the trailing comments are their indexes. TypeMask
// and PendingGroup work as a running state, so moving a row past a types() call or a group
// assignment changes where it appears.
void BuildTable(TPropCfgList& t)
{
    // The mask holds for every row added until the next call.
    auto types = [&t](uint16_t mask) { t.TypeMask = mask; };
    const uint16_t frameBox = TypeBits({kotFrame, kotBox});
    const uint16_t pictures = TypeBits({kotImage, kotAniImage});
    const uint16_t imageVideo = TypeBits({kotImage, kotVideo});
    const uint16_t textButton = TypeBits({kotText, kotButton});
    const uint16_t vp = TypeBits({kotViewport});
    const uint16_t ani = TypeBits({kotAniImage});
    const uint16_t audio = TypeBits({kotAudio});
    const uint16_t video = TypeBits({kotVideo});
    const uint16_t button = TypeBits({kotButton});

    types(kNamedSet);
    t.AddRow(u":M_Obj_Name", pkName, u"");                                             // 0
    types(pictures);
    t.AddRow(u":M_Obj_Picture", pkFile, u"");                                          // 1
    types(TypeBits({kotVideo, kotAudio}));
    t.AddRow(u":M_Obj_FileName", pkFile, u"");                                         // 2
    types(TypeBits({kotImage, kotAniImage, kotVideo}));
    t.AddRow(u":M_Obj_MainObject", pkCheckButton, DocKey::ImageIndex.Name)              // 3
        ->SetRole(prMainObject);
    types(frameBox);
    // This list controls the two colour rows below. A solid fill shows the first colour only, and
    // any gradient shows both.
    TPropCfg* fill = t.AddRow(u":LabelBoxFillMode", pkList, DocKey::BoxFill.Name)       // 4
        ->SetItems(u":LabelBoxFillMode_Solid|:LabelBoxFillMode_HGrad|:LabelBoxFillMode_VGrad|"
                   u":LabelBoxFillMode_D1Grad|:LabelBoxFillMode_D2Grad",
                   u"Solid,HGradient,VGradient,TLBRGradient,TRBLGradient");
    // The tag is the number of the colour. The row has no key, so the plain binding refuses it and
    // its role has to lead to the value.
    t.AddRow(u":LabelColor", pkColorAlpha, u"")                                        // 5
        ->SetRole(prFillColor)->SetTag(1)->SetPair(1)->DependOn(fill, &VisibleWhenFilled);
    t.AddRow(u"-", pkColorAlpha, u"")                                                  // 6
        ->SetRole(prFillColor)->SetTag(2)->SetPair(2)->DependOn(fill, &VisibleForGradient);
    types(TypeBits({kotFrame, kotBox, kotViewport, kotRichText}));
    t.AddRow(u":M_NativeSize", pkInteger, ObjectSizeFieldSpec(1))
        ->SetRange(0, kMaxInt, 0, 3)->SetPair(1);
    // The caption has no colon, so PropCaptionText leaves it as a plain "x" between the two
    // numbers of the pair.
    t.AddRow(u"x", pkInteger, ObjectSizeFieldSpec(2))->SetRange(0, kMaxInt, 0, 3)->SetPair(2); // 8
    types(TypeBits({kotViewport, kotMaskStencil}));
    t.AddRow(u":Button_AddShapeToMask", pkButton, u"")->SetTag(11);                    // 9
    types(vp);
    // The mode decides which of the rows 11 to 16 is seen: 1 shows row 11, 2 shows rows 12 to 14,
    // 3 shows row 15 and 4 shows row 16. Mode 0 shows none of them.
    TPropCfg* mask = t.AddRow(u":MaskMode", pkList, DocKey::MaskMode.Name)                     // 10
        ->SetItems(u":MaskMode_Opacity|:MaskMode_Displacement|:MaskMode_ChromaDisplacement|"
                   u":MaskMode_Gradient|:MaskMode_Blend",
                   u"0,1,2,3,4");
    // VisibleWhenOn tests for the text "1", which here means mode 1 and not a ticked box.
    t.AddRow(u":MaskDisplacementScale", pkDecimal, DocKey::MaskStrength.Name)                  // 11
        ->SetRange(-kMaxInt, kMaxInt, 100, 3)->DependOn(mask, &VisibleWhenOn);
    const std::pair<const char16_t*, const TDocFloatKey*> channels[] = {              // 12-14
        {u":MaskDisplacementScaleR", &DocKey::MaskStrengthRed},
        {u":MaskDisplacementScaleG", &DocKey::MaskStrengthGreen},
        {u":MaskDisplacementScaleB", &DocKey::MaskStrengthBlue}};
    for (const auto& [caption, key] : channels)
        t.AddRow(caption, pkDecimal, key->Name)
            ->SetRange(-kMaxInt, kMaxInt, 100, 3)->DependOn(mask, &VisibleForMaskMode2);
    t.AddRow(u":MaskGradientWidth", pkDecimal, DocKey::MaskGradientWidth.Name)                 // 15
        ->SetRange(0, 100, 10, 3)->DependOn(mask, &VisibleForMaskMode3);
    t.AddRow(u":MaskBlendMode", pkList, DocKey::BlendMode.Name)                                // 16
        ->SetItems(u":BlendMode_Add|:BlendMode_Subtract|:BlendMode_Multiply|:BlendMode_Screen|"
                   u":BlendMode_Lighten|:BlendMode_Darken|:BlendMode_Overlay|"
                   u":BlendMode_HardLight|:BlendMode_SoftLight",
                   u"0,1,2,3,4,5,6,7,8")
        ->DependOn(mask, &VisibleForMaskMode4);
    types(TypeBits({kotImage, kotAniImage, kotText, kotButton}));
    // The limits are in the units the row shows. MipBiasHandler stores them divided by 200, so 128
    // is kept as 0.64.
    t.AddRow(u":M_Obj_LodBias", pkInteger, DocKey::MipLodBias.Name)                            // 17
        ->SetRange(-128, 128, -100, 1)->SetHandler(&MipBiasHandler);
    types(kCommonSet);
    t.AddRow(u":BlurMode", pkList, DocKey::BlurMode.Name)                                      // 18
        ->SetItems(u":BlurMode_Gauss|:BlurMode_GaussExt|:BlurMode_Bokeh|:BlurMode_Dir",
                   u"0,1,2,3");
    t.AddRow(u":M_Obj_NestedOpacity", pkCheck, DocKey::NestedOpacity.Name);                    // 19
    t.AddRow(u":M_Obj_NestedColorization", pkCheck, DocKey::NestedColorisation.Name);          // 20
    types(TypeBits({kotImage, kotAniImage, kotButton}));
    // The two values give the texts for unticked and ticked: the key holds "Default" or "Nearest"
    // instead of 0 or 1.
    t.AddRow(u":M_Obj_Nearest", pkCheck, DocKey::Filtering.Name)                               // 21
        ->SetItems(u"", u"Default,Nearest");
    types(pictures);
    t.AddRow(u":M_Obj_OptRestoreAlpha", pkCheck, DocKey::RestoreAlpha.Name);                   // 22
    t.AddRow(u":M_Obj_AniImage", pkCheck, DocKey::AnimEnable.Name)->SetRole(prAnimatedImage);  // 23
    types(ani);
    t.AddRow(u"AdjustPicture:Label8", pkInteger, DocKey::AnimColumns.Name)              // 24
        ->SetRange(1, 100, 1, 3)->SetRole(prAnimatedImage);
    t.AddRow(u"AdjustPicture:Label9", pkInteger, DocKey::AnimRows.Name)                        // 25
        ->SetRange(1, 100, 1, 3)->SetRole(prAnimatedImage);
    t.AddRow(u"AdjustPicture:Label12", pkInteger, DocKey::AnimCount.Name)                      // 26
        ->SetRange(1, 10000, 1, 3)->SetRole(prAnimatedImage);
    t.AddRow(u"AdjustPicture:Label11", pkInteger, DocKey::AnimRepCount.Name)                   // 27
        ->SetRange(0, kMaxInt, 0, 3)->SetRole(prAnimatedImage);
    t.AddRow(u"AdjustPicture:Label10", pkText, DocKey::AnimInterval.Name)                      // 28
        ->SetRole(prAnimatedImage);
    t.AddRow(u"AdjustPicture:Label13", pkInteger, DocKey::AnimOffset.Name)                     // 29
        ->SetRange(0, kMaxInt, 0, 3)->SetRole(prAnimatedImage);
    types(TypeBits({kotFrame, kotBox, kotImage, kotVideo}));
    t.AddRow(u":M_Obj_EdgeAntialiasing", pkCheck, DocKey::Antialiased.Name);                   // 30
    types(imageVideo);
    TPropCfg* aspect = t.AddRow(u":EnableAspectCrop", pkCheck, u"")->SetRole(prAspectCrop);
    t.AddRow(u"AdjustPicture:Label14", pkText, u"")                                     // 32
        ->SetRole(prAspectCrop)->DependOn(aspect, &VisibleWhenOn);
    TPropCfg* canvas = t.AddRow(u":EnableCanvasCrop", pkCheck, u"")->SetRole(prCanvasCrop);
    // Makes four rows with captions Label3 to Label6, and the tag 0 to 3 tells which side a row
    // edits.
    for (int32_t side = 0; side < 4; ++side)                                            // 34-37
        t.AddRow(u"AdjustPicture:Label" + IntToStr(3 + side), pkDecimal, u"")
            ->SetRange(0, kMaxInt, 0, 3)->SetDecimals(3)->SetRole(prCanvasCrop)->SetTag(side)
            ->DependOn(canvas, &VisibleWhenOn);
    TPropCfg* border = t.AddRow(u":EnableBorder", pkCheck, u"")->SetRole(prPictureBorder);
    t.AddRow(u"AdjustPicture:Label1", pkDecimal, u"")                                   // 39
        ->SetRange(0, kMaxInt, 0, 3)->SetDecimals(2)->SetRole(prPictureBorder)
        ->DependOn(border, &VisibleWhenOn);
    t.AddRow(u"AdjustPicture:Label2", pkColorAlpha, u"")                                // 40
        ->SetRole(prPictureBorder)->DependOn(border, &VisibleWhenOn);

    // AddRow hands this heading to row 41 and clears it, so rows 42 to 45 follow without a caption
    // of their own.
    t.PendingGroup = u":M_Sound";
    types(audio);
    t.AddRow(u":VideoVolume", pkDecimal, DocKey::ClipVolume.Name)                       // 41
        ->SetRange(0, 200, 100, 3)->SetHandler(&LinkedClipValueHandler);
    // Has no multiplier key, so the audio start is shown as stored; the same row for video, row
    // 50, does name one.
    t.AddRow(u":LabelVideoStartInFile", pkText, DocKey::StartVideoTime.Name)            // 42
        ->SetHandler(&ClipTimeHandler);
    // The captions field is not a caption here: it names the key by which ClipTimeHandler divides
    // the shown time.
    t.AddRow(u":LabelVideoDuration", pkText, DocKey::ClipDuration.Name)                 // 43
        ->SetHandler(&ClipTimeHandler)->SetItems(DocKey::FpsMultiplier.Name, u"");
    t.AddRow(u":Button_AdjustTimeRange2", pkButton, u"")->SetTag(52);                   // 44
    t.AddRow(u":LabelVideoStartInSlide", pkText, DocKey::StartKovTime.Name)             // 45
        ->SetHandler(&ClipTimeHandler);

    t.PendingGroup = u":M_Video";
    types(video);
    t.AddRow(u":CheckBox_Video_LoadFromDisk", pkCheck, DocKey::LoadFromDisk.Name)       // 46
        ->SetHandler(&LinkedClipValueHandler);
    TPropCfg* mute = t.AddRow(u":CheckBoxVideoMute", pkCheck, DocKey::ClipMute.Name)    // 47
        ->SetHandler(&LinkedClipValueHandler);
    // Hidden while the mute box above is ticked, as the rule VisibleWhenOff asks for anything but
    // "1".
    t.AddRow(u":VideoVolume", pkDecimal, DocKey::ClipVolume.Name)                       // 48
        ->SetRange(0, 200, 100, 3)->SetHandler(&LinkedClipValueHandler)
        ->DependOn(mute, &VisibleWhenOff);
    t.AddRow(u":LabelDeinterlace", pkList, DocKey::DeinterlaceType.Name)                // 49
        ->SetItems(u":Combo_VideoDeinterlace_Auto|:Combo_VideoDeinterlace_Wave|"
                   u":Combo_VideoDeinterlace_BobEven|:Combo_VideoDeinterlace_BobOdd",
                   u"Auto,Wave,BobEven,BobOdd");
    t.AddRow(u":LabelVideoStartInFile", pkText, DocKey::StartVideoTime.Name)            // 50
        ->SetHandler(&ClipTimeHandler)->SetItems(DocKey::FpsMultiplier.Name, u"");
    t.AddRow(u":LabelVideoDuration", pkText, DocKey::ClipDuration.Name)                 // 51
        ->SetHandler(&ClipTimeHandler)->SetItems(DocKey::FpsMultiplier.Name, u"");
    t.AddRow(u":Button_AdjustTimeRange2", pkButton, u"")->SetTag(52);                   // 52
    t.AddRow(u":LabelVideoStartInSlide", pkText, DocKey::StartKovTime.Name)             // 53
        ->SetHandler(&ClipTimeHandler);
    t.AddRow(u":VideoChromaKey", pkCheckButton, u"")                                    // 54
        ->SetItems(u":M_Obj_ShadowBtn", u"")->SetHandler(&ChromaKeyHandler)->SetTag(53);
    t.AddRow(u":ComboVideo2", pkButton, u"")                                            // 55
        ->SetHandler(&ClipLinkCaptionHandler)->SetTag(54);

    t.PendingGroup = u":M_Obj_TextName";
    types(textButton);
    t.AddRow(u":M_Obj_FontName", pkFont, u"");                                          // 56
    t.AddRow(u"", pkFontStyle, u"");                                                    // 57
    // Rows 58 and 59 are controlled by the action list, row 86, further down.
    t.AddRow(u":HoverClickColor", pkColorAlpha, DocKey::TextColorHover.Name)                   // 58
        ->SetRole(prAction)->SetPair(1)->SetDependency(58 - 86, &VisibleWhenActionSet);
    // The offsets come to -28 for row 58 and -27 for this one, negative because the action list
    // follows later. Rows added above 58 shift all three alike and do no harm, but a row added
    // between here and the action list changes the distance and needs new numbers in both places.
    t.AddRow(u"/", pkColorAlpha, DocKey::TextColorClick.Name)                                  // 59
        ->SetRole(prAction)->SetPair(2)->SetDependency(59 - 86, &VisibleWhenActionSet);
    t.AddRow(u"", pkMemo, u"");                                                         // 60
    t.AddRow(u"TextEdit:Label3", pkLink, u"")->SetTag(1);                               // 61
    types(TypeBits({kotText}));
    t.AddRow(u":M_Obj_Alignment", pkList, DocKey::TextAlign.Name)                              // 62
        ->SetItems(u":M_Obj_Alignment_Left|:M_Obj_Alignment_Center|:M_Obj_Alignment_Right",
                   u"Left,Center,Right");
    t.AddRow(u":M_Obj_LineSpacing", pkInteger, DocKey::LineSpacing.Name)                       // 63
        ->SetRange(-100, 200, 0, 1)->SetRole(prLineSpacing);
    t.AddRow(u"TextEdit:LabelManageFont", pkLink, u"")->SetTag(2);                      // 64
    types(textButton);
    t.AddRow(u":M_Obj_TextShadow", pkCheckButton, DocKey::ShadowEnable.Name)                   // 65
        ->SetItems(u":M_Obj_ShadowBtn", u"")->SetRole(prTextShadow);
    types(TypeBits({kotText}));
    t.AddRow(u":M_Obj_TextAnimation", pkCheckButton, DocKey::TextTransform.Name)               // 66
        ->SetItems(u"Common:BtnCustomize", u"")->SetRole(prTextAnimation);

    t.PendingGroup = u":M_Obj_RichText";
    types(TypeBits({kotRichText}));
    t.AddRow(u":M_Obj_EditRichText", pkButton, u"EditRichText")->SetRole(prRichText);   // 67

    t.PendingGroup = u":M_Obj_ButtonName";
    types(button);
    std::vector<UnicodeString> themes;
    try {
        ListThemeNames(themes);
    } catch (const TCommonException&) {
        // Without the program's folders the list offers only "Custom".
        themes.clear();
    }
    UnicodeString themeCaptions, themeValues;
    // Must run after the names are read; it leaves the separator and the custom entry even when
    // the name list is empty.
    BuildButtonThemeList(themes, themeCaptions, themeValues);
    t.AddRow(u":M_Obj_BtnStyle", pkList, DocKey::ButtonTheme.Name)                      // 68
        ->SetItems(themeCaptions, themeValues);
    t.AddRow(u":M_Obj_Hue", pkInteger, DocKey::ButtonHue.Name)                          // 69
        ->SetRange(-180, 180, 0, 3);
    t.AddRow(u":M_Obj_Saturation", pkInteger, DocKey::ButtonSaturation.Name)
        ->SetRange(-100, 100, 0, 3);
    t.AddRow(u":M_Obj_Lightness", pkInteger, DocKey::ButtonLightness.Name)              // 71
        ->SetRange(-100, 100, 0, 3);
    t.AddRow(u":M_Obj_BorderOffsetX", pkDecimal, DocKey::ButtonOffsetX.Name)            // 72
        ->SetRange(0, 400, 100, 3)->SetDecimals(2);
    // Tag 5 selects the scale branch of ButtonTextParamHandler, which also clamps what it shows to
    // this range of 0 to 99.
    t.AddRow(u":M_Obj_BorderOffsetY", pkDecimal, u"")                                   // 73
        ->SetRange(0, 99, 50, 3)->SetDecimals(2)->SetHandler(&ButtonTextParamHandler)
        ->SetTag(5);
    t.AddRow(u":M_Obj_MinWidth", pkDecimal, DocKey::ButtonMinWidth.Name)                // 74
        ->SetRange(0, 1200, 0, 3)->SetDecimals(2)->SetHandler(&MinWidthHandler);
    // Tag 1 moves the text sideways and tag 2, in the next row, moves it up or down. Both keep the
    // value in a key frame, so the rows have no key.
    t.AddRow(u":M_Obj_BtnTextOffsetX", pkDecimal, u"")                                  // 75
        ->SetRange(-100, 100, 0, 1)->SetDecimals(2)->SetHandler(&ButtonTextParamHandler)
        ->SetTag(1);
    t.AddRow(u":M_Obj_BtnTextOffsetY", pkDecimal, u"")                                  // 76
        ->SetRange(-100, 100, 0, 1)->SetDecimals(2)->SetHandler(&ButtonTextParamHandler)
        ->SetTag(2);

    t.PendingGroup = u":M_TabCommon";
    types(kCommonSet);
    // Carries only the group heading. It takes the pending caption, so the heading does not depend
    // on row 78 being the first in the group.
    t.AddRow(u"", pkGroupOnly, u"");                                                    // 77
    t.AddRow(u":M_Obj_TranspForClick", pkCheck, DocKey::TranspForClick.Name);                  // 78
    // This row and the next share one key; the tag is the bit each of them owns. The stored bits
    // mean "hidden" while the captions say "show", so the handler turns the sense round.
    t.AddRow(u"Editor3DCoords:ShowFront", pkCheck, DocKey::HideMode.Name)                      // 79
        ->SetHandler(&HideBitsHandler)->SetTag(2);
    t.AddRow(u"Editor3DCoords:ShowBack", pkCheck, DocKey::HideMode.Name)                       // 80
        ->SetHandler(&HideBitsHandler)->SetTag(1);
    t.AddRow(u"Editor3DCoords:HideChildren", pkCheck, DocKey::ChildInvis.Name);                // 81
    types(TypeBits({kotUnknown, kotFrame, kotBox, kotImage, kotAniImage, kotButton, kotVideo,
                    kotRichText}));
    t.AddRow(u":M_Obj_Shadow2", pkCheckButton, DocKey::ShadowEnable.Name)                      // 82
        ->SetItems(u":M_Obj_ShadowBtn", u"")->SetRole(prObjectShadow);
    types(TypeBits({kotUnknown, kotFrame, kotBox, kotImage, kotAniImage, kotVideo, kotViewport,
                    kotRichText}));
    t.AddRow(u":M_Obj_Mode", pkList, DocKey::FitMode.Name)                              // 83
        ->SetItems(u":M_Obj_ModeFit|:M_Obj_ModeCover", u"PlaceInto,Cover");
    types(kCommonSet);
    t.AddRow(u":M_Appearance", pkInteger, u"")                                          // 84
        ->SetRange(0, kMaxInt, 0, 3)->SetRole(prAppearance)->SetTag(0)->SetPair(1);
    // The pair edits two numbers of one range, with tag 0 for the first and tag 1 for the second;
    // the dash is the text between them.
    t.AddRow(u"\u2013", pkInteger, u"")                                                 // 85
        ->SetRange(0, kMaxInt, 0, 3)->SetRole(prAppearance)->SetTag(1)->SetPair(2);
    t.PendingGroup = u":Section_Action";
    // The lists are built into the table itself, so they remain available from it as well as from
    // the row below.
    BuildActionTypeList(t.ActionCaptions, t.ActionValues);
    t.AddRow(u"", pkList, DocKey::Action.Name)->SetItems(t.ActionCaptions, t.ActionValues)     // 86
        ->SetRole(prAction);
    // Binds the same key as the list above, as free text, so both rows must be refreshed when
    // either of them changes the action.
    t.AddRow(u"", pkText, DocKey::Action.Name)->SetRole(prAction);                             // 87

    // With the mask back at 0, a later AddRow that forgets to set its types fails the assertion
    // there.
    t.TypeMask = 0;
    // Works out the rows of each type once. The outer loop goes by type and the inner by row, so
    // every list comes out in ascending index order, which RowsOfSelection passes on.
    for (int32_t type = 0; type < kPropTypeCount; ++type)
        for (const TPropCfg* row : t.Rows)
            if (row->AppliesTo(uint8_t(type)))
                t.TypeRows[type].push_back(row->Index);
}

}  // namespace

TPropCfgList* GetPropCfgList()
{
    if (!GTable) {
        // The table is filled while a local holder owns it. If building throws, the holder frees
        // it and GTable stays null, so the next call starts afresh; Detach then hands the
        // reference over.
        auto table = New<TPropCfgList>();
        BuildTable(*table);
        GTable = table.Detach();
    }
    return GTable;
}

// Releases the table and forgets the cached captions, so a later GetPropCfgList or caption lookup
// starts from nothing. Row pointers and spans taken earlier must not be used after this unless the
// caller holds its own reference.
void FinishPropCfgModule()
{
    TRefObject::Release(std::exchange(GTable, nullptr));
    for (UnicodeString& s : GLinkTexts)
        s.clear();
    GLinkLanguage.clear();
    GLinkTextsMade = false;
}

// ---- Plain binding ----

bool LoadPlainValue(const TPropCfg* row, TKovObjectProps* object, UnicodeString& value)
{
    // The text is cleared before any test, so a false result leaves it blank and not stale.
    value.clear();
    if (!row || !object || row->Key.empty())
        return false;
    UnicodeString text = GetKey(object, row->Key);
    // A tag above 0 picks one field of the comma list: with "640,480" stored, a row with tag 2
    // shows "480".
    if (row->Tag > 0 && (row->Kind == pkInteger || row->Kind == pkDecimal || row->Kind == pkText))
        text = FieldOf(text, row->Tag);
    // Turns the stored word into the "1" or "0" a check box expects. For row 21 "Nearest" gives
    // "1", and "Default" or a blank gives "0". Check rows without values keep the stored text as
    // it is.
    if ((row->Kind == pkCheck || row->Kind == pkCheckButton) && !row->ItemValues.empty()) {
        const size_t comma = row->ItemValues.find(u',');
        const UnicodeString on =
            comma == UnicodeString::npos ? UnicodeString() : row->ItemValues.substr(comma + 1);
        text = SameText(text, on) ? u"1" : u"0";
    } else if (row->Kind == pkList && text.empty()) {
        // Only the shown text is filled in; the object's key stays unset until the row is saved.
        text = row->GetFirstValue();
    }
    value = text;
    return true;
}

bool SavePlainValue(const TPropCfg* row, TKovObjectProps* object, const UnicodeString& value)
{
    if (!row || !object || row->Key.empty())
        return false;
    UnicodeString text = value;
    // The reverse of the loading step: anything but "1" stores the first value. For row 21 a tick
    // writes "Nearest" and no tick writes "Default".
    if ((row->Kind == pkCheck || row->Kind == pkCheckButton) && !row->ItemValues.empty()) {
        const size_t comma = row->ItemValues.find(u',');
        const UnicodeString off = row->ItemValues.substr(0, comma);
        const UnicodeString on =
            comma == UnicodeString::npos ? UnicodeString() : row->ItemValues.substr(comma + 1);
        text = value == u"1" ? on : off;
    }
    // The current list is read again so that only this field changes: "640,480" with tag 1 and
    // "800" becomes "800,480". Saving the bare text would wipe out the other fields.
    if (row->Tag > 0 && (row->Kind == pkInteger || row->Kind == pkDecimal || row->Kind == pkText))
        text = WithField(GetKey(object, row->Key), row->Tag, text);
    SetKey(object, row->Key, text);
    return true;
}

// ---- Clip tracks ----

int32_t GetClipLinkState(TKovEditorSrc* src, TKovObjectProps* object, UnicodeString& caption)
{
    // Returns 0 when the object has no clip block, 1 when the clip names this object as its master
    // and 2 when it names another one. The caption is filled for 1 and 2 and blank for 0;
    // ClipLinkCaptionHandler uses the number as an index.
    caption.clear();
    TIniObject* clip = FindClipBlock(src, object);
    if (!clip)
        return 0;
    caption = ReadDoc(clip, DocKey::ClipCaption);
    const UnicodeString master = ReadDoc(clip, DocKey::ClipMasterId);
    return SameText(Trim(master), Trim(GetKey(object, DocKey::ObjectGuid.Name))) ? 1 : 2;
}

// Refreshes the object's copy of a key from its clip, so the clip block wins over what the object
// holds. Without a clip, or when the clip lacks the key, the object's own value stays.
void PullClipValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& key)
{
    TIniObject* clip = FindClipBlock(src, object);
    if (!clip)
        return;
    TIniItem* item = TIniList::FindKey(clip, key);
    if (!item)
        return;
    SetKey(object, key, TIniItem::GetValue(item));
}

// Copies in the other direction, from the object to its clip. The new value must already be in the
// object's key, because it is read from there and not passed in.
void PushClipValue(TKovEditorSrc* src, TKovObjectProps* object, const UnicodeString& key)
{
    TIniObject* clip = FindClipBlock(src, object);
    if (!clip)
        return;
    const UnicodeString value = GetKey(object, key);
    TIniItem* item = TIniList::FindKey(clip, key);
    // An equal value ends here, so saving a row without a change does not commit a change to the
    // document.
    if (item && TIniItem::GetValue(item) == value)
        return;
    // The clip is written before the commit, so that the commit covers the new value.
    TIniItem::SetValue(TIniList::ForceKey(clip, key), value);
    src->CommitChange(kckKeepLines);
}

// ---- Value handlers ----

bool LinkedClipValueHandler(TKovEditorSrc* src, TPropCfg* row, TKovObjectProps* object,
                            UnicodeString& value, bool save)
{
    RequireKey(row);
    if (save) {
        // The object is written first, as PushClipValue takes the value from the object's key. In
        // the other order the clip would get the old text.
        SetKey(object, row->Key, value);
        PushClipValue(src, object, row->Key);
        return true;
    }
    // The clip may have been changed through another object that shares it, so the copy is
    // refreshed before it is read.
    PullClipValue(src, object, row->Key);
    value = GetKey(object, row->Key);
    // A blank volume is shown as the key's default; nothing is written back for it.
    if (value.empty() && row->Key == DocKey::ClipVolume.Name)
        value = DocText(DocKey::ClipVolume, DocKey::ClipVolume.Default);
    return true;
}

bool ClipTimeHandler(TKovEditorSrc* src, TPropCfg* row, TKovObjectProps* object,
                     UnicodeString& value, bool save)
{
    // Times are edited as text and kept as milliseconds. A row may name a multiplier key in
    // ItemCaptions, and then the shown time is the stored one divided by that number.
    RequireKey(row);
    double multiplier = 0;
    if (!row->ItemCaptions.empty()) {
        // Only the frame-rate multiplier is shared through the clip, so only that key is
        // refreshed. A missing or unreadable multiplier gives 0, which means no scaling further
        // down.
        if (row->ItemCaptions == DocKey::FpsMultiplier.Name)
            PullClipValue(src, object, row->ItemCaptions);
        multiplier = NumberOr(GetKey(object, row->ItemCaptions), 0);
    }
    if (save) {
        TTimeRecord rec;
        bool negative = false;
        int64_t ms = 0;
        // Text that cannot be parsed and negative times leave ms at 0, so they are saved as zero.
        if (ParseTimeText(Trim(value), rec, negative) == 0 && !negative)
            ms = TimeRecordToMs(rec);
        // A duration is not written to its key directly: the speed helper works on the object's
        // node from the shown duration. That is why the multiplier is pushed to the clip as well
        // further down.
        if (row->Key == DocKey::ClipDuration.Name) {
            auto speeds = New<TSpeedHelper>(object->Node);
            speeds->SetShowDuration(double(ms));
        } else {
            // What was typed is what the row shows: a start that the row shows divided by the
            // frame-rate multiplier is stored multiplied by it, or the clip would move.
            double stored = double(ms);
            // With a multiplier of 2, a typed 5 seconds is 5000 ms and is stored as 10000; loading
            // divides it by 2 and shows 5 seconds again.
            if (multiplier != 0)
                stored *= multiplier;
            // The limit of 9.0e15 lies just under 2 to the power of 53, so whole milliseconds are
            // still exact in a double and llround cannot overflow.
            SetKey(object, row->Key, Int64ToStr(int64_t(std::llround(
                                         std::clamp(stored, 0.0, 9.0e15)))));
        }
        PushClipValue(src, object, row->Key);
        if (row->Key == DocKey::ClipDuration.Name)
            PushClipValue(src, object, DocKey::FpsMultiplier.Name);
        return true;
    }
    PullClipValue(src, object, row->Key);
    // Has to follow the pull, so that the node already holds the clip's values. The duration comes
    // from ReadClipDuration and not from the bare key.
    double ms = row->Key == DocKey::ClipDuration.Name ? ReadClipDuration(object->Node)
                                              : NumberOr(GetKey(object, row->Key), 0);
    if (multiplier != 0)
        ms /= multiplier;
    // The result of llround is not defined for NaN or infinity, and a clamp would let NaN through,
    // so both become 0 first.
    if (!std::isfinite(ms))
        ms = 0;
    value = FormatSpeedTime(int64_t(std::llround(std::clamp(ms, -9.0e15, 9.0e15))));
    return true;
}

bool ChromaKeyHandler(TKovEditorSrc*, TPropCfg*, TKovObjectProps* object, UnicodeString& value,
                      bool save)
{
    // The state comes from the object's node and the row is ignored, so this handler needs no key
    // in the table.
    const bool enabled = ReadDoc(object->Node, DocKey::ChromaEnable);
    if (!save) {
        value = enabled ? u"1" : u"0";
        return true;
    }
    const bool on = value == u"1";
    // An unchanged state writes nothing, so repeating a save does not add keys to the object.
    if (on == enabled)
        return true;
    SetKey(object, DocKey::ChromaEnable.Name, DocText(DocKey::ChromaEnable, on));
    // Switching on for the first time supplies a starting tolerance. A value that is already there
    // is kept, so switching off and on again does not lose the user's setting.
    if (on && GetKey(object, DocKey::ChromaDelta.Name).empty())
        SetKey(object, DocKey::ChromaDelta.Name,
               DocText(DocKey::ChromaDelta, DocKey::kNewChromaDelta));
    return true;
}

bool ClipLinkCaptionHandler(TKovEditorSrc* src, TPropCfg*, TKovObjectProps* object,
                            UnicodeString& value, bool save)
{
    // The text is for display only, so saving is refused and changes nothing.
    if (save)
        return false;
    // The captions are looked up again only when the language has changed since the last call.
    if (!GLinkTextsMade || GLinkLanguage != LanguageName) {
        const char16_t* keys[3] = {u"ComboVideo1", u"ComboVideo2", u"ComboVideo3"};
        for (int32_t i = 0; i < 3; ++i)
            GLinkTexts[i] = GetTranslationOrMark(u"Objects", keys[i]);
        GLinkLanguage = LanguageName;
        GLinkTextsMade = true;
    }
    UnicodeString caption;
    const int32_t state = GetClipLinkState(src, object, caption);
    // States 0 and 1 show a fixed caption. State 2, a clip led by another object, adds the clip's
    // own caption after a colon.
    value = state == 2 ? GLinkTexts[2] + u": " + caption : GLinkTexts[state];
    return true;
}

bool MipBiasHandler(TKovEditorSrc*, TPropCfg* row, TKovObjectProps* object,
                    UnicodeString& value, bool save)
{
    RequireKey(row);
    // A button keeps this value in its text child, so both loading and saving go to that child. A
    // button without one has nowhere to keep it and returns false.
    TKovObjectProps* target = object;
    if (object && object->Type == kotButton)
        target = ButtonText(object);
    if (!target) {
        value.clear();
        return false;
    }
    if (save) {
        // The typed number is made whole first, then divided by 200: -100 is stored as -0.5.
        const double n = double(RoundToInt(NumberOr(value, 0)));
        SetKey(target, row->Key, NumberText(n / 200, 16));
        return true;
    }
    // Rounding after the multiplication hides small binary errors: 7 is stored as 0.035, and 0.035
    // * 200 comes back as 7 even if the product is not exact.
    value = IntToStr(RoundToInt(NumberOr(GetKey(target, row->Key), 0) * 200));
    return true;
}

bool MinWidthHandler(TKovEditorSrc*, TPropCfg* row, TKovObjectProps* object, UnicodeString& value,
                     bool save)
{
    RequireKey(row);
    if (save) {
        // Unreadable text is stored as 0. From then on the key is present, so loading shows it and
        // no longer the button's own least width.
        SetKey(object, row->Key, NumberText(NumberOr(value, 0), 16));
        return true;
    }
    // A button whose block does not say (no new button does) keeps the least width its theme
    // gives: the row shows the width the button is drawn with.
    double fallback = row->Fallback;
    // The cast gives null when there is no drawn object or it is not a button, and then the row's
    // fallback stays.
    if (const auto* button = dynamic_cast<const TKovButton*>(object->DrawObject))
        fallback = button->BtnMinWidth;
    value = NumberText(NumberOr(GetKey(object, row->Key), fallback), 16);
    return true;
}

bool HideBitsHandler(TKovEditorSrc*, TPropCfg* row, TKovObjectProps* object, UnicodeString& value,
                     bool save)
{
    RequireKey(row);
    // The tag is used as a mask and should hold a single bit; the table passes 2 and 1. A blank or
    // unreadable key counts as no bits set.
    const int32_t bit = row->Tag;
    const int32_t mode = StrToIntDef(Trim(GetKey(object, row->Key)), 0);
    if (!save) {
        // A set bit means hidden, so it shows as an unticked box.
        value = (mode & bit) ? u"0" : u"1";
        return true;
    }
    // Only this row's bit changes. With mode 3 and tag 2, ticking gives 1; with mode 0 and tag 2,
    // unticking gives 2. The other row's bit in the same key survives.
    const int32_t next = value == u"1" ? (mode & ~bit) : (mode | bit);
    SetKey(object, row->Key, IntToStr(next));
    return true;
}

bool ButtonTextParamHandler(TKovEditorSrc*, TPropCfg* row, TKovObjectProps* object,
                            UnicodeString& value, bool save)
{
    // The value belongs to the first key frame of the button's text child, not to the button.
    // Without that child or frame the text is cleared and the result is false.
    TKovObjectProps* text = ButtonText(object);
    TKovKeyFrame* frame = text ? text->KeyFrames.Get(0) : nullptr;
    if (!frame) {
        value.clear();
        return false;
    }
    if (row->Tag == 5) {
        if (save) {
            // The row shows the margin left by the text's scale, so a typed 30 becomes a scale of
            // 70. Both axes get the same number to keep the text's proportions.
            const float scale = float(100 - NumberOr(value, 0));
            frame->SetParam(kpScaleX, scale);
            frame->SetParam(kpScaleY, scale);
            return true;
        }
        float scale = 0;
        // Only the vertical scale is read back. The clamp keeps a text larger than the button,
        // such as a scale of 120, from showing as -20.
        TKovKeyFrame::GetParam(frame, kpScaleY, scale);
        value = FloatToStrTrim(std::clamp(100 - double(scale), 0.0, 99.0), 2);
        return true;
    }
    // Tag 1 is the horizontal position, and every other tag that gets here is the vertical one.
    const int32_t param = row->Tag == 1 ? kpPosX : kpPosY;
    if (save) {
        frame->SetParam(param, float(NumberOr(value, 0)));
        return true;
    }
    float v = 0;
    TKovKeyFrame::GetParam(frame, param, v);
    value = FloatToStrTrim(double(v), 2);
    return true;
}

// ---- Visibility rules ----

bool VisibleWhenOn(TOptionsProp* editor, const UnicodeString& value)
{
    // The editor belongs to the dependent row and the value to the row that controls it. The
    // result is ShowLine's: true only when the visibility changed.
    return ShowLine(editor, IsOn(value));
}

bool VisibleWhenOff(TOptionsProp* editor, const UnicodeString& value)
{
    return ShowLine(editor, !IsOn(value));
}

bool VisibleForMaskMode2(TOptionsProp* editor, const UnicodeString& value)
{
    return ShowLine(editor, MaskModeIs(value, 2));
}

bool VisibleForMaskMode3(TOptionsProp* editor, const UnicodeString& value)
{
    return ShowLine(editor, MaskModeIs(value, 3));
}

bool VisibleForMaskMode4(TOptionsProp* editor, const UnicodeString& value)
{
    return ShowLine(editor, MaskModeIs(value, 4));
}

bool VisibleWhenActionSet(TOptionsProp* editor, const UnicodeString& value)
{
    return ShowLine(editor, ActionSet(value));
}

bool VisibleWhenFilled(TOptionsProp* editor, const UnicodeString& value)
{
    // Any text at all shows the row, so only a blank fill hides it.
    return ShowLine(editor, !value.empty());
}

// The second colour shares a line with the first, as the other half of a pair, so hiding the whole
// line would take the first colour away too. Only the editor and its caption are switched, and the
// result is false because the line itself stays.
bool VisibleForGradient(TOptionsProp* editor, const UnicodeString& value)
{
    if (!editor)
        return false;
    const bool visible = Gradient(value);
    editor->SetVisible(visible);
    if (editor->CaptionControl)
        editor->CaptionControl->SetVisible(visible);
    return false;
}

// Gives the answer of a visibility rule without an editor to act on, by comparing the function
// pointer with each known rule. The tests must match those in the rules above, and a new rule
// needs a branch here too.
bool PredicateShows(TPropVisibility predicate, const UnicodeString& value)
{
    if (predicate == &VisibleWhenOn)
        return IsOn(value);
    if (predicate == &VisibleWhenOff)
        return !IsOn(value);
    if (predicate == &VisibleForMaskMode2)
        return MaskModeIs(value, 2);
    if (predicate == &VisibleForMaskMode3)
        return MaskModeIs(value, 3);
    if (predicate == &VisibleForMaskMode4)
        return MaskModeIs(value, 4);
    if (predicate == &VisibleWhenActionSet)
        return ActionSet(value);
    if (predicate == &VisibleWhenFilled)
        return !value.empty();
    if (predicate == &VisibleForGradient)
        return Gradient(value);
    // A predicate that is null or not listed above counts as hiding its row.
    return false;
}

}  // namespace kov
