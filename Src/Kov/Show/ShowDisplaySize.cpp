// ShowDisplaySize - the size a show takes on a monitor of the desktop.
#include "ShowDisplaySize.h"
#include "KovShowDocument.h"
#include "qxFrameOptionsUtils.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Scales a show's stored size down, and in full screen also up, to the monitor a rectangle lies
// on, keeping the show's proportions. The last monitor size stays between calls as the fallback
// for a monitor that reports none, so a result can depend on earlier calls.
constexpr int32_t kShowMinSide = 6;
TSize GLastMonitorSize{0, 0};

}  // namespace

TSize GetShowDisplaySize(const TRect& rect, TOptionsStore* store, bool fit)
{
    const TSize show = ReadShowSize(store);
    const int32_t w = show.Width, h = show.Height;
    const bool full = ReadFullScreen(store);
    TSize mon{0, 0};
    TScreen* screen = GetScreen();
    const bool emptyRect = rect.Right <= rect.Left || rect.Bottom <= rect.Top;
    if (emptyRect) {
        mon = screen->GetSize();
    } else {
        qyScreen::TMonitor* m = screen->MonitorOfRect(rect);
        if (!m)
            m = screen->GetMonitor(0);
        if (m) {
            const TRect b = qyScreen::TMonitor::GetBoundsRect(m);
            mon = {b.Right - b.Left, b.Bottom - b.Top};
        }
    }
    if (mon.Width < 1 || mon.Height < 1)
        mon = GLastMonitorSize.Width > 0 && GLastMonitorSize.Height > 0 ? GLastMonitorSize
                                                                        : TSize{w, h};
    GLastMonitorSize = mon;
    TSize r{w, h};
    // A 1600 x 900 show on a 1280 x 1024 monitor: 1.78 is above 1.25, so the width binds and the
    // result is 1280 x 720.
    if ((full && !fit) || mon.Width < w || mon.Height < h) {
        const double a = double(w) / double(h);
        if (a > double(mon.Width) / double(mon.Height))
            r = {mon.Width, int32_t(std::lround(mon.Width / a))};
        else
            r = {int32_t(std::lround(mon.Height * a)), mon.Height};
    }
    // A very long or tall show can round to a side of 0; the minimum wins over the proportions
    // here.
    r.Width = std::max(r.Width, kShowMinSide);
    r.Height = std::max(r.Height, kShowMinSide);
    return r;
}

}  // namespace kov
