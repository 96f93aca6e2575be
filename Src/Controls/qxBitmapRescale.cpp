// qxBitmapRescale - rescaled copies of images.
#include "qxBitmapRescale.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Turns a factor into a pixel size and hands it to RescaleImageBitmap, which clamps the size,
// picks a mip level and stretches it into a new bitmap. A factor of 0 thus still ends as a 1 x 1
// picture. Nil comes back for a nil image or a failed stretch.
TRef<TImage> RescaleImage(TImage* image, double factor, bool replace)
{
    if (!image)
        return {};
    if (replace && std::fabs(factor - 1) <= 0.0001)
        return TRef<TImage>::Share(image);
    // A factor that is no number or not positive leaves the smallest picture, never a crash.
    if (!std::isfinite(factor) || factor < 0)
        factor = 0;
    // The cap is applied while the value is still a double, since converting an oversized product
    // to int32_t would be undefined. Halves round to even under the default mode: 5 pixels at 0.5
    // give 2.
    const double w = std::min(double(kMaxRescaleSide), std::nearbyint(image->Params.Width * factor));
    const double h = std::min(double(kMaxRescaleSide), std::nearbyint(image->Params.Height * factor));
    return RescaleImageBitmap(image, int32_t(w), int32_t(h), replace);
}

TRef<TImage> RescaleImageBitmap(TImage* image, int32_t width, int32_t height, bool replace)
{
    if (!image)
        return {};
    width = std::clamp(width, 1, kMaxRescaleSide);
    height = std::clamp(height, 1, kMaxRescaleSide);
    if (replace && width == image->Params.Width && height == image->Params.Height)
        return TRef<TImage>::Share(image);
    TBitmapStore* store = image->Store();
    const int32_t level =
        CalcMipLevel({image->Params.Width, image->Params.Height}, width, height);
    const bool alpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
    // Source and result share one format, with an alpha channel only when the image has one.
    TPixelFormat* format = alpha ? A8R8G8B8 : R8G8B8;
    TBitmap* source = store->GetMipBitmap(level, format, BitmapClassOf<TSysBitmap>());
    TRef<TSysBitmap> result = CreateSysBitmap(width, height, format);
    if (!StretchBitmapBilinear(result.Get(), source))
        return {};
    return ImageFromBitmap(result.Get(), true, image->Params.FileName);
}

}  // namespace kov
