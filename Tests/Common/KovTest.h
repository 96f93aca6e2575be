// Shared helpers of the test programs.
#pragma once
#include "SysLock.h"
#include "SysObj.h"
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace kov::test {

// Fails the test when it leaves objects alive that it did not find alive.
class TLeakCheck {
public:
    TLeakCheck() : FBefore(LiveObjectCount()) {}
    // Fewer is no leak: what an earlier test handed to a killer thread may go meanwhile.
    ~TLeakCheck() { EXPECT_LE(LiveObjectCount(), FBefore) << BuildLeakReport(); }
    // Waits (within a generous bound) until objects that ending threads still hold are gone.
    bool Settle();

private:
    size_t FBefore;
};

// A fresh folder under the system's temporary folder, removed with all its content at the end.
class TTempFolder {
public:
    TTempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kovtest-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary folder");
        FPath = tmpl;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        // Read-only folders inside would stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    // The path of name inside the folder, as UTF-16 (name uses "/").
    std::u16string operator/(const std::string& name) const
    {
        return (FPath / name).u16string();
    }

private:
    std::filesystem::path FPath;
};

// Expects `stmt` to raise an exception of type E whose message starts with `prefix`.
#define KOV_EXPECT_THROW_MSG(stmt, E, prefix)                                          \
    do {                                                                               \
        try {                                                                          \
            stmt;                                                                      \
            ADD_FAILURE() << "no exception from " #stmt;                               \
        } catch (const E& e_) {                                                        \
            EXPECT_EQ(std::string(e_.what()).rfind(prefix, 0), 0u) << e_.what();       \
        }                                                                              \
    } while (0)

// Stops the system's millisecond clock for the scope: time moves only by Advance. Every timed
// wait and sleep of the system follows it. Threads that wait on it must end inside the scope.
class TManualClock {
public:
    TManualClock() { SetManualTime(true); }
    ~TManualClock() { SetManualTime(false); }
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;
    void Advance(uint32_t ms) { AdvanceManualTime(ms); }
    void Set(uint32_t rawMs) { SetManualTimeMs(rawMs); }
};

// How long a test waits for something that must happen before it calls the code broken. Only a
// fault makes a test wait this long.
inline constexpr std::chrono::seconds kGenerousWait{60};

// A flag between test threads, waited for in real time with a generous bound.
class TSignal {
public:
    // Notifies under the lock: a waiter may free the signal as soon as it wakes.
    void Set()
    {
        std::lock_guard lock(FLock);
        FSet = true;
        FCv.notify_all();
    }
    bool IsSet()
    {
        std::lock_guard lock(FLock);
        return FSet;
    }
    // True when set within the bound.
    bool Wait(std::chrono::milliseconds limit = kGenerousWait)
    {
        std::unique_lock lock(FLock);
        return FCv.wait_for(lock, limit, [this] { return FSet; });
    }

private:
    std::mutex FLock;
    std::condition_variable FCv;
    bool FSet = false;
};

// Runs step (moving a manual clock on, say) again and again until done() holds; false when it
// does not within the generous bound of real time. Used to drive code that waits for time.
inline bool DriveUntil(const std::function<bool()>& done, const std::function<void()>& step)
{
    const auto limit = std::chrono::steady_clock::now() + kGenerousWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        step();
        // Lets the threads under test run; not a wait for time.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs fn on a thread of its own and waits for it within the generous bound; false when it did
// not return (the thread is then left behind). For calls that would hang when broken.
inline bool FinishesInTime(std::function<void()> fn)
{
    auto done = std::make_shared<TSignal>();
    std::thread t([fn = std::move(fn), done] {
        fn();
        done->Set();
    });
    if (!done->Wait()) {
        t.detach();
        return false;
    }
    t.join();
    return true;
}

inline bool TLeakCheck::Settle()
{
    return DriveUntil([this] { return LiveObjectCount() <= FBefore; }, [] {});
}

// True on the Xvfb server of Tests/RunOnXvfb.sh, which the test command marks with KOV_XVFB_TEST.
inline bool OnXvfb() { return std::getenv("KOV_XVFB_TEST") != nullptr; }

}  // namespace kov::test

// Skips a window test where the test command started no Xvfb server for it.
#define KOV_SKIP_WITHOUT_XVFB() \
    if (!::kov::test::OnXvfb()) GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh"
