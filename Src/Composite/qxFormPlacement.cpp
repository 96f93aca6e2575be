// qxFormPlacement - the reader of form placement texts.
#include "qxFormPlacement.h"
#include <algorithm>
#include <climits>

namespace kov {

namespace {

// One decimal field, optionally signed; false for anything else or a value outside int32.
bool ReadPlacementField(const UnicodeString& s, int32_t& value)
{
    // The longest int32 text, "-2147483648", has 11 characters. The cap at 12 also bounds the
    // digits added up below, so the int64 total cannot overflow before the range test.
    if (s.empty() || s.size() > 12)
        return false;
    size_t i = 0;
    const bool negative = s[0] == u'-';
    if (negative || s[0] == u'+')
        i = 1;
    // A sign alone has no digits and is refused.
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
        v = v * 10 + (s[i] - u'0');
    }
    if (negative)
        v = -v;
    // The caller's value is written only after this test, so a refused field keeps what it held.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

}  // namespace

TFormPlacement ReadPlacementText(const UnicodeString& text, int32_t defaultWidth,
                                 int32_t defaultHeight, TSize limit)
{
    int32_t fields[5] = {};
    bool present[5] = {};
    size_t start = 0;
    // Reaching start == size still reads one empty field, so "1,2," has a third field that counts
    // as absent. Text after the fifth field is ignored.
    for (int32_t n = 0; n < 5 && start <= text.size(); ++n) {
        size_t end = text.find(u',', start);
        if (end == UnicodeString::npos)
            end = text.size();
        present[n] = ReadPlacementField(text.substr(start, end - start), fields[n]);
        start = end + 1;
    }
    // Even an empty limit gives a side of at least 1, so the fallback below is never zero.
    const int32_t limitW = std::clamp(limit.Width, 1, kMaxFormSide);
    const int32_t limitH = std::clamp(limit.Height, 1, kMaxFormSide);
    auto side = [](bool has, int32_t v, int32_t def, int32_t lim) {
        // With default 800 and limit 1920, a side of 640 stays 640, 0 or a missing field gives
        // 800, and 40000 gives 1920.
        int32_t s = has && v > 0 ? v : def;
        if (s <= 0)
            s = lim;
        return s > kMaxFormSide ? lim : s;
    };
    // Four maximal sides either way keeps every sum of centre, offset and side inside int32.
    constexpr int32_t kMaxOffset = 4 * kMaxFormSide;
    TFormPlacement p;
    p.DX = present[0] ? std::clamp(fields[0], -kMaxOffset, kMaxOffset) : 0;
    p.DY = present[1] ? std::clamp(fields[1], -kMaxOffset, kMaxOffset) : 0;
    p.W = side(present[2], fields[2], defaultWidth, limitW);
    p.H = side(present[3], fields[3], defaultHeight, limitH);
    p.Maximized = present[4] && fields[4] == 1;
    return p;
}

}  // namespace kov
