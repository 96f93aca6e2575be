// qxKovTimeText - every text of a time the programs show or read: the time edit field's
// records ("1:05.250"), the media and track lists' times, slide durations, and the durations,
// dates and clock times of status lines and default file names ("Jan 5, 2024", "9-05-07").
//
// Pure functions over values: conversion between milliseconds and an hours / minutes /
// seconds / milliseconds record, the display text for a set of shown components and the
// readers of typed texts; the date and clock texts take the local time, or the time handed to
// them. Any thread. The edit control itself lives in qxKovTimeEdit.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

struct TTimeRecord {
    uint16_t Hours = 0;
    uint16_t Minutes = 0;
    uint16_t Seconds = 0;
    uint16_t Milliseconds = 0;
    friend bool operator==(const TTimeRecord&, const TTimeRecord&) = default;
};

// Which components a time text always shows.
enum : int32_t {
    tdHours = 1,
    tdMinutes = 2,
    tdSeconds = 4,
    tdMilliseconds = 8,
    tdDefault = tdMinutes | tdSeconds | tdMilliseconds
};

int64_t TimeRecordToMs(const TTimeRecord& rec);
// The record of ms's magnitude; hours beyond the 16-bit range are cut to 65535.
TTimeRecord MsToTimeRecord(int64_t ms);

// The text of rec: the components named in flags plus those the value needs, a "-" in front
// when negative; trimMs drops trailing zeros of the milliseconds (one stays after the point).
UnicodeString FormatTimeText(const TTimeRecord& rec, bool negative, int32_t flags, bool trimMs);

// Reads "[-][[h:]m:]s[.fff]": 0 on success (rec and negative filled), else the 1-based
// position of the first offending character (rec and negative then untouched). Seconds and
// minutes of 60 or more carry into the next component; a component too large for its field
// is refused at its first digit.
int32_t ParseTimeText(const UnicodeString& text, TTimeRecord& rec, bool& negative);

// Video clip controls: the speed graph and the media panel.
// "[h:]m:ss.fff" of ms ("0:02.500", "1:02:03.004"), "-" in front when negative.
UnicodeString FormatSpeedTime(int64_t ms);
// The media panel's "mm:ss.fff" (withMs) or "mm:ss": minutes padded to two digits and not
// wrapped at an hour ("180:00.000"); a negative time shows as 0.
UnicodeString FormatMediaTime(int64_t ms, bool withMs);

// --- The track list's texts: ruler labels and envelope hints ---

// The time ruler's label of tick time ms on a level of step ms: on the minute level (step of
// 60000 or more) the whole minutes and "m" ("3m"), "0" at 0; on second levels "3:05", empty at
// whole minutes; below a second "3:05.250", empty at whole seconds and at multiples of
// 10 x step (a coarser level labels those). Minutes are not padded.
UnicodeString FormatRulerLabel(int64_t ms, int32_t step);
// A time in an envelope hint: "s.fff" ("2.500"), with minutes "m:ss.fff" ("1:02.500"); pad
// always writes the minutes and two-digit seconds ("0:05.250"). Negative times get a "-".
UnicodeString FormatEnvelopeTime(int64_t ms, bool pad);

// --- Slide durations: the time fields of slide thumbnails and the slide table ---

namespace qxKovSlideControls {

// The longest duration a typed text may give (2^31 - 1 ms).
inline constexpr int64_t kMaxDurationMs = 0x7FFFFFFF;
// Fraction digits a typed duration may carry (the fourth only rounds the third).
inline constexpr int32_t kDurationFractionDigits = 4;

// "s.f" under a minute, else "m:ss.f"; f the milliseconds without trailing zeros, one digit
// kept ("0.0", "0.5", "1.005", "1:05.25", "60:00.0"). point is the decimal point of the
// program's language. Negative durations show as 0.
UnicodeString FormatDuration(int64_t ms, char16_t point = u'.');
// "[m:]s[.fff]": a part that is no number counts 0, the fraction is read from its first four
// characters (the fourth rounds the third). "." and point both mark the fraction. Past
// kMaxDurationMs: -1.
int64_t ParseDuration(const UnicodeString& text, char16_t point = u'.');
// ASCII digits, at most one point and one ":", the ":" before the point, a value within
// kMaxDurationMs; the empty text is valid (it is typed on the way to a number).
bool IsValidDurationText(const UnicodeString& text, char16_t point = u'.');

}  // namespace qxKovSlideControls

// --- Durations, dates and clock times of status lines and file names ---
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
