// qxTimeTextUtils - durations, dates and clock times as texts.
#include "qxTimeTextUtils.h"
#include "qxUTF8.h"
#include <ctime>
#include <string>

namespace kov {

namespace {

UnicodeString Dec(int64_t n) { return UTF8ToUnicode(std::to_string(n)); }

}  // namespace

TLocalTime GetLocalTimeNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

UnicodeString Pad2(int32_t n) { return n < 10 ? u"0" + Dec(n) : Dec(n); }

UnicodeString FormatTimeMs(int64_t ms, int32_t maxDigits, int32_t minDigits, bool withMinutes,
                           bool withHours)
{
    const bool negative = ms < 0;
    // The magnitude as unsigned: the most negative value has no positive twin.
    const uint64_t value = negative ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    UnicodeString part = Dec(int64_t(value % 1000));
    while (part.size() < 3)
        part.insert(part.begin(), u'0');
    if (int64_t(part.size()) > maxDigits)
        part = maxDigits <= 0 ? UnicodeString() : part.substr(0, size_t(maxDigits));
    while (int64_t(part.size()) < minDigits)
        part += u'0';
    while (int64_t(part.size()) > minDigits && !part.empty() && part.back() == u'0')
        part.pop_back();
    const uint64_t seconds = value / 1000, minutes = seconds / 60, hours = minutes / 60;
    UnicodeString text;
    if (!withMinutes || minutes == 0)
        text = UTF8ToUnicode(std::to_string(seconds));
    else if (withHours && hours != 0)
        text = UTF8ToUnicode(std::to_string(hours)) + u":" + Pad2(int32_t(minutes % 60)) + u":" +
               Pad2(int32_t(seconds % 60));
    else
        text = UTF8ToUnicode(std::to_string(minutes)) + u":" + Pad2(int32_t(seconds % 60));
    if (!part.empty())
        text += u"." + part;
    return negative ? u"-" + text : text;
}

UnicodeString FormatTimeHMS(int64_t ms)
{
    const bool negative = ms < 0;
    const uint64_t value = negative ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    const uint64_t seconds = value / 1000, minutes = seconds / 60, hours = minutes / 60;
    UnicodeString text;
    if (hours != 0)
        text = UTF8ToUnicode(std::to_string(hours)) + u":" + Pad2(int32_t(minutes % 60)) + u":" +
               Pad2(int32_t(seconds % 60));
    else
        text = Pad2(int32_t(minutes)) + u":" + Pad2(int32_t(seconds % 60));
    return negative ? u"-" + text : text;
}

UnicodeString FormatPositionHMS(int64_t ms)
{
    const uint64_t value = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    std::string fraction = std::to_string(value % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return FormatTimeHMS(ms) + u"." + UTF8ToUnicode(fraction);
}

UnicodeString MonthAbbrev(int32_t month)
{
    static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    return month >= 1 && month <= 12 ? UnicodeString(kMonths[month - 1]) : UnicodeString();
}

UnicodeString DateText(bool spaced, const TLocalTime& now)
{
    if (spaced)
        return MonthAbbrev(now.Month) + u" " + Dec(now.Day) + u", " + Dec(now.Year);
    return MonthAbbrev(now.Month) + Dec(now.Day) + u"-" + Dec(now.Year);
}

UnicodeString ClockText(const TLocalTime& now)
{
    return Dec(now.Hour) + u"-" + Pad2(now.Minute) + u"-" + Pad2(now.Second);
}

void SplitMs(int32_t ms, int32_t& minutes, int32_t& seconds, int32_t& milliseconds)
{
    milliseconds = ms % 1000;
    const int32_t total = ms / 1000;
    minutes = total / 60;
    seconds = total - 60 * minutes;
}

UnicodeString FormatMinSec(int32_t minutes, int32_t seconds)
{
    auto two = [](int32_t n) {
        UnicodeString s = Dec(n);
        return s.size() < 2 ? u"0" + s : s;
    };
    return two(minutes) + u":" + two(seconds);
}

UnicodeString FormatFileSizeText(int64_t bytes)
{
    constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    if (bytes < kKB)
        return Dec(bytes) + u" B";
    if (bytes < kMB)
        return Dec(bytes / kKB) + u" KB";
    if (bytes < kGB)
        return Dec(bytes / kMB) + u" MB";
    return Dec(bytes / kGB) + u" GB";
}

}  // namespace kov
