// Converting a layout-1 project of 100,000 slide end times ("opt_synchpos1" ... in "main"), as
// the player opens one: the version probe, the whole ladder (the end times move to "times") and
// the load of its output, against the INI engine loading the same file alone, same run.
#include "KovProjectConverter1.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <string>

namespace kov {
namespace {

constexpr int kKeys = 100000;

const std::string& Project()
{
    static const std::string text = [] {
        std::string t = "[main]\r\nMinorVersion=1\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
                        "opt_synch=1\r\nopt_advsynch=1\r\nopt_synch_count=" +
                        std::to_string(kKeys) + "\r\nopt_slidescount=" + std::to_string(kKeys) +
                        "\r\n";
        for (int n = 1; n <= kKeys; ++n)
            t += "opt_synchpos" + std::to_string(n) + "=" + std::to_string(n * 4000) + "\r\n";
        return t;
    }();
    return text;
}

TRef<TMemoryStream> TextStream(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    return s;
}

// Ours: probe, ladder and load.
void BM_ConvertLayout1Times(benchmark::State& state)
{
    StartOldLayoutConverter();
    OldLayoutServices().ImageSize = [](const UnicodeString&, int32_t&, int32_t&) { return false; };
    const std::string& text = Project();
    for (auto _ : state) {
        auto stream = TextStream(text);
        TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"/bench/Old.kov", {});
        TRef<TIniFile> doc = conv ? LoadConvertedProject(conv.Get()) : TRef<TIniFile>();
        if (!doc || doc->ReadInteger(u"main", u"MinorVersion", 0) != 34 ||
            doc->ReadInteger(u"times", u"opt_synchpos" + IntToStr(kKeys), 0) != kKeys * 4000) {
            state.SkipWithError("the project did not convert");
            break;
        }
        benchmark::DoNotOptimize(doc.Get());
    }
    FinishOldLayoutConverter();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ConvertLayout1Times)->Unit(benchmark::kMillisecond);

// The floor: the same file loaded by the INI engine, every line made an item (as the
// conversion's lookups make them).
void BM_IniLoadSameFile(benchmark::State& state)
{
    const std::string& text = Project();
    for (auto _ : state) {
        auto stream = TextStream(text);
        auto doc = New<TIniFile>();
        if (!doc->LoadFromStream(stream.Get())) {
            state.SkipWithError("the file did not load");
            break;
        }
        doc->MakeAllItems();
        benchmark::DoNotOptimize(doc.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniLoadSameFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
