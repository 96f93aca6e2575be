// The slider combo: formatting and canonical texts, opening only from the drop-down button,
// live writes from the slider, the number checker and normalising on the way out.
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFrameSliderCombobox.h"
#include "qxLocal.h"
#include "qxPopupForm.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

// An edit with the slider helper attached, in the window of a popup scope. The order of the
// members matters: Root is read from Scope, and Edit is created on Root.
struct TSliderCase {
    test::TPopupScope Scope;
    TFrameControl* Root = Scope.Owner->RootControl;
    TFrameEdit* Edit = CreateFrameEdit(Root->CreateChildFrame());
    TSliderComboHelper* Helper = nullptr;
    TSliderCase()
    {
        Edit->SetBoundsRect({10, 10, 110, 34});
        Edit->SetText(u"20");
        Helper = AttachSliderCombo(nullptr, Edit);
    }
    void ClickPart(int32_t part)
    {
        // Stands in for a mouse click by naming the part under the pointer: 0 is the text, 1 the
        // drop-down button.
        Edit->HotPart = part;
        Edit->FireEvent(fcClick, nullptr);
    }
};

TEST(SliderCombo, FormatValueAndCanonicalText)
{
    TSliderCase c;
    struct FormatCase {
        double Value;
        int32_t Decimals;
        char16_t Separator;
        const char16_t* Want;
    };
    const FormatCase formats[] = {
        {3, 2, u'.', u"3.00"}, {1.5, 2, u'.', u"1.50"}, {1.25, 2, u'.', u"1.25"},
        {1.5, 2, u',', u"1.50"}, {0, 2, u'.', u"0.00"}, {-1.5, 1, u'.', u"-1.5"},
        {7, 0, u'.', u"7"},
    };
    for (const FormatCase& f : formats) {
        // Lowered so that -1.5 lies within the range.
        c.Helper->Min = -100;
        c.Helper->Value = f.Value;
        c.Helper->Decimals = f.Decimals;
        c.Helper->DecimalSeparator = f.Separator;
        EXPECT_TRUE(c.Helper->FormatValue() == f.Want) << f.Value;
    }
    struct CanonCase {
        const char16_t* Text;
        int32_t Decimals;
        char16_t Separator;
        const char16_t* Want;  // nil: already canonical
    };
    const CanonCase canon[] = {
        {u"", 0, u'.', u"0"},         {u"12", 0, u'.', nullptr},   {u"12.7", 0, u'.', u"12"},
        {u".5", 0, u'.', u"0"},       {u"3", 2, u'.', u"3.00"},    {u".5", 2, u'.', u"0.50"},
        {u"1.2345", 2, u'.', u"1.23"}, {u"1,5", 2, u',', u"1,50"}, {u"1,50", 2, u',', nullptr},
    };
    for (const CanonCase& k : canon) {
        c.Helper->Decimals = k.Decimals;
        c.Helper->DecimalSeparator = k.Separator;
        UnicodeString t = k.Text;
        // CanonicalText rewrites its argument in place and returns true when it was canonical
        // already. Extra digits are cut, not rounded: 12.7 without decimals becomes 12, and 1.2345
        // with two becomes 1.23.
        const bool same = c.Helper->CanonicalText(t);
        EXPECT_EQ(same, k.Want == nullptr);
        EXPECT_TRUE(t == (k.Want ? UnicodeString(k.Want) : UnicodeString(k.Text)));
    }
    c.Helper->DecimalSeparator = u',';
    c.Edit->SetText(u"1,5");
    // Undoes the -100 from the formatting cases, so that the 0 expected below is Min.
    c.Helper->Min = 0;
    EXPECT_EQ(c.Helper->GetValue(), 1.5);
    // Besides plain letters and a lone sign, this covers texts a general number reader might take:
    // nan, and 1e999, which is too large for a double.
    for (const char16_t* bad : {u"abc", u"-", u"nan", u"1e999"}) {
        c.Edit->SetText(bad);
        EXPECT_EQ(c.Helper->GetValue(), 0) << "Min for unreadable text";
    }
}

TEST(SliderCombo, OnlyTheButtonOpensAndTheSliderWritesLive)
{
    TSliderCase c;
    EXPECT_EQ(c.Edit->ButtonKind, ebDropDown);
    c.ClickPart(0);
    EXPECT_FALSE(c.Helper->PopupOpen) << "a click in the text";
    c.ClickPart(1);
    ASSERT_TRUE(c.Helper->PopupOpen);
    ASSERT_TRUE(c.Helper->PopupForm && c.Helper->PopupForm->IsShown());
    TFrameMediaTracker* t = c.Helper->Tracker();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetName(), u"ID_Scroller");
    // The text 20 in a range of 0 to 100 puts the slider at 0.2. The tolerance leaves room for the
    // slider's own steps.
    EXPECT_NEAR(t->Position, 0.2, 0.01) << "the slider shows the text's value";
    // With LiveApply on, moving the slider writes the value and the text while the popup is still
    // open: 0.5 of the range is 50.
    c.Helper->LiveApply = true;
    t->SetPosition(0.5);
    EXPECT_EQ(c.Helper->Value, 50);
    EXPECT_EQ(c.Edit->GetText(), u"50");
    c.ClickPart(1);
    EXPECT_FALSE(c.Helper->PopupOpen) << "the button again closes";
    EXPECT_FALSE(c.Helper->IsSliding());
}

TEST(SliderCombo, LettersRestoreTheLastNumberAndLeavingNormalises)
{
    TSliderCase c;
    c.Edit->SetText(u"12");
    c.Edit->SetText(u"abc");
    // The checker runs on the focus event. It goes back to 12, the last text that was a number,
    // and not to the 20 the case started with.
    c.Edit->FireEvent(fcFocusChanged, nullptr);
    EXPECT_EQ(c.Edit->GetText(), u"12");

    c.Helper->NormalizeOnChange = true;
    c.Helper->SetDecimals(1);
    c.Edit->SetText(u"150");  // not focused: normalised at once
    // Two corrections at once: 150 is brought down to Max, 100, and the text gets its one decimal.
    EXPECT_EQ(c.Edit->GetText(), u"100.0");
    TKeyboardData up{vkUp, 0, kdKeyDown, false};
    // Called directly, so the key needs no focus. It is marked as handled even though the value
    // can't rise any further.
    c.Helper->ControlKeyDown(*c.Helper->Attachments.front(), up);
    EXPECT_TRUE(up.Handled);
    EXPECT_EQ(c.Edit->GetText(), u"100.0") << "Up stops at Max";
}

}  // namespace
}  // namespace kov
