// The symbol glyph loader with a fake measurer: the size that fits a cell, requests merged while
// they wait, answers arriving on the main thread in batches, and closing with work left.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qxFrameTextSymbolGrid.h"
#include "qyThreads2.h"
#include <utility>
#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace kov {
namespace {

// Advance and line height per character at size 96; the first call can be held at a gate.
struct TFakeGlyphs {
    // Guards Calls and Gated, since the worker goes through them while the test's thread reads
    // Calls. A test sets Gated before it makes the loader, so that one write needs no lock.
    std::mutex Lock;
    std::vector<std::pair<char16_t, int32_t>> Calls;  // character, cell width asked for
    // The measuring thread sets Entered and waits for Release; the test does the reverse. A
    // promise can be fulfilled once and gives out its future once, so one fake serves a single
    // gated call.
    std::promise<void> Entered, Release;
    bool Gated = false;
    // Starts true and is only ever cleared, so a single measurement on the main thread is still
    // visible at the end of the test.
    std::atomic<bool> OffMain{true};
    TGlyphMeasurerFactory Factory()
    {
        // Both lambdas keep a plain pointer to the fake, so it must outlive the loader and its
        // worker. The tests declare the fake before the loader, which is therefore destroyed
        // first.
        return [this] {
            return [this](char16_t code, const TFontParams& font, double& advance,
                          double& height) {
                if (IsMainThread())
                    OffMain = false;
                bool gate = false;
                {
                    // The lock ends with this block, before the wait at the gate; a held call
                    // would otherwise keep Calls locked for as long as it waits.
                    std::lock_guard<std::mutex> g(Lock);
                    // The second value is the size of the font passed in, which
                    // FitsTheCellInBothDirections reads back as 96.
                    Calls.emplace_back(code, int32_t(font.Size));
                    // Read and cleared in one step under the lock, so just the first call is held
                    // and the one-shot promises are used once.
                    gate = std::exchange(Gated, false);
                }
                if (gate) {
                    // Announce first, then wait: the tests release the gate only after Entered has
                    // come, so the other order would leave both threads waiting.
                    Entered.set_value();
                    Release.get_future().wait();
                }
                // At size 96 the line height of 105 exceeds the usual advance of 70, so height
                // limits a square cell; the 140 of 'w' makes the width the limit instead.
                advance = code == u'w' ? 140 : 70;
                height = 105;
                return code != u'?';
            };
        };
    }
};

class SymbolLoader : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        ASSERT_NE(Application, nullptr);
    }
    void TearDown() override
    {
        Free(Application);
        EXPECT_TRUE(Leaks.Settle()) << "a closed loader leaves nothing behind";
    }
    // Runs the loop until everything posted so far has been handled.
    static void RunQueued()
    {
        // The quit call joins the queue last, so Run returns once the calls posted before it have
        // been served in order.
        auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
        Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
        Application->Run();
    }
    test::TLeakCheck Leaks;
};

// The margin comes off each side once, and the smaller of the two scaled sizes wins. For 'a' in 40
// by 40 that leaves 35: 96 * 35 / 105 = 32 by height and 96 * 35 / 70 = 48 by width, so 32. For
// 'w' the width gives 96 * 35 / 140 = 24.
TEST(SymbolGlyphSize, FitsTheCellInBothDirections)
{
    TFakeGlyphs fake;
    // Calling the factory's result yields the measurer itself, which runs here directly on the
    // test's thread without a loader.
    const TGlyphMeasure measure = fake.Factory()();
    const TFontParams font{u"Symbols", 12, 0, {}};
    struct {
        char16_t code;
        int32_t w, h, margin;
        float size;
    } const cases[] = {
        {u'a', 40, 40, 5, 32},   // line height 105 over 35 rules
        {u'w', 40, 40, 5, 24},   // advance 140 over 35 rules
        {u'a', 75, 40, 5, 32},   // a wide cell: the height still rules
        {u'a', 5, 40, 5, 0},     // no room left after the margin
        {u'a', 40, 3, 5, 0},
        {u'?', 40, 40, 5, 0},    // not measurable
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " margin " << k.margin);
        EXPECT_FLOAT_EQ(FitGlyphFontSize(k.code, font, k.w, k.h, k.margin, measure), k.size);
    }
    EXPECT_EQ(FitGlyphFontSize(u'a', font, 40, 40, 5, nullptr), 0);
    std::lock_guard<std::mutex> g(fake.Lock);
    EXPECT_EQ(fake.Calls.front().second, 96) << "measured at size 96";
}

TEST_F(SymbolLoader, RequestsWaitingAreMergedAndAnswersArriveInBatches)
{
    TFakeGlyphs fake;
    // Set before the loader exists, so the first request the worker measures is certain to stop at
    // the gate.
    fake.Gated = true;
    int batches = 0;
    std::vector<TRef<TThreadSymbolData>> answers;
    // The callback reads this pointer by reference. It is filled in before the first request is
    // queued, so it is set by the time there are results to take.
    TThreadSymbolLoader* loader = nullptr;
    size_t expected = 3;
    auto owned = New<TThreadSymbolLoader>(
        0,
        [&] {
            ++batches;
            loader->TakeSymbolResults(answers);
            // Answers add up over the batches, so the loop ends at three in total however the
            // worker's timing splits them.
            if (answers.size() == expected)
                Application->Terminate();
        },
        fake.Factory());
    loader = owned.Get();
    const TFontParams font{u"Symbols", 12, 0, {}};
    loader->QueueGlyphRequest("a:Symbols", u'a', font, 40, 40, 5);
    // Without this wait "a" might still be in the queue, and both the pending count and the
    // merging of "b" would depend on timing.
    fake.Entered.get_future().wait();  // the worker holds "a"
    loader->QueueGlyphRequest("b:Symbols", u'b', font, 20, 20, 5);
    loader->QueueGlyphRequest("c:Symbols", u'c', font, 80, 80, 5);
    loader->QueueGlyphRequest("b:Symbols", u'b', font, 40, 40, 5);  // resized again
    // Two and not three: the second "b" has the name of a waiting request and takes over its place
    // with the new cell size.
    EXPECT_EQ(loader->Worker()->PendingCount(), 2);
    // Has to come before Run, because the worker is still blocked on "a" and no answer could end
    // the loop.
    fake.Release.set_value();
    Application->Run();

    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]->Name, "a:Symbols");
    EXPECT_EQ(answers[1]->Name, "b:Symbols") << "b keeps its place ahead of c";
    EXPECT_EQ(answers[1]->CellWidth, 40) << "measured for its latest size";
    EXPECT_FLOAT_EQ(answers[1]->Font.Size, 32);
    // The 80 pixel cell leaves 75 after the margin, so the size is 96 * 75 / 105, about 68.57.
    EXPECT_FLOAT_EQ(answers[2]->Font.Size, 96 * 75 / 105.0f);
    EXPECT_LE(batches, 3);
    {
        std::lock_guard<std::mutex> g(fake.Lock);
        EXPECT_EQ(fake.Calls.size(), 3u) << "b measured once";
    }
    EXPECT_TRUE(fake.OffMain) << "measured on the worker";

    owned.Reset();
}

TEST_F(SymbolLoader, AnIdleWorkerWaitsForRequests)
{
    TFakeGlyphs fake;
    std::vector<TRef<TThreadSymbolData>> answers;
    TThreadSymbolLoader* loader = nullptr;
    auto owned = New<TThreadSymbolLoader>(
        0,
        [&] {
            loader->TakeSymbolResults(answers);
            Application->Terminate();
        },
        fake.Factory());
    loader = owned.Get();
    // The worker is up as soon as the loader is made, yet with no request queued it must not have
    // called the measurer.
    EXPECT_EQ(loader->Worker()->State(), TActiveMonitor::msRunning);
    {
        std::lock_guard<std::mutex> g(fake.Lock);
        EXPECT_TRUE(fake.Calls.empty());
    }
    loader->QueueGlyphRequest("d:Symbols", u'd', TFontParams{u"Symbols", 12, 0, {}}, 40, 40, 5);
    Application->Run();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FLOAT_EQ(answers[0]->Font.Size, 32);
}

TEST_F(SymbolLoader, TheFontServicesMeasureOnTheWorker)
{
    std::vector<TRef<TThreadSymbolData>> answers;
    TThreadSymbolLoader* loader = nullptr;
    auto owned = New<TThreadSymbolLoader>(
        0,
        [&] {
            loader->TakeSymbolResults(answers);
            if (answers.size() == 2)
                Application->Terminate();
        },
        FontServicesGlyphMeasurer());
    loader = owned.Get();
    const TFontParams font{UnicodeString(), 12, 0, {}};
    loader->QueueGlyphRequest("M", u'M', font, 40, 40, 5);
    loader->QueueGlyphRequest("i", u'i', font, 80, 80, 5);
    Application->Run();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_GT(answers[0]->Font.Size, 10);
    EXPECT_LE(answers[0]->Font.Size, 40);
    // Both sizes are the free height over the same line height, so their ratio is 75 / 35 whatever
    // font is used: a first size of 28 would expect 60, give or take 1.
    EXPECT_NEAR(answers[1]->Font.Size, answers[0]->Font.Size * 75 / 35, 1)
        << "a narrow glyph: the line height rules in both cells";
}

TEST_F(SymbolLoader, ClosingWithWorkLeftEndsTheWorkerWithoutACallback)
{
    TFakeGlyphs fake;
    fake.Gated = true;
    std::atomic<int> calls{0};
    auto loader = New<TThreadSymbolLoader>(0, [&] { ++calls; }, fake.Factory());
    const TFontParams font{u"Symbols", 12, 0, {}};
    loader->QueueGlyphRequest("a:Symbols", u'a', font, 40, 40, 5);
    fake.Entered.get_future().wait();
    // Nine requests, "b:Symbols" to "j:Symbols", line up behind the held "a".
    for (char16_t c = u'b'; c < u'k'; ++c)
        loader->QueueGlyphRequest(std::string(1, char(c)) + ":Symbols", c, font, 40, 40, 5);
    // The gate opens before the loader closes; a worker still waiting there could not be stopped.
    fake.Release.set_value();
    loader.Reset();  // closes the box, stops the worker, frees what is left
    // Gives any call the worker posted before the close its chance to run; without this the count
    // would be 0 simply because no loop ran.
    RunQueued();
    EXPECT_EQ(calls, 0) << "nothing reaches a closed loader";
}

}  // namespace
}  // namespace kov
