// The transition list: the search over 5,000 transition rows with the German interface (name and
// category fields, case and accent folding, rows hidden and shown) against GLib's
// g_str_match_string with alternates over the same texts; and rebuilding a list of 2,000
// transitions in 100 groups with its first paint on the GL drawer, against Dear ImGui drawing the
// same grouped check rows for one frame on its SDL2 and OpenGL 3 back ends. Run on an X server
// (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "kovEffectHelper3.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxListItemSearchHelper.h"
#include "qxLocal.h"
#include "qxStream.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <glib.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 640, kH = 600;
const char* const kWords[] = {"Müller", "Straße", "Blüte", "Kreis", "Welle", "Öffnung",
                              "Würfel", "Fächer", "Spirale", "Zoom"};

std::string Caption(int32_t i)
{
    return std::string(kWords[i % 10]) + " " + kWords[(i / 10) % 10] + " " + std::to_string(i);
}

std::string GroupName(int32_t g) { return "Gruppe " + std::string(kWords[g % 10]) + " " + std::to_string(g); }

// A store of count transitions in groups groups.
std::string StoreText(int32_t count, int32_t groups)
{
    std::string s = "[Main]\nobject TheEffect:AnEffect\n  time=2000\n";
    for (int32_t i = 0; i < count; ++i)
        s += "  object t" + std::to_string(i) + ":custom\n    caption=" + Caption(i) +
             "\n    group=" + GroupName(i % groups) + "\n  end\n";
    return s + "end\n";
}

TRef<TIniFile> DocOf(const std::string& text)
{
    auto doc = New<TIniFile>();
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
             int32_t(text.size()));
    s->SetPosition(0);
    doc->LoadFromStream(s.Get());
    return doc;
}

struct TSettingsScope {
    TSettingsScope()
    {
        Store->Ini = Ini.Get();
        SearchSettingsStore = Store.Get();
    }
    ~TSettingsScope() { SearchSettingsStore = nullptr; }
    TRef<TIniFile> Ini = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
};

void BM_TransitionSearch5000German(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TSettingsScope settings;
    const UnicodeString savedLanguage = LanguageName;
    LanguageName = u"German";
    {
        TRef<TIniFile> doc = DocOf(StoreText(5000, 50));
        auto store = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
        auto* panel = HandToParent(
            new TKOVEffectHelper(b.Root->CreateChildFrame(), false, 1920, 1080, 34), u"");
        panel->SetBoundsRect({0, 0, kW, kH});
        panel->ImportCatalogue(store.Get(), false, false);
        panel->Rebuild();
        const std::vector<UnicodeString> none;
        const UnicodeString queries[2] = {u"mueller", u"blute"};
        int64_t n = 0;
        for (auto _ : state)
            panel->ApplySearch(queries[n++ & 1], sfName | sfCategory, none);
        state.counters["rows"] = panel->EffectList->List->GetCount();
        Free(panel);
    }
    LanguageName = savedLanguage;
}

void BM_TransitionSearch5000GLibAlternates(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 5000; ++i)
        texts.push_back(Caption(i) + "," + GroupName(i % 50));
    const char* queries[2] = {"mueller", "blute"};
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        const char* q = queries[n++ & 1];
        for (const std::string& t : texts)
            hits += g_str_match_string(q, t.c_str(), TRUE);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["rows"] = double(texts.size());
}

// The list of 2,000 transitions in 100 groups on a GL form, its catalogue imported; shown
// (the form painted once) unless hidden.
struct TListOnForm {
    explicit TListOnForm(bool show) : Form(kW, kH, true)
    {
        if (Form.Error()) {
            Error = Form.Error();
            return;
        }
        Panel = HandToParent(
            new TKOVEffectHelper(Form.Root->CreateChildFrame(), false, 1920, 1080, 34), u"");
        Panel->SetBoundsRect({0, 0, kW, kH});
        Panel->ImportCatalogue(Store.Get(), false, false);
        if (show && !Form.Show())
            Error = "the form did not show";
    }
    ~TListOnForm() { Free(Panel); }
    bench::TGlFormBench Form;
    TSettingsScope Settings;
    TRef<TIniFile> Doc = DocOf(StoreText(2000, 100));
    TRef<TKOVEffectManager> Store = New<TKOVEffectManager>(new TIniEffectManagerData(Doc.Get()));
    TKOVEffectHelper* Panel = nullptr;
    const char* Error = nullptr;
};

void BM_TransitionListRebuildAndPaint2000(benchmark::State& state)
{
    TListOnForm f(true);
    if (f.Error) {
        state.SkipWithError(f.Error);
        return;
    }
    auto rebuild = [&] {
        f.Form.Form->BeginUpdate();
        f.Panel->Rebuild();
        f.Form.Form->EndUpdate();
        f.Form.Pump();
    };
    rebuild();
    const int32_t before = f.Form.Form->RepaintCount;
    for (auto _ : state)
        rebuild();
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT");
    if (f.Form.Form->RepaintCount - before < int32_t(state.iterations()))
        state.SkipWithError("not one paint per rebuild");
    state.counters["rows"] = f.Panel->EffectList->List->GetCount();
}

// The two halves of the row above apart, to show what bounds it: the rebuild with no paint, and
// one paint of the rebuilt list with no rebuild.
void BM_TransitionListRebuildOnly2000(benchmark::State& state)
{
    TListOnForm f(false);
    if (f.Error) {
        state.SkipWithError(f.Error);
        return;
    }
    f.Panel->Rebuild();
    for (auto _ : state)
        f.Panel->Rebuild();
    state.counters["rows"] = f.Panel->EffectList->List->GetCount();
}

void BM_TransitionListPaintOnly2000(benchmark::State& state)
{
    TListOnForm f(true);
    if (f.Error) {
        state.SkipWithError(f.Error);
        return;
    }
    f.Panel->Rebuild();
    f.Form.Pump();
    const int32_t before = f.Form.Form->RepaintCount;
    for (auto _ : state) {
        f.Form.Form->BeginUpdate();
        f.Panel->Invalidate();
        f.Form.Form->EndUpdate();
        f.Form.Pump();
    }
    if (f.Form.Form->RepaintCount - before < int32_t(state.iterations()))
        state.SkipWithError("not one paint per pass");
}

// The floor of a rebuild that lays out its captions: the 2,100 captions and group names shaped
// and measured once each with the program's font, nothing else.
void BM_TransitionListCaptionsShapedBare(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, true);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    std::vector<UnicodeString> texts;
    for (int32_t i = 0; i < 2000; ++i)
        texts.push_back(UTF8ToUnicode(Caption(i)));
    for (int32_t g = 0; g < 100; ++g)
        texts.push_back(UTF8ToUnicode(GroupName(g)));
    const TFontParams font = FontUtils->GetDefaultFont();
    int64_t width = 0;
    for (auto _ : state)
        for (const UnicodeString& t : texts) {
            int32_t left = 0, right = 0;
            width += FontUtils->MeasureText(font, t, 1, int32_t(t.size()), left, right);
        }
    benchmark::DoNotOptimize(width);
    state.counters["texts"] = double(texts.size());
}

void BM_TransitionListRebuildAndPaint2000ImGui(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    struct TRow {
        std::string Label;
        bool Checked = false;
    };
    auto frame = [&] {
        // The rows are made again each frame, as the list is rebuilt.
        std::vector<std::vector<TRow>> groups(100);
        for (int32_t i = 0; i < 2000; ++i)
            groups[size_t(i % 100)].push_back({Caption(i), false});
        imgui.Frame(
            "transitions",
            [&] {
                ImGui::TextUnformatted("Global transitions");
                ImGui::Separator();
                for (size_t g = 0; g < groups.size(); ++g) {
                    bool all = false;
                    ImGui::Checkbox(GroupName(int32_t(g)).c_str(), &all);
                    ImGui::Indent();
                    for (TRow& r : groups[g])
                        ImGui::Checkbox(r.Label.c_str(), &r.Checked);
                    ImGui::Unindent();
                }
            },
            ImGuiWindowFlags_NoMove);
        w.Finish();
    };
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
}

BENCHMARK(BM_TransitionSearch5000German)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionSearch5000GLibAlternates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionListRebuildAndPaint2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionListRebuildOnly2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionListPaintOnly2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionListCaptionsShapedBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransitionListRebuildAndPaint2000ImGui)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
