// qxUTF8 - the system's own UTF-8: UTF-16 text to 8-bit text and back.
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

// A part of UTF-16 text as a view: start 1-based (below 1 counts as 1), count cut.
std::u16string_view Utf8UnitPart(const UnicodeString& s, int32_t start, int32_t count)
{
    // Out-of-range requests are cut rather than refused: for 5 units, start 4 and count 10 give
    // first = 3 and min(10, 2) = 2 units. A start past the end or a count of zero or less gives an
    // empty view.
    if (start < 1)
        start = 1;
    if (count <= 0 || size_t(start) > s.size())
        return {};
    const size_t first = size_t(start) - 1;
    return std::u16string_view(s).substr(first, std::min(size_t(count), s.size() - first));
}

// A 0-based part of bytes: start below 0 counts as 0, count cut.
std::span<const uint8_t> Utf8BytePart(std::span<const uint8_t> data, int64_t start, int64_t count)
{
    // A negative start is moved to 0 but count is not reduced by the same amount, so start -2 with
    // count 5 covers bytes 0 to 4.
    if (start < 0)
        start = 0;
    if (count <= 0 || uint64_t(start) >= data.size())
        return {};
    return data.subspan(size_t(start), size_t(std::min<uint64_t>(count, data.size() - start)));
}

// Bytes of the system's UTF-8 for the units.
size_t Utf8EncodedLength(std::u16string_view s)
{
    const char16_t* p = s.data();
    // The units are sized one by one, so a surrogate pair counts 3 + 3 = 6 bytes. Utf8EncodeUnits
    // writes it the same way; the two must stay in step, since callers size their buffers by this
    // result.
    const size_t n = s.size();
    size_t extra = 0, i = 0;
#if defined(__SSE2__)
    // Per unit: +1 from U+0080, +1 more from U+0800. The counters are 16-bit lanes, so flush
    // them before they can overflow.
    const __m128i k7F = _mm_set1_epi16(0x7F), k7FF = _mm_set1_epi16(0x7FF);
    // SSE2 compares 16-bit lanes only as signed numbers. Flipping the top bit of both sides maps
    // 0..0xFFFF onto -32768..32767 in the same order.
    const __m128i kBias = _mm_set1_epi16(int16_t(0x8000));
    while (i + 8 <= n) {
        __m128i acc = _mm_setzero_si128();
        // A lane gains at most 2 per block, so 4096 blocks reach 8192 at most, well within 16
        // bits. Rounding n down to a multiple of 8 leaves the last units to the scalar loop.
        const size_t stop = std::min(n & ~size_t(7), i + 8 * 4096);
        for (; i < stop; i += 8) {
            const __m128i v = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), kBias);
            // signed compares on biased values are unsigned compares
            acc = _mm_sub_epi16(acc, _mm_cmpgt_epi16(v, _mm_xor_si128(k7F, kBias)));
            // A true compare is -1 in its lane, so subtracting the mask adds 1.
            acc = _mm_sub_epi16(acc, _mm_cmpgt_epi16(v, _mm_xor_si128(k7FF, kBias)));
        }
        alignas(16) uint16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
        for (uint16_t l : lanes)
            extra += l;
    }
#endif
    // Takes the up to 7 units left after the blocks, or all of them without SSE2.
    for (; i < n; ++i)
        extra += (p[i] >= 0x80) + (p[i] >= 0x800);
    return n + extra;
}

// Encodes every unit; out has room for Utf8EncodedLength bytes. Returns the end.
uint8_t* Utf8EncodeUnits(std::u16string_view s, uint8_t* out)
{
    const char16_t* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // ASCII runs, 8 units at a time
        const __m128i kHigh = _mm_set1_epi16(int16_t(0xFF80));
        // Re-entered after each unit encoded by the scalar code below, so text with a few accents
        // gets back to the fast path at once.
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // A unit is ASCII exactly when no bit of 0xFF80 is set; all 16 mask bits are needed,
            // two for each unit.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, kHigh), _mm_setzero_si128())) !=
                0xFFFF)
                break;
            // Packing keeps these values as they are, all being below 0x80. The store writes only
            // the low 8 bytes, so it stays inside a buffer of the exact length.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            i += 8;
        }
        // The fast loop may have used up the text, and the read below does not check i again.
        if (i == n)
            break;
#endif
        const uint32_t u = p[i++];
        if (u < 0x80) {
            *out++ = uint8_t(u);
        } else if (u < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            out[0] = uint8_t(0xC0 | (u >> 6));
            out[1] = uint8_t(0x80 | (u & 0x3F));
            out += 2;
        } else {
            // U+20AC becomes E2 82 AC. Half of a surrogate pair comes here too: 0xD83D becomes ED
            // A0 BD.
            out[0] = uint8_t(0xE0 | (u >> 12));
            out[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (u & 0x3F));
            out += 3;
        }
    }
    return out;
}

// Two passes over the text: the first gives the exact size, so the encoder needs no bounds checks
// and nothing is trimmed afterwards.
std::string Utf8FromView(std::u16string_view s)
{
    std::string out;
    if (s.empty())
        return out;
    out.resize(Utf8EncodedLength(s));
    Utf8EncodeUnits(s, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// Length of a sequence by its lead byte: 0 where a sequence cannot start.
constexpr uint8_t Utf8LeadLength(uint8_t b)
{
    // 0x80..0xBF are continuation bytes and 0xF8 upwards has no length here, so both give 0. Both
    // the decoder and ScanUTF8 take their lengths from this.
    return b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
}

// Kept apart so that Utf8DecodeOrRaise can choose a message for each failure; TryUTF8ToUnicode
// treats all but Ok alike.
enum class TUtf8DecodeResult { Ok, Invalid, Truncated, OutOfRange };

// Decodes all of data into out (room for data.size() units: never more are needed). The
// first malformed or cut sequence ends the work; a value above U+10FFFF is remembered and
// reported only when nothing worse follows, since validation comes before decoding.
TUtf8DecodeResult Utf8DecodeBytes(std::span<const uint8_t> data, char16_t* out, size_t& units)
{
    const uint8_t* p = data.data();
    const size_t n = data.size();
    char16_t* const begin = out;
    bool outOfRange = false;
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // The 16 units written always fit: each unit so far took at least one byte, so out is
        // never further along than i.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) != 0)
                break;
            // Interleaving with zero bytes widens each ASCII byte to a 16-bit unit.
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            i += 16;
        }
        if (i == n)
            break;
#endif
        const uint8_t b = p[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        const uint8_t len = Utf8LeadLength(b);
        if (len == 0)
            return TUtf8DecodeResult::Invalid;
        // This comes before the continuation bytes are looked at, so E2 41 at the end of the data
        // is Truncated, not Invalid. It also keeps the loop below from reading past the end.
        if (n - i < len)
            return TUtf8DecodeResult::Truncated;  // as the scan says: cut off before checked
        // Strips the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        uint32_t v = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return TUtf8DecodeResult::Invalid;
            v = (v << 6) | (c & 0x3F);
        }
        i += len;
        // Surrogate values are stored like any other unit, so a pair encoded as two 3-byte
        // sequences comes back as the same pair.
        if (v <= 0xFFFF) {
            *out++ = char16_t(v);
        } else if (v <= 0x10FFFF) {
            // F0 9F 98 80 is U+1F600: less 0x10000 it is 0xF600, whose upper part 0x3D gives
            // 0xD83D and whose lower part 0x200 gives 0xDE00.
            v -= 0x10000;
            out[0] = char16_t(0xD800 | (v >> 10));
            out[1] = char16_t(0xDC00 | (v & 0x3FF));
            out += 2;
        } else {
            // Nothing is written for this value and the loop goes on, so that a malformed sequence
            // further on can still take precedence.
            outOfRange = true;
        }
    }
    // Set only when the whole input was walked; the early returns leave units as the caller had
    // it.
    units = size_t(out - begin);
    return outOfRange ? TUtf8DecodeResult::OutOfRange : TUtf8DecodeResult::Ok;
}

UnicodeString Utf8DecodeOrRaise(std::span<const uint8_t> data)
{
    UnicodeString out;
    if (data.empty())
        return out;
    // Sized for the worst case of one unit per byte, then cut to what was written: E2 82 AC
    // reserves 3 units and keeps 1.
    out.resize(data.size());
    size_t units = 0;
    switch (Utf8DecodeBytes(data, out.data(), units)) {
    case TUtf8DecodeResult::Ok:
        break;
    case TUtf8DecodeResult::Invalid:
        KOV_ASSERT_MSG(false, "Invalid UTF8 Char");
        break;
    case TUtf8DecodeResult::Truncated:
        KOV_ASSERT_MSG(false, "Not Enought UTF8 Data");
        break;
    case TUtf8DecodeResult::OutOfRange:
        KOV_ASSERT_MSG(false, "Invalud Unicode Range");
        break;
    }
    out.resize(units);
    return out;
}

// A view of the same bytes without a copy, so the text must outlive it.
std::span<const uint8_t> Utf8BytesOf(std::string_view s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

int32_t UTF8Length(const UnicodeString& s, int32_t start, int32_t count)
{
    return int32_t(Utf8EncodedLength(Utf8UnitPart(s, start, count)));
}

std::string UnicodeToUTF8(const UnicodeString& s)
{
    return Utf8FromView(s);
}

std::string UnicodeToUTF8Part(const UnicodeString& s, int32_t start, int32_t count)
{
    return Utf8FromView(Utf8UnitPart(s, start, count));
}

std::vector<uint8_t> UnicodeToUTF8Bytes(const UnicodeString& s, int32_t start, int32_t count)
{
    std::vector<uint8_t> out;
    // Measuring first makes the buffer exactly as large as the encoded part; an empty part returns
    // before any encoding.
    const int32_t len = UTF8Length(s, start, count);
    if (len == 0)
        return out;
    out.resize(size_t(len));
    int32_t offset = 0;
    // EncodeUTF8 refuses a start below 1 while the measuring takes it as 1, so it is raised here
    // to make both work on the same units.
    const int32_t used = EncodeUTF8(s, std::max(start, 1), count, out, offset, len);
    KOV_ASSERT(used == int32_t(Utf8UnitPart(s, start, count).size()) && offset == len);
    return out;
}

// Encodes as many whole units as fit, moves offset past the bytes written and returns the units
// used, so a caller can go on from start plus that number. A start below 1 or a negative offset
// returns 0 and changes nothing.
int32_t EncodeUTF8(const UnicodeString& s, int32_t start, int32_t count, std::span<uint8_t> buffer,
                   int32_t& offset, int32_t limit)
{
    if (start < 1 || offset < 0)
        return 0;
    const std::u16string_view part = Utf8UnitPart(s, start, count);
    // The limit is a position in the buffer, not a number of bytes from offset.
    const int64_t end = std::min<int64_t>(limit, int64_t(buffer.size()));
    int64_t pos = offset;
    size_t i = 0;
    for (; i < part.size() && pos < end; ++i) {
        const uint32_t u = part[i];
        const int need = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // A unit is never split. With offset 0 and limit 5, U+0061, U+20AC and U+00E9 need 1, 3
        // and 2 bytes: the third does not fit, so 2 is returned and offset becomes 4.
        if (pos + need > end)
            break;
        uint8_t* o = buffer.data() + pos;
        if (need == 1) {
            o[0] = uint8_t(u);
        } else if (need == 2) {
            o[0] = uint8_t(0xC0 | (u >> 6));
            o[1] = uint8_t(0x80 | (u & 0x3F));
        } else {
            o[0] = uint8_t(0xE0 | (u >> 12));
            o[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
            o[2] = uint8_t(0x80 | (u & 0x3F));
        }
        pos += need;
    }
    offset = int32_t(pos);
    return int32_t(i);
}

// Checks the sequences from pos up to limit and counts the UTF-16 units without decoding. On
// return pos is where the scan stopped, and units covers only the bytes before it.
TUTF8Class ScanUTF8(std::span<const uint8_t> data, int32_t& pos, int32_t& units, int32_t limit)
{
    units = 0;
    if (pos < 0)
        pos = 0;
    const int64_t end = std::min<int64_t>(limit, int64_t(data.size()));
    // With nothing to scan the class is Empty, not Ascii, and units is 0.
    if (pos >= end)
        return TUTF8Class::Empty;
    const uint8_t* p = data.data();
    int64_t i = pos;
    int64_t count = 0;
    bool multi = false;
    while (i < end) {
#if defined(__SSE2__)
        while (i + 16 <= end &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) == 0) {
            i += 16;
            count += 16;
        }
        if (i == end)
            break;
#endif
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            ++count;
            continue;
        }
        const int len = Utf8LeadLength(b);
        if (len == 0) {
            // pos stays on the lead byte, not on the offending byte inside the sequence, so
            // everything before it is whole.
            pos = int32_t(i);
            units = int32_t(count);
            return TUTF8Class::Invalid;
        }
        // A sequence crossing the limit is cut off even when the data itself goes on beyond it.
        if (i + len > end) {
            pos = int32_t(i);
            units = int32_t(count);
            return TUTF8Class::Truncated;
        }
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                pos = int32_t(i);
                units = int32_t(count);
                return TUTF8Class::Invalid;
            }
        }
        i += len;
        // A four-byte sequence counts as a surrogate pair.
        count += len == 4 ? 2 : 1;
        multi = true;
    }
    pos = int32_t(i);
    units = int32_t(count);
    return multi ? TUTF8Class::MultiByte : TUTF8Class::Ascii;
}

UnicodeString UTF8ToUnicode(std::string_view s8)
{
    return Utf8DecodeOrRaise(Utf8BytesOf(s8));
}

UnicodeString UTF8ToUnicodePart(std::string_view s8, int32_t start, int32_t count)
{
    // Start is 1-based here and both numbers count bytes, not characters, so a part beginning
    // inside a sequence starts with a continuation byte and is Invalid.
    return Utf8DecodeOrRaise(Utf8BytePart(Utf8BytesOf(s8), int64_t(std::max(start, 1)) - 1, count));
}

UnicodeString UTF8BytesToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    return Utf8DecodeOrRaise(Utf8BytePart(data, start, count));
}

// The quiet counterpart of UTF8BytesToUnicode, with the same 0-based part. An empty part is a
// success with empty text; after a failure result is empty too, never half decoded.
bool TryUTF8ToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count,
                      UnicodeString& result)
{
    result.clear();
    const std::span<const uint8_t> part = Utf8BytePart(data, start, count);
    if (part.empty())
        return true;
    result.resize(part.size());
    size_t units = 0;
    if (Utf8DecodeBytes(part, result.data(), units) != TUtf8DecodeResult::Ok) {
        result.clear();
        return false;
    }
    result.resize(units);
    return true;
}

}  // namespace kov
