// TextBidi - bidi levels of a line through FriBidi.
#include "TextBidi.h"
#include <fribidi.h>
#include <algorithm>

namespace kov::textbidi {

// Turns a line of UTF-16 into one bidi level and one class per unit. The text is decoded to code
// points, optionally behind a direction mark, FriBidi resolves them as a left-to-right paragraph,
// and unitOf carries the results back to units. A length of zero or less gives empty arrays.
void ResolveLevels(const char16_t* text, int32_t length, int32_t direction,
                   std::vector<uint8_t>& levels, std::vector<uint8_t>& classes)
{
    levels.assign(size_t(std::max(length, 0)), 0);
    classes.assign(size_t(std::max(length, 0)), bcOther);
    if (length <= 0)
        return;
    // Indexed by direction, so slot 0 is a filler; a direction outside 1 to 4 adds no mark.
    static constexpr FriBidiChar kMarks[] = {0, 0x202A, 0x202B, 0x202D, 0x202E};
    const bool marked = direction >= 1 && direction <= 4;
    std::vector<FriBidiChar> cps;
    std::vector<int32_t> unitOf;  // first unit of each code point
    cps.reserve(size_t(length) + 1);
    unitOf.reserve(size_t(length) + 1);
    if (marked) {
        // The mark takes part in the resolution but has no unit, so -1 makes the copy loop skip
        // it.
        cps.push_back(kMarks[direction]);
        unitOf.push_back(-1);
    }
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        const int32_t first = i;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 10000 + F400 + 200 = 1F600, in hex.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        cps.push_back(c);
        unitOf.push_back(first);
    }
    const FriBidiStrIndex n = FriBidiStrIndex(cps.size());
    std::vector<FriBidiCharType> types(cps.size());
    std::vector<FriBidiBracketType> brackets(cps.size());
    std::vector<FriBidiLevel> lv(cps.size());
    fribidi_get_bidi_types(cps.data(), n, types.data());
    // Needs the types filled by the call before.
    fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_LTR;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, lv.data()))
        std::fill(lv.begin(), lv.end(), FriBidiLevel(0));
    for (size_t k = 0; k < cps.size(); ++k) {
        if (unitOf[k] < 0)
            continue;
        const int32_t u0 = unitOf[k];
        // The next code point's first unit ends this one, so both halves of a pair are covered.
        const int32_t u1 = k + 1 < cps.size() ? unitOf[k + 1] : length;
        uint8_t cls = bcOther;
        const FriBidiCharType t = types[k];
        if (t == FRIBIDI_TYPE_R || t == FRIBIDI_TYPE_AL)
            cls = bcRTL;
        else if (t == FRIBIDI_TYPE_L)
            cls = bcLTR;
        else if (t == FRIBIDI_TYPE_EN)
            cls = bcEuropeanDigit;
        else if (t == FRIBIDI_TYPE_AN)
            cls = bcArabicDigit;
        for (int32_t u = u0; u < u1; ++u) {
            levels[size_t(u)] = uint8_t(lv[k] < 0 ? 0 : lv[k]);
            classes[size_t(u)] = cls;
        }
    }
}

}  // namespace kov::textbidi
