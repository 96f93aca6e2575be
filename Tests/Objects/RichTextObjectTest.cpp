// The rich-text slide object: its size key, the built-in sample, placement and the drawn runs,
// and its worker: quick renders replace each other, a size change re-lays out at once, and a
// destroyed object stops its worker.
#include "KovRichTextObject.h"
#include "SlideTestSupport.h"
#include "qxApplication.h"
#include "qxImage.h"
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kov::test {
namespace {

using RichTextStore::TKovTextRun;
using RichTextStore::TRunContext;

// Puts the keys into a RichText block, places the slide at 0 and returns the object, or null if
// the child is of another type. The slide owns it, so the pointer is good only as long as the
// world.
TKovRichTextObject* LoadRich(TSlideWorld& w, const std::string& keys)
{
    // One key: the slide surveys the object's size on screen at its keys.
    w.LoadObjects("object R:RichText\n" + keys + "\n" +
                  Key(0, 1 << kgScale, "ScaleX=100\nScaleY=100") + "end\n");
    w.Slide->UpdateAndPlace(0, false, true);
    return dynamic_cast<TKovRichTextObject*>(w.Child(0));
}

// Counts the runs that have an image, which is the number of bitmaps a drawing should make.
int32_t RunsWithImages(TKovRichTextObject* r)
{
    int32_t n = 0;
    r->Store->ForEachRun([&](TKovTextRun* run, const TRunContext&, bool&) { n += bool(run->Image); });
    return n;
}

// Each side is raised to 64 by itself. A side that is missing, unreadable, negative or too large
// for an integer ends at 64 too, while a valid width beside a bad height is kept.
TEST(RichTextObject, SizeKeyIsRaisedToItsMinimum)
{
    struct Case {
        const char* Keys;
        float W, H;
    } cases[] = {
        {"Size=10,20", 64, 64}, {"", 64, 64}, {"Size=300", 300, 64}, {"Size=300,x", 300, 64},
        {"Size=1024,185", 1024, 185}, {"Size=-5,99999999999", 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        TSlideWorld w;
        // One small run: the sample would be rendered large at these sizes.
        TKovRichTextObject* r =
            LoadRich(w, std::string(c.Keys) + "\nRichText={blocks:[{runs:[[\"x\"]]}]}");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetNativeSize().Width, c.W);
        EXPECT_EQ(r->GetNativeSize().Height, c.H);
        EXPECT_EQ(r->NativeSize.Width, c.W);
    }
}

// Without a RichText key the object shows its built-in sample. The first render is finished when
// placement returns, so no worker exists yet.
TEST(RichTextObject, EmptyTextShowsTheSampleDrawnRunByRun)
{
    TSlideWorld w;
    TKovRichTextObject* r = LoadRich(w, "Size=1024,185");
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->Store) << "the first render is synchronous";
    EXPECT_EQ(r->PendingTask, nullptr);
    EXPECT_EQ(r->Renderer, nullptr);
    ASSERT_EQ(r->Store->BlockCount(), 2);
    EXPECT_EQ(r->Store->GetBlock(1)->RunList[0]->Text, u"Text");
    // The layout stays in the object's own units; the size on screen enters only through the
    // store's Scale.
    EXPECT_EQ(r->Store->LayoutHeight, 185);
    // Scale 100: as high as the slide; the render covers the size on screen, aspect kept.
    const double h = std::hypot(r->Matrix.Y.X, r->Matrix.Y.Y) * 185;
    EXPECT_NEAR(h, 600, 0.01);
    EXPECT_GT(r->RenderWidth, 0);
    EXPECT_NEAR(r->DisplaySize.Height / r->DisplaySize.Width, 185.0 / 1024, 1e-4);
    EXPECT_NEAR(r->Store->Scale, r->DisplaySize.Width / 1024.0, 1e-6);

    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto calls = d.Of("bitmap");
    ASSERT_EQ(int32_t(calls.size()), RunsWithImages(r));
    ASSERT_GE(calls.size(), 11u) << "every word";
    TVec3F c[4];
    r->GetCorners(c, 0);
    const TDrawCall& first = calls[0];
    // The images are made in rendered pixels, so an axis is the object's edge divided by the
    // rendered size. One image pixel then covers its exact share of the object.
    ExpectVec(first.AxisX, {(c[1].X - c[0].X) / r->DisplaySize.Width,
                            (c[1].Y - c[0].Y) / r->DisplaySize.Width, 0});
    ExpectVec(first.AxisY, {(c[3].X - c[0].X) / r->DisplaySize.Height,
                            (c[3].Y - c[0].Y) / r->DisplaySize.Height, 0});
    auto* run = static_cast<TKovTextRun*>(r->Store->GetBlock(0)->RunList[0]);
    EXPECT_EQ(first.Image, run->Image.Get());
    // The baseline in rendered pixels: the layout's value times the scale, plus the fraction of a
    // pixel in the phase. The anchor uses only its whole part, so the images stay on whole pixels.
    const float baseline = float(r->Store->GetBlock(0)->Lines[0].Baseline * r->Store->Scale +
                                 r->DisplayPhase.Y);
    EXPECT_FLOAT_EQ(first.Anchor.Y, std::round(run->TopExtent) - std::floor(baseline));
    // The phase was added when rendering, so the origin is moved back by it; otherwise the text
    // would sit a fraction of a pixel off.
    ExpectVec(first.Origin, {c[0].X - r->DisplayPhase.X, c[0].Y - r->DisplayPhase.Y, c[0].Z});
}

// Text that cannot be parsed is not the same as no text: the store exists but has no blocks, and
// the sample does not appear.
TEST(RichTextObject, BadJsonShowsNothing)
{
    TSlideWorld w;
    TKovRichTextObject* r = LoadRich(w, "Size=200,100\nRichText={blocks:[{runs:[[");
    ASSERT_TRUE(r && r->Store);
    EXPECT_EQ(r->Store->BlockCount(), 0);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    EXPECT_TRUE(d.Of("bitmap").empty());
}

TEST(RichTextObject, RenderSizeCoversTheRequestWithTheNativeAspect)
{
    // The larger ratio wins: 100 / 185 = 0.54 against 200 / 1024 = 0.2, so the width grows to
    // 553.5. In the second case 2048 / 1024 = 2 wins and the height becomes 370.
    const TSizeF s = TKovRichTextObject::CoverSize({1024, 185}, {200, 100});
    EXPECT_NEAR(s.Width, 100 * 1024 / 185.0, 1e-3);
    EXPECT_EQ(s.Height, 100);
    const TSizeF wide = TKovRichTextObject::CoverSize({1024, 185}, {2048, 100});
    EXPECT_EQ(wide.Width, 2048);
    EXPECT_NEAR(wide.Height, 370, 1e-3);
    TSlideWorld w;
    TKovRichTextObject* r = LoadRich(w, "Size=1024,185");
    auto task = New<TRichRenderTask>(r, r->RichNativeSize, "", s, TPointF{0.5f, 0.25f});
    auto store = TKovRichTextObject::BuildStore(task.Get());
    ASSERT_TRUE(store);
    EXPECT_NEAR(store->Scale, 553.5135 / 1024, 1e-6);
    EXPECT_EQ(store->Phase.X, 0.5f);
    // Clearing the caller is how a render is cancelled; BuildStore then returns null instead of a
    // store.
    task->fCaller = nullptr;
    EXPECT_FALSE(TKovRichTextObject::BuildStore(task.Get())) << "nobody wants it";
}

// Holds the worker before each task until released, counting the tasks it saw.
class RichTextWorker : public testing::Test {
protected:
    // The leak check starts only after the warm-up world is gone, so what that render leaves for
    // the whole program is not counted.
    void SetUp() override
    {
        {
            // What the first render makes once for the program (modules, glyphs of the
            // sample) is not this test's.
            TSlideWorld warm;
            LoadRich(warm, "Size=1024,185");
        }
        FLeaks.emplace();
        CreateApplication();
        // Runs on the worker before each task. It counts the task, wakes the test and waits for
        // the gate, so a test can look at a busy worker without racing it. Once open, the gate
        // stays open and later tasks pass straight through.
        TRichAsyncRenderer::BeforeRenderHook = [this](TRichRenderTask*) {
            std::unique_lock lock(FMutex);
            ++FSeen;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FOpen; });
        };
    }
    // The order matters: the gate opens first so that no worker stays blocked in the hook, and the
    // hook, which uses this fixture, is removed only after the world is gone.
    void TearDown() override
    {
        Open();
        FWorld.reset();
        TRichAsyncRenderer::BeforeRenderHook = nullptr;
        Free(Application);
        EXPECT_TRUE(FLeaks->Settle());
        FLeaks.reset();
    }
    void Open()
    {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    // True once the worker has reached the hook for at least n tasks, false when the time runs
    // out.
    bool WaitSeen(int32_t n)
    {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, kGenerousWait, [&] { return FSeen >= n; });
    }
    int32_t Seen()
    {
        std::lock_guard lock(FMutex);
        return FSeen;
    }
    TKovRichTextObject* Load(const std::string& keys)
    {
        FWorld = std::make_unique<TSlideWorld>();
        return LoadRich(*FWorld, keys);
    }

    // Optional so that it can start after the warm-up and be checked before the fixture ends.
    std::optional<TLeakCheck> FLeaks;
    std::unique_ptr<TSlideWorld> FWorld;
    std::mutex FMutex;
    std::condition_variable FChanged;
    int32_t FSeen = 0;
    bool FOpen = false;
};

// Only the newest request matters: a waiting task is replaced, and one already started is
// cancelled but still runs to its end.
TEST_F(RichTextWorker, QuickRendersKeepOnlyTheLastQueuedAndDropTheBusyOne)
{
    TKovRichTextObject* r = Load("Size=1024,185");
    ASSERT_TRUE(r && r->Store);
    r->UpdateRender({400, 100}, {0, 0}, false);
    ASSERT_TRUE(r->Renderer);
    ASSERT_TRUE(WaitSeen(1)) << "the worker is busy with the first";
    TRichRenderTask* busy = r->PendingTask;
    // Each request replaces the one still waiting, so 500 and 600 never reach the worker.
    for (float wd : {500.0f, 600.0f, 700.0f})
        r->UpdateRender({wd, 100}, {0, 0}, false);
    TRichAsyncRenderer* q = r->Renderer;
    // The queue and the current task are shared with the worker, so they are read between Enter
    // and Leave.
    q->Enter();
    EXPECT_EQ(q->CurrentTask, busy);
    EXPECT_EQ(busy->fCaller.load(), nullptr) << "the busy one is thrown away";
    ASSERT_EQ(q->Queue.size(), 1u);
    EXPECT_EQ(q->Queue.front(), r->PendingTask);
    EXPECT_EQ(r->PendingTask->RenderSize.Width, 700);
    q->Leave();
    Open();
    // The result is taken over while messages are processed, so the test has to pump them itself.
    ASSERT_TRUE(DriveUntil([&] { return r->PendingTask == nullptr; },
                           [] { Application->ProcessMessages(0, 0); }));
    // The tasks for 400 and 700, the cancelled one included.
    EXPECT_EQ(Seen(), 2);
    EXPECT_EQ(r->DisplaySize.Width, 700);
    EXPECT_NEAR(r->Store->Scale, 700.0 / 1024, 1e-6);
    EXPECT_GT(RunsWithImages(r), 10);
}

TEST_F(RichTextWorker, SizeChangeRelaysOutTheShownStoreAtOnce)
{
    TKovRichTextObject* r = Load("Size=1024,185");
    ASSERT_TRUE(r && r->Store);
    auto* shown = r->Store.Get();
    TImage* image = static_cast<TKovTextRun*>(shown->GetBlock(0)->RunList[0])->Image.Get();
    ASSERT_TRUE(image);
    // The size and its flag are set by hand, as the next update expects to find them after a
    // change of size.
    r->RichNativeSize = {300, 185};
    r->SizeChanged = true;
    r->UpdateRender({300, 600}, {0, 0}, false);
    EXPECT_EQ(r->Store.Get(), shown);
    EXPECT_EQ(shown->LayoutWidth, 300);
    EXPECT_GT(shown->BlockCount() ? shown->GetBlock(0)->Lines.size() : 0, 1u) << "wrapped";
    EXPECT_EQ(static_cast<TKovTextRun*>(shown->GetBlock(0)->RunList[0])->Image.Get(), image)
        << "the old images are shown until the new ones come";
    // Covering 300 x 600 with 300 x 185 takes the larger ratio, 600 / 185, so the height is 600
    // even before the new render is there.
    EXPECT_NEAR(r->DisplaySize.Height, 600 * 1.0, 1e-3);
    Open();
    ASSERT_TRUE(DriveUntil([&] { return r->PendingTask == nullptr; },
                           [] { Application->ProcessMessages(0, 0); }));
    EXPECT_NE(r->Store.Get(), shown);
    EXPECT_EQ(r->Store->LayoutWidth, 300);
}

// The object is destroyed while its task is held in the hook, so destruction must not wait for the
// render.
TEST_F(RichTextWorker, DestroyingABusyObjectStopsItsWorker)
{
    TKovRichTextObject* r = Load("Size=1024,185");
    ASSERT_TRUE(r);
    r->UpdateRender({400, 100}, {0, 0}, false);
    ASSERT_TRUE(WaitSeen(1));
    TRichRenderTask* busy = r->PendingTask;
    auto worker = TRef<TRichAsyncRenderer>::Share(r->Renderer);  // watched past the object's end
    // An extra reference keeps the task readable after its object is gone; the Release below
    // matches it.
    TRefObject::AddRef(busy);
    FWorld.reset();
    EXPECT_EQ(busy->fCaller.load(), nullptr);
    Open();
    EXPECT_TRUE(worker->WaitForMs(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               kGenerousWait)
                                               .count())));
    EXPECT_FALSE(busy->Result) << "nothing is built for an object that is gone";
    TRefObject::Release(busy);
    worker.Reset();
    Application->ProcessMessages(0, 0);
}

// PrepareResources needs a finished picture, so it renders on the calling thread while the worker
// is still held.
TEST_F(RichTextWorker, PreparingResourcesRendersAtOnceAndDropsTheOlderRender)
{
    TKovRichTextObject* r = Load("Size=1024,185");
    ASSERT_TRUE(r);
    r->UpdateRender({400, 100}, {0, 0}, false);
    ASSERT_TRUE(WaitSeen(1));
    r->NeedsUpdate = true;
    r->RenderWidth = 900;
    r->RenderHeight = 100;
    TRecordingDrawer d;
    r->PrepareResources(d);
    EXPECT_EQ(r->PendingTask, nullptr);
    EXPECT_EQ(r->DisplaySize.Width, 900);
    Open();
    // The dropped render ends without changing what is shown.
    ASSERT_TRUE(DriveUntil(
        [&] {
            r->Renderer->Enter();
            const bool idle = !r->Renderer->CurrentTask && r->Renderer->Queue.empty();
            r->Renderer->Leave();
            return idle;
        },
        [] { Application->ProcessMessages(0, 0); }));
    // The dropped task covered 400 x 100 and would have set a width of 553.5, so 900 shows that
    // its result was not taken.
    EXPECT_EQ(r->DisplaySize.Width, 900);
}

}  // namespace
}  // namespace kov::test
