// qxTextProducer2 - the text producer.
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxRasterizerUtils.h"
#include "SysPixelFormat.h"
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {

// Paints a vector text into a 32-bit canvas and hands it back either as one image or as a separate
// small image per inked glyph. Both ways go through Render, which asks the text for its extent,
// checks the size, clears a canvas, places each line by Alignment and sends glyph outlines through
// FillPath. The Scale, Offset and InkBounds members carry state from Render to FillPath, so they
// have to be set before a path is filled. FillBackground blends the backdrop afterwards, over the
// finished canvas or over each glyph copy. A vector text must be set first, since Render asserts
// on it.
const UnicodeString DefaultText = u"Text";
// The values are positional: they follow the field order of TTextParams, so moving a field there
// shifts these without a compile error in some cases.
const TTextParams DefaultTextParams = {u"Arial", 0, 1, 0, 0xFFFFFFFF, 1.0, 1.0, 0, 0};
const TFontParams DefaultFontParams = MakeFontParams(
    u"Arial", 72.0f, 0, MakeColor3(0, 0, 0), MakeColor3(255, 255, 255), 1);

namespace {

// Inside out on purpose: every side starts at the far extreme, so the first Widen replaces all
// four by min and max, and an untouched rectangle still tests as empty.
constexpr TRect kNoInk{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

bool RectIsEmpty(const TRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// The sum is formed in 64 bits and then clamped, so 2147483647 + 10 stays 2147483647 instead of
// overflowing.
int32_t AddSaturated(int32_t a, int32_t b)
{
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// The value is already whole after floor; LayoutRound is used for its saturating conversion to
// int32_t.
int32_t FloorToPixel(double v)
{
    return LayoutRound(std::floor(v));
}

// Grows outward to whole pixels: a first point at x = 10.3 gives Left 10 and Right 11.
void Widen(TRect& r, float x, float y)
{
    r.Left = std::min(r.Left, FloorToPixel(x));
    r.Top = std::min(r.Top, FloorToPixel(y));
    r.Right = std::max(r.Right, LayoutCeil(x));
    r.Bottom = std::max(r.Bottom, LayoutCeil(y));
}

TRef<TImage> ImageOfBitmap(TDirectBitmap* bitmap, const UnicodeString& name)
{
    return CreateImageFromBitmap(bitmap, true, name);
}

// Ends the painting session however the render leaves.
class TPaintScope {
public:
    TPaintScope(TRasterHelper* raster, TDirectBitmap* canvas) : FRaster(raster)
    {
        raster->BeginPaint(canvas);
    }
    // Render declares the scope after its canvas, so EndPaint runs while the canvas is still
    // alive, and before RenderBitmap touches the pixels.
    ~TPaintScope() { FRaster->EndPaint(); }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;

private:
    TRasterHelper* FRaster;
};

void AddBarPath(TPathData& path, float left, float top, float right, float bottom)
{
    // Dropping the old points lets Render reuse one path object for both bars and for all lines.
    path.Count = 0;
    AddPathPoint(path, left, top, pkMoveTo);
    AddPathPoint(path, right, top, pkLineTo);
    AddPathPoint(path, right, bottom, pkLineTo);
    AddPathPoint(path, left, bottom, pkLineTo);
}

}  // namespace

bool TextImageSizeAllowed(double width, double height)
{
    // Takes doubles so that Render can test sizes beyond int32_t before converting them. NaN fails
    // the first comparison and is refused too.
    return width >= 1 && height >= 1 && width <= kMaxTextImageSide &&
           height <= kMaxTextImageSide && width * height <= double(kMaxBitmapPixels) &&
           width * 4 <= double(kMaxBitmapRowBytes);
}

// TTxtBmpItem

TTxtBmpItem::TTxtBmpItem(TDirectBitmap* bitmap)
{
    Bitmap = bitmap;
    if (bitmap)
        Image = ImageOfBitmap(bitmap, UnicodeString());
}

void TTxtBmpItem::Dispose()
{
    // Bitmap only borrows from Image, so neither may be used once the image is released.
    Image.Reset();
    Bitmap = nullptr;
    TRefObject::Dispose();
}

TRect TTxtBmpItem::GetRect() const
{
    if (!Image)
        return kNoInk;
    return {Pos.X, Pos.Y, Pos.X + Image->Params.Width, Pos.Y + Image->Params.Height};
}

// TTxtBmpList

void TTxtBmpList::Add(TRef<TTxtBmpItem> item)
{
    // List.size() is capacity and FCount the real count: the 17th item grows the list from 16 to
    // 32 slots, of which 15 stay null. Loop to Count(), not to List.size().
    if (List.empty())
        List.resize(16);
    else if (size_t(FCount) >= List.size())
        List.resize(List.size() * 2);
    List[size_t(FCount++)] = std::move(item);
}

TTxtBmpItem* TTxtBmpList::Items(int32_t index) const
{
    if (index < 0 || index >= FCount)
        return nullptr;
    return List[size_t(index)].Get();
}

void TTxtBmpList::Clear()
{
    List.clear();
    FCount = 0;
}

// TTextProducer

void TTextProducer::Dispose()
{
    SetVectorText(nullptr, false);
    Raster.Reset();
    TRefObject::Dispose();
}

void TTextProducer::SetVectorText(TVectorText* text, bool owns)
{
    // Only a text held as owned is freed, and only after the members already point to the new one.
    // A text passed with owns false must be kept alive by the caller.
    TVectorText* old = OwnsText ? VectorText : nullptr;
    VectorText = text;
    OwnsText = owns && text;
    Free(old);
}

TRef<TImage> TTextProducer::GetBitmap(TColor32 color, TColor32 backColor, double scale)
{
    return RenderBitmap(color, backColor, scale, false, false, {0, 0}, UnicodeString());
}

TRef<TImage> TTextProducer::RenderBitmap(TColor32 color, TColor32 backColor, double scale,
                                         bool underline, bool strikeOut, const TPointF& offset,
                                         const UnicodeString& name)
{
    // The backdrop goes in after all lines and bars are drawn, in one pass over the finished
    // canvas. If OnLine stops Render early, that pass still runs on what was drawn.
    TRef<TDirectBitmap> canvas =
        Render(color, scale, underline, strikeOut, offset, nullptr, backColor);
    FillBackground(canvas.Get(), color, backColor);
    return ImageOfBitmap(canvas.Get(), name);
}

void TTextProducer::RenderItems(TColor32 color, TColor32 backColor, double scale,
                                bool underline, bool strikeOut, const TPointF& offset,
                                TTxtBmpList& items)
{
    // The returned canvas is dropped: each glyph was copied out of it, with its background
    // blended, inside Render.
    Render(color, scale, underline, strikeOut, offset, &items, backColor);
}

bool TTextProducer::FillBackground(TDirectBitmap* bitmap, TColor32 color, TColor32 backColor)
{
    // Render clears the canvas to exactly this value, so the untouched pixels already hold the
    // requested background.
    if (backColor == SetColor32Alpha(color, 0))
        return false;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        uint8_t* row = bitmap->Row(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x) {
            uint8_t* px = row + size_t(x) * 4;
            // Alpha decides the work: opaque pixels stay, fully transparent ones take backColor as
            // it is, and the rest are blended over it.
            const uint8_t a = px[3];
            if (a == 255)
                continue;
            TColor32 out = backColor;
            if (a != 0) {
                // Bytes are packed with px[0] lowest and alpha highest; the write below unpacks in
                // the same order.
                const TColor32 src = uint32_t(px[0]) | uint32_t(px[1]) << 8 |
                                     uint32_t(px[2]) << 16 | uint32_t(a) << 24;
                BlendColor32Over(out, src);
            }
            px[0] = uint8_t(out);
            px[1] = uint8_t(out >> 8);
            px[2] = uint8_t(out >> 16);
            px[3] = uint8_t(out >> 24);
        }
        if (OnLine) {
            bool stop = false;
            OnLine(this, stop);
            // Rows below the stop keep their unblended pixels, and the result is still true.
            // During a per-glyph render this ends the pass for the current glyph only.
            if (stop)
                break;
        }
    }
    return true;
}

void TTextProducer::FillPath(const TPathData& path, bool track)
{
    if (track) {
        for (int32_t i = 0; i < path.Count; ++i) {
            const TPathPoint& p = path.Points[size_t(i)];
            // Uses the same mapping as the matrix below, so bounds and drawing agree: x = 10 at
            // Scale 2 and Offset.X 5.5 lands at 25.5. The two must change together.
            Widen(InkBounds, p.X * Scale + Offset.X, p.Y * Scale + Offset.Y);
        }
    }
    TMatrix3 m;
    m.M[0] = Scale;
    m.M[4] = Scale;
    m.M[6] = Offset.X;
    m.M[7] = Offset.Y;
    Raster->SetTransform(m);
    Raster->DrawPath(path, false);
}

TRef<TDirectBitmap> TTextProducer::Render(TColor32 color, double scale, bool underline,
                                          bool strikeOut, const TPointF& offset,
                                          TTxtBmpList* items, TColor32 backColor)
{
    KOV_ASSERT_MSG(VectorText, "TTextProducer: no vector text");
    TVectorText& text = *VectorText;
    const TOutlineMetrics& fm = text.Metrics;
    TTextExtentInfo e;
    const TSizeF extent = text.GetTextExtent(scale, LineSpacing, e);
    const int32_t wInt = LayoutRound(extent.Width);
    // Each term is a whole number, so the later cast to int32_t loses nothing. An extent of 120
    // with a left overhang of 1.2 and no right overhang gives 120 + 2 + 0 + 2 = 124; the final 2
    // is a one-pixel margin on each side.
    const double width = double(wInt) + LayoutCeil(e.LeftOverhang) +
                         LayoutCeil(e.RightOverhang) + 2;
    const double height = double(LayoutRound(extent.Height)) +
                          LayoutCeil(e.MaxAscent - fm.Ascent * scale) +
                          LayoutCeil(e.MaxDescent - fm.Descent * scale) + 2;
    // A hostile scale or outline asks for any size: refuse it before anything is allocated.
    if (!TextImageSizeAllowed(width, height))
        throw EImageError(fmt::format("text image of {} x {} pixels at scale {}: beyond the "
                                      "limits of text images ({} pixels a side, {} pixels)",
                                      width, height, scale, kMaxTextImageSide,
                                      kMaxBitmapPixels));
    if (!Raster)
        Raster = New<TRasterHelper>();
    Raster->Color = color;
    auto canvas = New<TDirectBitmap>(int32_t(width), int32_t(height), A8R8G8B8);
    // Transparent, but with the text's colour channels, matching the value FillBackground tests
    // for. Skipping the fill when this is 0 relies on a new bitmap starting out zeroed.
    const TColor32 clear = SetColor32Alpha(color, 0);
    const TRect whole{0, 0, canvas->Width(), canvas->Height()};
    // Rows filled directly: the general fill converts pixel by pixel, and the canvas is the
    // largest piece of work outside the rasterizer.
    if (clear != 0) {
        const uint8_t px[4] = {uint8_t(clear), uint8_t(clear >> 8), uint8_t(clear >> 16),
                               uint8_t(clear >> 24)};
        for (int32_t y = 0; y < canvas->Height(); ++y) {
            uint8_t* row = canvas->Row(y);
            std::memcpy(row, px, 4);
            // Doubles the filled part each time: with 40 bytes it grows 4, 8, 16, 32 and then
            // copies the last 8. The min keeps the copy inside the row and the ranges from
            // overlapping, as memcpy requires.
            for (size_t done = 4, total = size_t(canvas->RowBytes()); done < total;) {
                const size_t n = std::min(done, total - done);
                std::memcpy(row + done, row, n);
                done += n;
            }
        }
    }
    // FillPath reads the member, not the parameter, so this has to precede the first glyph.
    Scale = float(scale);

    TPaintScope paint(Raster.Get(), canvas.Get());
    TPathData bar;
    int32_t word = 0;
    bool madeSinceBreak = false;
    for (int32_t i = 0; i < text.LineCount; ++i) {
        // The 1.0f terms are the left and top margin counted in the canvas size.
        TPointF origin{offset.X + 1.0f,
                       text.GetLineTop(i, scale, LineSpacing) + offset.Y + 1.0f};
        TGlyphMetrics lm;
        text.GetLineInfo(i, lm);
        // Relative to the pen start on the baseline, hence the negative top; dx and dy below move
        // it into the canvas.
        const TRect lineRect{0, FloorToPixel(-double(fm.Ascent) * scale), LayoutCeil(lm.Advance * scale),
                    LayoutCeil(fm.Descent * scale)};
        if (Alignment == 1)
            origin.X += float(wInt * 0.5 - (double(lineRect.Left) + lineRect.Right) * 0.5);
        else if (Alignment == 2)
            origin.X += float(double(wInt) - lineRect.Right);
        const int32_t dx = LayoutRound(origin.X);
        const int32_t dy = LayoutRound(origin.Y + fm.Ascent * scale);
        // Metrics from a stream may be anything: the sums saturate like their parts.
        LineRects.Add({AddSaturated(lineRect.Left, dx), AddSaturated(lineRect.Top, dy),
                       AddSaturated(lineRect.Right, dx), AddSaturated(lineRect.Bottom, dy)});

        const int32_t count = text.GetGlyphCount(i);
        for (int32_t k = 0; k < count; ++k) {
            const TGlyphInfoEx* g = text.GetGlyphInfo(i, k);
            if (!g)
                continue;
            // The glyph's origin on the baseline. The overhang shift makes room for ink left of
            // the pen, and MaxAscent is shared by all lines, so a tall glyph does not move its own
            // line.
            Offset = {origin.X + e.LeftOverhang + float(g->PenX * scale),
                      origin.Y + e.MaxAscent};
            if (!items) {
                FillPath(g->Path, false);
                continue;
            }
            // FillPath only widens the bounds, so without this reset the previous glyph's ink
            // would be included.
            InkBounds = kNoInk;
            if (g->Path.Count >= 3)
                FillPath(g->Path, true);
            TRect clip{};
            bool inked = !RectIsEmpty(InkBounds);
            TPointF p0, p1;
            if (inked) {
                const TGlyphMetrics& m = g->Metrics;
                // The cell runs from the ascent above the baseline to the remaining height below
                // it: ascent 50, height 70, Scale 1 and Offset.Y 60 give 10 to 80. Widening by
                // both corners makes the copy cover the cell as well as the ink.
                p0 = {Offset.X, float(-double(m.Ascent)) * Scale + Offset.Y};
                p1 = {float(m.Advance) * Scale + Offset.X,
                      float(double(m.Height) - m.Ascent) * Scale + Offset.Y};
                Widen(InkBounds, p0.X, p0.Y);
                Widen(InkBounds, p1.X, p1.Y);
                // An offset may move the glyph off the canvas: only what is on it is copied.
                clip = {std::max(InkBounds.Left, 0), std::max(InkBounds.Top, 0),
                        std::min(InkBounds.Right, whole.Right),
                        std::min(InkBounds.Bottom, whole.Bottom)};
                inked = !RectIsEmpty(clip);
            }
            if (!inked) {
                // A run of blank glyphs ends a word once, and leading blanks end none: in "ab  c"
                // a and b get word 0 and c gets 1. A glyph wholly off the canvas counts as blank
                // here.
                if (madeSinceBreak) {
                    ++word;
                    madeSinceBreak = false;
                }
                continue;
            }
            auto glyph = New<TDirectBitmap>(clip.Right - clip.Left, clip.Bottom - clip.Top,
                                            A8R8G8B8);
            glyph->CopyRect({0, 0, glyph->Width(), glyph->Height()}, canvas.Get(),
                            {clip.Left, clip.Top}, 0);
            FillBackground(glyph.Get(), color, backColor);
            // The canvas is shared by all glyphs, so this one is wiped after copying; otherwise
            // its pixels would show up in a neighbour whose rectangle overlaps.
            canvas->FillRect(clip, clear);
            auto item = New<TTxtBmpItem>(glyph.Get());
            item->Pos = {clip.Left, clip.Top};
            item->CellTopLeft = p0;
            item->CellBottomRight = p1;
            item->Line = i;
            item->Word = word;
            item->Glyph = k;
            items->Add(item);
            madeSinceBreak = true;
        }
        if (items) {
            // A line end also ends the word, even after a trailing blank, so word numbers may skip
            // values but are not shared between lines.
            ++word;
            madeSinceBreak = false;
        } else if (underline || strikeOut) {
            Offset = {origin.X + e.LeftOverhang, origin.Y + e.MaxAscent};
            // Added in 64 bits, since both parts may be near the int32_t limits. A line without
            // glyphs gives 0.
            const float right = float(int64_t(lm.InkWidth) + lm.RightBearing);
            if (underline) {
                // The sign flips because outlines run y downward: position -8 with thickness 3
                // gives a bar from 8 to 11. Rounding happens in font pixels, before FillPath
                // scales the bar.
                AddBarPath(bar, 0, float(LayoutRound(-fm.UnderlinePosition)), right,
                           float(LayoutRound(-fm.UnderlinePosition + fm.UnderlineThickness)));
                FillPath(bar, false);
            }
            if (strikeOut) {
                AddBarPath(bar, 0, float(LayoutRound(-fm.StrikeOutPosition)), right,
                           float(LayoutRound(-fm.StrikeOutPosition + fm.StrikeOutThickness)));
                FillPath(bar, false);
            }
        }
        if (OnLine) {
            bool stop = false;
            OnLine(this, stop);
            // Lines already drawn, or items already added, are kept.
            if (stop)
                break;
        }
    }
    return canvas;
}

}  // namespace kov
