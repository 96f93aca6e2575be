// The virtual list view: a list of 100,000 rows (row height 20, each a caption) scrolled one
// page and repainted on the GL drawer, against Dear ImGui drawing the same rows (selectable
// rows of the same height with their caption) through its list clipper, SDL2 and OpenGL 3 back
// ends, in a window of the same size; the floor scrolls an empty view with a container of the
// list's size. A second benchmark reports the heap bytes per item at 100,000 items beside
// ImGui's own per-item data. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxListView2.h"
#include "qxVirtualSelection.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <malloc.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kVListW = 800, kVListH = 600;
constexpr int32_t kVListRows = 100000;
constexpr int32_t kVListRowH = 20;

class TVListBenchRoot : public TFrameControl {
public:
    TVListBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

size_t VListHeapInUse()
{
    return mallinfo2().uordblks;
}

UnicodeString VListRowText(int32_t i)
{
    const std::string s = "Slide " + std::to_string(i + 1);
    return UnicodeString(s.begin(), s.end());
}

void FillVList(TVirtualListView* v, int32_t n)
{
    const int32_t w = v->GetClientSize().Width;
    v->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) {
        TFrameCaption* c = CreateFrameCaption(v->CreateChildFrame(), u"");
        c->SetText(VListRowText(i));
        c->SetSize(w, kVListRowH);
        v->InsertItem(i, c)->SetSelected(false);  // inserted items come selected
    }
    v->EndUpdate(0);
}

void FreeVList(TVirtualListView* v)
{
    v->Clear();
}

// withItems false: the floor, the same view scrolling a container of the same size, empty.
void RunVList(benchmark::State& state, bool withItems)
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
        form->SetBounds({0, 0, kVListW, kVListH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TVListBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kVListW, kVListH);
        TVirtualListView* v = CreateVirtualListView(root.Get(), u"list");
        v->SetBoundsRect({0, 0, kVListW, kVListH});
        v->SetGridMode(true);
        v->RevealAnimated = false;
        if (withItems) {
            FillVList(v, kVListRows);
        } else {
            FillVList(v, 1);  // the content size of the full list, without its items
            v->GetItem(0)->SetVisible(false);
            v->Container->SetSize(v->GetClientSize().Width,
                                  kVListRows * (kVListRowH + 4));
            v->UpdateScrollBars();
        }
        form->SetVisible(true);
        for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            app->ProcessMessages(0, 0);
            form->FrameTick();
        }
        if (!form->Visible) {
            state.SkipWithError("the form did not show");
            Free(Application);
            return;
        }
        TFrameScrollBar* bar = v->VertScrollBar;
        const int32_t page = v->Viewport->Height();
        const int32_t range = v->Container->Height() - page;
        int32_t y = 0;
        auto scrollAndPaint = [&] {
            y += page;
            if (y > range)
                y = 0;
            form->BeginUpdate();
            bar->SetParams(float(y) / float(range), bar->Page(), true);
            form->EndUpdate();
        };
        for (int i = 0; i < 3; ++i) {  // text images and textures of the first pages
            scrollAndPaint();
            app->ProcessMessages(0, 0);
        }
        const int32_t before = form->RepaintCount;
        for (auto _ : state)
            scrollAndPaint();
        if (const char* shot =
                std::getenv(withItems ? "KOV_BENCH_VLIST_SHOT" : "KOV_BENCH_VLIST_SHOT_FLOOR"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        if (form->RepaintCount - before != int32_t(state.iterations()))
            state.SkipWithError("not one repaint per iteration");
        state.counters["items"] = withItems ? kVListRows : 0;
        FreeVList(v);
        root->FreeChildren();
        root.Reset();
        form->Hide();
        form.Reset();
    }
    Free(Application);
}

void BM_VirtualListPageOnGlDrawer(benchmark::State& state)
{
    RunVList(state, true);
}

void BM_VirtualListFloorEmptyContent(benchmark::State& state)
{
    RunVList(state, false);
}

// Heap bytes per item of a list of state.range(0) rows with captions (no window).
void BM_VirtualListBytesPerItem(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    CreateApplicationProc();
    {
        auto form = New<TDrawFrameForm>(false);
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        auto root = New<TVListBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kVListW, kVListH);
        TVirtualListView* v = CreateVirtualListView(root.Get(), u"list");
        v->SetBoundsRect({0, 0, kVListW, kVListH});
        v->SetGridMode(true);
        double bytes = 0, ms = 0;
        for (auto _ : state) {
            const size_t heap0 = VListHeapInUse();
            const auto t0 = std::chrono::steady_clock::now();
            FillVList(v, n);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
            bytes = double(VListHeapInUse() - heap0) / n;
            state.PauseTiming();
            FreeVList(v);
            state.ResumeTiming();
        }
        state.counters["items"] = n;
        state.counters["bytes_per_item"] = bytes;
        state.counters["build_ms"] = ms;
        root->FreeChildren();
        root.Reset();
        form.Reset();
    }
    Free(Application);
}

void BM_VirtualListPeerImGuiClipper(benchmark::State& state)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("imgui-list", 0, 0, kVListW, kVListH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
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
    std::vector<std::string> cells;
    cells.reserve(kVListRows);
    for (int32_t i = 0; i < kVListRows; ++i)
        cells.push_back("Slide " + std::to_string(i + 1));
    int focused = 0;
    float scrollY = 0;
    auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            ImGui_ImplSDL2_ProcessEvent(&e);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({float(kVListW), float(kVListH)});
        ImGui::Begin("list", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetScrollY(scrollY);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 4});
        ImGuiListClipper clipper;
        clipper.Begin(kVListRows, float(kVListRowH + 4));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(cells[size_t(i)].c_str(), focused == i, 0,
                                      {0, float(kVListRowH)}))
                    focused = i;
                ImGui::PopID();
            }
        ImGui::PopStyleVar();
        const float page = ImGui::GetWindowHeight();
        const float max = ImGui::GetScrollMaxY();
        ImGui::End();
        ImGui::Render();
        viewport(0, 0, kVListW, kVListH);
        clearColor(0.94f, 0.94f, 0.94f, 1);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        scrollY += page;
        if (max > 0 && scrollY > max)
            scrollY = 0;
    };
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
    if (const char* shot = std::getenv("KOV_BENCH_VLIST_SHOT_IMGUI"))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
    state.counters["items"] = kVListRows;
    // ImGui keeps no per-row state: the caller's row texts are all it holds per item.
    double textBytes = 0;
    for (const std::string& s : cells)
        textBytes += double(sizeof(std::string)) + (s.size() > 15 ? double(s.capacity() + 1) : 0);
    state.counters["bytes_per_item"] = textBytes / kVListRows;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

BENCHMARK(BM_VirtualListPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListPeerImGuiClipper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VirtualListBytesPerItem)->Arg(100000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
