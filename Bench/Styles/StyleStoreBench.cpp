// Opening a store of 1,000 styles and loading every template (what the styles dialog waits for),
// against the floor: the XML reader and the INI engine loading the same "style.xml" files and
// "styles.ini" alone. Each iteration starts from the files on disk (the page cache warm).
#include "qxDOM.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplates.h"
#include "qxXMLUtils.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kStyles = 1000;

std::string StyleGuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", n);
    return text;
}

// A store of kStyles two-slide styles (F R), made once per process.
const fs::path& StoreFolder()
{
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() /
                           ("kov-style-bench-" + std::to_string(getpid())) / "Slide Styles";
        fs::create_directories(f);
        std::ofstream index(f / "styles.ini", std::ios::binary);
        index << "\xEF\xBB\xBF";
        for (int i = 0; i < kStyles; ++i) {
            const std::string guid = StyleGuid(i);
            fs::create_directories(f / guid);
            std::ofstream(f / guid / "style.xml", std::ios::binary)
                << "<template name=\"Style " << i << "\" subtype=\"Cat " << i % 10
                << "\" author=\"A\" guid=\"" << guid << "\" aspect=\"16:9\" minorversion=\"34\" "
                   "comment=\"A style&#x0A;of two slides\" tags=\"a,b\" filename=\"source.kov\">"
                   "<body><properties><prop guid=\"{P1}\" subtype=\"function\" caption=\"Speed\""
                   "/></properties><slide repeat=\"False\"><sectionlink section=\"Slide1\" "
                   "size=\"16:9\"/><sectionlink section=\"Slide1\" size=\"4:3\"/></slide>"
                   "<slide><sectionlink section=\"Slide2\"/><subst><key guid=\"{K}\" "
                   "name=\"Pic:ImageName\"/></subst></slide></body></template>";
            std::ofstream(f / guid / "source.kov", std::ios::binary)
                << "[Main]\r\nglobalversion=1\r\nminorversion=34\r\n[Slide1]\r\nobject Root:Root"
                   "\r\n  object Pic:Image\r\n    ImageIndex=1\r\n    ImageName=a.jpg\r\n  end"
                   "\r\nend\r\n[Slide2]\r\nobject Root:Root\r\n  object Pic:Image\r\n"
                   "    ImageIndex=2\r\n  end\r\nend\r\n[Times]\r\nopt_slidescount=2\r\n"
                   "opt_synchpos1=4000\r\nopt_synchpos2=8000\r\n";
            index << "[" << guid << "]\r\nfilename=" << (f / guid / "style.xml").string()
                  << "\r\nname=Style " << i << "\r\nGUID=" << guid << "\r\nsubtype=Cat " << i % 10
                  << "\r\nauthor=A\r\ntags=a,b\r\naspect=16:9\r\ncomment=A style\\nof two "
                     "slides\r\nminorversion=34\r\ncount=2\r\nfixed=0\r\n";
        }
        return f;
    }();
    return folder;
}

// Every style's entry and template, its name and category read from the template (what a
// style list shows); withSlides also asks each template's slides, which reads its source
// project.
void OpenAndLoadAll(benchmark::State& state, bool withSlides)
{
    const std::u16string index = (StoreFolder() / "styles.ini").u16string();
    for (auto _ : state) {
        auto store = kov::New<kov::TKOVStyleStorage>(index);
        int64_t loaded = 0, slides = 0;
        for (int32_t i = 0; i < store->GetCount(); ++i) {
            kov::TStyleInfo info;
            store->GetStyleInfo(i, info);
            if (kov::TKovTemplate* t = store->GetTemplate(info.GUID, kov::kStyleKeyGUID)) {
                loaded += !t->GetName().empty() && !t->GetSubtype().empty();
                if (withSlides)
                    slides += t->GetSlideCount();
            }
        }
        if (loaded != kStyles || (withSlides && slides != 2 * kStyles))
            state.SkipWithError("not every style loaded");
        benchmark::DoNotOptimize(slides);
    }
    state.SetItemsProcessed(state.iterations() * kStyles);
}

void BM_StoreOpenAndLoadAll(benchmark::State& state) { OpenAndLoadAll(state, false); }
BENCHMARK(BM_StoreOpenAndLoadAll)->Unit(benchmark::kMillisecond);
void BM_StoreOpenLoadAllAndSlides(benchmark::State& state) { OpenAndLoadAll(state, true); }
BENCHMARK(BM_StoreOpenLoadAllAndSlides)->Unit(benchmark::kMillisecond);

// The floor: the index and every style file read by the landed INI engine and XML reader, and
// nothing else.
void BM_FloorIniAndXmlAlone(benchmark::State& state)
{
    const fs::path& folder = StoreFolder();
    const std::u16string index = (folder / "styles.ini").u16string();
    std::vector<std::u16string> files;
    for (int i = 0; i < kStyles; ++i)
        files.push_back((folder / StyleGuid(i) / "style.xml").u16string());
    for (auto _ : state) {
        auto ini = kov::New<kov::TIniFile>();
        ini->LoadFromFile(index);
        int64_t read = 0;
        for (const std::u16string& file : files)
            if (kov::TRef<kov::TXMLElement> e = kov::LoadXMLElementFromFile(file, u"template"))
                ++read;
        if (read != kStyles)
            state.SkipWithError("not every style file read");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kStyles);
}
BENCHMARK(BM_FloorIniAndXmlAlone)->Unit(benchmark::kMillisecond);

// What loading a template adds beyond the floor: each style's source project, read as a
// document.
void BM_FloorPlusSourceProjects(benchmark::State& state)
{
    const fs::path& folder = StoreFolder();
    const std::u16string index = (folder / "styles.ini").u16string();
    for (auto _ : state) {
        auto ini = kov::New<kov::TIniFile>();
        ini->LoadFromFile(index);
        int64_t read = 0;
        for (int i = 0; i < kStyles; ++i) {
            const fs::path dir = folder / StyleGuid(i);
            kov::TRef<kov::TXMLElement> e =
                kov::LoadXMLElementFromFile((dir / "style.xml").u16string(), u"template");
            auto project = kov::New<kov::TIniFile>();
            read += e && project->LoadFromFile((dir / "source.kov").u16string());
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kStyles);
}
BENCHMARK(BM_FloorPlusSourceProjects)->Unit(benchmark::kMillisecond);

}  // namespace
