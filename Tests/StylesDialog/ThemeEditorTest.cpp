// The theme editor on a windowless tree: the style tree's order and check boxes, loading and
// saving themes, the row commands and the preview requests.
#include "ThemeEditorTestSupport.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameTree2.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Exercises the editor's rows, style tree and preview requests together. Themes come in through
// Load or AddStyleRow, then check boxes and commands change them, and the short texts from Rows
// and TreeRows show whether both sides still agree. A change waits until RunChangeTimer, which
// asks for a preview through OnPreview with a request id. The answer comes back through
// ShowPreview and is opened only if that id is still the latest. TreeRows writes each category in
// brackets and each style with its box state: 0 off, 1 partly, 2 on.
TEST_F(ThemeEditorCase, TheTreeListsCategoriesInNaturalOrderWithTheirStylesByName)
{
    EXPECT_EQ(TreeRows(), "[Cat 2:0] Three:0 Two:0 [Cat 10:0] One:0 [Mixed:0] Five:0 Four:0")
        << "\"Cat 2\" before \"Cat 10\"; styles by their shown names";
}

TEST_F(ThemeEditorCase, CheckingAPartlyUsedCategoryAddsRowsOnlyForItsUncheckedStyles)
{
    // Four is one of the two styles in Mixed, so the category's box goes to 1.
    Load({{"Count", "1"}, {"Item1", Guid(4) + ",Min|2"}});
    EXPECT_EQ(TreeRows(), "[Cat 2:0] Three:0 Two:0 [Cat 10:0] One:0 [Mixed:1] Five:0 Four:2");
    TGroupListItem* mixed = Editor->FindCategory(u"Mixed");
    ASSERT_NE(mixed, nullptr);
    // Setting the box acts like a click: it adds a row for Five, which had none, and leaves Four's
    // row and its range alone.
    mixed->Box->SetState(2);
    EXPECT_EQ(Rows(), Guid(4) + ",Min|2; " + Guid(5)) << "Four keeps its one row and range";
    EXPECT_EQ(TreeRows(), "[Cat 2:0] Three:0 Two:0 [Cat 10:0] One:0 [Mixed:2] Five:2 Four:2");
}

TEST_F(ThemeEditorCase, UncheckingACategoryRemovesEveryRowOfItsStylesWithDuplicates)
{
    // Four has two rows with another style between them. Removing a row shifts those after it, so
    // a removal that walks the rows must not skip one.
    Load({{"Count", "4"},
          {"Item1", Guid(4)},
          {"Item2", Guid(1)},
          {"Item3", Guid(4)},
          {"Item4", Guid(5)}});
    EXPECT_EQ(Editor->RowsOfGuid(U(Guid(4))), 2);
    Editor->FindCategory(u"Mixed")->Box->SetState(0);
    EXPECT_EQ(Rows(), Guid(1));
    EXPECT_EQ(Editor->RowsOfGuid(U(Guid(4))), 0);
    EXPECT_EQ(TreeRows(), "[Cat 2:0] Three:0 Two:0 [Cat 10:2] One:2 [Mixed:0] Five:0 Four:0");
}

TEST_F(ThemeEditorCase, CheckingAStyleThatHasARowAddsNoSecondRow)
{
    Editor->AddStyleRow(U(Guid(2)));
    // Adding the row sets the box, and setting the box adds a row. The box change made by the
    // editor itself must not come back as a second row.
    ASSERT_TRUE(Editor->TreeEntryOf(U(Guid(2)))->IsChecked()) << "a new row checks its style";
    // The category's box set again (as a click on a checked style's category would).
    Editor->FindCategory(u"Cat 2")->Box->SetState(2);
    EXPECT_EQ(Rows(), Guid(2) + "; " + Guid(3)) << "only the unchecked Three is added";
}

TEST_F(ThemeEditorCase, StylesInTheThemeFolderAreListedOnceInTheirOwnCategory)
{
    const fs::path themeFolder = Folder.Root() / "Themes" / "G" / "T";
    TStyleSpec own;
    own.GuidText = Guid(9);
    own.Name = "Own";
    WriteStyle(themeFolder, own);
    // The store's entry wins: One stays in Cat 10 under its own name, and "One copy" is not
    // listed.
    TStyleSpec copy;  // a copy of a style the store knows
    copy.GuidText = Guid(1);
    copy.Name = "One copy";
    WriteStyle(themeFolder, copy);
    fs::create_directories(themeFolder / Guid(8));  // no template: skipped
    fs::create_directories(themeFolder / "not a guid");
    WriteBytes(Folder.Root() / "Themes" / "Themes.ini", "[Themes]\n");
    Editor->SetGroupName(&static_cast<const UnicodeString&>(UnicodeString(u"G")));
    const UnicodeString name = u"T";
    Editor->SetThemeName(&name);
    // Guid(9) is known only from the theme's folder, so its row proves that this folder was
    // searched. Guid(8) has a folder there but no template, which makes it as unknown as a style
    // with no folder.
    Load({{"Count", "2"}, {"Item1", Guid(9)}, {"Item2", Guid(8)}});
    EXPECT_EQ(TreeRows(), "[Cat 2:0] Three:0 Two:0 [Cat 10:0] One:0 [Mixed:0] Five:0 Four:0 "
                          "[ThemesStyleList:2] Own:2");
    EXPECT_EQ(Rows(), Guid(9)) << "an entry no store and no folder knows is dropped";
}

TEST_F(ThemeEditorCase, ThemeFolderNamesThatAreNoSingleFolderAreNeverRead)
{
    TStyleSpec own;
    own.GuidText = Guid(9);
    WriteStyle(Folder.Root() / "x", own);  // "%store%\Themes\..\x" reaches it
    // Joined into a path, these names would leave the Themes folder and reach the style just
    // written.
    const UnicodeString group = u"..", name = u"x";
    Editor->SetGroupName(&group);
    Editor->SetThemeName(&name);
    auto theme = ThemeObject({{"Count", "1"}, {"Item1", Guid(9)}});
    // The names arrive by both routes, the setters above and the arguments here, and neither may
    // lead to a read.
    Editor->SetTheme(theme.Get(), u"..", u"x");
    EXPECT_EQ(Rows(), "");
    TStyleInfo info;
    // The direct lookup must fail too, so the missing row is not merely a matter of loading.
    EXPECT_FALSE(Editor->FindStyleInfo(U(Guid(9)), info, true));
}

TEST_F(ThemeEditorCase, AnEmptyItemIsSkippedAndTheSaveRenumbers)
{
    // Item2 is empty, so the third item becomes the second row and is saved as Item2 with a Count
    // of 2.
    Load({{"Count", "3"}, {"Item1", Guid(1)}, {"Item2", ""}, {"Item3", Guid(2) + ",Max|3"},
          {"First", "0"}, {"Author", "Ann"}, {"Comment", "a\\nb"}});
    EXPECT_EQ(Rows(), Guid(1) + "; " + Guid(2) + ",Max|3");
    // Created under another name and type, to show that SaveTheme sets both.
    auto saved = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"x", u"y"));
    ASSERT_TRUE(Editor->SaveTheme(saved.Get()));
    EXPECT_EQ(Key(saved, u"Count"), "2");
    EXPECT_EQ(Key(saved, u"Item1"), Guid(1));
    EXPECT_EQ(Key(saved, u"Item2"), Guid(2) + ",Max|3");
    EXPECT_EQ(Key(saved, u"Item3"), "(none)");
    EXPECT_EQ(Key(saved, u"First"), "(none)") << "First 0 leaves the box unchecked";
    EXPECT_EQ(Key(saved, u"Last"), "(none)");
    // IsRandom is written even when off, whereas First and Last are left out when unset.
    EXPECT_EQ(Key(saved, u"IsRandom"), "0");
    EXPECT_EQ(Key(saved, u"Author"), "Ann");
    // In the document the line break is the two characters backslash and n. It must come out again
    // in that form, since a real break would split the ini line.
    EXPECT_EQ(Key(saved, u"Comment"), "a\\nb") << "the notes' line break survives";
    EXPECT_EQ(S8(saved->GetName()), "T");
    EXPECT_EQ(S8(TIniItem::GetValue(saved.Get())), "theme");
}

TEST_F(ThemeEditorCase, FlagsAndEmptyTextsAreWrittenAsTheDocumentHasThem)
{
    // First is 2 here but is saved as 1: the check box keeps only on or off, not the number read.
    Load({{"Count", "1"}, {"Item1", Guid(1)}, {"First", "2"}, {"Last", "1"}, {"IsRandom", "1"}});
    auto saved = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"x", u"y"));
    ASSERT_TRUE(Editor->SaveTheme(saved.Get()));
    EXPECT_EQ(Key(saved, u"First"), "1");
    EXPECT_EQ(Key(saved, u"Last"), "1");
    EXPECT_EQ(Key(saved, u"IsRandom"), "1");
    EXPECT_EQ(Key(saved, u"Author"), "(none)") << "no author, no key";
    EXPECT_EQ(Key(saved, u"Comment"), "") << "empty notes still write the key";
}

TEST_F(ThemeEditorCase, AThemeWithoutRowsIsNotSaved)
{
    // No store knows this GUID, so the load leaves no rows although Count says 1. SaveTheme then
    // has to refuse before it touches the target, or the theme already there would be damaged.
    Load({{"Count", "1"}, {"Item1", "{00000000-0000-0000-0000-000000000077}"}, {"Author", "A"}});
    auto saved = ThemeObject({{"Keep", "1"}});
    EXPECT_FALSE(Editor->SaveTheme(saved.Get()));
    EXPECT_EQ(Key(saved, u"Keep"), "1") << "nothing written";
}

TEST_F(ThemeEditorCase, DeletingTheLastRowOfAStyleUnchecksIt)
{
    Load({{"Count", "3"}, {"Item1", Guid(1)}, {"Item2", Guid(2)}, {"Item3", Guid(1)}});
    // Row indexes count from FirstStyleRow, so the cases add to it and do not assume 0.
    const int32_t first = Editor->FirstStyleRow;
    Editor->SelectRow(first);
    // One, Two, One becomes Two, One. The style's box may go off only with its last row.
    Editor->DeleteCommand();
    EXPECT_EQ(Rows(), Guid(2) + "; " + Guid(1));
    EXPECT_TRUE(Editor->TreeEntryOf(U(Guid(1)))->IsChecked()) << "one row of One is left";
    EXPECT_EQ(Editor->GetSelectedRow(), first) << "the row now at that index is selected";
    Editor->SelectRow(first + 1);
    // A move must carry the row's tie to its style along. The delete that follows removes the last
    // row of One from its new place and has to clear the box.
    Editor->MoveUpCommand();
    EXPECT_EQ(Rows(), Guid(1) + "; " + Guid(2));
    EXPECT_EQ(Editor->GetSelectedRow(), first) << "the moved row stays selected";
    Editor->DeleteCommand();
    EXPECT_FALSE(Editor->TreeEntryOf(U(Guid(1)))->IsChecked()) << "moved, then deleted";
    EXPECT_EQ(Rows(), Guid(2));
}

TEST_F(ThemeEditorCase, MoveButtonsAreOffAtTheEnds)
{
    Load({{"Count", "3"}, {"Item1", Guid(1)}, {"Item2", Guid(2)}, {"Item3", Guid(3) + ",Min|2"}});
    const int32_t first = Editor->FirstStyleRow;
    struct {
        int32_t Row;
        bool Up, Down;
    } const cases[] = {{first, false, true}, {first + 1, true, true}, {first + 2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row - first);
        Editor->SelectRow(c.Row);
        EXPECT_EQ(Editor->UpButton->IsEnabled(), c.Up);
        EXPECT_EQ(Editor->DownButton->IsEnabled(), c.Down);
        EXPECT_TRUE(Editor->DelButton->IsEnabled());
    }
    Editor->SelectRow(first + 2);
    // The command is called past its disabled button, so it must check the end of the list itself.
    Editor->MoveDownCommand();
    EXPECT_EQ(Rows(), Guid(1) + "; " + Guid(2) + "; " + Guid(3) + ",Min|2") << "nothing moves";
    Editor->MoveUpCommand();
    EXPECT_EQ(Rows(), Guid(1) + "; " + Guid(3) + ",Min|2; " + Guid(2)) << "the range moves along";
}

TEST_F(ThemeEditorCase, ASeekDoesNotReplaceAPendingRebuild)
{
    std::vector<std::string> previews;
    Editor->OnPreview = [&](TIniObject* theme, const UnicodeString& guid, const UnicodeString&) {
        previews.push_back(S8(guid) + " of " + std::to_string(TIniList::ReadString(theme,
                                                              u"Count", u"0").size()));
    };
    int seeks = 0;
    Editor->OnSeekPreview = [&](int32_t) { ++seeks; };
    // Loading alone leaves a rebuild waiting for the timer.
    Load({{"Count", "2"}, {"Item1", Guid(1)}, {"Item2", Guid(2)}});
    ASSERT_TRUE(Editor->IsChangePending());
    EXPECT_TRUE(Editor->IsRebuildPending());
    // A selection asks only for a seek. If that replaced the waiting rebuild, the loaded theme
    // would never be built for the preview.
    Editor->SelectRow(Editor->FirstStyleRow + 1);  // a seek within the wait
    EXPECT_TRUE(Editor->IsRebuildPending()) << "the pending rebuild stays";
    // Stands in for the end of the wait, so the case needs no clock.
    Editor->RunChangeTimer();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].substr(0, Guid(2).size()), Guid(2)) << "starts at the selected row";
    // The rebuild already starts at the selected row, so a seek on top of it would be superfluous.
    EXPECT_EQ(seeks, 0);
    EXPECT_FALSE(Editor->IsChangePending());

    Editor->SelectRow(Editor->FirstStyleRow);  // with nothing pending: a seek
    EXPECT_FALSE(Editor->IsRebuildPending());
    Editor->RunChangeTimer();
    EXPECT_EQ(previews.size(), 1u) << "no new build for a selection";
}

TEST_F(ThemeEditorCase, OnlyTheLatestPreviewAnswerIsShownAtTheSelectedRowsStart)
{
    UnicodeString request;
    Editor->OnPreview = [&](TIniObject*, const UnicodeString&, const UnicodeString& id) {
        request = id;
    };
    std::vector<int32_t> opened, seeks;
    Editor->OnOpenPreview = [&](TRefObject*, int32_t start) { opened.push_back(start); };
    Editor->OnSeekPreview = [&](int32_t ms) { seeks.push_back(ms); };
    Load({{"Count", "2"}, {"Item1", Guid(1)}, {"Item2", Guid(2)}});
    Editor->SelectRow(Editor->FirstStyleRow + 1);
    Editor->RunChangeTimer();
    // Kept to play the late answer: the next change makes a new request, and this id becomes
    // stale.
    const UnicodeString first = request;
    Editor->Changed(true);
    Editor->RunChangeTimer();
    ASSERT_NE(request, first);
    auto show = New<TRefObject>();
    // Each entry is a GUID and the start of its style in milliseconds.
    const std::string entries = Guid(1) + "|0," + Guid(2) + "|4000";
    Editor->ShowPreview(show.Get(), U(entries), first);
    EXPECT_TRUE(opened.empty()) << "a stale answer is dropped";
    Editor->ShowPreview(show.Get(), u"", request);
    EXPECT_TRUE(opened.empty()) << "an empty entry list is dropped";
    // The second row is selected, so its entry gives the start, 4000.
    Editor->ShowPreview(show.Get(), U(entries), request);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], 4000);
    // The entries of the shown preview stay in use: selecting the first row finds 0 there and
    // seeks to it, without a new build.
    Editor->SelectRow(Editor->FirstStyleRow);
    Editor->RunChangeTimer();
    EXPECT_EQ(seeks, std::vector<int32_t>{0});
}

}  // namespace
}  // namespace kov::test
