// Stills through the media layer against the reference tools, on the same file in the same run.
//
// A 12-megapixel HEIC is opened and decoded by our loader (store, then level 0 as a bitmap)
// against libheif's heif-convert writing the same picture as a Y4M file (the output it writes
// fastest: no compression); a 12-megapixel WebP by our loader against dwebp writing a PPM. The
// tools run as processes, so their times include starting up; ours include opening the file.
// The files are made once, before the first benchmark, from a photo-like picture (ffmpeg's test
// pattern with sensor noise); each side runs once untimed first. Our level-0 bitmap of a large
// still lives in huge pages, so the first touches of its pages cost little; the tools write
// their output to a file.
#include "SysBitmap.h"
#include "qxImage.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace kov;

const std::filesystem::path& StillBenchFolder()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-still-bench";
        std::filesystem::create_directories(d);
        const std::string png = (d / "photo.png").string();
        auto run = [](const std::string& cmd) {
            if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
                std::fprintf(stderr, "still bench: failed: %s\n", cmd.c_str());
        };
        if (!std::filesystem::exists(d / "photo.heic") ||
            !std::filesystem::exists(d / "photo.webp")) {
            run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=4000x3000 -vf noise=alls=10:allf=t "
                "-frames:v 1 -pix_fmt rgb24 '" + png + "'");
            run("heif-enc -q 80 '" + png + "' -o '" + (d / "photo.heic").string() + "'");
            run("cwebp -quiet -q 80 '" + png + "' -o '" + (d / "photo.webp").string() + "'");
        }
        return d;
    }();
    return dir;
}

void StillBenchOurs(benchmark::State& state, const char* name)
{
    const std::u16string path = (StillBenchFolder() / name).u16string();
    LoadImageFromFile(path);  // warm: libraries loaded, file cached, as for the tool below
    for (auto _ : state) {
        TRef<TImage> image = LoadImageFromFile(path);
        if (!image || !image->GetBitmap()) {
            state.SkipWithError("the still did not load");
            return;
        }
        benchmark::DoNotOptimize(image->GetBitmap());
    }
    state.counters["MPixels"] = 12;
}

void StillBenchTool(benchmark::State& state, std::vector<std::string> args)
{
    const std::filesystem::path& d = StillBenchFolder();
    for (std::string& a : args) {
        if (a.rfind("@", 0) == 0)
            a = (d / a.substr(1)).string();
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto run = [&argv] {
        pid_t pid = 0;
        int status = 0;
        return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    run();  // warm
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError("the tool failed");
            return;
        }
    }
}

void BM_Heic12MP_Ours(benchmark::State& state) { StillBenchOurs(state, "photo.heic"); }
void BM_Heic12MP_HeifConvert(benchmark::State& state)
{
    StillBenchTool(state, {"heif-convert", "--quiet", "@photo.heic", "@out.y4m"});
}
void BM_WebP12MP_Ours(benchmark::State& state) { StillBenchOurs(state, "photo.webp"); }
void BM_WebP12MP_Dwebp(benchmark::State& state)
{
    StillBenchTool(state, {"dwebp", "-quiet", "@photo.webp", "-ppm", "-o", "@out.ppm"});
}

BENCHMARK(BM_Heic12MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Heic12MP_HeifConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_WebP12MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_WebP12MP_Dwebp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace
