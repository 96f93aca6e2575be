// SysDevDrawer - the image-draw record and the CPU device drawer.
#include "SysDevDrawer.h"
#include "SysBilinearUtils.h"
#include "SysPixelFormat.h"
#include "SysBitmap.h"
#include "qxBitmap.h"
#include "qxDrawFrames.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// A placement is kept as a position, two axes and the class of transform they form, and images and
// colours are blended by it into a 24-bit bitmap on the CPU. The record functions set or move a
// placement; DrawImage turns it into a whole-pixel rectangle, clips it, reads the source row by
// row and mixes it in. A scaled image leaves its resized copy in the record, so a later draw at
// the same size skips the resampling. SetBounds has to supply a bitmap first: without one,
// FillRect and DrawImage return at once.
constexpr float kAxisEpsilon = 0.000001f;

// The clamp comes before the cast because converting a double outside the int32 range is undefined
// behaviour; a huge coordinate ends at the limit instead.
int32_t FloorToInt(double v)
{
    return int32_t(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

int32_t CeilToInt(double v)
{
    return int32_t(std::clamp(std::ceil(v), -2147483648.0, 2147483647.0));
}

int32_t RoundToInt(double v)
{
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// p + w (s - p) div 256, the quotient truncated toward zero.
inline uint8_t Mix(uint8_t p, uint8_t s, int32_t w)
{
    // The difference is signed, so one formula darkens and lightens: p 100, s 200, w 128 gives 100
    // + 12800 / 256 = 150, and p 200, s 100 gives 150 too.
    return uint8_t(int32_t(p) + (w * (int32_t(s) - int32_t(p))) / 256);
}

}  // namespace

void InitImageDrawParams(TImageDrawParams& p)
{
    p = TImageDrawParams{};
}

void FreeImageDrawParams(TImageDrawParams& p)
{
    p.Cached.Reset();
}

void TranslateDrawParams(TImageDrawParams& p, float dx, float dy)
{
    // A move leaves Kind and Cached alone, as neither depends on the position.
    p.Position.X += dx;
    p.Position.Y += dy;
}

void InitDrawTransform(TImageDrawParams& p, TPointF axisX, TPointF axisY)
{
    p.AxisX = axisX;
    p.AxisY = axisY;
    // Later code branches on Kind instead of looking at the axes again, so axes are to be changed
    // through here. The mirror {-1, 0}, {0, 1} is diagonal but not the identity and gets 1; the
    // quarter turn {0, 1}, {-1, 0} gets 2.
    const bool diagonal = std::fabs(axisX.Y) < kAxisEpsilon && std::fabs(axisY.X) < kAxisEpsilon;
    if (diagonal && std::fabs(axisX.X - 1) < kAxisEpsilon && std::fabs(axisY.Y - 1) < kAxisEpsilon)
        p.Kind = 0;
    else
        p.Kind = diagonal ? 1 : 2;
}

void ResetDrawTransform(TImageDrawParams& p)
{
    p.AxisX = {1, 0};
    p.AxisY = {0, 1};
    p.Kind = 0;
}

TRect DrawParamsBounds(const TImageDrawParams& p, int32_t w, int32_t h)
{
    const double x = p.Position.X, y = p.Position.Y;
    double l, t, r, b;
    switch (p.Kind) {
    case 0:
        l = x, t = y, r = x + w, b = y + h;
        break;
    case 1: {
        // A negative scale puts the far edge before the position, hence the min and max: x 10.5, w
        // 20 and scale -1 span -9.5 to 10.5, returned as -10 and 11.
        const double x1 = x + double(w) * p.AxisX.X, y1 = y + double(h) * p.AxisY.Y;
        l = std::min(x, x1), r = std::max(x, x1), t = std::min(y, y1), b = std::max(y, y1);
        break;
    }
    default: {
        const double xs[4] = {x, x + w * p.AxisX.X, x + h * p.AxisY.X,
                              x + w * p.AxisX.X + h * p.AxisY.X};
        const double ys[4] = {y, y + w * p.AxisX.Y, y + h * p.AxisY.Y,
                              y + w * p.AxisX.Y + h * p.AxisY.Y};
        l = *std::min_element(xs, xs + 4), r = *std::max_element(xs, xs + 4);
        t = *std::min_element(ys, ys + 4), b = *std::max_element(ys, ys + 4);
        break;
    }
    }
    return {FloorToInt(l), FloorToInt(t), CeilToInt(r), CeilToInt(b)};
}

TPixelFormat* WithAlphaFormat(TPixelFormat* f)
{
    if (f == R8G8B8)
        return A8R8G8B8;
    if (f == B8G8R8)
        return A8B8G8R8;
    AssertFailed("Usupported Pixel Format", __FILE__, __LINE__);
}

// --- TSysDevDrawer -------------------------------------------------------------------------

void TSysDevDrawer::Dispose()
{
    FBitmap.Reset();
    TDevDrawer::Dispose();
}

void TSysDevDrawer::SetBounds(uintptr_t window, const TRect& r)
{
    // An unchanged rectangle keeps the bitmap and what is painted in it. A mere move fails this
    // test and gets a new bitmap.
    if (Origin.X == r.Left && Origin.Y == r.Top && Size.Width == r.Width() &&
        Size.Height == r.Height()) {
        Window = window;
        return;
    }
    TDevDrawer::SetBounds(window, r);
    // Dropped before the size test, so a rectangle without area leaves no bitmap behind.
    FBitmap.Reset();
    if (r.Width() >= 1 && r.Height() >= 1) {
        FBitmap = CreateBuffer(r.Width(), r.Height());
        KOV_ASSERT(FBitmap && (FBitmap->PixelFormat() == R8G8B8 ||
                               FBitmap->PixelFormat() == B8G8R8));
    }
}

void TSysDevDrawer::FillRect(const TRect& r, TColor32 color)
{
    if (!FBitmap)
        return;
    const uint32_t alpha = color >> 24;
    if (alpha == 0)
        return;
    // Full alpha does not go through Mix, which divides by 256: 0 towards 255 at weight 255 would
    // end at 254.
    if (alpha == 255) {
        FBitmap->FillRect(r, color);
        return;
    }
    // The loop below writes through raw row pointers, so the rectangle must lie inside the bitmap.
    const TRect c = IntersectRects(r, {0, 0, FBitmap->Width(), FBitmap->Height()});
    if (c.IsEmpty())
        return;
    // Channels in memory order: blue, green, red for "R8G8B8", reversed for "B8G8R8" (which
    // used to be left unblended).
    uint8_t ch[3] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    if (FBitmap->PixelFormat() == B8G8R8)
        std::swap(ch[0], ch[2]);
    const int32_t a = int32_t(alpha);
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        uint8_t* p = FBitmap->Row(y) + size_t(c.Left) * 3;
        for (int32_t x = c.Left; x < c.Right; ++x, p += 3) {
            p[0] = Mix(p[0], ch[0], a);
            p[1] = Mix(p[1], ch[1], a);
            p[2] = Mix(p[2], ch[2], a);
        }
    }
}

void TSysDevDrawer::DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params)
{
    if (!image || !FBitmap)
        return;
    int32_t x = RoundToInt(params.Position.X), y = RoundToInt(params.Position.Y);
    int32_t w = image->Params.Width, h = image->Params.Height;
    if (params.Kind != 0) {
        w = RoundToInt(double(w) * params.AxisX.X);
        h = RoundToInt(double(h) * params.AxisY.Y);
    }
    if (w == 0 || h == 0)
        return;
    // A negative scale extends left of the position: x 100 and w -40 become x 60 and w 40, the
    // positive size that clipping and the scaled copy need.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    TRect target = IntersectRects({x, y, x + w, y + h}, clip);
    target = IntersectRects(target, UpdateRect);
    target = IntersectRects(target, {0, 0, FBitmap->Width(), FBitmap->Height()});
    if (target.IsEmpty())
        return;
    const bool hasAlpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
    // Level 0 as R8G8B8, or A8R8G8B8 for an image with alpha.
    const TBitmap* source = GetImageSysBitmap(image, hasAlpha, false, false);
    if (!source)
        return;
    if (params.Kind != 0) {
        // The copy is reused while image and rounded size match, so a new position or opacity
        // costs no resampling. An object of another type in Cached fails the cast and is replaced.
        auto* tag = dynamic_cast<TSysImageTag*>(params.Cached.Get());
        if (!tag || tag->Source != image || !tag->Scaled || tag->Scaled->Width() != w ||
            tag->Scaled->Height() != h) {
            auto t = New<TSysImageTag>();
            t->Source = image;
            t->Scaled = New<TDirectBitmap>(w, h, source->PixelFormat());
            StretchBitmapBilinear(t->Scaled.Get(), source);
            // The record's reference keeps the copy alive once t goes out of scope; tag and source
            // are plain pointers.
            params.Cached = t;
            tag = t.Get();
        }
        source = tag->Scaled.Get();
    }
    const bool swapped = FBitmap->PixelFormat() == B8G8R8;
    // Opacity becomes a weight out of 256: 0.5 gives 128, and 1 gives 256, which is tested for
    // below as full.
    const int32_t d = RoundToInt(double(params.Opacity) * 256.0);
    // Offset of the first visible source pixel: an image at x -5 cut at column 0 is read from its
    // column 5.
    const int32_t sx = target.Left - x, sy = target.Top - y;
    const int32_t n = target.Width();
    const bool source32 = source->PixelFormat()->BytesPerPixel == 4;
    std::vector<TFColorA> row(static_cast<size_t>(n));
    std::vector<TFColor> row24(source32 ? 0 : static_cast<size_t>(n));
    for (int32_t ty = target.Top; ty < target.Bottom; ++ty) {
        if (source32) {
            source->GetPixels32(row, 0, sx, sy + (ty - target.Top), n);
        } else {
            source->GetPixels24(row24, 0, sx, sy + (ty - target.Top), n);
            for (int32_t i = 0; i < n; ++i)
                row[size_t(i)] = {row24[size_t(i)].b, row24[size_t(i)].g, row24[size_t(i)].r, 255};
        }
        uint8_t* p = FBitmap->Row(ty) + size_t(target.Left) * 3;
        for (int32_t i = 0; i < n; ++i, p += 3) {
            const TFColorA& s = row[size_t(i)];
            // Arranged in the byte order of the bitmap, so the mixing below needs no format test.
            const uint8_t c0 = swapped ? s.r : s.b, c1 = s.g, c2 = swapped ? s.b : s.r;
            int32_t k = d;
            // Pixel alpha is scaled by the opacity: alpha 128 at weight 128 gives 64. Without
            // alpha the opacity alone is the weight, and 256 then overwrites the pixel.
            if (hasAlpha)
                k = d >= 256 ? s.a : (int32_t(s.a) * d) / 256;
            if (k <= 0)
                continue;
            if (k >= 256) {
                p[0] = c0, p[1] = c1, p[2] = c2;
                continue;
            }
            p[0] = Mix(p[0], c0, k);
            p[1] = Mix(p[1], c1, k);
            p[2] = Mix(p[2], c2, k);
        }
    }
}

}  // namespace kov
