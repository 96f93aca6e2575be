// qxKovSelectionTheme - the themed look of list items.
#include "qxKovSelectionTheme.h"
#include "qxImageCache.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

TRect ThumbnailShadowMargins{6, 4, 6, 10};

namespace {

constexpr int32_t kShadowWidth = 139, kShadowHeight = 125, kShadowMargin = 30;
constexpr double kShadowAlpha = 110;

struct TShadowResources {
    TRef<TImageCache> Cache;
    TNinePatch Base;
    bool BaseMade = false;
};
TShadowResources* gShadow = nullptr;

TShadowResources& Shadow()
{
    if (!gShadow) {
        gShadow = new TShadowResources;
        gShadow->Cache = New<TImageCache>();
    }
    return *gShadow;
}

// The base picture: black whose opacity falls off smoothly over the margin around an inner
// rectangle, the light coming from above (the inner rectangle sits a little low).
TRef<TSysBitmap> DrawShadowBase()
{
    TRef<TSysBitmap> bmp = CreateSysBitmap(kShadowWidth, kShadowHeight, A8R8G8B8);
    const double l = kShadowMargin, r = kShadowWidth - kShadowMargin;
    const double t = kShadowMargin + 4, b = kShadowHeight - kShadowMargin + 2;
    for (int32_t y = 0; y < kShadowHeight; ++y) {
        TFColorA* row = bmp->Row32(y);
        for (int32_t x = 0; x < kShadowWidth; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double dx = cx < l ? l - cx : (cx > r ? cx - r : 0);
            const double dy = cy < t ? t - cy : (cy > b ? cy - b : 0);
            const double d = std::min(1.0, std::hypot(dx, dy) / (kShadowMargin - 2));
            const double f = (1 - d) * (1 - d);
            row[x] = TFColorA{0, 0, 0, uint8_t(std::lround(kShadowAlpha * f))};
        }
    }
    return bmp;
}

}  // namespace

TImageCache* ShadowCache()
{
    return Shadow().Cache.Get();
}

TRef<TImage> ShadowImage(int32_t w, int32_t h)
{
    if (w < 1 || h < 1)
        return nullptr;
    TShadowResources& s = Shadow();
    const std::string key = std::to_string(w) + "," + std::to_string(h);
    const UnicodeString name(key.begin(), key.end());
    if (TRef<TImage> found = GetImage(s.Cache.Get(), name))
        return found;
    if (!s.BaseMade) {
        TRef<TSysBitmap> base = DrawShadowBase();
        NinePatchLoad(s.Base, base.Get(), kShadowMargin, kShadowMargin, kShadowMargin,
                      kShadowMargin);
        s.BaseMade = true;
    }
    TRef<TSysBitmap> bmp = CreateSysBitmap(w, h, A8R8G8B8);
    NinePatchDraw(bmp.Get(), {0, 0, w, h}, s.Base);
    TRef<TImage> image = ImageFromBitmap(bmp.Get(), true, name);
    PutImage(s.Cache.Get(), name, image.Get());
    return image;
}

bool GetShadowWithMargins(TShadowHolder& holder, const TRect& rect, const TRect& margins)
{
    const int32_t w = margins.Left + margins.Right + rect.Width();
    const int32_t h = margins.Top + margins.Bottom + rect.Height();
    if (w < 0 && h < 0) {
        const bool had = bool(holder.Image);
        holder.Image.Reset();
        return had;
    }
    bool changed = false;
    if (!holder.Image || holder.Image->Params.Width != w || holder.Image->Params.Height != h) {
        holder.Image = ShadowImage(w, h);
        changed = true;
    }
    const TPoint offset{rect.Left - margins.Left, rect.Top - margins.Top};
    if (offset.X != holder.Offset.X || offset.Y != holder.Offset.Y) {
        holder.Offset = offset;
        changed = true;
    }
    return changed;
}

bool GetThumbnailShadow(TShadowHolder& holder, const TRect& rect)
{
    return GetShadowWithMargins(holder, rect, ThumbnailShadowMargins);
}

void FinishKovSelectionThemeModule()
{
    if (!gShadow)
        return;
    NinePatchFree(gShadow->Base);
    delete gShadow;
    gShadow = nullptr;
}

}  // namespace kov
