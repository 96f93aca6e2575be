// The speed graph on a 216 x 220 root at scale 1: a plotting area of 200 x 200 pixels from
// (8, 6), 100 % on row 106 and 0 on row 206. The speed list text (loading damaged texts too),
// freeze arithmetic and labels, the level bars of an end dot at 0, the start and end lines,
// undo through the keys, and the agreement of its time mappings with the video's speed helper.
#include "SpeedGraphTestUtil.h"
#include "VideoSpeedHelper.h"
#include "qxCommFrameControls.h"
#include "qxIni.h"
#include "qxKovTimeText.h"
#include <cmath>
#include <random>

namespace kov {
namespace {

using test::TGraphCase;

// Checks the speed graph mostly through its own methods, with tables for the texts and one
// scenario per test for the rest. Two time scales run through it: a dot's Time lies on the axis,
// where a freeze takes up room, and its VideoTime has the freezes before it taken out. With the
// usual 10 s load, x is 8 + ms / 50 and y is 206 - 100 * speed. TGraphCase::Load clears the
// recorded events, so a test sees just those it causes afterwards. The last test holds the
// mappings against TSpeedHelper on random curves.
struct TimeCase {
    int64_t Ms;
    const char16_t* Text;
};
// 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4, so it shows an hour field, which the shorter
// times leave out. The minus sign stands before the whole text.
constexpr TimeCase kSpeedTimes[] = {
    {0, u"0:00.000"},
    {2500, u"0:02.500"},
    {59999, u"0:59.999"},
    {3723004, u"1:02:03.004"},
    {-1000, u"-0:01.000"},
};

TEST(SpeedGraph, TimeTextsShowMinutesSecondsAndMilliseconds)
{
    for (const TimeCase& c : kSpeedTimes) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatSpeedTime(c.Ms), UnicodeString(c.Text));
    }
}

struct TextCase {
    const char16_t* In;
    const char16_t* Out;
    const char* Why;
};
// The list is a flat run of time and speed pairs. A bad number drops its whole pair and the pairs
// after it stay aligned: in the nan row only 100,1 is left.
constexpr TextCase kTexts[] = {
    {u"", u"", "the empty graph"},
    {u"0,1,2500,0.5", u"0,1,2500,0.5", "two dots come back unchanged"},
    {u"0,1.23456,10.0004,2", u"0,1.235,10,2", "three decimals, trailing zeros dropped"},
    {u"0,1,2500,0.5,7", u"0,1,2500,0.5", "a trailing odd field is ignored"},
    {u"5000,3,1000,-1", u"1000,0,5000,2", "unsorted times are sorted, speeds clamp to 0..2"},
    {u"nan,1,100,1,200,inf", u"100,1", "pairs with a number that is not finite are dropped"},
    {u"abc,1,300,x,400,1", u"400,1", "pairs with unreadable numbers are dropped"},
    {u"-5,1", u"0,1", "a negative time is 0"},
    {u"1e400,1", u"", "a time beyond the double range is dropped"},
};

TEST(SpeedGraph, LoadsAndSavesTheSpeedList)
{
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.Why);
        TGraphCase g;
        g.Load(c.In);
        EXPECT_EQ(g.Root->GetSpeedsText(), UnicodeString(c.Out));
        // Bars join neighbouring dots and run on to both edges of the graph, so n dots give n + 1
        // bars; the empty graph still has one.
        EXPECT_EQ(g.Root->Lines.size(), g.Root->Dots.size() + 1);
    }
}

TEST(SpeedGraph, TwoDotsLoadWithTheirPixels)
{
    TGraphCase g;
    g.Root->Clear();
    // The counts are reset between Clear and the load, so the one change expected below is the
    // load's own. The Load helper would have wiped it.
    g.ResetCounts();
    g.Root->LoadSpeedsText(u"0,1,2500,0.5", 10000);
    ASSERT_EQ(g.Root->Dots.size(), 2u);
    EXPECT_POINT(g.Root->DotPoint(0), 8, 106);
    // 8 + 2500 / 50 = 58 and 206 - 0.5 * 100 = 156.
    EXPECT_POINT(g.Root->DotPoint(1), 58, 156);
    EXPECT_EQ(g.Changes, 1);
}

TEST(SpeedGraph, DurationBelowOneMsGivesAnEmptyDisabledGraph)
{
    TGraphCase g;
    g.Root->LoadSpeedsText(u"0,1,2500,0.5", 0);
    EXPECT_TRUE(g.Root->Dots.empty());
    EXPECT_EQ(g.Root->Lines.size(), 1u);
    EXPECT_FALSE(g.Root->IsEnabled());
    // A full click and drag on the 100 % row must add no dot while the graph is disabled.
    g.Press(100, 106);
    g.Move(120, 120);
    g.Release(120, 120);
    EXPECT_TRUE(g.Root->Dots.empty());
    g.Load(u"0,1");
    EXPECT_TRUE(g.Root->IsEnabled()) << "a later load with a length takes edits again";
}

TEST(SpeedGraph, FreezeStretchCountsAsItsLength)
{
    TGraphCase g;
    g.Load(u"1000,0,3000,0");
    EXPECT_DOUBLE_EQ(g.Root->RemoveFreezes(5000), 3000);
    // 2000 lies inside the freeze, so it maps to the freeze's start, the moment at which the video
    // stands.
    EXPECT_DOUBLE_EQ(g.Root->RemoveFreezes(2000), 1000);
    // Starting from -1 shows that both outputs are really written, even where the result is 0.
    double start = -1, added = -1;
    EXPECT_TRUE(g.Root->FreezeAtTime(2000, start, added));
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(added, 0);
    // The end of the freeze no longer belongs to it; from there on its 2000 ms count as added
    // time.
    EXPECT_FALSE(g.Root->FreezeAtTime(3000, start, added));
    EXPECT_EQ(added, 2000);
    EXPECT_DOUBLE_EQ(g.Root->AxisTime(1000), 1000) << "the freeze's start";
    // The way back from RemoveFreezes: video time 3000 lies past the freeze, so the axis shows it
    // 2000 ms later.
    EXPECT_DOUBLE_EQ(g.Root->AxisTime(3000), 5000);
    ASSERT_EQ(g.Root->LinesLayer->Freezes.size(), 1u);
    const TFreezeLabel& f = g.Root->LinesLayer->Freezes[0];
    EXPECT_EQ(f.X1, 28);
    EXPECT_EQ(f.X2, 68);
    ASSERT_TRUE(f.Caption);
    EXPECT_EQ(f.Text, u"0:02.000");
    const TRect r = f.Caption->GetBoundsRect();
    EXPECT_NEAR((r.Left + r.Right) / 2.0, 48, 1) << "centred between the dots";
}

TEST(SpeedGraph, SingleDotAtZeroDrawsBothBarsLevel)
{
    TGraphCase g;
    g.Load(u"4000,0");
    ASSERT_EQ(g.Root->Lines.size(), 2u);
    for (const TSpeedLine& l : g.Root->Lines) {
        // Although the dot itself is at 0, both bars stay on the 100 % row, one from the left edge
        // to the dot and one on to the right edge.
        EXPECT_EQ(l.A.Y, 106);
        EXPECT_EQ(l.B.Y, 106);
    }
    EXPECT_EQ(g.Root->Lines[0].A.X, 8);
    EXPECT_EQ(g.Root->Lines[1].B.X, 208);
}

TEST(SpeedGraph, GetStartTruncatesTheVideoTime)
{
    TGraphCase g;
    g.Root->LoadSpeedsText(u"", 246980);  // 1234.9 ms a pixel
    g.Root->MouseLayer->SetEndPixel(208);
    // Pixel 9 is one pixel into the graph, so the line's exact time is 1234.9. The integer getter
    // and the event both cut it to 1234 instead of rounding up.
    g.Root->MouseLayer->SetStartPixel(9);
    EXPECT_DOUBLE_EQ(g.Root->LinesLayer->StartVideoMs, 1234.9);
    EXPECT_EQ(g.Root->GetStart(true), 1234);
    EXPECT_EQ(g.Root->GetStart(false), 9);
    EXPECT_EQ(g.StartEvents.back(), 1234);
}

TEST(SpeedGraph, SetStartAndEndTakeVideoTimesPastFreezes)
{
    TGraphCase g;
    g.Load(u"1000,0,3000,0");
    g.Root->SetEnd(8000);
    g.Root->SetStart(2000);
    // Video time 2000 lies past the 2000 ms freeze, so the line stands at axis time 4000, which is
    // pixel 8 + 80 = 88. GetStart(true) takes the freeze out again.
    EXPECT_DOUBLE_EQ(g.Root->LinesLayer->StartMs, 4000);
    EXPECT_DOUBLE_EQ(g.Root->LinesLayer->EndMs, 10000) << "clamped to the axis";
    EXPECT_EQ(g.Root->GetStart(true), 2000);
    EXPECT_TRUE(g.StartEvents.empty()) << "setting from the dialog fires nothing";
    const TRect h = g.Root->StartHandleRect();
    EXPECT_EQ(h.Right, 8 + 80 + 1);
    EXPECT_EQ(h.Top, 212);
}

TEST(SpeedGraph, CtrlZRestoresTheLastSnapshotAndCtrlShiftZDoesNothing)
{
    TGraphCase g;
    g.Load(u"0,1,5000,1");
    g.Root->SetEnd(6000);
    // The snapshot holds the end line as well as the dots: 6000 must come back, not the 9000 set
    // after it.
    g.Root->PushUndo();
    g.Root->DeleteDot(1, false);
    g.Root->SetEnd(9000);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1");

    TKeyboardData redo{u'Z', ssCtrl | ssShift, kdKeyDown, false};
    g.Root->BubbleKey(redo);
    EXPECT_FALSE(redo.Handled);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1");

    TKeyboardData undo{u'Z', ssCtrl, kdKeyDown, false};
    g.Root->BubbleKey(undo);
    EXPECT_TRUE(undo.Handled);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,5000,1");
    EXPECT_EQ(g.Root->GetEnd(false), 128);
    // One undo empties the stack, so DeleteDot(1, false) took no snapshot of its own.
    EXPECT_EQ(g.Root->UndoCount(), 0u);
    // The undo reports the restored end through OnEndChange.
    EXPECT_EQ(g.EndEvents.back(), 6000);
}

// 30 random curves with runs at 0: the graph's mappings and those of the video's helper reading
// the graph's own text agree, and a freeze adds its length to the output time.
TEST(SpeedGraph, TimeMappingsAgreeWithTheSpeedHelper)
{
    // The fixed seed repeats the same curves on each run, so a failing round can be run again.
    std::mt19937 rng(107);
    // Speeds start at 0.1, so dots at 0 come only from the still branch.
    std::uniform_real_distribution<double> speed(0.1, 2.0), step(50, 900);
    for (int32_t round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        TGraphCase g;
        UnicodeString text;
        double t = std::uniform_real_distribution<double>(0, 500)(rng);
        const int32_t count = 2 + int32_t(rng() % 12);
        for (int32_t i = 0; i < count; ++i) {
            const bool still = rng() % 3 == 0;
            // A still step writes two dots at 0, which make a freeze. Two still steps in a row
            // join into one longer run.
            for (int32_t k = 0; k < (still ? 2 : 1); ++k) {
                if (!text.empty())
                    text += u",";
                // Times are whole milliseconds and speeds have three decimals, so the text holds
                // them without loss.
                text += FloatToStrTrim(std::round(t), 3) + u"," +
                        FloatToStrTrim(still ? 0.0 : std::round(speed(rng) * 1000) / 1000, 3);
                t += step(rng);
            }
        }
        g.Load(text);
        // The helper gets the graph's saved text and not the generated one, so both sides work
        // from the dots the graph kept.
        test::TSpeedNode node(g.Root->GetSpeedsText());
        TRef<TSpeedHelper> helper = New<TSpeedHelper>(node.Node);
        for (double v = 0; v < t + 1000; v += 37) {
            EXPECT_NEAR(g.Root->OutputTimeAt(v), helper->VideoToShow(v), 1) << v;
            EXPECT_NEAR(g.Root->VideoTimeAt(v), helper->ShowToVideo(v), 1) << v;
        }
        // Each run of dots at 0 adds its whole length where the video stands.
        const auto& d = g.Root->Dots;
        for (size_t i = 0; i + 1 < d.size();) {
            size_t j = i;
            // Moves j to the last dot of the run at 0 that starts at i; j stays at i when there is
            // no such run.
            while (j + 1 < d.size() && d[j].Speed == 0 && d[j + 1].Speed == 0)
                ++j;
            if (j == i) {
                ++i;
                continue;
            }
            const double v = d[i].VideoTime;
            // The output time jumps at v, so it is taken just before and just after. The
            // difference is the freeze's length, as the video hardly moves in between.
            EXPECT_NEAR(g.Root->OutputTimeAt(v + 1e-6) - g.Root->OutputTimeAt(v - 1e-6),
                        d[j].Time - d[i].Time, 1)
                << "the freeze at " << d[i].Time;
            i = j + 1;
        }
    }
}

}  // namespace
}  // namespace kov
