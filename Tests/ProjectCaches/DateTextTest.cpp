/*
 * Pins down the text form of dates, the day-number arithmetic and the escaping of index keys, by
 * calling free functions on fixed values. Dates pass through as eight comma-separated numbers, and
 * a failed read leaves a cleared structure. Only the last test touches the disk: it takes a file's
 * last write time, turns it into text and compares it with the file again.
 */
#include "KovTest.h"
#include "qxTime.h"
#include "qyTypes.h"
#include <fstream>

namespace kov {
namespace {

TEST(DateText, WritesEightFieldsWithTheWeekdayAsZero)
{
    // The fields run year, month, weekday, day, hour, minute, second, millisecond. The weekday 5
    // of the second date comes out as 0.
    EXPECT_EQ(SystemTimeToString({2025, 1, 3, 1, 0, 0, 0, 0}), u"2025,1,0,1,0,0,0,0");
    EXPECT_EQ(SystemTimeToString({2024, 3, 5, 15, 10, 30, 5, 250}), u"2024,3,0,15,10,30,5,250");
}

TEST(DateText, ReadsExactlyEightNumbersAndRefusesTheRest)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        const char* Why;
    };
    const Case cases[] = {
        {u"2024,3,0,15,10,30,5,250", true, "a written text"},
        {u"2024,13,7,40,99,99,99,9999", true, "ranges are not checked"},
        {u"2024,3,0,15,10,30,5", false, "seven numbers"},
        {u"2024,3,0,15,10,30,5,250,1", false, "nine numbers"},
        {u"", false, "empty"},
        {u"2024,3,0,15,10,30,5,", false, "an empty field"},
        {u"2024,3,0,15, 10,30,5,250", false, "a blank"},
        {u"2024,3,0,15,10,30,5,65536", false, "beyond 16 bits"},
        {u"-error", false, "the missing-entry text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Starts with ones so that the cleared year after a refused text can be told from a value
        // that was never touched.
        TSystemTime t{1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(StringToSystemTime(c.Text, t), c.Ok);
        if (c.Ok)
            EXPECT_EQ(t.Year, 2024);
        else
            EXPECT_EQ(t.Year, 0) << "cleared";
    }
    TSystemTime t;
    ASSERT_TRUE(StringToSystemTime(u"2024,3,6,15,10,30,5,250", t));
    // Reading keeps the weekday it finds; only writing replaces it with 0.
    EXPECT_EQ(t.DayOfWeek, 6) << "the third field lands in the weekday";
    EXPECT_EQ(t.Day, 15);
    EXPECT_EQ(t.Milliseconds, 250);
}

TEST(DayNumbers, CountFromThe30thOfDecember1899)
{
    // Day 0 is also what an invalid date returns, so a result of 0 alone does not tell the two
    // apart.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    // 1900 is divisible by 100 but not by 400 and so has no 29 February, unlike 2000 above. The
    // other rows step just outside the limits of year, month and day.
    const int32_t invalid[][3] = {{1900, 2, 29}, {2023, 2, 29}, {0, 1, 1}, {10000, 1, 1},
                                  {2024, 0, 1},  {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0}};
    for (const auto& d : invalid)
        EXPECT_EQ(EncodeDate(d[0], d[1], d[2]), 0) << d[0] << "-" << d[1] << "-" << d[2];
}

TEST(DayNumbers, AMonthPassesOnTheSameDayOfTheNextMonth)
{
    const int32_t jan14 = EncodeDate(2025, 1, 14), jan15 = EncodeDate(2025, 1, 15);
    // The time is 23:00, yet 15 January counts as reached below: whole days are compared, not
    // hours.
    const TSystemTime dec15{2024, 12, 0, 15, 23, 0, 0, 0};
    EXPECT_FALSE(IsMonthPassedOn(jan14, dec15));
    EXPECT_TRUE(IsMonthPassedOn(jan15, dec15)) << "December rolls into January";
    EXPECT_TRUE(IsMonthPassedOn(EncodeDate(2024, 9, 1), {2024, 8, 0, 31, 0, 0, 0, 0}))
        << "31 September does not exist: reached at once";
    EXPECT_TRUE(IsDateReachedOn(5, 0, 0, 0)) << "an invalid date counts as reached";
    EXPECT_FALSE(IsMonthPassed(GetLocalSystemTime()));
}

TEST(KeyEscaping, MakesAnyTextAKeyNameAndBack)
{
    struct Case {
        const char16_t* Plain;
        const char16_t* Escaped;
    };
    // Blanks, brackets, semicolons, equals signs and percent signs are escaped, as they could
    // upset an ini line or the escaping itself. Backslashes, colons, bars and accented letters
    // stay as they are.
    const Case cases[] = {
        {u"C:\\My Pictures\\a=b.jpg", u"C:\\My%20Pictures\\a%3Db.jpg"},
        {u"[x];100%", u"%5Bx%5D%3B100%25"},
        {u"/home/\u00e9t\u00e9/a|framesatlas", u"/home/\u00e9t\u00e9/a|framesatlas"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeKeyText(c.Plain), c.Escaped);
        EXPECT_EQ(UnescapeKeyText(c.Escaped), c.Plain);
    }
    EXPECT_EQ(UnescapeKeyText(u"100%"), u"100%") << "a % not followed by two digits stays";
    EXPECT_EQ(UnescapeKeyText(u"a%4"), u"a%4");
    // The scan goes on after a percent sign it cannot decode: %zz is kept and the %41 behind it
    // still becomes A.
    EXPECT_EQ(UnescapeKeyText(u"%zz%41"), u"%zzA");
}

TEST(FileDates, DateTextOfAFileFollowsItsLastWrite)
{
    test::TTempFolder dir;
    const UnicodeString f = dir / "a.txt";
    TSystemTime t{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(GetFileDate(f, t));
    EXPECT_EQ(t.Year, 0) << "cleared when there is no file";
    EXPECT_FALSE(GetFileDate(dir / "", t)) << "a folder is no file";
    { std::ofstream(dir.Path() / "a.txt") << "x"; }
    ASSERT_TRUE(GetFileDate(f, t));
    // The written text has weekday 0, so the comparison has to work without the real weekday.
    EXPECT_TRUE(FileDateEquals(f, SystemTimeToString(t)));
    EXPECT_FALSE(FileDateEquals(f, u"2000,1,0,1,0,0,0,0"));
    EXPECT_FALSE(FileDateEquals(dir / "none", SystemTimeToString(t)));
}

}  // namespace
}  // namespace kov
