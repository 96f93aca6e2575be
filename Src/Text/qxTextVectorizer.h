// qxTextVectorizer - the source of glyph outlines: lines of text laid out into glyphs, each
// glyph's outline as a path, a font's outline metrics.
//
// TVectorizer is the abstract service; CreateVectorizer (TextBackEnd.h) makes one through the
// text back end (none until the text start-up selects FreeType's). Outline coordinates are pixels of the font at its own size,
// the origin at the glyph's pen position on the baseline, x to the right, y downward. A
// vectorizer holds no state; it may be used from any thread.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "TextBackEnd.h"
#include "qxColors.h"
#include "qxPathData.h"
#include <cstdint>

namespace kov {

class TTextElementEx;
struct TGlyphInfo;

struct TOutlineMetrics {
    int32_t Ascent = 0, Descent = 0;
    float UnderlinePosition = 0, UnderlineThickness = 0;
    float StrikeOutPosition = 0, StrikeOutThickness = 0;
};

using TPath = TPathData;

class TVectorizer : public TRefObject {
public:
    // The whole text laid out in font; the caller owns the element.
    virtual TRef<TTextElementEx> CreateLine(const TFontParams& font,
                                            const UnicodeString& text) = 0;
    // Fills path with the glyph's outline; true when it did (an empty path for a glyph
    // without ink).
    virtual bool GetGlyphOutline(const TGlyphInfo& info, TPath& path) = 0;
    virtual TOutlineMetrics GetOutlineMetrics(const TFontParams& font) = 0;
    // Whether the font's glyphs have outlines (false for bitmap-only faces).
    virtual bool IsOutlineFont(const TFontParams& font) = 0;
};


// A font key ("name:Bold,Italic") into a name and style bits. Items are split at ",", leading
// spaces and tabs skipped, compared with case; at most four are read; further ":" fields are
// ignored.
void ParseFontKey(const UnicodeString& key, UnicodeString& name, uint8_t& style);

}  // namespace kov
