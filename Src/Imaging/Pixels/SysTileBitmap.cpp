// SysTileBitmap - a read-only view of a bitmap cut into tiles, each framed by border pixels.
#include "SysTileBitmap.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>

namespace kov {

// Serves reads of a tiled view by mapping them back to rows of the source bitmap. The constructor
// fixes the tile size and a table of border columns. A typed read asks MapTilePoint for its
// starting offsets, then walks along one source row guided by that table. The byte-wise GetPixels
// clips the request first and goes through the typed reads. Reads need FSource, so none may follow
// Dispose, which drops the pointer.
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

// The order in which constructor arguments are evaluated is unspecified, so TileViewSize runs in
// front of the PixelFormat call too: source is checked before it is dereferenced, whichever
// argument comes first.
TTileBitmap::TTileBitmap(TSysBitmap* source, int32_t tilesX, int32_t tilesY, bool ownsSource)
    : TBitmap(TileViewSize(source, tilesX, tilesY).Width,
              TileViewSize(source, tilesX, tilesY).Height,
              (TileViewSize(source, tilesX, tilesY), source->PixelFormat())),
      FSource(source), FTileWidth(source->Width() / tilesX),
      FTileHeight(source->Height() / tilesY), FOwnsSource(ownsSource)
{
    if (FOwnsSource)
        TRefObject::AddRef(source);
    FBorderColumns.resize(size_t(Width()));
    for (int32_t x = 0; x < Width(); ++x) {
        // A tile takes FTileWidth + 2 columns. With tiles 4 wide, columns 0 and 5 are borders, 1
        // to 4 are pixels, and column 6 starts the next tile.
        const int32_t m = x % (FTileWidth + 2);
        FBorderColumns[size_t(x)] = (m == 0 || m == FTileWidth + 1) ? 1 : 0;
    }
}

void TTileBitmap::Dispose()
{
    // Clearing FSource and FOwnsSource makes a second call release nothing, so the reference taken
    // in the constructor is given back once.
    TSysBitmap* s = std::exchange(FSource, nullptr);
    if (FOwnsSource)
        Free(s);
    FOwnsSource = false;
    TBitmap::Dispose();
}

void TTileBitmap::MapTilePoint(int32_t x, int32_t y, int32_t& dx, int32_t& dy,
                               bool& rowIsBorder) const
{
    // dx counts the border columns passed so far, plus a shift that makes a border land on its
    // neighbour. With tiles 4 wide, x = 5 gives dx = 2 and source column 3, the tile's last; x = 6
    // gives dx = 2 and column 4, the next tile's first; x = 7 gives dx = 3 and column 4 again.
    const int32_t tx = x / (FTileWidth + 2), mx = x % (FTileWidth + 2);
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
    CheckTypedRead(kSize, name, bufLen, pos, x, y, count);
    if (count == 0)
        return;
    int32_t dx, dy;
    bool borderRow;
    MapTilePoint(x, y, dx, dy, borderRow);
    // One source row serves the whole read, as a view row maps to a single source row; only sx
    // moves in the loop.
    const uint8_t* row = FSource->ScanLine(y - dy);
    int32_t sx = x - dx;
    const uint8_t* border = FBorderColumns.data();
    // Two equal neighbours in the table are either two tile pixels or the touching borders of two
    // tiles, and in both cases the source advances by one.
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

#define KOV_TILE_TYPED_READ(Name, Elem)                                                   \
    void TTileBitmap::Name(std::span<Elem> buf, int32_t pos, int32_t x, int32_t y,        \
                           int32_t count) const                                           \
    {                                                                                     \
        ReadTyped(buf.data(), buf.size(), pos, x, y, count, #Name);                       \
    }
KOV_TILE_TYPED_READ(GetPixels8, uint8_t)
KOV_TILE_TYPED_READ(GetPixels16, uint16_t)
KOV_TILE_TYPED_READ(GetPixels24, TFColor)
KOV_TILE_TYPED_READ(GetPixels32, TFColorA)
KOV_TILE_TYPED_READ(GetPixels64, uint64_t)
#undef KOV_TILE_TYPED_READ

int32_t TTileBitmap::GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                               int32_t count) const
{
    const int32_t n = CheckByteRead(buf.size(), pos, x, y, count);
    if (n < 1)
        return 0;
    // From here n is the clipped pixel count, while pos and the result are in bytes.
    const int32_t bpp = BytesPerPixel();
    const int32_t bytes = n * bpp;
    uint8_t* out = buf.data() + pos;
    // Wider pixels go through an aligned buffer of their own type, then into the bytes.
    auto readVia = [&]<class T>(void (TTileBitmap::*read)(std::span<T>, int32_t, int32_t,
                                                          int32_t, int32_t) const) {
        std::vector<T> t(static_cast<size_t>(n));
        (this->*read)(t, 0, x, y, n);
        std::memcpy(out, t.data(), size_t(bytes));
    };
    switch (bpp) {
    case 1:
        // With one byte per pixel, pos means the same in bytes and in elements, so the buffer is
        // passed straight on.
        GetPixels8(buf, pos, x, y, n);
        break;
    case 2:
        readVia(&TTileBitmap::GetPixels16);
        break;
    case 3:
        readVia(&TTileBitmap::GetPixels24);
        break;
    case 4:
        readVia(&TTileBitmap::GetPixels32);
        break;
    default:
        KOV_ASSERT_MSG(false, ClassName() + ".GetPixels - unsupported pixel size");
    }
    return bytes;
}

}  // namespace kov
