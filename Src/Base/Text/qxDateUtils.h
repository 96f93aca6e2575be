// qxDateUtils - calendar date-time records: milliseconds, day numbers, comparison, date texts.
//
// Works on the Windows date-time record layout (TSystemTime) and its time part (TTimeRec).
// Dates are proleptic Gregorian. Date texts follow the system's small format language
// (default "DD.MM.YYYY") with the month and day names of the tables below, which the locale
// code may replace at start-up (English by default); they are only read afterwards, so the
// functions may run on any thread.
#pragma once
#include "SysDefs.h"
#include <array>
#include <cstdint>

namespace kov {

// The Windows SYSTEMTIME layout.
struct TSystemTime {
    uint16_t Year = 0;
    uint16_t Month = 0;  // 1-12
    uint16_t DayOfWeek = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;
};

// The time part of a TSystemTime on its own.
struct TTimeRec {
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;
};

// Name tables (filled with English names at start-up; replaceable by the locale code).
extern std::array<UnicodeString, 12> ShortMonthNames;
extern std::array<UnicodeString, 12> LongMonthNames;
extern std::array<UnicodeString, 7> ShortDayNames;  // Sunday first
extern std::array<UnicodeString, 7> LongDayNames;

// The format used when a format is empty.
inline constexpr const char16_t* kDefaultDateFormat = u"DD.MM.YYYY";

// ((m * 60 + h * 3600 + s) * 1000) + ms, modulo 2^32.
uint32_t TimeToMs(uint32_t h, uint32_t m, uint32_t s, uint32_t ms);
uint32_t TimeRecToMs(const TTimeRec& t);
TTimeRec TimeRecOf(const TSystemTime& dt);
// Carries milliseconds into seconds, seconds into minutes, minutes into hours; the all-zero
// record when the hours then exceed 65535.
TTimeRec MakeTime(uint32_t h, uint32_t m, uint32_t s, uint32_t ms);
bool IsLeapYear(int32_t y);
// Day count with 1 January of year 1 = 1. Months beyond 12 count as 13 (the whole year
// before them).
int64_t DayNumber(int32_t y, int32_t m, int32_t d);
// 0 = Sunday .. 6 = Saturday.
int32_t DayOfWeekIndex(const TSystemTime& dt);
// Days since 30 December 1899, the time as the fraction.
double SystemTimeToDateTime(const TSystemTime& dt);
// -1, 0 or 1: by year, month and day.
int32_t CompareDate(const TSystemTime& a, const TSystemTime& b);
// -1, 0 or 1: by year, month, day, hour, minute, second and milliseconds (not the weekday).
int32_t CompareDateTime(const TSystemTime& a, const TSystemTime& b);

// The date in the format language: runs of D (day), M (month) and Y (year) in either case,
// literals in double quotes or apostrophes, every other character copied.
UnicodeString FormatDateRec(const TSystemTime& dt, const UnicodeString& format);
// Parts: 1 hours, 2 minutes, 4 seconds, 8 milliseconds ("hh:mm:ss.zzz").
UnicodeString FormatTimeRec(const TTimeRec& t, uint32_t parts);
// FormatDateRec + " " + FormatTimeRec.
UnicodeString FormatDateTimeRec(const TSystemTime& dt, const UnicodeString& format,
                                uint32_t parts);

void InitDateUtilsModule();
void FinishDateUtilsModule();

}  // namespace kov
