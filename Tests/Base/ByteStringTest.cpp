/*
 * Pins down the behaviour of TByteString and TByteStringBuilder: parsing and writing numbers,
 * sharing arrays between copies, clipping ranges, converting to and from UTF-16, comparing,
 * hashing and building. Number parsing and float formatting run through case tables, whose reason
 * text is traced on a failure. The other tests call the methods directly, and in several of them a
 * later check relies on the state an earlier call left behind. Byte positions count from 0, while
 * start positions in Unicode text count from 1.
 */
#include "KovTest.h"
#include "qxByteString.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include "TestBytes.h"
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::B;
using test::S;

// Number parsing

struct IntCase {
    const char* Text;
    int32_t Pos, Count;
    int32_t Want;  // -999 = the default
    const char* Why;
};
// Passed in as the default and expected back when a text is refused. No accepted row has this
// value, so a refusal cannot pass for a parsed number.
constexpr int32_t kDef = -999;
// The accepted texts come first, the refused ones after them. A negative position moves to 0
// without shortening the count: "123" with position -5 and count 2 still reads two bytes and gives
// 12.
constexpr IntCase kInts[] = {
    {"  -12", 0, kWholeRest, -12, "leading blanks, then a sign"},
    {"\b+7", 0, kWholeRest, 7, "control character 8 counts as a blank, plus sign accepted"},
    {"2147483647", 0, kWholeRest, 2147483647, "largest"},
    {"-2147483648", 0, kWholeRest, -2147483647 - 1, "smallest"},
    {"00000000002147483647", 0, kWholeRest, 2147483647, "leading zeros do not overflow"},
    {"x123y", 1, 3, 123, "only the selection is read"},
    {"123", -5, 2, 12, "negative position counts as 0"},
    {"2147483648", 0, kWholeRest, kDef, "one past the largest"},
    {"-2147483649", 0, kWholeRest, kDef, "one below the smallest"},
    {"99999999999999999999999", 0, kWholeRest, kDef, "far too large"},
    {"- 12", 0, kWholeRest, kDef, "blank after the sign"},
    {"12 ", 0, kWholeRest, kDef, "trailing blank"},
    {"\t12", 0, kWholeRest, kDef, "a tab is no blank"},
    {"+-1", 0, kWholeRest, kDef, "two signs"},
    {"-", 0, kWholeRest, kDef, "sign alone"},
    {"", 0, kWholeRest, kDef, "empty"},
    {"12", 2, 5, kDef, "empty selection at the end"},
    {"1a", 0, kWholeRest, kDef, "letter after digits"},
};

TEST(ByteStringNumbers, ToIntDefAcceptsOnlyBlanksSignAndDigits)
{
    for (const IntCase& c : kInts) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(B(c.Text).ToIntDef(kDef, c.Pos, c.Count), c.Want);
    }
    // Without a default of its own, ToInt gives 0 for a refused text, which the caller cannot tell
    // from a real "0".
    EXPECT_EQ(B("x").ToInt(), 0);
}

// The 64-bit parser refuses the smallest int64_t value, although the type can hold it; the 32-bit
// parser above does accept its own smallest value.
TEST(ByteStringNumbers, ToInt64DefCoversTheSymmetricRange)
{
    EXPECT_EQ(B("9223372036854775807").ToInt64Def(-1), 9223372036854775807LL);
    EXPECT_EQ(B(" -9223372036854775807").ToInt64Def(-1), -9223372036854775807LL);
    EXPECT_EQ(B("-9223372036854775808").ToInt64Def(-1), -1) << "outside the symmetric range";
    EXPECT_EQ(B("9223372036854775808").ToInt64Def(-1), -1);
    // This number is 2^64 + 10, so a parser that checked for overflow only by looking at the
    // wrapped result would return 10.
    EXPECT_EQ(B("18446744073709551626").ToInt64Def(-1), -1) << "would wrap in 64 bits";
    EXPECT_EQ(B("12 ").ToInt64(), 0);
}

struct FloatParseCase {
    const char* Text;
    double Want;  // NaN = the default
    const char* Why;
};
const double kNoFloat = std::numeric_limits<double>::quiet_NaN();
// The exponent follows the rules of the integer parser, which explains two rows that look
// inconsistent: "1e 5" passes because blanks may lead an integer, and "1.5e3 " fails because they
// may not trail it.
const FloatParseCase kFloatParses[] = {
    {"1.5e3", 1500, "exponent"},
    {"1.5e-2", 0.015, "negative exponent"},
    {"  +2.25E+1", 22.5, "blanks, plus sign, upper-case E with signed exponent"},
    {"-.5", -0.5, "no digits before the point"},
    {"5.", 5, "no digits after the point"},
    {".", 0, "a lone point is zero"},
    {"0.1", 0.1, "the nearest double"},
    {"123456789012345678901234567890", 1.2345678901234568e29, "more digits than a double"},
    {"1e 5", 1e5, "the exponent is read like an integer: blanks allowed"},
    {"1e400", HUGE_VAL, "overflow is infinite"},
    {"1e-400", 0, "underflow is zero"},
    {"1.5e", kNoFloat, "exponent letter last"},
    {"1.5x", kNoFloat, "other letter"},
    {"1..5", kNoFloat, "second point"},
    {"1.5e3 ", kNoFloat, "trailing blank in the exponent"},
    {"1e99999999999", kNoFloat, "exponent beyond 32 bits"},
    {"-", kNoFloat, "sign alone"},
    {"", kNoFloat, "empty"},
};

TEST(ByteStringNumbers, ToFloatDefReadsDecimalNumbers)
{
    for (const FloatParseCase& c : kFloatParses) {
        SCOPED_TRACE(c.Why);
        const double v = B(c.Text).ToFloatDef(-7.0);
        // NaN is unequal even to itself, so the marker has to be found with isnan. Such a row then
        // expects exactly the default -7.0 passed above.
        if (std::isnan(c.Want))
            EXPECT_EQ(v, -7.0);
        else
            EXPECT_EQ(v, c.Want);
    }
    EXPECT_EQ(B("xx2.5").ToFloat(2, 3), 2.5);
}

TEST(ByteStringNumbers, HexAndBooleans)
{
    // Hexadecimal parsing differs from ToIntDef in two ways: an empty selection is 0 and not the
    // default, and too many digits are no error. Nine digits lose the first, so 123456789 keeps
    // 0x23456789.
    EXPECT_EQ(B("7fFF").HexToIntDef(9), 32767u);
    EXPECT_EQ(B("0x10").HexToIntDef(9), 9u) << "x is no hexadecimal digit";
    EXPECT_EQ(B("").HexToIntDef(9), 0u) << "empty selection gives 0";
    EXPECT_EQ(B(" 1").HexToIntDef(9), 9u) << "no blanks";
    EXPECT_EQ(B("123456789").HexToInt(), 0x23456789u) << "higher digits are pushed out";

    EXPECT_TRUE(B("1").ToBoolDef(false));
    EXPECT_FALSE(B("0").ToBoolDef(true));
    // Asked with both defaults, the word "true" returns whichever was passed, which shows that it
    // is not understood as a value.
    EXPECT_TRUE(B("true").ToBoolDef(true));
    EXPECT_FALSE(B("true").ToBoolDef(false));
    EXPECT_FALSE(B("01").ToBoolDef(false)) << "exactly one byte";
    EXPECT_TRUE(B("x1x").IsOne(1, 1));
    EXPECT_FALSE(B("11").IsOne());
}

// Number texts

struct FloatTextCase {
    double X;
    int32_t Decimals;
    const char* Text;
    const char* Why;
};
// Rounding works on the exact value of the double, and trimming comes after it. So 100 with 8
// decimals is first 100.00000000, then loses its zeros and its point, while the exponent form of
// 1e300 keeps its zeros.
const FloatTextCase kFloatTexts[] = {
    {100.0, 8, "100", "integral value loses its point"},
    {2.5, 8, "2.5", "trailing zeros go"},
    {0.1, 16, "0.1", "correctly rounded, then trimmed"},
    {-2.5, 1, "-2.5", "hyphen-minus"},
    {3, 0, "3", "no decimals"},
    {0.125, 2, "0.12", "exact tie rounds to even"},
    {2.675, 2, "2.67", "the double below the decimal text"},
    {-0.001, 2, "0", "negative value rounding to zero has no sign"},
    {1e300, 2, "1.00000000000000E+300", "too long for fixed point: exponent form"},
    {std::numeric_limits<double>::infinity(), 2, "INF", "infinity"},
};

TEST(ByteStringText, SetFloatTrimsTheFixedText)
{
    for (const FloatTextCase& c : kFloatTexts) {
        SCOPED_TRACE(c.Why);
        TByteString b;
        b.SetFloat(c.X, c.Decimals);
        EXPECT_EQ(S(b), c.Text);
    }
}

TEST(ByteStringText, IntegersArraysAndGuids)
{
    TByteString b;
    b.SetInt(-2147483647 - 1);
    EXPECT_EQ(S(b), "-2147483648");
    b.SetInt(0);
    EXPECT_EQ(S(b), "0");

    const int32_t values[] = {1, -2, 30};
    b.SetIntArray(values, 0, kWholeRest, ',');
    EXPECT_EQ(S(b), "1,-2,30");
    b.SetIntArray(values, 1, 1, ',');
    EXPECT_EQ(S(b), "-2");
    // The text "-2" from the call before must be gone: an empty list empties the string and does
    // not leave it as it was.
    b.SetIntArray({}, 0, kWholeRest, ',');
    EXPECT_TRUE(b.IsEmpty());
    b.SetIntArray(values, 5, 2, ',');
    EXPECT_TRUE(b.IsEmpty()) << "start beyond the values";

    const double floats[] = {0.5, 2, -1.26};
    b.SetFloatArray(floats, 1, 0, kWholeRest, ';');
    EXPECT_EQ(S(b), "0.5;2;-1.3");

    // The last eight bytes print in order with two digits each, so 1 becomes 01; the first two of
    // them form the fourth group.
    const TGUID g{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
    b.SetGUID(g);
    EXPECT_EQ(S(b), "{12345678-9ABC-DEF0-0102-0304050607FF}");
}

// Sharing

TEST(ByteStringSharing, CopiesShareAndNeverChangeEachOther)
{
    TByteString a = B("hello");
    TByteString c = a;
    EXPECT_TRUE(c.SameArray(a));
    // The array is shared with c at this point, so writing into it in place would change c as
    // well.
    a.SetInt(5);
    EXPECT_EQ(S(c), "hello") << "setting a new text builds a new array";

    EXPECT_TRUE(c.Copy(0, kWholeRest).SameArray(c)) << "whole copy shares";
    EXPECT_TRUE(c.Copy(-3, 99).SameArray(c)) << "clipped to the whole";
    // The third argument forces a separate array even though the whole text is selected; the bytes
    // agree while SameArray is false.
    const TByteString forced = c.Copy(0, kWholeRest, true);
    EXPECT_FALSE(forced.SameArray(c));
    EXPECT_TRUE(forced.SameBytes(c));
    const TByteString part = c.Copy(1, 3);
    EXPECT_EQ(S(part), "ell");
    EXPECT_TRUE(c.Copy(5, 1).IsEmpty());
    EXPECT_TRUE(TByteString().SameArray(EmptyByteString)) << "two empty strings are the same";
}

TEST(ByteStringSharing, SliceSharesAndOutlivesItsSource)
{
    TByteString slice;
    {
        // The source dies at the end of this inner scope, so the checks after it read a slice that
        // has to keep its bytes alive by itself.
        TByteString text = B("key=value");
        slice = text.Slice(4, kWholeRest);
        EXPECT_FALSE(slice.SameArray(text));
        EXPECT_TRUE(text.Slice(0, 99).SameArray(text));
        EXPECT_TRUE(text.Slice(9, 1).IsEmpty());
    }
    EXPECT_EQ(S(slice), "value");
    // Positions in a slice count from its own start: 1 and 2 select "al" of "value", where the
    // source text would have given "ey".
    EXPECT_EQ(S(slice.Copy(1, 2)), "al");
    EXPECT_EQ(slice.GetByte(0), 'v');
    EXPECT_EQ(slice.ToInt(), 0);
}

TEST(ByteStringSharing, CopiesOnManyThreadsKeepTheCountRight)
{
    const TByteString shared = B("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            // Both strings are destroyed at the end of each pass, so the four threads together
            // take and release shares of the same array through 80000 passes.
            for (int i = 0; i < 20000; ++i) {
                TByteString copy = shared;
                TByteString part = copy.Slice(1, 3);
            }
        });
    // Joining has to come before the checks, and before shared leaves its scope, because the
    // threads hold a reference to it. Destroying a std::thread that is still joinable would also
    // end the program.
    for (std::thread& t : threads)
        t.join();
    TByteString last = shared;
    last.Clear();
    EXPECT_EQ(S(shared), "shared text");
}

TEST(ByteStringAccess, RangesAreClipped)
{
    const TByteString b = B("abcdef");
    EXPECT_EQ(b.ClampCount(4, 10), 2);
    EXPECT_EQ(b.ClampCount(-1, 3), 3);
    EXPECT_EQ(b.ClampCount(7, 1), 0);
    EXPECT_EQ(b.ClampCount(0, -1), 0);

    // The dots show which places were written. From position 2 four bytes are left in the string,
    // but from place 1 the buffer has room for three, so "cde" is copied and the first dot stays.
    uint8_t buf[4] = {'.', '.', '.', '.'};
    EXPECT_EQ(b.CopyToBuffer(2, 10, buf, 1), 3) << "cut to the room left in the buffer";
    EXPECT_EQ(std::string(buf, buf + 4), ".cde");
    EXPECT_EQ(b.CopyToBuffer(6, 1, buf, 0), 0);
    EXPECT_EQ(b.CopyToBuffer(0, 1, buf, 9), 0);

    TByteString c;
    const uint8_t raw[] = {'x', 'y', 'z'};
    c.SetBytes(raw, 1, 10);
    EXPECT_EQ(S(c), "yz");
    // Reading a single byte is not clipped: the index equal to the length already raises the
    // assertion.
    EXPECT_THROW(b.GetByte(6), EAssertionFailed);
}

TEST(ByteStringAccess, FindAndSkipInSets)
{
    const TCharSet blanks(" \t");
    const TByteString b = B("  \tkey = v");
    // The text has 10 bytes, with "key" at 3 to 5. Skipping gives its start 3 and finding gives
    // its end 6, so end minus start is its length, also when the search runs to the end of the
    // text.
    EXPECT_EQ(b.SkipInSet(0, blanks), 3);
    EXPECT_EQ(b.FindInSet(3, blanks), 6);
    EXPECT_EQ(b.FindInSet(9, blanks), 10) << "none: the length";
    EXPECT_EQ(b.SkipInSet(10, blanks), 10);
}

// Text conversion and comparison

TEST(ByteStringUnicode, ConvertsBothWaysInTheSystemsForm)
{
    // The last character takes two UTF-16 units, 0xD83D and 0xDE00, and SetUnicode writes three
    // bytes for each of them.
    const UnicodeString text = u"a\u00E9\u20AC\U0001F600";
    TByteString b;
    b.SetUnicode(text);
    EXPECT_EQ(S(b), "a\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80")
        << "beyond the BMP: two three-byte sequences";
    EXPECT_EQ(b.ToUnicode(), text);
    EXPECT_EQ(B("\xF0\x9F\x98\x80").ToUnicode(), u"\U0001F600") << "four-byte form read too";
    // Here the selection counts bytes from 0, so 1 and 2 are the two bytes of one character.
    // SetUnicode below counts UTF-16 units from 1.
    EXPECT_EQ(b.ToUnicode(1, 2), u"\u00E9");
    b.SetUnicode(text, 2, 2);
    EXPECT_EQ(b.ToUnicode(), u"\u00E9\u20AC") << "part from a 1-based start";
    b.SetUnicode(text, 9, 1);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(ByteStringUnicode, DamagedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(B("a\x80z").ToUnicode(), u"a\uFFFDz");
    // Two bytes remain of a three-byte sequence, yet they give one replacement character, not one
    // for each byte.
    EXPECT_EQ(B("ab\xE2\x82").ToUnicode(), u"ab\uFFFD") << "cut-off sequence";
    EXPECT_EQ(B("\xC3\xA9\xFF").ToUnicode(), u"\u00E9\uFFFD");
}

TEST(ByteStringCompare, ComparesByCodePoint)
{
    const TByteString abc = B("abc");
    EXPECT_EQ(abc.Compare(B("abc")), 0);
    EXPECT_GT(abc.Compare(B("ab")), 0) << "longer than its prefix";
    EXPECT_LT(abc.Compare(B("abcd")), 0);
    // As plain bytes 0x80 would be above 'A'; the order comes from decoding, where an invalid
    // sequence is lower than any valid code point.
    EXPECT_LT(B("\x80").Compare(B("A")), 0) << "an invalid byte sorts below everything";
    EXPECT_EQ(abc.Compare(B("xabcx"), 1, 3), 0) << "against the other's selection";
    EXPECT_EQ(abc.CompareText(B("ABC")), 0);
    EXPECT_NE(abc.Compare(B("ABC")), 0);
    EXPECT_EQ(B("\xC3\x89").CompareText(B("\xC3\xA9")), 0) << "E acute folds";
    EXPECT_LT(B("\xC3\x89").Compare(B("\xC3\xA9")), 0);
    const uint8_t raw[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(abc.CompareBuffer(raw, 0, 3), 0);
    // With no range given the whole buffer of four bytes takes part, and "abc" is less as its
    // prefix.
    EXPECT_LT(abc.CompareBuffer(raw), 0);

    EXPECT_EQ(abc.CompareUnicode(u"abc"), 0);
    EXPECT_EQ(abc.CompareUnicode(u"xabc", 2), 0);
    EXPECT_EQ(abc.CompareUnicodeText(u"ABC"), 0);
    EXPECT_GT(abc.CompareUnicode(u"ABC"), 0);
    EXPECT_EQ(B("xyabz").CompareUnicodeRange(2, 2, u"_ab_", 2, 2), 0);
    EXPECT_EQ(B("xyabz").CompareUnicodeTextRange(2, 2, u"AB", 1, kWholeRest), 0);
    TByteString pair;
    pair.SetUnicode(u"\U0001F600");
    EXPECT_EQ(pair.CompareUnicode(u"\U0001F600"), 0);
    EXPECT_EQ(B("\xF0\x9F\x98\x80").CompareUnicode(u"\U0001F600"), 0);
}

TEST(ByteStringCompare, SameBytesAndTheSharedArray)
{
    const TByteString a = B("abc");
    const TByteString b = a;
    EXPECT_TRUE(a.SameBytes(b));
    // A shortcut for shared arrays must look at the selection too: here "abc" stands against "bc"
    // in the same array.
    EXPECT_FALSE(a.SameBytes(b, 1, 2)) << "shared array, part selected";
    EXPECT_TRUE(a.SameBytes(B("abc")));
    EXPECT_TRUE(a.SameBytes(B("zabc"), 1, 9));
    EXPECT_FALSE(a.SameBytes(B("abC")));
    EXPECT_TRUE(EmptyByteString.SameBytes(B("abc"), 3, 1));
    const uint8_t raw[] = {'a', 'b', 'c'};
    EXPECT_TRUE(a.SameBuffer(raw));
    EXPECT_FALSE(a.SameBuffer(raw, 1));
}

TEST(ByteStringCompare, HashesAgreeWithTheirComparisons)
{
    // The number is pinned, so a change to the hash shows up here. Texts that compare equal must
    // hash equal, so "ABC" hashed without case has to match the plain hash of "abc".
    EXPECT_EQ(B("ABC").HashIgnoreCase(), 397824173u);
    EXPECT_EQ(B("abc").Hash(), 397824173u);
    EXPECT_EQ(B("xabcx").Hash(1, 3), 397824173u);
    EXPECT_NE(B("ABC").Hash(), 397824173u);
    TByteString pair;
    pair.SetUnicode(u"\U0001F600");
    EXPECT_EQ(pair.Hash(), B("\xF0\x9F\x98\x80").Hash()) << "both forms of one character";
}

// Builder

TEST(ByteStringBuilder, GrowsByDoublingAndHandsItsBufferOver)
{
    // The 17th byte is one more than 16 places can hold, which takes the capacity to 32.
    // AppendByte returns the position the byte went to.
    TByteStringBuilder b;
    EXPECT_EQ(b.GetCount(), 0);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(b.AppendByte(uint8_t('a' + i)), i);
    EXPECT_EQ(b.Capacity(), 32);
    EXPECT_EQ(b.GetCount(), 17);
    // Build gives the buffer away, so the builder is empty afterwards and a second Build yields an
    // empty string, not the same text again.
    const TByteString built = b.Build();
    EXPECT_EQ(S(built), "abcdefghijklmnopq");
    EXPECT_EQ(b.Capacity(), 0) << "no buffer after Build";
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_TRUE(b.Build().IsEmpty());
}

TEST(ByteStringBuilder, InsertsAtPositionsAndAppendsBeyondTheEnd)
{
    TByteStringBuilder b;
    // The returned value is the position really used, which can differ from the one asked for. The
    // text grows from "ace" to "acegh", "acegh!", "abcegh!" and "abcdegh!".
    EXPECT_EQ(b.InsertBytes(5, B("ace")), 0) << "first insert starts the buffer at 0";
    EXPECT_EQ(b.InsertBytes(-1, B("gh")), 3) << "-1 appends";
    EXPECT_EQ(b.InsertBytes(99, B("!")), 5) << "beyond the count appends";
    EXPECT_EQ(b.InsertBytes(1, B("xbx"), 1, 1), 1);
    EXPECT_EQ(b.InsertSpace(3, 1, 'd'), 3);
    EXPECT_EQ(S(b), "abcdegh!");
    const uint8_t raw[] = {'f', 'F'};
    EXPECT_EQ(b.InsertRaw(5, raw, 0, 1), 5);
    EXPECT_EQ(S(b), "abcdefgh!");
    // Delete returns how many bytes went, cut at the end of the text. A position of -1 deletes
    // nothing here, although it means the end for the inserts.
    EXPECT_EQ(b.Delete(8, 5), 1);
    EXPECT_EQ(b.Delete(1, 2), 2);
    EXPECT_EQ(b.Delete(-1, 2), 0);
    EXPECT_EQ(b.Delete(6, 1), 0) << "at the count";
    EXPECT_EQ(b.Delete(0, 0), 0);
    EXPECT_EQ(S(b), "adefgh");
    EXPECT_EQ(S(b.GetBytes(1, 2)), "de");
    EXPECT_EQ(b.ToUnicode(4), u"gh");
    TByteStringBuilder none;
    EXPECT_EQ(none.Delete(0, 1), 0);
    EXPECT_EQ(none.InsertSpace(0, 0, -1), 0);
    EXPECT_EQ(none.Capacity(), 0) << "nothing inserted, no buffer";
}

TEST(ByteStringBuilder, NumberAndTextInserts)
{
    TByteStringBuilder b;
    b.InsertInt(-1, -42);
    b.AppendByte(' ');
    b.InsertInt64(-1, -9223372036854775807LL - 1);
    b.AppendByte(' ');
    // The last argument is the number of digits: 4 keeps the low digits ABCD of 0x1234ABCD, and 3
    // pads 0xA to 00A.
    b.InsertHex(-1, 0x1234ABCD, 4);
    b.AppendByte(' ');
    b.InsertHex(-1, 0xA, 3);
    b.AppendByte(' ');
    b.InsertFloat(-1, 1.50, 3);
    b.AppendByte(' ');
    b.InsertUnicode(-1, u"x\u00E9y", 2, 1);
    // This insert comes last but goes to position 0, so everything written before has to move up.
    b.InsertGUID(0, TGUID{});
    EXPECT_EQ(S(b), "{00000000-0000-0000-0000-000000000000}-42 -9223372036854775808 ABCD 00A 1.5 "
                    "\xC3\xA9");
}

TEST(ByteStringBuilder, ResetZeroesAndKeepsOrReplacesTheBuffer)
{
    TByteStringBuilder b;
    b.Reset(8);
    EXPECT_EQ(b.Capacity(), 8);
    EXPECT_EQ(b.GetCount(), 0);
    b.InsertBytes(-1, B("abc"));
    b.Reset(8);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.Data()[0], 0) << "built bytes zeroed";
    b.InsertBytes(-1, B("abcdefgh"));
    EXPECT_EQ(b.Capacity(), 8);
    EXPECT_EQ(S(b.Build()), "abcdefgh") << "a full buffer is handed over as it is";
    b.Reset(0);
    EXPECT_EQ(b.Capacity(), 0);
}

TEST(ByteStringBuilder, RefusesToGrowPastTheLimit)
{
    TByteStringBuilder b;
    EXPECT_THROW(b.InsertSpace(0, kWholeRest, -1), EByteStringTooLong);
    b.AppendByte('a');
    // The count alone equals the limit; it is the byte already present that takes the sum past it.
    // The check therefore has to include the current count, and must come before any change.
    EXPECT_THROW(b.InsertSpace(0, kMaxByteStringLength, -1), EByteStringTooLong);
    EXPECT_EQ(S(b), "a") << "unchanged after the refusal";
    EXPECT_THROW(b.Reset(kWholeRest), EByteStringTooLong);
}

}  // namespace
}  // namespace kov
