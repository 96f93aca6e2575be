// The grouped check list box without a window: the drop rule as a table, deleting button rows
// (refused and allowed, by Delete and by the button), Space on check and header rows, the
// change report that AddCheck keeps quiet, and the scroll bar that shows only for a taller list.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxGroupCheckListBox.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

// Puts the check list in a 200 by 150 panel. The tests reach its rows by index through Box, a
// plain pointer that is good only as long as the host lives.
struct TGroupHost {
    TGroupHost()
    {
        Host = CreateFramePanel(Tree.Root->CreateChildFrame(), u"");
        Host->SetSize(200, 150);
        Box = new TGroupCheckListkBox(Host, true);
        // Gives up the reference from creation; Box is still used afterwards because the host
        // keeps the object alive.
        Free(Box);  // the host holds it
    }
    // "H1" (group 1) "a" "b", "H2" (group 2) "c", "del" (group 2, button row).
    void FillGroups()
    {
        // The first entry names std::tuple, which lets the braced entries after it take the same
        // type. Rows go in at the current count, so they keep this order: headers at 0 and 3, the
        // button row at 5.
        for (auto [text, kind, group] : {std::tuple{u"H1", ckHeader, 1}, {u"a", ckCheck, 1},
                                         {u"b", ckCheck, 1}, {u"H2", ckHeader, 2},
                                         {u"c", ckCheck, 2}, {u"del", ckButton, 2}}) {
            TCheckListItem* r = Box->InsertRow(Box->GetRowCount(), kind, text);
            r->Group = group;
        }
    }
    bool Key(uint16_t key, uint8_t kind)
    {
        TKeyboardData k{key, 0, kind, false};
        Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    // Goes by row index and sets the focus directly, without a key or a click.
    void Focus(int32_t index) { Box->GetRow(index)->SetFocus(); }
    test::TFixedTree Tree;
    TFramePanel* Host = nullptr;
    TGroupCheckListkBox* Box = nullptr;
};

TEST(GroupCheckList, DropRuleTable)
{
    TGroupHost h;
    h.FillGroups();
    TCheckListItem* a = h.Box->GetRow(1);  // group 1
    TCheckListItem* c = h.Box->GetRow(4);  // group 2
    // Index is the gap the row would drop into, so the row above it, at Index - 1, decides: it
    // must be of the dragged row's group. For a at 3 that is b in group 1; at 4 it is the header
    // H2 in group 2. At 0 there is no row above, and at 7 there is none either, as the last one is
    // 5.
    struct Case {
        TCheckListItem* Dragged;
        int32_t Index;
        bool Allowed;
        const char* Why;
    } cases[] = {
        {a, 0, false, "above the first header"},
        {a, 1, true, "right below its header"},
        {a, 3, true, "below b, still group 1"},
        {a, 4, false, "below the group 2 header"},
        {c, 3, false, "group 2 below a group 1 row"},
        {c, 4, true, "group 2 below its header"},
        {c, 6, true, "the end, below a group 2 row"},
        {c, 7, false, "past the end: no row above"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        EXPECT_EQ(h.Box->CanDropAt(k.Dragged, k.Index), k.Allowed);
    }
    // A list that starts with a check row allows everything.
    TGroupHost flat;
    TCheckListItem* x = flat.Box->AddCheck(u"x", false);
    flat.Box->AddHeader(u"H")->Group = 5;
    x->Group = 1;
    // Index 2 lies below a header of group 5 while x is in group 1. The grouped list would refuse
    // that drop, but here the first row is not a header.
    for (int32_t i = 0; i <= 2; ++i)
        EXPECT_TRUE(flat.Box->CanDropAt(x, i)) << i;
    EXPECT_EQ(flat.Box->InsertRow(9, ckCheck, u"far"), nullptr);
    EXPECT_EQ(flat.Box->InsertRow(-1, ckCheck, u"before"), nullptr);
    // Index 0 is valid, so it is the kind that throws. A bad index only gives null, as the two
    // calls above show.
    EXPECT_THROW(flat.Box->InsertRow(0, 3, u"odd"), EAssertionFailed);
}

TEST(GroupCheckList, ARefusedDeleteKeepsTheRowAndDeleteOnAButtonRowAsks)
{
    TGroupHost h;
    h.FillGroups();
    int32_t asked = 0;
    bool allow = false;
    // The handler decides through its last argument. It reads allow by reference, so the test can
    // change the answer later without setting a new handler.
    h.Box->OnDeleteRow = [&](TGroupCheckListkBox*, TCheckListItem* row, bool& a) {
        ++asked;
        EXPECT_EQ(row->GetKind(), ckButton);
        a = allow;
    };
    h.Focus(5);
    ASSERT_EQ(h.Box->GetFocusedIndex(), 5);
    EXPECT_TRUE(h.Key(vkDelete, kdKeyDown));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.Box->GetRowCount(), 6) << "refused: the row stays";
    // The key is not handled on a check row and the handler is not asked, so the count stays at 1.
    h.Focus(4);
    EXPECT_FALSE(h.Key(vkDelete, kdKeyDown)) << "a check row is not deleted";
    EXPECT_EQ(asked, 1);
    allow = true;
    // The refusal left the button row at index 5, so the same row can be asked about again, now
    // with consent.
    h.Focus(5);
    EXPECT_TRUE(h.Key(vkDelete, kdKeyDown));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(h.Box->GetRowCount(), 5);
}

TEST(GroupCheckList, SpaceTogglesCheckRowsAndIsTakenOnHeadersWithoutChange)
{
    TGroupHost h;
    h.FillGroups();
    int32_t changes = 0;
    // Only the number of calls matters here, not the arguments, so they are left unnamed.
    h.Box->OnChange = [&](TGroupCheckListkBox*, int32_t, void*) { ++changes; };
    h.Focus(1);
    EXPECT_TRUE(h.Key(u' ', kdChar));
    EXPECT_TRUE(h.Box->GetRow(1)->IsChecked());
    EXPECT_GE(changes, 1) << "the check box's change is reported";
    // A header is not selectable, so it never holds the focus in use; put it there by hand.
    h.Box->ListBox->List->SetActiveControl(h.Box->GetRow(0));
    ASSERT_EQ(h.Box->GetFocusedIndex(), 0);
    // The count so far is kept because the test fixes no exact number of reports; what matters is
    // that Space on the header adds none.
    const int32_t before = changes;
    EXPECT_TRUE(h.Key(u' ', kdChar)) << "handled though headers have no check box";
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(h.Box->GetRow(0)->IsChecked());
    EXPECT_TRUE(h.Box->GetRow(5)->IsChecked()) << "a button row counts as checked";
}

TEST(GroupCheckList, AddCheckIsQuietAndRowsReportTheirGroups)
{
    TGroupHost h;
    int32_t checkChanges = 0;
    h.Box->OnChange = [&](TGroupCheckListkBox*, int32_t, void*) { ++checkChanges; };
    h.Box->AddHeader(u"H")->Group = 3;
    // Adding the header may report a change of its own, so the count is taken after it and only
    // the difference is checked.
    const int32_t afterHeader = checkChanges;
    TCheckListItem* r = h.Box->AddCheck(u"on", true);
    EXPECT_TRUE(r->IsChecked());
    // The row is added already checked. A second report would mean that setting the check box was
    // passed on as if the user had clicked it.
    EXPECT_LE(checkChanges - afterHeader, 1) << "only the list's own change, not the check";
    EXPECT_EQ(h.Box->GetRowGroup(0), 3);
    // An index without a row gives group -1 and a null row instead of an assertion.
    EXPECT_EQ(h.Box->GetRowGroup(7), -1);
    EXPECT_EQ(h.Box->GetRow(7), nullptr);
    EXPECT_FALSE(h.Box->GetRow(0)->GetSelectable()) << "headers are not selectable";
    h.Box->Clear();
    EXPECT_EQ(h.Box->GetRowCount(), 0);
}

TEST(GroupCheckList, TheBarShowsOnlyWhenTheListIsTaller)
{
    TGroupHost h;
    h.Box->AddCheck(u"one", false);
    // Updates are processed before each look at the scroll bar, so that the bar is judged on the
    // current rows.
    h.Tree.Device->ProcessUpdates();
    EXPECT_EQ(h.Box->ListBox->ScrollBars, 0);
    // With the first one this makes 31 rows in a host 150 pixels high, and the height check below
    // confirms that the list is taller than its box.
    for (int32_t i = 0; i < 30; ++i)
        h.Box->AddCheck(u"row " + IntToStr(i), false);
    h.Tree.Device->ProcessUpdates();
    EXPECT_GT(h.Box->ListBox->List->Height(), h.Box->ListBox->Height());
    EXPECT_EQ(h.Box->ListBox->ScrollBars, sbVertical);
    // Back to a single row, which shows that the bar also goes away again and is not only added.
    h.Box->Clear();
    h.Box->AddCheck(u"one", false);
    h.Tree.Device->ProcessUpdates();
    EXPECT_EQ(h.Box->ListBox->ScrollBars, 0);
}

}  // namespace
}  // namespace kov
