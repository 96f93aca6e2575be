// qxTextTransformOptionsFrame - time texts of the text animation dialog.
#include "qxTextTransformOptionsFrame.h"
#include "qxTextTransformAnimationProps.h"
#include "KovLangTexts.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov::qxTextTransformOptionsFrame {
namespace {

// Converts between milliseconds and the texts the dialog shows or accepts, and turns a typed time
// into an effect duration. The formatters clamp negative times and carry whole minutes in front,
// without hours. Parsing takes the text apart into minutes, seconds and fraction and adds up the
// parts that are numbers. The seconds unit is kept after its first use, so a later change of
// language does not alter it.
UnicodeString GSecondsUnit;
bool GSecondsUnitRead = false;

// Leading decimal digits as a number capped at cap; false when text has none or holds anything
// else.
bool ReadDigits(const UnicodeString& text, int64_t cap, int64_t& value)
{
    // The cap applies after each digit, so a long input cannot overflow. On false the value may
    // hold the digits read so far, so callers use it only on true.
    value = 0;
    if (text.empty())
        return false;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = std::min(cap, value * 10 + (c - u'0'));
    }
    return true;
}

bool IsTimeDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

UnicodeString Trimmed(const UnicodeString& s)
{
    // Control characters count as blanks too, since everything up to the space is cut.
    size_t a = 0, b = s.size();
    while (a < b && s[a] <= u' ')
        ++a;
    while (b > a && s[b - 1] <= u' ')
        --b;
    return s.substr(a, b - a);
}

}  // namespace

UnicodeString FormatTimeLabel(int64_t ms)
{
    ms = std::max<int64_t>(ms, 0);
    const int64_t s = ms / 1000;
    UnicodeString text = IntToStrPad(int32_t(s % 60), 2, u'0') + u"." +
                         IntToStrPad(int32_t(ms % 1000), 3, u'0');
    if (s / 60 > 0)
        text = IntToStr(int32_t(std::min<int64_t>(s / 60, INT32_MAX))) + u":" + text;
    return text;
}

UnicodeString FormatEffectTime(int64_t ms, bool withUnit)
{
    ms = std::max<int64_t>(ms, 0);
    const int64_t s = ms / 1000;
    // Padding comes before the zeros are dropped, so 50 ms becomes "050" and then "05", giving
    // "0.05" and not "0.5".
    UnicodeString fraction = IntToStrPad(int32_t(ms % 1000), 3, u'0');
    while (fraction.size() > 1 && fraction.back() == u'0')
        fraction.pop_back();
    UnicodeString text = IntToStr(int32_t(s % 60)) + u"." + fraction;
    if (s / 60 > 0)
        text = IntToStr(int32_t(std::min<int64_t>(s / 60, INT32_MAX))) + u":" + text;
    if (withUnit)
        text += u" " + SecondsUnit();
    return text;
}

UnicodeString SecondsUnit()
{
    if (!GSecondsUnitRead) {
        GSecondsUnit = GetLangText(u"Common", u"Seconds1", u"s");
        GSecondsUnitRead = true;
    }
    return GSecondsUnit;
}

bool TryParseTimeText(const UnicodeString& text, int64_t& ms)
{
    ms = 0;
    UnicodeString t = text;
    // A trailing unit ("s", " sec") goes.
    while (!t.empty() && !IsTimeDigit(t.back()) && t.back() != u'.')
        t.pop_back();
    t = Trimmed(t);
    // A comma separates the fraction only when the text has no point.
    size_t mark = t.find(u'.');
    if (mark == UnicodeString::npos)
        mark = t.find(u',');
    UnicodeString whole = mark == UnicodeString::npos ? t : t.substr(0, mark);
    bool any = false;
    if (mark != UnicodeString::npos) {
        // The fraction is cut to milliseconds, not rounded: "2345" counts as 234, and "5" is
        // filled up to 500. An empty one stays empty and adds nothing, so "5." is 5000 ms.
        UnicodeString f = Trimmed(t.substr(mark + 1));
        if (f.size() > 3)
            f.resize(3);
        while (!f.empty() && f.size() < 3)
            f += u'0';
        int64_t v = 0;
        if (ReadDigits(f, 999, v)) {
            ms += v;
            any = true;
        }
    }
    const size_t colon = whole.find(u':');
    int64_t v = 0;
    if (colon != UnicodeString::npos) {
        if (ReadDigits(Trimmed(whole.substr(0, colon)), kMaxTypedTimeMs / 60000, v)) {
            ms += v * 60000;
            any = true;
        }
        whole = whole.substr(colon + 1);
    }
    if (ReadDigits(Trimmed(whole), kMaxTypedTimeMs / 1000, v)) {
        ms += v * 1000;
        any = true;
    }
    // Minutes and seconds are capped one by one, so their sum can still exceed the limit.
    ms = std::min(ms, kMaxTypedTimeMs);
    if (!any)
        ms = 0;
    return any;
}

int64_t ParseTimeText(const UnicodeString& text)
{
    int64_t ms = 0;
    TryParseTimeText(text, ms);
    return ms;
}

bool SetEffectTimeFromText(TTextOptionsList* list, int32_t index, const UnicodeString& text,
                           int64_t effectiveMs)
{
    // The duration is a percentage: 1250 ms of 5000 gives 25. A time longer than effectiveMs gives
    // more than 100 and is passed on like that.
    int64_t ms = 0;
    if (!list || effectiveMs <= 0 || !TryParseTimeText(text, ms))
        return false;
    return list->SetDuration(index, double(ms) * 100.0 / double(effectiveMs), 3, true);
}

}  // namespace kov::qxTextTransformOptionsFrame
