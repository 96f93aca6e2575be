// Dev3DExt2 - tiled textures: images of any size drawn on a 3D screen as pooled textures of a
// few fixed sizes (tiles), each framed by a one-pixel border.
//
// A texture manager (one per screen user) keeps one tile manager per tile size; a tile
// manager makes tiles and keeps the ones given back for the next picture of that size. A
// multi-texture covers one source bitmap with tiles, fills them lazily and draws them. The
// border repeats the neighbouring source pixels (or, at the picture's edges, its own edge
// pixels), so bilinear filtering and mip levels stay seamless across tile edges.
//
// Threads: a multi-texture may be built and filled on a loader thread while the drawing
// thread draws others: tile building and filling run under the multi-texture's own lock, each
// tile manager's lists under its lock (shared with its tiles), the texture manager's list of
// multi-textures under the texture manager's lock (shared with the multi-textures). Drawing
// belongs to the screen's drawing thread. Either side may go first: a multi-texture whose
// texture manager has gone keeps its tiles and makes no new ones; tiles whose tile manager
// has gone are freed instead of pooled when given back.
#pragma once
#include "Dev3DApp2.h"
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxImage.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace kov {

class TBitmap;
class TCriticalSection;
class TMultiTexture6;
class TSysBitmap;
class TTextureManager6;
class TTileManager;

// Edge flags of a feathered tile: 1 left, 2 top, 4 right, 8 bottom.
enum : uint8_t { efLeft = 1, efTop = 2, efRight = 4, efBottom = 8 };

// One texture of the pool: its level 0 is a region of its owner's source bitmap (position is
// the source pixel that lands on the tile's pixel (0, 0): the region's top-left corner minus
// one), of which the owner uses the used size.
class TTextureTile : public TCustomTexture {
public:
    // manager must not be nil (assertion). size: the tile manager's tile size.
    TTextureTile(TTileManager* manager, TSize size);
    // Leaves the tile manager's list of its tiles.
    void Dispose() override;
    // Copies the owner's region into bitmap and repeats the covered part's edge pixels over the
    // rest; nothing without owner. Stops when the source's progress handler says so (the tile
    // then still needs a fill).
    void FillBitmap(TSysBitmap* bitmap) override;
    // Uploads the region straight from the source's rows where the back end can take them
    // (no mip levels, a row-pointer source of the texture's colour kind); otherwise fills a
    // lock through FillBitmap.
    void Upload() override;
    // The direct road of Upload without asking the progress handler: the region goes up from
    // rows (the owner's source, which the caller has checked the tile can take as it is).
    // False, with the tile still to fill, when the back end did not take the rows.
    bool UploadDirect(TSysBitmap* rows);
    // Makes the device texture ready, filling it when needed; on the first call after a fill
    // also the device side, answering the source's progress handler (false: stop preloading).
    bool Restore() override;
    // One textured quad of rect (tile pixels) in the owner's tint and this tile's opacity.
    void Draw(const TSpaceBasis& basis, TPointF ref, const TRectF& rect);
    // The same with the edges (edge flags) fading out over one pixel.
    void DrawFeathered(const TSpaceBasis& basis, TPointF ref, TVec3F camera, const TRectF& rect,
                       uint8_t edges);
    // How a tile is given up (the caller's reference goes with it): back to its tile manager's
    // free list, or freed when the tile manager has gone.
    void ReturnToPool();

    TTileManager* Manager() const { return FManager; }  // nil once the tile manager is gone

    TMultiTexture6* Owner = nullptr;  // the multi-texture that uses the tile
    TPoint Position;                  // source pixel at the tile's (0, 0)
    TSize UsedSize;                   // the part of the tile the owner uses
    bool NeedsFill = true;
    bool Drawn = false;
    int32_t ReleaseFrame = 0;  // the screen's frame counter when the tile was given back

private:
    friend class TTileManager;
    TTileManager* FManager = nullptr;
    TCriticalSection* FManagerLock = nullptr;  // one reference
};

// The tiles of one size: makes them and keeps those given back for reuse.
class TTileManager : public TRefObject {
public:
    // textureManager must not be nil (assertion).
    TTileManager(TTextureManager6* textureManager, int32_t width, int32_t height);
    // Every tile loses its manager; the free tiles are freed.
    void Dispose() override;
    // A free tile of this size (the most recently given back one that is old enough), or a new
    // one; its used size becomes (min(width, tile width), min(height, tile height)). The caller
    // owns one reference. Nil when the texture manager has gone.
    TTextureTile* AllocTile(int32_t width, int32_t height);
    // Takes the caller's reference of tile onto the free list, stamped with the frame counter.
    void ReleaseTile(TTextureTile* tile);

    TTextureManager6* TextureManager() const { return FTextureManager; }  // nil once gone
    int32_t TileWidth() const { return FTileWidth; }
    int32_t TileHeight() const { return FTileHeight; }
    TCriticalSection* Lock() const { return FLock; }
    // Under the lock: tiles waiting for reuse, and every tile made and not yet freed.
    size_t FreeCount() const;
    size_t TileCount() const;

private:
    friend class TTextureManager6;
    friend class TTextureTile;
    TCriticalSection* FLock = nullptr;  // one reference
    TTextureManager6* FTextureManager = nullptr;
    int32_t FTileWidth = 0, FTileHeight = 0;
    std::vector<TTextureTile*> FFree;  // one reference each
    std::vector<TTextureTile*> FAll;   // not owned
};

// The tile pool of one screen user: one tile manager per tile size.
class TTextureManager6 : public TRefObject {
public:
    // screen must not be nil (assertion) and outlive the manager. Registers the sizes 512 x 512,
    // 512 x 256, 256 x 512, 256 x 256, 256 x 128, 128 x 256, 256 x 64, 64 x 256, 64 x 64.
    explicit TTextureManager6(T3DScreen* screen);
    // Orphans every multi-texture and tile manager, then frees the tile managers.
    void Dispose() override;

    // The tile size that covers most of width x height, wasting the least on a tie (the
    // earlier size on a further tie); nil when no size covers anything.
    TTileManager* FindTileManager(int32_t width, int32_t height) const;

    T3DScreen* Screen() const { return FScreen; }
    TCriticalSection* Lock() const { return FLock; }
    int32_t TileManagerCount() const { return FTileManagerCount; }
    TTileManager* TileManager(int32_t index) const { return FTileManagers[index]; }
    // Under the lock: the registered multi-textures.
    size_t MultiTextureCount() const;
    // Multi-textures building tiles right now.
    std::atomic<int32_t> AllocCounter{0};

    static constexpr int32_t kMaxTileSizes = 16;

private:
    friend class TMultiTexture6;
    void AddTileManager(int32_t width, int32_t height);

    TCriticalSection* FLock = nullptr;  // one reference, shared with the multi-textures
    T3DScreen* FScreen = nullptr;
    TTileManager* FTileManagers[kMaxTileSizes] = {};  // owned
    int32_t FTileManagerCount = 0;
    std::vector<TMultiTexture6*> FMultiTextures;  // not owned
};

// One source bitmap covered with tiles of a texture manager. The tiles are made on the first
// update and given back when the source changes or the multi-texture goes.
class TMultiTexture6 : public TImageTexBase {
public:
    // manager must not be nil (assertion); the multi-texture registers with it.
    explicit TMultiTexture6(TTextureManager6* manager);
    // Gives the tiles back, frees the source and leaves the manager's list.
    void Dispose() override;

    // The source: rect (not empty, inside bitmap: assertions) of bitmap, or, for an atlas, the
    // bordered view of bitmap cut into columns x rows frames (TTileBitmap). crop: the source
    // view keeps a reference to bitmap; otherwise bitmap must outlive the multi-texture.
    // premultiplied: the pixels hold premultiplied colour. The tiles go back to the pool.
    void SetSource(TSysBitmap* bitmap, bool crop, const TRect& rect, int32_t columns,
                   int32_t rows, bool premultiplied, bool atlas);
    // Covers the source with tiles when it has none (nothing without manager or source).
    void BuildTiles();
    // Builds, then fills and uploads the tiles that need it.
    void UpdateTiles();
    // Builds, then makes every tile ready to draw (a loader thread's preparation).
    void PreloadTiles();
    // Draws the source at params' plane position and axes (the picture's pixel (u, v) lies at
    // origin + (u - ref.x) A + (v - ref.y) B), seen from camera for the feathered edges.
    void Draw(const TPlaneBasis& params, TPointF ref, TVec3F camera);
    // Draws the part rect (source pixels) of the source with the tiles it touches.
    void DrawTiles(const TSpaceBasis& basis, TPointF ref, TVec3F camera, const TRectF& rect);
    // Gives every tile back.
    void ReleaseTiles();

    // TImageTexBase: the texture manager (nil once it has gone); the source as SetSource with
    // bordered as the premultiplied flag and flags other than 0 for an atlas.
    TRefObject* SourceObject() const override;
    void DetachFromList() override {}
    void SetSourceBitmap(TSysBitmap* bitmap, bool ownsBitmap, const TRect& rect, int32_t tilesX,
                         int32_t tilesY, bool bordered, uint32_t flags) override;

    TTextureManager6* Manager() const { return FManager; }  // nil once gone
    TBitmap* Source() const { return FSource; }
    const TRect& SourceRect() const { return FSourceRect; }
    bool IsPremultiplied() const { return FPremultiplied; }
    // Whether every pixel of the source had a full alpha when the tiles were last filled
    // (false when unknown: never filled, or a source of another kind than rows of pixels).
    bool SourceOpaque() const { return FSourceOpaque; }
    // Under the own lock: the tiles in allocation order.
    std::vector<TTextureTile*> Tiles() const;

    uint8_t Opacity = 255;
    bool Nearest = false;    // drawn without filtering
    bool MipMapped = false;
    float MipBias = 0;
    bool Feather = false;    // antialiased outer edges
    bool Tint = false;
    TColor32 TintColor = 0xFFFFFF;  // its blue, green and red bytes, when Tint is set

private:
    friend class TTextureManager6;
    void AllocTiles(int32_t x, int32_t y, int32_t w, int32_t h);
    // Makes the device textures of the new tiles from first on and fills those that go up
    // straight from the source's rows, a few under each hold of the renderer.
    void MakeNewTilesInRuns(size_t first);

    TTextureManager6* FManager = nullptr;
    TCriticalSection* FManagerLock = nullptr;  // one reference
    int32_t FIndex = -1;                        // in the manager's list
    std::vector<TTextureTile*> FTiles;          // one reference each
    bool FPremultiplied = false;
    bool FCrop = false;
    bool FSourceOpaque = false;
    bool FOpacityChecked = false;
    TRect FSourceRect;
    TBitmap* FSource = nullptr;  // owned
    TCriticalSection* FLock = nullptr;  // owned
};

// Fills the pixels of bitmap (4 bytes a pixel: assertion) outside covered (cut to the bitmap)
// with its edge pixels: each row's left and right parts with the row's first and last covered
// pixel, then the rows above and below with copies of the first and last covered row. Asks
// the bitmap's progress handler between rows; false when it said stop (or nothing is covered).
bool ExtendTileBorders(TSysBitmap* bitmap, const TRect& covered);

}  // namespace kov
