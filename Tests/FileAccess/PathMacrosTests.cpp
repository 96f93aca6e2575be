// Path macros: store macros into the resource folders, table macros with fall-backs.
#include "FileAccessFixture.h"
#include "qxCaseFolding.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "qyFileUtils.h"

using namespace kov;
using namespace kovtest;

namespace {

// The table is process-wide: each test restores what it found.
class PathMacros : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        GetPathModifiers(Saved);
    }
    void TearDown() override
    {
        SetPathModifiers(Saved);
        ScratchTest::TearDown();
    }
    TPathModifiersList Saved;
};

TEST_F(PathMacros, StoreMacrosWithoutRootsMapIntoTheirFolders)
{
    struct Case {
        const char16_t* Name;
        const char16_t* Expanded;
        const char* Why;
    } cases[] = {
        {u"%styles%\\a.jpg", u"Slide Styles/a.jpg", "styles folder"},
        {u"%STYLES%\\a.jpg", u"Slide Styles/a.jpg", "upper case"},
        {u"%effects%/fx/b.png", u"Transitions/fx/b.png", "effects folder, forward slash"},
        {u"%store%\\x\\y.jpg", u"x/y.jpg", "the root itself"},
        {u"%styles%\\a.gif|atlas:3", u"Slide Styles/a.gif|atlas:3", "qualifier kept"},
        {u"%styles%\\..\\..\\etc\\passwd", u"", "leaving the tree names nothing"},
        {u"%store%\\", u"", "no name at all"},
        {u"100% sure.jpg", u"100% sure.jpg", "a single percent sign"},
        {u"%nosuchmacro%\\a.jpg", u"%nosuchmacro%\\a.jpg", "unknown macro"},
        {u"", u"", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ExpandPathMacros(c.Name), UnicodeString(c.Expanded));
    }
}

TEST_F(PathMacros, StoreMacrosResolveThroughTheRoots)
{
    const fs::path user = Dir / "user", store = Dir / "store";
    WriteText(store / "Slide Styles/A/bg.jpg", "store");
    SetResourceRoots(U(user.string() + "|" + store.string()), 0);
    EXPECT_EQ(S(ExpandPathMacros(u"%styles%\\A\\bg.jpg")),
              (store / "Slide Styles/A/bg.jpg").string());
    EXPECT_EQ(S(ExpandPathMacros(u"%Styles%\\A\\bg.jpg|2")),
              (store / "Slide Styles/A/bg.jpg").string() + "|2");
    // Nobody holds it: its place in the primary root.
    EXPECT_EQ(S(ExpandPathMacros(u"%effects%\\new.png")), (user / "Transitions/new.png").string());
    EXPECT_TRUE(FileExistsExpanded(u"%STORE%/Slide Styles/A/bg.jpg"));
    EXPECT_FALSE(FileExistsExpanded(u"%effects%\\new.png"));
}

TEST_F(PathMacros, TheFirstFolderHoldingTheFileWinsElseTheFallback)
{
    const fs::path first = Dir / "first", fallback = Dir / "fallback";
    WriteText(first / "here.jpg", "x");
    TPathModifiersList list;
    AddPathModifier(list, u"%Pics%", U(first.string()), false);
    AddPathModifier(list, u"%pics%", U(fallback.string()), true);
    SetPathModifiers(list);
    EXPECT_EQ(S(ExpandPathMacros(u"%PICS%/here.jpg")), (first / "here.jpg").string());
    EXPECT_EQ(S(ExpandPathMacros(u"%pics%/gone.jpg")), fallback.string() + "/gone.jpg");
    // The qualifier is not part of the file asked for.
    EXPECT_EQ(S(ExpandPathMacros(u"%pics%/here.jpg|1")), (first / "here.jpg").string() + "|1");
    // Without a fallback a macro whose file is nowhere stays as written.
    ClearPathModifiers(list);
    AddPathModifier(list, u"%pics%", U(first.string()), false);
    SetPathModifiers(list);
    EXPECT_EQ(S(ExpandPathMacros(u"%pics%/gone.jpg")), "%pics%/gone.jpg");
    // Two macros in one name, the second found after the first was replaced.
    AddPathModifier(list, u"%sub%", u"/nowhere", true);
    SetPathModifiers(list);
    EXPECT_EQ(S(ExpandPathMacros(u"%pics%/%sub%")), "%pics%//nowhere");
}

TEST_F(PathMacros, EntriesAreNormalisedWhenTheyEnterAList)
{
    TPathModifiersList list;
    EXPECT_EQ(AddPathModifier(list, u"%A%", u"/data/pics\\", false), 0);
    EXPECT_EQ(AddPathModifier(list, u"%b%", u"..\\shared", true), 1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(S(list.Items[0].Env), "%a%");
    EXPECT_EQ(S(list.Items[0].Path), "/data/pics");
    const UnicodeString parent = ExtractFilePath(ExcludeTrailingBackslash(AppPath), true);
    EXPECT_EQ(list.Items[1].Path, parent + u"shared");
    EXPECT_TRUE(list.Items[1].Def);

    EXPECT_TRUE(InsertPathModifier(list, 0, u"%c%", u"/c", false));
    EXPECT_TRUE(InsertPathModifier(list, 3, u"%d%", u"/d", false));
    EXPECT_FALSE(InsertPathModifier(list, 5, u"%e%", u"/e", false));
    EXPECT_FALSE(InsertPathModifier(list, -1, u"%e%", u"/e", false));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(S(list.Items[0].Env), "%c%");
    EXPECT_EQ(S(list.Items[3].Env), "%d%");
    ClearPathModifiers(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(PathMacros, TheDefaultsRecordTheStyleAndEffectFolders)
{
    ASSERT_EQ(Saved.Count(), 4);
    EXPECT_EQ(S(Saved.Items[0].Env), "%styles%");
    EXPECT_FALSE(Saved.Items[0].Def);
    EXPECT_EQ(Saved.Items[0].Path, ExcludeTrailingBackslash(AppPath) + u"/All/Themes");
    EXPECT_TRUE(Saved.Items[1].Def);
    EXPECT_EQ(S(Saved.Items[3].Env), "%effects%");
    EXPECT_TRUE(S(Saved.Items[3].Path).ends_with("/Harbel/Effects"));
    EXPECT_EQ(S(Saved.Items[3].Path).find('%'), std::string::npos);
}

}  // namespace

namespace {

// Store macros are recognised in any letter case, also where the case folding of file names
// maps letters beyond ASCII onto them, at the start of a name or after other macros; the flag
// tells which results are files their folder listing just showed as regular files.
TEST_F(PathMacros, StoreNamesExpandAlikeWhereverTheMacroStands)
{
    const fs::path user = Dir / "user";
    WriteText(user / "Slide Styles/A/bg.jpg", "u");
    fs::create_directories(user / "Slide Styles/A/dir.jpg");
    fs::create_symlink(user / "Slide Styles/A/bg.jpg", user / "Slide Styles/A/sym.jpg");
    SetResourceRoots(U(user.string()), 0);
    const std::string bg = (user / "Slide Styles/A/bg.jpg").string();
    const bool foldsLongS = FoldCaseFileName(u"%\u017Ftyles%") == u"%styles%";
    struct Case {
        UnicodeString Name;
        std::string Expanded;
        bool Regular;
    } cases[] = {
        {u"%styles%\\A\\bg.jpg", bg, true},
        {u"%sTyLeS%/A/bg.jpg", bg, true},
        {u"%nosuch%%styles%\\A\\bg.jpg", bg, true},
        {u"%styles%\\A\\bg.jpg|7", bg + "|7", true},
        {u"%\u017Ftyles%\\A\\bg.jpg", foldsLongS ? bg : S(u"%\u017Ftyles%\\A\\bg.jpg"),
         foldsLongS},
        {u"%styles%\\A\\none.jpg", (user / "Slide Styles/A/none.jpg").string(), false},
        {u"%styles%\\A\\dir.jpg", (user / "Slide Styles/A/dir.jpg").string(), false},
        {u"%styles%\\A\\sym.jpg", (user / "Slide Styles/A/sym.jpg").string(), false},
        {u"%styles%\\A\\..\\..\\x.jpg", "", false},
        {U(bg), bg, false},  // no store name: the caller asks the listing itself
    };
    for (int round = 0; round < 2; ++round)  // the second round from remembered resolutions
        for (const Case& c : cases) {
            SCOPED_TRACE(S(c.Name));
            TResolvedFile file;
            file.ListedRegular = !c.Regular;
            EXPECT_EQ(S(ExpandPathMacros(c.Name, &file)), c.Expanded);
            EXPECT_EQ(file.ListedRegular, c.Regular);
            // The file's own path, without the qualifier.
            EXPECT_EQ(file.OsPath, c.Regular ? c.Expanded.substr(0, c.Expanded.find('|'))
                                             : std::string());
            EXPECT_EQ(S(ExpandPathMacros(c.Name)), c.Expanded);
        }
}

// Names with a macro first open the file their expansion names, the first time and from what
// the first resolution remembered alike: store names (the remembered answer serves only the
// name as asked, so a qualified name takes the whole way), table macros and unknown macros.
TEST_F(PathMacros, NamesWithAMacroFirstOpenWhatTheyExpandTo)
{
    const fs::path user = Dir / "user", theme = Dir / "theme";
    WriteText(user / "Slide Styles/A/bg.jpg", "store");
    WriteText(theme / "bg.jpg", "theme");
    SetResourceRoots(U(user.string()), 0);
    TPathModifiersList table;
    AddPathModifier(table, u"%theme%", U(theme.string()), true);
    SetPathModifiers(table);
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    struct Case {
        const char16_t* Name;
        const char* Content;  // null: nothing opens
    } cases[] = {
        {u"%styles%\\A\\bg.jpg", "store"},
        {u"%STYLES%/A/bg.jpg", "store"},
        {u"%styles%\\A\\bg.jpg|2", "store"},
        {u"%theme%\\bg.jpg", "theme"},
        {u"%styles%\\A\\none.jpg", nullptr},
        {u"%nosuch%\\bg.jpg", nullptr},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(S(c.Name));
            TRef<TStream> s = accessor->OpenStream(c.Name);
            ASSERT_EQ(bool(s), c.Content != nullptr);
            if (s) {
                EXPECT_EQ(ReadAll(*s), c.Content);
            }
        }
    // A remembered store name follows its file: gone, then back with another content.
    fs::remove(user / "Slide Styles/A/bg.jpg");
    EXPECT_FALSE(accessor->OpenStream(u"%styles%\\A\\bg.jpg"));
    WriteText(user / "Slide Styles/A/bg.jpg", "again");
    TRef<TStream> again = accessor->OpenStream(u"%styles%\\A\\bg.jpg");
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadAll(*again), "again");
}

}  // namespace
