// Publishing a photo show against GNU cat writing the same bytes into one file, same run, warm
// cache: our builder writes the player followed by the packed show (every photo scrambled,
// method 2) under a temporary name and renames it; cat writes the player and the photos into
// one file.
//
// Sizes come from the environment:
//   KOV_BENCH_PUBLISH_PHOTOS   photos in the show (default 500)
//   KOV_BENCH_PUBLISH_KB       size of each photo in KiB (default 200)
//   KOV_BENCH_PUBLISH_PLAYER_MB size of the player (default 70, about our player's size)
// The data (bytes that do not pack, like JPEG data) live in a folder below $TMPDIR (or /tmp)
// removed when the program ends; every run reads them from the page cache.
//
// The sample project of the program folder is published as the program's "--publish" does it
// (opened, loaded, built, checked) with the real player, against cat writing that player and
// every file of the sample's folder into one file, and against the floor of a safe write of
// the same bytes (cat, then sync and mv, as our builder flushes and renames).
#include "BadMedia.h"
#include "BuildExecutable.h"
#include "KovShowModel.h"
#include "PublishCommand.h"
#include "ProgramTypes.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

int EnvInt(const char* name, int def)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : def;
}

struct TPublishData {
    fs::path Root, Player, Out;
    std::vector<fs::path> Photos;
    TRef<TIniFile> Project;

    TPublishData()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovpublishbenchXXXXXX";
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Root = t;
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (Root / "home").c_str(), 1);
        FreeKovProgram();
        std::mt19937_64 random(7);
        auto fill = [&random](const fs::path& p, size_t bytes) {
            std::string data(bytes, '\0');
            for (size_t i = 0; i + 8 <= bytes; i += 8) {
                const uint64_t r = random();
                std::memcpy(&data[i], &r, 8);
            }
            std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(bytes));
        };
        Player = Root / "KovViewerX";
        fill(Player, size_t(EnvInt("KOV_BENCH_PUBLISH_PLAYER_MB", 70)) << 20);
        GetKovProgram()->PlayerForExecutables = Player.u16string();
        const int photos = EnvInt("KOV_BENCH_PUBLISH_PHOTOS", 500);
        const size_t kb = size_t(EnvInt("KOV_BENCH_PUBLISH_KB", 200));
        std::string text = "[Main]\r\nminorversion=34\r\n";
        std::string times = "[Times]\r\nopt_slidescount=" + std::to_string(photos) + "\r\n";
        // Photos the builder takes for pictures: a small JPEG whose comments fill it to its size.
        auto photo = [&](const fs::path& p, size_t bytes) {
            fill(p, bytes);
            std::ifstream in(p, std::ios::binary);
            std::string noise((std::istreambuf_iterator<char>(in)), {});
            std::string jpeg = kov::test::TinyJpeg();
            for (size_t at = 0; jpeg.size() + 4 <= bytes;) {
                const size_t n = std::min<size_t>({bytes - jpeg.size() - 4, 65533, noise.size() - at});
                jpeg.insert(2, "\xff\xfe" + std::string{char((n + 2) >> 8), char((n + 2) & 0xff)} +
                                   noise.substr(at, n));
                at += n;
                if (n == 0)
                    break;
            }
            std::ofstream(p, std::ios::binary | std::ios::trunc) << jpeg;
        };
        for (int i = 1; i <= photos; ++i) {
            const fs::path p = Root / ("photo" + std::to_string(i) + ".jpg");
            photo(p, kb * 1024 + size_t(i));
            Photos.push_back(p);
            text += "[Slide" + std::to_string(i) + "]\r\nobject Container:Root\r\n"
                    "object I:Image\r\nImageName=" + p.string() + "\r\nend\r\nend\r\n";
            times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(3000 * i) + "\r\n";
        }
        Project = New<TIniFile>();
        const std::string all = text + times;
        auto s = New<TMemoryStream>();
        s->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(all.data()), all.size()),
                 0, int32_t(all.size()));
        s->SetPosition(0);
        Project->LoadFromStream(s.Get());
        Out = Root / "out";
        fs::create_directories(Out);
    }
    ~TPublishData()
    {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    int64_t Bytes() const
    {
        int64_t n = int64_t(fs::file_size(Player));
        for (const fs::path& p : Photos)
            n += int64_t(fs::file_size(p));
        return n;
    }
};

TPublishData& Data()
{
    static TPublishData data;
    return data;
}

void BM_PublishShow(benchmark::State& state)
{
    TPublishData& d = Data();
    auto builder = New<TThreadCreateExecutable>();
    builder->Synchronous = true;
    const fs::path target = d.Out / "Show";
    for (auto _ : state) {
        // Each run publishes a fresh copy of the document, as the shell does.
        auto ini = New<TIniFile>();
        TByteString text;
        d.Project->SaveToEscapedText(text);
        ini->LoadFromEscapedText(text);
        builder->Build(ShowModelOf(ini.Get()).Get(), kPublishExe, target.u16string());
    }
    state.SetBytesProcessed(state.iterations() * d.Bytes());
}

void BM_CatPlayerAndPhotos(benchmark::State& state)
{
    TPublishData& d = Data();
    std::string cmd = "cat '" + d.Player.string() + "'";
    for (const fs::path& p : d.Photos)
        cmd += " '" + p.string() + "'";
    cmd += " > '" + (d.Out / "cat").string() + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("cat failed");
    state.SetBytesProcessed(state.iterations() * d.Bytes());
}

// The sample project's media and project files, and the player they are published with.
std::vector<fs::path> SampleFiles()
{
    std::vector<fs::path> files{KOV_VIEWER_EXE};
    for (const auto& e : fs::recursive_directory_iterator(fs::u8path(KOV_SAMPLE_PROJECT_FOLDER)))
        if (e.is_regular_file() && e.path().extension() != ".stamp")
            files.push_back(e.path());
    return files;
}

void BM_PublishSampleProject(benchmark::State& state)
{
    TPublishData& d = Data();
    GetKovProgram()->PlayerForExecutables = UTF8ToUnicode(KOV_VIEWER_EXE);
    const UnicodeString project =
        UTF8ToUnicode((fs::u8path(KOV_SAMPLE_PROJECT_FOLDER) / "Sample Project.kov").string());
    const fs::path target = d.Out / "SampleShow";
    // Its progress lines are not what is measured.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        UnicodeString error;
        if (RunPublishCommand(project, target.u16string(), kPublishExe, error) != 0) {
            state.SkipWithError(UnicodeToUTF8(error).c_str());
            break;
        }
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    GetKovProgram()->PlayerForExecutables = d.Player.u16string();
    int64_t bytes = 0;
    for (const fs::path& f : SampleFiles())
        bytes += int64_t(fs::file_size(f));
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_CatSampleProject(benchmark::State& state)
{
    TPublishData& d = Data();
    std::string cmd = "cat";
    int64_t bytes = 0;
    for (const fs::path& f : SampleFiles()) {
        cmd += " '" + f.string() + "'";
        bytes += int64_t(fs::file_size(f));
    }
    cmd += " > '" + (d.Out / "samplecat").string() + "'";
    std::system((cmd + " 2>/dev/null").c_str());  // warms the page cache
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("cat failed");
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The floor of a safe replacement: cat into a new file, flushed to the disk (as our builder
// does before it renames), renamed over the last one.
void BM_CatSyncRenameSampleProject(benchmark::State& state)
{
    TPublishData& d = Data();
    const std::string temp = (d.Out / "samplecat.new").string();
    const std::string target = (d.Out / "samplecat").string();
    std::string cmd = "cat";
    int64_t bytes = 0;
    for (const fs::path& f : SampleFiles()) {
        cmd += " '" + f.string() + "'";
        bytes += int64_t(fs::file_size(f));
    }
    cmd += " > '" + temp + "' && sync '" + temp + "' && mv '" + temp + "' '" + target + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("cat, sync or mv failed");
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Warm the page cache with one untimed pass of each before either is measured.
void BM_Warm(benchmark::State& state)
{
    for (auto _ : state) {
    }
    TPublishData& d = Data();
    std::string cmd = "cat '" + d.Player.string() + "'";
    for (const fs::path& p : d.Photos)
        cmd += " '" + p.string() + "'";
    std::system((cmd + " > /dev/null").c_str());
}

}  // namespace

BENCHMARK(BM_Warm)->Iterations(1);
BENCHMARK(BM_CatPlayerAndPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PublishShow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatSampleProject)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PublishSampleProject)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CatSyncRenameSampleProject)->Unit(benchmark::kMillisecond)->Iterations(10);
