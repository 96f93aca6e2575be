// A list box of 100,000 text rows scrolled one page and repainted on the GL drawer, against
// Dear ImGui's ImGuiListClipper drawing the same rows (its SDL2 and OpenGL 3 back ends) in a
// window of the same size; the floor moves the content and repaints without the list (an empty
// viewport of the same size). Reported beside the times: the heap bytes per row of both and the
// time to build the list. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxCommFrameControls.h"
#include "qxDrawFrameForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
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

constexpr int32_t kW = 400, kH = 600;
constexpr int32_t kRows = 100000;

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

UnicodeString RowText(int32_t i)
{
    const std::string s = "Row " + std::to_string(i) + " of the slide list";
    return UnicodeString(s.begin(), s.end());
}

// withList false: the floor, the same box and scrolling with an empty content of the list's size.
// twoPages: back and forth between the first two pages (rows painted before), else on through
// the list (every page new).
void RunListBox(benchmark::State& state, bool withList, bool twoPages)
{
    bench::TGlFormBench b(kW, kH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        bench::TBenchRoot* root = b.Root.Get();
        const size_t heap0 = HeapInUse();
        const auto t0 = std::chrono::steady_clock::now();
        TFrameListBox* box = CreateFrameListBox(root, u"box");
        box->ListFillsContent = true;
        box->SetBoundsRect({0, 0, kW, kH});
        int32_t rowHeight = 0;
        if (withList) {
            box->List->BeginUpdate();
            for (int32_t i = 0; i < kRows; ++i)
                box->List->AddTextItem(RowText(i));
            box->List->EndUpdate();
            rowHeight = box->List->GetItem(0)->Height();
        } else {
            rowHeight = 22;
            box->List->SetVisible(false);
            box->Content->SetSize(kW, kRows * rowHeight);
        }
        const double buildMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        const size_t heap1 = HeapInUse();
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        const int32_t page = box->Viewport->Height();
        const int32_t range = box->Content->Height() - page;
        b.PageThrough(
            state, page, range, [&](int32_t at) { box->Content->SetPosition(0, -at); },
            withList ? "KOV_BENCH_SHOT" : "KOV_BENCH_SHOT_FLOOR", twoPages ? page : 0);
        state.counters["rows"] = kRows;
        state.counters["row_px"] = rowHeight;
        if (withList) {
            state.counters["bytes_per_row"] = double(heap1 - heap0) / kRows;
            state.counters["build_ms"] = buildMs;
        }
        // Children are freed first to last and each leaves its parent's arrays from the front
        // (quadratic for 100,000 rows): the rows go last to first here.
        if (withList) {
            box->List->BeginUpdate();
            for (int32_t i = box->List->GetCount() - 1; i >= 0; --i)
                Free(box->List->GetItem(i));
            box->List->EndUpdate();
        }
    }
}

void BM_ListBoxPageOnGlDrawer(benchmark::State& state)
{
    RunListBox(state, true, state.range(0) != 0);
}

void BM_ListBoxFloorEmptyContent(benchmark::State& state)
{
    RunListBox(state, false, false);
}

void BM_ListClipperImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    // The application keeps the rows' texts; the clipper keeps nothing per row.
    const size_t heap0 = HeapInUse();
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (int32_t i = 0; i < kRows; ++i)
        rows.push_back("Row " + std::to_string(i) + " of the slide list");
    const size_t heap1 = HeapInUse();
    int focused = 0;
    imgui.PageThrough(state, "list", [&] {
        ImGuiListClipper clipper;
        clipper.Begin(kRows);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                if (ImGui::Selectable(rows[size_t(i)].c_str(), focused == i))
                    focused = i;
    });
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_IMGUI");
    state.counters["rows"] = kRows;
    state.counters["bytes_per_row"] = double(heap1 - heap0) / kRows;
}

// Arg 0: every page new; arg 1: two pages in turn.
BENCHMARK(BM_ListBoxPageOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListClipperImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListBoxFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
