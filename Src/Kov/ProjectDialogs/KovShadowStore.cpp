// KovShadowStore - the shadow option store and the shadow presets.
#include "KovShadowStore.h"
#include "KovShadowStoreUtils.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace kov {

namespace {

// The bare row key of a spec ("::Distance:15" gives "Distance"); other texts stand as they are.
UnicodeString RowKey(const UnicodeString& keyOrSpec)
{
    const TKeySpec spec = ParseKeySpec(keyOrSpec);
    return spec.Valid ? spec.KeyPart : keyOrSpec;
}

// ReadValue treats an empty result as "this section lacks the key" and puts the spec's default in
// its place.
UnicodeString ListValue(TIniList* list, const UnicodeString& key)
{
    return TIniItem::GetValue(TIniList::FindKey(list, key));
}

// Values of the shadow store reach a section only through here, so OptionValueLine is applied to
// each stored text, raw writes included.
void SetListValue(TIniList* list, const UnicodeString& key, const UnicodeString& value)
{
    TIniItem::SetValue(TIniList::ForceKey(list, key), OptionValueLine(value));
}

// A whole number in decimal of any sign that fits 64 bits; false otherwise.
bool ParseInt64(const UnicodeString& text, int64_t& value)
{
    std::string s;
    for (char16_t c : text) {
        // A character above 127 is refused before the narrowing to char, which could otherwise
        // turn it into a digit.
        if (c > 127)
            return false;
        s.push_back(char(c));
    }
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    // std::from_chars takes a leading "-" but not a "+", so the plus is stepped over by hand.
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, last, value);
    // Both tests are needed: "12x" parses as 12 but stops before the end, and a number too large
    // for 64 bits reports an error although all its digits were consumed.
    return r.ec == std::errc() && r.ptr == last;
}

bool IsSectionNumber(const UnicodeString& name, int32_t& number)
{
    // Nine digits give at most 999999999, which fits int32_t, so the accumulation below cannot
    // overflow.
    if (name.empty() || name.size() > 9)
        return false;
    int32_t n = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    number = n;
    return true;
}

}  // namespace

// Numbers as the store writes them: "." or "," as the point, blanks around allowed.
bool ParseShadowNumber(const UnicodeString& text, double& value)
{
    UnicodeString t = text;
    while (!t.empty() && t.back() == u' ')
        t.pop_back();
    size_t b = 0;
    while (b < t.size() && t[b] == u' ')
        ++b;
    // The number is parsed into a local, so the caller's value stays untouched on failure.
    // Infinities and NaN count as failure too, which spares the callers' arithmetic from checking
    // for them.
    double v = 0;
    if (!TryLocalStrToFloat(t.substr(b), v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double ShadowNumberDef(const UnicodeString& text, double def)
{
    double v = def;
    return ParseShadowNumber(text, v) ? v : def;
}

// Round half to even, as the colour row's alpha is computed.
int32_t AlphaOfOpacity(double opacity)
{
    // 100 percent maps to 255. The default opacity 59 gives 150.45 and so alpha 150.
    const double a = std::nearbyint(opacity * 2.55);
    // Clamping comes before the conversion, because converting a double outside the int32_t range
    // is undefined. An opacity of 120 gives 306 and ends as 255.
    return int32_t(std::clamp(a, 0.0, 255.0));
}

UnicodeString ShadowKeyPrefix(TShadowKind kind)
{
    switch (kind) {
    case TShadowKind::Object: return u"Shadow";
    case TShadowKind::ProjectDefault: return u"opt_global_Shadow";
    case TShadowKind::Comment: return u"Comment_Shadow";
    }
    // Reached only by a value outside the enumerators, for instance one cast from a number; it is
    // treated as an object's shadow.
    return u"Shadow";
}

// --- the store -------------------------------------------------------------------------------

void TShadowSerializer::SaveProp(TOptionsRowAccess& row, bool&)
{
    const UnicodeString name = row.GetRowName();
    if (name.empty())
        return;
    UnicodeString text = row.GetRowText();
    // "2" is the undecided check box that LoadProp sets for mixed sections; it is turned into the
    // empty text that is skipped below.
    if (RowKey(name) == u"3DShadow" && text == u"2")
        text.clear();
    // An empty row may stand for sections that differ. Writing it would overwrite each section's
    // own value with nothing.
    if (!text.empty())
        WriteValue(name, text);
}

void TShadowSerializer::LoadProp(TOptionsRowAccess& row, bool&)
{
    const UnicodeString name = row.GetRowName();
    if (name.empty())
        return;
    UnicodeString value = ReadValue(name);
    // These are the two texts SaveProp skips, so loading a mixed row and saving it untouched
    // changes no section.
    if (value == kMixed)
        value = RowKey(name) == u"3DShadow" ? u"2" : u"";
    row.SetRowText(value);
}

void TShadowSerializer::WriteValue(const UnicodeString& keyOrSpec, const UnicodeString& value)
{
    const UnicodeString key = RowKey(keyOrSpec);
    if (key.empty() || key == u"3DShadow")
        return;
    for (TIniList* section : Sections) {
        if (!section)
            continue;
        if (key == u"ShdColorA") {
            const TColor32 c = StrToColor32(value);
            // The alpha is forced to FF in "Color", so the opacity has a single home in "Opacity";
            // SectionValue ignores the alpha bits when it reads the colour back.
            SetListValue(section, Prefix + u"Color", ColorToText(c | 0xFF000000, 2, false).ToUnicode());
            // This inverts AlphaOfOpacity. Alpha 150 is stored as about 58.82, and 58.82 * 2.55
            // rounds to 150 again; the fraction is kept so that the alpha survives the round trip.
            SetListValue(section, Prefix + u"Opacity", FloatToStrTrim((c >> 24) / 2.55, 16));
        } else if (key == u"Distance") {
            // The row's units are ten times the stored ones: "20" is stored as 2. A text that is
            // no number falls back to 15 and is stored as 1.5.
            const double v = ShadowNumberDef(value, kDefShadowDistanceEdit);
            SetListValue(section, Prefix + u"Distance", FloatToStrTrim(v * 0.1, 16));
        } else {
            SetListValue(section, Prefix + key, value);
        }
    }
}

UnicodeString TShadowSerializer::SectionValue(TIniList* section, const UnicodeString& key) const
{
    if (key == u"ShdColorA") {
        // Only the low 24 bits come from "Color"; the alpha is rebuilt from "Opacity". With colour
        // bits 112233 and no opacity stored, the default 59 gives alpha 150 (hex 96) and the
        // result 96112233.
        const TColor32 rgb = StrToColor32(ListValue(section, Prefix + u"Color")) & 0x00FFFFFF;
        const double opacity =
            ShadowNumberDef(ListValue(section, Prefix + u"Opacity"), kDefShadowOpacity);
        const auto alpha = uint32_t(AlphaOfOpacity(opacity));
        return ColorToText(rgb | (alpha << 24), 1, true).ToUnicode();
    }
    // This key carries no prefix in the section. With the general rule below, an object's shadow
    // would be looked up as "Shadow3DShadow".
    if (key == u"3DShadow")
        return ListValue(section, key);
    return ListValue(section, Prefix + key);
}

UnicodeString TShadowSerializer::ReadValue(const UnicodeString& keyOrSpec)
{
    const UnicodeString key = RowKey(keyOrSpec);
    // A key a section lacks reads as the spec's default, as every store reads it; not the
    // distance, whose default is in the row's units (the stored 1.5 shows as 15 below).
    const UnicodeString def = key == u"Distance" ? UnicodeString() : GetKeySpecDefaultText(keyOrSpec);
    // Tells "no section seen yet" from "the first section agreed on an empty text", which agreed
    // alone could not.
    bool first = true;
    UnicodeString agreed;
    for (TIniList* section : Sections) {
        if (!section)
            continue;
        UnicodeString v = SectionValue(section, key);
        if (v.empty())
            v = def;
        // The first section sets the value the others are measured against. The comparison is by
        // text, so "1.5" and "1.50" count as different.
        if (first) {
            agreed = std::move(v);
            first = false;
        } else if (v != agreed) {
            return kMixed;
        }
    }
    if (first)
        return {};
    // Scaling waits until the sections agree, so the mixed marker never gets here. A stored "1.5"
    // gives 15, and an empty text takes the default 1.5 and gives 15 as well.
    if (key == u"Distance")
        return FloatToStrTrim(ShadowNumberDef(agreed, kDefShadowDistance) * 10, 16);
    return agreed;
}

UnicodeString TShadowSerializer::ReadRaw(const UnicodeString& section, const UnicodeString& key)
{
    // The store holds section lists and not the file around them, so a request that names a
    // section cannot be served and reads as empty.
    if (!section.empty())
        return {};
    for (TIniList* s : Sections)
        if (s)
            return ListValue(s, key);
    return {};
}

void TShadowSerializer::WriteRaw(const UnicodeString& section, const UnicodeString& key,
                                 const UnicodeString& value)
{
    if (!section.empty())
        return;
    // Raw writes take the key as it is, without the prefix, the colour split or the distance
    // scaling of WriteValue.
    for (TIniList* s : Sections)
        if (s)
            SetListValue(s, key, value);
}

// --- presets ---------------------------------------------------------------------------------

void TDSPresetList::LoadFromIni(TIniFile& ini)
{
    Presets.clear();
    // Current is a bare pointer to an entry of Presets and must not outlive the entries just
    // cleared.
    Current = nullptr;
    ItemsCount = ini.ReadInteger(u"General", u"ItemsCount", 10);
    // The sections present decide, not "Count": a damaged count neither hides presets nor
    // makes the loader walk through numbers that have no section.
    std::map<int32_t, UnicodeString> numbered;
    TSectionList* list = ini.SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(list); ++i) {
        TIniSection* section = list->GetSection(i);
        int32_t n = 0;
        // The map sorts by number, so "10" follows "9". Names of equal number, such as "1" and
        // "01", collide, and emplace keeps the first one met; the original name is kept for the
        // reads below.
        if (section && IsSectionNumber(section->GetName(), n))
            numbered.emplace(n, section->GetName());
    }
    for (const auto& [number, name] : numbered) {
        auto preset = New<TDSPreset>();
        // A curve that does not read drops this preset only.
        if (!preset->Params.Curve.LoadFromIni(ini, name))
            continue;
        preset->Name = ini.ReadString(name, u"Name", u"");
        int64_t color = 0;
        // SaveToIni writes the colour as a signed number, so opaque black FF000000 is stored as
        // -16777216; the mask brings back the same 32 bits. The 64-bit parse also accepts the
        // unsigned form 4278190080. A text that does not parse leaves the colour 0.
        if (ParseInt64(ini.ReadString(name, u"Color", u"0"), color))
            preset->Params.Color = TColor32(uint64_t(color) & 0xFFFFFFFFu);
        preset->Params.Angle = ini.ReadFloat(name, u"Angle", kDefShadowAngle);
        preset->Params.Distance = ini.ReadFloat(name, u"Distance", kDefShadowDistanceEdit);
        preset->Params.Size = ini.ReadFloat(name, u"Size", kDefShadowSize);
        Presets.push_back(std::move(preset));
    }
}

void TDSPresetList::SaveToIni(TIniFile& ini) const
{
    // The loader goes by the sections it finds, so a numbered section left from a longer list
    // would come back as a preset.
    ini.Clear();
    ini.WriteInteger(u"General", u"Count", int32_t(Presets.size()));
    ini.WriteInteger(u"General", u"ItemsCount", ItemsCount);
    for (size_t i = 0; i < Presets.size(); ++i) {
        const TDSPreset& p = *Presets[i];
        // Sections are numbered by position, so loading in number order restores the present
        // order.
        const UnicodeString section = IntToStr(int32_t(i));
        ini.WriteString(section, u"Name", p.Name);
        ini.WriteString(section, u"Color", IntToStr(int32_t(p.Params.Color)));
        ini.WriteFloat(section, u"Angle", p.Params.Angle);
        ini.WriteFloat(section, u"Distance", p.Params.Distance);
        ini.WriteFloat(section, u"Size", p.Params.Size);
        p.Params.Curve.SaveToIni(ini, section);
    }
}

void TDSPresetList::LoadFromFile(const UnicodeString& fileName)
{
    auto ini = New<TIniFile>();
    // A failed load empties the list but leaves ItemsCount as it was.
    if (!ini->LoadFromFile(fileName)) {
        Presets.clear();
        Current = nullptr;
        return;
    }
    LoadFromIni(*ini);
}

bool TDSPresetList::SaveToFile(const UnicodeString& fileName) const
{
    auto ini = New<TIniFile>();
    SaveToIni(*ini);
    return ini->SaveToFile(fileName);
}

void TDSPresetList::Sort()
{
    // Only the references move, not the presets, so Current stays valid through a sort.
    std::stable_sort(Presets.begin(), Presets.end(),
                     [](const TRef<TDSPreset>& a, const TRef<TDSPreset>& b) {
                         return CompareNatural(a->Name, b->Name) < 0;
                     });
}

std::vector<TDSPresetMenuItem> TDSPresetList::MenuItems()
{
    // Sorting first makes the positions in both the menu and the delete submenu equal to indexes
    // into Presets, the kind Delete takes. They hold until the list next changes.
    Sort();
    std::vector<TDSPresetMenuItem> items;
    items.push_back({u"DropShadowPreset:0", u"save", -1, {}});
    if (!Presets.empty()) {
        TDSPresetMenuItem del{u"DropShadowPreset:6", u"delete", -1, {}};
        // Every preset may be deleted, also those the menu has no room for.
        for (const auto& p : Presets)
            del.Submenu.push_back(p->Name);
        items.push_back(std::move(del));
    }
    items.push_back({u"-", u"", -1, {}});
    // A negative ItemsCount shows no presets, and one above the list's size is cut: 10 with three
    // presets shows three.
    const int32_t shown = std::min(std::max(ItemsCount, 0), int32_t(Presets.size()));
    for (int32_t i = 0; i < shown; ++i)
        items.push_back({Presets[size_t(i)]->Name, u"", i, {}});
    return items;
}

UnicodeString TDSPresetList::ProposedName() const
{
    if (Current)
        return Current->Name;
    return u"Preset " + IntToStr(int32_t(Presets.size()) + 1);
}

TDSPreset* TDSPresetList::Save(const UnicodeString& name, const TDSPresetParams& params,
                               const std::function<bool()>& confirmReplace)
{
    if (name.empty())
        return nullptr;
    // Only the current preset is compared. The name of any other preset does not replace it, so
    // two presets may share a name.
    if (Current && Current->Name == name) {
        // The question comes before any change, so a refusal leaves the list and Current as they
        // were. A missing callback counts as a refusal.
        if (!confirmReplace || !confirmReplace())
            return nullptr;
        // The search goes by identity and not by name, since names may repeat.
        auto it = std::find_if(Presets.begin(), Presets.end(),
                               [this](const TRef<TDSPreset>& p) { return p.Get() == Current; });
        if (it != Presets.end())
            Presets.erase(it);
        Current = nullptr;
    }
    auto preset = New<TDSPreset>();
    preset->Name = name;
    preset->Params = params;
    Presets.push_back(preset);
    // The list owns the preset and Current only points at it, which is why Delete and the loaders
    // reset the pointer.
    Current = preset.Get();
    Sort();
    return Current;
}

bool TDSPresetList::Delete(int32_t index, const std::function<bool()>& confirm)
{
    // Checked before confirm is called, so the user is never asked about a preset that does not
    // exist.
    if (index < 0 || index >= int32_t(Presets.size()))
        return false;
    if (!confirm || !confirm())
        return false;
    // Must precede the erase, which may free the preset and leave Current dangling.
    if (Presets[size_t(index)].Get() == Current)
        Current = nullptr;
    Presets.erase(Presets.begin() + index);
    return true;
}

}  // namespace kov
