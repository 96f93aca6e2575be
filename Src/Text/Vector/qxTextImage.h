// qxTextImage - text image names ("Text: ", "VectTxt2: "), the escaping that keeps them apart
// under case-insensitive comparison, and the bitmap store that renders a name's pixels.
//
// A text object never holds pixels: it names the image it wants, and the image cache keys on
// that name. Names are written byte-exactly with "." as the decimal separator in every locale.
// The functions are pure and thread-safe; a TTextBitmapStore renders on whatever thread asks
// for its level, serialised by the store. Numbers of a name that are not finite take their
// defaults; a name whose image would pass the bitmap limits raises EImageError.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFileAccessorIntf;
class TMemoryStream;
class TRectListWrapper;

using TTextLines = std::vector<UnicodeString>;

extern const UnicodeString TextImagePrefix;        // "Text: "
extern const UnicodeString VectorTextNamePrefix;   // "VectTxt2: "
extern const UnicodeString GlyphCacheEntryPrefix;  // "VectTextCache: "

// Style words "Bold", "Italic", "Underline", "StrikeOut" joined by "," (bits 1, 2, 4, 8).
UnicodeString FontStyleToText(uint8_t style);
// Exact, case-sensitive words separated by ","; unknown words are ignored.
uint8_t TextToFontStyle(const UnicodeString& text);
UnicodeString BoolToText(bool b);
bool TextToBool(const UnicodeString& text);  // only "1"

// A double quote, the lines joined by CR LF, a double quote.
UnicodeString StringsToQuotedText(const TTextLines& lines);
// The lines joined by CR LF, without quotes: the "Text" a text object reads back as these very
// lines (it keeps quotes as text).
UnicodeString StringsToText(const TTextLines& lines);
// One leading and one trailing quote removed, the rest split at CR, LF, CR LF and LF CR;
// empty text gives no lines.
void QuotedTextToStrings(const UnicodeString& text, TTextLines& lines);

// Runs of characters that lower-casing changes go in "<" ">", and "<", ">" are doubled.
TTextLines EscapeUpperCase(const TTextLines& lines);
UnicodeString UnescapeText(const UnicodeString& text);

// The "Text: " name of escaped lines.
UnicodeString TextParamsToImageName(const TTextLines& escapedLines, const TTextParams& params,
                                    bool perGlyph);
// Parses a name as written (escaped): the whole name is unescaped first. params should start
// as DefaultTextParams; fields missing or not valid numbers keep the defaults of the table.
void ImageNameToTextParams(const UnicodeString& name, TTextLines& lines, TTextParams& params,
                           bool& perGlyph);

UnicodeString VectorTextParamsToName(const TTextLines& lines, const TFontParams& font);
// Fields 1 and 5 and the text of a "Text: " name, the text still escaped.
UnicodeString TextNameToVectorTextName(const UnicodeString& name);
// Font name, style and lines of an unescaped "VectTxt2: " name; other font fields are kept.
void NameToVectorTextParams(const UnicodeString& name, TTextLines& lines, TFontParams& font);
// DefaultFontParams with the name and style of params.
void TextParamsToFontParams(TFontParams& font, const TTextParams& params);

// Format B of the cached text of an unescaped "VectTxt2: " name, built from the system fonts
// at 72 points; null without a vectorizer. The caller owns the stream.
TRef<TMemoryStream> BuildVectorTextStream(const UnicodeString& vectorTextName);

// Resolves a "Text: " name: the outlines from the project's entry of its "VectTxt2: " name
// when accessor has one, else from the system fonts; glyph caches missing from FontCache are
// loaded from the accessor on the way. Returns the image's pixel size (0 x 0 and no text when
// no outlines can be had). Raises EImageError when the image would pass the text image limits
// or the name has more lines than a cached text holds,
// EGlyphCacheError for a damaged project entry. accessor may be null (system fonts only).
TSize RenderTextImage(const UnicodeString& name, TFileAccessorIntf* accessor,
                      TRef<TCachedVectorText>& vectorText, TTextParams& params,
                      bool& perGlyph);

// The largest of scale, scale / 2, scale / 4, ... at which the image of text (laid out with
// lineSpacing) keeps within the limits of text images, so that a text too long or too large
// for them still gets an image, at a lower resolution; 0 when none of 64 halvings fits.
double FitTextImageScale(TVectorText& text, double scale, float lineSpacing);

// The font-key event of texts loaded from a project: loads the glyph cache of a key that
// FontCache lacks from the entry "VectTextCache: " + key, when there is one.
class TFileAccessorCacheReader : public TRefObject {
public:
    explicit TFileAccessorCacheReader(TFileAccessorIntf* accessor) : Accessor(accessor) {}
    void OnFontKey(const UnicodeString& fontKey);
    TFileAccessorIntf* Accessor;  // not owned; outlives the reader
};

// What a text object keeps of its text image.
struct TTextImageInfo {
    UnicodeString Name;
    TRef<TCachedVectorText> VectorText;
    TTextParams Params = DefaultTextParams;
    bool PerGlyph = false;
    TSize Size;  // 0 x 0 when beyond the limits of text images

    // Loads the outlines as RenderTextImage does, raising as it does except for the image's
    // size: a text measured here may be larger than any image of it at this scale.
    void Load(const UnicodeString& name, TFileAccessorIntf* accessor);
    void FreeText();
    bool IsLoaded(const UnicodeString& name) const;
    // The text's box in its bitmap at scale (0: Params.Scale).
    void GetTextRect(TRectF& rect, double scale) const;
    double GetLineHeight() const;
};

// The store of a "Text: " image: renders level 0 on request, the whole block, or (per glyph)
// one image per inked glyph with an 8 x 8 placeholder as the level. The line rectangles of
// the last render ride on the store as a TRectListWrapper tag.
class TTextBitmapStore : public TSysBitmapStore {
public:
    // Takes vectorText (must be given).
    TTextBitmapStore(const UnicodeString& name, TSize size, TPixelFormat* format,
                     const TLoadCallback& callback, TRef<TCachedVectorText> vectorText,
                     const TTextParams& params, bool perGlyph);
    void Dispose() override;

    UnicodeString Name;
    TRef<TCachedVectorText> VectorText;
    TTextParams Params;
    bool PerGlyph = false;
    TSize Size;
    std::vector<TRef<TImage>> GlyphImages;  // one per item, after a per-glyph render
    TTxtBmpList Items;

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TRectListWrapper* FLineTag = nullptr;  // the store's tag list holds it
};

}  // namespace kov
