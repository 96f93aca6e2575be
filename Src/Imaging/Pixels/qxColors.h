// qxColors - colours in their three forms, their mixing, their texts, and font parameters.
//
// A colour travels as the 3-byte TFColor (blue, green, red in memory), as a Color32 value
// (A8R8G8B8: alpha in the top byte, blue in the lowest; a TFColorA read as a little-endian
// 32-bit value) or as a COLORREF (red in the lowest byte). Settings, projects and styles store
// colours as texts: "r,g,b", "#RRGGBB", a decimal COLORREF, each optionally followed by
// ",alpha". The parsers never fail: a text they do not know gives the default. Pure functions
// on values; any thread.
#pragma once
#include "SysDefs.h"
#include "qxByteString.h"
#include <cstdint>

namespace kov {

struct TFColor {
    uint8_t b = 0, g = 0, r = 0;
};
struct TFColorA {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};
static_assert(sizeof(TFColor) == 3 && sizeof(TFColorA) == 4);

using TColor32 = uint32_t;   // A shl 24 or R shl 16 or G shl 8 or B
using TColorRef = uint32_t;  // B shl 16 or G shl 8 or R

struct TFontColors {
    TFColor Color;
    TFColor Color2;
    uint8_t Mode = 0;
};
static_assert(sizeof(TFontColors) == 7);

struct TFontParams {
    UnicodeString FontName;
    float Size = 0;
    uint8_t Style = 0;  // style bits
    TFontColors Colors;
};

// Conversions and constructors.
inline TFColor MakeColor3(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r}; }
inline TColor32 RGBAToColor32(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
inline TColor32 Color3ToColor32(const TFColor& c, uint8_t a)
{
    return RGBAToColor32(c.r, c.g, c.b, a);
}
inline TFColor Color32ToColor3(TColor32 c)
{
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}
inline TColor32 Color32ToRGB(TColor32 c) { return c & 0x00FFFFFF; }
inline TColor32 SetColor32Alpha(TColor32 c, uint32_t a)
{
    return (a < 255 ? a : 255) << 24 | (c & 0x00FFFFFF);
}
inline TColorRef Color3ToColorRef(const TFColor& c)
{
    return uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
}
inline TColorRef Color32ToColorRef(TColor32 c) { return Color3ToColorRef(Color32ToColor3(c)); }
inline TFColor ColorRefToColor3(TColorRef c)
{
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}
inline TColor32 ColorRefToColor32(TColorRef c, uint8_t a)
{
    return Color3ToColor32(ColorRefToColor3(c), a);
}
inline TColor32 ColorAToColor32(const TFColorA& c)
{
    return RGBAToColor32(c.r, c.g, c.b, c.a);
}
inline TFColorA Color32ToColorA(TColor32 c)
{
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}
// Alpha 255 unchanged, alpha 0 the zero colour, else each colour byte times alpha div 255.
TColor32 PremultiplyColor32(TColor32 c);
// 8 upper-case hexadecimal digits: alpha, red, green, blue ("FF0080C0").
TByteString Color32ToHex(TColor32 c);

// Mixing, per channel, results cut to bytes.
TFColor AverageColor3(const TFColor& a, const TFColor& b);
TColor32 AverageColor32(TColor32 a, TColor32 b);  // alpha too
// a + (w x (b - a)) div 256, the quotient rounded toward zero: w = 0 gives a, w = 256 gives b.
TFColor BlendColor3(const TFColor& a, const TFColor& b, int32_t w);
TColor32 BlendColor32(TColor32 a, TColor32 b, int32_t w);  // alpha too
TFColor InvertColor3(const TFColor& c);
TColor32 InvertColor32(TColor32 c);  // alpha kept
// Composites the straight-alpha colour src over the straight-alpha pixel dst.
void BlendColor32Over(TColor32& dst, TColor32 src);

// Comparison.
inline bool SameColor3(const TFColor& a, const TFColor& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r;
}
// Equal, or (transparentEqual) both fully transparent.
inline bool SameColor32(TColor32 a, TColor32 b, bool transparentEqual)
{
    return a == b || (transparentEqual && (a >> 24) == 0 && (b >> 24) == 0);
}
inline bool SameColorA(const TFColorA& a, const TFColorA& b, bool transparentEqual)
{
    return SameColor32(ColorAToColor32(a), ColorAToColor32(b), transparentEqual);
}

// Colour texts. Form 0: the decimal COLORREF ("255" for red); 1: "#RRGGBB"; 2: "r,g,b".
// withAlpha adds ",alpha" in decimal when the alpha is not 255. Another form is an assertion
// failure (the caller's choice, never data).
TByteString ColorToText(TColor32 c, int32_t form, bool withAlpha);
// Reads any of the forms above; def for a text of no field or more than four.
TColor32 TextToColor32Def(const TByteString& text, TColor32 def);
inline TColor32 TextToColor32(const TByteString& text) { return TextToColor32Def(text, 0); }
TColor32 StrToColor32(const UnicodeString& text);

// Font parameters.
inline TFontColors MakeFontColors(const TFColor& color, const TFColor& color2, uint8_t mode)
{
    return {color, color2, mode};
}
TFontParams MakeFontParams(const UnicodeString& fontName, float size, uint8_t style,
                           const TFColor& color, const TFColor& color2, uint8_t mode);
// Mask bits: 1 FontName, 2 Size, 4 Style, 8 Colors. Copies each selected part of src that
// differs from dst (a NaN size always differs); true when anything was copied.
bool AssignFontParams(TFontParams& dst, const TFontParams& src, uint32_t mask);
bool SameFontFace(const TFontParams& a, const TFontParams& b);  // name (exact), size, style
bool SameFontColors(const TFontColors& a, const TFontColors& b);  // Color2 only in mode 0
inline bool SameFontParams(const TFontParams& a, const TFontParams& b)
{
    return SameFontFace(a, b) && SameFontColors(a.Colors, b.Colors);
}
inline int32_t FontFlagsLow(int32_t flags) { return flags & 15; }
inline uint32_t FontFlagsLow(uint32_t flags) { return flags & 15; }

}  // namespace kov
