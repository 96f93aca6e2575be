/*
 * Short byte texts go through the helpers that split fields, walk lines, parse key and value pairs
 * and replace a field, and the results are compared as plain strings. A comma list records its
 * separators in one of two forms, and its getters must read the same from both. The line walk
 * hands a position and length from FindLineEnd on to NextLine, while the pair parser fills a
 * string list by slot number. Failures are checked as well: false, a negative position or an
 * assertion.
 */
#include "KovTest.h"
#include "qxByteStringLists.h"
#include "TestBytes.h"
#include <string>
#include <string_view>
#include <vector>

namespace kov {
namespace {

using test::B;
using test::S;

// A negative Count marks the packed form, so the number of fields has to come from GetCount and
// not from this field.
bool IsPacked(const TCommaList& c)
{
    return c.Count < 0;
}

// Every field as text, and the separator positions, through the public getters.
std::vector<std::string> Fields(const TCommaList& c)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < c.GetCount(); ++i)
        out.push_back(S(c.GetBytes(i)));
    return out;
}

TEST(CommaList, PacksUpToFiveNearSeparatorsInTheCount)
{
    TCommaList c;
    c.Split(B("1,2,3"), ',');
    EXPECT_TRUE(IsPacked(c));
    EXPECT_TRUE(c.Positions.empty()) << "nothing allocated";
    EXPECT_EQ(c.GetCount(), 3);
    // Separators stand at positions 1 and 3. The third field ends with the text and has no
    // separator, which gives -1.
    EXPECT_EQ(c.GetSeparatorPos(1), 3);
    EXPECT_EQ(c.GetSeparatorPos(2), -1);
    EXPECT_EQ(c.GetIntDef(2, -1), 3);
    EXPECT_EQ(Fields(c), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(CommaList, SwitchesToCountedFormAndReadsTheSame)
{
    struct Case {
        std::string Text;
        const char* Why;
    };
    // The 63 letters fill positions 0 to 62, which puts the first comma at 63, the nearest
    // position that no longer packs.
    const std::string far = std::string(63, 'x') + ",y,z";
    const Case cases[] = {
        {"a,b,c,d,e,f,g", "six separators"},
        {far, "a separator at position 63"},
        {"a,b," + std::string(70, 'x') + ",c", "packed first, then one too far"},
        {std::string(40, ','), "many: the array doubles"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        TCommaList c;
        c.Split(B(k.Text), ',');
        EXPECT_FALSE(IsPacked(c));
        // The reference split, by hand.
        std::vector<std::string> want;
        size_t start = 0;
        // Runs one step past the last character, so the field after the last separator is taken
        // too: 40 commas give 41 empty fields. The end test comes first and keeps the index in
        // range.
        for (size_t i = 0; i <= k.Text.size(); ++i)
            if (i == k.Text.size() || k.Text[i] == ',') {
                want.push_back(k.Text.substr(start, i - start));
                start = i + 1;
            }
        EXPECT_EQ(Fields(c), want);
        EXPECT_EQ(c.GetSeparatorPos(c.GetCount() - 1), -1);
    }
}

TEST(CommaList, EmptyAndMissingFields)
{
    TCommaList c;
    c.Split(EmptyByteString, ',');
    EXPECT_EQ(c.GetCount(), 0);
    // Starting values that no result below has, so a getter that fails without writing its outputs
    // is noticed.
    int32_t pos = 9, len = 9;
    EXPECT_FALSE(c.GetRange(0, pos, len));
    EXPECT_EQ(pos, 0);

    c.Split(B("abc"), ',');
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_TRUE(c.GetBytes(0).SameArray(c.Text)) << "the whole text is shared";

    c.Split(B(","), ',');
    EXPECT_EQ(c.GetCount(), 2);
    // False stands for an empty field as well as a missing one; the position tells where the field
    // would be.
    EXPECT_FALSE(c.GetRange(0, pos, len));
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(c.GetRange(1, pos, len));
    EXPECT_EQ(pos, 1);
    EXPECT_FALSE(c.GetRange(2, pos, len));
    EXPECT_EQ(pos, 1) << "beyond the fields: the text's length";
    EXPECT_FALSE(c.GetRange(-1, pos, len));
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 0);
}

TEST(CommaList, TypedGettersFallBackToTheirDefaults)
{
    TCommaList c;
    // Five fields, 0 to 4: a number, a letter, a fraction, an empty one and a letter outside
    // ASCII.
    c.SplitUnicode(u"1,x,2.5,,\u00E9", ',');
    EXPECT_EQ(c.GetIntDef(0, -1), 1);
    EXPECT_EQ(c.GetIntDef(1, -1), -1) << "not a number";
    EXPECT_EQ(c.GetIntDef(7, -1), -1) << "missing";
    EXPECT_EQ(c.GetFloatDef(2, 0), 2.5);
    EXPECT_EQ(c.GetFloatDef(3, 9), 9) << "empty field";
    EXPECT_TRUE(c.GetBoolDef(0, false));
    EXPECT_TRUE(c.GetBoolDef(1, true));
    EXPECT_EQ(c.GetUnicode(4), u"\u00E9");
    EXPECT_EQ(c.GetUnicode(3), u"");
    EXPECT_EQ(c.GetUnicodeDef(3, u"d"), u"d");
    EXPECT_TRUE(c.GetBytes(9).IsEmpty());
    c.Clear();
    EXPECT_EQ(c.GetCount(), 0);
}

TEST(Lines, WalksLinesOverEveryKindOfBreak)
{
    struct Case {
        const char* Text;
        std::vector<std::string> Lines;
        const char* Why;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}, "CR LF, then a last empty line"},
        {"a\n\rb", {"a", "b"}, "LF CR is one break"},
        {"a\r\rb", {"a", "", "b"}, "CR CR is two breaks"},
        {"a\n\nb", {"a", "", "b"}, "LF LF is two breaks"},
        {"only", {"only"}, "no break"},
        {"\n", {"", ""}, "a break alone"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        const TByteString s = B(k.Text);
        std::vector<std::string> lines;
        int32_t pos = 0, len = 0;
        ASSERT_TRUE(FindLineEnd(s, pos, len));
        // The line is stored before NextLine moves on, so a last empty line counts: in the first
        // case lines start at 0, 3 and 6, and 6 is the end of the text.
        do
            lines.push_back(S(s.Copy(pos, len)));
        while (NextLine(s, pos, len));
        EXPECT_EQ(lines, k.Lines);
    }
    int32_t len = 5;
    // Position 2 is the end of the text, so no line starts there and the length is set to zero.
    EXPECT_FALSE(FindLineEnd(B("ab"), 2, len));
    EXPECT_EQ(len, 0);
    int32_t pos = 0;
    // Claims that the line ends after a, where b follows and not a break.
    len = 1;
    EXPECT_THROW(NextLine(B("ab"), pos, len), EAssertionFailed) << "a line must end at a break";
}

TEST(ByteStringList, GrowsFrom16ByDoubling)
{
    TByteStringList l;
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.AddEmpty(), 0);
    // Items is the reserved room and GetCount the part in use. Entries 0 to 15 fill it, and the
    // seventeenth makes it double to 32.
    EXPECT_EQ(l.Items.size(), 16u);
    for (int i = 1; i < 17; ++i)
        EXPECT_EQ(l.Add(B(std::to_string(i))), i);
    EXPECT_EQ(l.Items.size(), 32u);
    EXPECT_EQ(S(l.Items[16]), "16");
    EXPECT_TRUE(l.Items[0].IsEmpty());
}

// Gives each test a parser with four keys in slots 0 to 3; pairs in a text must follow that order,
// though keys may be left out.
class PListParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        P.AddKey(u"name", 0);
        P.AddKey(u"id", 1);
        P.AddKey(u"type", 2);
        P.AddKey(u"range", 3);
    }
    TPListParser P;
    TByteStringList Values;
};

TEST_F(PListParserTest, ReadsPairsInTableOrder)
{
    EXPECT_EQ(P.Parse(Values, B("name=Box; id=7"), '=', ';'), 2);
    // One entry for each slot of the table, although only two pairs were read.
    EXPECT_EQ(Values.GetCount(), 4);
    EXPECT_EQ(S(Values.Items[0]), "Box");
    EXPECT_EQ(S(Values.Items[1]), "7");
    EXPECT_TRUE(Values.Items[2].IsEmpty());

    // The list is used again, so the 7 of the first parse must not show up in slot 1. The repeated
    // range counts twice, which makes four pairs.
    EXPECT_EQ(P.Parse(Values, B("  NAME = a b ;id= ;range=x;range=y;"), '=', ';'), 4)
        << "blanks trimmed, case ignored, a key may repeat";
    EXPECT_EQ(S(Values.Items[0]), "a b");
    EXPECT_TRUE(Values.Items[1].IsEmpty()) << "an empty value leaves its slot empty";
    EXPECT_EQ(S(Values.Items[3]), "y") << "the later value wins";
}

TEST_F(PListParserTest, FailsAtThePairThatBreaksTheRules)
{
    const std::string outOfOrder = "id=7; name=Box";
    // A failure gives the key's position counted from one and negated: name starts at 6, so the
    // result is -7. Counting from one keeps a failure at the very start apart from 0, which means
    // no pairs.
    EXPECT_EQ(P.Parse(Values, B(outOfOrder), '=', ';'),
              -(int32_t(outOfOrder.find("name")) + 1));
    EXPECT_EQ(P.Parse(Values, B("name=a; size=3"), '=', ';'), -9) << "unknown key";
    EXPECT_EQ(P.Parse(Values, B("name=a; id"), '=', ';'), -9) << "no separator";
    EXPECT_EQ(P.Parse(Values, EmptyByteString, '=', ';'), 0);
}

TEST(PListParser, KeysMayLeaveSlotsOut)
{
    TPListParser p;
    p.AddKey(u"a", 0);
    p.AddKey(u"b", 4);
    p.AddKey(u"c", 6);
    EXPECT_THROW(p.AddKey(u"d", 6), EAssertionFailed) << "slots rise strictly";
    TByteStringList values;
    EXPECT_EQ(p.Parse(values, B("a=1,b=2,c=3"), '=', ','), 3);
    // The highest slot is 6, so there are seven entries; slots 1, 2, 3 and 5 belong to no key.
    EXPECT_EQ(values.GetCount(), 7);
    EXPECT_EQ(S(values.Items[0]), "1");
    EXPECT_EQ(S(values.Items[4]), "2");
    EXPECT_EQ(S(values.Items[6]), "3");
}

TEST(DelimitedField, ReplacesOrExtends)
{
    struct Case {
        const char* Text;
        int32_t Index;
        const char* Want;
        const char* Why;
    };
    // A field beyond the end is reached by adding separators: index 4 in a text of three fields
    // needs two more commas, and field 3 stays empty.
    const Case cases[] = {
        {"a,b,c", 1, "a,X,c", "middle field"},
        {"a,b,c", 0, "X,b,c", "first field"},
        {"a,b,c", 2, "a,b,X", "last field"},
        {"a,b,c", 3, "a,b,c,X", "one past the last"},
        {"a,b,c", 4, "a,b,c,,X", "two past the last"},
        {"", 0, "X", "empty text"},
        {"", 2, ",,X", "empty text, third field"},
        {"a,", 1, "a,X", "empty last field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TByteString text = B(c.Text);
        EXPECT_TRUE(SetDelimitedField(text, c.Index, B("X"), ','));
        EXPECT_EQ(S(text), c.Want);
    }
    TByteString text = B("a,b");
    // A negative index is refused and the text stays as it was.
    EXPECT_FALSE(SetDelimitedField(text, -1, B("X"), ','));
    EXPECT_EQ(S(text), "a,b");
    // An empty value clears the field but keeps its separator, so b remains the second field.
    EXPECT_TRUE(SetDelimitedField(text, 0, EmptyByteString, ','));
    EXPECT_EQ(S(text), ",b");
}

}  // namespace
}  // namespace kov
