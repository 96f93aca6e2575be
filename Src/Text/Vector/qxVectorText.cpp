// qxVectorText - vector text and its layout.
#include "qxVectorText.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

// Holds the layout arithmetic of a vector text, from single glyphs up to the size of the whole
// block. GetGlyphInfo builds a glyph from the virtual metrics and path calls and stores it,
// GetLineInfo folds the glyphs of a line into stored line metrics, and GetTextExtent combines the
// lines at a scale, which feeds the bitmap size and text box. Unscaled values are int32_t, summed
// in 64 bits and clamped by the helpers here, so extreme metrics saturate instead of wrapping.
// TSimpleVectorText supplies the glyphs from one vectorizer element per line.
int32_t SaturateToInt(double v)
{
    // NaN fails both range tests below, and converting it or an out-of-range double to int32_t is
    // undefined, so all three checks come before the cast.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(v);
}

int32_t SaturateSum64(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -2147483647 - 1LL, 2147483647LL));
}

}  // namespace

int32_t LayoutCeil(double v)
{
    return SaturateToInt(std::ceil(v));
}

int32_t LayoutRound(double v)
{
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return SaturateToInt(std::nearbyint(v));
}

TVectorText::TVectorText(const TOutlineMetrics& metrics, int32_t lineCount)
    : LineCount(std::max(lineCount, 0)), Metrics(metrics)
{
    // Both vectors get their full length here and keep it, which is why GetLineInfo can hold a
    // reference into LineInfos while it makes glyphs.
    GlyphRows.resize(size_t(LineCount));
    LineInfos.resize(size_t(LineCount));
}

void TVectorText::Dispose()
{
    // Pointers handed out by GetGlyphInfo are borrowed from these rows and must not be used after
    // this.
    GlyphRows.clear();
    TRefObject::Dispose();
}

TGlyphInfoEx* TVectorText::GetGlyphInfo(int32_t line, int32_t index)
{
    if (line < 0 || line >= LineCount || index < 0)
        return nullptr;
    const int32_t count = GetGlyphCount(line);
    if (index >= count)
        return nullptr;
    TGlyphInfoLine& row = GlyphRows[size_t(line)];
    // Slots start null and are filled on demand. Growing the row moves references, not glyph
    // objects, so pointers given out earlier stay valid.
    if (row.size() < size_t(count))
        row.resize(size_t(count));
    if (row[size_t(index)])
        return row[size_t(index)].Get();

    auto g = New<TGlyphInfoEx>();
    GetGlyphMetrics(line, index, g->Metrics, g->PenX);
    GetGlyphPath(line, index, g->Path);
    // A glyph without an outline, such as a blank, keeps the metrics it was given.
    if (g->Path.Count > 0) {
        float minX = g->Path.Points[0].X, maxX = minX;
        float minY = g->Path.Points[0].Y, maxY = minY;
        for (int32_t i = 1; i < g->Path.Count; ++i) {
            const TPathPoint& p = g->Path.Points[size_t(i)];
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        TGlyphMetrics& m = g->Metrics;
        // The ink values are replaced by those of the outline, so that bearing, ink and bearing
        // add up to the advance. With minX 1.8, maxX 20.2 and Advance 24 the left bearing is 1,
        // the ink 21 - 1 = 20 and the right bearing 3.
        m.LeftBearing = SaturateToInt(std::trunc(double(minX)));
        const int32_t right = LayoutCeil(maxX);
        m.InkWidth = SaturateSum64(int64_t(right) - m.LeftBearing);
        m.RightBearing = SaturateSum64(int64_t(m.Advance) - right);
        // The top of the ink is -minY because y runs downward. Ascent and descent can only grow
        // here, and Height has to follow both.
        m.Ascent = std::max(m.Ascent, LayoutCeil(-double(minY)));
        m.Descent = std::max(m.Descent, LayoutCeil(maxY));
        m.Height = SaturateSum64(int64_t(m.Ascent) + m.Descent);
    }
    // Stored only once complete, so an exception on the way leaves the slot null and the next call
    // tries again.
    row[size_t(index)] = g;
    return g.Get();
}

void TVectorText::GetLineInfo(int32_t line, TGlyphMetrics& info)
{
    info = TGlyphMetrics();
    // The unsigned comparison also rejects a negative line, which turns into a huge value.
    if (uint32_t(line) >= uint32_t(LineCount))
        return;
    TTextLineInfo& cached = LineInfos[size_t(line)];
    if (cached.Flags & kLineInfoComputed) {
        info = cached.Metrics;
        return;
    }
    // 64-bit sums: pen positions and bearings of a loaded text are untrusted.
    int64_t minStart = 2147483647, minInk = 2147483647;
    int64_t maxEnd = -2147483647, maxInk = -2147483647;
    int32_t ascent = 0, descent = 0;
    const int32_t count = GetGlyphCount(line);
    for (int32_t i = 0; i < count; ++i) {
        const TGlyphInfoEx* g = GetGlyphInfo(line, i);
        if (!g)
            continue;
        // Walks pen, ink start, ink end and next pen position. A glyph at pen 24 with bearing -2,
        // ink 22 and right bearing -1 gives 22, 44 and 43.
        const int64_t p = g->PenX;
        const int64_t inkLeft = p + g->Metrics.LeftBearing;
        const int64_t inkRight = inkLeft + g->Metrics.InkWidth;
        const int64_t next = inkRight + g->Metrics.RightBearing;
        // The pen positions take part too, so the line's bearings come out zero or negative: they
        // measure only ink that sticks out past the pen range.
        minInk = std::min({minInk, p, inkLeft, inkRight, next});
        maxInk = std::max({maxInk, p, inkLeft, inkRight, next});
        minStart = std::min(minStart, p);
        maxEnd = std::max(maxEnd, next);
        ascent = std::max(ascent, g->Metrics.Ascent);
        descent = std::max(descent, g->Metrics.Descent);
    }
    TGlyphMetrics m;
    // A line without glyphs takes the font's ascent and descent and keeps zero widths.
    if (count == 0 || minStart == 2147483647) {
        m.Ascent = Metrics.Ascent;
        m.Descent = Metrics.Descent;
    } else {
        m.Ascent = ascent;
        m.Descent = descent;
        // If a glyph with pen 0 and next pen 24 precedes the one above, the advance is 43, the
        // left bearing 0, the right bearing 43 - 44 = -1 and the ink width 44.
        m.Advance = SaturateSum64(maxEnd - minStart);
        m.LeftBearing = SaturateSum64(minInk - minStart);
        m.RightBearing = SaturateSum64(maxEnd - maxInk);
        m.InkWidth = SaturateSum64(int64_t(m.Advance) - m.LeftBearing - m.RightBearing);
    }
    m.Height = SaturateSum64(int64_t(m.Ascent) + m.Descent);
    cached.Metrics = m;
    cached.Flags |= kLineInfoComputed;
    info = m;
}

TSizeF TVectorText::GetTextExtent(double scale, float lineSpacing, TTextExtentInfo& info)
{
    const float lineH = float((int64_t(Metrics.Ascent) + Metrics.Descent) * scale);
    // Starting from the font's own values means that a line can raise these but not lower them,
    // for a positive scale.
    info.MaxAscent = float(Metrics.Ascent * scale);
    info.MaxDescent = float(Metrics.Descent * scale);
    info.LeftOverhang = 0;
    info.RightOverhang = 0;
    TSizeF size;
    for (int32_t i = 0; i < LineCount; ++i) {
        TGlyphMetrics m;
        GetLineInfo(i, m);
        size.Width = std::max(size.Width, float(LayoutCeil(m.Advance * scale)));
        // The gap comes before each line but the first: three lines of height 80 at spacing 50 add
        // 20 twice, for 280 in all.
        if (i > 0)
            size.Height += lineH * lineSpacing / 200;
        size.Height += lineH;
        // Line bearings are at most zero, so negating them gives the overhang as a positive
        // distance.
        info.LeftOverhang = std::max(info.LeftOverhang, float(-m.LeftBearing * scale));
        info.RightOverhang = std::max(info.RightOverhang, float(-m.RightBearing * scale));
        info.MaxAscent = std::max(info.MaxAscent, float(m.Ascent * scale));
        info.MaxDescent = std::max(info.MaxDescent, float(m.Descent * scale));
    }
    return size;
}

TSizeF TVectorText::GetBitmapSize(double scale, float lineSpacing)
{
    TTextExtentInfo e;
    // The sums mirror those in TTextProducer::Render; a change to one needs the same change in the
    // other, or the announced size and the canvas differ.
    const TSizeF s = GetTextExtent(scale, lineSpacing, e);
    // Summed in double: a hostile scale must give a size the callers can refuse, not wrap.
    const double w = double(LayoutRound(s.Width)) + LayoutCeil(e.LeftOverhang) +
                     LayoutCeil(e.RightOverhang) + 2;
    const double h = double(LayoutRound(s.Height)) +
                     LayoutCeil(e.MaxAscent - Metrics.Ascent * scale) +
                     LayoutCeil(e.MaxDescent - Metrics.Descent * scale) + 2;
    return {float(std::max(w, 1.0)), float(std::max(h, 1.0))};
}

void TVectorText::GetTextRect(TRectF& rect, double scale, float lineSpacing)
{
    TTextExtentInfo e;
    TSizeF s = GetTextExtent(scale, lineSpacing, e);
    // A text without lines or width still gets a box of at least 1 x 1.
    s.Width = std::max(s.Width, 1.0f);
    s.Height = std::max(s.Height, 1.0f);
    const float top = float(std::max(LayoutCeil(e.MaxAscent - Metrics.Ascent * scale), 0));
    rect = {e.LeftOverhang, top, e.LeftOverhang + s.Width, top + s.Height};
}

double TVectorText::GetLineHeight(double scale) const
{
    return double(int64_t(Metrics.Ascent) + Metrics.Descent) * scale;
}

float TVectorText::GetLineTop(int32_t line, double scale, float lineSpacing) const
{
    const float h = float((int64_t(Metrics.Ascent) + Metrics.Descent) * scale);
    return float(line) * h + float(line) * h * lineSpacing / 200;
}

TSimpleVectorText::TSimpleVectorText(const TFontParams& font,
                                     const std::vector<UnicodeString>& lines)
    : TVectorText([&] {
          // The base class is constructed before the Vectorizer member exists, so the metrics come
          // from a temporary vectorizer.
          TRef<TVectorizer> v = CreateVectorizer();
          return v ? v->GetOutlineMetrics(font) : TOutlineMetrics();
      }(), int32_t(lines.size()))
{
    Vectorizer = CreateVectorizer();
    // Elements then stays empty, and GetGlyphCount answers 0 for all lines.
    if (!Vectorizer)
        return;
    Elements.reserve(lines.size());
    for (const UnicodeString& line : lines)
        Elements.push_back(Vectorizer->CreateLine(font, line));
}

void TSimpleVectorText::Dispose()
{
    Elements.clear();
    Vectorizer.Reset();
    TVectorText::Dispose();
}

int32_t TSimpleVectorText::GetGlyphCount(int32_t line)
{
    // The other two overrides rely on this check: a count above 0 proves that the line's element,
    // and with it the vectorizer, exists.
    if (line < 0 || size_t(line) >= Elements.size() || !Elements[size_t(line)])
        return 0;
    return Elements[size_t(line)]->GetGlyphCount();
}

void TSimpleVectorText::GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                                        int32_t& penX)
{
    metrics = TGlyphMetrics();
    penX = 0;
    if (index < 0 || index >= GetGlyphCount(line))
        return;
    const TGlyphInfo info = Elements[size_t(line)]->GetGlyphInfo(index);
    metrics = info.Metrics;
    penX = info.PenX;
}

void TSimpleVectorText::GetGlyphPath(int32_t line, int32_t index, TPath& path)
{
    path.Count = 0;
    if (index < 0 || index >= GetGlyphCount(line))
        return;
    const TGlyphInfo info = Elements[size_t(line)]->GetGlyphInfo(index);
    // A failed call may have left points behind; resetting the count makes the glyph blank.
    if (!Vectorizer->GetGlyphOutline(info, path))
        path.Count = 0;
}

TRef<TVectorText> CreateVectorText(const TFontParams& font,
                                   const std::vector<UnicodeString>& lines)
{
    return New<TSimpleVectorText>(font, lines);
}

}  // namespace kov
