// Collapsing and expanding the root of a 5,001-node tree (a root, 50 children, 99 grandchildren
// each) in a list box and repainting on the GL drawer, against Dear ImGui drawing the same tree
// (tree nodes over the flattened visible rows with its list clipper) on its SDL2 and OpenGL 3
// back ends in a window of the same size. One iteration is a collapse and an expand, each
// repainted. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDevDrawer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameTree2.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kTreeW = 400, kTreeH = 600;
constexpr int32_t kBranches = 50, kLeaves = 99;

class TTreeBenchRoot : public TFrameControl {
public:
    TTreeBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

UnicodeString NodeText(int32_t i)
{
    const std::string s = "Node " + std::to_string(i);
    return UnicodeString(s.begin(), s.end());
}

// withTree false: the floor, the same list box repainted twice per iteration without a tree.
void RunTreeToggle(benchmark::State& state, bool withTree)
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
        form->SetBounds({0, 0, kTreeW, kTreeH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TTreeBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kTreeW, kTreeH);
        TFrameListBox* box = CreateFrameListBox(root.Get(), u"tree");
        box->SetBoundsRect({0, 0, kTreeW, kTreeH});
        TFrameList* list = box->List;
        auto top = TRef<TTreeItem>::Adopt(new TTreeItem(nullptr, u"root"));
        int32_t n = 0;
        list->BeginUpdate();
        top->SetControl(list->AddTextItem(NodeText(n++)));
        for (int32_t b = 0; b < kBranches && withTree; ++b) {
            TTreeItem* branch = AddTreeNode(top.Get(), u"");
            branch->SetControl(list->AddTextItem(NodeText(n++)));
            for (int32_t l = 0; l < kLeaves; ++l)
                AddTreeNode(branch, u"")->SetControl(list->AddTextItem(NodeText(n++)));
            branch->SetExpandState(tsExpanded);
        }
        top->SetExpandState(tsExpanded);
        list->EndUpdate();
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
        auto toggle = [&](int32_t s) {
            form->BeginUpdate();
            if (withTree)
                top->SetExpandState(s);
            else
                root->Invalidate();  // the same repaint, nothing toggled
            form->EndUpdate();
        };
        toggle(tsCollapsed);
        toggle(tsExpanded);
        const int32_t before = form->RepaintCount;
        for (auto _ : state) {
            toggle(tsCollapsed);
            toggle(tsExpanded);
        }
        if (form->RepaintCount - before != 2 * int32_t(state.iterations()))
            state.SkipWithError("not one repaint per toggle");
        state.counters["nodes"] = n;
        list->BeginUpdate();
        top.Reset();
        for (int32_t i = list->GetCount() - 1; i >= 0; --i)
            Free(list->GetItem(i));
        list->EndUpdate();
        root->FreeChildren();
        root.Reset();
        form->Hide();
        form.Reset();
    }
    Free(Application);
}

void BM_TreeToggleRootOnGlDrawer(benchmark::State& state)
{
    RunTreeToggle(state, true);
}

void BM_TreeToggleFloorEmptyList(benchmark::State& state)
{
    RunTreeToggle(state, false);
}

struct TBenchNode {
    std::string Label;
    int Level;
    int Parent;
    bool Open = true;
};

void BM_TreeToggleRootImGuiOpenGL3(benchmark::State& state)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("imgui", 0, 0, kTreeW, kTreeH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    using TClearColor = void (*)(float, float, float, float);
    using TClear = void (*)(unsigned);
    using TViewport = void (*)(int, int, int, int);
    auto clearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
    auto viewport = reinterpret_cast<TViewport>(SDL_GL_GetProcAddress("glViewport"));
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 150");
    std::vector<TBenchNode> nodes;
    nodes.push_back({"Node 0", 0, -1});
    for (int b = 0; b < kBranches; ++b) {
        const int bi = int(nodes.size());
        nodes.push_back({"Node " + std::to_string(nodes.size()), 1, 0});
        for (int l = 0; l < kLeaves; ++l)
            nodes.push_back({"Node " + std::to_string(nodes.size()), 2, bi});
    }
    std::vector<int> rows;  // the visible rows, flattened again on every toggle
    auto flatten = [&] {
        rows.clear();
        for (int i = 0; i < int(nodes.size()); ++i) {
            bool shown = true;
            for (int p = nodes[size_t(i)].Parent; p >= 0 && shown; p = nodes[size_t(p)].Parent)
                shown = nodes[size_t(p)].Open;
            if (shown)
                rows.push_back(i);
        }
    };
    flatten();
    auto frame = [&](bool open) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            ImGui_ImplSDL2_ProcessEvent(&e);
        nodes[0].Open = open;
        flatten();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({float(kTreeW), float(kTreeH)});
        ImGui::Begin("tree", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step())
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                TBenchNode& n = nodes[size_t(rows[size_t(r)])];
                ImGui::SetCursorPosX(8.0f + 16.0f * float(n.Level));
                ImGui::SetNextItemOpen(n.Open);
                ImGuiTreeNodeFlags f = ImGuiTreeNodeFlags_NoTreePushOnOpen;
                if (n.Level == 2)
                    f |= ImGuiTreeNodeFlags_Leaf;
                ImGui::TreeNodeEx(n.Label.c_str(), f);
            }
        ImGui::End();
        ImGui::Render();
        viewport(0, 0, kTreeW, kTreeH);
        clearColor(0.94f, 0.94f, 0.94f, 1);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
    };
    for (int i = 0; i < 3; ++i)
        frame(true);
    for (auto _ : state) {
        frame(false);
        frame(true);
    }
    state.counters["nodes"] = double(nodes.size());
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

BENCHMARK(BM_TreeToggleRootOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeToggleRootImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeToggleFloorEmptyList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
