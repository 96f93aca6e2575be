// Thumbnails of a folder of camera photos: the thumbnail pool against libvips' vipsthumbnail.
//
// The folder holds 200 JPEG photos of 12 and 24 megapixels with EXIF blocks (camera, date,
// orientation: every fourth one stands upright through its orientation tag), made once and
// kept in the temporary folder for later runs. Both sides make 160-pixel thumbnails of every
// file with every core busy: the pool with one worker per core, vipsthumbnail as one process
// per core over its share of the files (it writes each thumbnail as a JPEG file; the pool
// hands bitmaps to the main thread). Cold: each round makes a new pool, whose workers open
// every file anew (no picture is cached in the process); the files themselves come from the
// operating system's page cache for both sides alike.
#include "qxApplication.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kThumbBenchFiles = 200;
constexpr int kThumbBenchBox = 160;

// A photo-like picture: smooth shapes, fine texture and sensor noise (RGB).
std::vector<uint8_t> ThumbBenchPhoto(int w, int h, int variant)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    const double fx = 0.0011 + 0.0003 * variant, fy = 0.0017 - 0.0002 * variant;
    // Rows are independent: spread them over the cores.
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            uint32_t seed = 12345u + uint32_t(t) * 7919u + uint32_t(variant);
            for (int y = t; y < h; y += threads) {
                uint8_t* p = &rgb[size_t(y) * w * 3];
                const double sy = std::sin(y * fy), cy = std::cos(y * 0.0023);
                for (int x = 0; x < w; ++x, p += 3) {
                    seed = seed * 1103515245u + 12345u;
                    const int noise = int((seed >> 16) & 15) - 8;
                    const double a = std::sin(x * fx) * cy + sy;
                    const double t2 = ((x ^ y) & 31) - 16;
                    p[0] = uint8_t(std::clamp(int(120 + 60 * a + t2) + noise, 0, 255));
                    p[1] = uint8_t(std::clamp(int(110 + 50 * sy + t2) + noise, 0, 255));
                    p[2] = uint8_t(std::clamp(int(100 + 40 * a * sy - t2) + noise, 0, 255));
                }
            }
        });
    for (auto& t : pool)
        t.join();
    return rgb;
}

// An EXIF APP1 segment (marker included) as cameras write it: make, model, orientation and
// date in IFD0, big-endian.
std::vector<uint8_t> ThumbBenchExif(int index, uint16_t orientation)
{
    std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto put16 = [&](uint16_t v) { tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto put32 = [&](uint32_t v) {
        tiff.insert(tiff.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    const std::string make = "KovCam", model = "KC-24 Mark II";
    char date[32];
    std::snprintf(date, sizeof date, "2024:05:%02d 10:%02d:%02d", 1 + index % 28, index % 60,
                  (index * 7) % 60);
    const uint16_t entries = 4;
    const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
    std::vector<uint8_t> data;
    auto text = [&](const std::string& s) {
        const uint32_t at = dataAt + uint32_t(data.size());
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        if (data.size() % 2)
            data.push_back(0);
        return at;
    };
    const uint32_t makeAt = text(make), modelAt = text(model), dateAt = text(date);
    put16(entries);
    put16(0x010F), put16(2), put32(uint32_t(make.size() + 1)), put32(makeAt);
    put16(0x0110), put16(2), put32(uint32_t(model.size() + 1)), put32(modelAt);
    put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
    put16(0x0132), put16(2), put32(20), put32(dateAt);
    put32(0);
    tiff.insert(tiff.end(), data.begin(), data.end());
    std::vector<uint8_t> seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    const size_t len = seg.size() - 2;
    seg[2] = uint8_t(len >> 8);
    seg[3] = uint8_t(len);
    return seg;
}

// The folder of photos, made on first use (and kept between runs).
const std::vector<std::string>& ThumbBenchFolder()
{
    static const std::vector<std::string> files = [] {
        const fs::path dir = fs::temp_directory_path() / "kov-thumbnail-bench-v1";
        const fs::path done = dir / "complete";
        std::vector<std::string> names;
        for (int i = 0; i < kThumbBenchFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
            names.push_back((dir / name).string());
        }
        if (fs::exists(done))
            return names;
        fs::create_directories(dir);
        // Four pictures, two of 24 and two of 12 megapixels; each file is one of them with an
        // EXIF block of its own.
        const int sizes[4][2] = {{6000, 4000}, {4000, 3000}, {6016, 4016}, {4032, 3024}};
        std::vector<std::vector<uint8_t>> bodies;
        tjhandle tj = tjInitCompress();
        for (int v = 0; v < 4; ++v) {
            const int w = sizes[v][0], h = sizes[v][1];
            const std::vector<uint8_t> rgb = ThumbBenchPhoto(w, h, v);
            unsigned char* out = nullptr;
            unsigned long outSize = 0;
            if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &outSize, TJSAMP_420, 92, 0))
                std::abort();
            // Without the SOI and the JFIF segment the library wrote: the EXIF block comes
            // first, as in a camera file.
            size_t at = 2;
            if (out[2] == 0xFF && out[3] == 0xE0)
                at = 4 + (size_t(out[4]) << 8 | out[5]);
            bodies.emplace_back(out + at, out + outSize);
            tjFree(out);
        }
        tjDestroy(tj);
        for (int i = 0; i < kThumbBenchFiles; ++i) {
            std::ofstream f(names[size_t(i)], std::ios::binary);
            const uint8_t soi[2] = {0xFF, 0xD8};
            f.write(reinterpret_cast<const char*>(soi), 2);
            const std::vector<uint8_t> exif = ThumbBenchExif(i, i % 4 == 3 ? 6 : 1);
            f.write(reinterpret_cast<const char*>(exif.data()), std::streamsize(exif.size()));
            const std::vector<uint8_t>& body = bodies[size_t(i) % 4];
            f.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        }
        std::ofstream(done) << "ok\n";
        return names;
    }();
    return files;
}

int ThumbBenchCores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_ThumbnailFolder_Pool(benchmark::State& state)
{
    const std::vector<std::string>& files = ThumbBenchFolder();
    std::vector<UnicodeString> paths;
    for (const std::string& f : files)
        paths.push_back(fs::path(f).u16string());
    const int workers = ThumbBenchCores();
    int delivered = 0;
    bool allPictures = true;
    auto onResult = [&](int32_t, TThreadImageData*& r) {
        allPictures &= r->ImageSize.Width > 0 && r->Result &&
                       std::max(r->Result->Params.Width, r->Result->Params.Height) ==
                           kThumbBenchBox;
        if (++delivered == int(paths.size()))
            Application->Terminate();
    };
    for (auto _ : state) {
        CreateApplication();  // a new loop each round: Run finishes its application
        delivered = 0;
        TRef<TImageTaskPoolEx> pool =
            CreateImageTaskPool(TImageResultMethod::Of(onResult), workers);
        for (const UnicodeString& p : paths)
            pool->AddTask(p, p, {kThumbBenchBox, kThumbBenchBox}, ikPicture, false);
        Application->Run();  // sleeps between results
        pool.Reset();
    }
    Free(Application);
    if (!allPictures)
        state.SkipWithError("a file gave no thumbnail of the box's size");
    state.counters["files/s"] = benchmark::Counter(double(paths.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_ThumbnailFolder_Pool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ThumbnailFolder_Vipsthumbnail(benchmark::State& state)
{
    const std::vector<std::string>& files = ThumbBenchFolder();
    const char* tool = "/usr/bin/vipsthumbnail";
    if (access(tool, X_OK) != 0) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    const fs::path out = fs::temp_directory_path() / "kov-thumbnail-bench-vips-out";
    const int processes = ThumbBenchCores();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            std::vector<std::string> args = {tool, "-s", std::to_string(kThumbBenchBox), "-o",
                                             (out / "%s.jpg").string()};
            for (size_t i = size_t(p); i < files.size(); i += size_t(processes))
                args.push_back(files[i]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid;
            if (posix_spawn(&pid, tool, nullptr, nullptr, argv.data(), environ) != 0) {
                state.SkipWithError("vipsthumbnail could not be started");
                return;
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("vipsthumbnail failed");
        }
    }
    const auto made = std::distance(fs::directory_iterator(out), fs::directory_iterator());
    if (made != std::ptrdiff_t(files.size()))
        state.SkipWithError("vipsthumbnail did not make every thumbnail");
    state.counters["files/s"] = benchmark::Counter(double(files.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["processes"] = processes;
}
BENCHMARK(BM_ThumbnailFolder_Vipsthumbnail)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
