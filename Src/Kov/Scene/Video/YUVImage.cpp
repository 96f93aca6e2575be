// YUVImage - video pictures whose planes are textures.
#include "YUVImage.h"
#include "Dev3DCore.h"
#include "SysBitmap.h"
#include "qyExceptions.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void InterleaveBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(x, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(x, y));
    }
#endif
    for (; i < n; ++i) {
        out[2 * i] = a[i];
        out[2 * i + 1] = b[i];
    }
}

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

TCbCrTexture::TCbCrTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height)
    : TYUVLockTexture(screen, owner, tkRG8, width, height)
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

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool rgba, bool sixteenBit,
               bool packChroma)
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
        } else if (packChroma) {
            FPlanes[0] = new TVideoTexture(screen, this, lw, lh);
            FPlanes[1] = new TCbCrTexture(screen, this, cw, ch);
            FPackedChroma = true;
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
    Enter();
    for (TYUVLockTexture*& t : FPlanes)
        FreeAndNil(t);
    for (TRef<TSysBitmap>& b : FLocked)
        b.Reset();
    for (TRef<TSysBitmap>& b : FChromaCopy)
        b.Reset();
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
    const bool pair = FPackedChroma && (kind == 1 || kind == 2);
    TYUVLockTexture* t = FPlanes[pair ? 1 : kind];
    if (pair && t && !FLocked[kind] && FPaddedWidth > 0 && FPaddedHeight > 0 &&
        t->GetDeviceTexture()) {
        // The plane's own copy, written into the pair at unlock.
        FLocked[kind] = TRef<TSysBitmap>::Share(ChromaCopy(kind));
        ++FLockCount;
        result = FLocked[kind].Get();
    } else if (!pair && t && !FLocked[kind] && FPaddedWidth > 0 && FPaddedHeight > 0) {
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
    if (plane && plane == FLocked[kind].Get() && FPackedChroma && (kind == 1 || kind == 2)) {
        PadPlaneEdges(FLocked[kind].Get(), YUVChromaSize(Width), YUVChromaSize(Height));
        FLocked[kind].Reset();
        --FLockCount;
        FChromaPending |= uint8_t(1 << kind);
        // The pair goes up once U and V are both written and neither is locked again.
        ok = FChromaPending != 6 || FLocked[1] || FLocked[2] || UploadChromaPair();
    } else if (plane && plane == FLocked[kind].Get()) {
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

TSysBitmap* T3DYUV::ChromaCopy(int32_t kind)
{
    TRef<TSysBitmap>& copy = FChromaCopy[kind - 1];
    if (!copy) {
        copy = CreateSysBitmap(YUVChromaSize(FPaddedWidth), YUVChromaSize(FPaddedHeight), A8);
        for (int32_t y = 0; y < copy->Height(); ++y)
            std::memset(copy->ScanLine(y), 128, size_t(copy->Width()));
    }
    return copy.Get();
}

bool T3DYUV::UploadChromaPair()
{
    // A failed upload loses the pixels, not the planes: the next writes start afresh.
    FChromaPending = 0;
    T3DTexture* device = FPlanes[1] ? FPlanes[1]->DeviceTexture() : nullptr;
    T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
    if (!surface)
        return false;
    TSysBitmap* u = ChromaCopy(1);
    TSysBitmap* v = ChromaCopy(2);
    const int32_t w = u->Width(), h = u->Height();
    TRef<TSysBitmap> pair = surface->Lock({0, 0, w, h}, 0);
    if (!pair)
        return false;
    for (int32_t y = 0; y < h; ++y)
        InterleaveBytes(u->ScanLine(y), v->ScanLine(y), pair->ScanLine(y), w);
    return surface->Unlock(pair);
}

void T3DYUV::Changed()
{
    Enter();
    // A source that wrote only one of U and V: the other keeps what it last held (neutral
    // chroma when it was never written).
    if (FChromaPending && !FLocked[1] && !FLocked[2])
        UploadChromaPair();
    ++FCommits;
    Leave();
}

}  // namespace kov
