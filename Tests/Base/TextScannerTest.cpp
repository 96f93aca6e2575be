/*
 * Checks how a text scanner picks its class from the leading bytes, splits a stream into lines,
 * converts byte ranges to text and moves by character sets. Byte lists become streams through
 * StreamOf, OpenTextScanner wraps them, and Reset comes before the reading; LinesOf then repeats
 * ReadLine and GetText until no line is left. Starts and lengths count bytes from the beginning of
 * the stream, mark included, so a mark shifts the first line. The last test does without a scanner
 * and checks DecodeUTF8Part and CodePointToSurrogates directly.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include "qxTextScanner2.h"
#include "qxUnicodeConverter.h"
#include "TestBytes.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;
using test::StreamOf;

struct TLine {
    // In bytes, without the line break: one UTF-16 letter has Length 2.
    int64_t Start, Length;
    std::u16string Text;
    bool operator==(const TLine&) const = default;
};

TRef<TTextScanner> ScannerOf(const Bytes& bytes)
{
    // Detach makes the TRef let go of the stream, so the scanner has to take it over.
    TRef<TTextScanner> sc = OpenTextScanner(StreamOf(bytes).Detach(), true);
    sc->Reset();
    return sc;
}

// Every line of the bytes, read as the scanner's users read them.
std::vector<TLine> LinesOf(const Bytes& bytes)
{
    TRef<TTextScanner> sc = ScannerOf(bytes);
    std::vector<TLine> lines;
    int64_t start, length;
    while (ReadLine(*sc, start, length)) {
        TLine l{start, length, {}};
        // A failed UTF-8 conversion sets the error flag, after which ReadLine returns false; the
        // loop then ends with the faulty line as the last one.
        EXPECT_TRUE(sc->GetText(start, length, l.Text)) << sc->ErrorText.size();
        lines.push_back(l);
    }
    return lines;
}

TEST(TextScanner, ChoosesTheScannerByTheMark)
{
    // Declared first so that it is destroyed last, after the scanners of the test are released.
    test::TLeakCheck leaks;
    struct Case {
        Bytes Data;
        const char* ClassName;
        int64_t Bom;
    };
    // Two of the three UTF-8 mark bytes are no mark: such a stream gets the ANSI scanner with
    // BomLength 0, just as an empty one does.
    const Case cases[] = {
        {BytesOf("\xEF\xBB\xBF" "a"), "TUTF8Scanner", 3},
        {{0xFF, 0xFE, 'a', 0}, "TUTF16Scanner", 2},
        {{0xFE, 0xFF, 0, 'a'}, "TUTF16Scanner", 2},
        {BytesOf("\xEF\xBB"), "TAnsiScanner", 0},
        {{}, "TAnsiScanner", 0},
    };
    for (const Case& c : cases) {
        TRef<TTextScanner> sc = OpenTextScanner(StreamOf(c.Data).Detach(), true);
        ASSERT_TRUE(sc);
        EXPECT_EQ(sc->ClassName(), c.ClassName);
        EXPECT_EQ(sc->BomLength, c.Bom);
    }
    // No stream gives no scanner, and the caller has to check for that.
    EXPECT_FALSE(OpenTextScanner(nullptr, true));
}

TEST(TextScanner, SplitsLinesAtEveryBreakKind)
{
    test::TLeakCheck leaks;
    // The mark fills bytes 0 to 2 and CR LF bytes 4 and 5, so the second line starts at 6.
    EXPECT_EQ(LinesOf(BytesOf("\xEF\xBB\xBF" "a\r\nb")),
              (std::vector<TLine>{{3, 1, u"a"}, {6, 1, u"b"}}));
    // The second CR sits at 5 and the second LF at 8, and an empty line starts at each. The final
    // CR ends "d" but opens no further line.
    EXPECT_EQ(LinesOf(BytesOf("a\n\rb\r\rc\n\nd\r")),
              (std::vector<TLine>{{0, 1, u"a"},
                                  {3, 1, u"b"},
                                  {5, 0, u""},
                                  {6, 1, u"c"},
                                  {8, 0, u""},
                                  {9, 1, u"d"}}))
        << "LF CR is one break, CR CR and LF LF are two";
    EXPECT_TRUE(LinesOf(BytesOf("")).empty());
    EXPECT_EQ(LinesOf(BytesOf("only")), (std::vector<TLine>{{0, 4, u"only"}}));
    // Four characters but five bytes, because the last letter takes two.
    EXPECT_EQ(LinesOf(BytesOf("caf\xC3\xA9\n")), (std::vector<TLine>{{0, 5, u"caf\u00E9"}}))
        << "UTF-8 without a mark still decodes";
}

TEST(TextScanner, ReadsUTF16OfEitherByteOrder)
{
    EXPECT_EQ(LinesOf({0xFE, 0xFF, 0, 'a', 0, '\n', 0, 'b'}),
              (std::vector<TLine>{{2, 2, u"a"}, {6, 2, u"b"}}));
    // The lone last byte lies at 10; the line starting at 8 keeps Length 2 and leaves it out.
    EXPECT_EQ(LinesOf({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0x2D, 0x4E, 'b'}),
              (std::vector<TLine>{{2, 2, u"a"}, {8, 2, u"\u4E2D"}}))
        << "an odd byte at the end is no character";
}

TEST(TextScanner, ScansLinesAcrossWindowBoundaries)
{
    // Breaks land on and around every 32 KiB boundary, in every encoding.
    std::string text;
    std::vector<std::u16string> expected;
    for (int i = 0; text.size() < 200000; ++i) {
        // Lengths run from 0 to 96 and start over. With the breaks, a round takes 4850 bytes,
        // which does not divide 32 KiB, so the window boundaries meet the lines at different
        // places.
        const std::string line(size_t(i % 97), char('a' + i % 26));
        text += line + "\r\n";
        // The text is pure ASCII, so widening char by char gives the right UTF-16.
        expected.emplace_back(line.begin(), line.end());
    }
    struct Encoding {
        const char* Name;
        Bytes Mark;
        int Width;  // bytes per character
        bool BigEndian;
    };
    const Encoding encodings[] = {
        {"ANSI", {}, 1, false},
        {"UTF-8 with mark", {0xEF, 0xBB, 0xBF}, 1, false},
        {"UTF-16 LE", {0xFF, 0xFE}, 2, false},
        {"UTF-16 BE", {0xFE, 0xFF}, 2, true},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.Name);
        Bytes bytes = e.Mark;
        for (char c : text) {
            // The high byte of an ASCII character is zero; it goes before the character in
            // big-endian order and after it in little-endian order.
            if (e.Width == 2 && e.BigEndian)
                bytes.push_back(0);
            bytes.push_back(uint8_t(c));
            if (e.Width == 2 && !e.BigEndian)
                bytes.push_back(0);
        }
        const std::vector<TLine> lines = LinesOf(bytes);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i].Text, expected[i]) << i;
    }
}

TEST(TextScanner, ReportsConversionFailures)
{
    test::TLeakCheck leaks;
    TRef<TTextScanner> sc = ScannerOf(BytesOf("\xEF\xBB\xBF" "ab\xE2\x82\xAC"));
    UnicodeString s;
    // The bytes 3 to 6 hold "ab" and two of the sign's three bytes; one byte more, as asked for
    // after the Reset, completes it.
    EXPECT_FALSE(sc->GetText(3, 4, s)) << "ends inside the euro sign";
    EXPECT_TRUE(sc->HasError);
    EXPECT_EQ(sc->ErrorText, u"TUTF8Scanner.GetText: Not Enought Data for Text Conversion");
    // Clears the error flag, so the same scanner can be used again.
    sc->Reset();
    EXPECT_FALSE(sc->HasError);
    EXPECT_TRUE(sc->GetText(3, 5, s));
    EXPECT_EQ(s, u"ab\u20AC");
    std::string s8;
    EXPECT_TRUE(sc->GetUTF8Text(3, 100, s8));
    EXPECT_EQ(s8, "ab\xE2\x82\xAC") << "the stream's own bytes, cut to what it holds";

    sc = ScannerOf(BytesOf("\xEF\xBB\xBF" "x\x80y"));
    EXPECT_FALSE(sc->GetText(3, 3, s));
    EXPECT_EQ(sc->ErrorText, u"TUTF8Scanner.GetText: Invalid Input Data Char");
    int64_t start, length;
    EXPECT_FALSE(ReadLine(*sc, start, length)) << "no lines while the error stands";

    sc = ScannerOf(BytesOf("\xEF\xBB\xBF" "\xC0\xA0"));
    // C0 A0 spends two bytes on the value 0x20, a plain space.
    EXPECT_TRUE(sc->GetText(3, 2, s)) << "overlong forms are not refused";
    EXPECT_EQ(s, u" ");

    sc = ScannerOf({0xFF, 0xFE, 'a', 0, 'b', 0});
    // Three bytes are one and a half UTF-16 units.
    EXPECT_FALSE(sc->GetText(2, 3, s));
    EXPECT_EQ(sc->ErrorText, u"TUTF16Scanner.GetText: Invalid Text Conversion Len");
    EXPECT_FALSE(sc->HasError) << "UTF-16 leaves the error flag alone";
}

TEST(TextScanner, SkipsThroughSetsAndKeepsThePositionAtTheEnd)
{
    test::TLeakCheck leaks;
    TRef<TTextScanner> sc = OpenTextScanner(StreamOf(BytesOf("  key = value")).Detach(), true);
    sc->Reset();
    EXPECT_TRUE(sc->SkipWhile(TCharSet(" ")));
    EXPECT_EQ(sc->GetPosition(), 2);
    EXPECT_TRUE(sc->SkipUntil(TCharSet("=")));
    EXPECT_EQ(sc->CurrentChar(), '=');
    // The text has no semicolon, so the search runs to the end, position 13, and reports false.
    EXPECT_FALSE(sc->SkipUntil(TCharSet(";")));
    EXPECT_EQ(sc->GetPosition(), 13);
    EXPECT_EQ(sc->CurrentChar(), 0);
    EXPECT_FALSE(sc->Skip(1));
    EXPECT_EQ(sc->GetPosition(), 13);
    // Moving back from the end makes characters readable again; index 4 is the last letter of
    // "key".
    sc->SetPosition(4);
    EXPECT_FALSE(sc->AtEnd);
    EXPECT_EQ(sc->CurrentChar(), 'y');
}

TEST(DecodeUTF8Part, StopsWhereTheBytesStop)
{
    struct Case {
        std::string Data;
        bool Ok;
        // Index of the first byte not decoded. A cut-off sequence still counts as success with Pos
        // at its lead byte, so decoding can go on from there once more bytes have come.
        int32_t Pos;
        std::u16string Text;
        const char* Why;
    };
    const Case cases[] = {
        {"abc", true, 3, u"abc", "ASCII"},
        {"a\xE2\x82", true, 1, u"a", "a sequence running past the end stops before it"},
        {"a\x80z", false, 1, u"a", "a lone continuation byte"},
        {"\xF8", false, 0, u"", "F8 starts nothing"},
        {"\xF0\x9F\x98\x80", true, 4, u"\U0001F600", "four bytes give a surrogate pair"},
        {"\xC3" "A!", true, 3, u"\u0003!", "a bad following byte ends the value early"},
        {"\xF7\xBF\xBF\xBF", false, 0, u"", "above U+10FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const Bytes b = BytesOf(c.Data);
        int32_t pos = 0;
        UnicodeString s;
        // The limit goes ten beyond the data; decoding must still stop at the end of the buffer.
        EXPECT_EQ(DecodeUTF8Part(b, pos, int32_t(b.size()) + 10, s), c.Ok);
        EXPECT_EQ(pos, c.Pos);
        EXPECT_EQ(s, c.Text);
    }
    char16_t hi, lo;
    // Less 0x10000 this leaves 0xF600: the upper ten bits are 0x3D and the lower ten 0x200, added
    // to D800 and DC00.
    CodePointToSurrogates(0x1F600, hi, lo);
    EXPECT_EQ(hi, 0xD83D);
    EXPECT_EQ(lo, 0xDE00);
    // FFFF is the last value that fits one unit, so it has no pair.
    KOV_EXPECT_THROW_MSG(CodePointToSurrogates(0xFFFF, hi, lo), EAssertionFailed,
                         "Illegal char range for surrogates");
}

}  // namespace
}  // namespace kov
