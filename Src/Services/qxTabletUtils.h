// qxTabletUtils - whether the system is in tablet mode, and who wants to hear of a change.
//
// Listeners made by CreateTabletMonitor form one process-wide list, newest first;
// NotifyTabletModeChanged calls each. This desktop has no tablet mode: IsTabletMode answers
// false, and nothing ever notifies. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxEventList.h"

namespace kov {

class TTabletMonitor : public TRefObject {
public:
    explicit TTabletMonitor(const TNotifyMethod& onChange);
    // Takes the monitor out of the list.
    void Dispose() override;

    TNotifyMethod OnChange;

private:
    friend void NotifyTabletModeChanged();
    TTabletMonitor* FNext = nullptr;
};

// A new listener at the head of the list (the caller's reference).
TTabletMonitor* CreateTabletMonitor(const TNotifyMethod& onChange);
// Calls every listener, from the head.
void NotifyTabletModeChanged();

// Whether the desktop is in tablet mode: never on this system, which has none.
bool IsTabletMode(TRefObject* context);

}  // namespace kov
