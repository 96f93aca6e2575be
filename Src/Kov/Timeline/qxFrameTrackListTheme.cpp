/*
 * Paints the body of a timeline item from a nine-patch shape whose alpha gives the form and whose
 * colour is replaced by the caller's. DrawItem asks PrepareParts for a left, middle and right
 * image built at the item's height, and TParts::Draw sets the two ends and tiles the middle
 * between them. One set is cached for selected and one for unselected items, so a change of width
 * reuses it while a new height or colour rebuilds it.
 */
#include "qxFrameTrackListTheme.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxImage.h"

namespace kov {

namespace {

constexpr int32_t kShapeSide = 64;

// A w x h piece of source starting at column x, as an image of its own.
TRef<TImage> CutPiece(TSysBitmap* source, int32_t x, int32_t w)
{
    // A shape no wider than its margins has no middle; the empty reference makes Draw skip that
    // piece.
    if (w <= 0)
        return {};
    auto piece = New<TDirectBitmap>(w, source->Height(), A8R8G8B8);
    for (int32_t y = 0; y < source->Height(); ++y)
        std::copy_n(source->ScanLine(y) + size_t(x) * 4, size_t(w) * 4, piece->Row(y));
    return CreateImageFromBitmap(piece.Get(), true, u"");
}

}  // namespace

void TParts::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

void TParts::Clear()
{
    Left.Reset();
    Middle.Reset();
    Right.Reset();
}

void TParts::Draw(TDrawSurface* surface, int32_t x, int32_t y, int32_t w, const TRect& clip) const
{
    const TRect c = IntersectRects({x, y, x + w, y + Height}, clip);
    if (c.IsEmpty())
        return;
    if (Left)
        surface->DrawImageAt(Left.Get(), c, x, y);
    // The tiling origin stays at the item's own left margin, not at the clipped strip, so the
    // pattern doesn't shift when only part is repainted. With x 100, w 50 and margins of 3, the
    // strip is 103..147 and the right end starts at 147.
    const TRect strip =
        IntersectRects({x + Margins.Left, y, x + w - Margins.Right, y + Height}, clip);
    if (!strip.IsEmpty() && Middle)
        surface->TileImage(strip, Middle.Get(), {x + Margins.Left, y});
    if (Right)
        surface->DrawImageAt(Right.Get(), c, x + w - Margins.Right, y);
}

TTrackTheme::TTrackTheme(TImage* image, const TRect& margins) : Margins(margins)
{
    if (image)
        NinePatchLoad(Shape, image->GetBitmap(), margins.Left, margins.Top, margins.Right,
                      margins.Bottom);
}

void TTrackTheme::Dispose()
{
    Parts[0].Reset();
    Parts[1].Reset();
    NinePatchFree(Shape);
    TRefObject::Dispose();
}

// Returns true when the cached set changed, including when a height of zero or less drops it.
bool TTrackTheme::PrepareParts(TRef<TParts>& parts, TColor32 color, int32_t height)
{
    if (height <= 0) {
        const bool had = bool(parts);
        parts.Reset();
        return had;
    }
    if (parts && parts->Height == height && parts->Color == color)
        return false;
    // A set that someone else still references is replaced, not cleared, so the other holder keeps
    // its images.
    if (!parts || parts->RefCount() > 1)
        parts = New<TParts>();
    else
        parts->Clear();
    const int32_t w = Shape.Bitmap ? Shape.Bitmap->Width() : 0;
    if (w > 0) {
        auto bmp = CreateDirectSysBitmap(w, height, A8R8G8B8);
        NinePatchDraw(bmp.Get(), {0, 0, w, height}, Shape);
        const uint8_t ca = uint8_t(color >> 24);
        const uint8_t cr = uint8_t(color >> 16), cg = uint8_t(color >> 8), cb = uint8_t(color);
        for (int32_t y = 0; y < height; ++y) {
            TFColorA* row = bmp->Row32(y);
            for (int32_t x = 0; x < w; ++x) {
                row[x].r = cr;
                row[x].g = cg;
                row[x].b = cb;
                // Opaque colours skip the scaling because dividing by 256 would turn 255 into 254.
                // With a colour alpha of 128, a shape alpha of 255 becomes 127.
                if (ca != 255)
                    row[x].a = uint8_t(int32_t(row[x].a) * ca / 256);
            }
        }
        parts->Left = CutPiece(bmp.Get(), 0, std::min(Margins.Left, w));
        parts->Middle = CutPiece(bmp.Get(), Margins.Left, w - Margins.Left - Margins.Right);
        parts->Right = CutPiece(bmp.Get(), std::max(0, w - Margins.Right),
                                std::min(Margins.Right, w));
    }
    parts->Margins = Margins;
    parts->Height = height;
    parts->Color = color;
    ++BuildCount;
    return true;
}

// Returns the area inside the margins even when nothing is painted. A fully transparent colour or
// an item outside paintRect builds no parts.
TRect TTrackTheme::DrawItem(TDrawSurface* surface, bool selected, TColor32 color,
                            const TRect& itemRect, const TRect& paintRect,
                            const TRect& visibleRect)
{
    TRect content{itemRect.Left + Margins.Left, itemRect.Top, itemRect.Right - Margins.Right,
                  itemRect.Bottom};
    TRef<TParts>& parts = Parts[selected ? 1 : 0];
    if ((color >> 24) != 0 && !IntersectRects(itemRect, paintRect).IsEmpty()) {
        PrepareParts(parts, color, itemRect.Height());
        const TRect clip = IntersectRects(paintRect, visibleRect);
        if (!clip.IsEmpty() && parts)
            parts->Draw(surface, itemRect.Left, itemRect.Top, itemRect.Width(), clip);
    }
    content.Top += Margins.Top;
    content.Bottom -= Margins.Bottom;
    return content;
}

TRef<TImage> CreateTrackItemShape()
{
    auto bmp = New<TDirectBitmap>(kShapeSide, kShapeSide, A8R8G8B8);
    const int32_t last = kShapeSide - 1;
    for (int32_t y = 0; y < kShapeSide; ++y) {
        auto* row = reinterpret_cast<TFColorA*>(bmp->Row(y));
        for (int32_t x = 0; x < kShapeSide; ++x) {
            const int32_t ex = std::min(x, last - x), ey = std::min(y, last - y);
            uint8_t a;
            if (ex == 0 && ey == 0)
                a = 0;  // the corner itself: the round shows through
            else if ((ex == 0 && ey == 1) || (ex == 1 && ey == 0))
                a = 128;
            else if (ex == 0 || ey == 0)
                a = 255;
            else if (ex == 1 || ey == 1)
                a = 64;
            else  // the fill darkens towards the bottom
                a = uint8_t(90 + (134 - 90) * (y - 2) / (kShapeSide - 5));
            row[x] = {0, 0, 0, a};
        }
    }
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

TRef<TTrackTheme> CreateDefaultTrackTheme()
{
    TRef<TImage> shape = CreateTrackItemShape();
    return New<TTrackTheme>(shape.Get(), TRect{3, 3, 3, 3});
}

}  // namespace kov
