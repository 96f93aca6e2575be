// ColorGradeGenerator - the lookup tables of colour grades: identity 3D tables and curves,
// colour-space tables made by running the identity through a colour transform (cached for the
// process), and the texture that holds one table with colour filters baked in.
//
// The table functions may be called from any thread; GetColorSpaceLut serialises on its cache
// lock and hands out counted references, so a table stays valid for its holders when the cache
// builds a new one. Grade textures are built on the drawing thread.
#pragma once
#include "Dev3DApp2.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TColorProfile;
class TObjectFilter;
class TSysBitmap;

// Entries per axis of a 3D table: N x N^2 pixels as a bitmap, N^3 texels as a volume.
constexpr int32_t kColorLutSize = 32;
// Curve textures: the 256-step ramp in every one of 16 rows.
constexpr int32_t kCurveWidth = 256, kCurveHeight = 16;

// The identity value of index i: v = i x 256 div N, then v + v div N (0, 8, 16, 24, 33, ...).
uint8_t IdentityLutValue(int32_t i);
// Writes the identity table into an N x N^2 bitmap of 3 bytes a pixel ("R8G8B8": assertion).
void FillIdentityColorLut(TSysBitmap* bitmap);
// The same with 4 bytes a pixel, alpha 255 (a 32-bit bitmap of the size: assertion).
void FillIdentityColorLut32(TSysBitmap* bitmap);
// bitmap filled, or a new "A8R8G8B8" table when none is given (the caller owns it).
TRef<TSysBitmap> CreateIdentityColorLut32(TSysBitmap* bitmap);
// Row 0 := the ramp 0..255 (alpha 255) over the width (at most 256), copied into every row.
void FillIdentityCurve(TSysBitmap* bitmap);
// Subtract from / add to the 3 bytes of every pixel the identity values of its indices,
// modulo 256 (the difference form packs well; adding restores every byte).
void SubtractIdentityColorLut(TSysBitmap* bitmap);
void AddIdentityColorLut(TSysBitmap* bitmap);

// The table converting sRGB (sourceKind 0, or forceSRGB) or BT.2020 gamma 2.4 (sourceKind 1)
// to targetProfile (none: the display's; sRGB when colour management is off). Cached per
// (forceSRGB, sourceKind) and rebuilt when the target's name changes. A reference of the
// caller's; the cache keeps its own.
TRef<TSysBitmap> GetColorSpaceLut(bool forceSRGB, TColorProfile* targetProfile,
                                  int32_t sourceKind);
// Module end: the cache drops its tables.
void FinishColorGradeGenerator();

// The device texture of one table: a 32^3 volume or a 256 x 16 curve, identity unless a source
// is set, with a filter chain applied at build. Dropped with the device, rebuilt on use.
class TCustomColorGradeTexture : public TCustomColoringTexture {
public:
    TCustomColorGradeTexture(T3DScreen* screen, bool volume);
    void Dispose() override;
    // The table to use instead of the identity (a counted reference; nil: identity).
    void SetSource(TSysBitmap* bitmap);
    // The chain applied at build (a counted reference of its first member); rebuilds now.
    void SetFilter(TObjectFilter* first);
    bool Volume() const { return FVolume; }
    TSysBitmap* Source() const { return FSource.Get(); }
    int32_t BuildCount() const { return FBuilds; }

protected:
    TRef<T3DTexture> CreateDeviceTexture(T3DRenderer* renderer) override;

private:
    void FillTable(TSysBitmap* table);
    TRef<TSysBitmap> FSource;
    TRef<TObjectFilter> FFilter;
    bool FVolume = false;
    int32_t FBuilds = 0;
};

}  // namespace kov
