// qxVectorText - a text held as glyph outlines, and the layout arithmetic shared by every
// consumer: line metrics, the block's extent, the bitmap size, line tops and the text box.
//
// Not a renderer (the text producer fills the outlines) and not a cache (the glyph cache
// holds outlines across texts). Coordinates are pixels of the font at its own size, origin on
// the baseline at the pen position, y downward. One thread at a time per instance; the glyph
// and line caches fill lazily and are owned by the text.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxTextElementEx.h"
#include "qxTextVectorizer.h"
#include <cstdint>
#include <vector>

namespace kov {

// One laid-out glyph: its placement (the ink values are those of its outline) and outline.
class TGlyphInfoEx : public TRefObject {
public:
    TGlyphMetrics Metrics;
    int32_t PenX = 0;  // in the line, unscaled
    TPath Path;
};

// Bit 2 of Flags: the metrics are computed.
constexpr uint8_t kLineInfoComputed = 4;

struct TTextLineInfo {
    TGlyphMetrics Metrics;
    uint8_t Flags = 0;
};

using TGlyphInfoLine = std::vector<TRef<TGlyphInfoEx>>;

// The four side results of GetTextExtent, in pixels at the scale.
struct TTextExtentInfo {
    float MaxAscent = 0, MaxDescent = 0, LeftOverhang = 0, RightOverhang = 0;
};

class TVectorText : public TRefObject {
public:
    // lineCount below 0 counts as 0.
    TVectorText(const TOutlineMetrics& metrics, int32_t lineCount);
    void Dispose() override;

    // All zero (and pen x 0) for a glyph that is not there.
    virtual void GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                                 int32_t& penX) = 0;
    // Replaces path's content; empty for a glyph that is not there.
    virtual void GetGlyphPath(int32_t line, int32_t index, TPath& path) = 0;
    virtual int32_t GetGlyphCount(int32_t line) = 0;

    // The laid-out glyph, made on first use and kept by the text (borrowed for the text's
    // life); null outside the lines or glyphs.
    TGlyphInfoEx* GetGlyphInfo(int32_t line, int32_t index);
    // The line's metrics, computed once; all zero for a line that is not there.
    void GetLineInfo(int32_t line, TGlyphMetrics& info);
    // The block's size at scale; the line spacing is in half-percent of the line height.
    TSizeF GetTextExtent(double scale, float lineSpacing, TTextExtentInfo& info);
    // The pixel size of a bitmap holding the block with a one-pixel margin; at least 1 x 1.
    TSizeF GetBitmapSize(double scale, float lineSpacing);
    // The block's box inside that bitmap.
    void GetTextRect(TRectF& rect, double scale, float lineSpacing);
    double GetLineHeight(double scale) const;
    // The top of line relative to the top of the first line.
    float GetLineTop(int32_t line, double scale, float lineSpacing) const;

    const int32_t LineCount;
    const TOutlineMetrics Metrics;

protected:
    std::vector<TGlyphInfoLine> GlyphRows;
    std::vector<TTextLineInfo> LineInfos;
};

// A vector text asking the vectorizer for everything: one text element per line.
class TSimpleVectorText : public TVectorText {
public:
    // Needs a vectorizer (CreateVectorizer); without one the text has its lines but no glyphs.
    TSimpleVectorText(const TFontParams& font, const std::vector<UnicodeString>& lines);
    void Dispose() override;
    void GetGlyphMetrics(int32_t line, int32_t index, TGlyphMetrics& metrics,
                         int32_t& penX) override;
    void GetGlyphPath(int32_t line, int32_t index, TPath& path) override;
    int32_t GetGlyphCount(int32_t line) override;

private:
    TRef<TVectorizer> Vectorizer;
    std::vector<TRef<TTextElementEx>> Elements;
};

// A new simple vector text of the lines in font; the caller owns it.
TRef<TVectorText> CreateVectorText(const TFontParams& font,
                                   const std::vector<UnicodeString>& lines);

// Layout helpers shared with the text producer: the ceiling, rounding halves to even, both
// saturated to the 32-bit range (NaN gives 0).
int32_t LayoutCeil(double v);
int32_t LayoutRound(double v);

}  // namespace kov
