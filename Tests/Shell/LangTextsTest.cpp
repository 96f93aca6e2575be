// Language texts: the current language, then English, then the default; accelerators and
// numbered placeholders.
#include "KovLangTexts.h"
#include "ShellTestSupport.h"
#include "qxIni.h"
#include "qxLocal.h"

namespace kov {
namespace {

// Loaded language files are shared by the whole process, so TearDown frees them and the next test
// starts with none loaded.
class LangTexts : public testing::Test {
protected:
    void SetUp() override
    {
        // Each key covers one path of the lookup: in both files, in English only, or present but
        // empty in German. The menu section is missing from German altogether.
        Env.Write("bin/English.ini", "[Messages]\nOnlyEnglish=English text\nBoth=English both\n"
                                     "EmptyInGerman=not empty\n[Main menu]\nFile_New=&New\n");
        Env.Write("bin/German.ini", "[Messages]\nBoth=Deutsch\nEmptyInGerman=\n");
    }
    void TearDown() override { FreeLanguageFiles(); }
    test::TStudioEnv Env;
};

TEST_F(LangTexts, LooksUpTheLanguageThenEnglishThenTheDefault)
{
    // The files are on disk already, but until they are loaded every lookup here gives the
    // caller's default, even the one with empty section and key that later returns the language's
    // name.
    EXPECT_EQ(GetLangText(u"Messages", u"Both", u"def"), u"def") << "nothing loaded yet";
    EXPECT_EQ(GetLangText(u"", u"", u"none"), u"none");
    const UnicodeString folder = UTF8ToUnicode(Env.U("bin"));
    ASSERT_EQ(LoadLanguageFiles(folder, u"German"), u"German");
    struct TCase {
        const char16_t *Section, *Key, *Want;
        const char* Why;
    } cases[] = {
        {u"Messages", u"Both", u"Deutsch", "the current language first"},
        {u"messages", u"both", u"Deutsch", "names match without case"},
        {u"Messages", u"OnlyEnglish", u"English text", "English fills what it lacks"},
        {u"Messages", u"EmptyInGerman", u"", "an empty value is a translation"},
        {u"Messages", u"Nowhere", u"def", "missing in both: the default"},
        {u"", u"", u"German", "no section and key: the language's name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(GetLangText(c.Section, c.Key, u"def"), c.Want);
    }
    EXPECT_EQ(GetTranslation(u"Messages", u"Both", u"x"), u"Deutsch") << "the framework's hook";
    ASSERT_NE(FindLangSection(u"Main menu"), nullptr) << "English's section when German lacks it";
    EXPECT_EQ(FindLangSection(u"Nowhere"), nullptr);

    // The result is the language really loaded, so a caller can tell that its choice was replaced.
    EXPECT_EQ(LoadLanguageFiles(folder, u"Klingon"), u"English") << "no file: English";
    // From the bin folder this path leads back to the German.ini that does exist, so getting
    // English shows that the name itself was refused and not that a file was missing.
    EXPECT_EQ(LoadLanguageFiles(folder, u"../bin/German"), u"English") << "never a path";
    EXPECT_EQ(GetLangText(u"Messages", u"Both", u"def"), u"English both");
    // Freeing also ends what the framework's hook returns from the files, so the next lookup gives
    // its default again.
    FreeLanguageFiles();
    EXPECT_EQ(GetTranslation(u"Messages", u"Both", u"x"), u"x");
}

TEST_F(LangTexts, DamagedLanguageFilesReadAsEmpty)
{
    // The length is passed because the literal holds a zero byte, at which a string built from the
    // bare pointer would end.
    std::string junk("[Messages]\nBoth=\xff\xfe\x00\x01 broken\n[Messages]\nBoth=again\n", 45);
    junk += std::string(3000, '\0');
    Env.Write("bin/German.ini", junk);
    const UnicodeString folder = UTF8ToUnicode(Env.U("bin"));
    EXPECT_EQ(LoadLanguageFiles(folder, u"German"), u"German");
    // No value is demanded from the damaged file, only that reading it does not throw. The line
    // after checks that English still fills in what German lacks.
    EXPECT_NO_THROW(GetLangText(u"Messages", u"Both", u"def"));
    EXPECT_EQ(GetLangText(u"Messages", u"OnlyEnglish", u"def"), u"English text");
}

TEST(LangTextFormat, AmpersandAndPlaceholders)
{
    // No file holds this section and key, so the default comes back, and it loses its ampersand
    // just as a found text would.
    EXPECT_EQ(GetLangTextNoAmp(u"S", u"K", u"&File"), u"File");
    // Only the first ampersand goes: the doubled one becomes single, and the one before Close
    // stays.
    EXPECT_EQ(GetLangTextNoAmp(u"S", u"K", u"Save && &Close"), u"Save & &Close");
    EXPECT_EQ(FormatLangText(u"%1 of %2", {u"3", u"7"}), u"3 of 7");
    EXPECT_EQ(FormatLangText(u"%1 and %1", {u"a"}), u"a and %1") << "the first only";
    EXPECT_EQ(FormatLangText(u"%1 %3", {u"a", u"b"}), u"a %3") << "absent and unfilled stay";
    EXPECT_EQ(FormatLangText(u"%2 then %1", {u"x%2", u"y"}), u"y then x%2")
        << "an inserted value is never scanned";
    // A percent sign without a number after it is plain text, so the ones after 100 and after the
    // placeholder both stay.
    EXPECT_EQ(FormatLangText(u"100% %1%", {u"v"}), u"100% v%");
    std::vector<UnicodeString> twelve;
    UnicodeString tmpl;
    // The template runs from 12 down to 1 so that %12, %11 and %10 come before %1. Were %1 matched
    // inside %12, that item would still read v12, as v1 followed by 2 looks the same. The mistake
    // would show at the end, where the real %1 would stay unfilled because only the first match is
    // replaced.
    for (int i = 12; i >= 1; --i)
        tmpl += u"[%" + UTF8ToUnicode(std::to_string(i)) + u"]";
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(u"v" + UTF8ToUnicode(std::to_string(i)));
    EXPECT_EQ(FormatLangText(tmpl, twelve.data(), twelve.size()),
              u"[v12][v11][v10][v9][v8][v7][v6][v5][v4][v3][v2][v1]")
        << "%1 never takes the start of %10";
}

}  // namespace
}  // namespace kov
