// The packed show container against Info-ZIP on the same photos in the same run: packing them
// stored (method 0 against `zip -0`) and reading every entry back (OpenPackEntry against
// `unzip -p`).
//
// The size comes from the environment so that a quick run can use small data:
//   KOV_BENCH_PACK_MB   the photos packed (default 500)
// The photos (bytes that do not pack, as JPEG data, 1-4 MB each) live in a folder below $TMPDIR
// (or /tmp) that is removed when the program ends.
#include "OsText.h"
#include "qxKovPack.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

// Writes generated photos into a temporary folder and times packing them and reading them back,
// once through the library's classes and once through the zip and unzip programs. PackBenchRoot
// makes the folder on first use and registers its removal; the photos and both archives lie below
// it. Photos() fills its set once, and the rows share it. The reading rows build their own archive
// before the timed loop, so they do not depend on the packing rows having run.
const std::string* gPackBenchRoot = nullptr;

// Runs at exit. The error_code overload keeps a failed removal from throwing there, and the path
// string is never deleted, so it is still valid.
void RemovePackBenchRoot()
{
    std::error_code ignored;
    fs::remove_all(*gPackBenchRoot, ignored);
}

const std::string& PackBenchRoot()
{
    if (!gPackBenchRoot) {
        // An empty TMPDIR is treated like an unset one.
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovpackbenchXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        gPackBenchRoot = new std::string(t);
        // Registered only once the folder exists and the pointer is set, because the handler
        // dereferences it unchecked.
        std::atexit(RemovePackBenchRoot);
    }
    return *gPackBenchRoot;
}

// Asks the shell, whose "command -v" exits with 0 when it finds the name.
bool HavePackBenchTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

struct TPhotos {
    std::string Folder;
    std::vector<std::string> Names;
    int64_t Bytes = 0;
};

const TPhotos& Photos()
{
    static const TPhotos photos = [] {
        TPhotos p;
        p.Folder = PackBenchRoot() + "/photos";
        fs::create_directories(p.Folder);
        const char* v = std::getenv("KOV_BENCH_PACK_MB");
        // atoll gives 0 for text that is not a number, so "abc", "0" and "-5" all lead to 500.
        const int64_t mb = v && std::atoll(v) > 0 ? std::atoll(v) : 500;
        std::mt19937_64 rng(5);
        for (int i = 0; p.Bytes < (mb << 20); ++i) {
            // A photo is 1 to 4 MiB, cut to what is still missing, so the total is exact: with 2
            // MiB asked for and 3 drawn, one photo of 2 MiB is made.
            std::vector<char> data(size_t(std::min<int64_t>((1 + int64_t(rng() % 4)) << 20,
                                                            (mb << 20) - p.Bytes)));
            // Sizes are whole MiB, so steps of 8 bytes leave no tail unfilled.
            for (size_t k = 0; k + 8 <= data.size(); k += 8) {
                const uint64_t r = rng();
                std::memcpy(&data[k], &r, 8);
            }
            const std::string name = "photo" + std::to_string(i) + ".jpg";
            // The temporary stream closes the file at the end of the statement.
            std::ofstream(p.Folder + "/" + name, std::ios::binary)
                .write(data.data(), std::streamsize(data.size()));
            p.Names.push_back(name);
            p.Bytes += int64_t(data.size());
        }
        return p;
    }();
    return photos;
}

std::string OurPack()
{
    return PackBenchRoot() + "/ours.pack";
}

std::string InfoZipArchive()
{
    return PackBenchRoot() + "/infozip.zip";
}

// Entries are named "photos/" plus the file name; Ours_ReadPhotosBack looks them up under the same
// names.
void MakeOurPack()
{
    const TPhotos& p = Photos();
    auto pack = New<TKovPack>(FromOsText(OurPack()), u"bench");
    for (const std::string& name : p.Names)
        pack->AddFile(FromOsText(p.Folder + "/" + name), FromOsText("photos/" + name),
                      kPackMethodStore);
    pack->Finish();
}

bool MakeInfoZipArchive()
{
    // zip would update an archive that already exists, so the old one goes first. The new one lies
    // outside the photo folder, which keeps it from packing itself.
    fs::remove(InfoZipArchive());
    return std::system(("cd '" + Photos().Folder + "' && zip -q -0 -r '" + InfoZipArchive() +
                        "' .").c_str()) == 0;
}

// The photos are made, and what earlier rows wrote is on the disk, before a row starts timing.
void SettlePhotos()
{
    Photos();
    sync();
}

void Ours_PackPhotosStored(benchmark::State& state)
{
    SettlePhotos();
    for (auto _ : state)
        MakeOurPack();
    state.SetBytesProcessed(state.iterations() * Photos().Bytes);
}

void InfoZip_ZipPhotosStored(benchmark::State& state)
{
    // Checked before the photos are made, so a missing tool costs no time.
    if (!HavePackBenchTool("zip")) {
        state.SkipWithError("zip is not installed");
        return;
    }
    SettlePhotos();
    for (auto _ : state)
        if (!MakeInfoZipArchive()) {
            state.SkipWithError("zip failed");
            return;
        }
    state.SetBytesProcessed(state.iterations() * Photos().Bytes);
}

void Ours_ReadPhotosBack(benchmark::State& state)
{
    SettlePhotos();
    MakeOurPack();
    std::vector<uint8_t> buffer(1 << 20);
    int64_t read = 0;
    for (auto _ : state) {
        // Opening the pack is inside the loop, so its cost counts, as unzip's start and opening do
        // in the other row.
        auto reader = New<TKovUnpack>(FromOsText(OurPack()));
        auto file = reader->OpenFileStream();
        for (const std::string& name : Photos().Names) {
            TPackEntry e;
            if (!reader->FindEntry(FromOsText("photos/" + name), e)) {
                state.SkipWithError("an entry is missing");
                return;
            }
            auto entry = OpenPackEntry(file.Get(), e.Pos, e.Size, e.Method, false,
                                       reader->Key());
            // Reads up to 1 MiB at a time until a read returns 0.
            while (const int32_t n = entry->Read(buffer, int32_t(buffer.size())))
                read += n;
        }
    }
    benchmark::DoNotOptimize(read);
    state.SetBytesProcessed(state.iterations() * Photos().Bytes);
}

void InfoZip_UnzipPhotosToPipe(benchmark::State& state)
{
    // The archive is only attempted when both tools were found.
    if (!HavePackBenchTool("zip") || !HavePackBenchTool("unzip") || !MakeInfoZipArchive()) {
        state.SkipWithError("zip or unzip is not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(("unzip -p '" + InfoZipArchive() + "' > /dev/null").c_str()) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    state.SetBytesProcessed(state.iterations() * Photos().Bytes);
}

}  // namespace

// Wall-clock time is used because the work of zip and unzip happens in child processes, which this
// process's CPU time does not show.
BENCHMARK(Ours_PackPhotosStored)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(InfoZip_ZipPhotosStored)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(Ours_ReadPhotosBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(InfoZip_UnzipPhotosToPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
