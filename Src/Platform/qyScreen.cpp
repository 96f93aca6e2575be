// qyScreen - monitors, work areas and display properties from SDL2.
#include "qyScreen.h"
#include "SDLVideo.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxXLib.h"
#include <SDL2/SDL.h>
#include <cstring>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <cmath>

namespace kov {

namespace {

// Answers questions about displays through a table of four functions, by default backed by SDL2,
// and copies screen pixels over X11. TScreen keeps a list of monitors and the bounds it saw last;
// a monitor stores only its display number, so its rectangles are read through the table again on
// each request. GetScreen makes the shared TScreen on demand, and the functions that fit or locate
// rectangles go through it. A change in the number of displays reaches the list only when
// EnumerateMonitors runs again. Capturing bypasses the table and keeps an X connection of its own.
TRect RectFromSDL(const SDL_Rect& r)
{
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

int32_t SDLDisplayCount()
{
    if (!EnsureSDLVideo())
        return 0;
    // SDL reports failure as a negative number; as 0 it can bound a loop directly.
    return std::max(SDL_GetNumVideoDisplays(), 0);
}

// SDL knows an X screen's resolution only from RandR outputs with a physical size (a virtual
// server such as Xvfb has none): the screen's own size in millimetres answers then, which is
// what the server was told ("-dpi"). Nothing when the driver is not X11 or the server says
// nothing usable.
void X11ScreenDpi(float& x, float& y)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const TXLib* xlib = XLib();
    // SDL gives a null driver name while no video driver is initialised, so the pointer is tested
    // before strcmp reads it.
    if (!driver || std::strcmp(driver, "x11") != 0 || !xlib)
        return;
    Display* d = xlib->OpenDisplay(nullptr);
    if (!d)
        return;
    const int screen = xlib->DefaultScreenOf(d);
    const int w = xlib->DisplayWidthOf(d, screen), h = xlib->DisplayHeightOf(d, screen);
    const int wmm = xlib->DisplayWidthMMOf(d, screen), hmm = xlib->DisplayHeightMMOf(d, screen);
    xlib->CloseDisplay(d);
    if (w <= 0 || h <= 0 || wmm <= 0 || hmm <= 0)
        return;
    // 25.4 mm make an inch: 1920 pixels over 508 mm give 1920 * 25.4 / 508 = 96. On the early
    // returns x and y keep the caller's values.
    x = float(w * 25.4 / wmm);
    y = float(h * 25.4 / hmm);
}

bool SDLDisplayInfo(int32_t index, TDisplayInfo& info)
{
    info = {};
    if (!EnsureSDLVideo() || index < 0 || index >= SDL_GetNumVideoDisplays())
        return false;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0)
        return false;
    info.Bounds = RectFromSDL(r);
    // r is reused here, Bounds having been taken from it already. When SDL knows no usable bounds,
    // the whole display counts as work area.
    info.WorkArea = SDL_GetDisplayUsableBounds(index, &r) == 0 ? RectFromSDL(r) : info.Bounds;
    SDL_DisplayMode mode;
    // A failed mode query does not fail the call: both fields stay 0, meaning unknown.
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        info.RefreshRate = mode.refresh_rate;
        info.BitsPerPixel = int32_t(SDL_BITSPERPIXEL(mode.format));
    }
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(index, &ddpi, &hdpi, &vdpi) == 0) {
        info.DpiX = hdpi;
        info.DpiY = vdpi;
    } else {
        // The fallback takes no index: it measures the default X screen, so every display that
        // gets here receives the same figures.
        X11ScreenDpi(info.DpiX, info.DpiY);
    }
    return true;
}

bool SDLCursorPos(TPoint& pos)
{
    if (!EnsureSDLVideo())
        return false;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    pos = {x, y};
    return true;
}

bool SDLAllowScreenSaver(bool allow)
{
    if (!EnsureSDLVideo())
        return false;
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
    return true;
}

TScreen* GScreen = nullptr;

bool SameRectValues(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Refresh rate, depth and DPI are left out, so a change in those alone does not count as a change
// of displays.
bool SameBounds(const TDisplayInfo& a, const TDisplayInfo& b)
{
    return SameRectValues(a.Bounds, b.Bounds) && SameRectValues(a.WorkArea, b.WorkArea);
}

// Disjoint inputs give an inverted result: spans 0..100 and 200..300 yield Left 200 and Right 100.
// Callers therefore test IsEmpty before multiplying width by height.
TRect IntersectRects(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

}  // namespace

const TDisplayAPI kSDLDisplayAPI = {&SDLDisplayCount, &SDLDisplayInfo, &SDLCursorPos,
                                    &SDLAllowScreenSaver};
// A copy, so entries can be replaced while kSDLDisplayAPI stays intact for putting them back.
TDisplayAPI DisplayAPI = kSDLDisplayAPI;
void (*DisplaysChangedHook)() = nullptr;

namespace qyScreen {

TRect TMonitor::GetBoundsRect(const TMonitor* monitor)
{
    if (!monitor)
        return kInvertedEmptyRect;
    TDisplayInfo info;
    // Handle is the number given at enumeration, so until the next one a monitor answers for
    // whichever display has that number now.
    if (!DisplayAPI.Info(int32_t(monitor->Handle), info))
        return {};
    return info.Bounds;
}

TRect TMonitor::GetWorkArea(const TMonitor* monitor)
{
    TDisplayInfo info;
    if (!monitor || !DisplayAPI.Info(int32_t(monitor->Handle), info))
        return {};
    return info.WorkArea;
}

}  // namespace qyScreen

TScreen::TScreen()
{
    // This first run only records the displays: FEnumerated is still false, so the hook is not
    // called while the object is under construction.
    EnumerateMonitors();
}

void TScreen::Dispose()
{
    for (qyScreen::TMonitor* m : FMonitors)
        Free(m);
    FMonitors.clear();
    TRefObject::Dispose();
}

void TScreen::EnumerateMonitors()
{
    for (qyScreen::TMonitor* m : FMonitors)
        Free(m);
    FMonitors.clear();
    const int32_t count = DisplayAPI.Count();
    for (int32_t i = 0; i < count; ++i) {
        auto* m = new qyScreen::TMonitor(uintptr_t(i), int32_t(FMonitors.size()));
        ExcludeFromLeakReport(m);  // the screen's, like the screen itself
        FMonitors.push_back(m);
    }
    // A replaced table may return a negative count; the loops then do nothing, and max keeps the
    // conversion to size_t from turning it into a huge size.
    std::vector<TDisplayInfo> known(size_t(std::max(count, 0)));
    // A display that cannot be read is recorded as zeros, so losing or regaining its data shows up
    // as a change.
    for (int32_t i = 0; i < count; ++i)
        if (!DisplayAPI.Info(i, known[size_t(i)]))
            known[size_t(i)] = TDisplayInfo{};
    // Different sizes settle the question and skip the loop, which also keeps FKnown[i] within
    // range.
    bool changed = known.size() != FKnown.size();
    for (size_t i = 0; !changed && i < known.size(); ++i)
        changed = !SameBounds(known[i], FKnown[i]);
    // The new state is stored before the hook runs: a hook that enumerates again compares with it
    // and, if nothing moved since, does not trigger itself.
    FKnown = std::move(known);
    const bool first = !FEnumerated;
    FEnumerated = true;
    if (changed && !first && DisplaysChangedHook)
        DisplaysChangedHook();
}

qyScreen::TMonitor* TScreen::GetMonitor(int32_t index) const
{
    if (index < 0 || index >= int32_t(FMonitors.size()))
        return nullptr;
    return FMonitors[size_t(index)];
}

TSize TScreen::GetSize()
{
    TDisplayInfo info;
    // Display 0 is taken as the primary one, here and in the other queries that name no monitor.
    if (!DisplayAPI.Info(0, info))
        return {};
    return {info.Bounds.Width(), info.Bounds.Height()};
}

int32_t TScreen::GetRefreshRate()
{
    TDisplayInfo info;
    return DisplayAPI.Info(0, info) ? info.RefreshRate : 0;
}

bool TScreen::GetWorkAreaRect(TRect& r)
{
    TDisplayInfo info;
    if (!DisplayAPI.Info(0, info))
        return false;
    r = info.WorkArea;
    return true;
}

int32_t TScreen::MonitorIndexOfRect(const TRect& r)
{
    if (r.IsEmpty())
        return -1;
    int32_t best = -1;
    int64_t bestArea = 0;
    // For r spanning x 1800..2100, 100 high, on displays 0..1920 and 1920..3840, the parts are 120
    // * 100 = 12000 and 180 * 100 = 18000, so index 1 wins. The strict comparison keeps the
    // earlier monitor on a tie.
    for (size_t i = 0; i < FMonitors.size(); ++i) {
        const TRect x = IntersectRects(r, qyScreen::TMonitor::GetBoundsRect(FMonitors[i]));
        if (x.IsEmpty())
            continue;
        // Widened before multiplying: 100000 * 100000 does not fit in 32 bits.
        const int64_t area = int64_t(x.Width()) * x.Height();
        if (area > bestArea) {
            bestArea = area;
            best = int32_t(i);
        }
    }
    return best;
}

qyScreen::TMonitor* TScreen::MonitorOfRect(const TRect& r)
{
    // An index of -1 comes back from GetMonitor as null.
    return GetMonitor(MonitorIndexOfRect(r));
}

TPoint TScreen::GetPixelsPerInch()
{
    // X of 0 means not read yet. The fallback of 96 is kept as well, so a DPI that becomes known
    // or changes later is not picked up.
    if (FPixelsPerInch.X == 0) {
        TDisplayInfo info;
        const bool known = DisplayAPI.Info(0, info) && info.DpiX > 0 && info.DpiY > 0;
        FPixelsPerInch = known ? TPoint{int32_t(std::lround(info.DpiX)),
                                        int32_t(std::lround(info.DpiY))}
                               : TPoint{96, 96};
    }
    return FPixelsPerInch;
}

int32_t TScreen::GetBitsPerPixel()
{
    TDisplayInfo info;
    if (DisplayAPI.Info(0, info) && info.BitsPerPixel > 0)
        return info.BitsPerPixel;
    return 32;
}

TPoint TScreen::GetCursorPos()
{
    TPoint p;
    DisplayAPI.CursorPos(p);
    return p;
}

void TScreen::SetKeepAwake(bool on)
{
    if (on == FKeepAwake)
        return;
    // The sense flips: staying awake means disallowing the screen saver. The state changes only
    // once the platform has agreed, so a refused request can be tried again.
    if (DisplayAPI.AllowScreenSaver(!on))
        FKeepAwake = on;
}

TScreen* GetScreen()
{
    if (!GScreen) {
        GScreen = new TScreen;
        ExcludeFromLeakReport(GScreen);
    }
    return GScreen;
}

void FinishScreenModule()
{
    FreeAndNil(GScreen);
}

}  // namespace kov

namespace kov {

bool FitRectToWorkArea(int32_t monitorIndex, TRect& r, bool refresh)
{
    TScreen* screen = GetScreen();
    if (refresh)
        screen->EnumerateMonitors();
    TRect work{};
    // The monitor is fetched after the refresh, because enumerating frees the earlier objects. An
    // index outside the list falls back to display 0, and r stays untouched if that cannot be
    // read.
    if (qyScreen::TMonitor* m = screen->GetMonitor(monitorIndex))
        work = qyScreen::TMonitor::GetWorkArea(m);
    else if (!screen->GetWorkAreaRect(work))
        return false;
    const TRect old = r;
    // 64-bit steps: a rectangle near the coordinate limits must not wrap.
    auto shift = [](int32_t& a, int32_t& b, int64_t d) {
        a = int32_t(int64_t(a) + d);
        b = int32_t(int64_t(b) + d);
    };
    // The order decides which edge wins. In a work area 0..1920, a span 1800..2200 moves by -280
    // to 1520..1920. A span 0..2500 first moves to -580..1920, then the left test brings it back
    // to 0..2500.
    if (r.Right > work.Right)
        shift(r.Left, r.Right, int64_t(work.Right) - r.Right);
    if (r.Left < work.Left)
        shift(r.Left, r.Right, int64_t(work.Left) - r.Left);
    if (r.Bottom > work.Bottom)
        shift(r.Top, r.Bottom, int64_t(work.Bottom) - r.Bottom);
    if (r.Top < work.Top)
        shift(r.Top, r.Bottom, int64_t(work.Top) - r.Top);
    // Compares the end result, so a rectangle pushed one way and back again counts as not moved.
    return !SameRectValues(old, r);
}

int32_t WorkAreaMonitorOfRect(const TRect& r, bool refresh)
{
    TScreen* screen = GetScreen();
    if (refresh)
        screen->EnumerateMonitors();
    // Starts at 0, not -1 as in MonitorIndexOfRect, so a rectangle outside every work area is
    // assigned to the first monitor.
    int32_t best = 0;
    int64_t bestArea = 0;
    for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
        const TRect x =
            IntersectRects(r, qyScreen::TMonitor::GetWorkArea(screen->GetMonitor(i)));
        if (x.IsEmpty())
            continue;
        const int64_t area = int64_t(x.Width()) * x.Height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

int32_t MonitorOfPoint(TPoint p)
{
    // Adding 1 to the largest int32_t would overflow, which is undefined behaviour, so this is
    // tested before the rectangle is built.
    if (p.X == 2147483647 || p.Y == 2147483647)
        return 0;  // no 1 x 1 rectangle fits there
    // The one-pixel rectangle makes right and bottom exclusive: x = 1920 becomes 1920..1921, which
    // does not meet a work area 0..1920.
    return WorkAreaMonitorOfRect({p.X, p.Y, p.X + 1, p.Y + 1});
}

namespace {

// The display connection stays open for the process once made (the pipette reads at every
// pointer move).
struct TScreenX11 {
    const TXLib* X = nullptr;
    Display* Dpy = nullptr;
};

const TScreenX11* ScreenX11()
{
    // The initialiser runs once and its outcome is kept, failure included: after a null result no
    // further connection is tried.
    static const TScreenX11* x = []() -> const TScreenX11* {
        static TScreenX11 t;
        t.X = XLib();
        t.Dpy = t.X ? t.X->OpenDisplay(nullptr) : nullptr;
        return t.Dpy ? &t : nullptr;
    }();
    return x;
}

// The byte of a pixel's channel under mask (any width, scaled to 8 bits).
uint8_t MaskedChannel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no lowest set bit; countr_zero would return the full width of the type, and
    // shifting by that is undefined.
    if (!mask)
        return 0;
    // For mask 0xF800 the shift is 11 and max is 31, so a channel value of 16 becomes 16 * 255 /
    // 31 = 131 and 31 becomes 255.
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    const unsigned long v = (pixel & mask) >> shift;
    return uint8_t(max == 255 ? v : v * 255 / max);
}

}  // namespace

TRef<TSysBitmap> CaptureScreenRect(const TRect& r)
{
    const TScreenX11* s = ScreenX11();
    if (!s)
        return {};
    const TXLib* x = s->X;
    Display* const dpy = s->Dpy;
    const int screen = x->DefaultScreenOf(dpy);
    // Asking the server for pixels outside its root window is a protocol error that ends the
    // program: clip first.
    const int32_t left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int32_t right = std::min(r.Right, int32_t(x->DisplayWidthOf(dpy, screen)));
    const int32_t bottom = std::min(r.Bottom, int32_t(x->DisplayHeightOf(dpy, screen)));
    if (right <= left || bottom <= top)
        return {};
    XImage* image = x->GetImage(dpy, x->RootWindowOf(dpy, screen), left, top,
                                unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image)
        return {};
    TRef<TSysBitmap> b = CreateSysBitmap(right - left, bottom - top, R8G8B8);
    // Image coordinates count from the clipped corner, so pixel 0, 0 is the one at left, top, and
    // the bitmap is smaller than r when r was clipped.
    for (int32_t y = 0; y < bottom - top; ++y) {
        TFColor* row = b->Row24(y);
        for (int32_t i = 0; i < right - left; ++i) {
            const unsigned long p = XGetPixel(image, i, y);
            row[i] = {MaskedChannel(p, image->blue_mask), MaskedChannel(p, image->green_mask),
                      MaskedChannel(p, image->red_mask)};
        }
    }
    // Frees the pixel data along with the structure, so it has to follow the last XGetPixel.
    XDestroyImage(image);
    return b;
}

}  // namespace kov
