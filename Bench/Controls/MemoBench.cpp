// A keystroke in the middle of a 10,000-paragraph text of 500,000 characters without word wrap:
// the character inserted, merged into the undo, the paragraph laid out again, the caret placed
// and the memo repainted and presented. Ours (a memo on the GL drawer of a frame form) against
// Dear ImGui's InputTextMultiline (its SDL2 and OpenGL 3 back ends) on the same text in a window
// of the same size, and the floor: the same number of bare frames that only clear and present.
// Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "Dev3DApp2.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameMemo.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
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

class TMemoBenchRoot : public TFrameControl {
public:
    TMemoBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void BM_MemoKeystrokeOnGlDrawer(benchmark::State& state)
{
    CreateApplicationProc();
    auto* app = dynamic_cast<TSDLApplication*>(Application);
    if (!app) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        auto form = New<TDrawFrameForm>(true);
        TDevDrawer* drawer = form->Surface() ? form->Surface()->Drawer() : nullptr;
        if (!drawer || !drawer->IsHardware()) {
            state.SkipWithError("no GL drawer (run on an X server with SDL_VIDEODRIVER=x11)");
            Free(Application);
            return;
        }
        if (auto* gl = dynamic_cast<TDev3DDrawer*>(drawer); gl && gl->Screen())
            gl->Screen()->SetFrameClock(TFrameClock{SystemFrameClock().Now, [](uint32_t) {}});
        form->SetBounds({0, 0, kMemoW, kMemoH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TMemoBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kMemoW, kMemoH);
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
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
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
        if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        // Two undo steps: the loaded text, then the typing.
        if (memo->GetLine(kMiddlePara).size() != size_t(kParaChars + kKeys) ||
            memo->Undo->Count != 3 || repaints < int64_t(state.iterations()) * kKeys)
            state.SkipWithError("not every key typed, merged and repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
        root->FreeChildren();
        root.Reset();
        form->Hide();
    }
    Free(Application);
}

struct TMemoGlWindow {
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool Open(const char* title, int swapInterval)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Window = SDL_CreateWindow(title, 0, 0, kMemoW, kMemoH,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
        if (!Context)
            return false;
        SDL_GL_MakeCurrent(Window, Context);
        SDL_GL_SetSwapInterval(swapInterval);
        return true;
    }
    ~TMemoGlWindow()
    {
        if (Context)
            SDL_GL_DeleteContext(Context);
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

using TMemoClearColor = void (*)(float, float, float, float);
using TMemoClear = void (*)(unsigned);
using TMemoViewport = void (*)(int, int, int, int);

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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TMemoGlWindow w;
        if (!w.Open("imgui", int(state.range(0)))) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor =
            reinterpret_cast<TMemoClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TMemoClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TMemoViewport>(SDL_GL_GetProcAddress("glViewport"));
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui_ImplSDL2_InitForOpenGL(w.Window, w.Context);
        ImGui_ImplOpenGL3_Init("#version 150");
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
            SDL_Event e;
            while (SDL_PollEvent(&e))
                ImGui_ImplSDL2_ProcessEvent(&e);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({float(kMemoW), float(kMemoH)});
            ImGui::Begin("memo", nullptr, ImGuiWindowFlags_NoDecoration |
                                              ImGuiWindowFlags_NoSavedSettings);
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            ImGui::InputTextMultiline("##m", buffer.data(), buffer.size(),
                                      {float(kMemoW - 16), float(kMemoH - 16)},
                                      ImGuiInputTextFlags_CallbackAlways, &MemoPlaceCursor,
                                      &cursor);
            ImGui::End();
            ImGui::Render();
            viewport(0, 0, kMemoW, kMemoH);
            clearColor(0.94f, 0.94f, 0.94f, 1);
            clear(0x4000);  // GL_COLOR_BUFFER_BIT
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(w.Window);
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
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The floor: as many frames, each only cleared and presented.
void BM_MemoKeystrokeFloorFrames(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TMemoGlWindow w;
        if (!w.Open("floor", int(state.range(0)))) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor =
            reinterpret_cast<TMemoClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TMemoClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TMemoViewport>(SDL_GL_GetProcAddress("glViewport"));
        for (auto _ : state) {
            for (int32_t i = 0; i < kKeys; ++i) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                viewport(0, 0, kMemoW, kMemoH);
                clearColor(0.94f, 0.94f, 0.94f, 1);
                clear(0x4000);
                SDL_GL_SwapWindow(w.Window);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// As for the single-line edit: the peer and the floor with a swap interval of 1 and without.
BENCHMARK(BM_MemoKeystrokeOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MemoKeystrokeImGuiOpenGL3)
    ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MemoKeystrokeFloorFrames)
    ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kov::memobench
