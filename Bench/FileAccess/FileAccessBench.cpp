// File access against plain decoding and plain reading, on the same data in the same run.
//
// Shared pictures: 200 JPEG photos asked through GetImage (level 0 fetched) from 8 threads,
// each photo by two threads at once (threads 2g and 2g + 1 walk quarter g of the photos),
// against TurboJPEG decoding each photo once on 8 threads after reading its file with POSIX
// (with the fast DCT our loader uses, and with its default DCT). Each of our threads keeps its
// latest 12 pictures, so photos stay shared between the two threads that walk together without
// 200 decoded photos piling up; the peer keeps as many decoded photos alive (six per thread),
// since fresh memory for every picture is a large part of the cost. The row counts the decodes
// per photo (1 when sharing works). Colour management is off. The pairs walk in step, so one
// thread of a pair waits while the other decodes: four decodes run at a time against the
// peer's eight. The interleaved row keeps every photo asked by two threads at once but lets
// them start on neighbouring photos (thread 2g + 1 walks the quarter with each pair of
// neighbours swapped), so both threads of a pair decode. Every row also counts the CPU time of
// the whole process per photo, which the load of other work on the machine moves less than the
// wall time. A bound row decodes as the peer does on four threads. Named reads: 2,000 files
// opened through OpenStream by "%styles%" names over a chain of three roots (a quarter of the
// names links) and read whole, against POSIX open and read of the paths those names resolve
// to; a third row opens and reads the resolved paths through the system's file API alone, a
// bound row makes only the system calls OpenStream makes.
#include "qxColorProfile.h"
#include "qxImage.h"
#include "qxKovFileAccessor2.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include <benchmark/benchmark.h>
#include <atomic>
#include <fcntl.h>
#include <turbojpeg.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kPhotos = 200, kPhotoWidth = 1280, kPhotoHeight = 960, kThreads = 8;
constexpr size_t kHeldPerThread = 12;
// Our threads walk in four pairs, so about 4 x 12 decoded photos are alive at a time; the
// peer's eight threads keep as many: six each.
constexpr size_t kPeerHeldPerThread = 6;
constexpr int kFolders = 100, kFilesPerFolder = 20, kFileBytes = 4096;

UnicodeString BenchU(const std::string& s)
{
    return UnicodeString(s.begin(), s.end());
}

// CPU time of the whole process (every thread), in milliseconds.
double ProcessCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

fs::path* gBenchDir = nullptr;

void RemoveBenchDir()
{
    std::error_code ignored;
    fs::remove_all(*gBenchDir, ignored);
}

// The photos and named files, removed when the program ends.
fs::path BenchDir()
{
    static const fs::path dir = [] {
        char templ[] = "/tmp/kovfa-bench-XXXXXX";
        if (!mkdtemp(templ))
            std::abort();
        gBenchDir = new fs::path(templ);
        std::atexit(RemoveBenchDir);
        return fs::path(templ);
    }();
    return dir;
}

void WriteBytes(const fs::path& path, const void* data, size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

std::vector<uint8_t> ReadPosix(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    uint8_t buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    close(fd);
    return bytes;
}

// The photos, written once: smooth colour fields with texture and noise, different per photo.
const std::vector<std::string>& BenchPhotos()
{
    static const std::vector<std::string> photos = [] {
        std::vector<std::string> paths;
        tjhandle tj = tjInitCompress();
        std::vector<uint8_t> rgb(size_t(kPhotoWidth) * kPhotoHeight * 3);
        uint32_t seed = 99;
        for (int i = 0; i < kPhotos; ++i) {
            for (int y = 0; y < kPhotoHeight; ++y)
                for (int x = 0; x < kPhotoWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int noise = int((seed >> 16) & 15) - 8;
                    const double a = std::sin(x * 0.004 + i + y * 0.003);
                    const double t = std::sin(x * 0.05) * std::sin(y * 0.043) * 12;
                    uint8_t* p = &rgb[(size_t(y) * kPhotoWidth + x) * 3];
                    p[0] = uint8_t(std::clamp(int(128 + 90 * a + t) + noise, 0, 255));
                    const int g = int(120 + 60 * std::cos(y * 0.002 * i)) + noise;
                    p[1] = uint8_t(std::clamp(g, 0, 255));
                    p[2] = uint8_t(std::clamp(int(110 - t * 2) + noise, 0, 255));
                }
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompress2(tj, rgb.data(), kPhotoWidth, 0, kPhotoHeight, TJPF_RGB, &jpeg, &size,
                        TJSAMP_420, 90, 0);
            const fs::path path = BenchDir() / "photos" / ("photo" + std::to_string(i) + ".jpg");
            WriteBytes(path, jpeg, size);
            tjFree(jpeg);
            paths.push_back(path.string());
        }
        tjDestroy(tj);
        return paths;
    }();
    return photos;
}

void SharedPhotosGetImage(benchmark::State& state, bool interleaved)
{
    const std::vector<std::string>& photos = BenchPhotos();
    std::vector<UnicodeString> names;
    for (const std::string& p : photos)
        names.push_back(BenchU(p));
    ColorManagementOff = true;
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    // Providers are asked once per decode: a provider that answers nothing counts them.
    std::atomic<int64_t> decodes{0};
    TRef<TCallbackHandle> counter = accessor->Source()->AddImageProvider(
        [&](TFileSource*, const UnicodeString&) -> TRef<TImage> {
            ++decodes;
            return {};
        });
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        std::vector<std::vector<TRef<TImage>>> held(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Threads 2g and 2g + 1 ask the photos of quarter g, in the same order.
                const int first = (t / 2) * (kPhotos / 4);
                for (int k = 0; k < kPhotos / 4; ++k) {
                    const int i = first + (interleaved && t % 2 ? k ^ 1 : k);
                    TRef<TImage> image = accessor->GetImage(names[size_t(i)]);
                    if (!image || !image->GetBitmap())
                        std::abort();
                    // Each thread keeps its latest pictures, as a slide cache does; the
                    // threads walking with it find them shared.
                    auto& mine = held[size_t(t)];
                    mine.push_back(std::move(image));
                    if (mine.size() > kHeldPerThread)
                        mine.erase(mine.begin());
                }
            });
        for (auto& t : threads)
            t.join();
    }
    ColorManagementOff = false;
    state.SetItemsProcessed(state.iterations() * kPhotos);  // photos delivered
    state.counters["cpu_ms_per_photo"] =
        (ProcessCpuMs() - cpu0) / double(state.iterations() * kPhotos);
    state.counters["decodes_per_photo"] =
        double(decodes.load()) / double(state.iterations() * kPhotos);
}
void BM_SharedPhotos_GetImage(benchmark::State& state) { SharedPhotosGetImage(state, false); }
BENCHMARK(BM_SharedPhotos_GetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SharedPhotos_GetImageInterleaved(benchmark::State& state) { SharedPhotosGetImage(state, true); }
BENCHMARK(BM_SharedPhotos_GetImageInterleaved)->Unit(benchmark::kMillisecond)->UseRealTime();

void SharedPhotosTurbo(benchmark::State& state, int flags, int threadCount = kThreads)
{
    const std::vector<std::string>& photos = BenchPhotos();
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&, t] {
                tjhandle tj = tjInitDecompress();
                std::vector<unsigned char*> kept;
                for (int i = t; i < kPhotos; i += threadCount) {
                    const std::vector<uint8_t> file = ReadPosix(photos[size_t(i)]);
                    int w = 0, h = 0, sub = 0, space = 0;
                    tjDecompressHeader3(tj, file.data(), static_cast<unsigned long>(file.size()),
                                        &w, &h, &sub, &space);
                    auto* out = static_cast<unsigned char*>(std::malloc(size_t(w) * 3 * size_t(h)));
                    if (tjDecompress2(tj, file.data(), static_cast<unsigned long>(file.size()), out,
                                      w, 0, h, TJPF_BGR, flags) != 0)
                        std::abort();
                    benchmark::DoNotOptimize(out[size_t(w) * 3 * size_t(h) - 1]);
                    kept.push_back(out);
                    if (kept.size() > kPeerHeldPerThread) {
                        std::free(kept.front());
                        kept.erase(kept.begin());
                    }
                }
                for (unsigned char* out : kept)
                    std::free(out);
                tjDestroy(tj);
            });
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
    state.counters["cpu_ms_per_photo"] =
        (ProcessCpuMs() - cpu0) / double(state.iterations() * kPhotos);
}

void BM_SharedPhotos_TurboJPEGFastDCT(benchmark::State& state)
{
    SharedPhotosTurbo(state, TJFLAG_FASTDCT);
}
BENCHMARK(BM_SharedPhotos_TurboJPEGFastDCT)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharedPhotos_TurboJPEG(benchmark::State& state) { SharedPhotosTurbo(state, 0); }
BENCHMARK(BM_SharedPhotos_TurboJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not a peer but a bound: the peer's decodes on four threads. The in-step pairs of the first
// row keep four decodes going at a time (one thread of each pair waits for the other's), so on
// a machine with cores to spare this is the fastest that row can be.
void BM_SharedPhotos_TurboJPEGFourThreadsBound(benchmark::State& state)
{
    SharedPhotosTurbo(state, 0, kThreads / 2);
}
BENCHMARK(BM_SharedPhotos_TurboJPEGFourThreadsBound)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Named reads over three roots ----

struct NamedFiles {
    std::vector<UnicodeString> Names;
    std::vector<std::string> Resolved;
};

// Project resources (read-only), the user's store (primary) and the shared store (read-only);
// of every four files of a style folder one lies in each root and one is a link in the user's
// store to a shared picture.
const NamedFiles& BenchNamedFiles()
{
    static const NamedFiles files = [] {
        NamedFiles f;
        const fs::path project = BenchDir() / "project", user = BenchDir() / "user",
                       store = BenchDir() / "store";
        const std::string body(kFileBytes, 'x');
        for (int k = 0; k < kFolders; ++k)
            for (int j = 0; j < kFilesPerFolder; ++j) {
                const std::string rel =
                    "Slide Styles/S" + std::to_string(k) + "/f" + std::to_string(j) + ".jpg";
                switch (j % 4) {
                case 0: WriteBytes(project / rel, body.data(), body.size()); break;
                case 1: WriteBytes(user / rel, body.data(), body.size()); break;
                case 2: WriteBytes(store / rel, body.data(), body.size()); break;
                case 3: {
                    const std::string shared = "Slide Styles/Shared/s" + std::to_string(k) + "_" +
                                               std::to_string(j) + ".jpg";
                    WriteBytes(user / shared, body.data(), body.size());
                    std::string link = "item1=" + shared + "\r\n";
                    for (char& c : link)
                        if (c == '/')
                            c = '\\';
                    WriteBytes(user / (rel + ".kovlnk"), link.data(), link.size());
                    break;
                }
                }
                f.Names.push_back(BenchU("%styles%\\S" + std::to_string(k) + "\\f" +
                                         std::to_string(j) + ".jpg"));
            }
        SetResourceRoots(BenchU(project.string() + "|" + user.string() + "|" + store.string()), 1);
        for (const UnicodeString& name : f.Names)
            f.Resolved.push_back(UnicodeToUTF8(ResolveResourcePath(name)));
        return f;
    }();
    return files;
}

void BM_NamedReads_OpenStream(benchmark::State& state)
{
    const NamedFiles& files = BenchNamedFiles();
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    std::vector<uint8_t> buffer(kFileBytes * 2);
    for (auto _ : state) {
        size_t total = 0;
        for (const UnicodeString& name : files.Names) {
            TRef<TStream> s = accessor->OpenStream(name);
            if (!s)
                std::abort();
            total += s->ReadUpTo(buffer);
        }
        if (total != files.Names.size() * kFileBytes)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(files.Names.size()));
}
BENCHMARK(BM_NamedReads_OpenStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NamedReads_Posix(benchmark::State& state)
{
    const NamedFiles& files = BenchNamedFiles();
    std::vector<uint8_t> buffer(kFileBytes * 2);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& path : files.Resolved) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                std::abort();
            ssize_t got;
            while ((got = read(fd, buffer.data(), buffer.size())) > 0)
                total += size_t(got);
            close(fd);
        }
        if (total != files.Resolved.size() * kFileBytes)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(files.Resolved.size()));
}
BENCHMARK(BM_NamedReads_Posix)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not a peer but a bound: the system calls OpenStream makes for a name, without any of its
// work: open, the shared flock of the sharing rule, one read of an (empty) inotify change
// queue (every resolution asks whether a kept folder listing changed), one read that stops
// short at the end, close. No resolution, however lean, gets below this.
void BM_NamedReads_SystemCallsBound(benchmark::State& state)
{
    const NamedFiles& files = BenchNamedFiles();
    std::vector<uint8_t> buffer(kFileBytes * 2);
    const int changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& path : files.Resolved) {
            alignas(inotify_event) char events[4096];
            benchmark::DoNotOptimize(read(changes, events, sizeof events));
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0)
                std::abort();
            const ssize_t got = read(fd, buffer.data(), buffer.size());
            if (got > 0)
                total += size_t(got);
            close(fd);
        }
        if (total != files.Resolved.size() * kFileBytes)
            std::abort();
    }
    close(changes);
    state.SetItemsProcessed(state.iterations() * int64_t(files.Resolved.size()));
}
BENCHMARK(BM_NamedReads_SystemCallsBound)->Unit(benchmark::kMillisecond)->UseRealTime();

// The system's file API alone on the resolved paths: what opening and reading costs before any
// name is resolved.
void BM_NamedReads_FileStreamOnResolved(benchmark::State& state)
{
    const NamedFiles& files = BenchNamedFiles();
    std::vector<UnicodeString> paths;
    for (const std::string& p : files.Resolved)
        paths.push_back(BenchU(p));
    std::vector<uint8_t> buffer(kFileBytes * 2);
    for (auto _ : state) {
        size_t total = 0;
        for (const UnicodeString& path : paths) {
            auto s = New<TFileStreamEx>(path, GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        OPEN_EXISTING);
            total += s->ReadUpTo(buffer);
        }
        if (total != paths.size() * kFileBytes)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_NamedReads_FileStreamOnResolved)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
