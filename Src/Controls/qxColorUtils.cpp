// qxColorUtils - conversions between 3-byte RGB colours and the hue-based colour models.
#include "qxColorUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace {

struct THueOffsets {
    double R = 0, G = 0, B = 0;
    bool Known = true;  // false for a hue that is not a number
};

// The channel offsets of the six hue sectors for chroma c.
THueOffsets HueSectorOffsets(double h, double c)
{
    double x = 0;
    if (h >= 0) {  // false for a negative hue and for NaN
        const double sector = h / 60;
        const double hh = sector - 2 * std::trunc(sector * 0.5);
        x = (1 - std::fabs(hh - 1)) * c;
    }
    if (h == -1)
        return {};
    if (h < 60)
        return {c, x, 0};
    if (h < 120)
        return {x, c, 0};
    if (h < 180)
        return {0, c, x};
    if (h < 240)
        return {0, x, c};
    if (h < 300)
        return {x, 0, c};
    if (h < 360)
        return {c, 0, x};
    return {0, 0, 0, false};
}

// Rounds to nearest, ties to even (the default rounding mode), limited to 0..255; a negative
// parameter a caller forgot to clamp gives 0 instead of a wrapped byte.
uint8_t ChannelByte(double f)
{
    const double r = std::nearbyint(f * 255);
    if (!(r > 0))
        return 0;
    return r >= 255 ? 255 : uint8_t(r);
}

TFColor OffsetsToColor(const THueOffsets& o, double m)
{
    return MakeColor3(ChannelByte(o.R + m), ChannelByte(o.G + m), ChannelByte(o.B + m));
}

}  // namespace

double RGBToHue(const TFColor& color, double& chroma)
{
    const int mx = std::max({color.r, color.g, color.b});
    const int mn = std::min({color.r, color.g, color.b});
    chroma = (mx - mn) / 255.0;
    if (mx == mn)
        return -1;
    const double r = color.r / 255.0, g = color.g / 255.0, b = color.b / 255.0;
    if (color.r == mx) {
        double x = (g - b) / chroma;
        x -= std::trunc(x / 6) * 6;
        double h = 60 * x;
        if (h < 0)
            h += 360;
        return h;
    }
    if (color.g == mx)
        return 60 * ((b - r) / chroma + 2);
    return 60 * ((r - g) / chroma + 4);
}

void RGBToHSV(const TFColor& color, double& h, double& s, double& v)
{
    double c = 0;
    h = RGBToHue(color, c);
    v = std::max({color.r, color.g, color.b}) / 255.0;
    s = c != 0 ? c / v : 0;
}

void RGBToHSL(const TFColor& color, double& h, double& s, double& l)
{
    double c = 0;
    h = RGBToHue(color, c);
    const int mx = std::max({color.r, color.g, color.b});
    const int mn = std::min({color.r, color.g, color.b});
    l = (mx + mn) / 255.0 * 0.5;
    if (c == 0)
        s = 0;
    else if (l <= 0.5)
        s = c / (2 * l);
    else
        s = c / ((1 - l) * 2);
}

bool HSVToRGB(double h, double s, double v, TFColor& color)
{
    const double c = s * v;
    const double m = v - c;
    if (h >= 360)
        h = 0;
    color = OffsetsToColor(HueSectorOffsets(h, c), m);
    return h != -1;
}

bool HSLToRGB(double h, double s, double l, TFColor& color)
{
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    const double m = l - c / 2;
    if (h >= 360)
        h = 0;
    const THueOffsets o = HueSectorOffsets(h, c);
    KOV_ASSERT_MSG(o.Known, " HSL2RGB Hue is Incorrect ");
    color = OffsetsToColor(o, m);
    return h != -1;
}

}  // namespace kov
