// The shared waveform cache: a newer request cancels the running extraction, locators per file
// version, idle deletion of files unused for more than 30 days, the index of temporary folders
// and its pruning, and two processes filling one folder.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "OsText.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qxWaveCache.h"
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Writes a WAV of 16-bit samples, two for each frame, with values from -10000 to 9999. The stream
// is a temporary, so the file is closed when the function returns and its size and time can be
// read at once.
void WriteTone(const fs::path& p, size_t frames)
{
    test::TWavSpec s;
    std::vector<int16_t> v(frames * 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t((i * 37) % 20000 - 10000);
    s.Data = test::Bytes16(v);
    const auto b = test::WavBytes(s);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             std::streamsize(b.size()));
}

// The mapper has to accept the file and report a first area that is not empty. A file that merely
// exists under the cache name is not enough.
bool ValidPeakFile(const UnicodeString& name)
{
    TWaveMapper m;
    int64_t r = 0;
    return m.Open(name, r) && r > 0;
}

// Files in the cache's subfolders: ".WMC" ones and any other (GUID leftovers).
void CountFiles(const fs::path& root, int& wmc, int& other)
{
    // Files directly in the root, such as WaveCache.lock and temp_folders.ini, are skipped, so
    // that both counts cover just what extraction leaves in the subfolders.
    wmc = other = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().parent_path() == root)
            continue;
        (e.path().extension() == ".WMC" ? wmc : other)++;
    }
}

// Polls cond (for a worker or a child) with a generous bound; not a measurement.
template <class F>
bool Eventually(F cond)
{
    // 2000 sleeps of 5 ms give a condition at least 10 s. The call after the loop catches one that
    // came true during the last sleep.
    for (int i = 0; i < 2000; ++i) {
        if (cond())
            return true;
        ::usleep(5000);
    }
    return cond();
}

// Holds A's first progress step until the test has requested B.
class TGatedCache : public TWaveCache {
public:
    using TWaveCache::TWaveCache;
    // Set by the test before it requests that locator. Other locators pass through ExtractProgress
    // without waiting.
    TWaveLocator* Gate = nullptr;
    std::mutex M;
    std::condition_variable C;
    // Both flags are guarded by M. Opened stays true once set, so later progress steps of the
    // gated locator run straight on.
    bool AtGate = false, Opened = false;

protected:
    void ExtractProgress(TWaveLocator* l, int32_t v, bool& cancel) override
    {
        if (l == Gate) {
            std::unique_lock g(M);
            AtGate = true;
            C.notify_all();
            C.wait(g, [this] { return Opened; });
        }
        // The base runs after the gate, with the same cancel flag, so it judges the step when the
        // newer request is already in place.
        TWaveCache::ExtractProgress(l, v, cancel);
    }
};

class WaveCache : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here leaves SetUp before the application is created.
        ASSERT_NE(AppPostman, nullptr);
        CreateApplication();
    }
    void TearDown() override { Free(Application); }
    // A member outlives the locals of the test body and TearDown, so the folder is still there
    // while a test's cache shuts down.
    test::TTempFolder Tmp;
};

TEST_F(WaveCache, ANewerRequestCancelsTheRunningOneWithoutACompletion)
{
    WriteTone(Tmp.Path() / "a.wav", 44100 * 2);
    WriteTone(Tmp.Path() / "b.wav", 44100);
    auto cache = New<TGatedCache>(Tmp / "cache");
    std::vector<TWaveLocator*> done;
    // The callback ends Application->Run() below. A completion for A would also land in done and
    // break the comparison with {b}.
    auto onDone = [&done](TWaveCache*, TWaveLocator* l) {
        done.push_back(l);
        Application->Terminate();
    };
    cache->OnDone = TWaveCacheEvent::Of(onDone);
    TWaveLocator* a = cache->GetLocator(Tmp / "a.wav");
    TWaveLocator* b = cache->GetLocator(Tmp / "b.wav");
    cache->Gate = a;
    cache->Request(a);
    {
        // Waiting until the worker stands inside A's progress step makes the outcome certain.
        // Without it, B could be requested before A had started, and nothing would be cancelled in
        // mid-scan.
        std::unique_lock g(cache->M);
        cache->C.wait(g, [&] { return cache->AtGate; });
    }
    // B has to be requested while A is still held. If the gate opened first, A could finish and
    // report a completion.
    cache->Request(b);
    {
        std::lock_guard g(cache->M);
        cache->Opened = true;
    }
    cache->C.notify_all();
    Application->Run();
    ASSERT_EQ(done, std::vector<TWaveLocator*>{b}) << "no completion for the cancelled one";
    EXPECT_TRUE(b->Ready);
    EXPECT_TRUE(ValidPeakFile(b->CacheFileName));
    // 44100 frames at 44100 a second are 1000 ms.
    EXPECT_EQ(b->DurationMs, 1000);
    EXPECT_FALSE(cache->IsDone(a)) << "neither ready nor failed";
    EXPECT_FALSE(fs::exists(fs::path(a->CacheFileName)));
    int wmc = 0, other = 0;
    CountFiles(Tmp.Path() / "cache", wmc, other);
    EXPECT_EQ(wmc, 1);
    EXPECT_EQ(other, 0) << "the cancelled scan's file is gone";
    // The worker is stopped and waited for while the temporary folder still exists.
    cache->Terminate();
    cache->WaitFor();
}

TEST_F(WaveCache, OneLocatorPerFileVersionDamagedFilesAreRebuiltAMissingFileFails)
{
    WriteTone(Tmp.Path() / "a.wav", 4410);
    auto cache = New<TWaveCache>(Tmp / "cache");
    TWaveLocator* first = cache->GetLocator(Tmp / "a.wav");
    // While size and time are unchanged, the same locator object comes back, so pointers can be
    // compared.
    EXPECT_EQ(cache->GetLocator(Tmp / "a.wav"), first);
    const fs::path name(first->CacheFileName);
    EXPECT_EQ(name.extension(), ".WMC");
    // 4410 frames of 4 bytes and a 44-byte header make 17684 bytes, which is 4514 in hexadecimal.
    // The first four characters of the folder name are skipped.
    EXPECT_EQ(name.parent_path().filename().string().substr(4), "4514")
        << "the subfolder ends with the size (17684 bytes) in hexadecimal";
    EXPECT_TRUE(fs::is_directory(name.parent_path()));

    // The file now has 8820 x 4 + 44 = 35324 bytes, so the same path has to give another locator
    // and another cache name.
    WriteTone(Tmp.Path() / "a.wav", 8820);  // new size
    TWaveLocator* resized = cache->GetLocator(Tmp / "a.wav");
    EXPECT_NE(resized, first);
    EXPECT_NE(resized->CacheFileName, first->CacheFileName);
    const auto t = fs::last_write_time(Tmp.Path() / "a.wav");
    // The size stays at 35324 bytes here, so the time alone has to tell the versions apart. Five
    // seconds show up even in a time kept in whole seconds.
    fs::last_write_time(Tmp.Path() / "a.wav", t - std::chrono::seconds(5));  // new time only
    TWaveLocator* touched = cache->GetLocator(Tmp / "a.wav");
    EXPECT_NE(touched, resized);
    EXPECT_NE(touched->CacheFileName, resized->CacheFileName);

    // A damaged file under the cache name is refused, deleted and built again.
    WriteTone(Tmp.Path() / "d.wav", 4410);
    // No request is made for this locator. It supplies the cache name, and the subfolder has to
    // exist by now, since the stream below creates no directories.
    TWaveLocator* damaged = cache->GetLocator(Tmp / "d.wav");
    const std::string damagedName = fs::path(damaged->CacheFileName).string();
    // 48 bytes of 0xFF fill the place of the header, and four more bytes follow it.
    std::ofstream(damagedName, std::ios::binary) << std::string(48, '\xFF') << "junk";
    // The first cache would hand back the locator it already holds for d.wav. A second one on the
    // same folder has to look at the damaged file on disk.
    auto again = New<TWaveCache>(Tmp / "cache");
    TWaveLocator* rebuilt = again->GetLocator(Tmp / "d.wav");
    // GetLocator itself refuses and deletes the bad file. The rebuilding waits for Request.
    EXPECT_FALSE(rebuilt->Ready);
    EXPECT_FALSE(fs::exists(damagedName));
    again->Request(rebuilt);
    EXPECT_TRUE(Eventually([&] { return again->IsDone(rebuilt); }));
    EXPECT_TRUE(rebuilt->Ready);
    EXPECT_TRUE(ValidPeakFile(rebuilt->CacheFileName));
    again->Terminate();
    again->WaitFor();

    // An flock belongs to the open file description, so this separate open conflicts with the
    // cache's lock even inside one process. The first cache is still running, while the second has
    // already stopped.
    const int lock = open((Tmp.Path() / "cache" / "WaveCache.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    EXPECT_NE(flock(lock, LOCK_EX | LOCK_NB), 0) << "a running cache keeps its folder";
    close(lock);

    // A missing file still gets a locator. The failure shows after the request, and IsDone is true
    // for Failed as well as for Ready.
    TWaveLocator* missing = cache->GetLocator(Tmp / "none.wav");
    cache->Request(missing);
    EXPECT_TRUE(Eventually([&] { return cache->IsDone(missing); }));
    EXPECT_TRUE(missing->Failed);
    cache->Terminate();
    cache->WaitFor();
}

TEST_F(WaveCache, FilesUnusedForMoreThanThirtyDaysGoWhileIdle)
{
    const fs::path root = Tmp.Path() / "cache";
    fs::create_directories(root / "0001AB");
    fs::create_directories(root / "0002CD");  // empty: removed
    // With tm_isdst at -1, mktime works out daylight saving itself. Starting at noon, a shift of
    // one hour on the way back does not change the calendar day.
    struct tm noon {};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 5;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const time_t now = mktime(&noon);
    // The cases sit on both sides of the limit: 31 days goes, exactly 30 stays. The text file
    // stays at 400 days because of its extension.
    struct TOld {
        const char* Name;
        int Days;
        bool Kept;
    } cases[] = {{"old.WMC", 31, false}, {"month.WMC", 30, true}, {"new.WMC", 0, true},
                 {"other.txt", 400, true}};
    for (const TOld& c : cases) {
        const fs::path p = root / "0001AB" / c.Name;
        std::ofstream(p) << "x";
        // The first entry is the access time, the second the modification time. All files were
        // modified "now", so just the access time can make one count as unused.
        const timespec times[2] = {{now - time_t(c.Days) * 86400, 0}, {now, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    // The files are aged before the cache exists, because its worker may start housekeeping at
    // once. The passed clock makes the ages independent of the day the test runs.
    auto cache = New<TWaveCache>(root.u16string(), [now] { return now; });
    ASSERT_TRUE(Eventually([&] { return cache->HousekeepingFinished(); }));
    for (const TOld& c : cases)
        EXPECT_EQ(fs::exists(root / "0001AB" / c.Name), c.Kept) << c.Name;
    EXPECT_FALSE(fs::exists(root / "0002CD"));
    cache->Terminate();
    cache->WaitFor();
}

TEST_F(WaveCache, TheIndexKeepsBracketsAsBracesAndDropsSections)
{
    const UnicodeString index = Tmp / "temp_folders.ini";
    // The index starts with a UTF-8 byte order mark and ends its lines with CR LF. Both have to
    // survive the rewriting, which the byte comparison at the end checks.
    std::ofstream(Tmp.Path() / "temp_folders.ini") << "\xEF\xBB\xBF[/x/A{1}]\r\n[/y]\r\n";
    std::vector<UnicodeString> list;
    // The list holds the sections as they were before the removal, so /y is still in it. The
    // second call shows that it has left the file.
    TWaveCache::UpdateIndex(index, u"/y", &list);
    EXPECT_EQ(list, (std::vector<UnicodeString>{u"/x/A[1]", u"/y"}));
    // Square brackets delimit a section name in the file, so a path that contains them is stored
    // with braces and turned back when read.
    EXPECT_EQ(WaveIndexKey(u"/x/A[1]"), u"/x/A{1}");
    list.clear();
    TWaveCache::UpdateIndex(index, u"", &list);
    EXPECT_EQ(list, std::vector<UnicodeString>{u"/x/A[1]"});
    std::ifstream in(Tmp.Path() / "temp_folders.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "\xEF\xBB\xBF[/x/A{1}]\r\n");
}

TEST_F(WaveCache, AFolderSurvivesPruningWhileItsOwnerLives)
{
    const fs::path root = Tmp.Path() / "cache";
    const fs::path live = Tmp.Path() / "work[1]";
    fs::create_directories(root);
    fs::create_directories(live);
    std::ofstream(live / "part.bin") << "data";
    // The lock file lies beside the folder, not in it: "work[1]" is guarded by "work[1]lock".
    const std::string lock = live.string() + "lock";
    std::ofstream(root / "temp_folders.ini")
        << "[" << ToOsText(WaveIndexKey(live.u16string())) << "]\r\n[/gone/folder]\r\n";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A separate process plays the owner, so that it can be killed later and lose its lock the way
    // a crashed program does.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
        const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        // pause returns after a handled signal, hence the loop. The child keeps the descriptor,
        // and with it the lock, until it is killed.
        for (;;)
            pause();
    }
    char ok = 0;
    // The read blocks until the child has reported, so pruning cannot start before the lock is
    // held.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    std::vector<UnicodeString> list;
    {
        // No request is needed: starting a cache and waiting for its end is enough to have the
        // index pruned.
        auto cache = New<TWaveCache>(root.u16string());
        cache->Terminate();
        cache->WaitFor();
    }
    EXPECT_TRUE(fs::exists(live / "part.bin")) << "its owner still holds the lock";
    TWaveCache::UpdateIndex((root / "temp_folders.ini").u16string(), u"", &list);
    EXPECT_EQ(list, std::vector<UnicodeString>{live.u16string()})
        << "a missing folder's section goes";

    kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone, and its lock with it, before the next
    // cache tries the folder.
    waitpid(child, nullptr, 0);
    {
        auto cache = New<TWaveCache>(root.u16string());
        cache->Terminate();
        cache->WaitFor();
    }
    // With the owner dead, the folder goes together with part.bin, and its section leaves the
    // index.
    EXPECT_FALSE(fs::exists(live));
    list.clear();
    TWaveCache::UpdateIndex((root / "temp_folders.ini").u16string(), u"", &list);
    EXPECT_TRUE(list.empty());
    close(ready[0]);
    close(ready[1]);
}

TEST_F(WaveCache, TwoProcessesExtractingOneFileLeaveOneFile)
{
    WriteTone(Tmp.Path() / "a.wav", 44100 * 3);
    const UnicodeString root = Tmp / "cache";
    pid_t children[2];
    // Both children start before either is waited for, so their extractions can overlap.
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            // The child's cache posts nothing: it has no loop of its own.
            Free(Application);
            auto cache = New<TWaveCache>(root);
            TWaveLocator* l = cache->GetLocator(Tmp / "a.wav");
            cache->Request(l);
            const bool done = Eventually([&] { return cache->IsDone(l); });
            // _exit skips destructors and exit handlers, so the child does not tear down its copy
            // of the fixture or run on into the parent's part of the test.
            _exit(done && l->Ready ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFEXITED rules out a child ended by a signal, whose status holds no exit code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int wmc = 0, other = 0;
    CountFiles(fs::path(root), wmc, other);
    EXPECT_EQ(wmc, 1);
    EXPECT_EQ(other, 0) << "no GUID-named file is left";
    auto cache = New<TWaveCache>(root);
    TWaveLocator* l = cache->GetLocator(Tmp / "a.wav");
    // No request is made here: GetLocator alone finds the finished file and marks the locator
    // ready.
    EXPECT_TRUE(l->Ready) << "the next run finds it";
    EXPECT_TRUE(ValidPeakFile(l->CacheFileName));
    cache->Terminate();
    cache->WaitFor();
}

}  // namespace
}  // namespace kov
