// qxLocal - the program's locale state and the texts built on it.
#include "qxLocal.h"
#include "BaseSeam.h"
#include "qxByteStringLists.h"
#include "qyTypes.h"
#include <charconv>
#include <string>

namespace kov {

// Holds the interface language, the decimal separator and the two date converters as plain
// globals, and builds local numbers, dates, sizes and translated texts from them. A byte size
// takes the longest path: FormatByteSize picks a divisor and a text reference, TranslateRef
// resolves the unit through the base seam, and FloatToLocalStr writes the number with the
// separator. The globals have no lock, so InitLocalModule and SetDateConverters have to finish
// before other threads read them, and FinishLocalModule has to come after the last reader.
UnicodeString LanguageName;
char16_t DecimalSeparator = u'.';
TDateConverter* ShortDateConverter = nullptr;
TDateConverter* LongDateConverter = nullptr;

// The size is spelled out here and in the header, so removing a name without lowering it leaves a
// null pointer at the end. A region follows its language in parentheses after a space, the form
// GetLanguageBaseName cuts off.
const std::array<const char16_t*, 86> LanguageNames = {
    u"Russian", u"Farsi", u"Hungarian", u"Slovenian", u"Catalan", u"Spanish", u"Swedish",
    u"Romanian", u"Czech", u"Polish", u"Korean", u"Ukrainian", u"Slovak", u"Finnish",
    u"Afrikaans", u"Albanian", u"Basque", u"Belarusian", u"Bulgarian", u"Danish", u"Estonian",
    u"Faeroese", u"Greek", u"Hebrew", u"Icelandic", u"Indonesian", u"Japanese", u"Latvian",
    u"Lithuanian", u"Norwegian", u"Thai", u"Turkish", u"Vietnamese", u"Italian",
    u"Italian (Swiss)", u"Dutch", u"Dutch (Belgian)", u"Portugese", u"Portugese (Brazilian)",
    u"Croatian", u"Serbian (Latin)", u"Serbian (Cyrillic)", u"English", u"English (USA)",
    u"English (UK)", u"English (Australian)", u"English (Canadian)", u"English (New Zealand)",
    u"English (Irish)", u"English (South Africa)", u"English (Jamaica)",
    u"English (Caribbean)", u"English (Belize)", u"English (Trinidad)", u"French",
    u"French (Belgian)", u"French (Canadian)", u"French (Swiss)", u"French (Luxembourg)",
    u"German", u"German (Swiss)", u"German (Austrian)", u"German (Luxembourg)",
    u"German (Liechtenstein)", u"Arabic", u"Arabic (Saudi Arabia)", u"Arabic (Iraq)",
    u"Arabic (Egypt)", u"Arabic (Libya)", u"Arabic (Algeria)", u"Arabic (Morocco)",
    u"Arabic (Tunisia)", u"Arabic (Oman)", u"Arabic (Yemen)", u"Arabic (Syria)",
    u"Arabic (Jordan)", u"Arabic (Lebanon)", u"Arabic (Kuwait)", u"Arabic (U.A.E)",
    u"Arabic (Bahrain)", u"Arabic (Qatar)", u"Chinese", u"Chinese (PR China)",
    u"Chinese (Taiwan)", u"Chinese (Hong Kong)", u"Chinese (Singapore)",
};

namespace {

// Passed as the default to find out that no translation exists, so it must never equal a real
// text.
constexpr const char16_t* kNoTranslationMark = u"-notranslation-";

}  // namespace

UnicodeString TDateConverter::FormatDate(const TSystemTime& dt, const UnicodeString& format)
{
    return FormatDateRec(dt, format);
}

void SetDateConverters(TDateConverter* shortConverter, TDateConverter* longConverter)
{
    // Setting the converter already held must not free it. Otherwise the exchange stores the new
    // pointer before the old object goes.
    if (ShortDateConverter != shortConverter)
        Free(std::exchange(ShortDateConverter, shortConverter));
    if (LongDateConverter != longConverter)
        Free(std::exchange(LongDateConverter, longConverter));
}

UnicodeString GetLanguageBaseName()
{
    const size_t paren = LanguageName.find(u'(');
    if (paren == UnicodeString::npos)
        return LanguageName;
    size_t end = paren;
    // Drops the gap before the parenthesis: in "English (UK)" it stands at index 8, and the space
    // at 7 is passed, leaving 7 characters.
    while (end > 0 && LanguageName[end - 1] < 33)
        --end;
    return LanguageName.substr(0, end);
}

UnicodeString FormatDateLocal(const TSystemTime& dt, bool longForm)
{
    TDateConverter* c = longForm ? LongDateConverter : ShortDateConverter;
    if (!c)
        return FormatDateRec(dt, kDefaultDateFormat);
    return c->FormatDate(dt, c->Format);
}

UnicodeString FloatToLocalStr(double x, int32_t decimals, char16_t separator)
{
    UnicodeString s = FloatToStrTrim(x, decimals);
    if (separator == 0)
        separator = DecimalSeparator;
    if (separator != u'.') {
        const size_t dot = s.find(u'.');
        if (dot != UnicodeString::npos)
            s[dot] = separator;
    }
    return s;
}

bool TryLocalStrToFloat(const UnicodeString& text, double& x)
{
    // Plain ASCII decimal text only; the C library's locale plays no part.
    std::string s;
    s.reserve(text.size());
    for (const char16_t c : text) {
        // Refused before the cast to char, which could turn a foreign character into a digit:
        // U+0131 would become "1".
        if (c >= 0x80)
            return false;
        // "1,5" reads as 1.5, while "1,234.5" becomes "1.234.5" and fails below, as from_chars
        // stops at the second point.
        s += c == u',' ? '.' : char(c);
    }
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // from_chars takes no "+" and knows "inf" and "nan", which are no decimal numbers.
    if (i == s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
        return false;
    double v = 0;
    const char* last = s.data() + s.size();
    const auto r = std::from_chars(s.data() + i, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last)
        return false;  // not all read, or beyond the range of a double
    // Written only here, so x keeps its value on every failure.
    x = negative ? -v : v;
    return true;
}

UnicodeString GetTranslation(const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def)
{
    if (const TTranslateFunc& translate = BaseSeam().Get().Translate)
        return translate(section, key, def);
    return def;
}

UnicodeString GetTranslationOrMark(const UnicodeString& section, const UnicodeString& key)
{
    // An empty translation differs from the mark and is returned as a valid text.
    UnicodeString s = GetTranslation(section, key, kNoTranslationMark);
    if (s == kNoTranslationMark)
        return u"?" + key + u"@" + section;
    return s;
}

UnicodeString TranslateRef(const UnicodeString& ref)
{
    TCommaList parts;
    parts.SplitUnicode(ref, ':');
    switch (parts.GetCount()) {
    case 2:
        return GetTranslationOrMark(parts.GetUnicode(0), parts.GetUnicode(1));
    case 3:
        return GetTranslation(parts.GetUnicode(0), parts.GetUnicode(1), parts.GetUnicode(2));
    default:
        return ref;
    }
}

UnicodeString FormatSizeValue(float x, const UnicodeString& unit)
{
    // Keeps about three significant digits: two decimals for 1.234, one for 12.34, none for 123.4.
    // Negative values fall in the first case.
    const int32_t decimals = x < 10 ? 2 : (x < 100 ? 1 : 0);
    return FloatToLocalStr(x, decimals) + u" " + unit;
}

UnicodeString FormatByteSize(int64_t bytes)
{
    float x;
    const char16_t* ref;
    // Each limit is one below a power of 1024, so a unit starts at exactly 1: 1023 stays in bytes
    // and 1024 gives 1 KB. Negative counts stay in bytes, and GB has no upper limit.
    if (bytes <= 1023) {
        x = float(bytes);
        ref = u"Common:Size_Byte:byte";
    } else if (bytes <= 0xFFFFF) {
        // Divided as double first, since a float holds only 24 significant bits.
        x = float(double(bytes) / 1024);
        ref = u"Common:Size_KB:KB";
    } else if (bytes <= 0x3FFFFFFF) {
        x = float(double(bytes) / (1 << 20));
        ref = u"Common:Size_MB:MB";
    } else {
        x = float(double(bytes) / (1 << 30));
        ref = u"Common:Size_GB:GB";
    }
    return FormatSizeValue(x, TranslateRef(ref));
}

void InitLocalModule()
{
    LanguageName = u"English";
    DecimalSeparator = u'.';
}

void FinishLocalModule()
{
    SetDateConverters(nullptr, nullptr);
    // The swap gives the buffer to a temporary that frees it at once; clear() may keep the
    // capacity.
    UnicodeString().swap(LanguageName);
}

}  // namespace kov
