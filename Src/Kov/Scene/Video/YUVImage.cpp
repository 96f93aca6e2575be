// YUVImage - video pictures whose planes are textures.
#include "YUVImage.h"
#include "Dev3DCore.h"
#include "SysBitmap.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>

namespace kov {

namespace {

// The chroma textures are allocated at exactly half the luma texture's power of two, so one
// set of texture coordinates (halved) addresses both: tiny pictures ask for more room than
// they use, since a side is never allocated below 32.
constexpr int32_t kMinLumaTextureSide = 64;

// Repeats the last written pixel of every row over the padding columns and the last written
// row over the padding rows, so that filtering at the picture's edge reads the edge.
void PadPlaneEdges(TSysBitmap* b, int32_t w, int32_t h)
{
    const int32_t bw = b->Width(), bh = b->Height();
    w = std::min(w, bw);
    h = std::min(h, bh);
    if (w < 1 || h < 1)
        return;
    if (w < bw)
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = b->ScanLine(y);
            std::memset(row + w, row[w - 1], size_t(bw - w));
        }
    // Whole rows: the corner below the picture and right of it gets the corner pixel too.
    const uint8_t* last = b->ScanLine(h - 1);
    for (int32_t y = h; y < bh; ++y)
        std::memcpy(b->ScanLine(y), last, size_t(bw));
}

}  // namespace

// TYUVLockTexture

TYUVLockTexture::TYUVLockTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, int32_t width,
                                 int32_t height)
    : TCustomTexture(screen), FOwner(owner)
{
    SetKind(kind);
    SetSize(std::max(width, 0), std::max(height, 0));
}

void TYUVLockTexture::FillBitmap(TSysBitmap*) {}

void TYUVLockTexture::Upload()
{
    SetUploaded(true);
}

TVideoTexture::TVideoTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height)
    : TYUVLockTexture(screen, owner, tkAlpha8, width, height)
{
}

T16BitTexture::T16BitTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height)
    : TYUVLockTexture(screen, owner, tkLuma16, width, height)
{
}

TRGBATexture::TRGBATexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height)
    : TYUVLockTexture(screen, owner, tkImage, width, height)
{
}

TGrayScaleTexture::TGrayScaleTexture(T3DScreen* screen, T3DYUV* owner, int32_t width,
                                     int32_t height)
    : TYUVLockTexture(screen, owner, tkRGB565, width, height)
{
}

int32_t YUVPaddedSize(int32_t n)
{
    if (n < 1)
        return 0;
    int64_t p = 1;
    while (p < n)
        p <<= 1;
    return int32_t(std::min<int64_t>(p, int64_t(n) + 8));
}

// T3DYUV

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool rgba, bool sixteenBit)
    : TYUVImage(width, height), FSixteenBit(sixteenBit && !rgba)
{
    KOV_ASSERT_MSG(screen, "T3DYUV.Create: no screen");
    FPaddedWidth = YUVPaddedSize(width);
    FPaddedHeight = YUVPaddedSize(height);
    T3DEngine* engine = GetEngine3D();
    const bool planar = engine && engine->SupportsPlanarTextures(0);
    if (rgba) {
        FPlanes[4] = new TRGBATexture(screen, this, width, height);
        DirectPlane = PackedPlane = true;
    } else if (planar) {
        const int32_t lw = std::max(width, kMinLumaTextureSide);
        const int32_t lh = std::max(height, kMinLumaTextureSide);
        const int32_t cw = YUVChromaSize(lw), ch = YUVChromaSize(lh);
        if (FSixteenBit) {
            FPlanes[0] = new T16BitTexture(screen, this, lw, lh);
            FPlanes[1] = new T16BitTexture(screen, this, cw, ch);
            FPlanes[2] = new T16BitTexture(screen, this, cw, ch);
        } else {
            FPlanes[0] = new TVideoTexture(screen, this, lw, lh);
            FPlanes[1] = new TVideoTexture(screen, this, cw, ch);
            FPlanes[2] = new TVideoTexture(screen, this, cw, ch);
        }
    } else {
        FPlanes[3] = new TGrayScaleTexture(screen, this, width, height);
        PackedPlane = true;
    }
    for (TYUVLockTexture* t : FPlanes)
        if (t && width > 0 && height > 0)
            t->GetDeviceTexture();
}

void T3DYUV::Dispose()
{
    KOV_ASSERT_MSG(FLockCount == 0, "T3DYUV.Dispose: a plane is still locked");
    if (OnRelease)
        OnRelease(this, OnReleaseData);
    Enter();
    for (TYUVLockTexture*& t : FPlanes)
        FreeAndNil(t);
    for (TRef<TSysBitmap>& b : FLocked)
        b.Reset();
    OnRelease = nullptr;
    Leave();
    TYUVImage::Dispose();
}

TYUVLockTexture* T3DYUV::Plane(int32_t kind) const
{
    return kind >= 0 && kind < 5 ? FPlanes[kind] : nullptr;
}

TBitmap* T3DYUV::LockPlane(int32_t kind)
{
    KOV_ASSERT_MSG(kind >= 0 && kind < 5, "T3DYUV.LockPlane: no such plane");
    Enter();
    TBitmap* result = nullptr;
    TYUVLockTexture* t = FPlanes[kind];
    if (t && !FLocked[kind] && FPaddedWidth > 0 && FPaddedHeight > 0) {
        T3DTexture* device = t->GetDeviceTexture();
        T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
        const bool chroma = kind == 1 || kind == 2;
        const TRect r = chroma ? TRect{0, 0, YUVChromaSize(FPaddedWidth),
                                       YUVChromaSize(FPaddedHeight)}
                               : TRect{0, 0, FPaddedWidth, FPaddedHeight};
        if (surface)
            FLocked[kind] = surface->Lock(r, 0);
        if (FLocked[kind]) {
            ++FLockCount;
            result = FLocked[kind].Get();
        }
    }
    Leave();
    return result;
}

bool T3DYUV::UnlockPlane(int32_t kind, TBitmap* plane)
{
    if (kind < 0 || kind >= 5)
        return false;
    Enter();
    KOV_ASSERT_MSG(FLockCount >= 1, "T3DYUV.UnlockPlane: nothing is locked");
    bool ok = false;
    if (plane && plane == FLocked[kind].Get()) {
        if (kind <= 2 && !FSixteenBit && !DirectPlane) {
            const bool chroma = kind != 0;
            PadPlaneEdges(FLocked[kind].Get(), chroma ? YUVChromaSize(Width) : Width,
                          chroma ? YUVChromaSize(Height) : Height);
        }
        T3DTexture* device = FPlanes[kind] ? FPlanes[kind]->DeviceTexture() : nullptr;
        T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
        ok = surface && surface->Unlock(FLocked[kind]);
        // A failed upload (the device went meanwhile) still ends the lock: the pixels are
        // lost, the plane is not.
        FLocked[kind].Reset();
        --FLockCount;
    }
    Leave();
    return ok;
}

void T3DYUV::Changed()
{
    Enter();
    ++FCommits;
    Leave();
}

}  // namespace kov
