// The folder zipper and unzipper against Info-ZIP zip and unzip, and the in-place removal of
// an entry against `zip -d`, on the same files in the same run.
//
// Sizes come from the environment so that a quick run can use small data:
//   KOV_BENCH_ZIP_MB     the folder of mixed files (default 200)
//   KOV_BENCH_DELETE_MB  the archive an entry is deleted from (default 1024)
// The data live in a folder below $TMPDIR (or /tmp) that is removed when the program ends; the
// copies made for the deleting rows go as soon as their row is done.
#include "OsText.h"
#include "qxArchive.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qyFileStream.h"
#include "qyZipArchiver.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

int64_t BenchSizeMB(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    const int64_t n = v ? std::atoll(v) : 0;
    return n > 0 ? n : fallback;
}

// The benchmark's own folder, removed when the program ends. Its path is never destroyed: the
// removal runs after the static objects made before it registered are gone.
const std::string* gZipBenchRoot = nullptr;

void RemoveZipBenchRoot()
{
    std::error_code ignored;
    fs::remove_all(*gZipBenchRoot, ignored);
}

const std::string& BenchRoot()
{
    if (!gZipBenchRoot) {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovzipbenchXXXXXX";
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        gZipBenchRoot = new std::string(t);
        std::atexit(RemoveZipBenchRoot);
    }
    return *gZipBenchRoot;
}

bool HaveBenchTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

void WriteBenchFile(const std::string& path, const std::vector<char>& data)
{
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// Photos (bytes that do not pack, as JPEG data) of 1-4 MB and texts of 20-200 KB in a few
// folders, about 60% photos by size.
const std::string& MixedFolder()
{
    static const std::string folder = [] {
        const std::string f = BenchRoot() + "/mixed";
        const int64_t total = BenchSizeMB("KOV_BENCH_ZIP_MB", 200) << 20;
        std::mt19937_64 rng(42);
        static const char* const words[] = {"slide ", "show ", "photo ", "music ", "the ",
                                            "of ",    "and ",  "title ", "fade ",  "frame\n"};
        int64_t made = 0;
        for (int i = 0; made < total; ++i) {
            const std::string sub = f + "/album" + std::to_string(i % 7);
            fs::create_directories(sub);
            std::vector<char> data;
            if (i % 3 != 2) {
                data.resize(size_t(std::min<int64_t>((1 + int64_t(rng() % 4)) << 20, total - made)));
                for (size_t k = 0; k + 8 <= data.size(); k += 8) {
                    const uint64_t r = rng();
                    std::memcpy(&data[k], &r, 8);
                }
                WriteBenchFile(sub + "/photo" + std::to_string(i) + ".jpg", data);
            } else {
                const size_t n = size_t(std::min<int64_t>(20000 + int64_t(rng() % 180000), total - made));
                while (data.size() < n) {
                    const char* w = words[rng() % 10];
                    data.insert(data.end(), w, w + std::strlen(w));
                }
                data.resize(n);
                WriteBenchFile(sub + "/notes" + std::to_string(i) + ".txt", data);
            }
            made += int64_t(data.size());
        }
        return f;
    }();
    return folder;
}

int64_t FolderBytes(const std::string& folder)
{
    int64_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            n += int64_t(e.file_size());
    return n;
}

void Ours_ZipThenUnzipFolder(benchmark::State& state)
{
    const std::string folder = MixedFolder();
    const std::string zip = BenchRoot() + "/ours.zip", out = BenchRoot() + "/ours-out";
    for (auto _ : state) {
        auto zipper = New<TFileZipper>();
        // Deflate at zlib's default level 6, as zip -6: the deflate choice with pack level -1.
        zipper->Compression = 3;
        zipper->Level = -1;
        zipper->ZipFolder(FromOsText(zip), FromOsText(folder), false);
        New<TFileUnzipper>()->UnzipToFolder(FromOsText(zip), FromOsText(out));
    }
    state.SetBytesProcessed(state.iterations() * FolderBytes(folder));
    state.counters["archive_MB"] = double(fs::file_size(zip)) / 1048576.0;
    fs::remove(zip);
    fs::remove_all(out);
}

void InfoZip_ZipThenUnzipFolder(benchmark::State& state)
{
    if (!HaveBenchTool("zip") || !HaveBenchTool("unzip")) {
        state.SkipWithError("zip or unzip is not installed");
        return;
    }
    const std::string folder = MixedFolder();
    const std::string zip = BenchRoot() + "/infozip.zip", out = BenchRoot() + "/infozip-out";
    for (auto _ : state) {
        fs::remove(zip);
        if (std::system(("cd '" + folder + "' && zip -q -r -6 '" + zip + "' .").c_str()) != 0 ||
            std::system(("unzip -q -o '" + zip + "' -d '" + out + "'").c_str()) != 0) {
            state.SkipWithError("zip or unzip failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * FolderBytes(folder));
    state.counters["archive_MB"] = double(fs::file_size(zip)) / 1048576.0;
    fs::remove(zip);
    fs::remove_all(out);
}

// ---- Deleting one entry in place ----

constexpr int kDeleteEntries = 64;

// A stored archive of 64 equal entries of noise, about KOV_BENCH_DELETE_MB in all.
const std::string& BigArchive()
{
    static const std::string path = [] {
        const std::string p = BenchRoot() + "/big.zip";
        const int64_t entry = (BenchSizeMB("KOV_BENCH_DELETE_MB", 1024) << 20) / kDeleteEntries;
        std::vector<uint8_t> data(size_t(std::max<int64_t>(entry, 1)));
        std::mt19937_64 rng(7);
        for (size_t k = 0; k + 8 <= data.size(); k += 8) {
            const uint64_t r = rng();
            std::memcpy(&data[k], &r, 8);
        }
        auto file = New<TFileStream>(FromOsText(p), GENERIC_READ | GENERIC_WRITE, 0,
                                     CREATE_ALWAYS);
        auto cb = New<TDefaultCallBack>();
        cb->OnGetData = [&](TDefaultCallBack&, TStream& s) {
            s.Write(data, int32_t(data.size()));
        };
        auto zip = New<TZipArchive>();
        zip->SetStream(file.Get());
        zip->CallBack = cb.Get();
        for (int i = 0; i < kDeleteEntries; ++i)
            zip->AddItem(FromOsText("entry" + std::to_string(i) + ".bin"), int64_t(data.size()));
        zip->Update(0);
        return p;
    }();
    return path;
}

std::string FreshCopyOfBigArchive(const char* name)
{
    const std::string copy = BenchRoot() + "/" + name;
    fs::copy_file(BigArchive(), copy, fs::copy_options::overwrite_existing);
    return copy;
}

void DeleteWithOurArchive(benchmark::State& state, int entry)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = FreshCopyOfBigArchive("ours-delete.zip");
        state.ResumeTiming();
        auto file = New<TFileStream>(FromOsText(copy), GENERIC_READ | GENERIC_WRITE, 0,
                                     OPEN_EXISTING);
        auto cb = New<TDefaultCallBack>();
        auto zip = New<TZipArchive>();
        zip->SetStream(file.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->GetItem(entry)->Delete();
        zip->Update(0);
    }
    state.counters["archive_MB"] = double(fs::file_size(BigArchive())) / 1048576.0;
    fs::remove(BenchRoot() + "/ours-delete.zip");
}

void Ours_DeleteMiddleEntry(benchmark::State& state)
{
    DeleteWithOurArchive(state, kDeleteEntries / 2);
}

// The same archive, the entry before the last: little follows it, so little moves.
void Ours_DeleteEntryNearTheEnd(benchmark::State& state)
{
    DeleteWithOurArchive(state, kDeleteEntries - 2);
}

void InfoZip_DeleteMiddleEntry(benchmark::State& state)
{
    if (!HaveBenchTool("zip")) {
        state.SkipWithError("zip is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = FreshCopyOfBigArchive("infozip-delete.zip");
        state.ResumeTiming();
        const std::string cmd = "zip -q -d '" + copy + "' entry" +
                                std::to_string(kDeleteEntries / 2) + ".bin";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("zip -d failed");
            return;
        }
    }
    state.counters["archive_MB"] = double(fs::file_size(BigArchive())) / 1048576.0;
    fs::remove(BenchRoot() + "/infozip-delete.zip");
}

BENCHMARK(Ours_ZipThenUnzipFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(InfoZip_ZipThenUnzipFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Ours_DeleteMiddleEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Ours_DeleteEntryNearTheEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(InfoZip_DeleteMiddleEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
