// qxAppPostman - post boxes whose items are delivered on the main thread.
//
// A worker holds a post box made by the postman; every item it posts travels as a call posted
// to the application (Application->PostCall), so it reaches the box's handler on the main
// thread, in the box's posting order, whichever application class runs the loop. The handler
// may take the item over by clearing the variable; an item left there is released after the
// call. Once a box is closed its handler is gone: items still queued are released without
// delivery and later posts are refused. Boxes are closed on the main thread (the handler is
// read there) before the object behind the handler goes away.
#pragma once
#include "qxEventUtils.h"
#include "qxMonitors.h"
#include <cstdint>

namespace kov {

// Runs on the main thread with the poster's code and the item; may set item to nil to keep it.
using TPostMethod = TMethod<void(int32_t code, TRefObject*& item)>;

class TAppPostBox;

class TPostmanEventNotifier;

class TAppPostman : public TMonitor {
public:
    // Unlinks (without freeing) the notifiers left in the chain.
    void Dispose() override;
    // A new open box (the caller's reference) delivering to handler.
    TAppPostBox* CreatePostBox(const TPostMethod& handler);

private:
    friend class TPostmanEventNotifier;
    friend struct TAppPostmanDelivery;
    TNotifyItem* FNotifiers = nullptr;  // newest first; main thread only
};

// Hears of every delivery on the main thread: kind 0 before it (param: the message), kind 1
// after it (param nil), also when the handler raised. The creator owns the notifier; freeing
// it unlinks it. Draw-frame forms hold their update lock around each delivery this way.
class TPostmanEventNotifier : public TCallbackNotifyItem {
public:
    // postman must be given (assertion); the notifier keeps a reference to it.
    explicit TPostmanEventNotifier(TAppPostman* postman);
    void Dispose() override;

private:
    TAppPostman* FPostman = nullptr;  // counted
};

class TAppPostBox : public TPostBox {
public:
    void Dispose() override;
    // Delivers the item and waits until the main thread has handled it (at once on the main
    // thread). False when refused or dropped undelivered; the item is released unless the
    // handler kept it.
    bool Send(int32_t code, TRefObject* item) override;

protected:
    bool DoPost(int32_t code, TRefObject* item) override;
    void DoClose() override;

private:
    friend class TAppPostman;
    friend struct TAppPostmanDelivery;
    TAppPostman* FPostman = nullptr;  // counted
    TPostMethod FHandler;             // empty once closed
};

// The program's postman; exists between its module's start and end.
extern TAppPostman* AppPostman;

// A worker with its own post box to the main thread: Execute runs on the worker and posts to
// Box(); each item reaches HandleMessage on the main thread. The owner calls Start after
// construction, and stops it with Terminate (or StopAndFreeMonitor) before freeing it.
class TAppPostMonitor : public TActiveMonitor {
public:
    TAppPostMonitor();
    void Dispose() override;
    // Closes the box (nothing more reaches HandleMessage), then asks the worker to stop.
    void Terminate() override;
    // Starts Execute on the worker; false when a worker of this monitor already runs.
    virtual bool Start();
    TAppPostBox* Box() const { return FBox; }

protected:
    virtual void HandleMessage(int32_t code, TRefObject*& item) = 0;
    virtual void Execute() = 0;

private:
    TAppPostBox* FBox = nullptr;  // owned
};

// Terminate, wait for the worker, free (nil-safe).
void StopAndFreeMonitor(TAppPostMonitor* monitor);

void InitAppPostmanModule();
void FinishAppPostmanModule();

}  // namespace kov
