// LibraryLog - library messages into the program's log.
#include "LibraryLog.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <SDL2/SDL_log.h>
#include <X11/Xlib.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace kov {

namespace {

// ALSA's and the Wayland client's hook types, declared here: their headers are not needed
// for two function pointers.
using TAlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                   const char* fmt, ...);
using TAlsaSetErrorHandler = int (*)(TAlsaErrorHandler handler);
using TWaylandLogFunc = void (*)(const char* fmt, va_list args);
using TWaylandSetLogHandler = void (*)(TWaylandLogFunc handler);

TAlsaSetErrorHandler GAlsaSetErrorHandler = nullptr;
SDL_LogOutputFunction GSDLDefaultOutput = nullptr;
void* GSDLDefaultData = nullptr;

void WriteLibraryLine(const char* library, std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (TLog* log = GetLog())
        log->WriteLine(UTF8ToUnicode(std::string(library) + ": " + text));
}

std::string Format(const char* fmt, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    return text;
}

void SDLLogOutput(void*, int, SDL_LogPriority, const char* message)
{
    WriteLibraryLine("SDL", message ? message : "");
}

void AlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    if (err != 0)
        text += std::string(": ") + std::strerror(err < 0 ? -err : err);
    WriteLibraryLine("ALSA", std::string(file ? file : "") + ":" + std::to_string(line) + ":(" +
                                 (function ? function : "") + ") " + text);
}

void WaylandLog(const char* fmt, va_list args)
{
    WriteLibraryLine("Wayland", Format(fmt, args));
}

// Xlib's own handler ends the process on any protocol error. SDL's wake-up of a waiting event
// loop goes through a connection of its own to the window the loop waited on; when that window
// is destroyed at the same moment on the main connection, the server answers the wake-up with
// BadWindow, and the answer is read when SDL closes that connection, after handing back the
// handler it found at its start. Installed before SDL's video starts, this handler is the one
// SDL hands back, so such an error is logged and the program goes on.
int X11Error(Display*, XErrorEvent* e)
{
    char text[96];
    std::snprintf(text, sizeof text, "error %d of request %d on 0x%lx (ignored)",
                  int(e->error_code), int(e->request_code), e->resourceid);
    WriteLibraryLine("X11", text);
    return 0;
}

// The library's symbol when the library is there; the library stays loaded (SDL loads the
// same one by the same name, and its hook must outlive every call).
void* LibrarySymbol(const char* library, const char* symbol)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return handle ? dlsym(handle, symbol) : nullptr;
}

}  // namespace

void InitLibraryLogModule()
{
    SDL_LogGetOutputFunction(&GSDLDefaultOutput, &GSDLDefaultData);
    SDL_LogSetOutputFunction(&SDLLogOutput, nullptr);
    GAlsaSetErrorHandler = reinterpret_cast<TAlsaSetErrorHandler>(
        LibrarySymbol("libasound.so.2", "snd_lib_error_set_handler"));
    if (GAlsaSetErrorHandler)
        GAlsaSetErrorHandler(&AlsaError);
    // The client library keeps no way back to its default output: the hook stays, and lines
    // after the log has gone are dropped.
    if (auto set = reinterpret_cast<TWaylandSetLogHandler>(
            LibrarySymbol("libwayland-client.so.0", "wl_log_set_handler_client")))
        set(&WaylandLog);
    // Only where an X server is named: SDL then loads the same library by the same name.
    using TXSetErrorHandler = decltype(&XSetErrorHandler);
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        if (auto set = reinterpret_cast<TXSetErrorHandler>(
                LibrarySymbol("libX11.so.6", "XSetErrorHandler")))
            set(&X11Error);
}

void FinishLibraryLogModule()
{
    if (GSDLDefaultOutput)
        SDL_LogSetOutputFunction(GSDLDefaultOutput, GSDLDefaultData);
    GSDLDefaultOutput = nullptr;
    if (GAlsaSetErrorHandler)
        GAlsaSetErrorHandler(nullptr);
    GAlsaSetErrorHandler = nullptr;
    // The X handler stays: a connection closed at exit may still report an error, and Xlib's
    // default would turn a clean end into exit status 1.
}

}  // namespace kov
