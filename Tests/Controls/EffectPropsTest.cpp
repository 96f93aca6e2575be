// The transition-parameter rows: their value texts read and written, the setups of the button
// tables, and stored values that are no numbers.
#include "ControlLibTestUtil.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameSpinEditHelper.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

// Puts a prop on a line of its own in one list for each Add, with the list built inside the fixed
// tree. List is a plain pointer that the fixture never frees.
struct TEffectFixture {
    TEffectFixture() { List = CreateOptionsList(Tree.Root.Get()); }
    TOptionsProp* Add(TOptionsPropFactory factory, const UnicodeString& setup = {})
    {
        return List->AddLine()->AddProp(factory, setup);
    }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
};

// The cast is unchecked, so the caller has to know which editor the factory makes. EditOf is for
// the seconds, integer and percent rows, TableOf for the button tables.
TFrameEdit* EditOf(TOptionsProp* p) { return static_cast<TFrameEdit*>(p->Editor); }
TFrameButtonTable* TableOf(TOptionsProp* p) { return static_cast<TFrameButtonTable*>(p->Editor); }

TEST(EffectProps, SecondsAndCountsAreStoredAsIntegers)
{
    TEffectFixture f;
    TOptionsProp* s = f.Add(&CreateSecondsProp);
    s->SetText(u"1500");
    // The editor shows seconds while the stored text stays in milliseconds: 1500 is shown as 1.5
    // and read back as 1500.
    EXPECT_EQ(EditOf(s)->GetText(), u"1.5");
    EXPECT_EQ(s->GetText(), u"1500");
    SpinEditHelperOf(EditOf(s))->Step(2);
    EXPECT_EQ(s->GetText(), u"2000") << "one step is half a second";
    s->SetText(u"");
    EXPECT_EQ(EditOf(s)->GetText(), u"0");
    EXPECT_EQ(s->GetText(), u"0");
    // The text starts with digits, yet it is refused as a whole and not read as 12.
    s->SetText(u"12x");
    EXPECT_EQ(s->GetText(), u"0") << "no number: the empty value, no exception";
    s->SetText(u"99999999999");
    EXPECT_EQ(s->GetText(), u"2147483647") << "limited to what 32-bit milliseconds hold";

    TOptionsProp* n = f.Add(&CreateIntegerSpinProp);
    EXPECT_EQ(n->GetText(), u"0") << "starts at 0";
    n->SetText(u"42");
    EXPECT_EQ(EditOf(n)->GetText(), u"42");
    n->SetText(u"four");
    EXPECT_EQ(n->GetText(), u"0");
}

TEST(EffectProps, PercentRowsStoreTheFraction)
{
    TEffectFixture f;
    TOptionsProp* p = f.Add(&CreatePercentProp);
    p->SetText(u"0.25");
    EXPECT_EQ(EditOf(p)->GetText(), u"25");
    // A comma is taken as the decimal sign too. The typed 12,5 is 12.5 percent, stored as 12.5 /
    // 100 = 0.125 with a point.
    EditOf(p)->SetText(u"12,5");
    EXPECT_EQ(p->GetText(), u"0.125");
    p->SetText(u"half");
    EXPECT_EQ(p->GetText(), u"0");
    TOptionsProp* combo = f.Add(&CreateSliderComboProp);
    // Unlike the percent row, this one stores the number as it is shown, 33 and not 0.33.
    combo->SetText(u"33");
    EXPECT_EQ(combo->GetText(), u"33");
}

TEST(EffectProps, ButtonTablesFromSetupTexts)
{
    TEffectFixture f;
    TOptionsProp* t = f.Add(&CreateTable3x3Prop);
    TFrameButtonTable* table = TableOf(t);
    // Of the nine cells the one at (1, 1) holds no value of its own, which leaves eight characters
    // in the text.
    EXPECT_TRUE(table->IsAllButton(1, 1));
    EXPECT_EQ(t->GetText(), u"00000000") << "eight cells, the centre is the all-button";
    t->SetText(u"11111111");
    EXPECT_TRUE(table->GetButton(1, 1)->GetDown()) << "every cell pressed: the all-button too";
    // A text shorter than the table is filled up with unpressed cells. The cells pressed by the
    // call before are released, and with them the all-button.
    t->SetText(u"1");
    EXPECT_EQ(t->GetText(), u"10000000");
    EXPECT_FALSE(table->GetButton(1, 1)->GetDown());

    TOptionsProp* cross = f.Add(&CreateTableCrossProp);
    EXPECT_EQ(cross->GetText().size(), 4u) << "top, left, right, bottom";
    // The characters follow the order top, left, right, bottom, so 0110 presses left and right.
    // Those are (0, 1) and (2, 1): the column comes first in GetButton, then the row.
    cross->SetText(u"0110");
    EXPECT_TRUE(TableOf(cross)->GetButton(0, 1)->GetDown());
    EXPECT_TRUE(TableOf(cross)->GetButton(2, 1)->GetDown());

    TOptionsProp* single = f.Add(&CreateTable4x2Prop, u"1");
    EXPECT_FALSE(TableOf(single)->MultiSelect) << "setup \"1\": single selection";
    // An empty setup is refused with false. The next one is accepted although its column count
    // cannot be read, so a true result does not mean that each value was a number.
    EXPECT_FALSE(SetupButtonTable(TableOf(single), u""));
    EXPECT_TRUE(SetupButtonTable(TableOf(single), u"type:buttons;col:x;row:2"));
    EXPECT_EQ(TableOf(single)->Columns, 0) << "a column count that is no number counts as 0";
}

TEST(EffectProps, ItemNumbersAndCheckLists)
{
    TEffectFixture f;
    TOptionsProp* item = f.Add(&CreateItemNumberProp);
    auto* button = static_cast<TFrameButton*>(item->Editor);
    // The items go in first because the caption shows their texts. Numbers count from 1, so the 0
    // set next falls back to A and reads back as 1.
    ComboHelperOf(button)->AddItems({u"A", u"B", u"C"});
    item->SetText(u"0");
    EXPECT_EQ(button->GetCaption()->GetText(), u"A");
    EXPECT_EQ(item->GetText(), u"1");
    item->SetText(u"3");
    EXPECT_EQ(button->GetCaption()->GetText(), u"C");
    item->SetText(u"");
    EXPECT_EQ(item->GetText(), u"3") << "empty: the caption stays";
    item->SetText(u"zz");
    EXPECT_EQ(item->GetText(), u"1") << "no number: item 1";

    TOptionsProp* checks = f.Add(&CreateCheckListProp);
    auto* list = static_cast<TFrameCheckList*>(checks->Editor);
    // The text has one character for each check box, so the boxes must exist before a text is set.
    for (const char16_t* name : {u"Top", u"Middle", u"Bottom"})
        list->AddCheckBox()->GetCaption()->SetText(name);
    checks->SetText(u"101");
    EXPECT_EQ(checks->GetText(), u"101");
    // The x is not a 1 and leaves the first box clear, the 1 checks the second, and the third has
    // no character and is cleared: 010.
    checks->SetText(u"x1");
    EXPECT_EQ(checks->GetText(), u"010");
}

TEST(EffectProps, ADamagedProjectLoadsEveryRow)
{
    // Four values are no plain numbers. The last one is valid and shows that its row is still
    // loaded after the damaged ones.
    auto doc = test::IniFromText(
        "[Effect]\nduration=abc\ncount=1e5\npercent=lots\nitem=-\ncorners=1111\n");
    TEffectFixture f;
    // The name carries the section and the key between colons, here [Effect] and duration, and the
    // store finds the value by it.
    f.Add(&CreateSecondsProp)->SetName(u":Effect:duration:");
    f.Add(&CreateIntegerSpinProp)->SetName(u":Effect:count:");
    f.Add(&CreatePercentProp)->SetName(u":Effect:percent:");
    TOptionsProp* item = f.Add(&CreateItemNumberProp);
    item->SetName(u":Effect:item:");
    ComboHelperOf(item->Editor)->AddItems({u"A", u"B"});
    f.Add(&CreateTableCrossProp)->SetName(u":Effect:corners:");
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*f.List);  // must not raise
    EXPECT_EQ(doc->ReadString(u"Effect", u"duration", u""), u"abc") << "kept until saved";
    // Loading leaves the file's texts alone; only saving writes what the rows now hold, which
    // replaces each damaged value by its row's fallback.
    store->SaveOptions(*f.List);
    EXPECT_EQ(doc->ReadString(u"Effect", u"duration", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"Effect", u"count", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"Effect", u"percent", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"Effect", u"item", u""), u"1");
    EXPECT_EQ(doc->ReadString(u"Effect", u"corners", u""), u"1111");
}

}  // namespace
}  // namespace kov
