// The dialog's time texts: the position label, the grips' effect times, typed effect times (in a
// comma-decimal spelling too) and what a typed time does to the effect duration.
#include "TextAnimationTestUtil.h"
#include "qxTextTransformOptionsFrame.h"

namespace kov {
namespace {

using test::TextAnimationFixture;

namespace tf = qxTextTransformOptionsFrame;

// The rows sit on the borders of the format: below a minute there is no minute part (59999 gives
// 59.999), from 60000 on the minutes lead without padding, and an hour stays in minutes (3600000
// gives 60:00.000). A negative time reads as zero.
TEST(TextAnimationTimes, FormatTimeLabel)
{
    struct TCase {
        int64_t Ms;
        const char16_t* Want;
    };
    const TCase cases[] = {{0, u"00.000"},       {999, u"00.999"},    {1000, u"01.000"},
                           {59999, u"59.999"},   {60000, u"1:00.000"}, {65400, u"1:05.400"},
                           {3600000, u"60:00.000"}, {-5, u"00.000"}};
    for (const TCase& c : cases)
        EXPECT_EQ(tf::FormatTimeLabel(c.Ms), c.Want) << c.Ms;
}

// Unlike the position label, this form pads neither minutes nor seconds and drops trailing zeros
// of the fraction down to one digit: 2000 gives 2.0, 2250 gives 2.25 and 65500 gives 1:5.5.
TEST(TextAnimationTimes, FormatEffectTime)
{
    struct TCase {
        int64_t Ms;
        bool Unit;
        const char16_t* Want;
    };
    const TCase cases[] = {{0, false, u"0.0"},      {1500, false, u"1.5"},
                           {2000, false, u"2.0"},   {2250, false, u"2.25"},
                           {3001, false, u"3.001"}, {65500, false, u"1:5.5"},
                           {3000, true, u"3.0 s"}};
    for (const TCase& c : cases)
        EXPECT_EQ(tf::FormatEffectTime(c.Ms, c.Unit), c.Want) << c.Ms;
}

TEST(TextAnimationTimes, ParseTimeText)
{
    struct TCase {
        const char16_t* Text;
        int64_t Ms;
        bool IsTime;
        const char* Why;
    };
    const TCase cases[] = {
        {u"", 0, false, "empty"},
        {u"abc", 0, false, "no number at all"},
        {u"3", 3000, true, "whole seconds"},
        {u"1:5.5", 65500, true, "minutes, seconds, fraction"},
        {u"2,25 s", 2250, true, "comma decimal and a unit"},
        {u"0.1234", 123, true, "the fraction is cut to three digits"},
        {u".5", 500, true, "fraction only"},
        {u"2:", 2000, true, "a trailing colon goes like a unit"},
        {u"x:7", 7000, true, "minutes that are no number are left out"},
        {u"99999999999999999999", tf::kMaxTypedTimeMs, true, "huge: capped"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Starts at a value that no row expects, so the two rows without a time also prove that a
        // failed parse writes 0 instead of leaving the variable as it was.
        int64_t ms = -1;
        EXPECT_EQ(tf::TryParseTimeText(c.Text, ms), c.IsTime);
        EXPECT_EQ(ms, c.Ms);
        EXPECT_EQ(tf::ParseTimeText(c.Text), c.Ms);
    }
}

// The rows share one list and run in order: the first two must find the loaded 30 untouched, the
// third leaves 25 and the fourth replaces that with 50.
TEST_F(TextAnimationFixture, ATypedTimeThatIsNoTimeLeavesTheDurationAlone)
{
    Make();
    Load("{mod:3,in:{ord:1,dur:30},out:{effstl:\".eq\",dur:30}}");
    struct TCase {
        const char16_t* Text;
        int64_t Effective;
        bool Changes;
        double Dur;
        const char* Why;
    };
    // The new duration is the typed time as a percentage of Effective: 2500 of 10000 ms is 25, and
    // 65500 of 131000 ms is 50. With Effective 0 there is nothing to take a share of, so the call
    // returns false.
    const TCase cases[] = {
        {u"abc", 10000, false, 30, "no time: ignored"},
        {u"2.5 s", 0, false, 30, "a text without duration ignores typed times"},
        {u"2.5 s", 10000, true, 25, "2.5 s of 10 s"},
        {u"1:5.5", 131000, true, 50, "65.5 s of 131 s"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(tf::SetEffectTimeFromText(List, 0, c.Text, c.Effective), c.Changes);
        EXPECT_DOUBLE_EQ(List->GetDuration(0), c.Dur);
    }
}

}  // namespace
}  // namespace kov
