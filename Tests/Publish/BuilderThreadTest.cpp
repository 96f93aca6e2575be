// The builder on its worker: requests queued and replaced, completions of superseded requests
// not reported, progress delivered on the main thread no more often than its clock allows.
#include "BadMedia.h"
#include "PublishTestSupport.h"
#include "qxApplication.h"
#include "qyThreads2.h"
#include <map>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kov::test {
namespace {

class BuilderThread : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        CreateApplication();
        // A picture of 1 MiB and more (comments before its scan): 32 blocks of packing.
        std::string big = TinyJpeg();
        const std::string comment = TinyJpeg(std::string(65000, 'x')).substr(2, 65004);
        for (int i = 0; i < 17; ++i)
            big.insert(2, comment);
        WriteFile(Project / "big.jpg", big);
        Show = LoadProject("", PictureSlide(1, {"big.jpg"}), 1);
        ASSERT_TRUE(Show);
        Builder = New<TThreadCreateExecutable>();
        Builder->Hooks.Clock = [] { return 0u; };  // the clock stands: one report per source
        Builder->OnDone = [this](TThreadCreateExecutable*, const UnicodeString& target, uint8_t) {
            EXPECT_TRUE(IsMainThread());
            Done.push_back(fs::path(UnicodeToUTF8(target)).filename().string());
            Errors.push_back(UnicodeToUTF8(Builder->LastError()));
            Application->Terminate();
        };
        GetKovProgram()->OnBuildProgress = [this](const UnicodeString& caption, float percent) {
            EXPECT_TRUE(IsMainThread());
            EXPECT_TRUE(percent >= 0 && percent <= 100);
            ++Reports[caption];
        };
    }
    void TearDown() override
    {
        StopAndFreeMonitor(Builder.Detach());
        Show.Reset();
        Free(Application);
        PublishFixture::TearDown();
    }
    // Runs the loop until a completion arrives (or 60 s pass).
    void RunUntilDone()
    {
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 6000 && !finished; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!finished)
                Application->Terminate();
        });
        Application->Run();
        finished = true;
        watchdog.join();
    }

    TRef<TKovProject> Show;
    TRef<TThreadCreateExecutable> Builder;
    std::vector<std::string> Done, Errors;
    std::map<UnicodeString, int> Reports;
};

TEST_F(BuilderThread, ARequestNotYetTakenIsReplaced)
{
    Builder->CreateExecutable(kPublishExe, Show.Get(), (Out / "First").u16string());
    Builder->CreateExecutable(kPublishExe, Show.Get(), (Out / "Second").u16string());
    ASSERT_TRUE(Builder->Start());
    RunUntilDone();
    EXPECT_EQ(Done, std::vector<std::string>{"Second"});
    EXPECT_EQ(Errors, std::vector<std::string>{""});
    EXPECT_EQ(FilesBelow(Out), std::vector<std::string>{"Second"}) << "the first is never built";
    // The show document's report (the second request's is coalesced with the first's), and
    // at most one of the packer's 32 blocks while the clock stands.
    EXPECT_GE(Reports[u"Creating the show"], 1);
    EXPECT_LE(Reports[u"Creating the show"], 2);
}

TEST_F(BuilderThread, ARequestDuringABuildIsBuiltNextAndOnlyItIsReported)
{
    std::mutex m;
    std::condition_variable cv;
    bool inFirst = false, go = false;
    Builder->Hooks.BeforeEntry = [&](const UnicodeString&) {
        std::unique_lock lock(m);
        if (inFirst)
            return;
        inFirst = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
    };
    ASSERT_TRUE(Builder->Start());
    Builder->CreateExecutable(kPublishExe, Show.Get(), (Out / "First").u16string());
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return inFirst; }));
    }
    Builder->CreateExecutable(kPublishExe, Show.Get(), (Out / "Second").u16string());
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    RunUntilDone();
    EXPECT_EQ(Done, std::vector<std::string>{"Second"});
    EXPECT_EQ(FilesBelow(Out), (std::vector<std::string>{"First", "Second"}));
}

}  // namespace
}  // namespace kov::test
