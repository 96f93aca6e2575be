// The slide duration field: typing refusals, Escape, leaving, the arrow steps and three linked
// fields that show one text and take one value.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxKovSlideControls.h"
#include "qxLocal.h"
#include "qxStdFrameEdit.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace {

using test::TFixedTree;

// A column of n duration fields, a second control to take the focus, and a record of the change
// events. T comes first because the initializer of Other already uses its root.
struct TFieldRig {
    TFixedTree T;
    TFramePanel* Other = CreateFramePanel(T.Root->CreateChildFrame(), u"other");
    std::vector<TSlideTimeEdit*> Fields;
    // The sender's value at each change event, in the order of arrival; linked fields add one
    // entry each.
    std::vector<int32_t> Changes;

    explicit TFieldRig(int n = 1)
    {
        Other->SetTabStop(true);
        Other->SetBoundsRect({0, 200, 50, 230});
        for (int i = 0; i < n; ++i) {
            TSlideTimeEdit* f = CreateSlideTimeEdit(T.Root.Get(), u"");
            f->SetPosition(10, 10 + 30 * i);
            // Must come before the listener is added: its Changes pointer is null until the loop
            // is done, so an event arriving here would write through null.
            f->SetValue(2000);
            f->GetEvents()->Add(fcChange, &Listener);
            Fields.push_back(f);
        }
        Listener.Changes = &Changes;
    }
    struct TListener : TEventHandler {
        std::vector<int32_t>* Changes = nullptr;
        void HandleEvent(TRefObject* sender, int32_t code, void*) override
        {
            // Other event codes are ignored. The cast holds because the listener is attached to
            // time fields alone.
            if (code == fcChange)
                Changes->push_back(static_cast<TSlideTimeEdit*>(sender)->Value);
        }
    } Listener;
    void Focus(int i) { Fields[size_t(i)]->Edit->SetFocus(); }
    // Moves the focus out of the fields, which is what makes an edited field apply its text.
    void Leave() { Other->SetFocus(); }
    void Type(const std::u16string& s)
    {
        // Characters go through the root one at a time to whatever has the focus, so a field can
        // refuse one and keep those before it.
        for (char16_t c : s) {
            TKeyboardData k{c, 0, kdChar, false};
            T.Root->DispatchKey(k);
        }
    }
    void Key(uint16_t key) { T.Key(key); }
    std::string Text(int i) const
    {
        std::string s;
        // Narrows each character to one byte, which is enough for the digits, points, commas and
        // colons of a duration.
        for (char16_t c : Fields[size_t(i)]->Edit->GetText())
            s += char(c);
        return s;
    }
    void SelectAll(int i) { Fields[size_t(i)]->Edit->SelectAll(); }
};

TEST(SlideTimeEdit, TypingAdmitsOnlyDurationText)
{
    TFieldRig r;
    r.Focus(0);
    r.SelectAll(0);
    r.Type(u"1.5");
    EXPECT_EQ(r.Text(0), "1.5");
    r.Type(u"a");
    EXPECT_EQ(r.Text(0), "1.5") << "a letter";
    r.Type(u".");
    EXPECT_EQ(r.Text(0), "1.5") << "a second point";
    r.Type(u":");
    EXPECT_EQ(r.Text(0), "1.5") << "a colon after the point";
    r.SelectAll(0);
    r.Type(u"3000000");
    // 3000000 s would be 3,000,000,000 ms, above the 32-bit limit of 2,147,483,647. 300000 s is
    // 300,000,000 ms and fits, so the seventh character is the one refused.
    EXPECT_EQ(r.Text(0), "300000") << "past 2^31 ms the last digit is refused";
}

TEST(SlideTimeEdit, EscapeRevertsLeavingAppliesEnterCommits)
{
    TFieldRig r;
    r.Focus(0);
    r.SelectAll(0);
    r.Type(u"7");
    // 0x1B is Escape. It must restore the text without a change event, since the typed 7 was never
    // applied.
    r.Key(0x1B);
    EXPECT_EQ(r.Fields[0]->Value, 2000);
    EXPECT_EQ(r.Text(0), "2.0") << "Escape shows the value again";
    EXPECT_TRUE(r.Changes.empty());
    r.Focus(0);
    r.SelectAll(0);
    r.Type(u"1:05.25");
    r.Leave();
    // 1 minute and 5.25 seconds: 60000 + 5250 = 65250 ms.
    EXPECT_EQ(r.Fields[0]->Value, 65250);
    EXPECT_EQ(r.Changes, std::vector<int32_t>{65250});
    r.Focus(0);
    r.SelectAll(0);
    r.Type(u"4");
    r.Key(0x0D);
    EXPECT_EQ(r.Fields[0]->Value, 4000);
    EXPECT_EQ(r.Text(0), "4.0");
    // Leaving without typing changes nothing.
    r.Focus(0);
    r.Leave();
    // The two changes are 65250 and 4000; the Escape and the visit without typing added none.
    EXPECT_EQ(r.Changes.size(), 2u);
    // An emptied field is no zero: Enter and leaving both put the value back.
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "leaving");
        r.Focus(0);
        r.SelectAll(0);
        r.Key(0x08);  // Backspace
        // Makes sure the field is really empty; otherwise the checks below would pass without
        // testing anything.
        ASSERT_EQ(r.Text(0), "");
        if (enter)
            r.Key(0x0D);
        else
            r.Leave();
        EXPECT_EQ(r.Fields[0]->Value, 4000);
        EXPECT_EQ(r.Text(0), "4.0");
        EXPECT_EQ(r.Changes.size(), 2u);
    }
}

TEST(SlideTimeEdit, AStepAppliesAtOnceWhenTheFieldSaysSo)
{
    TFieldRig r(2);
    r.Fields[0]->LinkEdit(r.Fields[1]);
    r.Focus(0);
    r.Key(0x26);  // Up
    EXPECT_TRUE(r.Changes.empty()) << "a plain field waits for Enter or leaving";
    r.Fields[0]->StepApplies = true;
    r.Key(0x26);
    // The first Up had already moved the text half a second on from 2.0 without applying it. The
    // second goes on from that text, so 2000 + 2 * 500 = 3000 is applied.
    EXPECT_EQ(r.Fields[0]->Value, 3000);
    EXPECT_EQ(r.Fields[1]->Value, 3000) << "the linked field too";
    // One event from each of the two linked fields.
    EXPECT_EQ(r.Changes.size(), 2u);
    EXPECT_TRUE(r.Fields[0]->Focused()) << "the field keeps the keys";
    r.Leave();
    EXPECT_EQ(r.Changes.size(), 2u) << "leaving has nothing more to apply";
}

TEST(SlideTimeEdit, DownAt300MsStopsAtZero)
{
    TFieldRig r;
    r.Fields[0]->SetValue(300);
    r.Focus(0);
    r.Key(0x28);
    // A step is 500 ms, so 300 - 500 would be negative and is held at 0. The two steps up then
    // start from 0 and give 1.0, not 1.3.
    EXPECT_EQ(r.Text(0), "0.0");
    r.Key(0x26);
    r.Key(0x26);
    EXPECT_EQ(r.Text(0), "1.0");
    r.Leave();
    EXPECT_EQ(r.Fields[0]->Value, 1000);
}

TEST(SlideTimeEdit, ThreeLinkedFieldsShowOneTextAndTakeOneValue)
{
    TFieldRig r(3);
    r.Fields[1]->SetValue(5000);
    // The focus comes before the linking, because linked fields take over the text of the focused
    // one.
    r.Focus(0);
    // LinkEdit returns the position of the new link, counted from 0.
    EXPECT_EQ(r.Fields[0]->LinkEdit(r.Fields[1]), 0);
    EXPECT_EQ(r.Fields[0]->LinkEdit(r.Fields[2]), 1);
    EXPECT_EQ(r.Text(1), "2.0") << "a linked field shows the focused one's value";
    // The count is 1 while the field is linked and must return to 0 with UnlinkAll, as checked at
    // the end.
    EXPECT_EQ(r.Fields[1]->UpdateCount, 1);
    r.SelectAll(0);
    r.Type(u"9.5");
    EXPECT_EQ(r.Text(1), "9.5");
    EXPECT_EQ(r.Text(2), "9.5");
    r.Leave();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The second field loses its own 5000 as well: leaving applies the shared text to all
        // three.
        EXPECT_EQ(r.Fields[size_t(i)]->Value, 9500);
    }
    EXPECT_EQ(r.Changes.size(), 3u);
    r.Fields[0]->UnlinkAll();
    EXPECT_EQ(r.Fields[1]->UpdateCount, 0);
}

TEST(SlideTimeEdit, AFieldTakesTheLanguagesDecimalPoint)
{
    const char16_t saved = DecimalSeparator;
    DecimalSeparator = u',';
    TFieldRig r;
    // The global is put back as soon as the field exists. The comma still works below, so the
    // field keeps the separator it was built with.
    DecimalSeparator = saved;
    EXPECT_EQ(r.Text(0), "2,0");
    r.Focus(0);
    r.SelectAll(0);
    r.Type(u"1,25");
    r.Key(0x0D);
    EXPECT_EQ(r.Fields[0]->Value, 1250);
}

TEST(SlideTimeEdit, HideZeroHidesTheFieldBelowOneMillisecond)
{
    TFieldRig r;
    r.Fields[0]->SetHideZero(true);
    // 0 hides the field and 1 shows it again, so the limit lies between these two values.
    r.Fields[0]->SetValue(0);
    EXPECT_FALSE(r.Fields[0]->GetVisible());
    r.Fields[0]->SetValue(1);
    EXPECT_TRUE(r.Fields[0]->GetVisible());
}

}  // namespace
}  // namespace kov
