// SysFilmStripFrame - the film-strip borders drawn over video previews.
#include "SysFilmStripFrame.h"
#include "MediaBackEnd.h"
#include "SysVideoPreviewLoader.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include <cmath>
#include <mutex>

namespace kov {

namespace {

TSysBitmap* gFilmStripPicture = nullptr;
std::once_flag* gFilmStripOnce = nullptr;

// Rounding to the nearest whole number, halves to even.
int32_t FilmStripRound(double v)
{
    return int32_t(std::nearbyint(v));
}

// The strip picture: dark film base with a column of rounded sprocket holes in each half.
TSysBitmap* MakeFilmStripPicture()
{
    TRef<TSysBitmap> b = CreateDirectSysBitmap(kFilmStripWidth, kFilmStripHeight, A8R8G8B8);
    constexpr TColor32 kBase = 0xFF141414, kHole = 0xFFEBEBEB, kHoleEdge = 0xFF8C8C8C;
    b->FillRect(TRect{0, 0, kFilmStripWidth, kFilmStripHeight}, kBase);
    constexpr int32_t kHalf = kFilmStripWidth / 2, kHoleW = 12, kHoleH = 9, kStep = 17;
    for (int32_t half = 0; half < 2; ++half) {
        const int32_t left = half * kHalf + (kHalf - kHoleW) / 2;
        for (int32_t top = 4; top + kHoleH <= kFilmStripHeight; top += kStep) {
            b->FillRect(TRect{left, top, left + kHoleW, top + kHoleH}, kHole);
            // Soften the corners, as punched holes are rounded.
            for (const TPoint p : {TPoint{left, top}, TPoint{left + kHoleW - 1, top},
                                   TPoint{left, top + kHoleH - 1},
                                   TPoint{left + kHoleW - 1, top + kHoleH - 1}})
                b->FillRect(TRect{p.X, p.Y, p.X + 1, p.Y + 1}, kHoleEdge);
        }
    }
    return b.Detach();
}

}  // namespace

TSysBitmap* FilmStripPicture()
{
    if (!gFilmStripOnce)
        return nullptr;  // the module has not started
    std::call_once(*gFilmStripOnce, [] {
        // Kept for the run: neither the view nor its pixels count as the program's objects.
        gFilmStripPicture = MakeFilmStripPicture();
        ExcludeFromLeakReport(static_cast<TSysDirectWrapper*>(gFilmStripPicture)->Bitmap());
        ExcludeFromLeakReport(gFilmStripPicture);
    });
    return gFilmStripPicture;
}

TRef<TSysBitmap> AddFilmStrip(TBitmap* b, bool owned)
{
    KOV_ASSERT(b);
    TRef<TDirectBitmap> d;
    if (owned && InheritsFrom(b->BitmapClass(), BitmapClassOf<TDirectBitmap>()) &&
        b->PixelFormat() == A8R8G8B8) {
        d = TRef<TDirectBitmap>::Share(static_cast<TDirectBitmap*>(b));
    } else {
        d = New<TDirectBitmap>(b->Width(), b->Height(), A8R8G8B8);
        d->CopyFrom(b);
    }
    TRef<TSysBitmap> r = New<TSysDirectWrapper>(d.Get(), true);
    TSysBitmap* strip = FilmStripPicture();
    if (!strip)
        return r;
    const int32_t w = r->Width(), h = r->Height();
    // Wide pictures get a larger strip with its top and bottom cut away, so that the holes
    // keep a size that suits the picture's width.
    const bool wide = double(w) / h > 16.0 / 9.0;
    const double k = wide ? 1.4 : 1.0, c = wide ? 1.0 / 7.0 : 0.0;
    const int32_t sh = FilmStripRound(h * k);
    const int32_t sw = FilmStripRound(sh * double(kFilmStripWidth) / kFilmStripHeight);
    const int32_t half = (sw - 2) / 2;
    if (half < 2)
        return r;  // too small a picture for borders
    TRef<TSysBitmap> scaled = CreateDirectSysBitmap(sw, sh, A8R8G8B8);
    StretchNearest32(strip, scaled.Get());
    const int32_t off = FilmStripRound(sh * c);
    const int32_t vh = sh - 2 * off;
    r->CopyRect(TRect{0, 0, half - 1, vh}, scaled.Get(), TPoint{1, off}, 0);
    r->CopyRect(TRect{w - half, 0, w, vh}, scaled.Get(), TPoint{half, off}, 0);
    return r;
}

void InitFilmStripModule()
{
    gFilmStripOnce = new std::once_flag;
    MediaBackEnd().FilmStrip = &AddFilmStrip;
}

void FinishFilmStripModule()
{
    if (MediaBackEnd().FilmStrip == &AddFilmStrip)
        MediaBackEnd().FilmStrip = nullptr;
    Free(gFilmStripPicture);
    gFilmStripPicture = nullptr;
    delete gFilmStripOnce;
    gFilmStripOnce = nullptr;
}

}  // namespace kov
