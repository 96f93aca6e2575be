// qxEventUtils - observers of the dispatch of queued events.
#include "qxEventUtils.h"
#include "qxEventList.h"

namespace kov {

namespace {

// Insertion order of observers; changed on owner threads only.
int32_t gNotifierLevelCounter = 0;

// Recurses to the tail before calling its own item, so a chain with levels 3, 2, 1 is told in the
// order 1, 2, 3. An exception from an older observer skips the newer ones.
void NotifyFromItem(TNotifyItem* item, int32_t kind, int32_t eventId, TRefObject* param)
{
    // Held before the recursion, since an older observer's callback may free this item.
    TRefObject::AddRef(item);
    try {
        if (item->Next)
            NotifyFromItem(item->Next, kind, eventId, param);
        item->Notify(kind, eventId, param);
    } catch (...) {
        TRefObject::Release(item);
        throw;
    }
    TRefObject::Release(item);
}

}  // namespace

void TCallbackNotifyItem::Notify(int32_t kind, int32_t eventId, TRefObject* param)
{
    if (Callback)
        Callback(kind, eventId, param);
}

TEventNotifier::TEventNotifier(TPostEventListEx* owner, TNotifyCallback callback)
{
    Callback = callback;
    Owner = owner;
    if (owner)
        AddNotifier(this, owner->Notifiers());
}

void TEventNotifier::Dispose()
{
    // A null Owner means there is nothing to unlink: none was given, or the list's Dispose already
    // detached this notifier.
    if (Owner) {
        KOV_ASSERT_MSG(RemoveNotifier(this, Owner->Notifiers()), "AppPostman: Notifier not found");
        Callback = nullptr;
        Owner = nullptr;
    }
    TCallbackNotifyItem::Dispose();
}

void AddNotifier(TNotifyItem* item, TNotifyItem*& head)
{
    KOV_ASSERT(item);
    item->Next = head;
    head = item;
    // DispatchQueued relies on rising levels: if the head was 5 at the begin, an observer added
    // meanwhile gets 6 and is skipped at the end.
    item->Level = ++gNotifierLevelCounter;
}

bool RemoveNotifier(TNotifyItem* item, TNotifyItem*& head)
{
    for (TNotifyItem** link = &head; *link; link = &(*link)->Next) {
        if (*link == item) {
            *link = item->Next;
            item->Next = nullptr;
            return true;
        }
    }
    return false;
}

bool NotifyAll(TNotifyItem* head, int32_t kind, int32_t eventId, TRefObject* param)
{
    // A null param is still announced.
    if (!head || dynamic_cast<TSilentData*>(param))
        return false;
    NotifyFromItem(head, kind, eventId, param);
    return true;
}

}  // namespace kov
