// Dev3DApp2 - screen objects: registration, vertex buffers, textures, shaders.
#include "Dev3DApp2.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitUtils.h"
#include "qyThreads2.h"
#include <algorithm>
#include <string>

namespace kov {

// Keeps device resources for a screen's objects: they are made on the current renderer when first
// needed, dropped when told, and made again on the next use. An object enters the screen's list
// when constructed and leaves it in Dispose, under a lock it shares with the screen. Drawing goes
// through TVertexBuffer: BeginBatch names the textures, AddTriangle collects vertices in memory,
// and Flush fetches the device textures (uploading them when needed), picks a quad kind and draws
// with the screen's shader for it. A texture uploads by locking its levels, painting level 0 and
// halving each level into the next.
const TBitmapClassInfo TSysBitmapPrem::ClassInfo{"TSysBitmapPrem", &TRefBitmap::ClassInfo};

namespace {

// Levels a texture may have (a side of 32768 texels has 16).
constexpr int32_t kMaxTextureLevels = 16;

}  // namespace

// Objects

T3DObject::T3DObject(T3DScreen* screen) : FScreen(screen)
{
    KOV_ASSERT_MSG(screen != nullptr, "T3DObject.Create: Screen=nil");
    // The object takes its own reference on the lock, so it can still be entered in Dispose after
    // the screen has gone.
    FObjectLock = screen->FObjectLock;
    TRefObject::AddRef(FObjectLock);
    FObjectLock->Enter();
    // The index is the object's place in the list and must stay equal to it; Dispose relies on
    // this to remove the object without a search.
    FIndex = int32_t(screen->FObjects.size());
    screen->FObjects.push_back(this);
    FObjectLock->Leave();
}

// Runs the subclass's ReleaseDeviceResources first, while Screen() still answers, then takes the
// object out of the list. A nil FObjectLock marks an object that has already left, so the list is
// not touched twice.
void T3DObject::Dispose()
{
    ReleaseDeviceResources();
    if (FObjectLock) {
        FObjectLock->Enter();
        // FScreen is tested inside the lock because the screen may be going at the same time; once
        // it is nil there is no list to leave.
        if (FScreen) {
            std::vector<T3DObject*>& list = FScreen->FObjects;
            if (FIndex < 0 || size_t(FIndex) >= list.size() || list[size_t(FIndex)] != this) {
                // The lock is left before the assertion, so a failing one does not keep it held.
                FObjectLock->Leave();
                KOV_ASSERT_MSG(false, ClassName() + " Index in T3DScreen.ObjList mismatch");
            }
            // The last object moves into the gap, which keeps removal cheap but not the order.
            // Disposing A from A, B, C gives C, B with C's index changed from 2 to 0. When this
            // object is itself the last, the swap changes nothing.
            T3DObject* last = list.back();
            list[size_t(FIndex)] = last;
            last->FIndex = FIndex;
            list.pop_back();
            FScreen = nullptr;
        }
        FObjectLock->Leave();
        // The reference goes after Leave, since it may be the last one and the lock must still
        // exist to be left.
        FreeAndNil(FObjectLock);
    }
    TRefObject::Dispose();
}

// Vertex buffers

void TVertexBuffer::Dispose()
{
    FTextures.clear();
    FVertices.clear();
    T3DObject::Dispose();
}

// A big enough list is kept and only the batch limit changes: Reserve(100) after Reserve(1024)
// leaves the capacity at 1024 and draws in batches of 100. Otherwise the list is made anew, or
// left nil while the screen is inactive, with the capacity remembered for a later BeginBatch.
void TVertexBuffer::Reserve(int32_t triangles, int32_t hint)
{
    Flush();
    if (FList && FCapacity >= triangles) {
        FLimit = triangles;
        return;
    }
    FList.Reset();
    FCapacity = FLimit = triangles;
    if (size_t(FCapacity) * 3 > FVertices.size())
        FVertices.resize(size_t(FCapacity) * 3);
    T3DScreen* screen = Screen();
    if (screen && screen->IsActive())
        FList = screen->Renderer()->CreateVertexList(3 * triangles, 1, hint);
}

void TVertexBuffer::BeginBatch(std::span<TCustomTexture* const> textures, int32_t count)
{
    KOV_ASSERT_MSG(count >= 0 && size_t(count) <= textures.size(),
                   "TVertexBuffer.BeginBatch: fewer textures than Count");
    // With a list, the limit set by the last Reserve stays in force. Without one, for instance
    // after ReleaseDeviceResources has zeroed the capacity, Reserve makes a new list, by default
    // for 1024 triangles.
    if (FList)
        Flush();
    else
        Reserve(FCapacity > 0 ? FCapacity : 1024, 1);
    if (FVertices.size() < size_t(FCapacity) * 3)
        FVertices.resize(size_t(FCapacity) * 3);
    // This must follow the flush, which draws with the old textures and then clears them.
    FTextures.assign(textures.begin(), textures.begin() + count);
    FTextureCount = count;
}

void TVertexBuffer::AddTriangle(TVec3F p1, TVec3F p2, TVec3F p3, std::span<const TPointF> t1,
                                std::span<const TPointF> t2, std::span<const TPointF> t3,
                                uint32_t c1, uint32_t c2, uint32_t c3, int32_t count)
{
    T3DScreen* screen = Screen();
    if (!screen || !screen->IsActive())
        return;
    KOV_ASSERT_MSG(count >= 0 && count < 8 && count <= FTextureCount,
                   "TVertexBuffer.AddTriangle: texture count out of range");
    KOV_ASSERT_MSG(t1.size() >= size_t(count) && t2.size() >= size_t(count) &&
                       t3.size() >= size_t(count),
                   "TVertexBuffer.AddTriangle: too few texture coordinates");
    if (FCount >= FLimit && FCount > 0) {
        // A full batch may be split only with at most one texture; callers with more have to
        // reserve enough triangles beforehand.
        KOV_ASSERT_MSG(FTextureCount <= 1, "TVertexBuffer.AddTriangle: multi-texture batch full");
        // Flush clears the texture list, so a copy is taken first and put back for the rest of the
        // batch.
        const std::vector<TCustomTexture*> textures = FTextures;
        Flush();
        FTextures = textures;
        FTextureCount = int32_t(textures.size());
    }
    if (FVertices.size() < size_t(FCount + 1) * 3)
        FVertices.resize(size_t(FCount + 1) * 3);
    const TVec3F* pos[3] = {&p1, &p2, &p3};
    const std::span<const TPointF>* tex[3] = {&t1, &t2, &t3};
    const uint32_t col[3] = {c1, c2, c3};
    for (int k = 0; k < 3; ++k) {
        TVertexParams& v = FVertices[size_t(FCount) * 3 + size_t(k)];
        v = TVertexParams();
        v.X = pos[k]->X;
        v.Y = pos[k]->Y;
        v.Z = pos[k]->Z;
        v.Color = col[k];
        for (int32_t i = 0; i < count; ++i) {
            const TPointF t = (*tex[k])[size_t(i)];
            const TCustomTexture* texture = FTextures[size_t(i)];
            // Texture pixels are divided by the allocated size, not the requested one: in a
            // texture 100 wide, allocated as 128, x = 50 becomes 0.390625. A nil texture has no
            // size, so its coordinates pass unscaled.
            if (texture)
                v.Tex[i] = {float(t.X * texture->InvWidth()), float(t.Y * texture->InvHeight())};
            else
                v.Tex[i] = {t.X, t.Y};
        }
        if (count == 0)
            v.Tex[0] = {pos[k]->X, pos[k]->Y};
    }
    ++FCount;
}

// Whatever happens to the draw, the batch ends empty and its textures are forgotten; triangles
// pending while the screen is inactive are dropped, not kept for later.
void TVertexBuffer::Flush()
{
    T3DScreen* screen = Screen();
    if (FList && screen && screen->IsActive() && FCount > 0) {
        FList->SetVertices(0, FVertices, 0, FCount * 3);
        FList->SetPrimitives(0, FCount, 3);
        T3DTexture* devices[8] = {};
        bool premultiplied = false;
        for (int32_t i = 0; i < FTextureCount; ++i) {
            TCustomTexture* texture = FTextures[size_t(i)];
            // This may create and upload the texture, so painting by FillBitmap can happen in the
            // middle of a flush.
            T3DTexture* device = texture ? texture->GetDeviceTexture() : nullptr;
            devices[i] = device;
            // A texture without a device texture keeps its nil slot, so the others stay at the
            // index their coordinates were stored under.
            if (!device)
                continue;
            device->SetAddressMode(amClamp, amClamp);
            device->SetFilter(texture->Nearest ? tfPoint : tfLinear);
            device->SetAnisotropic(texture->MipMapped());
            device->SetMipLodBias(float(texture->MipBias));
            premultiplied = premultiplied || device->Premultiplied;
        }
        // One premultiplied texture is enough to send the batch to kind 7, even with several
        // textures; otherwise several textures take kind 1.
        premultiplied = premultiplied || Premultiplied;
        uint8_t kind;
        if (FTextureCount == 0)
            kind = 6;
        else if (premultiplied || ColorModulated)
            kind = 7;
        else if (FTextureCount == 1)
            kind = 5;
        else
            kind = 1;
        // Premultiplied batches are left out because the copy kinds have no premultiplied variant.
        if (!premultiplied && FTextureCount == 1 && (kind == 7 || kind == 5) && devices[0])
            kind = CopyKind(kind, devices[0]->Opaque || OpaqueTexels, screen->Renderer());
        const std::span<T3DTexture* const> bound(devices, size_t(FTextureCount));
        TShader* shader = screen->GetQuadShader(kind, bound, FTextureCount, Premultiplied);
        TDrawOperator* op = shader ? shader->GetDeviceObject() : nullptr;
        // The counters move only when the renderer reports a successful draw.
        if (op && screen->Renderer()->DrawVertexList(bound, FTextureCount, FList.Get(), op)) {
            ++FDraws;
            FLastKind = kind;
        }
    }
    FTextures.clear();
    FTextureCount = 0;
    FCount = 0;
}

// Straight batches of one texture whose colours change no texel draw with the plain copy
// (kind 2): white for the modulating shader, opaque for the alpha one. Over an opaque texture
// the copy replaces (kind 4: blending a full alpha gives the texel), and one alpha shared by
// every vertex becomes the constant mix of the target with the texture (kind 3). The pixels
// are the same; screen-aligned copies are what llvmpipe draws on its 2D fast path, several
// times faster than through its shader pipeline.
uint8_t TVertexBuffer::CopyKind(uint8_t kind, bool opaque, T3DRenderer* renderer) const
{
    const size_t n = size_t(FCount) * 3;
    // Flush calls this with at least one triangle, so vertex 0 exists.
    const uint32_t first = FVertices[0].Color;
    // The colour bits that matter: kind 7 multiplies by the whole colour, so it must be white,
    // while for kind 5 only alpha counts. 0xFF123456 on every vertex is therefore a plain copy for
    // kind 5 but not for kind 7.
    const uint32_t rgb = kind == 7 ? 0xFFFFFFu : 0;
    bool same = true, keep = true;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = FVertices[i].Color;
        keep = keep && (c & (0xFF000000u | rgb)) == (0xFF000000u | rgb);
        same = same && ((c ^ first) & (0xFF000000u | rgb)) == 0;
    }
    if (keep)
        return opaque ? 4 : 2;
    // With 0x80FFFFFF on every vertex of an opaque texture, the blend alpha becomes 128 / 255,
    // about 0.502, and kind 3 is taken. If the renderer refuses the blend alpha, the batch keeps
    // its original kind.
    if (opaque && same && (first & rgb) == rgb && renderer &&
        renderer->SetBlendAlpha(float(first >> 24) / 255.0f))
        return 3;
    return kind;
}

// Pending triangles are discarded without being drawn. The zero capacity makes the next BeginBatch
// fall back to its default size.
void TVertexBuffer::ReleaseDeviceResources()
{
    FList.Reset();
    FTextures.clear();
    FTextureCount = 0;
    FVertices.clear();
    FCapacity = FLimit = FCount = 0;
}

// Textures

int32_t TexturePow2Size(int32_t n, double& inverse)
{
    // A power of two too large for int32_t turns negative here and is answered as 0, like a size
    // of 0 or less. A side of 20 is raised to 32, with inverse 0.03125.
    int32_t p = n > 0 ? int32_t(NextPowerOfTwo(uint32_t(n))) : 0;
    if (p <= 0) {
        inverse = 0;
        return p < 0 ? 0 : p;
    }
    p = std::max(p, 32);
    inverse = 1.0 / p;
    return p;
}

void HalveBitmap(const TSysBitmap* source, TSysBitmap* dest)
{
    KOV_ASSERT_MSG(source && dest, "HalveBitmap: bitmap missing");
    KOV_ASSERT_MSG(source->PixelFormat() == dest->PixelFormat(),
                   "HalveBitmap: different pixel formats");
    KOV_ASSERT_MSG(source->PixelFormat() == A8R8G8B8 || source->PixelFormat() == A8r8g8b8,
                   "HalveBitmap: unsupported pixel format");
    const int32_t w = dest->Width(), h = dest->Height();
    if (source->Width() == 2 * w && source->Height() == 2 * h) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* a = source->ScanLine(2 * y);
            const uint8_t* b = source->ScanLine(2 * y + 1);
            uint8_t* d = dest->ScanLine(y);
            // Works on bytes, so the channel order does not matter. The sum of four is at most
            // 1020 and the shift rounds down: 255, 255, 255 and 254 give 254.
            for (int32_t x = 0; x < w; ++x, a += 8, b += 8, d += 4)
                for (int c = 0; c < 4; ++c)
                    d[c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
        }
        return;
    }
    TBitmapParams to, from;
    GetBitmapParams(to, dest);
    GetBitmapParams(from, source);
    StretchBilinear32(to, from);
}

TCustomTexture::TCustomTexture(T3DScreen* screen) : T3DObject(screen) {}

void TCustomTexture::Dispose()
{
    T3DObject::Dispose();
}

void TCustomTexture::ReleaseDeviceResources()
{
    FUploaded = false;
    FDeviceTexture.Reset();
}

void TCustomTexture::SetSize(int32_t width, int32_t height)
{
    if (width == FSize.Width && height == FSize.Height)
        return;
    // The old device texture has the old allocation, so it cannot be kept. A side of 0 or less is
    // allocated as 0, and MakeDeviceTexture then makes nothing.
    ReleaseDeviceResources();
    FSize = {width, height};
    FAllocated.Width = TexturePow2Size(width, FInvWidth);
    FAllocated.Height = TexturePow2Size(height, FInvHeight);
}

void TCustomTexture::SetMipMapped(bool on)
{
    if (on == FMipMapped)
        return;
    // The first change drops an uploaded texture; later ones wait for the next device texture.
    if (!FMipChangeMark && FUploaded)
        ReleaseDeviceResources();
    FMipChangeMark = FMipChangeMark || on;
    FMipMapped = on;
}

void TCustomTexture::SetPremultiplied(bool on)
{
    // Pixels already uploaded are not repainted; the flag decides which format FillBitmap sees at
    // the next upload.
    FPremultiplied = on;
    if (FDeviceTexture)
        FDeviceTexture->Premultiplied = on;
}

void TCustomTexture::SetKind(uint8_t kind)
{
    ReleaseDeviceResources();
    FKind = kind;
}

void TCustomTexture::SetTexCoord(TVertexParams& v, float u, float w, int32_t index) const
{
    KOV_ASSERT_MSG(index >= 0 && index < 8, "TCustomTexture.SetTexCoord: index out of range");
    v.Tex[index] = {float(u * FInvWidth), float(w * FInvHeight)};
}

T3DTexture* TCustomTexture::GetDeviceTexture()
{
    MakeDeviceTexture();
    // When a level cannot be locked, FUploaded stays false: the texture is still returned, and the
    // next call tries the upload again.
    if (FDeviceTexture && !FUploaded)
        Upload();
    return FDeviceTexture.Get();
}

T3DTexture* TCustomTexture::MakeDeviceTexture()
{
    if (!FDeviceTexture && FAllocated.Width > 0 && FAllocated.Height > 0) {
        T3DScreen* screen = Screen();
        if (screen && screen->IsActive()) {
            FDeviceTexture =
                screen->Renderer()->CreateTexture(FKind, FSize, FAllocated, FMipMapped);
            if (FDeviceTexture)
                FDeviceTexture->Premultiplied = FPremultiplied;
            FUploaded = false;
        }
    }
    return FDeviceTexture.Get();
}

void TCustomTexture::Upload()
{
    if (FUploaded || !FDeviceTexture)
        return;
    // Set before painting, so a GetDeviceTexture called from within FillBitmap does not start a
    // second upload. It is cleared again when a lock fails or an exception passes. Render targets
    // count as uploaded without any painting, as their pixels come from drawing.
    FUploaded = true;
    if (IsRenderTargetKind(FKind))
        return;
    const int32_t levels = FDeviceTexture->GetLevelCount();
    KOV_ASSERT_MSG(levels <= kMaxTextureLevels, "TCustomTexture.Upload: too many levels");
    const int32_t w = FSize.Width, h = FSize.Height;
    const int32_t aw = FAllocated.Width, ah = FAllocated.Height;
    std::vector<T3DSurface*> surfaces;
    std::vector<TRef<TSysBitmap>> locked;
    TRef<TSysBitmap> prem;
    // Levels stay locked until the end because each one is read to make the next. They are
    // unlocked last to first, on success as well as on failure.
    auto unlockAll = [&] {
        for (size_t k = locked.size(); k-- > 0;)
            surfaces[k]->Unlock(locked[k]);
        prem.Reset();
    };
    try {
        for (int32_t k = 0; k < levels; ++k) {
            // Level k receives max(w >> k, 1) x max(h >> k, 1) pixels. The rectangle is kept in
            // bottom-up rows (as the texture's v runs) and turned top-down for the lock, which
            // places its pixels at the level's top-left corner.
            const int32_t bottomUpTop = std::min(h - (h >> k), h - 1);
            const int32_t right = std::min(std::max(w >> k, 1), aw);
            const int32_t bottomUpBottom = std::min(h, ah);
            // For h = 100 allocated as 128, level 1 gets rows 28 to 78, which is 50 rows. At level
            // 7, where 100 >> 7 is 0, the limit h - 1 still leaves one row, 28 to 29.
            const TRect r = {0, ah - bottomUpBottom, right, ah - bottomUpTop};
            T3DSurface* surface = FDeviceTexture->GetSurface(k);
            TRef<TSysBitmap> b = surface ? surface->Lock(r, 0) : nullptr;
            if (!b) {
                FUploaded = false;
                break;
            }
            surfaces.push_back(surface);
            locked.push_back(b);
            if (k == 0) {
                if (FPremultiplied) {
                    KOV_ASSERT_MSG(b->GetBytesPerPixel() == 4,
                                   "TCustomTexture.Upload: premultiplied level not 32 bits");
                    // Wraps the locked rows without copying them, so what FillBitmap paints lands
                    // directly in the level.
                    prem = TRef<TSysBitmap>::Adopt(new TSysBitmapPrem(
                        {b->Width(), b->Height()}, A8r8g8b8, b->GetScanLines(), b->Pitch(),
                        b.Get(), false));
                    FillBitmap(prem.Get());
                } else {
                    FillBitmap(b.Get());
                }
            } else {
                // Reads the locked bitmaps, not the premultiplied wrapper, so both sides have the
                // lock's format. A width of 100 halves exactly to 50 and 25; 25 to 12 is no exact
                // half and takes the bilinear way.
                HalveBitmap(locked[size_t(k - 1)].Get(), b.Get());
            }
        }
    } catch (...) {
        unlockAll();
        FUploaded = false;
        throw;
    }
    unlockAll();
}

bool TCustomTexture::Restore()
{
    T3DTexture* device = GetDeviceTexture();
    if (!device)
        return false;
    device->Restore();
    return true;
}

void TCustomColoringTexture::ReleaseDeviceResources()
{
    FDeviceTexture.Reset();
}

// A failed creation leaves the texture nil, so the next call tries again.
T3DTexture* TCustomColoringTexture::GetDeviceTexture()
{
    T3DScreen* screen = Screen();
    if (!FDeviceTexture && screen && screen->IsActive())
        FDeviceTexture = CreateDeviceTexture(screen->Renderer());
    return FDeviceTexture.Get();
}

// Shaders

TShader::TShader(T3DScreen* screen, TDevShader* shader)
    : T3DObject(screen), FShader(TRef<TDevShader>::Share(shader))
{
    GetDeviceObject();
}

TRef<TShader> TShader::CreateFromCode(T3DScreen* screen, std::string_view code,
                                      uint8_t blendMode, int32_t constantCount)
{
    T3DEngine* engine = GetEngine();
    if (!engine)
        return nullptr;
    TRef<TDevShader> shader = engine->CreateDevShader(blendMode, constantCount);
    if (!shader)
        return nullptr;
    // The outcome is not checked here; code that does not compile shows later as a nil operator
    // from GetDeviceObject.
    shader->Compile(code);
    return TRef<TShader>::Adopt(new TShader(screen, shader.Get()));
}

void TShader::Dispose()
{
    // The base call drops the operator through ReleaseDeviceResources, so it goes before the
    // device shader it was made from.
    T3DObject::Dispose();
    FShader.Reset();
}

void TShader::ReleaseDeviceResources()
{
    FOperator.Reset();
}

TDrawOperator* TShader::GetDeviceObject()
{
    T3DScreen* screen = Screen();
    // The device shader outlives the operator, so after a renderer change a new operator is made
    // from it without compiling the code again.
    if (!FOperator && FShader && screen && screen->IsActive())
        FOperator = FShader->CreateOperator(screen->Renderer());
    return FOperator.Get();
}

}  // namespace kov
