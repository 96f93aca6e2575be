// Asynchronous thumbnails on llvmpipe: two workers render the slides of a generated project and
// hand them back on the main thread, a slide that asks for a section gets it by a round trip,
// stopping a worker that waits for an answer ends at once, a throwing receiver loses no later
// result, bad requests queue nothing and bad projects give no thumbnail and no stuck worker.
#include "AsyncSlideRenderer.h"
#include "GlTestUtil.h"
#include "KovTest.h"
#include "SlideListTestSupport.h"
#include "qxApplication.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include "qyThreads2.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

namespace kov::test {
namespace {

std::vector<TRgb> TenColours()
{
    std::vector<TRgb> c;
    for (int i = 0; i < 10; ++i)
        c.push_back({25 * i, 255 - 20 * i, (70 * i) % 256});
    return c;
}

class GlAsyncSlideRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            TScreenRig rig(16, 16);
            if (!rig.Ready())
                GTEST_SKIP() << "no EGL renderer";
        }
        CreateApplication();
        ASSERT_NE(Application, nullptr);
    }
    void TearDown() override
    {
        for (TRef<TAsyncSlideRenderer>& r : Renderers)
            if (r)
                r->Stop();
        Renderers.clear();
        Project.Reset();
        if (Application)
            Free(Application);
    }
    TAsyncSlideRenderer* AddRenderer()
    {
        auto r = New<TAsyncSlideRenderer>(Project.Get());
        r->OnResult = [this](TAsyncSlideRenderer* sender, const std::string& key,
                             TRef<TImage>& image) {
            OffMain = OffMain || !IsMainThread();
            ++Calls;
            if (ThrowOnResult)
                throw TCommonException("receiver failed");
            Results[key] = std::move(image);
            Senders[sender]++;
        };
        Renderers.push_back(r);
        return r.Get();
    }
    // Handles the main thread's messages until done() holds, or 60 s passed.
    static bool RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000; ++i) {
            if (done())
                return true;
            Application->ProcessMessages(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool AllIdle()
    {
        for (auto& r : Renderers)
            if (r->IsBusy())
                return false;
        return true;
    }

    TRef<TKovProject> Project;
    std::vector<TRef<TAsyncSlideRenderer>> Renderers;
    std::map<std::string, TRef<TImage>> Results;
    std::map<TAsyncSlideRenderer*, int> Senders;
    int Calls = 0;
    bool ThrowOnResult = false;
    bool OffMain = false;
};

TEST_F(GlAsyncSlideRenderer, TwoWorkersRenderTenSlides)
{
    const std::vector<TRgb> colours = TenColours();
    Project = ProjectFromText(SolidShowText(colours, 640, 360));
    TAsyncSlideRenderer* pool[2] = {AddRenderer(), AddRenderer()};
    // At most one request in flight on each renderer, as the slide view keeps it.
    int next = 0;
    ASSERT_TRUE(RunUntil([&] {
        for (TAsyncSlideRenderer* r : pool)
            if (next < 10 && !r->IsBusy()) {
                EXPECT_TRUE(r->Request("id" + std::to_string(next), next, 96, 96, false));
                ++next;
            }
        return next == 10 && AllIdle();
    }));
    EXPECT_FALSE(OffMain);
    ASSERT_EQ(Results.size(), 10u);
    EXPECT_EQ(Senders.size(), 2u) << "both workers delivered";
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        TImage* image = Results["id" + std::to_string(i)].Get();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Params.FileName, u"slide:id" + IntToStr(i));
        TBitmap* b = image->GetBitmap();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Width(), 96);
        EXPECT_EQ(b->Height(), 54);
        TSysBitmap* pixels = GetImageSysBitmap(image, false, false, false);
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(NearRgb(RgbAt(pixels, 48, 27), colours[size_t(i)]));
        EXPECT_TRUE(NearRgb(RgbAt(pixels, 1, 1), colours[size_t(i)]));
        ASSERT_NE(image->GetTagList()->Count(), 0) << "the slide's file list rides along";
        EXPECT_NE(dynamic_cast<TSlideFilesListTag*>(image->GetTagList()->Get(0)), nullptr);
    }
}

// A slide with a video clip asks for the project's "Tracks" while it loads.
std::string VideoSlideShow()
{
    return SolidShowText({{0, 0, 0}, {0, 0, 0}}, 64, 36, {},
                         "object Container:Root\n object V:Video\n  FileName=/no/such/clip.mp4\n"
                         "  Duration=2000\n end\nend\n") +
           "[Tracks]\ncount=0\n";
}

TEST_F(GlAsyncSlideRenderer, ASectionIsFetchedByARoundTripWhileRendering)
{
    Project = ProjectFromText(VideoSlideShow());
    TAsyncSlideRenderer* r = AddRenderer();
    ASSERT_TRUE(r->Request("v", 1, 64, 36, false));
    ASSERT_TRUE(RunUntil([&] { return !r->IsBusy(); }));
    EXPECT_GE(r->SectionFetches, 1);
    ASSERT_EQ(Results.size(), 1u);
    TSysBitmap* pixels = GetImageSysBitmap(Results["v"].Get(), false, false, false);
    ASSERT_NE(pixels, nullptr);
    // The clip's placeholder covers the middle; the black border band gets its grey frame
    // only when nothing bright lies there.
    EXPECT_EQ(pixels->Width(), 64);
}

TEST_F(GlAsyncSlideRenderer, StopWhileTheWorkerWaitsForASectionEndsPromptly)
{
    Project = ProjectFromText(VideoSlideShow());
    TAsyncSlideRenderer* r = AddRenderer();
    ASSERT_TRUE(r->Request("v", 0, 64, 36, false));
    // No messages are handled: the worker stays in its round trip.
    for (int i = 0; i < 30000 && !r->WaitingForSection(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(r->WaitingForSection());
    r->Stop();
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(Calls, 0) << "the half-rendered request is freed without a callback";
    EXPECT_EQ(r->SectionFetches, 0);
    EXPECT_FALSE(r->Request("late", 0, 64, 36, false)) << "a stopped renderer takes nothing";
    EXPECT_FALSE(r->IsBusy());
}

TEST_F(GlAsyncSlideRenderer, AThrowingReceiverLosesNoLaterResult)
{
    Project = ProjectFromText(SolidShowText(TenColours(), 64, 36));
    TAsyncSlideRenderer* r = AddRenderer();
    ThrowOnResult = true;
    // Queued at once: results finished before the main thread looks arrive in one message.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(r->Request("k" + std::to_string(i), i, 32, 18, false));
    ASSERT_TRUE(RunUntil([&] { return !r->IsBusy(); }));
    EXPECT_EQ(Calls, 6);
}

TEST_F(GlAsyncSlideRenderer, BadRequestsQueueNothing)
{
    struct Case {
        std::string Text;
        int32_t Index, W, H;
        bool Picture;
        const char* Why;
    };
    const std::string good = SolidShowText({{1, 2, 3}, {4, 5, 6}}, 64, 36);
    std::string noMain = good;
    noMain.replace(noMain.find("[Main]"), 6, "[Other]");
    const Case cases[] = {
        {noMain, 0, 64, 36, false, "no \"Main\" section"},
        {good, 0, 0, 36, false, "an empty box"},
        {good, 1, 64, -5, false, "a negative box"},
        {good, 2, 64, 36, false, "no such slide"},
        {good, -1, 64, 36, false, "a negative index"},
        {good, 0, 64, 36, true, "picture mode without a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        Project = ProjectFromText(c.Text);
        auto r = New<TAsyncSlideRenderer>(Project.Get());
        EXPECT_FALSE(r->Request("x", c.Index, c.W, c.H, c.Picture));
        EXPECT_FALSE(r->IsBusy());
        r->Stop();
    }
}

TEST_F(GlAsyncSlideRenderer, APictureRequestScalesTheSlidesPicture)
{
    TTempFolder dir;
    const std::string file = (dir.Path() / "wide.png").string();
    const std::string make = "convert -size 200x100 xc:'rgb(10,200,30)' '" + file + "'";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "ImageMagick could not make the picture";
    Project = ProjectFromText(SolidShowText({{0, 0, 0}}, 64, 36, {}, "Picture=" + file + "\n"));
    TAsyncSlideRenderer* r = AddRenderer();
    ASSERT_TRUE(r->Request("p", 0, 80, 80, true));
    ASSERT_TRUE(RunUntil([&] { return !r->IsBusy(); }));
    ASSERT_EQ(Results.size(), 1u);
    TImage* image = Results["p"].Get();
    EXPECT_EQ(image->Params.FileName, UTF8ToUnicode("pic:" + file));
    TSysBitmap* pixels = GetImageSysBitmap(image, false, false, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->Width(), 80);
    EXPECT_EQ(pixels->Height(), 40);
    EXPECT_TRUE(NearRgb(RgbAt(pixels, 40, 20), {10, 200, 30}, 3));
}

TEST_F(GlAsyncSlideRenderer, BadProjectsGiveNoThumbnailAndNoStuckWorker)
{
    // End times that run backwards in "Times", an absurd screen size and a broken picture. The
    // slide is drawn at the editor's slide times (which never run backwards), not at the
    // document's: only the broken picture gives no thumbnail.
    const std::string text =
        "[Main]\nopt_scr_width=99999999\nopt_scr_height=-4\n[Times]\nopt_slidescount=3\n"
        "opt_synchpos1=4000\nopt_synchpos2=1000\nopt_synchpos3=5000\n"
        "[Slide1]\nPicture=/no/such/picture.jpg\n[Slide2]\n[Slide3]\n";
    Project = ProjectFromText(text);
    TAsyncSlideRenderer* r = AddRenderer();
    ASSERT_TRUE(r->Request("s", 1, 64, 36, false));
    ASSERT_TRUE(r->Request("p", 0, 64, 36, true));
    ASSERT_TRUE(RunUntil([&] { return !r->IsBusy(); }));
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Results.count("p"), 0u);
    EXPECT_EQ(Results.count("s"), 1u);
    // The worker goes on with a good project afterwards.
    Project = ProjectFromText(SolidShowText({{90, 80, 70}}, 64, 36));
    r->Project = Project.Get();
    ASSERT_TRUE(r->Request("g", 0, 64, 36, false));
    ASSERT_TRUE(RunUntil([&] { return !r->IsBusy(); }));
    ASSERT_EQ(Calls, 2);
    TSysBitmap* pixels = GetImageSysBitmap(Results["g"].Get(), false, false, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(NearRgb(RgbAt(pixels, 32, 18), {90, 80, 70}));
}

}  // namespace
}  // namespace kov::test
