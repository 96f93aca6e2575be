// qxKovShowViewer - where the player's window goes.
#include "qxKovShowViewer.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Used only when the platform reports no monitor at all.
constexpr TRect kFallbackDesktop = {0, 0, 1024, 768};

int32_t NearestInt(double x)
{
    return int32_t(std::nearbyint(std::clamp(x, -2147483648.0, 2147483647.0)));
}

bool Overlaps(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

TRect DesktopRect()
{
    TScreen* screen = GetScreen();
    screen->EnumerateMonitors();
    TRect r = kInvertedEmptyRect;
    for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
        const TRect m = qyScreen::TMonitor::GetBoundsRect(screen->GetMonitor(i));
        r.Left = std::min(r.Left, m.Left);
        r.Top = std::min(r.Top, m.Top);
        r.Right = std::max(r.Right, m.Right);
        r.Bottom = std::max(r.Bottom, m.Bottom);
    }
    if (r.Left >= r.Right || r.Top >= r.Bottom)
        return kFallbackDesktop;
    return r;
}

bool IsPrimaryMonitor(int32_t index)
{
    return index == 0;
}

int32_t ChosenMonitor(std::optional<int32_t> display)
{
    TScreen* screen = GetScreen();
    screen->EnumerateMonitors();
    const int32_t n = screen->GetMonitorCount();
    int32_t d = display && *display > INT32_MIN ? *display - 1 : -1;
    if (d >= 0 && d < n)
        return d;
    for (d = n - 1; d > 0; --d)
        if (IsPrimaryMonitor(d))
            return d;
    return 0;
}

TRect PlacementArea(bool wholeDesktop, std::optional<int32_t> display)
{
    if (wholeDesktop)
        return DesktopRect();
    TScreen* screen = GetScreen();
    const int32_t index = ChosenMonitor(display);
    if (index >= screen->GetMonitorCount())
        return DesktopRect();
    const TRect r = qyScreen::TMonitor::GetBoundsRect(screen->GetMonitor(index));
    return r.Left < r.Right && r.Top < r.Bottom ? r : DesktopRect();
}

TRect PlacementRect(int32_t width, int32_t height, int32_t mode, const TRect& area,
                    TSize borderExtra)
{
    // A show may ask for any size: nothing smaller than a pixel is placed.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int64_t areaW = int64_t(area.Right) - area.Left, areaH = int64_t(area.Bottom) - area.Top;
    const TSize e = mode == kPlaceBordered ? borderExtra : TSize{0, 0};
    int64_t tw = (mode != kPlaceFullScreen ? width : areaW) + e.Width;
    int64_t th = (mode != kPlaceFullScreen ? height : areaH) + e.Height;
    if (tw > areaW || th > areaH) {
        const double f = std::min(double(areaH - e.Height) / height,
                                  double(areaW - e.Width) / width);
        tw = int64_t(NearestInt(width * f)) + e.Width;
        th = int64_t(NearestInt(height * f)) + e.Height;
    }
    TRect p;
    p.Left = int32_t((int64_t(area.Left) + area.Right - tw) / 2);
    p.Top = int32_t((int64_t(area.Top) + area.Bottom - th) / 2);
    p.Right = int32_t(p.Left + tw);
    p.Bottom = int32_t(p.Top + th);
    return p;
}

void PlaceWindow(TPlaceTarget& target, int32_t width, int32_t height, int32_t mode,
                 const TRect& area)
{
    TSize extra{0, 0};
    if (mode == kPlaceBordered) {
        target.SetFullScreen(false);
        target.SetBorder(true);
        extra = target.BorderExtra();
    }
    const TRect p = PlacementRect(width, height, mode, area, extra);
    if (mode != kPlaceFullScreen) {
        target.SetFullScreen(false);
        target.SetBorder(mode == kPlaceBordered);
        target.SetBounds(p);
        return;
    }
    const TRect now = target.GetBounds();
    if (!Overlaps(now, p)) {
        // Full screen happens on the monitor the window lies on: move it there first.
        target.SetFullScreen(false);
        const int32_t w = now.Right - now.Left, h = now.Bottom - now.Top;
        const int32_t cx = int32_t((int64_t(p.Left) + p.Right) / 2);
        const int32_t cy = int32_t((int64_t(p.Top) + p.Bottom) / 2);
        target.SetBounds({cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h});
    }
    target.SetFullScreen(true);
    target.SetBounds(p);
}

}  // namespace kov
