// FTVectorizer - glyph outlines from FreeType.
//
// Lines are laid out by the shaping text element, skipping fallback fonts that have no
// outlines; glyph outlines are FreeType's unhinted outlines at the font's pixel size, y turned
// downward, quadratic segments as kind 2 and cubic ones as kind 3, no close commands. Any
// thread; no state of its own.
#pragma once
#include "qxTextVectorizer.h"

namespace kov {

class TFTVectorizer : public TVectorizer {
public:
    TRef<TTextElementEx> CreateLine(const TFontParams& font, const UnicodeString& text) override;
    bool GetGlyphOutline(const TGlyphInfo& info, TPath& path) override;
    TOutlineMetrics GetOutlineMetrics(const TFontParams& font) override;
    bool IsOutlineFont(const TFontParams& font) override;
};

// Selects the FreeType back end (TFTVectorizer, the fontconfig font list) / the null twin again.
void InitFTVectorizerModule();
void FinishFTVectorizerModule();

}  // namespace kov
