// KovViewerX's headless frames against the same show rendered directly in this process (the
// engine on an EGL offscreen screen, paused at each frame's time), and where the start switches
// and "-cover" put the show.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "GlTestUtil.h"
#include "ShowFixtures.h"
#include "ShowFrameRender.h"
#include "qxHeadlessRun.h"
#include "qxApplication.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include <algorithm>

namespace kov {
namespace {

using test::TFrameRow;
using test::TTempFolder;

// Red for a second, then a photo (a blue-to-yellow gradient of twice the show's size)
// dissolving in over 500 ms, then a line of text cutting in at 2000; 160 x 90.
test::TShowFixture ThreeSlides(const std::filesystem::path& dir)
{
    test::TShowFixture fx(dir);
    fx.Size(160, 90)
        .Solid(0xFF0000, 1000)
        .Dissolve(500)
        .PhotoGradient(320, 180, 0x0000FF, 0xFFFF00, 1000)
        .Text("Kov 3", 0xFFFFFF, 0x206020, 1000)
        .Repeat("stop");
    return fx;
}

// The show of a project file rendered directly: an engine on its own offscreen screen.
class TDirectRender {
public:
    TDirectRender(const std::filesystem::path& project, int w, int h, bool cover) : Rig(w, h)
    {
        if (!Rig.Ready())
            return;
        if (!Application)
            CreateApplication();
        Rig.Screen->SetFrameClock({[this] { return FrameNow; },
                                   [this](uint32_t ms) { FrameNow += ms; }});
        Doc = New<TIniFile>();
        if (!Doc->LoadFromFile(project.u16string()))
            return;
        Engine = New<TKovEngine>(Rig.Screen.Get(), true, false);
        Engine->ProgramClock = [] { return int64_t(0); };
        Engine->ScreenSize = [w, h] { return TSize{w, h}; };
        Engine->Deterministic = true;
        Engine->Cover = cover;
        Engine->DrawController->SetViewRect({0, 0, w, h});
        auto files = New<TFileAccessor>(New<TRealFileSource>().Get());
        files->SetProjectFolder(project.parent_path().u16string() + u"/");
        Engine->OpenShow(files.Get(), Doc.Get(), false, false, 0);
        Application->ProcessMessages(0, 0);
    }
    ~TDirectRender()
    {
        Engine.Reset();
        if (Application)
            Application->ProcessMessages(0, 0);
    }
    bool Ready() const { return Engine != nullptr; }
    TRef<TSysBitmap> At(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine.Get(), ms, [this] { return Rig.Read(); });
    }

    test::TScreenRig Rig;
    uint32_t FrameNow = 0;
    TRef<TIniFile> Doc;
    TRef<TKovEngine> Engine;
};

// How far the program's frame lies from the direct render: the largest channel difference.
int LargestDifference(const test::TBmpPicture& frame, TSysBitmap* direct)
{
    if (frame.Empty() || !direct || frame.W != direct->Width() || frame.H != direct->Height())
        return 256;
    int worst = 0;
    for (int y = 0; y < frame.H; ++y)
        for (int x = 0; x < frame.W; ++x) {
            const std::vector<int> got = frame.At(x, y);
            const test::TPix want = test::PixelAt(direct, x, y);
            worst = std::max({worst, std::abs(got[0] - int(want.R)),
                              std::abs(got[1] - int(want.G)), std::abs(got[2] - int(want.B))});
        }
    return worst;
}

class ViewerFrames : public testing::Test {
protected:
    // Plays the project headless into folder name with the extra switches; the rows written.
    std::vector<TFrameRow> Play(const std::filesystem::path& project, const std::string& name,
                                const std::string& switches, std::string& err)
    {
        const std::filesystem::path out = Dir.Path() / name;
        const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' -filename '" +
                                              project.string() + "' " + switches +
                                              " --headless --out '" + out.string() + "'",
                                          err);
        EXPECT_EQ(code, 0) << err;
        return test::ParseFrameRows(test::ReadTextFile((out / "frames.csv").u16string()));
    }
    test::TBmpPicture Frame(const std::string& name, int index)
    {
        const std::u16string file =
            (Dir.Path() / name).u16string() + u"/" + THeadlessRecorder::FrameFileName(index);
        return test::ReadBmp(test::ReadTextFile(file));
    }
    TTempFolder Dir;
};

TEST_F(ViewerFrames, SteppedFramesEqualTheDirectRenders)
{
    test::TShowFixture fx = ThreeSlides(Dir.Path() / "show");
    KOV_SHOW_FIXTURE_OR_SKIP(project, fx, "Show.kov");
    TDirectRender direct(project, 160, 90, false);
    if (!direct.Ready())
        GTEST_SKIP() << "no EGL renderer";
    std::string err;
    const std::vector<TFrameRow> rows = Play(project, "all", "--frames 75 --size 160x90", err);
    ASSERT_EQ(rows.size(), 75u) << err;
    for (const TFrameRow& r : rows) {
        SCOPED_TRACE("frame " + std::to_string(r.Frame) + " at " + std::to_string(r.ShowTime));
        ASSERT_EQ(r.ShowTime, r.Frame * 40.0);
        TRef<TSysBitmap> want = direct.At(int32_t(r.ShowTime));
        ASSERT_TRUE(want);
        EXPECT_LE(LargestDifference(Frame("all", r.Frame), want.Get()), 2);
    }
    // Neither side is empty: the first frame is the red slide, the last one the text slide's
    // green background.
    const std::vector<int> first = Frame("all", 0).At(80, 45);
    const std::vector<int> last = Frame("all", 74).At(2, 2);
    EXPECT_EQ(first, (std::vector<int>{255, 0, 0}));
    EXPECT_NEAR(last[0], 0x20, 2);
    EXPECT_NEAR(last[1], 0x60, 2);
    EXPECT_NEAR(last[2], 0x20, 2);
}

// Where a run starts and how the show fills a square view: the first row's time and its frame
// against the direct render of that time.
TEST_F(ViewerFrames, StartSwitchesAndCoverPlaceTheShow)
{
    test::TShowFixture fx = ThreeSlides(Dir.Path() / "show");
    KOV_SHOW_FIXTURE_OR_SKIP(project, fx, "Show.kov");
    const struct {
        const char* Name;
        const char* Switches;
        bool Cover;
        double Start;
        const char* Why;
    } cases[] = {
        {"plain", "", false, 0, "control: from the start, bars above and below"},
        {"time", "-time 1500", false, 1499, "a time starts 1 ms before it"},
        {"slide", "-slide 3", false, 2001, "the third slide, which cuts in, starts 1 ms in"},
        {"cover", "-cover", true, 0, "the show covers the view: no bars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TDirectRender direct(project, 90, 90, c.Cover);
        if (!direct.Ready())
            GTEST_SKIP() << "no EGL renderer";
        std::string err;
        const std::vector<TFrameRow> rows =
            Play(project, c.Name, std::string(c.Switches) + " --frames 1 --size 90x90", err);
        ASSERT_EQ(rows.size(), 1u) << err;
        EXPECT_EQ(rows[0].ShowTime, c.Start);
        const test::TBmpPicture frame = Frame(c.Name, 0);
        TRef<TSysBitmap> want = direct.At(int32_t(c.Start));
        ASSERT_TRUE(want);
        EXPECT_LE(LargestDifference(frame, want.Get()), 2);
        // The corner is the letterbox colour (black) unless the show covers the view.
        ASSERT_FALSE(frame.Empty());
        const std::vector<int> corner = frame.At(0, 0);
        const bool bar = corner[0] + corner[1] + corner[2] == 0;
        EXPECT_EQ(bar, !c.Cover) << corner[0] << " " << corner[1] << " " << corner[2];
    }
}

}  // namespace
}  // namespace kov
