// 50 drag-to-change fields and 50 media trackers, every one changed and repainted and the window
// presented per drag move: ours (framed edits with drag handles and trackers on the GL drawer of
// a frame form) against Dear ImGui's DragFloat and SliderFloat (its SDL2 and OpenGL 3 back
// ends) laid out alike in a window of the same size, and the floor: as many bare frames that
// only clear and present. Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24",
// SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "Dev3DApp2.h"
#include "qxDrawFrameForm.h"
#include "qxFloatEditHelper.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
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

class TNumberBenchRoot : public TFrameControl {
public:
    TNumberBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void BM_NumberFieldsOnGlDrawer(benchmark::State& state)
{
    // Arg 1: the same repaints with no value changed (every control only invalidated): what the
    // drawer costs apart from the fields and trackers.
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
        if (auto* gl = dynamic_cast<TDev3DDrawer*>(drawer); gl && gl->Screen())
            gl->Screen()->SetFrameClock(TFrameClock{SystemFrameClock().Now, [](uint32_t) {}});
        form->SetBounds({0, 0, kW, kH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TNumberBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kW, kH);
        std::vector<TFloatEditHelper*> fields;
        std::vector<TFrameMediaTracker*> trackers;
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t x = (i % kColumns) * kCellW, y = (i / kColumns) * kFieldH;
            TFramePanel* handle = CreateFramePanel(root->CreateChildFrame(), u"");
            handle->SetBoundsRect({x, y, x + 40, y + 24});
            handle->SetCaption(u"X");
            TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame());
            edit->SetBoundsRect({x + 42, y, x + kCellW - 4, y + 24});
            fields.push_back(AttachDragHandle(edit, handle, 0, 0, true));
            TFrameMediaTracker* t = CreateMediaTracker(root->CreateChildFrame(), 1, 1);
            const int32_t ty = kTrackerTop + (i / kColumns) * kTrackerH;
            t->SetBoundsRect({x + 4, ty, x + kCellW - 4, ty + 16});
            trackers.push_back(t);
        }
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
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
        if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        if (repaints < int64_t(state.iterations()) * kMoves)
            state.SkipWithError("not every move repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
        root->FreeChildren();
        root.Reset();
        form->Hide();
    }
    Free(Application);
}

struct TNumberGlWindow {
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool Open(const char* title)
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
        SDL_GL_SetSwapInterval(1);
        return true;
    }
    ~TNumberGlWindow()
    {
        if (Context)
            SDL_GL_DeleteContext(Context);
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

using TNumberClearColor = void (*)(float, float, float, float);
using TNumberClear = void (*)(unsigned);
using TNumberViewport = void (*)(int, int, int, int);

void BM_NumberFieldsImGuiOpenGL3(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TNumberGlWindow w;
        if (!w.Open("imgui")) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TNumberClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TNumberClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TNumberViewport>(SDL_GL_GetProcAddress("glViewport"));
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui_ImplSDL2_InitForOpenGL(w.Window, w.Context);
        ImGui_ImplOpenGL3_Init("#version 150");
        std::vector<float> values(kCount, 0), positions(kCount, 0);
        auto frame = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                ImGui_ImplSDL2_ProcessEvent(&e);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({float(kW), float(kH)});
            ImGui::Begin("fields", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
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
            ImGui::End();
            ImGui::Render();
            viewport(0, 0, kW, kH);
            clearColor(0.94f, 0.94f, 0.94f, 1);
            clear(0x4000);  // GL_COLOR_BUFFER_BIT
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(w.Window);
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
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_NumberFieldsFloorFrames(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TNumberGlWindow w;
        if (!w.Open("floor")) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TNumberClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TNumberClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TNumberViewport>(SDL_GL_GetProcAddress("glViewport"));
        for (auto _ : state) {
            for (int32_t m = 0; m < kMoves; ++m) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                viewport(0, 0, kW, kH);
                clearColor(0.94f, 0.94f, 0.94f, 1);
                clear(0x4000);
                SDL_GL_SwapWindow(w.Window);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(BM_NumberFieldsOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NumberFieldsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NumberFieldsFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
