// Standard and styled buttons, check boxes and radio buttons: roles and keys, state cycles,
// sizes at 96 and 144 pixels per inch, the mouse, focus looks and shared views.
#include "ControlsTestUtil.h"
#include "qxStdFrameControls.h"
#include "qxStyledButton.h"
#include "qxStyledCheckBox.h"
#include "qxStyledRadioButton.h"
#include "qxStyledSpeedButton.h"
#include "qxStream.h"
#include <cmath>
#include <string>

namespace kov {
namespace {

using test::TControlTree;
using test::TEventCounter;

TEST(FrameScrollBarParams, ClampAndFireOnceAndNaNCountsAsZero)
{
    TControlTree t;
    TFrameScrollBar* bar = CreateHorzScrollBar(t.Root->CreateChildFrame(), u"h");
    TEventCounter changes(bar, fcChange);
    bar->SetParams(1.5f, -0.2f, true);
    EXPECT_EQ(bar->Position(), 1.0f);
    EXPECT_EQ(bar->Page(), 0.0f);
    EXPECT_EQ(changes.Count, 1);
    bar->SetParams(1.5f, -0.2f, true);
    EXPECT_EQ(changes.Count, 1) << "the same call again fires nothing";
    bar->SetParams(std::nanf(""), INFINITY, true);
    EXPECT_EQ(bar->Position(), 0.0f);
    EXPECT_EQ(bar->Page(), 0.0f);
    EXPECT_FALSE(bar->WheelEnabled());
}

struct TButtonForm : TControlTree {
    TButtonForm()
    {
        Ok = FrameButtonFactory(Root->CreateChildFrame(), u"ok");
        Cancel = FrameButtonFactory(Root->CreateChildFrame(), u"cancel");
        Other = FrameButtonFactory(Root->CreateChildFrame(), u"other");
        Ok->SetDefault(true);
        Cancel->SetCancel(true);
        Cancel->SetPosition(100, 0);
        Other->SetPosition(200, 0);
    }
    TFrameButton *Ok, *Cancel, *Other;
};

TEST(ButtonRoles, EnterGoesToTheFocusedButtonEvenWhenItIsDisabled)
{
    TButtonForm f;
    TEventCounter okClicks(f.Ok, fcClick), otherClicks(f.Other, fcClick);
    EXPECT_TRUE(f.Key(vkReturn, kdKeyDown)) << "nothing focused: the default button";
    EXPECT_EQ(okClicks.Count, 1);
    f.Other->SetFocus();
    f.Other->SetEnabled(false);
    EXPECT_FALSE(f.Key(vkReturn, kdKeyDown));
    EXPECT_EQ(okClicks.Count, 1) << "the focused button is the target";
    EXPECT_EQ(otherClicks.Count, 0);
}

TEST(ButtonRoles, EscapeClicksTheCancelButtonAndStaysUnhandled)
{
    TButtonForm f;
    TEventCounter clicks(f.Cancel, fcClick);
    EXPECT_FALSE(f.Key(vkEscape, kdKeyDown));
    EXPECT_EQ(clicks.Count, 1);
    f.Cancel->SetEnabled(false);
    f.Key(vkEscape, kdKeyDown);
    EXPECT_EQ(clicks.Count, 1);
}

TEST(ButtonRoles, FocusedButtonLooksFocusedAndTheDefaultThenLooksPlain)
{
    TButtonForm f;
    auto* ok = static_cast<TStyledButton*>(f.Ok);
    auto* other = static_cast<TStyledButton*>(f.Other);
    TStylesStore* store = f.Styles->Store;
    TStyleItem* btn = f.Styles->FindStyle(u"btn");
    auto state = [&](const char16_t* n) { return store->GetState(btn->Section, n, 1.0f); };
    EXPECT_EQ(ok->State(), state(u"focused")) << "the default looks focused while none is";
    other->SetFocus();
    EXPECT_EQ(other->State(), state(u"focused"));
    EXPECT_EQ(ok->State(), state(u"def"));
}

TEST(CheckBoxCycle, ThreeCyclesOfTheClick)
{
    struct Case {
        bool Three, MixedFirst;
        uint8_t From, To;
        const char* Why;
    };
    const Case cases[] = {
        {true, true, 0, 1, "mixed first: unchecked to mixed"},
        {true, true, 1, 2, "mixed first: mixed to checked"},
        {true, true, 2, 0, "mixed first: checked to unchecked"},
        {true, false, 0, 2, "three-state: unchecked to checked"},
        {true, false, 2, 1, "three-state: checked to mixed"},
        {true, false, 1, 0, "three-state: mixed to unchecked"},
        {false, false, 1, 0, "two-state showing mixed goes to unchecked"},
        {false, true, 1, 2, "two-state mixed first goes to checked"},
        {false, false, 2, 0, "two-state: checked to unchecked"},
    };
    TControlTree t;
    TFrameCheckBox* cb = FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"cb");
    TEventCounter clicks(cb, fcClick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        cb->ThreeState = c.Three;
        cb->MixedFirst = c.MixedFirst;
        cb->SetState(c.From);
        cb->Toggle();
        EXPECT_EQ(cb->GetState(), c.To);
    }
    EXPECT_EQ(clicks.Count, int32_t(std::size(cases)));
}

TEST(RadioButtons, GroupByParentAndClickOnCircleOrCaption)
{
    TControlTree t;
    auto* g1 = new TFrameControl(t.Root->CreateChildFrame());
    auto* g2 = new TFrameControl(t.Root->CreateChildFrame());
    Free(g1);
    Free(g2);
    g1->SetSize(200, 100);
    g2->SetBoundsRect({0, 150, 200, 250});
    TFrameRadioButton* a = FrameRadioButtonFactory(g1->CreateChildFrame(), u"a");
    TFrameRadioButton* b = FrameRadioButtonFactory(g1->CreateChildFrame(), u"b");
    TFrameRadioButton* c = FrameRadioButtonFactory(g2->CreateChildFrame(), u"c");
    a->GetCaption()->SetText(u"Alpha");
    b->GetCaption()->SetText(u"Beta");
    b->SetPosition(0, 40);
    c->SetChecked(true);
    a->SetChecked(true);
    EXPECT_TRUE(c->GetChecked()) << "another parent keeps its state";
    // The circle of b: its centre.
    t.Click({6, 46});
    EXPECT_TRUE(b->GetChecked());
    EXPECT_FALSE(a->GetChecked());
    EXPECT_NE(static_cast<TStyledRadioButton*>(b)->Circle()->Overlay(), nullptr);
    // The caption of a.
    const TRect cap = a->GetCaption()->GetBoundsRect();
    t.Click({cap.Left + 3, cap.Top + 6});
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    EXPECT_TRUE(c->GetChecked());
}

TEST(StyledCheckBox, RightToLeftPutsTheBoxRightAndTheCaptionLeftOfIt)
{
    TControlTree t;
    auto* cb = static_cast<TStyledCheckBox*>(FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"x"));
    cb->RightToLeft = 1;
    cb->GetCaption()->SetText(u"A rather long caption");
    cb->SetAutoSize(false);
    cb->SetSize(60, 0);
    const TRect box = cb->Style()->BoxRect(cb->Width(), true);
    EXPECT_EQ(box.Right, 60);
    const TRect cap = cb->GetCaption()->GetBoundsRect();
    EXPECT_EQ(cap.Left, 0) << "never left of 0";
    EXPECT_EQ(cap.Right, box.Left - cb->Style()->Gap);
    EXPECT_EQ(cb->HitTest(box.Left + 2, 3), 2);
    EXPECT_EQ(cb->HitTest(2, 3), 3);
    t.Click({box.Left + 2, 3});
    EXPECT_TRUE(cb->GetChecked()) << "a click on the box checks it";
}

class ButtonSizes : public testing::TestWithParam<float> {};

TEST_P(ButtonSizes, DefaultSizeAndFitToCaption)
{
    const float ppi = GetParam();
    const double s = ppi / 96.0;
    TControlTree t(ppi);
    auto* b = static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"b"));
    b->GetCaption()->SetText(u"OK");
    b->SetSize(500, 3);
    // "btn" has def_w 85 and margins 10,6,10,6 in the built-in style text; the text height is
    // measured once per style item, in unscaled pixels.
    EXPECT_EQ(b->Width(), int32_t(std::lround(85 * s)));
    ASSERT_GT(b->Style()->TextHeight, 0);
    EXPECT_EQ(b->Height(), int32_t(std::lround(s * b->Style()->TextHeight)) +
                               int32_t(std::lround(12 * s)));
    b->GetCaption()->SetText(u"A caption far longer than eighty-five pixels");
    b->SetAutoWidth(bsFitCaption);
    EXPECT_EQ(b->Width(), b->GetCaption()->GetPreferredWidth() + int32_t(std::lround(20 * s)));
    const TRect c = b->Style()->ContentRect(b, b->Width(), b->Height());
    EXPECT_EQ(b->GetCaption()->GetBoundsRect().Left, c.Left);
    // Check box and radio box follow the scale too.
    TFrameCheckBox* cb = FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"cb");
    EXPECT_EQ(cb->Height(), int32_t(std::lround(13 * s)));
}

INSTANTIATE_TEST_SUITE_P(Dpi, ButtonSizes, testing::Values(96.0f, 144.0f));

TEST(StyledButtonMouse, PressDragOffReleaseDoesNotClickAndShowsHot)
{
    TControlTree t;
    auto* b = static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"b"));
    b->SetPosition(10, 10);
    TEventCounter clicks(b, fcClick);
    TStyleItem* btn = t.Styles->FindStyle(u"btn");
    auto state = [&](const char16_t* n) { return t.Styles->Store->GetState(btn->Section, n, 1.0f); };
    t.Move({20, 15});
    EXPECT_EQ(b->State(), state(u"hot"));
    t.Press({20, 15});
    EXPECT_EQ(b->State(), state(u"down"));
    t.Move({300, 200}, true);
    EXPECT_EQ(b->State(), state(u"hot")) << "pressed and dragged off";
    t.Release({300, 200});
    EXPECT_EQ(clicks.Count, 0);
    t.Click({20, 15});
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_TRUE(b->Focused());
}

TEST(StyledButtonViews, AThousandButtonsOfOneSizeAndStateShareOneView)
{
    TControlTree t;
    std::vector<TStyledButton*> buttons;
    for (int i = 0; i < 1000; ++i)
        buttons.push_back(
            static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"")));
    for (TStyledButton* b : buttons) {
        TRect r{};
        b->GetClientRect(r);  // makes the button's view
        EXPECT_EQ(b->State(), buttons[0]->State());
    }
    auto v = buttons[0]->State()->GetView(buttons[0]->Width(), buttons[0]->Height());
    EXPECT_EQ(v->RefCount(), 1001) << "one view, held by every button and by this test";
}

// Hostile numbers of a style file: negative and huge ones clamp into their ranges, text that is
// no finite number falls back to the default.
TEST(StyleNumbers, HostileSizesAndMarginsClampToTheirRanges)
{
    struct TCase {
        const char* Text;
        int32_t ButtonW, SpeedW, SpeedH, DropW;
        double Margins[4];  // the push button's
    };
    const TCase cases[] = {
        {"[btn]\ndef_w=1e300\ncontent_marg=-5,1e9,abc,7\n"
         "[spdbtn]\ndef_w=-40\ndef_h=99999999\ndrop_w=1e12\n",
         1000, 0, 1000, 500, {0, 200, 5, 7}},
        {"[btn]\ndef_w=nan\ncontent_marg=inf,,-inf,nan\n"
         "[spdbtn]\ndef_w=inf\ndef_h=x\ndrop_w=-1e300\n",
         85, 32, 32, 0, {5, 5, 5, 5}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        auto stream = New<TStringStream>(std::string(c.Text));
        auto store = New<TStylesStore>(stream.Get(), u"lightcolors");
        TControlTree t;
        t.Styles = New<TControlStyles>(store.Get(), 96.0f, 96.0f);
        t.Root->Styles = t.Styles;
        auto* b = static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u""));
        TButtonStyle* bs = GetButtonStyle(b);
        EXPECT_EQ(bs->DefaultWidth, c.ButtonW);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bs->Margins[i], c.Margins[i]) << "margin " << i;
        EXPECT_LE(b->Width(), 1000);
        auto* sb = static_cast<TStyledSpeedButton*>(
            FrameSpeedButtonFactory(t.Root->CreateChildFrame(), u""));
        sb->SetDropDown(true);
        EXPECT_EQ(sb->Style()->DefaultWidth, c.SpeedW);
        EXPECT_EQ(sb->Style()->DefaultHeight, c.SpeedH);
        EXPECT_EQ(sb->Style()->DropDownWidth, c.DropW);
        EXPECT_LE(sb->Width(), 2000);
        EXPECT_LE(sb->Height(), 2000);
        TRect r{};
        sb->GetClientRect(r);  // makes its view at the clamped size
        b->GetClientRect(r);
    }
}

}  // namespace
}  // namespace kov
