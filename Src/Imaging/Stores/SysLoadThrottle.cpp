// SysLoadThrottle - the process-wide progress handler of image work and the grid helpers.
#include "SysLoadThrottle.h"
#include "qxByteStringLists.h"
#include "qyClock.h"
#include <dirent.h>
#include <sys/resource.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace kov {

namespace {

using TThrottleHandler = bool (*)(float);

// Pauses come at most this often, so work on a busy frame leaves the processor in short gaps.
constexpr uint32_t kThrottlePauseMs = 6;
// The nice value of the process's threads in sleep mode: the scheduler's counterpart of the
// high priority class the show asks for while it plays.
constexpr int kThrottleRaisedNice = -5;

std::atomic<int32_t> ThrottleMode{0};
std::atomic<TThrottleHandler> ThrottleHandler{&TDefCallBack::AlwaysGoOn};
std::atomic<uint32_t> ThrottleLastPause{0};
std::mutex ThrottleModeLock;  // one mode change at a time
int ThrottleNormalNice = 0;   // the nice value before mode 2 raised it

uint32_t ThrottleNow()
{
    return uint32_t(GetTickMs64());
}

// True (and the time of the pause noted) when the last pause is kThrottlePauseMs ago.
bool ThrottlePauseDue()
{
    const uint32_t now = ThrottleNow();
    if (now - ThrottleLastPause.load(std::memory_order_relaxed) < kThrottlePauseMs)
        return false;
    ThrottleLastPause.store(now, std::memory_order_relaxed);
    return true;
}

// A priority class belongs to the whole process, while a nice value here belongs to one thread:
// every thread of the process gets the value (threads started later inherit their creator's).
// Without the right to raise it (no CAP_SYS_NICE) the threads keep their priority, as a process
// refused a priority class does.
void ThrottleSetProcessNice(int nice)
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        setpriority(PRIO_PROCESS, 0, nice);
        return;
    }
    while (dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid > 0)
            setpriority(PRIO_PROCESS, id_t(tid), nice);
    }
    closedir(dir);
}

}  // namespace

bool TDefCallBack::AlwaysGoOn(float)
{
    return true;
}

bool TDefCallBack::YieldGoOn(float)
{
    if (ThrottlePauseDue())
        SleepMs(0);
    return true;
}

bool TDefCallBack::SleepGoOn(float)
{
    if (ThrottlePauseDue())
        SleepMs(1);
    return true;
}

bool TDefCallBack::AlwaysStop(float)
{
    return false;
}

const TBitmapProgress& DefLoadCallback()
{
    static const TBitmapProgress handler = [](float progress) {
        return ThrottleHandler.load(std::memory_order_relaxed)(progress);
    };
    return handler;
}

void SetLoadThrottle(int32_t mode)
{
    static constexpr TThrottleHandler kHandlers[] = {
        &TDefCallBack::AlwaysGoOn, &TDefCallBack::YieldGoOn, &TDefCallBack::SleepGoOn,
        &TDefCallBack::AlwaysStop};
    KOV_ASSERT(mode >= 0 && mode <= 3);
    std::lock_guard lock(ThrottleModeLock);
    const int32_t old = ThrottleMode.load(std::memory_order_relaxed);
    if (mode == old)
        return;
    ThrottleMode.store(mode, std::memory_order_relaxed);
    ThrottleLastPause.store(ThrottleNow(), std::memory_order_relaxed);
    ThrottleHandler.store(kHandlers[mode], std::memory_order_relaxed);
    if (mode == 2) {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        ThrottleNormalNice = errno == 0 ? nice : 0;
        ThrottleSetProcessNice(kThrottleRaisedNice);
    } else if (old == 2) {
        ThrottleSetProcessNice(ThrottleNormalNice);
    }
}

int32_t LoadThrottleMode()
{
    return ThrottleMode.load(std::memory_order_relaxed);
}

void ParseGridItems(const TByteString& text, TGridParams& params)
{
    const size_t count = size_t(params.Count > 0 ? params.Count : 0);
    params.Items.assign(count, 100);
    TCommaList fields;
    fields.Split(text, ',');
    const int32_t given = fields.GetCount();
    if (given == 0)
        return;
    int32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (int32_t(i) < given)
            value = fields.GetIntDef(int32_t(i), 0);
        params.Items[i] = value;
    }
}

bool SameIntArrays(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    return a == b;
}

bool SameGridParams(const TGridParams& a, const TGridParams& b)
{
    return a.Kind == b.Kind && a.A == b.A && a.B == b.B && a.Count == b.Count &&
           a.Value == b.Value && a.D == b.D && SameIntArrays(a.Items, b.Items);
}

TRectF GridCellRect(int32_t width, int32_t height, int32_t columns, int32_t rows,
                    int32_t column, int32_t row)
{
    const double w = width, h = height;
    return {float(column * w / columns), float(row * h / rows), float((column + 1.0) * w / columns),
            float((row + 1.0) * h / rows)};
}

}  // namespace kov
