// The media panel on a 300 x 28 panel at scale 1: its texts and slider for a table of times,
// the clickable position text, the slider moving the position and the layout without the
// second button, and its nine-patch background painted by the CPU drawer.
#include "ControlLibTestUtil.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxDrawForm.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMediaPanel.h"
#include "qxCommFrameControls.h"
#include "qxEvents.h"

namespace kov {
namespace {

// A panel of fixed size in a control tree of its own. Panel is a plain pointer to a control
// created under the tree's root, so it must not be used after the case is gone. The width of 300
// is the number the layout and painting tests count from.
struct TPanelCase {
    TPanelCase()
    {
        Panel = CreateMediaPanel(Tree.Root.Get(), u"media", 0);
        Panel->SetBoundsRect({0, 0, 300, 28});
    }
    test::TFixedTree Tree;
    TFrameMediaPanel* Panel = nullptr;
};

// Counts change events and ignores other codes. The tests set Count back to 0 after SetTimes, so
// that only what a press causes is counted.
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
    // Goes into the trace, so a failure names the rule that broke and not just a row of numbers.
    const char* Why;
};
// Times are in milliseconds: 125250 is 2 minutes, 5 seconds and 250 ms, and 125250 / 600000 puts
// the slider at 0.20875. With a length of 0 there is nothing to divide by, and the slider stays at
// 0. Minutes run past 59, as no hours are shown.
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
        // Position keeps the value it was given, even -20; only the text and the slider stop at 0.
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
    // Set before SetTimes, so that the texts are written with the option already on.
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
    // A left press alone is enough; no release is sent.
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;

    t.Panel->SetTimes(0, 10000);
    // Drops any change reported while the times were being set, which is not the press's doing.
    owner->Count = 0;
    t.Panel->PositionCaption->MouseEvent(press);
    EXPECT_EQ(t.Panel->Position, 0);
    EXPECT_EQ(owner->Count, 0) << "at 0 a press does nothing";

    t.Panel->SetTimes(5000, 10000);
    owner->Count = 0;
    t.Panel->PositionCaption->MouseEvent(press);
    EXPECT_EQ(t.Panel->Position, 0);
    EXPECT_EQ(t.Panel->PositionText, u"00:00.000");
    // At least one and not exactly one: the test leaves open how many changes a jump back to 0
    // reports.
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
    // The slider's position is a fraction of the length, so 0.5 of 600000 has to give 300000 and
    // rewrite the text as well.
    t.Panel->Tracker->ChangePosition(0.5, false);
    EXPECT_EQ(t.Panel->Position, 300000);
    EXPECT_EQ(t.Panel->PositionText, u"05:00.000");
}

TEST(MediaPanel, RemovingTheSecondButtonMovesTheTextLeft)
{
    TPanelCase t;
    t.Panel->SetTimes(125250, 600000);
    // Both widths are read before the removal, because SecondButton is null afterwards.
    const int32_t play = t.Panel->PlayButton->Width();
    const int32_t second = t.Panel->SecondButton->Width();
    // From the left: a margin of 6, the play button, a gap of 3, the second button, and 6 again
    // before the text. Taking the button out also takes out its gap, so the text and the slider
    // both move left by 3 plus its width.
    EXPECT_EQ(t.Panel->PositionCaption->GetPosition().X, 6 + play + 3 + second + 6);
    const int32_t trackerLeft = t.Panel->Tracker->GetPosition().X;
    t.Panel->RemoveSecondButton();
    EXPECT_EQ(t.Panel->SecondButton, nullptr);
    EXPECT_EQ(t.Panel->PositionCaption->GetPosition().X, 6 + play + 6);
    EXPECT_EQ(t.Panel->Tracker->GetPosition().X, trackerLeft - 3 - second);
    const TRect d = t.Panel->DurationCaption->GetBoundsRect();
    // The right side stays tied to the panel's edge: the duration text ends at 294, and the slider
    // ends 6 before that text.
    EXPECT_EQ(d.Right, 300 - 6);
    EXPECT_EQ(t.Panel->Tracker->GetBoundsRect().Right, d.Left - 6);
}

// A CPU drawer over a black 24-bit buffer, presenting nothing.
class TBufferDrawer : public TSysDevDrawer {
public:
    bool Present(TRefreshParams*) override { return true; }

protected:
    // Filled with opaque black so that a pixel nobody painted reads back as K.
    TRef<TDirectBitmap> CreateBuffer(int32_t w, int32_t h) override
    {
        auto b = New<TDirectBitmap>(w, h, R8G8B8);
        b->FillRect({0, 0, w, h}, 0xFF000000);
        return b;
    }
};

// The panel painted on a 320 x 48 CPU buffer; each pixel read back as one letter: the strong
// channels of R, G, B, or K for black.
std::vector<std::string> PaintPanel(TFrameMediaPanel* panel)
{
    // The buffer is larger than the panel in both sizes tested, 300 x 28 and 200 x 40, so painting
    // outside the panel's bounds would be seen. A new drawer on each call means nothing is left
    // over from the painting before.
    auto d = New<TBufferDrawer>();
    d->SetBounds(1, {0, 0, 320, 48});
    auto s = New<TDevDrawSurface>(d.Get());
    // Paint runs the callback before this function returns, so capturing the panel pointer by
    // reference is enough.
    s->SetPaintCallback([&](TDevDrawSurface* surface) { panel->Paint(surface); });
    s->Paint({0, 0, 320, 48});
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 48; ++y) {
        std::string row;
        for (int32_t x = 0; x < 320; ++x) {
            const uint8_t* px = d->Bitmap()->Row(y) + size_t(x) * 3;  // blue, green, red
            // The threshold at half strength allows for small rounding in the painting. A pixel
            // with two or three strong channels becomes a question mark, which matches no expected
            // letter.
            const bool r = px[2] > 128, g = px[1] > 128, b = px[0] > 128;
            row += r && !g && !b ? 'R' : g && !r && !b ? 'G' : b && !r && !g ? 'B'
                 : !r && !g && !b ? 'K' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(MediaPanel, BackgroundIsTheNinePatchAtThePanelsSize)
{
    TPanelCase t;
    // A 9 x 9 picture with 3-pixel borders: a red top-left and a blue bottom-right corner,
    // green elsewhere.
    auto picture = New<TDirectBitmap>(9, 9, A8R8G8B8);
    // Green has to be filled first, as the two corners are painted over it. Right and bottom edges
    // are exclusive, so each corner is 3 x 3.
    picture->FillRect({0, 0, 9, 9}, 0xFF00FF00);
    picture->FillRect({0, 0, 3, 3}, 0xFFFF0000);
    picture->FillRect({6, 6, 9, 9}, 0xFF0000FF);
    NinePatchLoad(t.Panel->BackgroundParts[NinePatchListAppend(t.Panel->BackgroundParts)],
                  picture.Get(), 3, 3, 3, 3);

    // Takes x before y, while the rows are indexed by y first.
    auto at = [](const std::vector<std::string>& p, int32_t x, int32_t y) { return p[y][x]; };
    std::vector<std::string> p = PaintPanel(t.Panel);
    // The background bitmap is there once the panel has been painted; the assert guards the reads
    // of its size below.
    ASSERT_TRUE(t.Panel->Background);
    EXPECT_EQ(t.Panel->Background->Params.Width, 300);
    EXPECT_EQ(at(p, 0, 0), 'R');
    EXPECT_EQ(at(p, 2, 2), 'R') << "the corner keeps its size";
    EXPECT_EQ(at(p, 3, 3), 'G');
    EXPECT_EQ(at(p, 150, 14), 'G') << "the stretched middle";
    // The blue corner keeps its 3 x 3 pixels and moves to the panel's end: columns 297 to 299 and
    // rows 25 to 27. The pixel at 296, 24 is the last one diagonally before it and has to be
    // green.
    EXPECT_EQ(at(p, 297, 25), 'B');
    EXPECT_EQ(at(p, 299, 27), 'B');
    EXPECT_EQ(at(p, 300, 27), 'K') << "nothing outside the panel";
    EXPECT_EQ(at(p, 296, 24), 'G');

    // Narrower and taller at once, so both directions are rebuilt. The blue corner now starts at
    // 200 - 3 = 197 and 40 - 3 = 37.
    t.Panel->SetBoundsRect({0, 0, 200, 40});
    p = PaintPanel(t.Panel);
    EXPECT_EQ(t.Panel->Background->Params.Width, 200) << "rebuilt at the new size";
    EXPECT_EQ(t.Panel->Background->Params.Height, 40);
    EXPECT_EQ(at(p, 197, 37), 'B');
    EXPECT_EQ(at(p, 199, 39), 'B');
    EXPECT_EQ(at(p, 196, 36), 'G');
    // This pixel was blue at the first size and now lies to the right of the panel.
    EXPECT_EQ(at(p, 297, 25), 'K');
    EXPECT_EQ(at(p, 2, 2), 'R');

    // The nine-patch parts and the bitmap built before are still there, so the flag alone has to
    // keep them from being painted.
    t.Panel->NoBackground = true;
    p = PaintPanel(t.Panel);
    for (const std::string& row : p)
        EXPECT_EQ(row.find_first_not_of('K'), std::string::npos) << "NoBackground paints nothing";
}

}  // namespace
}  // namespace kov
