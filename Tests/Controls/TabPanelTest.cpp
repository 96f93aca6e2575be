// The light tab strip (boundaries, flat separators, Change only on a change) and the tab panel
// (pages made once, Ctrl+Tab wrapping both ways, event 101, turning the list horizontal).
#include "ControlLibTestUtil.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"

namespace kov {
namespace {

// Checks a light tab strip by its boundaries, clicks and painted pixels, and a tab panel whose
// pages follow the active tab of its list. In the panel tests the active tab changes either
// through the list or by Ctrl+Tab sent to the helper, and page visibility and the page event are
// read afterwards. One counter type serves both controls, but the strip is hooked up for changes
// only and the panel for page changes only.
struct TEventCount : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        Changes += code == fcChange;
        Pages += code == kTabPageChanged;
    }
    int Changes = 0, Pages = 0;
};

TEST(LiteTabs, BoundariesSeparatorsAndChanges)
{
    test::TFixedTree tree;
    TFrameLiteTabs* strip = CreateLiteTabs(tree.Root.Get());
    strip->SetBoundsRect({0, 0, 100, 24});
    TEventCount ev;
    strip->GetEvents()->Add(fcChange, &ev);
    strip->AddTabs({u"A", u"B", u"C"});
    // One call that adds three tabs reports three changes, one for each.
    EXPECT_EQ(ev.Changes, 3);
    // Each tab is 31 pixels wide and the first starts at 3, which gives 3, 34 and 65; 96 is the
    // right end of the last.
    const int32_t want[] = {3, 34, 65, 96};
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(strip->Boundary(i), want[i]);
    // HitTest counts tabs from 1 and returns 0 for a miss, whereas TabIndex counts from 0. The
    // right end at 96 still belongs to the third tab.
    EXPECT_EQ(strip->HitTest(96, 5), 3) << "the last tab one pixel further";
    EXPECT_EQ(strip->HitTest(97, 5), 0);
    strip->SetTabIndex(0);
    EXPECT_EQ(ev.Changes, 3) << "already selected";
    // x 50 lies between the boundaries 34 and 65, so the press and release select the second tab,
    // index 1.
    tree.Mouse({50, 10}, fkDown, fbLeft, ssLeft);
    tree.Mouse({50, 10}, fkUp, fbLeft, 0);
    EXPECT_EQ(strip->TabIndex, 1);
    EXPECT_EQ(ev.Changes, 4);

    strip->Flat = true;
    // With no tab selected or hot, the separators can be looked at without either highlight.
    strip->SetTabIndex(-1);
    strip->HotIndex = -1;
    // A distinctive colour lets the scan below pick the separator out of row 12, the middle of the
    // strip.
    strip->Theme->NormalLine = 0xFF123456;
    test::TPixelSurface s(100, 24);
    strip->Paint(&s);
    int lines = 0, at = -1;
    for (int x = 0; x < 100; ++x)
        if (s.At(x, 12) == 0xFF123456u) {
            ++lines;
            at = x;
        }
    EXPECT_EQ(lines, 1) << "only the middle tab draws its left separator";
    EXPECT_EQ(at, 34);
}

struct TPanelCase {
    TPanelCase()
    {
        Helper = CreateTabListHelper(Tree.Root->CreateChildFrame(), u"panel");
        Helper->SetBoundsRect({0, 0, 400, 300});
        // Hooked up before the tabs go in, so building the case may already count page changes.
        // The tests therefore compare with a lower bound or with a count saved beforehand.
        Helper->GetEvents()->Add(kTabPageChanged, &Events);
        List = Helper->GetTabList();
        for (const char16_t* t : {u"One", u"Two", u"Three", u"Four", u"Five"})
            List->InsertTab(List->GetCount(), t);
        List->SetActiveControl(List->GetTab(0));
    }
    bool CtrlTab(bool shift)
    {
        TKeyboardData k{vkTab, TShiftState(ssCtrl | (shift ? ssShift : 0)), kdKeyDown, false};
        // The key goes straight to the helper's BubbleKey, so no focus is needed, and Handled
        // tells whether the helper took it.
        Helper->BubbleKey(k);
        return k.Handled;
    }
    test::TFixedTree Tree;
    TFrameTabListHelper* Helper = nullptr;
    TFrameTabList* List = nullptr;
    TEventCount Events;
};

TEST(TabPanel, PagesAreMadeOnceAndFollowTheActiveTab)
{
    TPanelCase c;
    TFramePanel* p0 = c.Helper->GetPage(0);
    // Asking for the page of an inactive tab creates it hidden; it becomes visible once its tab is
    // active.
    TFramePanel* p2 = c.Helper->GetPage(2);
    ASSERT_TRUE(p0 && p2);
    EXPECT_EQ(c.Helper->GetPage(0), p0) << "made once";
    // The five tabs have indices 0 to 4, so 5 has no page.
    EXPECT_EQ(c.Helper->GetPage(5), nullptr);
    EXPECT_TRUE(p0->GetVisible());
    EXPECT_FALSE(p2->GetVisible());
    EXPECT_EQ(p0->Width(), c.Helper->PageArea->Width());
    EXPECT_GT(c.Helper->PageArea->GetPosition().X, 0) << "right of a vertical list";
    c.List->SetActiveControl(c.List->GetTab(2));
    EXPECT_FALSE(p0->GetVisible());
    EXPECT_TRUE(p2->GetVisible());
    EXPECT_GE(c.Events.Pages, 1);
}

TEST(TabPanel, CtrlTabWrapsBothWaysAndHorizontalMovesThePagesBelow)
{
    TPanelCase c;
    EXPECT_TRUE(c.CtrlTab(true));
    EXPECT_EQ(c.List->GetActiveTab(), c.List->GetTab(4)) << "from the first to the last";
    EXPECT_TRUE(c.CtrlTab(false));
    EXPECT_EQ(c.List->GetActiveTab(), c.List->GetTab(0)) << "from the last to the first";
    // Counted afresh here so that a single switch, from the first tab to the second, can be seen
    // to raise exactly one event.
    const int pages = c.Events.Pages;
    EXPECT_TRUE(c.CtrlTab(false));
    EXPECT_EQ(c.Events.Pages, pages + 1);

    TFramePanel* page = c.Helper->GetPage(1);
    // Turns the list from vertical to horizontal: the page area moves from the right of the tabs
    // to below them, one pixel further down, and keeps its existing pages.
    c.List->SetOrientation(0);
    EXPECT_EQ(c.Helper->GetPage(1), page) << "not rebuilt";
    EXPECT_EQ(c.Helper->PageArea->GetPosition().X, 0);
    EXPECT_EQ(c.Helper->PageArea->GetPosition().Y, c.Helper->TabPanel->Height() + 1)
        << "below the tabs";
    EXPECT_EQ(c.Helper->TabPanel->Width(), 400);
}

}  // namespace
}  // namespace kov
