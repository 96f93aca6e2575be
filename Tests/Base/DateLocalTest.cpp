/*
 * Tests the formatting and reading of dates, times, numbers and byte sizes, and the lookup of
 * translated texts. Much of this depends on global settings such as the month names, the decimal
 * separator and the date converters, so tests that change them run in a fixture that sets them up
 * and puts them back. The day-number, time and comparison tests need no fixture. Several tests
 * walk a table whose last column names the case in a failure message.
 */
#include "KovTest.h"
#include "qxDateUtils.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include <array>

namespace kov {
namespace {

// Checks no ranges, so tests can build broken records such as month 13, and does not set
// DayOfWeek.
TSystemTime Date(uint16_t y, uint16_t m, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                 uint16_t s = 0, uint16_t ms = 0)
{
    TSystemTime t;
    t.Year = y;
    t.Month = m;
    t.Day = d;
    t.Hour = h;
    t.Minute = mi;
    t.Second = s;
    t.Milliseconds = ms;
    return t;
}

// Every test here runs on a fixed locale: English names, "." as the decimal separator, no
// converters and no translation (no base seam); whatever a test changes is put back.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the Init calls, so TearDown gives back the names as they were before the
        // test.
        FMonths = LongMonthNames;
        InitDateUtilsModule();
        InitLocalModule();
    }
    void TearDown() override
    {
        LongMonthNames = FMonths;
        // TearDown also runs after a test has failed half-way, so converters left installed by
        // such a test are still removed.
        SetDateConverters(nullptr, nullptr);
        InitLocalModule();
    }

private:
    std::array<UnicodeString, 12> FMonths;
};

struct FormatCase {
    const char16_t* Format;
    const char16_t* Want;
    const char* Why;
};
// All wanted texts are for Tuesday, 5 March 2024. The length of a run of one letter picks the
// form: D gives 5, ddd gives Tue, DDDD gives Tuesday and DDDDD gives 00005.
constexpr FormatCase kFormats[] = {
    {u"", u"05.03.2024", "empty format: the default"},
    {u"D/M/YY", u"5/3/24", "single letters and a two-digit year"},
    {u"DDDD, D MMMM YYYY", u"Tuesday, 5 March 2024", "long names"},
    {u"ddd d mmm yyyy", u"Tue 5 Mar 2024", "lower case, short names"},
    {u"DDDDD", u"00005", "five letters pad to five digits"},
    {u"Y", u"2024", "one letter: the full year"},
    {u"D 'at' M", u"5 at 3", "quoted literal"},
    {u"\"DMY\"-D", u"DMY-5", "double-quoted literal"},
    {u"D''M", u"5'3", "two quotes: one quote"},
    {u"D 'open", u"5 open", "unclosed literal runs to the end"},
    {u"D\u00E9M", u"5\u00E93", "other characters are copied"},
};

TEST_F(LocaleTest, FormatDateRecFollowsTheFormatLanguage)
{
    const TSystemTime d = Date(2024, 3, 5);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatDateRec(d, c.Format), c.Want);
    }
    // Without a name to show, the number is padded to the length of the run: 013 for MMM, 0013 for
    // MMMM.
    EXPECT_EQ(FormatDateRec(Date(2024, 13, 25), u"MMM MMMM M"), u"013 0013 13")
        << "a month outside 1..12 is written in digits";
    EXPECT_EQ(FormatDateRec(Date(7, 1, 1), u"YY"), u"07");
}

TEST_F(LocaleTest, RussianLongMonthsTakeTheGenitiveAfterADay)
{
    // The array counts from 0, so index 2 is March. The three names cover three endings: a final
    // consonant gains a letter, while the last letter of the other two is replaced. The first
    // letter also turns to lower case.
    LongMonthNames[2] = u"\u041C\u0430\u0440\u0442";              // Март
    LongMonthNames[4] = u"\u041C\u0430\u0439";                    // Май
    LongMonthNames[0] = u"\u042F\u043D\u0432\u0430\u0440\u044C";  // Январь
    EXPECT_EQ(FormatDateRec(Date(2024, 3, 5), u"D MMMM"),
              u"5 \u043C\u0430\u0440\u0442\u0430");  // марта
    EXPECT_EQ(FormatDateRec(Date(2024, 5, 9), u"D MMMM"), u"9 \u043C\u0430\u044F");  // мая
    EXPECT_EQ(FormatDateRec(Date(2024, 1, 1), u"D MMMM"),
              u"1 \u044F\u043D\u0432\u0430\u0440\u044F");  // января
    EXPECT_EQ(FormatDateRec(Date(2024, 3, 5), u"MMMM YYYY"), u"\u041C\u0430\u0440\u0442 2024")
        << "at the start: nominative";
    EXPECT_EQ(FormatDateRec(Date(2024, 6, 5), u"D MMMM"), u"5 June") << "other scripts unchanged";
}

TEST(DateUtils, DayNumbersAndWeekdays)
{
    // Day 1 is 1 January of year 1. Weekdays run from 0 to 6 with Sunday as 0.
    EXPECT_EQ(DayNumber(1, 1, 1), 1);
    EXPECT_EQ(DayOfWeekIndex(Date(2000, 1, 1)), 6) << "Saturday";
    EXPECT_EQ(DayOfWeekIndex(Date(2024, 3, 5)), 2) << "Tuesday";
    EXPECT_EQ(DayNumber(2024, 3, 1) - DayNumber(2024, 2, 28), 2) << "leap year";
    EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1) << "not divisible by 400";
    EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2) << "divisible by 400";
    // Day zero is 30 December 1899, so 1 January 1900 is 2 and noon adds a half.
    EXPECT_EQ(SystemTimeToDateTime(Date(1899, 12, 30)), 0.0);
    EXPECT_EQ(SystemTimeToDateTime(Date(1900, 1, 1, 12)), 2.5);
    const int32_t w = DayOfWeekIndex(Date(0, 99, 0));
    EXPECT_TRUE(w >= 0 && w <= 6) << "a weekday even for a broken record";
}

TEST(DateUtils, TimesAndComparisons)
{
    // 1 h is 3600000 ms, 2 min 120000, 3 s 3000, and 4 ms more give 3723004.
    EXPECT_EQ(TimeToMs(1, 2, 3, 4), 3723004u);
    // The 1000 ms carry through seconds and minutes into the hour: 1:59:59 becomes 2:00:00. In the
    // next case the same carry would need hour 65536, which the 16-bit field cannot hold.
    const TTimeRec t = MakeTime(1, 59, 59, 1000);
    // The second argument is a set of bits: 1 for hours, 2 for minutes, 4 for seconds and 8 for
    // milliseconds. So 15 shows all four and 6 shows minutes and seconds.
    EXPECT_EQ(FormatTimeRec(t, 15), u"02:00:00.000");
    const TTimeRec big = MakeTime(65535, 59, 59, 1000);
    EXPECT_EQ(TimeRecToMs(big), 0u) << "hours beyond 65535: the zero record";
    EXPECT_EQ(FormatTimeRec({1, 2, 3, 4}, 6), u"02:03");
    EXPECT_EQ(FormatTimeRec({1, 2, 3, 4}, 8), u"004") << "milliseconds alone have no point";
    EXPECT_EQ(FormatTimeRec({100, 2, 3, 4}, 1), u"100") << "more digits are kept";
    EXPECT_EQ(FormatDateTimeRec(Date(2024, 3, 5, 7, 8), u"", 3), u"05.03.2024 07:08");

    TSystemTime a = Date(2024, 3, 5, 10), b = Date(2024, 3, 5, 9);
    b.DayOfWeek = 6;
    EXPECT_EQ(CompareDate(a, b), 0);
    EXPECT_EQ(CompareDateTime(a, b), 1);
    EXPECT_EQ(CompareDateTime(b, a), -1);
    b.Hour = 10;
    EXPECT_EQ(CompareDateTime(a, b), 0) << "the weekday is ignored";
    EXPECT_EQ(CompareDate(Date(2023, 12, 31), Date(2024, 1, 1)), -1);
}

TEST_F(LocaleTest, NumbersFollowTheDecimalSeparator)
{
    EXPECT_EQ(FloatToLocalStr(1.5, 2), u"1.5");
    // Both directions read this global at the time of the call, so the change takes effect from
    // the next line on.
    DecimalSeparator = u',';  // a comma-decimal locale
    EXPECT_EQ(FloatToLocalStr(1.5, 2), u"1,5");
    EXPECT_EQ(FloatToLocalStr(2.0, 2), u"2");
    EXPECT_EQ(FloatToLocalStr(1.25, 2, u'.'), u"1.25") << "an explicit separator wins";
    double x = 0;
    EXPECT_TRUE(TryLocalStrToFloat(u"1,5", x));
    EXPECT_EQ(x, 1.5);
    EXPECT_TRUE(TryLocalStrToFloat(u"-2.25e1", x));
    EXPECT_EQ(x, -22.5);
    EXPECT_TRUE(TryLocalStrToFloat(u" +,5", x));
    EXPECT_EQ(x, 0.5);
    for (const char16_t* bad : {u"", u"1,5,3", u"1.5 ", u"abc", u"inf", u"1e999", u"\u0661"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(bad)));
        x = 7;
        EXPECT_FALSE(TryLocalStrToFloat(bad, x));
        EXPECT_EQ(x, 7);
    }
}

TEST_F(LocaleTest, TranslationsAndReferences)
{
    EXPECT_EQ(GetTranslation(u"S", u"K", u"def"), u"def");
    // A missing text without a default shows as "?Key@Section". A reference is written Section:Key
    // or Section:Key:Default; text with no colon or with too many parts comes back as it is.
    EXPECT_EQ(GetTranslationOrMark(u"Common", u"Ok"), u"?Ok@Common");
    EXPECT_EQ(TranslateRef(u"Common:Ok"), u"?Ok@Common");
    EXPECT_EQ(TranslateRef(u"Common:Ok:OK"), u"OK");
    EXPECT_EQ(TranslateRef(u"plain text"), u"plain text");
    EXPECT_EQ(TranslateRef(u"a:b:c:d"), u"a:b:c:d");

    const test::TTranslationScope french([](const UnicodeString& section, const UnicodeString& key,
                                            const UnicodeString& def) -> UnicodeString {
        // Handing def back for unknown keys is what lets the default, or the mark, still come out
        // for Common:Other.
        return section == u"Common" && key == u"Size_KB" ? u"Ko" : def;
    });
    EXPECT_EQ(TranslateRef(u"Common:Size_KB:KB"), u"Ko");
    EXPECT_EQ(TranslateRef(u"Common:Other"), u"?Other@Common");
    EXPECT_EQ(FormatByteSize(1536), u"1.5 Ko");
}

TEST_F(LocaleTest, ByteSizesPickTheirUnit)
{
    struct Case {
        int64_t Bytes;
        const char16_t* Want;
        const char* Why;
    };
    // The unit is chosen before rounding: 0xFFFFF is one byte short of a megabyte, so it stays in
    // KB and rounds up to 1024. 15.25 MB keeps one decimal and gives 15.3.
    const Case cases[] = {
        {0, u"0 byte", "nothing"},
        {1023, u"1023 byte", "largest in bytes"},
        {1024, u"1 KB", "decimals trimmed"},
        {1536, u"1.5 KB", "one and a half"},
        {0xFFFFF, u"1024 KB", "largest in KB"},
        {0x100000 * 15 + 0x100000 / 4, u"15.3 MB", "one decimal below 100"},
        {int64_t(5) << 30, u"5 GB", "gigabytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatByteSize(c.Bytes), c.Want);
    }
    DecimalSeparator = u',';
    EXPECT_EQ(FormatByteSize(1536), u"1,5 KB");
}

class TBracketConverter : public TDateConverter {
public:
    using TDateConverter::TDateConverter;
    UnicodeString FormatDate(const TSystemTime& dt, const UnicodeString& format) override
    {
        // The brackets show in the result that this converter, and not the plain one, was called.
        return u"[" + TDateConverter::FormatDate(dt, format) + u"]";
    }
};

TEST_F(LocaleTest, DatesGoThroughTheLocaleConverters)
{
    test::TLeakCheck leaks;
    const TSystemTime d = Date(2024, 3, 5);
    EXPECT_EQ(FormatDateLocal(d, false), u"05.03.2024");
    EXPECT_EQ(FormatDateLocal(d, true), u"05.03.2024");
    // The first converter serves the calls with false, the second those with true. The setter
    // takes over both objects, so the test does not free them.
    SetDateConverters(new TDateConverter(u"D/M/YYYY"), new TBracketConverter(u"DDDD"));
    EXPECT_EQ(FormatDateLocal(d, false), u"5/3/2024");
    EXPECT_EQ(FormatDateLocal(d, true), u"[Tuesday]");
    // Needed here although TearDown does the same: leaks is destroyed at the end of this body,
    // before TearDown runs, and would count the converters.
    SetDateConverters(nullptr, nullptr);
}

TEST_F(LocaleTest, LanguageBaseName)
{
    EXPECT_EQ(GetLanguageBaseName(), u"English");
    // The base name ends before the bracket, and the space or tab in between is dropped as well.
    LanguageName = u"English (UK)";
    EXPECT_EQ(GetLanguageBaseName(), u"English");
    LanguageName = u"Portugese\t(Brazilian)";
    EXPECT_EQ(GetLanguageBaseName(), u"Portugese");
    EXPECT_EQ(LanguageNames.size(), 86u);
    EXPECT_EQ(UnicodeString(LanguageNames[37]), u"Portugese");
}

}  // namespace
}  // namespace kov
