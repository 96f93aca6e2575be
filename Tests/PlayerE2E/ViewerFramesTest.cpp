// KovViewerX's headless frames against the same show rendered directly in this process (the
// engine on an EGL offscreen screen, paused at each frame's time), and where the start switches
// and "-cover" put the show.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "GlTestUtil.h"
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

// Red up to 2000 ms, then blue dissolving in over a second, then green from 4000 on (a cut;
// backgrounds are COLORREFs: red in the low byte); a wide show, 64 x 36.
std::string ThreeSolidSlides()
{
    return test::ShowIni(34, "opt_scr_width=64\r\nopt_scr_height=36\r\nopt_repeat=stop\r\n"
                             "object TheEffect:AnEffect\r\n  time=1000\r\n"
                             "  object dissolve:dissolve\r\n    stdidx=2\r\n  end\r\nend\r\n",
                         "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=2000\r\n"
                         "opt_synchpos2=4000\r\nopt_synchpos3=6000\r\n"
                         "[Slide1]\r\nbstyle=1\r\nbcolor=255\r\n"
                         "object TheEffect:AnEffect\r\n  ref=dissolve\r\nend\r\n"
                         "[Slide2]\r\nbstyle=1\r\nbcolor=16711680\r\n"
                         "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=1000\r\nend\r\n"
                         "[Slide3]\r\nbstyle=1\r\nbcolor=65280\r\n"
                         "object TheEffect:AnEffect\r\n  ref=dissolve\r\nend\r\n");
}

// The show of a project file rendered directly: an engine on its own offscreen screen.
class TDirectRender {
public:
    TDirectRender(const std::u16string& project, int w, int h, bool cover) : Rig(w, h)
    {
        if (!Rig.Ready())
            return;
        if (!Application)
            CreateApplicationProc();
        Rig.Screen->SetFrameClock({[this] { return FrameNow; },
                                   [this](uint32_t ms) { FrameNow += ms; }});
        Doc = New<TIniFile>();
        if (!Doc->LoadFromFile(project))
            return;
        Engine = New<TKovEngine>(Rig.Screen.Get(), true, false);
        Engine->ProgramClock = [] { return int64_t(0); };
        Engine->ScreenSize = [w, h] { return TSize{w, h}; };
        Engine->Deterministic = true;
        Engine->Cover = cover;
        Engine->DrawController->SetViewRect({0, 0, w, h});
        TRef<TFileAccessor> files = CreateDiskFileAccessor();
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
    void SetUp() override
    {
        Project = Dir / "show.kov";
        test::WriteTextFile(Project, ThreeSolidSlides());
    }
    // Plays the project headless into folder name with the extra switches; the rows written.
    std::vector<TFrameRow> Play(const std::string& name, const std::string& switches,
                                std::string& err)
    {
        const std::filesystem::path out = Dir.Path() / name;
        const int code = test::RunProgram(
            test::PlayerEnv() + "'" KOV_VIEWER_EXE "' -filename '" +
                std::filesystem::path(Project).string() + "' " + switches + " --headless --out '" +
                out.string() + "'",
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
    std::u16string Project;
};

TEST_F(ViewerFrames, SteppedFramesEqualTheDirectRenders)
{
    TDirectRender direct(Project, 64, 36, false);
    if (!direct.Ready())
        GTEST_SKIP() << "no EGL renderer";
    std::string err;
    const std::vector<TFrameRow> rows = Play("all", "--frames 75 --size 64x36", err);
    ASSERT_EQ(rows.size(), 75u) << err;
    for (const TFrameRow& r : rows) {
        SCOPED_TRACE("frame " + std::to_string(r.Frame) + " at " + std::to_string(r.ShowTime));
        ASSERT_EQ(r.ShowTime, r.Frame * 40.0);
        TRef<TSysBitmap> want = direct.At(int32_t(r.ShowTime));
        ASSERT_TRUE(want);
        EXPECT_LE(LargestDifference(Frame("all", r.Frame), want.Get()), 2);
    }
}

// Where a run starts and how the show fills a square view: the first row's time and its frame
// against the direct render of that time.
TEST_F(ViewerFrames, StartSwitchesAndCoverPlaceTheShow)
{
    const struct {
        const char* Name;
        const char* Switches;
        bool Cover;
        double Start;
        const char* Why;
    } cases[] = {
        {"plain", "", false, 0, "control: from the start, bars above and below"},
        {"time", "-time 1500", false, 1499, "a time starts 1 ms before it"},
        {"slide", "-slide 3", false, 4001, "the third slide, which cuts in, starts 1 ms in"},
        {"cover", "-cover", true, 0, "the show covers the view: no bars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TDirectRender direct(Project, 48, 48, c.Cover);
        if (!direct.Ready())
            GTEST_SKIP() << "no EGL renderer";
        std::string err;
        const std::vector<TFrameRow> rows =
            Play(c.Name, std::string(c.Switches) + " --frames 1 --size 48x48", err);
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
