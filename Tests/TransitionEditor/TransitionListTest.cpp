// The transition list panel on a windowless tree: the rebuild's order, single and multiple
// choice, group states, the search, option rows written back and the shipped store.
#include "ProjectBackEnd.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "kovEffectHelper3.h"
#include "kovEffectOptItems.h"
#include "qxDrawFrames.h"
#include "qxForms.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameSpinEditHelper.h"
#include "qxFrameTree2.h"
#include "qxIni.h"
#include "qxKOVDialogTheme.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxListItemSearchHelper.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Builds the transition list panel on a fixed control tree and checks its rows, check states,
// search, option edits, preview, input and splitters. TPanelCase imports three small catalogues in
// turn, the store, the user's and the project's, and then has the panel rebuild its rows. Most
// tests compare the rows as one string or look up nodes and entries by name. The settings store,
// LanguageName and the LangText hook are globals, so whatever sets them also resets them.
constexpr std::string_view kStore =
    "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
    "  object fade:fade\n    caption=Fade\n    group=GroupBasic\n  end\n"
    "  object wipe:wipe\n    caption=Wipe\n    group=GroupMotion\n    checked=1\n  end\n"
    "  object newer:newer\n    caption=Newer\n    group=GroupBasic\n    minorversion=35\n  end\n"
    "  object older:older\n    caption=Older\n    group=GroupBasic\n    minorversion=34\n  end\n"
    "  object fromproj:fromproj\n    caption=From project\n    group=GroupFromProjectOptions\n"
    "  end\n"
    "  object mueller:mueller\n    caption=M\xC3\xBCller\n    group=GroupPeople\n  end\n"
    "end\n";
// The names and captions sort differently on purpose of the checks: u2 is Zeta and u1 is Alpha, so
// u1 before u2 in the list shows that captions decide.
constexpr std::string_view kUser =
    "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
    "  object u2:custom\n    caption=Zeta\n    group=GroupBasic\n  end\n"
    "  object u1:custom\n    caption=Alpha\n    group=GroupBasic\n  end\n"
    "  object u3:custom\n    caption=Beta\n    group=GroupMine\n  end\n"
    "end\n";
// fade is in the store as well, and the time is 1200 against 2000, so a test can tell how a name
// found twice and a differing time are settled.
constexpr std::string_view kProject =
    "[Main]\nobject TheEffect:AnEffect\n  time=1200\n"
    "  object fade:fade\n    caption=Fade\n    group=GroupBasic\n  end\n"
    "  object p1:custom\n    caption=Project one\n    group=GroupProj\n  end\n"
    "end\n";

TRef<TKOVEffectManager> CatalogueOf(TIniFile* doc)
{
    return New<TKOVEffectManager>(new TIniEffectManagerData(doc));
}

// A panel filling a fixed tree, loaded as the host loads it: the store, the user's catalogue
// (marked) and the project's (into the project, marked).
struct TPanelCase {
    explicit TPanelCase(bool single, TIniSection* groupStates = nullptr)
    {
        // The store gets its document and becomes the global one before the panel is made, because
        // the panel brings its own search box.
        Store->Ini = Settings.Get();
        SearchSettingsStore = Store.Get();
        // The last argument is the highest minor version listed: older with 34 gets a row and
        // newer with 35 does not. The numbers before it are the size of the show's screen.
        Panel = HandToParent(new TKOVEffectHelper(Tree.Root->CreateChildFrame(), single, 1920,
                                                  1080, 34),
                             u"effects");
        Panel->SetBoundsRect({0, 0, 400, 300});
        // The saved states have to be known before Rebuild makes the groups, or a collapsed group
        // would come up open.
        if (groupStates)
            Panel->SetGroupStateSection(groupStates);
        Panel->Reset();
        Panel->ImportCatalogue(StoreCat.Get(), false, false);
        Panel->ImportCatalogue(UserCat.Get(), false, true);
        // The project comes last, so its time of 1200 replaces the 2000 of the catalogues imported
        // before it.
        Panel->ImportCatalogue(ProjectCat.Get(), true, true);
        Panel->Rebuild();
    }
    // The global is cleared while Store still exists, since members are released after this body.
    ~TPanelCase() { SearchSettingsStore = nullptr; }
    TFrameList* List() { return Panel->EffectList->List; }
    // Rows top to bottom: "--" a divider, "[group]" a group row, names of transition rows;
    // ":state" in multiple choice (radio rows ":1" when checked); "~" before hidden rows.
    std::string Rows(bool withState = false)
    {
        // Hidden rows stay in the list and in the string. With a group collapsed, a part of it
        // could read "[GroupMotion] ~wipe".
        std::string r;
        for (int32_t i = 0; i < List()->GetCount(); ++i) {
            TFrameListItem* row = List()->GetItem(i);
            r += r.empty() ? "" : " ";
            if (!row->GetVisible())
                r += "~";
            // A divider carries no tree node, which is how it is told from the other rows.
            TTreeItem* node = row->FindTag<TTreeItem>();
            if (!node) {
                r += "--";
                continue;
            }
            // A node without a parent is a group, and a node with one is a transition.
            r += node->Parent ? UnicodeToUTF8(node->Name) : "[" + UnicodeToUTF8(node->Name) + "]";
            // Group rows get a state as well, as in "[GroupBasic]:2". Rows of another type are
            // written without one.
            if (auto* e = dynamic_cast<TFrameListItem_Eff*>(row); e && withState)
                r += ":" + std::to_string(e->GetState());
        }
        return r;
    }
    TFrameListItem* Row(const UnicodeString& name)
    {
        // An unknown name gives null here, so callers can test for a missing row.
        TTreeItem* node = Panel->FindEffectNode(name);
        return node ? node->Item : nullptr;
    }

    // The order of the members counts: the catalogues are built from the documents above them and
    // are released before them.
    TRef<TIniFile> Settings = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    test::TFixedTree Tree;
    TRef<TIniFile> StoreDoc = test::IniDocFromText(kStore);
    TRef<TIniFile> UserDoc = test::IniDocFromText(kUser);
    TRef<TIniFile> ProjectDoc = test::IniDocFromText(kProject);
    TRef<TKOVEffectManager> StoreCat = CatalogueOf(StoreDoc.Get());
    TRef<TKOVEffectManager> UserCat = CatalogueOf(UserDoc.Get());
    TRef<TKOVEffectManager> ProjectCat = CatalogueOf(ProjectDoc.Get());
    TKOVEffectHelper* Panel = nullptr;
};

TEST(TransitionList, RebuildGroupsStoreEntriesFirstAndListsEachNameOnce)
{
    // The groups of the store come before the user's GroupMine, and the project's own group
    // follows the second divider. In GroupBasic the store's older leads, then the user's by
    // caption: Alpha, Fade, Zeta, which are u1, fade, u2.
    TPanelCase c(false);
    // fade is in the project too: it stays under the global divider, and the project import
    // marked it a user transition, so it sorts among the user's by caption.
    EXPECT_EQ(c.Rows(), "-- [GroupFromProjectOptions] fromproj [GroupBasic] older u1 fade u2 "
                        "[GroupMotion] wipe [GroupPeople] mueller [GroupMine] u3 -- "
                        "[GroupProj] p1");
    // FindEffect looks in the catalogues and not in the rows, so it finds an entry that has no
    // row.
    EXPECT_EQ(c.Panel->FindEffect(u"newer")->GetValue(u"minorversion"), u"35")
        << "minor version 35 is in the catalogue but not listed at 34";
    EXPECT_EQ(c.Panel->ProjectEffects->GetDefaultTime(), 1200);
    EXPECT_EQ(c.Panel->GlobalEffects->GetDefaultTime(), 1200) << "the project's time wins";
}

TEST(TransitionList, SingleChoiceListsTheTimeModesAndChecksOneRadio)
{
    // None of the three documents holds these entries; single choice adds them.
    TPanelCase c(true);
    for (const char16_t* name : {u"default", u"defowntime", u"quick"})
        EXPECT_NE(c.Row(name), nullptr) << UnicodeToUTF8(name);
    // The names are joined with commas, so two checked radios would show up as a longer string and
    // fail the comparison.
    auto checkedRadios = [&] {
        std::string r;
        for (int32_t i = 0; i < c.List()->GetCount(); ++i)
            if (auto* radio = dynamic_cast<TFrameListItem_Radio*>(c.List()->GetItem(i));
                radio && radio->GetState())
                r += (r.empty() ? "" : ",") + UnicodeToUTF8(radio->GetName());
        return r;
    };
    // Filling the list cleared every mark (wipe was checked): nothing matches, so "default".
    EXPECT_EQ(checkedRadios(), "default");
    EXPECT_EQ(c.Panel->GetSelectedEffect()->GetName(), u"default");
    EXPECT_FALSE(c.Panel->FindEffect(u"wipe")->IsChecked());
    // The row of default goes off at once while its entry keeps the mark, so the rows and the
    // marks differ for a while.
    c.Panel->SelectEffect(u"older");
    EXPECT_EQ(checkedRadios(), "older");
    EXPECT_TRUE(c.Panel->FindEffect(u"older")->IsChecked());
    EXPECT_TRUE(c.Panel->FindEffect(u"default")->IsChecked()) << "kept until the next fill";
}

TEST(TransitionList, GroupRowsFollowTheirTransitionsAndSetThemAll)
{
    TPanelCase c(false);
    // A group's state is 0 with nothing checked, 1 when mixed and 2 with all checked. wipe is
    // checked in the store and is alone in GroupMotion, so that group starts at 2.
    auto* group = dynamic_cast<TFrameListItem_Check*>(c.Row(u"GroupMotion"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetState(), 2) << "its one transition is checked";
    auto* basic = dynamic_cast<TFrameListItem_Check*>(c.Row(u"GroupBasic"));
    EXPECT_EQ(basic->GetState(), 0);
    // The state goes down to the four rows of the group and from there into their entries.
    basic->Box->SetState(2);  // as a click on the group's box
    EXPECT_EQ(c.Rows(true).find("[GroupBasic]:2 older:2 u1:2 fade:2 u2:2") != std::string::npos,
              true)
        << c.Rows(true);
    EXPECT_TRUE(c.Panel->FindEffect(u"u1")->IsChecked());
    // The change goes up this time: three of the four are still checked, so the group turns to 1
    // and leaves the other rows as they are.
    static_cast<TFrameListItem_Check*>(c.Row(u"u1"))->Box->SetState(0);
    EXPECT_EQ(basic->GetState(), 1) << "one of four unchecked: mixed";
    EXPECT_FALSE(c.Panel->FindEffect(u"u1")->IsChecked());
    // The key is given straight to the row, so no focus is needed. It brings u1 back from 0 to 2,
    // which makes four of four.
    TKeyboardData space{vkSpace, 0, kdKeyDown, false};
    c.Row(u"u1")->KeyEvent(space);
    EXPECT_TRUE(space.Handled);
    EXPECT_EQ(basic->GetState(), 2) << "space checks the row again";
}

TEST(TransitionList, CollapsedGroupsSurviveARebuildAndANewPanel)
{
    // The section lives outside the block, so it outlasts the first panel and is the one way the
    // second can learn of the collapsed group.
    auto states = New<TIniSection>();
    {
        TPanelCase c(false, states.Get());
        TTreeItem* motion = c.Panel->FindEffectNode(u"GroupMotion");
        motion->SetExpandState(tsCollapsed);
        EXPECT_FALSE(c.Row(u"wipe")->GetVisible());
        // A rebuild may replace nodes and rows, so they are looked up by name again and the
        // earlier pointer is not used.
        c.Panel->Rebuild();
        EXPECT_EQ(c.Panel->FindEffectNode(u"GroupMotion")->State, tsCollapsed);
        EXPECT_FALSE(c.Row(u"wipe")->GetVisible());
        c.Panel->SetGroupStateSection(states.Get());  // the same section: nothing changes
        EXPECT_EQ(c.Panel->GroupStates.Get(), states.Get());
    }
    TPanelCase again(false, states.Get());
    EXPECT_EQ(again.Panel->FindEffectNode(u"GroupMotion")->State, tsCollapsed);
    // This group was not collapsed before, so it comes up open.
    EXPECT_EQ(again.Panel->FindEffectNode(u"GroupBasic")->State, tsExpanded);
}

TEST(TransitionList, AGermanQueryFindsTheUmlautAndClearingShowsAll)
{
    // The language is global and would carry over into other tests, so it is put back at the end.
    const UnicodeString saved = LanguageName;
    LanguageName = u"German (Swiss)";
    TPanelCase c(false);
    // The query and the caption with the umlaut both fold to Muller, so they match. The group of a
    // matching row stays visible with it, while both dividers are hidden.
    c.Panel->Search->SetText(u"Mueller");
    EXPECT_EQ(c.Rows(), "~-- ~[GroupFromProjectOptions] ~fromproj ~[GroupBasic] ~older ~u1 "
                        "~fade ~u2 ~[GroupMotion] ~wipe [GroupPeople] mueller ~[GroupMine] ~u3 "
                        "~-- ~[GroupProj] ~p1");
    ASSERT_NE(c.List()->GetSelected(), nullptr);
    EXPECT_EQ(c.List()->GetSelected()->GetName(), u"GroupPeople") << "the first visible row";
    // The panel saves the search box's state string in the settings when the text changes: text
    // flag 1, the query as typed and not as folded, the name field and no filter.
    const UnicodeString saved1 = c.Store->ReadString(u":Transition:TransitionSearchData:");
    EXPECT_EQ(saved1, u"1,Mueller,100,");
    // The panel stays the same, so this also shows that the language is read at each search.
    // Without folding, mue does not occur in the caption.
    LanguageName = u"English";
    c.Panel->Search->SetText(u"mue");
    EXPECT_FALSE(c.Row(u"mueller")->GetVisible()) << "English folds no accents";
    c.Panel->Search->SetText(u"");
    EXPECT_EQ(c.Rows().find('~'), std::string::npos) << "every row shows again";
    LanguageName = saved;
}

TEST(TransitionList, SearchByCategoryShowsTheWholeGroup)
{
    TPanelCase c(false);
    // This comes before the text because it also sets the text, here to empty. It reports nothing,
    // so the list is filtered only by the SetText that follows.
    c.Panel->Search->SetSearchData(u"0,,010,");
    // Case does not count: groupmo finds GroupMotion. The caption Wipe has nothing of it, so its
    // row shows only through the group.
    c.Panel->Search->SetText(u"groupmo");
    EXPECT_TRUE(c.Row(u"GroupMotion")->GetVisible());
    EXPECT_TRUE(c.Row(u"wipe")->GetVisible()) << "its transitions match by their group";
    EXPECT_FALSE(c.Row(u"fade")->GetVisible());
}

TEST(TransitionList, OptionChangesWriteTheEntryUnlessLocked)
{
    TPanelCase c(true);
    // Selecting comes first because the option rows belong to the chosen transition.
    c.Panel->SelectEffect(u"fade");
    auto* time = dynamic_cast<TOptionsProp*>(c.Panel->PropertyList->FindControl(u"time"));
    ASSERT_NE(time, nullptr);
    // The editor counts in seconds and the entry in milliseconds, so 3.5 is stored as 3500. In
    // this single choice it becomes the default time of both catalogues too.
    static_cast<TFrameEdit*>(time->Editor)->SetText(u"3.5");
    EXPECT_EQ(c.Panel->FindEffect(u"fade")->GetValue(u"time"), u"3500");
    EXPECT_EQ(c.Panel->GlobalEffects->GetDefaultTimeText(), u"3500");
    EXPECT_EQ(c.Panel->ProjectEffects->GetDefaultTimeText(), u"3500");
    // The editor still takes the new text, but nothing is written between Lock and Unlock: the
    // entry keeps 3500 and does not become 1000.
    c.Panel->Lock();
    static_cast<TFrameEdit*>(time->Editor)->SetText(u"1");
    c.Panel->Unlock();
    EXPECT_EQ(c.Panel->FindEffect(u"fade")->GetValue(u"time"), u"3500") << "locked: nothing";
}

TEST(TransitionList, MaxTimeCapsTheTimeRow)
{
    TPanelCase c(false);
    // Set before the selection, so that the option rows are made with the limit. 3000 milliseconds
    // are 3.0 in the editor, which works in seconds.
    c.Panel->MaxTime = 3000;
    c.Panel->SelectEffect(u"older");
    auto* time = dynamic_cast<TOptionsProp*>(c.Panel->PropertyList->FindControl(u"time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(SpinEditHelperOf(static_cast<TFrameEdit*>(time->Editor))->Max, 3.0);
}

TEST(TransitionList, PreviewKeepsTheShowsShapeInTheViewer)
{
    struct PreviewCase {
        int32_t W, H;       // the show's screen
        TRect Want;         // in the 400 x 200 viewer at the screen origin
        const char* Why;
    };
    // The largest rectangle of the show's shape is centred in the viewer. At a height of 200 the
    // wide show is about 356 across, leaving 22 on both sides. The 4000 by 1000 show fills the
    // width of 400 and is 100 high, with 50 above and below.
    const PreviewCase cases[] = {{1920, 1080, {22, 0, 378, 200}, "wide show: pillar box"},
                                 {100, 100, {100, 0, 300, 200}, "square show"},
                                 {4000, 1000, {0, 50, 400, 150}, "very wide: letterbox"},
                                 {0, 0, {22, 0, 378, 200}, "no size: full HD"}};
    for (const PreviewCase& p : cases) {
        SCOPED_TRACE(p.Why);
        test::TFixedTree tree;
        // The show's size is given when the panel is made, so each case needs a panel of its own.
        auto* panel = HandToParent(new TKOVEffectHelper(tree.Root->CreateChildFrame(), false,
                                                        p.W, p.H, 34),
                                   u"");
        panel->ViewerPanel->SetBoundsRect({0, 0, 400, 200});
        const TRect v = panel->GetViewerScreenRect();
        const TRect r = panel->GetPreviewRect();
        // The preview is given in screen coordinates, so the viewer's corner is added to the
        // expected values.
        EXPECT_RECT(r, v.Left + p.Want.Left, v.Top + p.Want.Top, v.Left + p.Want.Right,
                    v.Top + p.Want.Bottom);
    }
}

TEST(TransitionList, TheShippedStoreListsEveryEntryCaptioned)
{
    TRef<TIniFile> english = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
    // Captions are looked up through this hook, so it has to be in place before the rebuild that
    // makes them.
    ProjectBackEnd().LangText = [&](const UnicodeString& section, const UnicodeString& key,
                       const UnicodeString& def) {
        return english->ReadString(section, key, def);
    };
    TRef<TIniFile> doc = New<TIniFile>();
    // The two literals are joined by the preprocessor's rules for adjacent strings, so the macro
    // must be a string literal itself.
    ASSERT_TRUE(doc->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_TRANSITIONS "/effectstore.ini")));
    auto store = CatalogueOf(doc.Get());
    TPanelCase c(false);
    // The case has loaded its small catalogues already; starting over leaves only the shipped
    // entries to be listed.
    c.Panel->Reset();
    c.Panel->ImportCatalogue(store.Get(), false, false);
    c.Panel->Rebuild();
    int32_t listed = 0;
    // Only stored entries are counted, not the time modes a catalogue adds. An entry with a minor
    // version above 34 would have no row and stop the test.
    for (int32_t i = 0; i < store->StoredCount(); ++i) {
        const UnicodeString name = store->GetEffect(i)->GetName();
        SCOPED_TRACE(UnicodeToUTF8(name));
        TTreeItem* node = c.Panel->FindEffectNode(name);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->Parent, nullptr);
        EXPECT_FALSE(node->Caption.empty());
        // A caption that was not found in the texts would still show its key, and keys contain Eff
        // or Group.
        EXPECT_EQ(node->Caption.find(u"Eff"), UnicodeString::npos) << "translated";
        EXPECT_EQ(node->Parent->Caption.find(u"Group"), UnicodeString::npos) << "translated";
        ++listed;
    }
    EXPECT_EQ(listed, store->StoredCount());
    EXPECT_EQ(c.Row(u"page")->FindCaption()->GetText(), u"Page");
    // The time-mode entries the catalogue adds (a slide's choice: single choice) read as
    // words too, not as their names.
    TPanelCase single(true);
    single.Panel->Reset();
    single.Panel->ImportCatalogue(store.Get(), false, false);
    single.Panel->Rebuild();
    for (const char16_t* name : {u"default", u"defowntime", u"quick"}) {
        SCOPED_TRACE(UnicodeToUTF8(name));
        TTreeItem* node = single.Panel->FindEffectNode(name);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->Caption.empty());
        EXPECT_NE(node->Caption, UnicodeString(name));
        EXPECT_EQ(node->Parent->Caption.find(u"Group"), UnicodeString::npos) << "translated";
    }
    // The hook refers to english, a local of this test, and must not outlive it.
    ProjectBackEnd().LangText = nullptr;
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(TransitionList, TheMenuKeyAsksForTheFocusedRowsMenu)
{
    TPanelCase c(false);
    std::vector<std::pair<TFrameControl*, TPoint>> asked;
    // This first key is sent before a callback is set, and so it must stay unhandled.
    TKeyboardData menu{vkApps, 0, kdKeyDown, false};
    c.Panel->BubbleKey(menu);
    EXPECT_FALSE(menu.Handled) << "no callback: the key goes on";
    c.Panel->OnContextMenu = [&](TFrameControl* sender, int32_t x, int32_t y) {
        asked.push_back({sender, {x, y}});
    };
    // The menu is placed by the chosen row, so there has to be one before the key is sent.
    c.Panel->SelectEffect(u"wipe");
    TKeyboardData key{vkApps, 0, kdKeyDown, false};
    c.Panel->BubbleKey(key);
    EXPECT_TRUE(key.Handled);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, c.Panel);
    TFrameListItem* row = c.Row(u"wipe");
    // The expected place is the lower left corner of the row, turned into screen coordinates.
    const TPoint corner = row->ClientToScreen(0, row->Height());
    EXPECT_EQ(asked[0].second.X, corner.X);
    EXPECT_EQ(asked[0].second.Y, corner.Y);
}

TEST(TransitionList, ARightClickOnARowChoosesItAndAsksForItsMenu)
{
    TPanelCase c(false);
    std::vector<UnicodeString> asked;
    c.Panel->OnContextMenu = [&](TFrameControl* sender, int32_t x, int32_t y) {
        // For a right click the sender is the row itself, while the menu key names the panel.
        asked.push_back(sender->GetName());
        EXPECT_EQ(x, 321);
        EXPECT_EQ(y, 123);
    };
    // Another row is chosen first, so that finding wipe selected later proves that the press did
    // it.
    c.Panel->SelectEffect(u"fade");
    TFrameListItem* row = c.Row(u"wipe");
    // The right button as the forms report it (mbRight), pressed and released.
    for (uint8_t kind : {uint8_t(fkDown), uint8_t(fkUp)}) {
        TMouseEx mouse;
        mouse.Button = mbRight;
        mouse.Kind = kind;
        mouse.Pos = {row->Width() - 5, row->Height() / 2};
        // The screen position is made up and does not fit Pos, so the callback can get 321 and 123
        // only from the event.
        mouse.ScreenPos = {321, 123};
        row->MouseEvent(mouse);
    }
    ASSERT_TRUE(c.Panel->GetSelectedEffect());
    EXPECT_EQ(c.Panel->GetSelectedEffect()->GetName(), u"wipe") << "the right press chooses";
    ASSERT_EQ(asked.size(), 1u) << "the release asks once";
    EXPECT_EQ(asked[0], u"wipe");
}

TEST(TransitionList, EmptyAndUnknownNamesFindNothing)
{
    TPanelCase c(false);
    EXPECT_EQ(c.Panel->FindEffect(u""), nullptr);
    EXPECT_EQ(c.Panel->FindEffect(u"none"), nullptr);
    EXPECT_EQ(c.Panel->FindEffectNode(u""), nullptr);
    // Both ends are tried: -1 lies before the first row, and the count lies one past the last.
    EXPECT_EQ(c.Panel->FindEntryFrom(-1), nullptr);
    EXPECT_EQ(c.Panel->FindEntryFrom(c.List()->GetCount()), nullptr);
    EXPECT_EQ(c.Panel->FindEntryFrom(0)->GetName(), u"fromproj") << "past the divider and group";
    EXPECT_FALSE(c.Panel->DeleteEffect(u"none"));
    EXPECT_TRUE(c.Panel->DeleteEffect(u"p1"));
    EXPECT_EQ(c.Panel->FindEffect(u"p1"), nullptr);
    // fade exists, so the refusal comes from the kind of choice and not from a missing entry.
    EXPECT_FALSE(c.Panel->ApplyToCatalogue(c.Panel->FindEffect(u"fade"))) << "multiple choice";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(TransitionList, PreparingMakesTheMissingVariantSlidesOnce)
{
    TPanelCase c(false);
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object twin:custom\n    caption=Twin\n"
        "    sectionfield=mainprop\n    mainprop=11\n    slide_10=tw0\n    slide_01=tw1\n"
        "  end\nend\n");
    auto source = CatalogueOf(doc.Get());
    c.Panel->ImportCatalogue(source.Get(), false, true);  // before the source has slides
    TEffectProp* from = source->FindEffect(u"twin");
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->GetVariantCount(), 2);
    // With true a missing variant section is made, with false it is only looked up. Just variant 0
    // is made here, so the source has nothing to offer for variant 1.
    TIniSection* first = from->GetEffectObject(0, true);
    ASSERT_NE(first, nullptr);
    TIniList::WriteString(first, u"mark", u"from the source");
    int asked = 0;
    // Counting the calls shows whether a second preparation turns to the source again.
    c.Panel->OnGetSourceEffect = [&](const UnicodeString&) {
        ++asked;
        return from;
    };
    TEffectProp* e = c.Panel->PrepareEffect(u"twin", true);
    ASSERT_NE(e, nullptr);
    TIniSection* made = e->GetEffectObject(0, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TIniList::ReadString(made, u"mark", u""), u"from the source");
    EXPECT_NE(e->GetEffectObject(1, false), nullptr) << "a variant the source lacks is made too";
    // Changing the copy makes a second copying visible, since it would bring back the source's
    // text.
    TIniList::WriteString(made, u"mark", u"edited");
    c.Panel->PrepareEffect(u"twin", true);
    EXPECT_EQ(asked, 1) << "prepared once";
    EXPECT_EQ(TIniList::ReadString(e->GetEffectObject(0, false), u"mark", u""), u"edited");
    EXPECT_EQ(c.Panel->PrepareEffect(u"", true), nullptr);
}

// Each splitter stops where the pane before or after it would get below its minimum.
TEST(TransitionList, SplittersKeepThePaneMinimums)
{
    TPanelCase c(false);
    // A full drag is sent: the pointer first moves onto the splitter with no button, then presses,
    // moves with the button held and releases.
    auto drag = [&](TPoint from, TPoint to) {
        c.Tree.Mouse(from, fkMove, 0, 0);
        c.Tree.Mouse(from, fkDown, fbLeft, ssLeft);
        c.Tree.Mouse(to, fkMove, 0, ssLeft);
        c.Tree.Mouse(to, fkUp, fbLeft, 0);
    };
    TSplitterPanel* effect = c.Panel->EffectSplitter;
    TSplitterPanel* viewer = c.Panel->ViewerSplitter;
    ASSERT_EQ(effect->GetPosition().X, 160);
    // The splitter starts at the list's minimum of 160, so a drag to 20 must leave it there. The
    // 161 takes hold of it one pixel inside.
    drag({161, 150}, {20, 150});
    EXPECT_EQ(effect->GetPosition().X, 160) << "the list keeps 160";
    drag({161, 150}, {395, 150});
    // The panel is 400 wide, so the splitter ends where its own width and the 120 still fit to the
    // right of it.
    EXPECT_EQ(effect->GetPosition().X, 400 - 120 - effect->Width()) << "the right panel keeps 120";

    // Read after the drags above, because they moved the right panel, and the viewer splitter has
    // to be caught inside that panel.
    const int32_t vx = c.Panel->RightPanel->GetBoundsRect().Left + 10;
    drag({vx, viewer->GetPosition().Y + 1}, {vx, 295});
    EXPECT_EQ(viewer->GetPosition().Y, 300 - 90 - viewer->Height()) << "the options keep 90";
    // The start is read from the splitter again, since the drag before has moved it down.
    drag({vx, viewer->GetPosition().Y + 1}, {vx, 10});
    EXPECT_EQ(viewer->GetPosition().Y, 120) << "the viewer keeps 120";
}

}  // namespace
}  // namespace kov
