// qxTimeTextUtils - durations, dates and clock times as the texts of time fields, status lines
// and default file names ("1:05.250", "Jan 5, 2024", "9-05-07").
//
// Pure functions of their arguments; the date and clock texts take the local time, or the time
// handed to them. Any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

struct TLocalTime {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
TLocalTime GetLocalTimeNow();

// n, with a "0" in front below 10.
UnicodeString Pad2(int32_t n);
// ms as [h:]m:ss.fff or seconds: the fraction cut to maxDigits, padded to minDigits, trailing
// zeros dropped down to minDigits; minutes (not wrapped at 60 without hours) when withMinutes
// and there is a whole minute, hours in front when withHours and there is a whole hour; "-" in
// front of negative values.
UnicodeString FormatTimeMs(int64_t ms, int32_t maxDigits, int32_t minDigits, bool withMinutes,
                           bool withHours);
// h:mm:ss, or mm:ss without a whole hour; no fraction.
UnicodeString FormatTimeHMS(int64_t ms);
// A play position: FormatTimeHMS, "." and the milliseconds in three digits ("05:09.040",
// "1:02:03.004").
UnicodeString FormatPositionHMS(int64_t ms);
// "Jan" .. "Dec"; empty outside 1..12.
UnicodeString MonthAbbrev(int32_t month);
// "Jan 5, 2024" (spaced) or "Jan5-2024".
UnicodeString DateText(bool spaced, const TLocalTime& now = GetLocalTimeNow());
// "9-05-07" for 09:05:07.
UnicodeString ClockText(const TLocalTime& now = GetLocalTimeNow());
// Minutes, seconds and milliseconds of ms (divisions truncate toward zero).
void SplitMs(int32_t ms, int32_t& minutes, int32_t& seconds, int32_t& milliseconds);
// "05:07", "125:30".
UnicodeString FormatMinSec(int32_t minutes, int32_t seconds);
// A file size as a whole number of bytes, KB, MB or GB ("512 B", "3 KB", "1 GB").
UnicodeString FormatFileSizeText(int64_t bytes);

}  // namespace kov
