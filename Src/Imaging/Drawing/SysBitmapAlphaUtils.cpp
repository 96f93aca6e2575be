// SysBitmapAlphaUtils - straight alpha from premultiplied pixels or from two renderings.
#include "SysBitmapAlphaUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace kov {
namespace {

// table[a] = 65280 div a, table[0] = 256: c x table[a] div 256 undoes c x a / 255.
constexpr std::array<int32_t, 256> kUnpremultiplyTable = [] {
    std::array<int32_t, 256> t{};
    t[0] = 256;
    for (int32_t i = 1; i < 256; ++i)
        t[size_t(i)] = 65280 / i;
    return t;
}();

// The alpha indexes the table, so it must lie in 0 .. 255. Both divisions round down: c = 64 at a
// = 128 gives 64 x 510 / 256 = 127.
inline uint8_t AlphaUtilsUnpremultiply(int32_t c, int32_t a)
{
    // Colour bytes above their alpha (no valid premultiplied pixel has them) saturate
    // instead of wrapping round to dark values.
    return uint8_t(std::min(c * kUnpremultiplyTable[size_t(a)] / 256, 255));
}

void AlphaUtilsPut(uint8_t* p, TColor32 c) { std::memcpy(p, &c, 4); }

}  // namespace

void UnpremultiplyBitmap32(TSysBitmap* bitmap, TColor32 transparent)
{
    KOV_ASSERT(bitmap && (bitmap->PixelFormat() == A8R8G8B8 || bitmap->PixelFormat() == A8r8g8b8));
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) {
            const int32_t a = p[3];
            // table[255] is 256, which would return each colour byte unchanged, so opaque pixels
            // can be skipped.
            if (a == 255)
                continue;
            if (a == 0) {
                AlphaUtilsPut(p, transparent);
                continue;
            }
            // Only the colours change and the alpha byte stays, so a second run would brighten the
            // pixel again: at alpha 128, 64 becomes 127 and then 253.
            for (int c = 0; c < 3; ++c)
                p[c] = AlphaUtilsUnpremultiply(p[c], a);
        }
    }
}

void AlphaFromBlackWhite(TSysBitmap* black, const TSysBitmap* white, TColor32 transparent)
{
    // Checked here because the size is read from black before the other overload makes its own
    // checks.
    KOV_ASSERT(black);
    AlphaFromBlackWhite(black, white, transparent, black->Width(), black->Height());
}

void AlphaFromBlackWhite(TSysBitmap* black, const TSysBitmap* white, TColor32 transparent,
                         int32_t width, int32_t height)
{
    KOV_ASSERT(black && white && black->PixelFormat() == A8R8G8B8 &&
               white->PixelFormat() == R8G8B8);
    KOV_ASSERT(width >= 0 && height >= 0 && width <= black->Width() &&
               width <= white->Width() && height <= black->Height() &&
               height <= white->Height());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* b = black->ScanLine(y);
        const uint8_t* w = white->ScanLine(y);
        for (int32_t x = 0; x < width; ++x, b += 4, w += 3) {
            // Over black a colour is c x a / 255, over white the same plus 255 - a, so black -
            // white + 255 gives a back: 64 and 191 give 128. Starting at 0 turns negative results
            // into 0. Black's own alpha byte is not read.
            int32_t a = 0;
            for (int c = 0; c < 3; ++c)
                a = std::max(a, b[c] - w[c] + 255);
            if (a >= 255) {
                b[3] = 255;
            } else if (a > 0) {
                // Here a is 1 .. 254, and black's colours are the premultiplied ones. They may be
                // overwritten only now, after all three have served to find a.
                for (int c = 0; c < 3; ++c)
                    b[c] = AlphaUtilsUnpremultiply(b[c], a);
                b[3] = uint8_t(a);
            } else {
                AlphaUtilsPut(b, transparent);
            }
        }
    }
}

// A weight of 0 gives upper and 256 gives lower. Both inputs of a group are loaded before it is
// stored, so dest may be the same row as either of them.
void BlendRows(uint8_t* dest, const uint8_t* lower, const uint8_t* upper, int32_t count,
               int32_t weight)
{
    constexpr int64_t mask = 0x00FF00FF;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t l, u;
        std::memcpy(&l, lower + i, 4);
        std::memcpy(&u, upper + i, 4);
        const int64_t le = l & mask, lo = (l >> 8) & mask;
        const int64_t ue = u & mask, uo = (u >> 8) & mask;
        // Each lane as one number; the division truncates toward zero.
        const int64_t e = (ue + weight * (le - ue) / 256) & mask;
        // Signed 64-bit lanes let the difference go negative. The upper byte's fraction lands in
        // the bits that the mask clears, so a falling upper byte rounds down: 10 towards 9 at
        // weight 128 gives 9, where the byte loop below gives 10.
        const int64_t o = (uo + weight * (lo - uo) / 256) & mask;
        const uint32_t v = uint32_t(e | (o << 8));
        std::memcpy(dest + i, &v, 4);
    }
    for (; i < count; ++i)
        dest[i] = uint8_t(upper[i] + weight * (lower[i] - upper[i]) / 256);
}

}  // namespace kov
