#include "KovTest.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysLoadThrottle.h"
#include "SysPixelFormat.h"
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace kov {
namespace {

// Puts mode 0 back whatever a test leaves.
struct TThrottleReset {
    ~TThrottleReset() { SetLoadThrottle(0); }
};

int ThreadNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}

TEST(LoadThrottle, StopModeStopsWorkAlreadyHoldingTheHandler)
{
    TThrottleReset reset;
    TRef<TSysBitmap> source = CreateSysBitmap(64, 64, A8R8G8B8);
    TRef<TSysBitmap> dest = CreateSysBitmap(32, 32, A8R8G8B8);
    source->FillRect({0, 0, 64, 64}, 0xFF102030);
    int32_t rows = 0;
    const TBitmapProgress shared = DefLoadCallback();
    // The halving took the handler before the switch; the switch happens at its fifth row.
    source->OnProgress = [&](float p) {
        if (++rows == 5)
            SetLoadThrottle(3);
        return shared(p);
    };
    HalveBitmap32(source.Get(), dest.Get());
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(dest->Row32(2)[0].r, 0x10);
    EXPECT_EQ(dest->Row32(20)[0].r, 0) << "rows after the stop stay unwritten";
    SetLoadThrottle(0);
    EXPECT_TRUE(shared(0.5f));
}

TEST(LoadThrottle, SleepModePausesOnlyAfterItsInterval)
{
    TThrottleReset reset;
    test::TManualClock clock;
    SetLoadThrottle(2);
    EXPECT_EQ(LoadThrottleMode(), 2);
    // Under 6 ms since the switch: no pause (a pause would wait for the stopped clock).
    clock.Advance(5);
    EXPECT_TRUE(DefLoadCallback()(0.1f));
    clock.Advance(1);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        DefLoadCallback()(0.2f);
        done = true;
    });
    // The pause is a 1 ms sleep on the system clock: it ends only when the clock moves.
    EXPECT_TRUE(test::DriveUntil([&] { return done.load(); }, [&] { clock.Advance(1); }));
    worker.join();
}

TEST(LoadThrottle, SleepModeRaisesThePriorityWhileItLasts)
{
    TThrottleReset reset;
    SetLoadThrottle(1);
    const int normal = ThreadNice();
    SetLoadThrottle(2);
    // Without the right to raise it the priority stays; it never drops.
    EXPECT_LE(ThreadNice(), normal);
    if (geteuid() == 0) {
        EXPECT_LT(ThreadNice(), normal);
    }
    SetLoadThrottle(1);
    EXPECT_EQ(ThreadNice(), normal);
    EXPECT_TRUE(DefLoadCallback()(1));
    EXPECT_THROW(SetLoadThrottle(4), EAssertionFailed);
}

TEST(GridFunctions, ParseAndCompare)
{
    struct Case {
        const char* Text;
        int32_t Count;
        std::vector<int32_t> Want;
        const char* Why;
    };
    const Case cases[] = {
        {"10,20", 4, {10, 20, 20, 20}, "the last value repeats"},
        {"", 4, {100, 100, 100, 100}, "no field: 100 everywhere"},
        {"5,x,7,8,9", 3, {5, 0, 7}, "an invalid field is 0, extra fields unused"},
        {"3", 0, {}, "no entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TGridParams p;
        p.Count = c.Count;
        TByteString text;
        text.SetBuffer(c.Text, int32_t(std::strlen(c.Text)));
        ParseGridItems(text, p);
        EXPECT_EQ(p.Items, c.Want);
    }
    TGridParams a;
    a.Count = 2;
    a.Items = {1, 2};
    a.Value = 0.5;
    TGridParams b = a;
    EXPECT_TRUE(SameGridParams(a, b));
    b.Items = {1, 3};
    EXPECT_FALSE(SameGridParams(a, b));
    b = a;
    a.Value = b.Value = std::nan("");
    EXPECT_FALSE(SameGridParams(a, b)) << "a NaN is never equal";
    EXPECT_FALSE(SameIntArrays({1}, {1, 1}));

    const TRectF r = GridCellRect(100, 50, 3, 2, 2, 1);
    EXPECT_FLOAT_EQ(r.Left, float(200.0 / 3));
    EXPECT_FLOAT_EQ(r.Top, 25);
    EXPECT_FLOAT_EQ(r.Right, 100);
    EXPECT_FLOAT_EQ(r.Bottom, 50);
}

}  // namespace
}  // namespace kov
