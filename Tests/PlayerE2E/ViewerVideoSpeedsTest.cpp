// KovViewerX plays a video clip with a speed list as the speed graph saves it: a clip red for a
// second and blue for the next, played at half speed, shows the video's picture of the output
// time (red until 2000 ms of the show, blue after); the same clip without the list turns blue
// at 1000 ms.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "MediaFixtures.h"
#include <cstdlib>
#include <fstream>

namespace kov {
namespace {

using test::TTempFolder;

// One slide of 4 s whose root holds the clip covering the 64 x 36 show.
std::string VideoShow(const std::string& clip, const std::string& speedLines)
{
    return test::ShowIni(34, "opt_scr_width=64\r\nopt_scr_height=36\r\n",
                         "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
                         "[Slide1]\r\nbstyle=1\r\nbcolor=0\r\n"
                         "object TheEffect:AnEffect\r\n  ref=quick\r\nend\r\n"
                         "object Container:Root\r\n object V:Video\r\n  FitMode=Cover\r\n"
                         "  FileName=" + clip + "\r\n  Duration=2000\r\n" + speedLines +
                             " end\r\nend\r\n");
}

// The centre pixel's {r, g, b} of each frame named, from a headless run of project.
std::vector<std::vector<int>> PlayFrames(const std::filesystem::path& project,
                                         const std::filesystem::path& out,
                                         const std::vector<int>& frames, std::string& err)
{
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' -filename '" +
                                          project.string() +
                                          "' --headless --frames 100 --size 64x36 --out '" +
                                          out.string() + "'",
                                      err);
    EXPECT_EQ(code, 0) << err;
    std::vector<std::vector<int>> centres;
    for (int f : frames) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.bmp", f);
        const test::TBmpPicture bmp = test::ReadBmp(test::ReadTextFile((out / name).u16string()));
        centres.push_back(bmp.Empty() ? std::vector<int>{} : bmp.At(32, 18));
    }
    return centres;
}

bool Reddish(const std::vector<int>& c)
{
    return c.size() == 3 && c[0] > 180 && c[2] < 80;
}

bool Bluish(const std::vector<int>& c)
{
    return c.size() == 3 && c[2] > 180 && c[0] < 80;
}

TEST(ViewerVideoSpeeds, ClipAtHalfSpeedShowsThePictureOfTheOutputTime)
{
    const std::u16string clip = test::MediaFixture(
        "redblue2s.mp4", "ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x48:r=25:d=1 "
                         "-f lavfi -i color=c=blue:s=64x48:r=25:d=1 "
                         "-filter_complex '[0:v][1:v]concat=n=2:v=1,format=yuv420p' "
                         "-c:v mpeg4 -q:v 2 {out}");
    const std::string clipPath = std::filesystem::path(clip).string();
    TTempFolder dir;
    const std::filesystem::path slow = dir.Path() / "slow.kov", plain = dir.Path() / "plain.kov";
    // The speed graph's text of one dot at 50 % from the clip's start.
    std::ofstream(slow, std::ios::binary) << VideoShow(clipPath, "  UseSpeeds=1\r\n  Speeds=0,0.5\r\n");
    std::ofstream(plain, std::ios::binary) << VideoShow(clipPath, "");
    // 25 frames a second: frame 36 is 1440 ms of the show, frame 63 is 2520 ms.
    std::string err;
    const auto slowFrames = PlayFrames(slow, dir.Path() / "slow", {10, 36, 63}, err);
    ASSERT_EQ(slowFrames.size(), 3u);
    EXPECT_TRUE(Reddish(slowFrames[0])) << err;
    EXPECT_TRUE(Reddish(slowFrames[1])) << "video time 720 ms at show time 1440 ms";
    EXPECT_TRUE(Bluish(slowFrames[2])) << "video time 1260 ms at show time 2520 ms";
    err.clear();
    const auto plainFrames = PlayFrames(plain, dir.Path() / "plain", {10, 36}, err);
    ASSERT_EQ(plainFrames.size(), 2u);
    EXPECT_TRUE(Reddish(plainFrames[0])) << err;
    EXPECT_TRUE(Bluish(plainFrames[1])) << "without the list the clip turns blue at 1000 ms";
}

}  // namespace
}  // namespace kov
