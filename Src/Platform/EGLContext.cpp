// EGLContext - offscreen OpenGL contexts on EGL's surfaceless platform.
#include "GLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <atomic>
#include <cstring>
#include <mutex>

namespace kov {

// Creates OpenGL 3.3 core contexts without a surface, all on one process-wide EGL display.
// CreateOffscreenGLContext opens the display on first use, creates the context and counts it, all
// under the state's lock; TEGLContext::Dispose takes the count back. FinishGLContextModule
// terminates the display only at a count of zero, so contexts have to be disposed of before it
// runs if the display is to be released.
const char* const kEGLLibraryName = "libEGL.so.1";

namespace {

#ifndef EGL_CONTEXT_RELEASE_BEHAVIOR_KHR
#define EGL_CONTEXT_RELEASE_BEHAVIOR_KHR 0x2097
#define EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR 0
#endif

// One display for the process, initialised on first use. Contexts count themselves so that the
// module's end lets go of the display only when nothing uses it any more.
struct TEGLDisplayState {
    std::mutex Lock;
    EGLDisplay Display = EGL_NO_DISPLAY;
    // Stays set after a failed attempt, so later calls fail at once with the stored Error instead
    // of probing EGL again.
    bool Tried = false;
    bool NoConfigContext = false;
    bool FlushControl = false;
    EGLConfig Config = nullptr;
    int32_t Error = 0;
    // Contexts created and not yet disposed of; changed only under Lock.
    int32_t Contexts = 0;
};

TEGLDisplayState& EGLState()
{
    static TEGLDisplayState state;
    return state;
}

// Finds whole names in a space-separated list: a hit counts only between the list's ends or
// spaces. A plain strstr would find EGL_KHR_image inside EGL_KHR_image_base. A null list has no
// extensions.
bool HasEGLExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0))
            return true;
    return false;
}

// Under the state's lock.
bool OpenEGLDisplay(TEGLDisplayState& s)
{
    if (s.Display != EGL_NO_DISPLAY)
        return true;
    if (s.Tried)
        return false;
    s.Tried = true;
    // Without a window system the default display fails; the surfaceless platform needs none.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        s.Error = EGL_BAD_DISPLAY;
        return false;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        s.Error = eglGetError();
        return false;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    s.NoConfigContext = HasEGLExtension(extensions, "EGL_KHR_no_config_context");
    s.FlushControl = HasEGLExtension(extensions, "EGL_KHR_context_flush_control");
    // Where contexts can be made without a config none is chosen; otherwise this one is kept for
    // every context made later.
    if (!s.NoConfigContext) {
        // Eight bits for every channel: asking for red alone may give a 10-bit config.
        const EGLint attribs[] = {EGL_RED_SIZE,        8, EGL_GREEN_SIZE, 8,
                                  EGL_BLUE_SIZE,       8, EGL_ALPHA_SIZE, 8,
                                  EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attribs, &s.Config, 1, &count) || count < 1) {
            s.Error = eglGetError();
            // The display is initialised but not yet stored in the state, so nothing else could
            // terminate it.
            eglTerminate(display);
            return false;
        }
    }
    s.Display = display;
    s.Tried = false;
    return true;
}

class TEGLContext final : public TGLContext {
public:
    TEGLContext(EGLDisplay display, EGLContext context) : FDisplay(display), FContext(context) {}

    void Dispose() override
    {
        if (FContext != EGL_NO_CONTEXT) {
            // The bound API belongs to the calling thread and starts as OpenGL ES; the query and
            // the release below act on the bound API, so OpenGL is bound first. MakeCurrent and
            // ReleaseCurrent do the same.
            eglBindAPI(EGL_OPENGL_API);
            if (eglGetCurrentContext() == FContext)
                eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            // EGL puts off the destruction of a context that is current on a thread, hence the
            // release just before.
            eglDestroyContext(FDisplay, FContext);
            // Cleared so that a second Dispose neither destroys the context again nor lowers the
            // count twice.
            FContext = EGL_NO_CONTEXT;
            TEGLDisplayState& s = EGLState();
            std::lock_guard guard(s.Lock);
            --s.Contexts;
        }
        TGLContext::Dispose();
    }

    bool MakeCurrent() override
    {
        eglBindAPI(EGL_OPENGL_API);
        if (eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, FContext))
            return true;
        LastError = eglGetError();
        return false;
    }

    void ReleaseCurrent() override
    {
        eglBindAPI(EGL_OPENGL_API);
        eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    TGLProc GetProcAddress(const char* name) override
    {
        return reinterpret_cast<TGLProc>(eglGetProcAddress(name));
    }

    bool IsOffscreen() const override { return true; }

private:
    EGLDisplay FDisplay;
    EGLContext FContext;
};

}  // namespace

TRef<TGLContext> CreateOffscreenGLContext(int32_t& error)
{
    error = 0;
    TEGLDisplayState& s = EGLState();
    std::lock_guard guard(s.Lock);
    if (!OpenEGLDisplay(s)) {
        // A failure never leaves with error 0, even if none was stored.
        error = s.Error ? s.Error : EGL_NOT_INITIALIZED;
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglGetError();
        return nullptr;
    }
    // At most four pairs and the terminator are written, 9 of the 16 places.
    EGLint attribs[16];
    int n = 0;
    attribs[n++] = EGL_CONTEXT_MAJOR_VERSION;
    attribs[n++] = 3;
    attribs[n++] = EGL_CONTEXT_MINOR_VERSION;
    attribs[n++] = 3;
    attribs[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
    attribs[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
    if (s.FlushControl) {
        // The renderer lock releases the context after every outermost call; a flush there
        // would cost more than the call.
        attribs[n++] = EGL_CONTEXT_RELEASE_BEHAVIOR_KHR;
        attribs[n++] = EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR;
    }
    attribs[n] = EGL_NONE;
    EGLContext context = eglCreateContext(
        s.Display, s.NoConfigContext ? EGL_NO_CONFIG_KHR : s.Config, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT) {
        error = eglGetError();
        return nullptr;
    }
    // Counted before the lock is let go, so the module's end cannot terminate the display under a
    // new context.
    ++s.Contexts;
    return TRef<TGLContext>::Adopt(new TEGLContext(s.Display, context));
}

bool TGLContext::SwapBuffers()
{
    return false;
}

TSize TGLContext::DrawableSize()
{
    return {};
}

void FinishGLContextModule()
{
    TEGLDisplayState& s = EGLState();
    std::lock_guard guard(s.Lock);
    if (s.Display != EGL_NO_DISPLAY && s.Contexts == 0) {
        eglTerminate(s.Display);
        s.Display = EGL_NO_DISPLAY;
    }
    // Forgets an earlier failure too: the next request for a context tries to open the display
    // again.
    s.Tried = false;
}

}  // namespace kov
