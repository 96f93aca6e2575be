// The show engine with its real pieces (slide loader, root item, overlay) over generated shows
// read from disk, on an EGL offscreen screen, its music player without a sound device on the
// injected clock: what plays, where it stops, loops and acts, and what the frames show.
#include "EngineRealParts.h"
#include "EngineTestSupport.h"
#include "GlTestUtil.h"
#include "ShowFixtures.h"
#include "ShowFrameRender.h"
#include "TextStartup.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qyFileStream.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TPix;
using test::TShowFixture;

constexpr int kFixtureW = 160, kFixtureH = 90;

TPix Rgb(uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), 255}; }

class GlEngineFixtureShows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This program starts no text module of its own: text slides need it.
        StartModules(TextModuleSteps());
    }
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(kFixtureW, kFixtureH);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        Rig->Screen->SetFrameClock({[this] { return FrameNow; }, [this](uint32_t ms) { FrameNow += ms; }});
        Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get());
        // The rig puts its stand-ins back at its end.
        EngineParts = RealEngineParts();
        Engine->Engine->RootItem = EngineParts.CreateRoot();
        Engine->Engine->DrawController->SetViewRect({0, 0, kFixtureW, kFixtureH});
    }
    void TearDown() override
    {
        Engine.reset();
        Rig.reset();
    }
    // Writes the show and opens it with actions on or off; the engine is paused first, as the
    // hosts do.
    bool Open(TShowFixture& fx, int32_t startMs = 0, bool actions = false)
    {
        const std::filesystem::path show = fx.Write("Show.kov");
        if (show.empty()) {
            Skipped = fx.MissingTool();
            Error = fx.Error();
            return false;
        }
        auto stream = OpenFileStreamRead(show.u16string());
        Engine->Doc = New<TIniFile>();
        if (!stream || !Engine->Doc->LoadFromStream(stream.Get()))
            return (Error = "cannot read " + show.string()), false;
        auto files = New<TFileAccessor>(New<TRealFileSource>().Get());
        files->SetProjectFolder(show.parent_path().u16string() + u"/");
        Engine->Engine->SetPauseEvent(true);
        Engine->Engine->ActionsEnabled = actions;
        Engine->Engine->OpenShow(files.Get(), Engine->Doc.Get(), true, false, startMs);
        Engine->Pump();
        return true;
    }
    TRef<TSysBitmap> FrameAt(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine->Engine.Get(), ms, [this] { return Rig->Read(); });
    }
    TPix Centre() { return PixelAt(Rig->Read().Get(), kFixtureW / 2, kFixtureH / 2); }
    double Time() { return Engine->Engine->LoaderTime(); }

    test::TTempFolder Dir;
    bool Skipped = false;
    std::string Error;
    uint32_t FrameNow = 0;
    std::unique_ptr<test::TScreenRig> Rig;
    std::unique_ptr<test::TEngineRig> Engine;
};

#define OPEN_OR_SKIP(...)                       \
    if (!Open(__VA_ARGS__)) {                   \
        if (Skipped)                            \
            GTEST_SKIP() << Error;              \
        FAIL() << Error;                        \
    }

// Four slides of 2.5 s, dissolving into each other over 500 ms, to 12 s of sine music.
void FourSlides(TShowFixture& fx)
{
    fx.Size(kFixtureW, kFixtureH)
        .Solid(0xFF0000, 2500)
        .Dissolve(500)
        .Photo(kFixtureW * 2, kFixtureH * 2, 0x00FF00, 2500)
        .Dissolve(500)
        .Solid(0x0000FF, 2500)
        .Dissolve(500)
        .Text("HHHH", 0xFFFFFF, 0x000080, 2500)
        .Music(440, 12000);
}

TEST_F(GlEngineFixtureShows, FramesShowEachSlideAndTheDissolvesBetween)
{
    TShowFixture fx(Dir.Path());
    FourSlides(fx);
    fx.PhotoGradient(kFixtureW * 2, kFixtureH * 2, 0xFF0000, 0x0000FF, 1000);
    OPEN_OR_SKIP(fx);
    const struct {
        int32_t Ms;
        int X, Y;
        TPix Want;
        int Tolerance;
    } cases[] = {
        {1000, kFixtureW / 2, kFixtureH / 2, Rgb(0xFF0000), 3},
        // half of the dissolve into the photo
        {2750, kFixtureW / 2, kFixtureH / 2, Rgb(0x808000), 3},
        {4000, 1, 1, Rgb(0x00FF00), 6},          // the photo covers the frame
        {4000, kFixtureW - 2, kFixtureH - 2, Rgb(0x00FF00), 6},
        {6000, kFixtureW / 2, kFixtureH / 2, Rgb(0x0000FF), 3},
        {8000, 1, 1, Rgb(0x000080), 3},          // the text slide's background
        {10500, kFixtureW / 2, 1, Rgb(0xFF0000), 12},    // the gradient: red on top, blue below
        {10500, kFixtureW / 2, kFixtureH - 2, Rgb(0x0000FF), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Ms << " ms at " << c.X << "," << c.Y);
        TRef<TSysBitmap> f = FrameAt(c.Ms);
        ASSERT_TRUE(f);
        const TPix got = PixelAt(f.Get(), c.X, c.Y);
        EXPECT_TRUE(NearPix(got, c.Want, c.Tolerance)) << got.R << " " << got.G << " " << got.B;
    }
    // The words are drawn: light pixels on the middle row.
    TRef<TSysBitmap> f = FrameAt(8000);
    ASSERT_TRUE(f);
    int light = 0;
    for (int x = 0; x < kFixtureW; ++x)
        light += PixelAt(f.Get(), x, kFixtureH / 2).G > 200;
    EXPECT_GT(light, 0) << "no text on the middle row";
}

TEST_F(GlEngineFixtureShows, TenSecondsPlayWithThrottledPositionsAndOneFirstFrame)
{
    TShowFixture fx(Dir.Path());
    FourSlides(fx);
    fx.Repeat("repeat");
    OPEN_OR_SKIP(fx);
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    const double start = Time();
    Engine->Play(10000);
    EXPECT_TRUE(Engine->Engine->Active);
    EXPECT_NEAR(Time() - start, 10000, 30);
    EXPECT_EQ(Engine->FirstFrames, 1);
    ASSERT_GT(Engine->Positions.size(), 300u);
    for (size_t i = 1; i < Engine->Positions.size(); ++i) {
        EXPECT_GT(Engine->Positions[i].Time - Engine->Positions[i - 1].Time, 20) << i;
        EXPECT_EQ(Engine->Positions[i].Duration, 10000);
    }
    // Before 10 s the fourth slide (navy behind its words) is on screen; at 10 s the next run's
    // first slide (red) cuts in.
    EXPECT_TRUE(NearPix(PixelAt(Rig->Read().Get(), 1, 1),
                        Rgb(Time() < 10000 ? 0x000080 : 0xFF0000), 3))
        << Time();
}

TEST_F(GlEngineFixtureShows, ASeekWhileRunningResumesByItselfWithoutStalePositions)
{
    TShowFixture fx(Dir.Path());
    FourSlides(fx);
    fx.Repeat("repeat");
    OPEN_OR_SKIP(fx);
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    Engine->Play(500);
    Engine->Now += 10;
    Engine->Engine->DrawStep();  // its position is still queued when the seek comes
    Engine->Positions.clear();
    Engine->Engine->SetPosition(6000);
    Engine->Engine->SetPosition(5800);  // two before a step: the last counts
    EXPECT_FALSE(Engine->Engine->Active);
    ASSERT_TRUE(Engine->Run()) << "the show starts again once slides and music are ready";
    Engine->Play(300);
    EXPECT_NEAR(Time(), 6100, 30);
    ASSERT_FALSE(Engine->Positions.empty());
    for (const auto& p : Engine->Positions)
        EXPECT_GE(p.Time, 5800) << "a position from before the seek arrived";
    EXPECT_TRUE(NearPix(Centre(), Rgb(0x0000FF), 3));
}

TEST_F(GlEngineFixtureShows, CloseAndStopEndOnceAndNeverPassTheLength)
{
    for (const char* mode : {"close", "stop"}) {
        SCOPED_TRACE(mode);
        TShowFixture fx(Dir.Path());
        fx.Size(kFixtureW, kFixtureH)
            .Solid(0xFF0000, 1000)
            .Dissolve(300)
            .Solid(0x00FF00, 1000)
            .Music(440, 5000);
        fx.EndAction(mode);
        OPEN_OR_SKIP(fx);
        Engine->Positions.clear();
        Engine->Engine->SetPauseEvent(false);
        ASSERT_TRUE(Engine->Run());
        Engine->Play(3000);
        EXPECT_FALSE(Engine->Engine->Active);
        int32_t ends = 0;
        for (const auto& p : Engine->Positions) {
            EXPECT_LE(p.Time, 2000);
            ends += p.Ended;
        }
        EXPECT_EQ(ends, 1);
        ASSERT_FALSE(Engine->Positions.empty());
        EXPECT_EQ(Engine->Positions.back().Time, 2000);
        EXPECT_LE(Time(), 2000);
        EXPECT_TRUE(NearPix(Centre(), Rgb(0x00FF00), 3)) << "the last slide stays";
    }
}

TEST_F(GlEngineFixtureShows, LoopAndPauseSlidesActOnlyWhenActionsAreEnabled)
{
    // Slide 2 loops from the end of its dissolve (1400) to its end (2000); slide 3 pauses at
    // its end (3000) and runs a program 1 ms after its start.
    auto make = [](TShowFixture& fx) {
        fx.Size(kFixtureW, kFixtureH)
            .Solid(0xFF0000, 1000)
            .Dissolve(400)
            .Solid(0x00FF00, 1000)
            .EndAction("loop")
            .Solid(0x0000FF, 1000)
            .EndAction("pause")
            .RunProgram("/usr/bin/tool")
            .Solid(0xFFFFFF, 1000)
            .Music(440, 5000)
            .Repeat("repeat");
    };
    {
        SCOPED_TRACE("actions off: neither loop nor pause nor program");
        TShowFixture fx(Dir.Path());
        make(fx);
        OPEN_OR_SKIP(fx, 500, false);
        Engine->Engine->SetPauseEvent(false);
        ASSERT_TRUE(Engine->Run());
        Engine->Play(3000);
        EXPECT_GT(Time(), 3400);
        EXPECT_EQ(Engine->CountEvents(kEngineAction), 0);
    }
    SCOPED_TRACE("actions on");
    Engine.reset();
    Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get());
    EngineParts = RealEngineParts();
    Engine->Engine->RootItem = EngineParts.CreateRoot();
    Engine->Engine->DrawController->SetViewRect({0, 0, kFixtureW, kFixtureH});
    TShowFixture fx(Dir.Path());
    make(fx);
    OPEN_OR_SKIP(fx, 1500, true);
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    double lowest = 1e9, highest = 0, last = Time();
    int jumps = 0;
    for (int i = 0; i < 200; ++i) {
        Engine->Frame(10);
        Engine->Run();
        const double t = Time();
        jumps += t < last - 100;
        last = t;
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    EXPECT_GE(jumps, 2) << "replayed";
    EXPECT_LE(highest, 2000);
    EXPECT_GE(lowest, 1400 - 1);
    EXPECT_TRUE(NearPix(Centre(), Rgb(0x00FF00), 3));

    // Past the loop by hand: the program is reported in the step whose time first reaches 1 ms
    // into slide 3 (2001), and the slide holds at its end. The seek is made paused so that
    // the show starts from 2000 exactly.
    double before = 0, firedAfter = -1, firedAt = -1;
    Engine->Engine->OnEvent = [&](TRefObject*, TKovEventData* ev) {
        if (ev->Kind != kEngineAction)
            return;
        EXPECT_EQ(ev->Values, (std::vector<int32_t>{10, 0}));
        auto* text = dynamic_cast<TStrValue*>(ev->Data);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Value, u"/usr/bin/tool");
        EXPECT_LT(firedAt, 0) << "once";
        firedAfter = before;
        firedAt = Time();
    };
    Engine->Engine->SetPauseEvent(true);
    Engine->Engine->SetPosition(2000);
    ASSERT_TRUE(Engine->Settle([&] { return Engine->Engine->SlidesPrepared(); }));
    Engine->Engine->SetPauseEvent(false);
    // The music player starts on its own thread meanwhile: a millisecond of real time a step.
    for (int i = 0; i < 2000 && !Engine->Engine->Ended; ++i) {
        before = Time();
        Engine->Frame(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(firedAfter, 2001);
    EXPECT_GE(firedAt, 2001);
    EXPECT_TRUE(Engine->Engine->Ended);
    Engine->Play(500);
    EXPECT_DOUBLE_EQ(Time(), 3000) << "held at the pause";
    EXPECT_TRUE(NearPix(Centre(), Rgb(0x0000FF), 3));
    Engine->Engine->SetPosition(3000);
    ASSERT_TRUE(Engine->Run());
    Engine->Play(300);
    EXPECT_GT(Time(), 3200) << "a position request moves on";
}

TEST_F(GlEngineFixtureShows, MessagesOpenAndCloseTheHelpDialog)
{
    TShowFixture fx(Dir.Path());
    fx.Size(kFixtureW, kFixtureH)
        .Solid(0xFF0000, 2000)
        .Music(440, 3000)
        .HelpDialog("Help", 0xFFFFFF, 0x00FF00);
    OPEN_OR_SKIP(fx);
    ASSERT_TRUE(FrameAt(500));
    EXPECT_TRUE(NearPix(Centre(), Rgb(0xFF0000), 3));
    Engine->Engine->Events->Post(kEngineMsgHelp, nullptr);
    Engine->Frame(0);
    ASSERT_TRUE(Engine->Engine->Overlay);
    EXPECT_TRUE(Engine->Engine->Overlay->HasDialog()) << "the help dialog opens";
    // The dialog's background shows at a corner once it has come in.
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        Engine->Engine->Paint(true);
        Engine->Frame(10);
        shown = NearPix(PixelAt(Rig->Read().Get(), 1, 1), Rgb(0x00FF00), 3);
    }
    EXPECT_TRUE(shown) << "the dialog's green never showed";
    Engine->Engine->Events->Post(kEngineMsgCloseDialog, nullptr);
    Engine->Frame(0);
    bool closed = false;
    for (int i = 0; i < 300 && !closed; ++i) {
        Engine->Engine->Paint(true);
        Engine->Frame(10);
        closed = !Engine->Engine->Overlay->HasDialog() &&
                 NearPix(PixelAt(Rig->Read().Get(), 1, 1), Rgb(0xFF0000), 3);
    }
    EXPECT_TRUE(closed) << "the dialog did not go";
}

TEST_F(GlEngineFixtureShows, FirstFrameAgainAfterTheDeviceCameBackAndCaptureIsTheCurrentFrame)
{
    TShowFixture fx(Dir.Path());
    FourSlides(fx);
    OPEN_OR_SKIP(fx);
    ASSERT_TRUE(FrameAt(500));
    ASSERT_TRUE(FrameAt(700));
    EXPECT_EQ(Engine->FirstFrames, 1);
    Engine->Engine->DrawController->RndLost(Rig->Screen.Get(), 1, 0);
    ASSERT_TRUE(FrameAt(4000));
    EXPECT_EQ(Engine->FirstFrames, 2);
    EXPECT_TRUE(NearPix(Centre(), Rgb(0x00FF00), 6)) << "the photo, prepared again";
    Engine->Engine->Events->Post(kEngineMsgCapture, nullptr);
    Engine->Frame(0);
    ASSERT_EQ(Engine->CountEvents(kEngineCapture), 1);
    auto* image = dynamic_cast<TImage*>(Engine->Captured.Get());
    ASSERT_NE(image, nullptr);
    TSysBitmap* b = GetImageSysBitmap(image, true, false, false);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(NearPix(PixelAt(b, b->Width() / 2, b->Height() / 2), Rgb(0x00FF00), 6));
}

TEST_F(GlEngineFixtureShows, ShowTimeRunsOnUnbrokenAcrossPauseAndResume)
{
    TShowFixture fx(Dir.Path());
    FourSlides(fx);
    OPEN_OR_SKIP(fx);
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    Engine->Play(600);
    Engine->Engine->SetPauseEvent(true);
    Engine->Frame(10);
    EXPECT_FALSE(Engine->Engine->Active);
    const double held = Time();
    Engine->Play(1000);
    EXPECT_DOUBLE_EQ(Time(), held);
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    double last = Time();
    EXPECT_GE(last, held);
    EXPECT_LE(last - held, 100);
    const double resumed = last;
    for (int i = 0; i < 40; ++i) {
        Engine->Frame(10);
        const double t = Time();
        EXPECT_GE(t, last) << "no step back at frame " << i;
        EXPECT_LE(t - last, 25) << "no jump at frame " << i;
        last = t;
    }
    EXPECT_NEAR(last, resumed + 400, 40) << "not the 1000 ms of the pause";
}

TEST_F(GlEngineFixtureShows, ZeroSizesTakeMouseRecordsAndFramesWithoutHarm)
{
    // A show of no size, then a view of none: the pointer has nothing to map into.
    TShowFixture fx(Dir.Path());
    fx.Size(0, 0).Solid(0xFF0000, 1000).Dissolve(500).Photo(8, 8, 0x00FF00, 1000);
    OPEN_OR_SKIP(fx, 0, true);
    ASSERT_TRUE(FrameAt(1200));
    for (TRect view : {TRect{0, 0, kFixtureW, kFixtureH}, TRect{0, 0, 0, 0}}) {
        Engine->Engine->DrawController->SetViewRect(view);
        for (uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(2)})
            for (auto [x, y] : {std::pair{0, 0}, {kFixtureW / 2, kFixtureH / 2}, {-5, 100000}}) {
                TEngineMouseState m;
                m.Kind = kind;
                m.X = x;
                m.Y = y;
                Engine->Engine->ProcessMouseState(m);
                Engine->Engine->Paint(true);
                Engine->Pump();
            }
    }
    Engine->Engine->SetPauseEvent(false);
    Engine->Play(3000);
    EXPECT_LE(Engine->Engine->Slides->Count(), 3);
}

TEST_F(GlEngineFixtureShows, TheFirstFrameIsTheFirstSlideWhenItCutsIn)
{
    // The first slide's picture on the black of its background: the frame at 0 is the picture.
    TShowFixture fx(Dir.Path());
    fx.Size(kFixtureW, kFixtureH).Photo(kFixtureW, kFixtureH, 0x00FF00, 2000).Solid(0x0000FF, 2000);
    OPEN_OR_SKIP(fx);
    TRef<TSysBitmap> f = FrameAt(0);
    ASSERT_TRUE(f);
    const TPix got = PixelAt(f.Get(), kFixtureW / 2, kFixtureH / 2);
    EXPECT_TRUE(NearPix(got, Rgb(0x00FF00), 6)) << got.R << " " << got.G << " " << got.B;
}

TEST_F(GlEngineFixtureShows, AnimatedTextComesInGlyphByGlyphAndRestsAsThePlainText)
{
    // The same words twice: first fading in letter by letter over the first 40 % of the slide,
    // then plain.
    TShowFixture fx(Dir.Path());
    fx.Size(kFixtureW, kFixtureH)
        .Text("HHH", 0xFFFFFF, 0x000080, 2500)
        .TextLine("TextTransform=1")
        .TextLine("TextParams={mod:1,in:{ord:1,dur:40,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}}}")
        .Text("HHH", 0xFFFFFF, 0x000080, 2500);
    OPEN_OR_SKIP(fx);
    TRef<TSysBitmap> plain = FrameAt(4000);
    ASSERT_TRUE(plain);
    // The ink of the plain words on the middle row: the first and the last third of it hold the
    // first and the third letter.
    int left = kFixtureW, right = -1;
    for (int x = 0; x < kFixtureW; ++x)
        if (PixelAt(plain.Get(), x, kFixtureH / 2).G > 200) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    ASSERT_LT(left, right) << "no text on the middle row";
    const int third = (right - left + 1) / 3;
    auto lightIn = [&](TSysBitmap* f, int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x)
            n += PixelAt(f, x, kFixtureH / 2).G > 200;
        return n;
    };
    TRef<TSysBitmap> before = FrameAt(0);
    ASSERT_TRUE(before);
    EXPECT_EQ(lightIn(before.Get(), 0, kFixtureW - 1), 0) << "nothing before the in phase";
    TRef<TSysBitmap> during = FrameAt(500);
    ASSERT_TRUE(during);
    EXPECT_GT(lightIn(during.Get(), left, left + third - 1), 0) << "the first letter is in";
    EXPECT_EQ(lightIn(during.Get(), right - third + 1, right), 0) << "the third is not yet";
    TRef<TSysBitmap> after = FrameAt(2000);
    ASSERT_TRUE(after);
    int worst = 0;
    for (int y = 0; y < kFixtureH; ++y)
        for (int x = 0; x < kFixtureW; ++x) {
            const TPix a = PixelAt(after.Get(), x, y), b = PixelAt(plain.Get(), x, y);
            worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
        }
    EXPECT_LE(worst, 2) << "at rest the glyphs draw as the plain text";
}

// Which of red, blue or black a pixel is ('r', 'b', 'k'), or '-' for a mix.
char Hue(TPix p)
{
    if (p.R < 40 && p.G < 40 && p.B < 40)
        return 'k';
    if (p.R > 150 && p.B < 100)
        return 'r';
    if (p.B > 150 && p.R < 100)
        return 'b';
    return '-';
}

TEST_F(GlEngineFixtureShows, PhotosShowUprightByTheirExifOrientation)
{
    // A landscape photo of the slide's shape, red at its top and blue at its bottom as stored,
    // once with each EXIF orientation, a slide each. Quarter turns (6 and 8) stand upright in a
    // portrait box fitted into the slide, black beside it; the mirrored ones (2, 4, 5, 7) show
    // as stored, as every image file opened by name does.
    TShowFixture fx(Dir.Path());
    fx.Size(kFixtureW, kFixtureH);
    for (int32_t o = 1; o <= 8; ++o)
        fx.PhotoGradient(kFixtureW, kFixtureH, 0xFF0000, 0x0000FF, 1000).Orientation(o);
    OPEN_OR_SKIP(fx);
    // Hues at the top middle, the bottom middle, the far left, and left and right of the
    // middle within a portrait box.
    const std::pair<int, int> at[] = {{kFixtureW / 2, 4},
                                      {kFixtureW / 2, kFixtureH - 5},
                                      {12, kFixtureH / 2},
                                      {kFixtureW / 2 - 20, kFixtureH / 2},
                                      {kFixtureW / 2 + 20, kFixtureH / 2}};
    const char* const want[8] = {"rb---", "rb---", "br---", "rb---",
                                 "rb---", "--kbr", "rb---", "--krb"};
    for (int32_t o = 1; o <= 8; ++o) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        TRef<TSysBitmap> f = FrameAt(o * 1000 - 500);
        ASSERT_TRUE(f);
        std::string got;
        for (auto [x, y] : at)
            got += Hue(PixelAt(f.Get(), x, y));
        // A mix where the picture's middle lies counts as itself.
        for (size_t k = 0; k < got.size(); ++k)
            if (want[o - 1][k] == '-' && got[k] != 'k')
                got[k] = '-';
        EXPECT_EQ(got, want[o - 1]);
    }
}

}  // namespace
}  // namespace kov
