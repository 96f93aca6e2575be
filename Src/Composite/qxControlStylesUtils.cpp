// qxControlStylesUtils - box generators and shared state views.
#include "qxControlStylesUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qxRasterizerUtils.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

// The 64-bit sum keeps large sizes from overflowing, and GetView's clamping keeps it from being
// negative. Different sizes can share a bucket: 10 x 20 and 20 x 10 both land in 30, so width and
// height must still be compared.
size_t BucketOf(int32_t w, int32_t h)
{
    return size_t((int64_t(w) + h) % 64);
}

}  // namespace

// --- views ---------------------------------------------------------------------------------

void TStageView::Dispose()
{
    FImage.Reset();
    if (Generator && !Generator->RemoveView(this))
        AssertFailed("No View in ImageGenerator", __FILE__, __LINE__);
    Generator = nullptr;
    TRefObject::Dispose();
}

TImage* TStageView::GetImage()
{
    if (!FRendered && Generator) {
        // Set before rendering, so an empty result is remembered and not rendered again. A view
        // that loses its generator keeps an image already made, but can no longer make one.
        FRendered = true;
        FImage = Generator->Render(Width, Height);
    }
    return FImage.Get();
}

// Goes from cheap to costly: the rectangle, then the flag for boxes that fill it, and only then
// the pixel, which may cause the first rendering. A pixel counts as hit from alpha 128 up; without
// an image nothing is hit.
bool TStageView::HitTest(int32_t x, int32_t y)
{
    if (!PointInRect(Rect, x, y))
        return false;
    if (RectHitTest)
        return true;
    TImage* image = GetImage();
    if (!image)
        return false;
    const int32_t px = x - Rect.Left, py = y - Rect.Top;
    const TBitmap* b = image->GetBitmap();
    if (!b || px >= b->Width() || py >= b->Height())
        return false;
    if (b->PixelFormat()->BytesPerPixel != 4)
        return true;  // no alpha: opaque everywhere
    TFColorA c;
    b->GetPixels32({&c, 1}, 0, px, py, 1);
    return c.a > 127;
}

void TStageView::Draw(TDrawSurface* surface, int32_t x, int32_t y, const TRect& source)
{
    TImage* image = GetImage();
    if (!image || !surface)
        return;
    // The source rectangle and the image move by the same offset, so source selects image pixels.
    // With Rect at the origin, x = 50 and a source from 10 to 20, the image starts at 50 and the
    // part from 60 to 70 is shown.
    const TRect clip = OffsetRect(source, x - Rect.Left, y - Rect.Top);
    surface->DrawImageAt(image, clip, x - Rect.Left, y - Rect.Top);
}

// --- generators ----------------------------------------------------------------------------

void TStageGenerator::Dispose()
{
    for (TStageView*& head : FBuckets) {
        for (TStageView* v = head; v;) {
            TStageView* next = v->NextInBucket;
            v->Generator = nullptr;
            v->NextInBucket = nullptr;
            v = next;
        }
        head = nullptr;
    }
    TRefObject::Dispose();
}

// A view is shared while someone holds it; the bucket adds no reference, so the view disappears
// with its last holder. Negative sizes count as 0.
TRef<TStageView> TStageGenerator::GetView(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    TStageView*& head = FBuckets[BucketOf(width, height)];
    for (TStageView* v = head; v; v = v->NextInBucket)
        if (v->Width == width && v->Height == height)
            return TRef<TStageView>::Share(v);
    TRef<TStageView> v = CreateView(width, height);
    v->Generator = this;
    // The size must not change once the view is linked, because RemoveView finds the bucket from
    // it.
    v->Width = width;
    v->Height = height;
    v->NextInBucket = head;
    head = v.Get();
    return v;
}

// Walks the links rather than the views, so removing the head needs no special case.
bool TStageGenerator::RemoveView(TStageView* view)
{
    for (TStageView** link = &FBuckets[BucketOf(view->Width, view->Height)]; *link;
         link = &(*link)->NextInBucket) {
        if (*link == view) {
            *link = view->NextInBucket;
            view->NextInBucket = nullptr;
            return true;
        }
    }
    return false;
}

TRef<TStageView> TStageGenerator::CreateView(int32_t width, int32_t height)
{
    auto v = New<TStageView>();
    v->Rect = {0, 0, width, height};
    return v;
}

TBoxGenerator::TBoxGenerator(float scale, TColor32 fone, TColor32 frameColor, float frameWidth,
                             float round)
    : TStageGenerator(scale), Fone(fone), FrameColor(frameColor), FrameWidth(frameWidth),
      Round(round)
{
}

TRef<TStageView> TBoxGenerator::CreateView(int32_t width, int32_t height)
{
    TRef<TStageView> v = TStageGenerator::CreateView(width, height);
    // A box without rounding fills its rectangle, so hits need no image; rounded corners are
    // decided by alpha.
    v->RectHitTest = Round == 0;
    return v;
}

TRef<TImage> TBoxGenerator::Render(int32_t w, int32_t h)
{
    if ((Fone >> 24) == 0 && (FrameColor >> 24) == 0)
        return {};
    if (w < 1 || h < 1)
        return {};
    TRef<TDirectBitmap> bitmap;
    // Square corners with a whole frame width are filled directly as pixel rectangles; rounding or
    // a width such as 1.5 needs the rasterizer's smooth edges.
    if (Round < 0.00001f && FrameWidth - std::trunc(FrameWidth) < 0.01f) {
        // Whole pixels: width 1 at scale 1.25 gives 1, at 1.75 gives 2.
        const int32_t t = int32_t(std::nearbyint(FrameWidth * Scale));
        // An opaque background needs no alpha channel. Otherwise the format holds colours already
        // multiplied by alpha, so the fill is converted first.
        bitmap = CreateBoxBitmap(w, h, (Fone >> 24) < 255);
        bitmap->FillRect({0, 0, w, h}, bitmap->PixelFormat() == A8r8g8b8
                                           ? PremultiplyColor32(Fone)
                                           : Fone);
        BlendFrameEdges(bitmap.Get(), {0, 0, w, h}, t, t, FrameColor);
    } else {
        auto raster = New<TRasterHelper>();
        bitmap = New<TDirectBitmap>(w, h, A8R8G8B8);
        // Pixels the path does not reach, such as those outside the round corners, must stay
        // transparent for drawing and hit tests.
        bitmap->FillRect({0, 0, w, h}, 0);
        raster->BeginPaint(bitmap.Get());
        raster->Color = Fone;
        // The stroke is centred on the outline, so the outline is inset by half its width. For
        // frame 1.5 at scale 2, e is 1.5: in a 40-pixel box the outline runs from 1.5 to 38.5 and
        // the 3-pixel stroke reaches 0 and 40.
        const float e = FrameWidth * 0.5f * Scale;
        const float x = e, y = e, iw = float(w) - 2 * e, ih = float(h) - 2 * e;
        TPathData path;
        if (Round > 0) {
            // The radius is limited to half the inset height, so a large value gives round ends:
            // 100 at scale 1 with frame 1.2 and height 13 becomes 5.9.
            const float r = std::min(Round * Scale, (float(h) - FrameWidth * Scale) * 0.5f);
            AddPathRoundRectQuad(path, x, y, iw, ih, r);
            raster->DrawPath(path, false);
            if (FrameWidth > 0) {
                raster->Color = FrameColor;
                raster->StrokePath(path, FrameWidth * Scale, true);
            }
        } else {
            AddPathRect(path, x, y, iw, ih);
            raster->DrawPath(path, false);
            if (FrameWidth > 0) {
                TPathData ring;
                AddPathFrame(ring, x, y, iw, ih, e);
                raster->Color = FrameColor;
                raster->DrawPath(ring, false);
            }
        }
        // Must come before the helper is released, which asserts that painting is closed; bitmap
        // keeps its own reference.
        raster->EndPaint();
    }
    return CreateImageFromBitmap(bitmap.Get(), true, u"");
}

// --- pixel routines ------------------------------------------------------------------------

TRef<TDirectBitmap> CreateBoxBitmap(int32_t width, int32_t height, bool withAlpha)
{
    return New<TDirectBitmap>(width, height, withAlpha ? A8r8g8b8 : R8G8B8);
}

// Blends by source times alpha plus destination times the rest. Channel 200 at alpha 128 over 100
// gives 100 + 49 = 149. Dividing the destination by 256 is quick and rounds down, so the sum
// cannot pass 255.
void BlendRect(TDirectBitmap* bitmap, const TRect& rect, TColor32 color)
{
    const uint32_t a = color >> 24;
    if (a == 0)
        return;
    TPixelFormat* f = bitmap->PixelFormat();
    if (a == 255) {
        bitmap->FillRect(rect, color);
        return;
    }
    // Rows are written directly below, so the rectangle is first cut to the bitmap.
    const TRect r = IntersectRects(rect, {0, 0, bitmap->Width(), bitmap->Height()});
    if (r.IsEmpty())
        return;
    const uint32_t c[3] = {(color & 0xFF) * a / 255, ((color >> 8) & 0xFF) * a / 255,
                           ((color >> 16) & 0xFF) * a / 255};
    const uint32_t inv = 255 - a;
    if (f == R8G8B8) {
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            uint8_t* p = bitmap->Row(y) + size_t(r.Left) * 3;
            for (int32_t x = r.Left; x < r.Right; ++x, p += 3)
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((p[k] * inv) / 256 + c[k]);
        }
        return;
    }
    if (f == A8r8g8b8) {
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            uint8_t* p = bitmap->Row(y) + size_t(r.Left) * 4;
            for (int32_t x = r.Left; x < r.Right; ++x, p += 4) {
                // An empty pixel takes the multiplied colour as it is; there is nothing to mix
                // with.
                if (p[3] == 0) {
                    p[0] = uint8_t(c[0]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[2]);
                    p[3] = uint8_t(a);
                    continue;
                }
                p[3] = uint8_t(a + (p[3] * inv) / 256);
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(c[k] + (p[k] * inv) / 256);
            }
        }
        return;
    }
    // Reached only with a partly transparent colour, since the other two cases return earlier.
    AssertFailed("Unsupported format", __FILE__, __LINE__);
}

void BlendFrameEdges(TDirectBitmap* bitmap, const TRect& r, int32_t tx, int32_t ty,
                     TColor32 color)
{
    if (tx <= 0 && ty <= 0)
        return;
    // The sides run between the top and bottom strips, so a translucent colour is not blended
    // twice in the corners. For a 10 x 10 box and thickness 2, the strips cover rows 0-1 and 8-9
    // and the sides rows 2-7.
    BlendRect(bitmap, {r.Left, r.Top, r.Right, r.Top + ty}, color);
    BlendRect(bitmap, {r.Left, r.Top + ty, r.Left + tx, r.Bottom - ty}, color);
    BlendRect(bitmap, {r.Right - tx, r.Top + ty, r.Right, r.Bottom - ty}, color);
    BlendRect(bitmap, {r.Left, r.Bottom - ty, r.Right, r.Bottom}, color);
}

}  // namespace kov
