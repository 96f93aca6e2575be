// Folder change monitors and the files monitor built on them.
#include "qxFilesMonitor.h"
#include "qxFolderMonitor.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kov {
namespace change_monitors_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test an empty folder of its own and removes it with all its contents at the end. The
// tests declare it before their events and monitors, so those are destroyed first and the folder
// goes last.
class TempDir {
public:
    TempDir()
    {
        // A writable array, because mkdtemp replaces the six X in place with the characters that
        // make the name unique.
        char tmpl[] = "/tmp/kovmonXXXXXX";
        Path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// The stream is a temporary, so the file is closed again before the function returns. Without
// append an existing file is emptied first and then written.
void WriteFile(const std::string& path, const std::string& text, bool append = false)
{
    std::ofstream(path, append ? std::ios::app : std::ios::trunc) << text;
}

// The test thread is the owner: it runs what the workers post, as the application would.
class TTestEvents : public TPostEventListEx {
public:
    TTestEvents() : TPostEventListEx(64, 1) {}
    bool WakeOwner(int32_t) override
    {
        // The same mutex guards the counter in Pump. Counting under it means that a wake arriving
        // before Pump starts to wait is kept, not lost.
        std::lock_guard<std::mutex> g(FLock);
        ++FWakes;
        FReady.notify_all();
        return true;
    }
    // Runs what arrives for ms.
    void Pump(int ms)
    {
        // The end is fixed once, so the time spent in handlers counts towards ms and many small
        // wakes can't prolong the pump.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::unique_lock<std::mutex> g(FLock);
                // The predicate looks at the counter, so a wake from before the wait returns at
                // once and a spurious wake-up goes back to waiting.
                FReady.wait_until(g, until, [this] { return FWakes > 0; });
                // Reset before the messages are run: a wake that comes while they run is counted
                // anew and gives the loop another turn.
                FWakes = 0;
            }
            // Runs after the lock's scope has ended. A WakeOwner call during a handler can then
            // take FLock, which is not recursive.
            ProcessAllMessages();
            // Tested after the messages were run, so they are processed at least once, even when
            // the wait ended by reaching the deadline.
            if (std::chrono::steady_clock::now() >= until)
                return;
        }
    }
    // Runs what arrives until done() or ms passed; done() at the end.
    template <class F>
    bool PumpUntil(F done, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // done() is looked at between slices of 20 ms, so the call may outlast ms by about one
        // slice, and a handler may run a few more times after done() first holds.
        while (!done() && std::chrono::steady_clock::now() < until)
            Pump(20);
        // Asked once more, so that a result arriving in the last slice still counts.
        return done();
    }

private:
    std::mutex FLock;
    std::condition_variable FReady;
    int FWakes = 0;
};

TRef<TTestEvents> NewEvents() { return TRef<TTestEvents>::Adopt(new TTestEvents()); }

struct TSeen {
    UnicodeString File;
    int32_t Index;
    int64_t Size;
};

// Records every event with the file's size at that moment.
struct TFileEvents {
    std::vector<TSeen> Seen;
    // The size is read when the event is delivered, not when the file changed. Several writes
    // before one delivery therefore show up as a single entry with the latest size.
    void Changed(TRefObject*, int32_t index, const UnicodeString& file)
    {
        TModFileInfo info;
        ReadModFileInfo(file, info);
        Seen.push_back({file, index, info.Size});
    }
};

// Follows one watched file through appending, replacing by rename and renaming away. seen is
// declared before the monitor that calls into it, so it outlives the monitor.
TEST(FilesMonitor, AFileWrittenInStepsGivesOneOrTwoEventsWithNewValues)
{
    TempDir dir;
    const std::string a = dir / "a.png", b = dir / "b.png";
    WriteFile(a, "1");
    WriteFile(b, "1");
    auto events = NewEvents();
    TFileEvents seen;
    auto monitor = TRef<TFilesMonitor>::Adopt(new TFilesMonitor(events.Get()));
    monitor->OnFileChanged = TFilesMonitor::TFileChanged(&seen, &TFileEvents::Changed);
    EXPECT_FALSE(monitor->Add(UTF8ToUnicode(dir.Path))) << "a folder";
    EXPECT_FALSE(monitor->Add(UTF8ToUnicode(dir / "missing.png")));
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(a)));
    EXPECT_EQ(monitor->Count(), 1);

    // Five steps in 100 ms, and a neighbour that is not watched.
    const auto started = std::chrono::steady_clock::now();
    // Appending makes the size grow with every step, 1, 101, 201 up to 501, so two events with
    // equal sizes would mean a report without a change.
    for (int step = 0; step < 5; ++step) {
        WriteFile(a, std::string(100, 'x'), true);
        events->Pump(20);  // the main thread runs between the steps
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started).count();
    // b lies in the watched folder but was never added. A report for it would fail the comparison
    // of the file names below.
    WriteFile(b, "22");
    events->Pump(500);
    // One report, and one more after the pause of 100 ms; a slow machine whose steps spread
    // over more pauses gets one more for each.
    ASSERT_GE(seen.Seen.size(), 1u);
    // The five pumps take at least 100 ms together, so the bound is 3 or more; 250 ms of writing
    // would allow 2 + 2 = 4.
    ASSERT_LE(seen.Seen.size(), 2u + size_t(spent / 100)) << spent << " ms of writing";
    for (size_t i = 0; i < seen.Seen.size(); ++i) {
        EXPECT_EQ(seen.Seen[i].File, UTF8ToUnicode(a));
        EXPECT_EQ(seen.Seen[i].Index, 0);
        if (i > 0) {
            EXPECT_NE(seen.Seen[i].Size, seen.Seen[i - 1].Size) << "each event has new values";
        }
    }
    // One byte from the start and five appends of 100 make 501.
    EXPECT_EQ(seen.Seen.back().Size, 501) << "the last event sees the whole file";

    // Saved by writing a new file and renaming it over the old one.
    seen.Seen.clear();
    // The temporary file is in the same folder, so the rename replaces a.png in one step. Its 4
    // bytes can't be confused with the 501 of before.
    WriteFile(dir / "a.png.tmp", "4444");
    fs::rename(dir / "a.png.tmp", a);
    ASSERT_TRUE(events->PumpUntil([&] { return !seen.Seen.empty(); }, 2000));
    EXPECT_EQ(seen.Seen.back().Size, 4);

    // Renamed away: nothing to report.
    events->Pump(300);
    // Cleared only after the pump above, so that late reports of the replacement are not taken for
    // reports of the next rename.
    seen.Seen.clear();
    fs::rename(a, dir / "c.png");
    events->Pump(400);
    EXPECT_TRUE(seen.Seen.empty());
}

// Both halves leave a report waiting in the queue and then take away what it belongs to, first the
// file and then the monitor.
TEST(FilesMonitor, AReportOnItsWayIsDroppedOnceTheFileOrTheMonitorWent)
{
    TempDir dir;
    const std::string a = dir / "a.png", b = dir / "b.png";
    WriteFile(a, "1");
    WriteFile(b, "1");
    auto events = NewEvents();
    TFileEvents seen;
    auto monitor = TRef<TFilesMonitor>::Adopt(new TFilesMonitor(events.Get()));
    monitor->OnFileChanged = TFilesMonitor::TFileChanged(&seen, &TFileEvents::Changed);
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(a)));

    // Watching another file of the same folder now: the first one's save is not reported.
    WriteFile(a, "22");
    // Sleeps instead of pumping: the workers can post, but nothing is delivered until the list has
    // changed.
    std::this_thread::sleep_for(100ms);  // the report is posted meanwhile
    monitor->Clear();
    // b now has the place that a had in the list, so a late report told apart by its index alone
    // would come out under the wrong file.
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(b)));
    events->Pump(300);
    EXPECT_TRUE(seen.Seen.empty());

    WriteFile(b, "333");
    std::this_thread::sleep_for(100ms);
    // Drops the test's reference while the report for b is still queued. seen lives on and would
    // record a stray call.
    monitor = nullptr;
    events->Pump(300);
    EXPECT_TRUE(seen.Seen.empty());
}

TEST(FilesMonitor, FilesOfOneFolderShareOneFolderMonitor)
{
    TempDir dir, other;
    const std::string a = dir / "a.png", b = dir / "b.png", c = other / "c.png";
    for (const auto& f : {a, b, c})
        WriteFile(f, "1");
    auto events = NewEvents();
    // The count covers more than this monitor, so the checks below compare with the value from
    // before.
    const int32_t before = WatchedFolderCount();
    auto monitor = TRef<TFilesMonitor>::Adopt(new TFilesMonitor(events.Get()));
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(a)));
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(b)));
    EXPECT_EQ(monitor->MonitorCount(), 1);
    ASSERT_TRUE(monitor->Add(UTF8ToUnicode(c)));
    EXPECT_EQ(monitor->MonitorCount(), 2);
    EXPECT_EQ(WatchedFolderCount(), before + 2);

    // The later files move up: b gets index 0 and c index 1, which is why the next valid call
    // deletes 0 again.
    monitor->Delete(0);  // a: b keeps the folder watched
    EXPECT_EQ(monitor->MonitorCount(), 2);
    monitor->Delete(7);  // out of range: nothing
    EXPECT_EQ(monitor->Count(), 2);
    monitor->Delete(0);  // b: the folder goes
    EXPECT_EQ(monitor->MonitorCount(), 1);
    EXPECT_EQ(WatchedFolderCount(), before + 1);
    monitor->Clear();
    EXPECT_EQ(monitor->MonitorCount(), 0);
    EXPECT_EQ(WatchedFolderCount(), before);
}

// Counts the reports and, if told to, stops a monitor from inside its own report and measures how
// long that took.
struct TChangeCounter {
    int Calls = 0;
    TFolderChangeMonitor* StopOnCall = nullptr;
    std::chrono::nanoseconds StopTook{};
    void Changed(TRefObject*)
    {
        ++Calls;
        if (StopOnCall) {
            const auto t0 = std::chrono::steady_clock::now();
            StopOnCall->Stop();
            StopTook = std::chrono::steady_clock::now() - t0;
        }
    }
};

// Creates a monitor and starts it with the counter as its handler. The monitor keeps the counter's
// address, so the counter must stay in place and outlive it.
TRef<TFolderChangeMonitor> StartMonitor(TTestEvents* events, const std::string& folder,
                                        TChangeCounter& counter, uint32_t flags = 0)
{
    auto m = TRef<TFolderChangeMonitor>::Adopt(CreateFolderMonitor(events));
    // Set before Start, so that no report can come while there is no handler.
    m->OnChange = TNotifyMethod(&counter, &TChangeCounter::Changed);
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns one.
    EXPECT_TRUE(m->Start(UTF8ToUnicode(folder), flags)) << folder;
    return m;
}

TEST(FolderMonitor, ABurstInsideThePauseGivesOneMoreReportAndAFolderIsWatchedOnce)
{
    TempDir dir;
    auto events = NewEvents();
    const int32_t before = WatchedFolderCount();
    TChangeCounter one, two;
    auto m1 = StartMonitor(events.Get(), dir.Path, one);
    // The trailing slash spells the same folder differently; it must still lead to the one shared
    // watch.
    auto m2 = StartMonitor(events.Get(), dir.Path + "/", two);
    EXPECT_EQ(WatchedFolderCount(), before + 1) << "one watch for both";
    EXPECT_EQ(m1->GetPause(), 100);

    const auto burstStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {  // about 90 ms of changes, reports run in between
        WriteFile(dir / ("f" + std::to_string(i)), "x");
        events->Pump(10);
    }
    // A slow machine (a sanitizer build, a loaded CI) stretches the burst past the pause: each
    // pause it outlasts may add one report, never one per change.
    const auto burstMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - burstStart).count();
    // Ten pumps of 10 ms make at least 100 ms, so 2 + 1 = 3 reports or more are allowed. A burst
    // of 250 ms allows 4, still well below the ten changes.
    const int64_t allowed = 2 + burstMs / m1->GetPause();
    events->Pump(400);
    EXPECT_GE(one.Calls, 1);
    EXPECT_LE(one.Calls, allowed) << "not one report per change (the burst took " << burstMs
                                  << " ms)";
    EXPECT_GE(two.Calls, 1);

    m1->Stop();
    EXPECT_FALSE(m1->IsActive());
    EXPECT_EQ(WatchedFolderCount(), before + 1) << "the other monitor still watches";
    // Both start from zero, so only reports that arrive after the stop are counted.
    one.Calls = two.Calls = 0;
    WriteFile(dir / "g", "x");
    // Waiting for the second monitor proves that the change was noticed and delivered, which gives
    // the zero of the first one its meaning.
    ASSERT_TRUE(events->PumpUntil([&] { return two.Calls > 0; }, 2000));
    EXPECT_EQ(one.Calls, 0);
    m2 = nullptr;  // freeing stops
    EXPECT_EQ(WatchedFolderCount(), before);
}

TEST(FolderMonitor, StopInsideOnChangeReturnsAtOnce)
{
    TempDir dir;
    auto events = NewEvents();
    TChangeCounter counter;
    auto m = StartMonitor(events.Get(), dir.Path, counter);
    counter.StopOnCall = m.Get();
    WriteFile(dir / "a", "1");
    ASSERT_TRUE(events->PumpUntil([&] { return counter.Calls > 0; }, 2000));
    // A Stop that waited for the running report to end would wait for its own caller here.
    EXPECT_LT(counter.StopTook, 20ms);
    EXPECT_FALSE(m->IsActive());
    WriteFile(dir / "b", "1");
    events->Pump(300);
    EXPECT_EQ(counter.Calls, 1) << "nothing after the stop";
    EXPECT_TRUE(m->Start(UTF8ToUnicode(dir.Path), 0)) << "and it starts again";
}

TEST(FolderMonitor, RefusesASubtreeAMissingFolderAndTheStubNeverStarts)
{
    TempDir dir;
    auto events = NewEvents();
    auto m = TRef<TFolderChangeMonitor>::Adopt(CreateFolderMonitor(events.Get()));
    EXPECT_FALSE(m->Start(UTF8ToUnicode(dir.Path), kFolderWatchSubtree));
    EXPECT_FALSE(m->Start(UTF8ToUnicode(dir / "missing"), 0));
    WriteFile(dir / "file", "1");
    EXPECT_FALSE(m->Start(UTF8ToUnicode(dir / "file"), 0)) << "not a folder";
    EXPECT_FALSE(m->IsActive());
    auto stub = TRef<TFolderChangeMonitor>::Adopt(new TFolderMonitorStub(events.Get()));
    EXPECT_FALSE(stub->Start(UTF8ToUnicode(dir.Path), 0));
}

TEST(FolderMonitor, ThreeHundredMonitorsRunTogether)
{
    TempDir dir;
    auto events = NewEvents();
    constexpr int kCount = 300;
    // Made in full size at once: the monitors keep pointers to the elements, which growing the
    // vector would move.
    std::vector<TChangeCounter> counters(kCount);
    std::vector<TRef<TFolderChangeMonitor>> monitors;
    for (int i = 0; i < kCount; ++i) {
        const std::string folder = dir / std::to_string(i);
        fs::create_directory(folder);
        monitors.push_back(StartMonitor(events.Get(), folder, counters[size_t(i)]));
    }
    // Writing begins after every monitor has started, so all 300 watches exist side by side when
    // the changes come.
    for (int i = 0; i < kCount; ++i)
        WriteFile(dir / (std::to_string(i) + "/x"), "1");
    auto all = [&] {
        for (const auto& c : counters)
            if (c.Calls == 0)
                return false;
        return true;
    };
    EXPECT_TRUE(events->PumpUntil(all, 5000));
    monitors.clear();
}

}  // namespace change_monitors_test
}  // namespace kov
