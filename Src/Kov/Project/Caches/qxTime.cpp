// qxTime - date texts, day numbers, file dates and key escaping shared by the caches.
#include "qxTime.h"
#include "qxStringUtils.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Turns file and clock times into texts and day numbers that caches can store and compare, and
// makes text fit for INI keys. Date texts are written and parsed in one fixed field order, and a
// file's date is checked by comparing its text for equality. Age checks turn a calendar date into
// a day number and compare it with today's; an invalid date becomes 0 and so counts as reached.
constexpr int32_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};


}  // namespace

// Numbers are not padded, as in "2024,3,0,5,9,7,0,0", so these texts suit equality tests but do
// not sort by time.
UnicodeString SystemTimeToString(const TSystemTime& t)
{
    return IntToStr(t.Year) + u"," + IntToStr(t.Month) + u",0," + IntToStr(t.Day) + u"," +
           IntToStr(t.Hour) + u"," + IntToStr(t.Minute) + u"," + IntToStr(t.Second) + u"," +
           IntToStr(t.Milliseconds);
}

bool StringToSystemTime(const UnicodeString& text, TSystemTime& time)
{
    time = {};
    uint16_t fields[8];
    int n = 0;
    size_t i = 0;
    for (;;) {
        // Refuses a ninth field before it could be stored past the end of the array.
        if (n == 8)
            return false;
        uint32_t v = 0;
        const size_t first = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            v = v * 10 + uint32_t(text[i] - u'0');
            // Checked after each digit, so v is at most 65535 before the next multiplication and
            // cannot overflow.
            if (v > 0xFFFF)
                return false;
            ++i;
        }
        // A field without digits fails, which covers an empty text, a doubled comma and a trailing
        // one.
        if (i == first)
            return false;
        fields[n++] = uint16_t(v);
        if (i == text.size())
            break;
        if (text[i] != u',')
            return false;
        ++i;
    }
    if (n != 8)
        return false;
    time = {fields[0], fields[1], fields[2], fields[3],
            fields[4], fields[5], fields[6], fields[7]};
    return true;
}

TSystemTime GetLocalSystemTime()
{
    TSystemTime t;
    GetLocalTimeRec(t);
    return t;
}

int32_t EncodeDate(int32_t year, int32_t month, int32_t day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return 0;
    const auto& days = kMonthDays[IsLeapYear(year) ? 1 : 0];
    if (day > days[month - 1])
        return 0;
    int32_t dayOfYear = day;
    for (int32_t m = 0; m < month - 1; ++m)
        dayOfYear += days[m];
    const int32_t y = year - 1;
    // Whole years before this one plus their leap days, shifted to the 1899 base. For 1 January
    // 1900, y is 1899: 693135 + 474 - 18 + 4 + 1 - 693594 = 2.
    return y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - 693594;
}

int32_t CurrentDateNumber()
{
    TSystemTime t;
    GetSystemTimeRec(t);
    return EncodeDate(t.Year, t.Month, t.Day);
}

bool IsDateReachedOn(int32_t today, int32_t year, int32_t month, int32_t day)
{
    return uint32_t(today) >= uint32_t(EncodeDate(year, month, day));
}

bool IsDateReached(int32_t year, int32_t month, int32_t day)
{
    return IsDateReachedOn(CurrentDateNumber(), year, month, day);
}

bool IsMonthPassedOn(int32_t today, const TSystemTime& time)
{
    // Only month and year move; the day stays, and EncodeDate decides whether the result exists.
    // 15 December 2023 becomes 15 January 2024.
    int32_t year = time.Year, month = time.Month + 1;
    if (month > 12) {
        month = 1;
        ++year;
    }
    return IsDateReachedOn(today, year, month, time.Day);
}

bool IsMonthPassed(const TSystemTime& time)
{
    return IsMonthPassedOn(CurrentDateNumber(), time);
}

bool GetFileDate(const UnicodeString& path, TSystemTime& time)
{
    time = {};
    TFileParams params;
    // A folder has a date too, but is refused like a missing file.
    if (!GetFileParams(path, params) || params.IsFolder)
        return false;
    time = params.Modified;
    return true;
}

bool FileDateEquals(const UnicodeString& path, const UnicodeString& text)
{
    TSystemTime t;
    return GetFileDate(path, t) && SystemTimeToString(t) == text;
}

UnicodeString EscapeKeyText(const UnicodeString& text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString r;
    r.reserve(text.size());
    for (char16_t c : text) {
        // "%" is escaped as well, or text that already looks like an escape would not survive the
        // way back. All these characters are below 128, so two digits suffice: "a b" becomes
        // "a%20b".
        if (c == u' ' || c == u'%' || c == u';' || c == u'=' || c == u'[' || c == u']') {
            r += u'%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        } else
            r += c;
    }
    return r;
}

UnicodeString UnescapeKeyText(const UnicodeString& text)
{
    UnicodeString r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so the "%" ending "100%" is kept.
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                r += char16_t(hi * 16 + lo);
                // With the loop's own step this passes all three characters. The decoded one is
                // not read again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        r += text[i];
    }
    return r;
}

}  // namespace kov
