// winLanguageNames - the English name of the user's system language and the locale's number
// and date formatting, installed into the program's locale state at start-up.
#include "winLanguageNames.h"
#include "qxDateUtils.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include <clocale>
#include <langinfo.h>
#include <string>

namespace kov {

namespace {

// Finds an English name for the user's language and copies the formatting of the C library's
// locale into the program's own variables. StartLanguageNames drives it: it sets the language
// locale, looks the name up in kNames, then switches the C locale to the user's just long enough
// to read separator, date format and names. DateFormatFromStrftime translates the date format on
// the way. The C locale is process-wide, so this has to run before other threads depend on it.
struct TSubName {
    uint16_t Sub;
    const char16_t* Name;
};

// One primary language. Subs does not own its elements: the lists written in kNames live as long
// as that table, so a row made from a temporary list must not outlive it.
struct TNameRow {
    uint16_t Primary;
    std::initializer_list<TSubName> Subs;
    const char16_t* Other;  // any other sublanguage
};

// Primary 19 with sublanguage 2 gives "Dutch (Belgian)", with 1 just "Dutch"; 23 has no row and
// gives the caller's default. The row order is free as long as each primary number occurs once,
// because the first match ends the search. Give each new row an Other text, since the lookup
// returns it without a test.
const TNameRow kNames[] = {
    {1, {{1, u"Arabic (Saudi Arabia)"}, {2, u"Arabic (Iraq)"}, {3, u"Arabic (Egypt)"},
         {4, u"Arabic (Libya)"}, {5, u"Arabic (Algeria)"}, {6, u"Arabic (Morocco)"},
         {7, u"Arabic (Tunisia)"}, {8, u"Arabic (Oman)"}, {9, u"Arabic (Yemen)"},
         {10, u"Arabic (Syria)"}, {11, u"Arabic (Jordan)"}, {12, u"Arabic (Lebanon)"},
         {13, u"Arabic (Kuwait)"}, {14, u"Arabic (U.A.E)"}, {15, u"Arabic (Bahrain)"},
         {16, u"Arabic (Qatar)"}}, u"Arabic"},
    {2, {}, u"Bulgarian"},
    {3, {}, u"Catalan"},
    {4, {{1, u"Chinese (Taiwan)"}, {2, u"Chinese (PR China)"}, {3, u"Chinese (Hong Kong)"},
         {4, u"Chinese (Singapore)"}}, u"Chinese"},
    {5, {}, u"Czech"},
    {6, {}, u"Danish"},
    {7, {{2, u"German (Swiss)"}, {3, u"German (Austrian)"}, {4, u"German (Luxembourg)"},
         {5, u"German (Liechtenstein)"}}, u"German"},
    {8, {}, u"Greek"},
    {9, {{1, u"English (USA)"}, {2, u"English (UK)"}, {3, u"English (Australian)"},
         {4, u"English (Canadian)"}, {5, u"English (New Zealand)"}, {6, u"English (Irish)"},
         {7, u"English (South Africa)"}, {8, u"English (Jamaica)"},
         {9, u"English (Caribbean)"}, {10, u"English (Belize)"}, {11, u"English (Trinidad)"}},
     u"English"},
    {10, {}, u"Spanish"},
    {11, {}, u"Finnish"},
    {12, {{2, u"French (Belgian)"}, {3, u"French (Canadian)"}, {4, u"French (Swiss)"},
          {5, u"French (Luxembourg)"}}, u"French"},
    {13, {}, u"Hebrew"},
    {14, {}, u"Hungarian"},
    {15, {}, u"Icelandic"},
    {16, {{2, u"Italian (Swiss)"}}, u"Italian"},
    {17, {}, u"Japanese"},
    {18, {}, u"Korean"},
    {19, {{2, u"Dutch (Belgian)"}}, u"Dutch"},
    {20, {}, u"Norwegian"},
    {21, {}, u"Polish"},
    {22, {{1, u"Portugese (Brazilian)"}}, u"Portugese"},
    {24, {}, u"Romanian"},
    {25, {}, u"Russian"},
    {26, {{2, u"Serbian (Latin)"}, {3, u"Serbian (Cyrillic)"}}, u"Croatian"},
    {27, {}, u"Slovak"},
    {28, {}, u"Albanian"},
    {29, {}, u"Swedish"},
    {30, {}, u"Thai"},
    {31, {}, u"Turkish"},
    {33, {}, u"Indonesian"},
    {34, {}, u"Ukrainian"},
    {35, {}, u"Belarusian"},
    {36, {}, u"Slovenian"},
    {37, {}, u"Estonian"},
    {38, {}, u"Latvian"},
    {39, {}, u"Lithuanian"},
    {41, {}, u"Farsi"},
    {42, {}, u"Vietnamese"},
    {45, {}, u"Basque"},
    {54, {}, u"Afrikaans"},
    {56, {}, u"Faeroese"},
};

// Reads from the C locale in force at the moment of the call, and copies the text because the
// library may overwrite its buffer later. The bytes are taken as UTF-8.
UnicodeString LangInfoText(nl_item item)
{
    const char* text = nl_langinfo(item);
    return text ? UTF8ToUnicode(text) : UnicodeString();
}

}  // namespace

UnicodeString GetWindowsLanguageNameOf(TLanguageLocale locale, const UnicodeString& def)
{
    for (const TNameRow& row : kNames) {
        if (row.Primary != locale.Primary)
            continue;
        for (const TSubName& sub : row.Subs)
            if (sub.Sub == locale.Sub)
                return sub.Name;
        // The primary language is known but the sublanguage is not listed: the general name is
        // used, and def is not.
        return row.Other;
    }
    return def;
}

UnicodeString GetWindowsLanguageName(const UnicodeString& def)
{
    return GetWindowsLanguageNameOf(GetLanguageLocale(), def);
}

// Walks the format once, copying literal characters and replacing each conversion: "%-d.%m.%y"
// becomes "D.MM.YY". A conversion without an equivalent vanishes, but the literals around it stay,
// so "%H:%M" leaves ":".
UnicodeString DateFormatFromStrftime(std::string_view format)
{
    UnicodeString out;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A "%" at the very end has no conversion letter and is copied as it is.
        if (c != '%' || i + 1 >= format.size()) {
            out += char16_t(uint8_t(c));
            continue;
        }
        char conv = format[++i];
        // The GNU flags: "-" drops the padding ("%-d" is the day without a leading zero);
        // the others change nothing here.
        bool unpadded = false;
        // Several flags may follow one another. The bound stops at the last character, so a format
        // ending in "%-" reads nothing beyond it; the "-" then falls to the default case and adds
        // nothing.
        while ((conv == '-' || conv == '_' || conv == '0' || conv == 'O' || conv == 'E') &&
               i + 1 < format.size()) {
            unpadded = unpadded || conv == '-';
            conv = format[++i];
        }
        switch (conv) {
        case 'd': out += unpadded ? u"D" : u"DD"; break;
        case 'e': out += u"D"; break;
        case 'm': out += unpadded ? u"M" : u"MM"; break;
        case 'b': case 'h': out += u"MMM"; break;
        case 'B': out += u"MMMM"; break;
        case 'y': out += u"YY"; break;
        case 'Y': out += u"YYYY"; break;
        case 'a': out += u"DDD"; break;
        case 'A': out += u"DDDD"; break;
        case 'F': out += u"YYYY-MM-DD"; break;
        case 'D': out += u"MM/DD/YY"; break;
        // "%%" stands for one literal percent sign.
        case '%': out += u'%'; break;
        default: break;  // time and other fields have no place in a date
        }
    }
    return out;
}

void StartLanguageNames()
{
    const std::string_view posix = UserPosixLocaleName();
    // Must come first: GetWindowsLanguageName looks up the locale set here.
    SetLanguageLocale(LocaleFromPosixName(posix));
    // A name already present serves as the default when the table has none for the language;
    // "English" is the last resort.
    LanguageName = GetWindowsLanguageName(LanguageName.empty() ? u"English" : LanguageName);

    // The formatting of the user's locale: the C library knows it once the locale is set
    // from the environment; the program's own numbers stay in the "C" locale afterwards.
    const std::string saved = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr)
                                                              : "C";
    // When the environment names a locale that is not installed, the language name is already set,
    // while separator, formats and month and day names keep their former values.
    if (!std::setlocale(LC_ALL, ""))
        return;
    const UnicodeString radix = LangInfoText(RADIXCHAR);
    // DecimalSeparator holds a single character, so an empty or longer text leaves it unchanged.
    if (radix.size() == 1)
        DecimalSeparator = radix[0];
    // Must be read before the locale is restored at the end, like all the nl_langinfo texts here.
    const UnicodeString shortFormat = DateFormatFromStrftime(nl_langinfo(D_FMT));
    // There is no long-date format in POSIX: the day and month names written out.
    auto* longConverter = new TDateConverter(u"DD MMMM YYYY");
    // The converters are handed over and not deleted here.
    SetDateConverters(new TDateConverter(shortFormat), longConverter);
    // Counts on the twelve month items having consecutive numbers; index 0 is January.
    for (int i = 0; i < 12; ++i) {
        ShortMonthNames[i] = LangInfoText(nl_item(ABMON_1 + i));
        LongMonthNames[i] = LangInfoText(nl_item(MON_1 + i));
    }
    // DAY_1 is Sunday, so index 0 of both arrays is Sunday.
    for (int i = 0; i < 7; ++i) {
        ShortDayNames[i] = LangInfoText(nl_item(ABDAY_1 + i));
        LongDayNames[i] = LangInfoText(nl_item(DAY_1 + i));
    }
    // Uses the copy in saved, because the string setlocale returned may be changed by the later
    // call.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace kov
