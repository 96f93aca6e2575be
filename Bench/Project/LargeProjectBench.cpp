// Opening a project of 100,000 empty slide sections (about 4 MB, the size of a hostile file)
// as the editor does (converter chain, checks, the project built with its slides) against the
// INI engine loading the same file into a document alone, in the same run; and the floor: the
// document loaded and each slide's section and end time looked up once, the least a project
// of its slides needs. The file lives in a folder below $TMPDIR (or /tmp) that is removed when
// the program ends.
#include "KovProject.h"
#include "KovProjectFile.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kov {
namespace {

constexpr int32_t kLargeSlides = 100000;

class TLargeProjectFile {
public:
    static TLargeProjectFile& Get()
    {
        static TLargeProjectFile file;
        return file;
    }
    std::string Folder, Path;
    int64_t Size = 0;

private:
    TLargeProjectFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovbigprjXXXXXX";
        if (!mkdtemp(root.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Folder = root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Get().Folder, ignored);
        });
        Path = root + "/Large.kov";
        std::string t = "\xEF\xBB\xBF[Main]\r\nfiletype=Project file of KOV Vantor Studio\r\n"
                        "globalversion=1\r\nminorversion=34\r\ntype=save\r\n";
        t += "ProjectFilePath=" + Path + "\r\n";
        char line[64];
        for (int32_t k = 1; k <= kLargeSlides; ++k)
            t.append(line, size_t(std::snprintf(line, sizeof line, "[Slide%d]\r\n", k)));
        t += "[Times]\r\n";
        for (int32_t k = 1; k <= kLargeSlides; ++k)
            t.append(line, size_t(std::snprintf(line, sizeof line, "opt_synchpos%d=%d\r\n", k,
                                                k * 5000)));
        t.append(line, size_t(std::snprintf(line, sizeof line, "opt_slidescount=%d\r\n",
                                            kLargeSlides)));
        std::ofstream(Path, std::ios::binary).write(t.data(), std::streamsize(t.size()));
        Size = int64_t(t.size());
    }
};

void BM_LargeProjectOpenAndLoad(benchmark::State& state)
{
    const TLargeProjectFile& file = TLargeProjectFile::Get();
    const UnicodeString path = FromOsText(file.Path);
    for (auto _ : state) {
        bool newer = false, converted = false;
        TRef<TShowModel> checked;  // as the editor opens: the loader's model goes along
        TRef<TIniFile> doc = OpenProjectFile(path, u"", u"12.04", false, newer, converted, false,
                                             nullptr, &checked);
        GetKovProgram()->CurrentProjectFile = path;
        auto project = New<TKovProject>();
        if (!doc || !LoadProjectIni(doc.Get(), project.Get(), nullptr, checked.Get()) ||
            project->Slides->GetCount() != kLargeSlides)
            state.SkipWithError("the project did not load");
        state.PauseTiming();  // freeing the project is not opening it
        project.Reset();
        checked.Reset();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.Size);
    state.counters["FileMB"] = double(file.Size) / (1 << 20);
}
BENCHMARK(BM_LargeProjectOpenAndLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same file into a document, nothing else.
void BM_LargeProjectPeerIniLoad(benchmark::State& state)
{
    const TLargeProjectFile& file = TLargeProjectFile::Get();
    const UnicodeString path = FromOsText(file.Path);
    for (auto _ : state) {
        auto doc = New<TIniFile>();
        if (!doc->LoadFromFile(path) || doc->Count() == 0)
            state.SkipWithError("the document did not load");
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.Size);
}
BENCHMARK(BM_LargeProjectPeerIniLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the document, then each slide's section and end time found once.
void BM_LargeProjectFloorLoadAndLookUps(benchmark::State& state)
{
    const TLargeProjectFile& file = TLargeProjectFile::Get();
    const UnicodeString path = FromOsText(file.Path);
    for (auto _ : state) {
        auto doc = New<TIniFile>();
        bool ok = doc->LoadFromFile(path);
        TIniSection* times = TIniFile::FindSection(doc.Get(), u"Times");
        for (int32_t k = 1; ok && k <= kLargeSlides; ++k)
            ok = doc->FindSectionNumbered(u"Slide", k) && times->FindKeyNumbered(u"opt_synchpos", k);
        if (!ok)
            state.SkipWithError("the document did not load");
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.Size);
}
BENCHMARK(BM_LargeProjectFloorLoadAndLookUps)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kov
