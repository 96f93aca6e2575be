// The button table (all-button in both selection modes, hidden cells, regridding, scaled gaps,
// icon atlases) and the check list (code changes fire nothing, clicks do).
#include "ControlLibTestUtil.h"
#include "kovEffectControls.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

struct TChangeCount : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override { Count += code == fcChange; }
    int Count = 0;
};

struct TTableCase {
    explicit TTableCase(float ppi = 96) : Tree(ppi)
    {
        Table = CreateButtonTable(Tree.Root->CreateChildFrame(), u"table");
        Table->SetGrid(3, 3);
        Table->SetAllButton(1, 1);
        Table->GetEvents()->Add(fcChange, &Changes);
    }
    TFrameButton* B(int32_t i) { return Table->Buttons[size_t(i)]; }
    test::TFixedTree Tree;
    TFrameButtonTable* Table = nullptr;
    TChangeCount Changes;
};

TEST(ButtonTable, TheAllButtonFollowsTheOtherCellsInMultipleSelection)
{
    TTableCase c;
    const int others[] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (int k = 0; k < 8; ++k) {
        c.B(others[k])->Click();
        EXPECT_EQ(c.B(4)->GetDown(), k == 7) << "pressed with the eighth";
    }
    EXPECT_EQ(c.Changes.Count, 8);
    c.B(4)->Click();
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(c.B(i)->GetDown()) << i;
    // A hidden cell ignores clicks and does not count for the all-button.
    c.B(8)->SetVisible(false);
    c.Table->ClickButton(c.B(8));
    EXPECT_FALSE(c.B(8)->GetDown());
    for (int i : {0, 1, 2, 3, 5, 6})
        c.B(i)->Click();
    EXPECT_FALSE(c.B(4)->GetDown());
    c.B(7)->Click();
    EXPECT_TRUE(c.B(4)->GetDown()) << "the hidden cell is not waited for";
}

TEST(ButtonTable, SingleSelectionActsLikeRadioButtons)
{
    TTableCase c;
    c.Table->SetMultiSelect(false);
    EXPECT_FALSE(c.B(4)->IsEnabled());
    c.B(0)->Click();
    c.B(2)->Click();
    EXPECT_FALSE(c.B(0)->GetDown());
    EXPECT_TRUE(c.B(2)->GetDown());
    c.B(2)->Click();
    EXPECT_TRUE(c.B(2)->GetDown()) << "a second click keeps it";
    EXPECT_EQ(c.Changes.Count, 3);
    c.Table->SetMultiSelect(true);
    EXPECT_TRUE(c.B(4)->IsEnabled());
}

TEST(ButtonTable, RegriddingKeepsTheFirstButtonsAndGapsScale)
{
    TTableCase c;
    TFrameButton* first[4] = {c.B(0), c.B(1), c.B(2), c.B(3)};
    c.Table->SetGrid(2, 2);
    ASSERT_EQ(c.Table->Buttons.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.B(i), first[i]);
    EXPECT_EQ(c.Table->GetButton(0, 1), first[2]) << "button 2 moves to the second row";
    EXPECT_EQ(c.Table->AllButtonIndex, -1) << "the centre cell went";
    EXPECT_EQ(c.Table->GetButton(2, 0), nullptr);
    EXPECT_EQ(c.Table->GetPreferredWidth(), 32 * 2 + 10);
    EXPECT_EQ(c.B(3)->GetBoundsRect().Left, 42);
    c.Table->SetGrid(0, 5);
    EXPECT_TRUE(c.Table->Buttons.empty());

    TTableCase wide(144);
    wide.Table->SetGap(int32_t(3 * 1.5));
    EXPECT_EQ(wide.Table->GapPixels(), 6) << "trunc(4 x 1.5)";
    EXPECT_EQ(wide.Table->CellPixels().Width, 48) << "32 scaled once at creation";
}

TEST(ButtonTable, IconsComeFromTheAtlasOfTheScaleStep)
{
    TTableCase c;
    std::vector<TRef<TImage>> atlases = GetEffectAtlases();
    ASSERT_EQ(atlases.size(), 4u);
    c.Table->SetIcons(atlases, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7, 23});
    EXPECT_EQ(c.Table->CellPixels().Width, 20 + 15);
    EXPECT_EQ(c.Table->Width(), c.Table->GetPreferredWidth());
    EXPECT_TRUE(c.B(0)->GetCaption()->FindControl(u"FrameImage", false));
    EXPECT_FALSE(c.B(4)->GetCaption()->FindControl(u"FrameImage", false)) << "the all-button";
    // Broken atlases change nothing and crash nothing.
    c.Table->SetIcons(atlases, 0, 3, {0});
    c.Table->SetIcons({atlases[0]}, 8, 3, {99, -1});
    c.Table->SetIcons({}, 8, 3, {0});
    EXPECT_TRUE(GetEffectPicture(u"Dir9", 8, 1.5));
    EXPECT_EQ(GetEffectPicture(u"Dir9", 8, 2.0)->Params.Width, 54);
    EXPECT_FALSE(GetEffectPicture(u"Dir2", 2, 1.0));
    EXPECT_TRUE(FindListValue({u"a:1", u"Dir:left", u"dir:right"}, u"DIR") == u"left");
    EXPECT_TRUE(FindListValue({u"a:1"}, u"b").empty());
}

TEST(CheckList, ChangesByCodeFireNothingAndClicksDo)
{
    test::TFixedTree tree;
    TFrameCheckList* list = CreateCheckList(tree.Root->CreateChildFrame(), u"list");
    list->SetSize(200, 100);
    TChangeCount changes;
    list->GetEvents()->Add(fcChange, &changes);
    TFrameCheckBox* box = list->AddCheckBox();
    TFrameRadioButton* r1 = list->AddRadioButton();
    list->AddRadioButton();
    EXPECT_EQ(list->Count(), 3);
    EXPECT_GT(r1->GetBoundsRect().Top, box->GetBoundsRect().Top);
    list->SetChecked(0, true);
    list->SetChecked(1, true);
    list->SetChecked(2, true);
    EXPECT_EQ(changes.Count, 0);
    EXPECT_TRUE(list->IsChecked(0));
    EXPECT_FALSE(list->IsChecked(1)) << "the radio buttons uncheck each other";
    EXPECT_TRUE(list->IsChecked(2));
    box->Toggle();
    EXPECT_EQ(changes.Count, 1);
    EXPECT_FALSE(list->IsChecked(5));
}

}  // namespace
}  // namespace kov
