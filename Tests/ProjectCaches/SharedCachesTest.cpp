// Several processes share one cache folder and one "MusicTimes.dat"; some are killed at random
// moments. Whatever they leave must load, and every entry must name a whole file.
#include "CachesTestUtil.h"
#include "CacheConvertor.h"
#include "OsText.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qxMusicTimesCache.h"
#include "qxTime.h"
#include "qyFileUtils.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <random>
#include <thread>

namespace kov {
namespace {

constexpr int kChildren = 6;
constexpr int kRounds = 25;
// Bounds each wait for a lock, so that a lock never given up ends in an exit code instead of a
// hanging test.
constexpr int kWaitBoundMs = 20000;
// Kept apart from the other failures so that the parent's message can tell a lock wait that ran
// out from any other exception.
constexpr int kExitLockError = 3;
constexpr int kExitOtherError = 4;

// One child's work: hand-outs and durations, now and then touching a source so that it is
// converted and measured again.
[[noreturn]] void ChildLoop(const std::filesystem::path& dir, int seed)
{
    // The seed is fixed per child, so each one draws the same sequence on every run; only the
    // interleaving between processes varies.
    std::mt19937 rng{uint32_t(seed)};
    int code = 0;
    // No exception may leave this function: the child is a fork of the test runner and would
    // otherwise go on inside the parent's test code.
    try {
        auto pictures = New<TCacheConvertor>((dir / "cache").u16string());
        pictures->LockWaitMs = kWaitBoundMs;
        auto music = New<TMusicTimesCache>((dir / "music").u16string());
        music->LockWaitMs = kWaitBoundMs;
        for (int round = 0; round < kRounds; ++round) {
            const int pick = int(rng() % 3);
            // In about one round of four the source gets a new time within a span of 1000 seconds,
            // which makes its stored entry out of date while other children may be using it.
            if (rng() % 4 == 0)
                test::SetMTime(dir / ("p" + std::to_string(pick) + ".bmp"),
                               1700000000 + int64_t(rng() % 1000));
            for (int i = 0; i < 3; ++i)
                pictures->GetCachedFile((dir / ("p" + std::to_string(i) + ".bmp")).u16string());
            pictures->Unlock();
            if (rng() % 4 == 0)
                test::SetMTime(dir / ("m" + std::to_string(pick) + ".wav"),
                               1700000000 + int64_t(rng() % 1000));
            music->Lock();
            for (int i = 0; i < 3; ++i)
                music->GetDuration((dir / ("m" + std::to_string(i) + ".wav")).u16string());
            music->Unlock();
        }
    } catch (const ECacheLockError&) {
        code = kExitLockError;
    } catch (...) {
        code = kExitOtherError;
    }
    // Ends the child without running exit handlers or static destructors, which belong to the test
    // runner it was forked from.
    _exit(code);
}

TEST(SharedCaches, ProcessesKilledAtAnyMomentLeaveWholeFilesBehind)
{
    test::TTempFolder dir;
    const int sizes[3][2] = {{3, 2}, {5, 4}, {17, 9}};
    const int lengths[3] = {250, 700, 1200};
    for (int i = 0; i < 3; ++i) {
        test::WriteBmp(dir.Path() / ("p" + std::to_string(i) + ".bmp"), sizes[i][0], sizes[i][1]);
        test::WriteWav(dir.Path() / ("m" + std::to_string(i) + ".wav"), lengths[i]);
    }
    // fork copies unwritten stdio buffers, so they are emptied first to keep the parent's output
    // from being printed again by a child.
    std::fflush(nullptr);
    pid_t kids[kChildren];
    for (int k = 0; k < kChildren; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0)
            ChildLoop(dir.Path(), k + 1);
    }
    std::mt19937 rng{7};
    // Children 0, 2 and 4 are killed one after another with 5 to 64 ms before each, so the later
    // ones get further into their rounds.
    for (int k = 0; k < kChildren; k += 2) {  // every other child dies at a random moment
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 60));
        kill(kids[k], SIGKILL);
    }
    // Every child is reaped before the files are read, so nothing writes to the cache during the
    // checks below.
    for (int k = 0; k < kChildren; ++k) {
        int status = 0;
        ASSERT_EQ(waitpid(kids[k], &status, 0), kids[k]);
        // An even child may have finished before its signal came; it must then have exited with 0
        // like the odd ones.
        if (WIFEXITED(status))
            EXPECT_EQ(WEXITSTATUS(status), 0) << "child " << k << " (3: a wait passed its bound)";
        else
            EXPECT_TRUE(k % 2 == 0 && WTERMSIG(status) == SIGKILL) << "child " << k;
    }

    // The index loads, and every entry names a whole file that decodes to its source's size.
    auto index = New<TIniFile>();
    ASSERT_TRUE(index->LoadFromFile((dir / "cache/KovCache.ini")));
    TIniSection* main = TIniFile::FindSection(index.Get(), u"main");
    ASSERT_TRUE(main);
    int entries = 0;
    for (int32_t i = 0; i < main->Count(); ++i) {
        TIniItem* item = main->Items(i);
        const UnicodeString key = UnescapeKeyText(item->GetName());
        // Keys ending in a question mark are not counted as entries here, nor are empty ones or
        // items that are no keys.
        if (!item->IsKey() || key.empty() || key.back() == u'?')
            continue;
        ++entries;
        const UnicodeString path = UnescapeKeyText(TIniItem::GetValue(item));
        TRef<TImage> image = LoadImageFromFile(path);
        ASSERT_TRUE(image) << ToOsText(path);
        // The key ends in a name such as p2.bmp, so the fifth character from the end is the digit,
        // here 2, which picks the size 17 x 9.
        const int which = key[key.size() - 5] - u'0';
        EXPECT_EQ(image->GetBitmap()->Width(), sizes[which][0]);
        EXPECT_EQ(image->GetBitmap()->Height(), sizes[which][1]);
    }
    // One entry for each source, however often the children converted it again.
    EXPECT_EQ(entries, 3);

    TMusicTimeItems durations;
    ASSERT_TRUE(durations.LoadFromBytes(test::ReadBytes(dir.Path() / "music/MusicTimes.dat")));
    EXPECT_EQ(durations.Count(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TMusicTimeItem* item =
            durations.Find((dir.Path() / ("m" + std::to_string(i) + ".wav")).u16string());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Duration, uint32_t(lengths[i]));
    }
    // A later process opens both at once: no lock was left behind.
    auto pictures = New<TCacheConvertor>(dir / "cache");
    // With no waiting allowed, a lock still held by a dead child would show at once.
    pictures->LockWaitMs = 0;
    pictures->Lock();
    pictures->Unlock();
    auto music = New<TMusicTimesCache>(dir / "music");
    music->LockWaitMs = 0;
    music->Lock();
    music->Unlock();
}

}  // namespace
}  // namespace kov
