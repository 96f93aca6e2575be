// winImageUtils - the opaque 24-bit thumbnail DIB of the image panels.
#include "winImageUtils.h"
#include "SysBilinearDrawer.h"
#include "SysBitmap.h"
#include "SysFastDIB.h"
#include "SysImageUtils.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include <algorithm>

namespace kov {

namespace {

// The drawer's samples reach this far (16.16); deeper levels serve larger pictures.
constexpr int32_t kThumbDibMaxSide = 32767;

}  // namespace

TRef<TFastDIB> MakeThumbnailDib(const TImage* image, int32_t bw, int32_t bh, TFColor background)
{
    KOV_ASSERT_MSG(bw >= 1 && bh >= 1, "MakeThumbnailDib - box");
    const TSize own = {image->Params.Width, image->Params.Height};
    // The level is settled from the sizes in Params alone, so the store is asked for just one
    // bitmap.
    int32_t level = CalcMipLevel(own, bw, bh);
    // Level n is level 0 halved n times, rounding up.
    int32_t w = own.Width, h = own.Height;
    for (int32_t i = 0; i < level; ++i) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // With a side of 100000 at level 0, two more halvings give 50000, then 25000, and level 2 is
    // used; kMaxMipLevel ends the search.
    while ((w > kThumbDibMaxSide || h > kThumbDibMaxSide) && level < TBitmapStore::kMaxMipLevel) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        ++level;
    }
    // An image without a pixel format counts as opaque.
    const bool alpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
    auto* mip = dynamic_cast<TSysBitmap*>(image->Store()->GetMipBitmap(
        level, alpha ? A8R8G8B8 : R8G8B8, BitmapClassOf<TSysBitmap>()));
    // The cast also turns a null from the store into this empty result.
    if (!mip)
        return {};
    TSize size = FitSize(mip->Width(), mip->Height(), bw, bh);
    // Keeps small pictures from being enlarged: a 100 x 50 mip in a 400 x 400 box stays 100 x 50.
    if (mip->Width() < size.Width && mip->Height() < size.Height)
        size = mip->Size();
    // The short side of a very long, thin picture could otherwise shrink to 0.
    size = {std::max(size.Width, 1), std::max(size.Height, 1)};

    auto dib = New<TFastDIB>();
    dib->SetSize(size.Width, size.Height, 24);
    auto target = DibBitmapOf(dib.Get(), false);
    // Must come before the draw, which lays the picture over it; opaque pictures cover the whole
    // target and need no fill.
    if (alpha)
        target->FillRect({0, 0, size.Width, size.Height}, Color3ToColor32(background, 255));
    auto drawer = New<TBilinearDrawer>(8, 8);
    drawer->SetImage(mip, false);
    // The vectors hold target pixels per mip pixel: an 800 wide mip drawn 400 wide gives 0.5.
    drawer->SetTransform({0, 0, size.Width, size.Height}, MakePointF(0, 0),
                         MakeVec2F(float(size.Width) / float(mip->Width()), 0),
                         MakeVec2F(0, float(size.Height) / float(mip->Height())));
    drawer->Draw(target.Get());
    return dib;
}

}  // namespace kov
