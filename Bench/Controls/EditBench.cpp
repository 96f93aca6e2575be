// 10,000 characters typed one by one at the end of a single-line field, each one replaced into
// the text, merged into the undo, scrolled into view and repainted and presented: ours (a
// framed edit on the GL drawer of a frame form) against Dear ImGui's InputText (its SDL2 and
// OpenGL 3 back ends) in a window of the same size, and the floor: the same number of bare
// frames that only clear and present. Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24",
// SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "Dev3DApp2.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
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

class TEditBenchRoot : public TFrameControl {
public:
    TEditBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void BM_EditTypingOnGlDrawer(benchmark::State& state)
{
    // Arg 1: the same repaints with nothing typed (the field only invalidated): what the
    // drawer costs apart from the editor.
    const bool repaintOnly = state.range(0) != 0;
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
        // The screen paces presents to the display's rate (sleeping); the peer's swap interval
        // does nothing on Xvfb, so both present unpaced here.
        if (auto* gl = dynamic_cast<TDev3DDrawer*>(drawer); gl && gl->Screen())
            gl->Screen()->SetFrameClock(TFrameClock{SystemFrameClock().Now, [](uint32_t) {}});
        form->SetBounds({0, 0, kW, kH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TEditBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kW, kH);
        TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame());
        edit->SetBoundsRect({10, 8, kW - 10, 8});
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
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
        if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        if ((!repaintOnly && edit->GetText().size() != size_t(kChars)) || repaints < int64_t(state.iterations()) * kChars)
            state.SkipWithError("not every character typed and repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kChars);
        root->FreeChildren();
        root.Reset();
        form->Hide();
    }
    Free(Application);
}

struct TGlWindow {
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool Open(const char* title, int swapInterval)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Window = SDL_CreateWindow(title, 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
        if (!Context)
            return false;
        SDL_GL_MakeCurrent(Window, Context);
        SDL_GL_SetSwapInterval(swapInterval);
        return true;
    }
    ~TGlWindow()
    {
        if (Context)
            SDL_GL_DeleteContext(Context);
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

using TClearColor = void (*)(float, float, float, float);
using TClear = void (*)(unsigned);
using TViewport = void (*)(int, int, int, int);

void BM_EditTypingImGuiOpenGL3(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TGlWindow w;
        if (!w.Open("imgui", int(state.range(0)))) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TViewport>(SDL_GL_GetProcAddress("glViewport"));
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui_ImplSDL2_InitForOpenGL(w.Window, w.Context);
        ImGui_ImplOpenGL3_Init("#version 150");
        std::vector<char> buffer(size_t(kChars) * 4 + 16, 0);
        bool focus = true;
        auto frame = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                ImGui_ImplSDL2_ProcessEvent(&e);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({float(kW), float(kH)});
            ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration |
                                               ImGuiWindowFlags_NoSavedSettings);
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            ImGui::SetNextItemWidth(float(kW - 20));
            ImGui::InputText("##t", buffer.data(), buffer.size());
            ImGui::End();
            ImGui::Render();
            viewport(0, 0, kW, kH);
            clearColor(0.94f, 0.94f, 0.94f, 1);
            clear(0x4000);  // GL_COLOR_BUFFER_BIT
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(w.Window);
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
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The floor: as many frames, each only cleared and presented.
void BM_EditTypingFloorFrames(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TGlWindow w;
        if (!w.Open("floor", int(state.range(0)))) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TViewport>(SDL_GL_GetProcAddress("glViewport"));
        for (auto _ : state) {
            for (int32_t i = 0; i < kChars; ++i) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                viewport(0, 0, kW, kH);
                clearColor(0.94f, 0.94f, 0.94f, 1);
                clear(0x4000);
                SDL_GL_SwapWindow(w.Window);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kChars);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Our forms present with a swap interval of 1, as Dear ImGui's own SDL2 + OpenGL 3 example
// does: the peer and the floor run with it (arg 1) and, for reference, without it (arg 0).
BENCHMARK(BM_EditTypingOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EditTypingImGuiOpenGL3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EditTypingFloorFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
