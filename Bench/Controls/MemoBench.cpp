// A keystroke in the middle of a 10,000-paragraph text of 500,000 characters without word wrap:
// the character inserted, merged into the undo, the paragraph laid out again, the caret placed
// and the memo repainted and presented. Ours (a memo on the GL drawer of a frame form) against
// Dear ImGui's InputTextMultiline (its SDL2 and OpenGL 3 back ends) on the same text in a window
// of the same size, and the floor: the same number of bare frames that only clear and present.
// Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameMemo.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kov::memobench {
namespace {

constexpr int32_t kMemoW = 400, kMemoH = 300;
constexpr int32_t kParagraphs = 10000, kParaChars = 49;  // 50 with the break: 500,000
constexpr int32_t kMiddlePara = kParagraphs / 2, kMiddleChar = 20;
// KOV_MEMO_BENCH_KEYS changes the number of keystrokes (a quick look, or a longer profile).
const int32_t kKeys = std::getenv("KOV_MEMO_BENCH_KEYS")
                          ? std::atoi(std::getenv("KOV_MEMO_BENCH_KEYS"))
                          : 500;

std::string ParagraphText(int32_t i)
{
    std::string s = "Paragraph " + std::to_string(i) + ": the quick brown fox jumps over it";
    s.resize(size_t(kParaChars), '.');
    return s;
}

char16_t KeyChar(int32_t i)
{
    return char16_t(u'a' + i % 26);
}

void BM_MemoKeystrokeOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kMemoW, kMemoH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        TSDLApplication* app = b.App;
        TDrawFrameForm* form = b.Form.Get();
        bench::TBenchRoot* root = b.Root.Get();
        TFrameMemo* memo = CreateMemo(root->CreateChildFrame(), u"memo");
        memo->SetBoundsRect({0, 0, kMemoW, kMemoH});
        UnicodeString text;
        text.reserve(size_t(kParagraphs) * (kParaChars + 2));
        for (int32_t i = 0; i < kParagraphs; ++i) {
            if (i > 0)
                text += u"\r\n";
            const std::string p = ParagraphText(i);
            text.append(p.begin(), p.end());
        }
        memo->SelectAll();
        memo->ReplaceSelection(text);
        b.Show();
        root->SetFocus();
        memo->SetFocus();
        memo->SetCaretPos({kMiddleChar, kMiddlePara});
        memo->ScrollCaretIntoView();
        app->ProcessMessages(0, 0);
        int64_t repaints = 0;
        for (auto _ : state) {
            const int32_t before = form->RepaintCount;
            for (int32_t i = 0; i < kKeys; ++i) {
                form->BeginUpdate();
                TKeyboardData k{KeyChar(i), 0, kdChar, false};
                root->DispatchKey(k);
                form->EndUpdate();
            }
            repaints += form->RepaintCount - before;
        }
        bench::TGlFormBench::Shot();
        // Two undo steps: the loaded text, then the typing.
        if (memo->GetLine(kMiddlePara).size() != size_t(kParaChars + kKeys) ||
            memo->Undo->Count != 3 || repaints < int64_t(state.iterations()) * kKeys)
            state.SkipWithError("not every key typed, merged and repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
    }
}

struct TMemoImGuiState {
    int32_t Cursor = -1;  // a position to put the cursor at, once
};

int MemoPlaceCursor(ImGuiInputTextCallbackData* data)
{
    auto* s = static_cast<TMemoImGuiState*>(data->UserData);
    if (s->Cursor >= 0) {
        data->CursorPos = data->SelectionStart = data->SelectionEnd = s->Cursor;
        s->Cursor = -1;
    }
    return 0;
}

void BM_MemoKeystrokeImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kMemoW, kMemoH, int(state.range(0)));
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::string text;
    int32_t middle = 0;
    for (int32_t i = 0; i < kParagraphs; ++i) {
        if (i > 0)
            text += '\n';
        if (i == kMiddlePara)
            middle = int32_t(text.size()) + kMiddleChar;
        text += ParagraphText(i);
    }
    std::vector<char> buffer(text.size() + size_t(kKeys) * 4 + 16, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    TMemoImGuiState cursor;
    bool focus = true;
    auto frame = [&] {
        imgui.Frame("memo", [&] {
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            ImGui::InputTextMultiline("##m", buffer.data(), buffer.size(),
                                      {float(kMemoW - 16), float(kMemoH - 16)},
                                      ImGuiInputTextFlags_CallbackAlways, &MemoPlaceCursor,
                                      &cursor);
        });
    };
    frame();
    cursor.Cursor = middle;
    frame();
    frame();
    for (auto _ : state) {
        for (int32_t i = 0; i < kKeys; ++i) {
            ImGui::GetIO().AddInputCharacter(KeyChar(i));
            frame();
        }
    }
    if (std::strlen(buffer.data()) != text.size() + size_t(kKeys) ||
        std::memcmp(buffer.data() + middle, "ab", 2) != 0)
        state.SkipWithError("not every key arrived in the middle");
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

// The floor: as many frames, each only cleared and presented.
void BM_MemoKeystrokeFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kMemoW, kMemoH, kKeys, int(state.range(0)));
}

// As for the single-line edit: the peer and the floor with a swap interval of 1 and without.
BENCHMARK(BM_MemoKeystrokeOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MemoKeystrokeImGuiOpenGL3)
    ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MemoKeystrokeFloorFrames)
    ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kov::memobench
