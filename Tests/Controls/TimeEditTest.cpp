// The time edit field: values set and clamped, typed texts taken or refused (text and caret
// come back), stepping the component under the caret by keys, wheel and spin buttons.
#include "ControlLibTestUtil.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameEdit.h"
#include <string>

namespace kov {
namespace {

// Works a time edit by typed text, keys, the wheel and the spin buttons, and compares its value in
// milliseconds with the text it shows. The two may differ for a while: a typed text that reads as
// a time changes the value at once, but is rewritten in normal form only on Enter or when focus
// leaves. SetTime updates both together. TTimeHost places the edit at 10,10 in a frame tree and
// offers its text and selection as narrow strings, which suits the plain digits and separators of
// a time.
struct TTimeHost {
    TTimeHost()
    {
        Edit = CreateTimeEdit(Tree.Root.Get(), u"time");
        Edit->SetBoundsRect({10, 10, 150, 34});
    }
    std::string Text() const
    {
        // Kept in a local so that both iterators come from the same string.
        const UnicodeString t = Edit->GetText();
        return std::string(t.begin(), t.end());
    }
    std::string Selected() const
    {
        const UnicodeString t = Edit->Editor->GetSelText();
        return std::string(t.begin(), t.end());
    }
    void Type(int32_t at, const UnicodeString& text)
    {
        // Start equals end, so nothing is selected and the replacement becomes an insertion at
        // that position.
        Edit->Editor->Select(at, at);
        Edit->Editor->ReplaceSelection(text);
    }
    test::TFixedTree Tree;
    TFrameTimeEdit* Edit = nullptr;
};

TEST(TimeEdit, SetTimeClampsToTheRange)
{
    TTimeHost h;
    EXPECT_EQ(h.Text(), "0:00.000");
    struct Case {
        int64_t Min, Max, Set, Got;
        const char* Text;
    };
    // Limits count only when Min is below Max. {5, 5} therefore acts like {0, 0}, and -1 becomes 0
    // instead of 5. Negative limits allow negative times: 0 in the range -3000 to -1000 is cut to
    // -1000.
    const Case cases[] = {
        {0, 0, 65250, 65250, "1:05.250"},
        {0, 0, -5000, 0, "0:00.000"},  // no range: no negative values
        {-2147483647, 2147483647, -5000, -5000, "-0:05.000"},
        {1000, 60000, 90000, 60000, "1:00.000"},
        {1000, 60000, 10, 1000, "0:01.000"},
        {-3000, -1000, 0, -1000, "-0:01.000"},
        {5, 5, -1, 0, "0:00.000"},  // an empty range is no range
    };
    for (const Case& c : cases) {
        // All rows share one edit, so the range must be set first or the time would be clamped to
        // the limits of the row before.
        h.Edit->SetRange(c.Min, c.Max);
        h.Edit->SetTime(c.Set);
        EXPECT_EQ(h.Edit->GetTime(), c.Got) << c.Set;
        EXPECT_EQ(h.Text(), c.Text) << c.Set;
    }
    // 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4, hence the record 1, 2, 3, 4.
    h.Edit->SetRange(0, 3723004);
    EXPECT_EQ(h.Edit->GetMaximumRecord(), (TTimeRecord{1, 2, 3, 4}));
    h.Edit->TrimMilliseconds = true;
    // Trimming drops trailing zeros of the milliseconds, so .500 shows as .5; one digit stays even
    // for a whole second, as in "0:05.0" further down.
    h.Edit->SetTime(61500);
    EXPECT_EQ(h.Text(), "1:01.5");
}

TEST(TimeEdit, TypedTextsAreTakenOrPutBackWithTheCaret)
{
    TTimeHost h;
    h.Edit->Editor->SetFocus();
    h.Edit->SetTime(65250);
    h.Type(2, u"1");  // "1:105.250": 105 seconds carry
    EXPECT_EQ(h.Edit->GetTime(), 105250 + 60000);
    EXPECT_EQ(h.Text(), "1:105.250") << "the typed text stays until it is left";

    h.Edit->Editor->Select(3, 3);
    // The letter makes the whole text unreadable, so the insertion is undone and the caret returns
    // to 3, where it stood before.
    h.Type(3, u"x");
    EXPECT_EQ(h.Text(), "1:105.250") << "refused: the old text comes back";
    EXPECT_EQ(h.Edit->Editor->Caret, 3);
    EXPECT_EQ(h.Edit->GetTime(), 165250);

    // Typed nonsense of any length never changes the value.
    for (const char16_t* junk : {u"99999999999999999999", u"::::", u"1.2345", u"\u00b2", u"-a"}) {
        // Each piece goes in front of the text already there, so what gets refused is the combined
        // text, such as "::::1:105.250".
        h.Type(0, junk);
        EXPECT_EQ(h.Edit->GetTime(), 165250) << std::string(junk, junk + 1);
        EXPECT_EQ(h.Text(), "1:105.250");
    }

    // A number without separators counts as seconds: 90 is 90000 ms, later shown as "1:30.000".
    h.Edit->Editor->SetText(u"90");
    EXPECT_EQ(h.Edit->GetTime(), 90000);
    EXPECT_FALSE(h.Tree.Key(vkReturn));
    EXPECT_EQ(h.Text(), "1:30.000") << "Enter shows the value in its normal form";
    h.Edit->Editor->SetText(u"1:75");
    // Focus needs somewhere to go. Losing it makes the field rewrite "1:75", which is 60000 +
    // 75000 ms, as "2:15.000".
    TFrameEdit* other = CreateFrameEdit(h.Tree.Root->CreateChildFrame());
    other->Editor->SetFocus();
    ASSERT_FALSE(h.Edit->Editor->Focused());
    EXPECT_EQ(h.Text(), "2:15.000") << "so does leaving the field";
}

TEST(TimeEdit, AnEmptiedFieldKeepsTheValueAndShowsItAgain)
{
    TTimeHost h;
    h.Edit->TrimMilliseconds = true;
    h.Edit->Editor->SetFocus();
    h.Edit->SetTime(5000);
    // Even "0:0" reads as a time, namely 0, yet emptying the field afterwards brings back 5000,
    // the value from before the deleting began.
    h.Edit->Editor->SetText(u"0:0");  // deleting character by character reads as times
    h.Edit->Editor->SetText(u"");
    EXPECT_EQ(h.Text(), "") << "the user may type a new time";
    EXPECT_EQ(h.Edit->GetTime(), 5000) << "an empty field is no time";
    EXPECT_FALSE(h.Tree.Key(vkReturn));
    EXPECT_EQ(h.Text(), "0:05.0") << "Enter shows the value again";
    EXPECT_EQ(h.Edit->GetTime(), 5000);

    h.Edit->Editor->SetText(u"");
    TFrameEdit* other = CreateFrameEdit(h.Tree.Root->CreateChildFrame());
    other->Editor->SetFocus();
    EXPECT_EQ(h.Text(), "0:05.0") << "so does leaving the field";
    EXPECT_EQ(h.Edit->GetTime(), 5000);
}

TEST(TimeEdit, StepsTheComponentUnderTheCaret)
{
    TTimeHost h;
    h.Edit->SetTime(65250);
    h.Edit->Editor->SetFocus();
    struct Case {
        int32_t Caret;
        uint16_t Key;
        const char* Text;
        const char* Selected;
    };
    // The rows build on each other, each starting from the text the row above left, so their order
    // matters. After a step the whole changed component is selected.
    const Case cases[] = {
        {0, vkUp, "2:05.250", "2"},      // minutes
        {2, vkUp, "3:05.250", "3"},      // right after ":" counts to the left
        {3, vkDown, "3:04.250", "04"},   // seconds
        {6, vkUp, "3:04.350", "350"},    // milliseconds step by 100
        {8, vkDown, "3:04.250", "250"},
        {0, vkDown, "2:04.250", "2"},
    };
    for (const Case& c : cases) {
        h.Edit->Editor->Select(c.Caret, c.Caret);
        EXPECT_TRUE(h.Tree.Key(c.Key)) << c.Text;
        EXPECT_EQ(h.Text(), c.Text);
        EXPECT_EQ(h.Selected(), c.Selected) << c.Text;
    }
    // Stepping minutes past the hour brings the hours in; stepping below zero stops at zero.
    h.Edit->SetTime(59 * 60000);
    h.Edit->Editor->Select(0, 0);
    h.Tree.Key(vkUp);
    EXPECT_EQ(h.Text(), "1:00:00.000");
    h.Edit->SetTime(500);
    h.Edit->Editor->Select(0, 0);
    // The caret is in the minutes, so the step would give 500 - 60000; the result stops at 0.
    h.Tree.Key(vkDown);
    EXPECT_EQ(h.Edit->GetTime(), 0);

    // The wheel over the focused edit steps by the same 100 ms.
    h.Edit->SetTime(1000);
    // Position 8 is the end of "0:01.000" and so belongs to the milliseconds. A delta of 120 is
    // one wheel notch, taking 1000 to 1100.
    h.Edit->Editor->Select(8, 8);
    TMouseEx wheel;
    wheel.Kind = fkWheel;
    wheel.WheelData.Delta = 120;
    h.Edit->MouseEvent(wheel);
    EXPECT_EQ(h.Edit->GetTime(), 1100);
}

TEST(TimeEdit, SpinButtonsFocusTheEditorAndStepHalfSeconds)
{
    TTimeHost h;
    h.Edit->SetTime(1000);
    // The caret stands in the milliseconds, where a key would step by 100; the buttons still step
    // by 500.
    h.Edit->Editor->Select(7, 7);
    const TRect up = h.Edit->Layout.Parts[2].Rect, down = h.Edit->Layout.Parts[1].Rect;
    // Makes sure the button has an area, since a click at the centre of an empty rectangle would
    // prove nothing.
    ASSERT_GT(up.Right - up.Left, 0);
    const auto press = [&h](const TRect& r) {
        // Part rectangles are relative to the edit, so its position of 10,10 is added to reach the
        // centre of the button in the tree.
        const TPoint p{10 + (r.Left + r.Right) / 2, 10 + (r.Top + r.Bottom) / 2};
        h.Tree.Mouse(p, fkDown, fbLeft, ssLeft);
        h.Tree.Mouse(p, fkUp, fbLeft, 0);
    };
    press(up);
    EXPECT_TRUE(h.Edit->Editor->Focused());
    EXPECT_EQ(h.Edit->SpinButton, 2);
    EXPECT_EQ(h.Edit->GetTime(), 1500);
    press(down);
    press(down);
    // SpinButton holds the part index of the button last pressed, 2 for up and 1 for down. Two
    // presses down take 1500 to 500.
    EXPECT_EQ(h.Edit->SpinButton, 1);
    EXPECT_EQ(h.Edit->GetTime(), 500);
}

}  // namespace
}  // namespace kov
