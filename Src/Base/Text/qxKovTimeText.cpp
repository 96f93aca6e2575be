// qxKovTimeText - every text of a time the programs show or read.
#include "qxKovTimeText.h"
#include "qxUTF8.h"
#include <algorithm>
#include <ctime>
#include <string>

namespace kov {

namespace {

// Converts between millisecond counts and the texts in which times are shown or typed, and also
// writes dates, clock times and file sizes. A TTimeRecord holds a magnitude only, so the sign
// travels beside it as a flag through FormatTimeText and ParseTimeText. The record, ruler,
// envelope and duration texts are assembled with AppendPadded, the later ones with Dec and Pad2.
// Formatting cuts surplus digits toward zero; only ParseDuration rounds. No function keeps state
// between calls.
constexpr int64_t kMsPerHour = 3600000;
// This is 65535:59:59.999, the most that 16-bit hours allow. The bracketed seconds, 235929599,
// still fit an int; the 64-bit factor widens the product that would not.
constexpr int64_t kLargestTimeMs = (65535 * 3600 + 59 * 60 + 59) * int64_t(1000) + 999;

// The decimal digits of a value of 0 or more, at least digits of them (zeros in front).
void AppendPadded(UnicodeString& text, int64_t value, int32_t digits)
{
    // Twenty places suffice, as an int64_t has at most 19 digits. They are stored lowest first and
    // copied out backwards at the end.
    char16_t buf[20];
    int32_t n = 0;
    // The loop runs at least once, so 0 yields one digit and not an empty text.
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    // digits counts down to n, adding one zero per step: the value 7 with digits 3 gets two zeros
    // and reads "007".
    for (; n < digits; --digits)
        text += u'0';
    while (n > 0)
        text += buf[--n];
}

void AppendNumber(UnicodeString& text, int64_t value)
{
    AppendPadded(text, value, 1);
}

bool IsTimeDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Unlike AppendPadded, this also writes negative values, with their minus sign.
UnicodeString Dec(int64_t n) { return UTF8ToUnicode(std::to_string(n)); }

}  // namespace

int64_t TimeRecordToMs(const TTimeRecord& rec)
{
    // Widening comes before the multiplication because 65535 hours are 235926000000 ms, far beyond
    // 32 bits.
    return (int64_t(rec.Hours) * 3600 + int64_t(rec.Minutes) * 60 + rec.Seconds) * 1000 +
           rec.Milliseconds;
}

// The sign is dropped, so a caller that needs it must test ms itself, as FormatSpeedTime does.
// Negating as unsigned is defined even for INT64_MIN, whose magnitude no int64_t holds.
TTimeRecord MsToTimeRecord(int64_t ms)
{
    // The magnitude, saturated at the largest time a record holds.
    uint64_t m = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    if (m > uint64_t(kLargestTimeMs))
        m = uint64_t(kLargestTimeMs);
    TTimeRecord rec;
    rec.Hours = uint16_t(m / kMsPerHour);
    // Each field is the total in its unit, less what the next larger unit holds: 3723004 ms are 62
    // minutes, 62 % 60 leaves 2, and the record is 1:02:03.004.
    rec.Minutes = uint16_t(m / 60000 % 60);
    rec.Seconds = uint16_t(m / 1000 % 60);
    rec.Milliseconds = uint16_t(m % 1000);
    return rec;
}

UnicodeString FormatTimeText(const TTimeRecord& rec, bool negative, int32_t flags, bool trimMs)
{
    // Flags can only add parts: a field that isn't zero switches itself on, so no part of the
    // value is ever hidden.
    if (rec.Milliseconds != 0)
        flags |= tdMilliseconds;
    // Hours bring minutes and seconds with them, because a lone leading number would be read back
    // as seconds. One hour exactly gives "1:00:00".
    if (rec.Hours != 0)
        flags |= tdHours | tdMinutes | tdSeconds;
    else if (rec.Minutes != 0)
        flags |= tdMinutes | tdSeconds;
    else if (rec.Seconds != 0)
        flags |= tdSeconds;
    UnicodeString text;
    if (flags & tdHours)
        AppendNumber(text, rec.Hours);
    // The first part goes out unpadded and later ones take two digits after a colon, so 5 minutes
    // 3 seconds read "5:03".
    const auto part = [&text](int32_t value) {
        if (text.empty()) {
            AppendNumber(text, value);
        } else {
            text += u':';
            AppendPadded(text, value, 2);
        }
    };
    if (flags & tdMinutes)
        part(rec.Minutes);
    if (flags & tdSeconds)
        part(rec.Seconds);
    if (flags & tdMilliseconds) {
        // Milliseconds alone still get their point: a bare "250" would read back as seconds.
        if (text.empty())
            text += u'0';
        text += u'.';
        AppendPadded(text, rec.Milliseconds, 3);
        if (trimMs) {
            // The point stops this loop at the latest, so text never runs empty. 250 ms leave
            // ".25"; 0 ms leave a bare point, which then gets one zero back.
            while (text.back() == u'0')
                text.pop_back();
            if (text.back() == u'.')
                text += u'0';
        }
    }
    if (text.empty())
        text = u"0";
    if (negative)
        text.insert(text.begin(), u'-');
    return text;
}

// Answers 0 on success, otherwise the 1-based position at which reading failed. rec and negative
// are written only on success, so a refused text leaves the caller's values alone. An empty text
// reads as zero.
int32_t ParseTimeText(const UnicodeString& text, TTimeRecord& rec, bool& negative)
{
    const int32_t len = int32_t(text.size());
    bool neg = false;
    int32_t start = 0;
    // Each minus flips the sign, so "--5" is positive.
    while (start < len && text[size_t(start)] == u'-') {
        neg = !neg;
        ++start;
    }
    // The milliseconds after the first point.
    int32_t end = len;
    int64_t ms = 0;
    for (int32_t i = start; i < len; ++i) {
        if (text[size_t(i)] != u'.')
            continue;
        if (len - i - 1 > 3)
            return i + 1;
        // Digits weigh 100, 10 and 1 from the left, so ".5" is 500 ms and ".05" is 50 ms.
        int32_t scale = 100;
        for (int32_t j = i + 1; j < len; ++j, scale /= 10) {
            if (!IsTimeDigit(text[size_t(j)]))
                return j + 1;
            ms += (text[size_t(j)] - u'0') * scale;
        }
        end = i;
        break;
    }
    // Seconds, minutes and hours, read from the right.
    int64_t groups[3] = {0, 0, 0};
    int32_t group = 0;
    int64_t scale = 1;
    // Reading from the right makes the last group the seconds however many groups there are:
    // "1:02:03" fills groups with 3, 2, 1, and "90" fills only the first.
    for (int32_t i = end - 1; i >= start; --i) {
        const char16_t c = text[size_t(i)];
        if (c == u':') {
            if (group == 2)
                return i + 1;
            ++group;
            scale = 1;
            continue;
        }
        if (!IsTimeDigit(c))
            return i + 1;
        // A group beyond its 16-bit field is refused at the offending digit; zeros in front
        // of a group, however many, add nothing.
        const int64_t digit = c - u'0';
        // The scale test stands first, so a digit past the fifth place is refused before its
        // product is formed. "65536" reaches 5536 after four digits and fails at the leading 6.
        if (digit != 0 && (scale > 10000 || groups[group] + digit * scale > 65535))
            return i + 1;
        groups[group] += digit * scale;
        // Once past 10000 the scale stays put, so a long row of leading zeros can't overflow it.
        scale = scale > 10000 ? scale : scale * 10;
    }
    int64_t seconds = groups[0], minutes = groups[1], hours = groups[2];
    // Oversized groups carry upward instead of failing: "90" becomes 1 minute 30 seconds. The
    // carry can push the hours past 16 bits, hence the check that follows.
    minutes += seconds / 60;
    seconds %= 60;
    hours += minutes / 60;
    minutes %= 60;
    if (hours > 65535)
        return start + 1;
    rec.Hours = uint16_t(hours);
    rec.Minutes = uint16_t(minutes);
    rec.Seconds = uint16_t(seconds);
    rec.Milliseconds = uint16_t(ms);
    negative = neg;
    return 0;
}

UnicodeString FormatSpeedTime(int64_t ms)
{
    // The record has lost the sign, so it is taken from ms here.
    return FormatTimeText(MsToTimeRecord(ms), ms < 0, tdDefault, false);
}

UnicodeString FormatMediaTime(int64_t ms, bool withMs)
{
    if (ms < 0)
        ms = 0;
    // Minutes beyond an int32 are not a length any medium has: cut there.
    const int64_t minutes = std::min<int64_t>(ms / 60000, 2147483647);
    UnicodeString text;
    // Hours are not split off: 3723004 ms read "62:03", or "62:03.004" with milliseconds.
    AppendPadded(text, minutes, 2);
    text += u':';
    AppendPadded(text, ms / 1000 % 60, 2);
    if (withMs) {
        text += u'.';
        AppendPadded(text, ms % 1000, 3);
    }
    return text;
}

// --- The track list's texts ------------------------------------------------------------------

UnicodeString FormatRulerLabel(int64_t ms, int32_t step)
{
    UnicodeString out;
    // Refusing a step of 0 also protects the remainder by step * 10 further down.
    if (ms < 0 || step <= 0)
        return out;
    const int64_t minutes = ms / 60000;
    if (step >= 60000) {
        if (ms == 0)
            return u"0";
        AppendPadded(out, minutes, 1);
        out += u'm';
        return out;
    }
    if (step >= 1000) {
        // With steps of whole seconds, full minutes get no label.
        if (ms % 60000 == 0)
            return out;
        AppendPadded(out, minutes, 1);
        out += u':';
        AppendPadded(out, ms / 1000 % 60, 2);
        return out;
    }
    // Below one second, whole seconds and every tenth step stay blank. With a step of 20, 200 ms
    // gives nothing and 340 ms gives "0:00.340".
    if (ms % 1000 == 0 || ms % (int64_t(step) * 10) == 0)
        return out;
    AppendPadded(out, minutes, 1);
    out += u':';
    AppendPadded(out, ms / 1000 % 60, 2);
    out += u'.';
    AppendPadded(out, ms % 1000, 3);
    return out;
}

UnicodeString FormatEnvelopeTime(int64_t ms, bool pad)
{
    UnicodeString out;
    if (ms < 0) {
        out = u"-";
        // INT64_MIN has no positive twin, so it is shown as the largest value, 1 ms short.
        ms = ms == INT64_MIN ? INT64_MAX : -ms;
    }
    // 62500 ms split into s 62, f 500, m 1 and r 2, giving "1:02.500".
    const int64_t s = ms / 1000, f = ms - 1000 * s, m = s / 60, r = s - 60 * m;
    if (m > 0 || pad) {
        AppendPadded(out, m, 1);
        out += u':';
    }
    // Seconds after minutes take two digits, or 62.5 s would read "1:2.500".
    AppendPadded(out, r, (m > 0 || pad) ? 2 : 1);
    out += u'.';
    AppendPadded(out, f, 3);
    return out;
}

namespace qxKovSlideControls {

namespace {

bool IsPoint(char16_t c, char16_t point)
{
    return c == u'.' || c == point;
}

// The value of digits [from, to) of text, capped above kMaxDurationMs; 0 when the part holds
// anything but digits (or nothing).
int64_t DurationPart(const UnicodeString& text, size_t from, size_t to)
{
    if (from >= to)
        return 0;
    int64_t v = 0;
    for (size_t i = from; i < to; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        // The cap stops a long row of digits from overflowing, yet stays above the limit so that
        // ParseDuration still refuses the value.
        v = std::min<int64_t>(v * 10 + (c - u'0'), kMaxDurationMs * 1000 + 1);
    }
    return v;
}

}  // namespace

UnicodeString FormatDuration(int64_t ms, char16_t point)
{
    // Negative input shows as zero, and anything too long as the longest duration allowed.
    ms = std::clamp<int64_t>(ms, 0, kMaxDurationMs);
    const int64_t s = ms / 1000, f = ms % 1000, m = s / 60;
    UnicodeString out;
    if (m > 0) {
        AppendPadded(out, m, 1);
        out += u':';
        AppendPadded(out, s % 60, 2);
    } else {
        AppendPadded(out, s, 1);
    }
    out += point;
    UnicodeString frac;
    AppendPadded(frac, f, 3);
    // One digit always remains: with a point, 62500 ms give "1:02.5" and 3000 ms give "3.0".
    while (frac.size() > 1 && frac.back() == u'0')
        frac.pop_back();
    return out + frac;
}

int64_t ParseDuration(const UnicodeString& text, char16_t point)
{
    size_t dot = text.size();
    for (size_t i = 0; i < text.size(); ++i)
        if (IsPoint(text[i], point)) {
            dot = i;
            break;
        }
    const size_t colon = text.find(u':');
    // A colon behind the point does not separate minutes; it falls into the fraction instead.
    const bool hasMinutes = colon != UnicodeString::npos && colon < dot;
    const int64_t minutes = hasMinutes ? DurationPart(text, 0, colon) : 0;
    const int64_t seconds = DurationPart(text, hasMinutes ? colon + 1 : 0, dot);
    int64_t fraction = 0;
    if (dot < text.size()) {
        UnicodeString digits = text.substr(dot + 1, size_t(kDurationFractionDigits));
        bool roundUp = false;
        // Only a fraction that reaches the full digit count has a rounding digit; it is taken off
        // before the rest is read as milliseconds.
        if (digits.size() == size_t(kDurationFractionDigits)) {
            roundUp = digits.back() >= u'5' && digits.back() <= u'9';
            digits.pop_back();
        }
        // Zeros go on the right, since these are decimal places: "5" becomes 500 ms, not 5.
        while (digits.size() < 3)
            digits += u'0';
        fraction = DurationPart(digits, 0, digits.size()) + (roundUp ? 1 : 0);
    }
    // The parts are checked before they are multiplied, so capped values never enter the product.
    // Seconds above 59 are accepted: "1:90" is 150000 ms.
    if (minutes > kMaxDurationMs || seconds > kMaxDurationMs)
        return -1;
    const int64_t total = fraction + (minutes * 60 + seconds) * 1000;
    return total > kMaxDurationMs ? -1 : total;
}

bool IsValidDurationText(const UnicodeString& text, char16_t point)
{
    int32_t points = 0, colons = 0;
    for (char16_t c : text) {
        if (IsPoint(c, point)) {
            ++points;
        } else if (c == u':') {
            if (points > 0)
                return false;  // minutes come before the fraction
            ++colons;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // ParseDuration reads a part with stray characters as 0 and answers -1 only for excess length,
    // so the characters have to be checked here first. An empty text passes as zero.
    return points <= 1 && colons <= 1 && ParseDuration(text, point) >= 0;
}

}  // namespace qxKovSlideControls

// --- Durations, dates and clock times ----------------------------------------------------

TLocalTime GetLocalTimeNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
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
    // The fraction is shaped in a fixed order: cut to maxDigits, filled up to minDigits, then
    // stripped of zeros beyond minDigits. 1500 ms with 3 and 1 go from "500" to "5" and read
    // "1.5".
    if (int64_t(part.size()) > maxDigits)
        part = maxDigits <= 0 ? UnicodeString() : part.substr(0, size_t(maxDigits));
    while (int64_t(part.size()) < minDigits)
        part += u'0';
    while (int64_t(part.size()) > minDigits && !part.empty() && part.back() == u'0')
        part.pop_back();
    const uint64_t seconds = value / 1000, minutes = seconds / 60, hours = minutes / 60;
    UnicodeString text;
    // Without minutes the seconds run on, so 90000 ms read "90"; without hours the minutes do, so
    // 3723000 ms read "62:03".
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
    // Hours appear only when there are any, and unpadded: 3723004 ms give "1:02:03", 63000 ms
    // "01:03".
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
    // The remainder has one to three digits, so the unsigned subtraction can't wrap; 4 becomes
    // "004".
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
    // 5 March 2024 reads "Mar 5, 2024" when spaced, otherwise "Mar5-2024".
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
    // Division and remainder both cut toward zero, so a negative time gives parts of 0 or less
    // that still add up: -1500 splits into 0, -1 and -500.
    milliseconds = ms % 1000;
    const int32_t total = ms / 1000;
    minutes = total / 60;
    seconds = total - 60 * minutes;
}

UnicodeString FormatMinSec(int32_t minutes, int32_t seconds)
{
    return Pad2(minutes) + u":" + Pad2(seconds);
}

UnicodeString FormatFileSizeText(int64_t bytes)
{
    constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    // Units are cut, not rounded: 1535 bytes read "1 KB" and 1048575 bytes "1023 KB".
    if (bytes < kKB)
        return Dec(bytes) + u" B";
    if (bytes < kMB)
        return Dec(bytes / kKB) + u" KB";
    if (bytes < kGB)
        return Dec(bytes / kMB) + u" MB";
    return Dec(bytes / kGB) + u" GB";
}

}  // namespace kov
