// GeneratorNames - fields of generated image names.
#include "GeneratorNames.h"
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

namespace {

// The field as ASCII; false when it holds anything else (such a field is no number).
bool NameFieldAscii(const UnicodeString& field, std::string& out)
{
    // Turning away an empty field here lets both number readers look at `*b` without a length
    // check.
    if (field.empty() || field.size() > 64)
        return false;
    out.clear();
    for (char16_t c : field) {
        // Refused before the narrowing, since cutting a wider character to `char` could turn it
        // into an ASCII digit.
        if (c > 127)
            return false;
        out.push_back(char(c));
    }
    return true;
}

}  // namespace

// Text ending in ":" gives a last empty field, and so does a start equal to the length; a start
// beyond it gives no fields. With start 0 and restField 1, "a:b:c" becomes "a" and "b:c".
std::vector<UnicodeString> SplitNameFields(const UnicodeString& text, size_t start,
                                           int32_t restField)
{
    std::vector<UnicodeString> fields;
    if (start > text.size())
        return fields;
    size_t pos = start;
    for (;;) {
        if (restField > 0 && int32_t(fields.size()) == restField) {
            fields.push_back(text.substr(pos));
            break;
        }
        const size_t colon = text.find(u':', pos);
        if (colon == UnicodeString::npos) {
            fields.push_back(text.substr(pos));
            break;
        }
        fields.push_back(text.substr(pos, colon - pos));
        pos = colon + 1;
    }
    return fields;
}

bool TryParseNameInt(const UnicodeString& field, int32_t& value)
{
    std::string s;
    if (!NameFieldAscii(field, s))
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    // `from_chars` takes a minus sign but no plus sign, so the plus is stepped over first.
    if (*b == '+')
        ++b;
    int32_t v = 0;
    const auto r = std::from_chars(b, e, v);
    // Digits followed by anything else, as in "12px", stop short of `e` and fail; value is written
    // only on success.
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    value = v;
    return true;
}

bool TryParseNameFloat(const UnicodeString& field, double& value)
{
    std::string s;
    if (!NameFieldAscii(field, s))
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    // `from_chars` also reads "inf" and "nan", which the finite check turns away.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

UnicodeString SkipLeadingSpaces(const UnicodeString& field)
{
    size_t i = 0;
    while (i < field.size() && field[i] == u' ')
        ++i;
    return field.substr(i);
}

}  // namespace kov
