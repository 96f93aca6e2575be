// Animation at a time: group segments, interpolation, modifier slots, and no allocation.
#include "CountingNew.h"
#include "ObjectsTestSupport.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

using test::TSlideFixture;

// Groups is a set of bits, one per parameter group, so kOpacityG | kScaleG keys two groups with
// one keyframe. A parameter written in Keys takes part in the animation when the bit of its group
// is set; otherwise its value is passed over.
struct TKey {
    int32_t Time;
    int32_t Groups;
    std::string Keys;  // further lines, "\n"-separated
};

// An Image object P with the keyframes on a slide of the given duration (no transitions).
void LoadKeys(TSlideFixture& f, int32_t duration, const std::vector<TKey>& keys)
{
    f.Times = {duration, 0, 0};
    std::string text = "  object P:Image\n    GUID={P}\n";
    for (size_t i = 0; i < keys.size(); ++i) {
        text += "    object KeyPoint" + std::to_string(i + 1) + ":KeyPoint\n";
        text += "      Time=" + std::to_string(keys[i].Time) + "\n";
        text += "      grps=" + std::to_string(keys[i].Groups) + "\n";
        // Cuts Keys at the line breaks and indents the pieces into the KeyPoint block, so a zoom
        // and an offset become two lines. The last piece has no break after it: end falls back to
        // the text's size and start moves past it, which ends the loop. Empty Keys adds no line.
        size_t start = 0;
        while (start < keys[i].Keys.size()) {
            size_t end = keys[i].Keys.find('\n', start);
            if (end == std::string::npos)
                end = keys[i].Keys.size();
            text += "      " + keys[i].Keys.substr(start, end - start) + "\n";
            start = end + 1;
        }
        text += "    end\n";
    }
    f.Load(text + "  end\n");
}

constexpr int32_t kAll = 255;
using test::kFrameG;
using test::kOpacityG;
using test::kPosG;
using test::kScaleG;

struct CalcCase {
    const char* Why;
    int32_t Duration;
    std::vector<TKey> Keys;
    double Time;
    int32_t Param;
    float Value;
};

const std::vector<CalcCase>& CalcCases()
{
    // Frame.X is mixed after weighting with zoom / 100 - 1: zoom 200 weighs 1, 300 weighs 2 and
    // the halfway zoom 250 weighs 1.5, so the middle of 10 and 20 is (10 + 40) / 2 / 1.5 = 16.67
    // rather than 15. In the row of equal times the span around 1500 starts at the keyframe with
    // 60, not 40, and so gives 80. The value 999 sits in a keyframe that does not key Scale and
    // would show at once if the search stopped there.
    static const std::vector<CalcCase> cases = {
        {"no keyframe: Opacity default", 3000, {}, 500, kpOpacity, 100},
        {"no keyframe: Scale.Y default", 3000, {}, 500, kpScaleY, 100},
        {"no keyframe: Frame.S default", 3000, {}, 500, kpFrameS, 100},
        {"no keyframe: Angle default", 3000, {}, 500, kpAngle, 0},
        {"one keyframe holds before its time", 3000, {{2000, kOpacityG, "Opacity=50"}}, 0,
         kpOpacity, 50},
        {"one keyframe holds after its time", 3000, {{2000, kOpacityG, "Opacity=50"}}, 2900,
         kpOpacity, 50},
        {"one keyframe: unkeyed groups keep defaults", 3000, {{2000, kOpacityG, "ScaleX=5"}},
         100, kpScaleX, 100},
        {"halfway", 3000, {{0, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=100"}}, 500,
         kpOpacity, 50},
        {"before the first", 3000, {{0, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=100"}},
         -10, kpOpacity, 0},
        {"after the slide end", 3000,
         {{0, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=100"}}, 5000, kpOpacity, 100},
        {"an unkeyed middle keyframe is skipped", 3000,
         {{0, kScaleG, "ScaleX=0"}, {500, kOpacityG, "ScaleX=999"}, {1000, kScaleG, "ScaleX=100"}},
         750, kpScaleX, 75},
        {"at the unkeyed keyframe's own time", 3000,
         {{0, kScaleG, "ScaleX=0"}, {500, kOpacityG, "ScaleX=999"}, {1000, kScaleG, "ScaleX=100"}},
         500, kpScaleX, 50},
        {"a group keyed by no keyframe keeps its default", 3000,
         {{0, kOpacityG, "ZPos=7"}, {1000, kOpacityG, "ZPos=9"}}, 500, kpPosZ, 0},
        {"pairs interpolate per member", 3000,
         {{0, kPosG, "Position=0,10"}, {1000, kPosG, "Position=100,20"}}, 250, kpPosY, 12.5f},
        {"equal times: the last of them is Left", 3000,
         {{0, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=40"},
          {1000, kOpacityG, "Opacity=60"}, {2000, kOpacityG, "Opacity=100"}},
         1500, kpOpacity, 80},
        {"Frame.X in zoom space", 3000,
         {{0, kFrameG, "Zoom=200\nOffsX=10"}, {1000, kFrameG, "Zoom=300\nOffsX=20"}}, 500,
         kpFrameX, float(((1 * 10.0) + ((2 * 20.0) - (1 * 10.0)) * 0.5) / 1.5)},
        {"Frame.Y with equal zooms is linear", 3000,
         {{0, kFrameG, "Zoom=200\nOffsY=10"}, {1000, kFrameG, "Zoom=200\nOffsY=20"}}, 500,
         kpFrameY, 15},
        {"Frame.X with zoom at 100 or below is linear", 3000,
         {{0, kFrameG, "Zoom=50\nOffsX=10"}, {1000, kFrameG, "Zoom=100\nOffsX=20"}}, 500,
         kpFrameX, 15},
        {"Pos.X with Smooth 0 is linear", 3000,
         {{0, kPosG, "Position=0"}, {1000, kPosG, "Position=10"}, {2000, kPosG, "Position=20"},
          {3000, kPosG, "Position=60"}},
         1500, kpPosX, 15},
    };
    return cases;
}

TEST(CalcAtTime, MeetsTheCasesOfTheTable)
{
    for (const CalcCase& c : CalcCases()) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        LoadKeys(f, c.Duration, c.Keys);
        TKovObjectProps* p = f.Child(0);
        p->CalcAtTime(c.Time, false);
        EXPECT_NEAR(p->Values[c.Param], c.Value, 1e-4);
        // LastTime keeps the time as asked, also for -10 and 5000, although the calculation itself
        // is held between 0 and the duration.
        EXPECT_EQ(p->LastTime, c.Time);
    }
}

TEST(CalcAtTime, TailFractionRunsToTheSlideEnd)
{
    TSlideFixture f;
    LoadKeys(f, 3000, {{0, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=100"}});
    TKovObjectProps* p = f.Child(0);
    // 5000 lies past the slide's 3000 and is clamped first; unclamped, T would be (5000 - 1000) /
    // 2000 = 2. Left and Right are the same keyframe, so T moves no value here, yet it is still
    // kept up to date.
    p->CalcAtTime(5000, false);
    EXPECT_EQ(p->Segments[kgOpacity].Left, 1);
    EXPECT_EQ(p->Segments[kgOpacity].Right, 1);
    EXPECT_DOUBLE_EQ(p->Segments[kgOpacity].T, 1.0) << "(3000 - 1000) / (3000 - 1000)";
    p->CalcAtTime(2000, false);
    EXPECT_DOUBLE_EQ(p->Segments[kgOpacity].T, 0.5);
    EXPECT_EQ(p->Segments[kgScale].LastKeyed, -1);
    EXPECT_EQ(p->Segments[kgColor].LastKeyed, -1);
}

TEST(CalcAtTime, SpansUnder1e4AreNoSpan)
{
    TSlideFixture f;
    LoadKeys(f, 3000, {{1000, kOpacityG, "Opacity=0"}, {1000, kOpacityG, "Opacity=100"},
                       {2000, kOpacityG, "Opacity=100"}});
    TKovObjectProps* p = f.Child(0);
    // The loaded times are whole numbers, so the tiny span is made afterwards. Between 1000 and
    // 1000.00005 the time 1000.00002 would give T = 0.4 and an opacity of 40; a span below 1e-4
    // gets T = 0 instead of a huge inverse.
    p->KeyFrames.Get(1)->SetTime(1000.00005);
    p->CalcAtTime(1000.00002, false);
    EXPECT_EQ(p->Segments[kgOpacity].Left, 0);
    EXPECT_EQ(p->Segments[kgOpacity].Right, 1);
    EXPECT_EQ(p->Segments[kgOpacity].T, 0);
    EXPECT_EQ(p->Values[kpOpacity], 0) << "Left's value";
}

// The Catmull-Rom spline through p0..p3 between p1 and p2.
double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

TEST(CalcAtTime, SmoothOneFollowsCatmullRom)
{
    TSlideFixture f;
    LoadKeys(f, 4000, {{0, kPosG, "Position=0,0"}, {1000, kPosG, "Position=10,0"},
                       {2000, kPosG, "Position=20,0"}, {3000, kPosG, "Position=60,0"}});
    TKovObjectProps* p = f.Child(0);
    // Smooth is assigned directly, so the object is told through KeyFramesChanged, and the next
    // CalcAtTime rebuilds what it derived from the keyframes.
    for (int32_t j = 0; j < 4; ++j)
        p->KeyFrames.Get(j)->Smooth = 1;
    p->KeyFramesChanged(false);
    const double v[4] = {0, 10, 20, 60};
    for (int32_t ms = 0; ms <= 3000; ms += 125) {
        SCOPED_TRACE(ms);
        p->CalcAtTime(ms, false);
        // At 3000 the quotient is 3, past the last pair of keyframes; held at 2, the segment is
        // taken at t = 1, where the spline ends in 60.
        const int32_t seg = std::min(ms / 1000, 2);
        const double t = (ms - seg * 1000) / 1000.0;
        // Outside the list the neighbour is the end point itself.
        const double p0 = seg > 0 ? v[seg - 1] : v[seg];
        const double p3 = seg + 2 < 4 ? v[seg + 2] : v[seg + 1];
        EXPECT_NEAR(p->Values[kpPosX], CatmullRom(p0, v[seg], v[seg + 1], p3, t), 1e-4);
    }
    p->CalcAtTime(1000, false);
    EXPECT_FLOAT_EQ(p->Values[kpPosX], 10);
    p->CalcAtTime(2000, false);
    EXPECT_FLOAT_EQ(p->Values[kpPosX], 20);
    // By the formula with 0, 10, 20, 60 and t = 0.5: 0.5 * (20 + 10 - 7.5 + 3.75) = 13.125.
    p->CalcAtTime(1500, false);
    EXPECT_FLOAT_EQ(p->Values[kpPosX], 13.125f) << "not the linear 15";
}

TEST(CalcAtTime, ValuesStayUntilAChangeWithOneKeyFrame)
{
    TSlideFixture f;
    LoadKeys(f, 3000, {{1000, kOpacityG, "Opacity=50"}});
    TKovObjectProps* p = f.Child(0);
    p->Values[kpOpacity] = 7;  // what the scene producer may set
    p->CalcAtTime(200, false);
    EXPECT_EQ(p->Values[kpOpacity], 7) << "nothing changed: no work";
    // Unlike the direct assignment of Smooth above, SetParam needs no KeyFramesChanged after it:
    // the next calculation picks up 60.
    p->KeyFrames.Get(0)->SetParam(kpOpacity, 60);
    p->CalcAtTime(200, false);
    EXPECT_EQ(p->Values[kpOpacity], 60);
}

TEST(CalcAtTime, RecursesIntoChildren)
{
    TSlideFixture f;
    f.Times = {2000, 0, 0};
    // Q sits one level below P, so the call on Root has to go down twice. Its first keyframe
    // states no Time and stands at 0, which puts 250 a quarter of the way to 1000.
    f.Load("  object P:Box\n    GUID={P}\n    object Q:Box\n      GUID={Q}\n"
           "      object KeyPoint1:KeyPoint\n        grps=1\n        Opacity=0\n      end\n"
           "      object KeyPoint2:KeyPoint\n        grps=1\n        Opacity=100\n"
           "        Time=1000\n      end\n    end\n  end\n");
    TKovObjectProps* q = f.Child(0)->Children.at(0);
    f.Root->CalcAtTime(250, true);
    EXPECT_FLOAT_EQ(q->Values[kpOpacity], 25);
    f.Root->CalcAtTime(750, false);
    EXPECT_FLOAT_EQ(q->Values[kpOpacity], 25) << "without recursion the children stay";
}

// The segment from scratch: what the incremental search must agree with.
GroupSegment ScratchSegment(const TKovObjectProps& p, int32_t g, double x)
{
    GroupSegment s;
    std::vector<int32_t> keyed;
    for (int32_t j = 0; j < p.KeyFrames.Count(); ++j)
        if (p.KeyFrames.Get(j)->KeysGroup(g))
            keyed.push_back(j);
    if (keyed.empty())
        return s;
    s.FirstKeyed = keyed.front();
    s.LastKeyed = keyed.back();
    auto time = [&](int32_t j) { return p.KeyFrames.Get(j)->Time; };
    auto tail = [&](int32_t j) {
        // Inverse of the stretch from the last keyed keyframe to the slide end. A keyframe at the
        // end has no stretch, and 0 keeps T at 0 instead of dividing by zero.
        return p.Duration - time(j) > 1e-4 ? 1 / (p.Duration - time(j)) : 0.0;
    };
    if (x < time(keyed.front())) {
        s.Left = s.Right = keyed.front();
        return s;
    }
    if (x >= time(keyed.back())) {
        s.Left = s.Right = keyed.back();
        s.InvSpan = tail(keyed.back());
        s.T = (x - time(s.Left)) * s.InvSpan;
        return s;
    }
    size_t k = 0;
    // With <= the walk passes over equal times and stops at the last of them. It cannot run past
    // the end, because x is known to lie before the last keyed time, so keyed[k + 1] exists below.
    while (k + 1 < keyed.size() && time(keyed[k + 1]) <= x)
        ++k;
    s.Left = keyed[k];
    s.Right = keyed[k + 1];
    const double span = time(s.Right) - time(s.Left);
    s.InvSpan = span > 1e-4 ? 1 / span : 0;
    // Multiplied by the inverse, not divided by the span: the random test compares T for exact
    // equality, and a division could differ in the last bit.
    s.T = (x - time(s.Left)) * s.InvSpan;
    return s;
}

TEST(CalcAtTime, IncrementalSearchAgreesWithASearchFromScratch)
{
    std::mt19937 rng(20240611);
    for (int32_t round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<TKey> keys;
        const int32_t n = 2 + int32_t(rng() % 12);
        int32_t t = int32_t(rng() % 300);
        for (int32_t j = 0; j < n; ++j) {
            // The mask is random over eight bits: a keyframe may key nothing, and a group may end
            // up without a keyframe or with a single one.
            keys.push_back({t, int32_t(rng() % 256), ""});
            t += int32_t(rng() % 3) == 0 ? 0 : int32_t(rng() % 700);  // some equal times
        }
        TSlideFixture f;
        // The duration is t or t + 1. When the last step of t was 0, the last keyframe lies on the
        // slide end or 1 before it, which tries the limit of the tail.
        LoadKeys(f, t + int32_t(rng() % 2), keys);
        TKovObjectProps* p = f.Child(0);
        // Steps with step % 7 == 3 jump to a place from 300 before the start to just under 300
        // past t; the others move by -5 to 34 from LastTime. The search thus goes on from its
        // former segment forwards, backwards and from far away.
        for (int32_t step = 0; step < 300; ++step) {
            // Mostly small steps forward, sometimes a jump anywhere (seeking).
            const double x = step % 7 == 3 ? double(int32_t(rng() % uint32_t(t + 600)) - 300)
                                            : p->LastTime + double(rng() % 40) - 5;
            p->CalcAtTime(x, false);
            // CalcAtTime holds its time in this range while LastTime stays unclamped.
            // ScratchSegment does not clamp, so it must be given the clamped time.
            const double tc = std::clamp(x, 0.0, double(p->Duration));
            for (int32_t g = 0; g < kObjectGroupCount; ++g) {
                const GroupSegment want = ScratchSegment(*p, g, tc);
                const GroupSegment& got = p->Segments[g];
                ASSERT_EQ(got.LastKeyed, want.LastKeyed) << g;
                if (want.LastKeyed < 0)
                    continue;
                ASSERT_EQ(got.Left, want.Left) << "group " << g << " at " << x;
                ASSERT_EQ(got.Right, want.Right) << "group " << g << " at " << x;
                ASSERT_EQ(got.T, want.T) << "group " << g << " at " << x;
            }
        }
    }
}

// A modifier for the tests: value * Scale + Offset, recording what it was given.
class TTestModifier : public TObjectFilter {
public:
    double Scale = 1, Offset = 0;
    int32_t Calls = 0;
    // -1 means that PostInterpolate has not been called; the group modifier test sets it back
    // before a step to see whether that step calls it.
    int32_t PostIndex = -1;
    double PostT = -1;
    double Evaluate(double value) override
    {
        ++Calls;
        return value * Scale + Offset;
    }
    void PostInterpolate(int32_t index, double t) override
    {
        PostIndex = index;
        PostT = t;
    }
    bool LoadSettings() override { return true; }
};

TTestModifier* MakeModifier(double scale, double offset)
{
    auto* m = new TTestModifier;
    AfterConstruction(m);
    m->Scale = scale;
    m->Offset = offset;
    m->Applies = true;
    return m;
}

// Opacity and Scale.X both run from 0 to 100 within the first 1000, so a value reads as T * 100
// and an effect on the wrong group shows at once. P points into F and is valid as long as F is.
struct ModFixture {
    TSlideFixture F;
    TKovObjectProps* P = nullptr;
    ModFixture()
    {
        LoadKeys(F, 3000, {{0, kOpacityG | kScaleG, "Opacity=0\nScaleX=0"},
                           {1000, kOpacityG | kScaleG, "Opacity=100\nScaleX=100"}});
        P = F.Child(0);
    }
};

TEST(CalcAtTime, AGroupModifierReshapesTOfItsGroupOnly)
{
    ModFixture m;
    TTestModifier* mod = MakeModifier(0.5, 0);  // T * 0.5
    m.P->KeyFrames.Get(0)->SetGroupModifier(kgOpacity, mod);
    // T = 0.5 becomes 0.25 before the interpolation, hence opacity 25, while Scale still uses 0.5.
    m.P->CalcAtTime(500, false);
    EXPECT_FLOAT_EQ(m.P->Values[kpOpacity], 25);
    EXPECT_FLOAT_EQ(m.P->Values[kpScaleX], 50) << "another group";
    EXPECT_EQ(m.P->GroupModRange.First, kgOpacity);
    EXPECT_EQ(m.P->GroupModRange.End, kgOpacity + 1);
    EXPECT_EQ(mod->PostIndex, -1) << "no GroupLevel: no post-interpolation";
    mod->GroupLevel = true;
    m.P->CalcAtTime(600, false);
    EXPECT_EQ(mod->PostIndex, 0);
    EXPECT_DOUBLE_EQ(mod->PostT, 0.3) << "after the reshaping";
    mod->PostIndex = -1;
    m.P->CalcAtTime(1500, false);
    EXPECT_EQ(mod->PostIndex, -1) << "the chain of keyframe Left only: keyframe 1 has none";
    EXPECT_FLOAT_EQ(m.P->Values[kpOpacity], 100);
}

TEST(CalcAtTime, AParameterModifierReshapesItsValueAfterInterpolation)
{
    ModFixture m;
    TTestModifier* first = MakeModifier(1, 1);   // + 1
    TTestModifier* second = MakeModifier(2, 0);  // * 2
    // The chain runs from its last member back to the head: 50 * 2 + 1 = 101. The other direction
    // would give (50 + 1) * 2 = 102, so the result tells the order.
    LinkNext(first, second);
    m.P->KeyFrames.Get(0)->SetParamModifier(kpScaleX, first);
    m.P->CalcAtTime(500, false);
    EXPECT_FLOAT_EQ(m.P->Values[kpScaleX], 101) << "the last member first: 50 * 2 + 1";
    EXPECT_FLOAT_EQ(m.P->Values[kpOpacity], 50);
    EXPECT_TRUE(m.P->KeyFrames.Get(0)->GroupHasModifiers(kgScale));
    second->Disabled = true;
    m.P->CalcAtTime(500, false);
    EXPECT_FLOAT_EQ(m.P->Values[kpScaleX], 51) << "a disabled member drops out";
    // second is still disabled from the step before, so with first out as well 50 is the plain
    // interpolated value.
    first->Applies = false;
    m.P->CalcAtTime(500, false);
    EXPECT_FLOAT_EQ(m.P->Values[kpScaleX], 50) << "without Applies nothing runs";
}

TEST(CalcAtTime, OneKeyFrameWithModifiersRunsThemAfterItsTime)
{
    TSlideFixture f;
    LoadKeys(f, 3000, {{1000, kOpacityG, "Opacity=50"}});
    TKovObjectProps* p = f.Child(0);
    // Scale 1 and offset 0 leave T alone; this modifier is there for its call count. The other one
    // doubles the value, 50 to 100.
    TTestModifier* timeMod = MakeModifier(1, 0);
    TTestModifier* valueMod = MakeModifier(2, 0);
    p->KeyFrames.Get(0)->SetGroupModifier(kgOpacity, timeMod);
    p->KeyFrames.Get(0)->SetParamModifier(kpOpacity, valueMod);
    p->CalcAtTime(500, false);
    EXPECT_FLOAT_EQ(p->Values[kpOpacity], 50) << "before its time: the plain value";
    EXPECT_EQ(timeMod->Calls, 0);
    p->CalcAtTime(2000, false);
    EXPECT_FLOAT_EQ(p->Values[kpOpacity], 100);
    EXPECT_EQ(timeMod->Calls, 1);
    EXPECT_DOUBLE_EQ(p->Segments[kgOpacity].T, 0.5) << "(2000 - 1000) / (3000 - 1000)";
    EXPECT_FLOAT_EQ(p->Values[kpScaleX], 100) << "unkeyed: the default";
    p->CalcAtTime(2500, false);
    EXPECT_EQ(timeMod->Calls, 2) << "modifiers run every time, change or not";
}

TEST(CalcAtTime, TenThousandFramesAllocateNothing)
{
    TSlideFixture f;
    std::vector<TKey> keys;
    // The last of the eight keyframes lies at 9800, shortly before the slide end, so the sweep
    // crosses seven spans and the tail. Smoothing and a modifier are switched on as well, to cover
    // those paths too.
    for (int32_t j = 0; j < 8; ++j)
        keys.push_back({j * 1400, kAll,
                        "Opacity=" + std::to_string(j * 10) + "\nPosition=" + std::to_string(j) +
                            "," + std::to_string(j * j) + "\nZoom=" + std::to_string(100 + j * 20) +
                            "\nOffsX=" + std::to_string(j * 3)});
    LoadKeys(f, 10000, keys);
    TKovObjectProps* p = f.Child(0);
    for (int32_t j = 0; j < 8; ++j)
        p->KeyFrames.Get(j)->Smooth = 1;
    p->KeyFrames.Get(2)->SetParamModifier(kpOpacity, MakeModifier(1, 1));
    p->KeyFramesChanged(false);
    p->CalcAtTime(0, true);  // the one rebuild after the change
    // Counted from here, after the rebuild, which may allocate. The sweep reaches 10000 at about
    // frame 600, and the later frames stay clamped at the end.
    const int64_t before = test::ThreadAllocations();
    for (int32_t frame = 0; frame < 10000; ++frame)
        f.Root->CalcAtTime(frame * (1000.0 / 60), true);
    EXPECT_EQ(test::ThreadAllocations(), before);
    EXPECT_GT(test::ThreadAllocations(), 0) << "the counter counts";
}

}  // namespace
}  // namespace kov
