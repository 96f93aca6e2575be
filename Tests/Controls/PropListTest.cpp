// The property list (rows, radio groups, notifications, layout) and the group panel's rule.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameEdit.h"
#include "qxFrameGroupPanel.h"
#include "qxFramePropList.h"

namespace kov {
namespace {

// The list is 400 wide, and the layout test below takes its expected numbers from that width.
struct TPropFixture {
    TPropFixture()
    {
        List = CreateFramePropList(Tree.Root.Get(), u"props");
        List->SetBoundsRect({0, 0, 400, 300});
    }
    test::TFixedTree Tree;
    TFramePropList* List = nullptr;
};

TEST(PropList, RadioRowsOfOneGroupAreExclusive)
{
    TPropFixture f;
    TFramePropItem* a = f.List->AddRow(pkRadio, u"a");
    TFramePropItem* b = f.List->AddRow(pkRadio, u"b");
    TFramePropItem* c = f.List->AddRow(pkRadio, u"c");
    a->Group = b->Group = 1;
    c->Group = 2;
    c->SetChecked(true);
    a->SetChecked(true);
    // This changes the inner button, not the row. The group rule must therefore react to the
    // control's own change and not only to the row's SetChecked. b switches a off, while c has
    // another group number and stays on.
    static_cast<TFrameRadioButton*>(b->MainControl)->SetChecked(true);  // as a click does
    EXPECT_FALSE(a->GetChecked());
    EXPECT_TRUE(b->GetChecked());
    EXPECT_TRUE(c->GetChecked()) << "another group is untouched";
    TFramePropItem* check = f.List->AddRow(pkCheck, u"d");
    check->SetChecked(true);
    EXPECT_TRUE(check->GetChecked());
    // A caption row has nothing to check and reads as unchecked.
    EXPECT_FALSE(f.List->AddRow(pkCaption, u"e")->GetChecked());
}

TEST(PropList, ChangesAreReportedOnceWhileAHandlerRuns)
{
    TPropFixture f;
    TFramePropItem* a = f.List->AddRow(pkCheck, u"a");
    TFramePropItem* b = f.List->AddRow(pkCheck, u"b");
    a->NotifyOnCheck = b->NotifyOnCheck = true;
    std::vector<TFramePropItem*> told;
    // The handler flips b each time it runs. If changes made inside it were reported too, b's flip
    // would call the handler again without end.
    f.List->OnItemChange = [&](TFramePropList*, TFramePropItem* row) {
        told.push_back(row);
        b->SetChecked(!b->GetChecked());  // the handler changes another row
        a->SetChecked(true);
    };
    a->SetChecked(true);
    EXPECT_EQ(told, std::vector<TFramePropItem*>{a});
    ASSERT_TRUE(b->GetChecked()) << "the handler's change was made, not reported";
    // b goes from on to off, which is reported, and the handler flips it straight back on. That is
    // why told has two entries and b still reads as checked.
    b->SetChecked(false);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(b->GetChecked());
    b->NotifyOnCheck = false;
    b->SetChecked(false);
    EXPECT_EQ(told.size(), 2u) << "without NotifyOnCheck a check is not reported";
}

TEST(PropList, CaptionTakesSixtyPercentBesideAnEditor)
{
    TPropFixture f;
    // 60 percent of the list's 400.
    EXPECT_EQ(f.List->GetCaptionWidth(), 240);
    TFramePropItem* plain = f.List->AddRow(pkCaption, u"no editor");
    TFramePropItem* row = f.List->AddRow(pkCaption, u"with editor");
    TFramePanel* ed = CreateFramePanel(row->CreateChildFrame(), u"");
    ed->SetSize(50, 30);
    row->SetEditor(ed);
    f.List->LayoutRows();
    EXPECT_EQ(plain->Width(), 400);
    EXPECT_EQ(plain->MainControl->Width(), 400);
    EXPECT_EQ(row->MainControl->Width(), 240);
    // The editor's own width of 50 is replaced by what the caption and a gap of 8 leave: 152. Its
    // right edge meets the row's.
    EXPECT_EQ(ed->Width(), 400 - 240 - 8);
    EXPECT_EQ(ed->GetPosition().X, 400 - ed->Width());
    // The row grows to the taller of its two parts, here the editor's 30, and the caption of 16 is
    // centred in it at 7.
    EXPECT_EQ(row->Height(), 30);
    EXPECT_EQ(row->MainControl->GetPosition().Y, (30 - 16) / 2);
    EXPECT_EQ(row->GetPosition().Y, 16 + 8) << "rows stack with the row gap between";
    EXPECT_TRUE(row->SetValue(u"shown"));

    TFramePropItem* edited = f.List->AddRow(pkCaption, u"edit");
    edited->SetEditor(CreateFrameEdit(edited->CreateChildFrame()));
    EXPECT_TRUE(edited->SetValue(u"typed"));
    UnicodeString got;
    edited->GetValue(got, u"default");
    EXPECT_EQ(got, u"typed");
    // Without an editor there is no value to read, so GetValue hands back the default passed in.
    f.List->AddRow(pkCaption, u"none")->GetValue(got, u"default");
    EXPECT_EQ(got, u"default");
}

TEST(PropList, MovingARowRenumbersTheRowsBetween)
{
    TPropFixture f;
    TFramePropItem* rows[5];
    for (int i = 0; i < 5; ++i)
        rows[i] = f.List->AddRow(pkCaption, u"row");
    // Insert with a row that is already in the list moves it. Rows 0 to 2 shift down by one, and
    // each stored Index has to follow its row.
    EXPECT_TRUE(f.List->Insert(0, rows[3]));
    const TFramePropItem* want[5] = {rows[3], rows[0], rows[1], rows[2], rows[4]};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.List->GetItem(i), want[i]) << i;
        EXPECT_EQ(f.List->GetItem(i)->Index, i);
    }
    EXPECT_FALSE(f.List->Insert(5, rows[0])) << "a move needs an index below the count";
    // Remove detaches the row without freeing it: its List becomes null and it can be added again.
    // Four rows remain, so it comes back at index 4.
    EXPECT_EQ(f.List->Remove(1), rows[0]);
    EXPECT_EQ(rows[0]->List, nullptr);
    EXPECT_EQ(f.List->Add(rows[0]), 4);
    // Freeing a row that is still in the list also takes it out of the list, so the count drops
    // without a call to Remove.
    Free(rows[2]);
    EXPECT_EQ(f.List->Count(), 4);
    f.List->Clear();
    EXPECT_EQ(f.List->Count(), 0);
}

TEST(GroupPanel, RuleRunsAfterTheCaptionInTheLineColour)
{
    test::TFixedTree tree;
    TFrameGroupPanel* p = CreateGroupPanel(tree.Root.Get());
    p->SetBoundsRect({0, 0, 300, 40});
    const TRect bare = p->GetRuleRect();
    // The insets are 13 on each side, so the rule ends at 300 - 13 = 287. It is one pixel high,
    // from 9 to 10.
    EXPECT_RECT(bare, 13, 16 / 2 + 1, 287, 16 / 2 + 2) << "no caption: across the width less the insets";
    p->SetCaption(u"Group");
    const TRect r = p->GetRuleRect();
    // The caption is five characters of 7 pixels, so the rule starts at 13 + 35 + 13 = 61. This is
    // why x = 40 is expected to be empty below and x = 100 to be on the rule.
    EXPECT_RECT(r, 13 + 5 * 7 + 13, 16 / 2 + 1, 287, 16 / 2 + 2);
    test::TPixelSurface px(300, 40);
    p->Paint(&px);
    EXPECT_EQ(px.At(100, 9), 0xFFD5DFE5u);
    EXPECT_EQ(px.At(100, 8), 0u) << "transparent: no background";
    EXPECT_EQ(px.At(40, 9), 0u) << "not under the caption";
    // Once a colour is set the panel fills its background as well, so a point far below the rule
    // takes that colour.
    p->SetColor(0xFF102030);
    p->Paint(&px);
    EXPECT_EQ(px.At(100, 20), 0xFF102030u);
}

}  // namespace
}  // namespace kov
