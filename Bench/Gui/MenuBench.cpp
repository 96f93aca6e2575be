// A menu of 500 items in three levels (10 x 7 x 6, with the items of every level counted) opened
// as a popup at a point, its second and third levels opened along the way and the third shown
// and painted; against Dear ImGui drawing the same menus (BeginPopup, BeginMenu, MenuItem) with
// its SDL2 and OpenGL 3 back ends, two frames a round (ImGui lays out a new popup on its first
// frame and shows it on the second). Both draw into SDL windows of the same driver; run under
// an X server (Tests/RunOnXvfb.sh) for ImGui's GL context.
#include "qxApplication.h"
#include "GuiSeam.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenuServices.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include <optional>
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <string>

namespace {

using namespace kov;

constexpr int kTop = 10, kMid = 7, kLeaf = 6;  // 10 + 70 + 420 = 500 items

TMenuDesc* MakeMenuDesc()
{
    auto* top = new TMenuDesc(u"bench");
    for (int i = 0; i < kTop; ++i) {
        auto* mid = new TMenuDesc(u"mid");
        for (int j = 0; j < kMid; ++j) {
            auto* leaf = new TMenuDesc(u"leaf");
            for (int k = 0; k < kLeaf; ++k)
                leaf->AddItem(u"Leaf item " + UnicodeString(1, char16_t(u'A' + k)), u"leaf");
            mid->AddItem(u"Middle item " + UnicodeString(1, char16_t(u'A' + j)), u"mid");
            mid->SetSubMenu(leaf, j);
        }
        top->AddItem(u"Top item " + UnicodeString(1, char16_t(u'A' + i)), u"top");
        top->SetSubMenu(mid, i);
    }
    return top;
}

TDrawFormServices* GBenchOwner = nullptr;
int GBenchStep = 0;

// The menu loop's script: hover the last top item, then the last middle item, paint the third
// level, close.
void BenchMenuWait()
{
    const auto levels = OpenMenuLevels();
    auto hover = [](const TMenuLevelInfo& l, int32_t row) {
        const TRect r = l.RowRect(row);
        l.Form->ServiceForm->MouseEvent(0, r.Left + 10, (r.Top + r.Bottom) / 2, mbNone, mkMove);
    };
    if (levels.size() == 1) {
        hover(levels[0], kTop - 1);
    } else if (levels.size() == 2) {
        hover(levels[1], kMid - 1);
    } else {
        levels.back().Form->FlushUpdates();
        for (size_t i = 0; i < 4 && !OpenMenuLevels().empty(); ++i) {
            uint16_t key = vkEscape;
            GBenchOwner->ServiceForm->KeyEvent(0, key, kkDown);
        }
    }
    ++GBenchStep;
}

void BM_MenuOurs(benchmark::State& state)
{
    CreateApplication();
    DrawFormsWith3D = false;
    auto* owner = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    owner->SetBoundsRect({0, 0, 800, 600});
    owner->Show();
    GBenchOwner = owner;
    TGuiSeam menuWait = GuiSeam().Get();
    menuWait.MenuLoopWait = &BenchMenuWait;
    std::optional<TSeamScope<TGuiSeam>> waitScope(std::in_place, GuiSeam(), menuWait);
    auto* menus = dynamic_cast<TDrawMenuServices*>(owner->GetMenuServices());
    auto desc = TRef<TMenuDesc>::Adopt(MakeMenuDesc());
    for (auto _ : state) {
        GBenchStep = 0;
        menus->ShowPopup(20, 20, desc.Get());
        if (GBenchStep < 3)
            state.SkipWithError("the third level did not open");
    }
    waitScope.reset();
    Free(owner);
    Application->ProcessMessages(0, 0);
    Free(Application);
}

void BM_MenuImGui(benchmark::State& state)
{
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* w = SDL_CreateWindow("imgui", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    SDL_GLContext gl = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!gl) {
        state.SkipWithError("no GL context (run under an X server)");
        if (w)
            SDL_DestroyWindow(w);
        for (auto _ : state) {
        }
        return;
    }
    SDL_GL_MakeCurrent(w, gl);
    SDL_GL_SetSwapInterval(0);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(w, gl);
    ImGui_ImplOpenGL3_Init("#version 330");
    std::vector<std::string> top, mid, leaf;
    for (int i = 0; i < kTop; ++i)
        top.push_back("Top item " + std::string(1, char('A' + i)));
    for (int j = 0; j < kMid; ++j)
        mid.push_back("Middle item " + std::string(1, char('A' + j)));
    for (int k = 0; k < kLeaf; ++k)
        leaf.push_back("Leaf item " + std::string(1, char('A' + k)));
    auto frame = [&](bool open) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        if (open) {
            ImGui::SetNextWindowPos({20, 20});
            ImGui::OpenPopup("bench");
        }
        if (ImGui::BeginPopup("bench")) {
            for (int i = 0; i < kTop; ++i) {
                if (i == kTop - 1 && open)
                    ImGui::OpenPopup(top[size_t(i)].c_str());
                if (ImGui::BeginMenu(top[size_t(i)].c_str())) {
                    for (int j = 0; j < kMid; ++j) {
                        if (j == kMid - 1 && open)
                            ImGui::OpenPopup(mid[size_t(j)].c_str());
                        if (ImGui::BeginMenu(mid[size_t(j)].c_str())) {
                            for (int k = 0; k < kLeaf; ++k)
                                ImGui::MenuItem(leaf[size_t(k)].c_str(), "Ctrl+L");
                            ImGui::EndMenu();
                        }
                    }
                    ImGui::EndMenu();
                }
            }
            if (!open)
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::Render();
        glViewport(0, 0, 800, 600);
        glClearColor(0.94f, 0.94f, 0.94f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(w);
    };
    for (auto _ : state) {
        frame(true);   // laid out, not shown yet
        frame(false);  // shown and painted; closed at its end
        glFinish();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(w);
}

// The floor of drawing levels as windows: three popup-menu windows of the levels' sizes made,
// filled, shown and put away each round, with nothing laid out or drawn in them.
void BM_MenuFloorWindows(benchmark::State& state)
{
    SDL_Init(SDL_INIT_VIDEO);
    for (auto _ : state) {
        SDL_Window* w[3] = {};
        for (int i = 0; i < 3; ++i) {
            w[i] = SDL_CreateWindow("level", 20 + 150 * i, 20 + 20 * i, 150, 180,
                                    SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS);
            SDL_Surface* s = w[i] ? SDL_GetWindowSurface(w[i]) : nullptr;
            if (!s) {
                state.SkipWithError("no window");
                break;
            }
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 240, 240, 240));
            SDL_UpdateWindowSurface(w[i]);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        for (SDL_Window* x : w)
            if (x)
                SDL_DestroyWindow(x);
    }
}

}  // namespace

BENCHMARK(BM_MenuFloorWindows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MenuOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MenuImGui)->Unit(benchmark::kMillisecond)->MinTime(2.0);
