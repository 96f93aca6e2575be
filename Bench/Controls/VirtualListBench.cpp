// The virtual list view: a list of 100,000 rows (row height 20, each a caption) scrolled one
// page and repainted on the GL drawer, against Dear ImGui drawing the same rows (selectable rows
// of the same height with their caption) through its list clipper, SDL2 and OpenGL 3 back ends,
// in a window of the same size. Two floors: the same view scrolling an empty container of the
// list's size, and bare frames that only clear and present. A second benchmark reports the heap
// bytes per item at 100,000 items (ImGui's side: the row texts the caller keeps, its only
// per-row data). Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameCaption.h"
#include "qxListView2.h"
#include "qxVirtualSelection.h"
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

constexpr int32_t kVListW = 800, kVListH = 600;
constexpr int32_t kVListRows = 100000;
constexpr int32_t kVListRowH = 20;

size_t VListHeapInUse()
{
    return mallinfo2().uordblks;
}

UnicodeString VListRowText(int32_t i)
{
    const std::string s = "Slide " + std::to_string(i + 1);
    return UnicodeString(s.begin(), s.end());
}

void FillVList(TVirtualListView* v, int32_t n)
{
    const int32_t w = v->GetClientSize().Width;
    v->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) {
        TFrameCaption* c = CreateFrameCaption(v->CreateChildFrame(), u"");
        c->SetText(VListRowText(i));
        c->SetSize(w, kVListRowH);
        v->InsertItem(i, c)->SetSelected(false);  // inserted items come selected
    }
    v->EndUpdate(0);
}

// withItems false: the floor, the same view scrolling a container of the same size, empty.
void RunVList(benchmark::State& state, bool withItems)
{
    bench::TGlFormBench b(kVListW, kVListH);  // unpaced, as the peer presents
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        bench::TBenchRoot* root = b.Root.Get();
        TVirtualListView* v = CreateVirtualListView(root, u"list");
        v->SetBoundsRect({0, 0, kVListW, kVListH});
        v->SetGridMode(true);
        v->RevealAnimated = false;
        if (withItems) {
            FillVList(v, kVListRows);
        } else {
            FillVList(v, 1);  // the content size of the full list, without its items
            v->GetItem(0)->SetVisible(false);
            v->Container->SetSize(v->GetClientSize().Width, kVListRows * (kVListRowH + 4));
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
            withItems ? "KOV_BENCH_VLIST_SHOT" : "KOV_BENCH_VLIST_SHOT_FLOOR");
        state.counters["items"] = withItems ? kVListRows : 0;
        v->Clear();
    }
}

void BM_VirtualListPageOnGlDrawer(benchmark::State& state)
{
    RunVList(state, true);
}

void BM_VirtualListFloorEmptyContent(benchmark::State& state)
{
    RunVList(state, false);
}

// Heap bytes per item of a list of state.range(0) rows with captions (no window).
void BM_VirtualListBytesPerItem(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    CreateApplication();
    {
        auto form = New<TDrawFrameForm>(false);
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        auto root = New<bench::TBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kVListW, kVListH);
        TVirtualListView* v = CreateVirtualListView(root.Get(), u"list");
        v->SetBoundsRect({0, 0, kVListW, kVListH});
        v->SetGridMode(true);
        double bytes = 0, ms = 0;
        for (auto _ : state) {
            const size_t heap0 = VListHeapInUse();
            const auto t0 = std::chrono::steady_clock::now();
            FillVList(v, n);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
            bytes = double(VListHeapInUse() - heap0) / n;
            state.PauseTiming();
            v->Clear();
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

void BM_VirtualListPeerImGuiClipper(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui-list", kVListW, kVListH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<std::string> cells;
    cells.reserve(kVListRows);
    for (int32_t i = 0; i < kVListRows; ++i)
        cells.push_back("Slide " + std::to_string(i + 1));
    int focused = 0;
    imgui.PageThrough(state, "list", [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 4});
        ImGuiListClipper clipper;
        clipper.Begin(kVListRows, float(kVListRowH + 4));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(cells[size_t(i)].c_str(), focused == i, 0,
                                      {0, float(kVListRowH)}))
                    focused = i;
                ImGui::PopID();
            }
        ImGui::PopStyleVar();
    });
    bench::TGlFormBench::Shot("KOV_BENCH_VLIST_SHOT_IMGUI");
    state.counters["items"] = kVListRows;
    double textBytes = 0;
    for (const std::string& s : cells)
        textBytes += double(sizeof(std::string)) + (s.size() > 15 ? double(s.capacity() + 1) : 0);
    state.counters["bytes_per_item"] = textBytes / kVListRows;
}

void BM_VirtualListFloorBareFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kVListW, kVListH, 1, 0);
}

BENCHMARK(BM_VirtualListPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListPeerImGuiClipper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListFloorBareFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListBytesPerItem)->Arg(100000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
