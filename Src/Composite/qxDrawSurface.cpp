// qxDrawSurface - the generic operations of draw surfaces.
#include "qxDrawSurface.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <cmath>

namespace kov {

namespace {

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Integer division rounds towards zero, so a negative quotient with a remainder goes one
    // lower: -7 / 8 gives 0 here and becomes -1.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(v), computed on single floats shifted into positive range: positions quantise to the
// float's resolution there and stay valid down to -1,000,000.
int32_t FloorShifted(float v)
{
    // Truncation equals floor only for positive numbers, hence the shift; near 1,000,000 a float
    // steps by 1/16.
    const float shifted = v + 1000000.0f;
    return int32_t(std::trunc(shifted)) - 1000000;
}

TColor32 ScaleAlpha(TColor32 c, int32_t k)
{
    // k counts 256ths: alpha 255 with k 128 becomes 127. A negative k counts as 0, since the
    // unsigned product would wrap.
    if (k >= 256)
        return c;
    const uint32_t a = ((c >> 24) * uint32_t(std::max(k, 0))) >> 8;
    return (c & 0x00FFFFFF) | a << 24;
}

}  // namespace

bool TDrawSurface::IsVisible(const TRect&)
{
    return true;
}

void TDrawSurface::TileImage(const TRect& r, TImage* image, TPoint origin)
{
    if (!image || r.IsEmpty())
        return;
    const int64_t w = image->Params.Width, h = image->Params.Height;
    // A zero size would divide by zero below and never advance the loops.
    if (w <= 0 || h <= 0)
        return;
    // Starts at the last grid line at or before the edge: origin 10, height 8 and top 3 give y =
    // 2.
    for (int64_t y = origin.Y + h * FloorDiv(int64_t(r.Top) - origin.Y, h); y < r.Bottom; y += h)
        for (int64_t x = origin.X + w * FloorDiv(int64_t(r.Left) - origin.X, w); x < r.Right;
             x += w)
            DrawImageAt(image, r, int32_t(x), int32_t(y));
}

void TDrawSurface::FillRectF(const TRectF& f, TColor32 color)
{
    struct TSpan {
        int32_t First, Limit, CFirst, CLast;
    };
    auto span = [](float a, float b, TSpan& s) {
        // Limit is exclusive, CFirst and CLast are the end pixels' coverage in 256ths: 1.25 to 3.5
        // gives First 1, Limit 4, CFirst 192, CLast 128.
        s.First = FloorShifted(a);
        const int32_t fb = FloorShifted(b);
        s.Limit = (float(fb) != b) ? fb + 1 : fb;
        if (s.Limit <= s.First)
            return false;
        s.CFirst = 256 - int32_t(std::nearbyint((a - float(s.First)) * 256.0f));
        s.CLast = int32_t(std::nearbyint((b - float(fb)) * 256.0f));
        // An end on a pixel boundary leaves no fraction, so the last pixel is fully covered.
        if (s.CLast == 0)
            s.CLast = 256;
        return true;
    };
    TSpan v, hz;
    if (!span(f.Top, f.Bottom, v) || !span(f.Left, f.Right, hz))
        return;
    // Columns: one, or left, middle and right.
    auto band = [&](int32_t top, int32_t bottom, int32_t coverage) {
        if (bottom <= top || coverage <= 0)
            return;
        if (hz.Limit - hz.First == 1) {
            // Both edges cut the same pixel: 1.25 to 1.75 gives 192 - (256 - 192) = 128, half
            // covered.
            const int32_t k = hz.CLast - (256 - hz.CFirst);
            if (k > 0)
                FillRect({hz.First, top, hz.Limit, bottom},
                         ScaleAlpha(ScaleAlpha(color, k), coverage));
            return;
        }
        int32_t left = hz.First, right = hz.Limit;
        if (hz.CFirst < 256) {
            FillRect({left, top, left + 1, bottom},
                     ScaleAlpha(ScaleAlpha(color, hz.CFirst), coverage));
            ++left;
        }
        if (hz.CLast < 256) {
            FillRect({right - 1, top, right, bottom},
                     ScaleAlpha(ScaleAlpha(color, hz.CLast), coverage));
            --right;
        }
        if (right > left)
            FillRect({left, top, right, bottom}, ScaleAlpha(color, coverage));
    };
    if (v.Limit - v.First == 1) {
        band(v.First, v.Limit, v.CLast + v.CFirst - 256);
        return;
    }
    // Partial rows are peeled off first, so the bands never overlap and no pixel is blended twice.
    int32_t top = v.First, bottom = v.Limit;
    if (v.CFirst < 256) {
        band(top, top + 1, v.CFirst);
        ++top;
    }
    if (v.CLast < 256) {
        band(bottom - 1, bottom, v.CLast);
        --bottom;
    }
    // Does nothing when the partial rows used up the whole height.
    band(top, bottom, 256);
}

}  // namespace kov
