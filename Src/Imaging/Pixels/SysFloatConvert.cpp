// SysFloatConvert - colour conversions in floating point: YCbCr standards and transfer curves.
#include "SysFloatConvert.h"
#include <cmath>
#include <mutex>

namespace kov::SysFloatConvert {
namespace {

// value x 255, rounded halves to even, clamped to a byte; NaN gives 0.
inline uint8_t FloatConvByte(float x)
{
    const float v = std::nearbyint(x * 255.0f);
    // Written as a negated test because NaN fails every comparison; it must be caught before the
    // cast to an integer.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(v);
}

// Rounded and clamped to a byte; NaN gives 0.
inline uint8_t FloatConvClampByte(float v)
{
    v = std::nearbyint(v);
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(v);
}

// Reads three bytes whatever the pixel size, and its counterpart writes three. That is how the
// 4-byte row operations keep the fourth byte.
inline TFloatColor FloatConvFromBytes(const uint8_t* p)
{
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

inline void FloatConvToBytes(uint8_t* p, const TFloatColor& c)
{
    p[0] = FloatConvByte(c.C0);
    p[1] = FloatConvByte(c.C1);
    p[2] = FloatConvByte(c.C2);
}

// The bytes of pixels start .. start + count - 1; the range must lie in the row.
uint8_t* FloatConvPixels(std::span<uint8_t> row, int32_t start, int32_t count, int32_t size)
{
    // Computed in 64 bits, so a large start or count cannot wrap past the test. An empty range at
    // the very end of the row passes.
    KOV_ASSERT(start >= 0 && count >= 0 &&
               (int64_t(start) + count) * size <= int64_t(row.size()));
    return row.data() + size_t(start) * size_t(size);
}

inline float FloatConvSrgbEncode(float x)
{
    // Negative input is mirrored around zero, since a power with a fractional exponent gives NaN
    // below zero. On the curve itself, 0.5 becomes about 0.735.
    if (x < 0)
        return -FloatConvSrgbEncode(-x);
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

inline float FloatConvSrgbDecode(float x)
{
    // Negative input takes the linear branch, so the power never sees it. 0.5 becomes about 0.214.
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

std::mutex& FloatConvLock()
{
    // A function-local static is built on first use, and the language makes that safe between
    // threads, so the lock is ready however early it is asked for.
    static std::mutex m;
    return m;
}
// Null means not made yet. The entries are raw pointers that own a reference each, and they are
// read and written only under FloatConvLock.
TYUVPixelConverter* gFloatConvYUV[3] = {};
TPixelConverter* gFloatConvGamma[2] = {};

// The byte-wise row conversion of TPixelConverter: size-byte pixels (the fourth byte kept),
// each through Forward or Backward.
template <int32_t Size, bool ToForward>
void FloatConvRowInPlace(const TPixelConverter& conv, std::span<uint8_t> row, int32_t start,
                         int32_t count)
{
    uint8_t* p = FloatConvPixels(row, start, count, Size);
    for (int32_t i = 0; i < count; ++i, p += Size) {
        TFloatColor c;
        // The direction is fixed at compile time; the conversion itself is a virtual call, so a
        // derived class gets working row operations from Forward and Backward alone. Bytes are
        // scaled by 255 here even if the class overrides FloatToBytes.
        if constexpr (ToForward)
            conv.Forward(c, FloatConvFromBytes(p));
        else
            conv.Backward(c, FloatConvFromBytes(p));
        FloatConvToBytes(p, c);
    }
}

// Indexed by standard, in the same order in both arrays. The green coefficient is what remains to
// 1.
constexpr float kFloatConvKr[3] = {0.299f, 0.2126f, 0.2627f};
constexpr float kFloatConvKb[3] = {0.114f, 0.0722f, 0.0593f};

// Video-range YCbCr pixels of size bytes (the fourth byte kept) to full-range RGB.
template <int32_t Size>
void FloatConvYuvBackwardRow(const TYUVPixelConverter& conv, std::span<uint8_t> row,
                             int32_t start, int32_t count)
{
    uint8_t* p = FloatConvPixels(row, start, count, Size);
    for (int32_t i = 0; i < count; ++i, p += Size) {
        TFloatColor yuv, rgb;
        // The qualified name skips virtual dispatch. Input is video range but output is full
        // range: the bytes 235, 128, 128 read as 1, 0, 0 and leave as 255, 255, 255.
        conv.TYUVPixelConverter::BytesToFloat(yuv, p);
        conv.Backward(rgb, yuv);
        FloatConvToBytes(p, rgb);
    }
}

}  // namespace

// ---- TPixelConverter ------------------------------------------------------------------------

void TPixelConverter::FloatToBytes(uint8_t out[3], const TFloatColor& c) const
{
    FloatConvToBytes(out, c);
}

void TPixelConverter::BytesToFloat(TFloatColor& out, const uint8_t in[3]) const
{
    out = FloatConvFromBytes(in);
}

void TPixelConverter::BackwardRow24(std::span<uint8_t> row, int32_t start, int32_t count) const
{
    FloatConvRowInPlace<3, false>(*this, row, start, count);
}

void TPixelConverter::BackwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const
{
    FloatConvRowInPlace<4, false>(*this, row, start, count);
}

void TPixelConverter::ForwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const
{
    FloatConvRowInPlace<4, true>(*this, row, start, count);
}

// ---- TYUVPixelConverter ---------------------------------------------------------------------

TYUVPixelConverter::TYUVPixelConverter(float kb, float kr)
{
    // These bounds keep Kg and both scales above zero, so none of the divisions below is by zero.
    KOV_ASSERT(kb > 0 && kr > 0 && kr + kb < 1);
    Kr = kr;
    Kb = kb;
    Kg = 1 - kr - kb;
    CbScale = 2 * (1 - kb);
    CrScale = 2 * (1 - kr);
    // Solves y = Kb B + Kg G + Kr R for green, with the other two written as y plus their scaled
    // differences. For 0.299 and 0.114 this factor is about 0.714.
    GFromCr = kr * CrScale / Kg;
    GFromCb = kb * CbScale / Kg;
    InvCbScale = 1 / CbScale;
    InvCrScale = 1 / CrScale;
}

void TYUVPixelConverter::Forward(TFloatColor& out, const TFloatColor& c) const
{
    const float y = Kb * c.C0 + Kg * c.C1 + Kr * c.C2;
    // The scales bring both differences into -0.5 .. 0.5: pure blue has y = Kb, and (1 - Kb) / (2
    // (1 - Kb)) is 0.5. The whole result is computed before it is assigned, so out and c may be
    // the same object.
    out = {y, (c.C0 - y) * InvCbScale, (c.C2 - y) * InvCrScale};
}

void TYUVPixelConverter::Backward(TFloatColor& out, const TFloatColor& c) const
{
    const float y = c.C0, cb = c.C1, cr = c.C2;
    out = {y + CbScale * cb, y - GFromCr * cr - GFromCb * cb, y + CrScale * cr};
}

void TYUVPixelConverter::FloatToBytes(uint8_t out[3], const TFloatColor& c) const
{
    // Y from 0 to 1 fills 16 .. 235, and differences from -0.5 to 0.5 fill 16 .. 240. Values
    // outside still get through until the byte limits cut them.
    out[0] = FloatConvClampByte(219.0f * c.C0 + 16.0f);
    out[1] = FloatConvClampByte(224.0f * c.C1 + 128.0f);
    out[2] = FloatConvClampByte(224.0f * c.C2 + 128.0f);
}

void TYUVPixelConverter::BytesToFloat(TFloatColor& out, const uint8_t in[3]) const
{
    // Nothing is clamped here: a Y byte of 0 gives about -0.073, and clamping waits until the
    // result is written as bytes.
    out = {(in[0] - 16) / 219.0f, (in[1] - 128) / 224.0f, (in[2] - 128) / 224.0f};
}

void TYUVPixelConverter::BackwardRow24(std::span<uint8_t> row, int32_t start,
                                       int32_t count) const
{
    FloatConvYuvBackwardRow<3>(*this, row, start, count);
}

void TYUVPixelConverter::BackwardRow32(std::span<uint8_t> row, int32_t start,
                                       int32_t count) const
{
    FloatConvYuvBackwardRow<4>(*this, row, start, count);
}

void TYUVPixelConverter::ForwardRow32(std::span<uint8_t> row, int32_t start,
                                      int32_t count) const
{
    uint8_t* p = FloatConvPixels(row, start, count, 4);
    for (int32_t i = 0; i < count; ++i, p += 4) {
        TFloatColor yuv;
        Forward(yuv, FloatConvFromBytes(p));
        // Replaces full-range RGB by video-range values in the same three bytes, so white becomes
        // 235, 128, 128. Running it twice over a row would convert twice.
        TYUVPixelConverter::FloatToBytes(p, yuv);
    }
}

// ---- Gamma curves ---------------------------------------------------------------------------

void TGamma24Converter::Forward(TFloatColor& out, const TFloatColor& c) const
{
    out = {FloatConvSrgbEncode(c.C0), FloatConvSrgbEncode(c.C1), FloatConvSrgbEncode(c.C2)};
}

void TGamma24Converter::Backward(TFloatColor& out, const TFloatColor& c) const
{
    out = {FloatConvSrgbDecode(c.C0), FloatConvSrgbDecode(c.C1), FloatConvSrgbDecode(c.C2)};
}

TGammaConverter::TGammaConverter(float gamma)
{
    KOV_ASSERT(gamma > 0);
    Gamma = gamma;
    InvGamma = 1 / gamma;
}

void TGammaConverter::Forward(TFloatColor& out, const TFloatColor& c) const
{
    // Negative values are not mirrored as in the sRGB curve. With a fractional exponent they give
    // NaN, which the byte conversion turns into 0.
    out = {std::pow(c.C0, InvGamma), std::pow(c.C1, InvGamma), std::pow(c.C2, InvGamma)};
}

void TGammaConverter::Backward(TFloatColor& out, const TFloatColor& c) const
{
    out = {std::pow(c.C0, Gamma), std::pow(c.C1, Gamma), std::pow(c.C2, Gamma)};
}

// ---- Shared converters ----------------------------------------------------------------------

TYUVPixelConverter* GetYUVConverter(int32_t standard)
{
    KOV_ASSERT(standard >= 0 && standard <= 2);
    // Held over both the test and the creation, so two threads asking at once get the same object.
    // Detach leaves the reference with the table.
    std::lock_guard lock(FloatConvLock());
    if (!gFloatConvYUV[standard])
        gFloatConvYUV[standard] =
            New<TYUVPixelConverter>(kFloatConvKb[standard], kFloatConvKr[standard]).Detach();
    return gFloatConvYUV[standard];
}

TPixelConverter* GetGammaConverter(int32_t kind)
{
    KOV_ASSERT(kind == 0 || kind == 1);
    std::lock_guard lock(FloatConvLock());
    // Made on demand like the YCbCr converters, so a call works even before
    // InitFloatConvertModule.
    if (!gFloatConvGamma[kind])
        gFloatConvGamma[kind] = kind == 0 ? static_cast<TPixelConverter*>(
                                                New<TGammaConverter>(2.2f).Detach())
                                          : New<TGamma24Converter>().Detach();
    return gFloatConvGamma[kind];
}

void InitFloatConvertModule()
{
    // Asking once for each index fills the tables; later calls then only look up.
    for (int32_t i = 0; i < 3; ++i)
        GetYUVConverter(i);
    for (int32_t i = 0; i < 2; ++i)
        GetGammaConverter(i);
}

void FinishFloatConvertModule()
{
    std::lock_guard lock(FloatConvLock());
    // The slots become null again, so pointers handed out earlier must no longer be used, and a
    // later request would make a new object.
    for (auto*& c : gFloatConvYUV)
        FreeAndNil(c);
    for (auto*& c : gFloatConvGamma)
        FreeAndNil(c);
}

}  // namespace kov::SysFloatConvert
