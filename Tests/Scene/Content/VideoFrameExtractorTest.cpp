// The frame extractor against a scripted source: decoding ahead, seeks, trimming, blending and
// the extractor's end, with every frame in exactly one place after each step. The worker is a
// real thread; the tests wait for it through WaitReady and gates, never by sleeping.
#include "GLBuffers.h"
#include "SysBitmap.h"
#include "qxImage.h"
#include "qxMonitors.h"
#include "qxVideoFrameExtractor.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kov {
namespace {

constexpr double kFrameMs = 40;

// Shared with a test after the extractor has taken the source over.
struct TScript {
    std::mutex M;
    std::condition_variable Cv;
    std::vector<std::string> Calls;  // "seek 1000", "next 26"
    bool Gated = false;              // decodes wait while set
    bool NeedsRenderer = false;      // pictures are written under the renderer lock (3D frames)
    std::atomic<bool> Disposed{false};

    void Open()
    {
        std::lock_guard lock(M);
        Gated = false;
        Cv.notify_all();
    }
};

// Frames of 40 ms; a seek lands on the key frame at or before the wanted frame (every
// KeyEvery frames), as decoders do. ReadBitmap paints the frame's number into blue.
class TScriptedSource : public TVideoSource {
public:
    TScriptedSource(TScript* script, int32_t frames, int32_t keyEvery)
        : FScript(script), FFrames(frames), FKeyEvery(keyEvery)
    {
        Params.Width = 4;
        Params.Height = 2;
        Params.FPS = 25;
        Params.FrameCount = frames;
    }
    void Dispose() override
    {
        FScript->Disposed = true;
        TVideoSource::Dispose();
    }
    bool GetFrameAtTime(double t, TVideoFrameInfo& info) override
    {
        Log("seek " + std::to_string(int(t)));
        const int32_t wanted = std::clamp(int32_t(t / kFrameMs), 0, FFrames - 1);
        FCurrent = wanted - wanted % FKeyEvery;
        return Fill(info);
    }
    bool GetNextFrame(TVideoFrameInfo& info) override
    {
        ++FCurrent;
        Log("next " + std::to_string(FCurrent));
        return FCurrent < FFrames && Fill(info);
    }
    bool ReadYUV(TYUVImage*) override { return false; }
    bool ReadBitmap(TBitmap* bitmap) override
    {
        auto* b = dynamic_cast<TSysBitmap*>(bitmap);
        if (!b)
            return false;
        std::optional<TRendererLock> renderer;
        if (FScript->NeedsRenderer)
            renderer.emplace();
        b->ScanLine(0)[0] = uint8_t(FCurrent);
        return true;
    }

private:
    void Log(std::string call)
    {
        std::unique_lock lock(FScript->M);
        FScript->Calls.push_back(std::move(call));
        FScript->Cv.notify_all();
        FScript->Cv.wait(lock, [&] { return !FScript->Gated; });
    }
    bool Fill(TVideoFrameInfo& info)
    {
        info.Index = FCurrent;
        info.TimeMs = FCurrent * kFrameMs;
        info.NextTimeMs = info.TimeMs + kFrameMs;
        info.IsLast = FCurrent == FFrames - 1;
        return true;
    }
    TScript* FScript;
    int32_t FFrames, FKeyEvery;
    int32_t FCurrent = 0;  // the picture shown after opening: frame 0
};

// The picture of a ready frame: the frame number its capture saw.
int FramePicture(TVideoFrame* f)
{
    auto* b = dynamic_cast<TSysBitmap*>(f->GetImage()->GetBitmap());
    return b->ScanLine(0)[0];
}

class Extractor : public ::testing::Test {
protected:
    void SetUp() override { Factory = New<TVideoFrameFactory>(); }
    void TearDown() override
    {
        Factory.Reset();
        EXPECT_TRUE(Script.Disposed);
    }
    TVideoFrameExtractor* Make(int32_t frames, double start, int32_t keyEvery = 10)
    {
        auto source = TRef<TVideoSource>::Adopt(new TScriptedSource(&Script, frames, keyEvery));
        AfterConstruction(source.Get());
        return TVideoFrameExtractor::CreateExtractor(Factory.Get(), std::move(source), start);
    }
    static void ExpectAllFrames(TVideoFrameExtractor* e)
    {
        EXPECT_EQ(e->FramesAccountedFor(), TVideoFrameExtractor::kFrameCount);
    }

    TScript Script;
    TRef<TVideoFrameFactory> Factory;
};

TEST_F(Extractor, StartAtZeroShowsTheSourcesPictureThenDecodesInOrder)
{
    TVideoFrameExtractor* e = Make(100, 0);
    ASSERT_TRUE(e->WaitReady());
    ExpectAllFrames(e);
    // Nothing was sought: the first picture is the source's own, the rest follow it.
    {
        std::lock_guard lock(Script.M);
        ASSERT_FALSE(Script.Calls.empty());
        EXPECT_EQ(Script.Calls[0], "next 1");
    }
    TVideoFrame* first = e->GetFrame(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Info.TimeMs, 0);
    EXPECT_EQ(FramePicture(first), 0);
    for (int i = 1; i < e->ReadyCount(); ++i)
        EXPECT_EQ(e->GetFrame(i)->Info.TimeMs, e->GetFrame(i - 1)->Info.NextTimeMs);
    EXPECT_EQ(e->Generation(), 0);
}

TEST_F(Extractor, StartLaterSeeksFirstAndShowsTheLastPictureBeforeTheTarget)
{
    // 1010 ms is frame 25; the seek lands on key frame 20 and steps on.
    TVideoFrameExtractor* e = Make(100, 1010);
    ASSERT_TRUE(e->WaitReady());
    ExpectAllFrames(e);
    {
        std::lock_guard lock(Script.M);
        EXPECT_EQ(Script.Calls[0], "seek 1010");
    }
    TVideoFrame* first = e->GetFrame(0);
    EXPECT_EQ(first->Info.TimeMs, 1000);
    EXPECT_EQ(FramePicture(first), 25);
    // Pictures 20..24, decoded on the way, never reach the ready frames.
    for (int i = 0; i < e->ReadyCount(); ++i)
        EXPECT_GE(e->GetFrame(i)->Info.TimeMs, 1000) << i;
    EXPECT_TRUE(first->Seek);
}

TEST_F(Extractor, SetTimeSeeksOnlyOutsideTheDecodedWindow)
{
    TVideoFrameExtractor* e = Make(100, 0);
    ASSERT_TRUE(e->WaitReady());
    TVideoFrame* shown = e->GetFrame(0);
    e->SetTime(60);  // inside
    EXPECT_EQ(e->Generation(), 0);
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 40);
    ExpectAllFrames(e);
    shown = e->GetFrame(0);
    e->SetTime(3000);  // after the window
    EXPECT_EQ(e->Generation(), 1);
    // The old picture stays until the seek's result arrives.
    EXPECT_EQ(e->GetFrame(0), shown);
    ExpectAllFrames(e);
    ASSERT_TRUE(e->WaitReady());
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 3000);
    ExpectAllFrames(e);
    e->SetTime(100);  // before the window
    EXPECT_EQ(e->Generation(), 2);
    ASSERT_TRUE(e->WaitReady());
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 80);
    ExpectAllFrames(e);
}

TEST_F(Extractor, TimesClampToTheClip)
{
    TVideoFrameExtractor* e = Make(10, 0);
    ASSERT_TRUE(e->WaitReady());
    struct Case {
        double T, Want;
    } cases[] = {
        {-5, 0}, {1e9, 400}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 400}, {120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.T);
        e->Update(c.T);
        EXPECT_EQ(e->Time(), c.Want);
        ExpectAllFrames(e);
    }
}

TEST_F(Extractor, TheLastReadyFrameIsNeverTrimmed)
{
    TVideoFrameExtractor* e = Make(3, 0);
    ASSERT_TRUE(e->WaitReady());
    EXPECT_TRUE(e->EndReached());
    e->Update(1e9);  // beyond every frame's end
    ASSERT_EQ(e->ReadyCount(), 1);
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 80);
    EXPECT_EQ(e->GetFrame(1), nullptr);
    EXPECT_TRUE(e->IsReady());
    ExpectAllFrames(e);
}

TEST_F(Extractor, InterpolationWeighsTheSecondFrame)
{
    TVideoFrameExtractor* e = Make(100, 0);
    ASSERT_TRUE(e->WaitReady());
    EXPECT_EQ(e->Update(50), 0);  // off
    const int32_t changes = e->ChangeCount();
    e->SetInterpolate(true);
    EXPECT_FLOAT_EQ(e->Blend(), 0.25f);
    EXPECT_GT(e->ChangeCount(), changes);
    EXPECT_FLOAT_EQ(e->Update(70), 0.75f);
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 40);
    ExpectAllFrames(e);
}

TEST_F(Extractor, ASeekWhileBlendingKeepsTwoFramesUntilTheResult)
{
    TVideoFrameExtractor* e = Make(100, 0);
    ASSERT_TRUE(e->WaitReady());
    e->SetInterpolate(true);
    ASSERT_GT(e->Update(50), 0);
    TVideoFrame* a = e->GetFrame(0);
    TVideoFrame* b = e->GetFrame(1);
    e->SetTime(2000);
    ASSERT_EQ(e->ReadyCount(), 2);
    EXPECT_EQ(e->GetFrame(0), a);
    EXPECT_EQ(e->GetFrame(1), b);
    ExpectAllFrames(e);
    ASSERT_TRUE(e->WaitReady());
    EXPECT_EQ(e->GetFrame(0)->Info.TimeMs, 2000);
    ExpectAllFrames(e);
}

TEST(ExtractorSerial, SerialsWrapToOne)
{
    EXPECT_EQ(NextVideoFrameSerial(1), 2);
    EXPECT_EQ(NextVideoFrameSerial(std::numeric_limits<int32_t>::max()), 1);
    EXPECT_EQ(NextVideoFrameSerial(0), 1);
}

TEST_F(Extractor, StopFreesOnlyAfterTheWorkerHasLeft)
{
    TVideoFrameExtractor* e = Make(100, 0);
    ASSERT_TRUE(e->WaitReady());
    size_t before;
    {
        std::lock_guard lock(Script.M);
        Script.Gated = true;
        before = Script.Calls.size();
    }
    // Trimming frees frames: the worker starts a decode and waits in the gate.
    e->Update(100);
    {
        std::unique_lock lock(Script.M);
        Script.Cv.wait(lock, [&] { return Script.Calls.size() > before; });
    }
    e->Stop();
    Factory->Collect(false);
    EXPECT_EQ(Factory->ExtractorCount(), 1);
    EXPECT_FALSE(Script.Disposed);
    Script.Open();
    while (!Script.Disposed) {
        Factory->Collect(false);
        std::this_thread::yield();
    }
    EXPECT_EQ(Factory->ExtractorCount(), 0);
}

TEST_F(Extractor, EndingTheExtractorReleasesAWaitInProgress)
{
    // The first decode waits in the gate, so the frames never all fill and nothing is ready.
    {
        std::lock_guard lock(Script.M);
        Script.Gated = true;
    }
    TVideoFrameExtractor* e = Make(100, 0);
    std::atomic<int> answer{-1};
    std::thread drawing([&] { answer = e->WaitReady() ? 1 : 0; });
    {
        std::unique_lock lock(Script.M);
        Script.Cv.wait(lock, [&] { return !Script.Calls.empty(); });
    }
    e->Terminate();
    drawing.join();
    EXPECT_EQ(answer, 0);
    Script.Open();
}

// A 3D frame's worker writes its planes under the renderer lock. The drawing thread waits for
// it holding that lock two levels deep (a window's paint and a drawer's frame each take one):
// the wait lets go of both and holds them again after.
TEST_F(Extractor, AWaitLetsGoOfEveryLevelOfTheRendererLock)
{
    Script.NeedsRenderer = true;
    EnterRendererLock();
    EnterRendererLock();
    TVideoFrameExtractor* e = Make(100, 0);
    EXPECT_TRUE(e->WaitReady()) << "the worker never got the renderer";
    EXPECT_TRUE(RendererLockHeld());
    LeaveRendererLock();
    EXPECT_TRUE(RendererLockHeld()) << "both levels are back";
    LeaveRendererLock();
    EXPECT_FALSE(RendererLockHeld());
}

// A worker that never delivers (a stalled decoder) holds the drawing thread only for the
// wait's limit.
TEST_F(Extractor, AWaitForAStalledWorkerEndsAtItsLimit)
{
    {
        std::lock_guard lock(Script.M);
        Script.Gated = true;
    }
    TVideoFrameExtractor* e = Make(100, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(e->WaitReady(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    Script.Open();
}

TEST_F(Extractor, DisposingTheFactoryEndsEveryExtractor)
{
    TScript second;
    Make(100, 0);
    auto source = TRef<TVideoSource>::Adopt(new TScriptedSource(&second, 50, 5));
    AfterConstruction(source.Get());
    TVideoFrameExtractor* e2 =
        TVideoFrameExtractor::CreateExtractor(Factory.Get(), std::move(source), 400);
    ASSERT_TRUE(e2->WaitReady());
    EXPECT_EQ(Factory->ExtractorCount(), 2);
    Factory.Reset();
    EXPECT_TRUE(second.Disposed);
    // TearDown checks the first source.
}

TEST_F(Extractor, NoSourceMakesNoExtractor)
{
    EXPECT_EQ(TVideoFrameExtractor::CreateExtractor(Factory.Get(), nullptr, 0), nullptr);
    Script.Disposed = true;
}

}  // namespace
}  // namespace kov
