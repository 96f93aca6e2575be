// Opening a moved project: a project of 5,000 slides naming 20,000 pictures (2,000 distinct
// files, each named ten times) was saved in folder A and now lies in B with every picture below
// B. The relocation pass of the loader (every slide's root container through one object file
// scanner, the folder it was saved in known) against a raw loop over the same 20,000 names that
// stats each distinct name once at its new place.
#include "KovObjectUtilsLite.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace kov {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kMovedSlides = 5000;
constexpr int32_t kRefsPerSlide = 4;
constexpr int32_t kDistinctPictures = 2000;
constexpr int32_t kPictureFolders = 20;

struct TMovedProject {
    fs::path Root, OldFolder, NewFolder;
    std::string Text;
    std::vector<std::string> OldNames;  // every reference, in document order
};

std::string PictureName(int32_t n)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "img/d%02d/IMG_%04d.jpg", n % kPictureFolders, n);
    return buffer;
}

const TMovedProject& MovedProject()
{
    static const TMovedProject* project = [] {
        auto* p = new TMovedProject;
        char tmpl[] = "/tmp/kov-relocate-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        p->Root = tmpl;
        p->OldFolder = p->Root / "A";
        p->NewFolder = p->Root / "B";
        for (int32_t n = 0; n < kDistinctPictures; ++n) {
            const fs::path f = p->NewFolder / PictureName(n);
            fs::create_directories(f.parent_path());
            std::ofstream(f) << "jpeg";
        }
        std::string& t = p->Text;
        t = "[Main]\r\nminorversion=34\r\n";
        for (int32_t s = 1; s <= kMovedSlides; ++s) {
            t += "[Slide" + std::to_string(s) + "]\r\nobject Container:Root\r\n";
            for (int32_t o = 0; o < kRefsPerSlide; ++o) {
                const int32_t n = (s * 7 + o * 1301) % kDistinctPictures;
                const std::string old = (p->OldFolder / PictureName(n)).string();
                p->OldNames.push_back(old);
                t += "  object IMG_" + std::to_string(n) + ":Image\r\n    ImageName=" + old +
                     "\r\n    ImageIndex=" + std::to_string(o + 1) +
                     "\r\n    object KeyPoint1:KeyPoint\r\n      Time=0\r\n    end\r\n  end\r\n";
            }
            t += "end\r\n";
        }
        t += "[Times]\r\nopt_slidescount=" + std::to_string(kMovedSlides) + "\r\n";
        return p;
    }();
    return *project;
}

TRef<TIniFile> LoadMoved(const TMovedProject& p)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(p.Text.data()), p.Text.size()),
             int32_t(p.Text.size()));
    s->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(s.Get()))
        std::abort();
    return doc;
}

void BM_RelocateMovedProject(benchmark::State& state)
{
    const TMovedProject& p = MovedProject();
    GetKovProgram()->SavedProjectFolder = UTF8ToUnicode(p.OldFolder.string());
    const UnicodeString projectFile = UTF8ToUnicode((p.NewFolder / "Show.kov").string());
    int64_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TRef<TIniFile> doc = LoadMoved(p);
        state.ResumeTiming();
        // As the loader does it: one scanner for the project, each slide's tree in turn.
        auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, projectFile);
        TSectionList* sections = doc->SectionList();
        for (int32_t i = 0; i < sections->Count(); ++i) {
            TIniSection* section = sections->GetSection(i);
            for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
                if (TIniItem::ValueEquals(o, u"Root", false)) {
                    scanner->RelocateFiles(o, false);
                    break;
                }
        }
        state.PauseTiming();
        TIniObject* root = doc->FindSectionNumbered(u"Slide", kMovedSlides)->GetFirstObject();
        if (TIniList::ReadString(root->GetFirstObject(), u"ImageName", u"").find(u"/B/") ==
            UnicodeString::npos)
            std::abort();  // the last slide's picture was not found at its new place
        ++moved;
        doc.Reset();
        state.ResumeTiming();
    }
    state.counters["references"] = double(p.OldNames.size());
    benchmark::DoNotOptimize(moved);
}

// The floor: each distinct name of the references re-based by hand and stat'ed once.
void BM_RelocatePeerStatDistinct(benchmark::State& state)
{
    const TMovedProject& p = MovedProject();
    const std::string oldPrefix = p.OldFolder.string() + "/";
    const std::string newPrefix = p.NewFolder.string() + "/";
    for (auto _ : state) {
        std::unordered_set<std::string> seen;
        int64_t found = 0;
        for (const std::string& name : p.OldNames) {
            if (!seen.insert(name).second)
                continue;
            const std::string now = newPrefix + name.substr(oldPrefix.size());
            struct stat st {};
            found += stat(now.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (found != kDistinctPictures)
            std::abort();
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_RelocateMovedProject)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RelocatePeerStatDistinct)->Unit(benchmark::kMillisecond)->Iterations(10);

// Ours in two halves: the name look-ups alone (each reference through the scanner's cache) and
// the document walk alone (every name already answered).
void BM_RelocateNamesOnly(benchmark::State& state)
{
    const TMovedProject& p = MovedProject();
    GetKovProgram()->SavedProjectFolder = UTF8ToUnicode(p.OldFolder.string());
    const UnicodeString projectFile = UTF8ToUnicode((p.NewFolder / "Show.kov").string());
    std::vector<UnicodeString> names;
    for (const std::string& n : p.OldNames)
        names.push_back(UTF8ToUnicode(n));
    for (auto _ : state) {
        auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, projectFile);
        for (const UnicodeString& n : names)
            benchmark::DoNotOptimize(scanner->ResolveName(n, false));
    }
}
BENCHMARK(BM_RelocateNamesOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RelocateWalkOnly(benchmark::State& state)
{
    const TMovedProject& p = MovedProject();
    GetKovProgram()->SavedProjectFolder = UTF8ToUnicode(p.OldFolder.string());
    const UnicodeString projectFile = UTF8ToUnicode((p.NewFolder / "Show.kov").string());
    auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, projectFile);
    for (const std::string& n : p.OldNames)
        scanner->ResolveName(UTF8ToUnicode(n), false);
    for (auto _ : state) {
        state.PauseTiming();
        TRef<TIniFile> doc = LoadMoved(p);
        state.ResumeTiming();
        TSectionList* sections = doc->SectionList();
        for (int32_t i = 0; i < sections->Count(); ++i) {
            TIniSection* section = sections->GetSection(i);
            for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
                if (TIniItem::ValueEquals(o, u"Root", false)) {
                    scanner->RelocateFiles(o, false);
                    break;
                }
        }
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RelocateWalkOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kov
