// Publishing a show of many small PNG pictures with an empty converted-images folder, at three
// show lengths: every picture is converted into the folder once, so the time per picture stays
// flat when nothing is done per picture over the whole folder. The pictures are 16 x 16 pixels
// (the decode and the packed copy are small: what grows is the work around them); the player
// is 1 MB. The floor: the same pictures read, their pixels inflated with zlib and written to a
// folder of their own, one file each, then put on the disk with one sync as the cache does.
//
// The data live in a folder below $TMPDIR (or /tmp) removed when the program ends.
#include "BuildExecutable.h"
#include "KovShowModel.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kPngSide = 16;
constexpr int kMostPngs = 20000;

void AppendBE32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += char((v >> s) & 0xff);
}

void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    AppendBE32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    AppendBE32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                   uInt(body.size()))));
}

// A 16 x 16 RGB picture whose pixels depend on n.
std::string SmallPng(int n)
{
    std::string raw;
    for (int y = 0; y < kPngSide; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < kPngSide; ++x) {
            raw += char((n + x) & 0xff);
            raw += char((n >> 8) + y);
            raw += char(x * y);
        }
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    packed.resize(size);
    std::string header;
    AppendBE32(header, kPngSide);
    AppendBE32(header, kPngSide);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    return png;
}

struct TPngShows {
    fs::path Root, Player, Converted;
    std::vector<fs::path> Pictures;

    TPngShows()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovpngpublishXXXXXX";
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Root = t;
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (Root / "home").c_str(), 1);
        FreeKovProgram();
        Player = Root / "KovViewerX";
        std::ofstream(Player, std::ios::binary) << std::string(1 << 20, 'p');
        fs::create_directories(Root / "pictures");
        for (int i = 0; i < kMostPngs; ++i) {
            Pictures.push_back(Root / "pictures" / ("picture" + std::to_string(i) + ".png"));
            std::ofstream(Pictures.back(), std::ios::binary) << SmallPng(i);
        }
        Converted = fs::path(GetKovProgram()->ConvertedImagesFolder);
    }
    ~TPngShows()
    {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    // A project of the first n pictures, one slide each.
    TRef<TIniFile> Project(int64_t n) const
    {
        std::string text = "[Main]\r\nminorversion=34\r\n";
        std::string times = "[Times]\r\nopt_slidescount=" + std::to_string(n) + "\r\n";
        for (int64_t i = 1; i <= n; ++i) {
            text += "[Slide" + std::to_string(i) + "]\r\nobject Container:Root\r\n"
                    "object I:Image\r\nImageName=" + Pictures[size_t(i - 1)].string() +
                    "\r\nend\r\nend\r\n";
            times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(3000 * i) + "\r\n";
        }
        const std::string all = text + times;
        auto s = New<TMemoryStream>();
        s->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(all.data()), all.size()),
                 0, int32_t(all.size()));
        s->SetPosition(0);
        auto project = New<TIniFile>();
        project->LoadFromStream(s.Get());
        return project;
    }
};

TPngShows& PngShows()
{
    static TPngShows shows;
    return shows;
}

void BM_PublishPngShowColdCache(benchmark::State& state)
{
    TPngShows& d = PngShows();
    GetKovProgram()->PlayerForExecutables = d.Player.u16string();
    const TRef<TIniFile> project = d.Project(state.range(0));
    TByteString text;
    project->SaveToEscapedText(text);
    auto builder = New<TThreadCreateExecutable>();
    builder->Synchronous = true;
    const fs::path target = d.Root / "Show";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(d.Converted, ignored);
        auto ini = New<TIniFile>();
        ini->LoadFromEscapedText(text);
        state.ResumeTiming();
        builder->Build(ShowModelOf(ini.Get()).Get(), kPublishExe, target.u16string());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PublishPngShowColdCache)
    ->Unit(benchmark::kMillisecond)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1);

// The floor: each picture read, inflated and written to a file of its own; one sync at the end.
void BM_PngReadInflateWriteFloor(benchmark::State& state)
{
    TPngShows& d = PngShows();
    const fs::path out = d.Root / "floor";
    std::vector<uint8_t> pixels(size_t(kPngSide) * (kPngSide * 3 + 1));
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(out, ignored);
        fs::create_directories(out);
        state.ResumeTiming();
        for (int64_t i = 0; i < state.range(0); ++i) {
            std::ifstream in(d.Pictures[size_t(i)], std::ios::binary);
            const std::string png((std::istreambuf_iterator<char>(in)), {});
            // The one IDAT chunk starts after the signature, IHDR (25 bytes) and its header.
            const uint32_t length = (uint32_t(uint8_t(png[33])) << 24) |
                                    (uint32_t(uint8_t(png[34])) << 16) |
                                    (uint32_t(uint8_t(png[35])) << 8) | uint8_t(png[36]);
            uLongf size = uLongf(pixels.size());
            uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(png.data() + 41),
                       length);
            const std::string name = (out / (std::to_string(i) + ".bmp")).string();
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, pixels.data(), size) != ssize_t(size))
                state.SkipWithError("write failed");
            close(fd);
        }
        const int dir = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || syncfs(dir) != 0)
            state.SkipWithError("sync failed");
        close(dir);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PngReadInflateWriteFloor)
    ->Unit(benchmark::kMillisecond)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1);

}  // namespace
