// FTFontUtils - the font services on FreeType, HarfBuzz and fontconfig.
//
// TFTFontUtils measures text with the shaping text element (fallback fonts included) and
// renders it by rasterising the glyph outlines with FreeType's anti-aliasing: a transparent
// font gives a 32-bit image of the text colour with the coverage as alpha, an opaque font a
// 24-bit image on its back colour. A font of size s points is a face of round(dpi x s / 72)
// pixels (halves to even) at the pixels per inch of the imaging library's hook (96 without
// one). Nothing here keeps a lock across calls; any thread may call.
#pragma once
#include "qxTextServices.h"

namespace kov {

struct TTextMeasure {
    int32_t Width = 0, Height = 0;
    int32_t LeftOverhang = 0, InnerWidth = 0, RightOverhang = 0;
    int32_t Ascent = 0, Descent = 0;
};

// The pixels per inch text is sized at (x and y are the same here).
void GetScreenDpi(int32_t& x, int32_t& y);
// The pixel size (the GDI character height) of font at dpi: round(dpi x size / 72), halves to
// even; 0 for a size that is not finite, not above 0 or beyond the pixel cap.
int32_t FontPixelSize(float size, int32_t dpi);
// Width, overhangs, height, ascent and descent of the range.
void MeasureTextRecord(TTextMeasure& m, const TFontParams& font, const UnicodeString& text,
                       int32_t start, int32_t count);
// The rectangle an image of the range covers, relative to the text origin.
TRect TextImageBounds(const TFontParams& font, const UnicodeString& text, int32_t start,
                      int32_t count);

class TFTFontUtils : public TFontUtils {
public:
    // fontconfig's "sans-serif", 9 points, black on white, transparent.
    TFontParams GetDefaultFont() override;
    TFontMetrics GetFontMetrics(const TFontParams& font) override;
    void GetUnderlineMetrics(const TFontParams& font, int32_t& position,
                             int32_t& thickness) override;
    int32_t MeasureText(const TFontParams& font, const UnicodeString& text, int32_t start,
                        int32_t count, int32_t& leftOverhang, int32_t& rightOverhang) override;
    TRef<TImage> RenderText(const TFontParams& font, const UnicodeString& text, int32_t start,
                            int32_t count, TPoint& origin) override;
};

}  // namespace kov
