/*
 * Opens an SDL window with a GL context, runs Dear ImGui frames in it, and times bare frames as a
 * floor. Both kinds of frame go through the same Clear and Present, so they differ by ImGui's own
 * work. The window must have opened without an error before an ImGui peer is built on it, and must
 * outlive that peer, which keeps a reference to it.
 */
#include "ImGuiPeer.h"
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

namespace kov::bench {

TPeerGlWindow::TPeerGlWindow(const char* title, int32_t width, int32_t height, int swapInterval)
    : Width(width), Height(height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        FError = "SDL video did not start";
        return;
    }
    FVideo = true;
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
    if (!Context) {
        FError = "no GL window (run on an X server with SDL_VIDEODRIVER=x11)";
        return;
    }
    SDL_GL_MakeCurrent(Window, Context);
    // The interval applies to the current context, so this follows SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(swapInterval);
    using TClearColor = void (*)(float, float, float, float);
    using TClear = void (*)(unsigned);
    using TViewport = void (*)(int, int, int, int);
    FClearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    FClear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
    FViewport = reinterpret_cast<TViewport>(SDL_GL_GetProcAddress("glViewport"));
    FFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
}

TPeerGlWindow::~TPeerGlWindow()
{
    // Undoes whatever part of the constructor succeeded, in reverse; FVideo keeps the
    // SDL_QuitSubSystem call paired with a successful init.
    if (Context)
        SDL_GL_DeleteContext(Context);
    if (Window)
        SDL_DestroyWindow(Window);
    if (FVideo)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TPeerGlWindow::DrainEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

void TPeerGlWindow::Clear()
{
    FViewport(0, 0, Width, Height);
    FClearColor(0.94f, 0.94f, 0.94f, 1);
    FClear(0x4000);  // GL_COLOR_BUFFER_BIT
}

void TPeerGlWindow::Present()
{
    SDL_GL_SwapWindow(Window);
}

void TPeerGlWindow::Finish()
{
    FFinish();
}

TImGuiPeer::TImGuiPeer(TPeerGlWindow& window) : FWindow(window)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(window.Window, window.Context);
    // GLSL 150 is the shader version that goes with the 3.2 core context.
    ImGui_ImplOpenGL3_Init("#version 150");
}

TImGuiPeer::~TImGuiPeer()
{
    // The back ends keep their state in the ImGui context, so they shut down before it is
    // destroyed.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void TImGuiPeer::BeginFrame(const char* name, int flags)
{
    // Events are fed in before NewFrame so that this frame already sees their input.
    SDL_Event e;
    while (SDL_PollEvent(&e))
        ImGui_ImplSDL2_ProcessEvent(&e);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // Position and size apply to the next Begin only, so they are set again every frame.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({float(FWindow.Width), float(FWindow.Height)});
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | flags);
}

void TImGuiPeer::EndFrame()
{
    ImGui::End();
    ImGui::Render();
    // Clearing has to come before the draw data is rendered, or it would wipe the frame.
    FWindow.Clear();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    FWindow.Present();
}

void RunFloorFrames(benchmark::State& state, int32_t width, int32_t height, int64_t frames,
                    int swapInterval)
{
    TPeerGlWindow w("floor", width, height, swapInterval);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < frames; ++i) {
            w.DrainEvents();
            w.Clear();
            w.Present();
        }
    }
    // Counts frames, not iterations: 10 iterations of 100 frames give 1000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

}  // namespace kov::bench
