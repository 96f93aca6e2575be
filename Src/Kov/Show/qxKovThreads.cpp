// qxKovThreads - the engine's threads and the delayed object killer.
#include "qxKovThreads.h"
#include "SysLog.h"
#include <exception>
#include <utility>

namespace kov {

TKovThread::TKovThread(UnicodeString name) : TThread(std::move(name))
{
    Events = New<TThreadEventList>();
    Events->Handler = TThreadEventHandler(this, &TKovThread::HandleEvent);
}

void TKovThread::Dispose()
{
    // Events goes with the object's memory, not here: a thread left running still reads it.
    TThread::Dispose();
}

void TKovThread::Execute()
{
    OnStart();
    while (!Terminated())
        Step();
    OnStop();
}

void TKovThread::Terminate()
{
    Events->Close();
    TThread::Terminate();
}

void TKovThread::HandleEvent(TRefObject*, int32_t, TRefObject*, bool&) {}

void TKovThread::OnStart() {}

void TKovThread::OnStop()
{
    FRunning.store(false, std::memory_order_release);
}

bool TKovThread::Start()
{
    // Set before the body may run its OnStop, so a quick body's end is not overwritten.
    FRunning.store(true, std::memory_order_release);
    const bool started = TThread::Start();
    if (!started)
        FRunning.store(false, std::memory_order_release);
    return started;
}

void TKovThread::Stop()
{
    Terminate();
    WaitForEnd();
}

void TKillItemList::Add(const TKillItem& item)
{
    if (Items.empty())
        Items.resize(8);
    else if (Count == int32_t(Items.size()))
        Items.resize(size_t(Count) * 2);
    Items[size_t(Count)] = item;
    ++Count;
}

void TKillItemList::Delete(int32_t index)
{
    if (index < 0 || index >= Count)
        return;
    for (int32_t i = index; i + 1 < Count; ++i)
        Items[size_t(i)] = Items[size_t(i) + 1];
    --Count;
    Items[size_t(Count)] = TKillItem();
}

TKillThread::TKillThread(int32_t waitMs) : FWaitMs(waitMs < 0 ? 0 : waitMs)
{
    Start(TThreadMethod(this, &TKillThread::Thread));
}

void TKillThread::Dispose()
{
    if (FPendingWaits > 0)
        DebugOutput(u"????????????? Kill Thread Free ", FPendingWaits);
    // Whatever a worker that never ran left behind.
    for (int32_t i = 0; i < FItems.Count; ++i)
        FreeQuietly(FItems.Items[size_t(i)].Obj);
    FItems = TKillItemList();
    for (int32_t i = 0; i < FWaiting.Count; ++i)
        FreeQuietly(FWaiting.Items[size_t(i)].Obj);
    FWaiting = TKillItemList();
    TActiveMonitor::Dispose();
}

void TKillThread::AddFree(TRefObject* obj)
{
    if (!obj)
        return;
    Enter();  // wakes the worker
    FItems.Add({obj, false});
    Leave();
}

void TKillThread::AddWaitFree(TActiveMonitor* obj)
{
    if (!obj)
        return;
    Enter();
    FItems.Add({obj, true});
    ++FPendingWaits;
    Leave();
}

int32_t TKillThread::QueuedCount()
{
    Enter();
    const int32_t n = FItems.Count;
    Leave();
    return n;
}

int32_t TKillThread::WaitingCount()
{
    return FWaitingCount.load(std::memory_order_acquire);
}

void TKillThread::FreeQuietly(TRefObject* obj)
{
    try {
        Free(obj);
    } catch (...) {
        // A failing free must not end the worker; the object is gone either way.
    }
}

void TKillThread::Sweep()
{
    const int32_t before = FWaiting.Count;
    for (int32_t i = FWaiting.Count - 1; i >= 0; --i) {
        auto* monitor = static_cast<TActiveMonitor*>(FWaiting.Items[size_t(i)].Obj);
        if (monitor->State() == msRunning)
            continue;
        FreeQuietly(monitor);
        FWaiting.Delete(i);
    }
    if (FWaiting.Count != before) {
        DebugOutput(u"WaitList.Count ", FWaiting.Count);
        FWaitingCount.store(FWaiting.Count, std::memory_order_release);
    }
}

void TKillThread::Thread()
{
    for (;;) {
        TKillItem item;
        bool have = false;
        Enter();
        while (!Terminated() && FItems.Count == 0)
            Wait();
        const bool last = Terminated() && FItems.Count == 0;
        if (FItems.Count > 0) {
            item = FItems.Items[0];
            FItems.Delete(0);
            have = true;
            if (item.WaitStop)
                --FPendingWaits;
        }
        Leave();
        Sweep();
        if (have) {
            try {
                auto* monitor =
                    item.WaitStop ? dynamic_cast<TActiveMonitor*>(item.Obj) : nullptr;
                if (monitor && !monitor->WaitForMs(uint32_t(FWaitMs))) {
                    FWaiting.Add(item);  // too slow: a later sweep frees it
                    FWaitingCount.store(FWaiting.Count, std::memory_order_release);
                } else {
                    FreeQuietly(item.Obj);
                }
            } catch (...) {
                DebugOutput(u"Kill Item Exception at qxKovThreads.TKillThread.Thread");
            }
        }
        if (last)
            break;
    }
    // The end: monitors still stopping are released now; each one's worker holds its own
    // reference, so the last of them goes when that worker returns.
    for (int32_t i = 0; i < FWaiting.Count; ++i)
        FreeQuietly(FWaiting.Items[size_t(i)].Obj);
    FWaiting = TKillItemList();
    FWaitingCount.store(0, std::memory_order_release);
}

}  // namespace kov
