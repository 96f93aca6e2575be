// The playlist's item preview from the click to the first sound at the output: SDL's "disk"
// audio driver writes the output to a file in real time and the time runs until a sounding
// sample reaches it. Against SDL_mixer loading and playing the same MP3 with the same 500 ms
// fade-in on the same driver, in the same run. Each side has its own device and output file.
#include "GlFormBench.h"
#include "KovProject.h"
#include "MediaStartup.h"
#include "qxFrameMediaPanel.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qxStream.h"
#include "qyMusic3.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace kov;
using TClock = std::chrono::steady_clock;

// Times the path from a play call to audible samples in a raw file, once through the playlist page
// and once through SDL_mixer. Each benchmark points SDL at its own output file before audio is
// opened, then marks the file's end, takes the click time, starts playback and polls for new
// sound. TOutputWatch does the reading and UntilSound the waiting, so both sides are judged by the
// same threshold. The fade length is shared because a slower fade would reach that threshold
// later.
constexpr int32_t kFadeMs = 500;

// Five seconds of a 440 Hz tone as a 44.1 kHz stereo MP3, made once per run.
const std::string& PreviewMp3()
{
    // The static runs ffmpeg once and keeps the outcome. A failed command leaves an empty path,
    // which callers must test before use.
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "kov_bench_preview.mp3").string();
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=5 "
                                "-ac 2 -ar 44100 -c:a libmp3lame -b:a 192k '" + p + "'";
        return std::system(cmd.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

std::string OutputFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Follows the disk driver's output file: where it ends now, and whether a sounding sample has
// arrived past that point.
class TOutputWatch {
public:
    // Opens nothing yet, since the driver may not have created the file; Mark and Sounding try
    // again each time.
    explicit TOutputWatch(const std::string& path) : FPath(path) {}
    ~TOutputWatch()
    {
        if (FFile)
            std::fclose(FFile);
    }
    // Moves the reading point to the present end, so that sound already written is not taken for
    // the new one. The offset is rounded down to a whole 4-byte frame of two 16-bit samples: an
    // end at 4098 gives 4096. While the file cannot be opened, nothing changes.
    void Mark()
    {
        if (!FFile)
            FFile = std::fopen(FPath.c_str(), "rb");
        if (FFile) {
            std::fseek(FFile, 0, SEEK_END);
            FAt = std::ftell(FFile) & ~long(3);
        }
    }
    bool Sounding()
    {
        // A file that first appears here is followed from its present end, not from its start.
        if (!FFile)
            Mark();
        if (!FFile)
            return false;
        std::fseek(FFile, FAt, SEEK_SET);
        // One call reads at most 4096 bytes, or 1024 stereo frames, about 23 ms at 44.1 kHz.
        // Polling every half millisecond therefore catches up quickly with output written in real
        // time.
        int16_t s[2048];
        const size_t n = std::fread(s, sizeof(int16_t), 2048, FFile);
        // Advances by whole frames only: after 2047 samples (4094 bytes) it moves 4092, and the
        // odd sample is read again next time.
        FAt += long(n * sizeof(int16_t)) & ~long(3);
        // Reaching the end is normal while the driver is still writing, so the stream's flags are
        // cleared for the next read.
        std::clearerr(FFile);
        // Values from -8 to 8 of the 16-bit range count as silence, so the faintest start of the
        // fade does not stop the clock.
        for (size_t i = 0; i < n; ++i)
            if (s[i] > 8 || s[i] < -8)
                return true;
        return false;
    }

private:
    std::string FPath;
    std::FILE* FFile = nullptr;
    // Byte offset of the next unread frame, a multiple of 4.
    long FAt = 0;
};

// Waits for the first sound after the click; the seconds taken, or a negative number after 3 s.
double UntilSound(TOutputWatch& watch, TClock::time_point click)
{
    while (!watch.Sounding()) {
        // Checked only after a silent read, so sound found late is still reported with its time.
        if (TClock::now() - click > std::chrono::seconds(3))
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::chrono::duration<double>(TClock::now() - click).count();
}

void BM_PlaylistPreviewToFirstSound(benchmark::State& state)
{
    if (PreviewMp3().empty()) {
        state.SkipWithError("ffmpeg could not make the MP3");
        return;
    }
    bench::TGlFormBench b(400, 300, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    const std::string out = OutputFile("kov_bench_preview_ours.raw");
    // Removes an earlier run's output, which the watch could otherwise open before the driver
    // writes a new file.
    std::remove(out.c_str());
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // Static, because the benchmark function may be called more than once in a process. The
    // modules start after the variables above are set, since SDL reads them when audio is opened.
    static bool started = false;
    if (!started)
        StartModules(MediaModuleSteps());
    started = true;
    auto project = New<TKovProject>();
    project->Slides->AddNew(false)->SetDuration(4000);
    const std::string text = "[Main]\nobject Music:Music\nobject T:TMusicTrack\n"
                             "object I:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000A}\n"
                             "FileName=" + PreviewMp3() + "\nDuration=5000\nFadeIn=" +
                             std::to_string(kFadeMs) + "\nend\nend\nend\n";
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    auto ini = New<TIniFile>();
    ini->LoadFromStream(s.Get());
    TIniObject* music = TIniFile::FindSection(ini.Get(), u"Main")->FindObject(u"Music");
    for (TIniObject* o = music->GetFirstObject(); o; o = music->GetNextObject(o))
        project->GetMusicObject()->Add(o->Clone());
    TFrameAudioList* page = CreateAudioListFrame(b.Root.Get(), u"audiolist");
    page->SetBoundsRect({0, 0, 400, 300});
    // Matches the five seconds of the generated MP3.
    page->FileLengthHook = [](const UnicodeString&) { return 5000; };
    page->LoadFromProject(project.Get());
    // One track header and its single item; row 1 below is the item.
    if (page->RowCount() != 2) {
        state.SkipWithError("the page did not load");
        return;
    }
    page->List->SetActiveControl(page->Row(1));
    page->Row(1)->SetSelected(true);
    page->RebuildRows(false);
    if (!page->Player) {
        state.SkipWithError("no preview player");
        return;
    }
    TOutputWatch watch(out);
    // The first iteration plays twice and times only the second turn, which keeps first-use costs
    // out. Twenty iterations thus make 21 plays.
    bool warm = false;
    for (auto _ : state) {
        for (int turn = warm ? 1 : 0; turn < 2; ++turn) {
            // Rewinding comes before the click, so it is not part of the measured time.
            page->Player->Position = 0;
            // Must precede the click and the play call: a later mark could skip the first sound.
            watch.Mark();
            const auto click = TClock::now();
            page->PlayPreview();
            const double took = UntilSound(watch, click);
            // Stops before the result is tested, so a timeout does not leave the preview playing.
            page->StopPreview();
            if (took < 0) {
                state.SkipWithError("no sound reached the output");
                return;
            }
            // Silence again before the next click.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (turn == 1)
                state.SetIterationTime(took);
        }
        warm = true;
    }
    page->AudioPlayer.Reset();
    ::unsetenv("SDL_DISKAUDIOFILE");
}

void BM_PlaylistPreviewSdlMixer(benchmark::State& state)
{
    if (PreviewMp3().empty()) {
        state.SkipWithError("ffmpeg could not make the MP3");
        return;
    }
    const std::string out = OutputFile("kov_bench_preview_sdlmixer.raw");
    std::remove(out.c_str());
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // The format matches the MP3 and the 4-byte frames the watch assumes. A buffer of 1024 frames
    // lasts about 23 ms, so output arrives in steps of that size. The tests run in order and stop
    // at the first failure.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_Init(MIX_INIT_MP3) == 0 ||
        Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        state.SkipWithError(Mix_GetError());
        return;
    }
    TOutputWatch watch(out);
    bool warm = false;
    for (auto _ : state) {
        for (int turn = warm ? 1 : 0; turn < 2; ++turn) {
            watch.Mark();
            const auto click = TClock::now();
            // Loading is inside the timed span, as opening the file is part of the wait after a
            // click.
            Mix_Music* m = Mix_LoadMUS(PreviewMp3().c_str());
            // The 1 plays the music once.
            if (!m || Mix_FadeInMusic(m, 1, kFadeMs) != 0) {
                state.SkipWithError(Mix_GetError());
                return;
            }
            const double took = UntilSound(watch, click);
            Mix_HaltMusic();
            Mix_FreeMusic(m);
            if (took < 0) {
                state.SkipWithError("no sound reached the output");
                return;
            }
            // Lets output still under way reach the file before the next mark, as on the page's
            // side.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (turn == 1)
                state.SetIterationTime(took);
        }
        warm = true;
    }
    // Closes in the reverse order of opening.
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::unsetenv("SDL_DISKAUDIOFILE");
}

// Manual time reports only what SetIterationTime was given, leaving out the stops and the 300 ms
// pauses. The fixed count gives both sides the same number of samples.
BENCHMARK(BM_PlaylistPreviewToFirstSound)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_PlaylistPreviewSdlMixer)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(20);

}  // namespace
