// The track list's time texts: ruler labels per tick level and envelope hint times.
#include "KovTest.h"
#include "qxKovTimeText.h"

namespace kov {
namespace {

// Checks two time formatters against tables, one row per rule, with the reason printed as a trace
// when a row fails. Ruler labels depend on the tick step as well as the time, so nearly equal
// times appear with different steps; envelope times take a pad flag instead.
TEST(TrackTimeText, RulerLabelsNameWhatTheirLevelAdds)
{
    struct TLabelCase {
        int64_t Ms;
        int32_t Step;
        const char16_t* Text;
        const char* Why;
    };
    // At step 10 a label is left out where the time is a multiple of 100: 185200 gives nothing,
    // while 185250 leaves 50 over and is written as 3:05.250.
    const TLabelCase cases[] = {
        {0, 60000, u"0", "the start of the minute level"},
        {180000, 60000, u"3m", "whole minutes"},
        {600000, 60000, u"10m", "minutes are not padded"},
        {185000, 1000, u"3:05", "seconds padded to two digits"},
        {180000, 1000, u"", "a whole minute belongs to the minute level"},
        {0, 1000, u"", "so does 0"},
        {185250, 10, u"3:05.250", "milliseconds padded to three digits"},
        {5007, 1, u"0:05.007", "the finest level"},
        {185000, 100, u"", "a whole second belongs to the second level"},
        {185200, 10, u"", "a multiple of ten steps belongs to the coarser level"},
        {-1000, 1000, u"", "nothing before the start"},
    };
    for (const TLabelCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatRulerLabel(c.Ms, c.Step), UnicodeString(c.Text));
    }
}

TEST(TrackTimeText, EnvelopeTimesPadTheSecondsAfterMinutes)
{
    struct TTimeCase {
        int64_t Ms;
        bool Pad;
        const char16_t* Text;
        const char* Why;
    };
    // 62500 ms is 1 minute and 2500 ms, so the seconds become 02.500. A time of 2500 shows no
    // minutes, which under a minute appear only when Pad is set, as for 5250. For a negative time
    // the sign goes first and the 1500 is written as usual.
    const TTimeCase cases[] = {
        {2500, false, u"2.500", "under a minute: seconds alone"},
        {5250, true, u"0:05.250", "padded: minutes and two-digit seconds"},
        {62500, false, u"1:02.500", "after minutes the seconds take two digits"},
        {600000, false, u"10:00.000", "whole minutes"},
        {7, false, u"0.007", "milliseconds take three digits"},
        {-1500, false, u"-1.500", "a negative time"},
    };
    for (const TTimeCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatEnvelopeTime(c.Ms, c.Pad), UnicodeString(c.Text));
    }
}

}  // namespace
}  // namespace kov
