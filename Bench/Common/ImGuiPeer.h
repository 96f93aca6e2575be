// The peer side of the control benchmarks: an SDL window with an OpenGL 3.2 core context, Dear
// ImGui on it through its SDL2 and OpenGL 3 back ends, and the floor (frames that only clear and
// present). Run on an X server (RunOnXvfb.sh, SDL_VIDEODRIVER=x11).
#pragma once
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <cstdint>

namespace kov::bench {

class TPeerGlWindow {
public:
    // Starts SDL video and opens the window; Error() says why not.
    TPeerGlWindow(const char* title, int32_t width, int32_t height, int swapInterval = 1);
    ~TPeerGlWindow();
    TPeerGlWindow(const TPeerGlWindow&) = delete;
    TPeerGlWindow& operator=(const TPeerGlWindow&) = delete;

    const char* Error() const { return FError; }
    // Drops pending events (the floor's share of an event loop).
    void DrainEvents();
    // Viewport over the whole window, cleared to the light grey of both sides' forms.
    void Clear();
    void Present();
    // Waits until the GL has drawn everything (what a first paint is timed to).
    void Finish();

    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    int32_t Width, Height;

private:
    const char* FError = nullptr;
    bool FVideo = false;
    void (*FClearColor)(float, float, float, float) = nullptr;
    void (*FClear)(unsigned) = nullptr;
    void (*FViewport)(int, int, int, int) = nullptr;
    void (*FFinish)() = nullptr;
};

// Dear ImGui with the light style on a peer window, no settings file.
class TImGuiPeer {
public:
    explicit TImGuiPeer(TPeerGlWindow& window);
    ~TImGuiPeer();
    TImGuiPeer(const TImGuiPeer&) = delete;
    TImGuiPeer& operator=(const TImGuiPeer&) = delete;

    // One frame: pending events to ImGui, an undecorated window named `name` over the whole
    // SDL window whose content `body` draws, then cleared, rendered and presented.
    template <class F>
    void Frame(const char* name, F&& body, int flags = 0)
    {
        BeginFrame(name, flags);
        body();
        EndFrame();
    }

    // Pages through a scrolled window: each frame shows it scrolled one page further than the
    // last (the top again after the end); `body` draws its content. Three frames to warm up
    // (the font atlas, the first layout), then one frame per iteration of state.
    template <class F>
    void PageThrough(benchmark::State& state, const char* name, F&& body)
    {
        float scrollY = 0;
        auto frame = [&] {
            float page = 0, max = 0;
            Frame(
                name,
                [&] {
                    ImGui::SetScrollY(scrollY);
                    body();
                    page = ImGui::GetWindowHeight();
                    max = ImGui::GetScrollMaxY();
                },
                ImGuiWindowFlags_NoMove);
            scrollY += page;
            if (max > 0 && scrollY > max)
                scrollY = 0;
        };
        for (int i = 0; i < 3; ++i)
            frame();
        for (auto _ : state)
            frame();
    }

private:
    TPeerGlWindow& FWindow;
    void BeginFrame(const char* name, int flags);
    void EndFrame();
};

// The floor: `frames` bare frames per iteration that only clear and present, in a window of the
// given size. Skips with the reason when no GL window opens.
void RunFloorFrames(benchmark::State& state, int32_t width, int32_t height, int64_t frames,
                    int swapInterval = 1);

}  // namespace kov::bench
