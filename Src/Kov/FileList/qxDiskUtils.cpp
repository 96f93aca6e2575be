// qxDiskUtils - drives, the drive manager and the drive change notifier.
#include "qxDiskUtils.h"

namespace kov {

namespace {

// Holds the event lists through which listeners hear that drives changed, and the one shared
// notifier. The manager makes its list on first request and fires code 0; the notifier fires code
// 1 and turns its watch on and off through OnChanged as subscribers to that code come and go.
constexpr int32_t kDriveEventBuckets = 16;
TDriveChangeShellNotifier* GNotifier = nullptr;  // freed by FreeDriveChangeShellNotifier only

}  // namespace

void TDriveManager::Dispose()
{
    FEvents.Reset();
    TRefObject::Dispose();
}

TEvents* TDriveManager::Events()
{
    if (!FEvents)
        FEvents = New<TEvents>(this, kDriveEventBuckets);
    return FEvents.Get();
}

void TDriveManager::Changed()
{
    if (FEvents) {
        // The extra reference keeps the manager alive while Fire runs, even if a handler drops the
        // last other one.
        auto keep = TRef<TDriveManager>::Share(this);
        FEvents->Fire(0, nullptr);
    }
}

void TEventsEx::Changed()
{
    TEvents::Changed();
    if (OnChanged)
        OnChanged();
}

TDriveChangeShellNotifier::TDriveChangeShellNotifier()
{
    FEvents = New<TEventsEx>(this, kDriveEventBuckets);
    FEvents->OnChanged = [this] { SubscriptionsChanged(); };
}

void TDriveChangeShellNotifier::Dispose()
{
    if (FActive) {
        FActive = false;
        Deactivate();
    }
    if (FEvents) {
        // Cleared first, so that releasing the list cannot call back into a notifier already being
        // disposed.
        FEvents->OnChanged = {};
        FEvents.Reset();
    }
    TRefObject::Dispose();
}

void TDriveChangeShellNotifier::SubscriptionsChanged()
{
    const bool want = FEvents && FEvents->HasHandlers(1);
    // A second subscriber changes nothing here, so Activate does not run twice in a row.
    if (want == FActive)
        return;
    FActive = want;
    if (want)
        Activate();
    else
        Deactivate();
}

void TDriveChangeShellNotifier::Notify()
{
    if (FActive && FEvents) {
        auto keep = TRef<TDriveChangeShellNotifier>::Share(this);
        FEvents->Fire(1, nullptr);  // the notifier as sender: the lists need one
    }
}

void FreeDriveChangeShellNotifier()
{
    FreeAndNil(GNotifier);
}

TDriveChangeShellNotifier* GetDriveChangeShellNotifier()
{
    if (!GNotifier)
        GNotifier = New<TDriveChangeShellNotifier>().Detach();  // the birth reference
    return GNotifier;
}

}  // namespace kov
