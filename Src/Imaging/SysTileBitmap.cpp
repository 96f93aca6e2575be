// SysTileBitmap - a read-only view of a bitmap cut into tiles, each framed by border pixels.
#include "SysTileBitmap.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>

namespace kov {

// Shows a source bitmap as if each of its tiles had a one-pixel frame, without copying the source.
// The constructor checks the arguments, fixes the tile size and tabulates which view columns are
// border. Each read turns its view position into a source position with MapTilePoint, then walks
// one source row in ReadTyped, repeating edge pixels where the column table marks a border. The
// typed readers hand straight over to ReadTyped, while GetPixels takes byte offsets and picks a
// typed reader by pixel size. Reads need FSource, so none may follow Dispose.
const TBitmapClassInfo TTileBitmap::ClassInfo{"TTileBitmap", &TBitmap::ClassInfo};

namespace {

// The view's size; checks the arguments before anything is built.
TSize TileViewSize(const TSysBitmap* source, int32_t tilesX, int32_t tilesY)
{
    KOV_ASSERT_MSG(source, "TTileBitmap.Create - Source not Assigned");
    KOV_ASSERT_MSG(tilesX >= 1 && tilesY >= 1 && source->Width() / tilesX >= 1 &&
                       source->Height() / tilesY >= 1,
                   "TTileBitmap.Create - Tiles smaller than a pixel");
    return {source->Width() + 2 * tilesX, source->Height() + 2 * tilesY};
}

}  // namespace

// Base arguments are evaluated in no fixed order, so each one runs TileViewSize itself; the comma
// in the third makes the check come before source is used for its format.
TTileBitmap::TTileBitmap(TSysBitmap* source, int32_t tilesX, int32_t tilesY, bool ownsSource)
    : TBitmap(TileViewSize(source, tilesX, tilesY).Width,
              TileViewSize(source, tilesX, tilesY).Height,
              (TileViewSize(source, tilesX, tilesY), source->PixelFormat())),
      FSource(source), FTileWidth(source->Width() / tilesX),
      FTileHeight(source->Height() / tilesY), FOwnsSource(ownsSource)
{
    // With ownsSource the view holds a reference that Dispose gives back; without it the caller
    // must keep source alive as long as the view is read.
    if (FOwnsSource)
        TRefObject::AddRef(source);
    FBorderColumns.resize(size_t(Width()));
    for (int32_t x = 0; x < Width(); ++x) {
        const int32_t m = x % (FTileWidth + 2);
        // A tile width of 4 gives the repeating pattern 1 0 0 0 0 1, so two border columns meet
        // between neighbouring tiles.
        FBorderColumns[size_t(x)] = (m == 0 || m == FTileWidth + 1) ? 1 : 0;
    }
}

void TTileBitmap::Dispose()
{
    // The field is emptied before the reference is released, and clearing FOwnsSource below keeps
    // a second call from releasing again.
    TSysBitmap* s = std::exchange(FSource, nullptr);
    if (FOwnsSource)
        Free(s);
    FOwnsSource = false;
    TBitmap::Dispose();
}

void TTileBitmap::MapTilePoint(int32_t x, int32_t y, int32_t& dx, int32_t& dy,
                               bool& rowIsBorder) const
{
    const int32_t tx = x / (FTileWidth + 2), mx = x % (FTileWidth + 2);
    // dx counts the border columns to subtract from x. With a tile width of 4, x = 5 (right
    // border) gives 2 and source column 3, the tile's last; x = 6 (next left border) also gives 2
    // and column 4, the next tile's first.
    dx = mx == 0 ? 2 * tx : (mx == FTileWidth + 1 ? 2 * tx + 2 : 2 * tx + 1);
    const int32_t ty = y / (FTileHeight + 2), my = y % (FTileHeight + 2);
    dy = my == 0 ? 2 * ty : (my == FTileHeight + 1 ? 2 * ty + 2 : 2 * ty + 1);
    rowIsBorder = my == 0 || my == FTileHeight + 1;
}

template <class T>
void TTileBitmap::ReadTyped(T* buf, size_t bufLen, int32_t pos, int32_t x, int32_t y,
                            int32_t count, const char* name) const
{
    constexpr int32_t kSize = int32_t(sizeof(T));
    KOV_ASSERT(BytesPerPixel() == kSize);
    // The sum is taken in 64 bits so a huge count cannot wrap past the test. x may equal the width
    // when count is 0.
    KOV_ASSERT_MSG(x >= 0 && y >= 0 && count >= 0 && int64_t(x) + count <= Width() &&
                       y < Height(),
                   ClassName() + "." + name + " out of Bitmap.Size");
    KOV_ASSERT_MSG(pos >= 0 && uint64_t(pos) + uint64_t(count) <= bufLen,
                   ClassName() + "." + name + " - Out of Pixel Buffer Bounds");
    if (count == 0)
        return;
    int32_t dx, dy;
    bool borderRow;
    MapTilePoint(x, y, dx, dy, borderRow);
    // A run stays within one view row, so one source row serves it all.
    const uint8_t* row = FSource->ScanLine(y - dy);
    int32_t sx = x - dx;
    const uint8_t* border = FBorderColumns.data();
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(&buf[pos + i], row + size_t(sx) * kSize, kSize);
        // Border pixels of 32- and 64-bit formats are transparent.
        if constexpr (kSize == 4 || kSize == 8)
            if (borderRow || border[x + i])
                std::memset(reinterpret_cast<uint8_t*>(&buf[pos + i]) + (kSize == 4 ? 3 : 6), 0,
                            kSize / 4);
        // A step into or out of a border repeats the same source pixel.
        if (i + 1 < count && border[x + i + 1] == border[x + i])
            ++sx;
    }
}

void TTileBitmap::GetPixels8(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                             int32_t count) const
{
    ReadTyped(buf.data(), buf.size(), pos, x, y, count, "GetPixels8");
}

void TTileBitmap::GetPixels16(std::span<uint16_t> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const
{
    ReadTyped(buf.data(), buf.size(), pos, x, y, count, "GetPixels16");
}

void TTileBitmap::GetPixels24(std::span<TFColor> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const
{
    ReadTyped(buf.data(), buf.size(), pos, x, y, count, "GetPixels24");
}

void TTileBitmap::GetPixels32(std::span<TFColorA> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const
{
    ReadTyped(buf.data(), buf.size(), pos, x, y, count, "GetPixels32");
}

void TTileBitmap::GetPixels64(std::span<uint64_t> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const
{
    ReadTyped(buf.data(), buf.size(), pos, x, y, count, "GetPixels64");
}

int32_t TTileBitmap::GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                               int32_t count) const
{
    KOV_ASSERT_MSG(x >= 0 && y >= 0 && x < Width() && y < Height(),
                   ClassName() + ".GetPixels (X,Y) out of Bitmap.Size");
    KOV_ASSERT_MSG(pos >= 0, ClassName() + ".GetPixels - Offset out of Bounds");
    // A run past the right edge is cut short rather than refused, and a count of zero or less
    // gives 0 bytes.
    const int32_t n = std::min(count, Width() - x);
    if (n < 1)
        return 0;
    const int32_t bpp = BytesPerPixel();
    const int32_t bytes = n * bpp;
    KOV_ASSERT_MSG(int64_t(buf.size()) - pos >= bytes,
                   ClassName() + ".GetPixels - Not Enought Pixel Buffer Space");
    uint8_t* out = buf.data() + pos;
    // pos counts bytes here but pixels in the typed readers. The two agree for one-byte pixels;
    // wider ones go through a temporary array, as a byte offset need not fall on a pixel boundary.
    switch (bpp) {
    case 1:
        GetPixels8(buf, pos, x, y, n);
        break;
    case 2: {
        std::vector<uint16_t> t(static_cast<size_t>(n));
        GetPixels16(t, 0, x, y, n);
        std::memcpy(out, t.data(), size_t(bytes));
        break;
    }
    case 3: {
        std::vector<TFColor> t(static_cast<size_t>(n));
        GetPixels24(t, 0, x, y, n);
        std::memcpy(out, t.data(), size_t(bytes));
        break;
    }
    case 4: {
        std::vector<TFColorA> t(static_cast<size_t>(n));
        GetPixels32(t, 0, x, y, n);
        std::memcpy(out, t.data(), size_t(bytes));
        break;
    }
    default:
        KOV_ASSERT_MSG(false, ClassName() + ".GetPixels - unsupported pixel size");
    }
    return bytes;
}

}  // namespace kov
