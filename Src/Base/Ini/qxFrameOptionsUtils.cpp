// qxFrameOptionsUtils - option stores: values named by key specs over INI documents.
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Turns key specs such as ":View:Zoom:100" into reads and writes of one section and key, and
// option pages into stores. A page row takes its binding first and its name as a spec second;
// typed reads and writes convert text and go through ReadValue and WriteValue. These parse the
// spec, split off a match and end in the ReadRaw or WriteRaw of a store over a document or over a
// single list. A spec that does not parse reads as empty text and writes nothing.
std::string AsciiOf(const UnicodeString& text)
{
    std::string s;
    s.reserve(text.size());
    // Characters from 128 up become 0x7f, which no number holds, so parsing fails on them. A plain
    // cast would turn U+0131 into 0x31, the digit 1.
    for (char16_t c : text)
        s += c < 128 ? char(c) : '\x7f';
    return s;
}

bool IsBlankOrControl(char16_t c) { return c < 33; }

}  // namespace

// A value is one line of the document: a line break pasted into an edit would make the saved
// text read back as further keys.
UnicodeString OptionValueLine(const UnicodeString& value)
{
    // Text without a character below 32 is returned as it came; otherwise the copying starts at
    // the first such character.
    size_t i = 0;
    while (i < value.size() && value[i] >= 32)
        ++i;
    if (i == value.size())
        return value;
    UnicodeString r = value.substr(0, i);
    for (; i < value.size(); ++i) {
        const char16_t c = value[i];
        if (c == u'\r') {
            r += u' ';
            // CR LF is taken as one break, so "a", CR, LF, "b" becomes "a b" with a single space.
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            r += u' ';
        } else if (c >= 32) {
            r += c;
        }
    }
    return r;
}

std::string GetKeySpecDefault(const UnicodeString& spec)
{
    return UnicodeToUTF8(GetKeySpecDefaultText(spec));
}

void TOptionsStore::SaveProp(TOptionsRowAccess& row, bool&)
{
    if (const TOptionBinding* binding = row.GetRowBinding()) {
        binding->WriteText(*this, row.GetRowText());
        return;
    }
    const UnicodeString name = row.GetRowName();
    if (!name.empty())
        WriteString(name, row.GetRowText());
}

void TOptionsStore::LoadProp(TOptionsRowAccess& row, bool&)
{
    if (const TOptionBinding* binding = row.GetRowBinding()) {
        row.SetRowText(binding->ReadText(*this));
        return;
    }
    const UnicodeString name = row.GetRowName();
    if (!name.empty())
        row.SetRowText(ReadString(name));
}

void TOptionsStore::IsPropModified(TOptionsRowAccess& row, bool& stop)
{
    // The stored text is read the way LoadProp reads it, so a row just loaded and left alone
    // compares equal, also when it shows a default.
    if (const TOptionBinding* binding = row.GetRowBinding()) {
        if (binding->ReadText(*this) != row.GetRowText())
            stop = true;
        return;
    }
    const UnicodeString name = row.GetRowName();
    if (!name.empty() && ReadString(name) != row.GetRowText())
        stop = true;
}

void TOptionsStore::LoadOptions(TOptionsRowSource& page)
{
    page.ForEachValueRow([this](TOptionsRowAccess& row, bool& stop) { LoadProp(row, stop); });
}

void TOptionsStore::SaveOptions(TOptionsRowSource& page)
{
    page.ForEachValueRow([this](TOptionsRowAccess& row, bool& stop) { SaveProp(row, stop); });
}

bool TOptionsStore::IsModified(TOptionsRowSource& page)
{
    // The visit answers false when a row set the stop flag, which here means that a difference was
    // found; hence the negation.
    return !page.ForEachValueRow(
        [this](TOptionsRowAccess& row, bool& stop) { IsPropModified(row, stop); });
}

bool TryParseInt(const UnicodeString& text, int32_t& value)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlankOrControl(text[b]))
        ++b;
    while (e > b && IsBlankOrControl(text[e - 1]))
        --e;
    // std::from_chars takes a minus sign but no plus, so the plus is skipped by hand.
    if (b < e && text[b] == u'+')
        ++b;
    const std::string s = AsciiOf(text.substr(b, e - b));
    if (s.empty())
        return false;
    int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text: "12a" fails on the leftover and "2147483648" on the
    // range. On failure value is left untouched.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    value = v;
    return true;
}

int32_t ParseIntDef(const UnicodeString& text, int32_t def)
{
    int32_t v;
    return TryParseInt(text, v) ? v : def;
}

TKeySpec ParseKeySpec(const UnicodeString& spec)
{
    TKeySpec r;
    UnicodeString fields[4];
    int32_t n = 0;
    size_t start = 0;
    for (;;) {
        const size_t colon = spec.find(u':', start);
        const UnicodeString field =
            spec.substr(start, colon == UnicodeString::npos ? UnicodeString::npos : colon - start);
        if (n >= 4)
            return r;  // five fields or more: a default holding ":" is refused
        fields[n++] = field;
        if (colon == UnicodeString::npos)
            break;
        start = colon + 1;
    }
    // ":Main:Size:10" splits into "", "Main", "Size" and "10". With three fields the default stays
    // empty; text before the first colon makes the spec invalid.
    if (n < 3 || !fields[0].empty())
        return r;
    r.Valid = true;
    r.Section = fields[1];
    r.KeyPart = fields[2];
    r.Default = fields[3];
    return r;
}

bool SplitKeyMatch(const UnicodeString& keyPart, UnicodeString& key, UnicodeString& match)
{
    // The first "=" divides, so "mode = a=b" gives the key "mode" and the match "a=b".
    const size_t eq = keyPart.find(u'=');
    if (eq == UnicodeString::npos) {
        key = keyPart;
        match.clear();
        return false;
    }
    size_t e = eq;
    while (e > 0 && IsBlankOrControl(keyPart[e - 1]))
        --e;
    size_t b = eq + 1;
    while (b < keyPart.size() && IsBlankOrControl(keyPart[b]))
        ++b;
    key = keyPart.substr(0, e);
    match = keyPart.substr(b);
    return true;
}

UnicodeString GetKeySpecDefaultText(const UnicodeString& spec)
{
    const TKeySpec s = ParseKeySpec(spec);
    return s.Valid ? s.Default : UnicodeString();
}

UnicodeString TOptionsStore::ReadValue(const UnicodeString& spec)
{
    const TKeySpec s = ParseKeySpec(spec);
    if (!s.Valid)
        return {};
    UnicodeString key, match;
    const bool hasMatch = SplitKeyMatch(s.KeyPart, key, match);
    const UnicodeString raw = ReadRaw(s.Section, key);
    // Tested before the match, so that an unset key reads as the default instead of "0". With
    // ":View:Mode=2:1" a stored "2" reads "1", a stored "3" reads "0" and a missing key "1".
    if (raw.empty())
        return s.Default;
    if (hasMatch)
        return raw == match ? u"1" : u"0";
    return raw;
}

void TOptionsStore::WriteValue(const UnicodeString& spec, const UnicodeString& value)
{
    const TKeySpec s = ParseKeySpec(spec);
    if (!s.Valid)
        return;
    UnicodeString key, match;
    if (SplitKeyMatch(s.KeyPart, key, match)) {
        // A value other than "1" leaves the key alone. Rows that share a key with different
        // matches can thus be saved in turn without one wiping out what another stored.
        if (value == u"1")
            WriteRaw(s.Section, key, match);
        return;
    }
    WriteRaw(s.Section, key, value);
}

int32_t TOptionsStore::ReadInt(const UnicodeString& spec)
{
    return ParseIntDef(ReadValue(spec), 0);
}

double TOptionsStore::ReadFloat(const UnicodeString& spec)
{
    std::string s = AsciiOf(ReadValue(spec));
    size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    if (b < s.size() && s[b] == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(s.data() + b, s.data() + s.size(), v);
    // The parser also accepts "inf" and "nan", which the last test turns into 0. Trailing blanks
    // count as leftover text and give 0 too.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return 0;
    return v;
}

bool TOptionsStore::ReadBool(const UnicodeString& spec) { return ReadValue(spec) == u"1"; }

void TOptionsStore::WriteInt(const UnicodeString& spec, int32_t value)
{
    WriteValue(spec, IntToStr(value));
}

void TOptionsStore::WriteFloat(const UnicodeString& spec, double value)
{
    WriteValue(spec, FloatToStrTrim(value, 16));
}

void TOptionsStore::WriteBool(const UnicodeString& spec, bool value)
{
    WriteValue(spec, value ? u"1" : u"0");
}

void TOptionsStore::WriteDefault(const UnicodeString& spec)
{
    WriteValue(spec, GetKeySpecDefaultText(spec));
}

UnicodeString TIniOptionsStore::ReadRaw(const UnicodeString& section, const UnicodeString& key)
{
    if (!Ini)
        return {};
    // An empty section name finds the document itself. A missing section or key comes through as
    // null and reads as empty text.
    TIniSection* s = TIniFile::FindSection(Ini, section);
    return TIniItem::GetValue(TIniList::FindKey(s, key));
}

void TIniOptionsStore::WriteRaw(const UnicodeString& section, const UnicodeString& key,
                                const UnicodeString& value)
{
    if (!Ini)
        return;
    TIniItem::SetValue(TIniList::ForceKey(Ini->ForceSection(section), key), OptionValueLine(value));
}

UnicodeString TItemOptionsStore::ReadRaw(const UnicodeString& section, const UnicodeString& key)
{
    // A single list has no sections, so a spec that names one is not served from it.
    if (!section.empty() || !List)
        return {};
    return TIniItem::GetValue(TIniList::FindKey(List, key));
}

void TItemOptionsStore::WriteRaw(const UnicodeString& section, const UnicodeString& key,
                                 const UnicodeString& value)
{
    if (!section.empty() || !List)
        return;
    TIniItem::SetValue(TIniList::ForceKey(List, key), OptionValueLine(value));
}

}  // namespace kov
