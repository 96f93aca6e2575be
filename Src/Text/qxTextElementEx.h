// qxTextElementEx - text elements that expose their glyphs, for outlines and vector text.
//
// Adds the glyph count and a per-glyph record (font key, glyph index, size, ABC metrics, pen
// position) to the text element. One thread at a time, as every element.
#pragma once
#include "qxTextElement.h"
#include <cstdint>

namespace kov {

using TGlyphID = uint16_t;

struct TGlyphMetrics {
    int32_t LeftBearing = 0;   // A
    int32_t InkWidth = 0;      // B
    int32_t RightBearing = 0;  // C
    int32_t Advance = 0;       // A + B + C
    int32_t Ascent = 0, Descent = 0, Height = 0;
};

struct TGlyphInfo {
    UnicodeString FontKey;  // font name, ":" and the style text ("Bold,Italic")
    TGlyphID GlyphId = 0;   // 0 is the missing glyph
    float Size = 0;         // points
    TGlyphMetrics Metrics;
    int32_t PenX = 0;       // the glyph's pen x in the element
};

class TTextElementEx : public TTextElement {
public:
    using TTextElement::TTextElement;
    virtual int32_t GetGlyphCount() = 0;
    // index is 0-based over all glyphs of the element, in visual order.
    virtual TGlyphInfo GetGlyphInfo(int32_t index) = 0;
};

// The style text of a font key: "Bold", "Italic", "Underline", "StrikeOut" for the bits set,
// in that order, separated by commas.
UnicodeString FontStyleText(uint8_t style);
// name + ":" + FontStyleText(style).
UnicodeString MakeFontKey(const UnicodeString& name, uint8_t style);

}  // namespace kov
