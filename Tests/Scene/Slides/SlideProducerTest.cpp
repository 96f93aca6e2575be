// The slide producer and the slide cache over a test source: frame sizes, windows, the slides
// visible at a time, and the cache's exact and ahead-of-time building.
#include "KovTest.h"
#include "SlideTestSource.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "SysLog.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {
namespace {

// Three slides of 5 s with 1 s transitions: one run is 15000 ms.

struct TProducerRig {
    // Each number pair in a slide is its end on the show's time line and the length of its
    // transition, so {{5000, 0}} is one slide of 5 s that cuts in. The main text goes into the
    // source's main section, the extra text holds further sections.
    explicit TProducerRig(std::vector<TTestSlide> slides = kThreeSlides, std::string main = {},
                          bool repeat = true, std::string extra = {})
    {
        Source = New<TTestSource>(slides, main, repeat, extra);
        Producer = New<TSlideProducer>(Source.Get(), false);
        Clock = New<TTestClock>();
        // The clock goes in before a test asks for a container: CreateContainer hands it on to the
        // container and throws without one.
        Producer->CurrentTiming = Clock;
        Producer->SetViewSize({1920, 1080}, 100, 100, false);
    }
    // Members are released in reverse order, so the producer, which was given a bare pointer to
    // the source, lets go before the source does.
    TRef<TTestSource> Source;
    TRef<TSlideProducer> Producer;
    TRef<TTestClock> Clock;
};

// A clock that moves only when the test says, and records the pauses asked of it.
class TStepClock : public TSlideCacheClock {
public:
    int64_t NowMs() override { return Now; }
    // Moves the time on by the pause without waiting, so code that sleeps and then reads the clock
    // sees the pause as passed and the test still runs at once.
    void Sleep(uint32_t ms) override
    {
        Slept.push_back(ms);
        Now += ms;
    }
    int64_t Now = 1000;
    // Holds one entry per pause, in order, so a test can check both how long the pauses were and
    // that there were none.
    std::vector<uint32_t> Slept;
};

// Reads just the first Count entries of Items, in the cache's order, so comparing the result
// checks the order as well as the set.
std::vector<int32_t> Indexes(const TSlideCache& cache)
{
    std::vector<int32_t> r;
    for (int32_t i = 0; i < cache.Count; ++i)
        r.push_back(cache.Items[i]->Index);
    return r;
}

// Main, the view, Cover and RenderMode go in; FullFixed, W and H are expected. FullFixed is the
// flag the producer must have read from Main by itself.
struct FrameCase {
    const char* Main;
    int32_t ViewW, ViewH;
    bool Cover;
    bool FullFixed;
    bool RenderMode;
    int32_t W, H;
    const char* Why;
};
// Traced for the first row: 1001 / 1.777 is 563.3, rounded to 563 and raised to the even 564,
// while the width stays odd because it is the view's own. In the cover row the height fills the
// view and the width is 1000 x 16 / 9 = 1777.8, so 1778.
const FrameCase kFrames[] = {
    {"MinorVersion=12\nopt_scr_ratio=1.777\n", 1001, 700, false, false, false, 1001, 564,
     "the fitted odd height inside the view becomes even; the width equals the view's"},
    {"MinorVersion=12\nopt_scr_ratio=1.5\nopt_scr_width=1000\nopt_scr_height=1000\n", 1200, 1200,
     false, false, false, 1200, 800, "an old show takes its ratio whatever the screen size"},
    {"MinorVersion=13\nopt_scr_ratio=1.5\nopt_scr_width=1000\nopt_scr_height=1000\n", 1200, 900,
     false, false, false, 900, 900, "a newer show takes the screen size's ratio"},
    {"", 1920, 1080, false, false, false, 1920, 1080, "the default screen fills its own view"},
    {"", 1000, 1000, false, false, false, 1000, 564,
     "fit: letterboxed (562.5 rounds up, then even)"},
    {"", 1000, 1000, true, false, false, 1778, 1000, "cover: the frame overflows the width"},
    {"opt_scr_fullfixedsize=1\n", 3840, 2160, false, true, false, 1920, 1080,
     "a fixed size never grows beyond the screen on a display"},
    {"opt_scr_fullfixedsize=1\n", 3840, 2160, false, true, true, 3840, 2160,
     "a fixed size grows in export"},
    {"opt_scr_fullfixedsize=1\n", 960, 960, false, true, false, 960, 540,
     "a fixed size shrinks into a smaller view"},
    {"opt_scr_width=0\nopt_scr_height=0\n", 1920, 1080, false, false, false, 1920, 1080,
     "a screen of no size plays at the default size"},
    {"", 0, 0, false, false, false, 0, 0, "an empty view has an empty frame"},
};

TEST(SlideProducer, FitsTheSlideFrameIntoTheView)
{
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.Why);
        TProducerRig rig({{5000, 0}}, c.Main);
        EXPECT_EQ(rig.Producer->FullFixedSize, c.FullFixed);
        // Set before the view size, so that the sizing sees it: for the same 3840 x 2160 view it
        // decides between a frame of 1920 x 1080 and one that fills the view.
        rig.Producer->RenderMode = c.RenderMode;
        rig.Producer->SetViewSize({c.ViewW, c.ViewH}, 100, 100, c.Cover);
        EXPECT_EQ(rig.Producer->SlideSize.Width, c.W);
        EXPECT_EQ(rig.Producer->SlideSize.Height, c.H);
        // The table holds a screen of no size and an empty view; a plain division by such a height
        // would leave infinity or NaN here and spoil later sizes.
        EXPECT_TRUE(std::isfinite(rig.Producer->Aspect));
        // The rectangle must stay inside the view's width even in the cover row, where the frame
        // is 1778 wide and the view 1000.
        const TRect r = rig.Producer->SlideRect();
        EXPECT_GE(r.Left, 0);
        EXPECT_LE(r.Right, c.ViewW);
    }
}

TEST(SlideProducer, SlideRectIsCentredAndClamped)
{
    TProducerRig rig;
    rig.Producer->SetViewSize({1000, 1000}, 100, 100, false);
    const TRect fit = rig.Producer->SlideRect();
    EXPECT_EQ(fit.Left, 0);
    // The frame is 1000 x 564, so (1000 - 564) / 2 = 218 is left above it and it ends at 218 + 564
    // = 782.
    EXPECT_EQ(fit.Top, 218);
    EXPECT_EQ(fit.Bottom, 782);
    rig.Producer->SetViewSize({1000, 1000}, 100, 100, true);
    const TRect cover = rig.Producer->SlideRect();
    // Centred, the 1778 wide frame would run from -389 to 1389; SlideRect cuts that to the view.
    EXPECT_EQ(cover.Left, 0);
    EXPECT_EQ(cover.Right, 1000);
    // For another size, a covering frame keeps its overflow.
    const TRect other = rig.Producer->SlideRectFor({1000, 1000});
    // The size asked for equals the view's, so the one difference from SlideRect above is the
    // missing cut: (1000 - 1778) / 2 = -389, and -389 + 1778 = 1389.
    EXPECT_EQ(other.Left, -389);
    EXPECT_EQ(other.Right, 1389);
}

// The return value tells whether the frame was large enough, but the size is filled in either way,
// so a caller that ignores false still gets a usable size. For 28 x 16 it is 32 wide and 32 x 16 /
// 28 = 18.29 high.
TEST(SlideProducer, SmallFramesAreBuiltThirtyTwoUnitsWide)
{
    struct Case {
        int32_t W, H;
        bool Ok;
        float PW, PH;
        const char* Why;
    } cases[] = {
        {64, 36, true, 64, 36, "large enough"},
        {32, 18, true, 32, 18, "exactly the minimum"},
        {28, 16, false, 32, 18.285715f, "under the minimum: 32 wide at its aspect"},
        {0, 0, false, 32, 18, "no frame: 32 x 18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TProducerRig rig;
        rig.Producer->SetViewSize({c.W, c.H}, 100, 100, false);
        TSizeF s;
        EXPECT_EQ(rig.Producer->GetSlideSizePercent(s), c.Ok);
        EXPECT_FLOAT_EQ(s.Width, c.PW);
        EXPECT_FLOAT_EQ(s.Height, c.PH);
    }
}

// Index -1 is the background and indexes from the slide count upwards are later runs of the
// repeating show. A slide's OutDuration is the transition of the slide that follows it, which is
// why the background has one of 1000 and the last slide takes slide 0's.
TEST(SlideProducer, WindowsOfTheBackgroundAndOfLaterRuns)
{
    TProducerRig rig;
    struct Case {
        int32_t Index;
        double Start, OutStart, In, Out;
        const char* Why;
    } cases[] = {
        {-2, -2147483647.0, -1073741823.0, 0, 0, "before the background"},
        {-1, -1073741823.0, 0, 0, 1000, "the background fades into slide 0"},
        {0, 0, 5000, 1000, 1000, "the first slide"},
        {2, 10000, 15000, 1000, 1000, "the last slide fades into the next run"},
        {5, 25000, 30000, 1000, 1000, "index 5 of 3 is slide 2 one run later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Index 5 is 1 x 3 + 2, so it gets slide 2's window moved by one run: 10000 + 15000 =
        // 25000. Whole milliseconds are exact in a double, so the checks below need no tolerance.
        const TSlideTiming t = rig.Producer->GetTiming(c.Index);
        EXPECT_EQ(t.SlideStart, c.Start);
        EXPECT_EQ(t.OutStart, c.OutStart);
        EXPECT_EQ(t.InDuration, c.In);
        EXPECT_EQ(t.OutDuration, c.Out);
    }
}

TEST(SlideProducer, ContainerOfALaterRunBuildsTheSlideWithItsLoopOffset)
{
    TProducerRig rig;
    TRef<TDrawContainer> c = rig.Producer->CreateContainer(5);
    // The container keeps the running index and the window in show time, while the slide inside it
    // keeps its own index 2 and first-run times. LoopOffset is the difference between the two time
    // scales.
    EXPECT_EQ(c->Index, 5);
    EXPECT_EQ(c->LoopOffset, 15000);
    EXPECT_EQ(c->Window.SlideStart, 25000);
    EXPECT_EQ(c->Window.OutStart, 30000);
    ASSERT_TRUE(c->Item);
    EXPECT_EQ(c->Item->Index, 2);
    EXPECT_EQ(c->Clock.Get(), rig.Clock.Get());
    ASSERT_TRUE(c->Effect);
    // The container's effect is the slide's own transition object, not a copy, so the progress set
    // through one is seen through the other.
    EXPECT_EQ(c->Effect, c->Item->Transition.Get());
    EXPECT_EQ(c->Effect->Time, 1000);
    ASSERT_TRUE(c->Effect->Effect);
    // The slide's own time is the first run's: show time 25500 is 500 ms into its transition.
    c->SetTime(25500, true);
    // 25500 less the loop offset of 15000 is 10500, and slide 2 starts at 10000.
    EXPECT_DOUBLE_EQ(c->Effect->Progress, 500);
    EXPECT_DOUBLE_EQ(c->Item->LocalTime, 500);
    // The slide units scale to the frame's pixels: at zoom 50 a unit is half a pixel.
    rig.Producer->SetViewSize({960, 540}, 50, 50, false);
    TRef<TDrawContainer> half = rig.Producer->CreateContainer(0);
    ASSERT_TRUE(half->Item);
    half->SetTime(100, false);
    // 960 pixels at zoom 50 are 960 / 0.5 = 1920 slide units: the slide keeps its full layout size
    // and the scale of 50 percent brings it down to the frame.
    EXPECT_FLOAT_EQ(half->NativeSize.Width, 1920);
    EXPECT_FLOAT_EQ(half->Item->GetScaleX(), 50);
    EXPECT_FLOAT_EQ(half->Item->GetScaleY(), 50);
}

// Catches the program log's lines while it lives.
class TProducerLog {
public:
    // Puts its own log in place of the program's, so two of these must not be alive at once.
    TProducerLog() : FLog(new TCaptureLog) { SetLog(FLog); }
    // Takes the capture out again, so lines written by later tests do not land in it.
    ~TProducerLog() { SetLog(nullptr); }
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int32_t Count(const UnicodeString& part) const
    {
        return int32_t(std::count_if(FLog->Lines.begin(), FLog->Lines.end(), [&](const auto& l) {
            return l.find(part) != UnicodeString::npos;
        }));
    }

private:
    class TCaptureLog : public TLog {
    public:
        std::vector<UnicodeString> Lines;
        void Output(const UnicodeString& line) override { Lines.push_back(line); }
    };
    TCaptureLog* FLog;  // the log module owns it
};

TEST(SlideProducer, BackgroundAndMissingSlides)
{
    // The colour is set to something other than 0 so that a copied background can be told from an
    // empty one further down.
    TProducerRig rig(kThreeSlides, "opt_bstyle=1\nopt_bcolor=255\n");
    TRef<TDrawContainer> bg = rig.Producer->CreateContainer(-1);
    ASSERT_TRUE(bg->Item);
    EXPECT_EQ(bg->Item->Start, -1073741823.0);
    // The background fades out for as long as slide 0 fades in; it has no transition of its own,
    // so the container has no effect.
    EXPECT_EQ(bg->Item->EffectOut, 1000);
    EXPECT_FALSE(bg->Effect);
    // A slide whose section the show lacks is the show's background over its window, cut in,
    // and the log says so once however often it is built.
    TIniFile* doc = rig.Source->GetIni();
    // Sections are numbered from 1, so Slide2 is the slide with index 1. Extract takes the section
    // out of the document the producer reads, and Free then disposes of it.
    Free(doc->Extract(TIniFile::FindSection(doc, u"Slide2")->Index()));
    TProducerLog log;
    // Index 4 is slide 1 one run later (4 - 3), so all three builds concern the same missing
    // section. The slide's own times stay those of the first run, 5000 to 10000, for index 4 too.
    for (int32_t index : {1, 4, 1}) {
        SCOPED_TRACE(index);
        TRef<TDrawContainer> gone = rig.Producer->CreateContainer(index);
        ASSERT_TRUE(gone->Item);
        EXPECT_EQ(gone->Item->Index, 1);
        EXPECT_FALSE(gone->Effect);
        EXPECT_EQ(gone->Item->Start, 5000);
        EXPECT_EQ(gone->Item->NextStart, 10000);
        EXPECT_EQ(gone->Item->Background.Style, bg->Item->Background.Style);
        EXPECT_EQ(gone->Item->Background.Color1, bg->Item->Background.Color1);
        // Without this, two backgrounds that were both left blank would pass the comparisons
        // above.
        EXPECT_NE(gone->Item->Background.Color1, 0u);
    }
    EXPECT_EQ(log.Count(u"Slide 2 has no section"), 1);
}

// Every container is given the producer's clock when it is built, so a missing one is caught there
// and not later, when the container first needs the time.
TEST(SlideProducer, ContainerWithoutClockIsAProgrammingError)
{
    TProducerRig rig;
    rig.Producer->CurrentTiming.Reset();
    EXPECT_THROW(rig.Producer->CreateContainer(0), EAssertionFailed);
}

// First is the oldest visible slide and Last the newest; they are equal when one slide stands
// alone. Both count on through later runs.
struct FindCase {
    double Time;
    int32_t First, Last;
    const char* Why;
};
// A window holds its start but not its end. At 40600 two runs of 15000 have passed and 10600
// remain, which is inside slide 2's transition: slides 1 and 2 plus 2 x 3 give 7 and 8.
const FindCase kFinds[] = {
    {-5000, -1, -1, "before the show: the background"},
    {0, -1, 0, "at 0 the first slide fades in over the background"},
    {500, -1, 0, "inside the first slide's transition"},
    {999, -1, 0, "the background's last ms"},
    {1000, 0, 0, "the background's window ends at 1000: slide 0 alone"},
    {1001, 0, 0, "slide 0 alone"},
    {5000, 0, 1, "slide 1 starts where slide 0 ends"},
    {10500, 1, 2, "inside slide 2's transition"},
    {10999, 1, 2, "the transition's last ms"},
    {11000, 2, 2, "slide 2 alone from the transition's end"},
    {15500, 2, 3, "the next run's first slide fades in"},
    {40600, 7, 8, "two runs later"},
    {10500.4, 1, 2, "times compare as whole ms"},
};

TEST(SlideProducer, FindsTheSlidesVisibleAtATime)
{
    TProducerRig rig;
    for (const FindCase& c : kFinds) {
        SCOPED_TRACE(c.Why);
        const auto [first, last] = rig.Producer->FindSlidesAt(c.Time);
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(last, c.Last);
    }
    // The answer does not depend on the time asked before.
    for (const FindCase& c : kFinds) {
        // A lookup far ahead moves whatever position the producer may remember; the next lookup
        // must still find its way back.
        rig.Producer->FindSlidesAt(1e9);
        EXPECT_EQ(rig.Producer->FindSlidesAt(c.Time).first, c.First) << c.Why;
    }
    // A show that stopped at a window's end and stands there keeps that window's slide.
    rig.Clock->Held = true;
    // Slide 1's window ends at exactly 11000. With a moving clock the answer is slide 2 alone, as
    // in the table; with a held one slide 1 stays in, so a show that stops there does not lose its
    // picture.
    EXPECT_EQ(rig.Producer->FindSlidesAt(11000), std::make_pair(1, 2));
    EXPECT_EQ(rig.Producer->FindSlidesAt(1000), std::make_pair(-1, 0));
}

TEST(SlideProducer, FindsWhatAWalkFromTheShowsStartFinds)
{
    // Slides of uneven lengths, a cut among the transitions.
    TProducerRig rig({{3000, 500}, {3001, 0}, {7000, 1000}, {9000, 2000}});
    // The plain answer to compare with: from the background it steps over each window that has
    // ended by then, and adds the following slide if that one has started. It is slow but has no
    // memory and no arithmetic on runs.
    auto walk = [&](double time) {
        // The time and the window borders are rounded the same way, as the producer compares whole
        // milliseconds; the offsets of 0.4 and 0.5 below test just this.
        const double t = std::nearbyint(time);
        auto end = [&](int32_t i) {
            return std::nearbyint(GetTimingOutEnd(rig.Producer->GetTiming(i)));
        };
        int32_t c = -1;
        while (end(c) <= t)
            ++c;
        const TSlideTiming next = rig.Producer->GetTiming(c + 1);
        const bool both = t >= std::nearbyint(next.SlideStart) &&
                          std::nearbyint(GetTimingOutEnd(next)) > t;
        return std::make_pair(c, both ? c + 1 : c);
    };
    std::vector<double> times;
    // Takes the background and four runs of four slides, since the errors to expect sit at window
    // borders and at the change from one run to the next.
    for (int32_t i = -1; i < 12; ++i) {
        const TSlideTiming w = rig.Producer->GetTiming(i);
        for (double b : {w.SlideStart, w.OutStart, GetTimingOutEnd(w)})
            for (double d : {-1.0, -0.5, 0.0, 0.4, 0.5, 1.0})
                times.push_back(b + d);
    }
    // A fixed seed gives the same times on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps round by definition. The times reach from 0 to 29999.99, a little over
    // three runs of 9000 ms.
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        times.push_back(double(seed % 3000000) / 100.0);
    }
    for (double t : times) {
        // Drops the times around the background's start, about -1073741823; only the borders near
        // the show itself matter here.
        if (t < -10000)
            continue;
        rig.Producer->FindSlidesAt(double(seed % 50000));  // anywhere before
        seed = seed * 1664525u + 1013904223u;
        EXPECT_EQ(rig.Producer->FindSlidesAt(t), walk(t)) << t;
    }
}

// In a show of no length each window ends at 0, in later runs too, so a search that steps on until
// a window ends after the time asked would never stop. NaN has the same danger in reverse, because
// each comparison with it is false.
TEST(SlideProducer, ShowsOfNoLengthAndWithoutSlidesFindAnEnd)
{
    struct Case {
        std::vector<TTestSlide> Slides;
        double Time;
        int32_t First, Last;
        const char* Why;
    } cases[] = {
        {{{0, 0}, {0, 0}}, 1e6, 1, 1, "a show of no length stays on its last slide"},
        {{{0, 0}, {0, 0}}, std::numeric_limits<double>::infinity(), 1, 1, "even for ever"},
        {{}, 1000, -1, -1, "no slides: nothing"},
        {kThreeSlides, std::nan(""), -1, -1, "a time that is no number: nothing"},
        {kThreeSlides, -std::numeric_limits<double>::infinity(), -1, -1, "minus infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TProducerRig rig(c.Slides);
        rig.Source->Length = c.Slides.empty() ? 0 : -1;
        const auto [first, last] = rig.Producer->FindSlidesAt(c.Time);
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(last, c.Last);
    }
    // Far times end on the last index there is.
    TProducerRig far;
    // 1e300 ms is far beyond what an int32_t index can count, so the result has to stop at
    // MaxIndex and not overflow.
    const auto [first, last] = far.Producer->FindSlidesAt(1e300);
    EXPECT_EQ(first, far.Producer->MaxIndex());
    EXPECT_EQ(last, first);
}

// At 10500 slides 1 and 2 are visible. MinCount fills the set up from the oldest visible slide, so
// 3 brings in slide 3 early, while 1 does not cut the visible pair down to one.
TEST(SlideCache, UpdateKeepsTheVisibleSlidesAndAtLeastMinCount)
{
    struct Case {
        int32_t MinCount;
        std::vector<int32_t> Want;
        const char* Why;
    } cases[] = {
        {1, {1, 2}, "both slides of the running transition"},
        {3, {1, 2, 3}, "three from the outgoing one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TProducerRig rig;
        auto cache = New<TSlideCache>(rig.Producer.Get(), c.MinCount);
        int32_t adds = 0, changes = 0;
        cache->OnAdd = [&](TSlideCache*, TDrawContainer* x) {
            EXPECT_TRUE(x);
            ++adds;
        };
        cache->OnChange = [&](TSlideCache*, TDrawContainer* const*, int32_t) { ++changes; };
        EXPECT_TRUE(cache->Update(10500));
        EXPECT_EQ(Indexes(*cache), c.Want);
        EXPECT_EQ(cache->First, 1);
        // OnAdd comes once for each new container, OnChange once for the whole update.
        EXPECT_EQ(adds, int32_t(c.Want.size()));
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(cache->Update(10600)) << "the same set changes nothing";
        EXPECT_EQ(changes, 1);
    }
}

TEST(SlideCache, UpdateMovesTheSetAcrossTheShow)
{
    TProducerRig rig;
    auto cache = New<TSlideCache>(rig.Producer.Get(), 1);
    std::vector<std::vector<int32_t>> seen;
    // The indexes are copied inside the callback, so the record does not depend on the containers
    // living on. The count can be 0, when the set is emptied.
    cache->OnChange = [&](TSlideCache*, TDrawContainer* const* items, int32_t n) {
        std::vector<int32_t> s;
        for (int32_t i = 0; i < n; ++i)
            s.push_back(items[i]->Index);
        seen.push_back(s);
    };
    cache->Update(3000);
    cache->Update(5500);
    cache->Update(7000);
    cache->Update(2000);
    // Four updates give five changes. Going back from 7000 to 2000 shares no slide with the old
    // set {1}, so the cache first reports an empty set and then the new one.
    const std::vector<std::vector<int32_t>> want = {
        {0}, {0, 1}, {1}, {}, {0}};
    EXPECT_EQ(seen, want);
}

// The slide drawn at t: the newest cached one that has started, as the root item picks it.
int32_t DrawnIndex(const TSlideCache& cache, double t)
{
    // During a transition both slides have started, so the search runs from the newest down and
    // the incoming slide wins.
    for (int32_t i = cache.Count - 1; i >= 0; --i)
        if (t >= cache.Items[i]->Window.SlideStart)
            return cache.Items[i]->Index;
    // No cached slide has started. -1 would not do for this, as it is the background's index.
    return -2;
}

TEST(SlideCache, TheSlideOfEveryMomentIsCachedAndDrawn)
{
    // A window holds its start and not its end: at each ms the newest slide whose window holds
    // it is the one drawn, also where windows end together.
    struct Case {
        std::vector<TTestSlide> Slides;
        bool Repeat;
        const char* Why;
    } const cases[] = {
        {{{3000, 0}, {6000, 1000}, {9000, 0}}, true, "the first slide cuts in"},
        {{{2000, 2000}, {4000, 0}, {6000, 500}, {8000, 0}}, false,
         "the first transition lasts its whole slide; the show closes"},
        {{{2000, 2000}, {2000, 0}, {5000, 0}, {8000, 0}}, false,
         "three windows end at 2000: a slide of no length after a whole-slide transition"},
        {kThreeSlides, true, "transitions everywhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TProducerRig rig(c.Slides, {}, c.Repeat);
        // Tests against the half-open window straight from the producer's timing, so the
        // expectation does not lean on FindSlidesAt, which the cache could share an error with.
        auto holds = [&](int32_t i, double t) {
            const TSlideTiming w = rig.Producer->GetTiming(i);
            return t >= w.SlideStart && t < GetTimingOutEnd(w);
        };
        std::vector<double> times;
        for (int32_t i = -1; i < int32_t(c.Slides.size()); ++i) {
            const TSlideTiming w = rig.Producer->GetTiming(i);
            // The background's start lies far before 0 and is replaced by 0. One millisecond on
            // each side of a border shows whether it falls to the right window.
            for (double b : {std::max(w.SlideStart, 0.0), w.OutStart, GetTimingOutEnd(w)})
                for (double d : {-1.0, 0.0, 1.0})
                    if (b + d >= 0 && b + d < c.Slides.back().End)
                        times.push_back(b + d);
        }
        // A show that ends keeps its last slide at its end.
        if (!c.Repeat)
            times.push_back(c.Slides.back().End);
        // (One slide alone cannot show a transition: the players keep two or three.)
        for (int32_t minCount = 2; minCount <= 3; ++minCount)
            for (double t : times) {
                SCOPED_TRACE(testing::Message() << "t " << t << ", at least " << minCount);
                // The last match is the newest slide. In the third show the windows of the
                // background, slide 0 and slide 1 all end at 2000, so at 2000 only slide 2 is
                // left.
                int32_t want = -1;
                for (int32_t i = 0; i < int32_t(c.Slides.size()); ++i)
                    if (holds(i, t))
                        want = i;
                // No window holds the very end of a show that closes; its last slide is expected
                // there.
                if (want < 0)
                    want = int32_t(c.Slides.size()) - 1;
                // Both caches are new for each time, so no slide left from an earlier time can
                // hide a gap.
                auto exact = New<TSlideCache>(rig.Producer.Get(), minCount);
                exact->Update(t);
                EXPECT_EQ(DrawnIndex(*exact, t), want) << "exact";
                auto ahead = New<TSlideCache>(rig.Producer.Get(), minCount, New<TStepClock>());
                // Each pass builds at most one slide, so a set of three settles well within 8
                // passes, and the limit keeps a Prefetch that never finishes from hanging the
                // test.
                for (int32_t pass = 0; pass < 8 && ahead->Prefetch(t); ++pass) {
                }
                EXPECT_EQ(DrawnIndex(*ahead, t), want) << "ahead";
                ASSERT_GT(ahead->Count, 0);
                EXPECT_TRUE(holds(ahead->Items[0]->Index, t) || ahead->Items[0]->Index == want)
                    << "built first";
                // A repeating show may cache slides of the next run; one that closes has nothing
                // after its last slide.
                EXPECT_LE(ahead->Items[ahead->Count - 1]->Index,
                          c.Repeat ? INT32_MAX : int32_t(c.Slides.size()) - 1);
            }
    }
}

TEST(SlideCache, WithoutSlidesThereAreNoContainers)
{
    TProducerRig rig(std::vector<TTestSlide>{});
    rig.Source->Length = 0;
    auto cache = New<TSlideCache>(rig.Producer.Get(), 3);
    EXPECT_FALSE(cache->Update(1000));
    EXPECT_FALSE(cache->Prefetch(1000));
    EXPECT_EQ(cache->Count, 0);
    // Not even the background is built when the show has no slides, so callers must expect null
    // for -1 as well.
    EXPECT_FALSE(rig.Producer->CreateSlide(0, 0));
    EXPECT_FALSE(rig.Producer->CreateSlide(-1, 0));
}

TEST(SlideCache, PrefetchBuildsOneSlideAPassInOrder)
{
    TProducerRig rig;
    auto clock = New<TStepClock>();
    auto cache = New<TSlideCache>(rig.Producer.Get(), 3, clock);
    std::vector<int32_t> added;
    cache->OnAdd = [&](TSlideCache*, TDrawContainer* c) { added.push_back(c->Index); };
    EXPECT_TRUE(cache->Prefetch(10500));
    EXPECT_EQ(Indexes(*cache), (std::vector<int32_t>{1}));
    EXPECT_TRUE(cache->Prefetch(10500));
    EXPECT_TRUE(cache->Prefetch(10500));
    EXPECT_EQ(Indexes(*cache), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(cache->Prefetch(10500)) << "all there and the view unchanged";
    // A far seek: the old slides leave while one stays to be shown until a new one is in.
    EXPECT_TRUE(cache->Prefetch(40600));
    // The first pass after the seek drops 2 and 3 but holds on to 1, so there is something to draw
    // while 7 is being built. The next pass lets 1 go.
    EXPECT_EQ(Indexes(*cache), (std::vector<int32_t>{1, 7}));
    EXPECT_TRUE(cache->Prefetch(40600));
    EXPECT_EQ(Indexes(*cache), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(cache->Prefetch(40600));
    EXPECT_EQ(Indexes(*cache), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_FALSE(cache->Prefetch(40600));
    EXPECT_EQ(added, (std::vector<int32_t>{1, 2, 3, 7, 8, 9}));
    // Building missing slides does not pause; the cache sleeps when it rebuilds for a new view
    // size.
    EXPECT_TRUE(clock->Slept.empty());
}

// Slides of kThreeSlides alone on the screen: 0 at 2000, 1 at 8000, 2 at 13000.
TEST(SlideCache, AStandingShowKeepsTheSlideBeforeAPlayingOneTheTwoAfter)
{
    TProducerRig rig;
    auto cache = New<TSlideCache>(rig.Producer.Get(), 3, New<TStepClock>());
    std::vector<int32_t> added;
    cache->OnAdd = [&](TSlideCache*, TDrawContainer* c) { added.push_back(c->Index); };
    // Repeats passes until one reports nothing to do and returns the settled set, so the steps
    // below compare end states and leave the order of building to the added list.
    auto settle = [&](TSlideCache* c, double t, bool standing) {
        for (int32_t pass = 0; pass < 8 && c->Prefetch(t, standing); ++pass) {
        }
        return Indexes(*c);
    };
    EXPECT_EQ(settle(cache.Get(), 13000, false), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(settle(cache.Get(), 13000, true), (std::vector<int32_t>{1, 2, 3}));
    // Going from playing to standing at 13000 swaps slide 4 for slide 1 and keeps 2 and 3 as they
    // are, so just one slide is built.
    EXPECT_EQ(added, (std::vector<int32_t>{2, 3, 4, 1}));
    // A step back: its slide is there before the pass that follows it builds anything.
    added.clear();
    EXPECT_TRUE(cache->Prefetch(8000, true));
    EXPECT_EQ(DrawnIndex(*cache, 8000), 1);
    EXPECT_EQ(settle(cache.Get(), 8000, true), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(added, (std::vector<int32_t>{0}));
    // Played on: the two after it come back.
    EXPECT_EQ(settle(cache.Get(), 8000, false), (std::vector<int32_t>{1, 2, 3}));
    // A far seek while standing: the shown slide and the next are built before the one behind.
    added.clear();
    EXPECT_EQ(settle(cache.Get(), 40600 + 2400, true), (std::vector<int32_t>{7, 8, 9}));
    // 43000 is two runs plus 13000, so the shown slide is 2 + 2 x 3 = 8. It comes first because
    // the screen needs it, then the next one, and the one behind last.
    EXPECT_EQ(added, (std::vector<int32_t>{8, 9, 7}));
    // Nothing before the first slide; a set of two keeps the shown slide and the next one.
    EXPECT_EQ(settle(cache.Get(), 2000, true), (std::vector<int32_t>{0, 1, 2}));
    auto two = New<TSlideCache>(rig.Producer.Get(), 2, New<TStepClock>());
    // With room for two, the slide before gives way: the shown slide and the next are worth more
    // than a quick step back.
    EXPECT_EQ(settle(two.Get(), 13000, true), (std::vector<int32_t>{2, 3}));
}

TEST(SlideCache, PrefetchRebuildsForANewViewSizeAtMostEveryHundredMs)
{
    TProducerRig rig;
    auto clock = New<TStepClock>();
    auto cache = New<TSlideCache>(rig.Producer.Get(), 2, clock);
    // Fills the cache first, so the later passes have nothing to do but react to the new size.
    while (cache->Prefetch(2000)) {
    }
    ASSERT_EQ(cache->Count, 2);
    TDrawContainer* before = cache->Items[0].Get();
    int32_t changes = 0;
    cache->OnChange = [&](TSlideCache*, TDrawContainer* const*, int32_t) { ++changes; };
    rig.Producer->SetViewSize({960, 540}, 100, 100, false);
    EXPECT_TRUE(cache->Prefetch(2000));
    // Both slides are replaced within one pass, each reported by its own change, with a pause of
    // 50 ms for each.
    EXPECT_EQ(changes, 2);
    EXPECT_NE(cache->Items[0].Get(), before);
    EXPECT_FLOAT_EQ(cache->Items[0]->NativeSize.Width, 960);
    EXPECT_FLOAT_EQ(cache->Items[1]->NativeSize.Width, 960);
    EXPECT_EQ(clock->Slept, (std::vector<uint32_t>{50, 50}));
    // Another resize within 100 ms of the last rebuild waits.
    rig.Producer->SetViewSize({1280, 720}, 100, 100, false);
    // The two pauses have moved the clock from 1000 to 1100, and the wait is not over yet; at 1200
    // it is.
    EXPECT_FALSE(cache->Prefetch(2000));
    clock->Now += 100;
    EXPECT_TRUE(cache->Prefetch(2000));
    EXPECT_FLOAT_EQ(cache->Items[0]->NativeSize.Width, 1280);
    // A frame too small to build for stops the rebuilding.
    rig.Producer->SetViewSize({20, 10}, 100, 100, false);
    // Enough time passes that the hundred-millisecond limit cannot be the reason for the false
    // below. The slides built for 1280 stay in use.
    clock->Now += 1000;
    EXPECT_FALSE(cache->Prefetch(2000));
    EXPECT_FLOAT_EQ(cache->Items[0]->NativeSize.Width, 1280);
}

TEST(SlideCache, CapacityOutsideOneToThreeIsAProgrammingError)
{
    TProducerRig rig;
    EXPECT_THROW(New<TSlideCache>(rig.Producer.Get(), 0), EAssertionFailed);
    EXPECT_THROW(New<TSlideCache>(rig.Producer.Get(), 4), EAssertionFailed);
}

// The numbers come from a counter shared by the whole program, so other tests may have raised it;
// only the step from one slide to the next can be checked.
TEST(SlideProducer, EffectSlidesAreNumberedAcrossTheProgram)
{
    TProducerRig rig(kThreeSlides, "", true,
                     "[Fx]\nCustomEffTime=1500\nobject Container:Root\nend\n[Fx2]\n");
    EXPECT_FALSE(rig.Producer->CreateEffectSlide(nullptr));
    TIniFile* doc = rig.Source->GetIni();
    TRef<TKovSlide> a = rig.Producer->CreateEffectSlide(TIniFile::FindSection(doc, u"Fx"));
    TRef<TKovSlide> b = rig.Producer->CreateEffectSlide(TIniFile::FindSection(doc, u"Fx2"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Index, a->Index + 1);
    EXPECT_EQ(a->Start, 0);
    EXPECT_EQ(a->NextStart, 1500);
    EXPECT_EQ(b->NextStart, 2000) << "the default length";
    EXPECT_TRUE(a->EffectSlide);
}

TEST(SlideProducer, ScreenSizesOutsideTheRangeAreRefused)
{
    TProducerRig rig;
    // A refused size leaves the old one in force, and true is returned only when the size was
    // taken.
    EXPECT_FALSE(rig.Producer->SetScreenSize({0, 1080}));
    EXPECT_FALSE(rig.Producer->SetScreenSize({1920, 100000}));
    EXPECT_EQ(rig.Producer->ScreenSize.Width, 1920);
    EXPECT_TRUE(rig.Producer->SetScreenSize({800, 600}));
    EXPECT_EQ(rig.Producer->Host->ScreenSize.Width, 800);
    rig.Producer->SetViewSize({1000, 1000}, 100, 100, false);
    // 1000 x 600 / 800 = 750. The view size is set again after the change so that the frame is
    // fitted with the new aspect.
    EXPECT_EQ(rig.Producer->SlideSize.Height, 750) << "the new screen's aspect";
}

TEST(SlideProducer, DialogsByNameAndTheHelpDialog)
{
    // The count is 2 but the numbers start at 2, so the entries are custom_dialog2 and
    // custom_dialog3.
    const std::string main =
        "opt_customdialogscount=2\ncustom_dialog2=About\ncustom_dialog3=Menu\n";
    // Two sections are marked as help, so the test can tell the first one from the last, and the
    // first section is marked 0 so that simply taking section 1 fails.
    const std::string extra =
        "[dialog_1_]\nhelp=0\n[dialog_2_]\nhelp=1\nDialogPause=0\n[dialog_3_]\nhelp=1\n";
    TProducerRig rig(kThreeSlides, main, true, extra);
    struct Case {
        const char16_t* Name;
        const char* Section;
        bool Pause;
        const char* Why;
    } cases[] = {
        {u"about", "dialog_2_", false, "the first custom dialog's section is numbered 2"},
        {u"Menu", "dialog_3_", true, "the second one's 3; DialogPause defaults to on"},
        {u"help", "dialog_2_", false, "the first section marked help"},
        {u"Nothing", nullptr, true, "no such dialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TKovSlide> s = rig.Producer->CreateDialogSlide(c.Name);
        if (!c.Section) {
            EXPECT_FALSE(s);
            continue;
        }
        // Dialogs come back as plain slides; the cast checks that a dialog was really built and
        // not an ordinary slide.
        auto* d = dynamic_cast<TKovDialog*>(s.Get());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Name.ToUnicode(), UTF8ToUnicode(c.Section));
        EXPECT_EQ(d->DialogPause, c.Pause);
        // Names match without regard to case, and the dialog keeps the name as it was asked for:
        // "about" finds the entry About.
        EXPECT_EQ(d->DialogName, UnicodeString(c.Name));
    }
}

}  // namespace
}  // namespace kov::test
