// The program object under a temporary HOME and XDG folders: its folders, first run, version
// marker, appearance and language, and a missing "Settings.ini".
#include "ProjectHostSeam.h"
#include "ShellTestSupport.h"
#include "qxIni.h"
#include "qyStudioCommandLine.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// Gives the expected full path of a file in the temporary tree, in the string type the program
// object uses.
UnicodeString P(const test::TStudioEnv& env, const std::string& relative)
{
    return UTF8ToUnicode(env.U(relative));
}

TEST(ProgramObject, FoldersFirstRunAndVersionMarker)
{
    test::TStudioEnv env;
    // A leftover of an earlier update, which the start has to clear away. Its absence is checked
    // further down.
    env.Write("data/KovVantorStudio/UpdatedVersion/old/setup.bin", "x");
    // The first call creates the object and later calls return the same one until FreeKovProgram.
    // The temporary tree must therefore be set up before this line.
    TKovProgram* p = GetKovProgram();
    EXPECT_TRUE(p->FirstRun);
    // The comparison is on exact text, so a closing slash is part of what is checked: AllFolder
    // has none, while ButtonsFolder and DialogsFolder end in one.
    struct TRow {
        UnicodeString Got;
        std::string Want;
    } rows[] = {
        {p->ProgramFolder, "bin"},
        {p->ProgramParentFolder, "/"},
        {p->CommonFolder, "Common/"},
        {p->AllFolder, "bin/All"},
        {p->ButtonsFolder, "bin/All/Buttons/"},
        {p->DialogsFolder, "bin/All/Dialogs/"},
        {p->BuiltinStylesFolder, "bin/All/StylesAndTransitions"},
        {p->SampleProjectFolder, "bin/All/Examples/Sample Project"},
        {p->PlayerExe, "bin/KovViewerX"},
        {p->PlayerForExecutables, "bin/KovViewerX"},
        {p->ToolbarDefaultFile, "bin/toolbar-default.ini"},
        {p->EditorToolbarDefaultFile, "bin/toolbar-editor-default.ini"},
        {p->CommonConfigFolder, "data/KovVantorStudio"},
        {p->UserConfigFolder, "config/KovVantorStudio"},
        {p->OptionsFile, "config/KovVantorStudio/apr.ini"},
        {ShadowOptionsFile, "config/KovVantorStudio/apr_shadows.ini"},
        {p->ToolbarFile, "config/KovVantorStudio/Toolbar.ini"},
        {p->ConvertedImagesFolder, "config/KovVantorStudio/ConvertedImages"},
        {p->MusicTimesFolder, "config/KovVantorStudio/MusicTimes"},
        {p->DefaultProjectFile, "config/KovVantorStudio/DefaultProject.kov"},
        {p->CompanionFolder, "config/KovVantorStudio/Reelwright"},
        {p->WaveCacheFolder, "cache/Harbel-WaveCache/"},
        {p->StylePacksFile, "data/KovVantorStudio/StylePacks/StylePacks.txt"},
        {p->DocumentsFolder, "home/Documents/Kovalite/"},
        {p->UserStylesFolder, "data/KovVantorStudio/Styles and Transitions/"},
        {p->TemplatesFolder, "data/KovVantorStudio/Templates"},
    };
    const std::string root = env.Root.string();
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Want);
        // The parent of the program's folder is the root of the tree itself, so these two rows are
        // put together from Root by hand and the others go through env.U.
        const std::string want = r.Want == "/" || r.Want == "Common/"
                                     ? env.Root.string() + "/" + (r.Want == "/" ? "" : r.Want)
                                     : env.U(r.Want);
        EXPECT_EQ(UnicodeToUTF8(r.Got), want);
    }
    // Stays empty as long as no verified companion is installed.
    EXPECT_TRUE(p->CompanionExe.empty());
    EXPECT_EQ(p->GetUserThemesFolder(), P(env, "data/KovVantorStudio/Styles and Transitions/Themes/"));
    EXPECT_EQ(p->GetBuiltinSoundsFolder(), P(env, "bin/All/StylesAndTransitions/Sounds/"));
    for (const char* made : {"config/KovVantorStudio/ConvertedImages", "data/KovVantorStudio"})
        EXPECT_TRUE(fs::is_directory(env.Root / made)) << made;
    // The first run writes the marker, and its text ends in a lone carriage return.
    EXPECT_EQ(env.Read("config/KovVantorStudio/Version"), "12.0\r");
    EXPECT_FALSE(fs::exists(env.Root / "data/KovVantorStudio/UpdatedVersion"));
    EXPECT_EQ(p->FullTitle, u"KOV Vantor Studio 12.04");
    EXPECT_EQ(p->ShortTitle, u"KOV Vantor Studio 12");
    EXPECT_EQ(p->Languages.size(), 14u);
    EXPECT_EQ(p->Languages[9], u"Nederlands 2");

    // The second start is no first run and keeps the marker.
    env.Write("config/KovVantorStudio/Version", "11.0\r");
    // While this file was missing, PlayerForExecutables fell back to the viewer beside the
    // program. Once it exists it is preferred.
    env.Write("bin/PCExecutable.dat", "player");
    // The paths and the first-run flag are worked out when the object is created, so changes on
    // disk show only after it is freed and made again.
    FreeKovProgram();
    p = GetKovProgram();
    EXPECT_FALSE(p->FirstRun);
    // The marker was changed to 11.0 by hand above. A start that wrote it again would have put
    // 12.0 back.
    EXPECT_EQ(env.Read("config/KovVantorStudio/Version"), "11.0\r");
    EXPECT_EQ(p->PlayerForExecutables, P(env, "bin/PCExecutable.dat"));
}

// Styles and templates an earlier version kept under the documents folder keep serving until
// the data folder has its own; nothing is made under the documents folder either way.
TEST(ProgramObject, StylesAndTemplatesOfTheDocumentsFolderKeepServing)
{
    test::TStudioEnv env;
    env.Write("home/Documents/Kovalite/Styles and Transitions/styles.ini", "[x]\n");
    env.Write("home/Documents/Kovalite/Templates/t.kov", "");
    TKovProgram* p = GetKovProgram();
    EXPECT_EQ(p->UserStylesFolder, P(env, "home/Documents/Kovalite/Styles and Transitions/"));
    EXPECT_EQ(p->TemplatesFolder, P(env, "home/Documents/Kovalite/Templates"));

    // Once the data folder holds its own, it serves.
    fs::create_directories(env.Root / "data/KovVantorStudio/Styles and Transitions");
    FreeKovProgram();
    p = GetKovProgram();
    EXPECT_EQ(p->UserStylesFolder, P(env, "data/KovVantorStudio/Styles and Transitions/"));
    // Styles and templates are decided separately. Only the styles folder was made under the data
    // folder, so the templates are still served from the documents folder.
    EXPECT_EQ(p->TemplatesFolder, P(env, "home/Documents/Kovalite/Templates"));
    FreeKovProgram();
}

TEST(ProgramObject, AppearanceLanguageAndSample)
{
    test::TStudioEnv env;
    env.Write("bin/English.ini", "[Messages]\nX=y\n");
    env.Write("bin/French.ini", "[Messages]\nX=z\n");
    // Every row starts a fresh program object with its own arguments and options, so no row
    // depends on the one before it.
    struct TCase {
        std::vector<UnicodeString> Args;
        const char* Options;
        bool Dark;
        const char* Why;
    } cases[] = {
        {{u"prog"}, "", true, "no setting: dark"},
        {{u"prog"}, "Appearance=1\n", false, "Appearance 1: light"},
        {{u"prog"}, "Appearance=0\n", true, "Appearance 0: dark"},
        {{u"prog", u"-light"}, "", false, "the switch over the setting"},
        {{u"prog", u"-dark"}, "Appearance=1\n", true, "the switch over the setting"},
        {{u"prog", u"-light", u"-dark"}, "Appearance=1\n", true, "dark wins"},
        {{u"prog", u"-Dark"}, "Appearance=1\n", false, "switches keep their case"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Language_Detected=1 keeps the stored French. Without it the start would replace it by
        // the system's language, as the last part of this test shows.
        env.Write("config/KovVantorStudio/apr.ini",
                  std::string("[Options]\nLanguage_Detected=1\nCurrentLanguage=French\n") +
                      c.Options);
        // Options and arguments must both be in place before the object is made again, because the
        // appearance is settled during its creation.
        qyCommandLine::SetProgramArguments(c.Args);
        FreeKovProgram();
        EXPECT_EQ(GetKovProgram()->DarkAppearance, c.Dark);
    }
    // Removes the last row's switches, which would otherwise stay set for the tests that follow.
    // The program object of that row lives on and is used below.
    qyCommandLine::FreeProgramArguments();
    TKovProgram* p = GetKovProgram();
    EXPECT_EQ(p->CurrentLanguage, u"French");
    EXPECT_EQ(GetLangText(u"Messages", u"X", u""), u"z");
    // The language picks the sample's suffix, here FR for French. The name is compared with its
    // case, so the lower-case french set below gets the sample without a suffix.
    EXPECT_EQ(p->GetSampleProjectFile(),
              P(env, "bin/All/Examples/Sample Project/Sample Project FR.kov"));
    p->CurrentLanguage = u"french";
    EXPECT_EQ(p->GetSampleProjectFile(),
              P(env, "bin/All/Examples/Sample Project/Sample Project.kov"));

    // Not detected yet: the system's language replaces the stored one.
    env.Write("config/KovVantorStudio/apr.ini", "[Options]\nCurrentLanguage=French\n");
    {
        TSeamScope<TProjectHostSeam> host(
            ProjectHostSeam(), {.DetectUiLanguage = [] { return UnicodeString(u"Korean"); }});
        FreeKovProgram();
        p = GetKovProgram();
    }
    // Detection answers Korean, no such language file exists in this tree, and loading falls back
    // to English. The detection still counts as done, so the flag is set.
    EXPECT_EQ(p->CurrentLanguage, u"English") << "Korean has no file here";
    EXPECT_TRUE(p->LanguageDetected);
}

TEST(ProgramObject, StartupCallbackRunsOnceAndLaterCallersAtOnce)
{
    test::TStudioEnv env;
    // A first run whose import has not finished yet (an earlier version's settings lie beside
    // the user's folder, the dialog is open): the options are not loaded.
    env.Write("config/KovVantorStudio 9/apr.ini", "[Options]\n");
    // Takes the callback that the dialog was given, which lets the test decide when the import
    // ends.
    std::function<void(const UnicodeString&)> importDone;
    TSeamScope<TProjectHostSeam> host(
        ProjectHostSeam(),
        {.ImportSettingsDialog = [&](const std::vector<UnicodeString>&,
                                     std::function<void(const UnicodeString&)> done) {
            importDone = std::move(done);
        }});
    int first = 0, second = 0;
    // The startup callback waits for the options, and these wait for the import, so nothing has
    // been called when this returns.
    TKovProgram* p = GetKovProgram([&] { ++first; });
    EXPECT_TRUE(p->FirstRun);
    EXPECT_EQ(first, 0);
    // The object exists already, so the second caller gets the same pointer and its callback runs
    // inside this call.
    EXPECT_EQ(GetKovProgram([&] { ++second; }), p);
    EXPECT_EQ(second, 1) << "at once, before the import finished";
    // Calling an empty std::function throws, so the test stops here if the dialog was never
    // opened.
    ASSERT_TRUE(importDone);
    importDone(UnicodeString());  // cancelled
    EXPECT_EQ(first, 1);
    p->LoadOptions();
    EXPECT_EQ(first, 1) << "only the first load calls back";
}

TEST(ProgramObject, DamagedOptionsReadAsDefaults)
{
    test::TStudioEnv env;
    // Puts together a repeated section, bytes that are not valid UTF-8 and a long run of zeros.
    // The start must get through all of it.
    std::string junk = "[Options]\nAppearance=1\n[Options]\n\xc3\x28\xa0\xa1";
    junk += std::string(100000, '\0');
    env.Write("config/KovVantorStudio/apr.ini", junk);
    env.Write("data/KovVantorStudio/StylePacks/StylePacks.txt", "a\r\nb\n");
    TKovProgram* p = nullptr;
    ASSERT_NO_THROW(p = GetKovProgram());
    // Lines ending in CR LF and in LF both come out bare, and the last line end adds no empty
    // entry. It also shows that the start went on past the damaged options.
    EXPECT_EQ(p->StylePacks, (std::vector<UnicodeString>{u"a", u"b"}));
}

TEST(ProgramObject, TheCompanionCountsOnlyWithItsVerifiedMark)
{
    test::TStudioEnv env;
    // The executable alone is not enough. It is reported only after the mark with Verified=1 has
    // been written and the object made again.
    env.Write("config/KovVantorStudio/Reelwright/Main/Reelwright", "x");
    EXPECT_TRUE(GetKovProgram()->CompanionExe.empty()) << "present but never verified";
    FreeKovProgram();
    env.Write("config/KovVantorStudio/Reelwright/Verified.mark", "[main]\r\nVerified=1\r\n");
    EXPECT_EQ(GetKovProgram()->CompanionExe, P(env, "config/KovVantorStudio/Reelwright/Main/Reelwright"));
}

TEST(ProgramObject, MissingSettingsStopTheStartAndMakeNothing)
{
    struct TCase {
        const char* Settings;  // nullptr: no file
        // The third row looks for Config followed by a blank, because Config alone would also be
        // found in a message about ConfigCommon. Its setting is present but empty, which counts as
        // missing.
        const char* Names;     // what the message names
    } cases[] = {
        {nullptr, "Settings.ini"},
        {"[Params]\nConfig=%APPDATA%/K\n", "ConfigCommon"},
        {"[Params]\nConfigCommon=%LOCALAPPDATA%/K\nConfig=\n", "Config "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Names);
        // With false the tree starts without a Settings.ini, so each row decides whether there is
        // one and what it holds.
        test::TStudioEnv env(false);
        if (c.Settings)
            env.Write("bin/Settings.ini", c.Settings);
        try {
            GetKovProgram();
            ADD_FAILURE() << "no exception";
        } catch (const ESettingsMissing& e) {
            EXPECT_NE(std::string(e.what()).find("Settings.ini"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Names), std::string::npos) << e.what();
        }
        // The settings have to be checked before any folder is made, or a failed start would leave
        // empty folders behind.
        EXPECT_FALSE(fs::exists(env.Root / "config"));
        EXPECT_FALSE(fs::exists(env.Root / "data"));
        EXPECT_TRUE(fs::is_empty(env.Root / "tmp")) << "no temporary folder either";
    }
}

TEST(ProgramObject, SettingNames)
{
    // An unknown name gives 0, the same as Name. The match minds the case, so size in lower case
    // is unknown and sorts by name, while Size gives 2.
    EXPECT_EQ(FileSortKeyFromName(u"name"), 0);
    EXPECT_EQ(FileSortKeyFromName(u"Name"), 0);
    EXPECT_EQ(FileSortKeyFromName(u"Size"), 2);
    EXPECT_EQ(FileSortKeyFromName(u"ExifDate"), 4);
    EXPECT_EQ(FileSortKeyFromName(u"size"), 0);
    EXPECT_EQ(FileSortKeyName(3), u"ModifiedDate");
    EXPECT_EQ(ViewModeName(1), u"timeline");
    // A number without a mode of its own reads as slides.
    EXPECT_EQ(ViewModeName(7), u"slides");
    // Unlike the sort keys, the view's name is matched without regard to case.
    EXPECT_TRUE(IsTimelineViewName(u"TimeLine"));
}

}  // namespace
}  // namespace kov
