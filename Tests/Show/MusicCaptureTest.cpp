// A music player in real time through SDL's "disk" audio driver: 440 Hz music throughout a 6 s
// show, an 880 Hz sound on slide 2; the capture holds the sound exactly over its slide.
#include "KovTest.h"
#include "MediaStartup.h"
#include "ShowTestSupport.h"
#include "qxKovMusicPlayer2.h"
#include "qxMonitors.h"
#include <cstring>
#include <filesystem>
#include "qyFileStream.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov {
namespace {

// Opens the show's files straight from disk.
class TDiskFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        return OpenFileStreamRead(name);
    }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// Power of frequency hz in samples [from, from + n) of one channel (Goertzel).
double Power(const std::vector<int16_t>& s, size_t from, size_t n, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / 44100.0);
    double a = 0, b = 0;
    for (size_t i = 0; i < n && 2 * (from + i) < s.size(); ++i) {
        const double c = s[2 * (from + i)] + k * a - b;
        b = a;
        a = c;
    }
    return (a * a + b * b - k * a * b) / double(n * n);
}

bool MakeTone(const std::string& path, int hz, double seconds)
{
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " +
                            std::to_string(seconds) + " sine " + std::to_string(hz) +
                            " vol 0.3 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

TEST(MusicCapture, ASlideSoundSoundsExactlyOverItsSlide)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    StartModules(MediaModuleSteps());
    test::TTempFolder dir;
    const std::string music = (dir.Path() / "music.wav").string();
    const std::string beep = (dir.Path() / "beep.wav").string();
    ASSERT_TRUE(MakeTone(music, 440, 6.5));
    ASSERT_TRUE(MakeTone(beep, 880, 1.0));
    const std::u16string capture = dir / "capture.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir.Path() / "capture.raw").string().c_str(), 1);
    const int32_t monitors = ActiveMonitorCount();
    {
        TRef<TIniFile> doc = test::ShowDoc(test::ShowText(
            "opt_repeat=stop\nobject Music:Music\n object T:TMusicTrack\n  object I:TMusicItem\n"
            "   FileName=" + music + "\n   Duration=6000\n  end\n end\nend\n",
            "",
            {{2000},
             {4000, "dissolve", 0,
              "object Music:Music\n object C:TSoundComment\n  FileName=" + beep +
                  "\n  Duration=1000\n end\nend\n"},
             {6000}}));
        TRef<TDiskFiles> files = New<TDiskFiles>();
        TRef<TKovSource> source = New<qxKovSource2::TKovSource>(files.Get(), doc.Get());
        TRef<TKovMusicPlayer> player = New<TKovMusicPlayer>(source.Get(), false);
        ASSERT_TRUE(player->AudioPlayer) << "no SDL audio output";
        ASSERT_TRUE(player->StartPlayer());
        ASSERT_TRUE(test::DriveUntil([&] { return player->Ready.load(); }, [] {}));
        player->SetPlaying(true);
        ASSERT_TRUE(test::DriveUntil([&] { return player->GetClock() >= 6300; }, [] {}));
        player->SetPlaying(false);
        player->StopPlayer();
    }
    // The device closes with its last buffer, when the workers have ended.
    EXPECT_TRUE(test::DriveUntil([&] { return ActiveMonitorCount() <= monitors; }, [] {}));
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(std::filesystem::path(capture), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    const size_t window = 441;  // 10 ms
    const size_t windows = s.size() / 2 / window;
    // A tone counts where its power passes a tenth of its loudest window (the other tone leaks
    // a little into a 10 ms window).
    std::vector<double> p440(windows), p880(windows);
    double max440 = 0, max880 = 0;
    for (size_t w = 0; w < windows; ++w) {
        p440[w] = Power(s, w * window, window, 440);
        p880[w] = Power(s, w * window, window, 880);
        max440 = std::max(max440, p440[w]);
        max880 = std::max(max880, p880[w]);
    }
    int musicFirst = -1, musicLast = -1, beepFirst = -1, beepLast = -1;
    for (size_t w = 0; w < windows; ++w) {
        if (p440[w] > max440 / 10) {
            musicLast = int(w);
            if (musicFirst < 0)
                musicFirst = int(w);
        }
        if (p880[w] > max880 / 10) {
            beepLast = int(w);
            if (beepFirst < 0)
                beepFirst = int(w);
        }
    }
    ASSERT_GE(musicFirst, 0);
    ASSERT_GE(beepFirst, 0);
    // Music from show time 0 to past 6 s; the sound lasts its 1000 ms and starts with slide 2,
    // 2000 ms into the music. A player step and the output's block each shift a start or an
    // end by up to a few tens of ms on a busy two-core machine (up to 40 ms seen): 40 ms here,
    // the music's length too (a late block at its start or end, 30 ms seen beside a build).
    EXPECT_GE((musicLast - musicFirst + 1) * 10, 6000 - 40);
    EXPECT_NEAR((beepFirst - musicFirst) * 10, 2000, 40);
    EXPECT_NEAR((beepLast - beepFirst + 1) * 10, 1000, 40);
}

}  // namespace
}  // namespace kov
