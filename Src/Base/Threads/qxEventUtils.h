// qxEventUtils - observers of the dispatch of queued events.
//
// A TNotifyItem is told when the owner thread of a posted-event list begins (kind 0) and ends
// (kind 1) the dispatch of each queued event. Chains are singly linked, newest first, and are
// touched only on the owner thread. A TSilentData param is dispatched without telling them.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TPostEventListEx;

class TNotifyItem : public TRefObject {
public:
    // kind: 0 begin, 1 end of a dispatch.
    virtual void Notify(int32_t kind, int32_t eventId, TRefObject* param) = 0;

    TNotifyItem* Next = nullptr;
    int32_t Level = 0;  // order of insertion: a higher level was added later
};

using TNotifyCallback = TMethod<void(int32_t kind, int32_t eventId, TRefObject* param)>;

class TCallbackNotifyItem : public TNotifyItem {
public:
    void Notify(int32_t kind, int32_t eventId, TRefObject* param) override;
    TNotifyCallback Callback;
};

// An observer linked into the chain of a posted-event list. The list holds no reference: the
// creator owns the notifier, and freeing it unlinks it.
class TEventNotifier : public TCallbackNotifyItem {
public:
    TEventNotifier(TPostEventListEx* owner, TNotifyCallback callback);
    void Dispose() override;
    TPostEventListEx* Owner = nullptr;
};

// A param whose dispatch the observers are not told of.
class TSilentData : public TRefObject {};

// item becomes the head of the chain, with the next level.
void AddNotifier(TNotifyItem* item, TNotifyItem*& head);
// Unlinks item; false when it is not in the chain.
bool RemoveNotifier(TNotifyItem* item, TNotifyItem*& head);
// Tells every item from head on, the oldest (last) first; false when head is nil or param is
// a TSilentData. Each item is kept alive around its own call.
bool NotifyAll(TNotifyItem* head, int32_t kind, int32_t eventId, TRefObject* param);

}  // namespace kov
