// FTFontUtils - the font services on FreeType, HarfBuzz and fontconfig.
#include "FTFontUtils.h"
#include "FTFaces.h"
#include "HBTextElement.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The range (1-based start, count) cut to the text; false when empty.
bool ClipRange(const UnicodeString& text, int32_t& start, int32_t& count)
{
    // Positions are 1-based, so a start below 1 fails outright here; RenderText raises it to 1
    // before calling.
    if (start < 1)
        return false;
    // The subtraction is done in 64 bits, then count is cut to what remains: 5 characters with
    // start 4 and count 10 leave 2, so count becomes 2. A start past the end or a count of 0 or
    // less ends as false.
    const int64_t left = int64_t(text.size()) - start + 1;
    count = int32_t(std::min<int64_t>(count, left));
    return count > 0;
}

// Expects a range already cut by ClipRange, as the callers in this file pass it.
TRef<THBTextElement> LayOut(const TFontParams& font, const UnicodeString& text, int32_t start,
                            int32_t count)
{
    auto e = New<THBTextElement>(font, 0);
    e->InsertText(1, text, start, count);
    return e;
}

// With no font at all the metrics stay zero, which makes RenderText's image 0 high, so it returns
// null.
ftfaces::TFaceMetrics MetricsOf(const TFontParams& font)
{
    const int32_t dpi = ftfaces::ScreenDpi();
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, font.Style);
    if (!f)
        return {};
    // UsableFontSize swaps an unusable size for the fallback before the conversion, and the pixel
    // size is kept at 1 or more. RenderText sizes its glyph faces with the same expression; change
    // both together, or glyphs and line metrics will disagree.
    return ftfaces::FaceMetrics(
        *f, std::max(1, ftfaces::PointsToPixels(ftfaces::UsableFontSize(font.Size, dpi), dpi)));
}

// A borrowed buffer of Width x Height bytes, top row first, where 0 is no ink and 255 full ink.
// The drawing helpers cut to these bounds themselves.
struct TCoverageTarget {
    std::vector<uint8_t>* Cells = nullptr;
    int32_t Width = 0, Height = 0;
};

void GraySpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* t = static_cast<TCoverageTarget*>(user);
    // In a target 10 rows high, FreeType's y 0 is row 9 and its y 9 is row 0.
    const int32_t row = t->Height - 1 - y;  // FreeType counts rows upward
    if (row < 0 || row >= t->Height)
        return;
    uint8_t* line = t->Cells->data() + size_t(row) * size_t(t->Width);
    for (int i = 0; i < count; ++i) {
        const int32_t x0 = std::max<int32_t>(spans[i].x, 0);
        const int32_t x1 = std::min<int32_t>(spans[i].x + spans[i].len, t->Width);
        // Coverage is added and capped at 255, because a plain uint8_t sum would wrap around and
        // turn dense ink pale.
        for (int32_t x = x0; x < x1; ++x)
            line[x] = uint8_t(std::min(255, line[x] + spans[i].coverage));
    }
}

// A glyph of a bitmap-only face (colour emoji): its strike's alpha, scaled to the face's
// pixel size by averaging, is the coverage. The text colour stands in for the glyph's colours.
void DrawBitmapGlyph(ftfaces::TSizedFace* face, uint32_t glyph, int32_t penX, int32_t baseline,
                     TCoverageTarget& t)
{
    if (FT_Load_Glyph(face->Face, glyph, FT_LOAD_COLOR) != 0 ||
        face->Face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return;
    const FT_GlyphSlot slot = face->Face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // The pixel height of the strike now selected in the face; the glyph is scaled from it to the
    // size asked for, so a 128 pixel strike at 32 pixels gives a scale of 0.25.
    const int32_t strike = face->Face->size ? face->Face->size->metrics.y_ppem : 0;
    if (strike <= 0 || bm.width == 0 || bm.rows == 0 || !bm.buffer)
        return;
    const double scale = double(face->Pixels) / strike;
    const int32_t x0 = penX + int32_t(std::lround(slot->bitmap_left * scale));
    // bitmap_top counts upward from the baseline while target rows count downward, hence the
    // subtraction.
    const int32_t y0 = baseline - int32_t(std::lround(slot->bitmap_top * scale));
    const int32_t w = std::max(1, int32_t(std::lround(bm.width * scale)));
    const int32_t h = std::max(1, int32_t(std::lround(bm.rows * scale)));
    // Brings the pixel formats handled here to one 0 to 255 alpha; any other format counts as no
    // ink.
    auto alphaAt = [&bm](int32_t x, int32_t y) -> uint32_t {
        // Rows are stepped by pitch and not by width, since FreeType may pad them.
        const uint8_t* row = bm.buffer + int64_t(y) * bm.pitch;
        switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_BGRA:
            return row[x * 4 + 3];
        case FT_PIXEL_MODE_GRAY:
            return row[x];
        case FT_PIXEL_MODE_MONO:
            // The leftmost pixel is the highest bit: x 10 is bit 5 of byte 1.
            return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        default:
            return 0;
        }
    };
    for (int32_t ty = std::max(0, y0); ty < std::min(t.Height, y0 + h); ++ty) {
        const int32_t sy0 = int32_t((ty - y0) / scale);
        // Target row ty averages the source rows from sy0 up to but not including sy1. At scale
        // 0.25 the fourth row (ty - y0 = 3) takes source rows 12 to 15. When enlarging, both ends
        // can fall on the same row, so the lower limit sy0 + 1 keeps at least one row to average.
        const int32_t sy1 = std::clamp(int32_t((ty - y0 + 1) / scale), sy0 + 1, int32_t(bm.rows));
        uint8_t* line = t.Cells->data() + size_t(ty) * size_t(t.Width);
        for (int32_t tx = std::max(0, x0); tx < std::min(t.Width, x0 + w); ++tx) {
            const int32_t sx0 = int32_t((tx - x0) / scale);
            const int32_t sx1 =
                std::clamp(int32_t((tx - x0 + 1) / scale), sx0 + 1, int32_t(bm.width));
            uint32_t sum = 0, n = 0;
            for (int32_t sy = sy0; sy < sy1 && sy < int32_t(bm.rows); ++sy)
                for (int32_t sx = sx0; sx < sx1 && sx < int32_t(bm.width); ++sx, ++n)
                    sum += alphaAt(sx, sy);
            if (n > 0)
                line[tx] = uint8_t(std::min<uint32_t>(255, line[tx] + sum / n));
        }
    }
}

// Glyphs kept per face before its coverage cache starts over.
constexpr size_t kMaxCachedGlyphs = 4096;

// The coverage of an outline glyph of face (rendered on first use); nil when it has no outline.
const ftfaces::TGlyphCoverage* OutlineCoverage(ftfaces::TSizedFace* face, uint32_t glyph)
{
    // The key is the glyph alone, because the cache belongs to one face at one pixel size.
    auto known = face->Coverage.find(glyph);
    if (known != face->Coverage.end())
        return &known->second;
    // Embedded bitmaps are refused so that a font carrying both kinds yields its outline. A failed
    // load is not cached and is tried again on the next call.
    if (FT_Load_Glyph(face->Face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    // The whole cache is dropped at once, which ends every coverage pointer returned earlier for
    // this face. Use the result before the next call, as RenderText does.
    if (face->Coverage.size() >= kMaxCachedGlyphs)
        face->Coverage.clear();
    ftfaces::TGlyphCoverage c;
    FT_Outline* outline = &face->Face->glyph->outline;
    // A glyph without points, such as a space, is cached with no cells, so it is not loaded again
    // and AddCoverage draws nothing for it.
    if (outline->n_points > 0) {
        // Whole pixels around the control box, one more on each side: moved by whole pixels,
        // the rasteriser gives the same cells wherever the glyph lands.
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        // Outline units are 1/64 pixel: the shift rounds down, and adding 63 first rounds up. An
        // xMin of -10 and an xMax of 130 give x0 = -2 and x1 = 4, a width of 6.
        const int32_t x0 = int32_t(box.xMin >> 6) - 1, x1 = int32_t((box.xMax + 63) >> 6) + 1;
        const int32_t y0 = int32_t(box.yMin >> 6) - 1, y1 = int32_t((box.yMax + 63) >> 6) + 1;
        c.Width = x1 - x0;
        c.Height = y1 - y0;
        c.Left = x0;
        c.Top = -y1;  // FreeType counts rows upward from the baseline
        // A glyph over the pixel limit is cached as empty instead of allocating its cells.
        if (int64_t(c.Width) * c.Height <= kMaxBitmapPixels) {
            c.Cells.assign(size_t(c.Width) * size_t(c.Height), 0);
            // Moves the box's lower left corner to (0, 0), where the target and the clip box
            // begin. This changes the outline in the face's glyph slot, which the next
            // FT_Load_Glyph replaces.
            FT_Outline_Translate(outline, -FT_Pos(x0) * 64, -FT_Pos(y0) * 64);
            TCoverageTarget target{&c.Cells, c.Width, c.Height};
            FT_Raster_Params params{};
            // The direct flag makes FreeType hand spans to GraySpans instead of filling a bitmap,
            // and the clip flag makes it honour clip_box.
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
            params.gray_spans = &GraySpans;
            params.user = &target;
            params.clip_box = {0, 0, c.Width, c.Height};
            FT_Outline_Render(face->Face->glyph->library, outline, &params);
        } else {
            c.Width = c.Height = 0;
        }
    }
    return &face->Coverage.emplace(glyph, std::move(c)).first->second;
}

// Adds the cells of c with its pen at x and its baseline at row baseline, cut to t.
void AddCoverage(const ftfaces::TGlyphCoverage& c, int32_t x, int32_t baseline,
                 TCoverageTarget& t)
{
    const int32_t left = x + c.Left, top = baseline + c.Top;
    // The loop limits are in the glyph's own cells. With left at -2 the first two columns are
    // skipped; a glyph wholly outside the target leaves an empty loop.
    const int32_t cx0 = std::max(0, -left), cx1 = std::min(c.Width, t.Width - left);
    const int32_t cy0 = std::max(0, -top), cy1 = std::min(c.Height, t.Height - top);
    for (int32_t cy = cy0; cy < cy1; ++cy) {
        const uint8_t* from = c.Cells.data() + size_t(cy) * size_t(c.Width);
        uint8_t* line = t.Cells->data() + size_t(top + cy) * size_t(t.Width) + left;
        // Neighbouring glyphs may overlap, so their coverage is added up to 255 and not
        // overwritten.
        for (int32_t cx = cx0; cx < cx1; ++cx)
            if (from[cx])
                line[cx] = uint8_t(std::min(255, line[cx] + from[cx]));
    }
}

// Columns x0 to x1 and rows y0 to y1 exclude their upper ends. Cells are set to full coverage, not
// added to, so a line crossing a glyph stays solid.
void FillCoverageRows(std::vector<uint8_t>& cells, int32_t width, int32_t height, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            cells[size_t(y) * size_t(width) + size_t(x)] = 255;
}

}  // namespace

void GetScreenDpi(int32_t& x, int32_t& y)
{
    x = y = ftfaces::ScreenDpi();
}

int32_t FontPixelSize(float size, int32_t dpi)
{
    // An unusable size gives 0 here; the fallback size that measuring and drawing use is not
    // applied.
    return ftfaces::PointsToPixels(size, dpi);
}

namespace {

// The measure of text laid out as e, in a font of line metrics fm.
void MeasureLaidOut(TTextMeasure& m, const ftfaces::TFaceMetrics& fm, THBTextElement* e)
{
    // Without a layout the line's height, ascent and descent still stand and the widths stay 0, so
    // an empty text keeps its line height.
    m = {};
    m.Height = fm.Height;
    m.Ascent = fm.Ascent;
    m.Descent = fm.Descent;
    if (!e)
        return;
    const TTextExtent x = e->GetExtent();
    // Overhangs are 0 or negative, and a positive bearing counts as 0. An advance of 50 with
    // bearings -2 and -3 gives Width 55 and InnerWidth 60.
    m.LeftOverhang = std::min(0, x.LeftBearing);
    m.RightOverhang = std::min(0, x.RightBearing);
    m.Width = x.Advance - m.LeftOverhang - m.RightOverhang;
    m.InnerWidth = m.Width - m.LeftOverhang - m.RightOverhang;
}

TRect ImageBoundsOf(const TFontParams& font, const TTextMeasure& m, const ftfaces::TFaceMetrics& fm)
{
    TRect b{0, 0, 0, m.Height};
    // Underline and strike-out send a transparent font down the opaque path. For the measure with
    // Width 55 and InnerWidth 60, this branch spans -2 to 60 and the other -2 to 58, before the
    // extra column below.
    if (IsTransparentFont(font) && !(font.Style & (fsUnderline | fsStrikeOut))) {
        b.Left = m.LeftOverhang;
        b.Right = m.InnerWidth;
    } else {
        b.Left = std::min(m.LeftOverhang, 0);
        b.Right = std::max(m.LeftOverhang + m.InnerWidth,
                           m.LeftOverhang + m.InnerWidth + m.RightOverhang);
    }
    b.Right += 1;
    // An underline may hang below the line box: ascent 12, position -2 and thickness 1 need a
    // bottom of 15, even if the line is 14 high.
    if (font.Style & fsUnderline)
        b.Bottom = std::max(b.Bottom, m.Ascent - fm.UnderlinePosition + fm.UnderlineThickness);
    return b;
}

}  // namespace

void MeasureTextRecord(TTextMeasure& m, const TFontParams& font, const UnicodeString& text,
                       int32_t start, int32_t count)
{
    const ftfaces::TFaceMetrics fm = MetricsOf(font);
    if (!ClipRange(text, start, count)) {
        MeasureLaidOut(m, fm, nullptr);
        return;
    }
    TRef<THBTextElement> e = LayOut(font, text, start, count);
    MeasureLaidOut(m, fm, e.Get());
}

TRect TextImageBounds(const TFontParams& font, const UnicodeString& text, int32_t start,
                      int32_t count)
{
    TTextMeasure m;
    MeasureTextRecord(m, font, text, start, count);
    // An empty range still gives a rectangle, one column wide and at least the line's height.
    return ImageBoundsOf(font, m, MetricsOf(font));
}

TFontParams TFTFontUtils::GetDefaultFont()
{
    UnicodeString family = ftfaces::DefaultFamily();
    if (family.empty())
        family = u"sans-serif";
    return MakeFontParams(family, 9.0f, 0, MakeColor3(0, 0, 0), MakeColor3(255, 255, 255), 1);
}

TFontMetrics TFTFontUtils::GetFontMetrics(const TFontParams& font)
{
    const ftfaces::TFaceMetrics m = MetricsOf(font);
    return {m.Ascent, m.Descent, m.Height};
}

void TFTFontUtils::GetUnderlineMetrics(const TFontParams& font, int32_t& position,
                                       int32_t& thickness)
{
    const ftfaces::TFaceMetrics m = MetricsOf(font);
    position = m.UnderlinePosition;
    thickness = m.UnderlineThickness;
}

int32_t TFTFontUtils::MeasureText(const TFontParams& font, const UnicodeString& text,
                                  int32_t start, int32_t count, int32_t& leftOverhang,
                                  int32_t& rightOverhang)
{
    leftOverhang = rightOverhang = 0;
    // Both overhangs are already 0 when an empty range returns.
    if (!ClipRange(text, start, count))
        return 0;
    TRef<THBTextElement> e = LayOut(font, text, start, count);
    const TTextExtent x = e->GetExtent();
    leftOverhang = std::min(0, x.LeftBearing);
    rightOverhang = std::min(0, x.RightBearing);
    return x.Advance - leftOverhang - rightOverhang;
}

TRef<TImage> TFTFontUtils::RenderText(const TFontParams& font, const UnicodeString& text,
                                      int32_t start, int32_t count, TPoint& origin)
{
    origin = {0, 0};
    // Raising start leaves count as it is, so start -2 with count 5 renders characters 1 to 5.
    if (start < 1)
        start = 1;
    if (!ClipRange(text, start, count))
        return nullptr;
    // One layout serves the bounds and the glyphs.
    TRef<THBTextElement> e = LayOut(font, text, start, count);
    const ftfaces::TFaceMetrics lm = MetricsOf(font);
    TTextMeasure m;
    MeasureLaidOut(m, lm, e.Get());
    const TRect b = ImageBoundsOf(font, m, lm);
    const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
    // The product is taken in 64 bits, so a very long text is refused before the buffer is
    // allocated.
    if (w < 1 || h < 1 || int64_t(w) * h > kMaxBitmapPixels)
        return nullptr;
    const TFontMetrics fm = e->GetMetrics();
    const int32_t baseline = fm.Ascent - b.Top;  // row of the baseline from the top
    // Glyphs and lines first gather here as one coverage byte per pixel; colour comes in only at
    // the end, in one pass.
    std::vector<uint8_t> cells(size_t(w) * size_t(h), 0);
    TCoverageTarget target{&cells, w, h};
    const int32_t dpi = ftfaces::ScreenDpi();
    for (int32_t i = 0; i < e->GetGlyphCount(); ++i) {
        const THBTextElement::TShapedGlyph& g = e->ShapedGlyph(i);
        const TTextRun& run = e->Run(g.Run);
        // The face comes from the run's font and not from the font parameter, since a run may use
        // a fallback font.
        const ftfaces::TFaceFile* file = ftfaces::ResolveFace(run.Font.FontName, run.Font.Style);
        // The pointer holds until this thread's next AcquireFace, so each glyph is drawn before
        // the loop goes on.
        ftfaces::TSizedFace* face = ftfaces::AcquireFace(
            file, std::max(1, ftfaces::PointsToPixels(
                                  ftfaces::UsableFontSize(run.Font.Size, dpi), dpi)));
        // A glyph whose face cannot be opened is left out and the others are still drawn.
        if (!face)
            continue;
        if (!file->Outline) {
            // Subtracting b.Left turns text positions into image columns: with b.Left at -2, a pen
            // at 0 lands in column 2. A positive OffsetY raises the glyph.
            DrawBitmapGlyph(face, g.Glyph, g.Pen + g.OffsetX - b.Left, baseline - g.OffsetY,
                            target);
            continue;
        }
        if (const ftfaces::TGlyphCoverage* c = OutlineCoverage(face, g.Glyph))
            AddCoverage(*c, g.Pen + g.OffsetX - b.Left, baseline - g.OffsetY, target);
    }
    const int32_t advance = e->GetWidth();
    if (font.Style & fsUnderline) {
        // The position counts upward from the baseline, so -2 starts the line two rows below it.
        // The line runs from the text origin over the advance and leaves the overhangs bare.
        const int32_t top = baseline - lm.UnderlinePosition;
        FillCoverageRows(cells, w, h, -b.Left, advance - b.Left, top, top + lm.UnderlineThickness);
    }
    if (font.Style & fsStrikeOut) {
        const int32_t top = baseline - int32_t(lm.StrikeOutPosition);
        // The thickness is cut to whole pixels, so the lower limit keeps a line thinner than 1
        // pixel visible.
        FillCoverageRows(cells, w, h, -b.Left, advance - b.Left, top,
                         top + std::max(1, int32_t(lm.StrikeOutThickness)));
    }

    const TFColor fg = font.Colors.Color, bg = font.Colors.Color2;
    TRef<TDirectBitmap> bmp;
    if (IsTransparentFont(font)) {
        bmp = New<TDirectBitmap>(w, h, A8R8G8B8);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bmp->Row(y);
            const uint8_t* cov = cells.data() + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                // The colour is written in full even where coverage is 0; it is not multiplied by
                // the alpha.
                row[x * 4] = fg.b;
                row[x * 4 + 1] = fg.g;
                row[x * 4 + 2] = fg.r;
                row[x * 4 + 3] = cov[x];
            }
        }
    } else {
        bmp = New<TDirectBitmap>(w, h, R8G8B8);
        // Adding 127 rounds the blend to nearest. Coverage 0 gives the back colour exactly and 255
        // the text colour; black on white at 128 gives 127.
        auto mix = [](uint8_t f, uint8_t k, uint32_t c) {
            return uint8_t((k * (255 - c) + f * c + 127) / 255);
        };
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bmp->Row(y);
            const uint8_t* cov = cells.data() + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                row[x * 3] = mix(fg.b, bg.b, cov[x]);
                row[x * 3 + 1] = mix(fg.g, bg.g, cov[x]);
                row[x * 3 + 2] = mix(fg.r, bg.r, cov[x]);
            }
        }
    }
    // Tells the caller where the image's top left corner lies relative to the text origin; Left is
    // negative when ink hangs out on the left.
    origin = {b.Left, b.Top};
    return CreateImageFromBitmap(bmp.Get(), true, UnicodeString());
}

}  // namespace kov
