// SysTileBitmap - a read-only view of a bitmap cut into tiles, each framed by border pixels.
//
// TTileBitmap shows a row-pointer bitmap cut into TilesX x TilesY equal tiles with a one-pixel
// border around every tile: the border repeats the tile's own edge pixels, so a texture made of
// the tiles can be sampled bilinearly up to its edges without taking colour from the next tile.
// Border pixels of 32- and 64-bit formats read fully transparent instead. The view stores no
// pixels: every read maps to the source. Reading from several threads is safe.
#pragma once
#include "SysDefs.h"
#include "qxBitmap.h"
#include <cstdint>
#include <vector>

namespace kov {

class TSysBitmap;

class TTileBitmap : public TBitmap {
    KOV_BITMAP_CLASS()
public:
    // The view of source: (Width + 2 TilesX) x (Height + 2 TilesY) pixels of its format. tilesX
    // and tilesY must leave tiles of at least one pixel (assertion failures). ownsSource:
    // keeps a reference to source until the view goes; otherwise source must outlive it.
    TTileBitmap(TSysBitmap* source, int32_t tilesX, int32_t tilesY, bool ownsSource);
    void Dispose() override;

    TSysBitmap* Source() const { return FSource; }
    int32_t TileWidth() const { return FTileWidth; }
    int32_t TileHeight() const { return FTileHeight; }
    bool OwnsSource() const { return FOwnsSource; }
    // One entry per view column: 1 for a border column.
    const std::vector<uint8_t>& BorderColumns() const { return FBorderColumns; }

    // The offsets that take view position (x, y) to its source pixel (x - dx, y - dy), and
    // whether y is a border row.
    void MapTilePoint(int32_t x, int32_t y, int32_t& dx, int32_t& dy, bool& rowIsBorder) const;

    // Reads 1-, 2-, 3- and 4-byte pixels (8-byte pixels: GetPixels64 only). The checks and
    // messages of TDirectBitmap's reads.
    int32_t GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                      int32_t count) const override;
    void GetPixels8(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                    int32_t count) const override;
    void GetPixels16(std::span<uint16_t> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels24(std::span<TFColor> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels32(std::span<TFColorA> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels64(std::span<uint64_t> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;

private:
    template <class T>
    void ReadTyped(T* buf, size_t bufLen, int32_t pos, int32_t x, int32_t y, int32_t count,
                   const char* name) const;

    TSysBitmap* FSource = nullptr;
    int32_t FTileWidth = 0;
    int32_t FTileHeight = 0;
    bool FOwnsSource = false;
    std::vector<uint8_t> FBorderColumns;
};

}  // namespace kov
