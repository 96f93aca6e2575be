// qyStringUtils - code-page text, upper and lower case, and ordinal comparison.
#include "qyStringUtils.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include "qxCaseFoldingData.h"
#include "qyTypes.h"
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <string_view>

namespace kov {

namespace {

// The ASCII case tables: every entry maps a code to itself but the 26 letters of the other
// case.
struct TAsciiCaseTables {
    char16_t Upper[128];
    char16_t Lower[128];
    // Being constexpr, both tables are filled at compile time and are ready before any other code
    // runs. In Upper, 97 ("a") holds 65; in Lower, 65 holds 97.
    constexpr TAsciiCaseTables() : Upper(), Lower()
    {
        for (int c = 0; c < 128; ++c) {
            Upper[c] = char16_t(c >= 'a' && c <= 'z' ? c - 32 : c);
            Lower[c] = char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
};
constexpr TAsciiCaseTables kAsciiCase;

constexpr uint32_t kCodePageUTF8 = 65001;
constexpr uint32_t kCodePage1252 = 1252;

// Windows-1252 at 0x80-0x9F; the five bytes it leaves undefined stand for the C1 controls of
// the same value, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns a view into s, not a copy, so s must outlive it. Raising a low start to 1 does not
// shorten count: on "abcde", start 0 with count 3 gives "abc", and start 4 with count 10 gives
// "de".
std::u16string_view CodePagePart(const UnicodeString& s, int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || size_t(start) > s.size())
        return {};
    // The remaining length is found by subtraction, as start + count could overflow for a very
    // large count.
    const size_t first = size_t(start) - 1;
    return std::u16string_view(s).substr(first, std::min(size_t(count), s.size() - first));
}

// Callers resolve 0 here before they compare against 65001 and 1252, so the default page can take
// those direct routes too.
uint32_t EffectiveCodePage(uint32_t codePage)
{
    return codePage == 0 ? GetStartupAnsiCodePage() : codePage;
}

// The iconv name of a Windows code page; most are "CP" and the number.
std::string IconvNameOf(uint32_t codePage)
{
    struct TNamed {
        uint32_t CodePage;
        const char* Name;
    };
    // Only pages whose iconv name is not "CP" plus the number need an entry; 1251, for example,
    // falls through to "CP1251".
    static constexpr TNamed kNames[] = {
        {20127, "ASCII"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},
        {10000, "MACINTOSH"},   {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
        {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
        {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
        {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},      {51949, "EUC-KR"},
        {54936, "GB18030"},     {65000, "UTF-7"},       {950, "BIG5"},
    };
    for (const TNamed& n : kNames)
        if (n.CodePage == codePage)
            return n.Name;
    return "CP" + std::to_string(codePage);
}

// Owns one conversion descriptor and closes it on every way out of a function. Copying is deleted
// because two owners would close the same descriptor twice.
class TIconvHandle {
public:
    TIconvHandle(const std::string& to, const std::string& from)
        : FHandle(iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~TIconvHandle()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconvHandle(const TIconvHandle&) = delete;
    TIconvHandle& operator=(const TIconvHandle&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, so a null test would not detect it.
    bool Valid() const { return FHandle != iconv_t(-1); }
    iconv_t Get() const { return FHandle; }

private:
    iconv_t FHandle;
};

UnicodeString IconvToUnicode(std::span<const uint8_t> data, uint32_t codePage)
{
    // Naming the byte order keeps iconv from writing a byte-order mark at the start of the text.
    // The bytes land directly in char16_t units, which relies on a little-endian machine.
    TIconvHandle cd("UTF-16LE", IconvNameOf(codePage));
    if (!cd.Valid())
        return {};
    UnicodeString out;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    size_t inLeft = data.size();
    char16_t buf[2048];
    // Each call converts at most 2048 units and advances in and inLeft itself, so the next turn
    // resumes exactly where the last one stopped.
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof buf;
        const size_t rc = iconv(cd.Get(), &in, &inLeft, &o, &oLeft);
        // Appended before the result is examined, because iconv also delivers what it converted
        // ahead of an error.
        out.append(buf, (sizeof buf - oLeft) / sizeof(char16_t));
        if (rc != size_t(-1))
            continue;
        // A full buffer is no damage: the next turn starts with an empty one and goes on from the
        // same input byte.
        if (errno == E2BIG)
            continue;
        out += char16_t(0xFFFD);  // a byte the code page does not define, or a cut sequence
        // EINVAL means the input ends inside a sequence, so a single U+FFFD stands for the whole
        // tail. After other errors one byte is skipped and decoding tries again at the next.
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    return out;
}

std::string IconvFromUnicode(std::u16string_view s, uint32_t codePage)
{
    TIconvHandle cd(IconvNameOf(codePage), "UTF-16LE");
    if (!cd.Valid())
        return {};
    std::string out;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
    // iconv counts bytes, so three units are passed as 6.
    size_t inLeft = s.size() * sizeof(char16_t);
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t rc = iconv(cd.Get(), &in, &inLeft, &o, &oLeft);
        out.append(buf, sizeof buf - oLeft);
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        out += '?';  // a character the code page cannot hold, or a lone surrogate
        in += sizeof(char16_t);
        // Input is skipped by whole units to stay aligned on 2-byte boundaries, and the test keeps
        // the unsigned count from wrapping below zero.
        inLeft = inLeft >= sizeof(char16_t) ? inLeft - sizeof(char16_t) : 0;
    }
    // shift states (ISO-2022-JP) end where they began
    char* o = buf;
    size_t oLeft = sizeof buf;
    // A call without input makes iconv write only the closing shift sequence; for an encoding
    // without shift states it adds nothing.
    if (iconv(cd.Get(), nullptr, nullptr, &o, &oLeft) != size_t(-1))
        out.append(buf, sizeof buf - oLeft);
    return out;
}

// The simple case mapping of one code point by a two-stage table.
inline uint32_t CaseMapCodePoint(const uint8_t* index, const uint16_t (*blocks)[256], uint32_t cp)
{
    // Keeps the page number cp >> 8 at or below 0x10FF when the index is read.
    if (cp >= 0x110000)
        return cp;
    const uint8_t block = index[cp >> 8];
    // Block 0 marks a page that maps to itself. Other blocks store just the low 16 bits and the
    // plane is taken from cp, so a mapping cannot leave its plane. For 0x10428 the page is 0x104;
    // an entry of 0x0400 at 0x28 gives 0x10400.
    return block == 0 ? cp : (cp & 0xFF0000) | blocks[block][cp & 0xFF];
}

// Works in place on a copy, replacing a unit by a unit and a pair by a pair, which is why the
// length cannot change. The ascii, index and blocks arguments must belong to the same direction of
// conversion.
UnicodeString CaseConvert(std::u16string_view part, const char16_t* ascii, const uint8_t* index,
                          const uint16_t (*blocks)[256])
{
    UnicodeString out(part);
    char16_t* p = out.data();
    const size_t n = out.size();
    size_t i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        p[i] = ascii[p[i]];
    // Past the leading ASCII run, Windows hands the rest to the platform; here the Unicode
    // mappings do that part, the same for every locale.
    while (i < n) {
        const uint32_t u = p[i];
        if (u < 0x80) {
            p[i++] = ascii[u];
        } else if ((u & 0xFC00) == 0xD800 && i + 1 < n && (p[i + 1] & 0xFC00) == 0xDC00) {
            // D801 DC28 gives 0x10000 + 0x400 + 0x28 = 0x10428. If that maps to 0x10400, taking
            // off 0x10000 leaves 0x400, which is written back as D801 DC00. The subtraction cannot
            // go negative, since the mapping keeps the plane.
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            const uint32_t mapped = CaseMapCodePoint(index, blocks, cp) - 0x10000;
            p[i] = char16_t(0xD800 | (mapped >> 10));
            p[i + 1] = char16_t(0xDC00 | (mapped & 0x3FF));
            i += 2;
        } else {
            // Lone surrogates also come here, including a high one at the very end, and are looked
            // up by their own value.
            p[i++] = char16_t(CaseMapCodePoint(index, blocks, u));
        }
    }
    return out;
}

}  // namespace

UnicodeString CodePageToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count,
                                uint32_t codePage)
{
    if (start < 0)
        start = 0;
    if (count <= 0 || size_t(start) >= data.size())
        return {};
    const std::span<const uint8_t> part =
        data.subspan(size_t(start), std::min(size_t(count), data.size() - size_t(start)));
    codePage = EffectiveCodePage(codePage);
    if (codePage == kCodePageUTF8)
        return FromOsText({reinterpret_cast<const char*>(part.data()), part.size()});
    // Handled without iconv, one unit for each byte: 0x85 reads table entry 5, U+2026, while 0xE9
    // keeps its value as U+00E9.
    if (codePage == kCodePage1252) {
        UnicodeString out(part.size(), u'\0');
        for (size_t i = 0; i < part.size(); ++i) {
            const uint8_t b = part[i];
            out[i] = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
        }
        return out;
    }
    return IconvToUnicode(part, codePage);
}

std::string UnicodeToCodePage(const UnicodeString& s, int32_t start, int32_t count,
                              uint32_t codePage)
{
    const std::u16string_view part = CodePagePart(s, start, count);
    if (part.empty())
        return {};
    codePage = EffectiveCodePage(codePage);
    if (codePage == kCodePageUTF8)
        return ToOsText(part);
    if (codePage == kCodePage1252) {
        // Prefilled with "?", so a unit that finds no match below needs no further step. A
        // surrogate pair therefore becomes two question marks.
        std::string out(part.size(), '?');
        for (size_t i = 0; i < part.size(); ++i) {
            const char16_t u = part[i];
            // Units 0x80 to 0x9F are left to the table search, because only five of them exist
            // there: U+0081 is found at entry 1 and gives 0x81, but U+0080 is absent and stays
            // "?".
            if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
                out[i] = char(u);
                continue;
            }
            const char16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), u);
            if (hit != std::end(kCp1252High))
                out[i] = char(0x80 + (hit - kCp1252High));
        }
        return out;
    }
    return IconvFromUnicode(part, codePage);
}

std::vector<uint8_t> UnicodeToAnsiPart(const UnicodeString& s, int32_t start, int32_t count)
{
    const std::string text = UnicodeToCodePage(s, start, count, 0);
    // Empty text gets no terminator either, so a caller that needs a zero-terminated string must
    // handle the empty array itself.
    if (text.empty())
        return {};
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> UnicodeToAnsi(const UnicodeString& s)
{
    return UnicodeToAnsiPart(s, 1, int32_t(std::min<size_t>(s.size(), INT32_MAX)));
}

// Returns the converted part alone, not the whole of s with that part changed.
UnicodeString UpperCasePart(const UnicodeString& s, int32_t start, int32_t count)
{
    return CaseConvert(CodePagePart(s, start, count), kAsciiCase.Upper, casedata::kUpperPageIndex,
                       casedata::kUpperBlocks);
}

UnicodeString UpperCase(const UnicodeString& s)
{
    return CaseConvert(s, kAsciiCase.Upper, casedata::kUpperPageIndex, casedata::kUpperBlocks);
}

UnicodeString LowerCasePart(const UnicodeString& s, int32_t start, int32_t count)
{
    return CaseConvert(CodePagePart(s, start, count), kAsciiCase.Lower, casedata::kLowerPageIndex,
                       casedata::kLowerBlocks);
}

UnicodeString LowerCase(const UnicodeString& s)
{
    return CaseConvert(s, kAsciiCase.Lower, casedata::kLowerPageIndex, casedata::kLowerBlocks);
}

int32_t CompareStr(const UnicodeString& a, const UnicodeString& b, bool ignoreCase)
{
    const auto clip = [](const UnicodeString& s) {
        return int32_t(std::min<size_t>(s.size(), INT32_MAX));
    };
    if (ignoreCase)
        return CompareTextPart(a, b, 1, 1, clip(a), clip(b));
    const size_t n = std::min(a.size(), b.size());
    // Limited to the common length so that b is not read past its end. "Z" against "a" gives 90 -
    // 97 = -7, and "ab" against "abcd" has no mismatch and falls to the lengths, giving -2.
    const auto diff = std::mismatch(a.begin(), a.begin() + ptrdiff_t(n), b.begin());
    if (diff.first != a.begin() + ptrdiff_t(n))
        return int32_t(uint16_t(*diff.first)) - int32_t(uint16_t(*diff.second));
    // The sizes are unsigned, so they are widened to signed 64 bits before subtracting to let a
    // shorter a come out negative.
    return int32_t(int64_t(a.size()) - int64_t(b.size()));
}

}  // namespace kov
