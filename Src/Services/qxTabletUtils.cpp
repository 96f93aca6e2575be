// qxTabletUtils - the listener list and the tablet-mode query.
#include "qxTabletUtils.h"

namespace kov {

namespace {

TTabletMonitor* GTabletMonitors = nullptr;  // newest first

}  // namespace

bool IsTabletMode(TRefObject*)
{
    return false;
}

TTabletMonitor::TTabletMonitor(const TNotifyMethod& onChange) : OnChange(onChange)
{
    FNext = GTabletMonitors;
    GTabletMonitors = this;
}

void TTabletMonitor::Dispose()
{
    for (TTabletMonitor** at = &GTabletMonitors; *at; at = &(*at)->FNext)
        if (*at == this) {
            *at = FNext;
            break;
        }
    FNext = nullptr;
    TRefObject::Dispose();
}

TTabletMonitor* CreateTabletMonitor(const TNotifyMethod& onChange)
{
    return new TTabletMonitor(onChange);
}

void NotifyTabletModeChanged()
{
    // A listener may free itself or another one while it is told: the next one is read after.
    for (TTabletMonitor* m = GTabletMonitors; m;) {
        auto hold = TRef<TTabletMonitor>::Share(m);
        if (m->OnChange)
            m->OnChange(m);
        m = m->FNext;
    }
}

}  // namespace kov
