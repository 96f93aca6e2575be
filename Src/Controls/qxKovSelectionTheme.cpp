// qxKovSelectionTheme - the themed look of list items.
#include "qxKovSelectionTheme.h"
#include "qxImageCache.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxNinePatchUtils.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

// Renders selection frames and thumbnail shadows from small pictures that are computed pixel by
// pixel and stretched as nine-patches. A frame paint goes from state and tint to KovFrameImage,
// which recolours the state's picture when needed and remembers its last result. Shadows have no
// tint and are looked up by size in a cache. Both sets of resources are made on first use, hang on
// file-level pointers and stay until FinishKovSelectionThemeModule.
TRect ThumbnailShadowMargins{6, 4, 6, 10};
TRect SelectionFrameMargins{0, 0, 0, 0};

namespace {

constexpr int32_t kShadowWidth = 139, kShadowHeight = 125, kShadowMargin = 30;
constexpr double kShadowAlpha = 110;

// Base is drawn at the first cache miss, not together with the cache. BaseMade records this, so
// asking for the cache alone draws nothing.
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

// The base picture: black whose opacity falls off smoothly over a band just inside the picture's
// edge, wider below (the light comes from above); the thumbnail covers the rest. The band fits
// the thumbnail shadow margins, so the shadow shows around the thumbnail, not under it.
TRef<TSysBitmap> DrawShadowBase()
{
    TRef<TSysBitmap> bmp = CreateSysBitmap(kShadowWidth, kShadowHeight, A8R8G8B8);
    // Between these lines the shadow has its full opacity of 110; outside them it fades over 9
    // pixels. In the middle rows, x = 4 gives cx 4.5, dx 4.5, d 0.5 and f 0.25, so an opacity of
    // 28.
    const double l = 9, r = kShadowWidth - 9, t = 7, b = kShadowHeight - 13;
    for (int32_t y = 0; y < kShadowHeight; ++y) {
        TFColorA* row = bmp->Row32(y);
        for (int32_t x = 0; x < kShadowWidth; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double dx = cx < l ? l - cx : (cx > r ? cx - r : 0);
            const double dy = cy < t ? t - cy : (cy > b ? cy - b : 0);
            // The distance is measured diagonally at the corners, which rounds them. Without the
            // cap at 1 the square below would rise again beyond the band.
            const double d = std::min(1.0, std::hypot(dx, dy) / 9);
            const double f = (1 - d) * (1 - d);
            row[x] = TFColorA{0, 0, 0, uint8_t(std::lround(kShadowAlpha * f))};
        }
    }
    return bmp;
}

constexpr int32_t kFrameWidth = 7, kFrameHeight = 256, kFrameMargin = 3, kFrameStates = 6;

struct TFrameResources {
    // One picture per state, recoloured in place. The last record has no recipe, so its Bitmap
    // stays empty and KovFrameImage returns nothing for that state.
    TNinePatch Records[kFrameStates];
    // The tint each record carries now. KovFrameImage stores opaque values only, so the initial 0
    // matches none of them and the first use recolours the record.
    TColor32 Tints[kFrameStates] = {};
    TRef<TImage> Cached;  // the last frame image handed out
    UnicodeString CachedName;
    int32_t Retints = 0;
};
TFrameResources* gFrames = nullptr;

// The two frame pictures as their opacity per pixel (the colour comes from the tint): A is a
// thin, light rim; B a strong rim over a fill that fades from top to bottom.
uint8_t FrameAlphaA(int32_t x, int32_t y)
{
    const int32_t edge = std::min({x, y, kFrameWidth - 1 - x, kFrameHeight - 1 - y});
    return edge == 0 ? 70 : 0;
}

uint8_t FrameAlphaB(int32_t x, int32_t y)
{
    const int32_t edge = std::min({x, y, kFrameWidth - 1 - x, kFrameHeight - 1 - y});
    if (edge <= 1)
        return 255;
    // Integer steps from 110 at y = 2 down to 61 at y = 253; the two outermost rows belong to the
    // rim.
    return uint8_t(110 - y * 50 / kFrameHeight);
}

TRef<TSysBitmap> FramePicture(uint8_t (*alpha)(int32_t, int32_t), int32_t factor,
                              uint8_t (*other)(int32_t, int32_t), int32_t otherFactor)
{
    TRef<TSysBitmap> bmp = CreateSysBitmap(kFrameWidth, kFrameHeight, A8R8G8B8);
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        TFColorA* row = bmp->Row32(y);
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            // Factors count in 256ths: a rim of 255 at factor 200 becomes 199, and factor 256
            // changes nothing.
            int32_t a = alpha(x, y) * factor / 256;
            // The stronger opacity wins instead of the sum, so the result still fits into a byte.
            if (other)
                a = std::max(a, other(x, y) * otherFactor / 256);
            row[x] = TFColorA{0, 0, 0, uint8_t(a)};
        }
    }
    return bmp;
}

TFrameResources& Frames()
{
    if (gFrames)
        return *gFrames;
    gFrames = new TFrameResources;
    struct TRecipe {
        uint8_t (*Alpha)(int32_t, int32_t);
        int32_t Factor;
        uint8_t (*Other)(int32_t, int32_t);
        int32_t OtherFactor;
    };
    // The array index is the state number, so the order must agree with FrameState, where focus
    // adds 1 and selection adds 2.
    const TRecipe recipes[kFrameStates - 1] = {
        {&FrameAlphaA, 256, nullptr, 0},          // 0: neither selected nor focused
        {&FrameAlphaB, 200, nullptr, 0},          // 1: the focused item
        {&FrameAlphaB, 256, nullptr, 0},          // 2: selected
        {&FrameAlphaB, 100, nullptr, 0},          // 3: selected and focused
        {&FrameAlphaA, 256, &FrameAlphaB, 100},   // 4: marked
    };
    for (int32_t i = 0; i < kFrameStates - 1; ++i) {
        const TRecipe& r = recipes[i];
        TRef<TSysBitmap> bmp = FramePicture(r.Alpha, r.Factor, r.Other, r.OtherFactor);
        // The 3-pixel margins enclose the rim, at most 2 pixels thick, so it keeps its thickness
        // while the middle is stretched.
        NinePatchLoad(gFrames->Records[i], bmp.Get(), kFrameMargin, kFrameMargin, kFrameMargin,
                      kFrameMargin);
    }
    return *gFrames;
}

// Gives every pixel of the record the tint's colour, keeping its opacity.
void Retint(TNinePatch& record, TColor32 tint)
{
    TSysBitmap* bmp = record.Bitmap.Get();
    const TFColorA c = Color32ToColorA(tint);
    for (int32_t y = 0; y < bmp->Height(); ++y) {
        TFColorA* row = bmp->Row32(y);
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            row[x].r = c.r;
            row[x].g = c.g;
            row[x].b = c.b;
        }
    }
}

}  // namespace

TRef<TImage> KovFrameImage(int32_t state, TColor32 tint, int32_t w, int32_t h)
{
    if (w < 1 || h < 1 || state < 0 || state >= kFrameStates)
        return nullptr;
    TFrameResources& f = Frames();
    TNinePatch& record = f.Records[state];
    if (!record.Bitmap)
        return nullptr;
    // Everything that decides the pixels goes into the name; a new influence on the picture must
    // be added here, or a stale image would be returned.
    const std::string key = std::to_string(tint) + "," + std::to_string(w) + "," +
                            std::to_string(h) + "," + std::to_string(state);
    const UnicodeString name(key.begin(), key.end());
    // Items of the same tint, size and state painted one after another share this image.
    // Alternating between two states renders anew each time, since a single image is remembered.
    if (f.Cached && f.CachedName == name)
        return f.Cached;
    tint |= 0xFF000000u;  // the pictures carry the opacity
    // Recolouring walks over all pixels of the shared record, so it is skipped while the state
    // keeps its tint.
    if (f.Tints[state] != tint) {
        Retint(record, tint);
        f.Tints[state] = tint;
        ++f.Retints;
    }
    TRef<TSysBitmap> bmp = CreateSysBitmap(w, h, A8R8G8B8);
    NinePatchDraw(bmp.Get(), {0, 0, w, h}, record);
    f.Cached = ImageFromBitmap(bmp.Get(), true, name);
    f.CachedName = name;
    return f.Cached;
}

int32_t KovFrameRetintCount()
{
    return gFrames ? gFrames->Retints : 0;
}

TKovSelection::TKovSelection(TDrawFrame* frame) : TVirtualSelection(frame) {}

void TKovSelection::Dispose()
{
    Image.Reset();
    TVirtualSelection::Dispose();
}

int32_t TKovSelection::FrameState() const
{
    // Gives 0 to 3; the higher states are reached only by calling KovFrameImage directly.
    return (IsFocusedInOwner() ? 1 : 0) + (Selected ? 2 : 0);
}

TColor32 TKovSelection::FrameTint()
{
    TControlStyles* styles = GetStyles();
    if (!styles)
        return 0;
    return ActiveLook ? BlendColor32(styles->SelFone, styles->DkShadow3D, 64) : styles->Shadow3D;
}

void TKovSelection::Paint(TDrawSurfaceEx* surface)
{
    if (!IsVisibleInOwner())
        return;
    const TRect& m = SelectionFrameMargins;
    const int32_t w = Width() - m.Left - m.Right, h = Height() - m.Top - m.Bottom;
    // Asking at every paint picks up changes of focus, selection, colours and size without
    // separate bookkeeping. A control too small for its margins gets an empty image and draws
    // nothing.
    Image = KovFrameImage(FrameState(), FrameTint(), w, h);
    if (Image)
        surface->DrawImageAt(Image.Get(), {0, 0, Width(), Height()}, m.Left, m.Top);
}

int32_t TKovSelection::HitTest(int32_t, int32_t)
{
    return 0;  // clicks reach the item under the frame
}

TVirtualSelection* CreateKovSelection(TDrawFrame* frame, TPoint position, TSize size)
{
    auto* f = HandToParent(new TKovSelection(frame), u"");
    f->SetBoundsRect({position.X, position.Y, position.X + size.Width, position.Y + size.Height});
    return f;
}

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
    // Done for the first size only; later sizes stretch the same base picture.
    if (!s.BaseMade) {
        TRef<TSysBitmap> base = DrawShadowBase();
        NinePatchLoad(s.Base, base.Get(), kShadowMargin, kShadowMargin, kShadowMargin,
                      kShadowMargin);
        s.BaseMade = true;
    }
    TRef<TSysBitmap> bmp = CreateSysBitmap(w, h, A8R8G8B8);
    NinePatchDraw(bmp.Get(), {0, 0, w, h}, s.Base);
    TRef<TImage> image = ImageFromBitmap(bmp.Get(), true, name);
    // Stored under the name the lookup above uses, so the next request for this size finds it.
    PutImage(s.Cache.Get(), name, image.Get());
    return image;
}

bool GetShadowWithMargins(TShadowHolder& holder, const TRect& rect, const TRect& margins)
{
    // With the thumbnail margins 6, 4, 6, 10, a 100 x 80 rectangle at (20, 30) needs a 112 x 94
    // shadow drawn at (14, 26).
    const int32_t w = margins.Left + margins.Right + rect.Width();
    const int32_t h = margins.Top + margins.Bottom + rect.Height();
    if (w < 0 && h < 0) {
        const bool had = bool(holder.Image);
        holder.Image.Reset();
        return had;
    }
    bool changed = false;
    // The size is compared with the image itself, so an item that only moves keeps its image and
    // gets a new offset.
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
    // The nine-patches are freed before the structures that hold them; deleting the structures
    // also drops the cached images they refer to. Resetting each pointer makes a second call do
    // nothing.
    if (gFrames) {
        for (TNinePatch& r : gFrames->Records)
            NinePatchFree(r);
        delete gFrames;
        gFrames = nullptr;
    }
    if (!gShadow)
        return;
    NinePatchFree(gShadow->Base);
    delete gShadow;
    gShadow = nullptr;
}

}  // namespace kov
