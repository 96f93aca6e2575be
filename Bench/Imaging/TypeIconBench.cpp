// Type icon locations of a file dialog's listing: 10,000 file names of 200 extensions, asked of
// the icon service as installed at start-up (the registry, then the MIME database and the icon
// theme) against GIO's content-type guess and type icon for the same names, in the same run.
// Target: within 1.5 times GIO. The floor is the bare work of a warm lookup: the extension,
// its case-folded key and one hash-table probe.
#include "qxIconUtils.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace kov;

constexpr int kTypeBenchNames = 10000;
constexpr size_t kTypeBenchExtensions = 200;

// The first 200 plain "*.ext" globs of the system's MIME database, so that both sides know
// every extension.
const std::vector<std::string>& BenchExtensions()
{
    static const std::vector<std::string> exts = [] {
        std::vector<std::string> out;
        std::set<std::string> seen;
        std::ifstream in("/usr/share/mime/globs2");
        std::string line;
        while (std::getline(in, line) && out.size() < kTypeBenchExtensions) {
            const size_t star = line.find(":*.");
            if (star == std::string::npos || line.find_first_of("*?[", star + 3) != std::string::npos)
                continue;
            std::string ext = line.substr(star + 3);
            if (const size_t colon = ext.find(':'); colon != std::string::npos)
                ext.resize(colon);
            if (ext.find('.') == std::string::npos && seen.insert(ext).second)
                out.push_back(ext);
        }
        return out;
    }();
    return exts;
}

struct TBenchNames {
    std::vector<std::string> Utf8;
    std::vector<UnicodeString> Utf16;
};

const TBenchNames& BenchNames()
{
    static const TBenchNames names = [] {
        TBenchNames n;
        const std::vector<std::string>& exts = BenchExtensions();
        for (int i = 0; i < kTypeBenchNames; ++i) {
            n.Utf8.push_back("Photo " + std::to_string(i) + "." + exts[size_t(i) % exts.size()]);
            n.Utf16.push_back(UTF8ToUnicode(n.Utf8.back()));
        }
        return n;
    }();
    return names;
}

void BM_TypeIconsOurs(benchmark::State& state)
{
    const TBenchNames& names = BenchNames();
    TRef<TIconUtils> service = GetIconUtils();
    for (const UnicodeString& n : names.Utf16)  // the first listing reads the desktop's files
        benchmark::DoNotOptimize(service->GetTypeIconLocation(n));
    for (auto _ : state)
        for (const UnicodeString& n : names.Utf16)
            benchmark::DoNotOptimize(service->GetTypeIconLocation(n));
    state.SetItemsProcessed(state.iterations() * kTypeBenchNames);
    state.SetLabel(std::to_string(BenchExtensions().size()) + " extensions; .png: " +
                   UnicodeToUTF8(service->GetTypeIconLocation(u".png")));
}
BENCHMARK(BM_TypeIconsOurs)->Unit(benchmark::kMillisecond);

void GioTypeIcon(const std::string& name)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    GIcon* icon = g_content_type_get_icon(type);
    benchmark::DoNotOptimize(icon);
    g_object_unref(icon);
    g_free(type);
}

void BM_TypeIconsGio(benchmark::State& state)
{
    const TBenchNames& names = BenchNames();
    for (const std::string& n : names.Utf8)
        GioTypeIcon(n);
    for (auto _ : state)
        for (const std::string& n : names.Utf8)
            GioTypeIcon(n);
    state.SetItemsProcessed(state.iterations() * kTypeBenchNames);
}
BENCHMARK(BM_TypeIconsGio)->Unit(benchmark::kMillisecond);

void BM_TypeIconsFloor(benchmark::State& state)
{
    const TBenchNames& names = BenchNames();
    std::unordered_map<std::string, UnicodeString> table;
    for (const UnicodeString& n : names.Utf16) {
        const UnicodeString ext = ExtractFileExt(n);
        table.emplace(UnicodeToUTF8(FoldCasePart(ext, 1, int32_t(ext.size()))), u"x");
    }
    for (auto _ : state)
        for (const UnicodeString& n : names.Utf16) {
            const UnicodeString ext = ExtractFileExt(n);
            benchmark::DoNotOptimize(
                table.find(UnicodeToUTF8(FoldCasePart(ext, 1, int32_t(ext.size())))));
        }
    state.SetItemsProcessed(state.iterations() * kTypeBenchNames);
}
BENCHMARK(BM_TypeIconsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
