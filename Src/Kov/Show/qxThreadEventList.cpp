// qxThreadEventList - the message queue of an engine thread.
#include "qxThreadEventList.h"
#include "qyThreads2.h"
#include "SysLock.h"
#include <utility>
#include <vector>

namespace kov {

// Data is null when a sender has taken it back, and then nothing is freed here.
void TMessageItem::Dispose()
{
    Event.Reset();
    if (TRefObject* data = std::exchange(Data, nullptr))
        Free(data);
    TRefObject::Dispose();
}

TThreadEventList::TThreadEventList() : TPostEventList(1024, 1) {}

void TThreadEventList::Dispose()
{
    Close();
    TPostEventList::Dispose();
}

bool TThreadEventList::IsClosed()
{
    std::lock_guard guard(FLock);
    return FClosed;
}

void TThreadEventList::Close()
{
    std::deque<TRef<TMessageItem>> items;
    {
        std::lock_guard guard(FLock);
        if (FClosed)
            return;
        FClosed = true;
        items.swap(FQueue);
        // Handled is still false on these items, so a Send that wakes through this event answers
        // false.
        for (const TRef<TMessageItem>& item : items) {
            if (item->Event)
                item->Event->SetEvent();
        }
    }
    // Released outside the lock: freeing posted data may run any code.
}

bool TThreadEventList::Post(int32_t id, TRefObject* data)
{
    TRef<TMessageItem> item = New<TMessageItem>();
    item->Id = id;
    item->Data = data;  // owned by the item from here on: a refused one frees it
    {
        std::lock_guard guard(FLock);
        if (FClosed)
            return false;
        FQueue.push_back(std::move(item));
    }
    // Called after the lock is released, so an override may use the list; FLock is not recursive.
    Notify(false);
    return true;
}

// Must not be called on the receiving thread: it would wait for a message that only it can
// deliver.
bool TThreadEventList::Send(int32_t id, TRefObject* data)
{
    TRef<TMessageItem> item = New<TMessageItem>();
    item->Id = id;
    item->Data = data;
    item->Event = New<TEvent>();
    bool queued;
    {
        std::lock_guard guard(FLock);
        queued = !FClosed;
        if (queued)
            FQueue.push_back(item);  // the queue's reference; this call keeps its own
    }
    if (queued) {
        Notify(true);
        item->Event->WaitFor(kInfinite);
    }
    // Cleared while this call still holds its reference, so whichever side drops the last one
    // finds no data to free.
    item->Data = nullptr;  // the caller keeps its data
    return item->Handled.load(std::memory_order_acquire);
}

int32_t TThreadEventList::ProcessMessages()
{
    int32_t count = 0;
    for (;;) {
        TRef<TMessageItem> item;
        {
            std::lock_guard guard(FLock);
            if (FClosed || FQueue.empty())
                break;
            item = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // Wakes the sender even when a handler throws, in which case Handled stays false. It is
        // declared after item and so is destroyed first, while its pointer is still good.
        struct TDone {
            TMessageItem* Item;
            ~TDone()
            {
                if (Item->Event)
                    Item->Event->SetEvent();
            }
        } done{item.Get()};
        Dispatch(this, item->Id, item->Data);
        // Means delivered, whether or not a handler claimed the message. It is stored before the
        // event is set, so a woken sender reads the final value.
        item->Handled.store(true, std::memory_order_release);
        ++count;
    }
    return count;
}

void TThreadEventList::Dispatch(TRefObject* sender, int32_t id, TRefObject* data)
{
    bool handled = false;
    if (Handler)
        Handler(sender, id, data, handled);
    if (!handled)
        DispatchEvent(sender, id, data);
}

void TThreadEventList::Notify(bool sent) {}

}  // namespace kov
