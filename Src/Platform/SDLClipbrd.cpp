// SDLClipbrd - the program's clipboard over SDL2: Unicode text shared with other programs,
// images, rich text and HTML inside the program.
#include "SDLClipbrd.h"
#include "SDLVideo.h"
#include "SDLX11Selection.h"
#include "SysFastDIB.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "OsText.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace kov {

namespace {

// Keeps the clipboard in two parts: text lives in SDL's clipboard, while images, rich text and
// HTML are byte blocks held by the object. SetImage turns a bitmap into a DIB and SetDib packs it
// into a block; GetImage parses that block back, checking the header against the block's size
// before rows or runs are decoded. Image and custom data setters empty the clipboard through
// EmptyOnce, so what they put between one outer Open and Close adds up. When GetSequenceNumber
// sees text it does not know, the private blocks are dropped.
constexpr size_t kDibHeaderBytes = 40;
constexpr size_t kDibMaskBytes = 12;
// A header this long or longer carries the colour masks itself.
constexpr uint32_t kDibMasksInHeaderFrom = 52;
// Run-length data draws at most 255 pixels per 2-byte run. A block whose runs could not draw
// even this share of the picture's pixels at that rate is refused before the picture is
// allocated: a few bytes would otherwise claim hundreds of megabytes.
constexpr int64_t kClipRleBestPixelsPer2Bytes = 255;
constexpr int64_t kClipRleMinDrawnShare = 64;  // 1/64 of the pixels

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
inline uint16_t ClipLE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t ClipLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void ClipPutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
// bytes. The 64-bit arguments keep the product from overflowing for any 32-bit width.
inline int64_t ClipDibStride(int64_t bits, int64_t width)
{
    return (bits * width + 31) / 32 * 4;
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct TClipChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;

    explicit TClipChannel(uint32_t mask = 0) : Mask(mask)
    {
        // Mask 0x07E0 gives Shift 5 and Max 63. A zero mask leaves Max at 0, which Of answers with
        // 0 instead of dividing by it.
        if (mask) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (!Max)
            return 0;
        // Scales with rounding to the nearest: 16 in a 5-bit channel gives (16 * 255 + 15) / 31 =
        // 132. 64 bits are needed because a wide mask would overflow the product in 32.
        const uint64_t v = (pixel & Mask) >> Shift;
        return uint8_t((v * 255 + Max / 2) / Max);
    }
};

// What the header of a block says, checked against the block's bytes.
struct TClipDibLayout {
    int32_t Width = 0;
    int64_t Rows = 0;
    bool TopDown = false;
    int32_t Bits = 0;
    uint32_t Compression = BI_RGB;
    uint32_t Masks[3] = {};
    std::vector<TFColorA> Palette;
    size_t PixelsAt = 0;  // where the rows (or runs) start
};

// Moves an offset past the header, the masks and the palette, checking each against the block's
// size before reading it. After true, PixelsAt is at most b.size(), and the decoders subtract the
// two relying on that. After false, l may be partly filled.
bool ReadClipDibLayout(std::span<const uint8_t> b, TClipDibLayout& l)
{
    if (b.size() < kDibHeaderBytes)
        return false;
    const uint32_t headerSize = ClipLE32(b.data());
    const int32_t height = int32_t(ClipLE32(b.data() + 8));
    l.Width = int32_t(ClipLE32(b.data() + 4));
    l.Bits = ClipLE16(b.data() + 14);
    l.Compression = ClipLE32(b.data() + 16);
    const uint32_t colorsUsed = ClipLE32(b.data() + 32);
    if (headerSize < kDibHeaderBytes || headerSize > b.size())
        return false;
    // INT32_MIN is refused because its negation does not fit the int32_t height the bitmaps are
    // created with.
    if (l.Width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    // A negative height means that the top row is stored first: -600 gives TopDown and 600 rows.
    l.TopDown = height < 0;
    l.Rows = l.TopDown ? -int64_t(height) : int64_t(height);
    switch (l.Compression) {
    case BI_RGB:
        if (l.Bits != 1 && l.Bits != 4 && l.Bits != 8 && l.Bits != 16 && l.Bits != 24 &&
            l.Bits != 32)
            return false;
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Runs are stored bottom-up only.
        if (l.Bits != (l.Compression == BI_RLE8 ? 8 : 4) || l.TopDown)
            return false;
        break;
    case BI_BITFIELDS:
        if (l.Bits != 16 && l.Bits != 32)
            return false;
        break;
    default:
        return false;
    }
    size_t at = headerSize;
    if (l.Compression == BI_BITFIELDS) {
        // With a 40-byte header the masks follow it and push the pixels 12 bytes further; with a
        // header of 52 bytes or more they lie inside it at offset 40 and the offset stays.
        const size_t masksAt = headerSize >= kDibMasksInHeaderFrom ? kDibHeaderBytes : at;
        if (masksAt + kDibMaskBytes > b.size())
            return false;
        for (int i = 0; i < 3; ++i)
            l.Masks[i] = ClipLE32(b.data() + masksAt + 4 * size_t(i));
        if (masksAt == at)
            at += kDibMaskBytes;
    } else if (l.Bits == 16) {
        // 16-bit pixels without masks of their own are 5-5-5, the top bit unused.
        l.Masks[0] = 0x7C00;
        l.Masks[1] = 0x03E0;
        l.Masks[2] = 0x001F;
    }
    if (l.Bits <= 8) {
        const uint32_t entries = 1u << l.Bits;
        // A count of 0 stands for the full palette; a count above what the depth can index is cut
        // to it.
        const uint32_t stored = colorsUsed == 0 || colorsUsed > entries ? entries : colorsUsed;
        if (b.size() - at < size_t(stored) * 4)
            return false;
        // The table gets all 2^Bits entries whatever the block stores, so no pixel value can index
        // past it: with 8 bits and 16 stored colours, indices 16 to 255 give opaque black.
        l.Palette.assign(entries, TFColorA{0, 0, 0, 255});
        for (uint32_t i = 0; i < stored; ++i) {
            const uint8_t* p = b.data() + at + size_t(i) * 4;
            l.Palette[i] = {p[0], p[1], p[2], 255};
        }
        at += size_t(stored) * 4;
    }
    l.PixelsAt = at;
    return true;
}

// Run-length data into one palette index per pixel, rows in memory order (the bottom row
// first). The escapes: 0 0 ends a line, 0 1 the picture, 0 2 dx dy moves; 0 n (n >= 3) brings
// n literal indices. Pixels beyond a row's end or past the last row are dropped; data that end
// before the end-of-picture code give false.
bool DecodeClipRle(std::span<const uint8_t> in, bool four, int32_t width, int64_t rows,
                   std::vector<uint8_t>& indices)
{
    // Row and column of the next pixel. Runs and moves can carry both outside the picture, so put
    // checks them before each write but still advances the column.
    int64_t r = 0, c = 0;
    size_t p = 0;
    auto put = [&](uint8_t v) {
        if (r < rows && c < width)
            indices[size_t(r * width + c)] = v;
        ++c;
    };
    for (;;) {
        // p never passes in.size(), here or below, so the subtraction cannot wrap.
        if (in.size() - p < 2)
            return false;
        const uint8_t n = in[p], v = in[p + 1];
        p += 2;
        if (n > 0) {
            // In 4-bit data a run alternates the two halves of its byte, high half first: 5 times
            // 0x3A draws 3, A, 3, A, 3.
            for (int i = 0; i < n; ++i)
                put(four ? (i % 2 == 0 ? v >> 4 : v & 15) : v);
            continue;
        }
        switch (v) {
        case 0:
            ++r;
            c = 0;
            break;
        case 1:
            return true;
        case 2:
            if (in.size() - p < 2)
                return false;
            c += in[p];
            r += in[p + 1];
            p += 2;
            break;
        default: {
            // 4-bit literals are packed two to a byte: 5 indices take 3 bytes.
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            if (in.size() - p < bytes)
                return false;
            for (int i = 0; i < v; ++i) {
                const uint8_t byte = in[p + size_t(four ? i / 2 : i)];
                put(four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
            }
            // Literals are padded to an even length, so 3 bytes move p by 4. When the data end
            // without the padding byte, min stops p at the end and the next size check returns
            // false.
            p = std::min(p + ((bytes + 1) & ~size_t(1)), in.size());
            break;
        }
        }
    }
}

TRef<TBitmap> ClipRleToBitmap(std::span<const uint8_t> block, const TClipDibLayout& l,
                              uint32_t sizeImage)
{
    std::span<const uint8_t> runs = block.subspan(l.PixelsAt);
    // A size of 0 lets the runs reach to the end of the block; a size beyond the block is refused.
    if (sizeImage != 0) {
        if (sizeImage > runs.size())
            return {};
        runs = runs.first(sizeImage);
    }
    // For 1000 x 1000 pixels, 62 pairs pass (62 * 255 * 64 = 1,011,840) and 61 do not (995,520),
    // so at least 124 bytes of runs are required.
    if (int64_t(runs.size()) / 2 * kClipRleBestPixelsPer2Bytes * kClipRleMinDrawnShare <
        int64_t(l.Width) * l.Rows)
        return {};
    // Zero-filled: pixels the runs skip take palette entry 0.
    std::vector<uint8_t> indices(size_t(int64_t(l.Width) * l.Rows));
    if (!DecodeClipRle(runs, l.Compression == BI_RLE4, l.Width, l.Rows, indices))
        return {};
    auto bmp = New<TDirectBitmap>(l.Width, int32_t(l.Rows), R8G8B8, false);
    for (int64_t y = 0; y < l.Rows; ++y) {
        // The decoded rows start at the bottom, the bitmap's at the top, so row 0 comes from the
        // last decoded row.
        const uint8_t* src = indices.data() + (l.Rows - 1 - y) * l.Width;
        auto* dest = reinterpret_cast<TFColor*>(bmp->Row(int32_t(y)));
        for (int32_t x = 0; x < l.Width; ++x) {
            const TFColorA& c = l.Palette[src[x]];
            dest[x] = {c.b, c.g, c.r};
        }
    }
    return bmp;
}

TRef<TBitmap> ClipRowsToBitmap(std::span<const uint8_t> block, const TClipDibLayout& l,
                               uint32_t sizeImage)
{
    const int64_t stride = ClipDibStride(l.Bits, l.Width);
    const int64_t need = stride * l.Rows;
    // A header that names fewer bytes than its rows take lies; so does a block shorter than
    // the rows.
    if ((sizeImage != 0 && int64_t(sizeImage) < need) ||
        int64_t(block.size() - l.PixelsAt) < need)
        return {};
    // Only 32-bit blocks can carry alpha; all other depths become 24-bit bitmaps.
    TPixelFormat* format = l.Bits == 32 ? A8R8G8B8 : R8G8B8;
    auto bmp = New<TDirectBitmap>(l.Width, int32_t(l.Rows), format, false);
    const TClipChannel red(l.Masks[0]), green(l.Masks[1]), blue(l.Masks[2]);
    // 32-bit bit fields: the byte no mask covers, when there is one, is the alpha.
    const uint32_t rest = ~(l.Masks[0] | l.Masks[1] | l.Masks[2]);
    // Masks 0x00FF0000, 0x0000FF00 and 0x000000FF leave 0xFF000000, eight adjacent bits, taken as
    // alpha. The count is tested first because a rest of 0 would mean a shift by 32, which is
    // undefined.
    const bool restIsAlpha = std::popcount(rest) == 8 && (rest >> std::countr_zero(rest)) == 0xFF;
    const TClipChannel alpha(restIsAlpha ? rest : 0);
    for (int64_t j = 0; j < l.Rows; ++j) {
        const uint8_t* src = block.data() + l.PixelsAt + size_t(j * stride);
        uint8_t* dest = bmp->Row(int32_t(l.TopDown ? j : l.Rows - 1 - j));
        auto* rgb = reinterpret_cast<TFColor*>(dest);
        auto* argb = reinterpret_cast<TFColorA*>(dest);
        switch (l.Bits) {
        case 1:
        case 4:
        case 8: {
            const int32_t perByte = 8 / l.Bits;
            const uint32_t mask = (1u << l.Bits) - 1;
            for (int32_t x = 0; x < l.Width; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits pixel 0 is shifted by 4
                // and pixel 1 by 0; at 1 bit pixel 0 is shifted by 7.
                const int shift = 8 - l.Bits * (x % perByte + 1);
                const TFColorA& c = l.Palette[(src[x / perByte] >> shift) & mask];
                rgb[x] = {c.b, c.g, c.r};
            }
            break;
        }
        case 16:
            for (int32_t x = 0; x < l.Width; ++x) {
                const uint32_t v = ClipLE16(src + 2 * size_t(x));
                rgb[x] = {blue.Of(v), green.Of(v), red.Of(v)};
            }
            break;
        case 24:
            // Stored pixels have TFColor's byte order, blue first, so a row is copied as it is,
            // without its padding.
            std::memcpy(dest, src, size_t(l.Width) * 3);
            break;
        case 32:
            if (l.Compression == BI_RGB) {
                std::memcpy(dest, src, size_t(l.Width) * 4);
                break;
            }
            for (int32_t x = 0; x < l.Width; ++x) {
                const uint32_t v = ClipLE32(src + 4 * size_t(x));
                argb[x] = {blue.Of(v), green.Of(v), red.Of(v),
                           restIsAlpha ? alpha.Of(v) : uint8_t(255)};
            }
            break;
        }
    }
    return bmp;
}

// A copy of bitmap in A8R8G8B8.
TRef<TDirectBitmap> ClipArgbCopy(TBitmap* image)
{
    auto argb = New<TDirectBitmap>(image->Width(), image->Height(), A8R8G8B8, false);
    argb->CopyFrom(image);
    return argb;
}

// The DIB of a bitmap, in the layouts SetImage states.
TRef<TFastDIB> ClipDibOfBitmap(TBitmap* image)
{
    const int32_t w = image->Width(), h = image->Height();
    TPixelFormat* format = image->PixelFormat();
    auto dib = New<TFastDIB>();
    if (format == Y8) {
        dib->SetSize(w, h, 8);
        // A grey ramp as palette: each 8-bit value is the index of its own grey level, so the
        // pixels need no conversion.
        for (int i = 0; i < 256; ++i)
            dib->Colors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        // The DIB's rows are filled from the bottom up: with h = 3, image row 0 goes to Rows[2].
        // The other layouts below do the same.
        for (int32_t y = 0; y < h; ++y)
            image->GetPixels8({dib->Rows[size_t(h - 1 - y)], size_t(w)}, 0, 0, y, w);
    } else if (format == R8G8B8) {
        dib->SetSize(w, h, 24);
        for (int32_t y = 0; y < h; ++y)
            image->GetPixels24({reinterpret_cast<TFColor*>(dib->Rows[size_t(h - 1 - y)]),
                                size_t(w)},
                               0, 0, y, w);
    } else if (format->BitsPerPixel == 15 || format->BitsPerPixel == 16) {
        // 15-bit and 16-bit bitmaps both become 5-6-5, by way of a 32-bit copy that gives one
        // layout to read from.
        dib->SetSizeEx(nullptr, w, h, 16, 5, 6, 5);
        TRef<TDirectBitmap> argb = ClipArgbCopy(image);
        for (int32_t y = 0; y < h; ++y) {
            const auto* src = reinterpret_cast<const TFColorA*>(argb->Row(y));
            uint8_t* dest = dib->Rows[size_t(h - 1 - y)];
            for (int32_t x = 0; x < w; ++x) {
                // The low bits of each channel are cut off: r 255, g 128, b 0 gives 31 << 11 | 32
                // << 5 = 0xFC00, stored as 00 FC.
                const uint16_t v = uint16_t((src[x].r >> 3) << 11 | (src[x].g >> 2) << 5 |
                                            src[x].b >> 3);
                dest[2 * x] = uint8_t(v);
                dest[2 * x + 1] = uint8_t(v >> 8);
            }
        }
    } else {
        dib->SetSize(w, h, 32);
        // A bitmap already in A8R8G8B8 is read directly; the reference then stays empty and source
        // points to the image itself.
        TRef<TDirectBitmap> argb = format == A8R8G8B8 ? TRef<TDirectBitmap>() : ClipArgbCopy(image);
        TBitmap* source = argb ? argb.Get() : image;
        for (int32_t y = 0; y < h; ++y)
            source->GetPixels32({reinterpret_cast<TFColorA*>(dib->Rows[size_t(h - 1 - y)]),
                                 size_t(w)},
                                0, 0, y, w);
    }
    return dib;
}

}  // namespace

std::vector<uint8_t> DibToClipboardBlock(const TFastDIB* dib)
{
    // An empty result is how SetDib learns that there is nothing to store.
    if (!dib || !dib->Bits || dib->Width() <= 0 || dib->AbsHeight <= 0)
        return {};
    const TBitmapInfoHeader& src = dib->Info.bmiHeader;
    // A 15-bit DIB is stored as 16-bit 5-5-5 pixels.
    const int32_t bits = dib->BitCount() == 15 ? 16 : dib->BitCount();
    const bool fields = (bits == 16 || bits == 32) && src.biCompression == BI_BITFIELDS;
    const size_t paletteBytes = bits <= 8 ? size_t(4) << bits : 0;
    // The block is header, then masks or palette, then rows. A 24-bit DIB of 5 x 2 pixels has its
    // rows at 40, a stride of 16 and 72 bytes in all.
    const size_t at = kDibHeaderBytes + (fields ? kDibMaskBytes : 0) + paletteBytes;
    const int64_t stride = ClipDibStride(bits, dib->Width());
    const size_t imageBytes = size_t(stride * dib->AbsHeight);
    // Header fields not written below stay 0. Among them is the count of colours used, which
    // ReadClipDibLayout takes as a full palette, just what is stored here.
    std::vector<uint8_t> block(at + imageBytes, 0);
    uint8_t* h = block.data();
    ClipPutLE32(h, kDibHeaderBytes);
    ClipPutLE32(h + 4, uint32_t(dib->Width()));
    ClipPutLE32(h + 8, uint32_t(dib->Height()));
    h[12] = 1;  // planes
    h[14] = uint8_t(bits);
    ClipPutLE32(h + 16, fields ? BI_BITFIELDS : BI_RGB);
    ClipPutLE32(h + 20, uint32_t(imageBytes));
    // Masks occur only at 16 or 32 bits and a palette only up to 8, so the two copies to the same
    // offset exclude each other.
    if (fields)
        std::memcpy(h + kDibHeaderBytes, dib->Info.bmiColors, kDibMaskBytes);
    if (paletteBytes)
        std::memcpy(h + kDibHeaderBytes, dib->Info.bmiColors, paletteBytes);
    // The shorter of the two strides, so that a copy neither reads past the DIB's row nor writes
    // past the block's.
    const size_t rowBytes = std::min<size_t>(size_t(stride), size_t(dib->BytesPerLine));
    for (int32_t j = 0; j < dib->AbsHeight; ++j)
        std::memcpy(h + at + size_t(j) * size_t(stride), dib->Rows[size_t(j)], rowBytes);
    return block;
}

TRef<TBitmap> ClipboardBlockToBitmap(std::span<const uint8_t> block)
{
    TClipDibLayout l;
    if (!ReadClipDibLayout(block, l))
        return {};
    // Offset 20 can be read because the layout check has already refused blocks shorter than 40
    // bytes.
    const uint32_t sizeImage = ClipLE32(block.data() + 20);
    try {
        // Checked at 32 bits, the deepest format the two decoders create, and before either
        // allocates pixels.
        CheckBitmapSize(l.Width, l.Rows, 32);
        if (l.Compression == BI_RLE8 || l.Compression == BI_RLE4)
            return ClipRleToBitmap(block, l, sizeImage);
        return ClipRowsToBitmap(block, l, sizeImage);
    } catch (const EBitmapError&) {
        return {};  // beyond the bitmap limits
    }
}

// ---- TSDLClipbrd ----

UnicodeString TSDLClipbrd::GetText()
{
    // Without SDL's video the text is kept by the base class, inside the process; SetText and
    // Clear make the same choice, so reads and writes agree.
    if (!EnsureSDLVideo())
        return TProcessClipbrd::GetText();
    // SDL's read of another program's text gives up after about a second, and takes the
    // clipboard over then: that text is read on a connection of our own.
    if (X11ClipboardOwner() == TX11ClipboardOwner::Other) {
        std::string other;
        return ReadX11ClipboardText(other) ? FromOsText(other) : UnicodeString();
    }
    char* text = SDL_GetClipboardText();  // "" when there is none or it cannot be had
    UnicodeString result = text ? FromOsText(text) : UnicodeString();
    SDL_free(text);
    return result;
}

void TSDLClipbrd::SetText(const UnicodeString& text)
{
    Open();
    // New text replaces everything: an image, rich text or HTML put earlier would no longer belong
    // to it.
    FDib.clear();
    FRichText.clear();
    FHtml.clear();
    if (EnsureSDLVideo()) {
        SDL_SetClipboardText(ToOsText(text).c_str());
        NoteX11ClipboardTaken();
    } else
        TProcessClipbrd::SetText(text);
    Changed();
    Close();
}

// Notices other programs by comparing the text with FLastText, which Changed refreshes after this
// object's own changes. Without that refresh, putting an image over old text would look like a
// foreign change here and the image would be dropped.
int32_t TSDLClipbrd::GetSequenceNumber()
{
    UnicodeString text = GetText();
    if (text != FLastText) {
        // Another program put something new: what this program put is gone.
        FLastText = std::move(text);
        FDib.clear();
        FRichText.clear();
        FHtml.clear();
        ++FSequence;
    }
    return FSequence;
}

bool TSDLClipbrd::SetImage(TBitmap* image)
{
    if (!image || image->Width() <= 0 || image->Height() <= 0)
        return false;
    TRef<TFastDIB> dib = ClipDibOfBitmap(image);
    // SetDib copies the pixels into a block, so the temporary DIB may go when this returns.
    return SetDib(dib.Get());
}

bool TSDLClipbrd::SetDib(TFastDIB* dib)
{
    // Packed before anything is emptied: a DIB that cannot be stored leaves the clipboard as it
    // was.
    std::vector<uint8_t> block = DibToClipboardBlock(dib);
    if (block.empty())
        return false;
    EmptyOnce();
    FDib = std::move(block);
    Changed();
    return true;
}

TBitmap* TSDLClipbrd::GetImage()
{
    if (!Open())
        return nullptr;
    // With no image stored FDib is empty, fails the header's size check and leads to a null
    // result.
    TRef<TBitmap> bmp = ClipboardBlockToBitmap(FDib);
    Close();
    return bmp.Detach();
}

bool TSDLClipbrd::GetCustomData(int32_t kind, std::vector<uint8_t>& data)
{
    if (kind != kClipRichText && kind != kClipHtml)
        return false;
    if (!Open())
        return false;
    const std::vector<uint8_t>& block = kind == kClipRichText ? FRichText : FHtml;
    // An empty block means the kind is absent; SetCustomData refuses empty data, so the two cannot
    // be confused. data is left alone when nothing is found.
    const bool found = !block.empty();
    if (found)
        data = block;
    Close();
    return found;
}

bool TSDLClipbrd::SetCustomData(int32_t kind, std::span<const uint8_t> data)
{
    if ((kind != kClipRichText && kind != kClipHtml) || data.empty())
        return false;
    EmptyOnce();
    (kind == kClipRichText ? FRichText : FHtml).assign(data.begin(), data.end());
    Changed();
    return true;
}

bool TSDLClipbrd::HasTextPrefix(const UnicodeString& text, bool ignoreCase)
{
    if (!Open())
        return false;
    const bool found = TClipbrd::HasTextPrefix(text, ignoreCase);
    Close();
    return found;
}

bool TSDLClipbrd::Open()
{
    // Nothing holds the clipboard here, so opening cannot be refused.
    ClipboardBusy = false;
    // Only the outermost Open starts a new round of EmptyOnce; nested ones, as in Clear and the
    // setters, leave the flag alone.
    if (FOpenCount == 0)
        FEmptied = false;
    ++FOpenCount;
    return true;
}

void TSDLClipbrd::Close()
{
    // A Close without an Open is ignored, so the count never falls below 0.
    if (FOpenCount > 0)
        --FOpenCount;
}

void TSDLClipbrd::Clear()
{
    Open();
    FDib.clear();
    FRichText.clear();
    FHtml.clear();
    if (EnsureSDLVideo()) {
        SDL_SetClipboardText("");
        NoteX11ClipboardTaken();
    } else
        TProcessClipbrd::SetText({});
    Changed();
    Close();
}

// Empties the clipboard at the first put after the outermost Open, so that rich text and HTML put
// in one such bracket stay side by side. Outside a bracket the Open here is the outermost one, and
// each put replaces the one before.
void TSDLClipbrd::EmptyOnce()
{
    Open();
    if (!FEmptied) {
        Clear();
        // Survives the Open inside Clear because the count is already above 0 there.
        FEmptied = true;
    }
    Close();
}

void TSDLClipbrd::Changed()
{
    // Every change made here counts: an image put outside a bracket raises the number twice, once
    // in Clear and once in SetDib.
    ++FSequence;
    FLastText = GetText();  // as the clipboard holds it (a zero character ends SDL's text)
    // SDL does not report this program's own changes everywhere: look at the next tick.
    ScheduleCheck();
}

void InitSDLClipbrdModule()
{
    SetClipbrd(New<TSDLClipbrd>());
}

void FinishSDLClipbrdModule()
{
    // The clipboard is withdrawn first, since its GetText may still read through the X11 selection
    // closed next.
    SetClipbrd(nullptr);
    CloseX11Selection();
}

}  // namespace kov
