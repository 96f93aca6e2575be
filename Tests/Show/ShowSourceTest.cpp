// The show source: options, slide times across repetitions, the slide search, end actions.
#include "ShowTestSupport.h"
#include "KovShowDocument.h"
#include "qxKovEffectData.h"
#include "qyTypes.h"
#include <cmath>
#include <random>
#include <thread>

namespace kov {
namespace {

using qxKovSource2::TSlideTimes;
using test::ShowDoc;
using test::ShowText;
using test::SourceOver;

// Opens a TKovSource over small show documents and checks its answers: the times of a slide index,
// the index at a time, end actions, programs to run, slide ids and options. An index counts on
// through the repetitions of a show, so index 3 of a three-slide show is its first slide again,
// and -1 is the time before the show. Timing and search must agree on the same windows, which one
// test proves against a plain walk. The last test has several threads read one source at once.
const std::string kDissolve = "  object dissolve:dissolve\n    stdidx=2\n  end\n";

// Three slides ending at 3000, 5000 and 9000 ms with transitions of 500, 4000 (longer than
// its slide) and 1000 ms.
std::string ThreeSlides(const std::string& repeat)
{
    return ShowText("opt_repeat=" + repeat + "\n", kDissolve,
                    {{3000, "dissolve", 500}, {5000, "dissolve", 4000}, {9000, "dissolve", 1000}});
}

TEST(ShowSource, TimingsAcrossRepetitions)
{
    struct Case {
        int32_t Index;
        double Start, End, In, Out;
        int32_t Repetition;
        const char* Why;
    };
    // The slide is Index % 3 and the repetition Index / 3, each repetition adding 9000 ms: index 7
    // is slide 1 of repetition 2, from 3000 + 18000 = 21000 to 23000. Indexes below -1 share one
    // window, which ends where that of -1 begins. Only the in-transition is clipped: the 4000 ms
    // between slides 0 and 1 read as 4000 going out of slide 0 but as 2000 coming into slide 1.
    const Case cases[] = {
        {-5, -2147483647.0, -1073741823.0, 0, 0, -1, "far before the show"},
        {-2, -2147483647.0, -1073741823.0, 0, 0, -1, "far before the show"},
        {-1, -1073741823.0, 0, 0, 500, -1, "before the show fades into the first slide"},
        {0, 0, 3000, 500, 4000, 0, "first slide; the out-transition is not clipped"},
        {1, 3000, 5000, 2000, 1000, 0, "in-transition clipped to the slide's length"},
        {2, 5000, 9000, 1000, 500, 0, "last slide leads into the first of the next run"},
        {3, 9000, 12000, 500, 4000, 1, "second repetition"},
        {7, 21000, 23000, 2000, 1000, 2, "third repetition"},
    };
    TRef<TIniFile> doc = ShowDoc(ThreeSlides("Repeat"));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    ASSERT_EQ(src->SlideCount, 3);
    EXPECT_EQ(src->ShowLength, 9000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TSlideTiming t;
        // The return value is the repetition, with -1 for indexes before the show.
        EXPECT_EQ(src->GetTiming(c.Index, t), c.Repetition);
        EXPECT_EQ(t.SlideStart, c.Start);
        EXPECT_EQ(t.OutStart, c.End);
        EXPECT_EQ(t.InDuration, c.In);
        EXPECT_EQ(t.OutDuration, c.Out);
    }
    // The loop is what the in-transition leaves of a slide: 2000 - 2000 = 0 here and 4000 - 1000 =
    // 3000 for slide 2. The out-transition takes nothing off, as it starts at the slide's end.
    // Index 5 is slide 2 once more.
    EXPECT_EQ(src->GetLoopLength(1), 0);  // all of it is transition
    EXPECT_EQ(src->GetLoopLength(2), 3000);
    EXPECT_EQ(src->GetLoopLength(5), 3000);
}

TEST(ShowSource, NoTransitionAfterTheLastSlideUnlessTheShowRepeats)
{
    for (const char* repeat : {"Close", "stop", "Repeat"}) {
        SCOPED_TRACE(repeat);
        TRef<TIniFile> doc = ShowDoc(ThreeSlides(repeat));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        const bool repeats = std::string(repeat) == "Repeat";
        // The out-transition of the last slide is the in-transition of the first, 500 ms, and
        // exists only if the first slide comes round again.
        EXPECT_EQ(src->Timings[2].TransitionOut, repeats ? 500 : 0);
        // Index 3 is the first slide of the second run, which a show that ends does not reach.
        EXPECT_EQ(src->GetSlideEffectTime(3), repeats ? 500 : 0);
        EXPECT_EQ(src->GetSlideEffectTime(2), 1000);
    }
}

TEST(ShowSource, FindSlideAtGivesBoundariesToTheEarlierSlide)
{
    struct Case {
        double Time;
        int32_t Index;
    };
    // A time on a boundary belongs to the slide that ends there: 3000 is still index 0, and 0
    // still lies before the show. In later runs, 12000 = 9000 + 3000 ends index 3 and 18000 ends
    // index 5. NaN is treated like a time before the show.
    const Case cases[] = {
        {-1e12, -1}, {-5, -1},   {0, -1},     {1, 0},       {2999.5, 0},  {3000, 0},
        {3000.5, 1}, {5000, 1},  {9000, 2},   {9001, 3},    {12000, 3},   {18000, 5},
        {18001, 6},  {NAN, -1},  {-INFINITY, -1},
    };
    TRef<TIniFile> doc = ShowDoc(ThreeSlides("Repeat"));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Time);
        EXPECT_EQ(src->FindSlideAt(c.Time), c.Index);
    }
    EXPECT_EQ(src->FindSlideAt(src->ShowLength), src->SlideCount - 1);
    EXPECT_EQ(src->FindSlideAt(src->ShowLength + 1), src->SlideCount);
    // Times past every index there is stay on the last index; infinity does not hang.
    EXPECT_EQ(src->FindSlideAt(INFINITY), INT32_MAX - INT32_MAX % 3 - 1);
    // INT32_MAX % 3 is 1, so the result is 2147483645: the third slide of the last whole
    // repetition that int32_t indexes can hold.
    EXPECT_EQ(src->FindSlideAt(1e300), INT32_MAX - INT32_MAX % 3 - 1);
}

// The index a walk from -1 upwards finds: the first whose window holds the time.
int32_t WalkToSlide(qxKovSource2::TKovSource* src, double time, int32_t limit)
{
    for (int32_t i = -1; i < limit; ++i) {
        TSlideTimes t;
        src->GetTimes(i, t);
        // Both ends count as inside, so neighbouring windows share their boundary; walking upwards
        // gives it to the earlier one and passes over zero-length slides.
        if (t.Start <= time && time <= t.End)
            return i;
    }
    // Lower than the -1 where the walk starts, so a miss cannot pass for a slide.
    return INT32_MIN;
}

TEST(ShowSource, FindSlideAtEqualsAWalkOverTheIndexes)
{
    // The fixed seed gives the same random sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int show = 0; show < 20; ++show) {
        // Ends with repeats (zero-length slides) and a first slide that may end at 0.
        std::vector<test::TSlideSpec> slides;
        int32_t end = 0;
        const int32_t count = 1 + int32_t(rng() % 40);
        for (int32_t i = 0; i < count; ++i) {
            // About one slide in three repeats the end before it; for the first slide that means
            // an end at 0.
            end += rng() % 3 == 0 ? 0 : int32_t(rng() % 5000);
            slides.push_back({end});
        }
        // Happens when each end came out as 0, for instance with a count of 1. Without a length
        // the repetitions would not shift in time, a case that has its own test below.
        if (end == 0)
            slides.back().End = end = 1000;
        TRef<TIniFile> doc = ShowDoc(ShowText("opt_repeat=repeat\n", kDissolve, slides));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        // The sampled times reach at most through the tenth run of the show, so twelve runs leave
        // the walk room to find them.
        const int32_t limit = count * 12;
        for (int k = 0; k < 2000; ++k) {
            double t;
            // Half of the samples are exact window ends, which random fractions would hardly ever
            // hit and where search and walk could most easily differ.
            if (k % 2) {
                // Exactly on a window's end, in some repetition.
                TSlideTimes w;
                src->GetTimes(int32_t(rng() % uint32_t(count * 10)), w);
                t = w.End;
            } else {
                t = std::uniform_real_distribution<double>(-100.0, 10.0 * end)(rng);
            }
            SCOPED_TRACE(testing::Message() << "show " << show << " time " << t);
            ASSERT_EQ(src->FindSlideAt(t), WalkToSlide(src.Get(), t, limit));
        }
    }
}

TEST(ShowSource, ShowOfZeroLengthKeepsLaterTimesOnTheLastSlide)
{
    TRef<TIniFile> doc = ShowDoc(ShowText("", kDissolve, {{0}, {0}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    EXPECT_EQ(src->ShowLength, 0);
    EXPECT_EQ(src->FindSlideAt(0), -1);
    // Time 5 lies past both windows; it stays on index 1 and does not count on into later
    // repetitions.
    EXPECT_EQ(src->FindSlideAt(5), 1);
    TSlideTiming t;
    // The repetition still follows from the index alone, 4 / 2 = 2, while the start stays at 0 + 2
    // * 0.
    EXPECT_EQ(src->GetTiming(4, t), 2);
    EXPECT_EQ(t.SlideStart, 0);  // no shift without a length
}

TEST(ShowSource, RepeatModeFromTheOption)
{
    struct Case {
        const char* Line;
        int32_t Mode;
    };
    // Names count in capitals too, a digit is taken as the mode itself, and an empty or absent
    // option gives 0, as loop does.
    const Case cases[] = {{"opt_repeat=Close\n", 1}, {"opt_repeat=loop\n", 0},
                          {"opt_repeat=\n", 0},      {"opt_repeat=2\n", 2},
                          {"opt_repeat=STOP\n", 2},  {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TRef<TIniFile> doc = ShowDoc(ShowText(c.Line, kDissolve, {{1000}}));
        EXPECT_EQ(SourceOver(doc.Get())->RepeatMode, c.Mode);
    }
}

TEST(ShowSource, DecreasingEndTimesAreALoadErrorNamingTheSlide)
{
    // The third end, 4000, lies before the second, 5000, which would give the slide a negative
    // length.
    TRef<TIniFile> doc = ShowDoc(ShowText("", kDissolve, {{3000}, {5000}, {4000}}));
    try {
        // The error must come while the source is being made, not at the first question about a
        // slide.
        SourceOver(doc.Get());
        FAIL() << "no error";
    } catch (const EKovSourceError& e) {
        // The message counts slides from 1, so index 2 is named slide 3.
        EXPECT_NE(std::string(e.what()).find("slide 3"), std::string::npos) << e.what();
    }
}

TEST(ShowSource, HostileCountsAndTimesGiveDefaults)
{
    struct Case {
        const char* Times;
        int32_t Count;
        const char* Why;
    };
    // A count that is not a whole number of at least 0 gives no slides, and one that is too large
    // is capped. Ends that cannot be read, or are negative, become 0, so the show has length 0 in
    // each row.
    const Case cases[] = {
        {"opt_slidescount=-5\n", 0, "negative count"},
        {"opt_slidescount=abc\n", 0, "not a number"},
        {"opt_slidescount=2147483647\n", kMaxShowSlides, "far above the sections: capped"},
        {"opt_slidescount=2\nopt_synchpos1=x\nopt_synchpos2=1e999\n", 2, "unreadable ends are 0"},
        {"opt_slidescount=nan\nopt_synchpos1=nan\n", 0, "NaN count"},
        {"opt_slidescount=1.9\nopt_synchpos1=nan\n", 0, "a fraction is no count"},
        {"opt_slidescount=1\nopt_synchpos1=-7\n", 1, "a negative end reads as the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The text is put together by hand so that the count and the ends can be malformed; the
        // counted slides have no sections of their own.
        TRef<TIniFile> doc = ShowDoc(std::string("[Main]\n[Times]\n") + c.Times);
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        EXPECT_EQ(src->SlideCount, c.Count);
        EXPECT_EQ(src->ShowLength, 0);
        // The video export's length and every other reader's count come from the same table.
        EXPECT_EQ(ReadSlideCount(doc.Get()), c.Count);
        EXPECT_EQ(ReadShowLength(doc.Get()), 0);
        // With a length of 0 a later time stays on the last index, which without slides is 0 - 1 =
        // -1.
        EXPECT_EQ(src->FindSlideAt(100), c.Count - 1);
        double time, smooth, loop;
        // Index 0 is asked for even where the show has no slides: the answer must be false, not an
        // access outside the table.
        EXPECT_FALSE(src->CreateSlideEffect(0, time, smooth));
        EXPECT_FALSE(src->GetEndAction(0, loop));
        UnicodeString app;
        EXPECT_FALSE(src->GetRunApp(5, app));
        TSlideTiming t;
        src->GetTiming(-1, t);
        EXPECT_EQ(t.OutDuration, 0);
    }
}

TEST(ShowSource, NegativeTransitionTimesAreCuts)
{
    // The show repeats, so the -500 of the first slide would also be the out-transition of the
    // second; both must read as 0.
    TRef<TIniFile> doc = ShowDoc(ShowText("opt_repeat=repeat\n", kDissolve,
                                          {{3000, "dissolve", -500}, {5000, "dissolve", 200}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    EXPECT_EQ(src->Timings[0].TransitionIn, 0);
    EXPECT_EQ(src->Timings[1].TransitionOut, 0);
    double time, smooth;
    // A transition of 0 ms creates no effect, yet time is still written.
    EXPECT_FALSE(src->CreateSlideEffect(0, time, smooth));
    EXPECT_EQ(time, 0);
}

TEST(ShowSource, EndActionsWithAndWithoutManualShow)
{
    // The names are matched in any mix of capitals. The fourth slide has no action and the fifth
    // an unknown one; both take the fallback, which a manual show turns from continue into pause.
    const char* actions[] = {"Pers_EndAction=timer\n", "Pers_EndAction=PAUSE\n",
                             "Pers_EndAction=Loop\n", "", "Pers_EndAction=wait\n"};
    std::vector<test::TSlideSpec> slides;
    for (int i = 0; i < 5; ++i)
        slides.push_back({1000 * (i + 1), "dissolve", 200, actions[i]});
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual show" : "timed show");
        TRef<TIniFile> doc =
            ShowDoc(ShowText(manual ? "opt_manualshow=1\n" : "", kDissolve, slides));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        const int32_t fallback = manual ? qxKovSource2::kEndActionPause
                                        : qxKovSource2::kEndActionContinue;
        const int32_t expected[] = {qxKovSource2::kEndActionTimer, qxKovSource2::kEndActionPause,
                                    qxKovSource2::kEndActionLoop, fallback, fallback};
        for (int32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(src->ReadEndAction(i), expected[i]);
            // Five slides, so i + 5 is the same slide one run later.
            EXPECT_EQ(src->ReadEndAction(i + 5), expected[i]) << "a later repetition";
            // Starting from -1 shows that GetEndAction writes loop for each action, with 0 where
            // nothing loops.
            double loop = -1;
            const bool stops = src->GetEndAction(i, loop);
            // Only pause and loop hold the show at the slide's end; a timer does not count as a
            // stop here.
            EXPECT_EQ(stops, expected[i] == qxKovSource2::kEndActionPause ||
                                 expected[i] == qxKovSource2::kEndActionLoop);
            // Each slide lasts 1000 ms and its in-transition 200, which leaves 800 to loop over.
            EXPECT_EQ(loop, expected[i] == qxKovSource2::kEndActionLoop ? 800 : 0);
        }
    }
}

TEST(ShowSource, RunApplicationSlides)
{
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "", kDissolve,
        {{1000, "dissolve", 0, "Pers_RunApp=1\nRunAppFN=/usr/bin/tool\n"},
         {2000, "dissolve", 0, "Pers_RunApp=1\n"},
         {3000, "dissolve", 0, "Pers_RunApp=0\nRunAppFN=/usr/bin/tool\n"},
         {4000}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    // A program needs both the flag set to 1 and a file name: the second slide lacks the name, the
    // third has the flag off and the last has neither.
    const bool expected[] = {true, false, false, false};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The preset text shows that app is left alone when there is nothing to run.
        UnicodeString app = u"unchanged";
        EXPECT_EQ(src->GetRunApp(i, app), expected[i]);
        EXPECT_EQ(app, expected[i] ? u"/usr/bin/tool" : u"unchanged");
    }
}

TEST(ShowSource, SlideIdsFromTheKeyThePictureOrTheMainPicture)
{
    std::string text = ShowText(
        "", kDissolve,
        {{1000, "dissolve", 0, "slideid=intro\nPicture=/p/ignored.jpg\n"},
         {2000, "dissolve", 0, "Picture=C:\\pics\\beach.day.jpg\n"},
         {3000, "dissolve", 0,
          "object a:Image\n  ImageIndex=5\n  ImageName=/p/five.png\nend\n"
          "object b:Frame\n  object c:Video\n    ImageIndex=3\n    FileName=/v/three.mp4\n"
          "  end\nend\n"
          "object d:Image\n  ImageName=/p/none.png\nend\n"},
         {4000}});
    text += "[Times]\nopt_slidescount=5\nopt_synchpos5=5000\n";  // the fifth has no section
    TRef<TIniFile> doc = ShowDoc(text);
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    ASSERT_EQ(src->SlideCount, 5);
    // A slideid wins over the Picture. A picture's name loses its folder, also one written with
    // backslashes, and just its last extension, so beach.day.jpg gives beach.day. In the third
    // slide the nested video with ImageIndex 3 wins over the image with 5 and the one without an
    // index. With none of these the id is empty.
    const char16_t* expected[] = {u"intro", u"beach.day", u"three", u"", u""};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(src->SlideId(i), expected[i]);
        EXPECT_EQ(src->SlideId(i + 5), expected[i]);  // the second repetition's
    }
}

// A long "Times" section is read in one walk: the ends are the ones each slide's lookup finds
// (the last of a name, any case of the prefix, exact digits, keys only), also when a name only
// folding could tell sends the source back to the lookups.
TEST(ShowSource, SlideEndsOfALongShowAreEachSlidesLookup)
{
    constexpr int32_t kSlides = 70;
    // The second round puts a name with a non-ASCII first letter ahead of the keys, to send the
    // source back to the lookups.
    for (const char* odd : {"", "\xC5\xBFlide1=9\n"}) {
        SCOPED_TRACE(odd[0] ? "an ambiguous name" : "plain names");
        // Decoys that would give an end of 1 if taken by mistake: an earlier duplicate of key 5, a
        // 07 that is not 7, and an object, not a key, named like slide 9's.
        std::string times = std::string("[Times]\n") + odd + "opt_slidescount=70\n"
                            "opt_synchpos5=1\nopt_synchpos07=1\nobject opt_synchpos9:Odd\nend\n";
        // Slide 6 has its prefix in capitals and must still be found.
        for (int32_t i = 1; i <= kSlides; ++i)
            times += (i == 6 ? "OPT_SYNCHPOS" : "opt_synchpos") + std::to_string(i) + "=" +
                     std::to_string(i * 1000) + "\n";
        // Neither 71, one past the count, nor -3 belongs to a slide.
        times += "opt_synchpos71=1\nopt_synchpos-3=1\n";
        TRef<TIniFile> doc = ShowDoc(ShowText("", kDissolve, {}) + times);
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        ASSERT_EQ(src->SlideCount, kSlides);
        TIniSection* section = TIniFile::FindSection(doc.Get(), u"Times");
        for (int32_t i = 0; i < kSlides; ++i) {
            SCOPED_TRACE(i + 1);
            const TIniItem* key = section->FindKeyNumbered(u"opt_synchpos", i + 1);
            EXPECT_EQ(src->Timings[size_t(i)].End, TIniItem::GetInteger(key, 0));
            // Checked against the plain number as well, since the walk and the lookup could agree
            // on a wrong value.
            EXPECT_EQ(src->Timings[size_t(i)].End, (i + 1) * 1000);
        }
    }
}

TEST(ShowSource, AScreenSaverProgramPlaysByItsOwnOptionsAndLeavesTheShowAsItIs)
{
    for (const bool saver : {true, false}) {
        SCOPED_TRACE(saver ? "screen saver" : "player");
        // The name has to be in place before the source is made, because the source tells a screen
        // saver by the .SCR ending.
        test::TProgramName name(saver ? u"/opt/kov/Show.SCR" : u"/opt/kov/KovViewerX");
        TRef<TIniFile> doc = ShowDoc(ShowText("opt_repeat=Close\nopt_fcp=1\nopt_scr_full=0\n",
                                              kDissolve, {{1}}));
        auto textOf = [&] {
            TByteString bytes;
            doc->SaveToEscapedText(bytes);
            return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length()));
        };
        // Taken before the source exists, so that a change made while opening it would show too.
        const std::string before = textOf();
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        // The document asks for Close and opt_scr_full=0. A screen saver repeats and fills the
        // screen all the same, with the cursor hidden and no control panel; the player keeps to
        // the document.
        EXPECT_EQ(src->ScreenSaver, saver);
        EXPECT_EQ(src->Options.ScreenSaver, saver);
        EXPECT_EQ(src->Options.ControlPanel, !saver);
        EXPECT_EQ(src->Options.HideCursor, saver ? 1 : 0);
        EXPECT_EQ(src->Options.FullScreen, saver ? 1 : 0);
        EXPECT_EQ(src->RepeatMode, saver ? kRepeatModeRepeat : kRepeatModeClose);
        EXPECT_EQ(textOf(), before) << "nothing is written into the document";
    }
}

TEST(ShowSource, OptionsOfMain)
{
    // 1193046 is 0x123456, three different bytes, so a swapped colour order would be noticed.
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "opt_scr_hidercolor=1193046\nopt_scr_unsharpamount=0.5\nopt_pausewheninactive=0\n",
        kDissolve, {{1000}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    EXPECT_EQ(src->HiderColor[0], 0x56);  // 0x123456: red in the low byte
    EXPECT_EQ(src->HiderColor[1], 0x34);
    EXPECT_EQ(src->HiderColor[2], 0x12);
    EXPECT_FLOAT_EQ(src->UnsharpAmount, 0.5f);
    EXPECT_FALSE(src->PauseWhenInactive);
    TRef<TIniFile> plain = ShowDoc(ShowText("", kDissolve, {{1000}}));
    // Without the key the show does pause when inactive; only an explicit 0 turns that off.
    EXPECT_TRUE(SourceOver(plain.Get())->PauseWhenInactive);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The engine, the slide loader and the music player read one source at once.
TEST(ShowSourceThreads, SeveralThreadsReadOneSource)
{
    // Neighbouring slides alternate between two styles, and each has a transition and a loop
    // action, so that each call in the threads below has something to find.
    std::vector<test::TSlideSpec> slides;
    for (int i = 0; i < 40; ++i)
        slides.push_back({1000 * (i + 1), i % 2 ? "default" : "gates", 300, "Pers_EndAction=loop\n"});
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "opt_repeat=repeat\n",
        "  object gates:gates\n    stdidx=6\n    checked=1\n    direction=1111\n  end\n", slides));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    std::atomic<int> effects{0}, loops{0}, found{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the loader builds slides
        // 400 indexes over 40 slides make ten runs of the show, so slides of later repetitions are
        // read as well.
        for (int i = 0; i < 400; ++i) {
            double time, smooth;
            effects += src->CreateSlideEffect(i, time, smooth) ? 1 : 0;
            (void)src->GetSlideSection(i);
        }
    });
    threads.emplace_back([&] {  // the engine checks slide ends
        for (int i = 0; i < 400; ++i) {
            double loop;
            loops += src->GetEndAction(i, loop) ? 1 : 0;
            UnicodeString app;
            (void)src->GetRunApp(i, app);
        }
    });
    threads.emplace_back([&] {  // the music player follows the clock
        // Times go from 1 to 399901 ms in a show of 40000 ms; all lie after 0, so none may give
        // -1.
        for (int i = 0; i < 4000; ++i)
            found += src->FindSlideAt(i * 100.0 + 1) >= 0 ? 1 : 0;
    });
    src->Deterministic = true;  // set by whoever plays the show, on its own thread
    for (std::thread& t : threads)
        t.join();
    // Compared after the joins, when the counts are final. Each call has to succeed, so one wrong
    // answer under concurrent reading makes a total fall short.
    EXPECT_EQ(effects, 400);
    EXPECT_EQ(loops, 400);
    EXPECT_EQ(found, 4000);
}

}  // namespace
}  // namespace kov
