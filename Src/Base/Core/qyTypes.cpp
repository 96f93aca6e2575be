// qyTypes - small functions and types that everything else uses.
#include "qyTypes.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/random.h>

namespace kov {

namespace {

// Turns numbers and GUIDs into UTF-16 text, cuts strings into pieces, combines integer ranges and
// draws pseudo-random numbers. The decimal formatters build ASCII text first and widen it here
// byte by byte, so nothing but ASCII may go in. FloatToStrTrim trims the output of
// FormatFloatFixed. The one shared state is gRandSeed: Random and RandomFloat advance it through
// NextRandSeed, and CreateGUID falls back on Random when the system delivers too few random bytes.
UnicodeString AsciiToUnicode(const std::string& s)
{
    return UnicodeString(s.begin(), s.end());
}

std::atomic<uint32_t> gRandSeed{0};

}  // namespace

UnicodeString IntToStr(int32_t n)
{
    return AsciiToUnicode(std::to_string(n));
}

UnicodeString Int64ToStr(int64_t n)
{
    return AsciiToUnicode(std::to_string(n));
}

UnicodeString IntToStrPad(int32_t n, int width, char16_t fill)
{
    UnicodeString s = IntToStr(n);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), fill);
    return s;
}

UnicodeString IntToHex(uint64_t n, int digits)
{
    static const char kHex[] = "0123456789ABCDEF";
    UnicodeString s;
    // The body runs once even for 0, which gives "0" rather than an empty text.
    do {
        s.insert(s.begin(), char16_t(kHex[n & 15]));
        n >>= 4;
    } while (n);
    if (int(s.size()) < digits)
        s.insert(0, size_t(digits) - s.size(), u'0');
    return s;
}

std::string FormatFloatFixed(double x, int decimals)
{
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x < 0 ? "-INF" : "INF";
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    if (std::fabs(x) >= 1e15) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14E", x);
        return buf;
    }
    // The value's decimal text to 15 significant digits, then rounded half away from zero at
    // the asked decimal: 0.125 gives 0.13, as a reader of the decimal text expects.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exp10 = std::atoi(p + 1);
    // digits[0] stands for 10^exp10. Keep the digits down to 10^-decimals.
    const int keep = exp10 + 1 + decimals;  // number of significant digits kept
    std::string kept;                       // digits of round(|x| * 10^decimals)
    // With keep == 0 the first dropped digit is digits[0]: 0.06 at one decimal has exp10 -2, keeps
    // nothing and rounds up to 0.1. A negative keep is always below half a unit, so it gives 0.
    if (keep <= 0) {
        kept = (keep == 0 && digits[0] >= '5') ? "1" : "0";
    } else {
        kept = digits.substr(0, std::min<size_t>(size_t(keep), digits.size()));
        while (int(kept.size()) < keep)
            kept += '0';
        if (size_t(keep) < digits.size() && digits[size_t(keep)] >= '5') {
            // The carry runs through trailing nines and may add a digit in front: 9.996 at two
            // decimals goes from 999 to 1000, printed as 10.00.
            int i = int(kept.size()) - 1;
            for (; i >= 0 && kept[size_t(i)] == '9'; --i)
                kept[size_t(i)] = '0';
            if (i < 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[size_t(i)];
        }
    }
    // Ensures a digit before the point: 0.125 at two decimals has kept "13", which becomes "013"
    // and then 0.13.
    while (int(kept.size()) <= decimals)
        kept.insert(kept.begin(), '0');
    std::string out = kept.substr(0, kept.size() - size_t(decimals));
    if (decimals > 0)
        out += "." + kept.substr(kept.size() - size_t(decimals));
    // A value that rounds to zero loses its sign: -0.001 at two decimals gives 0.00.
    bool zero = true;
    for (char c : kept)
        zero = zero && c == '0';
    if (negative && !zero)
        out.insert(out.begin(), '-');
    return out;
}

UnicodeString FloatToStrTrim(double x, int decimals)
{
    std::string s = FormatFloatFixed(x, decimals);
    // Exponent text must stay out of the trimming, or 1.00000000000000E+20 would lose the last 0
    // of its exponent.
    if (decimals >= 1 && s.find_first_of("Ee") == std::string::npos &&
        s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return AsciiToUnicode(s);
}

void CreateGUID(TGUID& g)
{
    uint8_t b[16];
    if (getrandom(b, sizeof b, 0) != ssize_t(sizeof b)) {
        for (uint8_t& v : b)
            v = uint8_t(Random(256));
    }
    b[7] = uint8_t((b[7] & 0x0F) | 0x40);  // version 4: high nibble of Data3
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::memcpy(&g.Data1, b, 4);
    std::memcpy(&g.Data2, b + 4, 2);
    std::memcpy(&g.Data3, b + 6, 2);
    std::memcpy(g.Data4, b + 8, 8);
}

UnicodeString GUIDToString(const TGUID& g)
{
    UnicodeString s = u"{" + IntToHex(g.Data1, 8) + u"-" + IntToHex(g.Data2, 4) + u"-" +
                      IntToHex(g.Data3, 4) + u"-";
    for (int i = 0; i < 8; ++i) {
        s += IntToHex(g.Data4[i], 2);
        if (i == 1)
            s += u'-';
    }
    return s + u"}";
}

bool SameGUID(const TGUID& a, const TGUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, 8) == 0;
}

bool SameBytes(const void* a, const void* b, size_t len)
{
    // memcmp may not be given null pointers even for zero bytes, so an empty comparison stops
    // before it.
    return len == 0 || std::memcmp(a, b, len) == 0;
}

void CopyChars(UnicodeString& s, const UnicodeString& source, int index, int count)
{
    // Positions before the start use up count: index -2 with count 5 becomes index 0 with count 3.
    if (index < 0) {
        count += index;
        index = 0;
    }
    if (count <= 0 || size_t(index) >= source.size()) {
        s.clear();
        return;
    }
    s = source.substr(size_t(index), size_t(count));
}

// For "a,b" from pos 0 the calls give "a" with pos 2, "b" with pos 4, then false. A trailing
// delimiter yields one last empty token. Start at pos 0, not 1: at 1 a leading delimiter is
// skipped and the empty token before it is lost.
bool NextToken(const UnicodeString& text, int& pos, UnicodeString& token, char16_t delim)
{
    const int len = int(text.size());
    if (len == 0 || pos > len)
        return false;
    if (pos < 1)
        pos = 1;
    else if (text[size_t(pos - 1)] == delim)
        ++pos;
    int end = pos;
    while (end <= len && text[size_t(end - 1)] != delim)
        ++end;
    token = text.substr(size_t(pos - 1), size_t(end - pos));
    pos = end;
    return true;
}

int64_t MulDiv64(int64_t a, int64_t b, int64_t c)
{
    // The product is formed in 128 bits, so it cannot overflow; c must not be 0 and the quotient
    // must fit in 64 bits.
    return int64_t((__int128)a * b / c);
}

int32_t CeilToInt(float x)
{
    return int32_t(std::ceil(x));
}

uint16_t GetStartupAnsiCodePage()
{
    return 1252;
}

bool RangeEqual(const TRange& a, const TRange& b)
{
    if (RangeIsEmpty(a) && RangeIsEmpty(b))
        return true;
    return a.Start == b.Start && a.Length == b.Length;
}

void RangeIntersect(TRange& a, const TRange& b)
{
    // Taken before a.Start changes, because RangeLast depends on it. Disjoint ranges get a
    // negative length: 1..3 with 7..9 gives Start 7, Length -3, which counts as empty.
    const int32_t last = std::min(RangeLast(a), RangeLast(b));
    a.Start = std::max(a.Start, b.Start);
    a.Length = last - a.Start + 1;
}

void RangeInclude(TRange& r, int32_t v)
{
    if (RangeIsEmpty(r)) {
        r = {v, 1};
        return;
    }
    if (v < r.Start) {
        // Length grows while Start still holds the old value: 5..7 with 2 added becomes Length 6,
        // Start 2.
        r.Length += r.Start - v;
        r.Start = v;
    } else if (v > RangeLast(r)) {
        r.Length = v - r.Start + 1;
    }
}

void SetRandSeed(uint32_t seed)
{
    gRandSeed.store(seed, std::memory_order_relaxed);
}

uint32_t GetRandSeed()
{
    return gRandSeed.load(std::memory_order_relaxed);
}

static uint32_t NextRandSeed()
{
    uint32_t s = gRandSeed.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads s, so next is computed again from the seed another thread stored;
    // no two calls take the same step.
    do {
        next = s * 0x08088405u + 1;
    } while (!gRandSeed.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return next;
}

int32_t Random(int32_t range)
{
    if (range <= 0)
        return 0;
    // Scales by the high half of the 64-bit product: range 10 with a draw of 0x80000000 gives 5.
    // The result stays below range, and it rests on the generator's high bits, which are less
    // regular than its low ones.
    return int32_t((uint64_t(uint32_t(range)) * NextRandSeed()) >> 32);
}

double RandomFloat()
{
    return NextRandSeed() * (1.0 / 4294967296.0);
}

void Randomize()
{
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count() ^
                   std::chrono::system_clock::now().time_since_epoch().count();
    SetRandSeed(uint32_t(t) ^ uint32_t(uint64_t(t) >> 32));
}

}  // namespace kov
