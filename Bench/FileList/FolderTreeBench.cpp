// The folder tree's expand: a folder of 2,000 subfolders (three files each) listed folders-only
// on a root's worker with every child probed for subfolders (what an expand asks for before
// the merge), against "find DIR -mindepth 1 -maxdepth 2 -type d" (warm cache).
#include "qxApplication.h"
#include "qxAsyncFileBrowser2.h"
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

// Builds a temporary folder tree once, then times two ways of finding its folders: a request to an
// asynchronous browser, and a find process started through the shell. Both benchmarks reach the
// tree through one function-local static, so whichever asks first builds it, outside its timed
// loop. The browser answers through a callback that sets a count, and the timed loop pumps
// application messages until that count changes.
constexpr int kSubfolders = 2000;

struct TTreeBenchFolder {
    fs::path Root;
    TTreeBenchFolder()
    {
        Root = fs::temp_directory_path() / ("kov_tree_bench_" + std::to_string(getpid()));
        for (int i = 0; i < kSubfolders; ++i) {
            const fs::path d = Root / ("folder" + std::to_string(i));
            fs::create_directories(d);
            for (int f = 0; f < 3; ++f)
                std::ofstream(d / ("p" + std::to_string(f) + ".jpg")) << f;
            // Folders 0, 10 and so on to 1990 get a child folder, so the probe finds something in
            // 200 of the 2,000.
            if (i % 10 == 0)
                fs::create_directories(d / "inner");
        }
    }
    ~TTreeBenchFolder() { fs::remove_all(Root); }
};

TTreeBenchFolder& TreeFolder()
{
    static TTreeBenchFolder f;
    return f;
}

void BM_TreeExpandListsAndProbes(benchmark::State& state)
{
    if (!Application)
        CreateApplication();
    const UnicodeString root = UTF8ToUnicode(TreeFolder().Root.string());
    int32_t count = -1;
    auto worker = CreateAsyncFileBrowser(root, [&](int32_t code, TRefObject*& item) {
        auto* list = dynamic_cast<TThreadFileList*>(item);
        // Another code, or an item that is no file list, gives 0: the wait ends and the check
        // below fails.
        count = code == kListingDone && list ? list->Count() : 0;
    });
    for (auto _ : state) {
        // Must come before the request, or the previous pass's count would end the wait at once.
        count = -1;
        worker->Request(u"", u"", false, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (count < 0 && std::chrono::steady_clock::now() < end)
            if (Application->ProcessMessages(0, 0) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (count != kSubfolders) {
            state.SkipWithError("the listing did not arrive");
            break;
        }
    }
    // The callback holds count by reference, so it must not run after this function returns.
    StopAndFreeMonitor(worker.Detach());
}
BENCHMARK(BM_TreeExpandListsAndProbes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindTwoLevelsOfFolders(benchmark::State& state)
{
    const std::string command = "find '" + TreeFolder().Root.string() +
                                "' -mindepth 1 -maxdepth 2 -type d > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            break;
        }
}
BENCHMARK(BM_FindTwoLevelsOfFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
