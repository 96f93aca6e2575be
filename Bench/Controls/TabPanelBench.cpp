// Switching between two pages of a 20-tab panel, each page holding 100 captions and 100 edits,
// and repainting: ours (the tab panel on the GL drawer of a frame form) against Dear ImGui's tab
// bar with the same page widgets (its SDL2 and OpenGL 3 back ends) in a window of the same size,
// and the floor: as many bare frames that only clear and present. Run on an X server
// (RunOnXvfb.sh "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "Dev3DApp2.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"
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

constexpr int32_t kTabW = 640, kTabH = 480;
constexpr int32_t kTabs = 20, kRows = 100;
const int32_t kSwitches = std::getenv("KOV_TAB_BENCH_SWITCHES")
                              ? std::atoi(std::getenv("KOV_TAB_BENCH_SWITCHES"))
                              : 200;

class TTabBenchRoot : public TFrameControl {
public:
    TTabBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

UnicodeString TabText(const char* prefix, int32_t i)
{
    const std::string s = prefix + std::to_string(i);
    return UnicodeString(s.begin(), s.end());
}

void BM_TabSwitchOnGlDrawer(benchmark::State& state)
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
        form->SetBounds({0, 0, kTabW, kTabH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TTabBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kTabW, kTabH);
        TFrameTabListHelper* helper = CreateTabListHelper(root->CreateChildFrame(), u"");
        helper->SetBoundsRect({0, 0, kTabW, kTabH});
        TFrameTabList* list = helper->GetTabList();
        list->SetOrientation(0);
        for (int32_t i = 0; i < kTabs; ++i)
            list->InsertTab(i, TabText("Tab ", i));
        for (int32_t page : {0, 1}) {
            TFramePanel* p = helper->GetPage(page);
            for (int32_t r = 0; r < kRows; ++r) {
                const int32_t x = (r % 4) * 160, y = (r / 4) * 17;
                TFramePanel* cap = CreateFramePanel(p->CreateChildFrame(), u"");
                cap->SetBoundsRect({x, y, x + 60, y + 16});
                cap->SetCaption(TabText("Item ", r));
                TFrameEdit* e = CreateFrameEdit(p->CreateChildFrame());
                e->SetBoundsRect({x + 62, y, x + 156, y + 16});
                e->SetText(TabText("", r * 7 + page));
            }
        }
        list->SetActiveControl(list->GetTab(0));
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
        int64_t repaints = 0;
        for (auto _ : state) {
            const int32_t before = form->RepaintCount;
            for (int32_t s = 0; s < kSwitches; ++s) {
                form->BeginUpdate();
                list->SetActiveControl(list->GetTab((s + 1) % 2));
                form->EndUpdate();
            }
            repaints += form->RepaintCount - before;
        }
        if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        if (repaints < int64_t(state.iterations()) * kSwitches)
            state.SkipWithError("not every switch repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kSwitches);
        root->FreeChildren();
        root.Reset();
        form->Hide();
    }
    Free(Application);
}

struct TTabGlWindow {
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool Open(const char* title)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Window = SDL_CreateWindow(title, 0, 0, kTabW, kTabH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
        if (!Context)
            return false;
        SDL_GL_MakeCurrent(Window, Context);
        SDL_GL_SetSwapInterval(1);
        return true;
    }
    ~TTabGlWindow()
    {
        if (Context)
            SDL_GL_DeleteContext(Context);
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

using TTabClearColor = void (*)(float, float, float, float);
using TTabClear = void (*)(unsigned);
using TTabViewport = void (*)(int, int, int, int);

void BM_TabSwitchImGuiOpenGL3(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TTabGlWindow w;
        if (!w.Open("imgui")) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TTabClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TTabClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TTabViewport>(SDL_GL_GetProcAddress("glViewport"));
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui_ImplSDL2_InitForOpenGL(w.Window, w.Context);
        ImGui_ImplOpenGL3_Init("#version 150");
        std::vector<std::vector<std::string>> texts(2, std::vector<std::string>(kRows));
        for (int32_t page : {0, 1})
            for (int32_t r = 0; r < kRows; ++r) {
                texts[size_t(page)][size_t(r)] = std::to_string(r * 7 + page);
                texts[size_t(page)][size_t(r)].resize(32);
            }
        int32_t wanted = 0;
        auto frame = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                ImGui_ImplSDL2_ProcessEvent(&e);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({float(kTabW), float(kTabH)});
            ImGui::Begin("tabs", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (ImGui::BeginTabBar("bar")) {
                for (int32_t t = 0; t < kTabs; ++t) {
                    const std::string name = "Tab " + std::to_string(t);
                    if (ImGui::BeginTabItem(name.c_str(), nullptr,
                                            t == wanted ? ImGuiTabItemFlags_SetSelected : 0)) {
                        if (t < 2)
                            for (int32_t r = 0; r < kRows; ++r) {
                                ImGui::PushID(r);
                                ImGui::SetCursorPos({float((r % 4) * 160),
                                                     float(40 + (r / 4) * 17)});
                                ImGui::Text("Item %d", r);
                                ImGui::SameLine(float((r % 4) * 160 + 62));
                                ImGui::SetNextItemWidth(94);
                                std::string& s = texts[size_t(t)][size_t(r)];
                                ImGui::InputText("##e", s.data(), s.size());
                                ImGui::PopID();
                            }
                        ImGui::EndTabItem();
                    }
                }
                ImGui::EndTabBar();
            }
            ImGui::End();
            ImGui::Render();
            viewport(0, 0, kTabW, kTabH);
            clearColor(0.94f, 0.94f, 0.94f, 1);
            clear(0x4000);  // GL_COLOR_BUFFER_BIT
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(w.Window);
        };
        frame();
        for (auto _ : state)
            for (int32_t s = 0; s < kSwitches; ++s) {
                wanted = (s + 1) % 2;
                frame();
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kSwitches);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_TabSwitchFloorFrames(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    {
        TTabGlWindow w;
        if (!w.Open("floor")) {
            state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        auto clearColor = reinterpret_cast<TTabClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<TTabClear>(SDL_GL_GetProcAddress("glClear"));
        auto viewport = reinterpret_cast<TTabViewport>(SDL_GL_GetProcAddress("glViewport"));
        for (auto _ : state)
            for (int32_t s = 0; s < kSwitches; ++s) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                viewport(0, 0, kTabW, kTabH);
                clearColor(0.94f, 0.94f, 0.94f, 1);
                clear(0x4000);
                SDL_GL_SwapWindow(w.Window);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kSwitches);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(BM_TabSwitchOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TabSwitchImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TabSwitchFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
