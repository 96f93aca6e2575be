// A list box of 100,000 text rows scrolled one page and repainted on the GL drawer, against
// Dear ImGui's ImGuiListClipper drawing the same rows (its SDL2 and OpenGL 3 back ends) in a
// window of the same size; the floor moves the content and repaints without the list (an empty
// viewport of the same size). Reported beside the times: the heap bytes per row of both and the
// time to build the list. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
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

constexpr int32_t kW = 400, kH = 600;
constexpr int32_t kRows = 100000;

class TListBenchRoot : public TFrameControl {
public:
    TListBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

UnicodeString RowText(int32_t i)
{
    const std::string s = "Row " + std::to_string(i) + " of the slide list";
    return UnicodeString(s.begin(), s.end());
}

bool PumpUntilShown(TSDLApplication* app, TDrawFrameForm* form)
{
    for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        app->ProcessMessages(0, 0);
        form->FrameTick();
    }
    return form->Visible;
}

// withList false: the floor, the same box and scrolling with an empty content of the list's size.
// twoPages: back and forth between the first two pages (rows painted before), else on through
// the list (every page new).
void RunListBox(benchmark::State& state, bool withList, bool twoPages)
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
        form->SetBounds({0, 0, kW, kH});
        auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
        form->Color = styles->Store->DefFone;
        auto root = New<TListBenchRoot>(form->RootFrame(), styles.Get());
        root->SetSize(kW, kH);
        const size_t heap0 = HeapInUse();
        const auto t0 = std::chrono::steady_clock::now();
        TFrameListBox* box = CreateFrameListBox(root.Get(), u"box");
        box->ListFillsContent = true;
        box->SetBoundsRect({0, 0, kW, kH});
        int32_t rowHeight = 0;
        if (withList) {
            box->List->BeginUpdate();
            for (int32_t i = 0; i < kRows; ++i)
                box->List->AddTextItem(RowText(i));
            box->List->EndUpdate();
            rowHeight = box->List->GetItem(0)->Height();
        } else {
            rowHeight = 22;
            box->List->SetVisible(false);
            box->Content->SetSize(kW, kRows * rowHeight);
        }
        const double buildMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        const size_t heap1 = HeapInUse();
        form->SetVisible(true);
        if (!PumpUntilShown(app, form.Get())) {
            state.SkipWithError("the form did not show");
            Free(Application);
            return;
        }
        const int32_t page = box->Viewport->Height();
        const int32_t range = box->Content->Height() - page;
        int32_t y = 0;
        auto scrollAndPaint = [&] {
            y += page;
            if (y > range || (twoPages && y > page))
                y = 0;
            form->BeginUpdate();
            box->Content->SetPosition(0, -y);
            form->EndUpdate();
        };
        for (int i = 0; i < 3; ++i) {  // text images and textures of the first pages
            scrollAndPaint();
            app->ProcessMessages(0, 0);
        }
        const int32_t before = form->RepaintCount;
        for (auto _ : state)
            scrollAndPaint();
        if (const char* shot = std::getenv(withList ? "KOV_BENCH_SHOT" : "KOV_BENCH_SHOT_FLOOR"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
        if (form->RepaintCount - before != int32_t(state.iterations()))
            state.SkipWithError("not one repaint per iteration");
        state.counters["rows"] = kRows;
        state.counters["row_px"] = rowHeight;
        if (withList) {
            state.counters["bytes_per_row"] = double(heap1 - heap0) / kRows;
            state.counters["build_ms"] = buildMs;
        }
        // Children are freed first to last and each leaves its parent's arrays from the front
        // (quadratic for 100,000 rows): the rows go last to first here.
        if (withList) {
            box->List->BeginUpdate();
            for (int32_t i = box->List->GetCount() - 1; i >= 0; --i)
                Free(box->List->GetItem(i));
            box->List->EndUpdate();
        }
        root->FreeChildren();
        root.Reset();
        form->Hide();
        form.Reset();
    }
    Free(Application);
}

void BM_ListBoxPageOnGlDrawer(benchmark::State& state)
{
    RunListBox(state, true, state.range(0) != 0);
}

void BM_ListBoxFloorEmptyContent(benchmark::State& state)
{
    RunListBox(state, false, false);
}

void BM_ListClipperImGuiOpenGL3(benchmark::State& state)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("imgui", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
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
    // The application keeps the rows' texts; the clipper keeps nothing per row.
    const size_t heap0 = HeapInUse();
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (int32_t i = 0; i < kRows; ++i)
        rows.push_back("Row " + std::to_string(i) + " of the slide list");
    const size_t heap1 = HeapInUse();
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
        ImGui::SetNextWindowSize({float(kW), float(kH)});
        ImGui::Begin("list", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetScrollY(scrollY);
        ImGuiListClipper clipper;
        clipper.Begin(kRows);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                if (ImGui::Selectable(rows[size_t(i)].c_str(), focused == i))
                    focused = i;
        const float page = ImGui::GetWindowHeight();
        const float max = ImGui::GetScrollMaxY();
        ImGui::End();
        ImGui::Render();
        viewport(0, 0, kW, kH);
        clearColor(0.94f, 0.94f, 0.94f, 1);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        scrollY += page;
        if (max > 0 && scrollY > max)
            scrollY = 0;
    };
    for (int i = 0; i < 3; ++i)
        frame();  // the font atlas and the first layout
    for (auto _ : state)
        frame();
    if (const char* shot = std::getenv("KOV_BENCH_SHOT_IMGUI"))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
    state.counters["rows"] = kRows;
    state.counters["bytes_per_row"] = double(heap1 - heap0) / kRows;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

// Arg 0: every page new; arg 1: two pages in turn.
BENCHMARK(BM_ListBoxPageOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListClipperImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListBoxFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
