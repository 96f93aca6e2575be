// Shared helpers of the vector text tests: a vector text of given glyphs, and lines.
#pragma once
#include "qxVectorText.h"
#include <vector>

namespace kov::test {

struct TFakeGlyph {
    TGlyphMetrics Metrics;
    int32_t PenX = 0;
    TPath Path;
};

// A text whose glyphs are given directly, with no font behind them.
class TFakeVectorText : public TVectorText {
public:
    TFakeVectorText(const TOutlineMetrics& m, std::vector<std::vector<TFakeGlyph>> lines)
        : TVectorText(m, int32_t(lines.size())), Lines(std::move(lines))
    {
    }
    void GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                         int32_t& penX) override
    {
        metrics = {};
        penX = 0;
        if (index < 0 || index >= GetGlyphCount(line))
            return;
        metrics = Lines[size_t(line)][size_t(index)].Metrics;
        penX = Lines[size_t(line)][size_t(index)].PenX;
    }
    void GetGlyphPath(int32_t line, int32_t index, TPath& path) override
    {
        path.Count = 0;
        if (index >= 0 && index < GetGlyphCount(line))
            path = Lines[size_t(line)][size_t(index)].Path;
    }
    int32_t GetGlyphCount(int32_t line) override
    {
        return line >= 0 && size_t(line) < Lines.size() ? int32_t(Lines[size_t(line)].size())
                                                        : 0;
    }
    std::vector<std::vector<TFakeGlyph>> Lines;
};

// A glyph of advance adv at pen with a box outline from (x0, y0) to (x1, y1), or none.
inline TFakeGlyph BoxGlyph(int32_t pen, int32_t adv, float x0, float y0, float x1, float y1,
                           int32_t ascent = 10, int32_t descent = 3)
{
    TFakeGlyph g;
    g.PenX = pen;
    g.Metrics.Advance = adv;
    g.Metrics.InkWidth = adv;
    g.Metrics.Ascent = ascent;
    g.Metrics.Descent = descent;
    g.Metrics.Height = ascent + descent;
    if (x1 > x0) {
        AddPathPoint(g.Path, x0, y0, pkMoveTo);
        AddPathPoint(g.Path, x1, y0, pkLineTo);
        AddPathPoint(g.Path, x1, y1, pkLineTo);
        AddPathPoint(g.Path, x0, y1, pkLineTo);
        AddPathPoint(g.Path, x0, y0, pkClose);
    }
    return g;
}

inline TOutlineMetrics FakeMetrics(int32_t ascent = 10, int32_t descent = 3)
{
    TOutlineMetrics m;
    m.Ascent = ascent;
    m.Descent = descent;
    m.UnderlinePosition = -2;
    m.UnderlineThickness = 1;
    m.StrikeOutPosition = 4;
    m.StrikeOutThickness = 1;
    return m;
}

}  // namespace kov::test
