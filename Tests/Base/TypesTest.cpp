/*
 * Pins down the results of small base functions: number and GUID text, token splitting, ranges,
 * scaled division, unaligned memory access, random numbers and Windows version kinds. The tests do
 * not build on one another. The random test depends on a shared seed and sets it itself before it
 * checks values.
 */
#include "KovTest.h"
#include "qySysInfo.h"
#include "qyTypes.h"

namespace kov {
namespace {

TEST(NumberText, IntegersPadAndHex)
{
    EXPECT_EQ(IntToStr(-42), u"-42");
    // Written as a subtraction because the positive number does not fit a signed 64-bit literal.
    EXPECT_EQ(Int64ToStr(-9223372036854775807LL - 1), u"-9223372036854775808");
    EXPECT_EQ(IntToStrPad(7, 3, u'0'), u"007");
    // The width is a minimum: longer numbers are not cut, and the same holds for the hex digits
    // below.
    EXPECT_EQ(IntToStrPad(12345, 3, u' '), u"12345");
    EXPECT_EQ(IntToHex(0x1A4, 4), u"01A4");
    EXPECT_EQ(IntToHex(0x12345, 4), u"12345");
    EXPECT_EQ(IntToHex(0, 0), u"0");
    EXPECT_EQ(IntToHex(0xFFFFFFFFFFFFFFFFull, 1), u"FFFFFFFFFFFFFFFF");
}

struct FloatCase {
    double X;
    int Decimals;
    const char16_t* Text;
    const char* Why;
};
constexpr FloatCase kFloats[] = {
    {2.5, 3, u"2.5", "trailing zeros go"},
    {3.0, 2, u"3", "the point goes when nothing follows"},
    {100, 0, u"100", "no decimals: nothing trimmed"},
    {0.125, 2, u"0.13", "decimal half rounds away from zero"},
    {-0.125, 2, u"-0.13", "negative half rounds away from zero"},
    {2.5, 0, u"3", "half at units"},
    {-0.001, 2, u"0", "negative zero shows no sign"},
    {9.999, 2, u"10", "carry through every digit"},
    {1e15, 2, u"1.00000000000000E+15", "exponent form is left as it is"},
    {0.1 + 0.2, 15, u"0.3", "15 significant digits"},
};

TEST(NumberText, FloatToStrTrimRoundsTheDecimalText)
{
    for (const FloatCase& c : kFloats) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FloatToStrTrim(c.X, c.Decimals), c.Text);
    }
}

TEST(Guid, TextAndComparison)
{
    TGUID nil;
    EXPECT_EQ(GUIDToString(nil), u"{00000000-0000-0000-0000-000000000000}");
    TGUID g{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
    // The first two of the eight single bytes form the fourth group, the other six the last.
    EXPECT_EQ(GUIDToString(g), u"{12345678-9ABC-DEF0-0102-0304050607FF}");
    TGUID a, b;
    CreateGUID(a);
    CreateGUID(b);
    EXPECT_FALSE(SameGUID(a, b));
    EXPECT_TRUE(SameGUID(a, a));
    EXPECT_EQ(a.Data3 >> 12, 4);  // version 4
}

TEST(NextToken, YieldsEmptyTokensBetweenDelimiters)
{
    UnicodeString t;
    // Carries the place between calls and has to be reset for a new text.
    int pos = 0;
    std::vector<UnicodeString> tokens;
    while (NextToken(u"a,,b", pos, t, u','))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<UnicodeString>{u"a", u"", u"b"}));
    pos = 0;
    tokens.clear();
    while (NextToken(u"a,", pos, t, u','))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<UnicodeString>{u"a", u""}));
    // A position past the end means finished.
    pos = 1;
    EXPECT_FALSE(NextToken(u"", pos, t, u','));
}

TEST(Ranges, IntersectIncludeAndEquality)
{
    TRange a = MakeRange(0, 10);
    // 0 to 9 and 5 to 14 share 5 to 9.
    RangeIntersect(a, MakeRange(5, 10));
    EXPECT_EQ(a.Start, 5);
    EXPECT_EQ(a.Length, 5);
    TRange b = MakeRange(0, 5);
    RangeIntersect(b, MakeRange(10, 5));
    EXPECT_TRUE(RangeIsEmpty(b));
    // Empty ranges are equal wherever they start.
    EXPECT_TRUE(RangeEqual(b, MakeRange(3, 0)));
    TRange r = MakeRange(0, 0);
    // An empty range has no place to keep: it becomes just 7, not 0 to 7. Adding 3 then stretches
    // it to 3 to 7, five long.
    RangeInclude(r, 7);
    EXPECT_TRUE(RangeEqual(r, MakeRange(7, 1)));
    RangeInclude(r, 3);
    EXPECT_TRUE(RangeEqual(r, MakeRange(3, 5)));
    // Both bounds belong to the range.
    RangeFromBounds(r, 2, 4);
    EXPECT_EQ(RangeLast(r), 4);
}

TEST(SmallFunctions, ClampMulDivAndUnalignedAccess)
{
    EXPECT_EQ(ClampInt32(5, 0, 3), 3);
    EXPECT_EQ(ClampInt32(-5, 0, 3), 0);
    // The product is 2 to the power of 80, so it needs more than 64 bits before the division.
    EXPECT_EQ(MulDiv64(INT64_C(1) << 40, INT64_C(1) << 40, INT64_C(1) << 50), INT64_C(1) << 30);
    // -3.5 is cut towards zero.
    EXPECT_EQ(MulDiv64(-7, 1, 2), -3);
    EXPECT_EQ(CeilToInt(1.1f), 2);
    EXPECT_EQ(CeilToInt(-1.5f), -1);
    uint8_t buf[9] = {0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    // Offset 1 is not aligned for 32 bits; the low byte comes first, while the BE read takes the
    // same bytes from the high end.
    EXPECT_EQ(ReadInt32(buf, 1), 0x12345678);
    EXPECT_EQ(ReadUInt32BE(buf, 1), 0x78563412u);
    WriteSingle(1.5f, buf, 3);
    EXPECT_EQ(ReadSingle(buf, 3), 1.5f);
    // The top bit is set, so the code is negative as int32_t, which means failure; 1 is not zero
    // but still a success.
    EXPECT_TRUE(Failed(int32_t(0x80004002)));
    EXPECT_TRUE(Succeeded(1));
}

TEST(Random, IsDeterministicForASeedAndInRange)
{
    SetRandSeed(1234);
    std::vector<int> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(Random(10));
    SetRandSeed(1234);
    for (int i = 0; i < 100; ++i) {
        const int v = Random(10);
        EXPECT_EQ(v, first[size_t(i)]);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 10);
    }
    EXPECT_EQ(Random(0), 0);
    SetRandSeed(0);
    EXPECT_EQ(Random(100), 0);  // seed 1 after one step: (100 * 1) >> 32
    const double f = RandomFloat();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
}

TEST(SysInfo, VersionKinds)
{
    // For 4.10 the service text decides: "A" gives 4, an empty one 3.
    struct {
        int Major, Minor;
        const char* Csd;
        int Kind;
    } cases[] = {{2, 0, "", 0},  {3, 51, "", 6}, {4, 0, "", 1},  {4, 10, "A", 4},
                 {4, 10, "", 3}, {4, 90, "", 5}, {5, 1, "", 8},  {6, 1, "", 11},
                 {6, 3, "", 13}, {10, 0, "", 13}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeWindowsVersionKind(c.Major, c.Minor, c.Csd), c.Kind)
            << c.Major << "." << c.Minor;
    EXPECT_EQ(GetWindowsVersionKind(), 13);
}

}  // namespace
}  // namespace kov
