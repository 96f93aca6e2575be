// The Styles page without a window: the aspect variant chosen for the project's screen, the
// debounced preview builds on the manual clock, only the newest build reaching the viewer, and
// the strip's deletes and moves of the pictures.
#include "StylePageHelper.h"
#include "StylePagePropPanel.h"
#include "StylePageQueue.h"
#include "StylePageTimeItem.h"
#include "qxCommFrameControls.h"
#include "qxFrameEdit.h"
#include "StylePageTestSupport.h"
#include "qxKOVStyleStorage.h"
#include "qxWizardBuilder.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

namespace fs = std::filesystem;

// A user store holding the given styles (each written with its files) and its index.
struct TPageStore {
    explicit TPageStore(const std::vector<test::TStyleSpec>& styles)
    {
        // The index lists the styles in the order given, so a test controls which variant comes
        // first in the store.
        std::string index;
        for (const test::TStyleSpec& s : styles) {
            test::WriteStyle(Folder.Store(), s);
            index += test::IndexEntry(s, Folder.Store());
        }
        test::WriteBytes(Folder.Store() / "styles.ini", index);
    }
    test::TStoreFolder Folder;
};

// Styles with the same name and different GUIDs act as variants of one style. The category stays
// at the default of the spec unless the caller changes it.
test::TStyleSpec Variant(int n, const std::string& aspect, const std::string& name = "Frame")
{
    test::TStyleSpec s;
    s.GuidText = test::Guid(n);
    s.Name = name;
    s.Aspect = aspect;
    return s;
}

TEST(StylePageHelper, TheVariantForTheProjectScreen)
{
    // The aspects are listed in index order, and style number i + 1 gets entry i. For 1280 x 1024
    // the ratio is 1.25, which matches neither 4:3 (1.33) nor 16:9 (1.78), so the choice falls to
    // a variant without an aspect, or to the first one.
    const struct {
        std::vector<std::string> Aspects;
        int32_t W, H;
        int Chosen;  // 1-based style number
        const char* Why;
    } cases[] = {
        {{"4:3", "16:9", ""}, 1920, 1080, 2, "16:9 screen"},
        {{"4:3", "16:9", ""}, 1024, 768, 1, "4:3 screen"},
        {{"4:3", "16:9", ""}, 1280, 1024, 3, "5:4: the variant without an aspect"},
        {{"4:3", "16:9"}, 1280, 1024, 1, "5:4 and no such variant: the first"},
        {{"", "4:3", ""}, 1280, 1024, 3, "the last variant without an aspect"},
        {{"16:9", "4:3"}, 0, 0, 2, "no screen counts as 4:3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<test::TStyleSpec> specs;
        for (size_t i = 0; i < c.Aspects.size(); ++i)
            specs.push_back(Variant(int(i) + 1, c.Aspects[i]));
        specs.push_back(Variant(9, "16:9", "Other"));  // another name is no variant
        TPageStore store(specs);
        auto s = New<TKOVStyleStorage>(store.Folder.IndexPath());
        // A height of 0 would make the division meaningless, so that case passes 4:3 itself as the
        // target.
        const double target = c.H > 0 ? double(c.W) / c.H : 4.0 / 3.0;
        // Whichever variant is selected, the screen decides.
        for (size_t from = 1; from <= c.Aspects.size(); ++from)
            EXPECT_EQ(test::S8(ChooseStyleVariant(s.Get(), test::U(test::Guid(int(from))),
                                                  target)),
                      test::Guid(c.Chosen));
        // A GUID that is not in the store gives an empty result, not some default style.
        EXPECT_TRUE(ChooseStyleVariant(s.Get(), u"{nothing}", target).empty());
    }
}

TEST(StylePageHelper, StripDeletesAndMovesKeepTheOrder)
{
    auto names = [](const std::vector<TPictureInfo>& p) {
        std::string s;
        for (const TPictureInfo& i : p)
            s += test::S8(i.FileName);
        return s;
    };
    // Five pictures named "a" to "e", so an order of pictures can be compared as a short string.
    std::vector<TPictureInfo> five(5);
    for (int i = 0; i < 5; ++i)
        five[size_t(i)].FileName = test::U(std::string(1, char('a' + i)));

    std::vector<TPictureInfo> p = five;
    // The indexes refer to the list before anything is removed: 0, 2 and 3 are a, c and d.
    // Shifting them after each removal would take other pictures.
    DeleteStylePictures(p, {0, 2, 3});
    EXPECT_EQ(names(p), "be");

    const struct {
        std::vector<int32_t> Selected;
        int32_t Target;
        const char* Order;
    } moves[] = {
        {{2, 4}, 0, "ceabd"},  // two to the front in their order
        {{0, 1}, 5, "cdeab"},  // to the end
        {{1, 3}, 3, "acbde"},  // between the others
        {{}, 2, "abcde"},      // nothing selected
    };
    // The target is also a position in the old list. For {1, 3} to 3, b and d are taken out and a,
    // c, e remain. One selected picture stood before position 3, so the insertion point drops to 2
    // and the result is "acbde".
    for (const auto& m : moves) {
        std::vector<TPictureInfo> q = five;
        MoveStylePictures(q, m.Selected, m.Target);
        EXPECT_EQ(names(q), m.Order) << "target " << m.Target;
    }
}

// The page with its builds counted instead of run.
class TCountingPage : public TFrameStyleHelper {
public:
    using TFrameStyleHelper::TFrameStyleHelper;
    std::vector<UnicodeString> Requests;

protected:
    // Takes the place of a real build: it releases the builder it is given and returns a new id.
    // The ids count up from "build1", and the page keeps the latest one as PendingBuildId, so a
    // test can answer a request by calling PreviewBuilt with that id.
    UnicodeString RequestPreviewBuild(TWizardBuilder* builder) override
    {
        Free(builder);
        Requests.push_back(u"build" + IntToStr(int32_t(Requests.size()) + 1));
        return Requests.back();
    }
};

// The clock is declared before the tree and the page, so it exists for their whole life. The page
// reference comes last and is therefore dropped first, while the host's tree and the store's
// folder are still there.
struct TPageCase {
    TPageCase() : Store({Variant(1, "4:3"), Variant(2, "4:3", "Other")})
    {
        Host = CreateFramePanel(Tree.Root->CreateChildFrame(), u"host");
        Host->SetBoundsRect({0, 0, 400, 300});
        // The first path is the program's store, left empty here, and the second is the user's
        // store.
        Page = New<TCountingPage>(Host, UnicodeString(), Store.Folder.IndexPath(), u"", u"");
        Page->ShowPreviews = false;  // no GL here
    }
    void Pump(int ms)
    {
        // Time moves in steps of one millisecond with the updates processed after each. A single
        // jump of 600 ms would run a due update late and hide on which side of the 500 ms limit it
        // fell.
        for (int t = 0; t < ms; ++t) {
            Clock.Advance(1);
            Tree.Device->ProcessUpdates();
        }
    }
    test::TManualClock Clock;
    TPageStore Store;
    test::TFixedTree Tree;
    TFramePanel* Host = nullptr;
    TRef<TCountingPage> Page;
};

TEST(StylePageHelper, APreviewBuildWaitsForHalfASecondOfQuiet)
{
    TPageCase c;
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(1)), c.Page->UserStore.Get()));
    ASSERT_TRUE(c.Page->GetCurrentTemplate());
    // The limit is bracketed from both sides: nothing at 499 ms, one request at 501 ms.
    c.Pump(499);
    EXPECT_TRUE(c.Page->Requests.empty()) << "499 ms after the change";
    c.Pump(2);
    EXPECT_EQ(c.Page->Requests.size(), 1u) << "501 ms after it";
    // The preview counts as current once its build has been requested, although no result has been
    // delivered yet.
    EXPECT_TRUE(c.Page->IsPreviewCurrent());

    // Changes in quick succession: one build, 500 ms after the last.
    for (int i = 0; i < 4; ++i) {
        // Each call starts the wait again. The four rounds last 1200 ms together, but no pause
        // reaches 500 ms, so the count is still 1 after the loop. The last round has already
        // waited 300 ms, and 201 more bring it to 501.
        c.Page->Schedule(spRebuildPreview);
        c.Pump(300);
    }
    EXPECT_EQ(c.Page->Requests.size(), 1u);
    c.Pump(201);
    EXPECT_EQ(c.Page->Requests.size(), 2u);
    EXPECT_EQ(c.Page->PendingBuildId, u"build2");
}

TEST(StylePageHelper, NothingToBuildStopsThePolling)
{
    TPageCase c;
    // Counts the update events arriving at the host, which shows whether the page still asks for
    // updates.
    TRef<test::TStyleEventLog> updates = New<test::TStyleEventLog>(c.Host, fcUpdate);
    c.Page->Schedule(spRebuildPreview);  // no style chosen
    c.Pump(600);
    // After 600 ms the wait has run out with no style to build. The count taken here must not grow
    // during the next 300 ms, or an idle page would go on polling.
    const int runs = updates->Count;
    c.Pump(300);
    EXPECT_EQ(updates->Count, runs) << "no update runs while nothing can be built";
    EXPECT_TRUE(c.Page->Requests.empty());

    // Stopping must not be final: a later selection has to start the wait again by itself.
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(2)), c.Page->UserStore.Get()));
    c.Pump(501);
    EXPECT_EQ(c.Page->Requests.size(), 1u) << "the next selection schedules again";
}

TEST(StylePageHelper, OnlyTheNewestBuildReachesTheViewer)
{
    TPageCase c;
    std::vector<bool> states;
    // Records every report of the preview state, so the last entry tells what the page's owner was
    // told most recently.
    c.Page->OnPreviewState = [&](TFrameStyleHelper*, bool ready) { states.push_back(ready); };
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(1)), c.Page->UserStore.Get()));
    c.Pump(501);
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(2)), c.Page->UserStore.Get()));
    c.Pump(501);
    ASSERT_EQ(c.Page->Requests.size(), 2u);

    // The two documents differ in one value, which later shows which of them arrived. Detach gives
    // up the test's own reference as the document is handed to the page.
    auto first = New<TIniFile>();
    first->WriteString(u"Main", u"name", u"first");
    auto second = New<TIniFile>();
    second->WriteString(u"Main", u"name", u"second");
    // The second selection has made "build2" the awaited id, so a result for "build1" is late. It
    // must change neither the preview document nor the viewer's queue.
    c.Page->PreviewBuilt(u"build1", first.Detach());
    EXPECT_FALSE(c.Page->PreviewDocument) << "an older build is dropped";
    EXPECT_FALSE(c.Page->ViewerQueue->IsPending());
    c.Page->PreviewBuilt(u"build2", second.Detach());
    ASSERT_TRUE(c.Page->PreviewDocument);
    EXPECT_EQ(c.Page->PreviewDocument->ReadString(u"Main", u"name", u""), u"second");
    // The queue still holds the document waiting to be shown, so the test can read which one is
    // meant for the viewer.
    ASSERT_TRUE(c.Page->ViewerQueue->PendingShow);
    EXPECT_EQ(c.Page->ViewerQueue->PendingShow->ReadString(u"Main", u"name", u""), u"second");
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back());

    // The newest build failing refuses the style: no document of an earlier build is left to
    // apply.
    c.Page->PreviewBuilt(u"build2", nullptr);
    // The same id is answered a second time, now with null, which stands for a failed build. The
    // document from the successful answer must go as well, the style counts as refused, and the
    // last state reported is "not ready".
    EXPECT_FALSE(c.Page->PreviewDocument) << "a failed build leaves no preview";
    EXPECT_TRUE(c.Page->IsStyleRefused());
    EXPECT_FALSE(states.back());
}

TEST(StylePageHelper, ChangedOptionsAreKeptPerStyle)
{
    TPageCase c;
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(1)), c.Page->UserStore.Get()));
    TFrameStylePropertyPanel* panel = c.Page->PropertyPanel;
    ASSERT_TRUE(panel->FindTimeItem());
    // The edit holds a percentage and the saved value is a factor: 200 becomes "2" under "time".
    panel->FindTimeItem()->SpeedEdit->SetText(u"200");
    auto saved = New<TIniSection>();
    EXPECT_TRUE(c.Page->SaveOptions(saved.Get()));
    // The saved section takes the GUID of the style as its name, which ties the options to that
    // style.
    EXPECT_EQ(test::S8(saved->GetName()), test::Guid(1));
    EXPECT_EQ(TIniList::ReadString(saved.Get(), u"time", u""), u"2");

    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(2)), c.Page->UserStore.Get()));
    // The speed typed for the first style must not carry over to the second, and must come back
    // when the first is chosen again.
    EXPECT_DOUBLE_EQ(panel->GetSpeedFactor(), 1.0) << "another style, its own values";
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(1)), c.Page->UserStore.Get()));
    EXPECT_DOUBLE_EQ(panel->GetSpeedFactor(), 2.0) << "back: the values set before";
}

}  // namespace
}  // namespace kov

#include "StylePageLists.h"

namespace kov {
namespace {

TEST(StylePageLists, EntriesHighPriorityFirstAndOnePerName)
{
    std::vector<test::TStyleSpec> specs;
    const struct {
        const char* Name;
        const char* Aspect;
        bool High;
    } styles[] = {{"delta", "16:9", false}, {"Alpha", "16:9", true},  {"echo", "16:9", false},
                  {"charlie", "4:3", true}, {"Bravo", "16:9", false}, {"Alpha", "4:3", true},
                  {"beta", "16:9", true},   {"Zulu", "16:9", false},  {"x", "16:9", false}};
    int n = 0;
    test::TStoreFolder folder;
    std::string index;
    for (const auto& s : styles) {
        test::TStyleSpec spec = Variant(++n, s.Aspect, s.Name);
        // This style is in the same store but in another category, so it must not show up among
        // the entries.
        if (std::string(s.Name) == "x")
            spec.Subtype = "Other";  // another category
        test::WriteStyle(folder.Store(), spec);
        // The flag is added directly behind the entry it belongs to, so it becomes part of that
        // style's section in the index.
        index += test::IndexEntry(spec, folder.Store()) + (s.High ? "highpriority=1\r\n" : "");
    }
    test::WriteBytes(folder.Store() / "styles.ini", index);
    auto store = New<TKOVStyleStorage>(folder.IndexPath());
    std::string order;
    // The category is asked for in lower case here and as "Cat" below, and both find the same
    // styles.
    for (const TStyleListEntry& e : CollectStyleEntries(store.Get(), u"cat"))
        order += test::S8(e.Name) + (e.HighPriority ? "!" : "") + " ";
    // Nine styles give seven entries: "x" is in another category and the two "Alpha" variants
    // share one line. The high-priority names come first, and inside both groups the order ignores
    // case, so "Bravo" stands before "delta" and "Zulu" comes last.
    EXPECT_EQ(order, "Alpha! beta! charlie! Bravo delta echo Zulu ");
    const std::vector<TStyleListEntry> entries = CollectStyleEntries(store.Get(), u"Cat");
    ASSERT_FALSE(entries.empty());
    // "Alpha" exists as number 2 and number 6. The entry carries number 6 although 2 comes earlier
    // in the index, so index order does not decide which variant represents the name.
    EXPECT_EQ(test::S8(entries[0].GUID), test::Guid(6))
        << "the variants' entry is named by the first after sorting";
}

TEST(StylePageLists, ProgramCategoriesUseTheHarbelTexts)
{
    {
        // The texts are in force inside this block only. After it the same call for a program
        // category falls back to the plain name.
        const test::TLanguageTexts texts("[StyleCategory]\nharbel-Basic=Basics\n");
        EXPECT_EQ(StyleCategoryCaption(u"Basic", true), u"Basics");
        // The same name from a store that is not the program's ignores the text even while it is
        // loaded.
        EXPECT_EQ(StyleCategoryCaption(u"Basic", false), u"Basic");
    }
    EXPECT_EQ(StyleCategoryCaption(u"Basic", true), u"Basic");
}

}  // namespace
}  // namespace kov

#include "StylePageCategoryList.h"
#include "StylePageStyleList.h"
#include "qxFrameList.h"
#include "qxTabOptionsList.h"

namespace kov {
namespace {

TEST(StylePageHelper, TheListsShowEveryStoreAndFollowTheChosenStyle)
{
    TPageCase c;  // the user's store: "Frame" and "Other" in "cat"
    test::TStyleSpec packed = Variant(7, "16:9", "Packed");
    packed.Subtype = "Pack";
    TPageStore pack({packed});
    auto packStore = New<TKOVStyleStorage>(pack.Folder.IndexPath());
    EXPECT_EQ(c.Page->GetSelectedStyleId(), u"") << "opening the page chooses nothing";
    EXPECT_EQ(c.Page->AddStore(packStore.Get()), 2);
    // Adding a store a second time is refused with -1 and leaves the tabs as they are.
    EXPECT_EQ(c.Page->AddStore(packStore.Get()), -1);
    TFrameTabList* tabs = c.Page->CategoryPanel->TabList;
    ASSERT_EQ(tabs->GetCount(), 2) << "the user's category and the pack's";

    // Choosing in code shows the choice in both lists.
    ASSERT_TRUE(c.Page->SelectStyleIn(test::U(test::Guid(2)), c.Page->UserStore.Get()));
    EXPECT_EQ(c.Page->CategoryPanel->GetSelectedCategoryStore(), c.Page->UserStore.Get());
    EXPECT_EQ(test::S8(c.Page->StylePanel->GetSelectedName()), test::Guid(2));

    // The user picks the pack's tab: its first style becomes the chosen one.
    tabs->SetActiveControl(tabs->GetTab(1));
    EXPECT_EQ(c.Page->GetSelectedStore(), packStore.Get());
    EXPECT_EQ(test::S8(c.Page->GetSelectedStyleId()), test::Guid(7));
    // And a style of the list.
    tabs->SetActiveControl(tabs->GetTab(0));
    // Here the change starts in the style list, and the page has to follow with both the style and
    // its store.
    ASSERT_TRUE(c.Page->StylePanel->SelectByName(test::U(test::Guid(1))));
    EXPECT_EQ(test::S8(c.Page->GetSelectedStyleId()), test::Guid(1));
    EXPECT_EQ(c.Page->GetSelectedStore(), c.Page->UserStore.Get());
}

// A user store of styles "A" (two aspect variants), "B" and "C" in "Cat" and "S" alone in
// "Solo"; the page over it.
struct TDeleteCase {
    // Takes the spec by value, so a fresh Variant can be given its category inside the initializer
    // list.
    static test::TStyleSpec In(test::TStyleSpec s, const std::string& category)
    {
        s.Subtype = category;
        return s;
    }
    // With true the store gets all five styles. With false it gets number 5 alone, so deleting
    // that style empties the store.
    explicit TDeleteCase(bool solo = true)
        : Store(solo ? std::vector<test::TStyleSpec>{In(Variant(1, "4:3", "A"), "Cat"),
                                                     In(Variant(2, "16:9", "A"), "Cat"),
                                                     In(Variant(3, "4:3", "B"), "Cat"),
                                                     In(Variant(4, "4:3", "C"), "Cat"),
                                                     In(Variant(5, "4:3", "S"), "Solo")}
                     : std::vector<test::TStyleSpec>{In(Variant(5, "4:3", "S"), "Solo")})
    {
        Host = CreateFramePanel(Tree.Root->CreateChildFrame(), u"host");
        Host->SetBoundsRect({0, 0, 400, 300});
        Page = New<TCountingPage>(Host, UnicodeString(), Store.Folder.IndexPath(), u"", u"");
        Page->ShowPreviews = false;
    }
    // The GUID numbers left in the store's index.
    std::vector<int> Left()
    {
        // Asks the page's own store object, not the file, for each number from 1 to 5. The result
        // is therefore in ascending order and compares directly with a written list.
        std::vector<int> left;
        for (int n = 1; n <= 5; ++n) {
            TStyleInfo info;
            if (Page->UserStore->FindStyle(test::U(test::Guid(n)), info, kStyleKeyGUID))
                left.push_back(n);
        }
        return left;
    }
    test::TManualClock Clock;
    TPageStore Store;
    test::TFixedTree Tree;
    TFramePanel* Host = nullptr;
    TRef<TCountingPage> Page;
};

TEST(StylePageHelper, DeletingAStyleTakesItsVariantsAndChoosesANeighbour)
{
    // The list for "Cat" has three entries, A (1 and 2), B (3) and C (4). Deleting B moves the
    // choice to C, while deleting C has nothing after it and goes back to B. Deleting 5 empties
    // "Solo", so its tab goes too and the first entry of "Cat" is chosen.
    const struct {
        int Deleted;             // the chosen style's GUID number
        std::vector<int> Left;   // in the index afterwards
        int Chosen;              // 0: nothing
        const char* Category;
        const char* Why;
    } cases[] = {
        {1, {3, 4, 5}, 3, "Cat", "both variants of the first entry go; the next takes its place"},
        {3, {1, 2, 4, 5}, 4, "Cat", "a middle entry: the one after it"},
        {4, {1, 2, 3, 5}, 3, "Cat", "the last entry: the one before it"},
        {5, {1, 2, 3, 4}, 1, "Cat", "its category vanished: the first entry of the active one"},
    };
    for (const auto& c : cases) {
        // Every case starts with a full store, because the deletes really remove files. No confirm
        // handler is set, so nothing is asked.
        TDeleteCase t;
        ASSERT_TRUE(t.Page->SelectStyleIn(test::U(test::Guid(c.Deleted)), t.Page->UserStore.Get()));
        ASSERT_TRUE(t.Page->DeleteSelectedStyle()) << c.Why;
        EXPECT_EQ(t.Left(), c.Left) << c.Why;
        EXPECT_FALSE(fs::exists(t.Store.Folder.Store() / test::Guid(c.Deleted))) << c.Why;
        // The page, the style list and the category list each have their own idea of the
        // selection, so all three are checked after the delete.
        EXPECT_EQ(test::S8(t.Page->GetSelectedStyleId()), test::Guid(c.Chosen)) << c.Why;
        EXPECT_EQ(test::S8(t.Page->StylePanel->GetSelectedName()), test::Guid(c.Chosen)) << c.Why;
        EXPECT_EQ(test::S8(t.Page->CategoryPanel->GetSelectedCategory()), c.Category) << c.Why;
        // The index on disk says the same.
        auto reread = New<TKOVStyleStorage>(t.Store.Folder.IndexPath());
        // A second storage reads the index again from disk, which shows that the removal was
        // written and not just made in memory.
        EXPECT_EQ(reread->GetCount(), int32_t(c.Left.size())) << c.Why;
    }

    // The store's last style: nothing is left to choose.
    TDeleteCase last(false);
    ASSERT_TRUE(last.Page->SelectStyleIn(test::U(test::Guid(5)), last.Page->UserStore.Get()));
    ASSERT_TRUE(last.Page->DeleteSelectedStyle());
    EXPECT_EQ(last.Page->GetSelectedStyleId(), u"");
    EXPECT_EQ(last.Page->GetCurrentTemplate(), nullptr);
    EXPECT_EQ(last.Page->CategoryPanel->TabList->GetCount(), 0);
}

TEST(StylePageHelper, DeletesAskFirst)
{
    TDeleteCase t;
    std::vector<UnicodeString> asked;
    // The answer is the position of the button: 1 refuses and 0 goes ahead. The handler captures
    // it by reference, so changing it later changes the reply.
    int32_t answer = 1;  // Cancel
    t.Page->OnConfirm = [&](const UnicodeString& text, const UnicodeString&,
                            const std::vector<UnicodeString>& buttons, int32_t) {
        asked.push_back(text);
        EXPECT_EQ(buttons.size(), 2u);
        return answer;
    };
    ASSERT_TRUE(t.Page->SelectStyleIn(test::U(test::Guid(3)), t.Page->UserStore.Get()));
    EXPECT_FALSE(t.Page->DeleteSelectedStyle());
    EXPECT_FALSE(t.Page->DeleteSelectedCategory());
    EXPECT_EQ(t.Left(), (std::vector<int>{1, 2, 3, 4, 5})) << "refused: nothing goes";
    EXPECT_EQ(test::S8(t.Page->GetSelectedStyleId()), test::Guid(3));
    // Each of the two refused deletes asked exactly one question.
    ASSERT_EQ(asked.size(), 2u);

    answer = 0;
    // Deleting a category removes the files and index entries of all its styles, then moves on to
    // the remaining tab and its first style.
    ASSERT_TRUE(t.Page->DeleteSelectedCategory());
    EXPECT_EQ(t.Left(), (std::vector<int>{5})) << "every style of \"Cat\", both variants of A too";
    for (int n : {1, 2, 3, 4})
        EXPECT_FALSE(fs::exists(t.Store.Folder.Store() / test::Guid(n))) << n;
    EXPECT_EQ(test::S8(t.Page->CategoryPanel->GetSelectedCategory()), "Solo");
    EXPECT_EQ(test::S8(t.Page->GetSelectedStyleId()), test::Guid(5)) << "its first entry";

}

TEST(StylePageHelper, TheProgramsStylesCannotBeDeleted)
{
    TPageStore builtIn({Variant(9, "4:3", "Shipped")});
    test::TFixedTree tree;
    TFramePanel* host = CreateFramePanel(tree.Root->CreateChildFrame(), u"host");
    // The paths are the other way round from the tests above: this store is the program's and the
    // user's path is empty.
    auto page = New<TCountingPage>(host, builtIn.Folder.IndexPath(), UnicodeString(), u"", u"");
    page->ShowPreviews = false;
    ASSERT_TRUE(page->SelectStyleIn(test::U(test::Guid(9)), page->BuiltInStore.Get()));
    // Both deletes must fail on the store's origin alone, since no handler is set that could
    // refuse them. The style's folder has to remain.
    EXPECT_FALSE(page->DeleteSelectedStyle());
    EXPECT_FALSE(page->DeleteSelectedCategory());
    EXPECT_TRUE(fs::exists(builtIn.Folder.Store() / test::Guid(9)));
    page->Dispose();
}

}  // namespace
}  // namespace kov
