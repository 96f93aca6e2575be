/*
 * Covers guessing the encoding of a byte sample and then decoding a stream with the converter
 * chosen. DetectUnicodeText weighs the evidence for UTF-16 in either byte order, DetectConverter
 * settles on a converter or none, and TStreamReader decodes in chunks while tracking CharPos in
 * UTF-16 units and BytePos in bytes. TReaderFixture keeps the order the reader needs: the stream
 * is opened, Start detects and sets the converter, and then text can be read. The later tests look
 * at seeking, bad bytes and progress reports.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qxStream.h"
#include "qxTextConverter.h"
#include "qxTextReader2.h"
#include "TestBytes.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;
using test::StreamOf;

// Writes the low byte first: u'A' becomes 41 00. Shifting instead of copying memory makes the
// result independent of the machine's own byte order.
Bytes UTF16LE(std::u16string_view s, bool mark)
{
    Bytes b;
    if (mark)
        b = {0xFF, 0xFE};
    for (char16_t c : s) {
        b.push_back(uint8_t(c & 0xFF));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

// The high byte comes first, so u'A' becomes 00 41. No mark is written; a caller that wants one
// puts FE FF in front.
Bytes UTF16BE(std::u16string_view s)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c & 0xFF));
    }
    return b;
}

// A reader over a stream, opened and detected as its users do.
struct TReaderFixture {
    // Declared before Reader and so destroyed after it, which keeps the stream alive behind the
    // raw pointer given to Open.
    TRef<TMemoryStream> Stream;
    TRef<TStreamReader> Reader = New<TStreamReader>();

    explicit TReaderFixture(const Bytes& bytes) : Stream(StreamOf(bytes))
    {
        Reader->Open(Stream.Get());
    }
    // Gives false when no converter fits the bytes, so tests that read text assert it first.
    bool Start() { return Reader->SetConverter(Reader->Detect(), TReaderState{}); }
    // Everything from here on, in chunks of at most chunk units.
    std::u16string ReadAll(int32_t chunk = 4096)
    {
        std::u16string out;
        std::vector<char16_t> buf(static_cast<size_t>(chunk));
        for (;;) {
            int32_t n = 0;
            Reader->ReadChars(buf, n, chunk);
            // The end shows as a count of 0; the return value does not tell, since ReadChars also
            // returns true at the end of the text.
            if (n == 0)
                return out;
            out.append(buf.data(), size_t(n));
        }
    }
};

struct TUnicodeCase {
    Bytes Data;
    uint16_t Tests;
    uint32_t Expected;  // exact result, or the mask it must hit when Any is set
    bool Any;
    const char* Why;
};

TEST(DetectUnicodeText, ClassifiesUTF16ByItsEvidence)
{
    // Rows with Tests 0 still expect findings, so 0 does not mean that nothing is tested. In the
    // "Hello, world" row, CR LF starts at offset 12, an even one, and therefore reads as the
    // single unit 0x0A0D, which rules UTF-16 out.
    const TUnicodeCase cases[] = {
        {{}, 0, 0, false, "no bytes"},
        {{0x41}, 0, 0, false, "fewer than 2 bytes"},
        {BytesOf("AB"), 0, 0, false, "ASCII text is no UTF-16"},
        {BytesOf("Hello, world\r\n"), 0, 0, false, "CR LF bytes are illegal as one unit"},
        {UTF16LE(u"Ab", false), 0, kTextUnicodeASCII16 | kTextUnicodeStatistics, false,
         "little-endian Latin text"},
        {UTF16LE(u"a b", false), 0, 0x0007, false, "a blank adds the control finding"},
        {UTF16BE(u"Ab"), 0, 0x0030, false, "big-endian Latin text"},
        {UTF16LE(u"Abc", false), 0xFF0F, 0x000F, true, "the little-endian test passes"},
        {UTF16BE(u"Abc"), 0xFF0F, 0, false, "the little-endian test fails on BE text"},
        {UTF16BE(u"Abc"), 0x00F0, 0x00F0, true, "the big-endian test passes"},
        {{0xFF, 0xFE, 0x0D, 0x0A}, 0, kTextUnicodeSignature, true,
         "a mark keeps the LE bits even next to illegal units"},
        {{0xFE, 0xFF, 0x00, 0x41}, 0, 0x00F0, true, "a swapped mark keeps only the BE bits"},
        {{0x41, 0x00, 0x42}, 0, 0, false, "an odd length without a mark is no UTF-16"},
        {{0x41, 0x00, 0xFF, 0xFF}, 0, 0, false, "U+FFFF is illegal"},
        {{0x00, 0x00, 0x00, 0x00}, 0, 0, false, "zero bytes show no byte order"},
    };
    for (const TUnicodeCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const uint32_t r = DetectUnicodeText(c.Data, 0, int32_t(c.Data.size()), c.Tests);
        // For Any rows, at least one expected bit must be set and no other bit in the low byte;
        // higher bits are not checked. With 0x00F0 expected, 0x0010 passes and 0x0011 fails.
        if (c.Any) {
            EXPECT_NE(r & c.Expected, 0u);
            EXPECT_EQ(r & ~c.Expected & 0xFF, 0u) << std::hex << r;
        } else {
            EXPECT_EQ(r, c.Expected) << std::hex << r;
        }
        // A result must never claim both byte orders, whatever the row expects.
        EXPECT_FALSE((r & kTextUnicodeLEMask) && (r & kTextUnicodeBEMask));
    }
}

TEST(DetectConverter, ChoosesUTF16ThenTheRegisteredClasses)
{
    struct Case {
        Bytes Data;
        const TConverterClass* Expected;
        const char* Why;
    };
    std::string controls(200, 'a');
    // Two bytes of 200 are enough to turn away a sample that is otherwise plain ASCII.
    controls[10] = controls[20] = 1;  // 1 % control bytes
    const Case cases[] = {
        {UTF16LE(u"text", true), &TUnicodeConverter::ClassInfo, "little-endian with a mark"},
        {UTF16BE(u"text"), &TBEConverter::ClassInfo, "big-endian without a mark"},
        {BytesOf("\xEF\xBB\xBF"), &TUTF8Converter::ClassInfo, "a UTF-8 mark alone"},
        {BytesOf("caf\xC3\xA9"), &TUTF8Converter::ClassInfo, "valid multi-byte UTF-8"},
        {BytesOf("plain"), &TUTF8Converter::ClassInfo, "ASCII: only possible, still chosen"},
        {BytesOf("caf\xE9 au lait"), nullptr, "Latin-1 is no UTF-8"},
        {BytesOf(controls), nullptr, "control bytes make up 1 %"},
        {{}, nullptr, "nothing to look at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TCustomConverter> conv = DetectConverter(c.Data, 0, int32_t(c.Data.size()));
        if (!c.Expected) {
            EXPECT_FALSE(conv);
            continue;
        }
        ASSERT_TRUE(conv);
        // Each converter class has one ClassInfo object, so comparing addresses compares classes.
        EXPECT_EQ(&conv->GetClass(), c.Expected);
    }
    // 1 means merely possible, as ASCII fits many encodings; 2 means a multi-byte sequence was
    // seen. A sample can end in the middle of a character, so the lone C3 at the end still earns
    // 2.
    EXPECT_EQ(TUTF8Converter::ClassInfo.Detect(BytesOf("plain"), 0, 5), 1);
    EXPECT_EQ(TUTF8Converter::ClassInfo.Detect(BytesOf("caf\xC3"), 0, 4), 2)
        << "a sequence cut off by the end of the sample passes";
}

TEST(TRegisterConverter, ExcludesAndIncludesByClass)
{
    test::TLeakCheck leaks;
    auto reg = New<TRegisterConverter>();
    // Add gives the index of the new entry, or -1 for a class that is already registered.
    EXPECT_EQ(reg->Add(TUTF8Converter::ClassInfo), 0);
    EXPECT_EQ(reg->Add(TUTF8Converter::ClassInfo), -1) << "already there";
    EXPECT_EQ(reg->Add(TBEConverter::ClassInfo), 1);
    EXPECT_EQ(reg->Exclude(TUTF8Converter::ClassInfo), 0);
    // An excluded class can no longer be found by IndexOf, yet the registry still knows it, so
    // Include and IncludeAll can bring it back.
    EXPECT_EQ(reg->IndexOf(TUTF8Converter::ClassInfo), -1);
    EXPECT_EQ(reg->Exclude(TUTF8Converter::ClassInfo), -1) << "already left out";
    EXPECT_EQ(reg->Included(nullptr).size(), 1u);
    EXPECT_EQ(reg->Include(TUTF8Converter::ClassInfo), 0);
    EXPECT_EQ(reg->Included(&TBEConverter::ClassInfo).size(), 1u);
    reg->Exclude(TBEConverter::ClassInfo);
    reg->IncludeAll();
    EXPECT_EQ(reg->Included(nullptr).size(), 2u);
    EXPECT_EQ(reg->Count(), 2);
}

TEST(TStreamReader, DeliversTheMarkAsACharacter)
{
    test::TLeakCheck leaks;
    {
        // The literal is split because a hex escape takes in all hex digits that follow: "\xBFA"
        // would be one escape, not two characters.
        TReaderFixture f(BytesOf("\xEF\xBB\xBF" "A"));
        ASSERT_TRUE(f.Start());
        // The mark is not swallowed but arrives as U+FEFF, so it takes up a character position
        // like any other.
        EXPECT_EQ(f.ReadAll(), u"\uFEFFA");
    }
    {
        TReaderFixture f(UTF16LE(u"Hi", true));
        ASSERT_TRUE(f.Start());
        EXPECT_EQ(&f.Reader->Converter->GetClass(), &TUnicodeConverter::ClassInfo);
        EXPECT_EQ(f.ReadAll(), u"\uFEFFHi");
    }
}

TEST(TStreamReader, SplitsASurrogatePairOverTwoCalls)
{
    // These four bytes are U+1F600, which UTF-16 writes as the pair D83D DE00.
    TReaderFixture f(BytesOf("\xF0\x9F\x98\x80" "x"));
    ASSERT_TRUE(f.Start());
    char16_t buf[4] = {};
    int32_t n = 0;
    EXPECT_TRUE(f.Reader->ReadChars(buf, n, 1));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0xD83D);
    // With room for one unit, the second half waits in Pending and CharPos stays 0. It moves to 2
    // once both halves are out, so it never rests inside this pair.
    EXPECT_EQ(f.Reader->Pending, 1);
    EXPECT_EQ(f.Reader->CharPos, 0);
    n = 0;
    EXPECT_TRUE(f.Reader->ReadChars(buf, n, 1));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0xDE00);
    EXPECT_EQ(f.Reader->Pending, 0);
    EXPECT_EQ(f.Reader->CharPos, 2);
    EXPECT_EQ(f.Reader->BytePos, 4);

    TReaderFixture g(BytesOf("\xF0\x9F\x98\x80"));
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(g.ReadAll(2), u"\U0001F600") << "with room for two both come at once";
}

TEST(TStreamReader, ReadsLongTextsInSmallChunks)
{
    std::u16string text;
    // The repeating alphabet makes a lost or doubled chunk visible. The two characters added at
    // the end are outside ASCII, and U+4E2D has two nonzero bytes.
    for (int i = 0; i < 20000; ++i)
        text += char16_t(u'a' + i % 26);
    text += u"\u00E9\u4E2D";
    TReaderFixture le(UTF16LE(text, true));
    ASSERT_TRUE(le.Start());
    EXPECT_EQ(le.ReadAll(100), u"\uFEFF" + text);

    Bytes be = {0xFE, 0xFF};
    const Bytes body = UTF16BE(text);
    be.insert(be.end(), body.begin(), body.end());
    TReaderFixture b(be);
    ASSERT_TRUE(b.Start());
    EXPECT_EQ(b.ReadAll(100), u"\uFEFF" + text);

    std::string utf8;
    for (int i = 0; i < 40000; ++i)
        utf8 += (i % 7 == 0) ? "\xC3\xA9" : "z";  // sequences cross every buffer boundary
    TReaderFixture u(BytesOf(utf8));
    ASSERT_TRUE(u.Start());
    const std::u16string got = u.ReadAll(333);
    ASSERT_EQ(got.size(), 40000u);
    EXPECT_EQ(got[0], u'\u00E9');
    EXPECT_EQ(got[1], u'z');
    // Bytes and characters differ here: 5715 of the 40000 characters take two bytes, so the
    // position must be 45715.
    EXPECT_EQ(u.Reader->BytePos, int64_t(utf8.size()));
}

TEST(TStreamReader, SeeksForwardAndBack)
{
    TReaderFixture f(BytesOf("hello world"));
    ASSERT_TRUE(f.Start());
    char16_t buf[8];
    int32_t n = 0;
    f.Reader->ReadChars(buf, n, 6);
    EXPECT_TRUE(f.Reader->Seek(0));
    n = 0;
    f.Reader->ReadChars(buf, n, 1);
    EXPECT_EQ(buf[0], u'h');
    // In "hello world" the w has index 6. Reading it moves CharPos to 7, and the failed Seek(100)
    // has to come back there, so that the next character is the o.
    EXPECT_TRUE(f.Reader->Seek(6));
    n = 0;
    f.Reader->ReadChars(buf, n, 1);
    EXPECT_EQ(buf[0], u'w');
    EXPECT_FALSE(f.Reader->Seek(100)) << "beyond the end";
    EXPECT_EQ(f.Reader->CharPos, 7) << "the position stays";
    n = 0;
    f.Reader->ReadChars(buf, n, 1);
    EXPECT_EQ(buf[0], u'o');
    EXPECT_TRUE(f.Reader->Seek(f.Reader->CharPos)) << "no reading needed";
}

TEST(TStreamReader, EndsOrSwitchesEncodingAtABadByte)
{
    test::TLeakCheck leaks;
    // Detection looks at 512 bytes: the bad bytes come after them.
    const std::string lead(600, 'x');
    {
        // 600 bytes of lead and "abc" put the bad byte at offset 603, where BytePos must stop. FF
        // cannot occur in UTF-8, and the bytes from there on suit no other converter either.
        TReaderFixture f(BytesOf(lead + "abc\xFF" "def"));
        ASSERT_TRUE(f.Start());
        EXPECT_EQ(f.ReadAll(), std::u16string(600, u'x') + u"abc")
            << "nothing else reads the rest: the text ends there";
        int32_t n = 0;
        char16_t buf[4];
        EXPECT_TRUE(f.Reader->ReadChars(buf, n, 4));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(f.Reader->BytePos, 603) << "the position stays at the bad byte";
    }
    {
        // UTF-8 first, then UTF-16 little-endian with its mark (FF is no UTF-8 lead byte).
        Bytes b = BytesOf(lead);
        const Bytes tail = UTF16LE(u"cd", true);
        b.insert(b.end(), tail.begin(), tail.end());
        TReaderFixture f(b);
        ASSERT_TRUE(f.Start());
        // Decoding stops at offset 600, and detection starts again there and finds the mark FF FE.
        // The new converter delivers that mark as a character, so U+FEFF appears in the middle of
        // the text.
        EXPECT_EQ(f.ReadAll(), std::u16string(600, u'x') + u"\uFEFFcd");
        EXPECT_EQ(&f.Reader->Converter->GetClass(), &TUnicodeConverter::ClassInfo);
    }
}

TEST(TStreamReader, RefusesWhatNoConverterReads)
{
    // E9 would open a three-byte sequence, but "!" cannot continue one. As bytes follow it, this
    // does not pass as a sequence cut off by the end.
    TReaderFixture f(BytesOf("caf\xE9!!"));
    EXPECT_FALSE(f.Start());
    int32_t n = 0;
    char16_t buf[4];
    EXPECT_TRUE(f.Reader->ReadChars(buf, n, 4)) << "without a converter nothing comes";
    EXPECT_EQ(n, 0);
    // Even the start cannot be sought without a converter.
    EXPECT_FALSE(f.Reader->Seek(0));
}

TEST(TStreamReader, ReportsProgressAfterEveryRead)
{
    TReaderFixture f(BytesOf(std::string(70000, 'q')));
    ASSERT_TRUE(f.Start());
    std::vector<int64_t> positions;
    f.Reader->OnProgress = [&](TStream*, int64_t pos, int64_t size) {
        EXPECT_EQ(size, 70000);
        positions.push_back(pos);
    };
    EXPECT_EQ(f.ReadAll().size(), 70000u);
    ASSERT_GE(positions.size(), 3u);
    // The first report comes after one full buffer and the last equals the stream size, though the
    // final read may fill only part of the buffer. Positions are counted in bytes.
    EXPECT_EQ(positions.front(), TCustomConverter::kBufferSize);
    EXPECT_EQ(positions.back(), 70000);
}

}  // namespace
}  // namespace kov
