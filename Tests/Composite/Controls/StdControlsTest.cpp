// Standard and styled buttons, check boxes and radio buttons: roles and keys, state cycles,
// sizes, the mouse and focus looks, each at 96 and 144 pixels per inch; shared views.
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

// Checks scroll bar parameters, then the roles, clicks, looks and sizes of buttons, check boxes
// and radio buttons, and last the sharing of views and the limits on style numbers. Most control
// cases run at two resolutions: points are written for 96 pixels per inch and pass through Px, and
// input goes through the tree so that real hit testing picks the control. Looks are compared by
// pointer, since the store returns the same state object for the same section, name and scale. A
// wrong look therefore shows up as a different pointer.
TEST(FrameScrollBarParams, ClampAndFireOnceAndNaNCountsAsZero)
{
    TControlTree t;
    TFrameScrollBar* bar = CreateHorzScrollBar(t.Root->CreateChildFrame(), u"h");
    TEventCounter changes(bar, fcChange);
    bar->SetParams(1.5f, -0.2f, true);
    EXPECT_EQ(bar->Position(), 1.0f);
    EXPECT_EQ(bar->Page(), 0.0f);
    // Position and page are set in one call and reported by one event, with both values already
    // clamped.
    EXPECT_EQ(changes.Count, 1);
    // The clamped values are what counts: 1.5 differs from the stored 1.0, but clamps to it and so
    // is no change.
    bar->SetParams(1.5f, -0.2f, true);
    EXPECT_EQ(changes.Count, 1) << "the same call again fires nothing";
    // Infinity for the page ends at 0 like NaN, not at the upper limit of 1 as a large finite
    // number might suggest.
    bar->SetParams(std::nanf(""), INFINITY, true);
    EXPECT_EQ(bar->Position(), 0.0f);
    EXPECT_EQ(bar->Page(), 0.0f);
    EXPECT_FALSE(bar->WheelEnabled());
}

// The button, check box and radio button cases run at 96 and at 144 pixels per inch; positions
// and hit points are taken at 96 and scaled, sizes are computed from the scale.
class TAtPpi : public testing::TestWithParam<float> {
protected:
    float Ppi() const { return GetParam(); }
    // Rounds to the nearest pixel, halves upward: 13 at 144 pixels per inch is 19.5 and becomes
    // 20.
    int32_t Px(double v) const { return int32_t(std::lround(v * Ppi() / 96.0)); }
};
// These fixtures add nothing; each gives a group of cases the name to which the resolutions are
// bound further down.
class ButtonRoles : public TAtPpi {};
class CheckBoxCycle : public TAtPpi {};
class RadioButtons : public TAtPpi {};
class StyledCheckBox : public TAtPpi {};
class ButtonSizes : public TAtPpi {};
class StyledButtonMouse : public TAtPpi {};

// Three buttons in a row: one default, one cancel and one with no role, none of them focused at
// first.
struct TButtonForm : TControlTree {
    explicit TButtonForm(const TAtPpi& at) : TControlTree(at.GetParam())
    {
        Ok = FrameButtonFactory(Root->CreateChildFrame(), u"ok");
        Cancel = FrameButtonFactory(Root->CreateChildFrame(), u"cancel");
        Other = FrameButtonFactory(Root->CreateChildFrame(), u"other");
        Ok->SetDefault(true);
        Cancel->SetCancel(true);
        // Placed by the real width of the neighbour, so the buttons do not overlap at either
        // scale.
        Cancel->SetPosition(Ok->Width() + 10, 0);
        Other->SetPosition(Cancel->GetBoundsRect().Right + 10, 0);
    }
    TFrameButton *Ok, *Cancel, *Other;
};

TEST_P(ButtonRoles, EnterGoesToTheFocusedButtonEvenWhenItIsDisabled)
{
    TButtonForm f(*this);
    TEventCounter okClicks(f.Ok, fcClick), otherClicks(f.Other, fcClick);
    EXPECT_TRUE(f.Key(vkReturn, kdKeyDown)) << "nothing focused: the default button";
    EXPECT_EQ(okClicks.Count, 1);
    f.Other->SetFocus();
    // Disabled after taking the focus, so it keeps being the target of Enter although it cannot
    // click.
    f.Other->SetEnabled(false);
    // The key stays unhandled and is not passed on to the default button.
    EXPECT_FALSE(f.Key(vkReturn, kdKeyDown));
    EXPECT_EQ(okClicks.Count, 1) << "the focused button is the target";
    EXPECT_EQ(otherClicks.Count, 0);
}

TEST_P(ButtonRoles, EscapeClicksTheCancelButtonAndStaysUnhandled)
{
    TButtonForm f(*this);
    TEventCounter clicks(f.Cancel, fcClick);
    // The click happens, yet the key is reported as unhandled.
    EXPECT_FALSE(f.Key(vkEscape, kdKeyDown));
    EXPECT_EQ(clicks.Count, 1);
    // A disabled cancel button ignores Escape, so the count stays at 1.
    f.Cancel->SetEnabled(false);
    f.Key(vkEscape, kdKeyDown);
    EXPECT_EQ(clicks.Count, 1);
}

TEST_P(ButtonRoles, FocusedButtonLooksFocusedAndTheDefaultThenLooksPlain)
{
    TButtonForm f(*this);
    auto* ok = static_cast<TStyledButton*>(f.Ok);
    auto* other = static_cast<TStyledButton*>(f.Other);
    TStylesStore* store = f.Styles->Store;
    TStyleItem* btn = f.Styles->FindStyle(u"btn");
    const float scale = float(f.Styles->ScaleX);
    // Asks the store for the button section's state at the tree's scale, giving the pointer that a
    // button in that look must hold.
    auto state = [&](const char16_t* n) { return store->GetState(btn->Section, n, scale); };
    EXPECT_EQ(ok->State(), state(u"focused")) << "the default looks focused while none is";
    // Giving one button the focus changes two looks: its own, and that of the default button,
    // which drops back to "def".
    other->SetFocus();
    EXPECT_EQ(other->State(), state(u"focused"));
    EXPECT_EQ(ok->State(), state(u"def"));
}

TEST_P(CheckBoxCycle, ThreeCyclesOfTheClick)
{
    struct Case {
        bool Three, MixedFirst;
        uint8_t From, To;
        const char* Why;
    };
    // 0 is unchecked, 1 mixed and 2 checked. A click on a two-state box never leads to mixed, but
    // a box may still start there by SetState.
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
    TControlTree t(Ppi());
    TFrameCheckBox* cb = FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"cb");
    cb->GetCaption()->SetText(u"Loop");
    TEventCounter clicks(cb, fcClick);
    // The control lies at the root's origin, so the centre of its box can be used as a mouse point
    // directly.
    const TRect box = static_cast<TStyledCheckBox*>(cb)->Style()->BoxRect(cb->Width(), false);
    const TPoint centre{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        cb->ThreeState = c.Three;
        cb->MixedFirst = c.MixedFirst;
        // Each row sets its own starting state, so rows do not depend on the one before.
        cb->SetState(c.From);
        t.Click(centre);
        EXPECT_EQ(cb->GetState(), c.To);
    }
    // One click event per row: setting the state from code adds none.
    EXPECT_EQ(clicks.Count, int32_t(std::size(cases)));
}

TEST_P(RadioButtons, GroupByParentAndClickOnCircleOrCaption)
{
    TControlTree t(Ppi());
    // Radio buttons group by their parent control, so two plain parents make two groups.
    auto* g1 = new TFrameControl(t.Root->CreateChildFrame());
    auto* g2 = new TFrameControl(t.Root->CreateChildFrame());
    Free(g1);
    Free(g2);
    g1->SetSize(Px(200), Px(100));
    // Starts below the first group, which ends at 100, so clicks cannot land in the wrong parent.
    g2->SetBoundsRect({0, Px(150), Px(200), Px(250)});
    TFrameRadioButton* a = FrameRadioButtonFactory(g1->CreateChildFrame(), u"a");
    TFrameRadioButton* b = FrameRadioButtonFactory(g1->CreateChildFrame(), u"b");
    TFrameRadioButton* c = FrameRadioButtonFactory(g2->CreateChildFrame(), u"c");
    a->GetCaption()->SetText(u"Alpha");
    b->GetCaption()->SetText(u"Beta");
    b->SetPosition(0, Px(40));
    // Checked first, so that checking a button of the other group afterwards would expose a mix-up
    // of the two.
    c->SetChecked(true);
    a->SetChecked(true);
    EXPECT_TRUE(c->GetChecked()) << "another parent keeps its state";
    const TRect circle = static_cast<TStyledRadioButton*>(b)->Circle()->GetBoundsRect();
    EXPECT_EQ(circle.Height(), Px(13));
    // The circle's bounds are relative to its button. The button lies at x = 0, so only its top,
    // 40 at 96 pixels per inch, has to be added.
    t.Click({(circle.Left + circle.Right) / 2, b->GetBoundsRect().Top + (circle.Top + circle.Bottom) / 2});
    EXPECT_TRUE(b->GetChecked());
    EXPECT_FALSE(a->GetChecked());
    // Being checked also has to show: the circle now carries an overlay.
    EXPECT_NE(static_cast<TStyledRadioButton*>(b)->Circle()->Overlay(), nullptr);
    // The caption of a.
    const TRect cap = a->GetCaption()->GetBoundsRect();
    // This button lies at the origin of its parent and of the root, so its caption's bounds serve
    // as root coordinates.
    t.Click({cap.Left + Px(3), (cap.Top + cap.Bottom) / 2});
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    EXPECT_TRUE(c->GetChecked());
}

TEST_P(StyledCheckBox, RightToLeftPutsTheBoxRightAndTheCaptionLeftOfIt)
{
    TControlTree t(Ppi());
    auto* cb = static_cast<TStyledCheckBox*>(FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"x"));
    // Set before the caption and size, so the layout that follows is already mirrored.
    cb->RightToLeft = 1;
    cb->GetCaption()->SetText(u"A rather long caption");
    cb->SetAutoSize(false);
    // 60 pixels are too few for this caption, which forces the clamp at the left edge.
    cb->SetSize(Px(60), 0);
    const TRect box = cb->Style()->BoxRect(cb->Width(), true);
    // At 96 pixels per inch the box covers 47 to 60; at 144 it is 20 wide and covers 70 to 90.
    EXPECT_EQ(box.Right, Px(60));
    EXPECT_EQ(box.Width(), Px(13));
    const TRect cap = cb->GetCaption()->GetBoundsRect();
    EXPECT_EQ(cap.Left, 0) << "never left of 0";
    EXPECT_EQ(cap.Right, box.Left - cb->Style()->Gap);
    const int32_t y = (box.Top + box.Bottom) / 2;
    // The hit codes tell the parts apart: 2 is the box and 3 the caption.
    EXPECT_EQ(cb->HitTest(box.Left + Px(2), y), 2);
    EXPECT_EQ(cb->HitTest(Px(2), y), 3);
    t.Click({box.Left + Px(2), y});
    EXPECT_TRUE(cb->GetChecked()) << "a click on the box checks it";
}

TEST_P(ButtonSizes, DefaultSizeAndFitToCaption)
{
    TControlTree t(Ppi());
    auto* b = static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"b"));
    b->GetCaption()->SetText(u"OK");
    // Neither number survives: by default the style decides the width and height.
    b->SetSize(500, 3);
    // "btn" has def_w 85 and margins 10,6,10,6 in the built-in style text; the text height is
    // measured once per style item, in unscaled pixels.
    EXPECT_EQ(b->Width(), Px(85));
    ASSERT_GT(b->Style()->TextHeight, 0);
    // The 12 is the top and bottom margin, 6 + 6. Text and margins are scaled and rounded
    // separately, so scaling their sum could be a pixel off.
    EXPECT_EQ(b->Height(), Px(b->Style()->TextHeight) + Px(12));
    b->GetCaption()->SetText(u"A caption far longer than eighty-five pixels");
    b->SetAutoWidth(bsFitCaption);
    // 20 is the left and right margin, 10 + 10, which becomes 30 at 144 pixels per inch.
    EXPECT_EQ(b->Width(), b->GetCaption()->GetPreferredWidth() + Px(20));
    const TRect c = b->Style()->ContentRect(b, b->Width(), b->Height());
    EXPECT_EQ(b->GetCaption()->GetBoundsRect().Left, c.Left);
    // Check box and radio box follow the scale too.
    TFrameCheckBox* cb = FrameCheckBoxFactory(t.Root->CreateChildFrame(), u"cb");
    EXPECT_EQ(cb->Height(), Px(13));
    TFrameRadioButton* rb = FrameRadioButtonFactory(t.Root->CreateChildFrame(), u"rb");
    EXPECT_EQ(rb->Height(), Px(13));
}

TEST_P(StyledButtonMouse, PressDragOffReleaseDoesNotClickAndShowsHot)
{
    TControlTree t(Ppi());
    auto* b = static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"b"));
    b->SetPosition(Px(10), Px(10));
    const TRect r = b->GetBoundsRect();
    const TPoint inside{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    // Clear of the button both ways, by a distance that grows with the scale.
    const TPoint outside{r.Right + Px(20), r.Bottom + Px(20)};
    TEventCounter clicks(b, fcClick);
    TStyleItem* btn = t.Styles->FindStyle(u"btn");
    const float scale = float(t.Styles->ScaleX);
    auto state = [&](const char16_t* n) { return t.Styles->Store->GetState(btn->Section, n, scale); };
    t.Move(inside);
    EXPECT_EQ(b->State(), state(u"hot"));
    t.Press(inside);
    EXPECT_EQ(b->State(), state(u"down"));
    // The left button is still held, so this is a drag and not a plain move.
    t.Move(outside, true);
    EXPECT_EQ(b->State(), state(u"hot")) << "pressed and dragged off";
    t.Release(outside);
    // The release came outside, so the press is dropped without a click.
    EXPECT_EQ(clicks.Count, 0);
    // A full click at the same point proves that the count of 0 came from dragging off; it also
    // gives the button the focus.
    t.Click(inside);
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_TRUE(b->Focused());
}

// Without these the parameterised cases would not run. A new fixture needs an instantiation of its
// own.
INSTANTIATE_TEST_SUITE_P(Dpi, ButtonRoles, testing::Values(96.0f, 144.0f));
INSTANTIATE_TEST_SUITE_P(Dpi, CheckBoxCycle, testing::Values(96.0f, 144.0f));
INSTANTIATE_TEST_SUITE_P(Dpi, RadioButtons, testing::Values(96.0f, 144.0f));
INSTANTIATE_TEST_SUITE_P(Dpi, StyledCheckBox, testing::Values(96.0f, 144.0f));
INSTANTIATE_TEST_SUITE_P(Dpi, ButtonSizes, testing::Values(96.0f, 144.0f));
INSTANTIATE_TEST_SUITE_P(Dpi, StyledButtonMouse, testing::Values(96.0f, 144.0f));

TEST(StyledButtonViews, AThousandButtonsOfOneSizeAndStateShareOneView)
{
    TControlTree t;
    std::vector<TStyledButton*> buttons;
    for (int i = 0; i < 1000; ++i)
        buttons.push_back(
            static_cast<TStyledButton*>(FrameButtonFactory(t.Root->CreateChildFrame(), u"")));
    // Asking each button for its client rectangle comes first: the count below relies on all views
    // having been made.
    for (TStyledButton* b : buttons) {
        TRect r{};
        b->GetClientRect(r);  // makes the button's view
        EXPECT_EQ(b->State(), buttons[0]->State());
    }
    // Asks for the size the buttons already have, so the existing view should come back instead of
    // a new one.
    auto v = buttons[0]->State()->GetView(buttons[0]->Width(), buttons[0]->Height());
    // 1000 buttons and the local v make 1001. A view made per button would leave a far smaller
    // count.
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
    // In the first row -5 becomes 0, 1e9 becomes 200 and "abc" falls back to 5, while 7 passes
    // unchanged. In the second, "nan", "inf" and an empty entry give the defaults, but -1e300 is
    // finite and so clamps to 0.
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
        // The store is built from the row's text alone, so sections and keys it lacks rely on
        // defaults.
        auto store = New<TStylesStore>(stream.Get(), u"lightcolors");
        TControlTree t;
        // The tree's set and the root's are both replaced before any control is created, because
        // controls get their styles through the root.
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
        // Turned on so that the clamped drop-down width takes part in the button's size and view
        // as well.
        sb->SetDropDown(true);
        EXPECT_EQ(sb->Style()->DefaultWidth, c.SpeedW);
        EXPECT_EQ(sb->Style()->DefaultHeight, c.SpeedH);
        EXPECT_EQ(sb->Style()->DropDownWidth, c.DropW);
        // Looser than the single limits, because the width can add up the button's own 1000 and
        // the drop-down part's 500.
        EXPECT_LE(sb->Width(), 2000);
        EXPECT_LE(sb->Height(), 2000);
        TRect r{};
        sb->GetClientRect(r);  // makes its view at the clamped size
        b->GetClientRect(r);
    }
}

}  // namespace
}  // namespace kov
