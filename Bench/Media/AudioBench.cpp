// Audio against the reference tools, on the same files in the same run, one thread each.
//
// Decoding to 16-bit PCM: a three-minute stereo MP3 through our opener chain (libmpg123)
// against "mpg123 -t" (decodes, writes nothing), and the same music as AAC in MP4 through our
// chain (FFmpeg) against "ffmpeg -threads 1 ... -f null -" (decodes and converts to 16-bit,
// writes nothing). Mixing: eight five-minute WAV files overlapping for their whole length,
// through our mixer against "sox -m ... -n". The tools run as processes, so their times include
// starting up; ours include opening the files. The files are made once, before the first
// benchmark; each side runs once untimed first.
#include "qxAudioSource.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace kov;

constexpr int kMixItems = 8;

const std::filesystem::path& AudioBenchFolder()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-audio-bench";
        std::filesystem::create_directories(d);
        auto run = [](const std::string& cmd) {
            if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
                std::fprintf(stderr, "audio bench: failed: %s\n", cmd.c_str());
        };
        auto p = [&d](const char* name) { return "'" + (d / name).string() + "'"; };
        if (!std::filesystem::exists(d / "music.mp3") || !std::filesystem::exists(d / "music.m4a")) {
            // Something like music: chords with a little noise.
            run("sox -n -r 44100 -c 2 -b 16 " + p("music.wav") +
                " synth 180 sine 220 sine 277 sine 330 pinknoise vol 0.3");
            run("ffmpeg -nostdin -y -i " + p("music.wav") + " -c:a libmp3lame -b:a 192k " +
                p("music.mp3"));
            run("ffmpeg -nostdin -y -i " + p("music.wav") + " -c:a aac -b:a 192k " +
                p("music.m4a"));
        }
        for (int i = 0; i < kMixItems; ++i) {
            const std::string name = "item" + std::to_string(i) + ".wav";
            if (!std::filesystem::exists(d / name))
                run("sox -n -r 44100 -c 2 -b 16 " + p(name.c_str()) + " synth 300 sine " +
                    std::to_string(200 + 50 * i) + " vol 0.1");
        }
        return d;
    }();
    return dir;
}

std::string BenchPath(const std::string& name)
{
    return (AudioBenchFolder() / name).string();
}

// Reads a source to its end; the bytes read.
int64_t Drain(TAudioSource& s, std::vector<uint8_t>& buf)
{
    int64_t total = 0;
    for (;;) {
        const int32_t n = s.ReadAdvance(buf);
        if (n <= 0)
            break;
        total += n;
        if (size_t(n) < buf.size())
            break;
    }
    return total;
}

void DecodeOurs(benchmark::State& state, const char* name)
{
    const std::u16string path = (AudioBenchFolder() / name).u16string();
    std::vector<uint8_t> buf(65536);
    auto once = [&] {
        TRef<TAudioSource> s = OpenAudioSource(path, 0);
        return s ? Drain(*s, buf) : 0;
    };
    const int64_t bytes = once();  // warm
    if (bytes <= 0) {
        state.SkipWithError("the file did not decode");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.counters["AudioSeconds"] = double(bytes) / 176400.0;
}

void RunTool(benchmark::State& state, std::vector<std::string> args)
{
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0)
            a = BenchPath(a.substr(1));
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
    if (!run()) {  // warm
        state.SkipWithError("the tool failed");
        posix_spawn_file_actions_destroy(&quiet);
        return;
    }
    for (auto _ : state)
        if (!run()) {
            state.SkipWithError("the tool failed");
            break;
        }
    posix_spawn_file_actions_destroy(&quiet);
}

void BM_Mp3Decode_Ours(benchmark::State& state) { DecodeOurs(state, "music.mp3"); }
void BM_Mp3Decode_Mpg123(benchmark::State& state)
{
    RunTool(state, {"mpg123", "-q", "-t", "@music.mp3"});
}
void BM_AacDecode_Ours(benchmark::State& state) { DecodeOurs(state, "music.m4a"); }
void BM_AacDecode_FFmpeg(benchmark::State& state)
{
    RunTool(state, {"ffmpeg", "-nostdin", "-threads", "1", "-i", "@music.m4a", "-f", "null",
                    "-"});
}

UnicodeString MixText()
{
    auto p = New<TCompositeParams>();
    p->Duration = 300000;
    for (int i = 0; i < kMixItems; ++i) {
        TCompositeItem* item = p->AddItem(
            (AudioBenchFolder() / ("item" + std::to_string(i) + ".wav")).u16string(), 0);
        item->Duration = 300000;
    }
    return p->SaveToText();
}

void BM_Mix8Items5Min_Ours(benchmark::State& state)
{
    const UnicodeString text = MixText();
    std::vector<uint8_t> buf(65536);
    auto once = [&]() -> int64_t {
        TRef<TCompositeAudioSource> m = OpenCompositeSource(text, 0, 44100);
        if (!m)
            return 0;
        int64_t total = 0;
        while (m->Position < m->Length)
            total += m->ReadAdvance(buf);
        return total;
    };
    if (once() <= 0) {
        state.SkipWithError("the mix did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
}

void BM_Mix8Items5Min_SoxM(benchmark::State& state)
{
    std::vector<std::string> args = {"sox", "-m"};
    for (int i = 0; i < kMixItems; ++i)
        args.push_back("@item" + std::to_string(i) + ".wav");
    args.push_back("-n");
    RunTool(state, args);
}

BENCHMARK(BM_Mp3Decode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Mp3Decode_Mpg123)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_AacDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_AacDecode_FFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Mix8Items5Min_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Mix8Items5Min_SoxM)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace
