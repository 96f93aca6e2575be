// SDLGLContext - OpenGL contexts of SDL2 windows.
#include "GLContext.h"
#include <SDL2/SDL.h>
#include <atomic>

namespace kov {

namespace {

// False until a window context has been made; after that it holds the answer for the newest one,
// since each creation overwrites it.
std::atomic<bool> GSwapIntervalAccepted{false};

// Owns the SDL context but keeps only the window's id, so a destroyed window shows up as a null
// lookup and not as a dangling pointer.
class TSDLGLContext final : public TGLContext {
public:
    TSDLGLContext(SDL_Window* window, SDL_GLContext context)
        : FWindowId(SDL_GetWindowID(window)), FContext(context)
    {
    }

    // Clearing FContext makes a second call skip the deletion. The context is unbound first if it
    // is current on the calling thread.
    void Dispose() override
    {
        if (FContext) {
            if (SDL_GL_GetCurrentContext() == FContext)
                SDL_GL_MakeCurrent(Window(), nullptr);
            SDL_GL_DeleteContext(FContext);
            FContext = nullptr;
        }
        TGLContext::Dispose();
    }

    bool MakeCurrent() override
    {
        SDL_Window* window = Window();
        if (window && SDL_GL_MakeCurrent(window, FContext) == 0)
            return true;
        // The codes match CreateWindowGLContext: 1 when the window is gone, 2 when SDL refuses the
        // context.
        LastError = window ? 2 : 1;
        return false;
    }

    void ReleaseCurrent() override { SDL_GL_MakeCurrent(Window(), nullptr); }

    TGLProc GetProcAddress(const char* name) override
    {
        return reinterpret_cast<TGLProc>(SDL_GL_GetProcAddress(name));
    }

    bool SwapBuffers() override
    {
        SDL_Window* window = Window();
        if (!window)
            return false;
        // SDL reports no result here, so true means only that the window still existed.
        SDL_GL_SwapWindow(window);
        return true;
    }

    TSize DrawableSize() override
    {
        SDL_Window* window = Window();
        if (!window)
            return {};
        int w = 0, h = 0;
        // Pixels, not window units: on a display scaled by 2, an 800 by 600 window can give 1600
        // by 1200.
        SDL_GL_GetDrawableSize(window, &w, &h);
        return {w, h};
    }

    bool IsOffscreen() const override { return false; }

private:
    // Looked up each time: the window may be gone before the context.
    SDL_Window* Window() const { return SDL_GetWindowFromID(FWindowId); }

    uint32_t FWindowId;
    SDL_GLContext FContext;
};

}  // namespace

bool WindowSwapIntervalAccepted()
{
    return GSwapIntervalAccepted.load(std::memory_order_acquire);
}

TRef<TGLContext> CreateWindowGLContext(uint32_t windowId, int32_t& error)
{
    error = 0;
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr;
    if (!window) {
        error = 1;
        return nullptr;
    }
    // SDL reads these attributes when it creates the context, so they must be set before that
    // call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = 2;
        return nullptr;
    }
    // Creation made it current here; the renderer lock binds it where it is used. A refused
    // swap interval (Xvfb) only means no vsync.
    GSwapIntervalAccepted.store(SDL_GL_SetSwapInterval(1) == 0, std::memory_order_release);
    // Must follow the swap interval call, which acts on the current context.
    SDL_GL_MakeCurrent(window, nullptr);
    return TRef<TGLContext>::Adopt(new TSDLGLContext(window, context));
}

}  // namespace kov
