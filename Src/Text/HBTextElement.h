// HBTextElement - the text element that shapes text: font runs from substitution, bidi levels
// from FriBidi, glyphs from HarfBuzz on FreeType faces.
//
// The element keeps per character the caret x, its x range and its glyph, and per glyph what
// outlines and vector text need (glyph index, run font, ABC widths, pen x). Laid out again on
// every InsertText; otherwise immutable. One thread at a time per element; any number of
// elements on any threads. The module also provides the font-list thread (TFCFontThread) over
// fontconfig's families.
#pragma once
#include "FCFontSubstitute.h"
#include "qxTextElementEx.h"
#include <cstdint>
#include <vector>

namespace kov {

struct TTextRun {
    TFontParams Font;
    int32_t Start = 0;  // 0-based index of the first character
    int32_t Count = 0;
    int32_t GlyphCount = 0;
    int32_t Width = 0;  // sum of the run's glyph distances
    bool Found = true;  // some font covers the run
};

class THBTextElement : public TTextElementEx {
public:
    // An unusable font size (not finite, 0 or less, beyond the pixel cap) becomes 8 points.
    THBTextElement(const TFontParams& font, int32_t direction);
    void Dispose() override;

    // Inserts the range (1-based start, count, both clipped) of source before pos (clipped into
    // 1 .. Length + 1) and lays the element out again.
    virtual void InsertText(int32_t pos, const UnicodeString& source, int32_t start,
                            int32_t count);

    TFontMetrics GetMetrics() override;
    TIntPair GetCharEdges(int32_t index) override;
    bool IsInsideCluster(int32_t index) override;
    int32_t GetUnderlineThickness() override;
    int32_t GetUnderlinePosition() override;
    int32_t MeasureRange(int32_t start, int32_t count) override;
    TTextExtent GetExtent() override;
    TRef<TTextElement> CreateRange(int32_t start, int32_t count) override;
    int32_t GetGlyphCount() override { return int32_t(FGlyphs.size()); }
    TGlyphInfo GetGlyphInfo(int32_t index) override;

    const UnicodeString& Text() const { return FText; }
    int32_t RunCount() const { return int32_t(FRuns.size()); }
    const TTextRun& Run(int32_t i) const { return FRuns[size_t(i)]; }
    // The character's x range: (left, right), or (right, left) for a right-to-left character.
    TIntPair CharBounds(int32_t index) const { return FCharBounds[size_t(index)]; }
    // Element-wide index of the character's glyph.
    int32_t CharGlyph(int32_t index) const { return FCharGlyph[size_t(index)]; }
    int32_t CharAdvance(int32_t index) const { return FCharAdvance[size_t(index)]; }

    // A shaped glyph in visual order: its run, pen x in the element, distance to the next
    // pen, the shaper's offsets of the ink (y upward) and the glyph's ABC widths.
    struct TShapedGlyph {
        TGlyphID Glyph = 0;
        int32_t Run = 0;
        int32_t Pen = 0;
        int32_t Distance = 0;
        int32_t OffsetX = 0, OffsetY = 0;
        int32_t A = 0, B = 0, C = 0;
    };
    const TShapedGlyph& ShapedGlyph(int32_t index) const { return FPlaced[size_t(index)]; }

    // May refuse a covered run (clear accept); consulted only for covered runs. Not copied by
    // CreateRange.
    TRunHandler OnAddRun;

private:
    void AddRun(const UnicodeString& text, int32_t start, int32_t count, const TFontParams& font,
                bool found, bool& accept);
    void Layout();

    UnicodeString FText;
    std::vector<TTextRun> FRuns;
    TFontMetrics FCachedMetrics;
    TTextExtent FExtent;
    std::vector<int32_t> FCaretX;        // Length + 1
    std::vector<TIntPair> FCharBounds;   // Length + 1
    std::vector<int32_t> FCharGlyph;     // Length
    std::vector<int32_t> FCharAdvance;   // Length + 1, the last -1
    std::vector<TGlyphID> FGlyphs;       // by glyph count, in visual order
    std::vector<TShapedGlyph> FPlaced;
};

// The font list from fontconfig's installed families, loaded on the thread's worker.
class TFCFontThread : public TFontThread {
public:
    // A thread that has started loading.
    static TRef<TFontThread> Create();

private:
    void Execute();
};

}  // namespace kov
