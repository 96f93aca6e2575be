// qxMissingFileText - the placeholder picture's lines drawn as vector text.
#include "qxMissingFileText.h"
#include "qxImage.h"
#include "qxKovFileAccessor2.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"

namespace kov {

namespace {

// Stops at the first line that has a glyph; a text with no lines, or with glyphs on none of them,
// gives false, and the caller then falls back to the plain background.
bool HasGlyphs(TVectorText& text)
{
    for (int32_t line = 0; line < text.LineCount; ++line)
        if (text.GetGlyphCount(line) > 0)
            return true;
    return false;
}

}  // namespace

// The lines become a vector text, which a producer renders at the given scale; the bitmap is taken
// out of the producer's image. The producer lets go of the text before both go out of scope.
TRef<TBitmap> DrawMissingFileText(const std::vector<UnicodeString>& lines, TColor32 textColor,
                                  TColor32 backColor, double scale)
{
    // Only TCommonException turns into the fallback; another exception type passes on to the
    // caller.
    try {
        TRef<TVectorText> text = CreateVectorText(DefaultFontParams, lines);
        if (text && HasGlyphs(*text)) {
            auto producer = New<TTextProducer>();
            producer->SetVectorText(text.Get(), false);
            TRef<TImage> image = producer->GetBitmap(textColor, backColor, scale);
            producer->SetVectorText(nullptr, false);
            if (image && image->GetBitmap())
                return TRef<TBitmap>::Share(image->GetBitmap());
        }
    } catch (const TCommonException&) {
        // No picture of the text (too large, say): the background still says something is amiss.
    }
    // Also reached without an exception, when there is no text object, no glyph or no rendered
    // bitmap.
    return DrawMissingFileBackground(lines, textColor, backColor, scale);
}

void InitMissingFileTextModule()
{
    FileAccessBackEnd().MissingFileText = &DrawMissingFileText;
}

// Restores the table's initial default, so placeholders made later no longer enter the vector-text
// code.
void FinishMissingFileTextModule()
{
    FileAccessBackEnd().MissingFileText = &DrawMissingFileBackground;
}

}  // namespace kov
