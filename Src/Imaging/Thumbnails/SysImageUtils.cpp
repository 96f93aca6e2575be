// SysImageUtils - thumbnails: fitting sizes, scaled drawing from mip levels, thumbnail images.
#include "SysImageUtils.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The mip level a scaled drawing reads and the source rectangle on it.
int32_t ThumbnailLevel(const TRect& dstRect, const TRect& srcRect, bool useMips)
{
    // For 4000 x 3000 drawn into 400 x 300 the size halves to 2000 x 1500, 1000 x 750 and 500 x
    // 375, where 500 < 800 stops it at level 3. The level is thus still no smaller than the
    // destination, and the stretch only has to shrink it a little.
    int32_t level = 0;
    int32_t w = srcRect.Width(), h = srcRect.Height();
    while (useMips && w >= 2 * dstRect.Width() && h >= 2 * dstRect.Height() &&
           level < TBitmapStore::kMaxMipLevel) {
        w /= 2;
        h /= 2;
        ++level;
    }
    return level;
}

// Level n is level 0 halved n times, rounding up: a rectangle of level 0 covers its edges
// scaled down, rounded outwards.
TRect ThumbnailLevelRect(const TRect& r, int32_t level)
{
    const int64_t scale = int64_t(1) << level;
    // Integer division cuts towards zero, so negative edges need their own form to round outwards.
    // At level 2 a left edge of 5 becomes 1 and -5 becomes -2; a right edge of 10 becomes 3 and -5
    // becomes -1.
    auto down = [&](int64_t v) { return int32_t(v >= 0 ? v / scale : -((-v + scale - 1) / scale)); };
    auto up = [&](int64_t v) { return int32_t(v >= 0 ? (v + scale - 1) / scale : -(-v / scale)); };
    return {down(r.Left), down(r.Top), up(r.Right), up(r.Bottom)};
}

void DrawScaledThumbnailOf(TDirectBitmap* dst, const TImage* image, const TRect& dstRect,
                           const TRect& srcRect, bool useMips, int32_t bits)
{
    KOV_ASSERT_MSG(dst && dst->PixelFormat()->BitsPerPixel == bits,
                   "DrawScaledThumbnail - destination bits per pixel");
    if (dstRect.IsEmpty())
        return;
    const int32_t level = ThumbnailLevel(dstRect, srcRect, useMips);
    // The level is asked for in dst's format because the stretch works on one pixel size for both
    // sides. Naming TSysBitmap as the class is what the cast below relies on.
    TBitmap* mip = image->Store()->GetMipBitmap(level, dst->PixelFormat(),
                                                BitmapClassOf<TSysBitmap>());
    auto* sys = static_cast<TSysBitmap*>(mip);
    TBitmapParams source, dest;
    GetBitmapParamsRect(source, sys, ThumbnailLevelRect(srcRect, level));
    GetDirectBitmapParamsRect(dest, dst, dstRect);
    if (bits == 32)
        StretchBilinear32(dest, source);
    else
        StretchBilinear24(dest, source);
}

}  // namespace

TSize FitSize(int32_t w, int32_t h, int32_t bw, int32_t bh)
{
    const double sx = double(bw) / w, sy = double(bh) / h;
    // The smaller scale wins: 4000 x 3000 into 200 x 200 has scales 0.05 and 0.067, so the width
    // fills the box and the result is 200 x 150.
    if (sy > sx)
        return {bw, std::min(int32_t(std::nearbyint(h * sx)), bh)};
    return {std::min(int32_t(std::nearbyint(w * sy)), bw), bh};
}

bool ImageFitsBox(TSize image, TSize box)
{
    // A picture smaller than the box both ways does not count: 50 x 40 in 100 x 100 is false, 100
    // x 40 is true.
    return image.Width <= box.Width && image.Height <= box.Height &&
           (image.Width == box.Width || image.Height == box.Height);
}

void DrawScaledThumbnail(TDirectBitmap* dst, const TImage* image, const TRect& dstRect,
                         const TRect& srcRect, bool useMips)
{
    DrawScaledThumbnailOf(dst, image, dstRect, srcRect, useMips, 32);
}

void DrawScaledThumbnail24(TDirectBitmap* dst, const TImage* image, const TRect& dstRect,
                           const TRect& srcRect, bool useMips)
{
    DrawScaledThumbnailOf(dst, image, dstRect, srcRect, useMips, 24);
}

TRef<TImage> MakeThumbnailImage(TImage* image, bool consume, int32_t bw, int32_t bh,
                                bool noEnlarge, const UnicodeString& name)
{
    if (!image)
        return {};
    // The caller's reference, when handed over, goes on every way out.
    TRef<TImage> held = consume ? TRef<TImage>::Adopt(image) : TRef<TImage>();
    // Tested after the adoption above, so a handed-over image is released here too.
    if (bw <= 0 || bh <= 0)
        return {};
    const TSize own = {image->Params.Width, image->Params.Height};
    // The image comes back under its own name; the name argument is used only for a newly drawn
    // one.
    if (ImageFitsBox(own, {bw, bh}))
        return consume ? std::move(held) : image->Clone();
    TSize size = FitSize(own.Width, own.Height, bw, bh);
    // 50 x 40 in a 100 x 100 box fits as 100 x 80; noEnlarge puts it back to 50 x 40, and it is
    // then drawn at that size.
    if (noEnlarge && own.Width < size.Width && own.Height < size.Height)
        size = own;
    // A picture far wider than high (or the reverse) would round a side to nothing.
    size = {std::max(size.Width, 1), std::max(size.Height, 1)};
    // An image without a pixel format is treated as opaque.
    const bool alpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
    auto bitmap = New<TDirectBitmap>(size.Width, size.Height, alpha ? A8R8G8B8 : R8G8B8);
    const TRect dstRect = {0, 0, size.Width, size.Height};
    const TRect srcRect = {0, 0, own.Width, own.Height};
    if (alpha)
        DrawScaledThumbnail(bitmap.Get(), image, dstRect, srcRect, true);
    else
        DrawScaledThumbnail24(bitmap.Get(), image, dstRect, srcRect, true);
    return CreateImageFromBitmap(bitmap.Get(), true, name);
}

}  // namespace kov
