// The show engine on an injected clock without a screen: time, position events, seeks, pauses,
// stops, loops, run-program actions, messages, window requests and hostile shows.
#include "EngineTestSupport.h"
#include "qxFrameInterpolation.h"
#include <limits>

namespace kov {
namespace {

using test::TEngineRig;

// Four slides of 1000 ms; the second fades in over 400 ms. extra[i] goes into slide i + 1's
// section. Without a screen the show must run in an inactive window.
std::string EngineShowText(const std::string& main, std::vector<std::string> extra = {})
{
    // Pads a short list with empty sections, so extra[0] to extra[3] can be read whatever the
    // caller passed; {"", "x"} gives text to slide 2 alone.
    extra.resize(4);
    // The first number of a row is where the slide ends, so slide 2 covers 1000 to 2000 and its
    // transition-in is over at 1400. The last row makes the show 4000 ms long, the duration and
    // upper limit the tests below expect.
    return test::ShowText("opt_pausewheninactive=0\n" + main,
                          "  object dissolve:dissolve\n    stdidx=2\n  end\n",
                          {{1000, "dissolve", 0, extra[0]},
                           {2000, "dissolve", 400, extra[1]},
                           {3000, "dissolve", 0, extra[2]},
                           {4000, "dissolve", 0, extra[3]}});
}

// Converting a double that is out of range or not a number to int32_t is undefined in C++, so
// SaturateMs has to settle those cases before it converts. The table takes both sides of the upper
// limit: 2147483646.5 is still truncated to kMax - 1, while 3e9 ms (about 34.7 days) is clamped.
TEST(EngineClock, SaturatesWholeMilliseconds)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        double Ms;
        int32_t Want;
        const char* Why;
    };
    const Case cases[] = {
        {0.9, 0, "truncated"},
        {-0.9, 0, "towards zero"},
        {1234.999, 1234, "whole ms"},
        {2147483646.5, kMax - 1, "just below the top"},
        {2147483647.0, kMax, "the top"},
        {3e9, kMax, "a kiosk after 35 days"},
        {1e300, kMax, "far beyond"},
        {-3e9, kMin, "far below"},
        {std::numeric_limits<double>::infinity(), kMax, "infinite"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(SaturateMs(c.Ms), c.Want);
    }
}

TEST(Engine, PlaysTenSecondsWithPositionsAtMostEvery20Ms)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"));
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    rig.Play(10000);
    EXPECT_TRUE(rig.Engine->Active);
    // The loader's time does not wrap when the show repeats: after two and a half rounds of 4000
    // ms it stands near 10000.
    EXPECT_NEAR(rig.Engine->LoaderTime(), 10000, 30);
    // Frames are 10 ms apart and a gap must exceed 20 ms, so a position comes at every third
    // frame: about 10000 / 30 = 333 of them, a little above the bound.
    ASSERT_GT(rig.Positions.size(), 300u);
    for (size_t i = 1; i < rig.Positions.size(); ++i) {
        // The difference is signed, so this also fails if a position falls back to the start when
        // the show repeats.
        EXPECT_GT(rig.Positions[i].Time - rig.Positions[i - 1].Time, 20) << i;
        EXPECT_EQ(rig.Positions[i].Duration, 4000);
        EXPECT_FALSE(rig.Positions[i].Ended);
    }
    EXPECT_EQ(rig.CountEvents(kEngineFirstFrame), 0) << "nothing was presented";
}

TEST(Engine, SeekWhileRunningResumesByItselfWithoutStalePositions)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"));
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    rig.Play(500);
    // Positions of this frame are still queued when the seek comes.
    rig.Now += 10;
    // DrawStep is called directly because Frame would also pump the messages and deliver this
    // step's positions before the seek.
    rig.Engine->DrawStep();
    // Drops what has already arrived. Whatever turns up after the seek was either still queued or
    // made by the seek itself.
    rig.Positions.clear();
    rig.Engine->SetPosition(2500);
    EXPECT_FALSE(rig.Engine->Active) << "a seek stops the show";
    rig.Pump();
    for (const auto& p : rig.Positions)
        EXPECT_GE(p.Time, 2500) << "a position from before the seek arrived";
    ASSERT_TRUE(rig.Run()) << "the show starts again once slides and music are ready";
    EXPECT_FALSE(rig.Engine->Paused);
    rig.Play(300);
    // 2500 from the seek plus 300 played; time spent starting again must not count, since Run does
    // not move the clock.
    EXPECT_NEAR(rig.Engine->LoaderTime(), 2800, 30);
    for (const auto& p : rig.Positions)
        EXPECT_GE(p.Time, 2500);
}

TEST(Engine, TwoSeeksBeforeAStepKeepTheLast)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"));
    // The request number rises by one for each accepted seek, so the two valid calls add 2 and the
    // negative one leaves it alone.
    const int32_t before = rig.Engine->RequestId;
    rig.Engine->SetPosition(1500);
    rig.Engine->SetPosition(3200);
    rig.Engine->SetPosition(-5);  // ignored
    EXPECT_EQ(rig.Engine->RequestId, before + 2);
    rig.Frame(0);
    // Exact equality is possible because Frame(0) steps the engine without moving the clock.
    EXPECT_DOUBLE_EQ(rig.Engine->LoaderTime(), 3200);
    ASSERT_FALSE(rig.Positions.empty());
    EXPECT_EQ(rig.Positions.back().Time, 3200);
}

TEST(Engine, CloseAndStopEndOnceAndNeverPassTheLength)
{
    for (const char* mode : {"close", "stop"}) {
        SCOPED_TRACE(mode);
        TEngineRig rig;
        // Starting at 3000 leaves 1000 ms of show, while Play moves the clock by 3000, so the
        // engine gets many frames after the end in which it could report the end again or run past
        // 4000.
        rig.Open(EngineShowText(std::string("opt_repeat=") + mode + "\n"), 3000);
        rig.Engine->SetPauseEvent(false);
        ASSERT_TRUE(rig.Run());
        rig.Play(3000);
        EXPECT_FALSE(rig.Engine->Active);
        int32_t ends = 0;
        for (const auto& p : rig.Positions) {
            EXPECT_LE(p.Time, 4000);
            ends += p.Ended;
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(rig.Positions.back().Time, 4000);
        EXPECT_LE(rig.Engine->LoaderTime(), 4000);
    }
}

TEST(Engine, LoopSlideReplaysFromItsTransitionEnd)
{
    TEngineRig rig;
    // Starts inside slide 2, behind its transition-in, with actions enabled; without them the loop
    // setting has no effect, as ActionsActOnlyWhenEnabled shows.
    rig.Open(EngineShowText("opt_repeat=repeat\n", {"", "Pers_EndAction=loop\n"}), 1500, true);
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    double lowest = 1e9, highest = 0;
    int32_t jumps = 0;
    double last = rig.Engine->LoaderTime();
    // 3000 ms of frames against a replayed stretch of 600 ms (1400 to 2000) leaves room for about
    // five jumps, the first after 500 ms. Asking for two keeps the test independent of how exactly
    // each restart falls.
    for (int i = 0; i < 300; ++i) {
        rig.Frame(10);
        // Waits with the clock standing still until the music player runs again after a jump;
        // otherwise the 10 ms frames would be used up while its thread starts. When the show is
        // already running, it returns at once.
        rig.Run();
        const double t = rig.Engine->LoaderTime();
        if (t < last - 100)
            ++jumps;
        last = t;
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    EXPECT_GE(jumps, 2) << "replayed";
    EXPECT_LE(highest, 2000) << "never past the slide's end";
    EXPECT_GE(lowest, 1400 - 1) << "from the end of its transition-in (2000 - 600)";
}

TEST(Engine, PauseSlideHoldsUntilAPositionRequest)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n", {"", "Pers_EndAction=pause\n"}), 1500, true);
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    // The clock would carry the show from 1500 to 3000, but the slide's end at 2000 stops it.
    rig.Play(1500);
    EXPECT_TRUE(rig.Engine->Ended);
    EXPECT_FALSE(rig.Engine->Active);
    EXPECT_DOUBLE_EQ(rig.Engine->LoaderTime(), 2000);
    rig.Play(500);
    EXPECT_DOUBLE_EQ(rig.Engine->LoaderTime(), 2000) << "held";
    // A seek to the very time the show is held at is enough to release it. Play then goes on into
    // slide 3, which has no end action, instead of pausing at 2000 again.
    rig.Engine->SetPosition(2000);
    EXPECT_FALSE(rig.Engine->Ended);
    ASSERT_TRUE(rig.Run());
    rig.Play(200);
    EXPECT_GT(rig.Engine->LoaderTime(), 2100);
}

TEST(Engine, ActionsActOnlyWhenEnabled)
{
    const std::string show = EngineShowText("opt_repeat=repeat\n",
                                  {"", "Pers_EndAction=pause\nPers_RunApp=1\nRunAppFN=/usr/bin/tool\n",
                                   "Pers_EndAction=loop\n"});
    {
        SCOPED_TRACE("the authoring program: no actions");
        TEngineRig rig;
        rig.Open(show, 500, false);
        rig.Engine->SetPauseEvent(false);
        ASSERT_TRUE(rig.Run());
        rig.Play(3000);
        // 500 plus 3000 played is 3500, beyond both the pause at 2000 and the loop slide's end at
        // 3000.
        EXPECT_GT(rig.Engine->LoaderTime(), 3400) << "no pause, no loop";
        EXPECT_EQ(rig.CountEvents(kEngineAction), 0);
    }
    {
        SCOPED_TRACE("the player: the run-program slide reports its program");
        TEngineRig rig;
        rig.Open(show, 500, true);
        rig.Engine->SetPauseEvent(false);
        ASSERT_TRUE(rig.Run());
        double firedAt = -1;
        // This replaces the rig's own handler, so rig.Events and rig.Texts stay empty from here
        // and the checks must be made inside the lambda.
        rig.Engine->OnEvent = [&](TRefObject*, TKovEventData* ev) {
            if (ev->Kind != kEngineAction)
                return;
            ASSERT_EQ(ev->Values, (std::vector<int32_t>{10, 0}));
            auto* text = dynamic_cast<TStrValue*>(ev->Data);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Value, u"/usr/bin/tool");
            // firedAt is -1 until the first event, so a second one fails here. If none comes, the
            // -1 fails the lower bound after Play.
            EXPECT_LT(firedAt, 0) << "once";
            firedAt = rig.Engine->LoaderTime();
        };
        // Steps of 2 ms are needed for the narrow window below: with 10 ms frames the first step
        // at or after 1001 could come as late as 1010. The stretch ends near 1300, well before the
        // slide's pause at 2000.
        rig.Play(800, 2);
        EXPECT_GE(firedAt, 1001) << "1 ms after the slide's start";
        EXPECT_LT(firedAt, 1001 + 4);
    }
}

TEST(Engine, PausedSetThatDoesNotCoverTheTimeKeepsTheOldSlides)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"), 500);
    // Waits for the first full set, so that there are old slides which a wrong replacement would
    // visibly change.
    ASSERT_TRUE(rig.Settle([&] { return rig.Engine->Slides->Count() == 3; }));
    const int32_t first = rig.Engine->Slides->Get(0)->Number;
    // A set made for an earlier time arrives while the engine shows 3500.
    rig.LastLoader->Held = true;
    // The held loader ignores this request, so the set built by hand below is the only one that
    // can reach the engine.
    rig.Engine->SetPosition(3500);
    auto stale = New<TEngineSlideSet>();
    stale->Owner = rig.LastLoader;
    TEngineSlideEntry e;
    e.Holder = New<test::TFakeContainer>();
    e.Start = 0;
    e.End = 1000;
    stale->Add(e);
    // Calls the engine's callback the way the loader's Deliver does, but with a set that covers 0
    // to 1000 while the engine is at 3500. Had it been taken, the count would be 1.
    rig.LastLoader->Params.SlidesLoaded(rig.LastLoader, stale.Get());
    EXPECT_EQ(rig.Engine->Slides->Count(), 3);
    EXPECT_EQ(rig.Engine->Slides->Get(0)->Number, first);
    // Release clears the hold and asks again for the current time, since requests made during the
    // hold were dropped, not queued.
    rig.LastLoader->Release();
    ASSERT_TRUE(rig.Settle([&] { return rig.Engine->Slides->Covers(3500); }));
}

// A frame asked for at the instant a slide cuts in is that slide's: a set that still ends with
// the slide before it covers the time but is not its picture. The show's end has no next slide.
TEST(Engine, TheSlidesOfACutAreThoseOfTheSlideThatCutsIn)
{
    TEngineRig rig;
    rig.Open(EngineShowText(""), 0);
    // Passing false steps with UpdateStep instead of DrawStep, so the slides have to become ready
    // without a drawn frame.
    ASSERT_TRUE(rig.Settle([&] { return rig.Engine->SlidesPrepared(); }, false));
    rig.LastLoader->Held = true;
    rig.Engine->SetPosition(2000);  // the third slide cuts in
    rig.Frame(0, false);
    ASSERT_EQ(rig.Engine->LoaderTime(), 2000.0);
    auto late = New<TEngineSlideSet>();
    late->Owner = rig.LastLoader;
    // Slides 0 and 1 span 0 to 2000. The end counts as covered, so Covers(2000) holds although
    // slide 2, which starts there, is not in the set; SlidesPrepared must therefore ask for more
    // than Covers.
    for (int32_t n : {0, 1}) {
        TEngineSlideEntry e;
        e.Holder = New<test::TFakeContainer>();
        e.Start = 1000.0 * n;
        e.End = e.Start + 1000;
        e.Number = n;
        late->Add(e);
    }
    rig.LastLoader->Params.SlidesLoaded(rig.LastLoader, late.Get());
    ASSERT_EQ(rig.Engine->Slides->Count(), 2);
    EXPECT_TRUE(rig.Engine->Slides->Covers(2000));
    EXPECT_FALSE(rig.Engine->SlidesPrepared()) << "the slide that cuts in is missing";
    rig.LastLoader->Release();
    EXPECT_TRUE(rig.Settle([&] { return rig.Engine->SlidesPrepared(); }, false));
    rig.Engine->SetPosition(4000);
    EXPECT_TRUE(rig.Settle([&] { return rig.Engine->SlidesPrepared(); }, false))
        << "nothing follows the last slide";
}

TEST(Engine, MessagesOpenAndCloseTheHelpDialog)
{
    TEngineRig rig;
    rig.Open(EngineShowText(""));
    ASSERT_NE(rig.Overlay, nullptr);
    // The message is only queued here; the following Frame handles it.
    rig.Engine->Events->Post(kEngineMsgHelp, nullptr);
    rig.Frame(0);
    EXPECT_EQ(rig.Overlay->Shown, 1);
    ASSERT_EQ(rig.LastLoader->DialogsAsked.size(), 1u);
    EXPECT_EQ(rig.LastLoader->DialogsAsked[0], u"help");
    rig.Engine->Events->Post(kEngineMsgCloseDialog, nullptr);
    rig.Frame(0);
    EXPECT_EQ(rig.Overlay->Closed, 1);
    // Without an open dialog, closing is the host's business.
    rig.Engine->Events->Post(kEngineMsgCloseDialog, nullptr);
    rig.Frame(0);
    EXPECT_EQ(rig.Overlay->Closed, 1);
    // With the overlay no longer open, the second close message reaches the host as an action
    // event, and the first one must not have produced any.
    EXPECT_EQ(rig.CountEvents(kEngineAction), 1);
}

TEST(Engine, WindowRequestFollowsTheShowOptions)
{
    struct Case {
        const char* Main;
        std::vector<int32_t> Want;
    };
    // Full screen takes the rig's 1280 x 720 screen and ignores opt_scr_width. In a window the
    // border appears only when opt_scr_full is 0 and opt_withoutborder is explicitly 0; leaving
    // that key out, or setting opt_scr_full to 2, gives none.
    const Case cases[] = {
        {"", {1280, 720, kWindowFullScreen}},
        {"opt_scr_full=1\nopt_scr_width=800\n", {1280, 720, kWindowFullScreen}},
        {"opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=600\nopt_withoutborder=0\n",
         {800, 600, kWindowBorder}},
        {"opt_scr_full=0\nopt_scr_width=640\nopt_scr_height=360\n", {640, 360, kWindowNoBorder}},
        {"opt_scr_full=2\nopt_scr_width=640\nopt_scr_height=360\nopt_withoutborder=0\n",
         {640, 360, kWindowNoBorder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Main);
        TEngineRig rig;
        // What a host places before it opens the show (the player does) is the request.
        TRef<TIniFile> doc = test::ShowDoc(EngineShowText(c.Main));
        const TShowWindowRequest early = rig.Engine->WindowRequestOf(doc.Get());
        EXPECT_EQ((std::vector<int32_t>{early.Width, early.Height, early.Mode}), c.Want);
        rig.Open(EngineShowText(c.Main));
        // Asserted before the loop, which would otherwise pass without checking anything if no
        // window event had come.
        ASSERT_EQ(rig.CountEvents(kEngineWindow), 1);
        for (const auto& e : rig.Events) {
            if (e.first == kEngineWindow) {
                EXPECT_EQ(e.second, c.Want);
            }
        }
    }
}

TEST(Engine, ShowTimeRunsOnUnbrokenAcrossPauseAndResume)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"));
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    rig.Play(600);
    rig.Engine->SetPauseEvent(true);
    // One step lets the pause take effect before the held time is read.
    rig.Frame(10);
    EXPECT_FALSE(rig.Engine->Active);
    const double held = rig.Engine->LoaderTime();
    rig.Play(1000);  // the clock runs on while paused
    EXPECT_DOUBLE_EQ(rig.Engine->LoaderTime(), held);
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    double last = rig.Engine->LoaderTime();
    // While the player starts on its own thread the smoother runs on at the old pace; how long
    // that takes is the machine's (a loaded one takes longer), so only a bound is asked here.
    EXPECT_GE(last, held);
    EXPECT_LE(last - held, 100);
    // The 400 ms below are measured from here, not from the held time, because the start may
    // already have moved the show on a little.
    const double resumed = last;
    for (int i = 0; i < 40; ++i) {
        rig.Frame(10);
        const double t = rig.Engine->LoaderTime();
        EXPECT_GE(t, last) << "no step back at frame " << i;
        // A frame is worth 10 ms; 25 leaves the smoothing room to correct itself but would catch
        // the paused second arriving in one or two frames.
        EXPECT_LE(t - last, 25) << "no jump at frame " << i;
        last = t;
    }
    EXPECT_NEAR(last, resumed + 400, 40) << "not the 1000 ms of the pause";
}

TEST(Engine, KioskPastTwoToThe31MsKeepsThrottledSaturatedPositions)
{
    TEngineRig rig;
    rig.Open(EngineShowText("opt_repeat=repeat\n"));
    // Starts 150 ms below the int32_t limit, so playing 400 ms ends about 250 ms beyond it.
    rig.Engine->SetPosition(std::numeric_limits<int32_t>::max() - 150);
    rig.Engine->SetPauseEvent(false);
    ASSERT_TRUE(rig.Run());
    rig.Positions.clear();
    rig.Play(400);
    EXPECT_GT(rig.Engine->LoaderTime(), 2147483647.0) << "the show time itself goes on";
    ASSERT_FALSE(rig.Positions.empty());
    // Past the limit successive positions carry the same value, so their gaps cannot be compared
    // as in the ten-second test. The count is bounded instead: 400 / 20 + 2 = 22, where a position
    // for each frame would give about 40.
    EXPECT_LE(rig.Positions.size(), 400u / 20 + 2) << "still one per 20 ms";
    for (const auto& p : rig.Positions)
        EXPECT_GT(p.Time, 2147483000);
    // The last position stays at the limit; a wrapped value would be negative and already fail the
    // loop above.
    EXPECT_EQ(rig.Positions.back().Time, std::numeric_limits<int32_t>::max());
}

TEST(Engine, HostileShowsNeitherSpinNorCrash)
{
    // In turn: no timing at all, a slide count of zero, two slides of no length whose loop and
    // pause fall on the same instant, and a slide end far beyond any integer range.
    const std::string shows[] = {
        "[Main]\n",
        "[Main]\nopt_pausewheninactive=0\n[Times]\nopt_slidescount=0\n",
        "[Main]\nopt_pausewheninactive=0\n[Times]\nopt_slidescount=2\nopt_synchpos1=0\n"
        "opt_synchpos2=0\n[Slide1]\nPers_EndAction=loop\n[Slide2]\nPers_EndAction=pause\n",
        "[Main]\nopt_pausewheninactive=0\nopt_repeat=stop\n[Times]\nopt_slidescount=1\n"
        "opt_synchpos1=1e308\n[Slide1]\nPers_RunApp=1\nRunAppFN=x\n",
    };
    for (const std::string& text : shows) {
        SCOPED_TRACE(text);
        TEngineRig rig;
        // Actions are on, so the end actions and the run-program setting are really processed.
        rig.Open(text, 0, true);
        // Run is not called, because a show without slides may never start and Settle would then
        // wait through all its 5000 steps.
        rig.Engine->SetPauseEvent(false);
        for (int32_t ms : {0, 5, std::numeric_limits<int32_t>::max(), 1000}) {
            rig.Engine->SetPosition(ms);
            // Tiny and huge steps alternate: each seek is followed by ten frames of 1 ms and ten
            // of 1000000 ms, about 2.8 hours of clock time. There is no expectation here; getting
            // through the loops is the result.
            for (int i = 0; i < 20; ++i)
                rig.Frame(i % 2 ? 1000000 : 1);
        }
        TEngineMouseState mouse;
        mouse.Kind = 1;
        // A position left of the window, given to the engine in whatever state the last seek left
        // it.
        mouse.X = -5;
        rig.Engine->ProcessMouseState(mouse);
        rig.Engine->SetPauseEvent(true);
        rig.Frame(10);
    }
}

}  // namespace
}  // namespace kov
