/*
 * Tests the compressing and decompressing streams and the one-call inflator, with zlib itself as
 * the reference. Generated data, half text-like and half noise, go through our writer into a
 * memory stream, and both zlib and our reader must give the same bytes back; other tests feed our
 * readers with data packed by zlib. Window bits of 15 stand for data with a zlib header and
 * checksum, -15 for raw deflate data. A writer has to be finished or released before its target is
 * read, since deflate holds data back until then.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qyZlibPack.h"
#include "qyZlibUnpack.h"
#include <zlib.h>
#include <algorithm>
#include <random>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ContentOf;
using test::StreamOf;
using test::ZlibDeflate;

// Text-like bytes with repeats (they pack well) followed by noise (they do not).
Bytes TextThenNoise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    // The text has 20 characters before its terminator, so % 20 stays inside it. With n = 1 the
    // half is 0 and the single byte is noise.
    for (size_t i = 0; i < n; ++i)
        b[i] = i < n / 2 ? uint8_t("the quick brown fox "[(i + rng() % 3) % 20]) : uint8_t(rng());
    return b;
}

// Reads a stream to its end in pieces of the given size.
Bytes ReadInPieces(TStream& s, int32_t piece)
{
    Bytes out;
    Bytes buf(static_cast<size_t>(piece));
    for (;;) {
        const int32_t got = s.Read(buf, piece);
        // A read may bring less than was asked for, so only a result of 0 or below ends the loop,
        // not a short piece.
        if (got <= 0)
            return out;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
}

void WriteInPieces(TStream& s, const Bytes& data, size_t piece)
{
    // Empty data lead to no Write at all, which the "nothing written" row relies on. The last
    // piece may be shorter: 70000 bytes in pieces of 999 end with one of 70. A piece of 0 would
    // never end. ASSERT_EQ leaves this function only; the caller goes on.
    for (size_t i = 0; i < data.size(); i += piece) {
        const size_t n = std::min(piece, data.size() - i);
        ASSERT_EQ(s.Write(std::span<const uint8_t>(data.data() + i, n), int32_t(n)), int32_t(n));
    }
}

// zlib itself, as the independent judge of what our streams wrote.
Bytes ZlibInflate(const Bytes& packed, int windowBits)
{
    // The zeroed allocator fields make zlib use its own allocation functions.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
    Bytes out;
    uint8_t buf[4096];
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    int r;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        // The whole input is given at once, so the loop only empties the output buffer. Truncated
        // input ends in Z_BUF_ERROR when no progress is possible, which stops the loop and fails
        // the check for Z_STREAM_END.
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (r == Z_OK);
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

struct RoundTripCase {
    bool Raw;
    uint8_t Level;
    size_t Size;
    size_t WritePiece;
    int32_t ReadPiece;
    const char* Why;
};
// The sizes are chosen around the 64 KiB buffer: 200000 fills three and part of a fourth, 131072
// exactly two, and a piece of 65539 is 3 bytes more than one.
constexpr RoundTripCase kRoundTrips[] = {
    {true, 2, 0, 1, 7, "raw: nothing written"},
    {true, 2, 1, 1, 1, "raw: one byte"},
    {true, 2, 200000, 65536, 4096, "raw: more than one 64 KiB buffer each way"},
    {true, 3, 200000, 1, 65539, "raw, best: byte by byte in, odd pieces out"},
    {false, 0, 70000, 999, 13, "zlib, stored blocks"},
    {false, 1, 200000, 70000, 1, "zlib, fastest, read byte by byte"},
    {false, 2, 131072, 131072, 131072, "zlib, default, one write and one read"},
};

TEST(ZlibStreams, RoundTripInPiecesOfAnySize)
{
    test::TLeakCheck leaks;
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.Why);
        const Bytes data = TextThenNoise(c.Size, uint32_t(c.Size));
        auto packed = New<TMemoryStream>();
        {
            // Both branches of ?: need one type, hence the conversion of the derived reference.
            // The block releases the writer before its output is judged.
            TRef<TZCompressionStream> z = c.Raw ? TRef<TZCompressionStream>(
                                                      New<TDeflateStream>(*packed, c.Level))
                                                : New<TZCompressionStream>(*packed, c.Level);
            WriteInPieces(*z, data, c.WritePiece);
            EXPECT_EQ(z->GetPosition(), int64_t(data.size()));
            z->Finish();
        }
        // zlib itself reads what we wrote...
        EXPECT_EQ(ZlibInflate(ContentOf(*packed), c.Raw ? -15 : 15), data);
        // ...and our reader gives it back.
        packed->SetPosition(0);
        TRef<TZDecompressionStream> u = c.Raw ? TRef<TZDecompressionStream>(
                                                    New<TInflateStream>(*packed, -1))
                                              : New<TZDecompressionStream>(*packed);
        EXPECT_EQ(ReadInPieces(*u, c.ReadPiece), data);
    }
}

TEST(ZlibStreams, LevelsMapToZlibLevels)
{
    const Bytes data = TextThenNoise(50000, 1);
    auto packedBy = [&](uint8_t level, bool raw) {
        auto packed = New<TMemoryStream>();
        TRef<TZCompressionStream> z =
            raw ? TRef<TZCompressionStream>(New<TDeflateStream>(*packed, level))
                : New<TZCompressionStream>(*packed, level);
        z->Write(data, int32_t(data.size()));
        z->Finish();
        return ContentOf(*packed);
    };
    // Level 2 is zlib's default level (6), level 3 its best (9): the same bytes as zlib's own.
    EXPECT_EQ(packedBy(2, true), ZlibDeflate(data, -15, 6));
    EXPECT_EQ(packedBy(3, true), ZlibDeflate(data, -15, 9));
    // Level 0 stores: a zlib header, stored blocks (type 00) and the checksum.
    const Bytes stored = packedBy(0, false);
    // Bytes 0 and 1 are the zlib header. In byte 2, bit 0 marks the last block and bits 1 and 2,
    // picked out by 0x06, hold the block type.
    EXPECT_EQ(stored[2] & 0x06, 0);
    EXPECT_GT(stored.size(), data.size());
}

TEST(ZlibStreams, AStreamWithoutWritesLeavesACompleteEmptyStream)
{
    auto packed = New<TMemoryStream>();
    // Dropping the only reference has to do the work of Finish, or zlib would find no end of
    // stream below.
    New<TZCompressionStream>(*packed, 2).Reset();  // released without a write or Finish
    EXPECT_TRUE(ZlibInflate(ContentOf(*packed), 15).empty());
    // That is 2 + 2 + 4 bytes: the empty block needs 10 bits, 3 for its header and 7 for the end
    // code, rounded up to 2 bytes.
    EXPECT_EQ(packed->GetSize(), 8);  // header, empty final block, checksum
}

// A zlib stream that starts 5 bytes into its source.
TRef<TMemoryStream> ZlibDataAfterPrefix(const Bytes& data)
{
    Bytes all = {1, 2, 3, 4, 5};
    const Bytes z = ZlibDeflate(data, 15);
    all.insert(all.end(), z.begin(), z.end());
    auto s = StreamOf(all);
    // A reader built on this stream has to take its start from the current position, 5; at 0 it
    // would meet the prefix instead of a zlib header.
    s->SetPosition(5);
    return s;
}

TEST(ZlibStreams, DecompressionEndsQuietlyAndRestartsFromItsStart)
{
    const Bytes data = TextThenNoise(100000, 2);
    auto src = ZlibDataAfterPrefix(data);
    auto u = New<TZDecompressionStream>(*src);
    EXPECT_EQ(ReadInPieces(*u, 30000), data);
    uint8_t b[10];
    EXPECT_EQ(u->Read(b, 10), 0) << "past the end: 0, no error";
    EXPECT_EQ(u->GetSize(), -1);
    // Position 0 is allowed although it lies behind, and means a restart at byte 5 of the source.
    // The source is moved after this call, so the reader must put it back when it next reads, not
    // only here.
    u->SetPosition(0);
    src->SetPosition(0);  // another user moved the source: the stream puts it back
    EXPECT_EQ(ReadInPieces(*u, 777), data);
}

TEST(ZlibStreams, DecompressionSeeksOnlyForward)
{
    const Bytes data = TextThenNoise(50000, 3);
    auto src = ZlibDataAfterPrefix(data);
    auto u = New<TZDecompressionStream>(*src);
    uint8_t b[4];
    u->SetPosition(1000);  // skips forward
    ASSERT_EQ(u->Read(b, 4), 4);
    EXPECT_TRUE(std::equal(b, b + 4, data.begin() + 1000));
    u->SetPosition(1004);  // where it stands: no move, no error
    // Origin 1 counts from the current position: 1000 skipped + 4 read + 10 = 1014.
    EXPECT_EQ(u->Seek(10, 1), 1014);
    KOV_EXPECT_THROW_MSG(u->SetPosition(500), EZDecompressionError,
                         "Invalid ZStream operation!");
    KOV_EXPECT_THROW_MSG(u->Seek(-1, 1), EZDecompressionError, "Invalid ZStream operation!");
    // Origin 2 counts from the end. The unpacked size is not known beforehand, so the stream has
    // to unpack the rest to find that it ends at 50000.
    EXPECT_EQ(u->Seek(0, 2), int64_t(data.size()));
    EXPECT_THROW(u->SetPosition(int64_t(data.size()) + 1), EStreamReadError)
        << "a skip the data cannot satisfy";
    KOV_EXPECT_THROW_MSG(u->Write(b, 1), EZDecompressionError, "Invalid ZStream operation!");
}

TEST(ZlibStreams, RawInflateKeepsItsPositionForWholeStreamCopies)
{
    const Bytes data = TextThenNoise(80000, 4);
    auto src = StreamOf(ZlibDeflate(data, -15));
    auto u = New<TInflateStream>(*src, -1);
    uint8_t b[100];
    ASSERT_EQ(u->Read(b, 100), 100);
    EXPECT_EQ(u->GetPosition(), 0) << "reads do not move the position";
    // In TZDecompressionStream this would restart the data. Here the position is still 0, so the
    // next read goes on with bytes 100 to 199.
    u->SetPosition(0);  // nothing: the data go on
    ASSERT_EQ(u->Read(b, 100), 100);
    EXPECT_TRUE(std::equal(b, b + 100, data.begin() + 100));
    KOV_EXPECT_THROW_MSG(u->SetSize(5), EZDecompressionError, "Invalid ZStream operation!");

    // The packed-show reader copies a whole stream of unknown size.
    src->SetPosition(0);
    auto whole = New<TInflateStream>(*src, -1);
    auto copy = New<TMemoryStream>();
    copy->LoadFromStream(*whole);
    EXPECT_EQ(ContentOf(*copy), data);
}

TEST(ZlibStreams, DamagedInputEndsShortOrRaises)
{
    const Bytes data = TextThenNoise(100000, 5);
    Bytes packed = ZlibDeflate(data, 15);
    {
        SCOPED_TRACE("cut in the middle: a short read");
        auto src = StreamOf(Bytes(packed.begin(), packed.begin() + long(packed.size() / 2)));
        auto u = New<TZDecompressionStream>(*src);
        // Truncation raises nothing and looks like a normal end, so a caller that needs all the
        // data has to check the length itself.
        const Bytes got = ReadInPieces(*u, 4096);
        EXPECT_LT(got.size(), data.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    }
    {
        SCOPED_TRACE("garbage: data error");
        Bytes bad = packed;
        // Starting at 10 leaves the 2-byte zlib header intact, so the error comes from the packed
        // data and not from the header check.
        for (size_t i = 10; i < 60; ++i)
            bad[i] ^= 0x5A;
        auto src = StreamOf(bad);
        auto u = New<TZDecompressionStream>(*src);
        KOV_EXPECT_THROW_MSG(ReadInPieces(*u, 4096), EZDecompressionError, "data error");
    }
    {
        SCOPED_TRACE("a preset dictionary would stall the reader: refused");
        const Bytes needDict = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
        auto src = StreamOf(needDict);
        auto u = New<TZDecompressionStream>(*src);
        // zlib reports this case as Z_NEED_DICT, a positive code, so a test for negative codes
        // alone would miss it.
        KOV_EXPECT_THROW_MSG(ReadInPieces(*u, 64), EZDecompressionError, "need dictionary");
    }
}

TEST(ZlibStreams, CompressionRefusesReadsMovesAndShortTargets)
{
    test::TLeakCheck leaks;
    auto packed = New<TMemoryStream>();
    auto z = New<TZCompressionStream>(*packed, 1);
    uint8_t b[4] = {1, 2, 3, 4};
    z->Write(b, 4);
    z->SetPosition(4);  // where it stands
    KOV_EXPECT_THROW_MSG(z->SetPosition(0), EZCompressionError, "Invalid ZStream operation!");
    KOV_EXPECT_THROW_MSG(z->Read(b, 1), EZCompressionError, "Invalid ZStream operation!");
    KOV_EXPECT_THROW_MSG(z->SetSize(0), EZCompressionError, "Invalid ZStream operation!");
    EXPECT_EQ(z->GetSize(), -1);

    // A target that takes nothing: the finish reports it.
    class TNoRoom : public TMemoryStream {
    public:
        using TStream::Write;
        int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
    };
    auto full = New<TNoRoom>();
    auto z2 = New<TZCompressionStream>(*full, 1);
    // Four bytes fit into the buffers, so this write succeeds although the target takes nothing;
    // the loss shows only when Finish empties them.
    z2->Write(b, 4);
    EXPECT_THROW(z2->Finish(), EStreamWriteError);
}

TEST(ZlibStreams, ProgressIsReportedPerBuffer)
{
    const Bytes data = TextThenNoise(300000, 6);
    auto packed = New<TMemoryStream>();
    int packCalls = 0;
    {
        // 300000 / 65536 gives 4 whole buffers, so the check below asks for at least 3 calls.
        auto z = New<TZCompressionStream>(*packed, 0);  // stored: more than 4 full buffers
        z->OnProgress = [&](TCustomZStream&) { ++packCalls; };
        z->Write(data, int32_t(data.size()));
        z->Finish();
    }
    // deflate may keep the last bytes of a write back until more come or the finish.
    EXPECT_GE(packCalls, int(data.size() / TCustomZStream::kBufferSize) - 1);
    packed->SetPosition(0);
    int unpackCalls = 0;
    auto u = New<TZDecompressionStream>(*packed);
    u->OnProgress = [&](TCustomZStream&) { ++unpackCalls; };
    ReadInPieces(*u, 100000);
    // The calls follow the packed bytes taken from the source, one per 64 KiB rounded up, and not
    // the pieces read: a little over 300000 packed bytes give 5.
    EXPECT_EQ(unpackCalls, int((packed->GetSize() + 65535) / 65536));
}

struct InflatorCase {
    size_t Cut;      // packed bytes dropped from the end
    bool Garbage;    // bytes in the middle flipped
    bool ShortSink;  // the target takes nothing
    const char* Message;
    const char* Why;
};
// A null message marks the row that must succeed; the others must raise EZDecompressionError with
// the text given.
constexpr InflatorCase kInflatorCases[] = {
    {0, false, false, nullptr, "whole stream"},
    {100, false, false, "buffer error", "source cut in the middle of a block"},
    {0, true, false, "data error", "corrupt data"},
    {0, false, true, "buffer error", "target takes fewer bytes"},
};

TEST(ZlibStreams, InflatorUnpacksOneWholeRawStream)
{
    test::TLeakCheck leaks;
    const Bytes data = TextThenNoise(150000, 7);
    const Bytes packed = ZlibDeflate(data, -15);
    class TNoRoom : public TMemoryStream {
    public:
        using TStream::Write;
        int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
    };
    for (const InflatorCase& c : kInflatorCases) {
        SCOPED_TRACE(c.Why);
        Bytes in(packed.begin(), packed.end() - long(c.Cut));
        // Raw deflate data carry no checksum, so the damage has to be noticed from the block
        // structure itself.
        if (c.Garbage)
            for (size_t i = 20; i < 200; ++i)
                in[i] ^= 0xA5;
        auto src = StreamOf(in);
        TRef<TMemoryStream> dst = c.ShortSink ? TRef<TMemoryStream>(New<TNoRoom>())
                                              : New<TMemoryStream>();
        auto inflator = New<TInflator>();
        int calls = 0;
        inflator->OnProgress = [&](TInflator&) { ++calls; };
        if (!c.Message) {
            inflator->Inflate(*src, *dst);
            EXPECT_EQ(ContentOf(*dst), data);
            EXPECT_GT(calls, 2);
        } else {
            KOV_EXPECT_THROW_MSG(inflator->Inflate(*src, *dst), EZDecompressionError, c.Message);
        }
    }
}

TEST(ZlibStreams, InflatorPassesStreamErrorsOn)
{
    // Overriding one Read hides the other overloads of the base class, and the using line brings
    // them back.
    class TBrokenSource : public TMemoryStream {
    public:
        using TStream::Read;
        int32_t Read(std::span<uint8_t>, int32_t, int32_t) override
        {
            throw EStreamReadError("disk gone");
        }
    };
    auto src = New<TBrokenSource>();
    auto dst = New<TMemoryStream>();
    // The source's exception must arrive with its own type and text, not turned into an
    // EZDecompressionError.
    KOV_EXPECT_THROW_MSG(New<TInflator>()->Inflate(*src, *dst), EStreamReadError, "disk gone");
}

}  // namespace
}  // namespace kov
