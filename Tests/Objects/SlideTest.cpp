// Slides: timing from the project, scale modes, backgrounds and their cache, buttons and
// actions under the mouse.
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Checks slides loaded from project text: the root container, start and end times, keyframe
// rescaling, background kinds with their picture cache, and the action a click yields. Timing
// tests read the loaded fields directly. Drawing tests first call UpdateAndPlace to set time and
// layout, then draw into a TRecordingDrawer and compare the recorded calls and their order. The
// mouse test sends hover, press and release in that order, because the press leaves a marker on
// the object that the release depends on.
constexpr std::string_view kSlideTimes =
    "[Times]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=9000\nopt_synchpos3=12000\n";

TEST(SlideRoot, ASectionGainsOneRootContainerOnFirstAsking)
{
    TRef<TIniFile> doc =
        LoadIniText("[Slide1]\nbstyle=1\nobject A:Image\nend\n[Slide2]\nobject R:root\nend\n");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    TIniObject* root = GetRootContainer(slide);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), u"Container");
    EXPECT_EQ(TIniItem::GetValue(root), u"Root");
    EXPECT_EQ(GetRootContainer(slide), root);
    // Still two after the second call: image A and one added container. A repeated call finds the
    // root it made before and adds no other.
    EXPECT_EQ(TObjectList::GetCount(slide->ObjectList()), 2);
    // An existing root of any case is the one.
    TIniSection* other = TIniFile::FindSection(doc.Get(), u"Slide2");
    EXPECT_EQ(GetRootContainer(other), other->FindObject(u"R"));
    EXPECT_EQ(GetRootContainer(nullptr), nullptr);
}

TEST(SlideTiming, StartAndNextStartFromTheSyncPositions)
{
    struct Case {
        int32_t Index;
        std::string_view Times;
        double Start, NextStart;
        const char* Why;
    };
    // Position N is the end of slide N counted from 1, so index i runs from position i to position
    // i + 1: index 1 from 5000 to 9000. Index 3 finds a start at 12000 but no end after it, which
    // leaves it a length of 0. With a slide count of 0 the positions are ignored.
    const Case kCases[] = {
        {0, kSlideTimes, 0, 5000, "the first slide starts at 0 without a key"},
        {1, kSlideTimes, 5000, 9000, "a middle slide"},
        {2, kSlideTimes, 9000, 12000, "the last ends at the show's length"},
        {-1, kSlideTimes, 0, 0, "an effect preview"},
        {3, kSlideTimes, 12000, 12000, "one past the last: at the show's end"},
        {4, kSlideTimes, 0, 0, "further past the last position"},
        {0, "[Times]\nopt_slidescount=0\nopt_synchpos1=5000\n", 0, 0, "a show without slides"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideWorld w;
        // Load looks for the section numbered index + 1, so index -1 needs one called Slide0.
        const std::string section = "Slide" + std::to_string(c.Index + 1);
        w.Load("[Main]\n" + std::string(c.Times) + "[" + section + "]\n", c.Index, 500, 700);
        EXPECT_EQ(w.Slide->Start, c.Start);
        EXPECT_EQ(w.Slide->NextStart, c.NextStart);
        EXPECT_EQ(w.Slide->GetOriginTime(koSlideBegin), c.Start);
        // The incoming transition plays inside the slide and the outgoing one after it. For index
        // 1 they end at 5500 and 9700.
        EXPECT_EQ(w.Slide->GetOriginTime(koPrevEffectEnd), c.Start + 500);
        EXPECT_EQ(w.Slide->GetOriginTime(koNextEffectBegin), c.NextStart);
        EXPECT_EQ(w.Slide->GetOriginTime(koSlideEnd), c.NextStart + 700);
        // The duration includes the outgoing transition but not the incoming one, which already
        // lies within the slide: index 1 gives 4000 + 700 = 4700.
        EXPECT_EQ(w.Slide->Props->Duration, int32_t(c.NextStart - c.Start) + 700);
    }
}

TEST(SlideTiming, ScaleModesRescaleKeyframeTimes)
{
    struct Case {
        const char* Keys;
        double EffectOut;
        double KeyTime;
        const char* Why;
    };
    // An 8000 ms slide; the block was made for 4000 ms with transitions of 1000 ms.
    constexpr Case kCases[] = {
        {"", 1000, 1000, "no scale mode"},
        {"ScaleMode=2\nScaleTimes=4000,1000,1000\n", 1000, 2000, "mode 2: old duration only"},
        {"ScaleMode=1\nScaleTimes=4000,1000,1000\n", 2000, 2000,
         "mode 1: the old total with the outgoing transition"},
        {"ScaleMode=1\nScaleTimes=0,0,0\n", 1000, 1000, "nothing to scale from"},
        {"ScaleMode=2\nScaleTimes=4000\n", 0, 2000, "missing fields are 0"},
        {"ScaleMode=3\nScaleTimes=4000,1000,1000\n", 1000, 1000, "an unknown mode"},
    };
    // Mode 2 scales by the new duration over the old, 8000 / 4000 = 2. Mode 1 adds the outgoing
    // transition to both, (8000 + 2000) / (4000 + 1000) = 2, so the key at 1000 lands on 2000
    // either way. An old duration of 0 leaves the keys alone, as there is nothing to divide by.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideWorld w;
        w.Load("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=8000\n[Slide1]\n" +
                   std::string(c.Keys) + "object Container:Root\nobject A:Box\nSize=10,10\n" +
                   Key(0, 1, "Opacity=0") + Key(1000, 1, "Opacity=100") + "end\nend\n",
               0, 0, c.EffectOut);
        TKovObjectProps* p = w.Child(0)->Props;
        ASSERT_EQ(p->KeyFrames.Count(), 2);
        // The first key sits at 0 and stays there under any factor, so only the second one shows
        // the scaling.
        EXPECT_EQ(p->KeyFrames.Get(1)->Time, c.KeyTime);
    }
}

TEST(SlideBackground, KindsFromTheSlideOrTheProject)
{
    struct Case {
        const char* Main;
        const char* Slide;
        uint8_t FillMode;
        uint32_t Color1, Color2;
        const char* Why;
    };
    // Keys with the opt_ prefix are the project's and apply when the slide has no style of its
    // own. Colours keep blue in the high byte: 16711680 is 0xFF0000 in that order and comes out as
    // 0xFF0000FF, opaque blue. As the rows show, fill mode 8 is solid, 5 a vertical and 6 a
    // horizontal gradient, and settings that cannot be used end as solid black.
    constexpr Case kCases[] = {
        {"", "bstyle=1\nbcolor=255\n", 8, 0xFFFF0000, 0xFFFF0000, "solid, COLORREF red"},
        {"opt_bstyle=1\nopt_bcolor=16711680\n", "", 8, 0xFF0000FF, 0xFF0000FF,
         "the project's default"},
        {"opt_bstyle=3\nopt_bcolorstyle=1\nopt_bcolor1=255\nopt_bcolor2=65280\n", "", 5,
         0xFFFF0000, 0xFF00FF00, "vertical gradient"},
        {"", "bstyle=3\nbcolorstyle=2\nbcolor1=255\nbcolor2=65280\n", 6, 0xFFFF0000,
         0xFF00FF00, "horizontal gradient"},
        {"", "bstyle=3\nbcolorstyle=7\nbcolor1=255\n", 8, 0xFF000000, 0xFF000000,
         "an unknown gradient stays black"},
        {"", "bstyle=2\nbfn=\n", 8, 0xFF000000, 0xFF000000, "an empty picture name"},
        {"opt_bstyle=2\nopt_bfn=\n", "", 8, 0xFF000000, 0xFF000000, "an empty default name"},
        {"", "bstyle=1\nbcolor=junk\n", 8, 0xFF000000, 0xFF000000, "an unreadable colour"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideWorld w;
        w.Load("[Main]\n" + std::string(c.Main) + "[Times]\n[Slide1]\n" + c.Slide);
        w.Slide->UpdateAndPlace(0, false, true);
        TRecordingDrawer d;
        d.DrawItem(w.Slide.Get(), d.CurrentView());
        const auto boxes = d.Of("box");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Box.FillMode, c.FillMode);
        EXPECT_EQ(boxes[0].Box.Color1, c.Color1);
        // The second colour is compared for gradients only.
        if (c.FillMode != 8) {
            EXPECT_EQ(boxes[0].Box.Color2, c.Color2);
        }
        // The quad grows by 2 pixels on every side.
        ExpectVec(boxes[0].Origin, {-2, -2, 0});
        ExpectVec(boxes[0].AxisX, {804, 0, 0});
        EXPECT_TRUE(w.Accessor->Images.empty()) << "no picture is asked for";
    }
}

TEST(SlideBackground, TiledPictureAroundTheCentre)
{
    TSlideWorld w;
    w.Accessor->Pictures[u"bg.png"] = Picture(400, 300, 0xFF808080, R8G8B8);
    w.Load("[Main]\n[Times]\n[Slide1]\nbstyle=2\nbfn=bg.png\nbsize=50\n");
    w.Slide->UpdateAndPlace(0, false, true);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto tiles = d.Of("bitmap");
    // dw = 400 of 800, dh = 300 of 600: one tile either side of the centre each way.
    ASSERT_EQ(tiles.size(), 9u);
    // The step on screen is the grown quad's size (804 x 604) times dw / slide width.
    const float sx = 804.0f * 400 / 800, sy = 604.0f * 300 / 600;
    // Here sx is 402 and sy is 302, so the first tile lies at (-2, -2) and the last at (802, 602).
    // These are tile centres, since the anchor is the middle of the picture, 200 of 400. Tiles are
    // recorded from the top left to the bottom right.
    ExpectVec(tiles[0].Origin, {400 - sx, 300 - sy, 0});
    ExpectVec(tiles[8].Origin, {400 + sx, 300 + sy, 0});
    // The axis is the length of one picture pixel: 402 / 400 = 1.005. Each tile therefore covers
    // exactly one step and leaves no gap to its neighbour.
    ExpectVec(tiles[0].AxisX, {sx / 400, 0, 0});
    ExpectVec(tiles[0].AxisY, {0, sy / 300, 0});
    EXPECT_EQ(tiles[0].Anchor.X, 200);
    EXPECT_EQ(tiles[0].Bitmap.Opacity, 100);
    EXPECT_EQ(w.Accessor->ImageAsks(u"bg.png"), 1);
    // Drawn again: from the cache.
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    EXPECT_EQ(w.Accessor->ImageAsks(u"bg.png"), 1);
}

TEST(SlideBackground, LargePicturesAreHalvedAndTheCacheKeepsTwo)
{
    TSlideWorld w;
    w.Accessor->Pictures[u"big.png"] = Picture(400, 300, 0xFF808080, R8G8B8);
    w.Load("[Main]\n[Times]\n[Slide1]\n");
    TKovSlide* s = w.Slide.Get();
    // GetBackgroundImage is called directly here, without placing the slide, and takes its drawn
    // width as a percentage of this native width.
    s->SetNativeSize({800, 600});
    struct Case {
        float Size;
        int32_t Width, Height;
    };
    // Drawn 80 units wide, a 400 x 300 picture halves twice (100 x 75) and stops there.
    constexpr Case kCases[] = {{10, 100, 75}, {20, 200, 150}, {100, 400, 300}};
    // At size 20 the drawn width is 160: one halving to 200 still covers it, a second to 100 would
    // not. At size 100 the width is 800, more than the picture has, so it keeps its 400 x 300 and
    // is not enlarged.
    for (const Case& c : kCases) {
        TBackgroundParams bg;
        bg.FileName = u"big.png";
        bg.Size = c.Size;
        // The entry belongs to the slide's cache and a later request may evict it, so the pointer
        // is used only within this pass.
        const TBackgroundCacheEntry* e = s->GetBackgroundImage(bg);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Image->Params.Width, c.Width);
        EXPECT_EQ(e->Image->Params.Height, c.Height);
        EXPECT_DOUBLE_EQ(e->DrawWidth, c.Size / 100.0 * 800);
    }
    ASSERT_EQ(s->BackgroundCache.size(), 2u) << "the third background evicts the first";
    // The size is part of the cache key, so one file at two sizes takes up two entries. The oldest
    // entry comes first.
    EXPECT_EQ(s->BackgroundCache[0].Name, u"SlideBg: 20:big.png");
    EXPECT_EQ(s->BackgroundCache[1].Name, u"SlideBg: 100:big.png");
    // A missing file draws nothing.
    TBackgroundParams missing;
    missing.FileName = u"none.png";
    EXPECT_EQ(s->GetBackgroundImage(missing), nullptr);
}

TEST(SlideBackground, TransitionBlendComposesTheSecondBackgroundWithItsLayer)
{
    for (bool layers : {true, false}) {
        SCOPED_TRACE(layers ? "with layers" : "without layers");
        TSlideWorld w;
        TKovSlide* b = w.LoadObjects("object A:Box\nSize=100,100\nend\n");
        b->UpdateAndPlace(0, false, true);
        // Declared after w and so released before it, while slide b, whose objects it shows, is
        // still there.
        TRef<TKovSlide> e = New<TKovSlide>(w.Host.Get(), 3, nullptr);
        e->SetNativeSize({800, 600});
        // B's background fades in at a quarter, with B's objects in its layer.
        e->SetItems(nullptr, b);
        e->SetBackground2(0.25f, 0, 0x00FF00, 0, u"", 100);
        e->UpdateAndPlace(0, false, true);
        TRecordingDrawer d;
        d.Layers = layers;
        d.DrawItem(e.Get(), d.CurrentView());
        if (layers) {
            // The layer is filled first, with the second background and then B's item and its box.
            // Only after that is the first background drawn, and the finished layer is composed
            // over it. B's objects therefore fade together with their background.
            EXPECT_EQ(d.Kinds(), "draw layer box item box endlayer box composelayer");
            EXPECT_EQ(d.Of("composelayer")[0].Alpha, 64);
        } else {
            // Without layers the order is first background, second background, then B's item, all
            // drawn straight to the target.
            EXPECT_EQ(d.Kinds(), "draw box box item box");
            const auto boxes = d.Of("box");
            EXPECT_EQ(boxes[1].Box.Color1, 0xFF00FF00u);
            // The quarter passes through a byte first: 0.25 x 255 rounds to 64, so the opacity is
            // about 25.098 and not 25.
            EXPECT_FLOAT_EQ(boxes[1].Box.Opacity, float(64 / 255.0 * 100));
        }
    }
}

TEST(SlideMouse, HoverPressReleaseGiveTheAction)
{
    TSlideWorld w;
    TKovSlide* slide = w.LoadObjects(
        "object A:Box\nSize=200,200\nFitMode=None\nAction=gotoslide(4)\nend\n"
        "object G:Box\nSize=200,200\nFitMode=None\nTranspForClick=1\nAction=exit\nend\n");
    slide->UpdateAndPlace(0, false, true);
    ObjectAction action;
    TKovObject* a = slide->GetChild(0);
    // The glass G on top lets clicks through to A.
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 0, 400, 300, 0, 0, action, true), a);
    EXPECT_EQ(action.Command, kacNone);
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 16, 400, 300, 1, 1, action, true), a);
    // The press yields no action yet; it only marks the object for the release.
    EXPECT_TRUE(a->Marker);
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 0, 400, 300, 1, 2, action, true), a);
    // The release over the marked object delivers the action, with the 4 of gotoslide(4) in
    // Number, and clears the marker so that one press cannot fire twice.
    EXPECT_EQ(action.Command, kacGotoSlide);
    EXPECT_EQ(action.Number, 4);
    EXPECT_FALSE(a->Marker);
    // A release without a press gives nothing.
    TKovSlide::HandleMouse(slide, 0, 400, 300, 1, 2, action, true);
    // The variable still held the goto command from the release before, so the call has to reset
    // it even when it finds nothing to do.
    EXPECT_EQ(action.Command, kacNone);
    // Other flags, disabled handling and misses hit nothing.
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 1, 400, 300, 1, 1, action, true), nullptr);
    // The same point over A hits nothing once the last argument is false.
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 0, 400, 300, 1, 1, action, false), nullptr);
    EXPECT_EQ(TKovSlide::HandleMouse(slide, 0, 10, 10, 1, 1, action, true), nullptr);
    // HandleMouse is static and takes the slide as an argument, so a null slide is a valid call
    // and returns null.
    EXPECT_EQ(TKovSlide::HandleMouse(nullptr, 0, 10, 10, 1, 1, action, true), nullptr);
}

}  // namespace
}  // namespace kov::test
