// qxImageTextElement - the text element over the font services.
#include "qxImageTextElement.h"
#include "qxImage.h"
#include <algorithm>
#include <utility>

namespace kov {

namespace {

// Measures and draws one stretch of text through FontUtils, keeping results that were already
// fetched. The constructor copies the wanted characters into FText, and later calls work on that
// copy with FFont. Metrics, extent and underline values are fetched on first request; rendered
// images are kept by colouring, so a colour change leaves the measurements in place and only makes
// GetImage look for another slot.
constexpr uint32_t kMetricsRead = 1;
constexpr uint32_t kExtentRead = 2;

// The back colour counts only for an opaque font.
bool SameImageKey(const TFontColors& a, const TFontColors& b)
{
    // Modes are compared as zero or nonzero, so keys with Mode 1 and 2 can share an image.
    return (a.Mode != 0) == (b.Mode != 0) && SameColor3(a.Color, b.Color) &&
           (a.Mode != 0 || SameColor3(a.Color2, b.Color2));
}

}  // namespace

TFontMetrics GetFontMetrics(const TFontParams& font)
{
    TRef<TFontUtils> services = FontUtils;
    return services ? services->GetFontMetrics(font) : TFontMetrics{};
}

TRef<TTextElement> CreateImageTextElement(const UnicodeString& text, int32_t start,
                                          int32_t count, const TFontParams& font,
                                          int32_t direction)
{
    // The element's methods call FontUtils without a test, so none is made while it is null.
    if (!FontUtils)
        return nullptr;
    return New<TImageTextElement>(text, start, count, font, direction);
}

TImageTextElement::TImageTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                     const TFontParams& font, int32_t direction)
    : TTextElement(font, direction)
{
    // Raising start does not shorten count: start -2 with count 5 takes characters 1 to 5.
    if (start < 1)
        start = 1;
    if (start <= int32_t(text.size()) && count > 0)
        FText = text.substr(size_t(start - 1), size_t(count));
    FLength = int32_t(FText.size());
}

void TImageTextElement::Dispose()
{
    for (TImageSlot& s : FImages)
        s.Image.Reset();
    TTextElement::Dispose();
}

TFontMetrics TImageTextElement::GetMetrics()
{
    if (!(FCacheFlags & kMetricsRead)) {
        FCachedMetrics = FontUtils->GetFontMetrics(FFont);
        FCacheFlags |= kMetricsRead;
    }
    return FCachedMetrics;
}

TIntPair TImageTextElement::GetCharEdges(int32_t index)
{
    const int32_t i = std::clamp(index, 0, FLength);
    if (i == 0) {
        const int32_t w = MeasureRange(1, 0);
        return {w, w};
    }
    // The edges are the widths of the text before and through the character: index 3 measures the
    // first 2, then the first 3.
    return {MeasureRange(1, i - 1), MeasureRange(1, i)};
}

void TImageTextElement::ReadUnderline()
{
    // One call fills both underline fields, so the thickness marker stands for the position too.
    if (FUnderlineThickness == 2147483647)
        FontUtils->GetUnderlineMetrics(FFont, FUnderlinePosition, FUnderlineThickness);
}

int32_t TImageTextElement::GetUnderlineThickness()
{
    ReadUnderline();
    return FUnderlineThickness;
}

int32_t TImageTextElement::GetUnderlinePosition()
{
    ReadUnderline();
    return FUnderlinePosition;
}

int32_t TImageTextElement::MeasureRange(int32_t start, int32_t count)
{
    return FontUtils->GetTextWidth(FFont, FText, start, count);
}

TTextExtent TImageTextElement::GetExtent()
{
    if (!(FCacheFlags & kExtentRead)) {
        int32_t l = 0, r = 0;
        const int32_t w = FontUtils->MeasureText(FFont, FText, 1, FLength, l, r);
        // A width of 50 with l = 2 and r = 3 is stored as {2, 45, 3, 50}.
        FCachedExtent = {l, w - l - r, r, w};
        FCacheFlags |= kExtentRead;
    }
    return FCachedExtent;
}

TRef<TTextElement> TImageTextElement::CreateRange(int32_t start, int32_t count)
{
    return New<TImageTextElement>(FText, start, count, FFont, FDirection);
}

TImage* TImageTextElement::GetImage(TPoint& origin)
{
    origin = FImageOrigin;
    if (FText.empty())
        return nullptr;
    int32_t p = 0;
    while (p < FImageCount && !SameImageKey(FImages[p].Key, FFont.Colors))
        ++p;
    if (p < FImageCount) {
        // A hit moves to the front.
        for (; p > 0; --p)
            std::swap(FImages[p], FImages[p - 1]);
    } else {
        if (FImageCount < 3)
            ++FImageCount;
        // With all three slots taken, the last one gives up its image.
        p = FImageCount - 1;
        FImages[p].Image.Reset();
        FImages[p].Key = FFont.Colors;
    }
    // Also true after a hit on a slot whose image is null, which is then rendered again.
    if (!FImages[p].Image) {
        FImages[p].Image = FontUtils->RenderText(FFont, FText, 1, FLength, FImageOrigin);
        origin = FImageOrigin;
    }
    return FImages[p].Image.Get();
}

}  // namespace kov
