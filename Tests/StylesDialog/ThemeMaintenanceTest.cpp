// Deleting and renaming themes and categories: the theme list and the themes' style folders,
// with scripted answers to the questions, and typed names that cannot be folders refused.
#include "ThemeEditorTestSupport.h"
#include "ThemePanelMaintenance.h"
#include "qxStyleThemes.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// "Themes.ini" text: groups of themes, each theme "name:GUID numbers".
std::string ThemesText(const std::vector<std::pair<std::string, std::vector<std::pair<std::string,
                                                                                  int>>>>& groups)
{
    // Every theme holds one entry, so Count is fixed at 1 and the number goes into Item1: {"A", 1}
    // becomes a theme "A" whose Item1 is Guid(1). The inner "end" closes a theme, the outer one
    // its group.
    std::string t = "[Themes]\nminorversion=34\n";
    for (const auto& [group, themes] : groups) {
        t += "object " + group + ":grouptheme\n";
        for (const auto& [name, guid] : themes)
            t += "  object " + name + ":theme\n    Count=1\n    Item1=" + Guid(guid) +
                 "\n  end\n";
        t += "end\n";
    }
    return t;
}

// SetUp loads two theme files into one list and wires the tool's questions to lambdas that record
// what was asked. Answer and Typed are read when a question comes, so a test sets them before it
// calls the tool, then compares the list's keys with the folders on disk.
class ThemeMaintenanceCase : public testing::Test {
protected:
    void SetUp() override
    {
        // The user's themes, each with the copy of its style in its folder.
        WriteBytes(Folder.Root() / "user.ini",
                   ThemesText({{"Mine", {{"A", 1}, {"B", 2}}}, {"Other", {{"C", 3}}}}));
        WriteBytes(Folder.Root() / "builtin.ini", ThemesText({{"Mine", {{"Shipped", 4}}}}));
        // The numbers repeat those of user.ini, so each theme's folder holds the style its Item1
        // names, as in Themes/Mine/A/Guid(1). "Shipped" gets no folder.
        for (const auto& [group, name, n] : std::vector<std::tuple<std::string, std::string, int>>{
                 {"Mine", "A", 1}, {"Mine", "B", 2}, {"Other", "C", 3}}) {
            TStyleSpec s;
            s.GuidText = Guid(n);
            WriteStyle(Folder.Root() / "Themes" / group / name, s);
        }
        // CurrentFolder is set before each load to tell the two files' themes apart. Both files
        // have a category "Mine", so that one mixes built-in and user themes.
        List->CurrentFolder = u"builtin";
        List->LoadThemesFromFile(U((Folder.Root() / "builtin.ini").string()));
        List->CurrentFolder = u"user";
        List->LoadThemesFromFile(U((Folder.Root() / "user.ini").string()));
        // Must be the same text as the CurrentFolder of the first load, or "Shipped" would count
        // as a user theme.
        Tool.BuiltInFolder = u"builtin";
        Tool.AskConfirm = [this](const UnicodeString&, const UnicodeString& caption) {
            Asked.push_back(S8(caption));
            return Answer;
        };
        // The text goes both ways: it arrives with the proposed name, which is recorded before
        // Typed replaces it. The answer is always true, so a refused rename in these tests never
        // comes from a cancelled name box.
        Tool.AskName = [this](const UnicodeString&, const UnicodeString&, UnicodeString& text) {
            Proposed.push_back(S8(text));
            text = U(Typed);
            return true;
        };
        Tool.Tell = [this](const UnicodeString& text, const UnicodeString&) {
            Told.push_back(S8(text));
        };
    }
    std::string Keys()
    {
        // "Shipped" is loaded first but expected after A and B, so the compared strings rest on
        // the manager's own order, not on the order of loading.
        std::string r;
        for (int32_t i = 0; i < List->GetThemeCount(); ++i)
            r += (r.empty() ? "" : " ") + S8(List->GetTheme(i)->GetKey());
        return r;
    }
    fs::path ThemeDir(const std::string& group, const std::string& name)
    {
        return Folder.Root() / "Themes" / group / name;
    }

    TStoreFolder Folder;
    TRef<TStyleThemeManager> List = New<TStyleThemeManager>(34);
    // Built from List's pointer, so List has to be declared before it.
    TThemeMaintenance Tool{List.Get()};
    bool Answer = true;
    std::string Typed;
    std::vector<std::string> Asked, Proposed, Told;
};

TEST_F(ThemeMaintenanceCase, DeletingACategoryKeepsItsBuiltInThemes)
{
    Answer = false;
    // A category is named by the key of one of its themes: "Mine|A" takes B away as well.
    EXPECT_FALSE(Tool.DeleteCategory(u"Mine|A"));
    EXPECT_EQ(Keys(), "Mine|A Mine|B Mine|Shipped Other|C") << "Cancel deletes nothing";
    Answer = true;
    EXPECT_TRUE(Tool.DeleteCategory(u"Mine|A"));
    EXPECT_EQ(Keys(), "Mine|Shipped Other|C");
    EXPECT_FALSE(fs::exists(ThemeDir("Mine", "A") / Guid(1)));
    EXPECT_TRUE(fs::exists(ThemeDir("Other", "C") / Guid(3) / "style.xml"));
    EXPECT_FALSE(Tool.DeleteCategory(u"No|Such")) << "asked, then nothing to delete";
    // One question each for the cancelled call, the confirmed one and the unknown category.
    EXPECT_EQ(Asked.size(), 3u);
}

TEST_F(ThemeMaintenanceCase, DeletingAThemeRemovesItsFolders)
{
    // The key is written in lower case and still finds "Mine|B".
    EXPECT_TRUE(Tool.DeleteTheme(u"mine|b"));
    EXPECT_EQ(Keys(), "Mine|A Mine|Shipped Other|C");
    EXPECT_FALSE(fs::exists(ThemeDir("Mine", "B")));
    EXPECT_TRUE(fs::exists(ThemeDir("Mine", "A") / Guid(1)));
}

TEST_F(ThemeMaintenanceCase, RenamingOntoAnExistingThemeWithReplaceKeepsTheRenamedStyles)
{
    Typed = "B";
    EXPECT_EQ(S8(Tool.RenameTheme(u"Mine|A")), "Mine|B");
    EXPECT_EQ(Asked, std::vector<std::string>{"B"}) << "the overwrite question";
    EXPECT_EQ(Keys(), "Mine|B Mine|Shipped Other|C");
    // Guid(1) was A's entry and Guid(2) was B's, so the entry's name tells which of the two themes
    // survived under the key.
    TThemeItemEx* b = List->FindTheme(u"Mine|B");
    ASSERT_EQ(b->GetStyleCount(), 1);
    EXPECT_EQ(S8(b->GetStyle(0)->Name), Guid(1)) << "A's style under the new name";
    EXPECT_TRUE(fs::exists(ThemeDir("Mine", "B") / Guid(1) / "style.xml"));
    EXPECT_FALSE(fs::exists(ThemeDir("Mine", "B") / Guid(2))) << "the replaced theme's folder";
    EXPECT_FALSE(fs::exists(ThemeDir("Mine", "A")));
}

TEST_F(ThemeMaintenanceCase, RefusingTheReplaceOrACaseOnlyRenameChangesNothing)
{
    Typed = "B";
    Answer = false;
    // An empty key is the sign that nothing was renamed.
    EXPECT_EQ(Tool.RenameTheme(u"Mine|A"), u"");
    Typed = "a";
    EXPECT_EQ(Tool.RenameTheme(u"Mine|A"), u"");
    EXPECT_EQ(Keys(), "Mine|A Mine|B Mine|Shipped Other|C");
    EXPECT_TRUE(fs::exists(ThemeDir("Mine", "A") / Guid(1) / "style.xml"));
    EXPECT_EQ(Proposed.front(), "A") << "the theme's shown name is proposed";
}

TEST_F(ThemeMaintenanceCase, TypedNamesThatCannotBeFoldersAreRefused)
{
    const char* const names[] = {"..", ".", "x/y", "x\\y", "x:y", "x|y", "x\ty", "   "};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Typed = name;
        EXPECT_EQ(Tool.RenameTheme(u"Mine|A"), u"");
        // The outcome of a category rename is read from the list's keys below, which must be the
        // same after every name.
        Tool.RenameCategory(u"Other|C");
        EXPECT_EQ(Keys(), "Mine|A Mine|B Mine|Shipped Other|C");
    }
    EXPECT_FALSE(Told.empty()) << "the user is told why";
    Typed = "  New  ";
    EXPECT_EQ(S8(Tool.RenameTheme(u"Mine|A")), "Mine|New") << "blanks around a name go";
}

TEST_F(ThemeMaintenanceCase, RenamingACategoryMovesItsThemesAndFolders)
{
    // The first rename meets the existing "Mine" and leaves one message; the second moves the
    // theme and its folder, and the old category folder must go too.
    Typed = "Mine";
    Tool.RenameCategory(u"Other|C");
    EXPECT_EQ(Told.size(), 1u) << "onto an existing category: refused";
    EXPECT_EQ(Keys(), "Mine|A Mine|B Mine|Shipped Other|C");
    Typed = "Renamed";
    Tool.RenameCategory(u"Other|C");
    EXPECT_EQ(Keys(), "Mine|A Mine|B Mine|Shipped Renamed|C");
    EXPECT_TRUE(fs::exists(ThemeDir("Renamed", "C") / Guid(3) / "style.xml"));
    EXPECT_FALSE(fs::exists(Folder.Root() / "Themes" / "Other"));
}

}  // namespace
}  // namespace kov::test
