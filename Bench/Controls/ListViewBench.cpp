// A list view grid of 10,000 items (120 x 80, each with a caption) scrolled one page and
// repainted on the GL drawer, against Dear ImGui drawing the same cells (selectable cells of the
// same size with their caption) through its list clipper, SDL2 and OpenGL 3 back ends, in a
// window of the same size; the floor scrolls an empty view with a container of the grid's size.
// A second benchmark reports the heap bytes per item at 10,000 and 100,000 items. Run on an X
// server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameCaption.h"
#include "qxListView3.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <malloc.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kGridW = 800, kGridH = 600;
constexpr int32_t kCells = 10000;

size_t GridHeapInUse()
{
    return mallinfo2().uordblks;
}

UnicodeString CellText(int32_t i)
{
    const std::string s = "Slide " + std::to_string(i + 1);
    return UnicodeString(s.begin(), s.end());
}

void FillGrid(TFrameListView* v, int32_t n)
{
    v->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) {
        TFrameCaption* c = CreateFrameCaption(v->InsertItem(i), u"");
        c->SetText(CellText(i));
        c->SetSize(100, 20);
        v->GetItem(i)->SetContent(c);
    }
    v->EndUpdate(0);
}

void FreeGrid(TFrameListView* v)
{
    // Last to first: each item leaves its parent's arrays from the back.
    v->BeginUpdate();
    for (int32_t i = v->GetCount() - 1; i >= 0; --i)
        Free(v->GetItem(i));
    v->EndUpdate(0);
}

// withItems false: the floor, the same view scrolling a container of the same size, empty.
void RunGrid(benchmark::State& state, bool withItems)
{
    bench::TGlFormBench b(kGridW, kGridH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        bench::TBenchRoot* root = b.Root.Get();
        TFrameListView* v = CreateFrameListView(root, u"grid");
        v->SetBoundsRect({0, 0, kGridW, kGridH});
        v->SetGridMode(true);
        v->RevealAnimated = false;
        if (withItems) {
            FillGrid(v, kCells);
        } else {
            FillGrid(v, 1);  // the content size of the full grid, without its items
            const TSize is = v->GetItemSize();
            const int32_t cols = std::max(1, v->Viewport->Width() / (is.Width + 1));
            const int32_t rows = (kCells + cols - 1) / cols;
            v->GetItem(0)->SetVisible(false);
            v->Container->SetSize(v->Viewport->Width(), rows * (is.Height + 4) - 4);
            v->UpdateScrollBars();
        }
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        TFrameScrollBar* bar = v->VertScrollBar;
        const int32_t page = v->Viewport->Height();
        const int32_t range = v->Container->Height() - page;
        b.PageThrough(
            state, page, range,
            [&](int32_t at) { bar->SetParams(float(at) / float(range), bar->Page(), true); },
            withItems ? "KOV_BENCH_SHOT" : "KOV_BENCH_SHOT_FLOOR");
        state.counters["items"] = withItems ? kCells : 0;
        FreeGrid(v);
    }
}

void BM_ListViewGridPageOnGlDrawer(benchmark::State& state)
{
    RunGrid(state, true);
}

void BM_ListViewGridFloorEmptyContent(benchmark::State& state)
{
    RunGrid(state, false);
}

// Heap bytes per item of a grid of state.range(0) items with captions (no window).
void BM_ListViewBytesPerItem(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    CreateApplication();
    {
        auto form = New<TDrawFrameForm>(false);
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        auto root = New<bench::TBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kGridW, kGridH);
        TFrameListView* v = CreateFrameListView(root.Get(), u"grid");
        v->SetBoundsRect({0, 0, kGridW, kGridH});
        v->SetGridMode(true);
        double bytes = 0, ms = 0;
        for (auto _ : state) {
            const size_t heap0 = GridHeapInUse();
            const auto t0 = std::chrono::steady_clock::now();
            FillGrid(v, n);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
            bytes = double(GridHeapInUse() - heap0) / n;
            state.PauseTiming();
            FreeGrid(v);
            state.ResumeTiming();
        }
        state.counters["items"] = n;
        state.counters["bytes_per_item"] = bytes;
        state.counters["build_ms"] = ms;
        root->FreeChildren();
        root.Reset();
        form.Reset();
    }
    Free(Application);
}

void BM_GridClipperImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kGridW, kGridH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<std::string> cells;
    cells.reserve(kCells);
    for (int32_t i = 0; i < kCells; ++i)
        cells.push_back("Slide " + std::to_string(i + 1));
    int focused = 0;
    imgui.PageThrough(state, "grid", [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 4});
        const int cols = std::max(1, int(ImGui::GetContentRegionAvail().x) / 121);
        const int rows = (kCells + cols - 1) / cols;
        ImGuiListClipper clipper;
        clipper.Begin(rows, 84);
        while (clipper.Step())
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
                for (int c = 0; c < cols; ++c) {
                    const int i = r * cols + c;
                    if (i >= kCells)
                        break;
                    if (c > 0)
                        ImGui::SameLine();
                    ImGui::PushID(i);
                    if (ImGui::Selectable(cells[size_t(i)].c_str(), focused == i, 0,
                                          {120, 80}))
                        focused = i;
                    ImGui::PopID();
                }
        ImGui::PopStyleVar();
    });
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_IMGUI");
    state.counters["items"] = kCells;
}

BENCHMARK(BM_ListViewGridPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridClipperImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListViewGridFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListViewBytesPerItem)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
