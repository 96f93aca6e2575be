// qxByteString - the system's compact text value (TByteString) and its builder.
#include "qxByteString.h"
#include "qxByteStringUtils.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace kov {

namespace {

// Digits that decide a double: any more only matter as a sticky last digit.
constexpr int kByteFloatMaxDigits = 768;
// Fixed-point texts longer than this are written in exponent form.
constexpr int kByteFloatMaxFixed = 255;

// Header and bytes come from one malloc or calloc, because ResizeByteBlock uses realloc and the
// builder releases its buffer with free. The caller gets the single reference. Without zeroed the
// bytes are uninitialised and must be written before they are read.
TByteArrayBlock* NewByteBlock(int32_t capacity, bool zeroed)
{
    KOV_ASSERT(capacity > 0);
    const size_t size = sizeof(TByteArrayBlock) + size_t(capacity);
    void* mem = zeroed ? std::calloc(1, size) : std::malloc(size);
    if (!mem)
        throw std::bad_alloc();
    auto* b = new (mem) TByteArrayBlock;
    b->Refs.store(1, std::memory_order_relaxed);
    b->Capacity = capacity;
    return b;
}

// Shrinks or grows a block that has one holder.
TByteArrayBlock* ResizeByteBlock(TByteArrayBlock* b, int32_t capacity)
{
    // The block may move, so another holder's pointer would dangle. If realloc fails the old block
    // is still valid, and the builder still owns it because it stores the result only on success.
    void* mem = std::realloc(b, sizeof(TByteArrayBlock) + size_t(capacity));
    if (!mem)
        throw std::bad_alloc();
    b = static_cast<TByteArrayBlock*>(mem);
    b->Capacity = capacity;
    return b;
}

[[noreturn]] void RaiseByteStringTooLong(int64_t wanted)
{
    throw EByteStringTooLong("byte string of " + std::to_string(wanted) +
                             " bytes exceeds the limit of " +
                             std::to_string(kMaxByteStringLength));
}

// Clips (pos, count) to a data length; returns the count, pos is left at max(pos, 0).
int32_t ClipByteRange(int32_t length, int32_t& pos, int32_t count)
{
    // Moving a negative pos to 0 does not shorten count: (-3, 5) selects bytes 0 to 4. Since pos
    // is a reference, callers must use it only after this call.
    if (pos < 0)
        pos = 0;
    const int32_t rest = length - pos;
    if (rest <= 0 || count <= 0)
        return 0;
    // With length 10, pos 8 and count 5, rest is 2 and 2 is returned.
    return count < rest ? count : rest;
}

// Clips a 1-based part of a UTF-16 string; start is left at max(start, 1).
int32_t ClipUnicodePart(const UnicodeString& s, int32_t& start, int32_t count)
{
    if (start < 1)
        start = 1;
    // Computed in 64 bits because a string's size may exceed int32_t. Five units with start 4
    // leave 5 - 3 = 2.
    const int64_t rest = int64_t(s.size()) - (start - 1);
    if (rest <= 0 || count <= 0)
        return 0;
    return count < rest ? count : int32_t(rest);
}

constexpr char kByteHexDigits[] = "0123456789ABCDEF";

// Decimal text of a 64-bit integer into buf (at least 20 bytes); returns its length.
int ByteInt64Text(int64_t value, char* buf)
{
    // Negating as unsigned keeps the smallest int64_t defined, whose magnitude 2^63 has no
    // positive int64_t.
    uint64_t u = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char tmp[20];
    int n = 0;
    // Digits come out lowest first and are reversed below; the do loop runs once even for 0, which
    // gives "0".
    do {
        tmp[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    int len = 0;
    if (value < 0)
        buf[len++] = '-';
    while (n)
        buf[len++] = tmp[--n];
    return len;
}

// The float text of SetFloat into buf (kByteFloatTextMax bytes); returns its length.
constexpr int kByteFloatTextMax = 640;
// Writes fixed point where that fits, otherwise the exponent form, then trims the result in place.
// No terminator is written, so callers must use the returned length.
int ByteFloatText(double value, int32_t decimals, char* buf)
{
    if (std::isnan(value)) {
        std::memcpy(buf, "NAN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            std::memcpy(buf, "-INF", 4);
            return 4;
        }
        std::memcpy(buf, "INF", 3);
        return 3;
    }
    if (decimals < 0)
        decimals = 0;
    // One past the limit stands for "does not fit": 255 or more decimals, or a failed to_chars,
    // lead straight to the exponent form.
    int len = kByteFloatMaxFixed + 1;
    if (decimals < kByteFloatMaxFixed) {
        const auto r = std::to_chars(buf, buf + kByteFloatTextMax, value,
                                     std::chars_format::fixed, decimals);
        len = r.ec == std::errc() ? int(r.ptr - buf) : kByteFloatMaxFixed + 1;
    }
    // 1e300 with 2 decimals needs 304 characters, so it becomes "1.00000000000000E+300".
    if (len > kByteFloatMaxFixed) {
        // Too long for fixed point: the exponent form with 15 significant digits.
        const auto r = std::to_chars(buf, buf + kByteFloatTextMax, value,
                                     std::chars_format::scientific, 14);
        len = int(r.ptr - buf);
        for (int i = 0; i < len; ++i)
            if (buf[i] == 'e')
                buf[i] = 'E';
    } else if (buf[0] == '-') {
        // A negative value that rounds to zero prints as zero, without a sign.
        bool allZero = true;
        // -0.001 with 2 decimals is "-0.00" here; the sign goes, and the trimming below leaves
        // "0".
        for (int i = 1; i < len && allZero; ++i)
            allZero = buf[i] == '0' || buf[i] == '.';
        if (allZero) {
            std::memmove(buf, buf + 1, size_t(len - 1));
            --len;
        }
    }
    // Trim: an integral value loses its point, a fraction its trailing zeros; an exponent
    // form keeps its mantissa unless the exponent is zero.
    int start = 0;
    while (start < len && uint8_t(buf[start]) < 0x21)
        ++start;
    int dot = -1;
    for (int i = start; i < len; ++i)
        if (buf[i] == '.') {
            dot = i;
            break;
        }
    // Without a point nothing may be trimmed, or "100" would shrink to "1".
    if (dot >= 0) {
        // Walks back over zeros and exponent marks: "2.00" stops at the point and becomes "2",
        // "1.50" stops at the 5 and becomes "1.5".
        int k = len - 1;
        while (k >= start && (buf[k] == '0' || buf[k] == '+' || buf[k] == '-' ||
                              buf[k] == 'E' || buf[k] == 'e'))
            --k;
        if (k == dot) {
            len = dot;
        } else if (k >= 0 && k < len - 1) {
            // An exponent mark before k means that the zeros at the end belong to the exponent:
            // cutting "E+300" to "E+3" would change the value. In "1.50000000000000E+00" the walk
            // passes the whole exponent, so "1.5" remains.
            bool exponentBetween = false;
            for (int i = dot + 1; i < k; ++i)
                exponentBetween |= buf[i] == 'E' || buf[i] == 'e';
            if (!exponentBetween)
                len = k + 1;
        }
    }
    if (start > 0) {
        std::memmove(buf, buf + start, size_t(len - start));
        len -= start;
    }
    return len;
}

// Two braces, four dashes and 32 digits fill the 38 bytes exactly, with no room for a terminator.
int ByteGUIDText(const TGUID& g, char* buf)  // 38 bytes
{
    int n = 0;
    // Emits the highest digit first and pads with zeros to the given width.
    auto hex = [&](uint32_t v, int digits) {
        for (int d = digits - 1; d >= 0; --d)
            buf[n++] = kByteHexDigits[(v >> (4 * d)) & 15];
    };
    buf[n++] = '{';
    hex(g.Data1, 8);
    buf[n++] = '-';
    hex(g.Data2, 4);
    buf[n++] = '-';
    hex(g.Data3, 4);
    buf[n++] = '-';
    // The first two bytes of Data4 form a group of their own, the other six the last group.
    for (int i = 0; i < 8; ++i) {
        hex(g.Data4[i], 2);
        if (i == 1)
            buf[n++] = '-';
    }
    buf[n++] = '}';
    return n;
}

inline bool IsByteBlank(uint8_t b)
{
    return b == 0x20 || b == 0x08;
}

// Decimal integer with the blanks-and-sign rules; false when invalid or outside
// [-limit - extraNegative, limit].
bool ParseByteDecimal(const uint8_t* p, const uint8_t* e, uint64_t limit, uint64_t extraNegative,
                      int64_t& out)
{
    // Blanks are skipped only in front of the sign; one after the sign or after the digits fails
    // the digit test. out is written only on success.
    while (p < e && IsByteBlank(*p))
        ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == e)
        return false;
    // The magnitude is checked, not the signed value: a limit of 2147483647 with extraNegative 1
    // also admits -2147483648.
    const uint64_t max = limit + (negative ? extraNegative : 0);
    // Stops at the last character, so that "000" still leaves one digit to read.
    while (e - p > 1 && *p == '0')
        ++p;  // leading zeros count for nothing
    // Nineteen digits cannot overflow 64 bits; more are out of range anyway.
    if (e - p > 19)
        return false;
    uint64_t v = 0;
    for (; p < e; ++p) {
        // Characters below '0' wrap to a large unsigned number, so one comparison rejects both
        // sides.
        const unsigned d = unsigned(*p) - '0';
        if (d > 9)
            return false;
        v = v * 10 + d;
    }
    if (v > max)
        return false;
    out = negative ? int64_t(uint64_t(0) - v) : int64_t(v);
    return true;
}

// Collects the significant digits and a power of ten, then lets from_chars round them once.
// "12.50" becomes digits 1250 with scale -2, read as "1250e-2", which is 12.5.
bool ParseByteFloat(const uint8_t* p, const uint8_t* e, double& out)
{
    while (p < e && IsByteBlank(*p))
        ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == e)
        return false;
    // Mantissa: digits with at most one point anywhere.
    char digits[kByteFloatMaxDigits + 2];
    int nDigits = 0;
    int64_t scale = 0;  // power of ten that the digits kept are to be multiplied with
    bool dot = false, sticky = false;
    for (; p < e; ++p) {
        const uint8_t c = *p;
        if (c == '.') {
            if (dot)
                return false;
            dot = true;
            continue;
        }
        const unsigned d = unsigned(c) - '0';
        if (d > 9)
            break;
        if (nDigits == 0 && d == 0) {
            // Zeros after the point still shift the value: "0.05" reaches the 5 with scale -1 and
            // ends as 5 with scale -2.
            if (dot)
                --scale;
            continue;  // leading zeros carry nothing
        }
        if (nDigits < kByteFloatMaxDigits) {
            digits[nDigits++] = char(c);
            if (dot)
                --scale;
        } else {
            // A digit that is no longer kept only leaves a trace in sticky; in front of the point
            // it also raises the scale, since it still counts as a place.
            sticky |= d != 0;
            if (!dot)
                ++scale;
        }
    }
    if (p < e) {
        // The mantissa may be followed only by an exponent with something after the mark; "1E" and
        // "1x" both fail.
        if ((*p != 'E' && *p != 'e') || p + 1 == e)
            return false;
        int64_t exponent;
        // The exponent is held to 32 bits, so adding it to the 64-bit scale cannot overflow.
        if (!ParseByteDecimal(p + 1, e, 2147483647u, 1, exponent))
            return false;
        scale += exponent;
    }
    double v = 0;
    // A mantissa of zeros keeps no digits, so v stays 0 whatever the exponent says.
    if (nDigits > 0) {
        // The extra 1 stands for all dropped nonzero digits, so that a value just above a rounding
        // midpoint is not taken for the midpoint. The array has room for it beyond
        // kByteFloatMaxDigits.
        if (sticky)
            digits[nDigits++] = '1', --scale;
        // "12.50" has scale -2 and 4 digits, so magnitude is 2 and the value is below 100. Doubles
        // end near 10^308 and 10^-324, so anything beyond 400 either way is settled without
        // conversion.
        const int64_t magnitude = scale + nDigits;  // the value lies below 10^magnitude
        if (magnitude > 400) {
            v = HUGE_VAL;
        } else if (magnitude < -400) {
            v = 0;
        } else {
            char text[kByteFloatMaxDigits + 32];
            std::memcpy(text, digits, size_t(nDigits));
            int n = nDigits;
            text[n++] = 'e';
            n += ByteInt64Text(scale, text + n);
            const auto r = std::from_chars(text, text + n, v, std::chars_format::scientific);
            // from_chars leaves v untouched when the result is out of range, so the sign of
            // magnitude decides between infinity and zero.
            if (r.ec == std::errc::result_out_of_range)
                v = magnitude > 0 ? HUGE_VAL : 0;
        }
    }
    out = negative ? -v : v;
    return true;
}

// The whole of [a, a + an) against [b, b + bn), by code point.
int32_t CompareByteRanges(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn,
                          bool ignoreCase)
{
    const std::span<const uint8_t> sa(a, size_t(an)), sb(b, size_t(bn));
    if (ignoreCase)
        return CompareUTF8Text(sa, sb, 0, an, 0, bn);
    return CompareUTF8(sa, sb, 0, an, 0, bn);
}

// Decodes bytes that failed the strict decoder: each invalid sequence becomes U+FFFD.
UnicodeString DecodeByteTextLenient(const uint8_t* p, int32_t n)
{
    UnicodeString s;
    s.reserve(size_t(n));
    int32_t pos = 0;
    while (pos < n) {
        const int32_t before = pos;
        uint32_t c = DecodeUTF8Char(std::span<const uint8_t>(p, size_t(n)), pos);
        if (pos == before)
            ++pos;  // never stall
        if (c == 0xFFFFFFFFu || c > 0x10FFFF) {
            s += char16_t(0xFFFD);
        } else if (c > 0xFFFF) {
            // U+1F600 leaves 0xF600, which splits into the pair D83D DE00.
            c -= 0x10000;
            s += char16_t(0xD800 | (c >> 10));
            s += char16_t(0xDC00 | (c & 0x3FF));
        } else {
            s += char16_t(c);
        }
    }
    return s;
}

UnicodeString ByteTextToUnicode(const uint8_t* p, int32_t n)
{
    if (n <= 0)
        return {};
    UnicodeString s;
    // The strict decoder handles valid text; only when it fails is the text decoded again from the
    // start, with replacements.
    if (TryUTF8ToUnicode(std::span<const uint8_t>(p, size_t(n)), 0, n, s))
        return s;
    return DecodeByteTextLenient(p, n);
}

}  // namespace

// TByteString

void TByteString::AdoptBlock(TByteArrayBlock* b, int32_t length) noexcept
{
    // Takes over the caller's reference without raising the count. A positive FLength is the sign
    // that FBlock is a real pointer: it is 0 for the empty value and negative for inline text.
    // length must therefore be above 0, or the block would never be released.
    if (FLength > 0)
        ReleaseBlock(FBlock);
    FBlock = b;
    FOffset = 0;
    FLength = length;
}

void TByteString::SetInline(const uint8_t* bytes, int32_t count, int32_t readable) noexcept
{
    // Two 8-byte words; a source with 16 readable bytes is read whole and masked, which is
    // cheaper than a copy of variable length. Unused inline bytes stay zero, so equal short
    // texts are equal values.
    uint64_t lo = 0, hi = 0;
    // readable is the number of bytes that may be read at bytes, not the text's length. The masks
    // keep the low bytes of each word, which are the first bytes of the text in little-endian
    // order; a count of 3 keeps the low 24 bits of lo.
    if (readable >= 16) {
        std::memcpy(&lo, bytes, 8);
        std::memcpy(&hi, bytes + 8, 8);
        if (count < 8) {
            lo &= (uint64_t(1) << (8 * count)) - 1;
            hi = 0;
        } else {
            hi &= count == 8 ? 0 : (uint64_t(1) << (8 * (count - 8))) - 1;
        }
    } else {
        uint8_t w[16] = {};
        std::memcpy(w, bytes, size_t(count));
        std::memcpy(&lo, w, 8);
        std::memcpy(&hi, w + 8, 8);
    }
    // Byte 15 becomes the tag, 0x83 for three bytes, which leaves 15 bytes for text. Its top bit
    // makes FLength negative. The old block is released only after this, because bytes may point
    // into it.
    hi = (hi & 0x00FFFFFFFFFFFFFFu) | uint64_t(0x80 | count) << 56;
    if (FLength > 0)
        ReleaseBlock(FBlock);
    // Scalar stores into the fields that the bytes overlay (one 16-byte store of two 8-byte
    // halves would stall on forwarding). FLength's top byte, the value's last, is the tag.
    static_assert(offsetof(TByteString, FOffset) == 8 && offsetof(TByteString, FLength) == 12);
    std::memcpy(&FBlock, &lo, 8);
    const uint32_t offsetBytes = uint32_t(hi), lengthBytes = uint32_t(hi >> 32);
    std::memcpy(&FOffset, &offsetBytes, 4);
    std::memcpy(&FLength, &lengthBytes, 4);
}

bool TByteString::SameArray(const TByteString& o) const
{
    // Inline and block values differ in the sign of FLength, so memcmp is reached only when both
    // are inline. Two blocks with equal bytes do not count as the same array.
    if (IsInline() || o.IsInline())
        return FLength == o.FLength &&
               std::memcmp(Data(), o.Data(), size_t(kByteStringInline)) == 0;
    return FBlock == o.FBlock && FOffset == o.FOffset && FLength == o.FLength;
}

void TByteString::Assign(const TByteString& o) noexcept
{
    // Taking the new reference before dropping the old one keeps the block alive in a
    // self-assignment. For inline text FBlock holds characters, hence the test before it is
    // followed.
    if (o.FLength > 0)
        o.FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    if (FLength > 0)
        ReleaseBlock(FBlock);
    FBlock = o.FBlock;
    FOffset = o.FOffset;
    FLength = o.FLength;
}

void TByteString::Clear() noexcept
{
    if (FLength > 0)
        ReleaseBlock(FBlock);
    // All fields zero is the empty value, which owns nothing.
    FBlock = nullptr;
    FOffset = FLength = 0;
}

void TByteString::SetBuffer(const void* buffer, int32_t count)
{
    if (count <= 0) {
        Clear();
        return;
    }
    if (count <= kByteStringInline) {
        // Passing count as readable keeps SetInline from reading past the caller's buffer.
        SetInline(static_cast<const uint8_t*>(buffer), count, count);
        return;
    }
    // The new block is filled before AdoptBlock releases the old one, so buffer may point into
    // this string's own bytes.
    TByteArrayBlock* b = NewByteBlock(count, false);
    std::memcpy(b->Bytes(), buffer, size_t(count));
    AdoptBlock(b, count);
}

void TByteString::SetBytes(std::span<const uint8_t> data, int32_t pos, int32_t count)
{
    // Data beyond the length limit is ignored here rather than raising, which keeps the range
    // arithmetic in int32_t.
    const int32_t size = data.size() > size_t(kMaxByteStringLength) ? kMaxByteStringLength
                                                                    : int32_t(data.size());
    const int32_t n = ClipByteRange(size, pos, count);
    SetBuffer(data.data() + pos, n);
}

void TByteString::SetUnicode(const UnicodeString& s, int32_t start, int32_t count)
{
    // The builder measures and encodes the text, and Build then chooses between inline and block
    // storage.
    TByteStringBuilder b;
    b.InsertUnicode(0, s, start, count);
    *this = b.Build();
}

void TByteString::SetInt(int32_t value)
{
    // The longest text, "-2147483648", takes 11 bytes.
    uint8_t buf[12];
    const int32_t n = IntToBuffer(value, buf, 0, int32_t(sizeof buf));
    KOV_ASSERT(n > 0);
    SetBuffer(buf, n);
}

void TByteString::SetFloat(double value, int32_t decimals)
{
    char buf[kByteFloatTextMax];
    SetBuffer(buf, ByteFloatText(value, decimals, buf));
}

void TByteString::SetGUID(const TGUID& value)
{
    char buf[38];
    SetBuffer(buf, ByteGUIDText(value, buf));
}

void TByteString::SetIntArray(std::span<const int32_t> values, int32_t start, int32_t count,
                              uint8_t separator)
{
    const int32_t size = int32_t(std::min<size_t>(values.size(), size_t(kMaxByteStringLength)));
    const int32_t n = ClipByteRange(size, start, count);
    TByteStringBuilder b;
    for (int32_t i = 0; i < n; ++i) {
        // The separator goes between values only: 1, 2, 3 with ',' gives "1,2,3", and an empty
        // range gives an empty string.
        if (i > 0)
            b.AppendByte(separator);
        b.InsertInt(-1, values[size_t(start + i)]);
    }
    *this = b.Build();
}

void TByteString::SetFloatArray(std::span<const double> values, int32_t decimals, int32_t start,
                                int32_t count, uint8_t separator)
{
    const int32_t size = int32_t(std::min<size_t>(values.size(), size_t(kMaxByteStringLength)));
    const int32_t n = ClipByteRange(size, start, count);
    TByteStringBuilder b;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0)
            b.AppendByte(separator);
        // Position -1 appends, because InsertSpace takes any position outside the text as its end.
        b.InsertFloat(-1, values[size_t(start + i)], decimals);
    }
    *this = b.Build();
}

// The whole value is shared unless forceCopy is set. A part always gets storage of its own, inline
// or a new block, so it does not keep a large source block alive as Slice does.
TByteString TByteString::Copy(int32_t pos, int32_t count, bool forceCopy) const
{
    const int32_t length = Length();
    const int32_t n = ClipByteRange(length, pos, count);
    TByteString r;
    if (n == length && !forceCopy) {
        r = *this;
    } else if (n > 0 && (forceCopy || n > kByteStringInline)) {
        TByteArrayBlock* b = NewByteBlock(n, false);  // a forced copy is never inline
        std::memcpy(b->Bytes(), Data() + pos, size_t(n));
        r.AdoptBlock(b, n);
    } else if (n > 0) {
        // An inline source can be read up to the end of its 16-byte value, so pos 3 leaves 13; a
        // block is readable up to the end of this string's bytes.
        r.SetInline(Data() + pos, n, IsInline() ? 16 - pos : length - pos);
    }
    return r;
}

// Shares the block for longer parts instead of copying them, so a slice keeps the whole block in
// memory for as long as it lives. Short parts are copied inline and hold no reference.
TByteString TByteString::Slice(int32_t pos, int32_t count) const
{
    const int32_t length = Length();
    const int32_t n = ClipByteRange(length, pos, count);
    TByteString r;
    if (n == length) {
        r = *this;
    } else if (n > kByteStringInline) {
        // More than kByteStringInline bytes cannot come from an inline value, so FBlock is a real
        // block here.
        FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
        r.FBlock = FBlock;
        // Offsets add up, so a slice of a slice still refers directly to the block.
        r.FOffset = FOffset + pos;
        r.FLength = n;
    } else if (n > 0) {
        r.SetInline(Data() + pos, n, IsInline() ? 16 - pos : length - pos);
    }
    return r;
}

int32_t TByteString::CopyToBuffer(int32_t pos, int32_t count, std::span<uint8_t> buffer,
                                  int32_t bufferPos) const
{
    if (bufferPos < 0)
        bufferPos = 0;
    int32_t n = ClipByteRange(Length(), pos, count);
    // The count is limited by the source and by the buffer: 10 bytes into a buffer of 8 at
    // bufferPos 5 copy 3. A bufferPos beyond the end makes room negative and copies nothing.
    const int64_t room = int64_t(buffer.size()) - bufferPos;
    if (room < n)
        n = room > 0 ? int32_t(room) : 0;
    if (n > 0)
        std::memcpy(buffer.data() + bufferPos, Data() + pos, size_t(n));
    return n;
}

UnicodeString TByteString::ToUnicode(int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    return ByteTextToUnicode(Data() + pos, n);
}

bool TByteString::SameBytes(const TByteString& other, int32_t pos, int32_t count) const
{
    // One shared array needs no memcmp; what remains is whether the range covers all of other.
    if (SameArray(other))
        return pos <= 0 && count >= Length();
    const int32_t n = ClipByteRange(other.Length(), pos, count);
    // The lengths are compared first, so memcmp never runs past the shorter side.
    return n == Length() && (n == 0 || std::memcmp(Data(), other.Data() + pos, size_t(n)) == 0);
}

bool TByteString::SameBuffer(std::span<const uint8_t> data, int32_t pos, int32_t count) const
{
    const int32_t size = int32_t(std::min<size_t>(data.size(), size_t(kMaxByteStringLength)));
    const int32_t n = ClipByteRange(size, pos, count);
    return n == Length() && (n == 0 || std::memcmp(Data(), data.data() + pos, size_t(n)) == 0);
}

int32_t TByteString::Compare(const TByteString& other, int32_t pos, int32_t count) const
{
    // The range selects a part of other; this string is always compared whole.
    const int32_t n = ClipByteRange(other.Length(), pos, count);
    return CompareByteRanges(Data(), Length(), other.Data() + pos, n, false);
}

int32_t TByteString::CompareText(const TByteString& other, int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(other.Length(), pos, count);
    return CompareByteRanges(Data(), Length(), other.Data() + pos, n, true);
}

int32_t TByteString::CompareBuffer(std::span<const uint8_t> data, int32_t pos,
                                   int32_t count) const
{
    const int32_t size = int32_t(std::min<size_t>(data.size(), size_t(kMaxByteStringLength)));
    const int32_t n = ClipByteRange(size, pos, count);
    return CompareByteRanges(Data(), Length(), data.data() + pos, n, false);
}

int32_t TByteString::CompareUnicode(const UnicodeString& s, int32_t start, int32_t count) const
{
    return CompareUnicodeRange(0, Length(), s, start, count);
}

int32_t TByteString::CompareUnicodeText(const UnicodeString& s, int32_t start,
                                        int32_t count) const
{
    return CompareUnicodeTextRange(0, Length(), s, start, count);
}

int32_t TByteString::CompareUnicodeRange(int32_t pos, int32_t count, const UnicodeString& s,
                                         int32_t start, int32_t sCount) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    // The clipped range is passed as start and end offsets, while s keeps its own start and count.
    return CompareUTF8Unicode(Bytes(), pos, pos + n, s, start, sCount);
}

int32_t TByteString::CompareUnicodeTextRange(int32_t pos, int32_t count, const UnicodeString& s,
                                             int32_t start, int32_t sCount) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    return CompareUTF8UnicodeText(Bytes(), pos, pos + n, s, start, sCount);
}

// Returns Length() when no byte matches, also for a pos beyond the end, so the result can serve
// directly as the end of a part. Bytes are tested singly, not as decoded characters.
int32_t TByteString::FindInSet(int32_t pos, const TCharSet& set) const
{
    KOV_ASSERT(pos >= 0);
    const uint8_t* p = Data();
    for (; pos < Length(); ++pos)
        if (set.HasByte(p[pos]))
            return pos;
    return Length();
}

// The counterpart of FindInSet: with a set of separators, SkipInSet finds where a word starts and
// FindInSet where it ends.
int32_t TByteString::SkipInSet(int32_t pos, const TCharSet& set) const
{
    KOV_ASSERT(pos >= 0);
    const uint8_t* p = Data();
    for (; pos < Length(); ++pos)
        if (!set.HasByte(p[pos]))
            return pos;
    return Length();
}

uint32_t TByteString::Hash(int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    return HashUTF8(Bytes(), pos, pos + n);
}

uint32_t TByteString::HashIgnoreCase(int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    return HashUTF8Text(Bytes(), pos, pos + n);
}

int32_t TByteString::ToIntDef(int32_t def, int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    const uint8_t* p = Data() + pos;
    int64_t v;
    // An empty range, a stray character or a value outside int32_t all give def.
    return n > 0 && ParseByteDecimal(p, p + n, 2147483647u, 1, v) ? int32_t(v) : def;
}

int64_t TByteString::ToInt64Def(int64_t def, int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    const uint8_t* p = Data() + pos;
    int64_t v;
    // With no extra for negatives the accepted range is symmetric, so -9223372036854775808 gives
    // def.
    return n > 0 && ParseByteDecimal(p, p + n, 9223372036854775807u, 0, v) ? v : def;
}

double TByteString::ToFloatDef(double def, int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    const uint8_t* p = Data() + pos;
    double v;
    // A number too large for a double parses successfully and comes back as infinity, not as def.
    return n > 0 && ParseByteFloat(p, p + n, v) ? v : def;
}

uint32_t TByteString::HexToIntDef(uint32_t def, int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(Length(), pos, count);
    const uint8_t* p = Data() + pos;
    uint32_t v = 0;
    // Digits only, without sign, prefix or blanks: "1F" gives 1 * 16 + 15 = 31. Beyond eight
    // digits only the low 32 bits remain, and an empty range gives 0.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return def;
        v = v * 16 + d;
    }
    return v;
}

bool TByteString::IsOne(int32_t pos, int32_t count) const
{
    // The clipping must come first: it corrects a negative pos before the byte at pos is read, and
    // ensures that the byte exists.
    return ClipByteRange(Length(), pos, count) == 1 && Data()[pos] == '1';
}

bool TByteString::ToBoolDef(bool def, int32_t pos, int32_t count) const
{
    // Only the single characters '1' and '0' are understood; "01" or "true" gives def.
    if (ClipByteRange(Length(), pos, count) != 1)
        return def;
    const uint8_t c = Data()[pos];
    return c == '1' ? true : (c == '0' ? false : def);
}

// TByteStringBuilder

TByteStringBuilder::TByteStringBuilder(TByteStringBuilder&& o) noexcept
    : FBuffer(o.FBuffer), FCount(o.FCount)
{
    // The source must forget the buffer, or both destructors would free it; it is left as an empty
    // builder.
    o.FBuffer = nullptr;
    o.FCount = 0;
}

TByteStringBuilder& TByteStringBuilder::operator=(TByteStringBuilder&& o) noexcept
{
    // Without this test a self-move would free the very buffer it is about to keep.
    if (this != &o) {
        std::free(FBuffer);
        FBuffer = o.FBuffer;
        FCount = o.FCount;
        o.FBuffer = nullptr;
        o.FCount = 0;
    }
    return *this;
}

TByteStringBuilder::~TByteStringBuilder()
{
    // The buffer has one holder while it is in the builder, so it is freed directly without
    // counting references.
    std::free(FBuffer);
}

void TByteStringBuilder::Reset(int32_t capacity)
{
    // Tested before anything changes, so a refused capacity leaves the contents as they were.
    if (capacity > kMaxByteStringLength)
        RaiseByteStringTooLong(capacity);
    if (capacity <= 0) {
        std::free(FBuffer);
        FBuffer = nullptr;
    } else if (FBuffer && FBuffer->Capacity == capacity) {
        std::memset(FBuffer->Bytes(), 0, size_t(FCount));
    } else {
        // Allocated before the old buffer is freed, so that running out of memory leaves the
        // builder intact.
        TByteArrayBlock* b = NewByteBlock(capacity, true);
        std::free(FBuffer);
        FBuffer = b;
    }
    FCount = 0;
}

void TByteStringBuilder::Grow(int64_t needed)
{
    // Needs an existing buffer and a needed size within the limit, which InsertSpace checks first.
    // Doubling keeps repeated appends cheap: 16 grows over 32 to 64 for 50 bytes. In 64 bits it
    // can pass the limit without overflow and is then cut back.
    int64_t capacity = FBuffer->Capacity;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > kMaxByteStringLength)
        capacity = kMaxByteStringLength;
    FBuffer = ResizeByteBlock(FBuffer, int32_t(capacity));
}

// Every insertion goes through here: it opens a gap of n bytes and returns where the gap begins. A
// fill outside 0 to 255 leaves the gap unwritten, and the caller must then fill all of it.
int32_t TByteStringBuilder::InsertSpace(int32_t pos, int32_t n, int32_t fill)
{
    if (!FBuffer) {
        if (n <= 0)
            return 0;
        if (n > kMaxByteStringLength)
            RaiseByteStringTooLong(n);
        // At least 16 bytes, which spares short texts several growths and lets Build use the fast
        // path of SetInline.
        FBuffer = NewByteBlock(n < 16 ? 16 : n, false);
        FCount = n;
        if (fill >= 0 && fill <= 255)
            std::memset(FBuffer->Bytes(), fill, size_t(n));
        return 0;
    }
    // As unsigned, -1 is larger than any count, so one comparison sends negative positions and
    // those past the end to the end of the text.
    const int32_t p = uint32_t(pos) < uint32_t(FCount) ? pos : FCount;
    if (n <= 0)
        return p;
    const int64_t count = int64_t(FCount) + n;
    if (count > kMaxByteStringLength)
        RaiseByteStringTooLong(count);
    if (count > FBuffer->Capacity)
        Grow(count);
    // Fetched after Grow, which may have moved the block.
    uint8_t* bytes = FBuffer->Bytes();
    // Source and target can overlap, hence memmove: a gap of 2 at position 2 of "abef" moves "ef"
    // to position 4.
    std::memmove(bytes + p + n, bytes + p, size_t(FCount - p));
    FCount = int32_t(count);
    if (fill >= 0 && fill <= 255)
        std::memset(bytes + p, fill, size_t(n));
    return p;
}

int32_t TByteStringBuilder::InsertBytes(int32_t pos, const TByteString& source, int32_t sourcePos,
                                        int32_t count)
{
    const int32_t n = ClipByteRange(source.Length(), sourcePos, count);
    // The source cannot be our own buffer: a byte string never holds a builder's array.
    const int32_t p = InsertSpace(pos, n, -1);
    if (n > 0)
        std::memcpy(FBuffer->Bytes() + p, source.Data() + sourcePos, size_t(n));
    return p;
}

int32_t TByteStringBuilder::InsertRaw(int32_t pos, std::span<const uint8_t> data, int32_t sourcePos,
                                      int32_t count)
{
    const int32_t size = int32_t(std::min<size_t>(data.size(), size_t(kMaxByteStringLength)));
    const int32_t n = ClipByteRange(size, sourcePos, count);
    // data must not point into this builder's own buffer, since opening the gap moves bytes and
    // may move the whole block.
    const int32_t p = InsertSpace(pos, n, -1);
    if (n > 0)
        std::memcpy(FBuffer->Bytes() + p, data.data() + sourcePos, size_t(n));
    return p;
}

int32_t TByteStringBuilder::InsertUnicode(int32_t pos, const UnicodeString& s, int32_t start,
                                          int32_t count)
{
    const int32_t units = ClipUnicodePart(s, start, count);
    // Returning here still gives the normalised position, and avoids using FBuffer, which may be
    // null when nothing was inserted.
    if (units == 0)
        return InsertSpace(pos, 0, -1);
    // Measuring first lets the gap be opened once at its exact size; the assertion below checks
    // that the encoder filled it completely.
    const int32_t bytes = UTF8Length(s, start, units);
    const int32_t p = InsertSpace(pos, bytes, -1);
    int32_t offset = p;
    const int32_t done = EncodeUTF8(
        s, start, units, std::span<uint8_t>(FBuffer->Bytes(), size_t(FBuffer->Capacity)), offset,
        p + bytes);
    KOV_ASSERT(done == units && offset == p + bytes);
    return p;
}

int32_t TByteStringBuilder::InsertInt(int32_t pos, int32_t value)
{
    uint8_t buf[12];
    const int32_t n = IntToBuffer(value, buf, 0, int32_t(sizeof buf));
    KOV_ASSERT(n > 0);
    return InsertRaw(pos, std::span<const uint8_t>(buf, size_t(n)));
}

int32_t TByteStringBuilder::InsertInt64(int32_t pos, int64_t value)
{
    char buf[24];
    const int n = ByteInt64Text(value, buf);
    KOV_ASSERT(n > 0 && n <= 20);
    const int32_t p = InsertSpace(pos, n, -1);
    std::memcpy(FBuffer->Bytes() + p, buf, size_t(n));
    return p;
}

int32_t TByteStringBuilder::InsertFloat(int32_t pos, double value, int32_t decimals)
{
    char buf[kByteFloatTextMax];
    const int n = ByteFloatText(value, decimals, buf);
    const int32_t p = InsertSpace(pos, n, -1);
    std::memcpy(FBuffer->Bytes() + p, buf, size_t(n));
    return p;
}

int32_t TByteStringBuilder::InsertHex(int32_t pos, uint32_t value, int32_t digits)
{
    if (digits <= 0)
        return InsertSpace(pos, 0, -1);
    const int32_t p = InsertSpace(pos, digits, -1);
    uint8_t* out = FBuffer->Bytes() + p;
    // Filled from the right at a fixed width: 0x1F with 4 digits gives "001F", and 0x1234 with 2
    // digits keeps only "34".
    for (int32_t i = digits - 1; i >= 0; --i) {
        out[i] = uint8_t(kByteHexDigits[value & 15]);
        value >>= 4;
    }
    return p;
}

int32_t TByteStringBuilder::InsertGUID(int32_t pos, const TGUID& value)
{
    char buf[38];
    const int n = ByteGUIDText(value, buf);
    const int32_t p = InsertSpace(pos, n, -1);
    std::memcpy(FBuffer->Bytes() + p, buf, size_t(n));
    return p;
}

int32_t TByteStringBuilder::Delete(int32_t pos, int32_t n)
{
    // Unlike an insertion, a position outside the text is not moved to an end; nothing is deleted
    // and 0 is returned.
    if (!FBuffer || pos < 0 || pos >= FCount || n < 1)
        return 0;
    // Written as a subtraction so that a huge n cannot overflow. With 10 bytes, pos 8 and n 5, two
    // bytes go.
    if (n > FCount - pos)
        n = FCount - pos;
    uint8_t* bytes = FBuffer->Bytes();
    std::memmove(bytes + pos, bytes + pos + n, size_t(FCount - pos - n));
    FCount -= n;
    return n;
}

TByteString TByteStringBuilder::GetBytes(int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(GetCount(), pos, count);
    TByteString r;
    // The bytes are copied, so the builder can be changed afterwards without affecting the result.
    if (n > 0)
        r.SetBuffer(FBuffer->Bytes() + pos, n);
    return r;
}

UnicodeString TByteStringBuilder::ToUnicode(int32_t pos, int32_t count) const
{
    const int32_t n = ClipByteRange(GetCount(), pos, count);
    return n > 0 ? ByteTextToUnicode(FBuffer->Bytes() + pos, n) : UnicodeString();
}

// Hands a long text's block to the string without copying and leaves the builder empty for reuse.
TByteString TByteStringBuilder::Build()
{
    TByteString r;
    if (!FBuffer)
        return r;
    if (FCount <= kByteStringInline) {
        if (FCount > 0)
            r.SetInline(FBuffer->Bytes(), FCount, FBuffer->Capacity);
        // A short text now lives inside the string, so the buffer is no longer needed.
        std::free(FBuffer);
    } else {
        // Spare capacity is given back, as the string may keep the block for a long time.
        if (FCount != FBuffer->Capacity)
            FBuffer = ResizeByteBlock(FBuffer, FCount);
        // The reference the block was created with becomes the string's.
        r.AdoptBlock(FBuffer, FCount);
    }
    // Forgetting the buffer is essential: the destructor would otherwise free a block that the
    // string now owns.
    FBuffer = nullptr;
    FCount = 0;
    return r;
}

}  // namespace kov
