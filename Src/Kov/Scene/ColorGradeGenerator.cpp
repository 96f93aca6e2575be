// ColorGradeGenerator - colour-grade tables and textures.
#include "ColorGradeGenerator.h"
#include "Dev3DCore.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxKovObjectFilters.h"
#include "qyExceptions.h"
#include <cstring>
#include <mutex>

namespace kov {

namespace {

// Builds 32-step colour tables as bitmaps 32 wide and 1024 high: the column gives red, the row
// within a block of 32 gives green and the block gives blue, stored as blue, green, red bytes.
// GetColorSpaceLut sends an identity table through a colour transform and keeps the result in a
// mutex-guarded cache of four entries, each reused only while Built is set and its profile name
// matches. The texture class fills locked device memory with an identity or a given source, then
// runs its filters over it.
struct TLutCacheEntry {
    TRef<TSysBitmap> Table;
    UnicodeString ProfileName;
    bool Built = false;
};

// A function-local static is made on first use, so the lock works even for a caller running during
// static initialisation.
std::mutex& LutCacheLock()
{
    static std::mutex lock;
    return lock;
}

// Indexed by forceSRGB, then by source kind; read and written only under LutCacheLock.
TLutCacheEntry LutCache[2][2];

void CheckLutBitmap(const TSysBitmap* b, int32_t bytes)
{
    KOV_ASSERT_MSG(b && b->Width() == kColorLutSize &&
                       b->Height() == kColorLutSize * kColorLutSize &&
                       b->GetBytesPerPixel() == bytes,
                   "ColorGradeGenerator: not a colour table bitmap");
}

// With sign -1 or 1 the cast back to a byte wraps modulo 256, which makes the two directions exact
// inverses. In row 70 blue comes from block 2 (16) and green from step 6 (49): a blue byte of 10
// becomes 250 on subtracting, and 250 + 16 = 266 wraps back to 10.
void AddLut(TSysBitmap* bitmap, int sign)
{
    CheckLutBitmap(bitmap, 3);
    const int32_t n = kColorLutSize;
    for (int32_t y = 0; y < n * n; ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        const uint8_t vb = IdentityLutValue(y / n), vg = IdentityLutValue(y % n);
        for (int32_t r = 0; r < n; ++r, p += 3) {
            p[0] = uint8_t(p[0] + sign * vb);
            p[1] = uint8_t(p[1] + sign * vg);
            p[2] = uint8_t(p[2] + sign * IdentityLutValue(r));
        }
    }
}

// Copies a 3- or 4-byte table into a 4-byte one, alpha 255 for 3-byte sources.
void CopyTable(TSysBitmap* dest, const TSysBitmap* source)
{
    // Only the area common to both bitmaps is copied, so neither is accessed beyond its own rows.
    const int32_t w = std::min(dest->Width(), source->Width());
    const int32_t h = std::min(dest->Height(), source->Height());
    const int32_t sb = source->GetBytesPerPixel();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = source->ScanLine(y);
        uint8_t* d = dest->ScanLine(y);
        for (int32_t x = 0; x < w; ++x, s += sb, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = sb >= 4 ? s[3] : 255;
        }
    }
}

}  // namespace

uint8_t IdentityLutValue(int32_t i)
{
    // The second term stretches the steps to reach full white: index 31 gives 248 + 7 = 255, where
    // 248 alone would fall short.
    const int32_t v = i * 256 / kColorLutSize;
    return uint8_t(v + v / kColorLutSize);
}

void FillIdentityColorLut(TSysBitmap* bitmap)
{
    // CheckLutBitmap compares only size and bytes per pixel, so the exact format is asserted
    // separately.
    KOV_ASSERT_MSG(bitmap && bitmap->PixelFormat() == R8G8B8,
                   "FillIdentityColorLut: the bitmap is not R8G8B8");
    CheckLutBitmap(bitmap, 3);
    const int32_t n = kColorLutSize;
    for (int32_t y = 0; y < n * n; ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int32_t r = 0; r < n; ++r, p += 3) {
            p[0] = IdentityLutValue(y / n);
            p[1] = IdentityLutValue(y % n);
            p[2] = IdentityLutValue(r);
        }
    }
}

void FillIdentityColorLut32(TSysBitmap* bitmap)
{
    CheckLutBitmap(bitmap, 4);
    const int32_t n = kColorLutSize;
    for (int32_t y = 0; y < n * n; ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int32_t r = 0; r < n; ++r, p += 4) {
            p[0] = IdentityLutValue(y / n);
            p[1] = IdentityLutValue(y % n);
            p[2] = IdentityLutValue(r);
            p[3] = 255;
        }
    }
}

TRef<TSysBitmap> CreateIdentityColorLut32(TSysBitmap* bitmap)
{
    // A given bitmap is shared, not copied: the caller's own pixels are overwritten and the same
    // object is returned.
    TRef<TSysBitmap> b = bitmap ? TRef<TSysBitmap>::Share(bitmap)
                                : CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize,
                                                  A8R8G8B8);
    FillIdentityColorLut32(b.Get());
    return b;
}

void FillIdentityCurve(TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap && bitmap->GetBytesPerPixel() == 4,
                   "FillIdentityCurve: not a 32-bit bitmap");
    const int32_t w = std::min(bitmap->Width(), kCurveWidth);
    if (bitmap->Height() < 1)
        return;
    uint8_t* row0 = bitmap->ScanLine(0);
    for (int32_t x = 0; x < w; ++x) {
        row0[x * 4 + 0] = row0[x * 4 + 1] = row0[x * 4 + 2] = uint8_t(x);
        row0[x * 4 + 3] = 255;
    }
    // Row 0 is finished first because the others are copies of it; columns past 256 are left as
    // they were.
    for (int32_t y = 1; y < bitmap->Height(); ++y)
        std::memcpy(bitmap->ScanLine(y), row0, size_t(w) * 4);
}

void SubtractIdentityColorLut(TSysBitmap* bitmap)
{
    AddLut(bitmap, -1);
}

void AddIdentityColorLut(TSysBitmap* bitmap)
{
    AddLut(bitmap, 1);
}

TRef<TSysBitmap> GetColorSpaceLut(bool forceSRGB, TColorProfile* targetProfile,
                                  int32_t sourceKind)
{
    // Any kind other than 1 is treated as 0, which also keeps the cache index within its two
    // columns.
    const int kind = sourceKind == 1 ? 1 : 0;
    // Held through the build, so threads asking for the same missing table wait and then find it
    // cached instead of building it again.
    std::lock_guard<std::mutex> guard(LutCacheLock());
    TRef<TColorProfile> target;
    const bool off = ColorManagementOff.load(std::memory_order_relaxed);
    if (!off)
        target = targetProfile ? TRef<TColorProfile>::Share(targetProfile)
                               : GetDisplayColorProfile();
    // With management off, kind 0 needs no conversion and stays the identity. Kind 1 is still
    // converted, with sRGB as the target, because its source is a different colour space unless
    // forceSRGB is set.
    const bool convert = !(off && kind == 0);
    if (convert && !target)
        target = TRef<TColorProfile>::Share(SRGBProfile);
    // The unconverted table is cached under an empty name, so turning colour management on or off
    // changes the key and causes a rebuild when the target has a name.
    const UnicodeString name =
        !convert ? UnicodeString() : (target ? target->ProfileName : UnicodeString(u"sRGB"));
    TLutCacheEntry& e = LutCache[forceSRGB ? 1 : 0][kind];
    if (e.Built && e.ProfileName == name)
        return e.Table;
    // Holders of the old table keep it through their own references.
    TRef<TSysBitmap> table = CreateIdentityColorLut32(nullptr);
    if (convert) {
        TColorProfile* source = forceSRGB || kind == 0 ? SRGBProfile : BT2020G24Profile;
        // Without a transform the table remains the identity, and it is cached under this name all
        // the same.
        if (TRef<TColorTransform> t = CreateColorTransform(source, target.Get()))
            t->Transform(table.Get());
    }
    e.Table = table;
    e.ProfileName = name;
    e.Built = true;
    return table;
}

void FinishColorGradeGenerator()
{
    std::lock_guard<std::mutex> guard(LutCacheLock());
    // Resetting an entry clears Built too, so a later request builds a fresh table instead of
    // returning an empty reference.
    for (auto& row : LutCache)
        for (TLutCacheEntry& e : row)
            e = TLutCacheEntry{};
}

TCustomColorGradeTexture::TCustomColorGradeTexture(T3DScreen* screen, bool volume)
    : TCustomColoringTexture(screen), FVolume(volume)
{
}

void TCustomColorGradeTexture::Dispose()
{
    FSource.Reset();
    FFilter.Reset();
    TCustomColoringTexture::Dispose();
}

void TCustomColorGradeTexture::SetSource(TSysBitmap* bitmap)
{
    FSource = TRef<TSysBitmap>::Share(bitmap);
    // Dropping the texture makes the next use build it from the new source. Setting the source
    // before the filter therefore saves a build, since SetFilter rebuilds at once.
    ReleaseDeviceResources();
}

void TCustomColorGradeTexture::SetFilter(TObjectFilter* first)
{
    FFilter = TRef<TObjectFilter>::Share(first);
    ReleaseDeviceResources();
    GetDeviceTexture();
}

void TCustomColorGradeTexture::FillTable(TSysBitmap* table)
{
    if (FSource)
        CopyTable(table, FSource.Get());
    else if (FVolume)
        FillIdentityColorLut32(table);
    else
        FillIdentityCurve(table);
    // Filters run last, over whichever base table was written above, so they alter the source's
    // colours and do not replace them.
    if (FFilter)
        ApplyChainToTable(FFilter.Get(), *table, table->Width(), FVolume ? table->Height() : 1);
}

TRef<T3DTexture> TCustomColorGradeTexture::CreateDeviceTexture(T3DRenderer* renderer)
{
    TRef<T3DTexture> t;
    if (FVolume) {
        const int32_t n = kColorLutSize;
        t = renderer->CreateVolumeTexture(n, n, n);
        auto* surface = t ? dynamic_cast<TVolumeSurface*>(t->GetSurface(0)) : nullptr;
        if (!surface)
            return nullptr;
        // The locked box has to appear as a 32 x 1024 bitmap of 4 bytes a pixel, or the identity
        // fill in FillTable asserts.
        TRef<TSysBitmap> box = surface->LockBox(0, 0, 0, 0, n, n, n);
        if (!box)
            return nullptr;
        FillTable(box.Get());
        // The texture is handed out only after a successful unlock; each failure before that
        // returns null and leaves FBuilds unchanged.
        if (!surface->UnlockBox(0, box))
            return nullptr;
    } else {
        t = renderer->CreateTexture(tkImage, {kCurveWidth, kCurveHeight},
                                    {kCurveWidth, kCurveHeight}, false);
        T3DSurface* surface = t ? t->GetSurface(0) : nullptr;
        if (!surface)
            return nullptr;
        TRef<TSysBitmap> rows = surface->Lock({0, 0, kCurveWidth, kCurveHeight}, 0);
        if (!rows)
            return nullptr;
        FillTable(rows.Get());
        if (!surface->Unlock(rows))
            return nullptr;
    }
    // Linear filtering blends between the 32 steps of a volume, and clamping keeps coordinates at
    // the ends from blending with the opposite edge.
    t->SetFilter(tfLinear);
    t->SetAddressMode(amClamp, amClamp);
    ++FBuilds;
    return t;
}

}  // namespace kov
