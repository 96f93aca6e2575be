// qxByteStringLists - separated fields, lines and key lists over byte strings.
#include "qxByteStringLists.h"
#include "qyExceptions.h"
#include <bit>
#include <cstring>

namespace kov {

namespace {

// Cuts byte strings into fields, lines and key/value pairs by byte position. A comma list holds
// the text and its separator positions: Split records them through AddSeparator, and the typed
// field getters all read through GetRange. Line walking keeps its state in the caller's pos and
// len, which FindLineEnd sets for the first line and NextLine moves on. A list parser needs its
// keys added in rising slot order before Parse can fill a value list. SetDelimitedField needs none
// of these types and rebuilds the text in a builder.
constexpr int32_t kCommaPackedFlag = int32_t(0x80000000u);
constexpr int kCommaPackedMax = 5;     // positions that fit in the count
constexpr int32_t kCommaPackedLast = 62;  // highest position that fits in six bits (+1)
constexpr int32_t kCommaFirstCapacity = 8;
constexpr int32_t kCommaShortText = 64;  // up to here a plain loop beats memchr
constexpr int32_t kByteListFirstCapacity = 16;

constexpr uint8_t kLineCR = 13;
constexpr uint8_t kLineLF = 10;

// Groups fill from the lowest and are never 0, so the highest set bit tells their number.
int CommaPackedCount(int32_t count)
{
    // For "a,b,,c" the separators at 1, 3 and 4 pack to 2 + 4 * 64 + 5 * 4096 = 20738, which is 15
    // bits wide, and (15 + 5) / 6 gives 3. The mask drops the flag bit, which would otherwise add
    // to the width.
    return (std::bit_width(uint32_t(count) & 0x3FFFFFFFu) + 5) / 6;
}

// Control bytes count as blanks too, so tabs and line breaks around keys and values are trimmed.
inline bool IsPairBlank(uint8_t b)
{
    return b <= 32;
}

}  // namespace

// TCommaList

void TCommaList::Clear()
{
    Text.Clear();
    Count = 0;
}

int32_t TCommaList::SeparatorCount() const
{
    return Count < 0 ? CommaPackedCount(Count) : Count;
}

// The sign of Count tells the form: a negative one holds up to five positions itself, each as pos
// + 1 in six bits, and a positive one counts the used entries of Positions. Positions must arrive
// in ascending order, because GetRange takes neighbouring ones as the bounds of a field.
void TCommaList::AddSeparator(int32_t pos)
{
    if (Count <= 0) {
        const int n = Count < 0 ? CommaPackedCount(Count) : 0;
        if (n < kCommaPackedMax && pos <= kCommaPackedLast) {
            Count = kCommaPackedFlag | Count | int32_t(uint32_t(pos + 1) << (6 * n));
            return;
        }
        // Too many or too far for the count: move the packed positions into the array.
        if (Positions.size() < size_t(kCommaFirstCapacity))
            Positions.resize(size_t(kCommaFirstCapacity));
        for (int i = 0; i < n; ++i)
            Positions[size_t(i)] = int32_t((uint32_t(Count) >> (6 * i)) & 63) - 1;
        // Drops the flag, so the packed groups must be unpacked before this. Later separators go
        // straight to the array, even those at low positions.
        Count = n;
    }
    if (size_t(Count) == Positions.size())
        Positions.resize(Positions.size() * 2);
    Positions[size_t(Count++)] = pos;
}

void TCommaList::Split(const TByteString& text, uint8_t separator)
{
    Count = 0;
    Text = text;
    const uint8_t* base = Text.Data();
    const int32_t n = Text.Length();
    if (n <= kCommaShortText) {
        for (int32_t i = 0; i < n; ++i)
            if (base[i] == separator)
                AddSeparator(i);
        return;
    }
    const uint8_t* p = base;
    const uint8_t* end = base + n;
    while (p < end) {
        const void* hit = std::memchr(p, separator, size_t(end - p));
        if (!hit)
            break;
        const auto* q = static_cast<const uint8_t*>(hit);
        AddSeparator(int32_t(q - base));
        p = q + 1;
    }
}

void TCommaList::SplitUnicode(const UnicodeString& s, uint8_t separator)
{
    TByteString text;
    text.SetUnicode(s);
    Split(text, separator);
}

int32_t TCommaList::GetCount() const
{
    // An empty text has no fields, while a lone separator makes two empty ones.
    return Text.IsEmpty() ? 0 : SeparatorCount() + 1;
}

int32_t TCommaList::GetSeparatorPos(int32_t i) const
{
    if (Count < 0) {
        // Group 5 would start at bit 30 and read the flag as a position.
        if (i < 0 || i >= kCommaPackedMax)
            return -1;
        return int32_t((uint32_t(Count) >> (6 * i)) & 63) - 1;  // a zero group gives -1
    }
    return i >= 0 && i < Count ? Positions[size_t(i)] : -1;
}

// False means an empty field as well as a missing one, so the getters with a default return it in
// both cases. pos is set either way: in "a,,b" field 1 gives pos 2 and len 0, and an index past
// the last field gives the text's length.
bool TCommaList::GetRange(int32_t i, int32_t& pos, int32_t& len) const
{
    const int32_t separators = SeparatorCount();
    len = 0;
    if (Text.IsEmpty() || i < 0 || i > separators) {
        pos = i < 0 ? 0 : Text.Length();
        return false;
    }
    pos = i == 0 ? 0 : GetSeparatorPos(i - 1) + 1;
    const int32_t end = i < separators ? GetSeparatorPos(i) : Text.Length();
    len = end - pos;
    return len > 0;
}

UnicodeString TCommaList::GetUnicode(int32_t i) const
{
    int32_t pos, len;
    return GetRange(i, pos, len) ? Text.ToUnicode(pos, len) : UnicodeString();
}

UnicodeString TCommaList::GetUnicodeDef(int32_t i, const UnicodeString& def) const
{
    int32_t pos, len;
    return GetRange(i, pos, len) ? Text.ToUnicode(pos, len) : def;
}

TByteString TCommaList::GetBytes(int32_t i) const
{
    int32_t pos, len;
    if (!GetRange(i, pos, len))
        return {};
    return Text.Copy(pos, len);
}

int32_t TCommaList::GetIntDef(int32_t i, int32_t def) const
{
    int32_t pos, len;
    return GetRange(i, pos, len) ? Text.ToIntDef(def, pos, len) : def;
}

double TCommaList::GetFloatDef(int32_t i, double def) const
{
    int32_t pos, len;
    return GetRange(i, pos, len) ? Text.ToFloatDef(def, pos, len) : def;
}

bool TCommaList::GetBoolDef(int32_t i, bool def) const
{
    int32_t pos, len;
    return GetRange(i, pos, len) ? Text.ToBoolDef(def, pos, len) : def;
}

// Lines

bool FindLineEnd(const TByteString& s, int32_t pos, int32_t& len)
{
    KOV_ASSERT(pos >= 0);
    len = 0;
    const int32_t n = s.Length();
    // Only a pos at or past the end gives false; an empty line gives true with len 0.
    if (pos >= n)
        return false;
    const uint8_t* p = s.Data();
    int32_t e = pos;
    while (e < n && p[e] != kLineCR && p[e] != kLineLF)
        ++e;
    len = e - pos;
    return true;
}

// pos and len must still describe the current line, since its break is looked for at pos + len. A
// break at the very end is followed by one more, empty line: "a" and LF gives pos 2, len 0, and
// the next call returns false.
bool NextLine(const TByteString& s, int32_t& pos, int32_t& len)
{
    const int32_t n = s.Length();
    int32_t e = pos + len;
    KOV_ASSERT(pos >= 0 && len >= 0 && e <= n);
    if (e == n)
        return false;
    const uint8_t* p = s.Data();
    const uint8_t b = p[e];
    KOV_ASSERT(b == kLineCR || b == kLineLF);
    ++e;
    // Two different break bytes in a row form one break, in either order; two equal ones enclose
    // an empty line.
    if (e < n && (p[e] == kLineCR || p[e] == kLineLF) && p[e] != b)
        ++e;
    pos = e;
    FindLineEnd(s, e, len);
    return true;
}

// TByteStringList

int32_t TByteStringList::AddEmpty()
{
    if (size_t(Count) >= Items.size())
        Items.resize(Items.empty() ? size_t(kByteListFirstCapacity) : Items.size() * 2);
    // Entries past Count may still hold text from an earlier use.
    Items[size_t(Count)].Clear();
    return Count++;
}

int32_t TByteStringList::Add(const TByteString& s)
{
    const int32_t i = AddEmpty();
    Items[size_t(i)] = s;
    return i;
}

// TPListParser

int32_t TPListParser::SlotOf(int32_t key) const
{
    return Slots.empty() ? key : Slots[size_t(key)];
}

void TPListParser::AddKey(const UnicodeString& name, int32_t slot)
{
    const int32_t previous = Keys.GetCount() > 0 ? SlotOf(Keys.GetCount() - 1) : -1;
    // Parse takes the last key's slot as the highest one when it sizes the result.
    KOV_ASSERT(slot > previous);
    TByteString bytes;
    bytes.SetUnicode(name);
    const int32_t index = Keys.Add(bytes);
    // No table is needed while each key's slot equals its index. Slots 0, 1, 5 create it at the
    // third key, with entry 2 set to 5.
    if (slot == index && Slots.empty())
        return;
    if (Slots.size() < Keys.Items.size()) {
        // Keys without a recorded slot sit in the slot of their position.
        const size_t old = Slots.size();
        Slots.resize(Keys.Items.size());
        for (size_t i = old; i < Slots.size(); ++i)
            Slots[i] = int32_t(i);
    }
    Slots[size_t(index)] = slot;
}

// Keys must come in the order they were added, though some may be left out. With keys a and b,
// "a=1;b=2" returns 2, but "b=2;a=1" returns -5: a, at position 4, is no longer searched for.
int32_t TPListParser::Parse(TByteStringList& values, const TByteString& text, uint8_t separator,
                            uint8_t pairSeparator) const
{
    const int32_t keys = Keys.GetCount();
    const int32_t slots = keys > 0 ? SlotOf(keys - 1) + 1 : 0;
    values.Count = 0;
    for (int32_t i = 0; i < slots; ++i)
        values.AddEmpty();

    const uint8_t* p = text.Data();
    const int32_t n = text.Length();
    int32_t pos = 0, cursor = 0, pairs = 0;
    while (true) {
        while (pos < n && IsPairBlank(p[pos]))
            ++pos;
        if (pos >= n)
            break;
        const int32_t start = pos;
        const void* hit = std::memchr(p + start, separator, size_t(n - start));
        // The failing pair's position is returned as -(start + 1), so that position 0 differs from
        // a count of 0 pairs.
        if (!hit)
            return -(start + 1);
        const int32_t sep = int32_t(static_cast<const uint8_t*>(hit) - p);
        int32_t keyEnd = sep;
        while (keyEnd > start && IsPairBlank(p[keyEnd - 1]))
            --keyEnd;
        int32_t key = cursor;
        while (key < keys &&
               Keys.Items[size_t(key)].CompareText(text, start, keyEnd - start) != 0)
            ++key;
        if (key >= keys)
            return -(start + 1);
        // The cursor stays on the matched key, so the same key may follow again and its later
        // non-empty value wins.
        cursor = key;

        int32_t value = sep + 1;
        while (value < n && IsPairBlank(p[value]))
            ++value;
        const void* pairHit = value < n ? std::memchr(p + value, pairSeparator, size_t(n - value))
                                        : nullptr;
        const int32_t pairEnd = pairHit ? int32_t(static_cast<const uint8_t*>(pairHit) - p) : n;
        int32_t valueEnd = pairEnd;
        while (valueEnd > value && IsPairBlank(p[valueEnd - 1]))
            --valueEnd;
        if (valueEnd > value)
            values.Items[size_t(SlotOf(key))] = text.Copy(value, valueEnd - value);
        ++pairs;
        pos = pairEnd + 1;
    }
    return pairs;
}

// Fields

bool SetDelimitedField(TByteString& text, int32_t index, const TByteString& value,
                       uint8_t separator)
{
    if (index < 0)
        return false;
    const uint8_t* p = text.Data();
    const int32_t n = text.Length();
    // Find field `index`: its start and end, counting the fields on the way.
    int32_t field = 0, start = 0, end = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] != separator)
            continue;
        if (field == index) {
            end = i;
            break;
        }
        ++field;
        start = i + 1;
    }
    // An empty text has no last field, so even index 0 takes the branch that adds fields.
    if (end < 0 && n > 0 && field == index)
        end = n;  // the last field
    TByteStringBuilder b;
    if (end >= 0) {
        const int64_t total = int64_t(n) - (end - start) + value.Length();
        if (total > 0) {
            // The sum may pass the int32_t range; the cut keeps it representable yet still above
            // the limit.
            b.Reset(int32_t(std::min<int64_t>(total, int64_t(kMaxByteStringLength) + 1)));
            b.InsertBytes(-1, text, 0, start);
            b.InsertBytes(-1, value);
            b.InsertBytes(-1, text, end, n - end);
        }
    } else {
        // Too few fields: separators up to field `index`, then the value.
        const int32_t fields = n > 0 ? field + 1 : 0;
        // "a,b" with index 4 needs 4 - 2 + 1 = 3 separators, giving "a,b,,,x"; an empty text needs
        // just index of them.
        const int64_t add = fields > 0 ? int64_t(index) - fields + 1 : index;
        const int64_t total = int64_t(n) + add + value.Length();
        if (total > kMaxByteStringLength)
            throw EByteStringTooLong("delimited text would exceed the byte string limit");
        if (total > 0) {
            b.Reset(int32_t(total));
            b.InsertBytes(-1, text);
            b.InsertSpace(-1, int32_t(add), separator);
            b.InsertBytes(-1, value);
        }
    }
    // text changes only here, so value may be text itself, and an exception raised earlier leaves
    // text as it was.
    text = b.Build();
    return true;
}

}  // namespace kov
