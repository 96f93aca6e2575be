// The objects tree's drag helper on a fake tree of ten 20-pixel rows, at scale factors 1, 1.25
// and 1.5: drop keys and the gap they open, the marker's colours and geometry, the closing
// place, nothing made before the start threshold, the list's update ended when a step throws,
// and rows that vanish mid-drag or a tree with no rows.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxFrameListBox.h"
#include "qxKovObjectsTreeUtils.h"
#include <stdexcept>

namespace kov {
namespace {

constexpr int32_t kRowH = 20;

class TFakeRow : public TTreeDragItem {
public:
    using TTreeDragItem::TTreeDragItem;
    bool CanDropOn(TFrameListItem*, uint8_t mode) override { return !RefuseInto || mode != 2; }
    bool RefuseInto = false;
};

struct TTreeCase {
    explicit TTreeCase(float ppi, int32_t rows = 10) : Tree(ppi)
    {
        Box = CreateFrameListBox(Tree.Root.Get(), u"");
        Box->SetBoundsRect({0, 0, 200, 150});
        for (int32_t i = 0; i < rows; ++i) {
            auto* r = HandToParent(new TFakeRow(Box->List, i), u"");
            r->SetSelectable(true);
            r->SetSize(200, kRowH);
            Rows.push_back(r);
        }
        Box->AlignList();
        Helper = HandToParent(new TTreeDragHelper(Box), u"");
    }
    // A record at y pixels below the tree's top (screen coordinates).
    TMouseEx At(int32_t y) const
    {
        TMouseEx m;
        const TPoint o = Box->ClientToScreen(0, 0);
        m.Pos = {50, y};
        m.ScreenPos = {o.X + 50, o.Y + y};
        m.Button = 1;
        return m;
    }
    // Presses row 1 and drags it far enough to start.
    void StartOnRow1()
    {
        Rows[1]->SetSelected(true);
        Helper->Press(Rows[1], At(30));
        ASSERT_TRUE(Helper->DragMove(At(60)));
    }
    TColor32 Sel() { return Box->GetStyles()->SelFone; }
    test::TFixedTree Tree;
    TFrameListBox* Box = nullptr;
    std::vector<TFakeRow*> Rows;
    TTreeDragHelper* Helper = nullptr;
};

struct ScaleCase {
    float Ppi;
    int32_t Gap, Line;
};
constexpr ScaleCase kScales[] = {{96, 6, 2}, {120, 8, 2}, {144, 9, 3}};

TEST(TreeDrag, GapAndLineFollowTheScaleRoundingHalvesToEven)
{
    for (const ScaleCase& s : kScales) {
        SCOPED_TRACE(s.Ppi);
        TTreeCase t(s.Ppi);
        EXPECT_EQ(t.Helper->GapHeight, s.Gap);
        EXPECT_EQ(t.Helper->LineWidth, s.Line);
    }
}

TEST(TreeDrag, KeysPlaceholderAndMarkerAcrossPlaces)
{
    for (const ScaleCase& s : kScales) {
        SCOPED_TRACE(s.Ppi);
        TTreeCase t(s.Ppi);
        t.Rows[4]->AcceptsChildren = true;
        t.StartOnRow1();
        TTreeDragHelper* h = t.Helper;
        // Row 1 is hidden: places are rows 0, 2, 3, 4 ... stacked at 0, 20, 40, 60 ...
        EXPECT_FALSE(t.Rows[1]->GetVisible());
        ASSERT_EQ(h->Places.Count(), 10) << "nine rows and the closing place";
        const int32_t g = s.Gap;
        // Lower half of row 3 (no children): "3+".
        ASSERT_TRUE(h->DragMove(t.At(40 + g + 12)));
        ASSERT_NE(h->Placeholder, nullptr);
        EXPECT_EQ(h->Placeholder->GetName(), u"3+");
        EXPECT_EQ(h->Placeholder->GetIndex(), 4);
        EXPECT_EQ(h->Placeholder->Height(), g);
        EXPECT_EQ(h->DropTarget, t.Rows[3]);
        EXPECT_EQ(h->DropMode, dmAfter);
        TFrameListItem* first = h->Placeholder;
        // The marker: a line from the row's left to the pressed row's width, in the gap.
        EXPECT_TRUE(h->DropAllowed);
        EXPECT_EQ(h->DropMarker->GetColor(), t.Sel());
        const int32_t rowW = t.Rows[1]->Width();
        ASSERT_GT(rowW, 0);
        EXPECT_RECT(h->DropMarker->GetBoundsRect(), 0, 60 + (g - s.Line) / 2, rowW,
                    60 + (g - s.Line) / 2 + s.Line);
        EXPECT_EQ((g - s.Line) / 2, s.Ppi == 96 ? 2 : 3);
        // Still inside the same place: the same placeholder.
        ASSERT_TRUE(h->DragMove(t.At(40 + g + 13)));
        EXPECT_EQ(h->Placeholder, first);
        // Upper part of row 4: "4", a new placeholder at the same insertion index.
        ASSERT_TRUE(h->DragMove(t.At(60 + g + 2)));
        EXPECT_EQ(h->Placeholder->GetName(), u"4");
        EXPECT_EQ(h->Placeholder->GetIndex(), 4);
        EXPECT_EQ(h->DropMode, dmBefore);
        // Its middle: into row 4, a translucent box over it, the gap after it.
        ASSERT_TRUE(h->DragMove(t.At(60 + g + 10)));
        EXPECT_EQ(h->Placeholder->GetName(), u"4!");
        EXPECT_EQ(h->Placeholder->GetIndex(), 5);
        EXPECT_EQ(h->DropMode, dmInto);
        EXPECT_RECT(h->DropMarker->GetBoundsRect(), 0, 60, t.Rows[4]->Width(), 80);
        EXPECT_EQ(h->DropMarker->GetColor(), SetColor32Alpha(t.Sel(), 128));
        EXPECT_EQ(h->FloatPanel->GetVisible(), false) << "the floating panel stays hidden";
        h->EndDrag();
        EXPECT_TRUE(t.Rows[1]->GetVisible());
        EXPECT_EQ(t.Box->List->GetCount(), 10) << "the placeholder went";
        EXPECT_EQ(h->DropMarker, nullptr);
    }
}

TEST(TreeDrag, ARefusedDropShowsTheRefusedColour)
{
    TTreeCase t(96);
    t.Rows[4]->AcceptsChildren = true;
    t.Rows[1]->RefuseInto = true;
    t.StartOnRow1();
    TTreeDragHelper* h = t.Helper;
    ASSERT_TRUE(h->DragMove(t.At(60 + 6 + 10)));
    EXPECT_EQ(h->DropMode, dmInto);
    EXPECT_FALSE(h->DropAllowed);
    EXPECT_EQ(h->DropMarker->GetColor(), SetColor32Alpha(RGBAToColor32(255, 128, 128, 255), 128));
    ASSERT_TRUE(h->DragMove(t.At(60 + 6 + 2)));
    EXPECT_TRUE(h->DropAllowed);
    ASSERT_TRUE(h->DragMove(t.At(60 + 6 + 10)));
    EXPECT_FALSE(h->DropAllowed) << "worked out on every move";
    h->EndDrag();
}

TEST(TreeDrag, BelowTheLastRowTheClosingPlaceIsChosen)
{
    TTreeCase t(96);
    t.StartOnRow1();
    TTreeDragHelper* h = t.Helper;
    ASSERT_TRUE(h->DragMove(t.At(140)));  // the content is 9 x 20 = 180 high after the hide
    ASSERT_TRUE(h->DragMove(t.At(1000)));
    EXPECT_EQ(h->DropTarget, nullptr);
    EXPECT_EQ(h->DropMode, dmBefore);
    EXPECT_EQ(h->Placeholder->GetName(), u"10");
    EXPECT_EQ(h->PlaceLineY(h->Places.Count() - 1, dmBefore), 180);
    h->EndDrag();
}

TEST(TreeDrag, NothingIsMadeBeforeTheStartThreshold)
{
    for (const ScaleCase& s : kScales) {
        SCOPED_TRACE(s.Ppi);
        TTreeCase t(s.Ppi);
        t.Rows[1]->SetSelected(true);
        t.Helper->Press(t.Rows[1], t.At(30));
        EXPECT_FALSE(t.Helper->DragMove(t.At(30 + s.Gap))) << "exactly the threshold";
        EXPECT_EQ(t.Helper->Placeholder, nullptr);
        EXPECT_EQ(t.Helper->DropMarker, nullptr);
        EXPECT_EQ(t.Box->List->GetCount(), 10);
        EXPECT_TRUE(t.Rows[1]->GetVisible());
        EXPECT_TRUE(t.Helper->DragMove(t.At(31 + s.Gap)));
        t.Helper->EndDrag();
    }
    TTreeCase off(96);
    DragEnabled = false;
    off.Rows[1]->SetSelected(true);
    off.Helper->Press(off.Rows[1], off.At(30));
    EXPECT_FALSE(off.Helper->DragMove(off.At(90)));
    DragEnabled = true;
}

struct TThrowOnGap : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        if (code == fcChildAdded && Armed && param)
            static_cast<TFrameControl*>(param)->GetEvents()->Add(fcResize, this);
        else if (code == fcResize && Armed)
            throw std::runtime_error("resize failed");
    }
    bool Armed = false;
};

struct TChangeCount : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override { Changes += code == fcChange; }
    int32_t Changes = 0;
};

TEST(TreeDrag, AStepThatThrowsStillEndsTheListsUpdate)
{
    TTreeCase t(96);
    t.StartOnRow1();
    TThrowOnGap thrower;
    t.Box->List->GetEvents()->Add(fcChildAdded, &thrower);
    thrower.Armed = true;
    EXPECT_THROW(t.Helper->DragMove(t.At(52)), std::runtime_error);
    thrower.Armed = false;
    t.Box->List->GetEvents()->RemoveHandler(&thrower);
    TChangeCount changes;
    t.Box->List->GetEvents()->Add(fcChange, &changes);
    t.Box->List->AddTextItem(u"after");
    EXPECT_GE(changes.Changes, 1) << "the list still in update mode would report nothing";
    t.Box->List->GetEvents()->RemoveHandler(&changes);
    t.Helper->EndDrag();
}

TEST(TreeDrag, RowsThatVanishAndEmptyTreesCostNoCrash)
{
    TTreeCase t(96);
    t.StartOnRow1();
    TTreeDragHelper* h = t.Helper;
    ASSERT_TRUE(h->DragMove(t.At(40 + 6 + 12)));  // over row 3
    ASSERT_EQ(h->DropTarget, t.Rows[3]);
    Free(t.Rows[3]);  // the list frees the row
    EXPECT_EQ(h->DropTarget, nullptr);
    EXPECT_TRUE(h->DragMove(t.At(40 + 6 + 13)));
    EXPECT_EQ(h->DropTarget, nullptr);
    Free(t.Rows[1]);  // the dragged row itself
    EXPECT_TRUE(h->DraggedItems.empty());
    EXPECT_TRUE(h->DragMove(t.At(100)));
    h->EndDrag();

    TTreeCase empty(96, 0);
    empty.Helper->Press(nullptr, empty.At(10));
    EXPECT_FALSE(empty.Helper->DragMove(empty.At(80)));
    TTreeCase all(96, 1);
    all.Rows[0]->SetSelected(true);
    all.Helper->Press(all.Rows[0], all.At(10));
    EXPECT_FALSE(all.Helper->DragMove(all.At(80))) << "no place left to drop on";
    EXPECT_TRUE(all.Rows[0]->GetVisible());
}

}  // namespace
}  // namespace kov
