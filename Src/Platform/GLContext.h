// GLContext - OpenGL 3.3 core contexts: offscreen through EGL, on screen through SDL2 windows.
//
// A context draws nothing by itself; the 3D layer's renderer lock decides on which thread it is
// current. MakeCurrent binds it to the calling thread, ReleaseCurrent unbinds it there; one
// thread at a time (the renderer lock sees to that). Factories answer an empty handle when the
// platform has no such context and say why through the error code; the caller owns the result.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

// A GL entry point as the platform hands it out (cast to the function's type before calling).
using TGLProc = void (*)();

class TGLContext : public TRefObject {
public:
    virtual bool MakeCurrent() = 0;
    virtual void ReleaseCurrent() = 0;
    // Null when the entry point is missing. Any thread.
    virtual TGLProc GetProcAddress(const char* name) = 0;
    // Shows the window's default framebuffer; false for offscreen contexts.
    virtual bool SwapBuffers();
    // The window's drawable in pixels; (0, 0) for offscreen contexts.
    virtual TSize DrawableSize();
    virtual bool IsOffscreen() const = 0;
    // The platform's code of the last failure of MakeCurrent (0 when none).
    int32_t LastError = 0;
};

// An offscreen context on EGL's surfaceless platform (Mesa): it renders into framebuffer
// objects only. error: the EGL error code when the result is empty.
TRef<TGLContext> CreateOffscreenGLContext(int32_t& error);

// A context for the SDL window with this id (made with SDL_WINDOW_OPENGL), with vsync asked for
// (a refusal, as under Xvfb, is no error). error: 1 when there is no such window, else the
// code of the failing SDL call.
TRef<TGLContext> CreateWindowGLContext(uint32_t windowId, int32_t& error);

// Whether the last window context made accepted a swap interval (presents wait for the
// display); false before any was made and under Xvfb or SDL's offscreen driver. Any thread.
bool WindowSwapIntervalAccepted();

// The library that loads EGL, for messages ("libEGL.so.1").
extern const char* const kEGLLibraryName;

// Module end: lets go of the EGL display when no context is left.
void FinishGLContextModule();

}  // namespace kov
