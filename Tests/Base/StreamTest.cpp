/*
 * Checks the streams' byte primitives and what is built on them: typed values, text, growth and
 * copying. Small subclasses play the awkward partners, such as a source without a size, one that
 * overstates it, or a sink that fills up. Read and Write report a short count, while the typed
 * calls and copies that need a full count raise an error. Reading and writing share one position,
 * so tests set it explicitly before they read back. Where content matters, the whole of it is
 * compared, which also shows stale or surplus bytes.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qxStream.h"
#include <cstring>
#include <typeinfo>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ContentOf;
using test::StreamOf;

// A stream that reports no fixed size, as a pipe or an unpacker does.
class TUnsizedStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;
    explicit TUnsizedStream(Bytes data) : FData(std::move(data)) {}
    int64_t GetPosition() override { return FPos; }
    // Stores the position without clipping it; Read copes with one just past the end, because the
    // count left then comes out negative.
    void SetPosition(int64_t pos) override { FPos = size_t(pos); }
    // The negative value stands for "size unknown", so a copy has to read until nothing more
    // arrives.
    int64_t GetSize() override { return -1; }
    void SetSize(int64_t) override {}
    // Overriding one overload hides the base class's others; the using declarations above bring
    // them back.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // The smallest of three limits wins: room in the buffer, bytes left and PerRead. With 7
        // bytes left, PerRead 3 and room for 5, it gives 3.
        const int32_t n = std::min({ClipToBuffer(buffer.size(), offset, count),
                                    int32_t(FData.size() - FPos), PerRead});
        if (n <= 0)
            return 0;
        std::memcpy(buffer.data() + offset, FData.data() + FPos, size_t(n));
        FPos += size_t(n);
        return n;
    }
    // Takes no bytes and says so, which makes the stream a source only.
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
    int32_t PerRead = INT32_MAX;  // at most this many bytes a read, as a pipe gives them

private:
    Bytes FData;
    size_t FPos = 0;
};

// A memory stream that claims more bytes than it has, as a damaged container might.
class TLyingStream : public TMemoryStream {
public:
    // Only the reported size is wrong. After three bytes are written it claims 13, while reads
    // still end after the third.
    int64_t GetSize() override { return TMemoryStream::GetSize() + 10; }
};

// A sink that takes at most Room bytes in all.
class TFullSink : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    // A budget that shrinks with each write, not a limit on the size; a test may refill it between
    // writes.
    int32_t Room = 0;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        const int32_t n = TMemoryStream::Write(buffer, offset, std::min(count, Room));
        // Subtracts what the memory stream really took, which can be less than was asked for.
        Room -= n;
        return n;
    }
};

// The using declaration makes Grow callable from the test, without writing the huge amount of data
// that would lead to it.
class TGrowProbe : public TMemoryStream {
public:
    using TMemoryStream::Grow;
};

TEST(MemoryStream, ReadAtTheEndIsShortNotAnError)
{
    test::TLeakCheck leaks;
    auto s = StreamOf(Bytes(100, 7));
    s->SetPosition(95);
    uint8_t buf[10] = {};
    // From position 95 only 5 of the 10 bytes exist. The count tells the caller so, and the next
    // read at 100 gives 0.
    EXPECT_EQ(s->Read(buf, 10), 5);
    EXPECT_EQ(s->GetPosition(), 100);
    EXPECT_EQ(s->Read(buf, 10), 0);
}

TEST(MemoryStream, GrowsByItsStepsAndNeverToTheLimit)
{
    test::TLeakCheck leaks;
    struct Step {
        int32_t TotalWritten;
        int32_t Capacity;
        const char* Why;
    };
    // The rows share one stream, so each capacity builds on the row before and the order matters.
    // From 112, three steps of 64 lead to 304, the first capacity that holds 241 bytes. As 304 is
    // past 256, byte 305 doubles it to 608, and 1000 bytes double that to 1216.
    constexpr Step kSteps[] = {
        {1, 16, "from empty the first step is 16"},
        {16, 16, "exactly full does not grow"},
        {17, 32, "small blocks grow by 16"},
        {33, 48, "still by 16 at 32"},
        {49, 112, "past 32 by 64"},
        {241, 304, "by 64 up to 256"},
        {305, 608, "past 256 doubling"},
        {1000, 1216, "doubling again"},
    };
    auto s = New<TMemoryStream>();
    const Bytes chunk(2000, 1);
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.Why);
        // Writes only the difference to the row's total, for example 1000 - 305 = 695 bytes. The
        // chunk of 2000 is long enough for the largest step.
        s->Write(chunk, int32_t(step.TotalWritten - s->GetSize()));
        EXPECT_EQ(s->GetSize(), step.TotalWritten);
        EXPECT_EQ(s->Capacity(), step.Capacity);
    }
    auto probe = New<TGrowProbe>();
    EXPECT_FALSE(probe->Grow(kMaxMemoryStreamGrowth)) << "growth to the limit is refused";
    EXPECT_EQ(probe->Capacity(), 0);
    EXPECT_EQ(probe->GetSize(), 0);
}

TEST(MemoryStream, PositionAndSizeAreClipped)
{
    test::TLeakCheck leaks;
    auto s = StreamOf(Bytes(20, 1));
    s->SetPosition(-5);
    EXPECT_EQ(s->GetPosition(), 0);
    s->SetPosition(30);
    EXPECT_EQ(s->GetPosition(), 20);
    s->SetSize(8);
    EXPECT_EQ(s->GetPosition(), 8) << "a cut size pulls the position back";
    s->SetSize(0);
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(s->Capacity(), 0) << "an empty stream holds no block";
    EXPECT_EQ(s->Data(), nullptr);
    s->SetSize(40);
    EXPECT_EQ(ContentOf(*s), Bytes(40, 0)) << "sizing up never shows stale bytes";
    // Cut down to 32 bits, this size would be 0, so the check has to see the full 64-bit value.
    // The refused call leaves the 40 bytes in place.
    EXPECT_THROW(s->SetSize(int64_t(1) << 32), EStreamError);
    EXPECT_EQ(s->GetSize(), 40);
}

TEST(MemoryStream, PrimitivesNeverMoveBytesOutsideTheBuffer)
{
    test::TLeakCheck leaks;
    // Runs the same rows through Read and Write with a 4-byte buffer. For offset 2 and count 10, 4
    // - 2 = 2 bytes move. For offset -3 and count 2, both bytes move from index 0: the count is
    // not shortened by the negative part. FirstTouched is -1 where nothing may move.
    struct Case {
        int32_t Offset;
        int32_t Count;
        int32_t Moved;
        int32_t FirstTouched;
        const char* Why;
    };
    constexpr Case kCases[] = {
        {0, 4, 4, 0, "control: inside the buffer"},
        {2, 10, 2, 2, "count past the buffer's end is cut to it"},
        {-3, 2, 2, 0, "a negative offset counts as 0"},
        {4, 1, 0, -1, "an offset at the buffer's end moves nothing"},
        {9, 1, 0, -1, "an offset past the end moves nothing"},
        {0, -1, 0, -1, "a negative count moves nothing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto src = StreamOf({1, 2, 3, 4, 5, 6, 7, 8});
        // The array is twice as long as the span passed in, so an overrun lands in the 0xEE half,
        // where the loop below finds it.
        uint8_t guarded[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(src->Read(std::span<uint8_t>(guarded, 4), c.Offset, c.Count), c.Moved);
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ(guarded[i], 0xEE) << "byte " << i << " lies outside the buffer";
        // The source starts with 1 and the buffer with zeros, so a 1 here proves that the first
        // byte landed at the clipped offset.
        if (c.FirstTouched >= 0) {
            EXPECT_EQ(guarded[c.FirstTouched], 1);
        }

        auto dst = New<TMemoryStream>();
        const uint8_t src4[8] = {9, 9, 9, 9, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(dst->Write(std::span<const uint8_t>(src4, 4), c.Offset, c.Count), c.Moved);
        // The bytes inside the span are 9, so a 0xEE in the content would mean that Write read
        // beyond it.
        EXPECT_EQ(ContentOf(*dst), Bytes(size_t(c.Moved), 9));
    }
}

TEST(MemoryStream, WritingItsOwnContentSurvivesGrowth)
{
    test::TLeakCheck leaks;
    auto s = StreamOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    s->SetPosition(16);
    // The span points into the stream's own block, and 16 more bytes need a bigger one. If growth
    // released the old block before the bytes were taken from it, the second half would be
    // garbage.
    EXPECT_EQ(s->Write(std::span<const uint8_t>(s->Data(), 16), 16), 16);
    Bytes expected;
    for (int round = 0; round < 2; ++round)
        for (uint8_t b = 1; b <= 16; ++b)
            expected.push_back(b);
    EXPECT_EQ(ContentOf(*s), expected);
}

TEST(StreamTypes, ReadersAssembleValuesFromBytes)
{
    test::TLeakCheck leaks;
    // The values lie back to back, 31 bytes in all, so a reader that took a wrong count would
    // upset those after it. The BE readers put the first byte highest: 12 34 is 0x1234. The others
    // put it lowest: 78 56 34 12 is 0x12345678.
    auto s = StreamOf({0x12, 0x34, 0xFF, 0xFE, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                       0x80, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88,
                       0x00, 0x00, 0xC0, 0x3F, 0xAB, 0x34, 0x12});
    EXPECT_EQ(s->ReadWordBE(), 0x1234);
    EXPECT_EQ(s->ReadSmallIntBE(), -2);
    EXPECT_EQ(s->ReadInteger(), 0x12345678);
    EXPECT_EQ(s->ReadCardinal(), 0xFFFFFFFFu);
    EXPECT_EQ(s->ReadIntegerBE(), int32_t(0x80000001u));
    EXPECT_EQ(s->ReadInt64(), int64_t(0x8807060504030201u));
    EXPECT_EQ(s->ReadSingle(), 1.5f);
    EXPECT_EQ(s->ReadByte(), 0xAB);
    EXPECT_EQ(s->ReadWord(), 0x1234);
}

TEST(StreamTypes, ShortReadRaisesAndConsumesWhatArrived)
{
    test::TLeakCheck leaks;
    auto s = StreamOf({0x41});
    // A word needs two bytes and only one is there. That byte counts as read in spite of the
    // error, so the ReadByte below finds the stream at its end.
    EXPECT_THROW(s->ReadWord(), EStreamReadError);
    EXPECT_EQ(s->GetPosition(), 1);
    EXPECT_THROW(s->ReadByte(), EStreamReadError);
}

TEST(StreamTypes, ReadUpToAsksAgainAfterShortReadsAndStopsAtTheEnd)
{
    test::TLeakCheck leaks;
    auto s = New<TUnsizedStream>(Bytes{1, 2, 3, 4, 5, 6, 7});
    // At most 3 bytes arrive per read, so 5 bytes take two reads, 3 and then 2. The next call gets
    // the last 2, and the one after that returns 0 without raising.
    s->PerRead = 3;
    uint8_t buf[10] = {};
    EXPECT_EQ(s->ReadUpTo({buf, 5}), 5u);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(s->ReadUpTo(buf), 2u) << "the stream ends first";
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{6, 7}));
    EXPECT_EQ(s->ReadUpTo(buf), 0u);
}

TEST(StreamTypes, WritersPutLittleEndianBytes)
{
    test::TLeakCheck leaks;
    auto s = New<TMemoryStream>();
    s->WriteByte(0xAB);
    s->WriteWord(0x1234);
    s->WriteInteger(-2);
    s->WriteCardinal(0x01020304);
    s->WriteInt64(0x0102030405060708);
    s->WriteSingle(1.5f);
    // Writes the two UTF-16 units alone, four bytes with neither a length in front nor a
    // terminator behind.
    s->WriteUnicodeString(u"AB");
    // The start counts from 1, so 2 means 'y', and the count of 100 is cut to the two characters
    // left.
    s->WriteAnsiString("xyz", 2, 100);
    EXPECT_EQ(ContentOf(*s),
              (Bytes{0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x08,
                     0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0x41,
                     0x00, 0x42, 0x00, 'y', 'z'}));
}

TEST(StreamTypes, WritersRaiseOnAShortWrite)
{
    test::TLeakCheck leaks;
    auto sink = New<TFullSink>();
    sink->Room = 3;
    // Three of the four bytes fit. The error does not take them back, which is why the final size
    // includes a 3.
    EXPECT_THROW(sink->WriteInteger(1), EStreamWriteError);
    sink->Room = 5000;
    // Two chunks take 4096 of the 5000 bytes of room. The third gets 904 in and then raises, so
    // the sink ends up full.
    EXPECT_THROW(sink->WriteAnsiString(std::string(6000, 'a')), EStreamWriteError)
        << "the third chunk of 2048 does not fit";
    EXPECT_EQ(sink->GetSize(), 3 + 5000);
}

// A memory stream that counts the calls of its primitives: a subclass that overrides them must
// see every typed value, however the plain memory stream moves its own.
class TCountingMemoryStream : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    // Counts the call and passes it on, so the results are those of the plain memory stream.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        ++Reads;
        return TMemoryStream::Read(buffer, offset, count);
    }
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        ++Writes;
        return TMemoryStream::Write(buffer, offset, count);
    }
    int Reads = 0;
    int Writes = 0;
};

TEST(StreamTypes, EveryStreamKindMovesTheSameTypedBytes)
{
    test::TLeakCheck leaks;
    auto plain = New<TMemoryStream>();
    auto text = New<TStringStream>();
    auto counting = New<TCountingMemoryStream>();
    // Going through the base pointer makes the calls those of a caller who knows only TStream,
    // whatever shortcut a subclass may have.
    for (TStream* s : {static_cast<TStream*>(plain.Get()), static_cast<TStream*>(text.Get()),
                       static_cast<TStream*>(counting.Get())}) {
        SCOPED_TRACE(typeid(*s).name());
        s->WriteByte(0xAB);
        s->WriteWord(0x1234);
        s->WriteInteger(-2);
        s->WriteCardinal(0x01020304);
        s->WriteInt64(-0x0102030405060708);
        s->WriteSingle(-1.5f);
        // 1 + 2 + 4 + 4 + 8 + 4 bytes. A wrong size stops the test here, as the reads below would
        // only fail in a row.
        ASSERT_EQ(s->GetSize(), 23);
        s->SetPosition(0);
        EXPECT_EQ(s->ReadByte(), 0xAB);
        EXPECT_EQ(s->ReadWord(), 0x1234);
        EXPECT_EQ(s->ReadInteger(), -2);
        EXPECT_EQ(s->ReadCardinal(), 0x01020304u);
        EXPECT_EQ(s->ReadInt64(), -0x0102030405060708);
        EXPECT_EQ(s->ReadSingle(), -1.5f);
        // Reads the little-endian bytes again in big-endian order, starting behind the first byte:
        // 34 12, then FE FF FF FF, then 04 03. That is 8 bytes, so the position ends at 9.
        s->SetPosition(1);
        EXPECT_EQ(s->ReadWordBE(), 0x3412);
        EXPECT_EQ(s->ReadIntegerBE(), int32_t(0xFEFFFFFFu));
        EXPECT_EQ(s->ReadSmallIntBE(), 0x0403);
        EXPECT_EQ(s->GetPosition(), 9);
    }
    EXPECT_EQ(ContentOf(*plain), ContentOf(*counting));
    EXPECT_EQ(ContentOf(*text), ContentOf(*counting));
    EXPECT_EQ(counting->Writes, 6) << "one call of the primitive per value";
    // Six reads in the first pass and three big-endian ones in the second.
    EXPECT_EQ(counting->Reads, 9);
}

TEST(StreamTypes, TypedWritesInsideAndPastTheContent)
{
    test::TLeakCheck leaks;
    auto s = New<TMemoryStream>();
    s->SetSize(64);  // a block with room to spare
    s->SetSize(6);
    s->SetPosition(2);
    // Fills bytes 2 and 3 of 6. The cardinal after it covers 4 to 7 and so crosses the end, which
    // moves the size to 8.
    s->WriteWord(0x0201);
    EXPECT_EQ(s->GetSize(), 6) << "inside the content the size stays";
    s->WriteCardinal(0x06050403);
    EXPECT_EQ(s->GetSize(), 8) << "past it the size follows the position";
    EXPECT_EQ(ContentOf(*s), (Bytes{0, 0, 1, 2, 3, 4, 5, 6}));
    // Past the block: the stream grows by its steps, the content kept.
    for (int i = 0; i < 100; ++i)
        s->WriteInt64(i);
    // 100 values of 8 bytes follow the first 8. The last of them, 99, therefore starts at 800.
    EXPECT_EQ(s->GetSize(), 808);
    EXPECT_GE(s->Capacity(), 808);
    s->SetPosition(800);
    EXPECT_EQ(s->ReadInt64(), 99);
    EXPECT_THROW(s->ReadByte(), EStreamReadError);
    EXPECT_EQ(s->GetPosition(), 808);
}

TEST(StreamText, ReadersFillInPlaceAndStopShort)
{
    test::TLeakCheck leaks;
    auto s = StreamOf({'a', 'b', 'c'});
    std::string text = "-----";
    // The start counts from 1, so filling begins at the second character. Ten is cut to the 4
    // places left, the stream has only 3 bytes, and the last dash stays. The string keeps its
    // length.
    EXPECT_EQ(s->ReadAnsiChars(text, 2, 10), 3) << "count is cut to the text, then short";
    EXPECT_EQ(text, "-abc-");

    auto u = StreamOf({0x41, 0x00, 0x42, 0x00, 0x43});
    UnicodeString wide = u"....";
    // Five bytes hold two whole UTF-16 units. The places that were not filled keep their dots.
    EXPECT_EQ(u->ReadUnicodeChars(wide, 0, 4), 2) << "the odd last byte is dropped";
    EXPECT_EQ(wide, u"AB..");
}

TEST(StreamCopy, LoadFromStreamTakesTheWholeSourceAndRestoresIt)
{
    test::TLeakCheck leaks;
    auto source = StreamOf({1, 2, 3, 4, 5});
    source->SetPosition(3);
    auto target = StreamOf({9, 9, 9, 9, 9, 9, 9, 9});
    target->SetPosition(6);
    // Reads the source from its start although it stands at 3, then puts it back there. The target
    // loses its eight old bytes and is left at position 0, ready to be read.
    target->LoadFromStream(*source);
    EXPECT_EQ(ContentOf(*target), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(target->GetPosition(), 0);
    EXPECT_EQ(source->GetPosition(), 3);

    // With a reported size of -1 the target cannot be sized in advance. The five bytes from the
    // first load must be gone as well.
    auto unsized = New<TUnsizedStream>(Bytes(70000, 3));
    target->LoadFromStream(*unsized);
    EXPECT_EQ(ContentOf(*target), Bytes(70000, 3)) << "an unsized source is copied to its end";
}

TEST(StreamCopy, ShortSourcesAndSinksRaise)
{
    test::TLeakCheck leaks;
    auto liar = New<TLyingStream>();
    liar->Write(Bytes{1, 2, 3}, 3);
    auto target = New<TMemoryStream>();
    // The source promises 13 bytes and delivers 3, which has to raise rather than leave a target
    // padded with bytes that were never read.
    EXPECT_THROW(target->LoadFromStream(*liar), EStreamReadError);
    EXPECT_EQ(liar->GetPosition(), 3) << "the source's position is restored after the error";
    EXPECT_EQ(target->GetPosition(), 0);
    auto copy = New<TMemoryStream>();
    // CopyFrom starts at the source's current position, unlike LoadFromStream, so the rewind is
    // needed to have 3 bytes to copy.
    liar->SetPosition(0);
    EXPECT_THROW(copy->CopyFrom(*liar, 100), EStreamReadError);
    EXPECT_EQ(ContentOf(*copy), (Bytes{1, 2, 3})) << "bytes that never arrived are no content";

    auto sink = New<TFullSink>();
    sink->Room = 40000;
    auto big = StreamOf(Bytes(50000, 1));
    // The qualified name calls the base class's copy directly, bypassing an override. The 40000
    // bytes that went in before the error stay in the sink.
    EXPECT_THROW(sink->TStream::CopyFrom(*big, 50000), EStreamWriteError);
    EXPECT_EQ(sink->GetSize(), 40000);
}

TEST(StringStream, StartsWithItsTextAndGivesItBack)
{
    test::TLeakCheck leaks;
    auto s = New<TStringStream>(std::string("hello"));
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_EQ(s->GetPosition(), 0);
    // The stream starts at 0 in front of its text, so without this move the "!" would overwrite
    // the 'h' instead of being appended.
    s->SetPosition(5);
    s->WriteAnsiString("!");
    EXPECT_EQ(s->DataString(), "hello!");
}

}  // namespace
}  // namespace kov
