// Transition packages: exporting 20 user transitions with 200 MB of media (one 10 MB picture
// each, random bytes) into a package and importing it into an empty catalogue, against Info-ZIP
// "zip -r" of the same tree plus "unzip" into an empty folder, in the same run. Needs no
// display: --benchmark_filter=Package.
#include "kovEffectFiles.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int32_t kTransitions = 20;
// 10 << 20 is 10,485,760 bytes, so the 20 pictures come to 209,715,200 bytes per iteration. The
// size must stay a multiple of 8, because the pictures are filled with whole 64-bit words.
constexpr size_t kMediaBytes = size_t(10) << 20;

// Kept apart from BenchDir's own static so that RemoveData, which atexit calls without arguments,
// can reach the path.
fs::path& DataDir()
{
    static fs::path dir;
    return dir;
}

void RemoveData()
{
    // The error_code overload reports a failed removal without throwing; an exception leaving an
    // atexit handler would end in std::terminate.
    std::error_code ec;
    fs::remove_all(DataDir(), ec);
}

fs::path BenchDir()
{
    // Built on the first call only, so both benchmarks read the same tree whichever of them runs
    // first. The process id keeps concurrent runs apart.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kov-bench-packages-" + std::to_string(getpid()));
        fs::remove_all(d);
        // Set before atexit is called: exit handlers and static destructors run in reverse order,
        // so RemoveData still finds the path alive.
        DataDir() = d;
        std::atexit(&RemoveData);
        // The fixed seed gives the same bytes on each run, and random bytes leave a compressor
        // next to nothing to gain.
        std::mt19937_64 random(7);
        std::string text = "[Main]\r\nminorversion=34\r\nobject TheEffect:AnEffect\r\n";
        std::string sections;
        for (int32_t i = 0; i < kTransitions; ++i) {
            const std::string name = "u" + std::to_string(i);
            const fs::path media = d / "user/Transitions" / name / "picture.jpg";
            fs::create_directories(media.parent_path());
            std::vector<uint64_t> bytes(kMediaBytes / 8);
            for (uint64_t& b : bytes)
                b = random();
            std::ofstream(media, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(kMediaBytes));
            // For i = 0 the entry u0 has slide_1=su0, which names the section [effect_su0] added
            // below; that section's image is user/Transitions/u0/picture.jpg once %store% stands
            // for the user folder.
            text += "  object " + name + ":custom\r\n    caption=Transition " + name +
                    "\r\n    slide_1=s" + name + "\r\n  end\r\n";
            sections += "[effect_s" + name + "]\r\nobject Container:Root\r\n  object p:Image\r\n"
                        "    ImageName=%store%/Transitions/" + name + "/picture.jpg\r\n  end\r\nend\r\n";
        }
        text += "end\r\n" + sections;
        std::ofstream(d / "user/effectuser.ini", std::ios::binary) << text;
        return d;
    }();
    return dir;
}

void BM_PackageExportImport(benchmark::State& state)
{
    const fs::path dir = BenchDir();
    auto user = New<TIniFile>();
    user->LoadFromFile(UTF8ToUnicode((dir / "user/effectuser.ini").string()));
    auto source = New<TKOVEffectManager>(new TIniEffectManagerData(user.Get()));
    source->VirtualEntries = false;
    source->SetBasePath(UTF8ToUnicode((dir / "user").string()) + u"/");
    // Plain pointers taken from source, which therefore has to outlive the loop.
    std::vector<TEffectProp*> entries;
    for (int32_t i = 0; i < source->StoredCount(); ++i)
        entries.push_back(source->GetEffect(i));
    const UnicodeString package = UTF8ToUnicode((dir / "out.koveff").string());
    for (auto _ : state) {
        // Clearing the last iteration's output and making a fresh catalogue stay off the clock. On
        // the first pass there is nothing to remove, which neither call treats as an error.
        state.PauseTiming();
        fs::remove_all(dir / "store");
        fs::remove(dir / "out.koveff");
        auto empty = New<TIniFile>();
        auto target = New<TKOVEffectManager>(new TIniEffectManagerData(empty.Get()));
        target->VirtualEntries = false;
        state.ResumeTiming();
        const int32_t n = ExportTransitionFile(entries, kNewestEffectFormat, package);
        const UnicodeString names = ImportTransitionFile(
            package, u"12.04", target.Get(), UTF8ToUnicode((dir / "store").string()), nullptr);
        // n checks the export and StoredCount the import, so a fast run that lost entries is not
        // reported as a result.
        if (n != kTransitions || target->StoredCount() != kTransitions)
            state.SkipWithError("the package did not carry every transition");
        benchmark::DoNotOptimize(names);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransitions * int64_t(kMediaBytes));
}
BENCHMARK(BM_PackageExportImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PackageZipUnzipPeer(benchmark::State& state)
{
    const fs::path dir = BenchDir();
    // The cd makes the archive's names relative to the Transitions folder.
    const std::string zip = "cd '" + (dir / "user/Transitions").string() + "' && zip -q -r '" +
                            (dir / "peer.zip").string() + "' .";
    const std::string unzip =
        "unzip -q '" + (dir / "peer.zip").string() + "' -d '" + (dir / "peer").string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // Leftovers would change the work: zip updates an existing archive, and unzip asks before
        // overwriting files.
        fs::remove_all(dir / "peer");
        fs::remove(dir / "peer.zip");
        state.ResumeTiming();
        if (std::system(zip.c_str()) != 0 || std::system(unzip.c_str()) != 0)
            state.SkipWithError("zip or unzip failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransitions * int64_t(kMediaBytes));
}
// Wall time is needed here because zip and unzip run as child processes, whose CPU time is not
// counted in this one.
BENCHMARK(BM_PackageZipUnzipPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
