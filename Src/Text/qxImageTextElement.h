// qxImageTextElement - the text element that measures and draws through the font services.
//
// It keeps a copy of its text, measures through FontUtils and keeps the drawn text as up to
// three images (one per colouring, most recently used first). Made only while font services
// exist (CreateImageTextElement); one thread at a time.
#pragma once
#include "qxTextElement.h"

namespace kov {

class TImage;

// FontUtils->GetFontMetrics, or zero metrics without font services.
TFontMetrics GetFontMetrics(const TFontParams& font);
// A new TImageTextElement of the range (the caller owns it) with the direction code; null
// without font services.
TRef<TTextElement> CreateImageTextElement(const UnicodeString& text, int32_t start,
                                          int32_t count, const TFontParams& font,
                                          int32_t direction);

class TImageTextElement : public TTextElement {
public:
    // The range (1-based start, count) of text in font, with a direction code it only carries.
    TImageTextElement(const UnicodeString& text, int32_t start, int32_t count,
                      const TFontParams& font, int32_t direction);
    void Dispose() override;

    TFontMetrics GetMetrics() override;
    TIntPair GetCharEdges(int32_t index) override;
    bool IsInsideCluster(int32_t index) override { return false; }
    int32_t GetUnderlineThickness() override;
    int32_t GetUnderlinePosition() override;
    int32_t MeasureRange(int32_t start, int32_t count) override;
    TTextExtent GetExtent() override;
    TRef<TTextElement> CreateRange(int32_t start, int32_t count) override;

    bool HasText() const { return !FText.empty(); }
    const UnicodeString& Text() const { return FText; }
    // The text drawn in the font's current colours (the element keeps it; null for no text)
    // and the images' offset from the text origin.
    TImage* GetImage(TPoint& origin);
    // The element's font colours may change between drawings.
    void SetFontColors(const TFontColors& colors) { FFont.Colors = colors; }

private:
    struct TImageSlot {
        TRef<TImage> Image;
        TFontColors Key;
    };
    void ReadUnderline();

    UnicodeString FText;
    TImageSlot FImages[3];
    int32_t FImageCount = 0;
    TPoint FImageOrigin;
    int32_t FUnderlinePosition = 0;
    int32_t FUnderlineThickness = 2147483647;  // not read yet
    TFontMetrics FCachedMetrics;
    TTextExtent FCachedExtent;
    uint32_t FCacheFlags = 0;  // 1 metrics read, 2 extent read
};

}  // namespace kov
