// The cross-process monitor: opening, byte access, the lock and its event across threads and
// processes, and what a dead peer leaves behind.
#include "SysSharedMonitor.h"
#include "KovTest.h"
#include "PipelineTestUtil.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kov {
namespace {

using namespace std::chrono_literals;

// Puts two or more monitors on one named memory block and checks what each side sees of the other.
// The first opens with an empty name, becomes the creator and hands its generated name on; the
// others open by that name, in the same process or in a forked child. Children report over the
// pipe once they have reached the state a test needs, and only then are they killed. This helper
// looks for the system's objects under /dev/shm, so osName must begin with a slash.
bool ShmExists(const std::string& osName)
{
    return std::filesystem::exists("/dev/shm" + osName);
}

TEST(SharedMonitor, OpensOnlyWhatItMayOpen)
{
    auto creator = New<TSharedMonitor>();
    ASSERT_TRUE(creator->Open(64, u""));
    ASSERT_TRUE(creator->Creator());
    const UnicodeString name = creator->Name();
    // Two braces around the 36 characters of a GUID, as in the all-zero name below.
    EXPECT_EQ(name.size(), 38u);
    EXPECT_EQ(name.front(), u'{');

    struct Case {
        int32_t Size;
        UnicodeString Name;
        bool Opens;
        const char* Why;
    };
    const Case cases[] = {
        {64, name, true, "the creator's name and size"},
        {32, name, true, "less than exists"},
        {65, name, false, "more than exists is never mapped"},
        {64, u"{00000000-0000-0000-0000-000000000000}", false, "nobody created that name"},
        {64, u"a/b", false, "a name that is no single object"},
        {0, name, false, "an empty block"},
        {-4, name, false, "a negative size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new monitor for each row, since one that is already open refuses a second Open.
        auto m = New<TSharedMonitor>();
        EXPECT_EQ(m->Open(c.Size, c.Name), c.Opens);
        if (c.Opens) {
            EXPECT_FALSE(m->Creator());
            // Size is what this side asked for: the row with 32 reports 32, although the block has
            // 64.
            EXPECT_EQ(m->Size(), c.Size);
        }
    }

    // Opening an open monitor is refused and changes nothing.
    EXPECT_FALSE(creator->Open(64, u""));
    EXPECT_EQ(creator->Name(), name);
    EXPECT_EQ(creator->Size(), 64);
    // The creator's names go with it.
    EXPECT_TRUE(ShmExists(SharedBlockName(name)));
    creator->Close();
    creator->Close();  // harmless
    EXPECT_FALSE(ShmExists(SharedBlockName(name)));
    EXPECT_FALSE(ShmExists(SharedControlName(name)));
}

TEST(SharedMonitor, ByteAccessStaysInsideTheBlock)
{
    auto m = New<TSharedMonitor>();
    ASSERT_TRUE(m->Open(16, u""));
    // Stored with the low byte first as 01 02 03 04. Reading from offset 1 takes 02 03 04 and the
    // 00 behind them, hence 0x00040302.
    m->SetInt32(0, 0x04030201);
    EXPECT_EQ(m->GetByte(0), 1);
    EXPECT_EQ(m->GetByte(3), 4);
    EXPECT_EQ(m->GetInt32(1), 0x00040302);  // unaligned
    // Offset 12 is the last at which four bytes fit into 16. The value leaves FE FF FF FF there,
    // which is why byte 13 is compared with 0xFF below.
    m->SetInt32(12, -2);
    EXPECT_EQ(m->GetInt32(12), -2);

    // 7F differs from both 00 and FF, so even a write of only the bytes that fit would be noticed.
    m->SetInt32(13, 0x7F7F7F7F);  // 4 bytes do not fit at Size - 3
    EXPECT_EQ(m->GetInt32(13), 0);
    EXPECT_EQ(m->GetByte(13), 0xFF);  // unchanged
    EXPECT_EQ(m->GetByte(16), 0);
    EXPECT_EQ(m->GetByte(-1), 0);
    m->SetByte(16, 9);
    m->SetByte(-1, 9);

    const std::vector<uint8_t> buf(40, 0xAB);
    struct Case {
        int32_t BufPos, MemPos, Count, Copied;
        const char* Why;
    };
    // The number copied is the smallest of Count, what is left in the buffer and what is left in
    // the block: 40 bytes from position 10 of 16 give 6, and 10 from position 36 of 40 give 4.
    const Case cases[] = {
        {0, 0, 4, 4, "inside"},
        {0, 10, 40, 6, "cut at the block's end"},
        {36, 0, 10, 4, "cut at the buffer's end"},
        {-5, -5, 2, 2, "negative positions count as 0"},
        {0, 16, 1, 0, "nothing fits past the end"},
        {40, 0, 1, 0, "nothing left in the buffer"},
        {0, 0, -1, 0, "a negative count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(m->WriteBuffer(buf, c.BufPos, c.MemPos, c.Count), c.Copied);
    }
}

// Two monitors in one process stand for the two sides. First b is kept out while a holds the lock,
// then b's Lock ends a's wait, and at last a's Close ends b's.
TEST(SharedMonitor, LockExcludesTheOtherSideAndWakesItsWait)
{
    auto a = New<TSharedMonitor>();
    ASSERT_TRUE(a->Open(8, u""));
    auto b = New<TSharedMonitor>();
    ASSERT_TRUE(b->Open(8, a->Name()));

    // Each Lock needs its own Unlock, so the first Unlock below must not yet let the other thread
    // in.
    a->Lock();
    a->Lock();  // re-entrant
    std::atomic<bool> got{false};
    std::thread t([&] {
        b->Lock();
        got = true;
        b->Unlock();
    });
    // Time for the thread to reach its Lock; without it the check could pass before the thread has
    // even tried.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    a->Unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got) << "one level is still held";
    a->Unlock();
    t.join();
    EXPECT_TRUE(got);

    // A Wait with no limit returns as soon as the other side locks.
    std::atomic<bool> waited{false}, inside{false};
    std::thread w([&] {
        a->Lock();
        inside = true;  // still holding the lock: the other side gets it only inside Wait
        // Wait gives the lock up while it waits, or b could never get in to wake it.
        a->Wait(kSharedInfinite);
        waited = true;
        a->Unlock();
    });
    while (!inside)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    // Shows that Wait does not return by itself, so it is b's Lock just below that ends it.
    EXPECT_FALSE(waited);
    b->Lock();
    b->Unlock();
    w.join();
    EXPECT_TRUE(waited);

    // Closing one side wakes the other's endless Wait.
    std::atomic<bool> woke{false}, waiting{false};
    std::thread c([&] {
        b->Lock();
        waiting = true;
        b->Wait(kSharedInfinite);
        woke = true;
        b->Unlock();
    });
    while (!waiting)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);  // a few instructions from the flag into the wait
    a->Close();
    c.join();
    EXPECT_TRUE(woke);
}

TEST(SharedMonitor, WaitEndsAtItsTimeOut)
{
    auto m = New<TSharedMonitor>();
    ASSERT_TRUE(m->Open(8, u""));
    m->Lock();
    const auto t0 = std::chrono::steady_clock::now();
    m->Wait(30);
    // The limit is a little under the 30 ms asked for, to allow for rounding in the clocks. There
    // is no upper limit, as a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
    m->Unlock();
}

TEST(SharedMonitor, AKilledHolderNeverBlocksTheSurvivor)
{
    auto m = New<TSharedMonitor>();
    ASSERT_TRUE(m->Open(8, u""));
    const std::string name = UnicodeToUTF8(m->Name());
    test::TForkedPeer peer([&](test::TForkedPeer& p) -> int {
        auto o = New<TSharedMonitor>();
        if (!o->Open(8, UTF8ToUnicode(name)))
            return 1;
        o->Lock();
        // Sent after Lock, so once the parent has read it the child is known to hold the lock when
        // it is killed.
        p.Send("locked");
        for (;;)
            pause();
    });
    ASSERT_EQ(peer.Receive(), "locked");
    kill(peer.Pid, SIGKILL);  // left a zombie: not reaped yet

    std::atomic<bool> done{false};
    std::thread t([&] {
        // The first Lock has to take over from the dead holder. The rounds after it, one of them
        // nested, show that the lock still counts its levels properly afterwards.
        m->Lock();
        m->Unlock();
        m->Lock();
        m->Lock();
        m->Unlock();
        m->Unlock();
        done = true;
    });
    t.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(m->Abandoned());
    peer.Reap();  // the mutex comes back before the process has quite ended
    EXPECT_TRUE(m->PeerDead());
}

TEST(SharedMonitor, AnEndlessWaitReturnsWhenThePeerDies)
{
    auto m = New<TSharedMonitor>();
    ASSERT_TRUE(m->Open(8, u""));
    const std::string name = UnicodeToUTF8(m->Name());
    test::TForkedPeer peer([&](test::TForkedPeer& p) -> int {
        auto o = New<TSharedMonitor>();
        if (!o->Open(8, UTF8ToUnicode(name)))
            return 1;
        p.Send("open");
        for (;;)
            pause();
    });
    ASSERT_EQ(peer.Receive(), "open");
    // The peer is first seen alive, so the same question at the end is answered by its death and
    // not by a peer that was never noticed.
    EXPECT_FALSE(m->PeerDead());
    std::thread killer([&] {
        // The delay lets the main thread get into its Wait, so that the death has to end a wait
        // already under way.
        std::this_thread::sleep_for(50ms);
        kill(peer.Pid, SIGKILL);
    });
    m->Lock();
    m->Wait(kSharedInfinite);
    m->Unlock();
    killer.join();
    EXPECT_TRUE(m->PeerDead());
}

TEST(SharedMonitor, NamesADeadCreatorLeftGoAtTheNextStart)
{
    // Here the child is the creator and the parent never opens the block, so no monitor in this
    // process can remove the names by closing.
    test::TForkedPeer peer([](test::TForkedPeer& p) -> int {
        auto o = New<TSharedMonitor>();
        if (!o->Open(4096, u""))
            return 1;
        p.Send(UnicodeToUTF8(o->Name()));
        for (;;)
            pause();
    });
    const std::string name = peer.Receive();
    // An empty name means that the child could not open its monitor and ended without sending one.
    ASSERT_FALSE(name.empty());
    const UnicodeString uname = UTF8ToUnicode(name);
    EXPECT_TRUE(ShmExists(SharedBlockName(uname)));
    EXPECT_EQ(CleanDeadSharedMonitors(), 0) << "its creator still runs";
    EXPECT_TRUE(ShmExists(SharedControlName(uname)));
    // SIGKILL runs no destructor, so the names stay behind. Kill also reaps the child, so its
    // process is entirely gone when the cleaning starts.
    peer.Kill();
    EXPECT_GE(CleanDeadSharedMonitors(), 1);
    EXPECT_FALSE(ShmExists(SharedBlockName(uname)));
    EXPECT_FALSE(ShmExists(SharedControlName(uname)));
}

}  // namespace
}  // namespace kov
