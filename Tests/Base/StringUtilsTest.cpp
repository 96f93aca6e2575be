// Searching, replacing, trimming and parsing UTF-16 text.
#include "KovTest.h"
#include "qxStringUtils.h"
#include <span>
#include <vector>

namespace kov {
namespace {

// After a match the search goes on behind the text it consumed, so "aaa" with "aa" replaced by "b"
// gives "ba": the first two letters are used up and the third has no partner left.
TEST(StringUtils, StringReplaceFindsLeftToRightWithoutOverlap)
{
    struct Case {
        UnicodeString S, Find, Replacement;
        bool IgnoreCase;
        UnicodeString Expected;
        const char* Why;
    };
    const Case cases[] = {
        {u"aaa", u"aa", u"b", false, u"ba", "no overlapping matches"},
        {u"xAByab", u"ab", u"Z", true, u"xZyZ", "ignoring case"},
        {u"xAByab", u"ab", u"Z", false, u"xAByZ", "exact"},
        {u"ab", u"abc", u"Z", false, u"ab", "find longer than the text"},
        {u"abc", u"", u"Z", false, u"abc", "empty find leaves the text"},
        {u"a.b.c", u".", u"::", false, u"a::b::c", "replacement longer than find"},
        {u"\xC4rger \xE4rger", u"\xE4RGER", u"x", true, u"x x", "folded beyond ASCII"},
        {u"aXa", u"a", u"", false, u"X", "replacement empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(StringReplace(c.S, c.Find, c.Replacement, c.IgnoreCase), c.Expected);
    }
}

// Positions count from 1 and 0 means not found. End is the last unit a match may use: from 3 on,
// "bc" occupies units 5 and 6 of "abcabc", so an end of 5 rejects it and an end of 6 accepts it.
// Starts below 1 and ends beyond the text are cut to it.
TEST(StringUtils, PosExHonoursStartAndEnd)
{
    struct Case {
        UnicodeString Sub, S;
        int32_t Start, End, Expected;
        const char* Why;
    };
    const Case cases[] = {
        {u"b", u"abcabc", 1, 100, 2, "one unit"},
        {u"b", u"abcabc", 3, 100, 5, "from start"},
        {u"bc", u"abcabc", -5, 100, 2, "start below 1"},
        {u"bc", u"abcabc", 3, 5, 0, "must end at or before end"},
        {u"bc", u"abcabc", 3, 6, 5, "ends exactly at end"},
        {u"", u"abc", 1, 3, 0, "empty sub"},
        {u"abcd", u"abc", 1, 3, 0, "longer than the text"},
        {u"c", u"abc", 4, 9, 0, "start past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(PosEx(c.Sub, c.S, c.Start, c.End), c.Expected);
    }
}

TEST(StringUtils, CharacterSetScans)
{
    const TCharSet blanks(" \t");
    // By position: blanks at 1 and 2, a at 3, b at 4, a blank at 5 and a tab at 6. The expected
    // numbers below refer to this layout.
    const UnicodeString s = u"  ab \t";
    EXPECT_EQ(SkipChars(s, blanks, 1), 3);
    EXPECT_EQ(SkipChars(s, blanks, 5), 7) << "none: length + 1";
    EXPECT_EQ(FindChars(s, blanks, 3), 5);
    // A start of 0 is treated as 1, and with no blank in the text the answer is again length + 1.
    EXPECT_EQ(FindChars(u"abc", blanks, 0), 4);
    // The end of 100 is cut to the text's length of 6. Scanning back then passes the tab and the
    // blank and stops at b.
    EXPECT_EQ(SkipCharsRange(s, blanks, 1, 100, true), 4) << "backwards: last non-blank";
    EXPECT_EQ(SkipCharsRange(s, blanks, 5, 6, true), 4) << "none backwards: start - 1";
    EXPECT_EQ(SkipCharsRange(s, blanks, 1, 2, false), 3) << "none forwards: end + 1";
    EXPECT_EQ(FindCharsRange(s, blanks, 1, 6, true), 6);
    // Units 3 and 4 hold no blank, so the result is one past the range. That it equals the
    // position of the blank at 5 is a coincidence; callers must compare with the end to tell found
    // from not found.
    EXPECT_EQ(FindCharsRange(s, blanks, 3, 4, false), 5);

    // A character from 128 to 255 is tested as "?", one from 256 up is never a member.
    const TCharSet question("?");
    EXPECT_TRUE(question.Has(u'\xE9'));
    EXPECT_TRUE(question.Has(u'?'));
    EXPECT_FALSE(question.Has(u'\x3A9'));
    EXPECT_FALSE(TCharSet("a").Has(u'\xE9'));
    // Passes because the range includes "?", which stands in for every character from 128 to 255.
    // The set holding just "a" above therefore refuses the same kind of character.
    EXPECT_TRUE(TCharSet().AddRange(0, 255).Has(u'\xFF'));
    EXPECT_FALSE(TCharSet().AddRange(0, 255).Has(u'\x100'));
}

TEST(StringUtils, TrimTakesSpacesTrimRightTakesControls)
{
    // Trim removes plain spaces at both ends and nothing else. TrimRight also removes tabs, line
    // ends and other control characters, but leaves the leading space alone.
    EXPECT_EQ(Trim(u"  a b  "), u"a b");
    EXPECT_EQ(Trim(u"\ta\t"), u"\ta\t") << "tabs stay";
    EXPECT_EQ(Trim(u"   "), u"");
    EXPECT_EQ(TrimRight(u" a\t\r\n "), u" a");
    EXPECT_EQ(TrimRight(u"\x01\x02"), u"");
}

TEST(StringUtils, FormatPercentReplacesNumberedPlaceholders)
{
    struct Case {
        UnicodeString Format;
        UnicodeString Expected;
        const char* Why;
    };
    // The second argument itself looks like a placeholder, which would show up as an extra "A" if
    // inserted text were scanned again.
    const TDynStringArray args = {u"A", u"B%1"};
    const Case cases[] = {
        {u"%1-%2-%3", u"A-B%1-", "missing third, inserted text not rescanned"},
        {u"100%%", u"100%", "double percent"},
        {u"%%1", u"%1", "escaped placeholder"},
        {u"%2%1", u"B%1A", "any order"},
        {u"%0x", u"x", "zero inserts nothing; x skipped over, not scanned"},
        {u"%", u"", "lone percent at the end"},
        {u"%99999999999999999999z", u"z", "huge number"},
        {u"%12ab", u"ab", "12 is out of range: the rest is passed over unscanned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatPercent(c.Format, args), c.Expected);
    }
    // "%10" is out of range for one argument and is removed, three characters in all. The cursor
    // then skips three characters of what follows, "ab%", and so lands on the "1" behind the
    // percent sign, which is why that "%1" is copied instead of replaced.
    EXPECT_EQ(FormatPercent(u"%10ab%1", {u"x"}), u"ab%1")
        << "cursor passes as many characters as were removed";
}

TEST(StringUtils, StrToIntAcceptsTheDocumentedForms)
{
    struct Case {
        UnicodeString Text;
        int64_t Value;
        const char* Why;
    };
    const Case valid[] = {
        {u" 42", 42, "leading space"},
        {u"\t-17", -17, "tab and sign"},
        {u"+5", 5, "plus sign"},
        {u"$1F", 31, "dollar hex"},
        {u"0x1f", 31, "0x hex, lower digits"},
        {u"X10", 16, "X alone is a prefix"},
        {u"&17", 15, "octal"},
        {u"%101", 5, "binary"},
        {u"-$10", -16, "negated hex"},
        {u"9223372036854775807", INT64_MAX, "largest"},
        {u"-9223372036854775808", INT64_MIN, "smallest"},
        {u"$FFFFFFFFFFFFFFFF", -1, "hex is two's complement"},
        {u"007", 7, "leading zeros"},
    };
    for (const Case& c : valid) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(StrToInt64(c.Text), c.Value);
        // StrToInt keeps the low 32 bits of the 64-bit value, so the largest value gives -1 and
        // the smallest gives 0. The casts go through unsigned types to cut the expected value down
        // in the same way.
        EXPECT_EQ(StrToInt(c.Text), int32_t(uint32_t(uint64_t(c.Value))));
    }
    // The same eight digits give -1 in 32 bits but 4294967295 in 64 bits, so the choice of
    // function decides the sign.
    EXPECT_EQ(StrToInt(u"$FFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64(u"$FFFFFFFF"), 0xFFFFFFFF);
    EXPECT_EQ(StrToInt(u"4294967297"), 1) << "low 32 bits of a 64-bit value";

    // Blanks are accepted in front but not behind, a sign must come before the prefix, and a
    // prefix needs at least one digit of its base. Hex values may fill 64 bits, but a seventeenth
    // significant digit is an overflow.
    const UnicodeString invalid[] = {
        u"", u"42 ", u"-", u"$", u"0x", u"4 2", u"1e3", u"&8", u"%2", u"9223372036854775808",
        u"$10000000000000000", u"--1", u"0x-1", UnicodeString(256, u'1'),
    };
    for (const UnicodeString& text : invalid) {
        // Every text here is ASCII, so copying unit by unit into a narrow string loses nothing;
        // the cut to 20 keeps the 256-digit case readable.
        SCOPED_TRACE(std::string(text.begin(), text.end()).substr(0, 20));
        EXPECT_THROW(StrToInt64(text), EConvertError);
        EXPECT_EQ(StrToIntDef(text, -99), -99);
    }
    KOV_EXPECT_THROW_MSG(StrToInt(u""), EConvertError, "\"\" is not a valid integer value");
    KOV_EXPECT_THROW_MSG(StrToInt(u"12x"), EConvertError, "\"12x\" is not a valid integer value");
    EXPECT_EQ(StrToIntDef(u"12", -1), 12);
}

TEST(StringUtils, CommaFieldsWithAndWithoutTrim)
{
    const UnicodeString s = u" 1, 2 ,,3,";
    // pos carries the state between calls: each call reads one field from there and moves it on,
    // until a call returns false. start counts from 1, hence the - 1 for substr.
    int32_t pos = 1, start = 0, length = 0;
    std::vector<UnicodeString> fields;
    while (NextCommaField(s, pos, start, length, true))
        fields.push_back(s.substr(size_t(start) - 1, size_t(length)));
    // The empty field between two commas counts, but the comma at the very end opens no further
    // field, so there are four and not five.
    EXPECT_EQ(fields, (std::vector<UnicodeString>{u"1", u"2", u"", u"3"}));
    EXPECT_EQ(CountCommaFields(s, true), 4);
    EXPECT_EQ(CountCommaFields(u"", false), 0);
    EXPECT_EQ(CountCommaFields(u",", false), 1) << "leading comma: one empty field";

    // A cursor of 0 works like 1.
    pos = 0;
    ASSERT_TRUE(NextCommaField(u"  ,x", pos, start, length, true));
    // Trimming never shortens a field of blanks to nothing, so a length of 0 means that the commas
    // were adjacent.
    EXPECT_EQ(length, 1) << "a field of blanks keeps one";
    ASSERT_TRUE(NextCommaField(u"  ,x", pos, start, length, false));
    EXPECT_EQ(start, 4);
    EXPECT_GT(pos, 4) << "past the end: no more fields";
    EXPECT_FALSE(NextCommaField(u"  ,x", pos, start, length, false));

    // Fields are trimmed before conversion; otherwise "-2 " would be refused for its trailing
    // blank.
    EXPECT_EQ(StrToIntArray(u"1, -2 ,$10"), (std::vector<int32_t>{1, -2, 16}));
    EXPECT_TRUE(StrToIntArray(u"").empty());
    EXPECT_THROW(StrToIntArray(u"1,,2"), EConvertError) << "an empty field is no integer";
}

// A result of zero or more is the number of fields read; a negative one is minus the number of the
// field that failed, counting from 1. Names are matched forward through the table: "id" may follow
// "id", but "name" after "id" gives -2.
TEST(StringUtils, ParseNamedFieldsReadsNamesInTableOrder)
{
    static constexpr const char16_t* kNames[] = {u"name", u"id", u"type", u"range"};
    struct Case {
        const char16_t* Text;
        int32_t Result;
        std::vector<UnicodeString> Values;  // name, id, type, range
        const char* Why;
    };
    const Case cases[] = {
        {u"", 0, {u"", u"", u"", u""}, "empty text: nothing read"},
        {u"name:Speed;id:k;type:Float;range:0,10,1", 4, {u"Speed", u"k", u"Float", u"0,10,1"},
         "every field in order"},
        {u"  name : Wobble size ;\tid:\tw ", 2, {u"Wobble size", u"w", u"", u""},
         "blanks around names and values go, inner blanks stay"},
        {u"id:k;range:1", 2, {u"", u"k", u"", u"1"}, "fields may be left out"},
        {u"NAME:x;Id:y", 2, {u"x", u"y", u"", u""}, "names ignore case"},
        {u"name:a:b;id:k", 2, {u"a:b", u"k", u"", u""}, "the value runs to the field's end"},
        {u"name:a;;id:k;", 2, {u"a", u"k", u"", u""}, "blank fields are skipped"},
        {u"id:a;id:b", 2, {u"", u"b", u"", u""}, "a repeated name: the later value wins"},
        {u"name:", 1, {u"", u"", u"", u""}, "an empty value"},
        {u"id:k;name:x", -2, {}, "out of order: the second field fails"},
        {u"name:x;colour:red", -2, {}, "unknown name"},
        {u"name", -1, {}, "no name separator"},
        {u"name:x;id:k;range", -3, {}, "the third field has no separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Filled with old text to show that a successful call also clears the values of names that
        // do not occur.
        std::vector<UnicodeString> values(4, u"stale");
        EXPECT_EQ(ParseNamedFields(kNames, values, c.Text, u':', u';'), c.Result);
        // After a failure the values are not compared, so their content is left open.
        if (c.Result >= 0) {
            EXPECT_EQ(values, c.Values);
        }
    }
    UnicodeString two[2];
    // The span limits the table to "name" and "id", and the array of values has the same two
    // places. "a" is not in the table, so the first field fails.
    EXPECT_EQ(ParseNamedFields(std::span(kNames, 2), two, u"a=1,b=2", u'=', u','), -1)
        << "the separators are the caller's";
    EXPECT_EQ(ParseNamedFields(std::span(kNames, 2), two, u"name=1,id=2", u'=', u','), 2);
    EXPECT_EQ(two[1], u"2");
}

TEST(StringUtils, HexAndGUIDParsing)
{
    uint32_t v = 0;
    // Start counts from 1 and is followed by a digit count: three digits from the second character
    // on, upper and lower case mixed.
    EXPECT_TRUE(TryHexToInt(u"x1aF", 2, 3, v));
    EXPECT_EQ(v, 0x1AFu);
    EXPECT_TRUE(TryHexToInt(u"123456789", 1, 9, v));
    // Each digit shifts the value by four bits, so nine digits lose the first one instead of
    // failing. The Word and Byte forms below keep their last four and two digits.
    EXPECT_EQ(v, 0x23456789u) << "higher digits pushed out";
    EXPECT_FALSE(TryHexToInt(u"12G4", 1, 4, v));

    uint16_t w = 7;
    EXPECT_FALSE(TryHexToWord(u"zz", 1, 2, w));
    EXPECT_EQ(w, 7) << "stored only on success";
    EXPECT_TRUE(TryHexToWord(u"12345", 1, 5, w));
    EXPECT_EQ(w, 0x2345);
    uint8_t b = 0;
    EXPECT_TRUE(TryHexToByte(u"ABC", 2, 2, b));
    EXPECT_EQ(b, 0xBC);

    TGUID g;
    CreateGUID(g);
    TGUID parsed;
    ASSERT_TRUE(StrToGUID(GUIDToString(g), parsed));
    EXPECT_TRUE(SameGUID(g, parsed));
    // A round trip alone would also pass if both directions made the same mistake in byte order,
    // so fixed text is checked field by field. Data4 takes the last sixteen digits in the order
    // written, from 0x01 to 0xEF.
    const UnicodeString text = u"{01234567-89AB-CDEF-0123-456789abcdef}";
    ASSERT_TRUE(StrToGUID(text, parsed));
    EXPECT_EQ(parsed.Data1, 0x01234567u);
    EXPECT_EQ(parsed.Data2, 0x89AB);
    EXPECT_EQ(parsed.Data3, 0xCDEF);
    EXPECT_EQ(parsed.Data4[0], 0x01);
    EXPECT_EQ(parsed.Data4[7], 0xEF);

    // Each text breaks a single rule of the accepted form: 38 characters, braces at both ends,
    // dashes in their places and hex digits elsewhere.
    const UnicodeString bad[] = {
        u"01234567-89AB-CDEF-0123-456789abcdef",     // no braces
        u"{01234567-89AB-CDEF-0123-456789abcdeX}",   // not a digit
        u"{01234567+89AB-CDEF-0123-456789abcdef}",   // dash missing
        u"{01234567-89AB-CDEF-0123-456789abcdef}x",  // too long
    };
    for (const UnicodeString& t : bad)
        EXPECT_FALSE(StrToGUID(t, parsed));
}

}  // namespace
}  // namespace kov
