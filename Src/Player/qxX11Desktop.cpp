// qxX11Desktop - Xinerama monitors and playing in another program's window.
#include "qxX11Desktop.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyScreen.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace kov {

namespace {

// Swaps the screen module's source of monitors and places the SDL window inside a foreign X
// window. ReadHeads asks the X server for its heads over a short-lived connection of its own;
// UseXineramaMonitorsWhenMore keeps the result in Heads and points DisplayAPI at HeadCount and
// HeadInfo, which answer from that list. RestoreSDLMonitors undoes the swap. Each change of source
// is followed by EnumerateMonitors, because the screen module has to read its monitors again.
std::vector<TRect> Heads;

int32_t HeadCount()
{
    return int32_t(Heads.size());
}

bool HeadInfo(int32_t index, TDisplayInfo& info)
{
    // A bad index leaves info as it was.
    if (index < 0 || index >= HeadCount())
        return false;
    // Xinerama tells only positions and sizes, so the remaining fields come from SDL's display 0,
    // or are defaults when SDL cannot describe it.
    TDisplayInfo first;
    const bool known = kSDLDisplayAPI.Info(0, first);
    info = known ? first : TDisplayInfo{};
    info.Bounds = Heads[size_t(index)];
    info.WorkArea = info.Bounds;
    return true;
}

// libX11 and libXinerama are bound at run time: a system without them has SDL's displays.
struct TXLibs {
    // Library handles, owned here and closed by the destructor. Call either Load or LoadX11, once
    // per object: both store into X11 without closing an earlier handle.
    void* X11 = nullptr;
    void* Xinerama = nullptr;
    // The types are taken from the X headers, so calls are checked by the compiler although
    // nothing is linked. Load fills the first five pointers, LoadX11 the other five.
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XFree) Free = nullptr;
    decltype(&XineramaIsActive) IsActive = nullptr;
    decltype(&XineramaQueryScreens) QueryScreens = nullptr;
    decltype(&XReparentWindow) Reparent = nullptr;
    decltype(&XGetWindowAttributes) GetAttributes = nullptr;
    decltype(&XMoveResizeWindow) MoveResize = nullptr;
    decltype(&XMapRaised) MapRaised = nullptr;
    decltype(&XSync) Sync = nullptr;
    ~TXLibs()
    {
        // Xinerama goes first because it uses libX11.
        if (Xinerama)
            dlclose(Xinerama);
        if (X11)
            dlclose(X11);
    }
    template <class F>
    void Bind(F& f, void* lib, const char* name)
    {
        // A library that did not open gives null pointers, so LoadX11 needs just the one test at
        // its end.
        f = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    // libX11 alone: the window calls.
    bool LoadX11()
    {
        X11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        Bind(Reparent, X11, "XReparentWindow");
        Bind(GetAttributes, X11, "XGetWindowAttributes");
        Bind(MoveResize, X11, "XMoveResizeWindow");
        Bind(MapRaised, X11, "XMapRaised");
        Bind(Sync, X11, "XSync");
        return Reparent && GetAttributes && MoveResize && MapRaised && Sync;
    }
    bool Load()
    {
        X11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        Xinerama = X11 ? dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!Xinerama)
            return false;
        OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(X11, "XOpenDisplay"));
        CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(X11, "XCloseDisplay"));
        Free = reinterpret_cast<decltype(Free)>(dlsym(X11, "XFree"));
        IsActive = reinterpret_cast<decltype(IsActive)>(dlsym(Xinerama, "XineramaIsActive"));
        QueryScreens =
            reinterpret_cast<decltype(QueryScreens)>(dlsym(Xinerama, "XineramaQueryScreens"));
        return OpenDisplay && CloseDisplay && Free && IsActive && QueryScreens;
    }
};

// Fills heads with one rectangle per Xinerama head; false when the libraries, the display or the
// heads are lacking. The destructor of x unloads the libraries after the display is closed, on the
// early returns too.
bool ReadHeads(std::vector<TRect>& heads)
{
    heads.clear();
    TXLibs x;
    if (!x.Load())
        return false;
    Display* display = x.OpenDisplay(nullptr);
    if (!display)
        return false;
    int count = 0;
    if (x.IsActive(display)) {
        if (XineramaScreenInfo* info = x.QueryScreens(display, &count)) {
            // Right and bottom are origin plus size: a head at x 1920 that is 1280 wide gets the
            // edges 1920 and 3200.
            for (int i = 0; i < count; ++i)
                heads.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                                 info[i].y_org + info[i].height});
            x.Free(info);
        }
    }
    x.CloseDisplay(display);
    return !heads.empty();
}

}  // namespace

bool UseXineramaMonitorsWhenMore()
{
    // Null until SDL's video is initialised, so call this after that.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    std::vector<TRect> heads;
    // Compared with SDL's own count, not with DisplayAPI's, which may already be HeadCount. Three
    // heads against one SDL display switch over; two against two change nothing.
    if (!ReadHeads(heads) || int32_t(heads.size()) <= kSDLDisplayAPI.Count())
        return false;
    // The list must be in place before the functions that read it are installed and the monitors
    // enumerated.
    Heads = std::move(heads);
    DisplayAPI.Count = &HeadCount;
    DisplayAPI.Info = &HeadInfo;
    GetScreen()->EnumerateMonitors();
    return true;
}

unsigned long ScreenSaverHostWindow()
{
    const char* text = std::getenv("XSCREENSAVER_WINDOW");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    // strtoul reports overflow only through errno and never clears it, so an old error would spoil
    // the test below.
    errno = 0;
    // Base 0 takes the prefix into account: "0x1e00007" gives 31457287. A leading plain zero means
    // octal.
    const unsigned long id = std::strtoul(text, &end, 0);
    // Trailing characters or an overflow make the whole text count as no window.
    return errno == 0 && end && *end == 0 ? id : 0;
}

bool EmbedInXWindow(uint32_t sdlWindowId, unsigned long host)
{
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller has, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    if (!window || !host || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    TXLibs x;
    if (!x.LoadX11())
        return false;
    // SDL's own connection, borrowed: it must not be closed here.
    Display* display = info.info.x11.display;
    XWindowAttributes parent{};
    if (!x.GetAttributes(display, Window(host), &parent))
        return false;
    // Reparenting keeps the window's size, hence the separate resize. The host's size is read
    // once; later changes of it are not followed.
    x.Reparent(display, info.info.x11.window, Window(host), 0, 0);
    // X does not accept a width or height of 0, so each is at least 1.
    x.MoveResize(display, info.info.x11.window, 0, 0, unsigned(std::max(parent.width, 1)),
                 unsigned(std::max(parent.height, 1)));
    x.MapRaised(display, info.info.x11.window);
    // Sends the queued requests and waits until the server has handled them; False keeps the
    // pending events for SDL.
    x.Sync(display, False);
    return true;
}

void RestoreSDLMonitors()
{
    // Does nothing unless the Xinerama functions are installed, so it may be called without a
    // successful switch.
    if (DisplayAPI.Count != &HeadCount)
        return;
    DisplayAPI.Count = kSDLDisplayAPI.Count;
    DisplayAPI.Info = kSDLDisplayAPI.Info;
    Heads.clear();
    GetScreen()->EnumerateMonitors();
}

}  // namespace kov
