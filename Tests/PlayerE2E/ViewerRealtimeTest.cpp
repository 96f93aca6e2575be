// KovViewerX plays a show headless in real time through SDL's "disk" audio driver: 440 Hz music
// from the start, a 1760 Hz sound on slide 2. The show time follows the music clock, and the
// capture holds the sound where the frames show slide 2.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "ShowFixtures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace kov {
namespace {

using test::TFrameRow;
using test::TTempFolder;

constexpr int kRate = 44100;
constexpr double kPeriodMs = 40;  // 25 frames a second

// The first 10 ms window of the left channel where frequency hz has a tenth of its loudest
// window's power (Goertzel), in ms from the capture's start; -1 when the tone is not there.
double ToneOnsetMs(const std::vector<int16_t>& s, double hz)
{
    constexpr size_t kWindow = kRate / 100;
    const size_t windows = s.size() / 2 / kWindow;
    std::vector<double> power(windows);
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    for (size_t w = 0; w < windows; ++w) {
        double a = 0, b = 0;
        for (size_t i = 0; i < kWindow; ++i) {
            const double c = s[2 * (w * kWindow + i)] + k * a - b;
            b = a;
            a = c;
        }
        power[w] = a * a + b * b - k * a * b;
    }
    const double loudest = windows ? *std::max_element(power.begin(), power.end()) : 0;
    for (size_t w = 0; w < windows; ++w)
        if (loudest > 0 && power[w] > loudest / 10)
            return double(w) * 10;
    return -1;
}

TEST(ViewerRealtime, ShowTimeFollowsTheMusicClockAndASlideSoundStartsWithItsSlide)
{
    TTempFolder dir;
    // Slide 1 up to 2000 ms, slide 2 (with its sound) up to 4000, slide 3 up to 6000; music all
    // through.
    test::TShowFixture fx(dir.Path() / "show");
    fx.Size(64, 36)
        .Solid(0xFF0000, 2000)
        .Solid(0x0000FF, 2000)
        .Beep(1760, 1000)
        .Solid(0x00FF00, 2000)
        .Music(440, 6000)
        .Repeat("stop");
    KOV_SHOW_FIXTURE_OR_SKIP(project, fx, "Show.kov");
    const std::filesystem::path out = dir.Path() / "frames";
    const std::filesystem::path capture = dir.Path() / "capture.raw";
    std::string err;
    const int code = test::RunProgram(
        test::PlayerEnv() + "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + capture.string() +
            "' '" KOV_VIEWER_EXE "' -filename '" + project.string() +
            "' --headless --realtime --frames 125 --out '" + out.string() + "'",
        err);
    ASSERT_EQ(code, 0) << err;
    const std::vector<TFrameRow> rows =
        test::ParseFrameRows(test::ReadTextFile((out / "frames.csv").u16string()));
    ASSERT_EQ(rows.size(), 125u);
    EXPECT_FALSE(std::filesystem::exists(out / "frame_00000.bmp")) << "pictures are stepped only";

    // The show time never falls.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i].ShowTime, rows[i - 1].ShowTime) << "frame " << i;

    // Past its first second the show time is the music clock less the clock's offset. A step
    // that comes late (a busy machine) leaves the smoothed time behind for a few frames by
    // design: the 16 frames after one are not judged.
    std::vector<double> offsets;
    std::vector<const TFrameRow*> judged;
    size_t lastLate = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].WallMs - rows[i - 1].WallMs > 1.5 * kPeriodMs)
            lastLate = i;
        if (rows[i].ShowTime < 1000 || (lastLate && i < lastLate + 16))
            continue;
        judged.push_back(&rows[i]);
        offsets.push_back(rows[i].MusicClock - rows[i].ShowTime);
    }
    if (judged.size() < 20)
        GTEST_SKIP() << "the machine was too busy: " << judged.size() << " frames came on time";
    std::nth_element(offsets.begin(), offsets.begin() + std::ptrdiff_t(offsets.size() / 2),
                     offsets.end());
    const double offset = offsets[offsets.size() / 2];
    for (const TFrameRow* r : judged)
        EXPECT_NEAR(r->ShowTime, r->MusicClock - offset, 50) << "frame " << r->Frame;

    // The capture: the music starts at show time 0, so the sound's start less the music's is
    // the show time at which it sounded; it comes within two frames of slide 2's first one.
    // That holds while the disk driver keeps real time: on a starved machine its thread falls
    // behind (the music clock follows it past its first 2 s, at the rate seen here), and the
    // capture no longer tells wall time.
    const TFrameRow* from = nullptr;
    for (const TFrameRow& r : rows)
        if (!from && r.ShowTime >= 2500)
            from = &r;
    ASSERT_TRUE(from && rows.back().WallMs > from->WallMs + 1000);
    const double rate =
        (rows.back().MusicClock - from->MusicClock) / (rows.back().WallMs - from->WallMs);
    if (rate < 0.98)
        GTEST_SKIP() << "the disk audio driver fell behind real time (rate " << rate << ")";
    std::ifstream in(capture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    const double music = ToneOnsetMs(s, 440);
    const double beep = ToneOnsetMs(s, 1760);
    ASSERT_GE(music, 0) << "no music in the capture";
    ASSERT_GE(beep, 0) << "no slide sound in the capture";
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&](const TFrameRow& r) { return r.ShowTime >= fx.SlideStart(1); });
    ASSERT_NE(first, rows.end());
    EXPECT_NEAR(beep - music, first->ShowTime, 2 * kPeriodMs)
        << "slide 2's first frame is " << first->Frame;
}

}  // namespace
}  // namespace kov
