// The RTF reader against its peer: a 5 MB RTF document (paragraphs with font, size, bold,
// italic and colour changes, hexadecimal and Unicode escapes, an ignorable group per paragraph)
// read into a store, and `unrtf --html` converting the same file (a process per run, as it
// is used). Also one character typed into a 500-paragraph document through the undo record
// and layout, and one paragraph of many runs pasted at three sizes.
#include "RichTextStore.h"
#include "RichTextUndoUtils.h"
#include "RtfParser.h"
#include "qxTextServices.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

const std::string& RtfDocument()
{
    static const std::string doc = [] {
        std::string s = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                        "{\\f1\\froman\\fcharset204 Times New Roman;}}{\\colortbl ;\\red255\\green0"
                        "\\blue0;\\red0\\green128\\blue0;}\n";
        for (int p = 0; s.size() < 5u * 1024 * 1024; ++p) {
            s += "\\pard\\f0\\fs24 Paragraph " + std::to_string(p) +
                 " with {\\b bold} and {\\i italic} words, {\\cf1 red text}, caf\\'e9, "
                 "\\u8364? and {\\*\\bkmkstart b" + std::to_string(p) +
                 "} {\\f1 \\'e9\\'f2\\'e8} then the rest of a rather ordinary sentence that "
                 "runs on for a while.\\par\n";
        }
        return s + "}";
    }();
    return doc;
}

void BM_RtfReadIntoStore(benchmark::State& state)
{
    const std::string& doc = RtfDocument();
    for (auto _ : state) {
        auto store = New<RichTextStore::TTextStore>();
        auto parser = New<TRtfParser>(store.Get());
        parser->SetText(doc);
        if (!parser->Parse(false))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(store->BlockCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_RtfReadIntoStore)->Unit(benchmark::kMillisecond);

void BM_UnrtfHtml(benchmark::State& state)
{
    const std::string file = "/tmp/kov_rtf_bench_" + std::to_string(getpid()) + ".rtf";
    {
        std::ofstream out(file, std::ios::binary);
        out << RtfDocument();
    }
    const std::string command = "unrtf --html " + file + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unrtf failed (is it installed?)");
    }
    std::remove(file.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RtfDocument().size()));
}
BENCHMARK(BM_UnrtfHtml)->Unit(benchmark::kMillisecond);

// One paragraph of many runs pasted, as the editor pastes clipboard RTF (the reader inserting
// run by run at the caret, the undo record listening): "a\line " repeated (a letter and a line
// break, two runs each) and "\b a\b0 b" repeated (a bold and a plain letter). The argument is
// the number of repeats; the time per repeat stays flat when the paste is linear.
std::string RunsRtf(bool lines, int64_t n)
{
    std::string s = "{\\rtf1\\ansi ";
    for (int64_t i = 0; i < n; ++i)
        s += lines ? "a\\line " : "\\b a\\b0 b";
    return s + "}";
}

void PasteRuns(benchmark::State& state, bool lines)
{
    const std::string rtf = RunsRtf(lines, state.range(0));
    for (auto _ : state) {
        auto store = New<RichTextStore::TTextStore>();
        auto undo = New<TRichTextUndoHelper>();
        store->Listener = undo.Get();
        auto parser = New<TRtfParser>(store.Get());
        parser->SetText(rtf);
        if (!parser->Parse(false))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(store->GetBlock(0)->RunCount());
        store->Listener = nullptr;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RtfPasteLineBreaks(benchmark::State& state) { PasteRuns(state, true); }
BENCHMARK(BM_RtfPasteLineBreaks)->Unit(benchmark::kMillisecond)->Arg(8000)->Arg(16000)->Arg(32000);

void BM_RtfPasteBoldRuns(benchmark::State& state) { PasteRuns(state, false); }
BENCHMARK(BM_RtfPasteBoldRuns)->Unit(benchmark::kMillisecond)->Arg(8000)->Arg(16000)->Arg(32000);

// Runs measured through the font services (DejaVu Sans from the fixture fonts the main pins).
class TMeasuredRun : public RichTextStore::TTextRun {
public:
    using TTextRun::TTextRun;
    RichTextStore::TRunPlacement Placement;
    void SetPlacement(int32_t x, int32_t line) override { Placement = {x, line}; }
    RichTextStore::TRunPlacement GetPlacement() const override { return Placement; }
    int32_t Measure(int32_t start, int32_t count) override
    {
        return FontUtils->GetTextWidth(FontToFontParams(*Style->Font, {}, {}), Text, start, count);
    }
};

class TMeasuredStore : public RichTextStore::TTextStore {
public:
    TTextFontMetrics GetFontMetrics(TTextFont* font) override
    {
        TTextFontMetrics m;
        if (font->GetMetrics(m))
            return m;
        const TFontMetrics fm = FontUtils->GetFontMetrics(FontToFontParams(*font, {}, {}));
        font->SetMetrics({fm.Height, fm.Ascent});
        font->GetMetrics(m);
        return m;
    }
    RichTextStore::TTextRun* CreateRun(TTextStyle* style) override
    {
        return New<TMeasuredRun>(style).Detach();
    }
};

// One character typed into the middle of a 500-paragraph document (every third paragraph
// bold) and undone, each with its undo record and the layout of the changed paragraph measured
// with real fonts.
void BM_TypeOneCharWithUndo(benchmark::State& state)
{
    auto store = New<TMeasuredStore>();
    auto undo = New<TRichTextUndoHelper>();
    store->StyleFactory->SetFont("DejaVu Sans", 16, 0);
    for (int p = 0; p < 500; ++p) {
        store->StyleFactory->SetFontStyleBit(0, p % 3 == 0);
        store->InsertText(u"The quick brown fox jumps over the lazy dog, paragraph text\r");
    }
    store->Layout(600);
    store->Listener = undo.Get();
    for (auto _ : state) {
        store->SetSelection({10, 250}, {10, 250});
        store->InsertText(u"x");
        benchmark::DoNotOptimize(store->Layout(600));
        undo->UndoStep(false);
    }
    store->Listener = nullptr;
}
BENCHMARK(BM_TypeOneCharWithUndo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov
