// qxKovTypes2 - small shared types of the show: transitions, time windows, HSL recolouring.
#include "qxKovTypes2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {

// The comparison is written so that NaN also ends up at 0.001. For example 0.05 becomes 0.001,
// while 0.1 stays as it is.
void TKovEffect::SetSmoothness(double value)
{
    Smoothness = value >= 0.1 ? value : 0.001;
}

void TKovEffect::Dispose()
{
    Source.Reset();
    TRefObject::Dispose();
}

void TKovFilter::Dispose()
{
    Effect.Reset();
    Renderer.Reset();
    TRefObject::Dispose();
}

double GetTimingOutEnd(const TSlideTiming& timing)
{
    return timing.OutStart + timing.OutDuration;
}

double GetTimingInEnd(const TSlideTiming& timing)
{
    return timing.SlideStart + timing.InDuration;
}

namespace {

// Round half to even, as the conversions have always rounded, cut to a byte.
int32_t RoundToByte(double v)
{
    // The negated test also catches NaN, so the cast below gets a value within 0 to 255.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return int32_t(std::nearbyint(v));
}

// h is a hue on a wheel of 255, where a sixth is 42.5. Callers pass a hue of 0..255 shifted by at
// most 85, so one wrap either way is enough. The ramps meet the plateau: at h = 42.5 the factor
// 42.5 * 6 / 255 is 1, which gives m2.
double HSLChannel(double h, double m1, double m2)
{
    if (h > 255)
        h -= 255;
    if (h < 0)
        h += 255;
    if (h < 42.5)
        return m1 + (m2 - m1) * h * 6 / 255;
    if (h < 127.5)
        return m2;
    if (h < 170)
        return m1 + (m2 - m1) * (170 - h) * 6 / 255;
    return m1;
}

}  // namespace

// Red (255, 0, 0) gives hue 0, saturation 255 and lightness 127.5, rounded to 128. Converted back,
// that is (255, 1, 1), so a round trip may change a pixel slightly.
void RGBToHSL255(int32_t& r, int32_t& g, int32_t& b)
{
    const int32_t mx = std::max({r, g, b});
    const int32_t mn = std::min({r, g, b});
    const double l = (mx + mn) * 0.5;
    double h = 0;
    double s = 0;
    if (mx != mn) {
        const double delta = mx - mn;
        // Neither divisor can be 0 here: unequal channels make mx + mn at least 1 and at most 509.
        s = l < 128 ? delta * 255 / (mx + mn) : delta * 255 / (511 - mx - mn);
        if (r == mx)
            h = (g - b) / delta;
        else if (g == mx)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h *= 42.5;
        // Red as the maximum with blue above green gives a negative hue: (255, 0, 255) comes to
        // -42.5 and wraps to 212.5.
        if (h < 0)
            h += 255;
        if (h > 255)
            h -= 255;
    }
    r = int32_t(std::nearbyint(h));
    g = int32_t(std::nearbyint(s));
    b = int32_t(std::nearbyint(l));
}

void HSLToRGB255(int32_t& h, int32_t& s, int32_t& l)
{
    if (s == 0) {
        h = s = l = RoundToByte(l);
        return;
    }
    const double L = l;
    const double S = s;
    // m2 is the higher and m1 the lower channel level on 0..1, and they lie evenly around L / 255.
    // 65025 is 255 * 255.
    const double m2 = L >= 128 ? (L + S - L * S / 255) / 255 : (255 + S) * L / 65025;
    const double m1 = L * 2 / 255 - m2;
    const double H = h;
    const int32_t r = RoundToByte(HSLChannel(H + 85, m1, m2) * 255);
    const int32_t g = RoundToByte(HSLChannel(H, m1, m2) * 255);
    const int32_t b = RoundToByte(HSLChannel(H - 85, m1, m2) * 255);
    // The parameters are inputs and outputs at once, so they are overwritten after all three
    // channels are worked out.
    h = r;
    s = g;
    l = b;
}

void ShiftBitmapHSL(TSysBitmap* bitmap, TRect rect, const TBitmapProgress& progress,
                    int32_t hueDegrees, int32_t saturationPercent, int32_t lightnessPercent)
{
    // Leaving early keeps the pixels exact, since even a zero shift would pass them through the
    // rounding of both conversions.
    if (hueDegrees == 0 && saturationPercent == 0 && lightnessPercent == 0)
        return;
    if (!bitmap || bitmap->PixelFormat() != A8R8G8B8)
        return;
    if (rect.Left < 1)
        rect.Left = 0;
    if (rect.Top < 1)
        rect.Top = 0;
    rect.Right = std::min(rect.Right, bitmap->Width());
    rect.Bottom = std::min(rect.Bottom, bitmap->Height());
    if (rect.IsEmpty())
        return;
    // Shifts of any size wrap (hue) or saturate (the others); 64-bit products keep huge
    // arguments defined.
    const int32_t hueStep = int32_t(int64_t(hueDegrees) * 256 / 360 % 256);
    // Percent becomes steps of 256: 50 gives 128. The hue step above works alike, with 90 degrees
    // giving 64 and 450 also 64.
    const int64_t satStep = int64_t(saturationPercent) * 256 / 100;
    const int64_t lightStep = int64_t(lightnessPercent) * 256 / 100;
    const int32_t rows = rect.Height();
    for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
        TFColorA* px = bitmap->Row32(y);
        for (int32_t x = rect.Left; x < rect.Right; ++x) {
            int32_t h = px[x].r, s = px[x].g, l = px[x].b;
            RGBToHSL255(h, s, l);
            // hueStep lies within -255..255, so a single correction by 256 brings the sum back
            // into a byte.
            h += hueStep;
            if (h < 0)
                h += 256;
            if (h > 255)
                h -= 256;
            s = int32_t(std::clamp<int64_t>(s + satStep, 0, 255));
            l = int32_t(std::clamp<int64_t>(l + lightStep, 0, 255));
            HSLToRGB255(h, s, l);
            px[x].r = uint8_t(h);
            px[x].g = uint8_t(s);
            px[x].b = uint8_t(l);
        }
        // The share reaches 1 after the last row. When progress stops the work, the rows done so
        // far stay recoloured.
        if (progress && !progress(float(y - rect.Top + 1) / float(rows)))
            return;
    }
}

}  // namespace kov
