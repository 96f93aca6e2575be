// Dragging one dot of a speed graph of 500 dots with freezes, per mouse move: the drag (its
// limits, the freeze cascade over the later dots, the bars and freeze labels), then the repaint
// and the present of the form. Against Dear ImGui's PlotLines drawing the same 500 points per
// frame on the same SDL2 + OpenGL back end in a window of the same size, and the floor (frames
// that only clear and present). Run on an X server (RunOnXvfb.sh "-screen 0 1024x480x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameForm.h"
#include "qxSpeedIntervalControls.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 1024, kH = 480;
constexpr int32_t kDots = 500;
constexpr int32_t kMoves = 300;
constexpr int32_t kDuration = 100000;  // 200 ms between dots

// 500 dots 200 ms apart: every tenth pair stands still (a freeze), the rest waves.
UnicodeString BenchSpeeds()
{
    std::string text;
    for (int32_t i = 0; i < kDots; ++i) {
        const bool still = i % 10 == 4 || i % 10 == 5;
        const double s = still ? 0 : 1 + 0.6 * std::sin(i * 0.3);
        text += std::to_string(i * 200) + "," + std::to_string(s) + (i + 1 < kDots ? "," : "");
    }
    return UTF8ToUnicode(text);
}

std::vector<float> BenchPoints()
{
    std::vector<float> v(kDots);
    for (int32_t i = 0; i < kDots; ++i)
        v[size_t(i)] = (i % 10 == 4 || i % 10 == 5) ? 0.f : float(1 + 0.6 * std::sin(i * 0.3));
    return v;
}

void BM_SpeedGraphDotDragOnGlDrawer(benchmark::State& state)
{
    // Arg 0: mouse records drag a dot up and down (its bars move, the cascade finds nothing to
    // shift). Arg 1: the worst case, each move drops a dot next to a freeze onto the zero row
    // or lifts it off again, so a freeze forms or dissolves and every later dot moves.
    const bool cascade = state.range(0) != 0;
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    auto* g = HandToParent(new TSpeedRoot(b.Root->CreateChildFrame()), u"");
    g->SetBoundsRect({0, 0, kW, kH});
    g->Clear();
    g->LoadSpeedsText(BenchSpeeds(), kDuration);
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    // The dot dragged sits early on, so the cascade walks nearly all the later dots.
    const int32_t dot = 12;
    const TPoint start = g->DotPoint(dot);
    auto send = [&](uint8_t kind, int32_t x, int32_t y, int32_t button) {
        TMouseEx m;
        m.Kind = kind;
        m.Button = button;
        m.Pos = {x, y};
        form->BeginUpdate();
        g->MouseLayer->MouseEvent(m);
        form->EndUpdate();
    };
    const int32_t next = 13;  // dot 14 starts a freeze
    const TPoint nextAt = g->DotPoint(next);
    int64_t repaints = 0;
    for (auto _ : state) {
        if (cascade) {
            const int32_t before = form->RepaintCount;
            for (int32_t m = 0; m < kMoves; ++m) {
                form->BeginUpdate();
                g->MouseLayer->MoveDot(next, {nextAt.X, m % 2 ? nextAt.Y : g->GraphRect.Bottom},
                                       true);
                form->EndUpdate();
            }
            repaints += form->RepaintCount - before;
            continue;
        }
        send(fkDown, start.X, start.Y, fbLeft);
        const int32_t before = form->RepaintCount;
        for (int32_t m = 0; m < kMoves; ++m)
            send(fkMove, start.X + (m % 2), start.Y - 60 + (m % 120), 0);
        repaints += form->RepaintCount - before;
        send(fkUp, start.X, start.Y, fbLeft);
    }
    bench::TGlFormBench::Shot();
    if (repaints < int64_t(state.iterations()) * kMoves)
        state.SkipWithError("not every move repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}

void BM_SpeedGraphPlotLinesImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<float> points = BenchPoints();
    int32_t m = 0;
    auto frame = [&] {
        points[12] = float(m % 120) / 60.f;
        imgui.Frame("graph", [&] {
            ImGui::PlotLines("##speeds", points.data(), kDots, 0, nullptr, 0, 2,
                             ImVec2(float(kW - 16), float(kH - 16)));
        });
    };
    frame();
    for (auto _ : state) {
        for (m = 0; m < kMoves; ++m)
            frame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}

void BM_SpeedGraphFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kW, kH, kMoves);
}

BENCHMARK(BM_SpeedGraphDotDragOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SpeedGraphPlotLinesImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SpeedGraphFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
