// qxSpinNumberText - number texts of numeric fields.
#include "qxSpinNumberText.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

// Longest number text worth reading: anything longer is no number a field holds.
constexpr size_t kMaxNumberText = 64;
// The largest magnitude a decimal field shows in plain digits.
constexpr double kMaxPlainDecimal = 999999999999999.0;

}  // namespace

// The sum is built in 64 bits and value is written only once the whole text has passed. A lone
// sign is refused.
bool TryParseIntText(const UnicodeString& text, int32_t& value)
{
    size_t i = 0;
    const size_t n = text.size();
    bool neg = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        neg = text[i++] == u'-';
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // 2147483648 is let through because "-2147483648" needs it; the range test after the sign
        // refuses it when positive. Stopping here also keeps v from overflowing on a long text.
        if (v > 2147483648LL)
            return false;
    }
    if (neg)
        v = -v;
    if (v < -2147483648LL || v > 2147483647LL)
        return false;
    value = int32_t(v);
    return true;
}

// Each character is checked before it is copied for strtod, so blanks, "inf", "nan" and
// hexadecimal forms never reach it. Digits are counted on both sides of the point: "5." and ".5"
// pass, "." does not.
bool TryParseDecimalText(const UnicodeString& text, double& value)
{
    if (text.empty() || text.size() > kMaxNumberText)
        return false;
    std::string s;
    size_t i = 0;
    const size_t n = text.size();
    if (text[i] == u'-' || text[i] == u'+')
        s += char(text[i++]);
    size_t digits = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        s += char(text[i]);
    if (i < n && text[i] == u'.') {
        s += '.';
        for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
            s += char(text[i]);
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        s += 'e';
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            s += char(text[i++]);
        size_t exp = 0;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exp)
            s += char(text[i]);
        // An exponent mark needs digits: "1e" and "1e+" are refused.
        if (exp == 0)
            return false;
    }
    if (i != n)
        return false;
    const double v = std::strtod(s.c_str(), nullptr);
    // A well-formed text can still be too large: "1e999" reads as infinity.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

UnicodeString FormatSpinNumber(double v, int32_t decimals, int32_t maxDecimals,
                               char16_t separator)
{
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -kMaxPlainDecimal, kMaxPlainDecimal);
    decimals = std::clamp(decimals, 0, 16);
    const int32_t places = std::clamp(std::max(decimals, maxDecimals), 0, 16);
    // With no decimals wanted the number is asked for with 16 places and cut at the separator
    // below, so 2.75 gives "2" and is not rounded up.
    UnicodeString s = FloatToStrTrim(v, decimals == 0 ? 16 : places);
    size_t p = s.find_first_of(u".,");
    p = p == UnicodeString::npos ? 0 : p + 1;  // 1-based, 0 for none
    if (decimals < 1) {
        if (p >= 2)
            s.resize(p - 1);
        else if (p == 1)
            s = u"0";
        return s;
    }
    // From here p is the index just after the separator. "3" with two decimals becomes "3." and is
    // padded to "3.00"; ".5" first gets its leading zero.
    if (p == 0) {
        s += separator;
        p = s.size();
    } else if (p == 1) {
        s.insert(0, u"0");
        p = 2;
    }
    while (int32_t(s.size() - p) < decimals)
        s += u'0';
    if (s.size() > p + size_t(places))
        s.resize(p + size_t(places));
    // Only the other mark is looked for; a separator appended above is the wanted one already.
    const char16_t from = separator == u',' ? u'.' : u',';
    const size_t q = s.find(from);
    if (q != UnicodeString::npos)
        s[q] = separator;
    return s;
}

}  // namespace kov
