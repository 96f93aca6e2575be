// Reading and writing a large project-like INI document, against the inih parser reading the
// same file in the same run. inih only scans (its handler counts the keys) while ours builds
// the whole tree. Counters: the tree's heap bytes after loading, as a multiple of the file's
// size, and the same once every list has made its item objects. The fresh-process rows start a
// program that loads the file once and exits, ours and inih's, as opening a project in a newly
// started program does: there the first touch of the memory counts, which the rows inside
// this process never see again.
#include "OsText.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <ini.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kov {
namespace {

constexpr size_t kIniBenchBytes = size_t(20) << 20;

// Slides as the authoring program writes them: a section per slide with a few keys and a root
// block holding the slide's objects, each with its keys and two or three keyframe blocks.
std::string MakeProjectText(size_t bytes)
{
    std::string t;
    t.reserve(bytes + 4096);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    char line[256];
    auto add = [&](int n) { t.append(line, size_t(n)); };
    t += "\xEF\xBB\xBF[Main]\r\nVersion=34\r\nTitle=Summer holidays\r\nSlideCount=0\r\n\r\n";
    for (int slide = 1; t.size() < bytes; ++slide) {
        add(std::snprintf(line, sizeof line,
                          "[Slide%d]\r\nSlideID=%u\r\nDuration=%u\r\nTransition=Fade\r\n"
                          "TransitionTime=1000\r\nStyleOptions=\r\nobject Container:Root\r\n",
                          slide, next(1000000), 3000 + next(5000)));
        const int objects = 2 + int(next(5));
        for (int o = 1; o <= objects; ++o) {
            const bool text = next(4) == 0;
            add(std::snprintf(line, sizeof line,
                              "  object %s%d:%s\r\n"
                              "    GUID={%08X-%04X-%04X-%04X-%08X%04X}\r\n",
                              text ? "Text" : "Image", o, text ? "Text" : "Image",
                              next(0xFFFFFFFu), next(0xFFFF), next(0xFFFF), next(0xFFFF),
                              next(0xFFFFFFFu), next(0xFFFF)));
            if (text)
                add(std::snprintf(line, sizeof line,
                                  "    Text=Day %u at the lake\\nWith friends\r\n"
                                  "    FontName=DejaVu Sans\r\n    FontSize=%u\r\n",
                                  next(30), 20 + next(40)));
            else
                add(std::snprintf(line, sizeof line,
                                  "    FileName=%%USERPROFILE%%\\Pictures\\Holidays\\IMG_%04u.jpg\r\n"
                                  "    EnableAspect=1\r\n",
                                  next(10000)));
            add(std::snprintf(line, sizeof line, "    DeltaTime1=0\r\n    DeltaTime2=%u\r\n",
                              next(500)));
            const int keys = 2 + int(next(2));
            for (int k = 1; k <= keys; ++k)
                add(std::snprintf(line, sizeof line,
                                  "    object KeyPoint%d:KeyPoint\r\n"
                                  "      grps=255\r\n      Origin=SlideBegin\r\n      Time=%u\r\n"
                                  "      Opacity=100\r\n      Position=0.%016u,0.5\r\n"
                                  "      ScaleX=%u\r\n      ScaleY=%u\r\n      Angle=0\r\n"
                                  "    end\r\n",
                                  k, next(5000), next(1000000000), 80 + next(40), 80 + next(40)));
            t += "  end\r\n";
        }
        t += "end\r\n\r\n";
    }
    return t;
}

// The programs run without the live-object list (its lock costs on every object made); so do
// these benchmarks, leaving it as they found it.
class TIniBenchLiveListOff {
public:
    TIniBenchLiveListOff() : FWas(LiveObjectListOn()) { SetLiveObjectList(false); }
    ~TIniBenchLiveListOff() { SetLiveObjectList(FWas); }

private:
    bool FWas;
};

// Makes every list's item objects, as a program that looks into every list would.
void IniTouchAll(TIniList* list)
{
    for (int32_t i = 0; i < list->Count(); ++i)
        if (TIniItem* item = list->Items(i); item->Is<TIniList>())
            IniTouchAll(static_cast<TIniList*>(item));
}

// The file every benchmark reads, written once and removed at exit.
class TIniBenchFile {
public:
    static TIniBenchFile& Get()
    {
        static TIniBenchFile file;
        return file;
    }
    const std::string& Path() const { return FPath; }
    const std::string& OutPath() const { return FOutPath; }
    UnicodeString Path16() const { return FromOsText(FPath); }
    UnicodeString OutPath16() const { return FromOsText(FOutPath); }
    int64_t Size() const { return FSize; }

private:
    // The file goes with the program: it is 20 MB in the temporary folder.
    ~TIniBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
        std::filesystem::remove(FOutPath, ignored);
    }
    TIniBenchFile()
    {
        const TIniBenchLiveListOff liveListOff;
        const auto folder = std::filesystem::temp_directory_path();
        FPath = (folder / "kov_ini_bench.kov").string();
        FOutPath = (folder / "kov_ini_bench_out.kov").string();
        const std::string text = MakeProjectText(kIniBenchBytes);
        std::ofstream(FPath, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        FSize = int64_t(text.size());
        // Warm up: the first load of a process also pays for faulting in the tree's fresh
        // memory (about 50 MB), which the timed runs should not measure again and again.
        auto doc = New<TIniFile>();
        doc->LoadFromFile(Path16());
        IniTouchAll(doc.Get());
    }
    std::string FPath;
    std::string FOutPath;
    int64_t FSize = 0;
};

// Heap bytes in use, the blocks the allocator maps on their own included.
size_t IniHeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Resident bytes of the process: also what the document maps itself (its line store).
size_t IniResident()
{
    size_t kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %zu", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib * 1024;
}

void BM_IniLoadFile(benchmark::State& state)
{
    const TIniBenchLiveListOff liveListOff;
    const TIniBenchFile& file = TIniBenchFile::Get();
    for (auto _ : state) {
        auto doc = New<TIniFile>();
        if (!doc->LoadFromFile(file.Path16()))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc->Count());
        state.PauseTiming();  // freeing the tree is not loading it
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.Size());

    // The memory of one loaded tree, measured outside the timed loop.
    malloc_trim(0);  // free pages go back, so that what the tree touches shows as resident
    const size_t before = IniHeapInUse();
    const size_t residentBefore = IniResident();
    auto doc = New<TIniFile>();
    doc->LoadFromFile(file.Path16());
    const size_t loaded = IniHeapInUse() - before;
    const size_t residentLoaded = IniResident() - residentBefore;
    IniTouchAll(doc.Get());
    const size_t touched = std::max(IniHeapInUse() - before, IniResident() - residentBefore);
    state.counters["FileMB"] = double(file.Size()) / (1 << 20);
    // The tree's memory: the larger of its heap bytes and the resident growth (the heap may
    // reuse pages it already had; the line store is mapped on its own).
    const size_t tree = std::max(loaded, residentLoaded);
    state.counters["TreeMB"] = double(tree) / (1 << 20);
    state.counters["TreeRatio"] = double(tree) / double(file.Size());
    state.counters["HeapTreeRatio"] = double(loaded) / double(file.Size());
    state.counters["TouchedRatio"] = double(touched) / double(file.Size());
}
// Fixed: every repetition loads the file the same number of times.
BENCHMARK(BM_IniLoadFile)->Unit(benchmark::kMillisecond)->Iterations(20);

int IniBenchInihHandler(void* user, const char*, const char*, const char*)
{
    ++*static_cast<size_t*>(user);
    return 1;
}

void BM_InihParseFile(benchmark::State& state)
{
    const TIniBenchLiveListOff liveListOff;
    const TIniBenchFile& file = TIniBenchFile::Get();
    for (auto _ : state) {
        size_t keys = 0;
        ini_parse(file.Path().c_str(), &IniBenchInihHandler, &keys);
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_InihParseFile)->Unit(benchmark::kMillisecond)->Iterations(20);

// Starts program with the file, waits for it and gives the peak resident memory in bytes it
// reports of itself (the kernel's figure for a spawned child would include this process's
// memory, which the child shares until it starts the program); false when it could not be
// started or failed.
bool IniRunOnce(const char* program, const std::string& file, int64_t& peakBytes,
                double& loadMs)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    close(out[0]);
    if (rc != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    long count = 0;
    long kib = 0;
    long micros = 0;
    if (std::sscanf(said.c_str(), "%ld %ld %ld", &count, &kib, &micros) != 3)
        return false;
    peakBytes = int64_t(kib) * 1024;
    loadMs = double(micros) / 1000;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A whole process each: wall time (the children's processor time is not the benchmark
// thread's), the load alone as the program timed it (LoadMs, the mean: the process's start-up
// left out), the peak resident memory of the last run, and that beside the file's size.
void IniFreshProcessRows(benchmark::State& state, const char* program)
{
    const TIniBenchFile& file = TIniBenchFile::Get();
    int64_t peak = 0;
    double loadMs = 0;
    double loadMsSum = 0;
    for (auto _ : state) {
        if (!IniRunOnce(program, file.Path(), peak, loadMs))
            state.SkipWithError("the load program failed");
        loadMsSum += loadMs;
    }
    state.counters["LoadMs"] = loadMsSum / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * file.Size());
    state.counters["PeakMB"] = double(peak) / (1 << 20);
    state.counters["PeakRatio"] = double(peak) / double(file.Size());
}

void BM_IniLoadFileFreshProcess(benchmark::State& state)
{
    IniFreshProcessRows(state, KOV_INI_LOAD_ONCE);
}
BENCHMARK(BM_IniLoadFileFreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_InihParseFileFreshProcess(benchmark::State& state)
{
    IniFreshProcessRows(state, KOV_INIH_LOAD_ONCE);
}
BENCHMARK(BM_InihParseFileFreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_IniSaveFile(benchmark::State& state)
{
    const TIniBenchLiveListOff liveListOff;
    const TIniBenchFile& file = TIniBenchFile::Get();
    auto doc = New<TIniFile>();
    doc->LoadFromFile(file.Path16());
    for (auto _ : state)
        if (!doc->SaveToFile(file.OutPath16()))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * file.Size());
    std::filesystem::remove(file.OutPath());
}
BENCHMARK(BM_IniSaveFile)->Unit(benchmark::kMillisecond);

// The same two without the disk: from and to memory.
void BM_IniLoadMemory(benchmark::State& state)
{
    const TIniBenchLiveListOff liveListOff;
    const TIniBenchFile& file = TIniBenchFile::Get();
    auto source = New<TMemoryStream>();
    {
        auto doc = New<TIniFile>();
        doc->LoadFromFile(file.Path16());
        doc->SaveToStream(source.Get(), true);
    }
    for (auto _ : state) {
        source->SetPosition(0);
        auto doc = New<TIniFile>();
        doc->LoadFromStream(source.Get());
        benchmark::DoNotOptimize(doc->Count());
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * source->GetSize());
}
BENCHMARK(BM_IniLoadMemory)->Unit(benchmark::kMillisecond);

void BM_IniSaveMemory(benchmark::State& state)
{
    const TIniBenchLiveListOff liveListOff;
    const TIniBenchFile& file = TIniBenchFile::Get();
    auto doc = New<TIniFile>();
    doc->LoadFromFile(file.Path16());
    auto target = New<TMemoryStream>();
    target->SetSize(file.Size() + 4096);
    for (auto _ : state) {
        target->SetPosition(0);
        doc->SaveToStream(target.Get(), true);
    }
    state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_IniSaveMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
