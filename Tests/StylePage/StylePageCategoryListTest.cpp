// The category list of the Styles page on a windowless tree: the tabs of three stores, the
// program's categories through their "harbel-" texts, the active category kept across
// rebuilds, Ctrl+Tab wrapping and the menu.
#include "StylePageCategoryList.h"
#include "StylePageItems.h"
#include "StylePageTestSupport.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameCaption.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxTabOptionsList.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// A store holding one style in each of the categories.
TRef<TKOVStyleStorage> StoreOf(test::TStoreFolder& folder, std::vector<std::string> categories,
                               int firstGuid)
{
    // Each style gets the next GUID number, and its index entry is made right after its files are
    // written. The callers start at 1, 10 and 20, so no two stores share a GUID.
    std::string index;
    for (const std::string& c : categories) {
        test::TStyleSpec spec;
        spec.GuidText = test::Guid(firstGuid++);
        spec.Name = "style " + c;
        spec.Subtype = c;
        test::WriteStyle(folder.Store(), spec);
        index += test::IndexEntry(spec, folder.Store());
    }
    test::WriteBytes(folder.Store() / "styles.ini", index);
    // The storage is created after the index is on disk, so it opens a complete store.
    return New<TKOVStyleStorage>(folder.IndexPath());
}

// Member order matters here. The texts come first, so they exist before the constructor body
// creates the stores. Destruction runs backwards, so the tree with the panel goes before the store
// references, and those go before their folders.
struct TCategoryTree {
    // The program's "Album" has a text of its own; the user's "Album" has none.
    test::TLanguageTexts Texts{"[StyleCategory]\nharbel-Album=Zoo\n"};
    TCategoryTree()
    {
        // "Basic" and "basic" differ in case alone, so this store of three styles should give two
        // tabs.
        BuiltIn = StoreOf(BuiltInFolder, {"Basic", "Album", "basic"}, 1);
        User = StoreOf(UserFolder, {"Mine", "Album"}, 10);
        Pack = StoreOf(PackFolder, {"Pack"}, 20);
    }
    std::string Tabs()
    {
        // Builds one string from the captions in tab order, each followed by a space and the
        // active one by "* ". One comparison thus checks order, captions and selection together.
        std::string s;
        for (int32_t i = 0; i < Panel->TabList->GetCount(); ++i) {
            TFrameTab* tab = Panel->TabList->GetTab(i);
            s += test::S8(tab->Caption ? tab->Caption->GetText() : UnicodeString());
            s += tab == Panel->TabList->GetActiveTab() ? "* " : " ";
        }
        return s;
    }
    void Make(std::vector<TKOVStyleStorage*> stores)
    {
        Panel = CreateStyleCategoryPanel(Tree.Root.Get(), u"categories", stores);
        Panel->SetBoundsRect({0, 0, 150, 280});
        // The handler is attached after the panel is created, so reports made while it is first
        // filled are not counted.
        Panel->OnChange = [this](TFrameKOVStyleCategoryPanel*) { ++Changes; };
    }
    test::TStoreFolder BuiltInFolder, UserFolder, PackFolder;
    TRef<TKOVStyleStorage> BuiltIn, User, Pack;
    test::TFixedTree Tree;
    TFrameKOVStyleCategoryPanel* Panel = nullptr;
    int Changes = 0;
};

TEST(StylePageCategoryList, TabsOfEveryStoreKeepTheActiveCategory)
{
    TCategoryTree t;
    t.Make({t.BuiltIn.Get(), t.User.Get()});
    // The first store gives Basic and Album, the latter shown as "Zoo". The second gives Album and
    // Mine, so its raw "Album" follows "Zoo" instead of being sorted in before it.
    EXPECT_EQ(t.Tabs(), "Basic* Zoo Album Mine ")
        << "one tab per category in any case, the program's through its texts, sorted per store";
    EXPECT_EQ(t.Panel->AddCategoryStore(t.User.Get()), -1) << "a store is listed once";

    // Both stores have an "Album", so the store argument decides which tab is meant. The
    // lower-case name still matches.
    ASSERT_TRUE(t.Panel->SelectCategory(u"album", t.User.Get()));
    EXPECT_EQ(t.Panel->GetSelectedCategory(), u"Album");
    EXPECT_EQ(t.Panel->GetSelectedCategoryStore(), t.User.Get());
    t.Changes = 0;
    // The result is the position of the added store: two were listed, so the new one is number 2.
    EXPECT_EQ(t.Panel->AddCategoryStore(t.Pack.Get()), 2);
    EXPECT_EQ(t.Tabs(), "Basic Zoo Album* Mine Pack ") << "the user's Album stays active";
    EXPECT_EQ(t.Changes, 1) << "a rebuild reports once";
    EXPECT_FALSE(t.Panel->SelectCategory(u"Mine", t.Pack.Get())) << "another store's";

    // The active category gone from its store: the first tab.
    t.Panel->Stores = {t.Pack.Get(), t.BuiltIn.Get()};
    t.Panel->RebuildCategories();
    EXPECT_EQ(t.Tabs(), "Pack* Album Basic ") << "only the first store is the program's";
}

TEST(StylePageCategoryList, NoStoresLeaveNoTabActive)
{
    TCategoryTree t;
    t.Make({});
    EXPECT_EQ(t.Tabs(), "");
    EXPECT_EQ(t.Panel->GetSelectedCategory(), u"");
    EXPECT_EQ(t.Panel->GetSelectedCategoryStore(), nullptr);
}

TEST(StylePageCategoryList, CtrlTabWrapsAndTheMenuKeyAsksForTheMenu)
{
    TCategoryTree t;
    t.Make({t.BuiltIn.Get(), t.Pack.Get()});
    int menus = 0;
    t.Panel->OnMenu = [&](TFrameKOVStyleCategoryPanel*, TMouseEx* m) {
        EXPECT_EQ(m, nullptr);
        ++menus;
    };
    const struct {
        uint16_t Key;
        TShiftState Shift;
        const char* Tabs;
    } steps[] = {
        {vkTab, ssCtrl, "Basic Zoo* Pack "},
        {vkTab, ssCtrl, "Basic Zoo Pack* "},
        {vkTab, ssCtrl, "Basic* Zoo Pack "},  // wraps to the first
        {vkTab, ssCtrl | ssShift, "Basic Zoo Pack* "},  // and back to the last
        {vkTab, 0, "Basic Zoo Pack* "},  // a plain Tab is no tab change
    };
    // The steps build on each other: every key starts from the tab the step before left active,
    // beginning with "Basic".
    for (const auto& s : steps) {
        TKeyboardData key;
        key.Key = s.Key;
        key.Shift = s.Shift;
        t.Panel->BubbleKey(key);
        EXPECT_EQ(t.Tabs(), s.Tabs);
    }
    TKeyboardData apps;
    apps.Key = vkApps;
    t.Panel->BubbleKey(apps);
    EXPECT_TRUE(apps.Handled);
    TMouseEx mouse;
    mouse.Kind = fkUp;
    mouse.Button = fbRight;
    t.Panel->TabList->GetTab(0)->FireEvent(fcMouseEvent, &mouse);
    // One call came from the menu key and one from releasing the right button over a tab. The
    // handler expects a null mouse in both.
    EXPECT_EQ(menus, 2);
}

}  // namespace
}  // namespace kov
