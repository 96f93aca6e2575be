// 10,000 characters typed one by one at the end of a single-line field, each one replaced into
// the text, merged into the undo, scrolled into view and repainted and presented: ours (a
// framed edit on the GL drawer of a frame form) against Dear ImGui's InputText (its SDL2 and
// OpenGL 3 back ends) in a window of the same size, and the floor: the same number of bare
// frames that only clear and present. Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 400, kH = 40;
// KOV_EDIT_BENCH_CHARS makes a shorter run (a quick look); the figure is for 10,000.
const int32_t kChars = std::getenv("KOV_EDIT_BENCH_CHARS") ? std::atoi(std::getenv("KOV_EDIT_BENCH_CHARS")) : 10000;

char16_t TypedChar(int32_t i)
{
    return char16_t(u'a' + i % 26);
}

void BM_EditTypingOnGlDrawer(benchmark::State& state)
{
    // Arg 1: the same repaints with nothing typed (the field only invalidated): what the
    // drawer costs apart from the editor.
    const bool repaintOnly = state.range(0) != 0;
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        TSDLApplication* app = b.App;
        TDrawFrameForm* form = b.Form.Get();
        bench::TBenchRoot* root = b.Root.Get();
        TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame());
        edit->SetBoundsRect({10, 8, kW - 10, 8});
        b.Show();
        root->SetFocus();
        edit->Editor->SetFocus();
        int64_t repaints = 0;
        for (auto _ : state) {
            state.PauseTiming();
            edit->Editor->SetText(u"");
            CreateStdUndo(edit->Editor);
            app->ProcessMessages(0, 0);
            state.ResumeTiming();
            const int32_t before = form->RepaintCount;
            for (int32_t i = 0; i < kChars; ++i) {
                form->BeginUpdate();
                if (repaintOnly) {
                    edit->Editor->Invalidate();
                } else {
                    TKeyboardData k{TypedChar(i), 0, kdChar, false};
                    root->DispatchKey(k);
                }
                form->EndUpdate();
            }
            repaints += form->RepaintCount - before;
        }
        bench::TGlFormBench::Shot();
        if ((!repaintOnly && edit->GetText().size() != size_t(kChars)) || repaints < int64_t(state.iterations()) * kChars)
            state.SkipWithError("not every character typed and repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kChars);
    }
}

void BM_EditTypingImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, int(state.range(0)));
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<char> buffer(size_t(kChars) * 4 + 16, 0);
    bool focus = true;
    auto frame = [&] {
        imgui.Frame("field", [&] {
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            ImGui::SetNextItemWidth(float(kW - 20));
            ImGui::InputText("##t", buffer.data(), buffer.size());
        });
    };
    frame();
    frame();
    size_t typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh, empty field with the keyboard focus (and so a fresh undo).
        ImGui::ClearActiveID();
        buffer[0] = 0;
        focus = true;
        frame();
        frame();
        state.ResumeTiming();
        for (int32_t i = 0; i < kChars; ++i) {
            ImGui::GetIO().AddInputCharacter(TypedChar(i));
            frame();
        }
        typed = std::strlen(buffer.data());
    }
    if (typed != size_t(kChars))
        state.SkipWithError("not every character arrived");
    state.SetItemsProcessed(int64_t(state.iterations()) * kChars);
}

// The floor: as many frames, each only cleared and presented.
void BM_EditTypingFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kW, kH, kChars, int(state.range(0)));
}

// Our forms present with a swap interval of 1, as Dear ImGui's own SDL2 + OpenGL 3 example
// does: the peer and the floor run with it (arg 1) and, for reference, without it (arg 0).
BENCHMARK(BM_EditTypingOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EditTypingImGuiOpenGL3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EditTypingFloorFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
