// qxDateUtils - calendar date-time records: milliseconds, day numbers, comparison, date texts.
#include "qxDateUtils.h"
#include "qyTypes.h"

namespace kov {

// Turns calendar records into day numbers, milliseconds, fractional days and texts. DayNumber is
// the base for the weekday and for the day count since 1899, while the comparisons go field by
// field without it. FormatDateRec walks a format text and takes names from the four tables
// declared here; FormatTimeRec joins the time fields, and FormatDateTimeRec puts both together.
// The tables hold empty strings until InitDateUtilsModule fills them, so it has to run before a
// format that asks for names, and FinishDateUtilsModule empties them again.
std::array<UnicodeString, 12> ShortMonthNames;
std::array<UnicodeString, 12> LongMonthNames;
std::array<UnicodeString, 7> ShortDayNames;
std::array<UnicodeString, 7> LongDayNames;

namespace {

constexpr int kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

constexpr const char16_t* kEnglishShortMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr",
                                                     u"May", u"Jun", u"Jul", u"Aug",
                                                     u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr const char16_t* kEnglishLongMonths[12] = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr const char16_t* kEnglishShortDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                  u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kEnglishLongDays[7] = {u"Sunday",   u"Monday", u"Tuesday",
                                                 u"Wednesday", u"Thursday", u"Friday",
                                                 u"Saturday"};

int Sign3(int64_t d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// A Russian month name as it stands after a day: "Март" gives "марта", "Май" gives "мая".
// Names in other scripts pass unchanged.
UnicodeString RussianGenitiveMonth(UnicodeString name)
{
    if (name.empty())
        return name;
    const char16_t last = name.back();
    // A final й or ь is replaced by я ("Июнь" gives "июня"), while a final т stays and gets а
    // appended ("Август" gives "августа").
    if (last == u'\u0439' || last == u'\u044C')
        name.back() = u'\u044F';
    else if (last == u'\u0442')
        name += u'\u0430';
    // The capitals U+0410 to U+042F lie exactly 32 below their small letters, so the addition
    // lowers the first letter and a name already in small letters is left alone.
    if (name[0] >= u'\u0410' && name[0] <= u'\u042F')
        name[0] = char16_t(name[0] + 32);
    return name;
}

inline bool IsDateLetter(char16_t c, char16_t upper)
{
    return c == upper || c == char16_t(upper + 32);
}

}  // namespace

uint32_t TimeToMs(uint32_t h, uint32_t m, uint32_t s, uint32_t ms)
{
    return ((m * 60 + h * 3600 + s) * 1000) + ms;
}

uint32_t TimeRecToMs(const TTimeRec& t)
{
    return TimeToMs(t.Hour, t.Minute, t.Second, t.Milliseconds);
}

TTimeRec TimeRecOf(const TSystemTime& dt)
{
    return {dt.Hour, dt.Minute, dt.Second, dt.Milliseconds};
}

TTimeRec MakeTime(uint32_t h, uint32_t m, uint32_t s, uint32_t ms)
{
    // The sums are 64-bit so that a carry into a value near 2^32 can't wrap. MakeTime(1, 59, 59,
    // 1500) carries 1 s, then 1 min, then 1 h, and gives 2:00:00.500.
    uint64_t sec = uint64_t(s) + ms / 1000;
    ms %= 1000;
    uint64_t min = uint64_t(m) + sec / 60;
    sec %= 60;
    const uint64_t hours = uint64_t(h) + min / 60;
    min %= 60;
    if (hours > 65535)
        return {};
    return {uint16_t(hours), uint16_t(min), uint16_t(sec), uint16_t(ms)};
}

bool IsLeapYear(int32_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t DayNumber(int32_t y, int32_t m, int32_t d)
{
    const int64_t p = int64_t(y) - 1;
    // p whole years lie before y, each of 365 days plus one per leap year among them. For 30
    // December 1899, p is 1898 and the years give 693230; 334 days of earlier months and 30 days
    // make 693594.
    int64_t n = p * 365 + p / 4 - p / 100 + p / 400 + d;
    const int(&lengths)[12] = kMonthDays[IsLeapYear(y) ? 1 : 0];
    // The bound on i keeps a month beyond 12 inside the table; a month of 0 or 1 adds nothing.
    for (int i = 1; i < m && i <= 12; ++i)
        n += lengths[i - 1];
    return n;
}

int32_t DayOfWeekIndex(const TSystemTime& dt)
{
    // Day 1 is a Monday, so the remainder is the Sunday-based index without an offset: 693594 % 7
    // is 6, a Saturday. A negative day number leaves a negative remainder in C++, hence the added
    // 7.
    const int64_t r = DayNumber(dt.Year, dt.Month, dt.Day) % 7;
    return int32_t(r < 0 ? r + 7 : r);
}

double SystemTimeToDateTime(const TSystemTime& dt)
{
    // 30 December 1899 counts as 0, so 1 January 1900 at 18:00 gives 2.75.
    return double(TimeRecToMs(TimeRecOf(dt))) / 86400000.0 +
           double(DayNumber(dt.Year, dt.Month, dt.Day) - DayNumber(1899, 12, 30));
}

int32_t CompareDate(const TSystemTime& a, const TSystemTime& b)
{
    if (a.Year != b.Year)
        return Sign3(int64_t(a.Year) - b.Year);
    if (a.Month != b.Month)
        return Sign3(int64_t(a.Month) - b.Month);
    return Sign3(int64_t(a.Day) - b.Day);
}

int32_t CompareDateTime(const TSystemTime& a, const TSystemTime& b)
{
    const int32_t d = CompareDate(a, b);
    if (d != 0)
        return d;
    if (a.Hour != b.Hour)
        return Sign3(int64_t(a.Hour) - b.Hour);
    if (a.Minute != b.Minute)
        return Sign3(int64_t(a.Minute) - b.Minute);
    if (a.Second != b.Second)
        return Sign3(int64_t(a.Second) - b.Second);
    return Sign3(int64_t(a.Milliseconds) - b.Milliseconds);
}

UnicodeString FormatDateRec(const TSystemTime& dt, const UnicodeString& format)
{
    // The conditional yields a temporary in both cases; binding it to a const reference keeps it
    // alive to the end of the function.
    const UnicodeString& f = format.empty() ? UnicodeString(kDefaultDateFormat) : format;
    const size_t n = f.size();
    UnicodeString out;
    out.reserve(n + 16);
    size_t i = 0;
    while (i < n) {
        const char16_t c = f[i];
        if (c == u'"' || c == u'\'') {
            // This test must come before the literal scan, which would take a doubled quote for an
            // empty literal and print nothing.
            if (i + 1 < n && f[i + 1] == c) {  // two quotes: one literal quote
                out += c;
                i += 2;
                continue;
            }
            // Only the same kind of quote ends a literal, so "o'clock" in double quotes keeps its
            // apostrophe. A literal left open runs to the end of the format.
            size_t j = i + 1;
            while (j < n && f[j] != c)
                ++j;
            out.append(f, i + 1, j - i - 1);
            i = j < n ? j + 1 : n;
            continue;
        }
        const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        if (upper != u'D' && upper != u'M' && upper != u'Y') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && IsDateLetter(f[j], upper))
            ++j;
        const int run = int(j - i);
        if (upper == u'Y') {
            // Only a run of two shortens the year (2005 gives "05"); a run of any other length
            // prints it whole and unpadded.
            if (run == 2)
                out += IntToStrPad(dt.Year % 100, 2, u'0');
            else
                out += IntToStr(dt.Year);
        } else if (upper == u'D') {
            if (run == 3 || run == 4) {
                const int w = DayOfWeekIndex(dt);
                out += run == 3 ? ShortDayNames[size_t(w)] : LongDayNames[size_t(w)];
            } else {
                out += IntToStrPad(dt.Day, run == 1 ? 1 : run, u'0');
            }
        } else {
            // A month outside 1-12 has no table entry, so it is printed as a number even for a
            // name run: month 13 under "MMM" gives "013".
            const bool named = dt.Month >= 1 && dt.Month <= 12;
            if (run == 3 && named) {
                out += ShortMonthNames[size_t(dt.Month - 1)];
            } else if (run == 4 && named) {
                const UnicodeString& name = LongMonthNames[size_t(dt.Month - 1)];
                // A month name at the very start of the format stays as the table has it; anywhere
                // later it takes the form used after a day.
                out += i > 0 ? RussianGenitiveMonth(name) : name;
            } else {
                out += IntToStrPad(dt.Month, run == 1 && named ? 1 : run, u'0');
            }
        }
        i = j;
    }
    return out;
}

UnicodeString FormatTimeRec(const TTimeRec& t, uint32_t parts)
{
    UnicodeString s;
    if (parts & 1)
        s += IntToStrPad(t.Hour, 2, u'0');
    if (parts & 2) {
        // A separator is written only when something stands before it, so any choice of parts
        // reads cleanly: parts 2 and 8 give "05.250", part 8 alone "250".
        if (!s.empty())
            s += u':';
        s += IntToStrPad(t.Minute, 2, u'0');
    }
    if (parts & 4) {
        if (!s.empty())
            s += u':';
        s += IntToStrPad(t.Second, 2, u'0');
    }
    if (parts & 8) {
        if (!s.empty())
            s += u'.';
        s += IntToStrPad(t.Milliseconds, 3, u'0');
    }
    return s;
}

UnicodeString FormatDateTimeRec(const TSystemTime& dt, const UnicodeString& format,
                                uint32_t parts)
{
    return FormatDateRec(dt, format) + u" " + FormatTimeRec(TimeRecOf(dt), parts);
}

void InitDateUtilsModule()
{
    // This overwrites whatever the tables hold, so names from the locale code have to be set after
    // it.
    for (size_t i = 0; i < 12; ++i) {
        ShortMonthNames[i] = kEnglishShortMonths[i];
        LongMonthNames[i] = kEnglishLongMonths[i];
    }
    for (size_t i = 0; i < 7; ++i) {
        ShortDayNames[i] = kEnglishShortDays[i];
        LongDayNames[i] = kEnglishLongDays[i];
    }
}

void FinishDateUtilsModule()
{
    // Swapping with a fresh string hands the buffer to a temporary that frees it at once; clear()
    // could keep the memory.
    for (auto* table : {&ShortMonthNames, &LongMonthNames})
        for (UnicodeString& s : *table)
            UnicodeString().swap(s);
    for (auto* table : {&ShortDayNames, &LongDayNames})
        for (UnicodeString& s : *table)
            UnicodeString().swap(s);
}

}  // namespace kov
