// Content containers: weighted and fixed items in rows and columns, stretching and centring,
// nested panels laid out once per update, the resizer's limits and the page stack.
#include "ControlLibTestUtil.h"
#include "qxFrameContainers.h"
#include "qxFrameEdit.h"

namespace kov {
namespace {

// Checks how content panels place child controls in a row or column, using plain boxes of a set
// size as items. A panel takes off margins, gaps and its fixed items, then shares the rest among
// the weighted ones; BeginUpdate and EndUpdate bracket the adding so that layout runs at the end.
// The other tests drag a resizer on a side panel and switch pages in a stack. Items and pages are
// freed inside a frame update.
TFramePanel* Box(TFrameContentPanel* panel, int32_t w, int32_t h)
{
    TFramePanel* p = CreateFramePanel(panel->CreateChildFrame(), u"");
    p->SetSize(w, h);
    return p;
}

TEST(ContentPanel, WeightsShareWhatTheFixedItemsAndGapsLeave)
{
    struct Case {
        std::vector<float> Weights;  // 0: a fixed item of width 100
        int32_t Width, Gap;
        std::vector<int32_t> Want;
        const char* Why;
    };
    // Each weighted item takes its share of what is still free, by the weights still to come. With
    // three equal weights in 100, 100 / 3 gives 33, then 67 / 2 = 33.5 gives 34, and the last gets
    // 33, so no pixel is lost.
    const Case cases[] = {
        {{0, 1, 3}, 400, 6, {100, 72, 216}, "288 free, shared 1 : 3"},
        {{1, 1, 1}, 100, 0, {33, 34, 33}, "33.5 rounds to even"},
        {{0, 0}, 400, 6, {100, 100}, "no weights: the rest stays on the right"},
        {{2}, 50, 0, {50}, "the last weighted item takes what is left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TFixedTree tree;
        TFrameContentPanel* row = CreateContentPanel(tree.Root->CreateChildFrame(), nullptr, false);
        row->SetBoundsRect({0, 0, c.Width, 30});
        row->SetGaps(c.Gap, 0);
        row->BeginUpdate();
        for (float w : c.Weights)
            row->AddItem(Box(row, 100, 20), w, 0);
        row->EndUpdate();
        int32_t x = 0;
        for (size_t i = 0; i < c.Want.size(); ++i) {
            TFrameControl* ctl = row->Items[i]->Control;
            EXPECT_EQ(ctl->Width(), c.Want[i]) << i;
            EXPECT_EQ(ctl->GetPosition().X, x) << i;
            // The row is 30 high and the box 20, so 5 remain on either side.
            EXPECT_EQ(ctl->GetPosition().Y, 5) << "centred across";
            x += c.Want[i] + c.Gap;
        }
    }
}

TEST(ContentPanel, StretchAcrossCentringAndNestedPanelsLaidOutOnce)
{
    test::TFixedTree tree;
    TFrameContentPanel* column = CreateContentPanel(tree.Root->CreateChildFrame(), nullptr, true);
    column->SetBoundsRect({0, 0, 200, 300});
    column->SetMargins(10, 10, 10, 10);
    column->BeginUpdate();
    TFramePanel* wide = Box(column, 50, 20);
    column->AddItem(wide, 0, ciStretchAcross);
    TFramePanel* narrow = Box(column, 50, 20);
    column->AddItem(narrow, 0, 0);
    TFrameContentPanel* inner = column->AddPanel(false, 1);
    inner->AddItem(Box(inner, 30, 10), 1, 0);
    // Read inside the update, so the differences below are the runs that EndUpdate causes.
    const int32_t columnRuns = column->LayoutRuns, innerRuns = inner->LayoutRuns;
    column->EndUpdate();
    EXPECT_EQ(column->LayoutRuns, columnRuns + 1) << "once for the whole update";
    EXPECT_EQ(inner->LayoutRuns, innerRuns + 1);
    EXPECT_EQ(wide->Width(), 180);
    EXPECT_EQ(wide->GetPosition().X, 10);
    EXPECT_EQ(narrow->Width(), 50);
    EXPECT_EQ(narrow->GetPosition().X, 10 + 65) << "centred: (180 - 50) / 2";
    // 300 less two margins of 10 is 280; the two boxes take 20 each.
    EXPECT_EQ(inner->Height(), 280 - 40) << "the weighted row takes the rest";
    EXPECT_EQ(inner->Width(), 180);
    EXPECT_EQ(inner->Items[0]->Control->Width(), 180);
    float w = 0;
    EXPECT_TRUE(column->GetWeight(2, w));
    EXPECT_EQ(w, 1.0f);
    // A fixed item has no weight and index 9 does not exist; both answer false.
    EXPECT_FALSE(column->GetWeight(0, w));
    EXPECT_FALSE(column->GetWeight(9, w));
    // Freeing an item frees its control and closes the gap.
    const int32_t children = column->ChildCount();
    BeginFrameUpdate();
    Free(column->Items[0]);
    EndFrameUpdate();
    EXPECT_EQ(column->Count(), 2);
    EXPECT_EQ(column->ChildCount(), children - 1);
    // The freed box was 20 high, so the next one moves up from 30 to the top margin, and the
    // indices behind it shift down by one.
    EXPECT_EQ(narrow->GetPosition().Y, 10);
    EXPECT_EQ(column->Items[1]->Index, 1);
}

TEST(ContentPanel, ResizerKeepsBetweenItsLimits)
{
    test::TFixedTree tree;  // 400 wide
    TFrameContentPanel* row = CreateContentPanel(tree.Root->CreateChildFrame(), nullptr, false);
    row->SetBoundsRect({0, 0, 400, 300});
    TFrameContentPanel* side = row->AddPanel(true, 0);
    side->SetSize(100, 300);
    TContentPanelResizer* r = CreateContentPanelResizer(side, 2);
    EXPECT_EQ(r->MinSize, 256);
    EXPECT_EQ(r->GetBoundsRect().Left, side->Width() - 4);
    // The resizer begins 4 inside the panel's right edge, so this point lies on that edge.
    const TPoint grip = r->ClientToScreen(4, 50);
    tree.Mouse(grip, fkDown, fbLeft, ssLeft);
    tree.Mouse({grip.X + 500, grip.Y}, fkMove, 0, ssLeft);
    // The upper limit would be 400 - 256 = 144, below the lower one, and the lower one wins.
    EXPECT_EQ(side->Width(), 256) << "a parent narrower than twice MinSize keeps MinSize";
    tree.Mouse({grip.X + 500, grip.Y}, fkUp, fbLeft, 0);
    r->MinSize = 100;
    // The panel is now 256 wide, so the grip has to be located again.
    const TPoint grip2 = r->ClientToScreen(4, 50);
    tree.Mouse(grip2, fkDown, fbLeft, ssLeft);
    tree.Mouse({grip2.X + 500, grip2.Y}, fkMove, 0, ssLeft);
    EXPECT_EQ(side->Width(), 300) << "the parent's width less MinSize";
    tree.Mouse({grip2.X - 1000, grip2.Y}, fkMove, 0, ssLeft);
    EXPECT_EQ(side->Width(), 100);
    tree.Mouse({grip2.X, grip2.Y}, fkUp, fbLeft, 0);
    EXPECT_EQ(r->GetBoundsRect().Left, side->Width() - 4) << "follows the panel";
}

TEST(MultiContentPanel, OnePageShowsAndAnIndexBeyondShowsNone)
{
    test::TFixedTree tree;
    TMultiContentPanel* stack = CreateMultiContentPanel(tree.Root->CreateChildFrame());
    stack->SetFillParent(true);
    EXPECT_EQ(stack->Width(), 400);
    TFrameContentPanel* a = stack->AddPage(true);
    TFrameContentPanel* b = stack->AddPage(false);
    EXPECT_TRUE(a->GetVisible());
    EXPECT_FALSE(b->GetVisible());
    stack->SetActivePage(1);
    EXPECT_FALSE(a->GetVisible());
    EXPECT_TRUE(b->GetVisible());
    EXPECT_EQ(b->Height(), 300);
    tree.Root->SetSize(300, 200);
    EXPECT_EQ(b->Width(), 300) << "the active page follows the container";
    stack->SetActivePage(7);
    // An index past the last page is stored as -1, not kept as 7.
    EXPECT_EQ(stack->ActivePage, -1);
    EXPECT_FALSE(a->GetVisible() || b->GetVisible());
    BeginFrameUpdate();
    Free(a);
    EndFrameUpdate();
    EXPECT_EQ(stack->Pages.size(), 1u);
}

}  // namespace
}  // namespace kov
