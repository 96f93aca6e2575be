// qxColors - colours in their three forms, their mixing, their texts, and font parameters.
#include "qxColors.h"
#include "qxByteString.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <cmath>
#include <string>

namespace kov {

namespace {

TByteString ColorsText(const std::string& s)
{
    TByteString b;
    b.SetBuffer(s.data(), int32_t(s.size()));
    return b;
}

// The value of one field of a colour text: decimal (blanks and one sign allowed in front), or
// hexadecimal after "#" when hex is allowed. False when the field is no such number.
bool ColorsFieldValue(const TByteString& t, int32_t pos, int32_t len, bool hex, uint32_t& v)
{
    // pos and len are not checked here, so the caller passes a field that lies inside t. On
    // failure v keeps its old value, which is why callers read it only after true.
    const uint8_t* p = t.Data() + pos;
    if (hex && len > 0 && p[0] == '#') {
        // Eight digits fill the 32 bits of x, and a ninth would shift the first one out. A "#"
        // with no digits passes the loop untouched and counts as 0.
        if (len - 1 > 8)
            return false;
        uint32_t x = 0;
        for (int32_t i = 1; i < len; ++i) {
            const uint8_t c = p[i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            x = x << 4 | d;
        }
        v = x;
        return true;
    }
    // INT64_MIN marks a failed parse. It lies outside the range accepted below, so no valid colour
    // value can be mistaken for it.
    constexpr int64_t kInvalid = INT64_MIN;
    const int64_t x = t.ToInt64Def(kInvalid, pos, len);
    // A value the 32 bits of a colour cannot hold is no colour value.
    if (x == kInvalid || x < INT32_MIN || x > int64_t(UINT32_MAX))
        return false;
    // Negative numbers wrap to their 32-bit pattern: "-1" becomes 0xFFFFFFFF.
    v = uint32_t(x);
    return true;
}

}  // namespace

TColor32 PremultiplyColor32(TColor32 c)
{
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    // The product is at most 255 x 254, so it fits easily. The division truncates: 0x80FF0000 has
    // alpha 128, red becomes 255 x 128 / 255 = 128, and the result is 0x80800000.
    const uint32_t r = ((c >> 16) & 0xFF) * a / 255;
    const uint32_t g = ((c >> 8) & 0xFF) * a / 255;
    const uint32_t b = (c & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

TByteString Color32ToHex(TColor32 c)
{
    return ColorsText(fmt::format("{:08X}", c));
}

TFColor AverageColor3(const TFColor& a, const TFColor& b)
{
    return {uint8_t((a.b + b.b) >> 1), uint8_t((a.g + b.g) >> 1), uint8_t((a.r + b.r) >> 1)};
}

TColor32 AverageColor32(TColor32 a, TColor32 b)
{
    uint32_t r = 0;
    // Each byte is taken out before adding, because a sum can reach 510 and would carry into the
    // next channel if the whole words were added.
    for (int shift = 0; shift < 32; shift += 8)
        r |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
    return r;
}

namespace {

// a + (w x (b - a)) div 256 with the quotient rounded toward zero, cut to a byte.
inline uint8_t ColorsBlendByte(int32_t a, int32_t b, int32_t w)
{
    // With w from 0 to 256 the result stays between a and b. Falling values round toward a: a =
    // 20, b = 10, w = 100 gives -1000 / 256 = -3, so 17, where a shift would give 16.
    return uint8_t(a + (w * (b - a)) / 256);
}

}  // namespace

TFColor BlendColor3(const TFColor& a, const TFColor& b, int32_t w)
{
    return {ColorsBlendByte(a.b, b.b, w), ColorsBlendByte(a.g, b.g, w),
            ColorsBlendByte(a.r, b.r, w)};
}

TColor32 BlendColor32(TColor32 a, TColor32 b, int32_t w)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= uint32_t(ColorsBlendByte(int32_t((a >> shift) & 0xFF), int32_t((b >> shift) & 0xFF),
                                      w))
             << shift;
    return r;
}

TFColor InvertColor3(const TFColor& c)
{
    return {uint8_t(~c.b), uint8_t(~c.g), uint8_t(~c.r)};
}

TColor32 InvertColor32(TColor32 c)
{
    return c ^ 0x00FFFFFF;
}

void BlendColor32Over(TColor32& dst, TColor32 src)
{
    const int32_t a = int32_t(src >> 24);
    const int32_t b = int32_t(dst >> 24);
    if (a == 0)
        return;
    // Past this test and the one above, both alphas are at least 1 and the source's is at most
    // 254, so o below is never zero.
    if (a == 255 || b == 0) {
        dst = src;
        return;
    }
    uint32_t out = 0;
    // An opaque pixel stays opaque, so no division by a resulting alpha is needed. Source 255 over
    // 0 at alpha 128 gives 32640 >> 8 = 127.
    if (b == 255) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t s = int32_t((src >> shift) & 0xFF);
            const int32_t d = int32_t((dst >> shift) & 0xFF);
            // An arithmetic shift: rounds toward minus infinity when s < d.
            out |= uint32_t(uint8_t(d + ((a * (s - d)) >> 8))) << shift;
        }
        dst = out | 0xFF000000u;
        return;
    }
    // The combined alpha, with 256 standing for full cover. Two alphas of 254 give 508 - 252 =
    // 256, hence the cut to 255 when it is stored.
    const int32_t o = a + b - ((a * b) >> 8);
    // The reciprocal of o in 16-bit fixed point, so that each channel multiplies instead of
    // dividing. Alphas 128 and 128 give o = 192 and f = 341; source 255 over 0 then gives (255 x
    // 128 x 341) >> 16 = 169.
    const int64_t f = 65536 / o;
    for (int shift = 0; shift < 24; shift += 8) {
        const int64_t s = int64_t((src >> shift) & 0xFF);
        const int64_t d = int64_t((dst >> shift) & 0xFF);
        const int64_t v = (((s - d * b / 256) * a + d * b) * f) >> 16;
        out |= uint32_t(uint8_t(v)) << shift;
    }
    dst = out | uint32_t(o < 255 ? o : 255) << 24;
}

TByteString ColorToText(TColor32 c, int32_t form, bool withAlpha)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF, a = c >> 24;
    std::string s;
    switch (form) {
    case 0:
        s = fmt::format("{}", Color32ToColorRef(c));
        break;
    case 1:
        s = fmt::format("#{:02X}{:02X}{:02X}", r, g, b);
        break;
    case 2:
        s = fmt::format("{},{},{}", r, g, b);
        break;
    default:
        KOV_ASSERT_MSG(false, "ColorToText: unknown form");
    }
    // Alpha 255 can be left out because TextToColor32Def assumes it when the field is absent.
    if (withAlpha && a != 255)
        s += fmt::format(",{}", a);
    return ColorsText(s);
}

TColor32 TextToColor32Def(const TByteString& text, TColor32 def)
{
    const int32_t n = text.Length();
    if (n == 0)
        return def;
    // Field starts and lengths; a sixth field is reason enough to give up.
    int32_t pos[5], len[5];
    int32_t count = 0, start = 0;
    const uint8_t* p = text.Data();
    // The loop runs one step past the text so that the end closes the last field like a comma
    // does. Empty fields count too: "1," has two.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && p[i] != ',')
            continue;
        if (count == 5)
            return def;
        pos[count] = start;
        len[count] = i - start;
        ++count;
        start = i + 1;
    }
    if (count > 4)
        return def;
    uint32_t v;
    // One or two fields are a whole colour and an optional alpha: "255" is opaque red,
    // "#FF0000,128" is 0x80FF0000. A colour field that does not parse leaves rgb at 0, so the
    // answer is black and not def.
    if (count <= 2) {
        uint32_t rgb = 0;
        if (ColorsFieldValue(text, pos[0], len[0], true, v))
            rgb = v;
        TColor32 color;
        if (len[0] > 0 && p[pos[0]] == '#')
            color = rgb & 0x00FFFFFF;  // 0xRRGGBB
        else
            color = ColorRefToColor32(rgb, 0);
        // Both branches above leave the top byte zero, so the alpha can simply be or-ed in. Larger
        // values are held at 255, and so are negative ones, since they wrap to large unsigned
        // numbers.
        uint32_t alpha = 255;
        if (count == 2 && ColorsFieldValue(text, pos[1], len[1], true, v))
            alpha = v < 255 ? v : 255;
        return color | alpha << 24;
    }
    // Three or four decimal fields in the order r, g, b, a. A field that does not parse keeps its
    // start value here. Numbers are cut to their low byte, not clamped: 300 becomes 44.
    uint32_t c[4] = {0, 0, 0, 255};
    for (int32_t i = 0; i < count; ++i)
        if (ColorsFieldValue(text, pos[i], len[i], false, v))
            c[i] = v & 0xFF;
    return RGBAToColor32(c[0], c[1], c[2], c[3]);
}

TColor32 StrToColor32(const UnicodeString& text)
{
    TByteString b;
    b.SetUnicode(text);
    return TextToColor32(b);
}

TFontParams MakeFontParams(const UnicodeString& fontName, float size, uint8_t style,
                           const TFColor& color, const TFColor& color2, uint8_t mode)
{
    TFontParams p;
    p.FontName = fontName;
    p.Size = size;
    p.Style = style;
    p.Colors = MakeFontColors(color, color2, mode);
    return p;
}

bool AssignFontParams(TFontParams& dst, const TFontParams& src, uint32_t mask)
{
    bool changed = false;
    if ((mask & 1) && dst.FontName != src.FontName) {
        dst.FontName = src.FontName;
        changed = true;
    }
    // A NaN never equals anything, itself included.
    if ((mask & 2) && !(dst.Size == src.Size)) {
        dst.Size = src.Size;
        changed = true;
    }
    if ((mask & 4) && dst.Style != src.Style) {
        dst.Style = src.Style;
        changed = true;
    }
    // SameFontColors skips Color2 when the mode is not 0, so a difference in Color2 alone is then
    // neither copied nor reported.
    if ((mask & 8) && !SameFontColors(dst.Colors, src.Colors)) {
        dst.Colors = src.Colors;
        changed = true;
    }
    return changed;
}

bool SameFontFace(const TFontParams& a, const TFontParams& b)
{
    // A NaN size makes this false even when both arguments are the same object.
    return a.FontName == b.FontName && a.Size == b.Size && a.Style == b.Style;
}

bool SameFontColors(const TFontColors& a, const TFontColors& b)
{
    return a.Mode == b.Mode && SameColor3(a.Color, b.Color) &&
           (a.Mode != 0 || SameColor3(a.Color2, b.Color2));
}

}  // namespace kov
