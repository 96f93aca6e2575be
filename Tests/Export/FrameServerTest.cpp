// The frame server: placement, frame counts, the render loop in the thread role, a frame that
// never renders, refused projects, and a forked frame-server process filling a shared pool.
#include "ExportBackEnd.h"
#include "KovFrameServer3.h"
#include "KovEncoderJob.h"
#include "KovEncoderQueue.h"
#include "FrameSourceFixture.h"
#include "KovTest.h"
#include "PipelineTestUtil.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::TTimeSource;

class FrameServerTest : public test::TimeSourceTest {
protected:
    // Borrowed from Source, which holds the reference; valid only while the base fixture lives.
    TTimeSource* FSource = nullptr;
    test::TTempFolder& FDir = Dir;
    void SetUp() override
    {
        // Must run first: the base creates Source and installs it as the renderer, and before that
        // Source.Get() has nothing to give.
        test::TimeSourceTest::SetUp();
        FSource = Source.Get();
    }
};

TEST(FrameServerMath, FrameCountsTruncateAndNeverRepeat)
{
    struct Case {
        int32_t Ms, Num, Den, Frames;
        const char* Why;
    };
    const Case cases[] = {
        {10000, 25, 1, 250, "25 fps, 10 s: frames 0-249, none at the show's very end"},
        {10000, 30000, 1001, 299, "29.97 fps: trunc of 299.7"},
        {10000, 2500, 100, 250, "the dialogs' 2500/100"},
        {1, 25, 1, 0, "shorter than a frame"},
        {0, 25, 1, 0, "an empty show"},
        {10000, 25, 0, 0, "no denominator"},
        {10000, -25, 1, 0, "a negative rate"},
        {INT32_MAX, 60000, 1, INT32_MAX, "capped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ExportFrameCount(c.Ms, c.Num, c.Den), c.Frames);
    }
}

// Fitting uses the smaller of the two scale factors and covering the larger. For 1024 x 768 in
// 1920 x 1080 these are 1.40625 and 1.875, hence targets of 1440 x 1080 and 1920 x 1440; the
// latter is 360 rows too tall, so 180 are cut at the top and at the bottom.
TEST(FrameServerMath, ThePictureFitsOrCoversTheFrame)
{
    struct Case {
        TSize S, F, P;
        bool Fill;
        TSize Target;
        // Measured from Picture's corner, while Picture is measured in the frame. So the fitted
        // 4:3 row draws from 0 with its picture at 240, and the row with a given picture size
        // draws from 240 with its picture at 0.
        TRectF Draw;
        TRect Picture;
        const char* Why;
    };
    const Case cases[] = {
        {{1024, 768}, {1920, 1080}, {0, 0}, false, {1440, 1080}, {0, 0, 1440, 1080},
         {240, 0, 1680, 1080}, "4:3 fitted with borders"},
        {{1024, 768}, {1920, 1080}, {0, 0}, true, {1920, 1440}, {0, -180, 1920, 1260},
         {0, 0, 1920, 1080}, "4:3 covering and cropped"},
        {{1920, 1080}, {1080, 1920}, {0, 0}, false, {1080, 608}, {0, 0, 1080, 608},
         {0, 656, 1080, 1264}, "wide show in a portrait frame"},
        {{1024, 768}, {1920, 1080}, {960, 540}, false, {1920, 1080}, {240, 0, 1680, 1080},
         {0, 0, 1920, 1080}, "a picture size given"},
        {{0, 0}, {640, 360}, {0, 0}, false, {640, 360}, {0, 0, 640, 360}, {0, 0, 640, 360},
         "a show without a size fills the frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TShowPlacement p = ComputeShowPlacement(c.S, c.F, c.P, c.Fill);
        EXPECT_EQ(p.TargetSize.Width, c.Target.Width);
        EXPECT_EQ(p.TargetSize.Height, c.Target.Height);
        EXPECT_FLOAT_EQ(p.DrawRect.Left, c.Draw.Left);
        EXPECT_FLOAT_EQ(p.DrawRect.Top, c.Draw.Top);
        EXPECT_FLOAT_EQ(p.DrawRect.Right, c.Draw.Right);
        EXPECT_FLOAT_EQ(p.DrawRect.Bottom, c.Draw.Bottom);
        EXPECT_EQ(p.PictureRect.Left, c.Picture.Left);
        EXPECT_EQ(p.PictureRect.Top, c.Picture.Top);
        EXPECT_EQ(p.PictureRect.Right, c.Picture.Right);
        EXPECT_EQ(p.PictureRect.Bottom, c.Picture.Bottom);
    }
}

TEST_F(FrameServerTest, TheThreadRoleDeliversEveryFrameOnceInOrder)
{
    auto m = New<TRenderMonitor>();
    ASSERT_TRUE(m->Open(Project(2000), {32, 18}, {0, 0}, 0, 25, 1, false, false, false, false,
                        false))
        << UnicodeToUTF8(m->ErrorText());
    EXPECT_EQ(m->ShowLength(), 2000);
    EXPECT_EQ(m->FrameCount(), 50);
    EXPECT_TRUE(test::LastFrameSourceParams().PoolOutput);
    // The source puts its luma in bits 16-23 of the colour, which is the third byte of a pixel
    // here; that is why the checks read offset + 2.
    auto dest = CreateSysBitmap(32, 18, R8G8B8);
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(m->TakeFrame(i, dest.Get()));
        // The 4:3 show fits at the frame's centre: the borders stay black.
        EXPECT_EQ(dest->ScanLine(9)[16 * 3 + 2], TTimeSource::LumaOf(i * 40.0)) << i;
        // A 4:3 show in 32 x 18 is 24 wide, leaving 4 columns on each side. Frame 0 also has luma
        // 16, so only later frames tell border from picture.
        EXPECT_EQ(dest->ScanLine(9)[0 * 3 + 2], 16) << "border of frame " << i;
    }
    m->WaitFor();
    EXPECT_TRUE(m->Completed());
    std::lock_guard lock(FSource->Lock);
    ASSERT_EQ(FSource->Times.size(), 50u) << "no frame rendered twice, none past the end";
    // Frame 49 starts at 49 * 40 ms; a request at 2000 would be the show's very end.
    EXPECT_DOUBLE_EQ(FSource->Times.back().first, 1960.0);
}

TEST_F(FrameServerTest, PlanesTravelOnlyInTheThreadRoleWhenTheConsumerAsks)
{
    FSource->Planes = true;
    const UnicodeString project = Project(400);
    for (bool want : {true, false}) {
        SCOPED_TRACE(want ? "asked for planes" : "not asked");
        auto m = New<TRenderMonitor>();
        m->WantPlanes = want;
        ASSERT_TRUE(m->Open(project, {32, 24}, {0, 0}, 0, 25, 1, false, false, false, false,
                            false));
        EXPECT_EQ(m->Planes(), want);
        // 4:2:0 halves the chroma planes both ways, so 32 x 24 luma comes with two planes of 16 x
        // 12.
        std::vector<uint8_t> y(32 * 24), u(16 * 12), v(16 * 12);
        uint8_t* dest[3] = {y.data(), u.data(), v.data()};
        const int32_t strides[3] = {32, 16, 16};
        auto frame = CreateSysBitmap(32, 24, R8G8B8);
        for (int32_t i = 0; i < m->FrameCount(); ++i) {
            // Each side takes only its own form.
            EXPECT_FALSE(want ? m->TakeFrame(i, frame.Get()) : m->TakePlanes(i, dest, strides));
            ASSERT_TRUE(want ? m->TakePlanes(i, dest, strides) : m->TakeFrame(i, frame.Get()));
            const uint8_t luma = want ? y[12 * 32 + 16] : frame->ScanLine(12)[16 * 3 + 2];
            EXPECT_EQ(luma, TTimeSource::LumaOf(i * 40.0)) << i;
        }
        m->WaitFor();
        EXPECT_TRUE(m->Completed());
    }
    // A frame-server process fills a shared pool: three-byte frames whatever was asked.
    auto consumer = New<TRenderMonitor>();
    // Opened without a pool name, this side gets one from Open. The producer copies that name, so
    // the consumer has to be opened first.
    consumer->IsProcess = true;
    consumer->WantPlanes = true;
    ASSERT_TRUE(consumer->Open(project, {32, 24}, {0, 0}, 0, 25, 1, false, false, false, false,
                               false));
    auto producer = New<TRenderMonitor>();
    producer->IsProcess = true;
    producer->PoolName = consumer->PoolName;
    producer->WantPlanes = true;
    ASSERT_TRUE(producer->Open(project, {32, 24}, {0, 0}, 0, 25, 1, false, false, false, false,
                               false));
    EXPECT_FALSE(consumer->Planes());
    EXPECT_FALSE(producer->Planes());
    auto frame = CreateSysBitmap(32, 24, R8G8B8);
    ASSERT_TRUE(consumer->TakeFrame(0, frame.Get()));
    EXPECT_EQ(frame->ScanLine(12)[16 * 3 + 2], TTimeSource::LumaOf(0));
    // Only one of the ten frames was taken, so the producer may still have frames to hand over.
    // Both sides are told to stop before the wait, which otherwise could depend on takes that
    // never come.
    producer->Terminate();
    consumer->Terminate();
    producer->WaitFor();
    producer->ReleaseResources();
    consumer->ReleaseResources();
}

TEST_F(FrameServerTest, PreviewAndInterlacedTimes)
{
    auto m = New<TRenderMonitor>();
    // The preview length of 10 is in seconds and cuts the 60 s show to 10000 ms, or 250 frames.
    // The first flag asks for interlaced frames.
    ASSERT_TRUE(m->Open(Project(60000), {16, 16}, {0, 0}, 10, 25, 1, true, false, false, false,
                        false));
    EXPECT_EQ(m->ShowLength(), 10000);
    EXPECT_EQ(m->FrameCount(), 250);
    auto dest = CreateSysBitmap(16, 16, R8G8B8);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(m->TakeFrame(i, dest.Get()));
    m->Terminate();
    m->WaitFor();
    std::lock_guard lock(FSource->Lock);
    // At least, not exactly, four: the renderer may run ahead of the takes.
    ASSERT_GE(FSource->Times.size(), 4u);
    EXPECT_DOUBLE_EQ(FSource->Times[3].first, 120.0);
    // The second field lies half a frame later: frame 3 is at 3 * 40 = 120 ms and its second field
    // at 120 + 20.
    EXPECT_DOUBLE_EQ(FSource->Times[3].second, 140.0);
}

TEST_F(FrameServerTest, StoppingAConsumerFreesItsWaitingTake)
{
    // The consumer's pool has a name once opened; stopping it must still end its takes, or an
    // owner whose frame server never came would wait for ever.
    auto m = New<TRenderMonitor>();
    m->IsProcess = true;
    ASSERT_TRUE(m->Open(Project(2000), {16, 16}, {0, 0}, 0, 25, 1, false, false, false, false,
                        false));
    ASSERT_FALSE(m->PoolName.empty());
    // Terminate has to come from another thread, as this one is blocked in TakeFrame. The delay
    // makes it likely that the take is already waiting, but the result is the same in either
    // order.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m->Terminate();
    });
    auto dest = CreateSysBitmap(16, 16, R8G8B8);
    EXPECT_FALSE(m->TakeFrame(0, dest.Get())) << "no producer ever came";
    // Joined before the release, so that Terminate cannot still be running on a monitor whose
    // resources are going.
    stopper.join();
    m->ReleaseResources();
}

TEST_F(FrameServerTest, AFrameThatNeverRendersFailsTheExport)
{
    FSource->FailAt = {200};  // frame 5 at 25 fps
    auto m = New<TRenderMonitor>();
    ASSERT_TRUE(m->Open(Project(2000), {16, 16}, {0, 0}, 0, 25, 1, false, false, false, false,
                        false));
    auto dest = CreateSysBitmap(16, 16, R8G8B8);
    // The abort ends the exchange, frames still in the slots included.
    int32_t taken = 0;
    // The bound of 50 is the whole show at 25 fps, so the loop ends even if the failure never
    // shows.
    while (taken < 50 && m->TakeFrame(taken, dest.Get()))
        ++taken;
    // Frames 0-4 are the only good ones, and fewer may be taken when the abort drops those still
    // in slots.
    EXPECT_LE(taken, 5);
    m->WaitFor();
    EXPECT_TRUE(m->RenderFailed());
    EXPECT_FALSE(m->Completed());
    std::lock_guard lock(FSource->Lock);
    // The source notes the time before it fails, so failed tries count too: one request each for
    // frames 0-4, then kMaxRenderTries for frame 5.
    EXPECT_EQ(FSource->Times.size(), size_t(5 + kMaxRenderTries));
}

TEST_F(FrameServerTest, ProjectsThatCannotBeRenderedAreRefusedWithAReason)
{
    const UnicodeString good = Project(1000);
    struct Case {
        UnicodeString File;
        TSize Frame;
        int32_t Num, Den;
        bool Renderer;
        const char* Expect;
        const char* Why;
    };
    // Each row spoils one thing and keeps the rest valid, so the expected text can only come from
    // that fault.
    const Case cases[] = {
        {FDir / "none.kov", {16, 16}, 25, 1, true, "does not exist", "a missing project"},
        {Project(1000, false), {16, 16}, 25, 1, true, "no section \"Times\"", "no Times"},
        {good, {16, 16}, 25, 0, true, "not a positive rate", "no frame rate"},
        {good, {0, 16}, 25, 1, true, "outside", "no frame width"},
        {good, {16, 16}, 25, 1, false, "no renderer", "the renderer is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The hook is global and set anew for each row, so a row without a renderer does not
        // affect the next.
        ExportBackEnd().CreateFrameSource = c.Renderer ? &test::MakeTimeSource : nullptr;
        auto m = New<TRenderMonitor>();
        EXPECT_FALSE(m->Open(c.File, c.Frame, {0, 0}, 0, c.Num, c.Den, false, false, false,
                             false, false));
        EXPECT_NE(UnicodeToUTF8(m->ErrorText()).find(c.Expect), std::string::npos)
            << UnicodeToUTF8(m->ErrorText());
    }
}

TEST_F(FrameServerTest, AFrameServerProcessFillsTheEncodersSharedPool)
{
    // The consumer opens first to make the pool, and its name travels in the parameter string to
    // the forked child, which renders into it. The child has its own copy of the time source after
    // the fork, so its requests never reach FSource->Times here; the pixels are the evidence.
    const UnicodeString project = Project(1000);
    auto consumer = New<TRenderMonitor>();
    consumer->IsProcess = true;
    ASSERT_TRUE(consumer->Open(project, {24, 24}, {0, 0}, 0, 25, 1, false, false, false, false,
                               false));
    EXPECT_FALSE(test::LastFrameSourceParams().PoolOutput);
    ASSERT_EQ(consumer->PoolName.size(), 38u);
    TFrameServerParams p;
    p.PoolName = consumer->PoolName;
    p.FrameSize = {24, 24};
    p.FpsNum = 25;
    p.FpsDen = 1;
    p.Project = project;
    const UnicodeString text = MakeFrameServerString(p);
    test::TForkedPeer server([&](test::TForkedPeer&) -> int { return RunFrameServerMode(text); });
    auto dest = CreateSysBitmap(24, 24, R8G8B8);
    for (int32_t i = 0; i < consumer->FrameCount(); ++i) {
        ASSERT_TRUE(consumer->TakeFrame(i, dest.Get()));
        EXPECT_EQ(dest->ScanLine(12)[12 * 3 + 2], TTimeSource::LumaOf(i * 40.0));
    }
    // Reaped only after all 25 frames are taken, so the child has had a consumer for everything it
    // renders and can end with exit code 0.
    EXPECT_EQ(server.Reap(), 0);
    EXPECT_EQ(consumer->FrameCount(), 25);
    // The text begins with the separator, so its first field, the pool name, is empty.
    EXPECT_FALSE(StartFrameServer(u"|24|24|0|0|25|1|0|0|" + project)) << "no pool named";
}

}  // namespace
}  // namespace kov
