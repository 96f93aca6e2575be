/*
 * Checks in-place block removal with its undo, and a set of stream wrappers that checksum, window,
 * scramble or cache another stream. Data starts as a plain byte vector, is loaded into a rewound
 * memory stream, goes through the class under test, and is compared with bytes worked out
 * separately. RemoveBlocks changes the stream itself, and RollBack depends on the journal stream
 * given at construction, so both must be called on the same TStreamUtil. Subclasses of
 * TMemoryStream add counting, short reads and failures underneath the tested classes.
 */
#include "KovTest.h"
#include "qxStreamUtils.h"
#include "qyStreamUtils.h"
#include "StreamTestUtil.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives the same bytes for the same seed, so a failing case can be repeated. The buffer starts
// three bytes too long because each step stores four: for n = 5 the second step writes bytes 4 to
// 7, and the resize then drops 5 to 7.
Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n + 3);
    for (size_t i = 0; i < n; i += 4) {
        const uint32_t v = rng();
        std::memcpy(&b[i], &v, 4);
    }
    b.resize(n);
    return b;
}

// Byte i holds i modulo 256, so within the first 256 bytes a value names its own offset. After
// that the values repeat: byte 300 holds 44.
Bytes CountingBytes(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i);
    return b;
}

template <class S = TMemoryStream>
TRef<S> NewStreamOf(const Bytes& bytes)
{
    auto s = New<S>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    // The write leaves the position at the end, where a read would find nothing, so the stream is
    // rewound before it is handed out.
    s->SetPosition(0);
    return s;
}

using test::ContentOf;

// ---- CRC-32 ----

TEST(Crc32Stream, GivesTheStandardCrcOfWhatPasses)
{
    auto sink = New<TMemoryStream>();
    auto crc = New<TCrc32Stream>(sink.Get());
    EXPECT_EQ(crc->GetCRC(), 0u) << "nothing yet";
    const char* digits = "123456789";
    crc->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(digits), 9), 9);
    EXPECT_EQ(crc->GetCRC(), 0xCBF43926u) << "the published check value";
    EXPECT_EQ(sink->GetSize(), 9);

    // Reading through it in odd pieces agrees with zlib's CRC over the whole.
    const Bytes data = RandomBytes(100003, 1);
    auto src = NewStreamOf(data);
    crc->Source = src.Get();
    // Without this the nine digits written above would still be part of the running value.
    crc->Reset();
    Bytes buf(997);
    // 100003 bytes in pieces of 997 make 100 full reads and one of 303, so a short last piece is
    // covered too. The read after it returns 0 and ends the loop.
    while (crc->Read(buf, 0, 997) > 0) {
    }
    EXPECT_EQ(crc->GetCRC(), uint32_t(crc32(0, data.data(), uInt(data.size()))));
    // SetCRC sets the inner register while GetCRC returns its complement, so 0x12345678 comes back
    // as 0xEDCBA987.
    crc->SetCRC(0x12345678);
    EXPECT_EQ(crc->GetCRC(), ~0x12345678u);
}

// ---- In-place block removal ----

Bytes WithoutRanges(const Bytes& data, std::vector<TStreamBlock> ranges)
{
    // Marking bytes instead of cutting ranges one by one makes order and overlap irrelevant: {10,
    // 30} and {20, 30} mark bytes 10 to 49 and leave 60 of 100. The ranges must lie inside the
    // data, since fill_n checks no bounds.
    std::vector<uint8_t> gone(data.size());
    for (const auto& r : ranges)
        std::fill_n(gone.begin() + r.Offset, r.Length, 1);
    Bytes out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        if (!gone[i])
            out.push_back(data[i]);
    return out;
}

struct RemoveCase {
    // Also serves as the seed, so cases of equal size work on equal data.
    size_t Size;
    std::vector<TStreamBlock> Ranges;
    const char* Why;
};

TEST(StreamUtil, RemovesRangesInPlace)
{
    // Declared first and therefore destroyed last, after the streams and utilities of the test
    // have gone.
    test::TLeakCheck leaks;
    const int64_t MiB = 1048576;
    // In the last case {MiB - 1, 2} takes the final byte of the first MiB and the first byte of
    // the second, and {3 * MiB - 5, 7} straddles the third boundary in the same way.
    const RemoveCase cases[] = {
        {100, {{10, 10}, {20, 10}}, "touching ranges join: bytes 0-9 then 30-99"},
        {100, {{90, 10}}, "the last bytes only shorten the stream"},
        {100, {{0, 100}}, "everything"},
        {100, {{50, 20}, {10, 5}, {30, 1}}, "ranges in any order"},
        {100, {{10, 30}, {20, 30}}, "overlapping ranges count once"},
        {100, {{10, 0}}, "an empty range removes nothing"},
        {size_t(3 * MiB), {{1024, 5000}}, "a range near the start of 3 MiB moves every later byte"},
        {size_t(3 * MiB + 17),
         {{3 * MiB - 5, 7}, {MiB - 1, 2}, {5, MiB - 100}, {2 * MiB + 3, MiB / 2}},
         "several ranges across the 1 MiB buffer boundaries"},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const Bytes data = RandomBytes(c.Size, uint32_t(c.Size));
        auto s = NewStreamOf(data);
        auto journal = New<TMemoryStream>();
        auto util = New<TStreamUtil>(*s, journal.Get());
        util->RemoveBlocks(c.Ranges);
        EXPECT_EQ(ContentOf(*s), WithoutRanges(data, c.Ranges));
    }
}

TEST(StreamUtil, RemovalCanBeUndoneAfterItFinished)
{
    const Bytes data = RandomBytes(2500000, 2);
    auto s = NewStreamOf(data);
    auto journal = New<TMemoryStream>();
    auto util = New<TStreamUtil>(*s, journal.Get());
    const std::vector<TStreamBlock> ranges = {{100, 300000}, {2000000, 400000}};
    util->RemoveBlocks(ranges);
    EXPECT_EQ(util->Total(), 700000);
    // The zip archive appends new data, fails, and cuts them off again before undoing.
    s->SetPosition(s->GetSize());
    s->Write(data, 1000);
    // Cuts back to 1800000 bytes, the length the removal left, so the 1000 appended bytes are gone
    // before the undo begins.
    s->SetSize(int64_t(data.size()) - 700000);
    // Starting at -1 accepts a first report of 0, and the final check still fails if the handler
    // is never called.
    int64_t lastProcessed = -1;
    util->OnRollbackProgress = [&](int64_t processed, int64_t total, bool&) {
        EXPECT_GE(processed, lastProcessed);
        EXPECT_LE(processed, total);
        lastProcessed = processed;
    };
    util->RollBack();
    EXPECT_EQ(ContentOf(*s), data);
    EXPECT_EQ(lastProcessed, 700000);
}

// Fails the n-th write or resize (counting from 1); 0 never fails.
class THalfWriteFailingStream : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    int FailAt = 0;
    // Write and SetSize share this counter, so FailAt picks one operation out of a single sequence
    // of both.
    int Calls = 0;
    // Overriding this overload would hide the others of the same name, which the using
    // declarations bring back for callers with two arguments.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        if (++Calls == FailAt) {
            // Half the chunk lands before the failure, as on a disk that fills up.
            TMemoryStream::Write(buffer, offset, count / 2);
            throw EStreamWriteError("disk full");
        }
        return TMemoryStream::Write(buffer, offset, count);
    }
    void SetSize(int64_t n) override
    {
        // Growing is not counted: the size comparison comes first, and && then skips the
        // increment.
        if (n < GetSize() && ++Calls == FailAt)
            throw EStreamWriteError("cannot truncate");
        TMemoryStream::SetSize(n);
    }
};

TEST(StreamUtil, RollBackRestoresTheBytesAfterAnyFailure)
{
    test::TLeakCheck leaks;
    const Bytes data = RandomBytes(3670016, 3);
    const std::vector<TStreamBlock> ranges = {{1024, 700000}, {2097152, 10}, {3500000, 100000}};
    bool finished = false;
    for (int failAt = 1; !finished; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_LT(failAt, 50);
        auto s = NewStreamOf<THalfWriteFailingStream>(data);
        s->FailAt = failAt;
        auto journal = New<TMemoryStream>();
        auto util = New<TStreamUtil>(*s, journal.Get());
        try {
            util->RemoveBlocks(ranges);
            finished = true;
        } catch (const EStreamWriteError&) {
            s->FailAt = 0;
            util->RollBack();
            EXPECT_TRUE(ContentOf(*s) == data);
        }
    }
}

TEST(StreamUtil, AnAbortStopsTheRemovalAndRollBackRepairsIt)
{
    const Bytes data = RandomBytes(3 * 1048576 + 5, 4);
    const std::vector<TStreamBlock> ranges = {{2000, 1048576}, {1500000, 300}};
    // The removal has to report progress at least four times for these ranges, or the last round
    // would end without the exception.
    for (int abortAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(abortAt);
        auto s = NewStreamOf(data);
        auto journal = New<TMemoryStream>();
        auto util = New<TStreamUtil>(*s, journal.Get());
        int calls = 0;
        // The flag is written on every call, true only on the chosen one, so each round stops the
        // removal at a different step.
        util->OnProgress = [&](int64_t, int64_t, bool& abort) { abort = ++calls == abortAt; };
        EXPECT_THROW(util->RemoveBlocks(ranges), EStreamUtilAbort);
        util->RollBack();
        EXPECT_TRUE(ContentOf(*s) == data);
    }
}

TEST(StreamUtil, RefusesRangesPastTheEndAndRollBackWithoutJournal)
{
    auto s = NewStreamOf(CountingBytes(100));
    auto journal = New<TMemoryStream>();
    auto util = New<TStreamUtil>(*s, journal.Get());
    // The range ends at 101, one byte past the stream. The size check below shows that the refusal
    // comes before any shortening.
    const std::vector<TStreamBlock> past = {{90, 11}};
    KOV_EXPECT_THROW_MSG(util->RemoveBlocks(past), EAssertionFailed,
                         "size of blocks is large than stream");
    EXPECT_EQ(s->GetSize(), 100);
    auto noJournal = New<TStreamUtil>(*s, nullptr);
    KOV_EXPECT_THROW_MSG(noJournal->RollBack(), TCommonException,
                         "Rollback stream is not created");
}

// ---- Stream adapters ----

// Counts the source bytes read and delivers at most Dribble bytes a read when set.
class TCountingSource : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    int64_t BytesRead = 0;
    int32_t Dribble = 0;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // Limits the request rather than the result, so the position moves on by exactly what was
        // delivered and the next read continues there.
        if (Dribble > 0)
            count = std::min(count, Dribble);
        const int32_t got = TMemoryStream::Read(buffer, offset, count);
        BytesRead += got;
        return got;
    }
};

TEST(PartialStream, ShowsAWindowOfItsSource)
{
    test::TLeakCheck leaks;
    const Bytes data = CountingBytes(1000);
    auto src = NewStreamOf(data);
    // The window covers source bytes 100 to 149.
    auto w = New<TPartialStream>(*src, 100, 50, false);
    Bytes buf(80);
    EXPECT_EQ(w->Read(buf, 80), 50) << "never past the window's end";
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 50, data.begin() + 100));
    EXPECT_EQ(w->GetPosition(), 50);
    w->SetPosition(10);
    EXPECT_EQ(src->GetPosition(), 110);
    // Position 50 is still valid, being the end where the full read stopped; 51 is the first one
    // refused.
    KOV_EXPECT_THROW_MSG(w->SetPosition(51), EStreamError, "Incorrect Position");
    KOV_EXPECT_THROW_MSG(w->SetPosition(-1), EStreamError, "Incorrect Position");
    KOV_EXPECT_THROW_MSG(w->SetSize(10), EStreamError, "Stream Cannot be resized");
    KOV_EXPECT_THROW_MSG(New<TPartialStream>(*src, 990, 20, false), EStreamError,
                         "Insufficient Source Size");
    // From 45 only five of the ten bytes fit. Source bytes 145 to 149 become 1, and byte 150, the
    // first outside the window, must keep its value.
    w->SetPosition(45);
    const uint8_t ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(w->Write(ones, 10), 5) << "writes stop at the window's end too";
    EXPECT_EQ(ContentOf(*src)[150], 150);
}

TEST(PartialStream, ReportsProgressPerChunk)
{
    auto src = NewStreamOf(CountingBytes(5000));
    auto w = New<TPartialStream>(*src, 0, 5000, false);
    int calls = 0;
    w->SetProgressHandler([&](TPartialStream&) { ++calls; }, 100);
    // The requested 100 becomes 256, so 1000 bytes pass in pieces of 256, 256, 256 and 232 and the
    // handler runs four times.
    EXPECT_EQ(w->ChunkSize(), 256);
    Bytes buf(1000);
    EXPECT_EQ(w->Read(buf, 1000), 1000);
    EXPECT_EQ(calls, 4);
    w->SetProgressHandler([&](TPartialStream&) { ++calls; }, 5000000);
    EXPECT_EQ(w->ChunkSize(), 1048576);
    w->SetProgressHandler(nullptr, 100);
    EXPECT_EQ(w->ChunkSize(), 32768);
}

TEST(PartialStream, OwnsItsSourceWhenAsked)
{
    test::TLeakCheck leaks;
    // Lives outside the inner block, so after src has gone the source survives only if w holds a
    // reference of its own.
    TRef<TPartialStream> w;
    {
        auto src = NewStreamOf(CountingBytes(10));
        w = New<TPartialStream>(*src, 2, 3, true);
    }
    uint8_t b[3];
    EXPECT_EQ(w->Read(b, 3), 3);
    EXPECT_EQ(b[0], 2);
}

TEST(CryptStream, ScramblesWithTheKeyByPosition)
{
    auto src = New<TMemoryStream>();
    auto c = New<TCryptStream>(*src, false, "\x11\x22\x33");
    // Zeros come out as the key bytes themselves, and the fourth output byte shows that the
    // three-byte key starts over.
    const uint8_t zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(c->Write(zeros, 4), 4);
    EXPECT_EQ(ContentOf(*src), (Bytes{0x11, 0x22, 0x33, 0x11}));
    EXPECT_EQ(zeros[0], 0) << "the caller's buffer is left alone";
    c->SetPosition(0);
    uint8_t back[4];
    EXPECT_EQ(c->Read(back, 4), 4);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(4, 0));
    c->SetPosition(1);
    EXPECT_EQ(c->Read(back, 2), 2);
    EXPECT_EQ(Bytes(back, back + 2), Bytes(2, 0)) << "from position 1 the key starts at K[1]";
}

TEST(CachedReadStream, ReadsEachSourceByteOnce)
{
    test::TLeakCheck leaks;
    const Bytes data = CountingBytes(200);
    auto src = NewStreamOf<TCountingSource>(data);
    // The requested block size of 10 becomes 64, so reading bytes 100 to 109 fetches 64 to 127,
    // and the later read at 70 needs nothing more from the source.
    auto c = New<TCachedReadStream>(*src, false, 10);
    EXPECT_EQ(c->BlockSize(), 64);
    uint8_t b[10];
    c->SetPosition(100);
    EXPECT_EQ(c->Read(b, 10), 10);
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(src->BytesRead, 64) << "the block 64..127, once";
    c->SetPosition(70);
    EXPECT_EQ(c->Read(b, 10), 10);
    EXPECT_EQ(b[0], 70);
    EXPECT_EQ(src->BytesRead, 64) << "already cached";
    c->SetPosition(500);
    EXPECT_EQ(c->GetPosition(), 200) << "cut to the source's size";
    EXPECT_EQ(c->Read(b, 10), 0);
}

TEST(CachedReadStream, HandsOutOnlyBytesItRead)
{
    const Bytes data = RandomBytes(1000, 5);
    auto src = NewStreamOf<TCountingSource>(data);
    src->Dribble = 7;  // a slow source that delivers a few bytes a call
    auto c = New<TCachedReadStream>(*src, false, 64);
    Bytes buf(300);
    c->SetPosition(30);
    // Bytes 30 to 329 touch blocks 0 to 5, which is source bytes 0 to 383. With seven bytes a
    // read, a block takes several calls to fill, and its unfilled part must not be taken for data.
    // The second read, 0 to 299, stays within the same blocks, hence the limit of 384.
    ASSERT_EQ(c->Read(buf, 300), 300);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 30));
    c->SetPosition(0);
    ASSERT_EQ(c->Read(buf, 300), 300);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin()));
    EXPECT_LE(src->BytesRead, 384) << "six blocks at most, each byte once";

    // A source that ends before its announced size: a short read, not invented bytes.
    class TShortSource : public TCountingSource {
    public:
        // Announces 200 bytes while holding 100. The qualified call reaches the real size without
        // calling this override again.
        int64_t GetSize() override { return TMemoryStream::GetSize() + 100; }
    };
    auto shortSrc = NewStreamOf<TShortSource>(CountingBytes(100));
    auto c2 = New<TCachedReadStream>(*shortSrc, false, 64);
    EXPECT_EQ(c2->Read(buf, 150), 100);
}

}  // namespace
}  // namespace kov
