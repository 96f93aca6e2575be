// Trees in a frame list: expand states and the rows they show, filters, deleting subtrees with
// their attached objects, and the mouse on arrows and rows.
#include "ControlLibTestUtil.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameTree2.h"
#include <string>

namespace kov {
namespace {

// Builds a tree of five nodes over a list box and checks, after changes of state, which rows are
// left visible. Nodes hold the hierarchy and the expand states, rows belong to the list, and
// SetControl ties one to the other. Shown and Icon read the result back from the rows and their
// captions rather than from the nodes.
struct TTreeCase {
    test::TFixedTree T;
    TFrameListBox* Box = CreateFrameListBox(T.Root.Get(), u"box");
    TFrameList* List = Box->List;
    TRef<TTreeItem> Root;
    TTreeItem *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;
    // a { b { d { e } }, c }, bound to rows in tree order.
    TTreeCase()
    {
        Box->SetBoundsRect({0, 0, 300, 300});
        // Adopt takes over the reference from new without adding one.
        Root = TRef<TTreeItem>::Adopt(new TTreeItem(nullptr, u"a"));
        B = AddTreeNode(Root.Get(), u"b");
        D = AddTreeNode(B, u"d");
        E = AddTreeNode(D, u"e");
        C = AddTreeNode(Root.Get(), u"c");
        // Rows are appended, so this must be the tree order a, b, d, e, c; List->GetItem(3) is
        // therefore e.
        for (TTreeItem* n : {Root.Get(), B, D, E, C})
            n->SetControl(List->AddTextItem(n->Key));
        List->LayoutItems();
    }
    std::string Shown()
    {
        std::string s;
        for (int32_t i = 0; i < List->GetCount(); ++i)
            if (List->GetItem(i)->GetVisible())
                s += char(List->GetItem(i)->GetCaption()->GetText()[0]);
        return s;
    }
    TFrameTreeIcon* Icon(TTreeItem* n)
    {
        TFrameCaption* c = n->GetCaptionControl();
        // The icon is the caption's child that bears the node's name; the cast relies on no other
        // kind of child having it.
        for (int32_t i = 0; i < c->ChildCount(); ++i)
            if (c->GetChild(i)->GetName() == n->Name)
                return static_cast<TFrameTreeIcon*>(c->GetChild(i));
        return nullptr;
    }
};

TEST(Tree, AFirstChildCollapsesALeafAndCollapsingHidesTheSubtree)
{
    TTreeCase t;
    EXPECT_EQ(t.E->State, tsLeaf);
    EXPECT_EQ(t.D->State, tsCollapsed) << "a leaf that got a child";
    EXPECT_EQ(t.Shown(), "a") << "every parent starts collapsed";
    t.Root->SetExpandState(tsExpanded);
    EXPECT_EQ(t.Shown(), "abc");
    t.B->SetExpandState(tsExpanded);
    t.D->SetExpandState(tsExpanded);
    EXPECT_EQ(t.Shown(), "abdec");
    t.Root->SetExpandState(tsCollapsed);
    EXPECT_EQ(t.Shown(), "a") << "also the rows of expanded grandchildren";
    EXPECT_FALSE(t.List->GetItem(3)->GetSelectable());
    // B collapses while its row is hidden. Opening the root then shows b and c, while d and e stay
    // hidden although D itself is still expanded.
    t.B->SetExpandState(tsCollapsed);
    t.Root->SetExpandState(tsExpanded);
    EXPECT_EQ(t.Shown(), "abc") << "as their own states allow";
    EXPECT_EQ(t.E->GetLevel(), 3);
}

TEST(Tree, AFilterHidesASubtree)
{
    TTreeCase t;
    int32_t changes = 0;
    for (TTreeItem* n : {t.Root.Get(), t.B, t.C, t.D, t.E}) {
        // Only b is rejected, yet d and e vanish with it, since a row needs its parents shown too.
        // The three expansions still go through and are reported.
        n->OnFilter = [](TTreeItem* node) { return node->Key != u"b"; };
        n->OnExpandChanged = [&changes](TTreeItem*) { ++changes; };
    }
    for (TTreeItem* n : {t.Root.Get(), t.B, t.D})
        n->SetExpandState(tsExpanded);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(t.Shown(), "ac");
}

class TCounted : public TRefObject {
public:
    explicit TCounted(int32_t* gone) : Gone(gone) {}
    void Dispose() override
    {
        // Counts before the base call, so nothing is read from the object after it has been
        // disposed of.
        ++*Gone;
        TRefObject::Dispose();
    }
    int32_t* Gone;
};

TEST(Tree, DeletingANodeFreesItsSubtreeAndAttachedObjects)
{
    TTreeCase t;
    int32_t gone = 0;
    for (TTreeItem* n : {t.B, t.D, t.E})
        n->Attach(new TCounted(&gone));
    EXPECT_NE(t.D->FindData<TCounted>(), nullptr);
    EXPECT_EQ(t.Root->GetChild(1), t.C);
    // Removing b takes d and e along, so three attached objects go, and c moves from index 1 to 0.
    EXPECT_TRUE(t.Root->DeleteChild(0));
    EXPECT_EQ(gone, 3);
    EXPECT_EQ(t.Root->GetCount(), 1);
    EXPECT_EQ(t.Root->GetChild(0), t.C);
    EXPECT_FALSE(t.Root->DeleteChild(5));
    EXPECT_EQ(t.List->GetCount(), 5) << "the rows stay the list's";
}

TEST(Tree, TheArrowTogglesOnceAndTheRightButtonFocusesAndAsksForAMenu)
{
    TTreeCase t;
    TFrameTreeIcon* icon = t.Icon(t.Root.Get());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 16) << "depth 0";
    EXPECT_EQ(t.Icon(t.B)->Width(), 24) << "a level deeper, 8 more";
    t.Box->Content->SetPosition(0, 0);
    // Brings the device's regions up to date before the mouse is used. Expanding the root moves
    // rows, so this is done again before the click on c.
    t.T.Device->UpdateRegions(t.T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    const TPoint arrow = icon->ClientToScreen(6, icon->Height() / 2);
    t.T.Mouse(arrow, fkDown, fbLeft, ssLeft);
    t.T.Mouse(arrow, fkUp, fbLeft, 0);
    EXPECT_EQ(t.Root->State, tsExpanded) << "a press on the arrow";
    // A double click arrives as press, release, fkDoubleClick, release. If the third event toggled
    // as well, the root would be collapsed again.
    t.T.Mouse(arrow, fkDoubleClick, fbLeft, ssLeft);
    t.T.Mouse(arrow, fkUp, fbLeft, 0);
    EXPECT_EQ(t.Root->State, tsExpanded) << "the double click's second press does not toggle";

    int32_t menus = 0;
    t.C->OnContextClick = [&menus](TTreeItem*, const TMouseEx&) { ++menus; };
    t.T.Device->UpdateRegions(t.T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    TFrameListItem* row = t.C->Item;
    // Five pixels from the right end keeps the point clear of the arrow.
    const TPoint p = row->ClientToScreen(row->Width() - 5, row->Height() / 2);
    t.T.Mouse(p, fkDown, fbRight, ssRight);
    EXPECT_EQ(t.List->GetSelected(), row) << "a right press focuses the row";
    t.T.Mouse(p, fkUp, fbRight, 0);
    EXPECT_EQ(menus, 1);
}

}  // namespace
}  // namespace kov
