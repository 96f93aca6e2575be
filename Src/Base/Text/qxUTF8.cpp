// qxUTF8 - the system's own UTF-8: UTF-16 text to 8-bit text and back.
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kov {

namespace {

// A part of UTF-16 text as a view: start 1-based (below 1 counts as 1), count cut.
std::u16string_view Utf8UnitPart(const UnicodeString& s, int32_t start, int32_t count)
{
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
    const size_t n = s.size();
    size_t extra = 0, i = 0;
#if defined(__SSE2__)
    // Per unit: +1 from U+0080, +1 more from U+0800. The counters are 16-bit lanes, so flush
    // them before they can overflow.
    const __m128i k7F = _mm_set1_epi16(0x7F), k7FF = _mm_set1_epi16(0x7FF);
    const __m128i kBias = _mm_set1_epi16(int16_t(0x8000));
    while (i + 8 <= n) {
        __m128i acc = _mm_setzero_si128();
        const size_t stop = std::min(n & ~size_t(7), i + 8 * 4096);
        for (; i < stop; i += 8) {
            const __m128i v = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), kBias);
            // signed compares on biased values are unsigned compares
            acc = _mm_sub_epi16(acc, _mm_cmpgt_epi16(v, _mm_xor_si128(k7F, kBias)));
            acc = _mm_sub_epi16(acc, _mm_cmpgt_epi16(v, _mm_xor_si128(k7FF, kBias)));
        }
        alignas(16) uint16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
        for (uint16_t l : lanes)
            extra += l;
    }
#endif
    for (; i < n; ++i)
        extra += (p[i] >= 0x80) + (p[i] >= 0x800);
    return n + extra;
}

// One unit in 1, 2 or 3 bytes.
inline uint8_t* Utf8PutUnit(uint32_t u, uint8_t* out)
{
    if (u < 0x80) {
        *out = uint8_t(u);
        return out + 1;
    }
    if (u < 0x800) {
        out[0] = uint8_t(0xC0 | (u >> 6));
        out[1] = uint8_t(0x80 | (u & 0x3F));
        return out + 2;
    }
    out[0] = uint8_t(0xE0 | (u >> 12));
    out[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (u & 0x3F));
    return out + 3;
}

// Length of a sequence by its lead byte: 0 where a sequence cannot start.
constexpr uint8_t Utf8LeadLength(uint8_t b)
{
    return b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
}

#if defined(__SSE2__)
// Text mixes ASCII with other letters word by word, so a branch per unit mispredicts all the
// time. Blocks of 8 units (16 bytes the other way) that hold only 1- and 2-byte forms are
// converted whole instead, packed by a byte shuffle chosen from a table by the block's mask.
// The shuffle needs SSSE3; without it the plain loops do the work.
struct TUtf8Shuffle {
    uint8_t Bytes[16];
    uint8_t Length;  // bytes (encoding) or units (decoding) kept
};

// Encoding: 8 units as 16-bit lanes holding their 1- or 2-byte form; bit i of the index set
// when unit i is ASCII, whose second byte goes.
struct TUtf8EncodeTable {
    TUtf8Shuffle Entry[256];
    constexpr TUtf8EncodeTable() : Entry()
    {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                Entry[m].Bytes[k++] = uint8_t(2 * i);
                if (!((m >> i) & 1))
                    Entry[m].Bytes[k++] = uint8_t(2 * i + 1);
            }
            Entry[m].Length = uint8_t(k);
            for (; k < 16; ++k)
                Entry[m].Bytes[k] = 0x80;
        }
    }
};
constexpr TUtf8EncodeTable kUtf8EncodeTable;

// Decoding: 8 decoded 16-bit lanes; bit i of the index set when lane i goes (a continuation
// byte's position).
struct TUtf8DecodeTable {
    TUtf8Shuffle Entry[256];
    constexpr TUtf8DecodeTable() : Entry()
    {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                if ((m >> i) & 1)
                    continue;
                Entry[m].Bytes[k++] = uint8_t(2 * i);
                Entry[m].Bytes[k++] = uint8_t(2 * i + 1);
            }
            Entry[m].Length = uint8_t(k / 2);
            for (; k < 16; ++k)
                Entry[m].Bytes[k] = 0x80;
        }
    }
};
constexpr TUtf8DecodeTable kUtf8DecodeTable;

// Encoding 8 units of 3 bytes each: from the byte planes P01 (first bytes, then second bytes)
// and P2 (third bytes) to 24 bytes in order.
struct TUtf8ThreeByteMasks {
    uint8_t FromP01[32];
    uint8_t FromP2[32];
    constexpr TUtf8ThreeByteMasks() : FromP01(), FromP2()
    {
        for (int j = 0; j < 32; ++j) {
            const int unit = j / 3, part = j % 3;
            const bool used = j < 24;
            FromP01[j] = uint8_t(!used || part == 2 ? 0x80 : part == 0 ? unit : 8 + unit);
            FromP2[j] = uint8_t(!used || part != 2 ? 0x80 : unit);
        }
    }
};
constexpr TUtf8ThreeByteMasks kUtf8ThreeByteMasks;

bool Utf8HaveShuffle()
{
    static const bool have = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return have;
}

// Converts whole blocks from p[i] on while the output has room for one more block; returns
// with i and out past what it did. Blocks of other content go through the plain loop.
__attribute__((target("ssse3,popcnt"))) uint8_t* Utf8EncodeBlocks(const char16_t* p, size_t n,
                                                                  size_t& i, uint8_t* out,
                                                                  const uint8_t* outEnd)
{
    const __m128i kHigh7 = _mm_set1_epi16(int16_t(0xFF80));
    const __m128i kHigh11 = _mm_set1_epi16(int16_t(0xF800));
    const __m128i k3F = _mm_set1_epi16(0x3F);
    const __m128i k80 = _mm_set1_epi16(0x80);
    const __m128i zero = _mm_setzero_si128();
    while (i + 8 <= n && outEnd - out >= 24) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, kHigh7), zero);
        const int asciiBits = _mm_movemask_epi8(_mm_packs_epi16(ascii, zero));
        if (asciiBits == 0xFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            i += 8;
            continue;
        }
        const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, kHigh11), zero);
        const int below800Bits = _mm_movemask_epi8(below800);
        if (below800Bits == 0xFFFF) {
            const __m128i two = _mm_or_si128(
                _mm_or_si128(_mm_set1_epi16(0xC0), _mm_srli_epi16(v, 6)),
                _mm_slli_epi16(_mm_or_si128(k80, _mm_and_si128(v, k3F)), 8));
            const __m128i lanes = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
            const TUtf8Shuffle& sh = kUtf8EncodeTable.Entry[asciiBits];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_shuffle_epi8(lanes, _mm_loadu_si128(
                                                         reinterpret_cast<const __m128i*>(sh.Bytes))));
            out += sh.Length;
            i += 8;
            continue;
        }
        if (below800Bits == 0) {
            const __m128i b0 = _mm_or_si128(_mm_set1_epi16(0xE0), _mm_srli_epi16(v, 12));
            const __m128i b1 = _mm_or_si128(k80, _mm_and_si128(_mm_srli_epi16(v, 6), k3F));
            const __m128i b2 = _mm_or_si128(k80, _mm_and_si128(v, k3F));
            const __m128i p01 = _mm_packus_epi16(b0, b1);
            const __m128i p2 = _mm_packus_epi16(b2, b2);
            const auto mask = [](const uint8_t* m) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
            };
            const __m128i first = _mm_or_si128(_mm_shuffle_epi8(p01, mask(kUtf8ThreeByteMasks.FromP01)),
                                               _mm_shuffle_epi8(p2, mask(kUtf8ThreeByteMasks.FromP2)));
            const __m128i rest =
                _mm_or_si128(_mm_shuffle_epi8(p01, mask(kUtf8ThreeByteMasks.FromP01 + 16)),
                             _mm_shuffle_epi8(p2, mask(kUtf8ThreeByteMasks.FromP2 + 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), rest);
            out += 24;
            i += 8;
            continue;
        }
        for (const size_t stop = i + 8; i < stop; ++i)
            out = Utf8PutUnit(p[i], out);
    }
    return out;
}

// Decodes whole 16-byte blocks of 1- and 2-byte sequences from p[i] on while the output has
// room for 16 more units. A block with anything else (longer sequences, malformed bytes) is
// left to the plain loop: `fallback` is set past that block's bytes, and the function returns.
__attribute__((target("ssse3,popcnt"))) char16_t* Utf8DecodeBlocks(const uint8_t* p, size_t n,
                                                                   size_t& i, char16_t* out,
                                                                   const char16_t* outEnd,
                                                                   size_t& fallback)
{
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n && outEnd - out >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned nonAscii = unsigned(_mm_movemask_epi8(v));
        if (nonAscii == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            i += 16;
            continue;
        }
        // as signed bytes: 0x80-0xBF are -128..-65, 0xC0-0xDF -64..-33, 0xE0-0xFF -32..-1
        const __m128i leadBytes = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)),
                                                _mm_cmplt_epi8(v, _mm_set1_epi8(-32)));
        const unsigned lead2 = unsigned(_mm_movemask_epi8(leadBytes)) & nonAscii;
        const unsigned longer =
            unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)))) & nonAscii;
        const unsigned cont = nonAscii & ~lead2 & ~longer;
        // a lead in the last byte waits for the next block
        const unsigned keep = (lead2 & 0x8000) ? 0x7FFF : 0xFFFF;
        if (longer != 0 || cont != (((lead2 & keep) << 1) & 0xFFFF)) {
            fallback = i + 16;
            return out;
        }
        const __m128i next = _mm_srli_si128(v, 1);
        const __m128i k1F = _mm_set1_epi16(0x1F), k3F = _mm_set1_epi16(0x3F);
        const unsigned drop = (cont | ~keep) & 0xFFFF;
        for (int half = 0; half < 2; ++half) {
            const __m128i w = half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
            const __m128i nx = half ? _mm_unpackhi_epi8(next, zero) : _mm_unpacklo_epi8(next, zero);
            const __m128i isLead =
                half ? _mm_unpackhi_epi8(leadBytes, leadBytes) : _mm_unpacklo_epi8(leadBytes, leadBytes);
            const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w, k1F), 6),
                                             _mm_and_si128(nx, k3F));
            const __m128i lanes = _mm_or_si128(_mm_and_si128(isLead, two), _mm_andnot_si128(isLead, w));
            const TUtf8Shuffle& sh = kUtf8DecodeTable.Entry[(drop >> (8 * half)) & 0xFF];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_shuffle_epi8(lanes, _mm_loadu_si128(
                                                         reinterpret_cast<const __m128i*>(sh.Bytes))));
            out += sh.Length;
        }
        i += keep == 0xFFFF ? 16 : 15;
    }
    return out;
}

// UTF-16 units that valid bytes decode to: one per byte that is no continuation byte, one
// more per 4-byte lead. Malformed bytes never make the decoder write more than this.
__attribute__((target("popcnt"))) size_t Utf8CountUnitsPopcnt(const uint8_t* p, size_t n)
{
    size_t units = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned starts = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65))));
        const unsigned nonAscii = unsigned(_mm_movemask_epi8(v));
        const unsigned four =
            unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)))) & nonAscii;
        units += size_t(__builtin_popcount(starts) + __builtin_popcount(four));
    }
    for (; i < n; ++i)
        units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

// Steps over whole valid 16-byte blocks of 1- and 2-byte sequences from p[i] on, counting
// their units; returns at the first block the plain scan must look at (`plainUntil` past it)
// or when too few bytes are left.
__attribute__((target("popcnt"))) void Utf8ScanBlocks(const uint8_t* p, int64_t end, int64_t& i,
                                                     int64_t& units, bool& multi,
                                                     int64_t& plainUntil)
{
    while (i + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned nonAscii = unsigned(_mm_movemask_epi8(v));
        if (nonAscii == 0) {
            i += 16;
            units += 16;
            continue;
        }
        const unsigned lead2 = unsigned(_mm_movemask_epi8(_mm_and_si128(
                                   _mm_cmpgt_epi8(v, _mm_set1_epi8(-65)),
                                   _mm_cmplt_epi8(v, _mm_set1_epi8(-32))))) &
                               nonAscii;
        const unsigned longer =
            unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)))) & nonAscii;
        const unsigned cont = nonAscii & ~lead2 & ~longer;
        const unsigned keep = (lead2 & 0x8000) ? 0x7FFF : 0xFFFF;
        if (longer != 0 || cont != (((lead2 & keep) << 1) & 0xFFFF)) {
            plainUntil = i + 16;
            return;
        }
        units += __builtin_popcount(keep & ~cont);
        multi = true;
        i += keep == 0xFFFF ? 16 : 15;
    }
}
#endif

size_t Utf8CountUnits(const uint8_t* p, size_t n)
{
#if defined(__SSE2__)
    if (Utf8HaveShuffle())
        return Utf8CountUnitsPopcnt(p, n);
#endif
    size_t units = 0;
    for (size_t i = 0; i < n; ++i)
        units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

// Encodes every unit into out[0, Utf8EncodedLength). Returns the end.
uint8_t* Utf8EncodeUnits(std::u16string_view s, uint8_t* out, const uint8_t* outEnd)
{
    const char16_t* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
#if defined(__SSE2__)
    if (Utf8HaveShuffle())
        out = Utf8EncodeBlocks(p, n, i, out, outEnd);
#endif
    for (; i < n; ++i)
        out = Utf8PutUnit(p[i], out);
    return out;
}

std::string Utf8FromView(std::u16string_view s)
{
    std::string out;
    if (s.empty())
        return out;
    out.resize(Utf8EncodedLength(s));
    uint8_t* begin = reinterpret_cast<uint8_t*>(out.data());
    Utf8EncodeUnits(s, begin, begin + out.size());
    return out;
}

enum class TUtf8DecodeResult { Ok, Invalid, Truncated, OutOfRange };

// Decodes all of data into out[0, Utf8CountUnits). The first malformed or cut sequence ends
// the work; a value above U+10FFFF is remembered and reported only when nothing worse
// follows, since validation comes before decoding.
TUtf8DecodeResult Utf8DecodeBytes(std::span<const uint8_t> data, char16_t* out,
                                  const char16_t* outEnd, size_t& units)
{
    const uint8_t* p = data.data();
    const size_t n = data.size();
    char16_t* const begin = out;
    bool outOfRange = false;
    size_t i = 0;
#if defined(__SSE2__)
    const bool blocks = Utf8HaveShuffle();
    size_t plainUntil = 0;  // the plain loop's turn up to here
#endif
    while (i < n) {
#if defined(__SSE2__)
        if (blocks && i >= plainUntil) {
            out = Utf8DecodeBlocks(p, n, i, out, outEnd, plainUntil);
            if (i == n)
                break;
            if (plainUntil <= i)
                plainUntil = n;  // too near the end for another block
        }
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
        if (n - i < len)
            return TUtf8DecodeResult::Truncated;  // as the scan says: cut off before checked
        uint32_t v = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return TUtf8DecodeResult::Invalid;
            v = (v << 6) | (c & 0x3F);
        }
        i += len;
        if (v <= 0xFFFF) {
            *out++ = char16_t(v);
        } else if (v <= 0x10FFFF) {
            v -= 0x10000;
            out[0] = char16_t(0xD800 | (v >> 10));
            out[1] = char16_t(0xDC00 | (v & 0x3FF));
            out += 2;
        } else {
            outOfRange = true;
        }
    }
    units = size_t(out - begin);
    return outOfRange ? TUtf8DecodeResult::OutOfRange : TUtf8DecodeResult::Ok;
}

UnicodeString Utf8DecodeOrRaise(std::span<const uint8_t> data)
{
    UnicodeString out;
    if (data.empty())
        return out;
    out.resize(Utf8CountUnits(data.data(), data.size()));
    size_t units = 0;
    switch (Utf8DecodeBytes(data, out.data(), out.data() + out.size(), units)) {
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
    const int32_t len = UTF8Length(s, start, count);
    if (len == 0)
        return out;
    out.resize(size_t(len));
    int32_t offset = 0;
    const int32_t used = EncodeUTF8(s, std::max(start, 1), count, out, offset, len);
    KOV_ASSERT(used == int32_t(Utf8UnitPart(s, start, count).size()) && offset == len);
    return out;
}

int32_t EncodeUTF8(const UnicodeString& s, int32_t start, int32_t count, std::span<uint8_t> buffer,
                   int32_t& offset, int32_t limit)
{
    if (start < 1 || offset < 0)
        return 0;
    const std::u16string_view part = Utf8UnitPart(s, start, count);
    const int64_t end = std::min<int64_t>(limit, int64_t(buffer.size()));
    int64_t pos = offset;
    size_t i = 0;
    for (; i < part.size() && pos < end; ++i) {
        const uint32_t u = part[i];
        const int need = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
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

TUTF8Class ScanUTF8(std::span<const uint8_t> data, int32_t& pos, int32_t& units, int32_t limit)
{
    units = 0;
    if (pos < 0)
        pos = 0;
    const int64_t end = std::min<int64_t>(limit, int64_t(data.size()));
    if (pos >= end)
        return TUTF8Class::Empty;
    const uint8_t* p = data.data();
    int64_t i = pos;
    int64_t count = 0;
    bool multi = false;
#if defined(__SSE2__)
    const bool blocks = Utf8HaveShuffle();
    int64_t plainUntil = 0;
#endif
    while (i < end) {
#if defined(__SSE2__)
        if (blocks && i >= plainUntil) {
            Utf8ScanBlocks(p, end, i, count, multi, plainUntil);
            if (i == end)
                break;
            if (plainUntil <= i)
                plainUntil = end;
        }
#endif
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            ++count;
            continue;
        }
        const int len = Utf8LeadLength(b);
        if (len == 0) {
            pos = int32_t(i);
            units = int32_t(count);
            return TUTF8Class::Invalid;
        }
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
    return Utf8DecodeOrRaise(Utf8BytePart(Utf8BytesOf(s8), int64_t(std::max(start, 1)) - 1, count));
}

UnicodeString UTF8BytesToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    return Utf8DecodeOrRaise(Utf8BytePart(data, start, count));
}

bool TryUTF8ToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count,
                      UnicodeString& result)
{
    result.clear();
    const std::span<const uint8_t> part = Utf8BytePart(data, start, count);
    if (part.empty())
        return true;
    // Short ASCII texts (names and values of settings, mostly) are widened as they stand.
    if (part.size() <= 32 &&
        std::all_of(part.begin(), part.end(), [](uint8_t b) { return b < 0x80; })) {
        result.assign(part.begin(), part.end());
        return true;
    }
    result.resize(Utf8CountUnits(part.data(), part.size()));
    size_t units = 0;
    if (Utf8DecodeBytes(part, result.data(), result.data() + result.size(), units) !=
        TUtf8DecodeResult::Ok) {
        result.clear();
        return false;
    }
    result.resize(units);
    return true;
}

}  // namespace kov
