// qxAppPostman - post boxes whose items are delivered on the main thread.
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qyThreads2.h"
#include "qyExceptions.h"
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kov {

TAppPostman* AppPostman = nullptr;

namespace {

// What a sender off the main thread waits for: the end of its item, delivered or dropped.
struct TAppPostSendWait {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Handled = false;
};

// One item on its way to the main thread. The queued call owns it; it owns the payload (until
// the handler takes it) and a reference to its box, which keeps the box alive while queued.
class TAppPostMessage final : public TRefObject {
public:
    void Dispose() override
    {
        TRefObject::Release(Payload);
        Payload = nullptr;
        Free(Box);
        Box = nullptr;
        if (Wait) {
            std::lock_guard lock(Wait->Lock);
            Wait->Handled = Handled;
            Wait->Finished = true;
            Wait->Done.notify_all();
        }
        Wait.reset();
        TRefObject::Dispose();
    }

    bool Handled = false;
    int32_t Code = 0;
    TRefObject* Payload = nullptr;
    TAppPostBox* Box = nullptr;  // counted
    std::shared_ptr<TAppPostSendWait> Wait;
};

}  // namespace

// Reaches the box's private state for the delivery on the main thread.
struct TAppPostmanDelivery {
    static TAppPostMessage* NewMessage(TAppPostBox* box, int32_t code, TRefObject* item)
    {
        auto* msg = new TAppPostMessage;
        msg->Code = code;
        msg->Payload = item;
        TRefObject::AddRef(box);
        msg->Box = box;
        return msg;
    }

    // The posted call; runs on the main thread.
    static void Deliver(void*, void*, int32_t, TRefObject* obj)
    {
        KOV_ASSERT(obj && typeid(*obj) == typeid(TAppPostMessage));
        auto* msg = static_cast<TAppPostMessage*>(obj);
        TAppPostBox* box = msg->Box;
        // Read under the box lock so that a close is seen by every item dispatched after it;
        // the handler itself runs without it, so that it may wait for the poster.
        box->Enter();
        const TPostMethod handler = box->FHandler;
        box->Leave();
        TAppPostman* postman = box->FPostman;
        TNotifyItem* chain = postman ? postman->FNotifiers : nullptr;
        NotifyAll(chain, 0, 0, msg);
        try {
            if (handler)
                handler(msg->Code, msg->Payload);
        } catch (...) {
            NotifyAll(postman ? postman->FNotifiers : nullptr, 1, 0, nullptr);
            throw;
        }
        NotifyAll(postman ? postman->FNotifiers : nullptr, 1, 0, nullptr);
        msg->Handled = true;
    }

    // True when the application would take a posted call now.
    static bool Accepting() { return Application && !Application->Terminated(); }
};

// TAppPostman

void TAppPostman::Dispose()
{
    while (FNotifiers)
        RemoveNotifier(FNotifiers, FNotifiers);
    TMonitor::Dispose();
}

// TPostmanEventNotifier

TPostmanEventNotifier::TPostmanEventNotifier(TAppPostman* postman)
{
    KOV_ASSERT(postman);
    TRefObject::AddRef(postman);
    FPostman = postman;
    AddNotifier(this, postman->FNotifiers);
}

void TPostmanEventNotifier::Dispose()
{
    if (FPostman) {
        if (!RemoveNotifier(this, FPostman->FNotifiers) && FPostman->FNotifiers)
            AssertFailed("AppPostman: Notifier not found", __FILE__, __LINE__);
        Free(FPostman);
        FPostman = nullptr;
    }
    TCallbackNotifyItem::Dispose();
}

TAppPostBox* TAppPostman::CreatePostBox(const TPostMethod& handler)
{
    Enter();
    auto* box = new TAppPostBox;
    TRefObject::AddRef(this);
    box->FPostman = this;
    box->FHandler = handler;
    Leave();
    return box;
}

// TAppPostBox

void TAppPostBox::Dispose()
{
    FHandler = nullptr;
    Free(FPostman);
    FPostman = nullptr;
    TPostBox::Dispose();
}

void TAppPostBox::DoClose()
{
    FHandler = nullptr;
}

bool TAppPostBox::DoPost(int32_t code, TRefObject* item)
{
    if (!FHandler || !TAppPostmanDelivery::Accepting())
        return false;
    TAppPostMessage* msg = TAppPostmanDelivery::NewMessage(this, code, item);
    // Our own reference survives a refused post, so that the payload goes back to the caller
    // side (which releases it) instead of being released twice.
    TRefObject::AddRef(msg);
    const bool queued =
        Application->PostCall(TCallMethod(nullptr, &TAppPostmanDelivery::Deliver), nullptr, code,
                              msg) != nullptr;
    if (!queued)
        msg->Payload = nullptr;
    Free(msg);
    return queued;
}

bool TAppPostBox::Send(int32_t code, TRefObject* item)
{
    Enter();
    const bool open = !Closed() && FHandler && TAppPostmanDelivery::Accepting();
    Leave();
    if (!open) {
        TRefObject::Release(item);
        return false;
    }
    TAppPostMessage* msg = TAppPostmanDelivery::NewMessage(this, code, item);
    if (Application->InOwnerThread()) {
        try {
            TAppPostmanDelivery::Deliver(nullptr, nullptr, code, msg);
        } catch (...) {
            Free(msg);
            throw;
        }
        const bool handled = msg->Handled;
        Free(msg);
        return handled;
    }
    auto wait = std::make_shared<TAppPostSendWait>();
    msg->Wait = wait;
    // A refused call frees the message, which releases the payload and finishes the wait.
    Application->PostCall(TCallMethod(nullptr, &TAppPostmanDelivery::Deliver), nullptr, code,
                          msg);
    std::unique_lock lock(wait->Lock);
    wait->Done.wait(lock, [&wait] { return wait->Finished; });
    return wait->Handled;
}

// TAppPostMonitor

TAppPostMonitor::TAppPostMonitor()
{
    KOV_ASSERT_MSG(AppPostman, "AppPostman: no postman");
    FBox = AppPostman->CreatePostBox(TPostMethod(this, &TAppPostMonitor::HandleMessage));
}

void TAppPostMonitor::Dispose()
{
    // Closed first: items still queued hold the box, and must not reach a freed handler.
    if (FBox)
        FBox->Close();
    Free(FBox);
    FBox = nullptr;
    TActiveMonitor::Dispose();
}

void TAppPostMonitor::Terminate()
{
    if (FBox)
        FBox->Close();
    TActiveMonitor::Terminate();
}

bool TAppPostMonitor::Start()
{
    return TActiveMonitor::Start(TThreadMethod(this, &TAppPostMonitor::Execute));
}

void StopAndFreeMonitor(TAppPostMonitor* monitor)
{
    if (!monitor)
        return;
    monitor->Terminate();
    monitor->WaitFor();
    Free(monitor);
}

void InitAppPostmanModule()
{
    AppPostman = new TAppPostman;
}

void FinishAppPostmanModule()
{
    // Boxes still alive hold their own references.
    Free(AppPostman);
    AppPostman = nullptr;
}

}  // namespace kov
