// The render pool: its layout, the producer and consumer protocol, seeks, aborts, a hostile
// header, and the shared kind across processes with either side killed.
#include "KovEncoderQueue.h"
#include "ExportTestUtil.h"
#include "KovTest.h"
#include "PipelineTestUtil.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysSharedMonitor.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kov {
namespace {

using namespace std::chrono_literals;

// Runs the two sides of the render pool against each other, first on threads of one process and
// later across a fork. Frame paints a number into a picture, PutFrame or PutPlanes places a
// picture in a slot, and a take by index copies it out and frees the slot; YOf then tells which
// frame arrived. A side with nothing to do waits, so the tests also check what ends a wait: the
// other side's progress, an abort, a damaged header or the death of the peer process.
constexpr TSize kSize{8, 4};

// Puts y into bits 16 to 23 of the fill colour, which is byte 2 of each pixel, and 0x80 into the
// other two: Frame(20) gives the bytes 80 80 14 in hex. That is the order in which the pool keeps
// its YCbCr samples.
TRef<TSysBitmap> Frame(uint8_t y)
{
    TRef<TSysBitmap> b = CreateSysBitmap(kSize.Width, kSize.Height, R8G8B8);
    b->FillRect({0, 0, kSize.Width, kSize.Height}, 0xFF000000u | uint32_t(y) << 16 | 0x8080);
    return b;
}

// One pixel is enough, because Frame fills the whole picture with one colour.
uint8_t YOf(TSysBitmap* b)
{
    return b->ScanLine(0)[2];
}

TEST(RenderPool, LayoutFollowsWidthAndCount)
{
    struct RowCase {
        int32_t Width, RowBytes;
    };
    // Rows take three bytes a pixel, rounded up to a multiple of four: 1 pixel gives 3 and so 4,
    // 854 give 2562 and so 2564.
    for (const RowCase& c : {RowCase{1, 4}, RowCase{2, 8}, RowCase{3, 12}, RowCase{854, 2564},
                             RowCase{0, 0}}) {
        SCOPED_TRACE(c.Width);
        EXPECT_EQ(PoolRowBytes(c.Width), c.RowBytes);
        if (c.Width > 0) {  // the bitmap formula must agree
            EXPECT_EQ(PoolRowBytes(c.Width), ((c.Width * 24 + 31) & ~31) >> 3);
        }
    }
    struct CountCase {
        int32_t Count, Slots;
        const char* Why;
    };
    // The count asked for is brought into the range 1 to 3.
    for (const CountCase& c : {CountCase{5, 3, "more than three"}, CountCase{0, 1, "none asked"},
                               CountCase{2, 2, "two"}, CountCase{-3, 1, "negative"}}) {
        SCOPED_TRACE(c.Why);
        auto pool = New<TThreadRenderPool>(kSize, c.Count);
        EXPECT_EQ(pool->SlotCount(), c.Slots);
        // The header takes 17 bytes: the abort byte at 0, the seek index at 1 and three slot
        // numbers from 5 on. Each slot adds 4 rows of 24 bytes, so three slots make 17 + 288 =
        // 305.
        EXPECT_EQ(pool->TotalSize(), 17 + c.Slots * 4 * 24);
        // Fresh slots are free and black in video-range YCbCr.
        for (int32_t i = 0; i < c.Slots; ++i) {
            // The last row is looked at, so a fill that stops early is noticed.
            const uint8_t* px = pool->Slot(i)->ScanLine(3);
            EXPECT_EQ(px[2], 16);
            EXPECT_EQ(px[1], 128);
            EXPECT_EQ(px[0], 128);
        }
    }
    EXPECT_EQ(New<TThreadRenderPool>(TSize{0, 10}, 3)->SlotCount(), 0) << "no width";
    // One pixel beyond the longest side allowed gives a size of 0, which means no pool.
    EXPECT_EQ(PoolTotalSize(1, kMaxPoolSide + 1, 3), 0);
}

TEST(RenderPool, ProducerBlocksAfterThreeFramesAhead)
{
    auto pool = New<TThreadRenderPool>(kSize, 3);
    std::atomic<int> put{0};
    std::thread producer([&] {
        for (int i = 0; i < 5; ++i) {
            // A copy is passed because SyncWriteIndex takes a reference and may change the index
            // after a seek. Nobody seeks here, so the loop counter remains right.
            int32_t idx = i;
            ASSERT_TRUE(pool->SyncWriteIndex(idx));
            ASSERT_TRUE(pool->PutFrame(Frame(uint8_t(20 + i)).Get(), {0, 0, 8, 4}));
            ++put;
        }
    });
    // Polls for about two seconds at the least before giving up, so a producer that gets stuck
    // early fails the check below and does not hang this loop.
    for (int n = 0; n < 2000 && put < 3; ++n)
        std::this_thread::sleep_for(1ms);
    // Gives a producer that fails to block the time to put a fourth frame; without the pause the
    // count could be seen just as it passes 3.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(put.load(), 3);
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    // Each take frees a slot and lets the producer go on. The values 20 to 24 in order show that
    // no frame is lost or overwritten.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool->TakeFrame(i, dest.Get()));
        EXPECT_EQ(YOf(dest.Get()), 20 + i);
    }
    producer.join();
    EXPECT_EQ(put.load(), 5);
}

TEST(RenderPool, PlanesTravelWholeBetweenStridesAndOddSizesAreRefused)
{
    // 8 x 4 planes with padded rows in, other padded rows out: every byte distinct.
    constexpr int32_t kIn = 11, kOut = 13;
    std::vector<uint8_t> in[3], out[3];
    for (int32_t p = 0; p < 3; ++p) {
        // The second and third plane have half the width and half the height of the first: 4 x 2
        // against 8 x 4.
        const int32_t w = p ? 4 : 8, h = p ? 2 : 4;
        // The two fill values differ, so source padding copied by mistake shows up in the
        // destination. The samples cannot be taken for either: they run from 0 to 31, 64 to 75 and
        // 128 to 139, all below 0xDD.
        in[p].assign(size_t(kIn * h), 0xEE);
        out[p].assign(size_t(kOut * h), 0xDD);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c)
                in[p][size_t(r * kIn + c)] = uint8_t(p * 64 + r * 8 + c);
    }
    TFramePlanes planes;
    for (int32_t p = 0; p < 3; ++p) {
        planes.Data[p] = in[p].data();
        planes.Stride[p] = kIn;
    }
    auto pool = New<TThreadRenderPool>(kSize, 3);
    ASSERT_TRUE(pool->PutPlanes(planes));
    uint8_t* dest[3] = {out[0].data(), out[1].data(), out[2].data()};
    const int32_t strides[3] = {kOut, kOut, kOut};
    ASSERT_TRUE(pool->TakePlanes(0, dest, strides));
    for (int32_t p = 0; p < 3; ++p) {
        const int32_t w = p ? 4 : 8, h = p ? 2 : 4;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < kOut; ++c) {
                SCOPED_TRACE(testing::Message() << "plane " << p << " row " << r << " col " << c);
                // The padding of the destination rows is left alone.
                EXPECT_EQ(out[p][size_t(r * kOut + c)],
                          c < w ? uint8_t(p * 64 + r * 8 + c) : uint8_t(0xDD));
            }
    }
    // One picture went in and one came out, so both indexes have moved from 0 to 1.
    EXPECT_EQ(pool->ReadIndex(), 1);
    EXPECT_EQ(pool->WriteIndex(), 1);

    // A width of 7 cannot be halved for the smaller planes. Nothing was put into this pool, so a
    // TakePlanes that waited for frame 0 before checking the size would not return.
    auto odd = New<TThreadRenderPool>(TSize{7, 4}, 3);
    EXPECT_FALSE(odd->PutPlanes(planes));
    EXPECT_FALSE(odd->TakePlanes(0, dest, strides));
}

// The consumer asks for frame 10 while the slots hold 0 to 2 and the producer has 3 ready. The
// three old frames are given up, 3 is skipped, and the producer goes on with 10.
TEST(RenderPool, ASeekFreesTheSlotsAndTheProducerGoesOnFromThere)
{
    test::TLogCapture log;
    auto pool = New<TThreadRenderPool>(kSize, 3);
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    std::atomic<bool> stop{false};
    std::atomic<int> puts{0};
    std::thread producer([&] {
        int32_t i = 0;
        while (!stop) {
            auto f = Frame(uint8_t(i));
            // A false result has already put the new index into i, so the next round renders the
            // frame that was asked for; the one just rendered is thrown away.
            if (!pool->SyncWriteIndex(i))
                continue;  // a seek moved the write index: render that one instead
            if (!pool->PutFrame(f.Get(), {0, 0, 8, 4}))
                return;
            ++puts;
            // The next index comes from the pool and not from counting, so the producer follows a
            // seek made in the meantime.
            i = pool->WriteIndex();
        }
    });
    // Frames 0-2 sit in the slots and the producer waits to put 3.
    for (int n = 0; n < 2000 && puts < 3; ++n)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(pool->TakeFrame(10, dest.Get()));
    EXPECT_EQ(YOf(dest.Get()), 10);
    ASSERT_TRUE(pool->TakeFrame(11, dest.Get()));
    EXPECT_EQ(YOf(dest.Get()), 11);
    // The producer would go on filling slots and then wait for a consumer that no longer takes
    // any, so the abort has to come before the join.
    pool->Abort();
    producer.join();
    EXPECT_TRUE(log.Log->Has("seek idx 10"));
    EXPECT_TRUE(log.Log->Has("Seek found 10"));
    EXPECT_TRUE(log.Log->Has("Skip frame 3"));
    EXPECT_FALSE(log.Log->Has("seek idx 11")) << "the expected index does not seek";
}

TEST(RenderPool, AbortReleasesEitherWaitingSide)
{
    auto pool = New<TThreadRenderPool>(kSize, 1);
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    std::atomic<int> result{-1};
    std::thread consumer([&] { result = pool->TakeFrame(0, dest.Get()) ? 1 : 0; });
    // Lets the consumer get into its wait first, so that the abort has to wake it and is not
    // merely seen on entry.
    std::this_thread::sleep_for(30ms);
    pool->Abort();
    consumer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(pool->IsAborted());

    auto full = New<TThreadRenderPool>(kSize, 1);
    ASSERT_TRUE(full->PutFrame(Frame(1).Get(), {0, 0, 8, 4}));
    // The only slot is taken, so this second put has to wait until the abort.
    std::thread producer([&] { result = full->PutFrame(Frame(2).Get(), {0, 0, 8, 4}) ? 1 : 0; });
    std::this_thread::sleep_for(30ms);
    full->Abort();
    producer.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(RenderPool, AHeaderOutOfRangeEndsTheExchange)
{
    struct Case {
        int32_t Offset;
        uint8_t Bytes[4];
        int Len;
        const char* Why;
    };
    // The bytes are little-endian: FE FF FF FF is -2, 00 00 00 80 is -2147483648 and FF FF FF 7F
    // is 2147483647, to which 1 cannot be added without overflow.
    const Case cases[] = {
        {0, {7}, 1, "an abort byte other than 0 or 1"},
        {1, {0xFE, 0xFF, 0xFF, 0xFF}, 4, "a seek below -1"},
        {1, {0x00, 0x00, 0x00, 0x80}, 4, "the lowest seek"},
        {1, {0xFF, 0xFF, 0xFF, 0x7F}, 4, "a seek no frame after which can be counted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto pool = New<TThreadRenderPool>(kSize, 3);
        // Writes past the pool's own methods, as a faulty peer in another process could.
        std::memcpy(pool->Header() + c.Offset, c.Bytes, size_t(c.Len));
        auto dest = CreateSysBitmap(8, 4, R8G8B8);
        EXPECT_FALSE(pool->TakeFrame(0, dest.Get()));
        EXPECT_FALSE(pool->PutFrame(Frame(1).Get(), {0, 0, 8, 4}));
        EXPECT_TRUE(pool->IsAborted());
    }
    // Slot numbers are only compared, never used to index: any value is harmless.
    auto pool = New<TThreadRenderPool>(kSize, 3);
    // Read as three slot numbers these are 12345, 2147483647 and -2147483648.
    const uint8_t junk[12] = {0x39, 0x30, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80};
    std::memcpy(pool->Header() + 5, junk, sizeof junk);
    // Aborted first, so that PutFrame returns whatever the slot numbers say.
    pool->Abort();
    EXPECT_FALSE(pool->PutFrame(Frame(1).Get(), {0, 0, 8, 4}));
}

TEST(RenderPool, SharedPoolCarriesFramesBetweenProcesses)
{
    auto pool = New<TSharedRenderPool>(u"", kSize, 3);
    ASSERT_TRUE(pool->Monitor());
    const std::string name = UnicodeToUTF8(pool->Name());
    EXPECT_EQ(pool->Name(), pool->Monitor()->Name());
    // The child opens the pool by name and does not use the object it inherited through the fork.
    // Its exit code tells the parent which step failed, since a gtest failure in the child would
    // not reach the parent's results.
    test::TForkedPeer producer([&](test::TForkedPeer&) -> int {
        auto p = New<TSharedRenderPool>(UTF8ToUnicode(name), kSize, 3);
        if (!p->Monitor())
            return 2;
        for (int32_t i = 0; i < 6; ++i) {
            int32_t idx = i;
            p->SyncWriteIndex(idx);
            if (!p->PutFrame(Frame(uint8_t(40 + i)).Get(), {0, 0, 8, 4}))
                return 3;
        }
        return 0;
    });
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    // Frames are taken before the child is reaped: six do not fit into three slots, so waiting for
    // the child first would never end.
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(pool->TakeFrame(i, dest.Get()));
        EXPECT_EQ(YOf(dest.Get()), 40 + i);
    }
    EXPECT_EQ(producer.Reap(), 0);
}

TEST(RenderPool, FramesADeadProducerDeliveredAreStillTaken)
{
    auto pool = New<TSharedRenderPool>(u"", kSize, 3);
    const std::string name = UnicodeToUTF8(pool->Name());
    test::TForkedPeer producer([&](test::TForkedPeer&) -> int {
        auto p = New<TSharedRenderPool>(UTF8ToUnicode(name), kSize, 3);
        // Three frames just fill the slots, so the child never waits and can end without a
        // consumer.
        for (int32_t i = 0; i < 3; ++i)
            if (!p->PutFrame(Frame(uint8_t(60 + i)).Get(), {0, 0, 8, 4}))
                return 3;
        return 0;  // ends with its frames in the slots
    });
    // Reaped before the first take, so all three frames are certain to come from a process that is
    // gone.
    ASSERT_EQ(producer.Reap(), 0);
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool->TakeFrame(i, dest.Get())) << i;
        EXPECT_EQ(YOf(dest.Get()), 60 + i);
    }
    EXPECT_FALSE(pool->TakeFrame(3, dest.Get())) << "nobody is left to deliver it";
}

TEST(RenderPool, EitherSideKilledTheOtherReturns)
{
    auto dest = CreateSysBitmap(8, 4, R8G8B8);
    {
        // The producer process dies: the consumer's wait for a frame ends.
        auto pool = New<TSharedRenderPool>(u"", kSize, 3);
        const std::string name = UnicodeToUTF8(pool->Name());
        test::TForkedPeer producer([&](test::TForkedPeer& p) -> int {
            auto o = New<TSharedRenderPool>(UTF8ToUnicode(name), kSize, 3);
            // Sent only after the pool is open, so the parent does not kill a child that has not
            // joined yet.
            p.Send(o->Monitor() ? "open" : "fail");
            for (;;)
                pause();
        });
        ASSERT_EQ(producer.Receive(), "open");
        std::thread killer([&] {
            std::this_thread::sleep_for(50ms);
            // Uses kill directly, because the peer's own Kill would also reap and change Pid on
            // this thread. The destructor of the peer reaps later.
            kill(producer.Pid, SIGKILL);
        });
        EXPECT_FALSE(pool->TakeFrame(0, dest.Get()));
        // Joined before the scope ends, because the lambda refers to producer.
        killer.join();
    }
    {
        // The consumer process dies: the producer's wait for a free slot ends.
        auto pool = New<TSharedRenderPool>(u"", kSize, 3);
        const std::string name = UnicodeToUTF8(pool->Name());
        test::TForkedPeer consumer([&](test::TForkedPeer& p) -> int {
            auto o = New<TSharedRenderPool>(UTF8ToUnicode(name), kSize, 3);
            p.Send(o->Monitor() ? "open" : "fail");
            for (;;)
                pause();
        });
        ASSERT_EQ(consumer.Receive(), "open");
        // Fills all three slots, so the fourth put below has to wait for a consumer that never
        // takes anything.
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(pool->PutFrame(Frame(1).Get(), {0, 0, 8, 4}));
        std::thread killer([&] {
            std::this_thread::sleep_for(50ms);
            kill(consumer.Pid, SIGKILL);
        });
        EXPECT_FALSE(pool->PutFrame(Frame(1).Get(), {0, 0, 8, 4}));
        killer.join();
    }
}

}  // namespace
}  // namespace kov
