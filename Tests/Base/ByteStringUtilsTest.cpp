// Code points of UTF-8 bytes, their comparison and hash, and the callback sorts.
#include "KovTest.h"
#include "qxByteStringUtils.h"
#include "qxUTF8.h"
#include "TestBytes.h"
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;

// The position is passed by reference and moved past what was read, even when the bytes are
// damaged, so a loop over a text keeps advancing. It stays put when it already stands at the end.
TEST(ByteStringUtils, DecodeUTF8CharStepsOverOneSequence)
{
    struct Case {
        Bytes Data;
        int32_t Pos;
        uint32_t Code;
        // This can lie beyond the data. In 41 E2 read from 1, the lead byte announces three bytes
        // and the position becomes 4 in an array of two. A loop must therefore stop at a position
        // greater than or equal to the size, not just equal to it.
        int32_t PosAfter;
        const char* Why;
    };
    // Joining works on the decoded halves: ED A0 BD is 0xD83D, ED B8 80 is 0xDE00, and 0x10000 +
    // (0x3D << 10) + 0x200 is 0x1F600. The overlong F0 8D B8 80 also decodes to 0xDE00, so it
    // joins as well. If no low half follows, the position stays at 3 and the next sequence is read
    // on its own.
    const Case cases[] = {
        {{0x41}, 0, 'A', 1, "ASCII"},
        {{0x41}, 1, kInvalidCodePoint, 1, "past the end: pos unchanged"},
        {{0xC3, 0xA9}, 0, 0xE9, 2, "two bytes"},
        {{0xF0, 0x9F, 0x98, 0x80}, 0, 0x1F600, 4, "four bytes"},
        {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, 0, 0x1F600, 6, "surrogates as two sequences join"},
        {{0xED, 0xA0, 0xBD, 0x41}, 0, 0xD83D, 3, "high surrogate then A: alone, pos on the A"},
        {{0xED, 0xA0, 0xBD, 0xED, 0xB8}, 0, 0xD83D, 3, "low half cut off: high alone"},
        {{0xED, 0xA0, 0xBD, 0xED, 0xA0, 0xBD}, 0, 0xD83D, 3, "two highs: the first alone"},
        {{0xED, 0xA0, 0xBD, 0xF0, 0x8D, 0xB8, 0x80}, 0, 0x1F600, 7, "overlong low half joins"},
        {{0x41, 0xE2}, 1, kInvalidCodePoint, 4, "3-byte lead as the last byte: pos past the end"},
        {{0x80, 0x81, 0xBF, 0x41}, 0, kInvalidCodePoint, 3, "stray continuation run skipped"},
        {{0xFE, 0x80, 0x41}, 0, kInvalidCodePoint, 2, "0xFE skips its continuation"},
        {{0xE2, 0x41, 0x80}, 0, kInvalidCodePoint, 1, "broken sequence: pos on the breaking byte"},
        {{0xC0, 0x80}, 0, 0, 2, "overlong accepted"},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0, 0x200000, 5, "five bytes beyond Unicode"},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 0, 0x7FFFFFFF, 6, "six bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        int32_t pos = c.Pos;
        EXPECT_EQ(DecodeUTF8Char(c.Data, pos), c.Code);
        EXPECT_EQ(pos, c.PosAfter);
    }
}

TEST(ByteStringUtils, CompareUTF8ByCodePoints)
{
    // Exact is the expected sign with case respected, Text the one after case folding. The Kelvin
    // sign shows the difference: U+212A is above k as a code point, but folds to k and is then
    // equal.
    struct Case {
        std::string A, B;
        int Exact, Text;
        const char* Why;
    };
    const Case cases[] = {
        {"", "", 0, 0, "two empty ranges"},
        {"abc", "ab", 1, 1, "greater than its own prefix"},
        {"ab", "abc", -1, -1, "less than a longer range that starts with it"},
        {"\xC3\x89", "\xC3\xA9", -1, 0, "E acute against e acute"},
        {"\x80", "A", -1, -1, "a lone 0x80 sorts below A"},
        {"Hello World, long text", "hello world, long text", -1, 0, "ASCII words"},
        {"0123456789abcdefXYZ", "0123456789abcdefXYz", -1, 0, "difference after 16 bytes"},
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80", 0, 0, "4 bytes against surrogates"},
        {"\xEF\xBF\xBF", "\xF0\x90\x80\x80", -1, -1, "U+FFFF before U+10000"},
        {"\xE2\x84\xAA", "k", 1, 0, "Kelvin sign folds to k"},
        {"\xF4\x90\x80\x80", "\x80", 0, 0, "beyond U+10FFFF counts as invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const Bytes a = BytesOf(c.A), b = BytesOf(c.B);
        // The cases state the direction of the order and not its size, so results are reduced to
        // -1, 0 or 1 before comparing.
        const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(CompareUTF8(a, b, 0, int32_t(a.size()), 0, int32_t(b.size()))), c.Exact);
        EXPECT_EQ(sign(CompareUTF8Text(a, b, 0, int32_t(a.size()), 0, int32_t(b.size()))), c.Text);
        // A second operand that starts with a stray 0x80 is invalid UTF-8 with no UTF-16
        // counterpart, so those rows are checked as bytes only. For the others the UTF-16 form
        // must give the same signs.
        const UnicodeString u = UTF8ToUnicode(c.B.find('\x80') == 0 ? "" : c.B);
        if (c.B.find('\x80') != 0 && c.B.find('\xF4') != 0) {
            EXPECT_EQ(sign(CompareUTF8Unicode(a, 0, 100, u, 1, int32_t(u.size()))), c.Exact);
            EXPECT_EQ(sign(CompareUTF8UnicodeText(a, 0, 100, u, 1, int32_t(u.size()))), c.Text);
        }
    }
}

TEST(ByteStringUtils, CompareRangesAreClipped)
{
    const Bytes a = BytesOf("xxABCyy");
    const Bytes b = BytesOf("abc");
    // The four numbers are a start and an exclusive end for each side, so 2 and 5 select "ABC".
    // Ending at 4 leaves "AB", which is less than "abc" as its prefix.
    EXPECT_EQ(CompareUTF8Text(a, b, 2, 5, 0, 3), 0);
    EXPECT_EQ(CompareUTF8Text(a, b, 2, 4, -7, 3), -1) << "ends at the range end";
    EXPECT_EQ(CompareUTF8(b, b, 1, 99, 1, 3), 0) << "end beyond the data";
    const Bytes cut = {'a', 0xC3, 0xA9};
    // The range ends at 2, in the middle of C3 A9. The bytes exist in the array but must not be
    // read, so the sequence counts as invalid and sorts below b.
    EXPECT_LT(CompareUTF8(cut, b, 0, 2, 0, 2), 0) << "a sequence running past the end is -1";
    // The UTF-16 side takes a 1-based start and a count, unlike the byte side with its start and
    // end. A count of 3 selects "abc", a count of 2 only "ab".
    EXPECT_EQ(CompareUTF8Unicode(b, 0, 3, u"zabcz", 2, 3), 0);
    EXPECT_EQ(CompareUTF8Unicode(b, 0, 3, u"zabcz", 2, 2), 1);
    EXPECT_EQ(CompareUTF8UnicodeText(BytesOf("\xF0\x90\x90\x80"), 0, 4, u"\xD801\xDC28", 1, 2), 0)
        << "Deseret capital in 4 bytes against the small letter as a pair";
}

TEST(ByteStringUtils, HashGivesTheCheckValueAndAgreesAcrossForms)
{
    const Bytes abc = BytesOf("abc");
    EXPECT_EQ(HashBytes(0, abc, 0, 3), 397824173u);
    EXPECT_EQ(HashUTF8Text(BytesOf("ABC"), 0, 3), 397824173u);
    EXPECT_EQ(HashUTF8(abc, 0, 3), 397824173u);
    EXPECT_EQ(HashUnicode(u"abc", 1, 3), 397824173u);
    EXPECT_EQ(HashUnicodeTextPart(u"xAbC", 2, 3), 397824173u);
    EXPECT_EQ(HashBytes(5, abc, 3, 9), 5u) << "empty range leaves the seed";
    EXPECT_EQ(HashCodePoint(77, 0x110000), 77u) << "beyond Unicode adds nothing";

    // The hash is defined over the form with two three-byte sequences: hashing the four-byte form
    // by code points gives the same as hashing those six bytes directly.
    const Bytes four = {0xF0, 0x9F, 0x98, 0x80};
    const Bytes cesu = {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80};
    EXPECT_EQ(HashUTF8(four, 0, 4), HashUTF8(cesu, 0, 6));
    EXPECT_EQ(HashUTF8(four, 0, 4), HashBytes(0, cesu, 0, 6));
    // Skipped damage means that texts which differ can share a hash. That is allowed; only equal
    // texts with different hashes would break a lookup.
    const Bytes broken = {'a', 0x80, 'b', 0xC3};
    EXPECT_EQ(HashUTF8(broken, 0, 4), HashUTF8(BytesOf("ab"), 0, 2))
        << "invalid sequences add nothing";

    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        UnicodeString s;
        for (int i = 0; i < 30; ++i) {
            // One draw in four is printable ASCII, one is below 0x800 and two are any 16-bit unit.
            // The last kind brings in lone surrogates, which have to hash alike in both encodings.
            const uint32_t k = rng() % 4;
            s += char16_t(k == 0 ? 0x20 + rng() % 0x5F : k == 1 ? rng() % 0x800 : rng() % 0x10000);
        }
        SCOPED_TRACE(round);
        const std::string utf8 = UnicodeToUTF8(s);
        const Bytes bytes = BytesOf(utf8);
        const int32_t n = int32_t(bytes.size());
        EXPECT_EQ(HashUnicode(s, 1, int32_t(s.size())), HashUTF8(bytes, 0, n));
        EXPECT_EQ(HashUnicode(s, 1, int32_t(s.size())), HashBytes(0, bytes, 0, n));
        EXPECT_EQ(HashUnicodeTextPart(s, 1, int32_t(s.size())), HashUTF8Text(bytes, 0, n));
    }
    EXPECT_EQ(HashUnicodeTextPart(u"\xD801\xDC00\xC4", 1, 3),
              HashUnicodeTextPart(u"\xD801\xDC28\xE4", 1, 3));
    EXPECT_EQ(HashUTF8Text(BytesOf("\xF0\x90\x90\x80"), 0, 4),
              HashUnicodeTextPart(u"\xD801\xDC28", 1, 2));
}

TEST(ByteStringUtils, IntToBufferWritesOnlyWhatFits)
{
    Bytes buf(12, '#');
    // The result is the length written, or minus the length needed if the text does not fit.
    // INT32_MIN needs 11 places, so the buffer of 10 below gets -11 and stays untouched.
    EXPECT_EQ(IntToBuffer(INT32_MIN, buf, 0, 100), 11);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 11), "-2147483648");
    Bytes small(10, '#');
    EXPECT_EQ(IntToBuffer(INT32_MIN, small, 0, 100), -11);
    EXPECT_EQ(small, Bytes(10, '#')) << "nothing written";
    EXPECT_EQ(IntToBuffer(0, buf, -3, 1), 1) << "negative pos counts as 0";
    EXPECT_EQ(buf[0], '0');
    // The last argument is an exclusive end position, not a count: from 8 to 11 there are three
    // places for four digits, and with 12 they fit.
    EXPECT_EQ(IntToBuffer(1234, buf, 8, 11), -4) << "limit below the buffer's end";
    EXPECT_EQ(IntToBuffer(1234, buf, 8, 12), 4);
    EXPECT_EQ(std::string(buf.begin() + 8, buf.end()), "1234");
}

// A list sorted through the callbacks, recording what the sort asked.
struct TSortProbe {
    // The index tells items with equal keys apart, which the checks for lost items and for
    // stability depend on.
    std::vector<std::pair<int, int>> Items;  // key, original index
    std::vector<std::pair<int32_t, int32_t>> Compares;
    int32_t Swaps = 0;

    TSortCallbacks Callbacks()
    {
        return MakeSortCallbacks(FCompare, FSwap);
    }

private:
    // The lambdas capture this, so a probe must not be copied once made: the functions of the copy
    // would still work on the items of the first one. Keys are small and not negative, so their
    // difference cannot overflow.
    std::function<int32_t(int32_t, int32_t)> FCompare = [this](int32_t i, int32_t j) {
        Compares.emplace_back(i, j);
        return Items[size_t(i)].first - Items[size_t(j)].first;
    };
    std::function<void(int32_t, int32_t)> FSwap = [this](int32_t i, int32_t j) {
        ++Swaps;
        std::swap(Items[size_t(i)], Items[size_t(j)]);
    };
};

std::vector<std::pair<int, int>> RandomItems(std::mt19937& rng, int n, int range)
{
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < n; ++i)
        items.emplace_back(int(rng() % uint32_t(range)), i);
    return items;
}

// Looks at the keys alone, since a sort that is not stable may leave equal keys in any order.
bool KeysSorted(const std::vector<std::pair<int, int>>& items)
{
    return std::is_sorted(items.begin(), items.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
}

TEST(ByteStringUtils, SortByCallbacksSortsEveryShape)
{
    std::mt19937 rng(11);
    // The sizes crowd around 16, where the method changes. With 0 items the upper bound is -1,
    // which must count as an empty range. Keys drawn from only 3 values give long runs of
    // duplicates.
    for (int n : {0, 1, 2, 15, 16, 17, 18, 33, 100, 1000}) {
        for (int range : {3, 1000}) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(range);
            TSortProbe p;
            p.Items = RandomItems(rng, n, range);
            auto keys = p.Items;
            SortByCallbacks(p.Callbacks(), 0, n - 1);
            EXPECT_TRUE(KeysSorted(p.Items));
            // Sorting both lists by key and index removes the order of equal keys from the
            // comparison, so it fails only if an item was lost, doubled or altered.
            std::sort(keys.begin(), keys.end());
            auto got = p.Items;
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, keys) << "the same items";
        }
    }
    // a sorted range of any length comes out unchanged
    for (int n : {5, 16, 17, 500}) {
        TSortProbe p;
        for (int i = 0; i < n; ++i)
            p.Items.emplace_back(i, i);
        const auto before = p.Items;
        SortByCallbacks(p.Callbacks(), 0, n - 1);
        EXPECT_EQ(p.Items, before);
    }
    // a range inside a larger list: the rest is not touched
    TSortProbe p;
    // Both bounds are inclusive. The 9 in front and the 0 behind would each move if the sort
    // reached outside 1 to 3.
    p.Items = {{9, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}};
    SortByCallbacks(p.Callbacks(), 1, 3);
    EXPECT_EQ(p.Items, (std::vector<std::pair<int, int>>{{9, 0}, {1, 3}, {2, 2}, {3, 1}, {0, 4}}));
}

TEST(ByteStringUtils, SixteenItemsTakeTheSelectionSortSeventeenTheQuicksort)
{
    std::mt19937 rng(5);
    TSortProbe sel;
    sel.Items = RandomItems(rng, 16, 100);
    SortByCallbacks(sel.Callbacks(), 0, 15);
    // An assertion that stops the test is needed here, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(sel.Compares.empty());
    EXPECT_EQ(sel.Compares.front(), std::make_pair(15, 0)) << "candidate Hi against Lo";

    TSortProbe quick;
    quick.Items = RandomItems(rng, 17, 100);
    SortByCallbacks(quick.Callbacks(), 0, 16);
    ASSERT_FALSE(quick.Compares.empty());
    // The first comparison gives the method away: quicksort starts with the middle, (0 + 16) / 2 =
    // 8, while the selection sort above starts with the last item against the first.
    EXPECT_EQ(quick.Compares.front(), std::make_pair(0, 8)) << "Lo against the middle pivot";
}

TEST(ByteStringUtils, HeapAndQuickSortStagesWorkAlone)
{
    std::mt19937 rng(9);
    for (int n : {1, 2, 3, 10, 257}) {
        SCOPED_TRACE(n);
        TSortProbe heap;
        heap.Items = RandomItems(rng, n, 50);
        HeapSortByCallbacks(heap.Callbacks(), 0, n - 1);
        EXPECT_TRUE(KeysSorted(heap.Items));
        TSortProbe quick;
        quick.Items = RandomItems(rng, n, 50);
        QuickSortByCallbacks(quick.Callbacks(), 0, n - 1, 0);  // depth 0: hands on to the heap
        EXPECT_TRUE(KeysSorted(quick.Items));
    }
}

TEST(ByteStringUtils, ShakerSortIsStableAndCountsSwaps)
{
    std::mt19937 rng(13);
    TSortProbe p;
    p.Items = RandomItems(rng, 200, 10);
    // Counts the pairs that stand in the wrong order. Swapping two neighbours in the wrong order
    // removes exactly one such pair, so keys 3, 1, 2 need two swaps. A higher result would mean
    // that equal or ordered items were swapped.
    int32_t inversions = 0;
    for (size_t i = 0; i < p.Items.size(); ++i)
        for (size_t j = i + 1; j < p.Items.size(); ++j)
            inversions += p.Items[i].first > p.Items[j].first;
    auto expected = p.Items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(ShakerSortByCallbacks(p.Callbacks(), 0, 199), inversions);
    EXPECT_EQ(p.Items, expected) << "equal keys keep their order";
    EXPECT_EQ(ShakerSortByCallbacks(p.Callbacks(), 0, 199), 0) << "sorted data: no swaps";
    EXPECT_EQ(ShakerSortByCallbacks(p.Callbacks(), 5, 5), 0) << "one item";
}

}  // namespace
}  // namespace kov
