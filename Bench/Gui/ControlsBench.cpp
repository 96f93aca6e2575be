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
#include <GL/glcorearb.h>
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

// Draws one fixed grid of 2,000 cells in three ways and times whole frames: as the program's own
// form, as ImGui widgets, and as bare textured quads. A cell's kind, state and rectangle are
// computed from its index alone, so the three agree on the layout without sharing any data. Each
// benchmark opens its window, draws untimed first so that one-time costs stay out of the figures,
// runs its timed loop and then tears down. The ImGui and quad loops also drain SDL events and swap
// buffers inside the timed frame.
constexpr int32_t kW = 1920, kH = 1080;
// 40 x 49 small cells of 48 x 20, then two rows of 20 tab controls of 96 x 50: 2,000 controls.
constexpr int32_t kCols = 40, kSmallRows = 49, kCellW = 48, kCellH = 20;
// 40 x 49 = 1,960 small controls; the 40 tab controls bring the total to 2,000.
constexpr int32_t kSmall = kCols * kSmallRows;
constexpr int32_t kTabCols = 20, kTabRows = 2, kTabW = 96, kTabH = 50;
// The tabs start at y = 49 x 20 = 980 and their two rows of 50 end at 1080, exactly the window's
// height.
constexpr int32_t kTabTop = kSmallRows * kCellH;
constexpr int32_t kControls = kSmall + kTabCols * kTabRows;
static_assert(kControls == 2000);
static_assert(kTabTop + kTabRows * kTabH <= kH);

// kKinds must stay last, since it serves as the number of kinds. A new kind needs a case both in
// BuildControls and in ImGuiControls, or each will treat it as a caption.
enum TKind { kButton, kCheckBox, kRadio, kTool, kScroll, kCaption, kKinds };

// Cell i's kind, state (0..2) and rectangle, with a 1-pixel gap.
TKind KindOf(int32_t i)
{
    // A row of 40 is not a multiple of 6, so each row starts four kinds further on and the columns
    // mix kinds: cell 0 is a button, cell 40 a scroll bar.
    return TKind(i % kKinds);
}
int32_t StateOf(int32_t i)
{
    // The state moves on after a full round of kinds: cells 0 to 5 have state 0, 6 to 11 state 1,
    // 12 to 17 state 2, and 18 starts again at 0. That way every kind occurs in every state.
    return (i / kKinds) % 3;
}
TRect SmallCell(int32_t i)
{
    // Cell 41 is column 1, row 1: its corner is (48, 20) and its rectangle runs from (49, 21) to
    // (95, 39), which is 46 x 18.
    const int32_t x = (i % kCols) * kCellW, y = (i / kCols) * kCellH;
    return {x + 1, y + 1, x + kCellW - 1, y + kCellH - 1};
}
TRect TabCell(int32_t t)
{
    // Tab control 21 is column 1, row 1 of its block: its corner is (96, 1030) and its rectangle
    // runs from (97, 1031) to (191, 1079).
    const int32_t x = (t % kTabCols) * kTabW, y = kTabTop + (t / kTabCols) * kTabH;
    return {x + 1, y + 1, x + kTabW - 1, y + kTabH - 1};
}
// Indexed by StateOf, so there must be one caption for each of the three states.
const char* const kCaptions[3] = {"OK", "Open", "A long caption"};

// Root control that answers GetStyles with the style set given to it, and holds its own reference
// to that set.
class TBenchStyledRoot : public TFrameControl {
public:
    TBenchStyledRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

// Creates one child of root per cell, the small controls first and then the tab controls. No
// pointer to them is kept here; the caller releases them through the root's FreeChildren.
void BuildControls(TFrameControl* root)
{
    for (int32_t i = 0; i < kSmall; ++i) {
        const int32_t s = StateOf(i);
        // The pointer pair copies the caption char by char into wider characters, which is right
        // only while the captions are plain ASCII.
        const UnicodeString caption = UnicodeString(kCaptions[s], kCaptions[s] + std::strlen(kCaptions[s]));
        TFrameControl* c = nullptr;
        switch (KindOf(i)) {
        case kButton: {
            TFrameButton* b = FrameButtonFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            // State 1 is the disabled button here and in ImGuiControls; the two switches must give
            // each state the same meaning or the comparison is no longer like for like.
            b->SetEnabled(s != 1);
            c = b;
            break;
        }
        case kCheckBox: {
            TFrameCheckBox* b = FrameCheckBoxFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            // The state number is passed straight through; ImGui's side draws 1 as mixed and 2 as
            // checked.
            b->SetState(uint8_t(s));
            c = b;
            break;
        }
        case kRadio: {
            TFrameRadioButton* b = FrameRadioButtonFactory(root->CreateChildFrame(), u"");
            b->GetCaption()->SetText(caption);
            // State 0 is a plain button, 1 a chosen one and 2 a disabled one.
            b->SetChecked(s == 1);
            b->SetEnabled(s != 2);
            c = b;
            break;
        }
        case kTool: {
            TFrameSpeedButton* b = FrameSpeedButtonFactory(root->CreateChildFrame(), u"");
            // Each state turns on exactly one of the three looks: flat, pressed or with a
            // drop-down.
            b->SetFlat(s == 0);
            b->SetDown(s == 1);
            b->SetDropDown(s == 2);
            c = b;
            break;
        }
        case kScroll: {
            TFrameScrollBar* b = CreateHorzScrollBar(root->CreateChildFrame(), u"");
            // Positions 0, 0.4 and 0.8 with a thumb of 0.3. ImGui's bar gets the same positions as
            // offsets 0, 28 and 56 out of a free range of 70.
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
        // Every case, the default included, has set c by now.
        c->SetBoundsRect(SmallCell(i));
    }
    for (int32_t t = 0; t < kTabCols * kTabRows; ++t) {
        TFrameTabControl* tabs = TabControlFactory(root->CreateChildFrame());
        for (const char16_t* title : {u"A", u"B", u"C"})
            tabs->AddPage()->GetCaption()->SetText(title);
        // The active page goes round A, B, C from one tab control to the next.
        tabs->SetActivePage(tabs->GetPage(t % 3));
        tabs->SetBoundsRect(TabCell(t));
    }
}

// Turns the event loop by hand until the form is visible and has painted at least once. It gives
// up after 200 turns of at most 5 ms waiting each, so about a second when no events come.
bool PumpUntilShown(TSDLApplication* app, TDrawFrameForm* form)
{
    for (int i = 0; i < 200 && !(form->Visible && form->RepaintCount > 0); ++i) {
        // With a null event SDL only waits and leaves the event in the queue, where
        // ProcessMessages can still find it.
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
    CreateApplication();
    auto* app = dynamic_cast<TSDLApplication*>(Application);
    if (!app) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    // A function of its own, so that its form, styles and root are released on every return path
    // before the application is freed on the next line.
    RunControlsForm(state, app);
    Free(Application);
}

// Builds the form on the GL drawer, warms it up, then times whole repaints. A form without a
// hardware drawer is refused, since CPU painting would be a different measurement.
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
    // Marks the whole client area for repainting between BeginUpdate and EndUpdate. The timed loop
    // calls nothing else and pumps no messages, so each repaint must have happened by the time
    // this returns; the RepaintCount check after the loop verifies it.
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
    // Asked only after the warm-up paints, so a renderer that is still not ready by then ends the
    // run instead of being timed.
    auto* gl = dynamic_cast<TDev3DDrawer*>(drawer);
    if (!gl || !gl->Ready()) {
        state.SkipWithError("the GL renderer is not ready");
        return;
    }
    // Taken after the warm-up, so that the difference below covers the timed repaints alone.
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        repaintWhole();
    // KOV_BENCH_SHOT: a screenshot of the last frame, to see what was measured.
    if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
    // For 50 iterations the count must have risen by exactly 50. Merged or skipped repaints would
    // make the time per iteration meaningless.
    if (form->RepaintCount - before != int32_t(state.iterations()))
        state.SkipWithError("not one whole repaint per iteration");
    // Lets the report show controls per second: 10 iterations count as 20,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
    // Torn down from the inside out: the children, then the root that sits on the form's root
    // frame, then the form itself.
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
    // Needed for its screen position: SetCursorPos takes coordinates relative to the window, while
    // ScrollbarEx and PushClipRect take screen coordinates.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    for (int32_t i = 0; i < kSmall; ++i) {
        const TRect r = SmallCell(i);
        const int32_t s = StateOf(i);
        const ImVec2 size{float(r.Width()), float(r.Height())};
        ImGui::SetCursorPos({float(r.Left), float(r.Top)});
        // ImGui derives a widget's identity from its label and the ID stack. Many cells share the
        // label "OK", so the index is what keeps them apart.
        ImGui::PushID(i);
        switch (KindOf(i)) {
        case kButton:
            ImGui::BeginDisabled(s == 1);
            ImGui::Button(kCaptions[s], size);
            ImGui::EndDisabled();
            break;
        case kCheckBox:
            // State 1 shows the mixed mark whatever checks[i] holds.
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
            // State 0 has a transparent face to look flat, state 1 borrows the pressed colour to
            // look held down, and state 2 keeps the normal colour.
            ImGui::PushStyleColor(ImGuiCol_Button, s == 0   ? ImVec4(0, 0, 0, 0)
                                                   : s == 1 ? st.Colors[ImGuiCol_ButtonActive]
                                                            : st.Colors[ImGuiCol_Button]);
            if (s == 2) {
                // The button is 16 pixels narrower than its cell, 30 of 46, and the arrow button
                // follows it with no gap.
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
            // The free range is 100 - 30 = 70, so 28 is 0.4 of it and 56 is 0.8, as on the form.
            // The variable is rebuilt in every frame, so dragging the bar has no lasting effect.
            ImS64 pos = ImS64(s) * 28;
            const ImVec2 at{window->Pos.x + float(r.Left), window->Pos.y + float(r.Top)};
            ImGui::ScrollbarEx(ImRect(at, {at.x + size.x, at.y + size.y}), ImGui::GetID("sb"),
                               ImGuiAxis_X, &pos, 30, 100, ImDrawFlags_RoundCornersAll);
            break;
        }
        default:
            // Cuts the text at the cell's edges; the long caption would otherwise run over the
            // neighbouring cell.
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
        // Continues after the small cells' numbers, 1960 to 1999, so no ID is used twice.
        ImGui::PushID(kSmall + t);
        // The child window confines the tab bar to its cell. EndChild is due whatever BeginChild
        // returns, unlike EndTabBar and EndTabItem, which are called only after a Begin that
        // returned true.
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
    // SDL reads these attributes when the window and context are created, so they have to be set
    // first.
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
    // With vertical sync on, the swap would wait for the display and the benchmark would time its
    // refresh rate.
    SDL_GL_SetSwapInterval(0);
    using TClearColor = void (*)(float, float, float, float);
    using TClear = void (*)(unsigned);
    using TViewport = void (*)(int, int, int, int);
    auto clearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
    auto viewport = reinterpret_cast<TViewport>(SDL_GL_GetProcAddress("glViewport"));
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Stops ImGui from loading or saving window settings, so that earlier runs cannot affect this
    // one.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 150");
    // A bool array and not a vector<bool>, because Checkbox needs a real bool pointer and a
    // vector<bool> packs its values into bits.
    auto checks = std::make_unique<bool[]>(kSmall);
    std::vector<int> radios(kSmall);
    for (int32_t i = 0; i < kSmall; ++i) {
        // Only state 2 starts checked; state 1 gets its mixed mark from the item flag in
        // ImGuiControls.
        checks[size_t(i)] = StateOf(i) == 2;
        radios[size_t(i)] = StateOf(i) == 1;
    }
    // One complete frame. The order is fixed by ImGui: events first, both back ends' NewFrame
    // before ImGui's own, then the widgets, and Render before GetDrawData is read.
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
    // The back ends go first, while the ImGui and GL contexts they use still exist.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

// The floor: the GL work of a whole repaint done bare. One textured quad per control at its
// cell, drawn either as our GL drawer draws images (a texture and a draw call each) or batched
// (one atlas, one buffer upload, one draw). Same window size, same display, same swap.
#define KOV_FLOOR_GL(X)                                                                        \
    X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                                         \
    X(PFNGLCLEARPROC, Clear, "glClear")                                                        \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                                     \
    X(PFNGLBLENDFUNCPROC, BlendFunc, "glBlendFunc")                                            \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                                \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                                \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")                 \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                      \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                                \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                            \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                          \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")                 \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                          \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                         \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                                \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                         \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                         \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, "glBufferSubData")                                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray")  \
    X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                                      \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, "glDeleteTextures")                             \
    X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                                      \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                                \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, "glDrawArrays")

// The GL entry points the floor needs. The list above is expanded twice, once into null function
// pointers and once into the lookups in Load, so a new function takes one more row there and
// nothing here. Load needs a current GL context and returns false if a lookup gave null.
struct TFloorGL {
#define KOV_FLOOR_FIELD(type, field, name) type field = nullptr;
    KOV_FLOOR_GL(KOV_FLOOR_FIELD)
#undef KOV_FLOOR_FIELD
    bool Load()
    {
        bool ok = true;
#define KOV_FLOOR_LOAD(type, field, name)                                  \
    field = reinterpret_cast<type>(SDL_GL_GetProcAddress(name));           \
    ok = ok && field != nullptr;
        KOV_FLOOR_GL(KOV_FLOOR_LOAD)
#undef KOV_FLOOR_LOAD
        return ok;
    }
};

// Every control's cell: the small ones, then the tab controls.
std::vector<TRect> FloorCells()
{
    // A cell's position in this list also selects its texture and its block of six vertices, so
    // all three must keep the same order.
    std::vector<TRect> cells;
    for (int32_t i = 0; i < kSmall; ++i)
        cells.push_back(SmallCell(i));
    for (int32_t t = 0; t < kTabCols * kTabRows; ++t)
        cells.push_back(TabCell(t));
    return cells;
}

// Six vertices (x, y, u, v) of a quad in clip space, sampling [u0, u1] x [v0, v1].
void PushQuad(std::vector<float>& v, const TRect& r, float u0, float v0, float u1, float v1)
{
    // Maps pixels to clip space: x = 0, 960, 1920 become -1, 0, 1. The y axis is turned over,
    // since pixel rows count downwards and clip space upwards: y = 0 becomes 1 and y = 1080
    // becomes -1.
    const float x0 = 2.0f * float(r.Left) / kW - 1, x1 = 2.0f * float(r.Right) / kW - 1;
    const float y0 = 1 - 2.0f * float(r.Top) / kH, y1 = 1 - 2.0f * float(r.Bottom) / kH;
    // Two triangles that share the diagonal from top right to bottom left. The top edge gets v0,
    // which matches images uploaded with their top row first.
    const float q[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                           {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    for (const auto& p : q)
        v.insert(v.end(), p, p + 4);
}

void BM_ControlsFloorQuads(benchmark::State& state)
{
    const bool batched = state.range(0) != 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    // The shaders below are written for GLSL 3.30, which needs a 3.3 context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    TFloorGL gl;
    // SDL makes a new context current as it creates it, so Load can look up its functions here.
    // Without a context Load is not called at all.
    if (!context || !gl.Load()) {
        state.SkipWithError("no GL 3.3 window (run on an X server with SDL_VIDEODRIVER=x11)");
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    const char* vs = "#version 330 core\nin vec2 pos; in vec2 uv; out vec2 tc;\n"
                     "void main() { tc = uv; gl_Position = vec4(pos, 0.0, 1.0); }\n";
    const char* fs = "#version 330 core\nin vec2 tc; out vec4 color; uniform sampler2D tex;\n"
                     "void main() { color = texture(tex, tc); }\n";
    const GLuint program = gl.CreateProgram();
    GLuint shaders[2] = {gl.CreateShader(GL_VERTEX_SHADER), gl.CreateShader(GL_FRAGMENT_SHADER)};
    gl.ShaderSource(shaders[0], 1, &vs, nullptr);
    gl.ShaderSource(shaders[1], 1, &fs, nullptr);
    for (GLuint sh : shaders) {
        gl.CompileShader(sh);
        gl.AttachShader(program, sh);
    }
    // Attribute locations take effect at link time, so they are bound before LinkProgram. The
    // vertex pointers below rely on 0 and 1.
    gl.BindAttribLocation(program, 0, "pos");
    gl.BindAttribLocation(program, 1, "uv");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the floor's shaders did not link");
        return;
    }
    gl.UseProgram(program);
    // Sets a uniform of the program in use, hence after UseProgram. Unit 0 is the active texture
    // unit by default, and nothing here changes it.
    gl.Uniform1i(gl.GetUniformLocation(program, "tex"), 0);
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    // A vertex is four floats, 16 bytes, with the texture coordinates at byte 8. The call records
    // the buffer bound at that moment in the vertex array, so both must already be bound.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied, as our images are

    const std::vector<TRect> cells = FloorCells();
    auto newTexture = [&](int32_t w, int32_t h, const std::vector<uint32_t>& px) {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        // The default minifying filter expects mipmaps, and a texture without them would be
        // incomplete. Nearest sampling is enough because images are drawn at their own size.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GL_BGRA bytes match 0xAARRGGBB words on a little-endian machine.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        return t;
    };
    // Each cell's image: a grey face with a darker frame, its shade varying with the cell.
    auto cellPixels = [](int32_t i, int32_t w, int32_t h) {
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        // The multiplication copies one grey level into all three colour channels: cell 0 gives
        // 0xFFC0C0C0 and cell 47 gives 0xFFEFEFEF, then the shades repeat. The level stays below
        // 0x100, so no channel carries into the next.
        const uint32_t face = 0xFF000000u | uint32_t(0xC0 + i % 48) * 0x010101u;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                px[size_t(y * w + x)] =
                    x == 0 || y == 0 || x == w - 1 || y == h - 1 ? 0xFF606060u : face;
        return px;
    };
    std::vector<GLuint> textures;
    std::vector<float> vertices;
    if (batched) {
        // One atlas the size of the window, each cell's image at its own place.
        std::vector<uint32_t> atlas(size_t(kW) * kH, 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            const TRect& r = cells[i];
            const auto px = cellPixels(int32_t(i), r.Width(), r.Height());
            // Copied row by row, because an atlas row is 1,920 pixels long and a small cell's only
            // 46.
            for (int32_t y = 0; y < r.Height(); ++y)
                std::memcpy(&atlas[size_t(r.Top + y) * kW + size_t(r.Left)],
                            &px[size_t(y * r.Width())], size_t(r.Width()) * 4);
            // The atlas has the window's size, so a cell's window position divided by that size is
            // also its place in the atlas.
            PushQuad(vertices, r, float(r.Left) / kW, float(r.Top) / kH, float(r.Right) / kW,
                     float(r.Bottom) / kH);
        }
        textures.push_back(newTexture(kW, kH, atlas));
    } else {
        for (size_t i = 0; i < cells.size(); ++i) {
            const TRect& r = cells[i];
            textures.push_back(newTexture(r.Width(), r.Height(), cellPixels(int32_t(i), r.Width(),
                                                                               r.Height())));
            // Here each cell has a texture to itself, so the quad samples all of it.
            PushQuad(vertices, r, 0, 0, 1, 1);
        }
    }
    const auto bytes = GLsizeiptr(vertices.size() * sizeof(float));
    // 6 vertices x 4 floats x 4 bytes = 96 bytes. Quad i therefore starts at byte 96 i in the
    // buffer and at float 24 i in the vector.
    const GLsizeiptr quadBytes = 6 * 4 * sizeof(float);
    auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        gl.Viewport(0, 0, kW, kH);
        gl.ClearColor(0.94f, 0.94f, 0.94f, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Gives the buffer fresh storage in every frame, so the driver need not wait for draws
        // still using the old contents. Batched, this uploads all the vertices; otherwise it only
        // reserves the space that the loop below fills quad by quad.
        gl.BufferData(GL_ARRAY_BUFFER, bytes, batched ? vertices.data() : nullptr, GL_STREAM_DRAW);
        if (batched) {
            // 48,000 floats make 12,000 vertices in one draw. No texture is bound here, because
            // newTexture left the atlas bound.
            gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));
        } else {
            for (size_t i = 0; i < cells.size(); ++i) {
                gl.BindTexture(GL_TEXTURE_2D, textures[i]);
                gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(i) * quadBytes, quadBytes,
                                 &vertices[i * 24]);
                gl.DrawArrays(GL_TRIANGLES, GLint(i * 6), 6);
            }
        }
        SDL_GL_SwapWindow(window);
    };
    // An untimed first frame, which keeps the driver's first-use work out of the loop.
    frame();
    for (auto _ : state)
        frame();
    if (const char* shot = std::getenv("KOV_BENCH_SHOT_FLOOR"))
        std::system(("import -silent -window root " + std::string(shot)).c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cells.size()));
    // The GL objects are deleted while their context is still current; the context and the window
    // follow.
    gl.DeleteTextures(GLsizei(textures.size()), textures.data());
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(program);
    for (GLuint sh : shaders)
        gl.DeleteShader(sh);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

// Wall time rather than this process's CPU time, since part of a frame's cost may fall on the GPU
// or the X server.
BENCHMARK(BM_ControlsFormOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControlsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arg 0: a texture and a draw per image; arg 1: one atlas, one draw.
BENCHMARK(BM_ControlsFloorQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
