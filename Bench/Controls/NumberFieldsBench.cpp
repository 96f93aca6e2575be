// 50 drag-to-change fields and 50 media trackers, every one changed and repainted and the window
// presented per drag move: ours (framed edits with drag handles and trackers on the GL drawer of
// a frame form) against Dear ImGui's DragFloat and SliderFloat (its SDL2 and OpenGL 3 back
// ends) laid out alike in a window of the same size, and the floor: as many bare frames that
// only clear and present. Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxCommFrameControls.h"
#include "qxDrawFrameForm.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 640, kH = 480;
constexpr int32_t kCount = 50, kColumns = 5;
constexpr int32_t kCellW = 128, kFieldH = 26, kTrackerTop = 270, kTrackerH = 20;
const int32_t kMoves = std::getenv("KOV_NUMBER_BENCH_MOVES")
                           ? std::atoi(std::getenv("KOV_NUMBER_BENCH_MOVES"))
                           : 500;

void BM_NumberFieldsOnGlDrawer(benchmark::State& state)
{
    // Arg 1: the same repaints with no value changed (every control only invalidated): what the
    // drawer costs apart from the fields and trackers.
    const bool repaintOnly = state.range(0) != 0;
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    std::vector<TFloatEditHelper*> fields;
    std::vector<TFrameMediaTracker*> trackers;
    for (int32_t i = 0; i < kCount; ++i) {
        const int32_t x = (i % kColumns) * kCellW, y = (i / kColumns) * kFieldH;
        TFramePanel* handle = CreateFramePanel(b.Root->CreateChildFrame(), u"");
        handle->SetBoundsRect({x, y, x + 40, y + 24});
        handle->SetCaption(u"X");
        TFrameEdit* edit = CreateFrameEdit(b.Root->CreateChildFrame());
        edit->SetBoundsRect({x + 42, y, x + kCellW - 4, y + 24});
        fields.push_back(AttachDragHandle(edit, handle, 0, 0, true));
        TFrameMediaTracker* t = CreateMediaTracker(b.Root->CreateChildFrame(), 1, 1);
        const int32_t ty = kTrackerTop + (i / kColumns) * kTrackerH;
        t->SetBoundsRect({x + 4, ty, x + kCellW - 4, ty + 16});
        trackers.push_back(t);
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    int64_t repaints = 0;
    for (auto _ : state) {
        const int32_t before = form->RepaintCount;
        for (int32_t m = 0; m < kMoves; ++m) {
            form->BeginUpdate();
            for (int32_t i = 0; i < kCount; ++i) {
                if (repaintOnly) {
                    fields[size_t(i)]->Edit->Frame()->Invalidate();
                    trackers[size_t(i)]->Frame()->Invalidate();
                    continue;
                }
                fields[size_t(i)]->SetValue(double(m + i));
                trackers[size_t(i)]->SetPosition(double((m * 7 + i * 13) % 1000) / 1000.0);
            }
            form->EndUpdate();
        }
        repaints += form->RepaintCount - before;
    }
    bench::TGlFormBench::Shot();
    if (repaints < int64_t(state.iterations()) * kMoves)
        state.SkipWithError("not every move repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}

void BM_NumberFieldsImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<float> values(kCount, 0), positions(kCount, 0);
    auto frame = [&] {
        imgui.Frame("fields", [&] {
            for (int32_t i = 0; i < kCount; ++i) {
                const float x = float((i % kColumns) * kCellW), y = float((i / kColumns) * kFieldH);
                ImGui::PushID(i);
                ImGui::SetCursorPos({x, y});
                ImGui::SetNextItemWidth(float(kCellW - 46));
                ImGui::DragFloat("X", &values[size_t(i)]);
                ImGui::SetCursorPos({x + 4, float(kTrackerTop + (i / kColumns) * kTrackerH)});
                ImGui::SetNextItemWidth(float(kCellW - 8));
                ImGui::SliderFloat("##t", &positions[size_t(i)], 0, 1, "");
                ImGui::PopID();
            }
        });
    };
    frame();
    for (auto _ : state) {
        for (int32_t m = 0; m < kMoves; ++m) {
            for (int32_t i = 0; i < kCount; ++i) {
                values[size_t(i)] = float(m + i);
                positions[size_t(i)] = float((m * 7 + i * 13) % 1000) / 1000.0f;
            }
            frame();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}

void BM_NumberFieldsFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kW, kH, kMoves);
}

BENCHMARK(BM_NumberFieldsOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NumberFieldsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NumberFieldsFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
