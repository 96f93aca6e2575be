// The publish menu on the SDL offscreen driver: reversed order, Up and Down over lines with
// the wrap at both ends (lines at the end included), the choice or -1 posted after the close,
// and the main window's button not reopening it within 300 ms of a close.
#include "ProgramTypes.h"
#include "StudioTestSupport.h"
#include "UnitMainPublish.h"
#include "qxActions.h"
#include "qxFrameCaption.h"
#include "qxInputTypes.h"
#include "qxDrawFrameUtils.h"
#include "qxPublishMenu2.h"
#include "qxUTF8.h"
#include <algorithm>

namespace kov {
namespace {

// The flags mark which rows are lines. The result is the next row in the given direction that is
// not a line, going round past either end, or -1 when there is none.
TEST(PublishMenuSteps, StepOverLinesAndWrapAtBothEnds)
{
    // rows: 0 item, 1 line, 2 item, 3 line, 4 line
    const std::vector<bool> lines = {false, true, false, true, true};
    struct Case { int32_t From; bool Down; int32_t To; const char* Why; };
    constexpr Case kCases[] = {
        {-1, true, 0, "no hot row: down gives the first"},
        {-1, false, 2, "no hot row: up gives the last that is no line"},
        {0, true, 2, "over a line"},
        {2, true, 0, "past the trailing lines it wraps instead of reading past the list"},
        {0, false, 2, "up from the first wraps to the last row"},
        {2, false, 0, "up over a line"},
        {99, true, 0, "a stale index counts as none"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(StepOverSeparators(lines, c.From, c.Down), c.To);
    }
    // With no row to land on, the search has to end and return -1 instead of going round forever.
    EXPECT_EQ(StepOverSeparators({true, true}, -1, true), -1) << "only lines";
    EXPECT_EQ(StepOverSeparators({}, -1, false), -1) << "empty";
}

class GuiPublishMenu : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because Env is needed right after it. The toolbar files are
        // written before Open(), so they are in place when the window is built.
        MainWindowTest::SetUp();
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
        ASSERT_NE(Open(), nullptr);
        Pump();
        // Some tests overwrite these two paths on the program object. TearDown puts them back so
        // that one test does not decide which publish entries the next one sees.
        SavedApp = GetKovProgram()->PlayerApp;
        SavedCompanion = GetKovProgram()->CompanionExe;
    }
    void TearDown() override
    {
        GetKovProgram()->PlayerApp = SavedApp;
        GetKovProgram()->CompanionExe = SavedCompanion;
        // Menu is null in the tests that open the window's own menu through ShowPublishMenu, so
        // nothing is freed here for them. A menu from Make() goes before the window it was popped
        // up over.
        if (Menu)
            Free(Menu->FormServices);
        MainWindowTest::TearDown();
    }
    // Gives rows 0 to 3: 11006, 11008, a line, 11002. The indices used in the tests below depend
    // on this order. Popup is checked with EXPECT because ASSERT macros cannot be used in a
    // function that returns a value.
    TPublishMenu* Make()
    {
        Menu = TPublishMenu::Create();
        Menu->AddItem(u"HD video", u"MP4 for any screen", 11006);
        Menu->AddItem(u"Mobile", u"For phones", 11008);
        Menu->AddSeparator();
        Menu->AddItem(u"Program", u"Runs by itself", 11002);
        Menu->OnChoice = [this](int32_t id) { Choices.push_back(id); };
        EXPECT_TRUE(Menu->Popup(Frame->FormServices, {100, 100}));
        return Menu;
    }
    // Follows the order of Items, which is the order SetReversed changes. A line shows up as -1.
    static std::vector<int32_t> Ids(TPublishMenu* m)
    {
        std::vector<int32_t> ids;
        for (TPublishItem* i : m->Items)
            ids.push_back(i->Id);
        return ids;
    }
    // Hands a key press straight to the menu, so focus and the window's key dispatch play no part.
    void Key(uint16_t vk)
    {
        TKeyboardData k;
        k.Key = vk;
        k.Kind = kdKeyDown;
        Menu->BubbleKey(k);
    }

    TPublishMenu* Menu = nullptr;
    // Answers in the order they arrived. Comparing the whole list also catches an answer given
    // twice.
    std::vector<int32_t> Choices;
    UnicodeString SavedApp, SavedCompanion;
};

TEST_F(GuiPublishMenu, ReversedListsTheLastAddedFirst)
{
    TPublishMenu* m = Make();
    EXPECT_EQ(Ids(m), (std::vector<int32_t>{11006, 11008, -1, 11002}));
    m->SetReversed(true);
    EXPECT_EQ(Ids(m), (std::vector<int32_t>{11002, -1, 11008, 11006}));
    m->SetReversed(true);  // the same again changes nothing
    EXPECT_EQ(Ids(m), (std::vector<int32_t>{11002, -1, 11008, 11006}));
    m->AddItem(u"Later", u"", 11009);
    EXPECT_EQ(m->Items.front()->Id, 11009) << "a row added while reversed goes in front";
    // Turning the order back moves 11009 from the front to the end, where a plain AddItem would
    // have put it. The size checks below rely on this order, with the line at index 2.
    m->SetReversed(false);
    EXPECT_EQ(Ids(m), (std::vector<int32_t>{11006, 11008, -1, 11002, 11009}));
    // Rows stack without gaps inside the margins; a line is thinner than a row.
    EXPECT_GT(m->Items[1]->GetBoundsRect().Top, m->Items[0]->GetBoundsRect().Top);
    EXPECT_LT(m->Items[2]->Height(), m->Items[1]->Height());
}

TEST_F(GuiPublishMenu, ArrowKeysStepOverTheLineAndEnterChooses)
{
    TPublishMenu* m = Make();
    // The hot row goes from none to 0, then 1, then past the line at 2 to 3. Down from 3 wraps to
    // 0 and Up returns to 3, whose id 11002 is the one Return reports.
    Key(vkDown);
    EXPECT_EQ(m->HotIndex(), 0);
    Key(vkDown);
    Key(vkDown);
    EXPECT_EQ(m->HotIndex(), 3) << "over the line";
    Key(vkDown);
    EXPECT_EQ(m->HotIndex(), 0) << "wraps";
    Key(vkUp);
    EXPECT_EQ(m->HotIndex(), 3);
    Key(vkReturn);
    // The choice is posted, so it reaches Choices only once the events are pumped.
    Pump();
    EXPECT_EQ(Choices, (std::vector<int32_t>{11002}));
}

TEST_F(GuiPublishMenu, ClosingWithoutAChoiceGivesMinusOne)
{
    TPublishMenu* m = Make();
    // A hot row is not yet a choice: the close still reports -1 although row 1 is highlighted.
    m->SetHot(1);
    m->Close();  // a press elsewhere closes the popup the same way
    Pump();
    EXPECT_EQ(Choices, (std::vector<int32_t>{-1}));
    EXPECT_LT(m->TimeSinceClose(), 300u);
    // The same menu can be popped up again straight after a close. The 300 ms pause belongs to the
    // window's button, not to Popup.
    ASSERT_TRUE(m->Popup(Frame->FormServices, {100, 100}));
    m->Confirm(2);  // a line is no choice
    Pump();
    EXPECT_EQ(Choices, (std::vector<int32_t>{-1, -1}));
}

TEST_F(GuiPublishMenu, TheMacEntryNeedsTheBundleAndTheCompanionEntryStaysOut)
{
    TKovProgram* program = GetKovProgram();
    // With a path set here, the entry's absence from both lists below cannot be put down to an
    // empty setting.
    program->CompanionExe = UTF8ToUnicode(Env->U("bin/companion"));  // as if installed
    struct Case { bool Bundle; std::vector<int32_t> Ids; };
    const Case kCases[] = {
        {false, {11006, 11008, 11009, -1, 11002, 11003}},
        {true, {11006, 11008, 11009, -1, 11002, 11003, 11004}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Bundle);
        // SetUp wrote files into bin, so that directory exists and serves as the bundle; the other
        // path does not exist.
        program->PlayerApp = UTF8ToUnicode(Env->U(c.Bundle ? "bin" : "bin/missing.app"));
        if (TPublishMenu* old = Frame->Publishing->PublishMenu) {  // built again at next opening
            Free(old->FormServices);
            Frame->Publishing->PublishMenu = nullptr;
        }
        Frame->ShowPublishMenu();
        TPublishMenu* m = Frame->Publishing->PublishMenu;
        ASSERT_NE(m, nullptr);
        std::vector<int32_t> ids;
        for (TPublishItem* item : m->Items)
            ids.push_back(item->IsSeparator() ? -1 : item->Id);
        // The window may show the menu in either order, so the ids are turned back to the order
        // they were added in before comparing.
        if (m->Reversed())
            std::reverse(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.Ids);
        m->Close();
        Pump();
        // The main menu's own entry 11004 has to follow the same rule as the popup: hidden exactly
        // when the bundle is not there.
        Frame->UpdateMainMenuAction(nullptr, Frame->RootActions->FindById(11004));
        EXPECT_EQ(Frame->RootActions->FindById(11004)->Hidden, !c.Bundle);
    }
}

TEST_F(GuiPublishMenu, TheButtonDoesNotReopenTheMenuItJustClosed)
{
    GetKovProgram()->PlayerApp = UTF8ToUnicode(Env->U("bin"));  // the Mac entry is there
    Frame->ShowPublishMenu();
    TPublishMenu* m = Frame->Publishing->PublishMenu;
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsShown());
    // 11006 is added first and 11004 last, so which of them is in front depends on the order in
    // use.
    EXPECT_EQ(m->Items.front()->Id, m->Reversed() ? 11004 : 11006);
    m->Close();
    Pump();
    EXPECT_EQ(Frame->Publishing->LastPublishChoice, -1) << "nothing chosen, nothing run";
    // This call comes well within 300 ms of the close, as when a press on the button first closes
    // the popup and then counts as a click.
    Frame->ShowPublishMenu();
    EXPECT_FALSE(m->IsShown()) << "the press that closed it";
}

}  // namespace
}  // namespace kov
