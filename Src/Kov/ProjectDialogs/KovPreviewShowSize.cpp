// KovPreviewShowSize - the show's size on a monitor.
#include "KovPreviewShowSize.h"
#include "KovShowDocument.h"
#include "qxFormServices.h"
#include "qxFrameOptionsUtils.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Works out how large a show appears on a monitor, given either the monitor's size or a form whose
// monitor is looked up first. The smaller of the two ratios wins, so both sides fit: 1920 x 1080
// on 1280 x 1024 takes 0.667 and gives 1280 x 720.
TSize GetPreviewShowSize(TOptionsStore* store, TSize monitor)
{
    const TSize show = ReadShowSize(store);
    const int32_t w = show.Width, h = show.Height;
    const bool full = ReadFullScreen(store);
    if (monitor.Width <= 0 || monitor.Height <= 0)
        return {w, h};
    if (!full && w <= monitor.Width && h <= monitor.Height)
        return {w, h};
    const double k = std::min(double(monitor.Width) / w, double(monitor.Height) / h);
    return {std::max(1, int32_t(std::lround(w * k))), std::max(1, int32_t(std::lround(h * k)))};
}

// Without a screen or a monitor the rectangle stays empty, and the overload above then returns the
// unscaled show size.
TSize GetPreviewShowSize(TOptionsStore* store, TFormServices* form)
{
    TRect r{};
    if (TScreen* screen = GetScreen()) {
        qyScreen::TMonitor* m =
            form ? screen->MonitorOfRect(TFormServices::GetBoundsRect(form)) : nullptr;
        if (!m)
            m = screen->GetMonitor(0);
        if (m)
            r = qyScreen::TMonitor::GetBoundsRect(m);
    }
    return GetPreviewShowSize(store, TSize{r.Right - r.Left, r.Bottom - r.Top});
}

}  // namespace kov
