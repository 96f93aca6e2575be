// The root item over the slide cache's containers: which slides and transition it picks at a
// time, when it reports a change, and how it draws a frame through a recording of the passes
// (sharpening, motion-blur sub-frames with their times and weights, overlay or hider bars).
#include "KovRootItem.h"
#include "KovTest.h"
#include "ObjectTestDoubles.h"
#include "SlideTestSource.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {
namespace {


// Checks which slides a root item picks at a given time and which passes it then asks for.
// TRootRig builds the containers through a slide producer, and its Set moves the test clock and
// hands them to the root. DrawWith then runs against TRecordingPasses, which draws nothing and
// logs each call as one of these records. Times and progress are copied at the moment of the call,
// because the root moves them between sub-frames. Set has to come before DrawWith, which works on
// the slides picked last.
struct TPassCall {
    explicit TPassCall(std::string kind, TDrawItem* item = nullptr, TDrawItem* incoming = nullptr)
        : Kind(std::move(kind)), Item(item), Incoming(incoming)
    {
    }
    std::string Kind;
    TDrawItem* Item = nullptr;
    TDrawItem* Incoming = nullptr;
    // Weight has two uses: the weight of an accumulated sub-frame, and the amount passed to
    // "end-sharpen". Scale belongs to "acc" alone.
    double Weight = 0, Scale = 0;
    double LocalTime = 0;  // of the (incoming) slide when drawn
    double Progress = 0;   // of the transition when drawn
    uint32_t Color = 0;
    TDrawView View;
};

class TRecordingPasses : public TRootPasses {
public:
    // Tests lower this to 1 to stand for a device that can neither sharpen nor accumulate.
    int32_t Level = 2;
    std::vector<TPassCall> Calls;
    // Keeps the order of the calls, so entry k of "acc" and entry k of a draw kind that occurs
    // once per sub-frame belong together.
    std::vector<TPassCall> Of(const std::string& kind) const
    {
        std::vector<TPassCall> r;
        for (const TPassCall& c : Calls)
            if (c.Kind == kind)
                r.push_back(c);
        return r;
    }
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> r;
        for (const TPassCall& c : Calls)
            r.push_back(c.Kind);
        return r;
    }

    int32_t GetCapabilityLevel() override { return Level; }
    bool DrawItem(TDrawItem* item, const TDrawView& view) override
    {
        TPassCall c{"item", item};
        c.View = view;
        // An item that is not a TKovSlide leaves LocalTime at 0.
        if (auto* s = dynamic_cast<TKovSlide*>(item))
            c.LocalTime = s->LocalTime;
        Calls.push_back(c);
        return true;
    }
    bool DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                        const TDrawView& view, TSizeF) override
    {
        TPassCall c{"transition", outgoing, incoming};
        c.View = view;
        // Reads through the effect without a check, so a transition pass needs a non-null state.
        c.Progress = state->Progress;
        if (auto* s = dynamic_cast<TKovSlide*>(incoming))
            c.LocalTime = s->LocalTime;
        Calls.push_back(c);
        return true;
    }
    void BeginAccumulation() override { Calls.push_back(TPassCall("begin-acc")); }
    void Accumulate(double weight, double scale) override
    {
        TPassCall c{"acc"};
        c.Weight = weight;
        c.Scale = scale;
        Calls.push_back(c);
    }
    void EndAccumulation() override { Calls.push_back(TPassCall("end-acc")); }
    void BeginScreenSharpen() override { Calls.push_back(TPassCall("begin-sharpen")); }
    void EndScreenSharpen(float amount) override
    {
        TPassCall c{"end-sharpen"};
        c.Weight = amount;
        Calls.push_back(c);
    }
    TDrawView SharpenTargetView(const TDrawView& view) override
    {
        TDrawView v = view;
        v.SceneOffset = {-7, -7};  // marks a view moved into the sharpen target
        return v;
    }
    void DrawHiderBars(uint32_t color) override
    {
        TPassCall c{"hider"};
        c.Color = color;
        Calls.push_back(c);
    }
};

// A producer over the test source with containers built for fixed indexes.
struct TRootRig {
    // Indexes are show positions, not places in the slide list: -1 gives the background, and an
    // index past the last slide belongs to a later run. Containers keep the order given here,
    // which is also the order in which SetSlides receives them.
    explicit TRootRig(std::vector<int32_t> indexes, bool noDescriptions = false,
                      const std::vector<TTestSlide>& slides = kThreeSlides)
    {
        Source = New<TTestSource>(slides);
        Source->NoDescriptions = noDescriptions;
        Producer = New<TSlideProducer>(Source.Get(), false);
        Clock = New<TTestClock>();
        Producer->CurrentTiming = Clock;
        Producer->SetViewSize({1920, 1080}, 100, 100, false);
        for (int32_t i : indexes)
            Containers.push_back(Producer->CreateContainer(i));
        Root = New<TRootItem>(true);
        Root->View.PixelRect = {0, 0, 1920, 1080};
        Root->View.Visible = {0, 0, 1920, 1080};
        Root->View.SceneSize = {1920, 1080};
        Overlay = New<TRootItem>(false);  // any draw item will do
    }
    // Moves the clock first, then lets the root pick. The result tells whether anything was
    // picked; with withOverlay false the root gets a null overlay.
    bool Set(double time, bool withOverlay = true, bool playing = true)
    {
        Clock->Time = time;
        std::vector<TDrawContainer*> raw;
        // Only plain pointers go to the root; the references stay in Containers, so the rig has to
        // outlive the use of its root.
        for (auto& c : Containers)
            raw.push_back(c.Get());
        return Root->SetSlides(raw.data(), int32_t(raw.size()),
                               withOverlay ? Overlay.Get() : nullptr, playing);
    }
    // Takes the position in the rig's list, not the slide's index: in a rig of {1, 2}, SlideOf(0)
    // is slide 1.
    TDrawItem* SlideOf(size_t i) { return Containers[i]->Item.Get(); }
    TRef<TTestSource> Source;
    TRef<TSlideProducer> Producer;
    TRef<TTestClock> Clock;
    std::vector<TRef<TDrawContainer>> Containers;
    TRef<TRootItem> Root;
    TRef<TRootItem> Overlay;
};

TEST(RootItem, PicksTheSlidesAndTheTransitionAtATime)
{
    // Slide 1 runs from 5000 to 11000 and slide 2 starts at 10000, so both are on screen for the
    // 1000 ms of the transition. The end is exclusive: 10999 still has both slides, 11000 only the
    // second.
    struct Case {
        double Time;
        bool NoDescriptions;
        bool Picked;
        std::vector<int32_t> Slots;  // container of each slot; -1 the overlay
        bool Transition;
        const char* Why;
    } cases[] = {
        {10500, false, true, {0, 1, -1}, true, "slide 2's transition runs over slide 1"},
        {10999, false, true, {0, 1, -1}, true, "its last ms"},
        {11000, false, true, {1, -1}, false, "slide 1's window ends where the transition does"},
        {11500, false, true, {1, -1}, false, "after slide 1's window only slide 2 remains"},
        {7000, false, true, {0, -1}, false, "slide 2 has not started"},
        {4000, false, false, {}, false, "neither has started"},
        {10500, true, true, {0, -1}, false, "a transition without description: slide 1 only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // A fresh rig per case, so that no slide or effect picked for an earlier time carries
        // over.
        TRootRig rig({1, 2}, c.NoDescriptions);
        EXPECT_EQ(rig.Set(c.Time), c.Picked);
        ASSERT_EQ(rig.Root->Slides.size(), c.Slots.size());
        for (size_t k = 0; k < c.Slots.size(); ++k)
            EXPECT_EQ(rig.Root->Slides[k],
                      c.Slots[k] < 0 ? rig.Overlay.Get() : rig.SlideOf(size_t(c.Slots[k])));
        EXPECT_EQ(rig.Root->InTransition, c.Transition);
        EXPECT_EQ(rig.Root->Effect != nullptr, c.Transition);
        if (c.Transition) {
            // The effect comes from the incoming slide's container, and its progress counts in ms
            // from that slide's start: 10500 gives 500.
            EXPECT_EQ(rig.Root->Effect, rig.Containers[1]->Effect);
            EXPECT_EQ(rig.Root->EffectProgress, c.Time - 10000);
            EXPECT_TRUE(rig.Root->Effect->Playing);
        }
    }
}

TEST(RootItem, AFirstSlideThatCutsInIsDrawnFromItsFirstMs)
{
    // The background's window ends at 0, where the first slide starts: from then on the slide
    // alone.
    TRootRig rig({-1, 0}, false, {{3000, 0}, {6000, 0}});
    // The fraction checks that the background is gone within the first ms too, not only from the
    // next whole one.
    for (double t : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(rig.Set(t));
        ASSERT_EQ(rig.Root->Slides.size(), 2u);
        EXPECT_EQ(rig.Root->Slides[0], rig.SlideOf(1));
        EXPECT_FALSE(rig.Root->InTransition);
    }
    ASSERT_TRUE(rig.Set(-1));
    EXPECT_EQ(rig.Root->Slides[0], rig.SlideOf(0)) << "before the show: the background";
    // A show held at the end of the slide it stopped at keeps that slide.
    TRootRig held({0, 1}, false, {{3000, 0}, {6000, 0}});
    // At 3000 the first slide ends and the second starts, so the time alone can't decide. The
    // clock's Held flag does: set, the first slide stays; cleared, the same time gives the second.
    held.Clock->Held = true;
    ASSERT_TRUE(held.Set(3000));
    EXPECT_EQ(held.Root->Slides[0], held.SlideOf(0));
    held.Clock->Held = false;
    ASSERT_TRUE(held.Set(3000));
    EXPECT_EQ(held.Root->Slides[0], held.SlideOf(1));
}

TEST(RootItem, TheNewestSlideStopsAtItsWindowsEnd)
{
    TRootRig rig({1});
    ASSERT_TRUE(rig.Set(20000));
    // With no later container the time is held at the window's end instead of leaving the screen
    // empty: 20000 becomes 11000, which is 11000 - 5000 = 6000 in the slide's own time.
    EXPECT_EQ(rig.Root->CurrentTime, 11000);
    EXPECT_DOUBLE_EQ(rig.Containers[0]->Item->LocalTime, 6000);
    // The owner's time offset moves every clock.
    rig.Root->TimeOffset = -12000;
    // The offset is added before the time is held at the end: 20000 - 12000 = 8000 lies inside the
    // window and stays as it is.
    ASSERT_TRUE(rig.Set(20000));
    EXPECT_EQ(rig.Root->CurrentTime, 8000);
}

TEST(RootItem, ClocksThatAreNoNumberPickNothing)
{
    TRootRig rig({0, 1});
    // NaN fails every ordered comparison, so it has no place before, in or after a window; the
    // root must return false and keep no slides.
    EXPECT_FALSE(rig.Set(std::nan("")));
    EXPECT_TRUE(rig.Root->Slides.empty());
    rig.Root->TimeOffset = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(rig.Set(1000)) << "an infinite time holds at the newest slide's end";
    EXPECT_EQ(rig.Root->CurrentTime, 11000);
    // Minus infinity lies before every start, so unlike plus infinity it has no slide to be held
    // at.
    rig.Root->TimeOffset = -std::numeric_limits<double>::infinity();
    EXPECT_FALSE(rig.Set(1000));
}

TEST(RootItem, ReportsAChangeOnlyWhenSlidesOrProgressMove)
{
    // Each Set is compared with the one before it, so the order of the calls below is part of the
    // test.
    TRootRig rig({1, 2});
    rig.Set(10500);
    EXPECT_TRUE(rig.Root->Changed) << "the first frame";
    rig.Set(10500);
    EXPECT_FALSE(rig.Root->Changed) << "same slides, same progress";
    rig.Set(10500.25);
    EXPECT_TRUE(rig.Root->Changed) << "the progress moved a little";
    rig.Set(11500);
    EXPECT_TRUE(rig.Root->Changed) << "slide 1 left";
    rig.Set(11500);
    EXPECT_FALSE(rig.Root->Changed);
}

TEST(RootItem, DrawsTheTransitionThenTheOverlayOrTheHiderBars)
{
    TRootRig rig({1, 2});
    // The first byte ends up highest in the colour passed to the bars: 0x12, 0x34, 0x56 become
    // 0x123456.
    rig.Root->HiderColor[0] = 0x12;
    rig.Root->HiderColor[1] = 0x34;
    rig.Root->HiderColor[2] = 0x56;
    rig.Set(10500);
    TRecordingPasses with;
    rig.Root->DrawWith(with);
    EXPECT_EQ(with.Kinds(), (std::vector<std::string>{"transition", "item"}));
    EXPECT_EQ(with.Calls[0].Item, rig.SlideOf(0));
    EXPECT_EQ(with.Calls[0].Incoming, rig.SlideOf(1));
    EXPECT_EQ(with.Calls[0].Progress, 500);
    EXPECT_EQ(with.Calls[1].Item, rig.Overlay.Get());

    // Without an overlay the bars take its place as the last pass, after the slides.
    rig.Set(10500, false);
    TRecordingPasses without;
    rig.Root->DrawWith(without);
    ASSERT_EQ(without.Kinds(), (std::vector<std::string>{"transition", "hider"}));
    EXPECT_EQ(without.Calls[1].Color, 0x123456u);
    // Slides are not set again here: DrawWith can be repeated on the same pick, and the flag is
    // read when drawing.
    rig.Root->DrawHider = false;
    TRecordingPasses none;
    rig.Root->DrawWith(none);
    EXPECT_EQ(none.Kinds(), (std::vector<std::string>{"transition"}));
}

TEST(RootItem, DrawsASlideWithItsOwnUnitsOverTheView)
{
    TRootRig rig({0});
    // The rig's own container was created for the larger view, so it is replaced by one made after
    // the size change. The recorded view must still be 1920 units wide over the root's 1920
    // pixels.
    rig.Producer->SetViewSize({960, 540}, 50, 50, false);
    rig.Containers[0] = rig.Producer->CreateContainer(0);
    rig.Set(2000);
    TRecordingPasses p;
    rig.Root->DrawWith(p);
    // One call for the slide and one for the overlay; at 2000 no transition is running.
    ASSERT_EQ(p.Of("item").size(), 2u);
    EXPECT_FLOAT_EQ(p.Calls[0].View.SceneSize.Width, 1920);
    EXPECT_EQ(p.Calls[0].View.PixelRect.Right, 1920);
}

TEST(RootItem, SharpensTheSlidesButNotTheOverlay)
{
    struct Case {
        int32_t Level;
        float Amount;
        bool Sharpen;
        const char* Why;
    } cases[] = {
        {2, 50, true, "level 2 with an amount"},
        {1, 50, false, "a device without the pass"},
        {2, 0, false, "no amount"},
        {2, std::numeric_limits<float>::infinity(), false, "an amount that is no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRootRig rig({1, 2});
        rig.Root->UnsharpAmount = c.Amount;
        rig.Set(10500);
        TRecordingPasses p;
        p.Level = c.Level;
        rig.Root->DrawWith(p);
        if (!c.Sharpen) {
            EXPECT_EQ(p.Kinds(), (std::vector<std::string>{"transition", "item"}));
            continue;
        }
        // The end of sharpening must come before the overlay's draw, or the overlay would be
        // sharpened along with the slides.
        ASSERT_EQ(p.Kinds(), (std::vector<std::string>{"begin-sharpen", "transition",
                                                       "end-sharpen", "item"}));
        // Only SharpenTargetView sets -7, so finding it here shows that the transition got the
        // moved view and not the root's own.
        EXPECT_EQ(p.Calls[1].View.SceneOffset.X, -7) << "the transition draws into the target";
        EXPECT_EQ(p.Calls[2].Weight, 50);
        EXPECT_EQ(p.Calls[3].View.SceneOffset.X, 0) << "the overlay draws outside it";
    }
}

// One row of the motion-blur table. An empty Times means that a single plain draw is expected,
// with no accumulation; Weight and LastScale are then not looked at.
struct BlurCase {
    int32_t Frames, Span, Level;
    std::vector<double> Times;  // sub-frame times after the frame's own
    double Weight, LastScale;
    const char* Why;
};
// Sub-frames lie Span / Frames apart, starting at the frame's own time, so the end of the span is
// not drawn: 40 / 4 gives 0, 10, 20, 30. Three frames weigh 0.25 each, as four do, and reach only
// 0.75; the last scale of 4/3 brings the sum to 1.
const BlurCase kBlur[] = {
    {4, 40, 2, {0, 10, 20, 30}, 0.25, 1.0, "four sub-frames ten ms apart"},
    {3, 41, 2, {0, 41.0 / 3, 82.0 / 3}, 0.25, 4.0 / 3, "three, never a fourth from rounding"},
    {3, 3, 2, {0, 1, 2}, 0.25, 4.0 / 3, "whole-ms steps"},
    {2, 1, 2, {0, 0.5}, 0.5, 1.0, "two"},
    {1, 40, 2, {}, 0, 0, "one frame is no motion blur"},
    {4, 40, 1, {}, 0, 0, "a device without the pass draws one frame"},
    {4, 0, 2, {}, 0, 0, "no span"},
    {4, -40, 2, {}, 0, 0, "a negative span"},
};

TEST(RootItem, MotionBlurDrawsSubFramesAtTheirTimesAndWeights)
{
    for (const BlurCase& c : kBlur) {
        SCOPED_TRACE(c.Why);
        TRootRig rig({1, 2});
        rig.Root->BlurFrames = c.Frames;
        rig.Root->BlurSpan = c.Span;
        rig.Set(10500);
        TRecordingPasses p;
        p.Level = c.Level;
        rig.Root->DrawWith(p);
        const auto draws = p.Of("transition");
        const auto acc = p.Of("acc");
        // With one frame, no positive span or a lower device level, the root must draw once and
        // not even open an accumulation.
        if (c.Times.empty()) {
            EXPECT_EQ(draws.size(), 1u);
            EXPECT_TRUE(acc.empty());
            EXPECT_TRUE(p.Of("begin-acc").empty());
            continue;
        }
        ASSERT_EQ(draws.size(), c.Times.size());
        ASSERT_EQ(acc.size(), c.Times.size());
        EXPECT_EQ(p.Calls.front().Kind, "begin-acc");
        EXPECT_EQ(p.Of("end-acc").size(), 1u);
        for (size_t k = 0; k < c.Times.size(); ++k) {
            // At 10500 the progress is 500, so the third sub-frame of the first row is drawn at
            // 520. Slide 2 starts together with its transition, which is why its local time has
            // the same value.
            EXPECT_NEAR(draws[k].Progress, 500 + c.Times[k], 1e-9) << k;
            EXPECT_NEAR(draws[k].LocalTime, 500 + c.Times[k], 1e-6) << k;
            EXPECT_EQ(acc[k].Weight, c.Weight) << k;
            // The scale stays 1 until the last sub-frame, since only then is the whole sum there
            // to be corrected.
            EXPECT_NEAR(acc[k].Scale, k + 1 < c.Times.size() ? 1.0 : c.LastScale, 1e-12) << k;
        }
        // The mean of the sub-frames: (n - 1) w, plus w, times the last scale, is 1.
        const double n = double(c.Times.size());
        EXPECT_NEAR(n * c.Weight * c.LastScale, 1.0, 1e-12);
    }
}

TEST(RootItem, MotionBlurFramesPastTheCapAreCapped)
{
    TRootRig rig({0});
    rig.Root->BlurFrames = 1000000;
    rig.Root->BlurSpan = 40;
    rig.Set(2000);
    TRecordingPasses p;
    rig.Root->DrawWith(p);
    // A million frames asked for must end at kMaxBlurFrames sub-frames, and the weight follows the
    // capped count, not the requested one.
    EXPECT_EQ(p.Of("acc").size(), size_t(kMaxBlurFrames));
    EXPECT_EQ(p.Of("acc").front().Weight, 1.0 / 64);
}

TEST(RootItem, SubFramesOfALaterRunKeepTheSlidesInTheirOwnTime)
{
    // Index 4 is slide 1 in the second run (20000 .. 25000 in show time).
    TRootRig rig({4});
    rig.Root->BlurFrames = 2;
    rig.Root->BlurSpan = 20;
    // A run lasts 15000 ms, so index 4 starts at 5000 + 15000 = 20000 and 21000 is 1000 in the
    // slide's own time. Two frames over 20 ms put the second sub-frame at 1010; show time must not
    // leak into it.
    rig.Set(21000);
    TRecordingPasses p;
    rig.Root->DrawWith(p);
    const auto draws = p.Of("item");
    ASSERT_EQ(draws.size(), 4u);  // the slide and the overlay, twice
    EXPECT_DOUBLE_EQ(draws[0].LocalTime, 1000);
    EXPECT_DOUBLE_EQ(draws[2].LocalTime, 1010);
}

TEST(RootItem, ASlideListWithoutContainers)
{
    // The rig only supplies a slide and keeps it alive; the root under test is a separate one,
    // filled by hand through SetSlide instead of SetSlides.
    TRootRig rig({0});
    auto root = New<TRootItem>(false);
    root->Reset();
    root->SetSlide(0, rig.SlideOf(0));
    root->SetSlide(1, nullptr);
    root->SetEffect(nullptr);
    EXPECT_TRUE(root->Changed);
    // A null slide is accepted in slot 1, but an index this far past the slots set so far must
    // throw.
    EXPECT_THROW(root->SetSlide(5, nullptr), EAssertionFailed);
    TRecordingDrawer drawer;
    EXPECT_TRUE(root->Draw(drawer)) << "any drawer draws it plainly";
    ASSERT_FALSE(drawer.Calls.empty());
    // The slide in slot 0 is the first thing drawn, and the empty slot 1 doesn't stop the draw
    // from succeeding.
    EXPECT_EQ(drawer.Calls[0].Item, rig.SlideOf(0));
}

}  // namespace
}  // namespace kov::test
