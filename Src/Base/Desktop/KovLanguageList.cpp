// KovLanguageList - the interface language a new user starts with, and the language locale.
#include "KovLanguageList.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace kov {

namespace {

// Turns a POSIX locale name into a Windows primary language and sublanguage, and that pair into
// the name of an interface language. UserPosixLocaleName reads the name from the environment,
// LocaleFromPosixName looks it up in the tables, and DefaultUILanguageOf picks the interface
// language. No function here chains these steps: DefaultUILanguage sees just what
// SetLanguageLocale last stored in this variable, so the locale must be set before it is asked.
TLanguageLocale GLocale;

// One territory of a language, with its Windows sublanguage number. The tables carry no length, so
// each must end with the null code that stops the lookup.
struct TTerritory {
    const char* Code;
    uint16_t Sub;
};

struct TLanguageRow {
    const char* Code;  // ISO 639-1 (or -2 where there is no short one)
    uint16_t Primary;
    const TTerritory* Territories;  // ends with a null code; nil: sublanguage 1 everywhere
};

constexpr TTerritory kArabic[] = {
    {"SA", 1}, {"IQ", 2}, {"EG", 3}, {"LY", 4}, {"DZ", 5}, {"MA", 6}, {"TN", 7}, {"OM", 8},
    {"YE", 9}, {"SY", 10}, {"JO", 11}, {"LB", 12}, {"KW", 13}, {"AE", 14}, {"BH", 15},
    {"QA", 16}, {nullptr, 0}};
constexpr TTerritory kChinese[] = {
    {"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}, {nullptr, 0}};
constexpr TTerritory kGerman[] = {
    {"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}, {nullptr, 0}};
constexpr TTerritory kEnglish[] = {
    {"US", 1}, {"GB", 2}, {"AU", 3}, {"CA", 4}, {"NZ", 5}, {"IE", 6}, {"ZA", 7}, {"JM", 8},
    {"AG", 9}, {"BZ", 10}, {"TT", 11}, {"ZW", 12}, {"PH", 13}, {"IN", 16}, {"MY", 17},
    {"SG", 18}, {nullptr, 0}};
constexpr TTerritory kFrench[] = {
    {"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}, {nullptr, 0}};
constexpr TTerritory kItalian[] = {{"IT", 1}, {"CH", 2}, {nullptr, 0}};
constexpr TTerritory kDutch[] = {{"NL", 1}, {"BE", 2}, {nullptr, 0}};
constexpr TTerritory kPortuguese[] = {{"BR", 1}, {"PT", 2}, {nullptr, 0}};
// The numbers are Windows identifiers, not positions in the table: 3 is left out here, so MX has 2
// and GT has 4.
constexpr TTerritory kSpanish[] = {
    {"ES", 1}, {"MX", 2}, {"GT", 4}, {"CR", 5}, {"PA", 6}, {"DO", 7}, {"VE", 8}, {"CO", 9},
    {"PE", 10}, {"AR", 11}, {"EC", 12}, {"CL", 13}, {"UY", 14}, {"PY", 15}, {"BO", 16},
    {"SV", 17}, {"HN", 18}, {"NI", 19}, {"PR", 20}, {"US", 21}, {nullptr, 0}};
constexpr TTerritory kNorwegian[] = {{"NO", 1}, {nullptr, 0}};
constexpr TTerritory kSwedish[] = {{"SE", 1}, {"FI", 2}, {nullptr, 0}};

// Windows primary language identifiers of the POSIX language codes. Serbian and Bosnian share
// Croatian's identifier, as on Windows; Serbian's script picks its sublanguage below.
constexpr TLanguageRow kLanguages[] = {
    {"ar", 1, kArabic}, {"bg", 2, nullptr}, {"ca", 3, nullptr}, {"zh", 4, kChinese},
    {"cs", 5, nullptr}, {"da", 6, nullptr}, {"de", 7, kGerman}, {"el", 8, nullptr},
    {"en", 9, kEnglish}, {"es", 10, kSpanish}, {"fi", 11, nullptr}, {"fr", 12, kFrench},
    {"he", 13, nullptr}, {"hu", 14, nullptr}, {"is", 15, nullptr}, {"it", 16, kItalian},
    {"ja", 17, nullptr}, {"ko", 18, nullptr}, {"nl", 19, kDutch}, {"nb", 20, kNorwegian},
    {"no", 20, kNorwegian}, {"nn", 20, nullptr}, {"pl", 21, nullptr}, {"pt", 22, kPortuguese},
    {"rm", 23, nullptr}, {"ro", 24, nullptr}, {"ru", 25, nullptr}, {"hr", 26, nullptr},
    {"sr", 26, nullptr}, {"bs", 26, nullptr}, {"sk", 27, nullptr}, {"sq", 28, nullptr},
    {"sv", 29, kSwedish}, {"th", 30, nullptr}, {"tr", 31, nullptr}, {"ur", 32, nullptr},
    {"id", 33, nullptr}, {"uk", 34, nullptr}, {"be", 35, nullptr}, {"sl", 36, nullptr},
    {"et", 37, nullptr}, {"lv", 38, nullptr}, {"lt", 39, nullptr}, {"tg", 40, nullptr},
    {"fa", 41, nullptr}, {"vi", 42, nullptr}, {"hy", 43, nullptr}, {"az", 44, nullptr},
    {"eu", 45, nullptr}, {"mk", 47, nullptr}, {"af", 54, nullptr}, {"ka", 55, nullptr},
    {"fo", 56, nullptr}, {"hi", 57, nullptr},
};

// Folds just a to z by hand, so the result does not depend on the C locale as toupper would.
bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

TLanguageLocale GetLanguageLocale()
{
    return GLocale;
}

void SetLanguageLocale(TLanguageLocale locale)
{
    GLocale = locale;
}

// Matches language and territory without regard to case. For "de_AT.UTF-8@euro" the cuts leave
// language "de" and territory "AT", which gives primary 7, sublanguage 3. The parts are views into
// name, so nothing is copied.
TLanguageLocale LocaleFromPosixName(std::string_view name)
{
    // language[_territory][.codeset][@modifier]
    std::string_view modifier;
    // The modifier has to come off before the codeset: cutting at the dot first would drop
    // "@latin" from "sr_RS.UTF-8@latin", and the Serbian case below needs it.
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const size_t dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    std::string_view language = name, territory;
    if (const size_t bar = name.find('_'); bar != std::string_view::npos) {
        language = name.substr(0, bar);
        territory = name.substr(bar + 1);
    }
    for (const TLanguageRow& row : kLanguages) {
        if (!AsciiEqualNoCase(language, row.Code))
            continue;
        // Sublanguage 1 stands unless something below replaces it, so "de" alone and "de" with an
        // unlisted territory both come out as 7, 1.
        TLanguageLocale locale{row.Primary, 1};
        if (std::strcmp(row.Code, "sr") == 0)
            locale.Sub = AsciiEqualNoCase(modifier, "latin") ? 2 : 3;
        else if (row.Territories)
            for (const TTerritory* t = row.Territories; t->Code; ++t)
                if (AsciiEqualNoCase(territory, t->Code)) {
                    locale.Sub = t->Sub;
                    break;
                }
        return locale;
    }
    // Names such as "C" and "POSIX" match no row and end here.
    return {};
}

std::string_view UserPosixLocaleName()
{
    // The order is the POSIX precedence for messages. An empty variable counts as unset, so an
    // empty LC_ALL still lets LANG decide. The returned view points into the environment's own
    // storage, so copy it before anything changes the environment.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return value;
    }
    return {};
}

UnicodeString LanguageOrEnglish(const UnicodeString& name)
{
    return name.empty() ? UnicodeString(u"English") : name;
}

// The case numbers are the Primary values of kLanguages and must stay in step with them. A
// language that has a row there but no case here starts in English: "pt_BR" gives 22, 1 and falls
// to the default.
UnicodeString DefaultUILanguageOf(TLanguageLocale locale)
{
    switch (locale.Primary) {
    // Chinese alone also looks at the sublanguage: "zh_CN" has 2 and gets the simplified script,
    // while a bare "zh" keeps 1 and gets the traditional one.
    case 4: return locale.Sub == 2 ? u"Chinese Simplified" : u"Chinese Traditional";
    case 7: return u"German";
    case 10: return u"Spanish";
    case 12: return u"French";
    case 14: return u"Hungarian";
    case 16: return u"Italian";
    case 17: return u"Japanese";
    case 18: return u"Korean";
    case 19: return u"Nederlands";
    case 21: return u"Polish";
    case 25: return u"Russian";
    case 27: return u"Slovak";
    case 36: return u"Slovenian";
    default: return u"English";
    }
}

UnicodeString DefaultUILanguage()
{
    return DefaultUILanguageOf(GLocale);
}

}  // namespace kov
