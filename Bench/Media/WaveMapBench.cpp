// Scanning a ten-minute MP3 into its peak map (the wait before a clip's waveform shows), against
// "ffmpeg -threads 1 -i in.mp3 -ar 44100 -ac 2 -c:a pcm_s8 -f s8 out" writing the same resampled
// 8-bit samples, in the same run. The tool runs as a process, so its time includes starting up;
// ours includes opening the file. The MP3 is made once (sox, ffmpeg); each side runs once untimed
// first.
#include "WaveMapper.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace kov;

const std::filesystem::path& WaveMapBenchFolder()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-wavemap-bench";
        std::filesystem::create_directories(d);
        if (!std::filesystem::exists(d / "ten.mp3")) {
            const std::string wav = (d / "ten.wav").string(), mp3 = (d / "ten.mp3").string();
            if (std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav +
                             "' synth 600 sine 220 sine 330 pinknoise vol 0.3 >/dev/null 2>&1")
                                .c_str()) != 0 ||
                std::system(("ffmpeg -nostdin -y -i '" + wav + "' -c:a libmp3lame -b:a 192k '" +
                             mp3 + "' >/dev/null 2>&1")
                                .c_str()) != 0)
                std::fprintf(stderr, "wave map bench: the MP3 could not be made\n");
            std::filesystem::remove(wav);
        }
        return d;
    }();
    return dir;
}

void BM_WaveMapScanMp3(benchmark::State& state)
{
    const auto mp3 = (WaveMapBenchFolder() / "ten.mp3").u16string();
    const auto out = (WaveMapBenchFolder() / "ten.wmc").u16string();
    if (!TWaveMapper::BuildFile(mp3, out, {})) {  // warm
        state.SkipWithError("the scan failed");
        return;
    }
    for (auto _ : state)
        if (!TWaveMapper::BuildFile(mp3, out, {}))
            state.SkipWithError("the scan failed");
    TWaveMapper m;
    int64_t r = 0;
    m.Open(out, r);
    state.counters["sample_bytes"] = double(r);
}

void BM_FfmpegPcmS8(benchmark::State& state)
{
    std::string in = (WaveMapBenchFolder() / "ten.mp3").string();
    std::string out = (WaveMapBenchFolder() / "ten.s8").string();
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-threads", "1", "-i", in,
                                     "-ar", "44100", "-ac", "2", "-c:a", "pcm_s8", "-f", "s8",
                                     out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    auto run = [&] {
        pid_t pid = 0;
        int status = 0;
        return posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (!run())
        state.SkipWithError("ffmpeg failed");
    for (auto _ : state)
        if (!run())
            state.SkipWithError("ffmpeg failed");
    posix_spawn_file_actions_destroy(&quiet);
    state.counters["sample_bytes"] = double(std::filesystem::file_size(out));
}

BENCHMARK(BM_WaveMapScanMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegPcmS8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
