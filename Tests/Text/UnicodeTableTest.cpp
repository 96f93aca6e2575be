// The character table: case mappings, groups, decompositions, combining classes and title-case
// forms of known characters, and agreement with the base library's case conversion everywhere.
#include "KovTest.h"
#include "qxUnicodeTable.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <vector>

namespace kov {
namespace {

// The tests check a character table that is indexed directly by 16-bit code unit. The first looks
// up chosen characters whose case, group, decomposition and title forms are known; the second
// walks all 65536 entries and compares the case fields with the base library's conversion. Two
// helpers make the entries' lists comparable with plain vectors and pairs.
template <class T>
std::vector<char16_t> Units(const T& list)
{
    return {list.begin(), list.end()};
}

// Compositions are stored with the mark, not with the base letter: the entry of U+0300 holds the
// pair of u'A' and U+00C0.
bool HasComposition(char16_t mark, char16_t base, char16_t composite)
{
    const auto& c = UnicodeTable[mark].Compositions;
    return std::find(c.begin(), c.end(), std::make_pair(base, composite)) != c.end();
}

TEST(UnicodeTable, KnownCharactersHaveTheirFields)
{
    const TUnicodeEntry& A = UnicodeTable[u'A'];
    EXPECT_EQ(A.Lower, u'a');
    EXPECT_TRUE(A.IsUpper);
    EXPECT_EQ(A.Group, ugLetter);
    EXPECT_TRUE(A.SymmetricCase);
    EXPECT_EQ(UnicodeTable[u'a'].Upper, u'A');
    EXPECT_FALSE(UnicodeTable[u'a'].IsUpper);
    EXPECT_EQ(UnicodeTable[u'1'].Group, ugNumber);
    // A character without case maps to itself and not to 0, so callers can use both fields without
    // a check.
    EXPECT_EQ(UnicodeTable[u'1'].Upper, u'1');
    EXPECT_EQ(UnicodeTable[u'1'].Lower, u'1');

    EXPECT_EQ(Units(UnicodeTable[0x00C0].Decomposition), (std::vector<char16_t>{u'A', 0x0300}));
    EXPECT_EQ(Units(UnicodeTable[0x00E0].Decomposition), (std::vector<char16_t>{u'a', 0x0300}));
    const TUnicodeEntry& grave = UnicodeTable[0x0300];
    EXPECT_TRUE(grave.ComposingMark);
    EXPECT_EQ(grave.Group, ugMark);
    EXPECT_EQ(grave.CombiningClass, 230);
    EXPECT_TRUE(HasComposition(0x0300, u'A', 0x00C0));
    EXPECT_TRUE(HasComposition(0x0300, u'a', 0x00E0));
    EXPECT_EQ(UnicodeTable[u'A'].CombiningClass, 0);

    EXPECT_EQ(UnicodeTable[u' '].Group, ugSeparator);
    EXPECT_EQ(UnicodeTable[0x3000].Group, ugSeparator);
    EXPECT_EQ(UnicodeTable[0].Group, ugOther);
    EXPECT_TRUE(UnicodeTable[0].Assigned);
    EXPECT_EQ(UnicodeTable[0xD800].Group, ugOther) << "a surrogate";
    const TUnicodeEntry& none = UnicodeTable[0x0378];
    EXPECT_EQ(none.Group, ugUnassigned);
    EXPECT_FALSE(none.Assigned);
    // Even an unassigned entry maps to itself.
    EXPECT_EQ(none.Upper, 0x0378);
    EXPECT_EQ(none.Lower, 0x0378);
    EXPECT_TRUE(UnicodeTable[0x08A0].Assigned) << "an Arabic letter of 6.1";
    EXPECT_FALSE(UnicodeTable[0x08A1].Assigned) << "one of 7.0, later than the table";

    // The title-case digraph Dz with caron between DZ and dz.
    const TUnicodeEntry& dz = UnicodeTable[0x01C5];
    EXPECT_TRUE(dz.IsTitle);
    EXPECT_FALSE(dz.IsUpper);
    EXPECT_EQ(dz.Upper, 0x01C4);
    EXPECT_EQ(dz.Lower, 0x01C6);
    // The title form is listed with both the capital and the small digraph, so it can be found
    // from either. A letter such as u'A' has an empty list.
    EXPECT_EQ(Units(UnicodeTable[0x01C4].TitleForms), (std::vector<char16_t>{0x01C5}));
    EXPECT_EQ(Units(UnicodeTable[0x01C6].TitleForms), (std::vector<char16_t>{0x01C5}));
    EXPECT_TRUE(UnicodeTable[u'A'].TitleForms.empty());
}

TEST(UnicodeTable, CaseFieldsAgreeWithTheBaseLibrary)
{
    int32_t marks = 0;
    // The counter is wider than a code unit, since a 16-bit one would wrap to 0 after 65535 and
    // the loop would never end.
    for (uint32_t c = 0; c < 65536; ++c) {
        const TUnicodeEntry& e = UnicodeTable[c];
        const UnicodeString s(1, char16_t(c));
        const char16_t up = UpperCase(s)[0], low = LowerCase(s)[0];
        if (e.ComposingMark && (up != c || low != c)) {
            // A composing mark keeps its case (the Greek iota subscript only).
            EXPECT_EQ(e.Upper, c);
            ++marks;
            continue;
        }
        // A fatal assertion stops at the first mismatch, so a broken table does not print
        // thousands of failures.
        ASSERT_EQ(e.Upper, up) << std::hex << c;
        ASSERT_EQ(e.Lower, low) << std::hex << c;
    }
    // The exact count keeps the exception narrow: a second mark whose case the library changes
    // fails here, even if its own entry passed above.
    EXPECT_EQ(marks, 1);
}

}  // namespace
}  // namespace kov
