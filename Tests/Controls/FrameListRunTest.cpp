// A long seeded run of keys, clicks, inserts, moves and removals on a frame list: after every
// step the rows are numbered 0..n-1 and focus, anchor and selection rest on live, selectable
// rows (the fuzz target's check, on a fixed seed).
#include "ControlLibTestUtil.h"
#include "qxFrameList.h"
#include "qxInputTypes.h"
#include <random>
#include <string>

namespace kov {
namespace {

::testing::AssertionResult ListIsSound(TFrameList* l)
{
    // Asks every row for its own number and list, so an edit that forgets to renumber the rows
    // behind it shows at the first wrong one.
    for (int32_t i = 0; i < l->GetCount(); ++i) {
        TFrameListItem* it = l->GetItem(i);
        if (it->GetIndex() != i || it->GetList() != l)
            return ::testing::AssertionFailure() << "row " << i << " numbered " << it->GetIndex();
        if (it->IsSelected() && !it->GetSelectable())
            return ::testing::AssertionFailure() << "a divider is selected at " << i;
    }
    // The focused row need not be selected, so it is checked apart from the selection. No focus
    // and no anchor are both sound.
    TFrameListItem* f = l->GetSelected();
    if (f && (f->GetList() != l || !f->GetSelectable()))
        return ::testing::AssertionFailure() << "the focus rests on a row that cannot hold it";
    if (l->Anchor && (l->Anchor->GetList() != l || !l->Anchor->GetSelectable()))
        return ::testing::AssertionFailure() << "the anchor is no live selectable row";
    return ::testing::AssertionSuccess();
}

TEST(FrameList, ASeededRunOfEditsKeepsIndexesFocusAndSelectionSound)
{
    test::TFixedTree tree;
    TFrameList* l = CreateFrameList(tree.Root->CreateChildFrame(), u"list");
    l->SetBoundsRect({0, 0, 200, 300});
    l->SetFocus();
    // The standard fixes the output of mt19937 for a given seed, so a failing step number can be
    // reached again by the same run.
    std::mt19937 rng(60);
    // Gives 0 to n - 1. An n of 0 would divide by zero, which is why the cases that pick an
    // existing row test n first, while n + 1 works on an empty list too.
    auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    static const uint16_t keys[] = {vkHome, vkEnd, vkUp, vkDown, vkLeft, vkSpace};
    for (int step = 0; step < 4000; ++step) {
        const int32_t n = l->GetCount();
        const TShiftState mods = TShiftState((rng() & 1 ? ssShift : 0) | (rng() & 1 ? ssCtrl : 0));
        switch (pick(9)) {
        case 0:
        case 1: l->InsertTextItem(pick(n + 1), u"row"); break;
        case 2: l->InsertDivider(pick(n + 1), pick(2) ? -1 : 4); break;
        case 3:
            if (n)
                Free(l->GetItem(pick(n)));
            break;
        case 4:
            // The target runs from -1 to n, one beyond the valid indexes at either end: with 5
            // rows it is -1 to 5. An index of -1 takes the row out of the list.
            if (n)
                l->GetItem(pick(n))->SetIndex(pick(n + 2) - 1);
            break;
        case 5: {
            TKeyboardData k{keys[pick(6)], mods, kdKeyDown, false};
            tree.Root->DispatchKey(k);
            break;
        }
        case 6:
            if (n) {
                const TRect r = l->GetItem(pick(n))->GetBoundsRect();
                // One pixel below the row's top, so the point also falls inside a low divider.
                const TPoint p{r.Left + 3, r.Top + 1};
                tree.Mouse(p, fkDown, fbLeft, TShiftState(mods | ssLeft));
                tree.Mouse(p, fkUp, fbLeft, mods);
            }
            break;
        case 7:
            l->MultiSelect = rng() & 1;
            l->WrapAround = rng() & 1;
            // True for three values of four, so most of the run selects as the focus moves.
            l->SelectionFollowsFocus = rng() & 3;
            break;
        case 8:
            // Comes up about once in 9 x 40 = 360 steps. Inserts are three cases of nine and Free
            // only one, so the list grows long between two clears.
            if (pick(40) == 0)
                l->Clear();
            break;
        }
        // Checked after each step and stopping at the first failure, so the reported step is the
        // one that broke the list.
        ASSERT_TRUE(ListIsSound(l)) << "step " << step;
    }
}

}  // namespace
}  // namespace kov
