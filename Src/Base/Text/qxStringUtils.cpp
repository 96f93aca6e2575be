// qxStringUtils - searching, replacing, trimming and parsing UTF-16 text.
#include "qxStringUtils.h"
#include "qxCaseFolding.h"
#include "qyExceptions.h"
#include <algorithm>
#include <limits>
#include <string_view>

namespace kov {

// Searches, replaces, trims, parses and compares UTF-16 text; positions taken and returned count
// from 1, while the string indexing inside is 0-based. A few private workers carry the public
// functions: StrParseInteger reads for the integer conversions, StrParseHex for the hex and GUID
// readers, and StrScanSet for the four character set scans. Both number readers rely on
// HexDigitValue giving -1 for a character that is no digit. NextCommaField is a cursor that the
// comma list functions call until it returns false, and CompareNatural walks two texts in step,
// run by run. Nothing is kept between calls.
int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

namespace {

// Integer texts this long or longer are refused before they are read.
constexpr size_t kMaxIntegerText = 256;

int32_t StrLen32(const UnicodeString& s)
{
    return int32_t(std::min<size_t>(s.size(), size_t(std::numeric_limits<int32_t>::max())));
}

// 0-based index of sub in s[from, to), npos when none.
size_t StrFindIn(std::u16string_view s, std::u16string_view sub, size_t from, size_t to)
{
    // An empty sub counts as not found, though find would match it at once. from > to has to be
    // tested before the subtraction, which would wrap around in unsigned arithmetic.
    if (sub.empty() || to > s.size() || from > to || to - from < sub.size())
        return std::u16string_view::npos;
    // Cutting the view at to makes a match end inside the range, and as the cut starts at 0 the
    // index still applies to s.
    const size_t at = s.substr(0, to).find(sub, from);
    return at;
}

inline bool StrIsBlank(char16_t c) { return c == u' ' || c == u'\t'; }


// Reads integer text as two's complement 64-bit; false when it is not valid.
bool StrParseInteger(const UnicodeString& s, int64_t& out)
{
    if (s.empty() || s.size() >= kMaxIntegerText)
        return false;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && StrIsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    int base = 10;
    if (i < n) {
        // A prefix after the sign sets the base: "$FF" is 255, "&17" is 15, "%101" is 5 and "-$10"
        // is -16. A leading zero without an x stays decimal, so "010" is 10.
        switch (s[i]) {
        case u'$':
        case u'x':
        case u'X':
            base = 16;
            ++i;
            break;
        case u'&':
            base = 8;
            ++i;
            break;
        case u'%':
            base = 2;
            ++i;
            break;
        case u'0':
            if (i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
                base = 16;
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    if (i == n)
        return false;  // nothing, a sign or a prefix alone
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = HexDigitValue(s[i]);
        // This also refuses a trailing blank; only leading ones were skipped.
        if (d < 0 || d >= base)
            return false;
        // Tested before the multiplication, because a wrapped product could no longer be told from
        // a valid value.
        if (value > (std::numeric_limits<uint64_t>::max() - uint64_t(d)) / uint64_t(base))
            return false;
        value = value * uint64_t(base) + uint64_t(d);
    }
    // Only decimal text must fit the signed range, where a minus allows one more, 2^63. The other
    // bases may fill all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1.
    if (base == 10) {
        const uint64_t most = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
        if (value > most)
            return false;
    }
    // Negating in unsigned arithmetic stays defined for 2^63, which has no positive int64_t.
    out = int64_t(negative ? 0 - value : value);
    return true;
}

[[noreturn]] void StrRaiseNotInteger(const UnicodeString& s)
{
    throw EConvertError(FormatPercent(u"\"%1\" is not a valid integer value", {s}));
}

bool StrParseHex(const UnicodeString& s, int32_t start, int32_t count, uint32_t& value)
{
    if (start < 1)
        start = 1;
    // Computed in 64 bits so that start plus count can't overflow. A count past the end of s is
    // cut, and an empty range succeeds with 0.
    const int64_t first = int64_t(start) - 1;
    const int64_t last = std::min<int64_t>(first + std::max(count, 0), int64_t(s.size()));
    value = 0;
    for (int64_t i = first; i < last; ++i) {
        const int d = HexDigitValue(s[size_t(i)]);
        if (d < 0)
            return false;
        // Beyond eight digits the upper ones are shifted out. On failure value holds the digits
        // read so far.
        value = value * 16 + uint32_t(d);
    }
    return true;
}

// Scans positions [start, end] for the first (or last) one whose membership equals `member`.
int32_t StrScanSet(const UnicodeString& s, const TCharSet& set, int32_t start, int32_t end,
                   bool backward, bool member)
{
    if (start < 1)
        start = 1;
    // A miss is reported just outside the range, as start - 1 backward or end + 1 forward, using
    // the clamped bounds: a forward miss in "abc" gives 4.
    end = std::min(end, StrLen32(s));
    if (backward) {
        for (int32_t i = end; i >= start; --i)
            if (set.Has(s[size_t(i) - 1]) == member)
                return i;
        return start - 1;
    }
    for (int32_t i = start; i <= end; ++i)
        if (set.Has(s[size_t(i) - 1]) == member)
            return i;
    return end + 1;
}

}  // namespace

UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& find,
                            const UnicodeString& replacement, bool ignoreCase)
{
    // An empty find would match without moving from forward, and the loop below would never end.
    if (find.empty() || find.size() > s.size())
        return s;
    UnicodeString foldedS, foldedFind;
    std::u16string_view hay = s, needle = find;
    if (ignoreCase) {
        // simple folding keeps every position, so matches in the folded text are matches in s
        foldedS = FoldCasePart(s, 1, StrLen32(s));
        foldedFind = FoldCasePart(find, 1, StrLen32(find));
        hay = foldedS;
        needle = foldedFind;
    }
    UnicodeString out;
    size_t from = 0;
    for (;;) {
        const size_t at = hay.find(needle, from);
        if (at == std::u16string_view::npos)
            break;
        // Copied from s and not from hay, so the text between matches keeps its case.
        out.append(s, from, at - from);
        out += replacement;
        // Goes on behind the match and never looks into the replacement: replacing "aa" by "b" in
        // "aaa" gives "ba".
        from = at + needle.size();
    }
    // A match moves from to at least 1, so 0 means that nothing was found.
    if (from == 0)
        return s;
    out.append(s, from, std::u16string_view::npos);
    return out;
}

int32_t PosEx(const UnicodeString& sub, const UnicodeString& s, int32_t start, int32_t end)
{
    if (start < 1)
        start = 1;
    // The inclusive 1-based end equals the exclusive 0-based one. The whole match must fit before
    // it: "bc" in "abcd" is found at 2 with end 3, but not with end 2.
    const int64_t to = std::min<int64_t>(end, int64_t(s.size()));
    if (to < 0)
        return 0;
    const size_t at = StrFindIn(s, sub, size_t(start) - 1, size_t(to));
    return at == std::u16string_view::npos ? 0 : int32_t(at) + 1;
}

int32_t SkipChars(const UnicodeString& s, const TCharSet& set, int32_t start)
{
    // Looks for the first character outside the set: 3 for two blanks before "ab", and the length
    // plus 1 when all belong to the set.
    return StrScanSet(s, set, start, StrLen32(s), false, false);
}

int32_t SkipCharsRange(const UnicodeString& s, const TCharSet& set, int32_t start, int32_t end,
                       bool backward)
{
    return StrScanSet(s, set, start, end, backward, false);
}

int32_t FindChars(const UnicodeString& s, const TCharSet& set, int32_t start)
{
    return StrScanSet(s, set, start, StrLen32(s), false, true);
}

int32_t FindCharsRange(const UnicodeString& s, const TCharSet& set, int32_t start, int32_t end,
                       bool backward)
{
    return StrScanSet(s, set, start, end, backward, true);
}

UnicodeString Trim(const UnicodeString& s)
{
    size_t first = 0, last = s.size();
    // Only the space itself is removed here, whereas TrimRight also takes tabs, line breaks and
    // other control characters.
    while (first < last && s[first] == u' ')
        ++first;
    while (last > first && s[last - 1] == u' ')
        --last;
    return s.substr(first, last - first);
}

UnicodeString TrimRight(const UnicodeString& s)
{
    size_t last = s.size();
    while (last > 0 && s[last - 1] <= u' ')
        --last;
    return s.substr(0, last);
}

UnicodeString FormatPercent(const UnicodeString& format, const TDynStringArray& args)
{
    UnicodeString out;
    out.reserve(format.size());
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        size_t k = i + 1;
        size_t number = 0;
        // All digits after the "%" form the number, so "%12" means argument 12. The cap keeps a
        // long run from wrapping around to a small, valid number.
        for (; k < n && format[k] >= u'0' && format[k] <= u'9'; ++k)
            number = std::min<size_t>(number * 10 + size_t(format[k] - u'0'), 1u << 30);
        const size_t removed = k - i;
        i = k;
        // The inserted argument isn't scanned, so a "%1" inside it stays as text.
        if (number >= 1 && number <= args.size()) {
            out += args[number - 1];
            continue;
        }
        // nothing inserted: the cursor passes as many characters as were removed, unscanned
        const size_t pass = std::min(removed, n - i);
        // "%%" thus gives one "%". A number without an argument vanishes and shields the
        // characters after it: "%9%1" with one argument gives "%1".
        out.append(format, i, pass);
        i += pass;
    }
    return out;
}

int64_t StrToInt64(const UnicodeString& s)
{
    int64_t v = 0;
    if (!StrParseInteger(s, v))
        StrRaiseNotInteger(s);
    return v;
}

int32_t StrToInt(const UnicodeString& s)
{
    // Keeps the low 32 bits without a range check, so "4294967295" gives -1.
    return int32_t(uint32_t(uint64_t(StrToInt64(s))));
}

int32_t StrToIntDef(const UnicodeString& s, int32_t def)
{
    int64_t v = 0;
    // def is for text StrParseInteger refuses; a value beyond 32 bits is cut as in StrToInt.
    return StrParseInteger(s, v) ? int32_t(uint32_t(uint64_t(v))) : def;
}

bool NextCommaField(const UnicodeString& s, int32_t& pos, int32_t& fieldStart,
                    int32_t& fieldLength, bool trim)
{
    if (pos < 1)
        pos = 1;
    const int32_t len = StrLen32(s);
    // A comma at the end opens no further field: "a,b," has two, and the empty text has none.
    if (pos > len)
        return false;
    int32_t p = pos;
    while (p <= len && s[size_t(p) - 1] != u',')
        ++p;
    int32_t first = pos, count = p - pos;
    if (trim) {
        // At least one character stays, so a field of blanks alone ends as one blank and not as an
        // empty field.
        while (count > 1 && StrIsBlank(s[size_t(first) - 1])) {
            ++first;
            --count;
        }
        while (count > 1 && StrIsBlank(s[size_t(first + count) - 2]))
            --count;
    }
    fieldStart = first;
    fieldLength = count;
    // Steps over the comma, ready for the next call.
    pos = p + 1;
    return true;
}

int32_t CountCommaFields(const UnicodeString& s, bool trim)
{
    int32_t pos = 1, start = 0, length = 0, count = 0;
    while (NextCommaField(s, pos, start, length, trim))
        ++count;
    return count;
}

std::vector<int32_t> StrToIntArray(const UnicodeString& s)
{
    std::vector<int32_t> out;
    int32_t pos = 1, start = 0, length = 0;
    // Trimming is needed because StrParseInteger refuses blanks behind a number. An empty field
    // raises EConvertError: "1,,2" throws, while "1,2," gives two numbers.
    while (NextCommaField(s, pos, start, length, true))
        out.push_back(StrToInt(s.substr(size_t(start) - 1, size_t(length))));
    return out;
}

int32_t ParseNamedFields(std::span<const char16_t* const> names, std::span<UnicodeString> values,
                         const UnicodeString& text, char16_t nameSeparator,
                         char16_t fieldSeparator)
{
    KOV_ASSERT_MSG(values.size() >= names.size(), "ParseNamedFields: a value per name");
    // Names missing from the text leave empty values. After a failure the fields read before it
    // stay filled.
    for (UnicodeString& v : values)
        v.clear();
    auto trimmed = [&](size_t from, size_t to) {
        while (from < to && StrIsBlank(text[from]))
            ++from;
        while (to > from && StrIsBlank(text[to - 1]))
            --to;
        return std::u16string_view(text).substr(from, to - from);
    };
    const size_t n = text.size();
    size_t next = 0;  // where the name lookup starts
    int32_t read = 0, field = 0;
    for (size_t start = 0; start <= n;) {
        size_t end = text.find(fieldSeparator, start);
        if (end == UnicodeString::npos)
            end = n;
        ++field;
        // Blank fields are skipped but still numbered, so the negative result gives the true
        // 1-based place of the bad field.
        if (!trimmed(start, end).empty()) {
            const size_t sep = text.find(nameSeparator, start);
            // A separator at or behind end belongs to a later field, so this one has no name.
            if (sep == UnicodeString::npos || sep >= end)
                return -field;
            const UnicodeString name(trimmed(start, sep));
            // Names must follow the order of the list, though some may be left out: with Width
            // before Height in names, "Height=4;Width=3" returns -2.
            size_t i = next;
            while (i < names.size() && !SameText(name, names[i]))
                ++i;
            if (i >= names.size())
                return -field;
            values[i] = UnicodeString(trimmed(sep + 1, end));
            // Staying on i instead of going past it lets a name repeat directly, and the later
            // value wins.
            next = i;
            ++read;
        }
        start = end + 1;
    }
    return read;
}

bool TryHexToInt(const UnicodeString& s, int32_t start, int32_t count, uint32_t& value)
{
    return StrParseHex(s, start, count, value);
}

bool TryHexToWord(const UnicodeString& s, int32_t start, int32_t count, uint16_t& value)
{
    uint32_t v = 0;
    if (!StrParseHex(s, start, count, v))
        return false;
    // Only the low 16 bits are kept, and a failure leaves value unchanged, unlike in TryHexToInt.
    value = uint16_t(v);
    return true;
}

bool TryHexToByte(const UnicodeString& s, int32_t start, int32_t count, uint8_t& value)
{
    uint32_t v = 0;
    if (!StrParseHex(s, start, count, v))
        return false;
    value = uint8_t(v);
    return true;
}

bool StrToGUID(const UnicodeString& s, TGUID& guid)
{
    // The length test comes first, so the fixed indices exist and StrParseHex never meets a
    // shortened range.
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' ||
        s[19] != u'-' || s[24] != u'-')
        return false;
    TGUID g;
    uint32_t v = 0;
    if (!StrParseHex(s, 2, 8, g.Data1))
        return false;
    if (!StrParseHex(s, 11, 4, v))
        return false;
    g.Data2 = uint16_t(v);
    if (!StrParseHex(s, 16, 4, v))
        return false;
    g.Data3 = uint16_t(v);
    // 1-based places of the last eight digit pairs; the step from 23 to 26 passes the dash at 25.
    static constexpr int32_t kData4At[8] = {21, 23, 26, 28, 30, 32, 34, 36};
    for (int k = 0; k < 8; ++k) {
        if (!StrParseHex(s, kData4At[k], 2, v))
            return false;
        g.Data4[k] = uint8_t(v);
    }
    // Assigned only when every part was read, so a failure leaves guid as it was.
    guid = g;
    return true;
}

namespace {

bool IsNaturalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The end (exclusive, 0-based) of the run that starts at pos: digits or non-digits alike.
size_t NaturalRunEnd(const UnicodeString& s, size_t pos)
{
    // A text already used up yields an empty run, which lets CompareNatural go on while the other
    // still has characters.
    if (pos >= s.size())
        return pos;
    const bool digits = IsNaturalDigit(s[pos]);
    size_t end = pos + 1;
    while (end < s.size() && IsNaturalDigit(s[end]) == digits)
        ++end;
    return end;
}

int32_t SignOf(int64_t x)
{
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

// Ordinal comparison of two ranges: the first differing code unit, else the shorter first.
int32_t CompareUnits(const UnicodeString& a, size_t pa, size_t na, const UnicodeString& b,
                     size_t pb, size_t nb)
{
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        if (a[pa + i] != b[pb + i])
            return a[pa + i] < b[pb + i] ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

int32_t CompareDigitRuns(const UnicodeString& a, size_t pa, size_t na, const UnicodeString& b,
                         size_t pb, size_t nb)
{
    // Digit runs of equal length order by value just as they do by code unit.
    if (na == nb)
        return CompareUnits(a, pa, na, b, pb, nb);
    size_t za = 0, zb = 0;
    while (za < na && a[pa + za] == u'0')
        ++za;
    while (zb < nb && b[pb + zb] == u'0')
        ++zb;
    // Without leading zeros the longer number is the larger: "0099" has two digits left and sorts
    // before "100". Nothing is converted, so no run is too long.
    const size_t sa = na - za, sb = nb - zb;
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (const int32_t r = CompareUnits(a, pa + za, sa, b, pb + zb, sb))
        return r;
    // Same value: more leading zeros sort first.
    return za > zb ? -1 : za < zb ? 1 : 0;
}

}  // namespace

int32_t CompareNatural(const UnicodeString& a, const UnicodeString& b)
{
    size_t pa = 0, pb = 0;
    while (pa < a.size() || pb < b.size()) {
        const size_t ea = NaturalRunEnd(a, pa), eb = NaturalRunEnd(b, pb);
        const size_t na = ea - pa, nb = eb - pb;
        int32_t r;
        // "file2" and "file10" tie on "file", then 2 against 10 is decided by value and "file2"
        // comes first.
        if (na > 0 && nb > 0 && IsNaturalDigit(a[pa]) && IsNaturalDigit(b[pb])) {
            r = CompareDigitRuns(a, pa, na, b, pb, nb);
        } else if (na > size_t(std::numeric_limits<int32_t>::max()) ||
                   nb > size_t(std::numeric_limits<int32_t>::max())) {
            r = CompareUnits(a, pa, na, b, pb, nb);  // beyond what the folding takes
        } else {
            r = SignOf(CompareTextPart(a, b, int32_t(pa + 1), int32_t(pb + 1), int32_t(na),
                                       int32_t(nb)));
            // Breaks a tie of runs that differ only in code units, before later runs are seen, so
            // "A2" sorts before "a1". It also tells an empty run from a filled one.
            if (r == 0)
                r = CompareUnits(a, pa, na, b, pb, nb);
        }
        if (r != 0)
            return r;
        pa = ea;
        pb = eb;
    }
    // Reached only when the two texts are identical, since each run that differs has returned
    // above.
    return 0;
}

}  // namespace kov
