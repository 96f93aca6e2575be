// qxTime - date texts, day numbers, file dates and key escaping shared by the caches.
//
// The caches store file dates and hand-out times as date texts: the eight fields of a
// TSystemTime as decimals joined by "," (year, month, 0, day, hour, minute, second,
// milliseconds). Day numbers count days from 30 December 1899. Key escaping makes any text
// usable as an INI key name. Pure functions and file-system queries: any thread.
#pragma once
#include "SysDefs.h"
#include "qxDateUtils.h"
#include <cstdint>

namespace kov {

// The date text: the day-of-week field is always written as 0.
UnicodeString SystemTimeToString(const TSystemTime& time);
// The TSystemTime of a date text: exactly eight decimal fields of 0..65535 in the order above
// (the third lands in DayOfWeek; ranges of the fields are not checked otherwise). False, time
// cleared, for anything else: the text came from a file and a bad one only makes its entry
// stale.
bool StringToSystemTime(const UnicodeString& text, TSystemTime& time);
// The present local time.
TSystemTime GetLocalSystemTime();

// Days from 30 December 1899; 0 for an invalid date (year outside 1..9999, month outside
// 1..12, day 0 or past the month's end).
int32_t EncodeDate(int32_t year, int32_t month, int32_t day);
// Today's day number in UTC.
int32_t CurrentDateNumber();
// today >= EncodeDate(...) compared as unsigned numbers: an invalid date counts as reached.
bool IsDateReached(int32_t year, int32_t month, int32_t day);
bool IsDateReachedOn(int32_t today, int32_t year, int32_t month, int32_t day);
// IsDateReached for the same day one month after the time's date (December rolls into
// January); a day the next month lacks (31 August -> 31 September) counts as reached.
bool IsMonthPassed(const TSystemTime& time);
bool IsMonthPassedOn(int32_t today, const TSystemTime& time);

// The file's last-write time in local time; false, time cleared, when path names no file.
bool GetFileDate(const UnicodeString& path, TSystemTime& time);
// The date text of the file's date equals text exactly; false when there is no file.
bool FileDateEquals(const UnicodeString& path, const UnicodeString& text);

// Blanks, "%", ";", "=", "[" and "]" become "%" and two upper-case hexadecimal digits.
UnicodeString EscapeKeyText(const UnicodeString& text);
// "%" and two hexadecimal digits become that character; any other "%" stays.
UnicodeString UnescapeKeyText(const UnicodeString& text);

}  // namespace kov
