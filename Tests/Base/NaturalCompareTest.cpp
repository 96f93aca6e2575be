// Natural order of names with numbers.
#include "KovTest.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <vector>

namespace kov {
namespace {

// CompareNatural is held to the sign of its result, not its size, so results are reduced to -1, 0
// or 1 before comparing.
int Sign(int32_t x)
{
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

TEST(CompareNatural, OrdersPairsAsNamesWithNumbersSort)
{
    struct Case {
        UnicodeString A, B;
        int Expected;
        const char* Why;
    };
    // The rows fix the priority of the rules. Digit runs go by value, then by leading zeros, so
    // "02" comes before "2" but "0010" still follows "9". Letters are compared without case first,
    // so "abc" precedes "ABD" because c is below d. Case decides when nothing else differs.
    const Case cases[] = {
        {u"", u"", 0, "two empty texts are equal"},
        {u"", u"a", -1, "empty before any text"},
        {u"", u"0", -1, "empty before a digit"},
        {u"Style 2", u"Style 10", -1, "numbers by value, not by digits"},
        {u"Style 10", u"Style 2", 1, "the same, reversed"},
        {u"Style 02", u"Style 2", -1, "equal value: more leading zeros first"},
        {u"Style 002", u"Style 02", -1, "more leading zeros still first"},
        {u"Style 0010", u"Style 9", 1, "leading zeros do not make a number bigger"},
        {u"a10", u"a10", 0, "equal texts"},
        {u"a12", u"a13", -1, "equal digit lengths compare by unit"},
        {u"a99999999999999999999999", u"a100000000000000000000000", -1,
         "digit runs longer than any integer"},
        {u"Abc", u"abc", -1, "differ only in case: upper case first"},
        {u"abc", u"aBc", 1, "at the first differing letter"},
        {u"abc", u"ABD", -1, "case ignored before code units"},
        {u"ab", u"abc", -1, "a prefix sorts first"},
        {u"x1", u"x", 1, "a longer text after its prefix"},
        {u"a1b", u"a1c", -1, "runs after a number compare too"},
        {u"1", u"a", -1, "digit run against text compares as text"},
        {u"\u00C4pfel 3", u"\u00E4pfel 3", -1, "folding beyond ASCII, then the code unit"},
        {u"file9.txt", u"file10.txt", -1, "a file list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(Sign(CompareNatural(c.A, c.B)), c.Expected);
        // Swapping the arguments must flip the sign, and 0 must stay 0. This checks both
        // directions from one row.
        EXPECT_EQ(Sign(CompareNatural(c.B, c.A)), -c.Expected);
    }
}

TEST(CompareNatural, SortsAListInNaturalOrder)
{
    // Mixes the rules in one list: the empty text, a bare prefix, equal values with different
    // zeros, and one name in lower case.
    std::vector<UnicodeString> names = {u"Style 10", u"style 1", u"Style 2", u"Style 02",
                                        u"Style 1", u"", u"Style"};
    // std::sort needs a strict order, so equal names must answer false. A test with <= would break
    // its precondition.
    std::sort(names.begin(), names.end(), [](const UnicodeString& a, const UnicodeString& b) {
        return CompareNatural(a, b) < 0;
    });
    // The case of the first run decides before any number does.
    const std::vector<UnicodeString> expected = {u"", u"Style", u"Style 1", u"Style 02",
                                                 u"Style 2", u"Style 10", u"style 1"};
    // Among the upper case names the order is 1, 02, 2, 10. "style 1" comes after "Style 10"
    // although 1 is below 10.
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kov
