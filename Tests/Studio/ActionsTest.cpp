// Actions, action sets and lists: captions, shortcuts and their buckets, popup menus built from
// lists (separators, list actions, clicks) and the consistency checks.
#include "KovTest.h"
#include "qxActions.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kov {
namespace {

// Language texts of the test's own, restored afterwards.
class ActionsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The lookup joins section and key with a slash, as in "Actions/actKnown", and returns the
        // caller's default when the map has no such entry. It reads the map at each call, through
        // the fixture, so the scope must be ended while the fixture still lives.
        FTexts.emplace([this](const UnicodeString& section, const UnicodeString& key,
                              const UnicodeString& def) {
            auto it = Texts.find(UnicodeToUTF8(section + u"/" + key));
            return it == Texts.end() ? def : UTF8ToUnicode(it->second);
        });
        // The set's name is also the section in which a key without a section of its own is looked
        // up.
        Root = TRef<TActionsSet>::Adopt(new TActionsSet(nullptr, u"Actions"));
        // One number records both the action and its list position: action 10012 run at index 2
        // gives 1001202, and a plain action 1 at index 0 gives 100. This stays unambiguous while
        // list indexes are below 100.
        Root->SetHandlers(
            [this](TActionsSet*, TAction* a) { Ran.push_back(a->Id * 100 + a->ListIndex); },
            [this](TActionsSet*, TAction* a) {
                // Both flags are written anew from the id sets on each update. A test therefore
                // changes DisabledIds or HiddenIds; a flag set directly on the action would be
                // overwritten.
                a->Disabled = DisabledIds.count(a->Id) > 0;
                a->Hidden = HiddenIds.count(a->Id) > 0;
            });
    }
    void TearDown() override
    {
        // The set goes first, while the test's texts are still in place; the previous texts return
        // after that.
        Root = nullptr;
        FTexts.reset();
    }

    std::map<std::string, std::string> Texts{{"Actions/actKnown", "&Known"},
                                            {"Main menu/File_New", "&New Project"}};
    TRef<TActionsSet> Root;
    std::vector<int32_t> Ran;
    std::set<int32_t> DisabledIds, HiddenIds;

private:
    std::optional<test::TTranslationScope> FTexts;
};

// One row of the caption test: the key and name given to the action, whether the ampersand is
// kept, and the caption that must come out.
struct TCaptionCase {
    const char16_t* Key;
    const char* Name;
    bool KeepAmp;
    const char16_t* Expected;
    const char* Why;
};

TEST_F(ActionsFixture, CaptionsComeFromTheKeyTheSetNameOrTheLiteral)
{
    // A leading = marks a literal, and a colon parts the section from the key, so "Main
    // menu:File_New" is looked up as "Main menu/File_New". The names all differ, because a set
    // refuses a second action of the same name.
    constexpr TCaptionCase kCases[] = {
        {u"=()", "a1", true, u"()", "a literal caption stands as it is"},
        {u"=&Plain", "a2", false, u"Plain", "a literal loses its ampersand unless kept"},
        {u"actKnown", "a3", true, u"&Known", "a key alone is looked up in the set's section"},
        {u"", "actKnown", false, u"Known", "no key: the action's name in the set's section"},
        {u"Main menu:File_New", "a5", true, u"&New Project", "section and key"},
        {u"Main menu:Nothing", "a6", true, u"?a6", "a missing text shows ? and the name"},
        {u"Nothing", "a7", true, u"?a7", "a missing key without a section likewise"},
    };
    int32_t id = 1;
    for (const TCaptionCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        TAction* a = Root->AddAction(id++, c.Name, c.Key);
        EXPECT_EQ(a->GetCaption(c.KeepAmp), c.Expected);
    }
}

TEST_F(ActionsFixture, ShortcutTextsKeepOnlyTheItemsThatParse)
{
    struct TCase {
        const char16_t* Text;
        std::vector<TShortCut> Expected;
        const char* Why;
    };
    // The text is split at the separator first and each item is parsed by itself. "Ctrl+Nope,F2"
    // thus loses its first item and keeps F2, which is vkF1 + 1.
    const TCase cases[] = {
        {u"Ctrl+Shift+Tab", {MakeShortCut(vkTab, ssCtrl | ssShift, 15)}, "modifiers and a key"},
        {u"#179,#19", {MakeShortCut(179, 0, 15), MakeShortCut(vkPause, 0, 15)},
         "virtual keys by their decimal numbers"},
        {u"Mul", {MakeShortCut(vkMultiply, 0, 15)}, "the keypad star"},
        {u"Ctrl+Nope,F2", {MakeShortCut(vkF1 + 1, 0, 15)}, "an unknown key drops its item only"},
        {u"Hyper+A,,Alt+F", {MakeShortCut('F', ssAlt, 15)}, "bad words and empty items go"},
        {u"", {}, "no text: no shortcuts"},
    };
    int32_t id = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Empty names may repeat within a set, unlike the others, so the rows need no names here.
        TAction* a = Root->AddAction(id++, "", u"");
        a->SetShortcuts(c.Text, u',');
        EXPECT_EQ(a->Shortcuts, c.Expected);
        EXPECT_EQ(a->HasShortcut(), !c.Expected.empty());
    }
}

TEST_F(ActionsFixture, KeysInOneBucketAndInOthersAllReachTheirActions)
{
    // The keypad star (106) and J (74) share bucket 10; A (65) lies in bucket 1.
    TAction* star = Root->AddAction(1, "star", u"");
    star->SetShortcuts(u"Mul", u',');
    TAction* ctrlJ = Root->AddAction(2, "ctrlJ", u"");
    ctrlJ->SetShortcuts(u"Ctrl+J", u',');
    TAction* ctrlA = Root->AddAction(3, "ctrlA", u"");
    ctrlA->SetShortcuts(u"Ctrl+A", u',');
    // The star and J share a bucket, so finding the bucket is not enough: the key itself has to be
    // compared as well.
    EXPECT_TRUE(Root->HandleShortcut(vkMultiply, 0));
    EXPECT_TRUE(Root->HandleShortcut('J', ssCtrl));
    EXPECT_TRUE(Root->HandleShortcut('A', ssCtrl));
    EXPECT_FALSE(Root->HandleShortcut('J', 0)) << "J without Ctrl is no shortcut";
    EXPECT_FALSE(Root->HandleShortcut('A', ssCtrl | ssShift)) << "an extra modifier";
    // The two refused calls left no entry. Each number is the id times 100, with list index 0.
    EXPECT_EQ(Ran, (std::vector<int32_t>{100, 200, 300}));
}

TEST_F(ActionsFixture, TheLaterAddedShortcutWinsWhileEnabledElseTheEarlierRuns)
{
    Root->AddAction(3019, "picture", u"")->SetShortcuts(u"Alt+C", u',');
    Root->AddAction(3020, "video", u"")->SetShortcuts(u"Alt+C", u',');
    EXPECT_TRUE(Root->HandleShortcut('C', ssAlt));
    // Only the id set changes here. The second call can skip 3020 only because handling a shortcut
    // runs the update handler, which copies this into the action's Disabled flag.
    DisabledIds = {3020};
    EXPECT_TRUE(Root->HandleShortcut('C', ssAlt));
    DisabledIds = {3019, 3020};
    EXPECT_FALSE(Root->HandleShortcut('C', ssAlt)) << "nobody enabled takes it";
    // 3020 ran first and 3019 second; the third call, with both disabled, added nothing.
    EXPECT_EQ(Ran, (std::vector<int32_t>{302000, 301900}));
}

TEST_F(ActionsFixture, AChildSetIsAskedWhenTheParentHasNoTaker)
{
    auto* child = new TActionsSet(Root.Get(), u"Actions");
    // The child's handler records the negative id, so that -7 cannot be confused with the 700 the
    // root's handler would have recorded for the same action.
    child->SetHandlers([this](TActionsSet*, TAction* a) { Ran.push_back(-a->Id); }, nullptr);
    child->AddAction(7, "childKey", u"")->SetShortcuts(u"F7", u',');
    EXPECT_TRUE(Root->HandleShortcut(vkF1 + 6, 0));
    EXPECT_EQ(Ran, (std::vector<int32_t>{-7}));
    // A search by name from the root also reaches the actions of its child sets.
    EXPECT_EQ(Root->FindByName("childKey"), child->FindById(7));
    // Ids outside the range are answered with null when searching, whereas adding an action with
    // such an id trips an assertion.
    EXPECT_EQ(Root->FindById(-1), nullptr);
    EXPECT_EQ(Root->FindById(kMaxActionId + 1), nullptr);
}

TEST_F(ActionsFixture, AutoCheckActionsOnlyToggle)
{
    TAction* a = Root->AddAction(5, "toggle", u"");
    // For such an action Execute flips Checked and returns true without calling the set's execute
    // handler.
    a->AutoCheck = true;
    EXPECT_TRUE(a->Execute());
    EXPECT_TRUE(a->Checked);
    EXPECT_TRUE(a->Execute());
    EXPECT_FALSE(a->Checked);
    // A disabled action refuses before toggling; Execute reports this with false.
    DisabledIds = {5};
    EXPECT_FALSE(a->Execute());
    EXPECT_TRUE(Ran.empty()) << "the execute handler never runs for them";
}

TEST_F(ActionsFixture, SeparatorsCollapseAndAMenuOfSeparatorsIsNotMade)
{
    for (int32_t id : {1, 2, 3})
        Root->AddAction(id, "item" + std::to_string(id), u"=Item");
    // In a list of ids -1 stands for a separator, and 99 is an id the set does not have. With 3
    // hidden, the first separator has nothing above it, the next two become one, and the last has
    // nothing below it, which leaves item 1, a separator and item 2.
    TActionsList* list = BuildActionsListByIds(Root.Get(), {-1, 1, -1, -1, 2, 99, 3, -1});
    HiddenIds = {3};
    TMenuDesc* menu = BuildPopupMenu(list);
    ASSERT_NE(menu, nullptr);
    std::string shape;
    for (const TMenuItemDesc& item : menu->Items)
        shape += item.IsSeparator() ? "-" : "i";
    EXPECT_EQ(shape, "i-i") << "leading, doubled, unknown-id and trailing separators go";
    Free(menu);
    // The same list is built into a menu again with other flags: hidden actions are left out when
    // the menu is made, not when the list is.
    HiddenIds = {1, 2, 3};
    EXPECT_EQ(BuildPopupMenu(list), nullptr) << "only separators would show";
    // By name, an unknown entry keeps its place in the list as the set's UnknownAction, so the
    // count stays 4. A dash gives an item without an action.
    TActionsList* names = BuildActionsListByNames(Root.Get(), {"item1", "-", "", "nope"});
    ASSERT_EQ(names->Count(), 4);
    EXPECT_EQ(names->Items[3].Action, Root->UnknownAction);
    EXPECT_EQ(names->Items[1].Action, nullptr);
}

TEST_F(ActionsFixture, ClickingTheThirdItemOfAListActionSetsListIndexTwo)
{
    Root->AddAction(1, "before", u"=Before");
    TAction* list = Root->AddAction(10012, "recent", u"=()");
    // The single action expands into four menu items, and the provider supplies the caption of
    // each from its index, 0 to 3.
    list->ListCount = 4;
    list->ListProvider = [](UnicodeString& caption, TAction*, int32_t i, bool& bold) {
        caption = u"Project " + UTF8ToUnicode(std::to_string(i));
        bold = i == 0;
    };
    TMenuDesc* menu = BuildPopupMenu(BuildActionsListByIds(Root.Get(), {1, 10012}));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count(), 5);
    // "Before" takes position 0, so the list's items start at position 1 and position 3 is index
    // 2. For the same reason the bold item, index 0, is the default at position 1.
    EXPECT_EQ(menu->Items[3].Caption, u"Project 2");
    EXPECT_EQ(menu->DefaultItem, 1) << "the provider's bold item";
    // The click must set ListIndex before the handler runs: the recorded 1001202 contains the
    // index as 10012 * 100 + 2.
    menu->Click(3);
    EXPECT_EQ(Ran, (std::vector<int32_t>{1001202}));
    EXPECT_EQ(list->ListIndex, 2);
    Free(menu);
}

TEST_F(ActionsFixture, MenuItemsCarryMarksShortcutsAndSubmenus)
{
    TAction* radio = Root->AddAction(1, "radio", u"=Radio");
    radio->RadioItem = true;
    radio->Checked = true;
    Root->AddAction(2, "sub", u"=Sub");
    TAction* inner = Root->AddAction(3, "inner", u"=Inner");
    inner->SetShortcuts(u"Ctrl+Shift+N", u',');
    TActionsList* list = BuildActionsListByIds(Root.Get(), {1, 2});
    // The submenu hangs on the list item at position 1, the one for action 2, and not on the
    // action itself.
    list->SetSubList(1, BuildActionsListByIds(Root.Get(), {3}));
    // The update handler runs for the menu: it clears Checked here, so hand it back.
    Root->OnUpdate = [](TActionsSet*, TAction* a) {
        if (a->Id == 1)
            a->Checked = true;
    };
    TMenuDesc* menu = BuildPopupMenu(list);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Items[0].CheckState, 3) << "a filled radio mark";
    ASSERT_NE(menu->Items[1].SubMenu, nullptr);
    const TMenuItemDesc& in = menu->Items[1].SubMenu->Items[0];
    // The tag is what leads from a menu item back to its action, as an index into the table of all
    // live actions.
    EXPECT_EQ(in.Tag, inner->GlobalIndex);
    EXPECT_EQ(TMenuDesc::UnpackShortCut(in.ShortCut).Key, 'N');
    menu->Items[1].SubMenu->Click(0);
    EXPECT_EQ(Ran, (std::vector<int32_t>{300})) << "a submenu's click reaches the set";
    Free(menu);
}

TEST_F(ActionsFixture, GlobalIndexesStayDenseWhenActionsGo)
{
    // Actions of other sets, the fixture's own included, are counted as well, so the test compares
    // differences and not absolute numbers.
    const int32_t before = LiveActionCount();
    {
        TRef<TActionsSet> other = TRef<TActionsSet>::Adopt(new TActionsSet(nullptr, u"X"));
        for (int32_t id = 0; id < 100; ++id)
            other->AddAction(id + 1, "", u"");
        EXPECT_EQ(LiveActionCount(), before + 101) << "100 and the set's Unknown";
    }
    // Leaving the block releases the set, and its 101 actions must leave the global table with it.
    EXPECT_EQ(LiveActionCount(), before);
    // Removing actions may leave no gap: each index below the count leads to an action that knows
    // this same index.
    for (int32_t i = 0; i < LiveActionCount(); ++i)
        EXPECT_EQ(ActionByGlobalIndex(i)->GlobalIndex, i);
}

TEST_F(ActionsFixture, WrongTablesTripTheConsistencyChecks)
{
    Root->AddAction(1, "one", u"");
    struct TCase {
        std::function<void()> Run;
        const char* Message;
    };
    // Action 1, named "one", is already there. The third row repeats its id under an empty name
    // and the fourth its name under a new id, so each row trips one check by itself.
    const TCase cases[] = {
        {[&] { Root->AddAction(-1, "", u""); }, "Action Index is Out of Range"},
        {[&] { Root->AddAction(kMaxActionId + 1, "", u""); }, "Action Index is Out of Range"},
        {[&] { Root->AddAction(1, "", u""); }, "Duplicate Action Index"},
        {[&] { Root->AddAction(2, "one", u""); }, "Duplicate Action ID"},
        {[&] {
             TActionsList* l = BuildActionsListByIds(Root.Get(), {});
             l->Add(nullptr, BuildActionsListByIds(Root.Get(), {1}));
         },
         "SubList <> nil and Action = nil"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        // Caught by hand because the text matters too. The message is searched for as a part, so
        // whatever else the assertion adds around it does not count.
        try {
            c.Run();
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // The upper limit is inclusive: kMaxActionId is accepted here, while one more was refused
    // above.
    EXPECT_NE(Root->AddAction(kMaxActionId, "top", u""), nullptr) << "the top id is allowed";
    EXPECT_EQ(Root->FindById(kMaxActionId)->Name, "top");
}

}  // namespace
}  // namespace kov
