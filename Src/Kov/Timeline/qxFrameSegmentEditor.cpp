// qxFrameSegmentEditor - the video segment strip.
#include "qxFrameSegmentEditor.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "SysBilinearUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

constexpr int32_t kPartW[5] = {12, 8, 8, 9, 9};
constexpr int32_t kPartH[5] = {7, 8, 8, 9, 9};

uint32_t* SegRow(TDirectBitmap* b, int32_t y)
{
    return reinterpret_cast<uint32_t*>(b->Row(y));
}

// i of 0 gives a, i of n gives b, and the integer division cuts towards zero: from 252 to 238 at 3
// of 6 is 252 - 7 = 245. An n of 0 or less gives a instead of dividing by zero. Callers keep i
// within 0..n, as beyond it the result could leave the range of uint8_t and wrap.
uint8_t SegLerp8(int32_t a, int32_t b, int32_t i, int32_t n)
{
    return uint8_t(n <= 0 ? a : a + (b - a) * i / n);
}

TColor32 SegLerpColor(TColor32 a, TColor32 b, int32_t i, int32_t n)
{
    return RGBAToColor32(SegLerp8((a >> 16) & 255, (b >> 16) & 255, i, n),
                         SegLerp8((a >> 8) & 255, (b >> 8) & 255, i, n), SegLerp8(a & 255, b & 255, i, n),
                         255);
}

TColor32 SegOpaque(uint32_t r, uint32_t g, uint32_t b)
{
    return RGBAToColor32(r, g, b, 255);
}

// src over dst, straight alpha.
void SegBlendPixel(uint32_t& dst, uint32_t src)
{
    const uint32_t a = src >> 24;
    if (a == 0)
        return;
    if (a == 255) {
        dst = src;
        return;
    }
    uint32_t out = 0xFF000000u & (std::max(dst >> 24, a) << 24);
    for (int32_t sh = 0; sh < 24; sh += 8) {
        // Signed, since s - d is negative when src is darker. With d 100, s 200 and a 128 the
        // channel becomes 100 + 12800 / 255 = 150.
        const int32_t d = int32_t((dst >> sh) & 255), s = int32_t((src >> sh) & 255);
        out |= uint32_t(d + (s - d) * int32_t(a) / 255) << sh;
    }
    dst = out;
}

// Draws image with its top left at (x, y), clipped to dest.
void SegBlendAt(TDirectBitmap* dest, const TDirectBitmap* image, int32_t x, int32_t y)
{
    for (int32_t j = 0; j < image->Height(); ++j) {
        const int32_t dy = y + j;
        if (dy < 0 || dy >= dest->Height())
            continue;
        const uint32_t* src = reinterpret_cast<const uint32_t*>(image->Row(j));
        uint32_t* dst = SegRow(dest, dy);
        for (int32_t i = 0; i < image->Width(); ++i) {
            const int32_t dx = x + i;
            if (dx >= 0 && dx < dest->Width())
                SegBlendPixel(dst[dx], src[i]);
        }
    }
}

// The bilinear stretch of image into r, blended over dest.
void SegStretchBlend(TDirectBitmap* dest, const TDirectBitmap* image, const TRect& r)
{
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    if (w <= 0 || h <= 0 || image->Width() <= 0 || image->Height() <= 0)
        return;
    // Stretched into a bitmap of its own first, so that the part's transparent pixels are blended
    // over dest and not written into it.
    auto tmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    if (!StretchBitmapBilinear(tmp.Get(), image))
        return;
    SegBlendAt(dest, tmp.Get(), r.Left, r.Top);
}

}  // namespace

TRef<TDirectBitmap> MakeSegmentPart(int32_t part)
{
    KOV_ASSERT(part >= 0 && part < 5);
    const int32_t w = kPartW[part], h = kPartH[part];
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = SegRow(b.Get(), y);
        for (int32_t x = 0; x < w; ++x) {
            TColor32 c = 0;
            switch (part) {
            case spMarker: {
                // A triangle pointing down: row y spans inset .. w - inset.
                const double inset = y * (w / 2.0) / h;
                // Tested at the pixel's centre. At 12 x 7, row 0 keeps all 12 pixels; row 6 has
                // inset 5.14 and keeps x 5 and 6, whose centres are 5.5 and 6.5.
                const double cx = x + 0.5;
                if (cx < inset || cx > w - inset)
                    break;
                const bool edge = cx < inset + 1.2 || cx > w - inset - 1.2 || y == 0;
                c = edge ? SegOpaque(191, 82, 3)
                         : SegLerpColor(SegOpaque(252, 244, 236), SegOpaque(238, 103, 4), y, h - 1);
                break;
            }
            case spStartHandle:
            case spEndHandle: {
                // The lower right half (start) or its mirror (end), upright edge outside.
                const int32_t u = part == spStartHandle ? x : w - 1 - x;
                // u mirrors x for the end handle, so one test shapes both. At width 8, row 0 keeps
                // only u 7 and row 7 all eight.
                if (u < w - 1 - y)
                    break;
                c = u == w - 1 - y ? SegOpaque(97, 103, 104)
                                   : SegLerpColor(SegOpaque(119, 138, 171), SegOpaque(29, 51, 88), y, h - 1);
                break;
            }
            case spTrack:
                c = y == h - 1 ? SegOpaque(174, 174, 174)
                               : SegLerpColor(SegOpaque(128, 128, 128), SegOpaque(185, 185, 185), y, h - 2);
                break;
            case spSegment:
                // At height 9: a border row, a white row, five gradient rows (y - 2 runs 0..4, as
                // h - 5 is 4), a border row and, at the bottom, the same grey as the track's last
                // row.
                if (y == 0)
                    c = SegOpaque(117, 140, 150);
                else if (y == 1)
                    c = SegOpaque(255, 255, 255);
                else if (y < h - 2)
                    c = SegLerpColor(SegOpaque(160, 176, 199), SegOpaque(90, 119, 159), y - 2, h - 5);
                else if (y == h - 2)
                    c = SegOpaque(114, 138, 149);
                else
                    c = SegOpaque(174, 174, 174);
                break;
            }
            row[x] = c;
        }
    }
    return b;
}

TRef<TDirectBitmap> MakeScaledSegmentPart(int32_t part, double sx, double sy, bool dark,
                                          const TColor32* ramp)
{
    TRef<TDirectBitmap> b = MakeSegmentPart(part);
    // Remapped before scaling, while visible pixels are still opaque; the transparent ones are
    // left alone.
    if (dark && ramp && (part == spStartHandle || part == spEndHandle)) {
        for (int32_t y = 0; y < b->Height(); ++y) {
            uint32_t* row = SegRow(b.Get(), y);
            for (int32_t x = 0; x < b->Width(); ++x)
                if (row[x] >> 24)
                    row[x] = RampRemapColor(row[x], ramp);
        }
    }
    // At least one pixel, however small the scale. Ties go to the even number: at 1.5 the 12 x 7
    // marker becomes 18 x 10, as 10.5 rounds to 10.
    const int32_t w = std::max(1, int32_t(std::nearbyint(b->Width() * sx)));
    const int32_t h = std::max(1, int32_t(std::nearbyint(b->Height() * sy)));
    if (w == b->Width() && h == b->Height())
        return b;
    auto scaled = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    StretchBitmapBilinear(scaled.Get(), b.Get());
    return scaled;
}

TFrameSegmentEditor::TFrameSegmentEditor(TDrawFrame* frame, int32_t w, int32_t h)
    : TFrameControl(frame)
{
    TControlStyles* st = GetStyles();
    const double sx = st ? st->ScaleX : 1.0, sy = st ? st->ScaleY : 1.0;
    const bool dark = st && st->IsDark();
    // The parts come before SetSize because the geometry is measured from their scaled sizes.
    // Scale and theme are read once, here.
    for (int32_t k = 0; k < 5; ++k)
        FParts[k] = MakeScaledSegmentPart(k, sx, sy, dark, st ? st->Store->Ramp : nullptr);
    if (st)
        BackColor = st->DefFone;
    SetSize(w, h);
}

void TFrameSegmentEditor::Dispose()
{
    for (TRef<TDirectBitmap>& p : FParts)
        p.Reset();
    FBuffer.Reset();
    TFrameControl::Dispose();
}

// The usable span lies between the two handle widths, so that the handles fit at both ends. At
// width 216 with 8-pixel handles and Max 10000, 5000 maps to 8 + 200 * 0.5 = 108. A Max of 0 puts
// every value at the left end, and the clamp keeps the conversion to int within range.
int32_t TFrameSegmentEditor::ValueToX(int32_t v) const
{
    const int32_t w1 = FParts[1]->Width(), w2 = FParts[2]->Width();
    const double q = Max != 0 ? double(v) / Max : 0.0;
    const double x = std::nearbyint(w1 + (Width() - w1 - w2) * q);
    return std::max(0, int32_t(std::clamp(x, -2e9, 2e9)));
}

// Inverse of ValueToX: in its example pixel 108 gives 5000 again, but one pixel stands for 50 ms,
// so values between pixels are not recovered. A pixel right of the span gives more than Max; the
// setters cut that back.
int32_t TFrameSegmentEditor::XToValue(int32_t x) const
{
    const int32_t w1 = FParts[1]->Width(), w2 = FParts[2]->Width();
    const int32_t span = Width() - w1 - w2;
    const double q = span != 0 ? double(x - w1) / span : 0.0;
    const double v = std::nearbyint(Max * q);
    return std::max(0, int32_t(std::clamp(v, -2e9, 2e9)));
}

// Three bands from the top: marker, then track and segment, then handles; at scale 1 these are
// rows 0..6, 7..15 and 16..23. The start handle ends at its value's pixel and the end handle
// begins at its own, so the two stand side by side even when Start equals End.
TRect TFrameSegmentEditor::PartRect(int32_t part) const
{
    const int32_t h0 = FParts[0]->Height(), h3 = FParts[3]->Height();
    switch (part) {
    case spMarker: {
        const int32_t w0 = FParts[0]->Width();
        const int32_t x = ValueToX(Position) - w0 / 2;
        return {x, 0, x + w0, h0};
    }
    case spStartHandle: {
        const int32_t x = ValueToX(Start);
        return {x - FParts[1]->Width(), h0 + h3, x, h0 + h3 + FParts[1]->Height()};
    }
    case spEndHandle: {
        const int32_t x = ValueToX(End);
        return {x, h0 + h3, x + FParts[2]->Width(), h0 + h3 + FParts[2]->Height()};
    }
    case spTrack:
        return {FParts[1]->Width(), h0, Width() - FParts[2]->Width(), h0 + h3};
    case spSegment:
        return {ValueToX(Start), h0, ValueToX(End), h0 + h3};
    default:
        return kEmptyRect;
    }
}

// Only marks the buffer stale; however many setters run, the drawing is done once, by the next
// Render.
void TFrameSegmentEditor::Redraw()
{
    NeedsRender = true;
    Invalidate();
}

void TFrameSegmentEditor::SetRange(int32_t start, int32_t end, int32_t max)
{
    Max = max;
    Start = std::max(0, start);
    End = std::max(end, Start);
    Redraw();
}

void TFrameSegmentEditor::SetStart(int32_t value)
{
    // End stops it: 6000 with End 5000 gives 5000. max(0, Max) keeps the bounds of clamp in order
    // when Max is negative.
    Start = std::min(std::clamp(value, 0, std::max(0, Max)), End);
    Redraw();
}

void TFrameSegmentEditor::SetEnd(int32_t value)
{
    End = std::max(std::clamp(value, 0, std::max(0, Max)), Start);
    Redraw();
}

void TFrameSegmentEditor::SetPosition(int32_t value)
{
    Position = std::clamp(value, 0, std::max(0, Max));
    Redraw();
}

void TFrameSegmentEditor::SetBackColor(TColor32 color)
{
    BackColor = color;
    Redraw();
}

void TFrameSegmentEditor::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    Redraw();
}

void TFrameSegmentEditor::Render()
{
    // A resize is noticed here by comparing sizes, so nothing has to set NeedsRender for it.
    const bool sized = FBuffer && FBuffer->Width() == Width() && FBuffer->Height() == Height();
    if (!NeedsRender && sized)
        return;
    NeedsRender = false;
    if (!sized) {
        FBuffer.Reset();
        if (Width() <= 0 || Height() <= 0)
            return;
        FBuffer = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(Width(), Height(), A8R8G8B8));
    }
    for (int32_t y = 0; y < FBuffer->Height(); ++y)
        std::fill_n(SegRow(FBuffer.Get(), y), FBuffer->Width(), BackColor);
    SegStretchBlend(FBuffer.Get(), FParts[spTrack].Get(), PartRect(spTrack));
    if (!IsEnabled())
        return;
    SegStretchBlend(FBuffer.Get(), FParts[spSegment].Get(), PartRect(spSegment));
    for (int32_t k : {spMarker, spStartHandle, spEndHandle}) {
        const TRect r = PartRect(k);
        SegBlendAt(FBuffer.Get(), FParts[k].Get(), r.Left, r.Top);
    }
}

void TFrameSegmentEditor::Paint(TDrawSurfaceEx* surface)
{
    Render();
    if (!FBuffer)
        return;
    TRef<TImage> image = ImageFromBitmap(FBuffer.Get(), false, u"SegmentEditor");
    if (image)
        surface->DrawImageAt(image.Get(), kNoClipRect, 0, 0);
}

void TFrameSegmentEditor::EndDrag()
{
    if (DragPart == spNone)
        return;
    // Cleared before the callback, so that an EndDrag reached from it finds no drag and does not
    // report again.
    DragPart = spNone;
    if (OnDragEnd)
        OnDragEnd(this);
}

void TFrameSegmentEditor::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (!IsEnabled())
        return;
    const int32_t x = mouse.Pos.X;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        // A drag whose release never arrived is closed before a new one opens.
        EndDrag();
        for (int32_t k : {spMarker, spStartHandle, spEndHandle, spSegment}) {
            const TRect r = PartRect(k);
            if (PointInRect(r, x, mouse.Pos.Y)) {
                DragPart = k;
                break;
            }
        }
        // Taken once per press, so that the length cannot drift as the bar is pushed against an
        // end.
        if (DragPart == spSegment)
            RangeLength = End - Start;
        if (DragPart != spNone) {
            GrabX = x - PartRect(DragPart).Left;
            if (OnMouseDown)
                OnMouseDown(mouse);
        }
        return;
    }
    if (mouse.Kind == fkUp) {
        EndDrag();
        return;
    }
    if (mouse.Kind != fkMove)
        return;
    if (mouse.Button == fbLeft) {
        EndDrag();
        return;
    }
    // Each part keeps the point where it was grabbed under the pointer: the marker's value
    // lies at its middle, the start handle's at its right edge.
    switch (DragPart) {
    case spMarker:
        // x - GrabX is the marker's left edge, and half its width leads to its value. At width 216
        // and Max 10000 the marker for 5000 starts at 102; grabbed at 105 and moved to 125 it
        // gives pixel 128, that is 6000.
        SetPosition(XToValue(x - GrabX + FParts[spMarker]->Width() / 2));
        break;
    case spStartHandle:
        SetStart(XToValue(x - GrabX + FParts[spStartHandle]->Width()));
        // Read back after the limits are applied, so the marker follows the handle and not the
        // pointer.
        SetPosition(Start);
        break;
    case spEndHandle:
        SetEnd(XToValue(x - GrabX));
        SetPosition(End);
        break;
    case spSegment: {
        const int32_t s = std::clamp(XToValue(x - GrabX), 0, std::max(0, Max));
        // Keeps the length: with a length of 4000, Max 10000 and s 8000, End becomes 10000 and
        // Start 6000. The fields are set directly because SetStart and SetEnd would each be held
        // back by the other's old value.
        End = std::min(s + RangeLength, Max);
        Start = End - RangeLength;
        SetPosition(Start);
        break;
    }
    default:
        return;
    }
    Redraw();
    if (OnChange)
        OnChange(this);
}

}  // namespace kov
