// The sample project as the main jobs use it: published by KovVantorStudio and played headless
// by the published show (what scripts/play-sample --headless runs), and exported to MP4 (what
// scripts/export-sample runs). Frames are read back through ffmpeg.
#include "KovTest.h"
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSampleShow = fs::u8path(KOV_SAMPLE_PROJECT_FOLDER) / "Sample Project.kov";
constexpr int kSampleLengthMs = 55000;
// The middle of each slide (ms); the slides end at these times plus half the next gap.
constexpr int kSlideCentresMs[] = {2500,  7250,  11750, 16500, 21250, 25750,
                                   30250, 35000, 39500, 43750, 48000, 52500};
// The slides that show a photograph filling the frame.
constexpr int kPhotoCentresMs[] = {7250, 11750, 21250, 30250, 39500, 48000};

std::string SampleQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command; its exit code (-1 when it did not exit), its output in out.
int SampleRun(const std::string& command, std::string& out)
{
    FILE* p = popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;)
        out.append(buffer.data(), n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture as RGB bytes.
struct TSamplePicture {
    int W = 0, H = 0;
    std::vector<uint8_t> Px;
    const uint8_t* At(int x, int y) const { return &Px[(size_t(y) * W + x) * 3]; }
};

// Pictures decoded and scaled to w x h by ffmpeg: every frame the filter selects.
std::vector<TSamplePicture> SampleDecode(const fs::path& file, const std::string& filter, int w,
                                         int h)
{
    const fs::path raw = file.string() + ".rgb";
    std::string log;
    SampleRun("ffmpeg -nostdin -v error -y -i " + SampleQuoted(file) + " -vf \"" + filter +
                  (filter.empty() ? "" : ",") + "scale=" + std::to_string(w) + ":" +
                  std::to_string(h) + "\" -vsync 0 -f rawvideo -pix_fmt rgb24 " +
                  SampleQuoted(raw),
              log);
    std::ifstream in(raw, std::ios::binary);
    std::vector<TSamplePicture> pictures;
    for (;;) {
        TSamplePicture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
        if (!in.read(reinterpret_cast<char*>(p.Px.data()), std::streamsize(p.Px.size())))
            break;
        pictures.push_back(std::move(p));
    }
    fs::remove(raw);
    return pictures;
}

// How photographic a picture is: its colours (5 bits a channel) and its mean step between
// neighbours (grey levels).
struct TSampleTexture {
    size_t Colours = 0;
    double Edges = 0;
};

TSampleTexture SampleTextureOf(const TSamplePicture& p)
{
    std::set<int> colours;
    double steps = 0;
    for (int y = 0; y < p.H; ++y)
        for (int x = 0; x + 1 < p.W; ++x) {
            const uint8_t* a = p.At(x, y);
            const uint8_t* b = p.At(x + 1, y);
            colours.insert((a[0] >> 3) << 10 | (a[1] >> 3) << 5 | a[2] >> 3);
            steps += std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2])) / 3.0;
        }
    return {colours.size(), steps / (double(p.H) * (p.W - 1))};
}

// The share of light, warm-white pixels in the band where the title stands.
double SampleTitleInk(const TSamplePicture& p)
{
    int ink = 0, all = 0;
    for (int y = p.H * 3 / 10; y < p.H / 2; ++y)
        for (int x = p.W / 5; x < p.W * 4 / 5; ++x, ++all) {
            const uint8_t* c = p.At(x, y);
            ink += c[0] > 200 && c[1] > 200 && c[2] > 170;
        }
    return double(ink) / all;
}

double SampleDifference(const TSamplePicture& a, const TSamplePicture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.Px.size(); ++i)
        sum += std::abs(int(a.Px[i]) - int(b.Px[i]));
    return sum / double(a.Px.size());
}

class SampleShow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kSampleShow)) << kSampleShow;
        std::string out;
        if (SampleRun("ffmpeg -version", out) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    TTempFolder Dir;
};

TEST_F(SampleShow, PublishedAndPlayedHeadlessItShowsItsTitleAndPhotographs)
{
    const fs::path show = Dir.Path() / "SampleShow";
    const fs::path frames = Dir.Path() / "frames";
    std::string log;
    ASSERT_EQ(SampleRun(std::string(KOV_STUDIO_EXE) + " --publish " + SampleQuoted(kSampleShow) +
                            " " + SampleQuoted(show),
                        log),
              0)
        << log;
    // Two frames a second: frame i is the show at i / 2 s.
    ASSERT_EQ(SampleRun("LP_NUM_THREADS=2 " + SampleQuoted(show) +
                            " --headless --frames 110 --fps 2 --size 640x360 --out " +
                            SampleQuoted(frames),
                        log),
              0)
        << log;
    const auto frameAt = [&](int ms) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.bmp", ms / 500);
        std::vector<TSamplePicture> p = SampleDecode(frames / name, "", 320, 180);
        return p.empty() ? TSamplePicture{} : p.front();
    };

    for (int ms : kPhotoCentresMs) {
        SCOPED_TRACE(testing::Message() << ms << " ms");
        const TSamplePicture f = frameAt(ms);
        ASSERT_FALSE(f.Px.empty()) << "no frame";
        const TSampleTexture t = SampleTextureOf(f);
        EXPECT_GT(t.Colours, 400u) << "a photograph has many colours";
        EXPECT_GT(t.Edges, 1.5) << "and edges";
    }
    // The title fades in: hardly there at half a second, standing in its band at three.
    const TSamplePicture early = frameAt(500), title = frameAt(3000);
    ASSERT_FALSE(early.Px.empty());
    ASSERT_FALSE(title.Px.empty());
    EXPECT_GT(SampleTitleInk(title), 0.03);
    EXPECT_LT(SampleTitleInk(early), SampleTitleInk(title) / 5);
}

TEST_F(SampleShow, ExportedItLastsAsLongAsTheShowWithSoundAndChangingSlides)
{
    const fs::path video = Dir.Path() / "Sample.mp4";
    std::string log;
    ASSERT_EQ(SampleRun("LP_NUM_THREADS=2 " + std::string(KOV_STUDIO_EXE) + " --export " +
                            SampleQuoted(kSampleShow) + " " + SampleQuoted(video) +
                            " --size 1280x720 --fps 25",
                        log),
              0)
        << log;

    std::string probe;
    SampleRun("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,"
              "nb_read_frames -of csv=p=0 " + SampleQuoted(video),
              probe);
    EXPECT_NE(probe.find("h264,1280,720,"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
    const size_t at = probe.find("h264,1280,720,");
    const int frames = at == std::string::npos ? 0 : std::atoi(probe.c_str() + at + 14);
    EXPECT_NEAR(frames, kSampleLengthMs * 25 / 1000, 1) << "within one frame of the show";

    // The sound is not silence.
    const fs::path samples = Dir.Path() / "sound.f32";
    SampleRun("ffmpeg -nostdin -v error -y -i " + SampleQuoted(video) +
                  " -vn -ac 1 -ar 8000 -f f32le " + SampleQuoted(samples),
              log);
    std::ifstream in(samples, std::ios::binary);
    double energy = 0;
    size_t count = 0;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v); ++count)
        energy += double(v) * v;
    ASSERT_GT(count, 8000u * 50);
    EXPECT_GT(std::sqrt(energy / double(count)), 0.02) << "the soundtrack is heard";

    // The frames in the middle of the slides all differ.
    std::string select;
    for (int ms : kSlideCentresMs)
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") +
                  std::to_string(ms * 25 / 1000) + ")";
    const std::vector<TSamplePicture> centres =
        SampleDecode(video, "select='" + select + "'", 160, 90);
    ASSERT_EQ(centres.size(), std::size(kSlideCentresMs));
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size(); ++j)
            EXPECT_GT(SampleDifference(centres[i], centres[j]), 12)
                << "slides " << i + 1 << " and " << j + 1;
}

}  // namespace
}  // namespace kov::test
