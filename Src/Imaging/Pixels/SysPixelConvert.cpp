// SysPixelConvert - converters between any two pixel formats, a row of pixels at a time.
#include "SysPixelConvert.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

// Four 32-bit lanes; GCC and Clang lower the operators to SSE2 (or the host's vector unit).
typedef uint32_t TConvVecU32 __attribute__((vector_size(16)));

// The value of a channel the source lacks: 0 for X, R, G, B; full for A and Y.
constexpr uint32_t kConvDefault[5] = {0, 0, 0, 0, 255};

std::string ConvFormatName(const TPixelFormat* f)
{
    return std::string(reinterpret_cast<const char*>(f->Name.Data()), size_t(f->Name.Length()));
}

// A channel value of sw bits scaled to dw bits: cut by shifting right, widened by shifting
// left and filling the new low bits with ones (0 stays 0).
inline uint32_t ConvScaleChannel(uint32_t v, int32_t sw, int32_t dw)
{
    if (v == 0 || sw == dw)
        return v;
    if (dw < sw)
        return v >> (sw - dw);
    // Five bits to eight: 31 becomes 31 x 8 + 7 = 255 and 1 becomes 15, so full intensity stays
    // full.
    const int32_t d = dw - sw;
    return uint32_t((uint64_t(v) << d) | ((uint64_t(1) << d) - 1));
}

// The constant of a kind that the source lacks, for a destination channel of dw bits.
inline uint32_t ConvDefaultFor(uint8_t kind, int32_t dw)
{
    // A width of 0 means the destination has no such channel.
    if (dw <= 0)
        return 0;
    // The 8-bit default is cut down: full alpha becomes 15 in 4 bits and 1 in a single bit.
    if (dw <= 8)
        return kConvDefault[kind] >> (8 - dw);
    // Above 8 bits, full means all ones, for example 65535 in 16 bits.
    return kConvDefault[kind] ? uint32_t((uint64_t(1) << dw) - 1) : 0;
}

inline uint64_t ConvReadLE(const uint8_t* p, int32_t n)
{
    uint64_t v = 0;
    // Eight bytes are copied as they lie, which matches the loop below on a little-endian host.
    // The loop builds smaller sizes from the last byte down: 34 12 gives 0x1234.
    if (n == 8) {
        std::memcpy(&v, p, 8);
        return v;
    }
    for (int32_t i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

inline void ConvWriteLE(uint8_t* p, uint64_t v, int32_t n)
{
    if (n == 8) {
        std::memcpy(p, &v, 8);
        return;
    }
    // Stores only the low n bytes; anything above them is dropped.
    for (int32_t i = 0; i < n; ++i, v >>= 8)
        p[i] = uint8_t(v);
}

inline uint64_t ConvMask(int32_t bits)
{
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// Binds c to the pair and links it in front of source's list; caller holds the source's lock.
void LinkConverter(TCommonPixelFormat* source, TCommonPixelFormat* dest, TConvertOperator* c)
{
    c->DestFormat = dest;
    c->SourceFormat = source;
    // Runs after both formats are set, because an override may read them, and before the converter
    // is published, so its tables are finished when another thread finds it.
    c->Bound();
    // Relaxed is enough for this load: the caller's lock keeps other writers away.
    TConvertOperator* head = source->Converters.load(std::memory_order_relaxed);
    c->Next = head;
    c->ChainDepth = head ? head->ChainDepth + 1 : 0;
    // The release store pairs with the acquire load in GetConverter: whoever sees c also sees its
    // formats, Next and tables. Linking in front makes the newest converter for a pair the one
    // that is found.
    source->Converters.store(c, std::memory_order_release);
}

// Searches from one node up to, but not including, another; a null end means the whole list.
TConvertOperator* FindConverter(TConvertOperator* from, TConvertOperator* to, TPixelFormat* dest)
{
    for (TConvertOperator* c = from; c && c != to; c = c->Next)
        if (c->DestFormat == dest)
            return c;
    return nullptr;
}

// Padding channels count too, since the byte shuffler uses a channel's index as its byte offset.
bool ConvAllBytes(const TCommonPixelFormat* f)
{
    for (int32_t i = 0; i < f->Channels.Count; ++i)
        if (f->Channels.Items[size_t(i)].Bits != 8)
            return false;
    return true;
}

TConvertOperator* MakeConverter(TCommonPixelFormat* s, TCommonPixelFormat* d)
{
    TConvertOperator* c;
    // The order matters: identical formats need only a block move, and whole-byte formats go to
    // the shuffler even when a pixel exceeds 64 bits. The bit repacker is left for the rest,
    // because it holds a pixel in one 64-bit word.
    if (d == s)
        c = new TDirectConvertor(d->BytesPerPixel);
    else if (ConvAllBytes(s) && ConvAllBytes(d))
        c = new TByteConvertor(s, d);
    else if (s->BitsPerPixel <= 64 && d->BitsPerPixel <= 64)
        c = new TBitConvertor(s, d);
    else
        throw EPixelFormatError(fmt::format("No conversion from pixel format \"{}\" to \"{}\"",
                                            ConvFormatName(s), ConvFormatName(d)));
    AfterConstruction(c);
    return c;
}

}  // namespace

// Checked forms.

void TConvertOperator::CheckedConvert(void* dst, size_t dstBytes, size_t dstIndexBytes,
                                      std::span<const uint8_t> src, int32_t srcOffset,
                                      int32_t count)
{
    // Nothing to convert returns before the binding test, so even an unbound converter accepts an
    // empty request.
    if (count <= 0)
        return;
    KOV_ASSERT_MSG(DestFormat && SourceFormat, ClassName() + ".Convert - not bound");
    // Both sizes are computed in 64 bits from a positive count. They use the bound formats' pixel
    // sizes, not the element type of the caller's span.
    const uint64_t dstNeed = uint64_t(count) * uint64_t(DestFormat->BytesPerPixel);
    KOV_ASSERT_MSG(dstIndexBytes + dstNeed <= dstBytes,
                   ClassName() + ".Convert - Out of Destination Bounds");
    const uint64_t srcNeed = uint64_t(count) * uint64_t(SourceFormat->BytesPerPixel);
    KOV_ASSERT_MSG(srcOffset >= 0 && uint64_t(srcOffset) + srcNeed <= src.size(),
                   ClassName() + ".Convert - Out of Source Bounds");
    // Convert itself gets bare pointers and no lengths, so these tests are what bounds it.
    Convert(static_cast<uint8_t*>(dst) + dstIndexBytes, src.data() + srcOffset, count);
}

// dstIndex counts elements of the destination span, while srcOffset counts bytes. The sign of
// dstIndex is tested before the cast, since -1 would turn into a huge size_t.
#define KOV_CONVERT_FORM(Name, Elem)                                                         \
    void TConvertOperator::Name(std::span<Elem> dst, std::span<const uint8_t> src,           \
                                int32_t dstIndex, int32_t srcOffset, int32_t count)          \
    {                                                                                        \
        if (count <= 0)                                                                      \
            return;                                                                          \
        KOV_ASSERT_MSG(dstIndex >= 0, ClassName() + ".Convert - Out of Destination Bounds"); \
        CheckedConvert(dst.data(), dst.size_bytes(), size_t(dstIndex) * sizeof(Elem), src,  \
                       srcOffset, count);                                                    \
    }
KOV_CONVERT_FORM(Convert8, uint8_t)
KOV_CONVERT_FORM(Convert16, uint16_t)
KOV_CONVERT_FORM(Convert24, TFColor)
KOV_CONVERT_FORM(Convert32, TFColorA)
KOV_CONVERT_FORM(Convert64, uint64_t)
#undef KOV_CONVERT_FORM

// Block move.

void TDirectConvertor::Convert(void* dst, const void* src, int32_t count)
{
    // The move allows overlapping buffers; equal pointers leave nothing to do.
    if (count > 0 && dst != src)
        std::memmove(dst, src, size_t(count) * size_t(BytesPerPixel));
}

// Byte shuffler.

TByteConvertor::TByteConvertor(TCommonPixelFormat* source, TCommonPixelFormat* dest)
{
    // Holds the source channel of each kind, or -1 where the source has none.
    int32_t byKind[5] = {-1, -1, -1, -1, -1};
    for (int32_t i = 0; i < source->Channels.Count; ++i) {
        const uint8_t kind = source->Channels.Items[size_t(i)].Kind;
        // Padding is left at -1, so a padding byte in the destination is filled with the constant
        // 0 rather than with source padding.
        if (kind != pkX)
            byKind[kind] = i;  // a later channel of the same kind wins
    }
    for (int32_t k = 0; k < dest->Channels.Count; ++k) {
        const uint8_t kind = dest->Channels.Items[size_t(k)].Kind;
        // From B, G, R to B, G, R, A the first three channels map 0, 1, 2 to themselves, and
        // channel 3 becomes the constant 255.
        if (byKind[kind] >= 0) {
            Table.SourceIndex.push_back(byKind[kind]);
            Table.DestIndex.push_back(k);
        } else {
            Table.ConstIndex.push_back(k);
            Table.ConstValue.push_back(int32_t(kConvDefault[kind]));
        }
    }
    Table.MappedCount = int32_t(Table.SourceIndex.size());
    Table.ConstCount = int32_t(Table.ConstIndex.size());
    Table.SourceChannels = source->Channels.Count;
    Table.DestChannels = dest->Channels.Count;
    // For 4-byte pixels, bytes that move the same distance share one mask and shift. Swapping
    // bytes 0 and 2 takes three groups: mask 0xFF shifted by 16, 0xFF00FF00 by 0 and 0xFF0000 by
    // -16.
    if (Table.SourceChannels == 4 && Table.DestChannels == 4) {
        for (int32_t m = 0; m < Table.MappedCount; ++m) {
            // Positive moves a byte to a higher position, negative to a lower one.
            const int32_t shift = 8 * (Table.DestIndex[size_t(m)] - Table.SourceIndex[size_t(m)]);
            const uint32_t mask = 0xFFu << (8 * Table.SourceIndex[size_t(m)]);
            int32_t g = 0;
            while (g < FWordGroups && FWordShift[g] != shift)
                ++g;
            if (g == FWordGroups) {
                FWordShift[g] = shift;
                FWordMask[g] = 0;
                ++FWordGroups;
            }
            FWordMask[g] |= mask;
        }
        // The constants are gathered into one word that every pixel is combined with; alpha 255 in
        // channel 3 gives 0xFF000000.
        for (int32_t c = 0; c < Table.ConstCount; ++c)
            FWordConst |= uint32_t(Table.ConstValue[size_t(c)] & 0xFF)
                          << (8 * Table.ConstIndex[size_t(c)]);
    }
}

namespace {

inline uint32_t ByteConvWord(uint32_t v, int32_t groups, const uint32_t* mask, const int32_t* shift,
                             uint32_t constant)
{
    uint32_t o = constant;
    for (int32_t g = 0; g < groups; ++g) {
        const uint32_t part = v & mask[g];
        // A negative count is undefined for either shift operator, so the sign picks the
        // direction.
        o |= shift[g] >= 0 ? part << shift[g] : part >> -shift[g];
    }
    return o;
}

// 4-byte pixels to 4-byte pixels, eight at a time in vector lanes: each of the G groups is a
// mask and a left and a right shift (one of them 0) that apply to all lanes at once.
template <int G>
void ByteConvWordsOf(uint8_t* d, const uint8_t* s, int32_t count, const uint32_t* mask,
                     const int32_t* shift, uint32_t constant)
{
    // Sized at least 1 because G may be 0, when the destination consists of constants only.
    TConvVecU32 m[G > 0 ? G : 1];
    int32_t left[G > 0 ? G : 1], right[G > 0 ? G : 1];
    for (int g = 0; g < G; ++g) {
        m[g] = TConvVecU32{mask[g], mask[g], mask[g], mask[g]};
        // Splitting the signed shift lets each group run the same two operations without a branch,
        // since a shift by 0 changes nothing. A shift of -16 becomes left 0, right 16.
        left[g] = shift[g] > 0 ? shift[g] : 0;
        right[g] = shift[g] < 0 ? -shift[g] : 0;
    }
    const TConvVecU32 c = {constant, constant, constant, constant};
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        TConvVecU32 v0, v1;
        // Copied through memcpy because the buffers need not be aligned to 16 bytes. Both halves
        // are read before either is written, so dst may equal src.
        std::memcpy(&v0, s + size_t(i) * 4, 16);
        std::memcpy(&v1, s + size_t(i) * 4 + 16, 16);
        TConvVecU32 o0 = c, o1 = c;
        if constexpr (G >= 1) {
            o0 |= ((v0 & m[0]) << left[0]) >> right[0];
            o1 |= ((v1 & m[0]) << left[0]) >> right[0];
        }
        if constexpr (G >= 2) {
            o0 |= ((v0 & m[1]) << left[1]) >> right[1];
            o1 |= ((v1 & m[1]) << left[1]) >> right[1];
        }
        if constexpr (G >= 3) {
            o0 |= ((v0 & m[2]) << left[2]) >> right[2];
            o1 |= ((v1 & m[2]) << left[2]) >> right[2];
        }
        if constexpr (G >= 4) {
            o0 |= ((v0 & m[3]) << left[3]) >> right[3];
            o1 |= ((v1 & m[3]) << left[3]) >> right[3];
        }
        std::memcpy(d + size_t(i) * 4, &o0, 16);
        std::memcpy(d + size_t(i) * 4 + 16, &o1, 16);
    }
    // The up to seven pixels left over go through the single-word version with the same groups.
    for (; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, s + size_t(i) * 4, 4);
        v = ByteConvWord(v, G, mask, shift, constant);
        std::memcpy(d + size_t(i) * 4, &v, 4);
    }
}

// Four destination bytes come from at most four groups.
void ByteConvWords(uint8_t* d, const uint8_t* s, int32_t count, int32_t groups,
                   const uint32_t* mask, const int32_t* shift, uint32_t constant)
{
    // Turns the run-time group count into a template argument, so the test is made once per row
    // and not per pixel.
    switch (groups) {
    case 0:
        ByteConvWordsOf<0>(d, s, count, mask, shift, constant);
        break;
    case 1:
        ByteConvWordsOf<1>(d, s, count, mask, shift, constant);
        break;
    case 2:
        ByteConvWordsOf<2>(d, s, count, mask, shift, constant);
        break;
    case 3:
        ByteConvWordsOf<3>(d, s, count, mask, shift, constant);
        break;
    default:
        ByteConvWordsOf<4>(d, s, count, mask, shift, constant);
    }
}

}  // namespace

void TByteConvertor::Convert(void* dst, const void* src, int32_t count)
{
    if (count <= 0)
        return;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // The same condition as in the constructor, which fills the word groups only in this case; the
    // two tests must stay alike.
    if (Table.SourceChannels == 4 && Table.DestChannels == 4) {
        ByteConvWords(d, s, count, FWordGroups, FWordMask, FWordShift, FWordConst);
        return;
    }
    // Each channel is one byte, so the channel counts serve as pixel strides.
    const int32_t ss = Table.SourceChannels, ds = Table.DestChannels;
    const int32_t* si = Table.SourceIndex.data();
    const int32_t* di = Table.DestIndex.data();
    const int32_t* ci = Table.ConstIndex.data();
    const int32_t* cv = Table.ConstValue.data();
    for (int32_t i = 0; i < count; ++i, s += ss, d += ds) {
        // Through a copy of the pixel, so a conversion in place reads every byte first.
        uint8_t px[16];
        std::memcpy(px, s, size_t(ss));
        for (int32_t m = 0; m < Table.MappedCount; ++m)
            d[di[m]] = px[si[m]];
        for (int32_t c = 0; c < Table.ConstCount; ++c)
            d[ci[c]] = uint8_t(cv[c]);
    }
}

// Bit-field repacker.

TBitConvertor::TBitConvertor(TCommonPixelFormat* source, TCommonPixelFormat* dest)
{
    Table.SourceChannels = source->Channels.Items;
    Table.DestChannels = dest->Channels.Items;
    Table.SourceStride = source->BytesPerPixel;
    Table.DestStride = dest->BytesPerPixel;
    // Channels are packed from the lowest bit up: widths 5, 6, 5 start at bits 0, 5 and 11.
    // Padding is not recorded as a source but still takes up its bits.
    int32_t off = 0;
    for (const TPixValue& ch : Table.SourceChannels) {
        if (ch.Kind != pkX)
            FSource[ch.Kind] = {off, ConvMask(ch.Bits), ch.Bits, true};
        off += ch.Bits;
    }
    int32_t* destBits = FDestKindBits;
    off = 0;
    for (const TPixValue& ch : Table.DestChannels) {
        FDest.push_back({off, ConvMask(ch.Bits), ch.Kind});
        if (ch.Kind != pkX)
            destBits[ch.Kind] = ch.Bits;
        off += ch.Bits;
    }
    size_t lookupSize = 0;
    for (uint8_t kind = pkR; kind <= pkAY; ++kind) {
        const int32_t sw = FSource[kind].Present ? FSource[kind].Bits : 0;
        const int32_t dw = destBits[kind];
        Table.Constant[kind] = ConvDefaultFor(kind, dw);
        // With a side missing, the table index keeps its initial negative value, which makes
        // Convert use the constant set above.
        if (sw == 0 || dw == 0)
            continue;
        // Channels too wide for a table are scaled as they are read.
        if (sw > 16) {
            // -2 tells Convert to call ConvScaleChannel for each pixel. A table needs one entry
            // per possible value, already 65536 at 16 bits.
            Table.TableIndex[kind] = -2;
            continue;
        }
        // Channels with the same pair of widths share a table. From 5-6-5 to 8-8-8, red takes
        // entries 0 to 31, green 32 to 95, and blue reuses red's.
        for (uint8_t earlier = pkR; earlier < kind; ++earlier)
            if (Table.TableIndex[earlier] >= 0 && FSource[earlier].Bits == sw &&
                destBits[earlier] == dw) {
                Table.TableIndex[kind] = Table.TableIndex[earlier];
                break;
            }
        if (Table.TableIndex[kind] >= 0)
            continue;
        const size_t n = size_t(1) << sw;
        const size_t at = lookupSize;
        lookupSize += n;
        // Grows by doubling from 256 entries, so the 96 of that example fit at once. Growing may
        // move the vector, which is why offsets and not pointers are kept.
        if (Table.Lookup.size() < lookupSize) {
            size_t cap = std::max<size_t>(Table.Lookup.size(), 256);
            while (cap < lookupSize)
                cap *= 2;
            Table.Lookup.resize(cap);
        }
        for (size_t v = 0; v < n; ++v)
            Table.Lookup[at + v] = ConvScaleChannel(uint32_t(v), sw, dw);
        Table.TableIndex[kind] = int32_t(at);
    }
}

void TBitConvertor::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    const int32_t ss = Table.SourceStride, ds = Table.DestStride;
    const uint32_t* lookup = Table.Lookup.data();
    uint32_t val[5];
    val[pkX] = 0;
    for (int32_t i = 0; i < count; ++i, s += ss, d += ds) {
        // The whole source pixel is read before anything is written, so dst may equal src when
        // both strides are the same.
        const uint64_t v = ConvReadLE(s, ss);
        for (uint8_t kind = pkR; kind <= pkAY; ++kind) {
            const int32_t t = Table.TableIndex[kind];
            const TSourceField& f = FSource[kind];
            // The offset picks the table and the channel value the entry: 0xF800 has 31 in the
            // five bits from bit 11, and its 8-bit entry is 255.
            if (t >= 0)
                val[kind] = lookup[size_t(t) + size_t((v >> f.Shift) & f.Mask)];
            else if (t == -2)
                val[kind] = ConvScaleChannel(uint32_t((v >> f.Shift) & f.Mask), f.Bits,
                                             FDestKindBits[kind]);
            else
                val[kind] = Table.Constant[kind];
        }
        uint64_t o = 0;
        // Starts from zero and skips padding, so destination padding bits are 0. The mask keeps a
        // value from spilling into the next field.
        for (const TDestField& f : FDest)
            if (f.Kind != pkX)
                o |= (uint64_t(val[f.Kind]) & f.Mask) << f.Shift;
        ConvWriteLE(d, o, ds);
    }
}

// Hand-written converters.

void TAYtoRGBConvertor::Bound()
{
    // The table depends on the destination format, which is not known at construction;
    // LinkConverter calls this once both formats are set.
    FDestBytes = DestFormat->BytesPerPixel;
    KOV_ASSERT_MSG(FDestBytes == 2 || FDestBytes == 3, "TAYtoRGBConvertor: 2 or 3 bytes only");
    if (FDestBytes != 2)
        return;
    // A grey value packs into each colour channel of the 16-bit pixel; X bits stay 0.
    const TCommonPixelFormat* d = AsCommonPixelFormat(DestFormat);
    FPacked.resize(256);
    for (uint32_t v = 0; v < 256; ++v) {
        // Grey 128 in 5-6-5 is cut to 16, 32 and 16, which pack into 0x8410; grey 255 gives
        // 0xFFFF.
        uint32_t o = 0;
        int32_t off = 0;
        for (const TPixValue& ch : d->Channels.Items) {
            if (ch.Kind != pkX)
                o |= (ConvScaleChannel(v, 8, ch.Bits) & uint32_t(ConvMask(ch.Bits))) << off;
            off += ch.Bits;
        }
        FPacked[v] = uint16_t(o);
    }
}

void TAYtoRGBConvertor::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (FDestBytes == 2) {
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t p = FPacked[s[i]];
            // Copied as bytes, since the destination need not be aligned for 16-bit access.
            std::memcpy(d + size_t(i) * 2, &p, 2);
        }
        return;
    }
    // Three-byte pixels need no table: the grey byte is repeated, whatever order the colours are
    // in.
    for (int32_t i = 0; i < count; ++i, d += 3)
        d[0] = d[1] = d[2] = s[i];
}

// Pixels grow from 3 to 4 bytes while walking forward, so the buffers must not overlap: writing
// the first alpha in place would destroy the next pixel's first byte.
void TRGBToRGBA::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
}

// Drops the fourth byte without applying it to the colours. The write position never passes the
// read position, so this works in place.
void TRGBAToRGB::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

void TR5G6B5ToBGR8::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i, s += 2, d += 3) {
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
        // Widened by shifting alone, so the new low bits are 0: 31 becomes 248, and green's 63
        // becomes 252. The generic converter fills them with ones and reaches 255, so results
        // differ between the two.
        d[0] = uint8_t((v & 31) << 3);
        d[1] = uint8_t(((v >> 5) & 63) << 2);
        d[2] = uint8_t((v >> 11) << 3);
    }
}

void TX1R5G5B5ToBGR8::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i, s += 2, d += 3) {
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
        d[0] = uint8_t((v & 31) << 3);
        // Green has five bits here too, which moves red down to bit 10. The top bit is ignored:
        // 0x7FFF and 0xFFFF both give 248 three times.
        d[1] = uint8_t(((v >> 5) & 31) << 3);
        d[2] = uint8_t(((v >> 10) & 31) << 3);
    }
}

namespace {

// Straight to premultiplied, one pixel.
inline uint32_t PremulPixel(uint32_t v)
{
    const uint32_t a = v >> 24;
    // Opaque pixels must bypass the multiply, because 255 x 255 shr 8 is 254 and would darken
    // them. At alpha 128 a colour of 200 becomes 100.
    if (a == 255)
        return v;
    // Blue and red side by side in one multiply: each product fits its 16 bits.
    const uint32_t rb = (((v & 0x00FF00FF) * a) >> 8) & 0x00FF00FF;
    const uint32_t g = ((((v >> 8) & 0xFF) * a) >> 8) << 8;
    return rb | g | a << 24;  // alpha 0 gives 0
}

// The factor of premultiplied to straight per alpha: 65280 div a; 256 (no change) for 0.
constexpr std::array<uint16_t, 256> kUnpremulFactor = [] {
    // Alpha 128 has the factor 510, which takes 100 back to 199. Alpha 255 gives exactly 256, and
    // the largest factor, 65280 for alpha 1, still fits 16 bits.
    std::array<uint16_t, 256> t{};
    t[0] = 256;
    for (uint32_t a = 1; a < 256; ++a)
        t[a] = uint16_t(65280 / a);
    return t;
}();

inline uint32_t UnpremulPixel(uint32_t v)
{
    const uint32_t a = v >> 24;
    // Fully transparent pixels keep their colour bytes as they are, since there is no alpha to
    // divide by.
    if (a == 0 || a == 255)
        return v;
    const uint32_t f = kUnpremulFactor[a];
    // A colour above its alpha is no premultiplied colour: it saturates instead of wrapping.
    const uint32_t b = std::min<uint32_t>((v & 0xFF) * f >> 8, 255);
    const uint32_t g = std::min<uint32_t>(((v >> 8) & 0xFF) * f >> 8, 255);
    const uint32_t r = std::min<uint32_t>(((v >> 16) & 0xFF) * f >> 8, 255);
    return b | g << 8 | r << 16 | a << 24;
}

#if defined(__SSE2__)
// Four pixels at a time in SSE2 (part of every x86-64 processor). A colour byte placed in the
// high byte of a 16-bit lane times a 16-bit factor, high half, is (c x factor) shr 8; a factor
// of 256 leaves the byte as it is (alpha lanes, and every lane of the pixels left alone).

// Premultiply: factor a, or 256 where a = 255 (so (c x 256) shr 8 = c) and in the alpha lane.
int32_t PremulVector(uint8_t* d, const uint8_t* s, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    // _mm_set_epi16 lists the highest lane first, so the zeros fall on lanes 3 and 7, the alpha
    // bytes of the two pixels in a half.
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alpha256 = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    const __m128i full = _mm_set1_epi32(255);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(i) * 4));
        // The factors of the four pixels, each in both halves of its 32-bit lane.
        const __m128i a = _mm_srli_epi32(v, 24);
        // The comparison gives -1 where alpha is 255, and subtracting it makes the factor 256;
        // other alphas stay as they are.
        const __m128i f = _mm_sub_epi32(a, _mm_cmpeq_epi32(a, full));
        const __m128i ff = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        // Unpacking ff with itself repeats each pixel's factor over its four 16-bit lanes. The
        // mask then clears the alpha lane, which receives 256 so that alpha passes unchanged.
        const __m128i flo = _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi32(ff, ff), colour), alpha256);
        const __m128i fhi = _mm_or_si128(_mm_and_si128(_mm_unpackhi_epi32(ff, ff), colour), alpha256);
        // Zero as the first operand puts each byte in the high half of its lane: 200 becomes
        // 51200, and times 128 the high half is 100.
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), flo);
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), fhi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(i) * 4), _mm_packus_epi16(lo, hi));
    }
    // Answers how many pixels are done, a multiple of four; the caller finishes the rest one by
    // one.
    return i;
}

// Unpremultiply: factor 65280 div a (256 for a = 0 and 255, and in the alpha lane); products
// above 255 (colours above their alpha) saturate.
int32_t UnpremulVector(uint8_t* d, const uint8_t* s, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    // The four lanes of one pixel: the factor thrice, 256 for alpha.
    static constexpr std::array<uint64_t, 256> kLanes = [] {
        std::array<uint64_t, 256> t{};
        for (size_t a = 0; a < 256; ++a) {
            const uint64_t f = kUnpremulFactor[a];
            // Four 16-bit lanes in one word, lowest first: blue, green, red, alpha. Each factor is
            // at most 65280, so the lanes do not touch.
            t[a] = f | f << 16 | f << 32 | uint64_t(256) << 48;
        }
        return t;
    }();
    const auto factors = [](uint32_t p0, uint32_t p1) {
        // The high half is named first, so p0 lands in the low lanes, where the unpacking puts the
        // first pixel's bytes.
        return _mm_set_epi64x(int64_t(kLanes[p1 >> 24]), int64_t(kLanes[p0 >> 24]));
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // A second copy of the pixels as plain integers, from which the alphas are taken to index
        // the factor table.
        uint32_t p[4];
        std::memcpy(p, s + size_t(i) * 4, 16);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(i) * 4));
        // min(x, 255) = x - (x - 255, saturated at 0): the packing saturates signed words only.
        const auto cut = [&full](__m128i x) { return _mm_sub_epi16(x, _mm_subs_epu16(x, full)); };
        // Colour 255 at alpha 1 gives 65025, which the packing would read as a negative word and
        // store as 0; the cut makes it 255 first.
        const __m128i lo = cut(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), factors(p[0], p[1])));
        const __m128i hi = cut(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), factors(p[2], p[3])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(i) * 4), _mm_packus_epi16(lo, hi));
    }
    return i;
}
#else
// Without SSE2 no pixel counts as done, so the callers' scalar loops handle the whole row.
int32_t PremulVector(uint8_t*, const uint8_t*, int32_t)
{
    return 0;
}
int32_t UnpremulVector(uint8_t*, const uint8_t*, int32_t)
{
    return 0;
}
#endif

}  // namespace

void TBGRAToPremulBGRA::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Starts where the vector part stopped: with 10 pixels in SSE2 it takes the last two. Both
    // ways round alike, so a pixel's result does not depend on its place in the row.
    for (int32_t i = PremulVector(d, s, count); i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, s + size_t(i) * 4, 4);
        v = PremulPixel(v);
        std::memcpy(d + size_t(i) * 4, &v, 4);
    }
}

void TPremulBGRAToBGRA::Convert(void* dst, const void* src, int32_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Same split as in the opposite direction. Precision lost in premultiplying does not return:
    // 200 at alpha 128 comes back as 199.
    for (int32_t i = UnpremulVector(d, s, count); i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, s + size_t(i) * 4, 4);
        v = UnpremulPixel(v);
        std::memcpy(d + size_t(i) * 4, &v, 4);
    }
}

// Lookup and registration.

TConvertOperator* GetConverter(TPixelFormat* dest, TPixelFormat* source)
{
    TCommonPixelFormat* s = AsCommonPixelFormat(source);
    TCommonPixelFormat* d = AsCommonPixelFormat(dest);
    if (!s || !d)
        return nullptr;
    // The usual case takes no lock: nodes are added only at the front, so a walk from any head it
    // has seen stays valid.
    TConvertOperator* head = s->Converters.load(std::memory_order_acquire);
    if (TConvertOperator* c = FindConverter(head, nullptr, d))
        return c;
    std::lock_guard lock(s->ConverterLock);
    TConvertOperator* now = s->Converters.load(std::memory_order_acquire);
    // Another thread may have made it since the walk above.
    if (TConvertOperator* c = FindConverter(now, head, d))
        return c;
    // If no conversion exists, MakeConverter throws before anything is linked, so the list stays
    // as it was and the lock is released.
    TConvertOperator* c = MakeRegistryObject([&] { return MakeConverter(s, d); });
    LinkConverter(s, d, c);
    return c;
}

void RegisterConverter(TPixelFormat* dest, TPixelFormat* source,
                       TRef<TConvertOperator> converter)
{
    KOV_ASSERT_MSG(converter, "RegisterConverter: no converter");
    // A converter has one Next and one pair of formats, so a single object cannot serve two pairs.
    KOV_ASSERT_MSG(!converter->DestFormat, "RegisterConverter: converter already bound");
    TCommonPixelFormat* s = AsCommonPixelFormat(source);
    TCommonPixelFormat* d = AsCommonPixelFormat(dest);
    KOV_ASSERT_MSG(s && d, "RegisterConverter: formats not in the registry");
    std::lock_guard lock(s->ConverterLock);
    // The list takes over the reference. A converter registered for a pair that already has one is
    // found first from then on, but pointers fetched earlier still lead to the old one.
    LinkConverter(s, d, converter.Detach());
}

void InitPixelConvertModule()
{
    // Has to come first: the format variables used below must be set before they are read.
    InitSharedPixelFormats();
    for (TPixelFormat* from : {A8, Y8})
        for (TPixelFormat* to : {B8G8R8, R8G8B8, B5G6R5, B5G5R5X1})
            RegisterConverter(to, from, New<TAYtoRGBConvertor>());
    // The arguments are destination first, then source. The same class serves straight and
    // premultiplied targets, since the two are identical at alpha 255.
    RegisterConverter(A8B8G8R8, B8G8R8, New<TRGBToRGBA>());
    RegisterConverter(A8b8g8r8, B8G8R8, New<TRGBToRGBA>());
    RegisterConverter(A8R8G8B8, R8G8B8, New<TRGBToRGBA>());
    RegisterConverter(A8r8g8b8, R8G8B8, New<TRGBToRGBA>());
    RegisterConverter(B8G8R8, A8B8G8R8, New<TRGBAToRGB>());
    RegisterConverter(R8G8B8, A8R8G8B8, New<TRGBAToRGB>());
    // Registering these two makes GetConverter find the shift-only versions instead of building a
    // bit repacker for the pair.
    RegisterConverter(R8G8B8, GetPixelFormatByText(u"R5G6B5"), New<TR5G6B5ToBGR8>());
    RegisterConverter(R8G8B8, GetPixelFormatByText(u"X1R5G5B5"), New<TX1R5G5B5ToBGR8>());
    // Straight to premultiplied, for both byte orders: alpha is the fourth byte in each, and the
    // three colours are treated alike. The last two lines register the way back.
    RegisterConverter(A8r8g8b8, A8R8G8B8, New<TBGRAToPremulBGRA>());
    RegisterConverter(A8b8g8r8, A8B8G8R8, New<TBGRAToPremulBGRA>());
    RegisterConverter(A8R8G8B8, A8r8g8b8, New<TPremulBGRAToBGRA>());
    RegisterConverter(A8B8G8R8, A8b8g8r8, New<TPremulBGRAToBGRA>());
}

void FinishPixelConvertModule()
{
    FreePixelFormats();
}

}  // namespace kov
