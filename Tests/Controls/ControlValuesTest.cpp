// Control values: number texts, kinds, ranges and defaults, stepping by spin buttons, keys and
// dragging on the caption, change reports, and the value lists of drop-downs.
#include "ControlLibTestUtil.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlValues.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

// The owner of the values: passes what it hears on to them, as option items do.
class TValueHost : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Values hear the event before the base class does. The loop goes by index and reads the size
    // on each pass, so a value appended to Values from inside ControlChanged would not break it.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        for (size_t i = 0; i < Values.size(); ++i)
            Values[i]->ControlChanged(sender, code, param);
        TFrameControl::HandleEvent(sender, code, param);
    }
    // The controls are children of the host: the tree frees them, not the values.
    void Dispose() override
    {
        std::vector<TRef<TControlValue>> values;
        // Values is empty from here on, so an event that arrives during the teardown finds no
        // value to go to. The local vector keeps its references until the base Dispose has
        // returned.
        values.swap(Values);
        for (auto& v : values)
            v->Control = nullptr;
        TFrameControl::Dispose();
    }
    std::vector<TRef<TControlValue>> Values;
};

struct TValueFixture {
    TValueFixture() { Host = HandToParent(new TValueHost(Tree.Root->CreateChildFrame()), u""); }
    // The new value's first reference passes to Host->Values. The caller gets a plain pointer that
    // it must not free and that holds until the host's Dispose drops the list.
    template <class V>
    V* Make()
    {
        auto* v = new V(Host);
        Host->Values.push_back(TRef<TControlValue>::Adopt(v));
        return v;
    }
    test::TFixedTree Tree;
    TValueHost* Host = nullptr;
};

TEST(ControlValues, NumberTextsAndFractions)
{
    struct TCase {
        const char16_t* Text;
        bool Ok;
        int64_t Value;
        const char16_t* Fraction;
    };
    // Either a comma or a point starts the fraction. "-0.5" splits into 0 and ".5", so the minus
    // is in neither half. Numbers beyond 64 bits stop at the nearer limit.
    const TCase cases[] = {
        {u" 12 ", true, 12, u""},       {u"12,7", true, 12, u",7"},
        {u"1e3", true, 1000, u""},      {u"-0.5", true, 0, u".5"},
        {u"abc", false, 0, u""},        {u"99999999999999999999", true, INT64_MAX, u""},
        {u"-1e300", true, INT64_MIN, u""}, {u"5.", true, 5, u""},
    };
    // The loop variable has to stay a reference: the row number in the trace is its address minus
    // the start of the array.
    for (const TCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        int64_t v = -7;
        EXPECT_EQ(TextToInt64(c.Text, v), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(v, c.Value);
        }
        EXPECT_EQ(FractionPart(c.Text), c.Fraction);
    }
}

TEST(ControlValues, DecimalKindClampsAndDefaults)
{
    TValueFixture f;
    auto v = f.Make<TEditValue>();
    v->SetKind(cvkDecimal);
    v->Range = {0, 101};  // 0 .. 100
    struct TCase {
        const char16_t* Text;
        const char16_t* Default;
        const char16_t* Want;
    };
    // Clamping 150.5 to 100 also drops the fraction. A comma is accepted, but a point comes back.
    // A text that is no number gives way to the default, and a default that is no number gives way
    // to 0.
    const TCase cases[] = {
        {u"150.5", u"0", u"100"}, {u"-3", u"0", u"0"},  {u"42,25", u"0", u"42.25"},
        {u"what", u"30", u"30"},  {u"what", u"x", u"0"}, {u"-0.5", u"0", u"0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        v->DefaultText = c.Default;
        v->Edit->SetText(c.Text);
        EXPECT_EQ(v->GetValue(), c.Want);
    }
    // An empty range lifts the limits, so the "-0.5" that was clamped to 0 above now passes. Its
    // integer part is 0, which has no sign, so the minus has to be carried separately.
    v->Range = {};
    v->Edit->SetText(u"-0.5");
    EXPECT_EQ(v->GetValue(), u"-0.5") << "the sign of a value between -1 and 0 is kept";
    v->Edit->SetText(u"99999999999999999999");
    // The 64-bit result is limited, not cut: the low 32 bits of INT64_MAX alone would read as -1.
    EXPECT_EQ(v->GetInt(), INT32_MAX) << "limited to 32 bits";

    auto cb = f.Make<TCheckBoxValue>();
    cb->SetValue(u"5");
    // State numbers and stored texts differ: the mixed state is 1, while its text is "2". A number
    // outside the known ones, such as 5, ends up as mixed.
    EXPECT_EQ(cb->CheckBox->GetState(), 1) << "mixed";
    EXPECT_EQ(cb->GetText(), u"2");
}

TEST(ControlValues, SpinKeysAndCaptionDragging)
{
    TValueFixture f;
    auto v = f.Make<TEditValue>();
    v->SetKind(cvkDecimal);
    v->Range = {0, 11};  // 0 .. 10
    v->SetFlags(1);
    v->Edit->SetText(u"7.5");
    // No mouse press is played here, so the pressed part is set by hand before the click is
    // reported. With part 2 the click adds one and leaves the fraction alone.
    v->Edit->PressedPart = 2;
    v->ControlChanged(v->Edit, fcClick, nullptr);
    EXPECT_EQ(v->Edit->GetText(), u"8.5");
    v->Edit->SetText(u"10");
    v->ControlChanged(v->Edit, fcClick, nullptr);
    EXPECT_EQ(v->Edit->GetText(), u"10") << "the top of the range holds";

    struct TKeyCase {
        uint16_t Key;
        const char16_t* Want;
    };
    v->Edit->SetText(u"5");
    // The keys build on one another, as the text is not reset between them: 5 goes up to the limit
    // 10, then down to 0, then to 1 and back to 0. The fall from 10 to 0 needs a page step of at
    // least 10.
    for (const TKeyCase& k : {TKeyCase{vkPrior, u"10"}, TKeyCase{vkNext, u"0"},
                              TKeyCase{vkUp, u"1"}, TKeyCase{vkDown, u"0"}}) {
        TKeyboardData key{k.Key, 0, kdKeyDown, false};
        v->ControlChanged(v->Edit->Editor, fcKeyEvent, &key);
        EXPECT_TRUE(key.Handled);
        EXPECT_EQ(v->Edit->GetText(), k.Want) << "key " << k.Key;
    }
    TKeyboardData other{vkLeft, 0, kdKeyDown, false};
    v->ControlChanged(v->Edit->Editor, fcKeyEvent, &other);
    EXPECT_FALSE(other.Handled);

    // Dragging on the caption: one unit per pixel, the fraction kept.
    v->SetFlags(0);
    // The range has to go first, because the drag below ends under zero, which 0 .. 10 would not
    // let through.
    v->Range = {};
    TFrameCaption* caption = CreateFrameCaption(f.Host->CreateChildFrame(), u"");
    v->SetCaptionControl(caption);
    v->Edit->SetText(u"3.25");
    TMouseEx m;
    m.Kind = fkDown;
    m.Button = fbLeft;
    m.ScreenPos = {100, 50};
    v->ControlChanged(caption, fcMouseEvent, &m);
    EXPECT_EQ(m.Cursor, 1) << "the caption shows the horizontal resize cursor";
    // A move carries no button of its own. The held one is in CaptureButton, together with
    // Captured.
    m.Kind = fkMove;
    m.Button = 0;
    m.Captured = 1;
    m.CaptureButton = fbLeft;
    m.ScreenPos = {107, 60};
    v->ControlChanged(caption, fcMouseEvent, &m);
    // 107 - 100 adds 7 to the 3, and ".25" is put back behind it. The 10 pixels of vertical
    // movement do not count.
    EXPECT_EQ(v->Edit->GetText(), u"10.25");
    m.ScreenPos = {90, 60};
    v->ControlChanged(caption, fcMouseEvent, &m);
    // The integer part and the fraction text are treated apart: 3 - 10 = -7, then ".25" is
    // appended, which gives -7.25 and not the arithmetic -6.75.
    EXPECT_EQ(v->Edit->GetText(), u"-7.25");
}

TEST(ControlValues, ChangesAreReportedOnlyWhenEffective)
{
    TValueFixture f;
    auto v = f.Make<TEditValue>();
    v->SetKind(cvkInteger);
    std::vector<UnicodeString> reports;
    v->OnChange = [&](TControlValue*, const UnicodeString& value) { reports.push_back(value); };
    v->Edit->SetText(u"12");
    v->Edit->SetText(u"12 ");
    v->Edit->SetText(u"13");
    // A change is measured against the last reported value, here 13, so returning to an earlier
    // value counts as a new report.
    v->Edit->SetText(u"12");
    ASSERT_EQ(reports.size(), 3u) << "12, 13, 12: the blank changed nothing";
    EXPECT_EQ(reports[0], u"12");
    v->SetValue(u"12");
    EXPECT_EQ(reports.size(), 3u) << "the same value again";
}

TEST(ControlValues, ValueListsShowTextsAndStoreValues)
{
    auto list = New<TVariantList>();
    list->AddFromText(u"|eq|rev", u'|');
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items[0].Value, u"");
    EXPECT_EQ(list->Items[2].Value, u"rev");
    // With true the call fills Text, with false, as below, Hint. The default is the prefix
    // followed by the item's value, so the first entry, whose value is empty, becomes just "mode
    // ".
    list->TranslateItems(u"TextTransform", true, u"ordmode_", 0, u"mode ");
    EXPECT_EQ(list->Items[1].Text, u"mode eq") << "no translation: the default prefix";
    list->TranslateItems(u"TextTransform", false, u"ordmodehint_", 1, u"");
    EXPECT_EQ(list->Items[2].Hint, u"rev");
    // The values turn into "0", "1" and "2" while the texts stay as they are. The button checks
    // below rely on this: "2" stands for "mode rev".
    list->SetValuesToIndexes(0);
    list->NumericValues = true;
    EXPECT_EQ(list->IndexOf(0, u"2"), 2);
    EXPECT_EQ(list->IndexOf(1, u"nothing"), -1);
    auto dash = New<TVariantList>();
    dash->AddFromText(u"a|-", u'|')->TranslateItems(u"S", true, u"k_", 0, u"");
    EXPECT_EQ(dash->Items[1].Text, u"-");

    TValueFixture f;
    auto b = f.Make<TBtnValue>();
    // Setting the list is enough: it also sets the kind, takes the first entry's value as the
    // default, shows that entry's text and gives the button its drop-down.
    b->SetList(list.Get());
    EXPECT_EQ(b->Kind, cvkListEntry);
    EXPECT_EQ(b->DefaultText, u"0");
    EXPECT_EQ(b->Button->GetCaption()->GetText(), u"mode ") << "the first entry's text";
    ASSERT_NE(ComboHelperOf(b->Button), nullptr);
    EXPECT_EQ(ComboHelperOf(b->Button)->Items.size(), 3u);
    b->SetValue(u"2");
    EXPECT_EQ(b->Button->GetCaption()->GetText(), u"mode rev");
    EXPECT_EQ(b->GetText(), u"2");
    b->SetValue(u"other");
    EXPECT_EQ(b->GetText(), u"other") << "a value not in the list shows as it is";
}

}  // namespace
}  // namespace kov
