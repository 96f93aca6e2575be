// The media panel on a 300 x 28 panel at scale 1: its texts and slider for a table of times,
// the clickable position text, the slider moving the position and the layout without the
// second button.
#include "ControlLibTestUtil.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMediaPanel.h"
#include "qxCommFrameControls.h"
#include "qxEvents.h"

namespace kov {
namespace {

struct TPanelCase {
    TPanelCase()
    {
        Panel = CreateMediaPanel(Tree.Root.Get(), u"media", 0);
        Panel->SetBoundsRect({0, 0, 300, 28});
    }
    test::TFixedTree Tree;
    TFrameMediaPanel* Panel = nullptr;
};

class TChangeCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        if (code == fcChange)
            ++Count;
    }
    int32_t Count = 0;
};

struct TimesCase {
    int64_t Position, Duration;
    const char16_t* PositionText;
    const char16_t* DurationText;
    float Slider;
    const char* Why;
};
constexpr TimesCase kTimes[] = {
    {125250, 600000, u"02:05.250", u"10:00", 0.20875f, "minutes, seconds and milliseconds"},
    {0, 0, u"00:00.000", u"00:00", 0, "no length puts the slider at 0"},
    {5000, 0, u"00:05.000", u"00:00", 0, "a position without a length"},
    {10800000, 10800000, u"180:00.000", u"180:00", 1, "three hours are not wrapped"},
    {-20, 1000, u"00:00.000", u"00:01", 0, "a negative position shows as 0"},
};

TEST(MediaPanel, TextsAndSliderFollowSetTimes)
{
    for (const TimesCase& c : kTimes) {
        SCOPED_TRACE(c.Why);
        TPanelCase t;
        t.Panel->SetTimes(c.Position, c.Duration);
        EXPECT_EQ(t.Panel->PositionText, UnicodeString(c.PositionText));
        EXPECT_EQ(t.Panel->DurationText, UnicodeString(c.DurationText));
        EXPECT_FLOAT_EQ(t.Panel->Tracker->Position, c.Slider);
        EXPECT_EQ(t.Panel->Position, c.Position);
    }
}

TEST(MediaPanel, PlayButtonShowsPlayAndTheSecondStop)
{
    TPanelCase t;
    EXPECT_EQ(t.Panel->PlayButton->ImageIndex, msPlay);
    EXPECT_EQ(t.Panel->SecondButton->ImageIndex, msStop);
}

TEST(MediaPanel, ShortTimeDropsTheMilliseconds)
{
    TPanelCase t;
    t.Panel->ShortTime = true;
    t.Panel->SetTimes(125250, 600000);
    EXPECT_EQ(t.Panel->PositionText, u"02:05");
}

TEST(MediaPanel, ClickablePositionTextGoesBackToZero)
{
    TPanelCase t;
    auto owner = New<TChangeCounter>();
    t.Panel->Tracker->GetEvents()->Add(fcChange, owner.Get());
    t.Panel->SetTimeClickable(true);
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;

    t.Panel->SetTimes(0, 10000);
    owner->Count = 0;
    t.Panel->PositionCaption->MouseEvent(press);
    EXPECT_EQ(t.Panel->Position, 0);
    EXPECT_EQ(owner->Count, 0) << "at 0 a press does nothing";

    t.Panel->SetTimes(5000, 10000);
    owner->Count = 0;
    t.Panel->PositionCaption->MouseEvent(press);
    EXPECT_EQ(t.Panel->Position, 0);
    EXPECT_EQ(t.Panel->PositionText, u"00:00.000");
    EXPECT_GE(owner->Count, 1) << "the owner's slider handler sees the change";
    EXPECT_FALSE(t.Panel->Tracker->Tracking) << "and its end";

    t.Panel->SetTimeClickable(false);
    t.Panel->SetTimes(5000, 10000);
    t.Panel->PositionCaption->MouseEvent(press);
    EXPECT_EQ(t.Panel->Position, 5000) << "a plain text takes no clicks";
}

TEST(MediaPanel, SliderMovesThePosition)
{
    TPanelCase t;
    t.Panel->SetTimes(0, 600000);
    t.Panel->Tracker->ChangePosition(0.5, false);
    EXPECT_EQ(t.Panel->Position, 300000);
    EXPECT_EQ(t.Panel->PositionText, u"05:00.000");
}

TEST(MediaPanel, RemovingTheSecondButtonMovesTheTextLeft)
{
    TPanelCase t;
    t.Panel->SetTimes(125250, 600000);
    const int32_t play = t.Panel->PlayButton->Width();
    const int32_t second = t.Panel->SecondButton->Width();
    EXPECT_EQ(t.Panel->PositionCaption->GetPosition().X, 6 + play + 3 + second + 6);
    const int32_t trackerLeft = t.Panel->Tracker->GetPosition().X;
    t.Panel->RemoveSecondButton();
    EXPECT_EQ(t.Panel->SecondButton, nullptr);
    EXPECT_EQ(t.Panel->PositionCaption->GetPosition().X, 6 + play + 6);
    EXPECT_EQ(t.Panel->Tracker->GetPosition().X, trackerLeft - 3 - second);
    const TRect d = t.Panel->DurationCaption->GetBoundsRect();
    EXPECT_EQ(d.Right, 300 - 6);
    EXPECT_EQ(t.Panel->Tracker->GetBoundsRect().Right, d.Left - 6);
}

}  // namespace
}  // namespace kov
