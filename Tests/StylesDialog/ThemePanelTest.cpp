// The Themes page's panel on a windowless tree: the program's categories first, choosing a theme
// by key, refills keeping the choice, quick category switches filling the list once, the search
// over name, author and category, the filter by least picture count and the stored search state
// on close.
#include "ThemeEditorTestSupport.h"
#include "KovTest.h"
#include "IniTestDoc.h"
#include "ThemePanel.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameTabPanel.h"
#include "qxListItemSearchHelper.h"
#include "qxStyleThemes.h"
#include "qxTabOptionsList.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// The themes are added to the manager in SetUp, but the panel sees them only when a test calls
// Fill. Timed work runs on the manual clock, so nothing delayed happens until Pump moves it.
class ThemePanelCase : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings store is in place before the panel is created, because a panel takes its
        // stored search state from there.
        Store->Ini = Settings.Get();
        SearchSettingsStore = Store.Get();
        // Least picture counts: Z1 3 (the program's), A1 3, A2 1, B1 4, B2 2.
        Manager->CurrentFolder = u"/program/";
        // A theme's least picture count is the sum over its entries: {1, 2} makes 3 for Z1, {2, 2}
        // makes 4 for B1.
        Add(u"Zeta", u"Z1", {1, 2});
        Manager->CurrentFolder = u"/user/";
        Add(u"Alpha", u"A1", {3}, u"Ann");
        Add(u"Alpha", u"A2", {1});
        Add(u"Beta", u"B1", {2, 2});
        Add(u"Beta", u"B2", {1, 1});
        Panel = CreateThemePanel(Tree.Root.Get(), u"themes");
        Panel->SetBoundsRect({0, 0, 400, 300});
    }
    void TearDown() override
    {
        BeginFrameUpdate();
        // Freeing the panel writes its search state, so the global store pointer is cleared only
        // after this.
        Tree.Root->FreeChildren();
        EndFrameUpdate();
        SearchSettingsStore = nullptr;
    }
    void Add(const char16_t* group, const char16_t* name, const std::vector<int>& mins,
             const char16_t* author = u"")
    {
        // Entries are numbered from 1 and carry their minimum after the GUID: mins {2, 2} gives
        // Item1 as Guid(1) with ",Min|2" and Item2 as Guid(2) with the same.
        auto object = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, name, u"theme"));
        TIniList::WriteString(object.Get(), u"Count", IntToStr(int32_t(mins.size())));
        TIniList::WriteString(object.Get(), u"Author", author);
        for (size_t i = 0; i < mins.size(); ++i)
            TIniList::WriteString(object.Get(), u"Item" + IntToStr(int32_t(i + 1)),
                                  U(Guid(int(i + 1))) + u",Min|" + IntToStr(mins[i]));
        // A failed ASSERT here leaves only Add, not the test that called it.
        ASSERT_TRUE(Manager->AddTheme(group, name, object.Get()));
    }
    // The folder must equal the CurrentFolder Z1 was added under; that is what marks Zeta as the
    // program's category.
    void Fill() { Panel->SetThemeManager(Manager.Get(), u"/program/"); }
    // Visible category tabs by name, in order.
    std::vector<UnicodeString> Tabs()
    {
        std::vector<UnicodeString> names;
        // A category without matches keeps its tab in the control but hidden, so visibility has to
        // be checked, not just presence.
        for (int32_t i = 0; i < Panel->Categories->GetCount(); ++i)
            if (TFrameTab* tab = Panel->Categories->GetTab(i); tab && tab->GetVisible())
                names.push_back(tab->GetName());
        return names;
    }
    // The keys of the visible themes of the list, in order.
    std::vector<UnicodeString> Shown()
    {
        std::vector<UnicodeString> keys;
        TFrameList* list = Panel->ThemeList->List;
        // The cast passes over entries that are no themes, and the visibility check leaves out
        // those the filter or search has hidden.
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (auto* item = dynamic_cast<TFrameThemeItem*>(list->GetItem(i));
                item && item->GetVisible())
                keys.push_back(item->GetName());
        return keys;
    }
    void Activate(const char16_t* group)
    {
        // Switches through the tab control rather than SelectTheme, so the list follows with the
        // delay that the switching test measures.
        for (int32_t i = 0; i < Panel->Categories->GetCount(); ++i)
            if (TFrameTab* tab = Panel->Categories->GetTab(i); tab->GetName() == group)
                Panel->Categories->SetActiveControl(tab);
    }
    void Pump(int ms)
    {
        // The clock moves one millisecond at a time with updates handled after each, so a timer
        // runs at the millisecond it falls due. One big step could not tell 200 ms from 201.
        for (int t = 0; t < ms; ++t) {
            Clock.Advance(1);
            Tree.Device->ProcessUpdates();
        }
    }

    TFixedTree Tree;
    TManualClock Clock;
    TRef<TIniFile> Settings = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    TRef<TStyleThemeManager> Manager = New<TStyleThemeManager>(34);
    // Belongs to the tree: freeing the root's children destroys it, and the pointer must then be
    // assigned anew before it is used again.
    TFrameThemePanel* Panel = nullptr;
};

TEST_F(ThemePanelCase, ProgramCategoriesComeFirstAndAKeyChoosesItsTheme)
{
    Fill();
    // Alpha sorts before Zeta and still comes after it, so the order follows the program's folder
    // and not the name alone.
    EXPECT_EQ(Tabs(), (std::vector<UnicodeString>{u"Zeta", u"Alpha", u"Beta"}));
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Zeta|Z1") << "the first theme is chosen";
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Zeta|Z1"}));

    EXPECT_TRUE(Panel->SelectTheme(u"beta|b2")) << "keys in any case";
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Beta|B2");
    EXPECT_EQ(Panel->GetActiveCategory(), u"Beta");
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Beta|B1", u"Beta|B2"}));

    // The call returns false, yet the panel moves: it opens the key's category and falls back to
    // the first theme there.
    EXPECT_FALSE(Panel->SelectTheme(u"Alpha|gone")) << "an unknown theme";
    EXPECT_EQ(Panel->GetActiveCategory(), u"Alpha") << "its category is shown";
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Alpha|A1");

    // A refill keeps the choice while its key lasts, else the category's first theme.
    ASSERT_TRUE(Panel->SelectTheme(u"Beta|B2"));
    Fill();
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Beta|B2");
    // Renaming B2 makes the remembered key vanish, so the next refill has to fall back to B1.
    ASSERT_TRUE(Manager->RenameTheme(Manager->FindTheme(u"Beta|B2"), u"Beta", u"B9"));
    Fill();
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Beta|B1");
    EXPECT_EQ(TFrameThemeItem::StyleCountText(2), u"?2 styles");
}

TEST_F(ThemePanelCase, QuickCategorySwitchesFillTheListOnce)
{
    Fill();
    // Taken after the first fill, so the checks below count only the fills caused by the switches.
    const int32_t fills = Panel->ListFills;
    Activate(u"Alpha");
    Pump(100);
    Activate(u"Beta");
    Pump(100);
    Activate(u"Alpha");
    // 400 ms have now passed since the first switch. Had each switch not restarted the wait, the
    // list would have been filled during this stretch.
    Pump(200);
    EXPECT_EQ(Panel->ListFills, fills) << "200 ms after the last switch";
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Zeta|Z1"})) << "the old list stays";
    Pump(2);
    EXPECT_EQ(Panel->ListFills, fills + 1) << "201 ms after it";
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Alpha|A1", u"Alpha|A2"}));
    // A longer wait shows that the timer does not fire again.
    Pump(500);
    EXPECT_EQ(Panel->ListFills, fills + 1);
}

TEST_F(ThemePanelCase, TheFilterShowsThemesByTheirLeastPictureCount)
{
    Fill();
    // Five themes give four values, since Z1 and A1 both need 3 pictures.
    EXPECT_EQ(Panel->FilterValues(), (std::vector<UnicodeString>{u"1", u"2", u"3", u"4"}));
    ASSERT_TRUE(Panel->SelectTheme(u"Beta|B1"));
    // The filter matches the count exactly: B1 needs 4 and B2 needs 2, so Beta has nothing to show
    // and its tab goes, although B1 was the chosen theme.
    Panel->ApplySearch(u"", 0, {u"3"});
    EXPECT_EQ(Tabs(), (std::vector<UnicodeString>{u"Zeta", u"Alpha"}));
    EXPECT_EQ(Panel->GetActiveCategory(), u"Zeta") << "the hidden category's place goes";
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Zeta|Z1");
    ASSERT_TRUE(Panel->SelectTheme(u"Alpha|A1"));
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Alpha|A1"})) << "A2 needs one picture";

    // An empty list of values means no filter. The choice made under the filter stays, so the list
    // still shows Alpha.
    Panel->ApplySearch(u"", 0, {});
    EXPECT_EQ(Tabs(), (std::vector<UnicodeString>{u"Zeta", u"Alpha", u"Beta"}));
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"Alpha|A1", u"Alpha|A2"}));
}

TEST_F(ThemePanelCase, TheSearchLooksInTheChosenFields)
{
    // "ANN" finds A1's author in any case, while the same word among names finds nothing and
    // leaves no tab and no choice. "bet" shows that part of a word is enough, and "2" finds both
    // A2 and B2, of which the first is chosen.
    struct {
        const char16_t* Text;
        uint8_t Fields;
        std::vector<UnicodeString> Tabs;
        const char16_t* Selected;
    } cases[] = {
        {u"ANN", sfAuthor, {u"Alpha"}, u"Alpha|A1"},
        {u"ann", sfName, {}, u""},
        {u"bet", sfCategory, {u"Beta"}, u"Beta|B1"},
        {u"2", sfName | sfAuthor, {u"Alpha", u"Beta"}, u"Alpha|A2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S8(c.Text));
        Fill();
        // Each case starts from Z1, which none of the searches matches, so the selection
        // afterwards is the search's own doing.
        ASSERT_TRUE(Panel->SelectTheme(u"Zeta|Z1"));
        Panel->ApplySearch(c.Text, c.Fields, {});
        EXPECT_EQ(Tabs(), c.Tabs);
        EXPECT_EQ(Panel->GetSelectedThemeKey(), c.Selected);
        // Clears the search so that Zeta is visible again when the next case selects it.
        Panel->ApplySearch(u"", 0, {});
    }
}

TEST_F(ThemePanelCase, ClosingWithAnEmptyBoxKeepsTheStoredTextButReportsNoSearch)
{
    Fill();
    Panel->Search->SetText(u"a2");
    // The stored text begins with whether a search is on and then the searched words; only these
    // first five characters are compared.
    EXPECT_EQ(S8(Store->ReadString(u":StyleSelect:ThemeSearchData:")).substr(0, 5), "1,a2,");
    EXPECT_EQ(Panel->GetSelectedThemeKey(), u"Alpha|A2");
    EXPECT_EQ(Tabs(), (std::vector<UnicodeString>{u"Alpha"}));
    Panel->Search->SetText(u"");
    // A stored search with text, and an empty box at close.
    Store->WriteString(u":StyleSelect:ThemeSearchData:", u"1,zeta,100,");
    BeginFrameUpdate();
    // Freeing the panel is what closing means here. Only the leading 1 turns to 0; the words
    // "zeta" and the rest stay as stored.
    Tree.Root->FreeChildren();
    EndFrameUpdate();
    EXPECT_EQ(Store->ReadString(u":StyleSelect:ThemeSearchData:"), u"0,zeta,100,");

    // The next panel opens with the stored state, searching nothing.
    Panel = CreateThemePanel(Tree.Root.Get(), u"themes");
    Fill();
    EXPECT_EQ(Panel->Search->GetText(), u"");
    // The stored words alone must not bring back a search: the box is empty and all three
    // categories show.
    EXPECT_FALSE(Panel->IsSearchActive());
    EXPECT_EQ(Tabs().size(), 3u);
}

TEST_F(ThemePanelCase, HostileThemesDocumentsFillThePanelAndReachNoFolderOutsideTheStore)
{
    // Groups ".." and "a|b", a theme of 100,000 entries with a "First" of 10^9, entries that
    // name no style, and a theme needing 300 pictures.
    std::string text = "[Themes]\nminorversion=34\nobject ..:grouptheme\nobject up:theme\n"
                       "Count=100000\nFirst=1000000000\n";
    // Odd entries name a style and even ones a path, which gives 10,000 of each. Only the former
    // count, one picture apiece, hence the filter value 10000 further down.
    for (int i = 1; i <= 20000; ++i)
        text += "Item" + std::to_string(i) + "=" + (i % 2 ? Guid(1) : "../../x") + "\n";
    text += "end\nend\nobject a|b:grouptheme\nobject c|d:theme\nCount=2\nItem1=\n"
            "Item2=nothing,Min|300\nend\nend\n";
    auto list = New<TStyleThemeManager>(34);
    list->CurrentFolder = u"/user/";
    list->LoadThemesFromDocument(IniDocFromText(text).Get());
    // The property panel exists before the themes are handed over, so choosing each of them below
    // happens with it present.
    TStylePropList* props = Panel->GetPropertyPanel(Tree.Root.Get());
    ASSERT_TRUE(props);
    Panel->SetThemeManager(list.Get());
    for (int32_t i = 0; i < list->GetThemeCount(); ++i) {
        // The group "a|b" and the theme "c|d" make the key "a|b|c|d", where the separator also
        // occurs inside the names. Each key must still lead back to its own theme.
        const UnicodeString key = list->GetTheme(i)->GetKey();
        SCOPED_TRACE(S8(key));
        EXPECT_TRUE(Panel->SelectTheme(key));
        EXPECT_EQ(Panel->GetSelectedThemeKey(), key);
    }
    // Counts above 255 are filter values like any other (the long theme holds 10,000).
    EXPECT_EQ(Panel->FilterValues(), (std::vector<UnicodeString>{u"301", u"10000"}));
    // The empty Item1 counts as one picture and Item2 asks for 300, which together make 301.
    Panel->ApplySearch(u"", 0, {u"301"});
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"a|b|c|d"}));
    Panel->ApplySearch(u"", 0, {u"10000"});
    EXPECT_EQ(Shown(), (std::vector<UnicodeString>{u"..|up"}));
    // CurrentFolder was "/user/", so a folder of that name at the root would show that filling or
    // choosing had written something.
    EXPECT_FALSE(fs::exists(fs::path("/user")));
}

}  // namespace
}  // namespace kov::test
