// KovDocTextKeys - the keys of text objects, the keyframe numbers every object shares and the
// show's default comment text, declared once.
#include "KovDocTextKeys.h"
#include "qxByteStringLists.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"

namespace kov {

namespace {

// Converts between the stored form of a text block and what the program works with: escaped text
// to lines and back, style words to bits and back. Both style readers go through StyleOfFields and
// the writer through FontStyleWords, and all of them share this table. A word's index is its bit
// number ("Underline", index 2, is bit 4) and also its place in the stored list, so reordering the
// words changes the meaning of the bits.
constexpr const char16_t* kStyleWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

uint8_t StyleOfFields(const TCommaList& fields)
{
    uint8_t bits = 0;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
        const UnicodeString f = fields.GetUnicode(i);
        // Setting bits with OR makes order and repetition harmless: "Italic,Bold,Bold" gives 2 | 1
        // = 3.
        for (int k = 0; k < 4; ++k)
            if (f == kStyleWords[k])
                bits |= uint8_t(1 << k);
    }
    return bits;
}

}  // namespace

TByteString ReadObjectTextRaw(TIniList* object)
{
    return TIniItem::GetRawValue(FindDocKey(object, DocKey::ObjectText));
}

UnicodeString ReadObjectText(TIniList* object)
{
    return UnescapeIniText(ReadObjectTextRaw(object));
}

void WriteObjectText(TIniList* object, const UnicodeString& text)
{
    WriteDoc(object, DocKey::ObjectText, EscapeIniText(text).ToUnicode());
}

uint8_t ReadFontStyle(TIniList* object)
{
    TCommaList fields;
    TIniItem::GetValueList(FindDocKey(object, DocKey::FontStyle), fields, ',');
    return StyleOfFields(fields);
}

UnicodeString FontStyleWords(uint8_t bits)
{
    UnicodeString s;
    for (int i = 0; i < 4; ++i) {
        if (!(bits & (1 << i)))
            continue;
        // The comma goes in only between words: bits 5 give "Bold,Underline". Bits above 8 have no
        // word and are dropped.
        if (!s.empty())
            s += u',';
        s += kStyleWords[i];
    }
    return s;
}

uint8_t FontStyleFromWords(const UnicodeString& text)
{
    TCommaList fields;
    fields.SplitUnicode(text, ',');
    return StyleOfFields(fields);
}

void WriteFontStyle(TIniList* object, uint8_t bits)
{
    WriteDoc(object, DocKey::FontStyle, FontStyleWords(bits));
}

std::vector<UnicodeString> DefaultCommentLines(const UnicodeString& stored)
{
    std::vector<UnicodeString> lines;
    if (stored.empty())
        return lines;
    // Unescaped, "\n" is a CR LF like a break typed by hand; CR LF, CR and LF each end a line.
    const UnicodeString text = UnescapeIniTextKeepingStrays(stored);
    // A non-empty text has at least one line, and a break at the end leaves an empty last one:
    // "a\r\n" gives "a" and "".
    lines.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // Skips the LF of a CR LF pair, which would otherwise count as a second break.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.emplace_back();
            continue;
        }
        lines.back() += c;
    }
    return lines;
}

std::vector<UnicodeString> ReadDefaultCommentLines(TOptionsStore* store)
{
    return DefaultCommentLines(ReadDoc(store, DocKey::DefaultCommentText));
}

}  // namespace kov
