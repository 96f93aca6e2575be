// The Styles page's search without a window: the picture counts offered as filters and their
// captions, matching a style by name, category or author, and the filter hiding the category
// tabs and style entries of every open store, its state kept in the settings.
#include "KovLangTexts.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePageSearch.h"
#include "StylePageStyleList.h"
#include "StylePageTestSupport.h"
#include "qxCommFrameControls.h"
#include "qxFrameList.h"
#include "qxFrameOptionsUtils.h"
#include "qxKOVStyleStorage.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

struct TIndexStyle {
    int N;
    const char* Name;
    const char* Category;
    int Count;
    const char* Author;
};

// A store of index entries and placeholder style files (searching reads nothing else).
struct TIndexStore {
    // Each style gets its folder first, since the two files are written into it, and the index is
    // written last with all entries. A store must be opened on IndexPath only after this
    // constructor has finished.
    explicit TIndexStore(const std::vector<TIndexStyle>& styles)
    {
        std::string index;
        for (const TIndexStyle& s : styles) {
            test::fs::create_directories(Folder.Store() / test::Guid(s.N));
            test::WriteBytes(Folder.Store() / test::Guid(s.N) / "style.xml", "<template/>");
            test::WriteBytes(Folder.Store() / test::Guid(s.N) / "source.kov", "");
            index += "[" + test::Guid(s.N) + "]\r\nfilename=" +
                     (Folder.Store() / test::Guid(s.N) / "style.xml").string() + "\r\nname=" +
                     s.Name + "\r\nGUID=" + test::Guid(s.N) + "\r\nsubtype=" + s.Category +
                     "\r\nauthor=" + s.Author + "\r\naspect=4:3\r\ncount=" +
                     std::to_string(s.Count) + "\r\nfixed=0\r\n";
        }
        test::WriteBytes(Folder.Store() / "styles.ini", index);
    }
    test::TStoreFolder Folder;
};

// The counts of all stores are merged, the repeated 3 appears once, and the order is by number,
// which puts 12 after 3 where text order would put it before. Null stores are skipped, and with no
// store left the result is empty.
TEST(StylePageSearch, PictureCountsAreDistinctAndAscending)
{
    TIndexStore a({{1, "A", "C", 3, "x"}, {2, "B", "C", 1, "x"}, {3, "C", "C", 3, "x"}});
    TIndexStore b({{4, "D", "C", 0, "x"}, {5, "E", "C", 12, "x"}});
    auto sa = New<TKOVStyleStorage>(a.Folder.IndexPath());
    auto sb = New<TKOVStyleStorage>(b.Folder.IndexPath());
    EXPECT_EQ(GetPictureCountValues({sa.Get(), sb.Get()}), u"0,1,3,12");
    EXPECT_EQ(GetPictureCountValues({nullptr, sb.Get()}), u"0,12");
    EXPECT_EQ(GetPictureCountValues({nullptr}), u"");
}

TEST(StylePageSearch, PictureCountCaptionsThroughTheLanguageTexts)
{
    std::string data = KOV_SHIPPED_ENGLISH;
    // Cuts the file name off the path at its last slash, because LoadLanguageFiles is given the
    // folder and the language separately.
    data.resize(data.rfind('/'));
    LoadLanguageFiles(UTF8ToUnicode(data), u"English");
    const struct {
        const char16_t* Value;
        const char16_t* Caption;
    } cases[] = {
        {u"All", u"All"},      {u"0", u"0 pictures"}, {u"1", u"1 picture"},
        {u"7", u"7 pictures"}, {u"x", u"0 pictures"},  // not a number counts as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureCountCaption(c.Value), c.Caption) << test::S8(c.Value);
    // The loaded texts are not tied to an object of this test, so they are released here to keep
    // them out of the tests that follow.
    FreeLanguageFiles();
}

// The fields chosen by the mask are searched one at a time, so a query cannot match across the end
// of one and the start of the next. The query must be folded beforehand with the same rule that is
// passed for the style's texts.
TEST(StylePageSearch, AStyleMatchesInTheFieldsOfTheMask)
{
    TStyleInfo info;
    info.Name = u"Seaside";
    info.Subtype = u"Sea";
    info.Author = u"Mira";
    const struct {
        const char16_t* Query;
        uint8_t Mask;
        bool Match;
        const char* Why;
    } cases[] = {
        {u"sid", sfName, true, "inside the name, any case"},
        {u"SEA", sfCategory, true, "the category alone"},
        {u"mira", sfName | sfCategory, false, "the author is not asked"},
        {u"mira", sfAuthor, true, "the author asked"},
        {u"side,sea", sfName | sfCategory, false, "a query never spans two fields"},
        {u"seasidesea", sfAllFields, false, "nor their joined texts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(StyleTextMatches(info, FoldStyleQuery(c.Query, TSearchFoldRule::None), c.Mask,
                                   TSearchFoldRule::None),
                  c.Match);
    }
    // Accent folding applies to both sides.
    info.Name = u"Müller";
    EXPECT_TRUE(StyleTextMatches(info, FoldStyleQuery(u"muller", TSearchFoldRule::German), sfName,
                                 TSearchFoldRule::German));
}

// The page over a user store and a pack, with settings of its own.
struct TSearchPage {
    TSearchPage()
        : User({{1, "Seaside", "Beach", 1, "x"},
                {2, "Mountain", "Sea", 3, "x"},
                {3, "Forest", "Woods", 2, "x"}}),
          Pack({{4, "Harbour", "Travel", 3, "x"}})
    {
        Store->Ini = Ini.Get();
        // The settings pointer is set before the page is built, since a page takes up its kept
        // search while it is being created.
        SearchSettingsStore = Store.Get();
        Host = CreateFramePanel(Tree.Root->CreateChildFrame(), u"host");
        Host->SetBoundsRect({0, 0, 400, 300});
        Page = New<TFrameStyleHelper>(Host, UnicodeString(), User.Folder.IndexPath(), u"", u"");
        Page->ShowPreviews = false;
        PackStore = New<TKOVStyleStorage>(Pack.Folder.IndexPath());
        Page->AddStore(PackStore.Get());
    }
    ~TSearchPage()
    {
        // The page goes first, while the settings pointer is still set and its store alive;
        // clearing the pointer then keeps later tests from reaching a destroyed store.
        Page.Reset();
        SearchSettingsStore = nullptr;
    }
    // Lists the visible tabs in their order, each followed by a space, so one string comparison
    // checks both which are shown and how they are sorted.
    std::string Tabs() const
    {
        std::string s;
        TFrameTabList* tabs = Page->CategoryPanel->TabList;
        for (int32_t i = 0; i < tabs->GetCount(); ++i)
            if (tabs->GetTab(i)->GetVisible())
                s += test::S8(tabs->GetTab(i)->GetName()) + " ";
        return s;
    }
    std::string Entries() const
    {
        std::string s;
        TFrameList* list = Page->StylePanel->GetList();
        // Unnamed, hidden and unselectable entries are left out. A name is a GUID in braces, and
        // the eight characters after the opening brace stand for it, the same form that Id builds.
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (TFrameListItem* item = list->GetItem(i);
                !item->GetName().empty() && item->GetVisible() && item->GetSelectable())
                s += test::S8(item->GetName()).substr(1, 8) + " ";
        return s;
    }
    static std::string Id(int n) { return test::Guid(n).substr(1, 8) + " "; }

    TRef<TIniFile> Ini = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    TIndexStore User, Pack;
    test::TFixedTree Tree;
    TFramePanel* Host = nullptr;
    TRef<TKOVStyleStorage> PackStore;
    TRef<TFrameStyleHelper> Page;
};

TEST(StylePageSearch, TheFilterHidesTabsAndEntriesOfEveryStore)
{
    TSearchPage p;
    ASSERT_TRUE(p.Page->SearchHelper);
    EXPECT_EQ(p.Page->SearchHelper->FilterStrings,
              (std::vector<UnicodeString>{u"1", u"2", u"3"}))
        << "the built-in and user stores' counts, not the pack's";
    ASSERT_EQ(p.Tabs(), "Beach Sea Woods Travel ");
    // A category that the next filter hides is selected first, which forces the page to choose
    // another one.
    ASSERT_TRUE(p.Page->CategoryPanel->SelectCategory(u"Woods", p.Page->UserStore.Get()));

    p.Page->ApplyStyleFilter(u"sea", sfName, {});
    EXPECT_EQ(p.Tabs(), "Beach ") << "Seaside by its name, not the Sea category";
    EXPECT_EQ(test::S8(p.Page->CategoryPanel->GetSelectedCategory()), "Beach")
        << "the active category had no match: the first shown one";
    EXPECT_EQ(p.Entries(), p.Id(1));
    EXPECT_EQ(test::S8(p.Page->GetSelectedStyleId()), test::Guid(1)) << "its first entry chosen";

    // With the category field added, Mountain matches through its category Sea although its name
    // does not contain the query.
    p.Page->ApplyStyleFilter(u"sea", sfName | sfCategory, {});
    EXPECT_EQ(p.Tabs(), "Beach Sea ");

    // An empty query still filters by picture count: Seaside has 1, Mountain 3, and Harbour 3 in
    // the pack, so the pack is filtered too although its counts were not offered. Forest with 2
    // drops out.
    p.Page->ApplyStyleFilter(u"", sfName, {u"1", u"3"});
    EXPECT_EQ(p.Tabs(), "Beach Sea Travel ") << "counts 1 and 3: no Woods";
    // Selecting a category fills the entry list anew, so the filter has to be applied on this path
    // as well, not only when it changes.
    ASSERT_TRUE(p.Page->CategoryPanel->SelectCategory(u"Sea", p.Page->UserStore.Get()));
    EXPECT_EQ(p.Entries(), p.Id(2)) << "a refill filters again";

    // Unusable counts are not the same as none: this list hides every tab, while the empty list
    // below sets no limit.
    p.Page->ApplyStyleFilter(u"", sfName, {u"999", u"-1"});
    EXPECT_EQ(p.Tabs(), "") << "counts outside 0..255 choose nothing";

    p.Page->ApplyStyleFilter(u"", sfName, {});
    EXPECT_EQ(p.Tabs(), "Beach Sea Woods Travel ") << "nothing to search: all shown";
}

// The kept text begins with 1 while a search is active and with 0 once it has been emptied,
// followed by the query. The second page reads the same settings because p, which owns them, is
// still alive.
TEST(StylePageSearch, TheStateIsKeptAndAnEmptiedSearchStartsEmpty)
{
    UnicodeString kept;
    {
        TSearchPage p;
        p.Page->SearchHelper->SetText(u"fore");  // as typed
        EXPECT_EQ(p.Tabs(), "Woods ");
        kept = p.Ini->ReadString(u"StyleSelect", u"StyleSearchData", u"");
        EXPECT_EQ(kept, p.Page->SearchHelper->GetSearchData());
        EXPECT_EQ(kept.substr(0, 7), u"1,fore,");
        // The next page starts with the kept search applied.
        TFramePanel* second = CreateFramePanel(p.Tree.Root->CreateChildFrame(), u"second");
        second->SetBoundsRect({0, 0, 400, 300});
        auto again =
            New<TFrameStyleHelper>(second, UnicodeString(), p.User.Folder.IndexPath(), u"", u"");
        again->ShowPreviews = false;
        EXPECT_EQ(again->SearchHelper->GetText(), u"fore");
        EXPECT_TRUE(again->IsStyleFilterActive());
        EXPECT_EQ(test::S8(again->CategoryPanel->GetSelectedCategory()), "Woods");
        // The search is emptied and the page destroyed before the settings are read, so the check
        // covers what a closed page leaves behind for the next one.
        again->SearchHelper->SetText(u"");
        again.Reset();
        EXPECT_EQ(p.Ini->ReadString(u"StyleSelect", u"StyleSearchData", u"").substr(0, 3),
                  u"0,,");
    }
}

}  // namespace
}  // namespace kov
