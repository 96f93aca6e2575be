// Dev3DExt2 - tiled textures: the tile pool, tiles with their borders, multi-textures.
#include "Dev3DExt2.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "SysTileBitmap.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace kov {

namespace {

// The tile sizes, in the order a tie is decided.
constexpr TSize kTileSizes[] = {
    {512, 512}, {512, 256}, {256, 512}, {256, 256}, {256, 128},
    {128, 256}, {256, 64},  {64, 256},  {64, 64},
};

// Frames a given-back tile waits before it serves again: none, so a tile given back in a frame
// can serve in the same frame.
constexpr int32_t kTileReuseAge = 0;

// Holds a TCriticalSection for a scope.
class TTileSectionGuard {
public:
    explicit TTileSectionGuard(TCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TTileSectionGuard() { FLock->Leave(); }
    TTileSectionGuard(const TTileSectionGuard&) = delete;
    TTileSectionGuard& operator=(const TTileSectionGuard&) = delete;

private:
    TCriticalSection* FLock;
};

// A reference of its own on a shared lock.
TCriticalSection* ShareTileLock(TCriticalSection* lock)
{
    TRefObject::AddRef(lock);
    return lock;
}

// The source pixels of the multi-texture's source that a tile at position with used size
// covers, in source coordinates.
TRect TileCoveredRect(TPoint position, TSize used, const TBitmap* source)
{
    return {std::max(position.X, 0), std::max(position.Y, 0),
            std::min(position.X + used.Width, source->Width()),
            std::min(position.Y + used.Height, source->Height())};
}

// The uploads that give the used part of a tile its pixels from the source's rows: the covered
// block and, around it, the edge pixels repeated, as ExtendTileBorders does in a lock bitmap.
std::vector<TSurfaceWrite> TileWriteParts(TPoint position, TSize used, const TRect& c)
{
    std::vector<TSurfaceWrite> parts;
    const int32_t left = c.Left - position.X, top = c.Top - position.Y;
    const int32_t right = c.Right - position.X, bottom = c.Bottom - position.Y;
    parts.push_back({c, {left, top}});
    // One source column or row for each border column or row, corners from the corner pixels.
    auto edgeRows = [&](int32_t sourceRow, int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            parts.push_back({{c.Left, sourceRow, c.Right, sourceRow + 1}, {left, y}});
            for (int32_t x = 0; x < left; ++x)
                parts.push_back({{c.Left, sourceRow, c.Left + 1, sourceRow + 1}, {x, y}});
            for (int32_t x = right; x < used.Width; ++x)
                parts.push_back({{c.Right - 1, sourceRow, c.Right, sourceRow + 1}, {x, y}});
        }
    };
    for (int32_t x = 0; x < left; ++x)
        parts.push_back({{c.Left, c.Top, c.Left + 1, c.Bottom}, {x, top}});
    for (int32_t x = right; x < used.Width; ++x)
        parts.push_back({{c.Right - 1, c.Top, c.Right, c.Bottom}, {x, top}});
    edgeRows(c.Top, 0, top);
    edgeRows(c.Bottom - 1, bottom, used.Height);
    return parts;
}

// Whether the source's bytes mean what the tile's level-0 bitmap would hold after a copy:
// colour without alpha, or alpha premultiplied exactly when the tile's is.
bool TileSourceKeepsMeaning(const TPixelFormat* format, bool premultiplied)
{
    return !format->HasAlpha || format->Premultiplied == premultiplied;
}

// The row-pointer source a tile's level 0 goes up from directly, or nil when the tile fills a
// lock: no mip levels, an image texture of one level, and source bytes that mean what the tile
// holds.
TSysBitmap* TileDirectSource(TTextureTile* tile)
{
    TMultiTexture6* owner = tile->Owner;
    auto* rows = owner ? dynamic_cast<TSysBitmap*>(owner->Source()) : nullptr;
    T3DTexture* device = tile->DeviceTexture();
    if (!rows || !device || tile->MipMapped() || tile->Kind() != tkImage ||
        device->GetLevelCount() != 1 ||
        !TileSourceKeepsMeaning(rows->PixelFormat(), tile->Premultiplied()))
        return nullptr;
    return rows;
}

// Tiles uploaded under one hold of the renderer (T3DRenderer::EnterUploads): each make-current
// of the context costs as much as a good part of a tile's copy, and a run of a few tiles keeps
// the drawing thread's wait for the renderer short.
constexpr size_t kTilesPerUploadRun = 8;

// Holds a renderer ready for a run of uploads (nothing for nil).
class TTileUploadRun {
public:
    explicit TTileUploadRun(T3DRenderer* renderer) : FRenderer(TRef<T3DRenderer>::Share(renderer))
    {
        if (FRenderer)
            FRenderer->EnterUploads();
    }
    ~TTileUploadRun()
    {
        if (FRenderer)
            FRenderer->LeaveUploads();
    }
    TTileUploadRun(const TTileUploadRun&) = delete;
    TTileUploadRun& operator=(const TTileUploadRun&) = delete;

private:
    TRef<T3DRenderer> FRenderer;
};

// Whether every pixel of bitmap has a full alpha: formats without alpha at once, 32-bit ones
// with alpha in the top byte by a pass over the rows; others count as not opaque.
bool BitmapOpaque(const TBitmap* bitmap)
{
    const TPixelFormat* f = bitmap->PixelFormat();
    if (!f->HasAlpha)
        return true;
    const auto* rows = dynamic_cast<const TSysBitmap*>(bitmap);
    if (!rows || (f != A8R8G8B8 && f != A8r8g8b8 && f != A8B8G8R8 && f != A8b8g8r8))
        return false;
    const int32_t w = rows->Width();
    for (int32_t y = 0; y < rows->Height(); ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(rows->ScanLine(y));
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t x = 0; x < w; ++x)
            all &= p[x];
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

uint32_t TileQuadColor(const TMultiTexture6* owner, uint8_t opacity)
{
    const uint32_t rgb = owner->Tint ? owner->TintColor & 0xFFFFFFu : 0xFFFFFFu;
    return rgb | uint32_t(opacity) << 24;
}

}  // namespace

// Borders

bool ExtendTileBorders(TSysBitmap* bitmap, const TRect& covered)
{
    KOV_ASSERT_MSG(bitmap && bitmap->GetBytesPerPixel() == 4,
                   "ExtendTileBorders: 32-bit bitmap expected");
    const TRect r{std::max(covered.Left, 0), std::max(covered.Top, 0),
                  std::min(covered.Right, bitmap->Width()),
                  std::min(covered.Bottom, bitmap->Height())};
    if (r.IsEmpty())
        return false;
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    const float rows = float(h);
    int32_t done = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        if (!bitmap->DoProgress(float(done++) / rows))
            return false;
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
        std::fill(row, row + r.Left, row[r.Left]);
        std::fill(row + r.Right, row + w, row[r.Right - 1]);
    }
    const size_t rowBytes = size_t(w) * 4;
    for (int32_t y = 0; y < r.Top; ++y) {
        if (!bitmap->DoProgress(float(done++) / rows))
            return false;
        std::memcpy(bitmap->ScanLine(y), bitmap->ScanLine(r.Top), rowBytes);
    }
    for (int32_t y = r.Bottom; y < h; ++y) {
        if (!bitmap->DoProgress(float(done++) / rows))
            return false;
        std::memcpy(bitmap->ScanLine(y), bitmap->ScanLine(r.Bottom - 1), rowBytes);
    }
    return true;
}

// TTextureTile

// The screen a new tile of manager goes on: its texture manager's.
static T3DScreen* TileScreenOf(TTileManager* manager)
{
    KOV_ASSERT_MSG(manager && manager->TextureManager(),
                   "TTextureTile.Create: Manager=nil");
    return manager->TextureManager()->Screen();
}

TTextureTile::TTextureTile(TTileManager* manager, TSize size)
    : TCustomTexture(TileScreenOf(manager)),
      FManager(manager),
      FManagerLock(ShareTileLock(manager->Lock()))
{
    SetSize(size.Width, size.Height);
}

void TTextureTile::Dispose()
{
    if (FManagerLock) {
        TTileSectionGuard guard(FManagerLock);
        if (FManager) {
            auto& all = FManager->FAll;
            all.erase(std::remove(all.begin(), all.end(), this), all.end());
            FManager = nullptr;
        }
    }
    Free(FManagerLock);
    FManagerLock = nullptr;
    TCustomTexture::Dispose();
}

void TTextureTile::FillBitmap(TSysBitmap* bitmap)
{
    TMultiTexture6* owner = Owner;
    TBitmap* source = owner ? owner->Source() : nullptr;
    if (!source || !source->DoProgress(0))
        return;
    bitmap->OnProgress = source->OnProgress;  // a long copy may be stopped row by row
    bitmap->CopyRect({0, 0, UsedSize.Width, UsedSize.Height}, source, Position, 0);
    if (!source->DoProgress(1))
        return;
    TRect covered = TileCoveredRect(Position, UsedSize, source);
    if (!covered.IsEmpty()) {
        covered = {covered.Left - Position.X, covered.Top - Position.Y,
                   covered.Right - Position.X, covered.Bottom - Position.Y};
        if (!ExtendTileBorders(bitmap, covered))
            return;
    }
    NeedsFill = false;
    Drawn = false;
}

void TTextureTile::Upload()
{
    T3DTexture* device = DeviceTexture();
    if (Uploaded() || !device)
        return;
    // Without mip levels nothing needs the pixels on this side: the rows go up as they lie in
    // the source, with no copy into lock memory.
    if (TSysBitmap* rows = TileDirectSource(this)) {
        if (!rows->DoProgress(0) || UploadDirect(rows))
            return;
    }
    TCustomTexture::Upload();
}

bool TTextureTile::UploadDirect(TSysBitmap* rows)
{
    T3DTexture* device = DeviceTexture();
    if (!device)
        return false;
    const TRect covered = TileCoveredRect(Position, UsedSize, rows);
    if (!covered.IsEmpty() &&
        !device->GetSurface(0)->WriteRects(rows, TileWriteParts(Position, UsedSize, covered)))
        return false;
    SetUploaded(true);
    NeedsFill = false;
    Drawn = false;
    return true;
}

bool TTextureTile::Restore()
{
    if (NeedsFill)
        SetUploaded(false);
    T3DTexture* device = GetDeviceTexture();
    if (!device)
        return false;
    if (Drawn)
        return true;
    device->Restore();
    // Lets the drawing thread in between the tiles of a preload.
    std::this_thread::yield();
    Drawn = true;
    TMultiTexture6* owner = Owner;
    return !owner || !owner->Source() || owner->Source()->DoProgress(1);
}

void TTextureTile::Draw(const TSpaceBasis& basis, TPointF ref, const TRectF& rect)
{
    TMultiTexture6* owner = Owner;
    T3DScreen* screen = Screen();
    if (Opacity == 0 || !owner || !screen)
        return;
    const uint32_t color = TileQuadColor(owner, Opacity);
    Nearest = owner->Nearest;
    TVertexBuffer* buffer = screen->QuadBuffer();
    TCustomTexture* const textures[1] = {this};
    buffer->BeginBatch(textures, 1);
    buffer->ColorModulated = owner->Tint;
    // The quad samples inside the tile's border, which repeats the source's edge pixels; a
    // tile whose fill did not go up holds nothing known.
    buffer->OpaqueTexels = owner->SourceOpaque() && GetDeviceTexture() && Uploaded();
    auto corner = [&](float u, float v) {
        return Combine3Vec3F(basis.Origin, basis.A, basis.B, 1, u - ref.X, v - ref.Y);
    };
    const TVec3F lb = corner(rect.Left, rect.Bottom), lt = corner(rect.Left, rect.Top);
    const TVec3F rb = corner(rect.Right, rect.Bottom), rt = corner(rect.Right, rect.Top);
    const TPointF tlb[1] = {{rect.Left, rect.Bottom}}, tlt[1] = {{rect.Left, rect.Top}};
    const TPointF trb[1] = {{rect.Right, rect.Bottom}}, trt[1] = {{rect.Right, rect.Top}};
    buffer->AddTriangle(lb, lt, rb, tlb, tlt, trb, color, color, color, 1);
    buffer->AddTriangle(rb, lt, rt, trb, tlt, trt, color, color, color, 1);
    buffer->Flush();
    buffer->ColorModulated = false;
    buffer->OpaqueTexels = false;
    Drawn = true;
}

void TTextureTile::DrawFeathered(const TSpaceBasis& basis, TPointF ref, TVec3F camera,
                                 const TRectF& rect, uint8_t edges)
{
    TMultiTexture6* owner = Owner;
    T3DScreen* screen = Screen();
    if (Opacity == 0 || !owner || !screen)
        return;
    const uint32_t color = TileQuadColor(owner, Opacity);
    Nearest = owner->Nearest;
    TQuadGrid grid;
    screen->ProjectQuad(grid, basis, ref, camera, rect, edges);
    // The ring samples the border pixels, never beyond them.
    const float maxU = float(UsedSize.Width - 1), maxV = float(UsedSize.Height - 1);
    for (TPointF& t : grid.Tex) {
        t.X = ClampF(t.X, 1, maxU);
        t.Y = ClampF(t.Y, 1, maxV);
    }
    TCustomTexture* const textures[1] = {this};
    screen->DrawFeatheredGrid(textures, 1, grid, color, color, color, color, edges);
    Drawn = true;
}

void TTextureTile::ReturnToPool()
{
    TCriticalSection* lock = FManagerLock;
    {
        TTileSectionGuard guard(lock);
        if (FManager) {
            Owner = nullptr;
            Drawn = false;
            NeedsFill = true;
            FManager->ReleaseTile(this);
            return;
        }
    }
    Owner = nullptr;
    Free(this);
}

// TTileManager

TTileManager::TTileManager(TTextureManager6* textureManager, int32_t width, int32_t height)
    : FTextureManager(textureManager), FTileWidth(width), FTileHeight(height)
{
    KOV_ASSERT_MSG(textureManager, "TTileManager.Create: TextureManager=nil");
    FLock = New<TCriticalSection>().Detach();
}

void TTileManager::Dispose()
{
    std::vector<TTextureTile*> free, all;
    if (FLock) {
        TTileSectionGuard guard(FLock);
        for (TTextureTile* tile : FAll)
            tile->FManager = nullptr;
        free.swap(FFree);
        all.swap(FAll);
        FTextureManager = nullptr;
    }
    Free(FLock);
    FLock = nullptr;
    for (TTextureTile* tile : free)
        Free(tile);
    TRefObject::Dispose();
}

TTextureTile* TTileManager::AllocTile(int32_t width, int32_t height)
{
    TTextureTile* tile = nullptr;
    T3DScreen* screen = nullptr;
    {
        TTileSectionGuard guard(FLock);
        if (!FTextureManager)
            return nullptr;
        screen = FTextureManager->Screen();
        const int32_t frame = screen->FrameCounter();
        for (size_t i = FFree.size(); i-- > 0;)
            if (frame - FFree[i]->ReleaseFrame >= kTileReuseAge) {
                tile = FFree[i];
                FFree.erase(FFree.begin() + ptrdiff_t(i));
                break;
            }
    }
    if (!tile) {
        tile = New<TTextureTile>(this, TSize{FTileWidth, FTileHeight}).Detach();
        TTileSectionGuard guard(FLock);
        if (tile->FManager)
            FAll.push_back(tile);
    }
    tile->UsedSize = {std::min(width, FTileWidth), std::min(height, FTileHeight)};
    return tile;
}

void TTileManager::ReleaseTile(TTextureTile* tile)
{
    TTileSectionGuard guard(FLock);
    T3DScreen* screen = tile->Screen();
    tile->ReleaseFrame = screen ? screen->FrameCounter() : 0;
    FFree.push_back(tile);
}

size_t TTileManager::FreeCount() const
{
    TTileSectionGuard guard(FLock);
    return FFree.size();
}

size_t TTileManager::TileCount() const
{
    TTileSectionGuard guard(FLock);
    return FAll.size();
}

// TTextureManager6

TTextureManager6::TTextureManager6(T3DScreen* screen) : FScreen(screen)
{
    KOV_ASSERT_MSG(screen, "TTextureManager6.Create: Screen=nil");
    FLock = New<TCriticalSection>().Detach();
    for (const TSize& s : kTileSizes)
        AddTileManager(s.Width, s.Height);
}

void TTextureManager6::AddTileManager(int32_t width, int32_t height)
{
    KOV_ASSERT_MSG(FTileManagerCount < kMaxTileSizes,
                   "TTextureManager6: too many tile sizes");
    FTileManagers[FTileManagerCount++] = New<TTileManager>(this, width, height).Detach();
}

void TTextureManager6::Dispose()
{
    if (AllocCounter.load(std::memory_order_acquire) > 0)
        DebugOutput(u"!!!!!!!!!! TTextureManager6 Dispose due AllocTiles");
    TTileManager* managers[kMaxTileSizes] = {};
    int32_t count = 0;
    if (FLock) {
        TTileSectionGuard guard(FLock);
        for (TMultiTexture6* m : FMultiTextures) {
            m->FManager = nullptr;
            m->FIndex = -1;
        }
        FMultiTextures.clear();
        for (int32_t i = 0; i < FTileManagerCount; ++i) {
            TTileManager* tm = FTileManagers[i];
            TTileSectionGuard tileGuard(tm->FLock);
            tm->FTextureManager = nullptr;
            managers[count++] = tm;
            FTileManagers[i] = nullptr;
        }
        FTileManagerCount = 0;
    }
    for (int32_t i = 0; i < count; ++i)
        Free(managers[i]);
    Free(FLock);
    FLock = nullptr;
    TRefObject::Dispose();
}

TTileManager* TTextureManager6::FindTileManager(int32_t width, int32_t height) const
{
    TTileManager* best = nullptr;
    if (width <= 0 || height <= 0)
        return best;
    int64_t bestUsed = 0, bestWaste = 0;
    for (int32_t i = 0; i < FTileManagerCount; ++i) {
        TTileManager* tm = FTileManagers[i];
        const int64_t used = int64_t(std::min(width, tm->TileWidth())) *
                             int64_t(std::min(height, tm->TileHeight()));
        const int64_t waste = int64_t(tm->TileWidth()) * tm->TileHeight() - used;
        if (used <= 0)
            continue;
        if (!best || used > bestUsed || (used == bestUsed && waste < bestWaste)) {
            best = tm;
            bestUsed = used;
            bestWaste = waste;
        }
    }
    return best;
}

size_t TTextureManager6::MultiTextureCount() const
{
    TTileSectionGuard guard(FLock);
    return FMultiTextures.size();
}

// TMultiTexture6

TMultiTexture6::TMultiTexture6(TTextureManager6* manager) : FManager(manager)
{
    KOV_ASSERT_MSG(manager, "TMultiTexture6.Create: Manager=nil");
    FLock = New<TCriticalSection>().Detach();
    FManagerLock = ShareTileLock(manager->Lock());
    TTileSectionGuard guard(FManagerLock);
    FIndex = int32_t(manager->FMultiTextures.size());
    manager->FMultiTextures.push_back(this);
}

void TMultiTexture6::Dispose()
{
    if (FLock) {
        ReleaseTiles();
        FreeAndNil(FSource);
    }
    if (FManagerLock) {
        TTileSectionGuard guard(FManagerLock);
        if (FManager) {
            auto& list = FManager->FMultiTextures;
            KOV_ASSERT_MSG(FIndex >= 0 && size_t(FIndex) < list.size() &&
                               list[size_t(FIndex)] == this,
                           "TMultiTexture6: index in the manager's list mismatch");
            list[size_t(FIndex)] = list.back();
            list[size_t(FIndex)]->FIndex = FIndex;
            list.pop_back();
            FManager = nullptr;
        }
    }
    Free(FManagerLock);
    FManagerLock = nullptr;
    Free(FLock);
    FLock = nullptr;
    TImageTexBase::Dispose();
}

void TMultiTexture6::SetSource(TSysBitmap* bitmap, bool crop, const TRect& rect,
                               int32_t columns, int32_t rows, bool premultiplied, bool atlas)
{
    KOV_ASSERT_MSG(bitmap, "TMultiTexture6.SetSource: Bitmap=nil");
    KOV_ASSERT_MSG(!rect.IsEmpty() && rect.Left >= 0 && rect.Top >= 0 &&
                       rect.Right <= bitmap->Width() && rect.Bottom <= bitmap->Height(),
                   "TMultiTexture6.SetSource: Rect is empty or outside the bitmap");
    TTileSectionGuard guard(FLock);
    FreeAndNil(FSource);
    ReleaseTiles();
    FCrop = crop;
    FPremultiplied = premultiplied;
    FSourceOpaque = false;
    FOpacityChecked = false;
    FSourceRect = rect;
    if (atlas)
        FSource = New<TTileBitmap>(bitmap, columns, rows, crop).Detach();
    else
        FSource = New<TCropBitmap>(rect, bitmap, crop).Detach();
    // The bitmap's progress handler (the program's image-load throttle) governs tile fills.
    FSource->OnProgress = bitmap->OnProgress;
}

void TMultiTexture6::SetSourceBitmap(TSysBitmap* bitmap, bool ownsBitmap, const TRect& rect,
                                     int32_t tilesX, int32_t tilesY, bool bordered,
                                     uint32_t flags)
{
    SetSource(bitmap, ownsBitmap, rect, tilesX, tilesY, bordered, flags != 0);
}

TRefObject* TMultiTexture6::SourceObject() const
{
    return FManager;
}

std::vector<TTextureTile*> TMultiTexture6::Tiles() const
{
    TTileSectionGuard guard(FLock);
    return FTiles;
}

void TMultiTexture6::AllocTiles(int32_t x, int32_t y, int32_t w, int32_t h)
{
    while (h > 0) {
        TTextureTile* tile = nullptr;
        {
            // The manager may go on another thread: it is read and used under its lock.
            TTileSectionGuard guard(FManagerLock);
            if (!FManager)
                return;
            TTileManager* tm = FManager->FindTileManager(w + 2, h + 2);
            tile = tm ? tm->AllocTile(w + 2, h + 2) : nullptr;
        }
        if (!tile)
            return;
        tile->SetMipMapped(MipMapped);
        tile->SetPremultiplied(FPremultiplied);
        tile->Owner = this;
        tile->Position = {x - 1, y - 1};
        FTiles.push_back(tile);
        const int32_t tw = tile->UsedSize.Width, th = tile->UsedSize.Height;
        if (tw - 2 < w)
            AllocTiles(x + tw - 2, y, w - tw + 2, th - 2);
        h -= th - 2;
        y += th - 2;
    }
}

void TMultiTexture6::BuildTiles()
{
    TTextureManager6* manager = nullptr;
    {
        TTileSectionGuard guard(FManagerLock);
        manager = FManager;
        if (!manager)
            return;
        manager->AllocCounter.fetch_add(1, std::memory_order_acq_rel);
    }
    {
        TTileSectionGuard guard(FLock);
        if (FTiles.empty() && FSource) {
            const size_t first = FTiles.size();
            AllocTiles(0, 0, FSource->Width(), FSource->Height());
            // Device textures are made now (on a loader thread, say). A tile whose texture is
            // new is filled as it is made: straight from the source's rows in runs under one
            // hold of the renderer where it can, else through a lock. One taken from the pool
            // still needs its fill, which the update gives it.
            MakeNewTilesInRuns(first);
            for (size_t i = first; i < FTiles.size(); ++i)
                FTiles[i]->GetDeviceTexture();
        }
    }
    TTileSectionGuard guard(FManagerLock);
    if (!FManager)
        DebugOutput(u"!!!!!!!!!! fTexMan removed due AllocTiles");
    else
        manager->AllocCounter.fetch_sub(1, std::memory_order_acq_rel);
}

void TMultiTexture6::MakeNewTilesInRuns(size_t first)
{
    auto* rows = dynamic_cast<TSysBitmap*>(FSource);
    if (!rows)
        return;
    // As for the fills: the progress handler is asked for each tile of a run before the hold,
    // and its first "stop" leaves the rest to the usual way.
    for (size_t i = first; i < FTiles.size();) {
        const size_t end = std::min(i + kTilesPerUploadRun, FTiles.size());
        size_t n = i;
        while (n < end && rows->DoProgress(0))
            ++n;
        if (n == i)
            return;
        {
            T3DScreen* screen = FTiles[i]->Screen();
            TTileUploadRun hold(screen ? screen->Renderer() : nullptr);
            for (size_t k = i; k < n; ++k) {
                TTextureTile* tile = FTiles[k];
                if (tile->DeviceTexture())
                    continue;  // from the pool: the update fills it
                tile->MakeDeviceTexture();
                if (TileDirectSource(tile) == rows)
                    tile->UploadDirect(rows);
            }
        }
        if (n < end)
            return;
        i = n;
    }
}

void TMultiTexture6::UpdateTiles()
{
    TTileSectionGuard guard(FLock);
    if (FTiles.empty())
        BuildTiles();
    std::vector<TTextureTile*> fills;
    for (TTextureTile* tile : FTiles) {
        tile->SetMipMapped(MipMapped);
        tile->MipBias = MipBias;
        tile->SetPremultiplied(FPremultiplied);
        if (tile->NeedsFill) {
            tile->SetUploaded(false);
            fills.push_back(tile);
        }
    }
    // The verdict follows the pixels the tiles take up: a fill reads the source again.
    if (FSource && (!FOpacityChecked || !fills.empty())) {
        FSourceOpaque = !FPremultiplied && BitmapOpaque(FSource);
        FOpacityChecked = true;
    }
    // Tiles that go up straight from the source's rows go in runs of a few under one hold of
    // the renderer. The source's progress handler is asked for each tile of a run before the
    // hold (the throttle's handler may sleep, which must not keep the drawing thread from the
    // renderer); the first "stop" ends the direct runs.
    bool going = true;
    for (size_t i = 0; going && i < fills.size();) {
        std::vector<std::pair<TTextureTile*, TSysBitmap*>> run;
        for (; i < fills.size() && run.size() < kTilesPerUploadRun; ++i) {
            TSysBitmap* rows = TileDirectSource(fills[i]);
            if (!rows)
                continue;
            if (!rows->DoProgress(0)) {
                going = false;
                break;
            }
            run.emplace_back(fills[i], rows);
        }
        if (run.empty())
            continue;
        T3DScreen* screen = run.front().first->Screen();
        TTileUploadRun hold(screen ? screen->Renderer() : nullptr);
        for (const auto& [tile, rows] : run)
            tile->UploadDirect(rows);
    }
    // The rest (and any a direct upload failed for) the usual way.
    for (TTextureTile* tile : fills)
        tile->GetDeviceTexture();
}

void TMultiTexture6::PreloadTiles()
{
    TTileSectionGuard guard(FLock);
    if (FTiles.empty())
        BuildTiles();
    for (TTextureTile* tile : FTiles) {
        tile->SetMipMapped(MipMapped);
        tile->SetPremultiplied(FPremultiplied);
        tile->Restore();
    }
}

void TMultiTexture6::Draw(const TPlaneBasis& params, TPointF ref, TVec3F camera)
{
    if (!FSource)
        return;
    TSpaceBasis basis;
    const TVec2F a = params.A, b = params.B;
    InitSpaceBasis(basis, Vec3FFromPointF(params.Origin, 0), Vec3FFromVec2F(a, 0),
                   Vec3FFromVec2F(b, 0), {0, 0, a.X * b.Y - a.Y * b.X});
    // The tiles cover the source view from its (0, 0), so its own rectangle is what is drawn.
    DrawTiles(basis, ref, camera, RectFFromSize(FSource->Size()));
}

void TMultiTexture6::DrawTiles(const TSpaceBasis& basis, TPointF ref, TVec3F camera,
                               const TRectF& rect)
{
    if (Opacity == 0)
        return;
    UpdateTiles();
    TTileSectionGuard guard(FLock);
    for (TTextureTile* tile : FTiles) {
        tile->Opacity = Opacity;
        const float tx = float(tile->Position.X), ty = float(tile->Position.Y);
        const float uw = float(tile->UsedSize.Width), uh = float(tile->UsedSize.Height);
        const TRectF r{rect.Left - tx, rect.Top - ty, rect.Right - tx, rect.Bottom - ty};
        TRectF inside;
        if (!IntersectRectF(inside, r, {1, 1, uw - 1, uh - 1}))
            continue;
        uint8_t edges = 0;
        if (Feather && !Nearest) {
            // The edges of the picture that fall inside this tile.
            if (r.Left >= 1)
                edges |= efLeft;
            if (r.Top >= 1)
                edges |= efTop;
            if (r.Right <= uw - 1)
                edges |= efRight;
            if (r.Bottom <= uh - 1)
                edges |= efBottom;
        }
        const TPointF tileRef = OffsetPointF(ref, -tx, -ty);
        if (edges)
            tile->DrawFeathered(basis, tileRef, camera, inside, edges);
        else
            tile->Draw(basis, tileRef, inside);
    }
}

void TMultiTexture6::ReleaseTiles()
{
    TTileSectionGuard guard(FLock);
    std::vector<TTextureTile*> tiles;
    tiles.swap(FTiles);
    for (TTextureTile* tile : tiles)
        tile->ReturnToPool();
}

}  // namespace kov
