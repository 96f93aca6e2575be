// The transition catalogue over a 5,000-slide project: the first pass (load and fill the
// caches) against libinih parsing the same text, and the engine's repeated passes against
// std::unordered_map lookups of the same pairs.
#include "SysObj.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <ini.h>
#include <malloc.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kov {
namespace {

constexpr int kSlides = 5000;
const char* const kRefs[] = {"default", "fade", "wipe", "defowntime", "slider", "quick",
                             "push",    "fade", "default"};

// A project as the authoring program writes it: the catalogue's copies of the transitions it
// uses, a slide section with a picture and its key points, and the slide's transition object.
const std::string& ProjectText()
{
    static const std::string text = [] {
        std::string s = "[Main]\r\nopt_repeat=Close\r\nopt_scr_width=1920\r\n"
                        "object TheEffect:AnEffect\r\n  time=2000\r\n";
        for (const char* name : {"fade", "wipe", "push"}) {
            s += std::string("  object ") + name + ":" + name + "\r\n    caption=" + name +
                 "\r\n    checked=1\r\n    revision=45000.5\r\n  end\r\n";
        }
        s += "  object slider:custom\r\n    sectionfield=dir\r\n    dir=1111\r\n"
             "    key=checked\r\n    checked=1111\r\n  end\r\nend\r\n";
        s += "[Times]\r\nopt_slidescount=" + std::to_string(kSlides) + "\r\n";
        for (int i = 1; i <= kSlides; ++i) {
            const std::string n = std::to_string(i);
            s += "[Slide" + n + "]\r\nDuration=5000\r\nobject Container:Root\r\n"
                 "  object Picture" + n + ":Image\r\n    FileName=%SLIDESHOW%\\pic" + n +
                 ".jpg\r\n    FitMode=PlaceInto\r\n    object KeyPoint1:KeyPoint\r\n"
                 "      Position=0,0\r\n    end\r\n    object KeyPoint2:KeyPoint\r\n"
                 "      Origin=SlideEnd\r\n      Zoom=110\r\n    end\r\n  end\r\nend\r\n"
                 "object TheEffect:AnEffect\r\n  ref=" + kRefs[i % 9] + "\r\n  time=" +
                 std::to_string(1000 + i % 7) + "\r\nend\r\n";
        }
        return s;
    }();
    return text;
}

// The project as a file, written once and removed at exit; both loaders read it from disk.
struct TProjectFile {
    std::string Path;
    TProjectFile()
    {
        Path = (std::filesystem::temp_directory_path() /
                ("kov-catalogue-bench-" + std::to_string(getpid()) + ".kov"))
                   .string();
        std::ofstream(Path, std::ios::binary) << ProjectText();
    }
    ~TProjectFile() { std::remove(Path.c_str()); }
    static const TProjectFile& Get()
    {
        static const TProjectFile file;
        return file;
    }
};

TRef<TIniFile> LoadProject()
{
    auto doc = New<TIniFile>();
    doc->LoadFromFile(UTF8ToUnicode(TProjectFile::Get().Path));
    return doc;
}

// One pass as the engine makes it: every slide's entry, kind and time.
int64_t CataloguePass(TKOVEffectManager* cat)
{
    int64_t sum = 0;
    for (int i = 0; i < kSlides; ++i) {
        TEffectProp* p = cat->GetSlideEffect(0, i);
        sum += int64_t(p->GetName().size() + p->GetKind().size()) + p->GetTime();
    }
    return sum;
}

// A tree of some 100,000 small blocks is made and freed in every iteration: without this the C
// library hands the heap's top back to the system after each free and takes it again (and
// faults its pages in again) in the next iteration, which measures the allocator's trimming
// rather than the reader. Applies to every row here alike.
void KeepHeapTop()
{
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)once;
}

void BM_CatalogueFirstPass(benchmark::State& state)
{
    KeepHeapTop();
    SetLiveObjectList(false);
    for (auto _ : state) {
        TRef<TIniFile> doc = LoadProject();
        TRef<TKOVEffectManager> cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
        benchmark::DoNotOptimize(CataloguePass(cat.Get()));
        // Reading is measured, not freeing the tree (libinih keeps none).
        state.PauseTiming();
        cat.Reset();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ProjectText().size()));
    SetLiveObjectList(true);
}
BENCHMARK(BM_CatalogueFirstPass)->Unit(benchmark::kMillisecond);

// The first pass without the load, for the split of the first pass.
void BM_CatalogueFirstPassAfterLoad(benchmark::State& state)
{
    KeepHeapTop();
    SetLiveObjectList(false);
    for (auto _ : state) {
        state.PauseTiming();
        TRef<TIniFile> doc = LoadProject();
        state.ResumeTiming();
        TRef<TKOVEffectManager> cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
        benchmark::DoNotOptimize(CataloguePass(cat.Get()));
        state.PauseTiming();
        cat.Reset();
        doc.Reset();
        state.ResumeTiming();
    }
    SetLiveObjectList(true);
}
BENCHMARK(BM_CatalogueFirstPassAfterLoad)->Unit(benchmark::kMillisecond);

// The INI load alone, for the split of the first pass.
void BM_IniLoadProject(benchmark::State& state)
{
    KeepHeapTop();
    SetLiveObjectList(false);
    for (auto _ : state) {
        TRef<TIniFile> doc = LoadProject();
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    SetLiveObjectList(true);
}
BENCHMARK(BM_IniLoadProject)->Unit(benchmark::kMillisecond);

// The INI lookups a first pass cannot avoid (each slide's section, its transition object and
// its "ref"), for the split of the first pass.
void BM_IniSlideLookups(benchmark::State& state)
{
    KeepHeapTop();
    SetLiveObjectList(false);
    for (auto _ : state) {
        TRef<TIniFile> doc = LoadProject();
        int64_t sum = 0;
        for (int i = 1; i <= kSlides; ++i) {
            TIniSection* section = doc->FindSectionNumbered(u"Slide", i);
            TIniObject* obj = section->FindObject(u"TheEffect");
            sum += TIniItem::GetRawValue(TIniList::FindKey(obj, u"ref")).Length();
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    SetLiveObjectList(true);
}
BENCHMARK(BM_IniSlideLookups)->Unit(benchmark::kMillisecond);

int CatalogueBenchInihHandler(void* user, const char*, const char*, const char*)
{
    ++*static_cast<size_t*>(user);
    return 1;
}

void BM_InihParseProject(benchmark::State& state)
{
    KeepHeapTop();
    const std::string& text = ProjectText();
    for (auto _ : state) {
        size_t keys = 0;
        ini_parse(TProjectFile::Get().Path.c_str(), &CatalogueBenchInihHandler, &keys);
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_InihParseProject)->Unit(benchmark::kMillisecond);

void BM_CatalogueRepeatedPass(benchmark::State& state)
{
    TRef<TIniFile> doc = LoadProject();
    TRef<TKOVEffectManager> cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    CataloguePass(cat.Get());
    for (auto _ : state)
        benchmark::DoNotOptimize(CataloguePass(cat.Get()));
    state.SetItemsProcessed(state.iterations() * kSlides);
}
BENCHMARK(BM_CatalogueRepeatedPass)->Unit(benchmark::kMicrosecond);

// The peer: the same pairs in hash maps: each slide's (section, "ref") and (section, "time"),
// and the referenced entry's kind by its name.
void BM_UnorderedMapPass(benchmark::State& state)
{
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>> slides;
    std::unordered_map<std::u16string, std::u16string> kinds = {
        {u"fade", u"fade"}, {u"wipe", u"wipe"}, {u"push", u"push"}, {u"slider", u"custom"}};
    std::vector<std::u16string> sections;
    for (int i = 1; i <= kSlides; ++i) {
        std::u16string name = u"slide";
        for (char c : std::to_string(i))
            name += char16_t(c);
        std::u16string ref;
        for (const char* c = kRefs[i % 9]; *c; ++c)
            ref += char16_t(*c);
        slides[name] = {{u"ref", ref}, {u"time", u"1000"}};
        sections.push_back(name);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::u16string& section : sections) {
            const auto& keys = slides.find(section)->second;
            const std::u16string& ref = keys.find(u"ref")->second;
            const auto kind = kinds.find(ref);
            sum += int64_t(ref.size() + (kind != kinds.end() ? kind->second.size() : ref.size())) +
                   int64_t(keys.find(u"time")->second.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSlides);
}
BENCHMARK(BM_UnorderedMapPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov
