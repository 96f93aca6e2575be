// The duration texts of the slide time fields: the format, the reader and the typing rule.
#include "qxKovTimeText.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

using namespace qxKovSlideControls;

// Checks both directions on one table: each duration is formatted, and the text is then parsed
// back.
TEST(SlideDurationText, FormatsSecondsUnderAMinuteElseMinutes)
{
    struct Case {
        int64_t Ms;
        const char16_t* Text;
    };
    // The fraction drops trailing zeros but keeps one digit, and seconds get two digits once there
    // are minutes: 65250 ms is 1 minute, 5 seconds and 250 ms, so 1:05.25. Minutes run on past 60,
    // as there is no hours part.
    const Case cases[] = {
        {0, u"0.0"},          {500, u"0.5"},         {5000, u"5.0"},
        {1005, u"1.005"},     {59999, u"59.999"},    {60000, u"1:00.0"},
        {61001, u"1:01.001"}, {65250, u"1:05.25"},   {3600000, u"60:00.0"},
        {-5, u"0.0"},         {kMaxDurationMs, u"35791:23.647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatDuration(c.Ms), c.Text);
        // A negative duration is written as 0.0, so -5 reads back as 0; that is why the expected
        // value is raised to 0.
        EXPECT_EQ(ParseDuration(c.Text), std::max<int64_t>(0, c.Ms)) << "reads back";
    }
    EXPECT_EQ(FormatDuration(1500, u','), u"1,5") << "the language's decimal point";
}

// Reading is lenient with bad parts, which count as 0, but a total past the longest duration gives
// -1.
TEST(SlideDurationText, ReadsMinutesSecondsAndAFractionOfFourDigitsAtMost)
{
    struct Case {
        const char16_t* Text;
        int64_t Ms;
        const char* Why;
    };
    // Only the fourth fraction digit rounds: 1.23456 is read as 1.2345, the 5 lifts 234 to 235,
    // and the 6 has no say. In 0.9999 the carry turns 999 ms into a full second.
    const Case cases[] = {
        {u"", 0, "empty"},
        {u"1:05.25", 65250, "minutes, seconds, two fraction digits"},
        {u"2.5", 2500, "one digit is tenths"},
        {u".5", 500, "no seconds"},
        {u"1.2345", 1235, "a fourth digit rounds the third up"},
        {u"1.2344", 1234, "or leaves it"},
        {u"1.23456", 1235, "digits past the fourth are not read"},
        {u"0.9999", 1000, "rounding carries into the seconds"},
        {u"1:", 60000, "minutes alone"},
        {u"x.5", 500, "a bad seconds part drops only the seconds"},
        {u"2:x", 120000, "and the same after minutes"},
        {u"3,5", 0, "a comma is no point in an English program"},
        {u"2147483.647", 2147483647, "the longest duration"},
        {u"2147483.648", -1, "one past it is refused"},
        {u"99999999999999999999", -1, "far past it too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ParseDuration(c.Text), c.Ms);
    }
    EXPECT_EQ(ParseDuration(u"3,5", u','), 3500) << "in a comma-decimal language";
    // The comma is an addition to the point, not a replacement for it.
    EXPECT_EQ(ParseDuration(u"3.5", u','), 3500) << "where the point still reads";
}

// The rule judges text while it is being typed, so unfinished forms have to pass, or the user
// could not get to a full duration.
TEST(SlideDurationText, TypingAdmitsOnlyDurationText)
{
    struct Case {
        const char16_t* Text;
        bool Valid;
        const char* Why;
    };
    // Without a colon the number counts as seconds, so 3000000 means 3000000000 ms, which is above
    // 2147483648.
    const Case cases[] = {
        {u"", true, "empty: on the way to a number"},
        {u"12", true, "digits"},
        {u"1:05.25", true, "minutes and a fraction"},
        {u"1:", true, "half typed"},
        {u".", true, "a lone point"},
        {u"1a", false, "a letter"},
        {u"1.2.", false, "a second point"},
        {u"1:2:3", false, "a second colon"},
        {u"1.5:2", false, "a colon after the point"},
        {u" 1", false, "a space"},
        {u"\uff11", false, "a full-width digit"},
        {u"3000000", false, "past 2^31 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(IsValidDurationText(c.Text), c.Valid);
    }
}

}  // namespace
}  // namespace kov
