// The system's own UTF-8: encoding, scanning and decoding.
#include "KovTest.h"
#include "qxUTF8.h"
#include <random>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

std::string TextOfBytes(const Bytes& b)
{
    // Built from the iterators, so zero bytes are kept instead of ending the text.
    return std::string(b.begin(), b.end());
}

// The encoding rule written out plainly, to check the fast paths against.
Bytes ReferenceEncode(const UnicodeString& s)
{
    Bytes out;
    // Goes unit by unit and does not join surrogates, so a pair comes out as two 3-byte sequences
    // rather than one of four bytes.
    for (char16_t c : s) {
        const uint32_t u = c;
        if (u < 0x80) {
            out.push_back(uint8_t(u));
        } else if (u < 0x800) {
            // The upper bits go into the lead byte and the lower six into the next: E9 gives 3 and
            // 29 hex, so C3 A9.
            out.push_back(uint8_t(0xC0 | (u >> 6)));
            out.push_back(uint8_t(0x80 | (u & 0x3F)));
        } else {
            // Four, six and six bits: 20AC gives E2 82 AC.
            out.push_back(uint8_t(0xE0 | (u >> 12)));
            out.push_back(uint8_t(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Text that mixes every unit class, runs of ASCII of every length and lone surrogates.
UnicodeString MixedText(uint32_t seed, size_t units)
{
    // The generator is fixed by its seed, so a failing seed gives the same text again.
    std::mt19937 rng(seed);
    UnicodeString s;
    // The count is a lower limit: the last piece is added whole and may run past it.
    while (s.size() < units) {
        switch (rng() % 6) {
        case 0:
        case 1:
            // Between 0 and 39 printable characters, so that runs shorter and longer than 16 bytes
            // occur.
            for (uint32_t k = rng() % 40; k > 0; --k)
                s += char16_t(0x20 + rng() % 0x5F);
            break;
        case 2:
            s += char16_t(0x80 + rng() % 0x780);  // two bytes
            break;
        case 3:
            s += char16_t(0x800 + rng() % (0xD800 - 0x800));  // three bytes
            break;
        case 4: {  // a pair
            // Already the code point less 0x10000, a 20-bit number; ten bits go into each half.
            const uint32_t cp = 0x10000 + rng() % 0x100000 - 0x10000;
            s += char16_t(0xD800 | (cp >> 10));
            s += char16_t(0xDC00 | (cp & 0x3FF));
            break;
        }
        default:
            // May be either half. Two of them can form a pair by chance, which does no harm
            // because units are encoded one at a time.
            s += char16_t(0xD800 + rng() % 0x800);  // a lone surrogate
            break;
        }
    }
    return s;
}

TEST(UTF8, EncodesEachUnitByItself)
{
    struct Case {
        UnicodeString Text;
        Bytes Expected;
        const char* Why;
    };
    // The expected bytes serve both directions: the text must encode to them and they must decode
    // to the same units, single surrogates included.
    const Case cases[] = {
        {u"", {}, "empty"},
        {u"A\x7F", {0x41, 0x7F}, "ASCII stays one byte"},
        {u"\x80\x7FF", {0xC2, 0x80, 0xDF, 0xBF}, "two-byte bounds"},
        {u"\x800\xFFFF", {0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}, "three-byte bounds"},
        {u"\xD83D\xDE00", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, "U+1F600: two 3-byte sequences"},
        {u"\xD800x", {0xED, 0xA0, 0x80, 0x78}, "a lone high surrogate survives"},
        {u"\xDC00", {0xED, 0xB0, 0x80}, "a lone low surrogate survives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(c.Text), TextOfBytes(c.Expected));
        // Positions in a text count from 1, so this covers the whole of it.
        EXPECT_EQ(UTF8Length(c.Text, 1, int32_t(c.Text.size())), int32_t(c.Expected.size()));
        EXPECT_EQ(UnicodeToUTF8Bytes(c.Text, 1, int32_t(c.Text.size())), c.Expected);
        EXPECT_EQ(UTF8ToUnicode(TextOfBytes(c.Expected)), c.Text);
    }
}

TEST(UTF8, PartsAreClippedToTheText)
{
    const UnicodeString s = u"ab\xE9\x20AC";
    EXPECT_EQ(UnicodeToUTF8Part(s, 0, 2), "ab") << "start below 1 counts as 1";
    EXPECT_EQ(UnicodeToUTF8Part(s, 3, 100), "\xC3\xA9\xE2\x82\xAC") << "count cut at the end";
    EXPECT_EQ(UnicodeToUTF8Part(s, 5, 1), "") << "start past the end";
    // "b" and the accented letter, one byte and two.
    EXPECT_EQ(UTF8Length(s, 2, 2), 3);
    EXPECT_TRUE(UnicodeToUTF8Bytes(s, 1, 0).empty());
    EXPECT_TRUE(UnicodeToUTF8Bytes(s, 1, -5).empty());
    // The start counts from 1 here too, but both numbers mean bytes: three bytes from "z" on give
    // two characters.
    EXPECT_EQ(UTF8ToUnicodePart("xyz\xC3\xA9", 3, 3), u"z\xE9");
    const Bytes b = {'a', 0xC3, 0xA9, 'b'};
    // In a byte vector positions count from 0, unlike in the texts above. The count of 3 is not
    // shortened by the negative start.
    EXPECT_EQ(UTF8BytesToUnicode(b, -3, 3), u"a\xE9") << "start below 0 counts as 0";
    EXPECT_EQ(UTF8BytesToUnicode(b, 3, 10), u"b");
}

TEST(UTF8, FastPathsMatchThePlainRuleAndRoundTrip)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // From 137 to 840 units at least, so the blocks of the fast paths end at varying places.
        const UnicodeString s = MixedText(seed, 100 + seed * 37);
        const Bytes ref = ReferenceEncode(s);
        const std::string utf8 = UnicodeToUTF8(s);
        ASSERT_EQ(utf8, TextOfBytes(ref));
        EXPECT_EQ(UTF8Length(s, 1, int32_t(s.size())), int32_t(ref.size()));
        EXPECT_EQ(UTF8ToUnicode(utf8), s);
        UnicodeString back;
        EXPECT_TRUE(TryUTF8ToUnicode(ref, 0, int32_t(ref.size()), back));
        EXPECT_EQ(back, s);
    }
}

// The scan and decode rules written out plainly, to check the block paths against.
struct TReferenceDecode {
    TUTF8Class Class = TUTF8Class::Empty;
    // Pos ends at the lead byte of the sequence that stopped the scan, or at the end of the data;
    // Units counts the UTF-16 units before it.
    int32_t Pos = 0, Units = 0;
    // Kept apart from Class because a value above 10FFFF does not stop the scan, while decoding
    // refuses it.
    bool OutOfRange = false;
    UnicodeString Text;
};

TReferenceDecode ReferenceDecode(const Bytes& d)
{
    TReferenceDecode r;
    size_t i = 0;
    bool multi = false;
    while (i < d.size()) {
        const uint8_t b = d[i];
        // The lead byte alone fixes the length. 0 marks bytes that cannot start a sequence:
        // continuation bytes and everything from F8 up.
        const int len = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
        r.Pos = int32_t(i);
        if (len == 0) {
            r.Class = TUTF8Class::Invalid;
            return r;
        }
        // Comes before the look at the following bytes, so E2 41 at the end of the data is
        // Truncated, not Invalid.
        if (i + size_t(len) > d.size()) {
            r.Class = TUTF8Class::Truncated;
            return r;
        }
        // The mask keeps the value bits of the lead byte: 1F for two bytes, 0F for three and 07
        // for four.
        uint32_t v = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            if ((d[i + size_t(k)] & 0xC0) != 0x80) {
                r.Class = TUTF8Class::Invalid;
                return r;
            }
            v = (v << 6) | (d[i + size_t(k)] & 0x3F);
        }
        multi |= len > 1;
        // Counted by length, not by value: an overlong 4-byte form adds 2 here but only one unit
        // to Text.
        r.Units += len == 4 ? 2 : 1;
        if (v > 0x10FFFF) {
            r.OutOfRange = true;
        } else if (v > 0xFFFF) {
            r.Text += char16_t(0xD800 | ((v - 0x10000) >> 10));
            // Needs no subtraction, since the low ten bits of 0x10000 are zero.
            r.Text += char16_t(0xDC00 | (v & 0x3FF));
        } else {
            r.Text += char16_t(v);
        }
        i += size_t(len);
    }
    r.Pos = int32_t(i);
    r.Class = d.empty() ? TUTF8Class::Empty : multi ? TUTF8Class::MultiByte : TUTF8Class::Ascii;
    return r;
}

TEST(UTF8, BlockPathsAgreeWithThePlainRulesOnDamagedText)
{
    // words of 1-, 2- and 3-byte letters and pairs, so blocks of every make-up occur
    const UnicodeString words[] = {u"the ", u"\x41F\x440\x438\x432\x435\x442 ", u"\xFC" u"ber ",
                                   u"\x5E7B\x706F ", u"\xD83D\xDE00", u"a", u"\x3B1\x3B8 "};
    std::mt19937 rng(99);
    for (int round = 0; round < 5000; ++round) {
        UnicodeString text;
        const size_t want = 1 + rng() % 120;
        while (text.size() < want)
            text += words[rng() % std::size(words)];
        // The pair among the words becomes two 3-byte sequences, so 4-byte leads come in only
        // through the damage below.
        Bytes d = ReferenceEncode(text);
        switch (rng() % 6) {  // damage: none, a byte changed, removed, inserted, or cut
        case 0:
            break;
        case 1:
        case 2:
            d[rng() % d.size()] = uint8_t(rng());
            break;
        case 3:
            d.erase(d.begin() + ptrdiff_t(rng() % d.size()));
            break;
        case 4:
            // Only bytes from 80 up are inserted, so the extra byte is not plain ASCII.
            d.insert(d.begin() + ptrdiff_t(rng() % d.size()), uint8_t(0x80 + rng() % 0x80));
            break;
        default:
            // Always shorter than before and possibly empty, which covers the Empty class as well.
            d.resize(rng() % d.size());
            break;
        }
        SCOPED_TRACE(round);
        const TReferenceDecode ref = ReferenceDecode(d);
        int32_t pos = 0, units = 0;
        ASSERT_EQ(ScanUTF8(d, pos, units, int32_t(d.size())), ref.Class);
        EXPECT_EQ(pos, ref.Pos);
        EXPECT_EQ(units, ref.Units);
        // The scan accepts values above 10FFFF and the decoder does not, so the class alone cannot
        // predict success.
        const bool ok = ref.Class != TUTF8Class::Invalid && ref.Class != TUTF8Class::Truncated &&
                        !ref.OutOfRange;
        UnicodeString got;
        ASSERT_EQ(TryUTF8ToUnicode(d, 0, int32_t(d.size()), got), ok);
        if (ok) {
            EXPECT_EQ(got, ref.Text);
            EXPECT_EQ(UTF8BytesToUnicode(d, 0, int32_t(d.size())), ref.Text);
        } else {
            // The same input that the Try form refuses with false must raise here.
            EXPECT_THROW(UTF8BytesToUnicode(d, 0, int32_t(d.size())), EAssertionFailed);
        }
    }
}

TEST(UTF8, DecodesFourByteAndOverlongForms)
{
    EXPECT_EQ(UTF8ToUnicode("\xF0\x9F\x98\x80"), u"\xD83D\xDE00") << "4 bytes become a pair";
    // The highest code point fills all twenty bits of the pair.
    EXPECT_EQ(UTF8ToUnicode("\xF4\x8F\xBF\xBF"), u"\xDBFF\xDFFF") << "U+10FFFF";
    EXPECT_EQ(UTF8ToUnicode(std::string("\xC0\x80", 2)), UnicodeString(1, u'\0'))
        << "overlong forms are not refused";
    // The value bits are 0, 0, 1 and 1, and 1 shifted by six plus 1 is 41 hex, the letter A.
    EXPECT_EQ(UTF8ToUnicode("\xF0\x80\x81\x81"), u"A") << "an overlong 4-byte form is one unit";
}

TEST(UTF8, ScanClassifiesAndCounts)
{
    struct Case {
        Bytes Data;
        // Limit is an end index, not a count, and is cut to the size of the data: from -4 with
        // limit 1 one byte is scanned.
        int32_t Pos, Limit;
        TUTF8Class Class;
        int32_t Units, PosAfter;
        const char* Why;
    };
    // In the refused cases PosAfter is the index of the lead byte and Units counts what came
    // before it. In 41 E2 41 the missing room is found before the wrong byte, hence Truncated.
    const Case cases[] = {
        {{}, 0, 10, TUTF8Class::Empty, 0, 0, "no bytes"},
        {{0x41, 0x42}, 2, 10, TUTF8Class::Empty, 0, 2, "pos at the end"},
        {{0x41, 0x42}, 0, 10, TUTF8Class::Ascii, 2, 2, "ASCII"},
        {{0x41, 0x42}, -4, 1, TUTF8Class::Ascii, 1, 1, "pos below 0, limit inside"},
        {{0xF0, 0x9F, 0x98, 0x80}, 0, 4, TUTF8Class::MultiByte, 2, 4, "4 bytes count 2 units"},
        {{0x41, 0xC3, 0xA9}, 0, 3, TUTF8Class::MultiByte, 2, 3, "two bytes"},
        {{0xC3}, 0, 1, TUTF8Class::Truncated, 0, 0, "lead byte alone"},
        {{0x41, 0xE2, 0x82, 0xAC}, 0, 3, TUTF8Class::Truncated, 1, 1, "cut by the limit"},
        {{0x41, 0xE2, 0x41}, 0, 3, TUTF8Class::Truncated, 1, 1, "runs past the limit first"},
        {{0xC3, 0x28}, 0, 2, TUTF8Class::Invalid, 0, 0, "bad continuation"},
        {{0x41, 0x80}, 0, 2, TUTF8Class::Invalid, 1, 1, "stray continuation byte"},
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, 0, 5, TUTF8Class::Invalid, 0, 0, "5-byte lead"},
        {{0xED, 0xA0, 0x80}, 0, 3, TUTF8Class::MultiByte, 1, 3, "encoded surrogate passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Starts at -1 to show that the scan sets the count itself, even when there is nothing to
        // read.
        int32_t pos = c.Pos, units = -1;
        EXPECT_EQ(ScanUTF8(c.Data, pos, units, c.Limit), c.Class);
        EXPECT_EQ(units, c.Units);
        EXPECT_EQ(pos, c.PosAfter);
    }
    // long ASCII runs on either side of a sequence, for the 16-byte steps
    Bytes longRun(40, 'a');
    // The sequence begins after two full 16-byte steps of ASCII and has five more letters behind
    // it.
    longRun[33] = 0xC3;
    longRun[34] = 0xA9;
    int32_t pos = 0, units = 0;
    EXPECT_EQ(ScanUTF8(longRun, pos, units, 40), TUTF8Class::MultiByte);
    // Forty bytes, two of which make one unit.
    EXPECT_EQ(units, 39);
}

TEST(UTF8, MalformedInputRaisesOrIsRefused)
{
    struct Case {
        Bytes Data;
        const char* Message;
        const char* Why;
    };
    // A range error is reported only if the rest is well formed: in the last case the stray 80
    // comes after the too large value and still decides the message.
    const Case cases[] = {
        {{0x41, 0xC3, 0x28}, "Invalid UTF8 Char", "bad continuation"},
        {{0xBF}, "Invalid UTF8 Char", "stray continuation"},
        {{0xFF, 0x41}, "Invalid UTF8 Char", "byte that never starts a sequence"},
        {{0x41, 0xE2, 0x82}, "Not Enought UTF8 Data", "cut off at the end"},
        {{0xF7, 0xBF, 0xBF, 0xBF}, "Invalud Unicode Range", "beyond U+10FFFF"},
        {{0xF7, 0xBF, 0xBF, 0xBF, 0x80}, "Invalid UTF8 Char", "a malformed byte outranks the range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        KOV_EXPECT_THROW_MSG(UTF8ToUnicode(TextOfBytes(c.Data)), EAssertionFailed, c.Message);
        KOV_EXPECT_THROW_MSG(UTF8BytesToUnicode(c.Data, 0, 100), EAssertionFailed, c.Message);
        // Filled beforehand to show that a refused conversion empties the result instead of
        // leaving the old text.
        UnicodeString result = u"old";
        EXPECT_FALSE(TryUTF8ToUnicode(c.Data, 0, 100, result));
        EXPECT_TRUE(result.empty());
    }
    UnicodeString result = u"old";
    // The start lies beyond the single byte, so nothing is left to convert; that is a success with
    // an empty text.
    EXPECT_TRUE(TryUTF8ToUnicode(Bytes{0x41}, 5, 3, result)) << "an empty part is fine";
    EXPECT_TRUE(result.empty());
    // the message names our module and line, as every assertion does
    KOV_EXPECT_THROW_MSG(UTF8ToUnicode("\x80"), EAssertionFailed, "Invalid UTF8 Char (qxUTF8.cpp, line ");
}

TEST(UTF8, StreamingEncoderNeverSplitsASequence)
{
    const UnicodeString s = u"a\xE9\x20AC" u"b";  // 1 + 2 + 3 + 1 bytes
    // The filler shows which bytes the encoder left untouched.
    Bytes buf(5, 0xEE);
    int32_t offset = 0;
    // The call returns the units it encoded and moves offset by the bytes written, so a caller can
    // go on with the rest in a new buffer. Here "a" and the accented letter take three bytes, and
    // the two left are too few for the next sequence.
    EXPECT_EQ(EncodeUTF8(s, 1, 4, buf, offset, 100), 2) << "the euro sign does not fit";
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(buf, (Bytes{0x61, 0xC3, 0xA9, 0xEE, 0xEE}));

    offset = 0;
    // The sign fills bytes 0 to 2 up to the limit exactly; the following "b" has no room although
    // the buffer goes on.
    EXPECT_EQ(EncodeUTF8(s, 3, 2, buf, offset, 3), 1) << "limit below the buffer's end";
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(buf[2], 0xAC);

    offset = 2;
    // Only one unit is left from position 4, so the count of 10 is cut to it.
    EXPECT_EQ(EncodeUTF8(s, 4, 10, buf, offset, 100), 1) << "writes from the offset";
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(buf[2], 'b');

    offset = 0;
    // Unlike UnicodeToUTF8Part, which takes a start below 1 as 1, the encoder writes nothing.
    EXPECT_EQ(EncodeUTF8(s, 0, 4, buf, offset, 100), 0) << "start below 1";
    offset = -1;
    EXPECT_EQ(EncodeUTF8(s, 1, 4, buf, offset, 100), 0) << "offset below 0";
    EXPECT_EQ(offset, -1);
}

}  // namespace
}  // namespace kov
