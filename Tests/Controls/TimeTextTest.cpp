// Time texts of the time edit: formatting for the shown components, reading typed texts
// (carries, refusals at the right position, overflowing digits) and the ms conversions.
#include "qxKovTimeText.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace {

// Checks both directions between milliseconds and time text: a record is made and formatted, and a
// text is parsed and turned back into milliseconds. Records hold magnitudes only, so the sign
// travels beside them in a separate flag. Parsing returns 0 on success and otherwise a position
// counted from 1, leaving its outputs as they were. Narrow copies character by character, which
// keeps ASCII intact and is used for comparisons and messages.
std::string Narrow(const UnicodeString& s)
{
    return std::string(s.begin(), s.end());
}

TEST(TimeText, FormatsTheShownComponents)
{
    struct Case {
        int64_t Ms;
        int32_t Flags;
        bool Trim;
        const char* Text;
    };
    // Hours appear under tdDefault only when they are not zero: 65250 is 60000 + 5000 + 250 and
    // gives "1:05.250", while 3723004 gives "1:02:03.004". The leading component is not padded.
    const Case cases[] = {
        {0, tdDefault, false, "0:00.000"},
        {65250, tdDefault, false, "1:05.250"},
        {3723004, tdDefault, false, "1:02:03.004"},
        {-1500, tdDefault, false, "-0:01.500"},
        {61000, tdDefault, true, "1:01.0"},
        {61500, tdDefault, true, "1:01.5"},
        {61000, tdMinutes | tdSeconds, false, "1:01"},
        {5000, tdSeconds, false, "5"},
        {0, 0, false, "0"},
        {250, 0, false, "0.250"},  // a bare "250" would read back as seconds
        {3600000, tdDefault, false, "1:00:00.000"},
    };
    for (const Case& c : cases) {
        const UnicodeString text = FormatTimeText(MsToTimeRecord(c.Ms), c.Ms < 0, c.Flags, c.Trim);
        EXPECT_EQ(Narrow(text), c.Text) << c.Ms;
        // Every text is read back as well, so the rows use values whose hidden components are
        // zero; a lost component would break the round trip.
        TTimeRecord back;
        bool negative = false;
        EXPECT_EQ(ParseTimeText(text, back, negative), 0) << c.Text;
        EXPECT_EQ(TimeRecordToMs(back), c.Ms < 0 ? -c.Ms : c.Ms) << c.Text;
        EXPECT_EQ(negative, c.Ms < 0);
    }
}

TEST(TimeText, ReadsTypedTextsAndRefusesAtTheOffendingCharacter)
{
    struct Case {
        const char16_t* Text;
        int32_t Error;  // 0: read
        int64_t Ms;
        bool Negative;
    };
    // Too many seconds or minutes carry upwards: "1:75" is 60000 + 75000 ms. The sign counts as a
    // position, so "1a" fails at 2 and "-1a" at 3. The largest time is one millisecond short of
    // 65536 hours, 65536 * 3600000 - 1 = 235929599999.
    const Case cases[] = {
        {u"1:75", 0, 135000, false},
        {u"90", 0, 90000, false},
        {u"1.5", 0, 1500, false},
        {u"1:02:03.004", 0, 3723004, false},
        {u"-5", 0, 5000, true},
        {u"--5", 0, 5000, false},
        {u"", 0, 0, false},
        {u":.", 0, 0, false},
        {u"0000000000000000000000007", 0, 7000, false},
        {u"1.2345", 2, 0, false},
        {u"1:2:3:4", 2, 0, false},
        {u"1a", 2, 0, false},
        {u"-1a", 3, 0, false},
        {u"1.2a", 4, 0, false},
        {u"1.2.3", 4, 0, false},
        {u"99999999999999999999", 16, 0, false},  // overflowing digits: refused
        {u"65536", 1, 0, false},
        {u"65535:59:59.999", 0, 235929599999, false},
        {u"65535:60:00", 1, 0, false},  // the carry would overflow the hours
        {u"1\u00b2", 2, 0, false},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that a parser clearing them early would destroy, so a
        // refusal that writes anything is noticed. Starting negative at true also proves that a
        // text without a sign sets it to false.
        TTimeRecord rec{9, 9, 9, 9};
        bool negative = true;
        const int32_t error = ParseTimeText(c.Text, rec, negative);
        EXPECT_EQ(error, c.Error) << Narrow(c.Text);
        if (c.Error == 0) {
            EXPECT_EQ(TimeRecordToMs(rec), c.Ms) << Narrow(c.Text);
            EXPECT_EQ(negative, c.Negative) << Narrow(c.Text);
        } else {
            EXPECT_EQ(rec, (TTimeRecord{9, 9, 9, 9})) << "a refusal changes nothing";
            EXPECT_TRUE(negative);
        }
    }
}

TEST(TimeText, ConversionsSaturateAtTheLargestRecord)
{
    EXPECT_EQ(MsToTimeRecord(3723004), (TTimeRecord{1, 2, 3, 4}));
    EXPECT_EQ(MsToTimeRecord(-3723004), (TTimeRecord{1, 2, 3, 4}));
    // INT64_MIN has no positive counterpart in int64_t, so its magnitude cannot come from plain
    // negation. Both extremes must end at the largest record instead of wrapping round.
    EXPECT_EQ(MsToTimeRecord(INT64_MIN), (TTimeRecord{65535, 59, 59, 999}));
    EXPECT_EQ(MsToTimeRecord(INT64_MAX), (TTimeRecord{65535, 59, 59, 999}));
}

}  // namespace
}  // namespace kov
