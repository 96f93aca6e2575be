// qxFileNameUtils - names and numbers out of texts.
#include "qxFileNameUtils.h"
#include "qxUTF8.h"
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

// Draws usable names and numbers from free text without reporting errors: unsuitable characters
// become blanks or vanish, and a text that is no number gives 0. VersionToNumber builds on
// ParseVersionNumbers, handing it two zeroed slots and packing the result into one value. The
// other functions stand alone, and no state is shared.
UnicodeString CleanFileName(const UnicodeString& text)
{
    UnicodeString r;
    r.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const bool bad = c < 32 || c == 127 || c == u':' || c == u'?' || c == u'"' ||
                         c == u'\\' || c == u'/' || c == u'|' || c == u'*' || c == u'<' ||
                         c == u'>';
        if (!bad)
            r += c;
        else if (i != 0 && i + 1 != n)
            r += u' ';
    }
    // "." and ".." name folders, never a file of ours.
    if (r == u"." || r == u"..")
        r.clear();
    return r;
}

int32_t ParseVersionNumbers(const UnicodeString& text, uint32_t* values, int32_t highIndex)
{
    if (highIndex < 0 || !values)
        return 0;
    const int64_t capacity = int64_t(highIndex) + 1;
    values[0] = 0;
    int64_t count = 0;
    for (char16_t c : text) {
        if (c <= 32) {
            if (count == 0)
                continue;
            break;
        }
        if (c >= u'0' && c <= u'9') {
            if (count == 0)
                count = 1;
            values[count - 1] = values[count - 1] * 10u + uint32_t(c - u'0');
        } else if (c == u'.') {
            // A leading point opens the second slot directly, since the first is already 0: ".5"
            // reads as 0 and 5.
            count = count == 0 ? 2 : count + 1;
            // The slot is checked before it is written. "1.2.3" with highIndex 1 stops at the
            // second point and answers 2.
            if (count > capacity) {
                count = capacity;
                break;
            }
            values[count - 1] = 0;
        } else
            break;
    }
    return int32_t(count);
}

uint32_t VersionToNumber(const UnicodeString& text)
{
    // The parser leaves slots past its count untouched, so the minor value of "7" is 0 only
    // because of this initialisation.
    uint32_t v[2] = {0, 0};
    ParseVersionNumbers(text, v, 1);
    uint32_t minor = v[1];
    while (minor > 99)
        minor /= 10;
    return v[0] * 100u + minor;
}

double StrToFloatOrZero(const UnicodeString& text)
{
    std::string s = UnicodeToUTF8(text);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    const size_t first = i < s.size() && s[i] == '-' ? i + 1 : i;
    // Digits or a point must lead: no "inf", "nan" or hexadecimal.
    if (first >= s.size() || !((s[first] >= '0' && s[first] <= '9') || s[first] == '.'))
        return 0;
    if (first + 1 < s.size() && s[first] == '0' && (s[first + 1] == 'x' || s[first + 1] == 'X'))
        return 0;
    double v = 0;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data() + i, end, v, std::chars_format::general);
    // The whole rest must be consumed, so even a trailing blank gives 0; a value too large for a
    // double, such as "1e999", fails through ec.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return 0;
    return v;
}

}  // namespace kov
