// qxButtonGenerator - custom button looks: presets, their JSON text and preset collections.
#include "qxButtonGenerator.h"
#include "qxCaseFolding.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <charconv>
#include <cmath>

namespace kov {

// Turns button presets between three forms: a JSON text, a parsed tree and the three state records
// that drawing reads. Text goes through LoadFromText into a tree, then ReadButtonState fills each
// record, and CompareButtonState derives the own flags that GetMergedState later uses to lay a
// state over None. The own flags are not part of the JSON, so they have to be derived again after
// each load from a tree. Collections keep the parsed trees rather than records, and move them to
// and from an ini file with one JSON text per block.
const char16_t DefaultButtonPreset[] =
    u"{\"None\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},"
    u"\"Hot\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},"
    u"\"Pressed\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}}}";

UnicodeString ButtonPresetsBuiltinFolder;
UnicodeString ButtonPresetsUserFolder;

namespace {

// Indexed by TButtonState for both reading and writing, so the order must match the enum.
const char16_t* const kButtonStateKeys[3] = {u"None", u"Hot", u"Pressed"};
constexpr uint32_t kPresetGrey = 0xFF808080;

// Returns -1 for a character that is no hexadecimal digit; callers must test for it before
// combining two digits, or the sum would be a wrong byte.
int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Radius and Width: fixed point with 8 decimals, trailing zeros and a bare point removed.
TByteString PresetNumberText(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // The longest fixed text of a double is a sign, 309 digits, a point and 8 decimals, which fits
    // in 400. to_chars ignores the locale, so the decimal sign is a point as JSON needs.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    if (s.empty())
        s = "0";
    if (s.find('.') != std::string::npos) {
        // The loop stops at the point at the latest, so zeros of the whole part survive: 0.2 goes
        // from "0.20000000" to "0.2", and 10 from "10.00000000" through "10." to "10".
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // A negative value that rounds to nothing, such as -1e-9, arrives here as "-0" and is written
    // as plain zero.
    if (s == "-0")
        s = "0";
    TByteString t;
    t.SetBuffer(s.data(), int32_t(s.size()));
    return t;
}

// Lookups are chained through this, as in ReadButtonState, where a missing "FillColor" passes a
// null item on to the next call and each field ends at its default.
TJSONItem* Member(TJSONItem* item, const char16_t* name)
{
    return TJSONList::FindByName(TJSONItem::AsList(item), name);
}

// Radius and Width as read: within the 32-bit integer range (a NaN reads as 0). A whole number
// beyond it is written as digits the JSON reader takes for an integer it cannot hold (read as
// 0), so what is saved would not read back.
double PresetNumber(TJSONItem* item)
{
    const double v = TJSONItem::GetFloat(item, 0);
    // NaN is tested first because clamp would hand it back unchanged; infinities end at the range
    // limits.
    return std::isnan(v) ? 0 : std::clamp(v, double(INT32_MIN), double(INT32_MAX));
}

}  // namespace

UnicodeString ColorToPresetText(uint32_t color)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    // Red and blue trade places against the 0xAARRGGBB value: opaque red 0xFFFF0000 becomes
    // "FF0000FF", and "FF01BAFF" stands for 0xFFFFBA01.
    const uint8_t bytes[4] = {uint8_t(color >> 24), uint8_t(color), uint8_t(color >> 8),
                              uint8_t(color >> 16)};  // alpha, blue, green, red
    UnicodeString text;
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

uint32_t PresetTextToColor(const UnicodeString& text)
{
    uint32_t parts[4] = {0, 0, 0, 0};  // alpha, blue, green, red
    // Each pair stands alone, so a bad one gives 0 without stopping those after it. The text "FF8"
    // gives alpha FF and blue 8, that is 0xFF000008.
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = i * 2;
        if (at >= text.size())
            break;
        const int hi = HexDigitValue(text[at]);
        if (at + 1 >= text.size()) {
            parts[i] = hi < 0 ? 0 : uint32_t(hi);  // a single last digit is its own value
            break;
        }
        const int lo = HexDigitValue(text[at + 1]);
        parts[i] = hi < 0 || lo < 0 ? 0 : uint32_t(hi * 16 + lo);
    }
    return parts[0] << 24 | parts[3] << 16 | parts[2] << 8 | parts[1];
}

void CompareButtonState(TButtonStateParams& s, const TButtonStateParams& none)
{
    // Exact comparisons: a NaN always differs.
    s.OwnRadius = !(s.Radius == none.Radius);
    s.OwnWidth = !(s.Width == none.Width);
    s.OwnBorderColor = s.BorderColor != none.BorderColor;
    // The four fill fields count as one unit: if Hot differs from None only in Color2, all four
    // flags are set, and Hot keeps its type and other colours even when None's fill is edited
    // later.
    const bool fill = s.FillType != none.FillType || s.Color1 != none.Color1 ||
                      s.Color2 != none.Color2 || s.Color3 != none.Color3;
    for (bool& f : s.OwnFill)
        f = fill;
}

// Overwrites all seven value fields and leaves the own flags alone. Without a "Border" object the
// radius and width become 0, not the 0.1 and 0.05 a new record starts with.
void ReadButtonState(TButtonStateParams& s, TJSONItem* item)
{
    TJSONItem* fill = Member(item, u"FillColor");
    TJSONItem* border = Member(item, u"Border");
    s.FillType = uint8_t(TJSONItem::GetInteger(Member(fill, u"FillType"), 0));
    // A missing key takes the default, but a key that is present is always converted, so an
    // unreadable colour text gives 0 (fully transparent) instead of grey.
    auto colour = [](TJSONItem* v, uint32_t def) {
        return v ? PresetTextToColor(TJSONItem::GetString(v)) : def;
    };
    s.Color1 = colour(Member(fill, u"Color1"), kPresetGrey);
    s.Color2 = colour(Member(fill, u"Color2"), kPresetGrey);
    s.Color3 = colour(Member(fill, u"Color3"), kPresetGrey);
    s.Radius = PresetNumber(Member(border, u"Radius"));
    s.Width = PresetNumber(Member(border, u"Width"));
    // A missing border colour is fully transparent, unlike the fill colours, which fall back to
    // opaque grey.
    s.BorderColor = colour(Member(border, u"Color"), 0);
}

TRef<TJSONObject> WriteButtonState(const TButtonStateParams& s)
{
    auto state = NewJSONObject();
    TJSONObject* fill = state->List->ForceMember(u"FillColor");
    fill->List->AddNamed(u"FillType", NewJSONInteger(s.FillType));
    fill->List->AddNamed(u"Color1", NewJSONString(ColorToPresetText(s.Color1)));
    fill->List->AddNamed(u"Color2", NewJSONString(ColorToPresetText(s.Color2)));
    fill->List->AddNamed(u"Color3", NewJSONString(ColorToPresetText(s.Color3)));
    TJSONObject* border = state->List->ForceMember(u"Border");
    // The number is passed as ready text, so the file holds the trimmed 8-decimal form.
    border->List->AddNamed(u"Radius", NewJSONValue(PresetNumberText(s.Radius), jkFloat));
    border->List->AddNamed(u"Width", NewJSONValue(PresetNumberText(s.Width), jkFloat));
    border->List->AddNamed(u"Color", NewJSONString(ColorToPresetText(s.BorderColor)));
    return state;
}

TButtonGenerator::TButtonGenerator()
{
    States[bsHot] = States[bsNone];
    States[bsPressed] = States[bsNone];
}

void TButtonGenerator::LoadFromText(const UnicodeString& text)
{
    TRef<TJSONItem> tree = ParseJSONString(UnicodeToUTF8(text));
    // A null tree leaves name and values as they were, but the comparisons below still run and set
    // the flags from the existing values.
    LoadFromJSON(tree.Get());
    CompareButtonState(States[bsHot], States[bsNone]);
    CompareButtonState(States[bsPressed], States[bsNone]);
}

void TButtonGenerator::LoadFromJSON(TJSONItem* tree)
{
    if (!tree)
        return;
    // A tree without a name keeps the current one, while a missing state block resets that state
    // to the reader's defaults.
    if (TJSONItem* name = Member(tree, u"Name"))
        Name = TJSONItem::GetString(name);
    for (int32_t i = 0; i < 3; ++i)
        ReadButtonState(States[i], Member(tree, kButtonStateKeys[i]));
}

TRef<TJSONObject> TButtonGenerator::ToJSON() const
{
    auto tree = NewJSONObject();
    tree->List->AddNamed(u"Name", NewJSONString(Name));
    for (int32_t i = 0; i < 3; ++i)
        tree->List->AddNamed(kButtonStateKeys[i], WriteButtonState(States[i]));
    return tree;
}

UnicodeString TButtonGenerator::SaveToText() const
{
    TRef<TJSONObject> tree = ToJSON();
    std::string text;
    JSONToString(text, tree.Get());
    return UTF8ToUnicode(text);
}

void TButtonGenerator::GetMergedState(TButtonStateParams& out, int32_t state) const
{
    if (state < 0 || state > 2)
        return;
    const TButtonStateParams& none = States[bsNone];
    // Copies the whole record, flags included, then puts None's value back wherever a flag is
    // clear. With only OwnWidth set, Hot keeps its width and takes radius, border colour and fill
    // from None.
    out = States[state];
    if (state == bsNone)
        return;
    if (!out.OwnRadius)
        out.Radius = none.Radius;
    if (!out.OwnWidth)
        out.Width = none.Width;
    if (!out.OwnBorderColor)
        out.BorderColor = none.BorderColor;
    if (!out.OwnFill[0])
        out.FillType = none.FillType;
    if (!out.OwnFill[1])
        out.Color1 = none.Color1;
    if (!out.OwnFill[2])
        out.Color2 = none.Color2;
    if (!out.OwnFill[3])
        out.Color3 = none.Color3;
}

TRef<TImage> TButtonGenerator::RenderState(int32_t state) const
{
    // Starting from None is what makes an index outside 0..2 draw None, since GetMergedState then
    // leaves the record untouched.
    TButtonStateParams s = States[bsNone];
    GetMergedState(s, state);
    return DrawButtonState(s);
}

void TButtonGenerator::GetContentRect(TRect& rect, int32_t state) const
{
    const TButtonStateParams& s = States[state >= 0 && state <= 2 ? state : bsNone];
    // Radius is a fraction of half the height and Width of a quarter of it: 0.2 and 0.1 give 400 *
    // 0.2 * 0.5 + 400 * 0.1 * 0.25 = 50, so the rectangle is 50, 50, 1150, 350.
    double d = std::nearbyint(ButtonImageHeight * s.Radius * 0.5 +
                              ButtonImageHeight * s.Width * 0.25);
    // A hostile preset cannot push the margins past the image.
    if (!std::isfinite(d))
        d = 0;
    // Clamped before the cast, as a double outside the integer range must not be converted. At the
    // limit of 200 the top meets the bottom but never passes it.
    const int32_t m = int32_t(std::clamp(d, 0.0, double(ButtonImageHeight / 2)));
    rect = {m, m, ButtonImageWidth - m, ButtonImageHeight - m};
}

TRef<TImage> RenderPresetTree(TJSONItem* tree, int32_t state)
{
    auto g = New<TButtonGenerator>();
    // Skipping the comparison leaves the new generator's flags clear, so merging gives None's
    // values for Hot and Pressed too.
    g->LoadFromJSON(tree);
    return g->RenderState(state);
}

// The size is the same for every state, so the parameter is not read. It is the nominal 1200 x
// 400, two pixels less each way than the drawn bitmap.
TSize GetButtonImageSize(const TButtonStateParams&)
{
    return {ButtonImageWidth, ButtonImageHeight};
}

// ---- Preset collections ----

TButtonPresetList::TButtonPresetList(bool readOnly, const UnicodeString& filePath)
    : ReadOnly(readOnly), FilePath(filePath)
{
    FItems.reserve(4);
}

void TButtonPresetList::Dispose()
{
    FItems.clear();
    TRefObject::Dispose();
}

TJSONItem* TButtonPresetList::GetItem(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].Get() : nullptr;
}

// Neither the name nor duplicates are checked; with two presets of one name, IndexOfName finds the
// earlier.
bool TButtonPresetList::AddFromText(const UnicodeString& text)
{
    TRef<TJSONItem> tree = ParseJSONString(UnicodeToUTF8(text));
    if (!tree)
        return false;
    FItems.push_back(std::move(tree));
    return true;
}

int32_t TButtonPresetList::IndexOfName(const UnicodeString& name) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TJSONItem* n = Member(FItems[size_t(i)].Get(), u"Name"))
            if (SameText(TJSONItem::GetString(n), name))
                return i;
    return -1;
}

bool TButtonPresetList::Remove(TJSONItem* tree)
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Get() == tree) {
            // Drops the list's reference and moves later presets down by one, so indexes past this
            // one change and a borrowed pointer to the tree may no longer be valid.
            FItems.erase(FItems.begin() + ptrdiff_t(i));
            return true;
        }
    return false;
}

// An empty result means either a bad index, where the passed tree is released, or a replacement
// with releaseOld set; it does not tell the two apart.
TRef<TJSONItem> TButtonPresetList::Replace(int32_t index, TRef<TJSONItem> tree, bool releaseOld)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    TRef<TJSONItem> old = std::move(FItems[size_t(index)]);
    FItems[size_t(index)] = std::move(tree);
    if (releaseOld)
        return nullptr;
    return old;
}

void TButtonPresetList::LoadFromIni(TIniFile* document)
{
    // Cleared before the null test, so loading from no document empties the collection.
    FItems.clear();
    if (!document)
        return;
    for (TIniObject* o = document->GetFirstObject(); o; o = document->GetNextObject(o)) {
        if (!SameText(o->GetName(), u"button"))
            continue;
        const UnicodeString value = TIniList::ReadString(o, u"value", UnicodeString());
        if (!value.empty())
            AddFromText(value);  // text that is no JSON is skipped
    }
}

// Adds one block per preset and removes nothing from the document, so a document that already
// holds button blocks would keep them beside the new ones.
void TButtonPresetList::SaveToIni(TIniFile* document) const
{
    for (const TRef<TJSONItem>& tree : FItems) {
        std::string text;
        JSONToString(text, tree.Get());
        TIniObject* o = TIniObject::Create(document, u"button", u"description");
        TIniList::WriteString(o, u"Value", UTF8ToUnicode(text));
    }
}

UnicodeString ButtonPresetFilePath(const UnicodeString& folder)
{
    if (folder.empty())
        return {};
    return IncludeTrailingBackslash(folder) + u"ButtonThemes/ButtonTheme.ini";
}

TRef<TButtonPresetList> LoadButtonPresetList(const UnicodeString& folder, bool readOnly)
{
    const UnicodeString path = ButtonPresetFilePath(folder);
    // The list keeps its path even when the file does not exist yet, so a later save can create
    // it.
    auto list = New<TButtonPresetList>(readOnly, path);
    if (path.empty())
        return list;
    auto doc = New<TIniFile>();
    try {
        if (FileExists(path))
            doc->LoadFromFile(path);
    } catch (const TCommonException&) {
        // Drops whatever was read before the failure, so that no half-loaded collection reaches
        // LoadFromIni.
        doc->Clear();  // unreadable: an empty collection
    }
    list->LoadFromIni(doc.Get());
    return list;
}

void SaveButtonPresetList(const TButtonPresetList* list)
{
    // A folder setting may name a resource folder or hold path macros; an absolute path is
    // the file itself.
    UnicodeString path = list->FilePath;
    // Only the local copy is resolved; FilePath keeps its original form for the next save.
    if (!path.empty() && path[0] != u'/')
        path = ResolveResourcePath(path);
    // Tested after resolving, so it covers both a list without a path and a path that resolves to
    // nothing.
    if (path.empty())
        throw EFileWriteError(u"Button presets: no file to save the collection in");
    const UnicodeString folder = ExtractFilePath(path, false);
    if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder))
        throw EFileWriteError(u"Button presets: cannot make the folder \"" + folder + u"\"");
    // The file is written from a fresh document, so the list replaces its former contents
    // entirely.
    auto doc = New<TIniFile>();
    list->SaveToIni(doc.Get());
    if (!doc->SaveToFile(path))
        throw EFileWriteError(u"Button presets: cannot write \"" + path + u"\"");
}

}  // namespace kov
