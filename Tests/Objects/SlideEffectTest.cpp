// Object-tree transitions: the effect slide, its timing, its backgrounds from the two slides
// and the effect buffers bound to its placeholders.
#include "KovSlideEffect.h"
#include "KovShowModel.h"
#include "SlideTestSupport.h"
#include "qxKovImage.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Checks a transition that plays its own object tree: the slide it creates, how a phase becomes
// local time and a play direction, where its two backgrounds come from, and how long buffers stay
// attached to its image placeholders. Each test builds a TEffectWorld and calls Make, which loads
// slide A through the base world and slide B by hand, then creates the filter from block E. The
// buffer test hands a TStandInBuffers to Prepare and compares the tags with its two marks by
// identity, so it shows which buffer went where without drawing anything.
class TStandInBuffers : public TEffectBufferOwner {
public:
    TRefObject* GetEffectBuffer(int32_t index) override { return Marks[index & 1].Get(); }
    TRef<TRefObject> Marks[2] = {New<TRefObject>(), New<TRefObject>()};
};

struct TEffectWorld : TSlideWorld {
    // Owns the filter. Effect is a typed view of the same object, so it dangles once this is
    // reset.
    TRef<TDrawFilter> Filter;
    TRealSlideFilter* Effect = nullptr;
    TRef<TKovSlide> B;

    void Make(const std::string& blockKeys)
    {
        // A: this world's slide, red; B: a green slide with one box.
        Load("[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=9000\n"
             "[Slide1]\nbstyle=1\nbcolor=255\n"
             "[Slide2]\nbstyle=1\nbcolor=65280\nobject Container:Root\nobject X:Box\n"
             "Size=10,10\nend\nend\n"
             "[Effect]\nobject E:Root\n" +
             blockKeys +
             "object I:Image\nReplaceWithEffectBuffer=1\nend\n"
             "object J:Image\nReplaceWithEffectBuffer=2\nend\nend\n");
        B = New<TKovSlide>(Host.Get(), 2, nullptr);
        B->LoadFromProject(TIniFile::FindSection(Doc.Get(), u"Main"),
                           TIniFile::FindSection(Doc.Get(), u"Slide2"),
                           &ShowModelOf(Doc.Get())->Times, false, 1, 0, 0);
        B->UpdateAndPlace(6000, false, true);
        TIniObject* block = TIniFile::FindSection(Doc.Get(), u"Effect")->FindObject(u"E");
        Filter = CreateSlideEffectFilter(B.Get(), block);
        Effect = dynamic_cast<TRealSlideFilter*>(Filter.Get());
    }
    ~TEffectWorld()
    {
        // Member destruction alone would run in reverse order and drop B before Filter. Resetting
        // by hand releases the filter first, while B, slide A and the document with its block are
        // still alive.
        Filter.Reset();
        B.Reset();
    }
};

TEST(SlideEffect, EffectSlideFromTheBlock)
{
    // Declared before the worlds, so it is destroyed after all three of them.
    TLeakCheck leaks;
    {
        TEffectWorld w;
        w.Make("");
        ASSERT_TRUE(w.Effect);
        TKovSlide* e = w.Effect->EffectSlide.Get();
        EXPECT_EQ(w.Effect->RootItem, e);
        EXPECT_EQ(e->NativeSize.Width, 1920);
        EXPECT_EQ(e->NativeSize.Height, 1080);
        // Without CustomEffTime the effect lasts 2000 ms, just as the size falls back to 1920 x
        // 1080 without the opt_scr keys.
        EXPECT_EQ(e->NextStart, 2000);
        EXPECT_TRUE(e->EffectSlide);
        EXPECT_EQ(e->GetChildCount(), 2);
        EXPECT_EQ(CreateSlideEffectFilter(w.B.Get(), nullptr), nullptr) << "no block: cross-fade";
    }
    TEffectWorld w;
    w.Make("opt_scr_width=640\nopt_scr_height=480\nCustomEffTime=4000\nTransparentBg=1\n");
    EXPECT_EQ(w.Effect->EffectSlide->NativeSize.Width, 640);
    EXPECT_EQ(w.Effect->EffectSlide->NextStart, 4000);
    EXPECT_EQ(w.Effect->SlideFlag, 1);
    TEffectWorld bad;
    bad.Make("opt_scr_width=-5\nopt_scr_height=99999999\n");
    // A width of -5 is not taken over; the default of 1920 stands in for it.
    EXPECT_EQ(bad.Effect->EffectSlide->NativeSize.Width, 1920);
}

TEST(SlideEffect, TheTransitionFactoryGetsTheRendererASlideDidNotPrepare)
{
    // The transition factory's way in: an object-tree transition met before its slide
    // prepared a renderer plays its objects, not a cross-fade.
    TEffectWorld w;
    w.Make("");
    TIniObject* block = TIniFile::FindSection(w.Doc.Get(), u"Effect")->FindObject(u"E");
    TRef<TDrawFilter> f = ObjectTreeEffectFilter(w.B.Get(), block);
    auto* effect = dynamic_cast<TRealSlideFilter*>(f.Get());
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->EffectSlide);
    EXPECT_EQ(effect->EffectSlide->GetChildCount(), 2);
    EXPECT_EQ(ObjectTreeEffectFilter(w.B.Get(), nullptr), nullptr) << "no block: cross-fade";
    EXPECT_EQ(ObjectTreeEffectFilter(nullptr, block), nullptr) << "no slide: cross-fade";
}

TEST(SlideEffect, ScrubbingBackPlaysFalse)
{
    TEffectWorld w;
    w.Make("CustomEffTime=2000\n");
    w.Effect->Playing = 1;
    TKovSlide* e = w.Effect->EffectSlide.Get();
    struct Step {
        float F;
        bool Playing;
        double Local;
    };
    // Local time is the phase times the 2000 ms duration, so 0.3 gives 600. The third step goes
    // back from 0.5 and turns Playing off. The fourth repeats 0.3 and must leave it off, since
    // standing still is not forward motion; 0.9 turns it on again.
    constexpr Step kSteps[] = {{0.25f, true, 500}, {0.5f, true, 1000}, {0.3f, false, 600},
                               {0.3f, false, 600}, {0.9f, true, 1800}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.F);
        w.Effect->SetPhase(s.F);
        EXPECT_EQ(e->Playing, s.Playing);
        EXPECT_NEAR(e->LocalTime, s.Local, 1e-3);
    }
}

TEST(SlideEffect, SecondBackgroundFadesInWithTheIncomingObjects)
{
    TEffectWorld w;
    w.Make("CustomEffBg=3\n");
    w.Effect->SetPhase(0.25f);
    w.Effect->SetSlides(w.Slide.Get(), w.B.Get());
    TKovSlide* e = w.Effect->EffectSlide.Get();
    // Project colours keep red in the low byte, so bcolor=255 arrives here as 0xFF0000.
    EXPECT_EQ(e->Background.Color1, 0xFF0000u) << "A's background";
    EXPECT_EQ(e->Background2.Color1, 0x00FF00u) << "B's background";
    ASSERT_EQ(e->LayerItems.size(), 1u) << "B's objects";
    TRecordingDrawer d;
    // Without layer support the second background would be recorded as a plain box and there would
    // be no composelayer to check.
    d.Layers = true;
    d.DrawItem(e, d.CurrentView());
    ASSERT_EQ(d.Of("composelayer").size(), 1u);
    // The phase of 0.25 times 255 is 63.75, which rounds to 64.
    EXPECT_EQ(d.Of("composelayer")[0].Alpha, 64);
}

TEST(SlideEffect, BuffersBindToThePlaceholdersForOneDraw)
{
    TEffectWorld w;
    w.Make("");
    w.Effect->SetPhase(0.5f);
    auto owner = New<TStandInBuffers>();
    w.Effect->Prepare(owner.Get());
    TKovSlide* e = w.Effect->EffectSlide.Get();
    for (int32_t i = 0; i < 2; ++i) {
        auto* img = dynamic_cast<TKovImage*>(e->GetChild(i));
        ASSERT_TRUE(img && img->Image);
        EXPECT_EQ(img->Image->Params.FileName, u"zaglushka for slide-effect buffer");
        auto* tag = img->Image->Store()->FindTag<TEffectBufferTag>();
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->Buffer.Get(), owner->Marks[i].Get());
    }
    // Finish takes the tags off but leaves the images in place, so a later draw cannot find a
    // buffer from this one.
    w.Effect->Finish();
    for (int32_t i = 0; i < 2; ++i) {
        auto* img = dynamic_cast<TKovImage*>(e->GetChild(i));
        EXPECT_EQ(img->Image->Store()->FindTag<TEffectBufferTag>(), nullptr);
    }
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(SlideEffect, PreparingTheSlideMakesItsTransitionRenderer)
{
    TEffectWorld w;
    w.Make("");
    TIniObject* block = TIniFile::FindSection(w.Doc.Get(), u"Effect")->FindObject(u"E");
    auto effect = New<TKovEffect>(kovEffectObjects);
    effect->Source = TRef<TIniObject>::Share(block);
    w.B->Transition = New<TKovFilter>();
    w.B->Transition->Effect = effect;
    w.B->Transition->Time = 1500;
    w.B->Transition->Progress = 300;
    TRecordingDrawer d;
    w.B->PrepareResources(d);
    auto* r = dynamic_cast<TRealSlideFilter*>(w.B->Transition->Renderer.Get());
    ASSERT_TRUE(r);
    // The transition's Time becomes the renderer's Duration, and Progress is passed on under its
    // own name.
    EXPECT_FLOAT_EQ(r->Duration, 1500);
    EXPECT_FLOAT_EQ(r->Progress, 300);
    EXPECT_EQ(r->EffectSlide->NativeSize.Width, 1920);
    // Prepared once per drawer.
    TRefObject* first = r;
    w.B->PrepareResources(d);
    EXPECT_EQ(w.B->Transition->Renderer.Get(), first);
    // ~TEffectWorld resets only Filter and B, so the transition and its renderer are let go here,
    // while B and the document still exist.
    w.B->Transition.Reset();
}

}  // namespace
}  // namespace kov::test
