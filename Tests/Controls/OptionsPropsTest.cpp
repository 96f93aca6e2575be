// The row editor kinds of option pages: each kind's value texts read and written through an INI
// store, the setups that configure them, and the locale's decimal separator in numeric edits.
#include "ControlLibTestUtil.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMemo.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

// The list is created as a child of the tree's root. List is a borrowed pointer that this struct
// has no code to free.
struct TPropsFixture {
    TPropsFixture() { List = CreateOptionsList(Tree.Root.Get()); }
    // Each call opens a new line, so no two props of a test share one. The result has the base
    // type, and the tests cast it with static_cast, which checks nothing: the class in the cast
    // must match what the factory makes. An empty name leaves the prop unnamed, which is enough
    // for tests that use no store.
    TOptionsProp* Add(TOptionsPropFactory factory, const UnicodeString& setup = {},
                      const UnicodeString& name = {})
    {
        TOptionsProp* p = List->AddLine()->AddProp(factory, setup);
        if (!name.empty())
            p->SetName(name);
        return p;
    }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
};

// The program's decimal separator for one test.
class TDecimalSeparatorScope {
public:
    // The old separator is saved in the initialiser list, before the body overwrites the global.
    // The destructor puts it back even when a failed ASSERT leaves the test early, so later tests
    // do not inherit the comma.
    explicit TDecimalSeparatorScope(char16_t c) : FOld(DecimalSeparator) { DecimalSeparator = c; }
    ~TDecimalSeparatorScope() { DecimalSeparator = FOld; }

private:
    char16_t FOld;
};

TEST(OptionsProps, SliderReadsEmptyUntilMovedOrWritten)
{
    TPropsFixture f;
    auto* s = static_cast<TOptionsPropTrackBar*>(f.Add(&CreateTrackBarProp, u"max:100;dec:1"));
    ASSERT_NE(s->Tracker, nullptr);
    EXPECT_TRUE(s->IsValueEditor());
    EXPECT_EQ(s->GetText(), u"") << "never moved: empty, not Min";
    // Position is a fraction of the range and the text is the value on it: with a range of 0 to
    // 100, position 0.5 reads 50, and the text 25 sets position 0.25.
    s->Tracker->SetPosition(0.5);
    EXPECT_EQ(s->GetText(), u"50");
    s->SetText(u"25");
    EXPECT_FLOAT_EQ(s->Tracker->Position, 0.25f);
    s->SetText(u"0");
    EXPECT_EQ(s->GetText(), u"0") << "written once, it reads its value even at position 0";
    // A comma is accepted as well as a point, whatever the locale. 12.25 lies halfway between two
    // one-decimal values, and the expected 12.3 pins the rounding upwards.
    s->SetText(u"12,25");
    EXPECT_EQ(s->GetText(), u"12.3") << "one decimal, \".\" stored";
    s->SetText(u"x");
    EXPECT_EQ(s->GetText(), u"") << "not a number: the empty value, position 0";
    EXPECT_FLOAT_EQ(s->Tracker->Position, 0.0f);

    // A key sliders do not know ends the setup; the keys before it stay.
    auto* t = static_cast<TOptionsPropTrackBar*>(
        f.Add(&CreateTrackBarProp, u"min:10;max:20;def:15;dec:3"));
    // min and max stand before the unknown def, so they are taken. dec:3 stands after it and is
    // not reached, which leaves Decimals at 0.
    EXPECT_EQ(t->Min, 10);
    EXPECT_EQ(t->Max, 20);
    EXPECT_EQ(t->Decimals, 0);
    t->SetSetup(u"dec:2");
    EXPECT_EQ(t->Max, 20) << "keys left out keep their values";
    // The range is 10 to 20, so 15.5 sits at position 0.55. Two decimals are now allowed, yet the
    // text comes back without a padding zero.
    t->SetText(u"15.5");
    EXPECT_EQ(t->GetText(), u"15.5");
    // Min keeps its 10 from the first setup, so the range is now 10 to 10 and the text written
    // next reads back empty.
    t->SetSetup(u"max:10");
    t->SetText(u"3");
    EXPECT_EQ(t->GetText(), u"") << "Max below Min: no value";
}

TEST(OptionsProps, NumericEditClampsAndFormatsWhenLeft)
{
    // Declared before the fixture, so the comma is in force when the rows are created and is
    // removed only after they are gone.
    TDecimalSeparatorScope comma(u',');
    TPropsFixture f;
    auto* e = static_cast<TOptionsPropFloatEdit*>(
        f.Add(&CreateFloatEditProp, u"min:0;max:100;dec:2;def:16"));
    ASSERT_NE(e->Edit, nullptr);
    EXPECT_EQ(e->GetText(), u"") << "nothing typed: empty";
    // Writing to the inner edit stands for typing. The raw text may lie outside the range for a
    // while; the clamp to 100 is expected after FocusChanged(false), which plays the user leaving
    // the field.
    e->Edit->SetText(u"150");
    e->Edit->FocusChanged(false);
    EXPECT_EQ(e->Edit->GetText(), u"100");
    EXPECT_EQ(e->GetText(), u"100");
    e->Edit->SetText(u"abc");
    e->Edit->FocusChanged(false);
    EXPECT_EQ(e->Edit->GetText(), u"16") << "letters give the default";
    // The prop's own SetText and GetText use the stored form with a point, while the inner edit
    // shows the comma. The conversion runs both ways, so a saved value does not depend on the
    // locale.
    e->SetText(u"2.5");
    EXPECT_EQ(e->Edit->GetText(), u"2,5") << "shown with the locale's separator";
    EXPECT_EQ(e->GetText(), u"2.5");
    e->SetText(u"");
    EXPECT_EQ(e->Edit->GetText(), u"");
    EXPECT_EQ(e->GetText(), u"");

    // Without decimals the typed text is kept; only its separator becomes ".".
    auto* free = static_cast<TOptionsPropFloatEdit*>(f.Add(&CreateFloatEditProp, u"max:10"));
    // -1 is what Decimals holds when the setup has no dec key. In this state GetText does not
    // parse the text, so even words pass through, as the last check shows.
    EXPECT_EQ(free->Decimals, -1);
    free->Edit->SetText(u"1,5");
    EXPECT_EQ(free->GetText(), u"1.5");
    free->SetText(u"3.25");
    EXPECT_EQ(free->Edit->GetText(), u"3,25");
    free->Edit->SetText(u"12 apples");
    EXPECT_EQ(free->GetText(), u"12 apples");
}

TEST(OptionsProps, DropDownCheckBoxAndSwitchRows)
{
    TPropsFixture f;
    // The setup text is split at each bar into items. The row's value is the index of the chosen
    // item as text, not the item's own text.
    auto* c = static_cast<TComboProp*>(f.Add(&CreateComboProp, u"A|B|C"));
    EXPECT_EQ(c->Button->GetCaption()->GetText(), u"A") << "item 0 shown after the setup";
    EXPECT_EQ(c->GetCaption(), u"A|B|C");
    c->SetText(u"1");
    EXPECT_EQ(c->Button->GetCaption()->GetText(), u"B");
    EXPECT_EQ(c->GetText(), u"1");
    c->SetText(u"x");
    EXPECT_EQ(c->GetText(), u"1") << "not an index: nothing changes";
    // Unlike "x", "7" is a number, but no item has that index, so the choice is cleared instead of
    // kept.
    c->SetText(u"7");
    EXPECT_EQ(c->Button->GetCaption()->GetText(), u"");
    EXPECT_EQ(c->GetText(), u"");
    // Items 0 and 2 have the same text. The setup that left item 0 chosen in the first row
    // therefore ends on index 2 here.
    auto* twice = static_cast<TComboProp*>(f.Add(&CreateComboProp, u"x|y|x"));
    EXPECT_EQ(twice->GetText(), u"2") << "equal items: the last";

    auto* cb = f.Add(&CreateCheckBoxProp, u"&Loop");
    EXPECT_EQ(cb->GetCaption(), u"Loop");
    auto* box = static_cast<TFrameCheckBox*>(cb->Editor);
    // The stored text and the state number are crossed: text 2 is state 1 and text 1 is state 2.
    // Comparing both catches a change that swaps the mapping in one direction only. Text that is
    // not one of the known numbers gives state 0.
    struct TCase {
        const char16_t* Write;
        uint8_t State;
        const char16_t* Read;
    };
    for (const TCase& t : {TCase{u"2", 1, u"2"}, TCase{u"1", 2, u"1"}, TCase{u"0", 0, u"0"},
                           TCase{u"yes", 0, u"0"}}) {
        SCOPED_TRACE(int(t.State));
        cb->SetText(t.Write);
        EXPECT_EQ(box->GetState(), t.State);
        EXPECT_EQ(cb->GetText(), t.Read);
    }

    auto* sb = f.Add(&CreateSpeedButtonProp, u"Bold");
    sb->SetText(u"1");
    EXPECT_TRUE(static_cast<TFrameSpeedButton*>(sb->Editor)->GetDown());
    EXPECT_EQ(sb->GetText(), u"1");
    // The button is down from the step before, so reading "0" proves that an unknown text releases
    // it and is not merely ignored.
    sb->SetText(u"true");
    EXPECT_EQ(sb->GetText(), u"0");

    // A button row has its caption as its value, so writing the value relabels the button.
    auto* b = f.Add(&CreateButtonProp, u"Choose");
    EXPECT_EQ(b->GetText(), u"Choose");
    b->SetText(u"Other");
    EXPECT_EQ(static_cast<TFrameButton*>(b->Editor)->GetCaption()->GetText(), u"Other");
}

TEST(OptionsProps, ColorRowFormatsAlphaAndTheUndefinedSwatch)
{
    TPropsFixture f;
    auto* c = static_cast<TOptionsProp_Color*>(f.Add(&CreateColorProp, u"Color_RGB,usealpha"));
    ASSERT_NE(c->Swatch, nullptr);
    EXPECT_EQ(c->Swatch, ColorDlgHelperOf(c->Button)) << "one helper per button";
    // The text lists red, green, blue and alpha, while the swatch packs alpha into the top byte:
    // 128 becomes 0x80 and red 255 the 0xFF after it.
    c->SetText(u"255,0,0,128");
    EXPECT_EQ(c->Swatch->GetColor(), 0x80FF0000u);
    EXPECT_EQ(c->GetText(), u"255,0,0,128");
    c->SetText(u"");
    EXPECT_TRUE(c->Swatch->IsUndefined());
    EXPECT_EQ(c->GetText(), u"");

    struct TCase {
        const char16_t* Setup;
        const char16_t* Write;
        const char16_t* Read;
    };
    // The COLORREF case shows the swapped byte order: blue 255 is the third byte, so #0000FF is
    // 255 * 65536 = 16711680.
    const TCase cases[] = {
        {u"", u"#00FF80", u"#00FF80"},               // "#RRGGBB" after creation
        {u"Color_INT", u"#0000FF", u"16711680"},     // the decimal COLORREF
        {u"Color_RGB", u"255,0,0,128", u"255,0,0"},  // without "usealpha" always opaque
        {u"Color_HEX", u"1,2,3", u"#010203"},
        {u"Color_RGB", u"1,2,3,4,5", u"255,255,255"},  // unreadable: the current colour
        {u"Other", u"#102030", u"#102030"},           // an unknown kind keeps the format
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(&t - cases);
        // Every case gets a new row, so no format or colour carries over from the case before.
        // That is why the unreadable text reads as white, the colour of an unwritten row.
        auto* p = f.Add(&CreateColorProp, t.Setup);
        p->SetText(t.Write);
        EXPECT_EQ(p->GetText(), t.Read);
    }
}

TEST(OptionsProps, TextRowsAndTheMemoEscapes)
{
    TPropsFixture f;
    auto* memo = f.Add(&CreateMemoProp);
    auto* m = static_cast<TFrameMemo*>(memo->Editor);
    // The C++ literal doubles the backslash: the value holds one backslash and an n, which the
    // memo turns into a line break and GetText turns back.
    memo->SetText(u"first\\nsecond");
    EXPECT_EQ(m->GetLineCount(), 2);
    EXPECT_EQ(m->GetLine(1), u"second");
    EXPECT_EQ(memo->GetText(), u"first\\nsecond");
    // The value holds two backslashes before dir and one before x. The pair becomes one backslash;
    // the single one stays, as x is no escape. Reading doubles every backslash, so the text that
    // comes back differs from the one written but decodes to the same memo text.
    memo->SetText(u"c:\\\\dir\\x");
    EXPECT_EQ(m->GetText(), u"c:\\dir\\x") << "a backslash that starts no escape stays";
    EXPECT_EQ(memo->GetText(), u"c:\\\\dir\\\\x");
    EXPECT_TRUE(m->UndoStep(false)) << "the write is one undoable edit";
    EXPECT_EQ(m->GetText(), u"first\r\nsecond");
    memo->SetText(u"\\");
    EXPECT_EQ(m->GetText(), u"\\") << "a backslash that ends the value stays";

    auto* para = f.Add(&CreateMultilineProp);
    para->SetText(u"one paragraph");
    EXPECT_EQ(para->GetText(), u"one paragraph");
    auto* mp = static_cast<TFrameMultiline*>(para->Editor);
    // The paragraph has 13 characters, so the expected position is 14, one past the last.
    EXPECT_EQ(mp->SelStart, mp->GetTextLength() + 1) << "selection at the end";

    for (TOptionsPropFactory factory : {&CreateEditProp, &CreateEditTextProp}) {
        auto* e = f.Add(factory);
        e->SetText(u"typed text");
        EXPECT_EQ(e->GetText(), u"typed text");
    }

    auto* lb = static_cast<TOptionsProp_ListBox*>(f.Add(&CreateListBoxProp, u"red|green|blue"));
    EXPECT_EQ(lb->ListBox->List->GetCount(), 3);
    EXPECT_EQ(lb->GetText(), u"");
    lb->SetText(u"2");
    EXPECT_EQ(lb->GetText(), u"2");
    // The list box keeps its choice for an index out of range, where the drop-down row clears it.
    lb->SetText(u"9");
    EXPECT_EQ(lb->GetText(), u"2") << "out of range: unchanged";
}

// A page with a row of every kind, loaded from an INI document and saved back.
TEST(OptionsProps, EveryKindLoadsAndSavesThroughAnIniStore)
{
    // Each value is already in the form its row writes, such as one decimal for number and doubled
    // backslashes in memo. A value in another form could make IsModified true right after loading.
    const std::string text =
        "[Page]\nslider=40\nnumber=12.5\ncombo=2\ncolor=#FF8000\nlist=1\ncheck=2\nradio=1\n"
        "edit=hello\neditText=plain\npara=wrapped words\nmemo=a\\nb\\\\c\nbutton=Go\nspeed=1\n";
    auto doc = test::IniFromText(text);
    TPropsFixture f;
    // The name gives the section and the key between colons, so this row is tied to slider in
    // [Page].
    f.Add(&CreateTrackBarProp, u"max:100", u":Page:slider:");
    f.Add(&CreateFloatEditProp, u"min:0;max:100;dec:1", u":Page:number:");
    f.Add(&CreateComboProp, u"a|b|c", u":Page:combo:");
    f.Add(&CreateColorProp, u"Color_HEX", u":Page:color:");
    f.Add(&CreateListBoxProp, u"x|y", u":Page:list:");
    f.Add(&CreateCheckBoxProp, u"Check", u":Page:check:");
    f.Add(&CreateRadioProp, u"Radio", u":Page:radio:");
    f.Add(&CreateEditProp, {}, u":Page:edit:");
    f.Add(&CreateEditTextProp, {}, u":Page:editText:");
    f.Add(&CreateMultilineProp, {}, u":Page:para:");
    f.Add(&CreateMemoProp, {}, u":Page:memo:");
    f.Add(&CreateButtonProp, u"Start", u":Page:button:");
    f.Add(&CreateSpeedButtonProp, u"Tool", u":Page:speed:");
    // There are thirteen rows above and thirteen keys in the document. A new kind needs a row, a
    // key and a higher number here.
    int32_t valueRows = 0;
    f.List->ForEachProp([&](TOptionsProp*, bool&) { ++valueRows; }, true);
    EXPECT_EQ(valueRows, 13) << "every kind is a value editor";

    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*f.List);
    EXPECT_FALSE(store->IsModified(*f.List)) << "each row reads back what it loaded";
    // Taken after the load and before the save, so the comparison covers what saving alone changes
    // in the document.
    const std::string before = test::IniText(doc.Get());
    store->SaveOptions(*f.List);
    EXPECT_EQ(test::IniText(doc.Get()), before);

    // The rows still hold the first document's values when the empty one is loaded, so this shows
    // how each kind takes a missing key: the combo keeps index 2, the check box falls to 0 and the
    // colour becomes undefined. The "?" fallback tells a key saved as empty from one that was not
    // saved.
    auto empty = test::IniFromText("[Page]\n");
    store->Ini = empty.Get();
    store->LoadOptions(*f.List);
    store->SaveOptions(*f.List);
    EXPECT_EQ(empty->ReadString(u"Page", u"combo", u"?"), u"2") << "empty: the choice stays";
    EXPECT_EQ(empty->ReadString(u"Page", u"check", u"?"), u"0");
    EXPECT_EQ(empty->ReadString(u"Page", u"color", u"?"), u"");
}

}  // namespace
}  // namespace kov
