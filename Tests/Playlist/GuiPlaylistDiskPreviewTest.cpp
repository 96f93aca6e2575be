// The playlist's preview heard at the output: SDL's "disk" audio driver takes what the program's
// own music player plays for a focused item; the level per 50 ms shows the item's fade-in.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "MediaBackEnd.h"
#include "MediaStartup.h"
#include "ProjectTestSupport.h"
#include "qxFrameMediaPanel.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qyMusic3.h"
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kov::test {
namespace {

constexpr int kPreviewRate = 44100;

// RMS of the left channel over frames [from, from + n) of 16-bit stereo samples.
double PreviewRms(const std::vector<int16_t>& s, size_t from, size_t n)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = from; i < from + n && 2 * i < s.size(); ++i, ++count)
        sum += double(s[2 * i]) * s[2 * i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// The frames where sound begins after at least 100 ms of silence (and at the very start).
std::vector<size_t> PreviewOnsets(const std::vector<int16_t>& s, double silence)
{
    const size_t step = kPreviewRate / 1000;  // 1 ms
    std::vector<size_t> onsets;
    size_t quiet = 100;
    for (size_t f = 0; 2 * (f + step) <= s.size(); f += step) {
        if (PreviewRms(s, f, step) <= silence) {
            ++quiet;
            continue;
        }
        if (quiet >= 100)
            onsets.push_back(f);
        quiet = 0;
    }
    return onsets;
}

void PreviewFor(TFrameAudioList* f, int32_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        f->PollPreview();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(GuiPlaylistDiskPreview, AFadeInRampsFromSilenceAndNoFadeStartsAtFullLevel)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    if (SDL_WasInit(SDL_INIT_AUDIO))
        GTEST_SKIP() << "SDL audio already started in this process";
    TTempFolder dir;
    const std::string tone = (dir.Path() / "tone.wav").string();
    const std::string out = (dir.Path() / "out.raw").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone +
                           "' synth 3 sine 440 vol 0.3 2>/dev/null")
                              .c_str()),
              0);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");  // in real time
    StartModules(MediaModuleSteps());
    ASSERT_TRUE(MediaBackEnd().MusicPlayer) << "the program's music player";

    TRef<TKovProject> proj = ProjectWithSlides({4000});
    {
        auto doc = New<TIniFile>();
        const std::string file = "FileName=" + tone + "\nDuration=2500\n";
        ASSERT_TRUE(LoadIniText(doc.Get(), "[Main]\nobject Music:Music\nobject T0:TMusicTrack\n"
                                           "object I0:TMusicItem\n"
                                           "GUID={00000000-0000-0000-0000-00000000000A}\n" +
                                               file + "FadeIn=500\nend\n"
                                                      "object I1:TMusicItem\n"
                                                      "GUID={00000000-0000-0000-0000-00000000000B}\n" +
                                               file + "end\nend\nend\n"));
        TIniObject* source = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
        for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o))
            proj->GetMusicObject()->Add(o->Clone());
    }
    {
        TFixedTree t;
        TFrameAudioList* f = CreateAudioListFrame(t.Root.Get(), u"audiolist");
        f->SetBoundsRect({0, 0, 400, 300});
        f->FileLengthHook = [](const UnicodeString&) { return 3000; };
        f->LoadFromProject(proj.Get());
        // Each item previewed from its start: the faded one, then the one without a fade.
        for (int32_t row : {1, 2}) {
            f->List->SetActiveControl(f->Row(row));
            for (int32_t i = 0; i < f->RowCount(); ++i)
                f->Row(i)->SetSelected(i == row);
            f->RebuildRows(false);
            ASSERT_NE(f->Player, nullptr);
            f->Player->Position = 0;
            f->PlayPreview();
            ASSERT_TRUE(f->Previewing()) << "row " << row;
            PreviewFor(f, 900);
            f->StopPreview();
            PreviewFor(f, 400);
        }
        f->AudioPlayer.Reset();
    }
    // The device writes on until the process ends; what it wrote so far is on disk but for the
    // last few kilobytes.
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");

    // The tone's level at full volume: 0.3 of full scale, as RMS.
    const double full = 0.3 * 32767 / std::sqrt(2.0);
    const std::vector<size_t> onsets = PreviewOnsets(s, full / 100);
    ASSERT_EQ(onsets.size(), 2u) << "one sounding stretch per preview";
    const size_t window = kPreviewRate / 20;  // 50 ms
    std::vector<double> faded, plain;
    for (int w = 0; w < 14; ++w) {
        faded.push_back(PreviewRms(s, onsets[0] + w * window, window) / full);
        plain.push_back(PreviewRms(s, onsets[1] + w * window, window) / full);
    }
    // The fade: from near silence, rising each 50 ms, full level from 500 ms on.
    EXPECT_LT(faded[0], 0.15);
    for (int w = 1; w < 10; ++w)
        EXPECT_GT(faded[w], faded[w - 1] + 0.03) << "50 ms window " << w;
    for (int w = 11; w < 14; ++w)
        EXPECT_NEAR(faded[w], 1.0, 0.1) << "50 ms window " << w;
    // No fade: full level from the first 50 ms.
    for (int w = 0; w < 14; ++w)
        EXPECT_NEAR(plain[w], 1.0, 0.1) << "50 ms window " << w;
}

}  // namespace
}  // namespace kov::test
