// The language locale from POSIX names, the language names, and the embedded language table.
#include "KovLanguageList.h"
#include "KovTest.h"
#include "PlayerWiringSupport.h"
#include "qxKovViewerLocal.h"
#include "qxLocal.h"
#include "winLanguageNames.h"

namespace kov {
namespace {

// Checks that a POSIX locale name becomes a numeric language pair, and that this pair leads both
// to an interface language and to a system-style language name; date formats are converted from
// text to text beside it. The table cases go through the program-wide LanguageName: a scoped
// helper sets it and starts the viewer's texts, lookups then run against the loaded table, and the
// helper's end undoes both. The last case reads the embedded table as plain text, without loading
// it.
struct LocaleCase {
    const char* Posix;
    uint16_t Primary, Sub;
    const char16_t* UI;
    const char16_t* Windows;
    const char* Why;
};
// UI and Windows are separate outcomes: hr_HR has the system name "Croatian" but an English
// interface. Croatian and both Serbian scripts share Primary 26, so Sub (1, 2 or 3) alone tells
// them apart. An unknown territory keeps its language (de_XX gives 7, 1), while an unknown
// language falls back to 9, 1.
constexpr LocaleCase kLocales[] = {
    {"nl_NL.UTF-8", 19, 1, u"Nederlands", u"Dutch", "Dutch of the Netherlands"},
    {"nl_BE.UTF-8", 19, 2, u"Nederlands", u"Dutch (Belgian)", "Dutch of Belgium"},
    {"C", 9, 1, u"English", u"English (USA)", "the C locale is English (USA)"},
    {"POSIX", 9, 1, u"English", u"English (USA)", "so is POSIX"},
    {"", 9, 1, u"English", u"English (USA)", "no locale at all"},
    {"zh_CN.UTF-8", 4, 2, u"Chinese Simplified", u"Chinese (PR China)", "simplified Chinese"},
    {"zh_TW.UTF-8", 4, 1, u"Chinese Traditional", u"Chinese (Taiwan)", "Taiwan"},
    {"zh_HK", 4, 3, u"Chinese Traditional", u"Chinese (Hong Kong)", "Hong Kong"},
    {"pt_BR.UTF-8", 22, 1, u"English", u"Portugese (Brazilian)", "spelled as the system does"},
    {"hr_HR.UTF-8", 26, 1, u"English", u"Croatian", "Croatian"},
    {"sr_RS@latin", 26, 2, u"English", u"Serbian (Latin)", "Serbian in Latin script"},
    {"sr_RS.UTF-8", 26, 3, u"English", u"Serbian (Cyrillic)", "Serbian in Cyrillic"},
    {"en_TT", 9, 11, u"English", u"English (Trinidad)", "English of Trinidad"},
    {"en_ZW", 9, 12, u"English", u"English", "an English without a name of its own"},
    {"de_AT.UTF-8", 7, 3, u"German", u"German (Austrian)", "German of Austria"},
    {"de_XX", 7, 1, u"German", u"German", "an unknown territory"},
    {"pl_PL.UTF-8", 21, 1, u"Polish", u"Polish", "Polish"},
    {"rm_CH", 23, 1, u"English", u"(default)", "a language without a name keeps the default"},
    {"xx_YY", 9, 1, u"English", u"English (USA)", "an unknown language"},
};

TEST(LanguageNames, PosixLocalesGiveTheLanguageAndItsNames)
{
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(c.Why);
        const TLanguageLocale l = LocaleFromPosixName(c.Posix);
        EXPECT_EQ(l.Primary, c.Primary);
        EXPECT_EQ(l.Sub, c.Sub);
        EXPECT_EQ(DefaultUILanguageOf(l), UnicodeString(c.UI));
        // The second argument comes back when the pair has no name at all, as for rm_CH. en_ZW
        // does not get it: that pair falls back to the plain "English" of its language.
        EXPECT_EQ(GetWindowsLanguageNameOf(l, u"(default)"), UnicodeString(c.Windows));
    }
}

TEST(LanguageNames, AnEmptyLanguageIsEnglish)
{
    EXPECT_EQ(LanguageOrEnglish(u""), u"English");
    EXPECT_EQ(LanguageOrEnglish(u"Polish"), u"Polish");
}

TEST(LanguageNames, StrftimeDateFormatsBecomeTheSystemsFormat)
{
    EXPECT_EQ(DateFormatFromStrftime("%d.%m.%Y"), u"DD.MM.YYYY");
    EXPECT_EQ(DateFormatFromStrftime("%m/%d/%y"), u"MM/DD/YY");
    EXPECT_EQ(DateFormatFromStrftime("%F"), u"YYYY-MM-DD");
    // The minus sign drops the padding, so the day becomes one D instead of DD, and the full month
    // name becomes MMMM.
    EXPECT_EQ(DateFormatFromStrftime("%-d %B %Y"), u"D MMMM YYYY");
    EXPECT_EQ(DateFormatFromStrftime("100%"), u"100%");  // a lone percent sign at the end
}

// Installs the table for a language, through the player's wiring, and restores the program's
// afterwards.
class TTableLanguage {
public:
    explicit TTableLanguage(const char16_t* language) : FSaved(LanguageName)
    {
        // The name has to be set before the start, because the start picks the section by it.
        LanguageName = language;
        StartViewerLocal();
    }
    ~TTableLanguage()
    {
        FinishViewerLocal();
        LanguageName = FSaved;
    }

private:
    // Declared first, so the wiring exists before the constructor's body starts the texts and is
    // still there when the destructor's body finishes them.
    test::TPlayerWiring FWiring;
    UnicodeString FSaved;
};

TEST(ViewerLocal, GermanSystemsGetTheGermanTexts)
{
    // The name carries its territory, yet the [German] section answers.
    TTableLanguage german(u"German (Austrian)");
    EXPECT_EQ(TranslateRef(u"BTN:CLOSE:Close"), u"Schließen");
    EXPECT_EQ(GetTranslation(u"MNU", u"Quit", u"x"), u"KOV Vantor Player beenden");
}

TEST(ViewerLocal, LanguagesWithoutASectionGetEnglish)
{
    // Polish is an interface language in kLocales but has no section in the table.
    TTableLanguage polish(u"Polish");
    EXPECT_EQ(TranslateRef(u"BTN:CLOSE:Close"), u"Close");
    EXPECT_EQ(TranslateRef(u"BTN:DOWNLOAD_PLAYER:Download KovPlayer"),
              u"Download new KOV Vantor Player");
    // The table's text wins over the default of the request.
    EXPECT_EQ(TranslateRef(u"MSG:About:KOV Vantor Player"),
              u"KOV Vantor Player application plays shows created in KOV Vantor Studio.");
    // Keys compare without case.
    EXPECT_EQ(TranslateRef(u"BTN:OK:Ok"), u"OK");
    // A missing key gives the default, and a missing menu key its own name.
    EXPECT_EQ(TranslateRef(u"MSG:NOPE:fallback"), u"fallback");
    EXPECT_EQ(TranslateRef(u"MNU:KovVantorPlayer:x"), u"KovVantorPlayer");
}

TEST(ViewerLocal, EverySectionHoldsTheElevenKeys)
{
    const std::string table(ViewerLanguageTable());
    for (const char* section : {"[English]", "[Russian]", "[French]", "[German]", "[Italian]",
                                "[Korean]", "[Nederlands]", "[Slovenian]", "[Spanish]",
                                "[Slovak]"}) {
        SCOPED_TRACE(section);
        const size_t start = table.find(section);
        // This must stop the test: substr with npos as its start would throw.
        ASSERT_NE(start, std::string::npos);
        // For the last section no further header is found and end is npos; end - start is then a
        // huge count, which substr cuts to the rest of the table.
        const size_t end = table.find("\n[", start + 1);
        const std::string body = table.substr(start, end - start);
        int keys = 0;
        // Each key is counted by the newline before it, so the header line itself is left out.
        // Blank lines, and the newline that ends the body, add nothing.
        for (size_t p = body.find('\n'); p != std::string::npos; p = body.find('\n', p + 1))
            if (p + 1 < body.size() && body[p + 1] != '\n' && body[p + 1] != '[')
                ++keys;
        EXPECT_EQ(keys, 11);
    }
}

}  // namespace
}  // namespace kov
