// SysPngLoader - the PNG image loader: the PNG store, PNG-to-bitmap conversion and the iCCP
// colour profile.
#include "SysPngLoader.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxICCUtils.h"
#include "qxStream.h"
#include <zlib.h>
#include <cstring>

namespace kov {
namespace {

// A packed sample (depth below 8) at column x, most significant bits first.
inline uint8_t PngLoaderSample(const uint8_t* row, uint32_t x, int depth)
{
    // Packed samples do not cross a byte, as depths 1, 2 and 4 divide 8. At depth 2, column 5
    // gives bit 10, so byte 1, shift 8 - 2 - 2 = 4 and mask 3: bits 5 and 4 of that byte.
    const uint32_t bit = x * uint32_t(depth);
    return uint8_t((row[bit >> 3] >> (8 - depth - int(bit & 7))) & ((1u << depth) - 1));
}

// Inflates a zlib stream (RFC 1950); empty when it is damaged, incomplete or larger than limit.
std::vector<uint8_t> PngLoaderInflate(const uint8_t* data, size_t size, size_t limit)
{
    // The zeroed structure leaves the allocator hooks null, which makes zlib use its own.
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    std::vector<uint8_t> out;
    uint8_t piece[16384];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        r = inflate(&z, Z_NO_FLUSH);
        const size_t n = sizeof piece - z.avail_out;
        // Tested before the append, so out never grows past limit; exactly limit bytes still pass.
        // The overwritten r makes the result empty even if this piece ended the stream.
        if (out.size() + n > limit) {
            r = Z_BUF_ERROR;
            break;
        }
        out.insert(out.end(), piece, piece + n);
        if (r == Z_OK && n == 0 && z.avail_in == 0)
            r = Z_BUF_ERROR;  // the data end before the stream does
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END)
        return {};
    return out;
}

// Bytes go out in memory order blue, green, red, alpha. The decoder's colour rows have the same
// order, so callers pass src[0] to src[2] without swapping.
void PngLoaderFill32(uint8_t* d, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
}

}  // namespace

// The colour type decides first: types 4 and 6 carry an alpha plane and count as Alpha whether or
// not there is a tRNS chunk, which matters only for types 0, 2 and 3.
TPngTransparency PngTransparencyKind(const TPNGObject& png)
{
    if (!png.HasHeader())
        return TPngTransparency::None;
    const TChunktRNS* trns = png.FindChunk<TChunktRNS>();
    switch (png.Header().ColorType) {
    case 0:
    case 2: return trns ? TPngTransparency::SingleColor : TPngTransparency::None;
    case 3:
        if (!trns)
            return TPngTransparency::None;
        return trns->SingleTransparent ? TPngTransparency::SingleColor : TPngTransparency::Alpha;
    case 4:
    case 6: return TPngTransparency::Alpha;
    default: return TPngTransparency::None;
    }
}

// Palette images get 32 bits even without a tRNS chunk, and type 6 gets there through the Alpha
// kind. Only grey and plain colour (types 0 and 2) follow want32. Null means there is no header.
TPixelFormat* PngPixelFormat(const TPNGObject& png, bool want32)
{
    if (!png.HasHeader())
        return nullptr;
    const uint8_t ct = png.Header().ColorType;
    if (ct == 3 || ct == 4 || PngTransparencyKind(png) == TPngTransparency::Alpha)
        return A8R8G8B8;
    return want32 ? A8R8G8B8 : R8G8B8;
}

// Fills a bitmap the caller has already made; it never resizes or converts it. Failures,
// exceptions included, come back as false, and by then some rows may have been written, so the
// caller must not use the target after false.
bool PngToBitmap(const TPNGObject& png, TSysBitmap* target)
{
    try {
        if (!target || !png.HasHeader())
            return false;
        const TChunkIHDR& h = png.Header();
        // The target's own depth is passed on as want32, so types 0 and 2 accept either a 24-bit
        // or a 32-bit target, while types 3, 4 and 6 accept only A8R8G8B8. That is why their loops
        // can step by 4 unconditionally.
        const bool is32 = target->PixelFormat()->BitsPerPixel == 32;
        if (uint32_t(target->Width()) != h.Width || uint32_t(target->Height()) != h.Height ||
            target->PixelFormat() != PngPixelFormat(png, is32))
            return false;
        const int32_t step = is32 ? 4 : 3;
        const int depth = h.BitDepth;
        const uint32_t w = h.Width;
        switch (h.ColorType) {
        case 0: {
            // Grey: no gamma, and a colour key (tRNS) does not make anything transparent here
            // (the bitmap has no alpha to show it).
            const uint32_t maxv = depth >= 8 ? 255 : (1u << depth) - 1;
            for (uint32_t y = 0; y < h.Height; ++y) {
                const uint8_t* src = h.Row(y);
                uint8_t* d = target->ScanLine(int32_t(y));
                for (uint32_t x = 0; x < w; ++x, d += step) {
                    // From depth 8 up a sample is one stored byte, since 16-bit samples keep only
                    // their high byte.
                    uint32_t g = depth >= 8 ? src[x] : PngLoaderSample(src, x, depth);
                    // Stretches a packed sample to the full range: at depth 2, sample 2 becomes 2
                    // * 255 / 3 = 170 and sample 3 becomes 255.
                    if (depth < 8)
                        g = g * 255 / maxv;
                    d[0] = d[1] = d[2] = uint8_t(g);
                    if (is32)
                        d[3] = 255;
                }
            }
            return true;
        }
        case 4:
            for (uint32_t y = 0; y < h.Height; ++y) {
                const uint8_t* src = h.Row(y);
                const uint8_t* a = h.AlphaRow(y);
                uint8_t* d = target->ScanLine(int32_t(y));
                for (uint32_t x = 0; x < w; ++x, d += 4)
                    PngLoaderFill32(d, src[x], src[x], src[x], a[x]);
            }
            return true;
        case 6:
            for (uint32_t y = 0; y < h.Height; ++y) {
                const uint8_t* src = h.Row(y);
                const uint8_t* a = h.AlphaRow(y);
                uint8_t* d = target->ScanLine(int32_t(y));
                for (uint32_t x = 0; x < w; ++x, d += 4, src += 3)
                    PngLoaderFill32(d, src[0], src[1], src[2], a[x]);
            }
            return true;
        case 2:
            // A colour key (tRNS) is shown opaque, as for grey: the 24-bit bitmap has no alpha
            // (the image is not blanked for it).
            for (uint32_t y = 0; y < h.Height; ++y) {
                const uint8_t* src = h.Row(y);
                uint8_t* d = target->ScanLine(int32_t(y));
                if (!is32) {
                    // Copies the pixels only, not the row padding: at width 5 that is 15 bytes of
                    // a 16-byte source row.
                    std::memcpy(d, src, size_t(w) * 3);
                    continue;
                }
                for (uint32_t x = 0; x < w; ++x, d += 4, src += 3)
                    PngLoaderFill32(d, src[0], src[1], src[2], 255);
            }
            return true;
        case 3: {
            const TChunkPLTE* plte = png.FindChunk<TChunkPLTE>();
            if (!plte || depth > 8)
                return false;
            const TChunktRNS* trns = png.FindChunk<TChunktRNS>();
            // The transparent index: the highest palette index whose alpha is 0.
            int32_t transparent = -1;
            if (trns)
                for (int32_t i = plte->Count - 1; i >= 0 && transparent < 0; --i)
                    if (trns->Alpha[i] == 0)
                        transparent = i;
            // Each entry as blue, green, red, alpha. The tRNS alpha counts whenever there is a
            // tRNS chunk: an entry of alpha 128 stays half transparent.
            uint32_t table[256];
            // Alphas of 255, 0, 0, 128 with Count 4 give transparent = 2: entry 2 becomes all
            // zero, while entry 1 keeps its colour with alpha 0. All 256 slots are filled, but
            // those at or past Count are refused below.
            for (int32_t i = 0; i < 256; ++i) {
                const uint8_t* e = h.Palette[i];
                const uint8_t a = trns ? trns->Alpha[i] : 255;
                table[i] = i == transparent ? 0u
                                            : uint32_t(e[0]) | uint32_t(e[1]) << 8 |
                                                  uint32_t(e[2]) << 16 | uint32_t(a) << 24;
            }
            for (uint32_t y = 0; y < h.Height; ++y) {
                const uint8_t* src = h.Row(y);
                uint8_t* d = target->ScanLine(int32_t(y));
                for (uint32_t x = 0; x < w; ++x, d += 4) {
                    const uint32_t i = depth == 8 ? src[x] : PngLoaderSample(src, x, depth);
                    // The throw ends in the catch below, so one bad index makes the whole
                    // conversion return false.
                    if (int32_t(i) >= plte->Count)
                        throw EPngError("There is no such palette entry.");
                    std::memcpy(d, &table[i], 4);
                }
            }
            return true;
        }
        default: return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The store ------------------------------------------------------------------------------

TPngBitmapStore::TPngBitmapStore(const UnicodeString& name, std::unique_ptr<TPNGObject> png,
                                 const TLoadCallback& callback)
    : TSysBitmapStore(name, {int32_t(png->Width()), int32_t(png->Height())},
                      PngPixelFormat(*png, false), callback),
      FPng(std::move(png))
{
}

void TPngBitmapStore::Dispose()
{
    FPng.reset();
    TSysBitmapStore::Dispose();
}

// Works once: the first call for level 0 takes the decoded image out of FPng. Other levels, and a
// later call for level 0, return with an empty bitmap and leave Made as it was.
void TPngBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Bitmap.Reset();
    rec.Level = level;
    if (level != 0 || !FPng)
        return;
    // The local owner frees the decoded buffers on return and also when the throw below leaves the
    // method.
    const std::unique_ptr<TPNGObject> png = std::move(FPng);
    // A file cut inside its image data is said as a damaged JPEG is.
    if (png->Cut && StandInWhenDamaged)
        throw EPngError("the file ends before its picture does");
    // Reached with a cut file only when StandInWhenDamaged is off. The rows that never arrived are
    // zero samples: black for grey and colour, transparent with an alpha plane, entry 0 for a
    // palette.
    if (png->Cut)
        ReportDamagedImage(Params.FileName, u"the file ends before its picture does",
                           u"it is shown as far as it decodes");
    const int32_t w = int32_t(png->Width()), h = int32_t(png->Height());
    // Must be the same choice the constructor handed to the base class (want32 false), so that the
    // bitmap matches the format the store announced.
    TPixelFormat* format = PngPixelFormat(*png, false);
    TRef<TSysBitmap> bitmap = CreateSysBitmap(w, h, format);
    // A fresh bitmap replaces the failed one, which drops any rows converted before the failure.
    // The level still counts as made.
    if (!PngToBitmap(*png, bitmap.Get()))
        bitmap = CreateSysBitmap(w, h, format);
    rec.Bitmap = bitmap;
    rec.Made = true;
}

// Decodes the file at once but leaves the bitmap to LoadLevel. On an empty result the stream is
// back at its starting position and is not freed, even with ownsStream; on success it stands after
// the PNG or, if owned, is freed.
TRef<TBitmapStore> LoadPngStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback)
{
    KOV_ASSERT(stream);
    const int64_t p0 = stream->GetPosition();
    auto png = std::make_unique<TPNGObject>();
    try {
        png->ReadFromStream(*stream);
    } catch (const std::exception&) {
        stream->SetPosition(p0);
        return {};
    }
    if (png->Width() == 0 || png->Height() == 0 || !PngPixelFormat(*png, false)) {
        stream->SetPosition(p0);
        return {};
    }
    // The constructor reads size and format from the image before FPng takes it over, because the
    // base class is initialised first.
    TRef<TBitmapStore> store = New<TPngBitmapStore>(name, std::move(png), callback);
    const int64_t p1 = stream->GetPosition();
    // The profile reader walks the file again from the signature, so the stream goes back to the
    // start and afterwards returns to where decoding ended.
    stream->SetPosition(p0);
    store->ColorProfile = ReadPngColorProfile(*stream, name, {});
    stream->SetPosition(p1);
    if (ownsStream)
        Free(stream);
    return store;
}

// Walks the chunks by itself, without TPNGObject and without checking CRCs. The first iCCP chunk
// settles the result; empty means no usable profile.
std::vector<uint8_t> ReadPngIccData(TStream& s)
{
    uint8_t sig[8];
    static constexpr uint8_t kSig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (s.ReadUpTo({sig, 8}) != 8 || std::memcmp(sig, kSig, 8) != 0)
        return {};
    for (;;) {
        // A chunk takes at least 12 bytes: length, type and CRC of 4 each. A negative size skips
        // this test, and the short read of the head then ends the walk.
        const int64_t size = s.GetSize();
        if (size >= 0 && size - s.GetPosition() < 12)
            return {};
        uint8_t head[8];
        if (s.ReadUpTo({head, 8}) != 8)
            return {};
        const uint32_t length = ReadUInt32BE(head, 0) & 0x7FFFFFFF;
        if (std::memcmp(head + 4, "iCCP", 4) != 0) {
            // The extra 4 passes the CRC. The 64-bit sum keeps a length near 0x7FFFFFFF from
            // overflowing.
            s.SetPosition(s.GetPosition() + int64_t(length) + 4);
            continue;
        }
        uint8_t first[81];
        // 81 bytes hold the longest profile name (79), its zero and the method byte. The minimum
        // with length keeps the read out of the CRC.
        const size_t got = s.ReadUpTo({first, std::min<size_t>(81, length)});
        if (got < 2)
            return {};
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(first, 0, got));
        if (!zero || size_t(zero - first) + 1 >= got)
            return {};
        const size_t nameLength = size_t(zero - first);
        const uint8_t method = first[nameLength + 1];
        if (method != 0)
            return {};
        // Goes back over what was read, then past name, zero and method. With a 4-byte name and
        // length 100: back 81, forward 6, leaving rest = 94. The checks above ensure nameLength +
        // 2 is at most length, so rest cannot wrap.
        s.SetPosition(s.GetPosition() - int64_t(got) + int64_t(nameLength) + 2);
        const size_t rest = length - nameLength - 2;
        // Compressed data cannot be larger than the profile we would accept.
        if (rest > size_t(kMaxIccProfileFileSize))
            return {};
        std::vector<uint8_t> packed(rest);
        // A short read shrinks the buffer, so inflating sees only bytes that really came.
        packed.resize(s.ReadUpTo({packed.data(), rest}));
        return PngLoaderInflate(packed.data(), packed.size(), size_t(kMaxIccProfileFileSize));
    }
}

TRef<TColorProfile> ReadPngColorProfile(TStream& stream, const UnicodeString& name,
                                        const TColorProfileReaderEntry&)
{
    return ProfileFromData(ReadPngIccData(stream), name);
}

// Registers only the loader and the profile reader; the chunk classes that decoding relies on are
// registered by InitPngModule.
void InitPngLoaderModule()
{
    RegisterImageLoader(&LoadPngStore, {u".png"});
    RegisterColorProfileReader(&ReadPngColorProfile, {u".png"});
}

}  // namespace kov
