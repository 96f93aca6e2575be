// qxEventList - handler methods kept by integer event id, and a queue of events that any thread
// may post or send to the list's owner thread.
//
// TEventList calls the handlers of an id in the calling thread, oldest first; handlers may add
// and remove handlers while being called. TPostEventListEx queues events for its owner thread,
// which is woken through the abstract WakeOwner and dispatches them with ProcessMessage.
// Post, SendMessage and the handler registry may be used from any thread; ProcessMessage,
// ProcessAllMessages and the dispatch observers run on the owner thread only.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace kov {

class TCriticalSection;
class TInterlockedCounter;
class TNotifyItem;

// A handler: (sender, event id, param).
using TEventMethod = TMethod<void(TRefObject* sender, int32_t eventId, TRefObject* param)>;
// A method that is told only who calls.
using TNotifyMethod = TMethod<void(TRefObject* sender)>;

class TCustomEventList : public TRefObject {
public:
    virtual int32_t NewEventId() = 0;
    virtual void AddHandler(int32_t eventId, const TEventMethod& handler) = 0;
    virtual void RemoveHandler(int32_t eventId, const TEventMethod& handler) = 0;
    virtual void DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param) = 0;
};

class TEventListItem;

class TEventList : public TCustomEventList {
public:
    // bucketCount is clamped to 1..4096; the first new id is firstId.
    TEventList(int32_t bucketCount, int32_t firstId);
    void Dispose() override;

    // A given-back id when there is one (the last given back first), else the next new one.
    int32_t NewEventId() override;
    void AddHandler(int32_t eventId, const TEventMethod& handler) override;
    // Removes the first handler of the id equal to handler (same code, same object).
    void RemoveHandler(int32_t eventId, const TEventMethod& handler) override;
    // Calls every handler of the id in the calling thread, in the order they were added. A
    // handler removed meanwhile is skipped; one added meanwhile is not called this time.
    // Exceptions of handlers go on to the caller.
    void DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param) override;
    virtual void Clear();
    virtual void ReleaseEventId(int32_t eventId);
    int32_t Register(const TEventMethod& handler);

private:
    TEventListItem* GetBucket(int32_t eventId) const;
    void SetBucket(int32_t eventId, TEventListItem* item);
    void CallChain(TEventListItem* item, TRefObject* sender, int32_t eventId, TRefObject* param);
    size_t BucketIndex(int32_t eventId) const;

    std::vector<TEventListItem*> FBuckets;
    TRef<TCriticalSection> FListLock;
    int32_t FBucketCount = 1;
    TRef<TInterlockedCounter> FIdCounter;
    std::vector<int32_t> FFreeIds;
};

class TPostEventList : public TEventList {
public:
    using TEventList::TEventList;
    // Queues the event for the owner thread; the list owns param from the call on. True when
    // the event was queued (or has already been handled); false when the owner could not be
    // woken, and param has been freed.
    virtual bool Post(int32_t eventId, TRefObject* param) = 0;
    // Dispatches on the owner thread and returns after the handlers ran; param stays the
    // caller's. False when the owner could not be woken (nothing was dispatched).
    virtual bool SendMessage(int32_t eventId, TRefObject* param) = 0;
};

class TPostEventListEx : public TPostEventList {
public:
    TPostEventListEx(int32_t bucketCount, int32_t firstId);
    void Dispose() override;

    bool Post(int32_t eventId, TRefObject* param) override;
    bool SendMessage(int32_t eventId, TRefObject* param) override;
    virtual bool InOwnerThread();  // the main thread
    // Provided by the owner side: makes the owner thread call ProcessMessage(seq) (or process
    // the queue in order) soon; false when it cannot.
    virtual bool WakeOwner(int32_t seq) = 0;
    // Owner thread: takes the queued event with this sequence number and dispatches it; false
    // when no such event is queued.
    bool ProcessMessage(int32_t seq);
    // Owner thread: dispatches queued events until the queue is empty; returns how many.
    virtual int32_t ProcessAllMessages();

    // The chain of dispatch observers (owner thread).
    TNotifyItem*& Notifiers() { return FNotifiers; }
    int32_t DispatchDepth() const { return FDispatchDepth; }
    int32_t CurrentEventId() const { return FCurrentEventId; }

protected:
    // Owner thread: dispatches the event at the head of the queue; false when it is empty.
    bool ProcessNext();
    size_t QueueLength();
    // The sequence number the next queued event gets: it counts from 0 and wraps to 0 after
    // 0x7FFFFFFF.
    int32_t NextSeq();
    void SetNextSeq(int32_t seq);

protected:
    ~TPostEventListEx() override;  // out of line: the private state is complete only there

private:
    struct TQueue;
    struct TQueuedEvent;
    int32_t Enqueue(int32_t eventId, TRefObject* param, bool atHead, bool sent);
    bool TakeBack(int32_t seq);
    void DispatchQueued(TQueuedEvent& ev);

    std::unique_ptr<TQueue> FQueue;
    TNotifyItem* FNotifiers = nullptr;
    int32_t FDispatchDepth = 0;
    int32_t FCurrentEventId = 0;
    int32_t FNotifyLevel = -1;
};

}  // namespace kov
