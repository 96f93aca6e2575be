// Timing edits: slides placed, moved, shifted and spaced by show time.
#include "ProjectTestSupport.h"
#include "qyTypes.h"
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Checks how a slide list keeps its show times when slides are placed, moved, shifted, equalized,
// inserted or shuffled. A start time follows from the durations before it, so results are compared
// as lists of durations or starts. The fixture's slides last 5000, 3000 and 4000, so they start at
// 0, 5000 and 8000 and the show ends at 12000; the table tests build a new project for each case.
// ShiftSelected is compared with ShiftStepByStep, a plain reference that takes the slides out and
// puts them back singly.
class TimingTest : public testing::Test {
protected:
    // Members are built in order of declaration and destroyed in reverse, so the environment
    // exists before the project and outlasts it.
    TProgramEnv Env;
    TRef<TKovProject> P = ProjectWithSlides({5000, 3000, 4000});
    // A plain pointer read out of P, so it has to stay declared after P and is usable only while P
    // holds the project.
    TSlides* S = P->Slides;

    // A duration of 0 has a meaning for InsertSlides: it is replaced by the default 5000 or, for a
    // keep-full-duration slide, by a time worked out from its full time.
    TSlide* NewSlide(int32_t duration)
    {
        TSlide* s = new TSlide(P.Get(), false);
        s->SetDuration(duration);
        return s;
    }
};

// The new slide takes the time from c.T to the next start. At 6000 it cuts slide 1 (5000 to 8000)
// into 1000 before and 2000 for itself, so its own 1000 is lost. Only past the last start does it
// keep its 1000: the last slide, from 8000, is stretched to 7000 to reach 15000.
TEST_F(TimingTest, SetPositionSplitsOrAppends)
{
    struct TCase {
        int32_t T;
        int32_t Index;
        std::vector<int32_t> Durations;
    };
    const TCase kCases[] = {
        {6000, 2, {5000, 1000, 2000, 4000}},   // ends where slide 2 started
        {15000, 3, {5000, 3000, 7000, 1000}},  // appended: the last slide grows
        {-50, 0, {0, 5000, 3000, 4000}},       // before everything: no time of its own
        {5000, 1, {5000, 0, 3000, 4000}},      // exactly at a start: duration 0
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.T);
        auto p = ProjectWithSlides({5000, 3000, 4000});
        TSlide* s = new TSlide(p.Get(), false);
        s->SetDuration(1000);
        EXPECT_EQ(p->Slides->SetPosition(c.T, s), c.Index);
        EXPECT_EQ(DurationsOf(p->Slides), c.Durations);
    }
}

TEST_F(TimingTest, FindFreeTimeNeverAnswersAStart)
{
    EXPECT_EQ(S->FindFreeTime(100), 100);
    // Repeated because one answer proves little if the choice varies from call to call. A taken
    // time must give way by at least 500 and must not land on another start, which a negative
    // IndexOfStartTime confirms.
    for (int i = 0; i < 50; ++i) {
        const int32_t t = S->FindFreeTime(5000);
        EXPECT_GE(t, 5500);
        EXPECT_LT(S->IndexOfStartTime(t), 0);
    }
}

TEST_F(TimingTest, MoveToTime)
{
    EXPECT_EQ(S->MoveIndexToTime(0, 2000), -1);  // inside the first slide's own time
    EXPECT_EQ(DurationsOf(S), (std::vector<int32_t>{5000, 3000, 4000}));
    EXPECT_EQ(S->MoveIndexToTime(1, 8000), -1);  // a slide starts there
    EXPECT_EQ(S->MoveIndexToTime(1, 5000), -1);  // where it is
    // Slide 1 to 10000: slide 0 absorbs its time, slide 2 ends where it starts.
    const int32_t index = S->MoveIndexToTime(1, 10000);
    // The moved slide is now last and lasts 4000, the time the former last slide had, not its own
    // 3000. The former last slide runs from 8000 to 10000.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(StartsOf(S), (std::vector<int32_t>{0, 8000, 10000}));
    EXPECT_EQ(S->GetItem(2)->GetDuration(), 4000);  // the last slide keeps its duration
    // With a single slide there is no neighbour to absorb or give up time, so the move is refused.
    auto single = ProjectWithSlides({1000});
    EXPECT_EQ(single->Slides->MoveIndexToTime(0, 5000), -1);
}

TEST_F(TimingTest, MoveSelectedKeepsTimesWhenAsked)
{
    S->GetItem(2)->SetSelected(true);
    int32_t target = 0;
    int32_t moved = -1;
    S->OnMove = [&](TSlides*, int32_t, int32_t count) { moved = count; };
    // The target goes in as an insertion position and comes back as the index where the moved
    // slides begin. Without a handler for OnQueryKeepTimes the durations travel with the slides,
    // so the 4000 comes to the front.
    S->MoveSelected(target);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(DurationsOf(S), (std::vector<int32_t>{4000, 5000, 3000}));
    // With the time grid kept, the moved slides fill the old boundaries.
    S->OnQueryKeepTimes = [](TSlides*) { return true; };
    // Position 3 is the end of the list. The selected slide leaves index 0, which pulls the end
    // down by one, hence the answer 2. The durations stay as they were because the slides change
    // places under fixed boundaries.
    target = 3;
    S->MoveSelected(target);
    EXPECT_EQ(target, 2);
    EXPECT_EQ(DurationsOf(S), (std::vector<int32_t>{4000, 5000, 3000}));
    EXPECT_EQ(S->GetItem(2)->IsSelected(), true);
}

TEST_F(TimingTest, ApplyTimesOnlyWhenKeptOrForced)
{
    S->BuildTimes();
    // Boundaries, not durations: three slides need four entries, the last being the end of the
    // show. The differences 1000, 1000 and 7000 become the durations once applied.
    S->Times = {0, 1000, 2000, 9000};
    S->ApplyTimes(false);
    EXPECT_EQ(DurationsOf(S), (std::vector<int32_t>{5000, 3000, 4000}));
    S->ApplyTimes(true);
    EXPECT_EQ(DurationsOf(S), (std::vector<int32_t>{1000, 1000, 7000}));
}

TEST_F(TimingTest, ShiftSelectedNeverMovesTheFirstSlide)
{
    S->GetItem(0)->SetSelected(true);
    S->GetItem(1)->SetSelected(true);
    // Slide 1 goes from 5000 to 6000 while slide 2 stays at 8000. Slide 0 has to start at 0, so it
    // is left out of the shift and also loses its selection; a shift of 0 reports that nothing was
    // done.
    EXPECT_TRUE(S->ShiftSelected(1000));
    EXPECT_EQ(StartsOf(S), (std::vector<int32_t>{0, 6000, 8000}));
    EXPECT_FALSE(S->GetItem(0)->IsSelected());
    EXPECT_TRUE(S->GetItem(1)->IsSelected());
    EXPECT_FALSE(S->GetItem(2)->IsSelected());
    EXPECT_FALSE(S->ShiftSelected(0));
}

// The shift as the user would make it: each moving slide taken out from the back, then put
// back at a free time one at a time. What the one-pass shift has to match.
void ShiftStepByStep(TSlides* s, int32_t delta)
{
    // The start times are recorded before any slide is taken out, as each removal changes the
    // starts of what remains.
    s->BuildTimes();
    const bool anySelected = s->GetSelectedCount() > 0;
    std::vector<TSlide*> moved;
    // Going from the back leaves the indexes still to be visited unchanged. The loop ends at 1, so
    // slide 0 stays and the list is never empty.
    for (int32_t i = s->GetCount() - 1; i >= 1; --i) {
        TSlide* slide = s->GetItem(i);
        if (!anySelected || slide->IsSelected()) {
            // The sum is made in 64 bits because a start plus a delta of 2147483647 would overflow
            // 32 bits; it is then limited to 0 through INT32_MAX. A real time is thus never
            // negative, which leaves -1 free to mark a slide that stays.
            slide->NewStartTime = int32_t(std::clamp<int64_t>(
                std::max<int64_t>(0, int64_t(s->Times[size_t(i)]) + delta), 0, INT32_MAX));
            moved.push_back(s->DeleteAt(i));
        } else {
            slide->NewStartTime = -1;
        }
    }
    s->GetItem(0)->NewStartTime = -1;
    // Slides go back in the order they were taken, the last one first. Each free time is looked up
    // just before its slide is placed, since the slides already put back occupy starts too.
    for (TSlide* slide : moved)
        s->SetPosition(s->FindFreeTime(slide->NewStartTime), slide);
    // The slides that moved end up selected, even if nothing was selected at the beginning and all
    // but the first were moved.
    for (int32_t i = 0; i < s->GetCount(); ++i)
        s->GetItem(i)->SetSelected(s->GetItem(i)->NewStartTime != -1);
}

// Slides, durations and selection of a show as text: "slide:duration*" (selected) per slide.
std::string ShowText(TSlides* s, const std::map<const TSlide*, int32_t>& ids)
{
    // Slides are named by their number in ids because the two runs have different objects, whose
    // pointers can't be compared. A slide not in the map makes at() throw.
    std::string text;
    for (int32_t i = 0; i < s->GetCount(); ++i) {
        const TSlide* slide = s->GetItem(i);
        text += std::to_string(ids.at(slide)) + ":" + std::to_string(slide->GetDuration()) +
                (slide->IsSelected() ? "* " : " ");
        EXPECT_EQ(slide->GetIndex(), i);
    }
    return text + "| " + std::to_string(s->GetShowLength());
}

TEST(ShiftSelected, MatchesMovingTheSlidesOneByOne)
{
    TProgramEnv env;
    struct TCase {
        int32_t Count;
        int32_t Delta;
        int32_t SelectEvery;  // 0: none selected (all move); k: every k-th slide
        bool ZeroDurations;   // some slides of no time (several slides starting together)
        const char* Why;
    };
    const TCase cases[] = {
        {2, 1000, 0, false, "the smallest show"},
        {40, 700, 0, false, "all of them later"},
        {40, -2500, 0, false, "all of them earlier"},
        {40, 1500, 3, false, "every third"},
        {40, -100000, 2, false, "every other, all the way to the start"},
        {40, 4000, 1, true, "all selected, slides of no time among them"},
        {40, 2000, 7, true, "every seventh, slides of no time among them"},
        {40, 2147483647, 5, false, "past the largest time"},
        {300, 3000, 4, false, "onto the starts of other slides"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The seed depends only on the case, for example 40 * 7 + 3 = 283, so a failure can be
        // repeated with the same durations.
        std::mt19937 random(uint32_t(c.Count * 7 + c.SelectEvery));
        std::vector<int32_t> durations;
        // Durations are whole thousands from 1000 to 5000, so starts lie on a common grid and a
        // delta such as 3000 can hit a start that is already taken. With ZeroDurations about one
        // slide in four gets 0.
        for (int32_t i = 0; i < c.Count; ++i)
            durations.push_back(c.ZeroDurations && random() % 4 == 0
                                    ? 0
                                    : 1000 * int32_t(1 + random() % 5));
        std::string texts[2];
        for (int32_t run = 0; run < 2; ++run) {
            auto p = New<TKovProject>();
            std::map<const TSlide*, int32_t> ids;
            for (int32_t i = 0; i < c.Count; ++i) {
                TSlide* slide = p->Slides->AddNew(false);
                slide->SetDuration(durations[size_t(i)]);
                ids[slide] = i;
                // For k = 3 this selects indexes 2, 5, 8 and so on; slide 0 is selected only when
                // k is 1.
                if (c.SelectEvery > 0 && i % c.SelectEvery == c.SelectEvery - 1)
                    slide->SetSelected(true);
            }
            // Both runs begin from the same random state, set after the show is built. Otherwise
            // their random choices could differ and the texts with them. The one-pass shift
            // therefore also has to draw its numbers in the same order as the reference.
            SetRandSeed(5);
            if (run == 0) {
                EXPECT_TRUE(p->Slides->ShiftSelected(c.Delta));
            } else {
                ShiftStepByStep(p->Slides, c.Delta);
            }
            texts[run] = ShowText(p->Slides, ids);
        }
        EXPECT_EQ(texts[0], texts[1]);
    }
}

// With All set, each slide gets the rounded quotient and no remainder is handed out: 10000 over 3
// slides gives 3333 each, 9999 in sum. With a selection, the span runs from the first selected
// slide up to the start of the last one, which itself is unchanged: 1000 + 1000 + 1001 = 3001
// gives 1000, 1000 and 1001. Selecting 0 and 1 leaves only slide 0 in the span, too few to
// equalize.
TEST_F(TimingTest, EqualizeDurations)
{
    struct TCase {
        std::vector<int32_t> Slides;
        bool All;
        int32_t Total;
        std::vector<int32_t> Selected;
        bool Result;
        std::vector<int32_t> Durations;
        const char* Why;
    };
    const TCase kCases[] = {
        {{1, 1, 1}, true, 10000, {}, true, {3333, 3333, 3333}, "rounded quotient"},
        {{1, 1, 1, 1}, true, 10, {}, true, {2, 2, 2, 2}, "2.5 rounds to even"},
        {{1, 1, 1, 1, 1, 1}, true, 21, {}, true, {4, 4, 4, 4, 4, 4}, "3.5 rounds to even"},
        {{4000, 2000}, true, 0, {}, true, {3000, 3000}, "0 takes the show length"},
        {{7}, false, 500, {}, true, {500}, "one slide takes the total"},
        {{1000, 1000, 1001, 5}, false, 0, {0, 3}, true, {1000, 1000, 1001, 5},
         "the span's last slide takes the remainder: 1000, 1000, 1001"},
        {{1000, 2000, 3000, 5}, false, 0, {0, 3}, true, {2000, 2000, 2000, 5},
         "slide l keeps its start"},
        {{100, 200, 400}, false, 0, {0, 1}, false, {100, 200, 400}, "fewer than two to change"},
        {{100, 200}, false, 0, {}, false, {100, 200}, "no selection"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto p = New<TKovProject>();
        for (int32_t d : c.Slides)
            p->Slides->AddNew(false)->SetDuration(d);
        for (int32_t i : c.Selected)
            p->Slides->GetItem(i)->SetSelected(true);
        // Taken before the change to show that the last selected slide does not move. This needs
        // c.Selected in ascending order; without a selection the value isn't used.
        const int32_t lastStart = p->Slides->GetStartOrEnd(c.Selected.empty() ? 0 : c.Selected.back());
        EXPECT_EQ(p->Slides->EqualizeDurations(c.All, c.Total), c.Result);
        EXPECT_EQ(DurationsOf(p->Slides), c.Durations);
        if (!c.Selected.empty()) {
            EXPECT_EQ(p->Slides->GetStartOrEnd(c.Selected.back()), lastStart);
        }
    }
}

TEST_F(TimingTest, InsertTimeMarkAndRemoveSelectedTimes)
{
    EXPECT_EQ(S->InsertTimeMark(5000), -1);   // a slide starts there
    EXPECT_EQ(S->InsertTimeMark(9000), -1);   // after the last start
    // No slide is added. The new boundary pushes slides 1 and 2 to the starts 2000 and 5000, and
    // 8000 is no longer a start. Removing the time of slide 1 below brings it back.
    EXPECT_EQ(S->InsertTimeMark(2000), 1);
    EXPECT_EQ(StartsOf(S), (std::vector<int32_t>{0, 2000, 5000}));
    S->OnQueryKeepTimes = [](TSlides*) { return true; };
    S->GetItem(1)->SetSelected(true);
    EXPECT_TRUE(S->RemoveSelectedTimes());
    EXPECT_EQ(StartsOf(S), (std::vector<int32_t>{0, 5000, 8000}));
    auto empty = New<TKovProject>();
    EXPECT_FALSE(empty->Slides->RemoveSelectedTimes());
    EXPECT_EQ(empty->Slides->InsertTimeMark(0), -1);
}

TEST_F(TimingTest, InsertSlidesSetsDurationsAndStripsTransientKeys)
{
    TSlide* a = NewSlide(0);
    TSlide* b = NewSlide(700);
    TIniList::WriteString(a->GetSection(), u"undoid", u"x");
    TIniList::WriteString(a->GetSection(), u"$temp", u"1");
    int32_t inserted = -1;
    S->OnInsert = [&](TSlides*, int32_t index, bool) { inserted = index; };
    S->InsertSlides({a, b}, 1, false, false);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(S->GetCount(), 5);
    EXPECT_EQ(S->GetItem(1), a);
    EXPECT_EQ(S->GetItem(2), b);
    EXPECT_EQ(a->GetDuration(), 5000);  // the default duration
    EXPECT_EQ(b->GetDuration(), 700);
    EXPECT_EQ(TIniList::FindKey(a->GetSection(), u"undoid"), nullptr);
    EXPECT_EQ(TIniList::FindKey(a->GetSection(), u"$temp"), nullptr);
    EXPECT_EQ(S->GetSelectedCount(), 2);
    // A keep-full-duration slide takes its full time minus the transition where it lands.
    TSlide* k = NewSlide(0);
    k->SetKeepFullDuration(true);
    k->SetFullTimeMeta(3000);
    S->GetItem(0)->SetEffectTime(400, false);
    // The slide lands in front of the old slide 0, whose transition of 400 now follows it, so 3000
    // - 400 = 2600. The stored full time is used up by this and reset to 0.
    S->InsertSlides({k}, 0, false, false);
    EXPECT_EQ(k->GetDuration(), 2600);
    EXPECT_EQ(k->GetFullTimeMeta(), 0);
}

TEST_F(TimingTest, InsertSlidesAtTime)
{
    TSlide* a = NewSlide(1000);
    TSlide* b = NewSlide(0);
    S->InsertSlidesAtTime({a, b}, 5000);  // 5000 is taken: placed a little later
    EXPECT_EQ(S->GetCount(), 5);
    EXPECT_GT(a->GetStartTime(), 5000);
    // The second slide follows no sooner than the first one's 1000 allows, measured from where the
    // first really landed rather than from the requested 5000.
    EXPECT_GE(b->GetStartTime(), a->GetStartTime() + 1000);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(S->GetItem(0)->IsSelected());
    auto none = New<TKovProject>();
    TSlide* c = new TSlide(none.Get(), false);
    none->Slides->InsertSlidesAtTime({c}, 800);  // an empty show starts at 0
    EXPECT_EQ(c->GetStartTime(), 0);
    EXPECT_EQ(c->GetDuration(), 5000);
}

TEST_F(TimingTest, ShuffleKeepsTheSlidesAndTheirCount)
{
    std::vector<TSlide*> before;
    for (int32_t i = 0; i < S->GetCount(); ++i)
        before.push_back(S->GetItem(i));
    S->ShuffleSelected();
    std::vector<TSlide*> after;
    for (int32_t i = 0; i < S->GetCount(); ++i) {
        after.push_back(S->GetItem(i));
        EXPECT_EQ(S->GetItem(i)->GetIndex(), i);
    }
    // The new order is left to chance, so only the set of slides is compared: sorting the pointers
    // removes the order from both lists.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    EXPECT_EQ(S->GetSelectedCount(), 3);
}

TEST_F(TimingTest, KeptFullDurationFollowsTheNextTransition)
{
    TSlide* s = S->GetItem(0);
    s->SetKeepFullDuration(true);
    // This call has to come before the transition is set. It fixes the full time at 5000, from
    // which the next call takes the transition: 5000 - 1000 = 4000.
    S->FitKeptDurations();  // records the memory: full 5000
    S->GetItem(1)->SetEffectTime(1000, false);
    S->FitKeptDurations();
    EXPECT_EQ(s->GetDuration(), 4000);
    EXPECT_TRUE(s->ChangedForUndo);
    // While fitting is suspended the transition of 2000 has no effect; otherwise the slide would
    // drop to 3000.
    Env.Program()->SuspendDurationFitting = true;
    S->GetItem(1)->SetEffectTime(2000, false);
    S->FitKeptDurations();
    EXPECT_EQ(s->GetDuration(), 4000);
}

}  // namespace
}  // namespace kov::test
