// The settings import of an earlier version on temporary trees: version numbers, the order of
// the candidates, what ends the offer, the copy filter, the styles' migration and the program
// object's first start offering it.
#include "ProjectHostSeam.h"
#include "KovSettingsImport.h"
#include "ShellTestSupport.h"
#include "qxIni.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

TEST(SettingsImport, VersionNumbersAndSortKeys)
{
    // The number is the major part times 100 plus at most two digits of the minor part: 11.5 gives
    // 1100 + 5, and 11.105 gives 1100 + 10. A leading letter is skipped and text without digits
    // gives 0. The huge major part is capped at 1000000, so the last row gives 100000000 + 9 and
    // still fits in int32_t.
    const struct {
        const char16_t* Text;
        int32_t Number;
    } versions[] = {{u"12.0", 1200},     {u"11.105", 1110},  {u"11.5", 1105},
                    {u"13", 1300},       {u"v12.3 Beta 2", 1203}, {u"", 0},
                    {u"Beta", 0},        {u"99999999999999999999.9", 100000009}};
    for (const auto& v : versions)
        EXPECT_EQ(VersionNumber(v.Text), v.Number) << UnicodeToUTF8(v.Text);

    // Sorted from oldest to newest. A folder without a version comes first, and the betas of 11.0
    // come before 11.0 itself. Beta numbers compare as numbers, since as text 12 would come before
    // 3.
    std::vector<UnicodeString> folders = {u"/c/Studio 11.0", u"/c/Studio 10.5",
                                          u"/c/Studio 11.0 Beta 3", u"/c/Studio Developer",
                                          u"/c/Studio 11.0 Beta 12"};
    SortSettingsCandidates(folders);
    const std::vector<UnicodeString> want = {u"/c/Studio Developer", u"/c/Studio 10.5",
                                             u"/c/Studio 11.0 Beta 3", u"/c/Studio 11.0 Beta 12",
                                             u"/c/Studio 11.0"};
    EXPECT_EQ(folders, want);
}

TEST(SettingsImport, TheCopyFilter)
{
    // The excluded folders and the Version file are skipped only at the top of this source folder,
    // with or without a closing slash on its path. The same names deeper down are copied.
    const UnicodeString src = u"/c/Studio 12.0 Beta";
    const struct {
        const char16_t* Folder;
        const char16_t* Name;
        bool IsFolder;
        // Decides about toolbar.ini, which is copied only when this text matches the beta in the
        // source folder's name. With 12.0 Beta it is copied, with 13.0 Beta or empty text it is
        // not. The file's name is matched without case.
        const char16_t* Beta;
        bool Copied;
    } rows[] = {
        {u"/c/Studio 12.0 Beta", u"ConvertedImages", true, u"", false},
        {u"/c/Studio 12.0 Beta/", u"VideoTestCache", true, u"", false},
        {u"/c/Studio 12.0 Beta", u"Sample Project", true, u"", false},
        {u"/c/Studio 12.0 Beta", u"Reelwright", true, u"", false},
        {u"/c/Studio 12.0 Beta", u"Styles", true, u"", true},
        {u"/c/Studio 12.0 Beta/Styles", u"ConvertedImages", true, u"", true},  // not at the top
        {u"/c/Studio 12.0 Beta", u"Version", false, u"", false},
        {u"/c/Studio 12.0 Beta/sub", u"version", false, u"", true},
        {u"/c/Studio 12.0 Beta", u"Toolbar.ini", false, u"", false},
        {u"/c/Studio 12.0 Beta", u"toolbar.ini", false, u"12.0 Beta", true},
        {u"/c/Studio 12.0 Beta", u"toolbar.ini", false, u"13.0 Beta", false},
        {u"/c/Studio 12.0 Beta", u"apr.ini", false, u"", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ImportFilterCopies(src, r.Folder, r.Name, r.IsFolder, r.Beta), r.Copied)
            << UnicodeToUTF8(r.Folder) << " " << UnicodeToUTF8(r.Name) << " beta '"
            << UnicodeToUTF8(r.Beta) << "'";
}

class SettingsOffer : public testing::Test {
protected:
    void SetUp() override
    {
        // The program's dialog and migration are this test's.
        Host.emplace(ProjectHostSeam(),
                     TProjectHostSeam{
                         .ImportSettingsDialog =
                             [this](const std::vector<UnicodeString>& candidates,
                                    std::function<void(const UnicodeString&)> done) {
                                 Shown = candidates;
                                 ++Dialogs;
                                 // The callback is kept beyond the dialog call, so the offer stays
                                 // open until a test calls it.
                                 Done = std::move(done);
                             },
                         .MigrateStylesAndTransitions =
                             [this](const UnicodeString& a, const UnicodeString& b,
                                    const UnicodeString& c) {
                                 Migrated = {a, b, c};
                                 return true;
                             }});
        Importer = New<TKovImportSettings>();
        Importer->OnComplete = [this] { ++Completed; };
    }
    void TearDown() override { Host.reset(); }
    UnicodeString U(const std::string& relative) const { return UTF8ToUnicode(Env.U(relative)); }
    // The running version is 12.0 and the beta text is empty, so the copy filter leaves out
    // toolbar.ini in these tests.
    void Offer() { OfferSettingsImport(*Importer, U("config/KovVantorStudio"), u"12.0", u""); }

    // Starts without a Settings.ini. The offer gets its folder as an argument, and only the test
    // of the whole start writes one.
    test::TStudioEnv Env{false};
    TRef<TKovImportSettings> Importer;
    std::vector<UnicodeString> Shown, Migrated;
    std::function<void(const UnicodeString&)> Done;
    int Dialogs = 0, Completed = 0;
    std::optional<TSeamScope<TProjectHostSeam>> Host;
};

TEST_F(SettingsOffer, OffersOlderFoldersNewestLastAndCopiesTheChosenOneThroughTheFilter)
{
    // The running version's folder has a marker but no apr.ini, so it does not yet count as having
    // settings and the offer goes ahead.
    Env.Write("config/KovVantorStudio/Version", "12.0\n");
    Env.Write("config/KovVantorStudio 11.0/apr.ini", "[Main]\nx=11\n");
    Env.Write("config/KovVantorStudio 11.0/Version", "11.0\r\n");
    Env.Write("config/KovVantorStudio 11.0/Styles/mine.style", "s");
    Env.Write("config/KovVantorStudio 11.0/ConvertedImages/big.jpg", "j");
    Env.Write("config/KovVantorStudio 11.0/toolbar.ini", "t");
    Env.Write("config/KovVantorStudio 10.5/apr.ini", "[Main]\nx=10\n");
    Env.Write("config/KovVantorStudio 13.0/apr.ini", "[Main]\nx=13\n");
    Env.Write("config/KovVantorStudio 13.0/Version", "13.0");
    Env.Write("config/KovVantorStudio 12.5/apr.ini", "");
    // A damaged marker: odd bytes and 2000 letters come before the 13.0 at its end. That number
    // must not get the folder left out as newer, and the list below expects it to be offered.
    Env.Write("config/KovVantorStudio 12.5/Version",
              std::string(100, '\x01') + "\xFF\xFE" + std::string(2000, 'x') + " 13.0");
    Env.Write("config/Other/readme.txt", "no settings here");
    Offer();
    // Stops the test if no dialog came, because Shown and Done are used below and would be empty.
    ASSERT_EQ(Dialogs, 1);
    EXPECT_EQ(Completed, 0) << "the start waits for the dialog";
    EXPECT_TRUE(Importer->Active);
    const std::vector<UnicodeString> want = {U("config/KovVantorStudio 10.5"),
                                             U("config/KovVantorStudio 11.0"),
                                             U("config/KovVantorStudio 12.5")};
    EXPECT_EQ(Shown, want) << "13.0 is newer than the running 12.0";

    // Picks 11.0, the middle one of the three. The copying is finished when this call returns, so
    // the files can be checked straight away.
    Done(Shown[1]);
    EXPECT_EQ(Completed, 1);
    EXPECT_FALSE(Importer->Active);
    EXPECT_EQ(Env.Read("config/KovVantorStudio/apr.ini"), "[Main]\nx=11\n");
    EXPECT_EQ(Env.Read("config/KovVantorStudio/Styles/mine.style"), "s");
    EXPECT_EQ(Env.Read("config/KovVantorStudio/Version"), "12.0\n") << "the own marker stays";
    EXPECT_FALSE(fs::exists(Env.Root / "config/KovVantorStudio/ConvertedImages"));
    EXPECT_FALSE(fs::exists(Env.Root / "config/KovVantorStudio/toolbar.ini"));
    EXPECT_TRUE(Migrated.empty()) << "apr.ini names no old style folders";
}

TEST_F(SettingsOffer, SettingsOfTheirOwnOrNoCandidatesOrCancelEndTheOfferAtOnce)
{
    Env.Write("config/KovVantorStudio 11.0/apr.ini", "[Main]\n");
    Env.Write("config/KovVantorStudio/apr.ini", "[Main]\n");
    // An apr.ini in the program's own folder ends the offer without a dialog. Completion is still
    // reported, as the start waits for it.
    Offer();
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(Completed, 1);

    // The same importer is used for all three offers, so Completed counts on from 1 to 3, once for
    // each.
    fs::remove(Env.Root / "config/KovVantorStudio/apr.ini");
    Offer();
    ASSERT_EQ(Dialogs, 1);
    Done(u"");
    EXPECT_EQ(Completed, 2) << "cancelled: completes once";
    EXPECT_FALSE(fs::exists(Env.Root / "config/KovVantorStudio/apr.ini"));

    // With the only candidate gone the offer completes by itself, and the dialog count stays at 1.
    fs::remove_all(Env.Root / "config/KovVantorStudio 11.0");
    Offer();
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Completed, 3);
}

TEST_F(SettingsOffer, OldStyleFoldersGoToTheMigration)
{
    const std::string styles = Env.U("home/OldStyles"), effects = Env.U("home/OldEffects");
    fs::create_directories(styles);
    fs::create_directories(effects);
    Env.Write("config/KovVantorStudio 9.0/apr.ini",
              "[Main]\nSlideStylesFolder=" + styles + "\nEffectsFolder=" + effects + "\n");
    // The result is true here, where the styles are migrated. In the two calls below it is false,
    // although the same folder is imported.
    EXPECT_TRUE(ImportSettingsFrom(*Importer, U("config/KovVantorStudio 9.0"),
                                   U("config/KovVantorStudio")));
    ASSERT_EQ(Migrated.size(), 3u);
    EXPECT_EQ(Migrated[0], UTF8ToUnicode(styles));
    EXPECT_EQ(Migrated[1], UTF8ToUnicode(effects));
    // The third argument is the combined folder that the styles and effects are to be moved into.
    EXPECT_EQ(Migrated[2], U("home/Documents/Kovalite/Styles and Transitions"));

    // The combined folder exists already, or the options name it: nothing moves.
    Migrated.clear();
    fs::create_directories(Env.Root / "home/Documents/Kovalite/Styles and Transitions");
    EXPECT_FALSE(ImportSettingsFrom(*Importer, U("config/KovVantorStudio 9.0"),
                                    U("config/KovVantorStudio")));
    // Takes the combined folder away again, so that in the next call only the
    // StylesAndEffectsFolder entry can be what stops the migration.
    fs::remove_all(Env.Root / "home/Documents/Kovalite");
    Env.Write("config/KovVantorStudio 9.0/apr.ini",
              "[Main]\nSlideStylesFolder=" + styles + "\nEffectsFolder=" + effects +
                  "\nStylesAndEffectsFolder=/somewhere\n");
    EXPECT_FALSE(ImportSettingsFrom(*Importer, U("config/KovVantorStudio 9.0"),
                                    U("config/KovVantorStudio")));
    EXPECT_TRUE(Migrated.empty());
}

TEST_F(SettingsOffer, TheProgramsFirstStartOffersTheImport)
{
    // The whole program object is started here and it refuses to start without these two settings.
    Env.Write("bin/Settings.ini", "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                                  "Config=%APPDATA%/KovVantorStudio\n");
    Env.Write("config/KovVantorStudio 11.0/apr.ini", "[Options]\nLanguage=English\n");
    int started = 0;
    TKovProgram* p = GetKovProgram([&] { ++started; });
    EXPECT_TRUE(p->FirstRun);
    ASSERT_EQ(Dialogs, 1);
    // The startup callback has to wait while the dialog is open. It runs only once Done has been
    // called and the chosen settings are copied.
    EXPECT_EQ(started, 0);
    // The candidates are listed oldest first, so the last one is the newest.
    Done(Shown.back());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(fs::exists(Env.Root / "config/KovVantorStudio/apr.ini"));
}

}  // namespace
}  // namespace kov
