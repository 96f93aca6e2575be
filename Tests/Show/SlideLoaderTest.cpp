// The slide loader over a test source: sets built on the worker arrive on the main thread
// oldest first (the first ones while the window fills), a far seek brings the new slides, a
// tiny view is built at 10 x 10, and a loader closed with sets pending frees them uncalled.
#include "KovTest.h"
#include "ShowTestSupport.h"
#include "SlideTestSource.h"
#include "qxApplication.h"
#include "qxKovEngineUtils2.h"
#include "qxKovSlideLoader2.h"
#include "qxKovSlide.h"
#include "qyThreads2.h"
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kov::test {
namespace {


std::vector<int32_t> IndexesOf(const TSlidesCache* set)
{
    std::vector<int32_t> r;
    for (int32_t i = 0; i < TSlidesCache::GetCount(set); ++i)
        if (set->Get(i))
            r.push_back(set->Get(i)->Index);
    return r;
}

class SlideLoaderThreads : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        ASSERT_NE(Application, nullptr);
        Source = New<TTestSource>(kThreeSlides);
        Controller = New<TKovDrawController>(nullptr);
        Controller->SetViewRect({0, 0, 320, 180});
    }
    void TearDown() override
    {
        Source.Reset();
        Controller.Reset();
        Free(Application);
        EXPECT_TRUE(FLeaks.Settle()) << "the loader's worker let go of everything";
    }
    // Handles the main thread's messages until done() holds, or 20 s passed.
    static void RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000 && !done(); ++i) {
            Application->ProcessMessages(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Delivered(TKovSlideLoader*, TSlidesCache* set)
    {
        if (!IsMainThread())
            OffMain = true;
        Sets.push_back(IndexesOf(set));
        Last = New<TSlidesCache>(nullptr);
        Last->Assign(set);
    }
    TLeakCheck FLeaks;
    TRef<TTestSource> Source;
    TRef<TKovDrawController> Controller;
    std::vector<std::vector<int32_t>> Sets;
    TRef<TSlidesCache> Last;
    bool OffMain = false;
};

TEST_F(SlideLoaderThreads, SetsArriveOldestFirstAndFollowAFarSeek)
{
    auto loader = New<TKovSlideLoader>(
        Source.Get(), Controller.Get(), nullptr,
        [this](TKovSlideLoader* l, TSlidesCache* s) { Delivered(l, s); }, 2000.0);
    EXPECT_EQ(loader->NeededCount, 3);
    RunUntil([&] { return TSlidesCache::GetCount(Last.Get()) == 3; });
    ASSERT_FALSE(Sets.empty());
    EXPECT_FALSE(OffMain);
    // While the window fills, sets of one and two slides arrive like full ones, in order.
    EXPECT_EQ(Sets.front(), (std::vector<int32_t>{0}));
    EXPECT_EQ(Sets.back(), (std::vector<int32_t>{0, 1, 2}));
    for (size_t k = 1; k < Sets.size(); ++k)
        EXPECT_GE(Sets[k].size(), Sets[k - 1].size()) << "sets come oldest first";
    EXPECT_TRUE(TSlidesCache::Covers(Last.Get(), 2000));

    // A far seek: the new time's slides come, and the last set covers it.
    Sets.clear();
    loader->Timing->SetTime(40600);
    RunUntil([&] { return IndexesOf(Last.Get()) == std::vector<int32_t>{7, 8, 9}; });
    EXPECT_EQ(IndexesOf(Last.Get()), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_TRUE(TSlidesCache::Covers(Last.Get(), 40600));
    EXPECT_FALSE(TSlidesCache::Covers(Last.Get(), 2000));
    Last.Reset();
    StopAndFreeMonitor(loader.Detach());
}

TEST_F(SlideLoaderThreads, ATinyViewBuildsTenByTen)
{
    Controller->SetViewRect({0, 0, 5, 5});
    auto loader = New<TKovSlideLoader>(Source.Get(), Controller.Get(), nullptr,
                                       [this](TKovSlideLoader* l, TSlidesCache* s) {
                                           Delivered(l, s);
                                       },
                                       0.0, 1);
    const TSize size = loader->Producer->GetViewSize();
    EXPECT_EQ(size.Width, 10);
    EXPECT_EQ(size.Height, 10);
    EXPECT_EQ(loader->NeededCount, 1);
    RunUntil([&] { return TSlidesCache::GetCount(Last.Get()) >= 1; });
    ASSERT_GE(TSlidesCache::GetCount(Last.Get()), 1);
    Last.Reset();
    StopAndFreeMonitor(loader.Detach());
}

// A show that covers the view does so from its first slide: the worker, which starts inside the
// constructor, never builds a slide fitted into the view.
TEST_F(SlideLoaderThreads, ACoveringShowCoversFromTheFirstSlide)
{
    std::atomic<int32_t> built{0}, fitted{0};
    auto loader = New<TKovSlideLoader>(
        Source.Get(), Controller.Get(),
        [&](TSlideCache* cache, TDrawContainer*) {
            ++built;
            if (!cache->Producer()->IsCover())
                ++fitted;
        },
        [this](TKovSlideLoader* l, TSlidesCache* s) { Delivered(l, s); }, 0.0, 1,
        TSlideProducer::TEffectResourceFunc{}, TKovSlideHost::TFrameFactoryFunc{}, true);
    EXPECT_TRUE(loader->Producer->IsCover());
    RunUntil([&] { return TSlidesCache::GetCount(Last.Get()) >= 1; });
    EXPECT_GE(built.load(), 1);
    EXPECT_EQ(fitted.load(), 0);
    Last.Reset();
    StopAndFreeMonitor(loader.Detach());
}

TEST_F(SlideLoaderThreads, ClosingFreesPendingSetsUncalled)
{
    std::atomic<int32_t> prepared{0};
    int32_t calls = 0;
    auto loader = New<TKovSlideLoader>(
        Source.Get(), Controller.Get(),
        [&](TSlideCache*, TDrawContainer* c) {
            EXPECT_FALSE(IsMainThread());
            EXPECT_TRUE(c);
            ++prepared;
        },
        [&](TKovSlideLoader*, TSlidesCache*) { ++calls; }, 2000.0);
    // The main loop does not run: the sets pile up in the chain.
    for (int i = 0; i < 2000 && loader->PendingCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(loader->PendingCount(), 3);
    EXPECT_GE(prepared.load(), 3);
    StopAndFreeMonitor(loader.Detach());
    // The wake-up still queued reaches a closed box: nothing is delivered.
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(calls, 0);
}

TEST(SlidesCache, HoldsAtMostThreeSlides)
{
    TLeakCheck leaks;
    auto source = New<TTestSource>(kThreeSlides);
    auto producer = New<TSlideProducer>(source.Get(), false);
    producer->CurrentTiming = New<TTestClock>();
    producer->SetViewSize({320, 180}, 100, 100, false);
    TRef<TDrawContainer> c[4];
    TDrawContainer* raw[4];
    for (int32_t i = 0; i < 4; ++i) {
        c[i] = producer->CreateContainer(i);
        raw[i] = c[i].Get();
    }
    auto limited = New<TSlidesCache>(nullptr);
    limited->AddItems(raw, 0, 3);
    EXPECT_EQ(IndexesOf(limited.Get()), (std::vector<int32_t>{0})) << "high limits the count";
    auto full = New<TSlidesCache>(nullptr);
    full->AddItems(raw, 3, 3);
    EXPECT_EQ(IndexesOf(full.Get()), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_THROW(full->AddItems(raw + 3, 0, 1), EAssertionFailed) << "three plus one more";
    auto set = New<TSlidesCache>(nullptr);
    set->AddItems(raw, 3, 2);
    EXPECT_EQ(IndexesOf(set.Get()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(TSlidesCache::GetCount(nullptr), 0);
    EXPECT_EQ(set->Get(3), nullptr);
    TRef<TDrawContainer> taken = set->Take(1);
    EXPECT_EQ(taken.Get(), raw[1]);
    EXPECT_EQ(set->Get(1), nullptr);
    auto copy = New<TSlidesCache>(nullptr);
    copy->Assign(set.Get());
    EXPECT_EQ(IndexesOf(copy.Get()), (std::vector<int32_t>{0})) << "the taken entry is not copied";
}

TEST(SlidesCache, CoversATimeWithOneSlideAloneOrBothOfATransition)
{
    TLeakCheck leaks;
    auto source = New<TTestSource>(kThreeSlides);
    auto producer = New<TSlideProducer>(source.Get(), false);
    producer->CurrentTiming = New<TTestClock>();
    TRef<TDrawContainer> c1 = producer->CreateContainer(1), c2 = producer->CreateContainer(2);
    TDrawContainer* both[2] = {c1.Get(), c2.Get()};
    auto one = New<TSlidesCache>(nullptr);
    one->AddItems(both, 0, 1);
    auto two = New<TSlidesCache>(nullptr);
    two->AddItems(both, 1, 2);
    struct Case {
        const TSlidesCache* Set;
        double T;
        bool Covers;
        const char* Why;
    } cases[] = {
        {nullptr, 7000, false, "no set"},
        {one.Get(), 7000, true, "slide 1 alone"},
        {one.Get(), 5500, false, "slide 1's own transition needs slide 0"},
        {one.Get(), 10500, false, "slide 2's transition needs slide 2"},
        {two.Get(), 10500, true, "both slides of the transition"},
        {two.Get(), 12000, true, "slide 2 alone"},
        {two.Get(), 15500, false, "the next slide's transition"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSlidesCache::Covers(c.Set, c.T), c.Covers) << c.Why;
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The producer over the show source itself: the slides found at a time are the ones a walk
// from the show's start finds, and each built slide carries the transition the source makes.
TEST(ShowSourceProducer, FindsAndBuildsWhatTheShowSourceDescribes)
{
    const std::string dissolve = "  object dissolve:dissolve\n    stdidx=2\n  end\n";
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "opt_repeat=repeat\n", dissolve,
        {{3000, "dissolve", 500}, {5000, "dissolve", 1500}, {9000, "dissolve", 1000}, {9500}}));
    auto source = SourceOver(doc.Get());
    auto producer = New<TSlideProducer>(source.Get(), false);
    producer->CurrentTiming = New<TTestClock>();
    producer->SetViewSize({640, 360}, 100, 100, false);
    auto walk = [&](double time) {
        const double t = std::nearbyint(time);
        auto end = [&](int32_t i) {
            return std::nearbyint(GetTimingOutEnd(producer->GetTiming(i)));
        };
        int32_t c = -1;
        while (end(c) <= t)  // a window holds its start, not its end
            ++c;
        return c;
    };
    uint32_t seed = 99;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = double(seed % 6000000) / 100.0 - 1000;
        EXPECT_EQ(producer->FindSlidesAt(t).first, walk(t)) << t;
    }
    for (int32_t index : {0, 1, 5, 7}) {
        SCOPED_TRACE(index);
        TRef<TDrawContainer> c = producer->CreateContainer(index);
        ASSERT_TRUE(c->Item);
        ASSERT_TRUE(c->Effect);
        TSlideTiming w;
        source->GetTiming(index, w);
        EXPECT_EQ(c->Window.SlideStart, w.SlideStart);
        EXPECT_EQ(c->Effect->Time, w.InDuration);
        EXPECT_EQ(bool(c->Effect->Effect), w.InDuration > 0);
    }
}

// A slide's window and the catalogue's slide count are the model's times as the loader read
// them (here made different from the document's "Times", which nothing reads again).
TEST(ShowSourceProducer, TheSlidesWindowIsTheModelsTimesNotTheDocuments)
{
    TRef<TIniFile> doc = ShowDoc(ShowText("opt_repeat=stop\n", "", {{3000}, {5000}, {9000}}));
    TShowTimes given;
    given.Ends = {1000, 4000};  // two slides, ending elsewhere than "Times" says
    auto files = New<TNoFiles>();
    auto source = New<qxKovSource2::TKovSource>(
        files.Get(), ShowModelWithTimes(doc.Get(), given).Get());
    EXPECT_EQ(source->Effects->GetSlideCount(0), 2);
    auto producer = New<TSlideProducer>(source.Get(), false);
    producer->CurrentTiming = New<TTestClock>();
    producer->SetViewSize({640, 360}, 100, 100, false);
    const struct {
        int32_t Index;
        double Start, NextStart;
    } cases[] = {{0, 0, 1000}, {1, 1000, 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        TRef<TKovSlide> slide = producer->CreateSlide(c.Index, 0);
        ASSERT_TRUE(slide);
        EXPECT_EQ(slide->Start, c.Start);
        EXPECT_EQ(slide->NextStart, c.NextStart);
    }
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"Times")->Count(), 4)
        << "the document's times are left as they were";
}

}  // namespace
}  // namespace kov::test
