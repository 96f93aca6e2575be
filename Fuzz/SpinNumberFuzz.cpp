// Number texts of numeric fields: the bytes, taken as UTF-16 units, are read as an integer and
// as a decimal, and a decimal that reads is formatted with the decimals and separator the
// first byte picks. A formatted text must read back (with "." for the separator) and hold no
// exponent.
#include "FuzzCommon.h"
#include "qxSpinNumberText.h"
#include <algorithm>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    const int32_t decimals = data[0] & 7;
    const int32_t maxDecimals = (data[0] >> 3) & 7;
    const char16_t sep = (data[0] & 0x80) ? u',' : u'.';
    UnicodeString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    int32_t n = 0;
    TryParseIntText(text, n);
    double v = 0;
    if (!TryParseDecimalText(text, v))
        return 0;
    UnicodeString s = FormatSpinNumber(v, decimals, maxDecimals, sep);
    if (s.find_first_of(u"eE") != UnicodeString::npos)
        fuzz::FuzzFail("a formatted number in exponent form");
    std::replace(s.begin(), s.end(), sep, u'.');
    double back = 0;
    if (!s.empty() && s.back() == u'.')
        s.pop_back();
    if (!TryParseDecimalText(s, back))
        fuzz::FuzzFail("a formatted number that does not read back");
    return 0;
}
