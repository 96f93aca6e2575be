// Code-page text, upper and lower case, and ordinal comparison.
#include "KovTest.h"
#include "qyStringUtils.h"
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

// Each character maps to one of the same length, so sharp s, whose full upper case would be "SS",
// stays as it is.
TEST(StringCase, UpperAndLowerKeepTheLengthAndIgnoreTheLocale)
{
    struct Case {
        UnicodeString Text, Upper, Lower;
        const char* Why;
    };
    // Some literals are split in two because a hex escape swallows every hex digit that follows:
    // the e of "\xDFe" would become part of the number.
    const Case cases[] = {
        {u"", u"", u"", "empty"},
        {u"abc XYZ 09[`{", u"ABC XYZ 09[`{", u"abc xyz 09[`{", "ASCII only"},
        {u"stra\xDF" u"e", u"STRA\xDF" u"E", u"stra\xDF" u"e", "sharp s keeps its length"},
        {u"\xE9t\xC9", u"\xC9T\xC9", u"\xE9t\xE9", "letters past the ASCII run"},
        {u"i\x131\x130", u"II\x130", u"i\x131i", "Turkic letters by their own mapping only"},
        {u"\xD801\xDC28\xD801\xDC00", u"\xD801\xDC00\xD801\xDC00", u"\xD801\xDC28\xD801\xDC28",
         "Deseret pairs"},
        {u"\xD801x", u"\xD801X", u"\xD801x", "lone surrogate unchanged"},
        {u"\x3A3\x3C3\x3C2", u"\x3A3\x3A3\x3A3", u"\x3C3\x3C3\x3C2", "Greek sigma forms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UpperCase(c.Text), c.Upper);
        EXPECT_EQ(LowerCase(c.Text), c.Lower);
    }
    // Positions count from 1, so (2, 3) takes characters 2 to 4. A start of 0 is moved to 1 with
    // the count kept, and a start past the end gives an empty text.
    EXPECT_EQ(UpperCasePart(u"abcdef", 2, 3), u"BCD");
    EXPECT_EQ(LowerCasePart(u"ABCDEF", 0, 2), u"ab");
    EXPECT_EQ(LowerCasePart(u"ABCDEF", 7, 2), u"");
}

TEST(StringCase, CompareStrIsOrdinalOrFolded)
{
    EXPECT_EQ(CompareStr(u"abc", u"abcd", false), -1);
    EXPECT_EQ(CompareStr(u"b", u"a", false), 1);
    EXPECT_EQ(CompareStr(u"abc", u"abc", false), 0);
    // The result is the difference of the first units that differ, here 65535 - 97 = 65438. As a
    // signed unit 0xFFFF would be -1 and sort below 'a'.
    EXPECT_EQ(CompareStr(u"\xFFFF", u"a", false), 0xFFFF - 'a') << "units compare unsigned";
    EXPECT_LT(CompareStr(u"B", u"a", false), 0);
    EXPECT_GT(CompareStr(u"B", u"a", true), 0);
    EXPECT_EQ(CompareStr(u"\xC4rger", u"\xE4RGER", true), 0);
}

TEST(StringCase, CodePagesConvertBothWays)
{
    struct Case {
        uint32_t CodePage;
        Bytes Data;
        UnicodeString Text;
        const char* Why;
    };
    const Case cases[] = {
        {1252, {'a', 0x80, 0xE9, 0x9F}, u"a\x20AC\xE9\x178", "Windows-1252"},
        {0, {0x80, 0xFF}, u"\x20AC\xFF", "0 is the ANSI code page, 1252"},
        {65001, {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}, u"\xE9\xD83D\xDE00", "standard UTF-8"},
        {1251, {0xC0, 0xFF}, u"\x410\x44F", "Cyrillic through the platform"},
        {28605, {0xA4}, u"\x20AC", "ISO-8859-15 by its name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Bytes are addressed from 0 but characters from 1, hence the two different starts.
        // Lengths are in units of each side: the UTF-8 row has six bytes for three UTF-16 units.
        EXPECT_EQ(CodePageToUnicode(c.Data, 0, int32_t(c.Data.size()), c.CodePage), c.Text);
        const std::string back = UnicodeToCodePage(c.Text, 1, int32_t(c.Text.size()), c.CodePage);
        EXPECT_EQ(Bytes(back.begin(), back.end()), c.Data);
    }
}

TEST(StringCase, CodePagesReplaceWhatTheyCannotHold)
{
    const Bytes undefined = {0x81, 0x8D};
    EXPECT_EQ(CodePageToUnicode(undefined, 0, 2, 1252), u"\x81\x8D")
        << "undefined 1252 bytes read as C1 controls";
    // Replacement works by UTF-16 unit, so omega gives one question mark and the surrogate pair
    // gives two.
    EXPECT_EQ(UnicodeToCodePage(u"a\x3A9\xD83D\xDE00", 1, 4, 1252), "a???");
    EXPECT_EQ(UnicodeToCodePage(u"\x20AC", 1, 1, 1251), "\x88");
    EXPECT_EQ(UnicodeToCodePage(u"\x4E2D", 1, 1, 1251), "?");
    const Bytes badUtf8 = {'a', 0xFF, 'b'};
    EXPECT_EQ(CodePageToUnicode(badUtf8, 0, 3, 65001), u"a\xFFFD" u"b");
    const Bytes badSjis = {'a', 0x81};
    EXPECT_EQ(CodePageToUnicode(badSjis, 0, 2, 932), u"a\xFFFD") << "cut double-byte character";
    EXPECT_EQ(CodePageToUnicode(Bytes{'a'}, 0, 1, 4242), u"") << "unknown code page";
    EXPECT_EQ(UnicodeToCodePage(u"a", 1, 1, 4242), "");
    // The start is moved from -1 to 0 while the count stays 2, which gives "ab" and not "a". In
    // the next line a count of 5 is cut at the end of the data.
    EXPECT_EQ(CodePageToUnicode(Bytes{'a', 'b', 'c'}, -1, 2, 1252), u"ab");
    EXPECT_EQ(CodePageToUnicode(Bytes{'a', 'b', 'c'}, 2, 5, 1252), u"c");
}

TEST(StringCase, AnsiTextEndsInAZeroByte)
{
    // The zero byte comes only with text: an empty string gives no bytes at all, so a caller
    // cannot rely on finding a terminator there.
    EXPECT_EQ(UnicodeToAnsi(u"\xE9!"), (Bytes{0xE9, '!', 0}));
    EXPECT_TRUE(UnicodeToAnsi(u"").empty());
    EXPECT_EQ(UnicodeToAnsiPart(u"abc", 2, 1), (Bytes{'b', 0}));
}

}  // namespace
}  // namespace kov
