// A click on "File" of the editor's main window to its drop-down painted: ours (the real main
// window with its action table, the drop-down built from the actions as it opens) against Dear
// ImGui opening the same menu (the seven bar entries, File's eleven rows with their shortcuts
// and two submenus) with its SDL2 and OpenGL 3 back ends, and the floor: one cleared and
// presented frame of a bare SDL window through OpenGL. All in 1024 x 768 windows of the same
// driver; run under an X server (Tests/RunOnXvfb.sh) for the GL contexts. Each round is timed
// from the press to the painted level; the report's median is the figure.
#include "../Common/StudioBenchSupport.h"
#include "GuiSeam.h"
#include "ProgramTypes.h"
#include "StudioStartup.h"
#include "UnitMain.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include <optional>
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <algorithm>
#include <vector>
#include <string>

namespace {

using namespace kov;
using TClock = std::chrono::steady_clock;

// The median of the rounds' times in milliseconds, as a counter of the report.
void ReportMedian(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::nth_element(ms.begin(), ms.begin() + ptrdiff_t(ms.size() / 2), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
}

constexpr int kWidth = 1024, kHeight = 768;

// The user folders of a first start, in a folder of the run's own.
void UseFreshUserFolders()
{
    static const std::string root = bench::MakeBenchHome("kov_bench_studio_");
}

TClock::time_point GPainted;
bool GLevelSeen = false;

// The menu loop's wait: once the drop-down is open it is painted, the time taken, and closed.
void BenchFileMenuWait()
{
    const auto levels = OpenMenuLevels();
    if (!levels.empty() && !GLevelSeen) {
        levels[0].Form->FlushUpdates();
        GPainted = TClock::now();
        GLevelSeen = true;
        for (const TMenuLevelInfo& l : levels)
            l.Form->Close(false);
        return;
    }
    MenuLoopTakeMessage();
}

void RunOurs(benchmark::State& state, bool gl)
{
    UseFreshUserFolders();
    CreateApplication();
    DrawFormsWith3D = gl;
    GetKovProgram()->DarkAppearance = true;
    CreateStudioMainWindow();
    TMainFrame* frame = CurrentMainFrame();
    auto* services = frame ? static_cast<TDrawFormServices*>(frame->FormServices) : nullptr;
    if (!services) {
        state.SkipWithError("no main window");
        for (auto _ : state) {
        }
        return;
    }
    services->SetBoundsRect({0, 0, kWidth, kHeight});
    for (int i = 0; i < 20; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Application->ProcessMessages(0, 0);
    }
    services->FlushUpdates();
    TGuiSeam menuWait = GuiSeam().Get();
    menuWait.MenuLoopWait = &BenchFileMenuWait;
    std::optional<TSeamScope<TGuiSeam>> waitScope(std::in_place, GuiSeam(), menuWait);
    const TRect file = MenuBarItemRect(services, 0);
    const int32_t x = (file.Left + file.Right) / 2, y = (file.Top + file.Bottom) / 2;
    int64_t rounds = 0;
    std::vector<double> times;
    for (auto _ : state) {
        GLevelSeen = false;
        const TClock::time_point t0 = TClock::now();
        services->ServiceForm->MouseEvent(ssLeft, x, y, mbLeft, mkDown);
        services->ServiceForm->MouseEvent(0, x, y, mbLeft, mkUp);
        // The drop-down runs from a posted call.
        for (int i = 0; i < 200 && !GLevelSeen; ++i)
            if (Application->ProcessMessages(0, 0) == 0)
                SDL_WaitEventTimeout(nullptr, 1);
        if (!GLevelSeen) {
            state.SkipWithError("the File menu did not open");
            break;
        }
        const double took = std::chrono::duration<double>(GPainted - t0).count();
        state.SetIterationTime(took);
        times.push_back(took * 1000);
        Application->ProcessMessages(0, 0);
        ++rounds;
    }
    state.counters["rounds"] = double(rounds);
    ReportMedian(state, times);
    waitScope.reset();
    frame->Questions.SaveChanges = [] { return 1; };
    services->ServiceForm->Close();
    for (int i = 0; i < 20 && CurrentMainFrame(); ++i)
        Application->ProcessMessages(0, 0);
    Free(Application);
    FreeKovProgram();
    DrawFormsWith3D = true;
}

void BM_FileMenuOursGL(benchmark::State& state) { RunOurs(state, true); }
void BM_FileMenuOursCPU(benchmark::State& state) { RunOurs(state, false); }

// A GL 3.3 core window of the size; nil (with the state told) when there is none.
SDL_Window* MakeGLWindow(benchmark::State& state, SDL_GLContext& gl)
{
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* w = SDL_CreateWindow("KOV Vantor Studio", 0, 0, kWidth, kHeight,
                                     SDL_WINDOW_OPENGL);
    gl = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!gl) {
        state.SkipWithError("no GL context (run under an X server)");
        if (w)
            SDL_DestroyWindow(w);
        return nullptr;
    }
    SDL_GL_MakeCurrent(w, gl);
    SDL_GL_SetSwapInterval(0);
    return w;
}

void BM_FileMenuImGui(benchmark::State& state)
{
    SDL_GLContext gl = nullptr;
    SDL_Window* w = MakeGLWindow(state, gl);
    if (!w) {
        for (auto _ : state) {
        }
        return;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(w, gl);
    ImGui_ImplOpenGL3_Init("#version 330");
    const char* bar[] = {"File", "Publish", "Project", "Slide", "Settings", "Help"};
    bool fileShown = false;
    auto frame = [&](ImVec2 mouse, bool down) {
        // The pointer is put in by hand: the SDL back end's frame step would read the real one.
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.DisplaySize = {float(kWidth), float(kHeight)};
        io.DeltaTime = 1.f / 60;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        fileShown = false;
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({float(kWidth), float(kHeight)});
        ImGui::Begin("MainWindow", nullptr,
                     ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoDecoration |
                         ImGuiWindowFlags_NoMove);
        if (ImGui::BeginMenuBar()) {
            for (const char* entry : bar) {
                if (!ImGui::BeginMenu(entry))
                    continue;
                if (entry == bar[0]) {
                    fileShown = !ImGui::GetCurrentContext()->CurrentWindow->Hidden;
                    ImGui::MenuItem("New Project", "Ctrl+N");
                    ImGui::Separator();
                    ImGui::MenuItem("Open Project...", "Ctrl+O");
                    ImGui::MenuItem("Save Project", "Ctrl+S");
                    ImGui::MenuItem("Save Project As...", "Shift+Ctrl+S");
                    ImGui::MenuItem("Back Up Project...", "Alt+B");
                    ImGui::Separator();
                    if (ImGui::BeginMenu("Templates")) {
                        ImGui::MenuItem("Manage Templates...", "Shift+Ctrl+T");
                        ImGui::MenuItem("Save as Template...", "Ctrl+T");
                        ImGui::EndMenu();
                    }
                    if (ImGui::BeginMenu("Recent Projects", false))
                        ImGui::EndMenu();
                    ImGui::Separator();
                    ImGui::MenuItem("Exit");
                }
                ImGui::EndMenu();
            }
            ImGui::EndMenuBar();
        }
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.22f, 0.22f, 0.22f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(w);
    };
    const ImVec2 onFile{16, 10}, away{600, 600};
    for (int i = 0; i < 3; ++i)
        frame(away, false);  // fonts and layout settle
    int64_t frames = 0, rounds = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const TClock::time_point t0 = TClock::now();
        frame(onFile, true);  // the press opens the menu (laid out, hidden this frame)
        ++frames;
        for (int i = 0; i < 4 && !fileShown; ++i, ++frames)
            frame(onFile, false);
        glFinish();
        const TClock::time_point t1 = TClock::now();
        if (!fileShown) {
            state.SkipWithError("ImGui's File menu did not show");
            break;
        }
        const double took = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(took);
        times.push_back(took * 1000);
        // A press elsewhere closes it.
        frame(away, true);
        frame(away, false);
        ++rounds;
    }
    state.counters["frames_per_open"] = rounds ? double(frames) / double(rounds) : 0;
    ReportMedian(state, times);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(w);
}

// The floor: the bare cost of putting one frame of the window on the screen through OpenGL.
void BM_FileMenuFloor(benchmark::State& state)
{
    SDL_GLContext gl = nullptr;
    SDL_Window* w = MakeGLWindow(state, gl);
    if (!w) {
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const TClock::time_point t0 = TClock::now();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.22f, 0.22f, 0.22f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w);
        glFinish();
        const double took = std::chrono::duration<double>(TClock::now() - t0).count();
        state.SetIterationTime(took);
        times.push_back(took * 1000);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    ReportMedian(state, times);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(w);
}

}  // namespace

// 50 opens each; median_ms is the figure.
BENCHMARK(BM_FileMenuFloor)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileMenuOursGL)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileMenuOursCPU)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileMenuImGui)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
