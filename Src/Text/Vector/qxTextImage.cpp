// qxTextImage - text image names and the text bitmap store.
#include "qxTextImage.h"
#include "qxGlyphCache.h"
#include "qxVectorText.h"
#include "qxBitmap.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxRectUtils.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include "SysPixelFormat.h"
#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kov {

// Turns text settings into image names and back, and turns such a name into outlines, a pixel size
// and finally a bitmap. A name is written from escaped lines; reading unescapes it, splits it at
// ":" and takes the quoted text as the remainder. Loading derives the outline name, tries the
// project's entry for it, then falls back to the system fonts, and measures the result at the
// name's scale. RenderTextImage refuses sizes beyond the limits, while TTextImageInfo keeps the
// outlines for measuring. TTextBitmapStore is given loaded outlines and draws them when its level
// 0 is requested.
const UnicodeString TextImagePrefix = u"Text: ";
const UnicodeString VectorTextNamePrefix = u"VectTxt2: ";
const UnicodeString GlyphCacheEntryPrefix = u"VectTextCache: ";

namespace {

// The index is the bit number: word i stands for bit 1 << i, both when writing and when reading,
// so the order is part of the format.
constexpr const char16_t* kStyleWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

// The ASCII form of a number field; false for anything else.
bool AsciiField(const UnicodeString& field, std::string& out)
{
    out.clear();
    out.reserve(field.size());
    for (char16_t c : field) {
        // Checked before the narrowing to char, which would otherwise fold a wide character onto
        // an unrelated ASCII one.
        if (c == 0 || c > 127)
            return false;
        out.push_back(char(c));
    }
    return !out.empty();
}

// A real in the "." notation of names, whatever the locale; not-finite values refused.
bool NameFieldToReal(const UnicodeString& field, double& value)
{
    std::string s;
    if (!AsciiField(field, s))
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field must be used up, so "1.5x" is refused rather than read as 1.5. from_chars
    // also accepts "inf" and "nan", hence the finite test. value is written only on success.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// A real that a 32-bit float holds.
bool NameFieldToSingle(const UnicodeString& field, float& value)
{
    double v;
    // Tested as a double, since converting one beyond the float range is undefined: "1e39" is
    // refused, the largest float being about 3.4e38.
    if (!NameFieldToReal(field, v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(v);
    return true;
}

// Whole decimal numbers only: "3.0" stops at the "." and is refused, and a value outside 32 bits
// fails with a range error instead of wrapping.
bool NameFieldToInt(const UnicodeString& field, int32_t& value)
{
    std::string s;
    if (!AsciiField(field, s))
        return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    value = v;
    return true;
}

UnicodeString NameNumber(double v, int decimals)
{
    return FloatToStrTrim(v, decimals);
}

// The fields of a name from 0-based start: up to maxFields runs ended by ":" (a ":" appended
// to the name), then everything after them as the rest (hasRest false when the name ended
// with the last of those fields).
struct TNameFields {
    std::vector<UnicodeString> Fields;
    UnicodeString Rest;
    bool HasRest = false;
};

// "a:b" with two fields gives "a", "b" and no rest, because pos ends at 4, past the length 3.
// "a:b:" gives the same fields and an empty rest, pos 4 being equal to the length. A name shorter
// than start gives no fields at all, so callers check the count before indexing.
TNameFields SplitName(const UnicodeString& name, size_t start, size_t maxFields)
{
    TNameFields out;
    const size_t len = name.size();
    size_t pos = start;
    while (out.Fields.size() < maxFields && pos <= len) {
        size_t end = name.find(u':', pos);
        if (end == UnicodeString::npos)
            end = len;  // the appended ":"
        out.Fields.push_back(name.substr(pos, end - pos));
        pos = end + 1;
    }
    if (out.Fields.size() == maxFields && pos <= len) {
        out.Rest = name.substr(pos);
        out.HasRest = true;
    }
    return out;
}

bool ChangesWhenLowered(char16_t c)
{
    const UnicodeString one(1, c);
    return LowerCase(one) != one;
}

}  // namespace

// Style 5 (bits 1 and 4) gives "Bold,Underline"; bits above the fourth are dropped and 0 gives an
// empty field.
UnicodeString FontStyleToText(uint8_t style)
{
    UnicodeString s;
    for (int i = 0; i < 4; ++i) {
        if (!(style & (1 << i)))
            continue;
        if (!s.empty())
            s += u',';
        s += kStyleWords[i];
    }
    return s;
}

uint8_t TextToFontStyle(const UnicodeString& text)
{
    uint8_t style = 0;
    size_t pos = 0;
    // With <= an empty text or a trailing comma yields one empty word, which matches nothing.
    // Words are not trimmed, so "Bold, Italic" sets only bit 1.
    while (pos <= text.size()) {
        size_t end = text.find(u',', pos);
        if (end == UnicodeString::npos)
            end = text.size();
        const UnicodeString word = text.substr(pos, end - pos);
        for (int i = 0; i < 4; ++i)
            if (word == kStyleWords[i])
                style |= uint8_t(1 << i);
        pos = end + 1;
    }
    return style;
}

UnicodeString BoolToText(bool b)
{
    return b ? u"1" : u"0";
}

bool TextToBool(const UnicodeString& text)
{
    return text == u"1";
}

// Quotes inside the lines are not escaped; reading still works because it strips just the
// outermost pair. No lines and one empty line both give two quotes, which read back as no lines.
UnicodeString StringsToQuotedText(const TTextLines& lines)
{
    UnicodeString s = u"\"";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s += u"\r\n";
        s += lines[i];
    }
    s += u'"';
    return s;
}

UnicodeString StringsToText(const TTextLines& lines)
{
    UnicodeString s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s += u"\r\n";
        s += lines[i];
    }
    return s;
}

void QuotedTextToStrings(const UnicodeString& text, TTextLines& lines)
{
    lines.clear();
    UnicodeString s = text;
    // A text of one character is left alone, so a single quote mark stays as text. The ends are
    // tested separately, so a quote on one side only is removed too.
    if (s.size() >= 2) {
        if (s.front() == u'"')
            s.erase(0, 1);
        if (!s.empty() && s.back() == u'"')
            s.pop_back();
    }
    if (s.empty())
        return;
    UnicodeString line;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c != u'\r' && c != u'\n') {
            line += c;
            continue;
        }
        lines.push_back(std::move(line));
        // A moved-from string has an unspecified content, so it is emptied before the next line is
        // gathered.
        line.clear();
        // Only a pair of different break characters is joined: "a" CR LF LF "b" gives "a", "" and
        // "b", and two LF in a row stay two breaks.
        if (i + 1 < s.size() && (s[i + 1] == u'\r' || s[i + 1] == u'\n') && s[i + 1] != c)
            ++i;  // CR LF and LF CR are one break
    }
    lines.push_back(std::move(line));  // a final break leaves a last empty line
}

// "Ab<C" becomes "<A>b<<<C>": the run A is closed before b, the bracket is doubled, and the run C
// is closed at the line's end. Names differing only in case thus differ in their brackets as well,
// and UnescapeText restores the line.
TTextLines EscapeUpperCase(const TTextLines& lines)
{
    TTextLines out;
    out.reserve(lines.size());
    for (const UnicodeString& line : lines) {
        UnicodeString s;
        s.reserve(line.size() + 2);
        bool run = false;
        for (char16_t c : line) {
            if (c == u'<') {
                // An open run is closed first, so "A<" gives "<A><<"; without that ">" the reader
                // would take the doubled bracket as part of the run.
                s += run ? u"><<" : u"<<";
                run = false;
            } else if (c == u'>') {
                s += run ? u">>>" : u">>";
                run = false;
            } else if (ChangesWhenLowered(c)) {
                if (!run)
                    s += u'<';
                s += c;
                run = true;
            } else {
                if (run)
                    s += u'>';
                s += c;
                run = false;
            }
        }
        if (run)
            s += u'>';
        out.push_back(std::move(s));
    }
    return out;
}

// Reads left to right, doubled brackets before runs. In "<A>>>" the run ends at the first ">", and
// the other two then give one ">". A run with no end takes the remaining text, and a single ">"
// outside a run is kept.
UnicodeString UnescapeText(const UnicodeString& text)
{
    UnicodeString s;
    s.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        // Must come first, because the tests below read text[i + 1].
        if ((c == u'<' || c == u'>') && i + 1 == n) {
            s += c;  // a lone last bracket stays
            break;
        }
        if (c == u'<' && text[i + 1] == u'<') {
            s += u'<';
            i += 2;
        } else if (c == u'>' && text[i + 1] == u'>') {
            s += u'>';
            i += 2;
        } else if (c == u'<') {
            size_t end = text.find(u'>', i + 1);
            if (end == UnicodeString::npos)
                end = n;
            s.append(text, i + 1, end - i - 1);
            i = end + 1;
        } else {
            s += c;
            ++i;
        }
    }
    return s;
}

// Writes nine fields ended by ":" and then the text, in the order ImageNameToTextParams reads by
// index; a change to one needs the same change in the other. The text comes last because it may
// hold ":" itself. The lines are not escaped here, so the caller passes the result of
// EscapeUpperCase.
UnicodeString TextParamsToImageName(const TTextLines& escapedLines, const TTextParams& params,
                                    bool perGlyph)
{
    UnicodeString s = TextImagePrefix;
    s += params.FontName;
    s += u':';
    s += NameNumber(params.Scale, 6);
    s += u':';
    s += NameNumber(params.OffsetX, 6);
    s += u':';
    s += NameNumber(params.OffsetY, 6);
    s += u':';
    s += FontStyleToText(params.FontStyle);
    s += u':';
    s += IntToStr(params.TextAlign);
    s += u':';
    s += NameNumber(params.SizeRatio, 6);
    s += u':';
    s += NameNumber(params.LineSpacing, 2);
    s += u':';
    s += BoolToText(perGlyph);
    s += u':';
    s += StringsToQuotedText(escapedLines);
    return s;
}

void ImageNameToTextParams(const UnicodeString& name, TTextLines& lines, TTextParams& params,
                           bool& perGlyph)
{
    lines.clear();
    perGlyph = false;
    // 6 is the length of TextImagePrefix, whose content is not checked. Nine fields are cut off
    // and all that follows, colons included, is the text.
    const TNameFields f = SplitName(UnescapeText(name), 6, 9);
    for (size_t i = 0; i < f.Fields.size(); ++i) {
        const UnicodeString& v = f.Fields[i];
        double real;
        int32_t n;
        switch (i) {
        case 0:
            params.FontName = v;
            break;
        case 1:
            params.Scale = NameFieldToReal(v, real) ? real : 1.0;
            break;
        case 2:
            if (!NameFieldToSingle(v, params.OffsetX))
                params.OffsetX = 0;
            break;
        case 3:
            if (!NameFieldToSingle(v, params.OffsetY))
                params.OffsetY = 0;
            break;
        case 4:
            params.FontStyle = TextToFontStyle(v);
            break;
        case 5:
            // The range is tested before the narrowing to a byte, so 257 gives the default 1 and
            // does not wrap to alignment 1 by chance of its low bits.
            params.TextAlign = NameFieldToInt(v, n) && n >= 0 && n <= 255 ? uint8_t(n) : 1;
            break;
        case 6:
            params.SizeRatio = NameFieldToReal(v, real) ? real : 1.0;
            break;
        case 7:
            params.LineSpacing = NameFieldToInt(v, n) ? n : 0;
            break;
        case 8:
            perGlyph = TextToBool(v);
            break;
        }
    }
    if (f.HasRest)
        QuotedTextToStrings(f.Rest, lines);
}

UnicodeString VectorTextParamsToName(const TTextLines& lines, const TFontParams& font)
{
    return VectorTextNamePrefix + font.FontName + u":" + FontStyleToText(font.Style) + u":" +
           StringsToQuotedText(lines);
}

// Scale, offsets, alignment and spacing are left out, so names that differ only in those share one
// set of outlines. The name is split without unescaping, which moves no field, as escaping adds no
// ":".
UnicodeString TextNameToVectorTextName(const UnicodeString& name)
{
    const TNameFields f = SplitName(name, 6, 9);
    const UnicodeString font = f.Fields.size() > 0 ? f.Fields[0] : UnicodeString();
    const UnicodeString style = f.Fields.size() > 4 ? f.Fields[4] : UnicodeString();
    return VectorTextNamePrefix + font + u":" + style + u":" + f.Rest;
}

void NameToVectorTextParams(const UnicodeString& name, TTextLines& lines, TFontParams& font)
{
    lines.clear();
    // 10 is the length of VectorTextNamePrefix; the two fields are font name and style.
    const TNameFields f = SplitName(name, 10, 2);
    if (f.Fields.size() > 0)
        font.FontName = f.Fields[0];
    if (f.Fields.size() > 1)
        font.Style = TextToFontStyle(f.Fields[1]);
    if (f.HasRest)
        QuotedTextToStrings(f.Rest, lines);
}

// Scale and offsets are not carried over: outlines do not depend on them, and the scale is applied
// when the text is measured or drawn.
void TextParamsToFontParams(TFontParams& font, const TTextParams& params)
{
    font = DefaultFontParams;
    font.FontName = params.FontName;
    font.Style = params.FontStyle;
}

TRef<TMemoryStream> BuildVectorTextStream(const UnicodeString& vectorTextName)
{
    TTextLines lines;
    TFontParams font = DefaultFontParams;
    NameToVectorTextParams(vectorTextName, lines, font);
    TRef<TCachedVectorText> text = GetCachedVectorText(font, lines);
    if (!text)
        return nullptr;
    auto stream = New<TMemoryStream>();
    text->SaveToStream(*stream);
    // Writing leaves the position at the end; the loader reads from the current position.
    stream->SetPosition(0);
    return stream;
}

void TFileAccessorCacheReader::OnFontKey(const UnicodeString& fontKey)
{
    if (!Accessor || !FontCache)
        return;
    // Held over the look-up and the load, so two threads never load one key twice.
    std::lock_guard lock(GlyphCacheLock());
    int32_t index;
    if (FontCache->Find(fontKey, index))
        return;
    TRef<TStream> s = Accessor->OpenStream(GlyphCacheEntryPrefix + fontKey);
    if (s)
        FontCache->LoadFromStream(*s);
}

namespace {

// The outlines of a "Text: " name and the pixel size of its image (each side rounded up; 0 x 0
// without outlines), with no limit on the size: the callers decide what they allocate.
TSizeF LoadNamedText(const UnicodeString& name, TFileAccessorIntf* accessor,
                     TRef<TCachedVectorText>& vectorText, TTextParams& params, bool& perGlyph)
{
    vectorText.Reset();
    const UnicodeString v = TextNameToVectorTextName(name);
    TTextLines lines;
    ImageNameToTextParams(name, lines, params, perGlyph);
    // Tested before any outline is looked up or built, so an overlong text costs only its parsing.
    // The message quotes at most 80 characters of the name.
    if (lines.size() > size_t(kMaxCachedTextLines))
        throw EImageError(fmt::format("text image {}: {} lines, at most {}",
                                      UnicodeToUTF8(name.substr(0, 80)), lines.size(),
                                      kMaxCachedTextLines));
    TRef<TStream> stream;
    // The project's entry is looked up by the escaped name, whereas the system font path below
    // needs the unescaped one, since its text is what gets drawn.
    if (accessor)
        stream = accessor->OpenStream(EscapeIniText(v).ToUnicode());
    auto reader = New<TFileAccessorCacheReader>(accessor);
    if (!stream)
        stream = BuildVectorTextStream(UnescapeText(v));
    if (!stream)
        return {0, 0};
    vectorText = TCachedVectorText::LoadFromStream(
        *stream, [&reader](const UnicodeString& key) { reader->OnFontKey(key); });
    const TSizeF size = vectorText->GetBitmapSize(params.Scale, float(params.LineSpacing));
    return {std::ceil(size.Width), std::ceil(size.Height)};
}

}  // namespace

TSize RenderTextImage(const UnicodeString& name, TFileAccessorIntf* accessor,
                      TRef<TCachedVectorText>& vectorText, TTextParams& params, bool& perGlyph)
{
    const TSizeF size = LoadNamedText(name, accessor, vectorText, params, perGlyph);
    if (!vectorText)
        return {0, 0};
    const double w = size.Width, h = size.Height;
    // The name decides the size: a hostile one must not reach an allocation.
    if (!TextImageSizeAllowed(w, h)) {
        // The caller's reference is cleared before the throw, so it does not keep outlines for an
        // image that was refused.
        vectorText.Reset();
        throw EImageError(fmt::format("text image {}: {} x {} pixels, beyond the limits of "
                                      "text images ({} pixels a side, {} pixels)",
                                      UnicodeToUTF8(name.substr(0, 80)), w, h,
                                      kMaxTextImageSide, kMaxBitmapPixels));
    }
    // Converted only after the limit check, as a double too large for int32_t has no defined
    // conversion.
    return {int32_t(w), int32_t(h)};
}

// From scale 1 it tries 1, 0.5, 0.25 and so on, and returns the first that fits. A scale that is
// zero, negative or not finite never enters the loop and gives 0.
double FitTextImageScale(TVectorText& text, double scale, float lineSpacing)
{
    for (int32_t i = 0; i < 64 && scale > 0 && std::isfinite(scale); ++i, scale *= 0.5) {
        // Checked as the name will carry it (six decimals), which may round up.
        double written = 0;
        // A scale so small that six decimals write it as 0 ends the search, because the name could
        // not carry it and further halving only makes it smaller.
        if (!NameFieldToReal(NameNumber(scale, 6), written) || !(written > 0))
            return 0;
        const TSizeF size = text.GetBitmapSize(written, lineSpacing);
        // Rounded up as LoadNamedText does, so a scale accepted here is judged by the same size
        // when the name is loaded.
        if (TextImageSizeAllowed(std::ceil(double(size.Width)), std::ceil(double(size.Height))))
            return scale;
    }
    return 0;
}

// TTextImageInfo

void TTextImageInfo::Load(const UnicodeString& name, TFileAccessorIntf* accessor)
{
    FreeText();
    Name = name;
    // Reset first, so a field missing from this name takes its default and not the value of the
    // name loaded before.
    Params = DefaultTextParams;
    const TSizeF size = LoadNamedText(name, accessor, VectorText, Params, PerGlyph);
    // Beyond the limits only Size becomes 0 x 0; VectorText stays, so GetTextRect and
    // GetLineHeight still measure the text.
    Size = VectorText && TextImageSizeAllowed(size.Width, size.Height)
               ? TSize{int32_t(size.Width), int32_t(size.Height)}
               : TSize{0, 0};
}

// Name, Params and Size keep their last values; the empty VectorText alone makes IsLoaded false.
void TTextImageInfo::FreeText()
{
    VectorText.Reset();
}

bool TTextImageInfo::IsLoaded(const UnicodeString& name) const
{
    // The name alone is not enough: it is set before loading, and stays set when no outlines were
    // found.
    return VectorText && Name == name;
}

void TTextImageInfo::GetTextRect(TRectF& rect, double scale) const
{
    rect = {};
    if (VectorText)
        VectorText->GetTextRect(rect, scale == 0 ? Params.Scale : scale,
                                float(Params.LineSpacing));
}

double TTextImageInfo::GetLineHeight() const
{
    return VectorText ? VectorText->GetLineHeight(Params.Scale) : 0;
}

// TTextBitmapStore

TTextBitmapStore::TTextBitmapStore(const UnicodeString& name, TSize size, TPixelFormat* format,
                                   const TLoadCallback& callback,
                                   TRef<TCachedVectorText> vectorText, const TTextParams& params,
                                   bool perGlyph)
    : TSysBitmapStore(name, size, format, callback),
      Name(name),
      VectorText(std::move(vectorText)),
      Params(params),
      PerGlyph(perGlyph),
      Size(size)
{
    // LoadLevel hands the outlines to the producer without a test of its own, so they are required
    // here.
    KOV_ASSERT_MSG(VectorText, "TTextBitmapStore: no vector text");
}

void TTextBitmapStore::Dispose()
{
    Items.Clear();
    GlyphImages.clear();
    VectorText.Reset();
    TSysBitmapStore::Dispose();
}

void TTextBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    // Cleared for every level, so a level other than 0 returns with no bitmap.
    rec.Bitmap.Reset();
    rec.Level = level;
    if (level != 0)
        return;  // halved from level 0
    auto producer = New<TTextProducer>();
    producer->SetVectorText(VectorText.Get(), false);
    producer->Alignment = Params.TextAlign;
    producer->LineSpacing = float(Params.LineSpacing);
    const TPointF offset{Params.OffsetX, Params.OffsetY};
    const bool underline = Params.FontStyle & 4, strikeOut = Params.FontStyle & 8;
    TRef<TBitmap> bitmap;
    if (!PerGlyph) {
        // The two colours differ in the top byte alone: white at full alpha for the text, white at
        // zero alpha around it.
        TRef<TImage> image = producer->RenderBitmap(0xFFFFFFFF, 0x00FFFFFF, Params.Scale,
                                                    underline, strikeOut, offset,
                                                    u"txtbitmapstore");
        bitmap = TRef<TBitmap>::Share(image->GetBitmap());
    } else {
        Items.Clear();
        producer->RenderItems(0xFFFFFFFF, 0x00FFFFFF, Params.Scale, underline, strikeOut,
                              offset, Items);
        GlyphImages.clear();
        GlyphImages.reserve(size_t(Items.Count()));
        // Built in the order of Items, so GlyphImages[i] belongs to item i; each image wraps the
        // store of its item's image.
        for (int32_t i = 0; i < Items.Count(); ++i)
            GlyphImages.push_back(New<TImage>(Items.Items(i)->Image->Store()));
        bitmap = New<TDirectBitmap>(8, 8, A8R8G8B8);
    }
    // The previous render's tag goes first, so repeated renders leave one set of line rectangles
    // on the store.
    if (FLineTag)
        RemoveTag(FLineTag);
    // Taken after rendering, as the rectangles describe the layout just drawn.
    auto tag = New<TRectListWrapper>(producer->LineRects);
    AddTag(tag.Get());
    FLineTag = tag.Get();
    rec.Bitmap = bitmap;
    rec.Made = false;
}

}  // namespace kov
