// SysFloatConvert - colour conversions in floating point: YCbCr standards and transfer curves.
//
// One colour at a time in single precision (Forward, Backward), with row operations on 3- and
// 4-byte pixels built on them. The shared converters (three YCbCr standards, two gamma curves)
// are made at start-up and handed out by index; callers borrow them and never free them. The
// converters hold no state that changes: any thread may use them at once. The class
// TPixelConverter here is not the pixel-row converter of SysPixelConvert.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>

namespace kov::SysFloatConvert {

// Three values: blue, green, red (bytes 0, 1, 2 of a pixel, divided by 255) for RGB; Y, Cb,
// Cr for YCbCr.
struct TFloatColor {
    float C0 = 0, C1 = 0, C2 = 0;
};

class TPixelConverter : public TRefObject {
public:
    virtual void Forward(TFloatColor& out, const TFloatColor& c) const = 0;
    virtual void Backward(TFloatColor& out, const TFloatColor& c) const = 0;
    // Each value times 255, rounded (halves to even) and clamped to 0..255.
    virtual void FloatToBytes(uint8_t out[3], const TFloatColor& c) const;
    // Each byte divided by 255.
    virtual void BytesToFloat(TFloatColor& out, const uint8_t in[3]) const;
    // Pixels start .. start + count - 1 of the row, in place: read as byte / 255, converted,
    // written with the rounding of FloatToBytes above. The 32-bit forms keep the fourth byte.
    // The pixels must lie inside the row (assertion).
    virtual void BackwardRow24(std::span<uint8_t> row, int32_t start, int32_t count) const;
    virtual void BackwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const;
    virtual void ForwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const;
};

// YCbCr with the coefficients of a video standard; bytes in video range.
class TYUVPixelConverter : public TPixelConverter {
public:
    // Requires kb > 0, kr > 0 and kr + kb < 1 (assertion).
    TYUVPixelConverter(float kb, float kr);
    void Forward(TFloatColor& out, const TFloatColor& c) const override;   // RGB to YCbCr
    void Backward(TFloatColor& out, const TFloatColor& c) const override;  // YCbCr to RGB
    // Video range: Y as 219 Y + 16, Cb and Cr as 224 C + 128, rounded and clamped.
    void FloatToBytes(uint8_t out[3], const TFloatColor& c) const override;
    void BytesToFloat(TFloatColor& out, const uint8_t in[3]) const override;
    // Video-range YCbCr pixels to full-range RGB.
    void BackwardRow24(std::span<uint8_t> row, int32_t start, int32_t count) const override;
    void BackwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const override;
    // Full-range RGB pixels to video-range YCbCr.
    void ForwardRow32(std::span<uint8_t> row, int32_t start, int32_t count) const override;

    float Kr, Kg, Kb, CbScale, CrScale, GFromCr, GFromCb, InvCbScale, InvCrScale;
};

// The sRGB transfer curve: Forward linear to sRGB, Backward sRGB to linear.
class TGamma24Converter : public TPixelConverter {
public:
    void Forward(TFloatColor& out, const TFloatColor& c) const override;
    void Backward(TFloatColor& out, const TFloatColor& c) const override;
};

// A plain power curve: Forward x^(1/Gamma), Backward x^Gamma.
class TGammaConverter : public TPixelConverter {
public:
    explicit TGammaConverter(float gamma);  // gamma > 0 (assertion)
    void Forward(TFloatColor& out, const TFloatColor& c) const override;
    void Backward(TFloatColor& out, const TFloatColor& c) const override;
    float Gamma, InvGamma;
};

// The shared converter of a standard: 0 BT.601, 1 BT.709, 2 BT.2020 (others: assertion).
TYUVPixelConverter* GetYUVConverter(int32_t standard);
// 0: power 2.2, 1: the sRGB curve (others: assertion).
TPixelConverter* GetGammaConverter(int32_t kind);

// Start-up makes the shared converters; the end frees them.
void InitFloatConvertModule();
void FinishFloatConvertModule();

}  // namespace kov::SysFloatConvert
