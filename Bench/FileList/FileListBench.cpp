// The file list: a 20,000-file folder listed and sorted on the lister's worker against GNU
// "ls -l -v" (warm cache), and thumbnails of 200 camera-sized JPEGs at 168 x 112 through the
// one loader thread against vipsthumbnail in one process (VIPS_CONCURRENCY=1).
#include "qxApplication.h"
#include "qxAsyncFileBrowser2.h"
#include "qxThreadImageLoader3.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kov;

constexpr int kListedFiles = 20000;
constexpr int kPhotos = 200;

// Builds every input when constructed: the folder to list, the photos and an output folder for the
// peer's thumbnails. The process id in the root's name keeps two runs at once apart.
struct TBenchFolders {
    fs::path Root;
    fs::path Listed, Photos, Out;
    TBenchFolders()
    {
        Root = fs::temp_directory_path() / ("kov_filelist_bench_" + std::to_string(getpid()));
        Listed = Root / "listed";
        Photos = Root / "photos";
        Out = Root / "out";
        fs::create_directories(Listed);
        fs::create_directories(Photos);
        fs::create_directories(Out);
        // Each file holds just its number, 1 to 5 bytes. The numbers have no leading zeros, so
        // natural order (img2 before img10) differs from plain character order.
        for (int i = 0; i < kListedFiles; ++i)
            std::ofstream(Listed / ("img" + std::to_string(i) + ".jpg")) << i;
        // One camera-sized photo (3000 x 2000, noisy so it compresses like one), copied.
        const std::string first = (Photos / "p0.jpg").string();
        const std::string make = "convert -size 3000x2000 plasma:fractal -quality 90 '" + first +
                                 "' 2>/dev/null";
        // Without a working convert the photo folder gets no copies; the thumbnail rows look for
        // p0.jpg and skip with an error, while the listing rows still run.
        if (std::system(make.c_str()) != 0)
            return;
        for (int i = 1; i < kPhotos; ++i)
            fs::copy_file(first, Photos / ("p" + std::to_string(i) + ".jpg"));
    }
    ~TBenchFolders() { fs::remove_all(Root); }
};

// Built at the first call and removed at normal exit. Each row calls this before its timed loop,
// so creating the files is not measured.
TBenchFolders& Folders()
{
    static TBenchFolders f;
    return f;
}

// Runs the application's messages on the calling thread until done() holds or 120 s pass. It
// sleeps 200 microseconds only when no message was handled, which bounds the idle load but can add
// about that much to a measured time. done() is called repeatedly and once more at the end, so it
// must only test.
template <class F>
bool Pump(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < end)
        if (Application->ProcessMessages(0, 0) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    return done();
}

void EnsureApplication()
{
    if (!Application)
        CreateApplication();
}

void BM_ListFolderSorted(benchmark::State& state)
{
    EnsureApplication();
    const UnicodeString folder = UTF8ToUnicode(Folders().Listed.string());
    int32_t count = -1;
    auto lister = CreateAsyncFileBrowser(u"", [&](int32_t code, TRefObject*& item) {
        auto* list = dynamic_cast<TThreadFileList*>(item);
        // -1 means still waiting. Any other code, or an item that is not a file list, gives 0,
        // which ends the wait at once and then fails the check against kListedFiles.
        count = code == kListingDone && list ? list->Count() : 0;
    });
    lister->SetCheckSubfolders(false);
    lister->SetFoldersOnly(false);
    for (auto _ : state) {
        count = -1;
        lister->Request(u"k", folder, true, nullptr);
        if (!Pump([&] { return count >= 0; }) || count != kListedFiles) {
            state.SkipWithError("the listing did not arrive");
            break;
        }
    }
    // The callback writes to the local count, so the lister is stopped before this function
    // returns.
    StopAndFreeMonitor(lister.Detach());
}
// Wall time is what counts here: the listing is done on a worker, whose CPU time the main thread's
// clock would miss.
BENCHMARK(BM_ListFolderSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsLongNatural(benchmark::State& state)
{
    // -v sorts numbers inside names by value. The time includes starting a shell and ls on every
    // iteration.
    const std::string command = "ls -l -v '" + Folders().Listed.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ls failed");
            break;
        }
}
BENCHMARK(BM_LsLongNatural)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailsThroughTheLoader(benchmark::State& state)
{
    EnsureApplication();
    if (!fs::exists(Folders().Photos / "p0.jpg")) {
        state.SkipWithError("no photos (ImageMagick's convert)");
        return;
    }
    size_t done = 0;
    auto pool = New<qxThreadImageLoader3::TImageTaskPoolEx>(
        [&](int32_t, qxThreadImageLoader3::TResultList& results) { done += results.size(); });
    for (auto _ : state) {
        // The previous iteration waited for all 200 results, so the count can start again from
        // zero.
        done = 0;
        for (int i = 0; i < kPhotos; ++i) {
            const UnicodeString path =
                UTF8ToUnicode((Folders().Photos / ("p" + std::to_string(i) + ".jpg")).string());
            pool->AddTask(path, path, {168, 112}, true, false);
        }
        // Results arrive in batches, so done grows by each batch's size.
        if (!Pump([&] { return done >= size_t(kPhotos); })) {
            state.SkipWithError("thumbnails missing");
            break;
        }
    }
    state.counters["photos/s"] =
        benchmark::Counter(double(kPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
    // The pool's callback refers to done, so this reference is dropped while done still exists.
    pool.Reset();
}
BENCHMARK(BM_ThumbnailsThroughTheLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_VipsThumbnailOneProcess(benchmark::State& state)
{
    if (!fs::exists(Folders().Photos / "p0.jpg")) {
        state.SkipWithError("no photos (ImageMagick's convert)");
        return;
    }
    // vipsthumbnail replaces %s with each input's base name. All 200 paths go on one command line,
    // so process start is paid once per iteration; writing the JPEG thumbnails is timed too.
    std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail -s 168x112 -o '" +
                          Folders().Out.string() + "/%s.jpg'";
    for (int i = 0; i < kPhotos; ++i)
        command += " '" + (Folders().Photos / ("p" + std::to_string(i) + ".jpg")).string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    // Two iterations of 200 photos make 400, divided by the wall time because of UseRealTime.
    state.counters["photos/s"] =
        benchmark::Counter(double(kPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VipsThumbnailOneProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
