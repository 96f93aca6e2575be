// The theme dialog without a window: Ok follows the theme's styles and names, the overwrite
// question with scripted answers, the theme written into the themes section with copies of its
// styles, and the preview size without settings.
#include "ThemeEditorTestSupport.h"
#include "ThemeEditorDialog.h"
#include "KovShowModel.h"
#include "qxFrameEdit.h"
#include "qxFormServices.h"
#include "StylePageViewer.h"
#include "qxFrameShowViewer.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Drives the theme dialog through its own methods and fields, with no window. SetUp writes two
// styles to a store folder and builds a document whose themes section holds group G with theme T.
// Open then creates the form services and the dialog on them, hands over the store and loads one
// theme by key. The cases type into the editor's edits, send keys or call Finish, and read the
// outcome from the buttons, the section or the folders on disk.
class ThemeDialogCase : public testing::Test {
protected:
    void SetUp() override
    {
        WriteThemeStore(Folder, {{1, "One", "Cat"}, {2, "Two", "Cat"}});
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
        Doc = New<TIniFile>();
        Section = Doc->ForceSection(u"Themes");
        auto g = TIniObject::Create(Section, u"G", u"grouptheme");
        auto t = TIniObject::Create(g, u"T", u"theme");
        // A theme is a Count and numbered Item keys. T has one item, hence the single row the
        // overwrite case expects after loading.
        TIniList::WriteString(t, u"Count", u"1");
        TIniList::WriteString(t, u"Item1", U(Guid(1)));
    }
    void TearDown() override
    {
        // Null when a case has already freed the services itself. Such a case must reset the
        // pointer, or they would be freed twice here.
        if (Services)
            Free(Services);
    }
    // The key is "group|theme", or empty for a new theme. Each call overwrites Services and
    // Dialog, so a case that opens twice must free the first services in between.
    TKOVThemeDlg* Open(const UnicodeString& key, TIniSection* settings = nullptr)
    {
        Services = CreateFormServices(1, false);
        Dialog = ShowThemeDialog(Services, Section, key, settings, {});
        // The store goes in before the load: a load drops items whose style cannot be found, so T
        // would come up without its row.
        Dialog->SetStores(Store.Get(), nullptr);
        Dialog->LoadThemeByKey(Section, key);
        return Dialog;
    }

    // Declared before the storage and the document, so it is destroyed after them.
    TStoreFolder Folder;
    TScriptedFormsScope Forms;
    TRef<TKOVStyleStorage> Store;
    TRef<TIniFile> Doc;
    // Points into Doc and lives only as long as Doc does.
    TIniSection* Section = nullptr;
    TFormServices* Services = nullptr;
    TKOVThemeDlg* Dialog = nullptr;
};

TEST_F(ThemeDialogCase, OkNeedsAStyleAndNamesThatCanBeFolders)
{
    Open(u"");
    EXPECT_EQ(Dialog->Editor->StyleRowCount(), 0) << "a new theme is empty";
    EXPECT_FALSE(Dialog->OkButton->IsEnabled());
    Dialog->Editor->AddStyleRow(U(Guid(2)));
    // One row is enough, so the names a new theme opens with already pass the check.
    EXPECT_TRUE(Dialog->OkButton->IsEnabled());
    // Both names become folders under Themes, so relative names, separators, a colon and a control
    // character are refused. The bar is also what parts group and theme in a key.
    const char16_t* const refused[] = {u"..", u".", u"a/b", u"a\\b", u"a:b", u"a|b", u"a\tb"};
    for (const char16_t* name : refused) {
        SCOPED_TRACE(S8(name));
        Dialog->Editor->GroupEdit->SetText(name);
        Dialog->UpdateOk();
        EXPECT_FALSE(Dialog->OkButton->IsEnabled());
        // Saving checks the names itself and does not rely on the button being off.
        EXPECT_FALSE(Dialog->SaveThemeToSection(Section));
    }
    Dialog->Editor->GroupEdit->SetText(u"Fine");
    Dialog->UpdateOk();
    EXPECT_TRUE(Dialog->OkButton->IsEnabled());
}

// An empty theme keeps Ok off. Enter must then do nothing, while Escape still closes the dialog.
TEST_F(ThemeDialogCase, EnterWhileOkIsOffDoesNotClose)
{
    Open(u"");
    int closes = 0;
    Dialog->OnClose = [&](bool) { ++closes; };
    TKeyboardData enter{vkReturn, 0, kdKeyDown, false};
    Dialog->BubbleKey(enter);
    EXPECT_EQ(closes, 0);
    TKeyboardData escape{vkEscape, 0, kdKeyDown, false};
    Dialog->BubbleKey(escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(ThemeDialogCase, AnExistingThemeIsOverwrittenOnlyWhenTheUserAgrees)
{
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree);
        Open(u"G|T");
        ASSERT_EQ(Dialog->Editor->StyleRowCount(), 1) << "the existing theme is loaded";
        std::vector<std::string> asked;
        Dialog->ConfirmOverwrite = [&](const UnicodeString& name) {
            asked.push_back(S8(name));
            return agree;
        };
        // Starts as the opposite of the expected answer, so the check also fails if OnClose is
        // never called.
        bool result = !agree;
        Dialog->OnClose = [&](bool ok) { result = ok; };
        // Finish(1) takes the Ok path. The answer to the question is what reaches OnClose: a
        // refusal closes with false.
        Dialog->Finish(1);
        EXPECT_EQ(asked, std::vector<std::string>{"T"}) << "unchanged names ask too";
        EXPECT_EQ(result, agree);
        Free(Services);
        // Reset so that TearDown does not free these services again after the last pass.
        Services = nullptr;
    }
}

TEST_F(ThemeDialogCase, SavingWritesTheDocumentAndRefreshesStyleCopies)
{
    // The section has no theme of this name, so the added row becomes Item1 of a new theme beside
    // T.
    Open(u"G|New");
    Dialog->Editor->AddStyleRow(U(Guid(2)) + u",Min|2");
    ASSERT_TRUE(Dialog->SaveThemeToSection(Section));
    EXPECT_EQ(S8(TIniList::ReadString(Section, u"minorversion", {})), "34");
    TIniObject* g = Section->FindObjectOfType(u"G", u"grouptheme");
    ASSERT_NE(g, nullptr);
    TIniObject* t = g->FindObjectOfType(u"New", u"theme");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(S8(TIniList::ReadString(t, u"Item1", {})), Guid(2) + ",Min|2");
    EXPECT_NE(g->FindObjectOfType(u"T", u"theme"), nullptr) << "the other theme stays";

    // Copies go to Themes, then group, theme and GUID, below the store's root.
    const fs::path copy = Folder.Root() / "Themes" / "G" / "New" / Guid(2);
    EXPECT_EQ(ReadBytes(copy / "p1.jpg"), "picture") << "the style's files are copied";
    EXPECT_TRUE(fs::exists(copy / "style.xml"));
    // One file changes in the source and one extra file appears in the copy. The next save must
    // bring the first over and remove the second, so adding new files to the old folder would not
    // do.
    WriteBytes(Folder.Store() / Guid(2) / "p1.jpg", "changed");
    WriteBytes(copy / "stale.txt", "x");
    ASSERT_TRUE(Dialog->SaveThemeToSection(Section));
    EXPECT_EQ(ReadBytes(copy / "p1.jpg"), "changed") << "a copy is refreshed while the style lives";
    EXPECT_FALSE(fs::exists(copy / "stale.txt"));
    // With its source gone, the copy may be the only one left. Clearing it before a refresh would
    // lose the style.
    fs::remove_all(Folder.Store() / Guid(2));
    WriteBytes(copy / "own.txt", "kept");
    ASSERT_TRUE(Dialog->SaveThemeToSection(Section));
    EXPECT_EQ(ReadBytes(copy / "own.txt"), "kept") << "the copy of a gone style stays";
}

TEST_F(ThemeDialogCase, ThePreviewIs270By200WithoutSettings)
{
    Open(u"");
    EXPECT_EQ(Dialog->PreviewWidth, 270);
    EXPECT_EQ(Dialog->PreviewHeight, 200);
    EXPECT_EQ(Dialog->Editor->PreviewPanel->Height(), 200);
    auto settings = New<TIniSection>();
    TIniList::WriteString(settings.Get(), u"PreviewWidth", u"300");
    TIniList::WriteString(settings.Get(), u"PreviewHeight", u"150");
    // Settings that arrive after loading resize the open pane at once: 200 becomes 150.
    Dialog->SetDialogSettings(settings.Get());
    EXPECT_EQ(Dialog->PreviewWidth, 300);
    EXPECT_EQ(Dialog->Editor->PreviewPanel->Height(), 150);
}

// The built preview plays in the editor's pane: the dialog makes its player with the first
// preview, as large as the pane, and opens the show there at the selected row's start.
TEST_F(ThemeDialogCase, ThePreviewPlaysInTheEditorsPane)
{
    Open(u"G|T");
    EXPECT_EQ(Dialog->PreviewViewer, nullptr);
    TRef<TShowModel> show = ShowModelOf(New<TIniFile>().Get());
    TIniFile* opened = nullptr;
    // ShowPreview drops an answer whose id is not the current request, so the id is set by hand in
    // place of a real request.
    Dialog->Editor->PreviewRequest = u"r1";
    Dialog->Editor->ShowPreview(show.Get(), U(Guid(1)) + u"|0", u"r1");
    ASSERT_NE(Dialog->PreviewViewer, nullptr);
    TFramePanel* pane = Dialog->Editor->PreviewPanel;
    // The player follows the pane but has a lower limit: a pane 100 wide would get a player 120
    // wide.
    EXPECT_EQ(Dialog->PreviewViewer->Width(), std::max(120, pane->Width()));
    EXPECT_EQ(Dialog->PreviewViewer->Height(), std::max(90, pane->Height()));
    TFrameShowViewer* viewer = Dialog->PreviewViewer->GetViewer();
    // The viewer exists only after the first preview, so this hook can record nothing but the
    // second opening.
    viewer->OnBeforeOpen = [&](TRefObject*, TIniFile* ini) { opened = ini; };
    Dialog->Editor->PreviewRequest = u"r2";
    Dialog->Editor->ShowPreview(show.Get(), U(Guid(1)) + u"|0", u"r2");
    EXPECT_NE(opened, nullptr) << "the second preview opens in the same player";
    EXPECT_FALSE(viewer->Paused);
}

// Where each style of a built theme begins: "ThemeTimes" counts the slides before the style's
// first one, the times the preview plays by give each slide's end (not the document's "Times").
TEST(ThemePreviewEntries, EachStyleBeginsWhereTheSlidesBeforeItEnd)
{
    const std::string a = Guid(1), b = Guid(2), c = Guid(3), d = Guid(4);
    auto doc = New<TIniFile>();
    doc->WriteString(u"Times", u"opt_slidescount", u"5");
    // None of these values occurs in the times passed below, so reading the wrong source shows up
    // in the first check.
    const char* written[] = {"100", "200", "300", "400", "500"};  // not what the preview plays
    for (int n = 1; n <= 5; ++n)
        doc->WriteString(u"Times", U("opt_synchpos" + std::to_string(n)), U(written[n - 1]));
    for (const auto& [key, before] : {std::pair(a, "0"), std::pair(b, "1"),
                                      std::pair(std::string("undo"), "3"), std::pair(c, "3"),
                                      std::pair(d, "5")})
        doc->WriteString(u"ThemeTimes", U(key), U(before));
    // A style starts at the end of the last slide before it: one slide before gives 1500, three
    // give 6000. None gives 0, and five lie past the four known ends, which also gives 0.
    const TShowTimes times{{1500, 4000, 6000, 9000}};  // slides 1-4
    EXPECT_EQ(S8(ThemePreviewEntries(doc.Get(), times)),
              a + "|0," + b + "|1500," + c + "|6000," + d + "|0")
        << "the first style at the start (not where its first slide ends), a key that is no "
           "style left out, a slide past the times at 0";
    // The document has five ends, so the style with five slides before it now finds its start at
    // 500.
    EXPECT_EQ(S8(ThemePreviewEntries(doc.Get(), ShowModelOf(doc.Get())->Times)),
              a + "|0," + b + "|100," + c + "|300," + d + "|500")
        << "the document's own times once read";
    // Without a document the list is empty, and the editor drops a preview with an empty list.
    EXPECT_EQ(S8(ThemePreviewEntries(nullptr, times)), "");
}

TEST(PreviewSamplePicture, EveryNonZeroNumberShowsASamplePicture)
{
    struct Case { int32_t K; bool Picture; const char* Why; };
    // The low byte decides: 256 leaves 0 and shows nothing, 257 leaves 1, and -1 leaves 255.
    constexpr Case kCases[] = {
        {0, false, "none"}, {1, true, "the first"}, {2, true, "the second"},
        {9, true, "beyond the compiled-in ones: in turn"}, {256, false, "a multiple of 256"},
        {257, true, "only the low byte counts"}, {-1, true, "negative: its low byte"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TRef<TImage> picture = PreviewSamplePicture(c.K);
        EXPECT_EQ(bool(picture), c.Picture);
    }
}

}  // namespace
}  // namespace kov::test
