// A 1920 x 1080 form of 2,000 styled controls (push buttons, check boxes, radio buttons, tool
// buttons, scroll bars, captions and tab controls, in mixed states) repainted whole on the GL
// drawer, against Dear ImGui (its SDL2 and OpenGL 3 back ends) drawing the same widgets at the
// same places into a window of the same size. Both present through SDL on the same display:
// run on an X server (RunOnXvfb.sh "-screen 0 1920x1080x24", SDL_VIDEODRIVER=x11).
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDev3DDrawer.h"
#include "qxDevDrawer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxStdTabControl.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 1920, kH = 1080;
// 40 x 49 small cells of 48 x 20, then two rows of 20 tab controls of 96 x 50: 2,000 controls.
constexpr int32_t kCols = 40, kSmallRows = 49, kCellW = 48, kCellH = 20;
constexpr int32_t kSmall = kCols * kSmallRows;
constexpr int32_t kTabCols = 20, kTabRows = 2, kTabW = 96, kTabH = 50;
constexpr int32_t kTabTop = kSmallRows * kCellH;
constexpr int32_t kControls = kSmall + kTabCols * kTabRows;
static_assert(kControls == 2000);
static_assert(kTabTop + kTabRows * kTabH <= kH);

enum TKind { kButton, kCheckBox, kRadio, kTool, kScroll, kCaption, kKinds };

// Cell i's kind, state (0..2) and rectangle, with a 1-pixel gap.
TKind KindOf(int32_t i)
{
    return TKind(i % kKinds);
}
int32_t StateOf(int32_t i)
{
    return (i / kKinds) % 3;
}
TRect SmallCell(int32_t i)
{
    const int32_t x = (i % kCols) * kCellW, y = (i / kCols) * kCellH;
    return {x + 1, y + 1, x + kCellW - 1, y + kCellH - 1};
}
TRect TabCell(int32_t t)
{
    const int32_t x = (t % kTabCols) * kTabW, y = kTabTop + (t / kTabCols) * kTabH;
    return {x + 1, y + 1, x + kTabW - 1, y + kTabH - 1};
}
const char* const kCaptions[3] = {"OK", "Open", "A long caption"};

class TBenchStyledRoot : public TFrameControl {
public:
    TBenchStyledRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void BuildControls(TFrameControl* root)
{
    for (int32_t i = 0; i < kSmall; ++i) {
        const int32_t s = StateOf(i);
        const UnicodeString caption = UnicodeString(kCaptions[s], kCaptions[s] + std::strlen(kCaptions[s]));
        TFrameControl* c = nullptr;
        switch (KindOf(i)) {
        case kButton: {
            TFrameButton* b = FrameButtonFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            b->SetEnabled(s != 1);
            c = b;
            break;
        }
        case kCheckBox: {
            TFrameCheckBox* b = FrameCheckBoxFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            b->SetState(uint8_t(s));
            c = b;
            break;
        }
        case kRadio: {
            TFrameRadioButton* b = FrameRadioButtonFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            b->SetChecked(s == 1);
            b->SetEnabled(s != 2);
            c = b;
            break;
        }
        case kTool: {
            TFrameSpeedButton* b = FrameSpeedButtonFactory(root->CreateChildFrame(), u"");
            b->SetFlat(s == 0);
            b->SetDown(s == 1);
            b->SetDropDown(s == 2);
            c = b;
            break;
        }
        case kScroll: {
            TFrameScrollBar* b = CreateHorzScrollBar(root->CreateChildFrame(), u"");
            b->SetParams(0.4f * float(s), 0.3f, false);
            c = b;
            break;
        }
        default: {
            TFrameCaption* b = CreateFrameCaption(root->CreateChildFrame(), u"");
            b->SetText(caption);
            c = b;
            break;
        }
        }
        c->SetBoundsRect(SmallCell(i));
    }
    for (int32_t t = 0; t < kTabCols * kTabRows; ++t) {
        TFrameTabControl* tabs = TabControlFactory(root->CreateChildFrame());
        for (const char16_t* title : {u"A", u"B", u"C"})
            tabs->AddPage()->GetCaption()->SetText(title);
        tabs->SetActivePage(tabs->GetPage(t % 3));
        tabs->SetBoundsRect(TabCell(t));
    }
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

void RunControlsForm(benchmark::State& state, TSDLApplication* app);

void BM_ControlsFormOnGlDrawer(benchmark::State& state)
{
    // The program's application: forms run their timers on its event list.
    CreateApplicationProc();
    auto* app = dynamic_cast<TSDLApplication*>(Application);
    if (!app) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    RunControlsForm(state, app);
    Free(Application);
}

void RunControlsForm(benchmark::State& state, TSDLApplication* app)
{
    auto form = New<TDrawFrameForm>(true);
    TDevDrawer* drawer = form->Surface() ? form->Surface()->Drawer() : nullptr;
    if (!drawer || !drawer->IsHardware()) {
        state.SkipWithError("no GL drawer (run on an X server with SDL_VIDEODRIVER=x11)");
        return;
    }
    form->SetBounds({0, 0, kW, kH});
    auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    form->Color = styles->Store->DefFone;
    auto root = New<TBenchStyledRoot>(form->RootFrame(), styles.Get());
    root->SetSize(kW, kH);
    BuildControls(root.Get());
    form->SetVisible(true);
    if (!PumpUntilShown(app, form.Get())) {
        state.SkipWithError("the form did not show");
        return;
    }
    auto repaintWhole = [&] {
        form->BeginUpdate();
        form->Device()->WholeDirty = true;  // the layout pass too
        form->Device()->InvalidateRect({0, 0, kW, kH});
        form->EndUpdate();
    };
    // The first whole paints make the views, text images and textures.
    for (int i = 0; i < 3; ++i) {
        repaintWhole();
        app->ProcessMessages(0, 0);
    }
    auto* gl = dynamic_cast<TDev3DDrawer*>(drawer);
    if (!gl || !gl->Ready()) {
        state.SkipWithError("the GL renderer is not ready");
        return;
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        repaintWhole();
    // KOV_BENCH_SHOT: a screenshot of the last frame, to see what was measured.
    if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
    if (form->RepaintCount - before != int32_t(state.iterations()))
        state.SkipWithError("not one whole repaint per iteration");
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
    root->FreeChildren();
    root.Reset();
    form->Hide();
    form.Reset();
}

// ImGui: one undecorated window over the whole client area, every widget placed at its cell.
void ImGuiControls(bool* checks, int* radios)
{
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({float(kW), float(kH)});
    ImGui::Begin("form", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    for (int32_t i = 0; i < kSmall; ++i) {
        const TRect r = SmallCell(i);
        const int32_t s = StateOf(i);
        const ImVec2 size{float(r.Width()), float(r.Height())};
        ImGui::SetCursorPos({float(r.Left), float(r.Top)});
        ImGui::PushID(i);
        switch (KindOf(i)) {
        case kButton:
            ImGui::BeginDisabled(s == 1);
            ImGui::Button(kCaptions[s], size);
            ImGui::EndDisabled();
            break;
        case kCheckBox:
            ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, s == 1);
            ImGui::Checkbox(kCaptions[s], &checks[i]);
            ImGui::PopItemFlag();
            break;
        case kRadio:
            ImGui::BeginDisabled(s == 2);
            if (ImGui::RadioButton(kCaptions[s], radios[i] == 1))
                radios[i] = 1;
            ImGui::EndDisabled();
            break;
        case kTool: {
            const ImGuiStyle& st = ImGui::GetStyle();
            ImGui::PushStyleColor(ImGuiCol_Button, s == 0   ? ImVec4(0, 0, 0, 0)
                                                   : s == 1 ? st.Colors[ImGuiCol_ButtonActive]
                                                            : st.Colors[ImGuiCol_Button]);
            if (s == 2) {
                ImGui::Button("T", {size.x - 16, size.y});
                ImGui::SameLine(0, 0);
                ImGui::ArrowButton("d", ImGuiDir_Down);
            } else {
                ImGui::Button("T", size);
            }
            ImGui::PopStyleColor();
            break;
        }
        case kScroll: {
            ImS64 pos = ImS64(s) * 28;
            const ImVec2 at{window->Pos.x + float(r.Left), window->Pos.y + float(r.Top)};
            ImGui::ScrollbarEx(ImRect(at, {at.x + size.x, at.y + size.y}), ImGui::GetID("sb"),
                               ImGuiAxis_X, &pos, 30, 100, ImDrawFlags_RoundCornersAll);
            break;
        }
        default:
            ImGui::PushClipRect({window->Pos.x + float(r.Left), window->Pos.y + float(r.Top)},
                                {window->Pos.x + float(r.Right), window->Pos.y + float(r.Bottom)},
                                true);
            ImGui::TextUnformatted(kCaptions[s]);
            ImGui::PopClipRect();
            break;
        }
        ImGui::PopID();
    }
    for (int32_t t = 0; t < kTabCols * kTabRows; ++t) {
        const TRect r = TabCell(t);
        ImGui::SetCursorPos({float(r.Left), float(r.Top)});
        ImGui::PushID(kSmall + t);
        ImGui::BeginChild("tabs", {float(r.Width()), float(r.Height())}, true,
                          ImGuiWindowFlags_NoScrollbar);
        if (ImGui::BeginTabBar("bar")) {
            for (const char* title : {"A", "B", "C"}) {
                if (ImGui::BeginTabItem(title)) {
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
        }
        ImGui::EndChild();
        ImGui::PopID();
    }
    ImGui::End();
}

void BM_ControlsImGuiOpenGL3(benchmark::State& state)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("imgui", 0, 0, kW, kH,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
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
    auto checks = std::make_unique<bool[]>(kSmall);
    std::vector<int> radios(kSmall);
    for (int32_t i = 0; i < kSmall; ++i) {
        checks[size_t(i)] = StateOf(i) == 2;
        radios[size_t(i)] = StateOf(i) == 1;
    }
    auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            ImGui_ImplSDL2_ProcessEvent(&e);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGuiControls(checks.get(), radios.data());
        ImGui::Render();
        viewport(0, 0, kW, kH);
        clearColor(0.94f, 0.94f, 0.94f, 1);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
    };
    frame();  // the font atlas and the tab bars' first layout
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

BENCHMARK(BM_ControlsFormOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControlsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
