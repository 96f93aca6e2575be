// Gathering transition media: 200 transitions naming 10 pictures each (2,000 files, 500 MB,
// random bytes) gathered by the project's resource manager into an empty resources folder,
// against "rsync -a" of the same pictures into an empty folder; then a second, unchanged run
// (every copy compared byte for byte and left alone) against "rsync -a --checksum" over the
// copies it made. Needs no display: --benchmark_filter=Gather.
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovResourceManager.h"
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

constexpr int32_t kEntries = 200;
constexpr int32_t kFilesPerEntry = 10;
// 250 << 10 is 256,000 bytes. Keep it a multiple of 8: the fill buffer in CatalogueText holds
// kFileBytes / 8 words, here 32,000, and kFileBytes bytes are written from it.
constexpr size_t kFileBytes = size_t(250) << 10;

// Empty until CatalogueText has run. Before that, GatherDir() / "res" would be a relative path,
// and the remove_all calls below would act on the working directory.
fs::path& GatherDir()
{
    static fs::path dir;
    return dir;
}

void RemoveGatherData()
{
    // The error_code overload reports failure without throwing; an exception leaving an atexit
    // handler would end the process through std::terminate.
    std::error_code ec;
    fs::remove_all(GatherDir(), ec);
}

// The media and the catalogue text naming them.
const std::string& CatalogueText()
{
    // The static initializer runs once, so the pictures are written on the first call and later
    // calls only return the text.
    static const std::string text = [] {
        fs::path d = fs::temp_directory_path() / ("kov-bench-gather-" + std::to_string(getpid()));
        fs::remove_all(d);
        // Assigned before the atexit call: the static path is then constructed before the handler
        // is registered, so it is destroyed only after the handler has used it.
        GatherDir() = d;
        std::atexit(&RemoveGatherData);
        // The fixed seed gives the same picture bytes in every run.
        std::mt19937_64 random(11);
        std::vector<uint64_t> bytes(kFileBytes / 8);
        // Two strings grow side by side, since the sections must follow the end of TheEffect.
        // Entry 3 adds object t3 with slide_1=st3 to the first and [effect_st3] with its ten
        // images to the second.
        std::string t = "[Main]\r\nobject TheEffect:AnEffect\r\n", sections;
        for (int32_t e = 0; e < kEntries; ++e) {
            const std::string name = "t" + std::to_string(e);
            t += "  object " + name + ":custom\r\n    slide_1=s" + name + "\r\n  end\r\n";
            sections += "[effect_s" + name + "]\r\nobject Container:Root\r\n";
            for (int32_t f = 0; f < kFilesPerEntry; ++f) {
                const fs::path p = d / "media" / name / ("f" + std::to_string(f) + ".jpg");
                fs::create_directories(p.parent_path());
                for (uint64_t& b : bytes)
                    b = random();
                std::ofstream(p, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(kFileBytes));
                sections += "  object p" + std::to_string(f) + ":Image\r\n    ImageName=" +
                            p.string() + "\r\n  end\r\n";
            }
            sections += "end\r\n";
        }
        return t + "end\r\n" + sections;
    }();
    return text;
}

TRef<TIniFile> LoadCatalogueDoc()
{
    // Called first because it also sets GatherDir, on which the next path depends.
    const std::string& text = CatalogueText();
    auto doc = New<TIniFile>();
    const fs::path file = GatherDir() / "catalogue.ini";
    // The file is written once, but each call parses it into a new document that names the
    // original pictures under media.
    if (!fs::exists(file))
        std::ofstream(file, std::ios::binary) << text;
    doc->LoadFromFile(UTF8ToUnicode(file.string()));
    return doc;
}

// Both gathering benchmarks time this whole function, so building the catalogue over the document
// counts along with the file work.
void Gather(TKOVResourceManager* manager, TIniFile* doc)
{
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    catalogue->VirtualEntries = false;
    for (int32_t i = 0; i < catalogue->StoredCount(); ++i) {
        TEffectProp* e = catalogue->GetEffect(i);
        ProcessEffectFiles(manager, e, kResCopyFiles | kResRewriteRefs,
                           u"Transitions/" + e->GetName());
    }
}

void BM_GatherIntoEmptyFolder(benchmark::State& state)
{
    // Writes the media before the loop, outside the measured time.
    CatalogueText();
    const fs::path res = GatherDir() / "res";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(res);
        TRef<TIniFile> doc = LoadCatalogueDoc();
        auto manager = New<TKOVResourceManager>();
        manager->Folder = UTF8ToUnicode(res.string());
        state.ResumeTiming();
        Gather(manager.Get(), doc.Get());
        state.PauseTiming();
        int32_t copies = 0;
        // Counts only full-size files: 200 * 10 = 2,000 are expected, and the manager's own count
        // must agree.
        for (const auto& f : fs::recursive_directory_iterator(res))
            copies += f.is_regular_file() && f.file_size() == kFileBytes;
        if (copies != kEntries * kFilesPerEntry || manager->GetCount() != copies)
            state.SkipWithError("not every picture was gathered");
        state.ResumeTiming();
    }
}
// Each pass handles 512,000,000 bytes, so the count is fixed at three instead of being left to the
// library.
BENCHMARK(BM_GatherIntoEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GatherUnchanged(benchmark::State& state)
{
    CatalogueText();
    const fs::path res = GatherDir() / "res";
    fs::remove_all(res);
    auto manager = New<TKOVResourceManager>();
    manager->Folder = UTF8ToUnicode(res.string());
    {
        // An unmeasured first gathering fills the folder; the same manager then serves every
        // measured pass.
        TRef<TIniFile> first = LoadCatalogueDoc();
        Gather(manager.Get(), first.Get());
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh document each pass, because Gather asks for references to be rewritten in the
        // one it is given.
        TRef<TIniFile> doc = LoadCatalogueDoc();
        state.ResumeTiming();
        Gather(manager.Get(), doc.Get());
    }
}
BENCHMARK(BM_GatherUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GatherRsyncPeer(benchmark::State& state)
{
    CatalogueText();
    // The slash after media makes rsync copy the folder's contents, giving peer/t0/f0.jpg rather
    // than peer/media/t0/f0.jpg.
    const std::string cmd = "rsync -a '" + (GatherDir() / "media").string() + "/' '" +
                            (GatherDir() / "peer").string() + "/'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(GatherDir() / "peer");
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("rsync failed");
    }
}
// Real time matters here: the work happens in a child process, whose CPU time is not part of this
// one's.
BENCHMARK(BM_GatherRsyncPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GatherRsyncChecksumPeer(benchmark::State& state)
{
    CatalogueText();
    // Without --checksum, rsync would pass over files whose size and modification time match,
    // without reading them.
    const std::string cmd = "rsync -a --checksum '" + (GatherDir() / "media").string() + "/' '" +
                            (GatherDir() / "peer").string() + "/'";
    fs::remove_all(GatherDir() / "peer");
    // This untimed copy fills the peer folder, so the loop measures comparison alone.
    if (std::system(cmd.c_str()) != 0)
        state.SkipWithError("rsync failed");
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("rsync failed");
}
BENCHMARK(BM_GatherRsyncChecksumPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
