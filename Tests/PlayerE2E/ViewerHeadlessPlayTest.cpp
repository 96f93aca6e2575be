// KovViewerX plays a show headless: a packed show of two solid slides rendered on the stepped
// clock, its frames written as BMP files.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include <cstdlib>

namespace kov {
namespace {

using test::TTempFolder;

// Red for two seconds, then blue dissolving in over one (backgrounds are COLORREFs: red in the
// low byte).
std::string TwoSolidSlides()
{
    return test::ShowIni(34, "opt_scr_width=64\r\nopt_scr_height=36\r\n"
                             "object TheEffect:AnEffect\r\n  time=1000\r\n"
                             "  object dissolve:dissolve\r\n    stdidx=2\r\n  end\r\nend\r\n",
                         "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=2000\r\n"
                         "opt_synchpos2=4000\r\n"
                         "[Slide1]\r\nbstyle=1\r\nbcolor=255\r\n"
                         "object TheEffect:AnEffect\r\n  ref=dissolve\r\nend\r\n"
                         "[Slide2]\r\nbstyle=1\r\nbcolor=16711680\r\n"
                         "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=1000\r\nend\r\n");
}

bool Near(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return false;
    return true;
}

TEST(ViewerHeadlessPlay, ATwoSlideSolidShowPlaysFrameByFrame)
{
    TTempFolder dir;
    test::WritePackedShowFile(dir / "solid.kovshow", {{u"Project.kov", TwoSolidSlides()}});
    const std::filesystem::path out = dir.Path() / "frames";
    std::string err;
    // Two frames a second: frame 0 is slide 1, frame 5 (2500 ms) half of the dissolve, frame
    // 6 (3000 ms) slide 2.
    const std::string env = test::PlayerEnv();
    const std::string show = (dir.Path() / "solid.kovshow").string();
    const int code = test::RunProgram(env + "'" KOV_VIEWER_EXE "' '" + show +
                                          "' --headless --frames 7 --fps 2 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(err.find("opened (start 0 ms)"), std::string::npos) << err;
    // The player's check, its slide table and the engine share the one model the loader made.
    EXPECT_NE(err.find("show loads 1, walks of its times 1\n"), std::string::npos) << err;
    const std::string csv = test::ReadTextFile((out / "frames.csv").u16string());
    EXPECT_NE(csv.find("\n6,3000.000,"), std::string::npos) << csv;
    const struct {
        const char* File;
        std::vector<int> Want;
    } frames[] = {
        {"frame_00000.bmp", {255, 0, 0}},
        {"frame_00005.bmp", {128, 0, 128}},
        {"frame_00006.bmp", {0, 0, 255}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.File);
        const test::TBmpPicture bmp =
            test::ReadBmp(test::ReadTextFile((out / f.File).u16string()));
        ASSERT_EQ(bmp.W, 64) << "no BMP picture";
        ASSERT_EQ(bmp.H, 36);
        for (auto [x, y] : {std::pair{2, 2}, {32, 18}, {61, 33}}) {
            const std::vector<int> got = bmp.At(x, y);
            EXPECT_TRUE(Near(got, f.Want, 3))
                << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
    // Without a frame count the run goes up to the show's end (4000 ms), that frame included.
    const std::filesystem::path all = dir.Path() / "all";
    err.clear();
    ASSERT_EQ(test::RunProgram(env + "'" KOV_VIEWER_EXE "' '" + show +
                                   "' --headless --fps 2 --out '" + all.string() + "'",
                               err),
              0)
        << err;
    const std::string rows = test::ReadTextFile((all / "frames.csv").u16string());
    EXPECT_NE(rows.find("\n8,4000.000,"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("\n9,"), std::string::npos) << rows;
}

}  // namespace
}  // namespace kov
