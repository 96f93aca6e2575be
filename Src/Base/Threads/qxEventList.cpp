// qxEventList - handler methods by event id, and events queued for an owner thread.
#include "qxEventList.h"
#include "qxEventUtils.h"
#include "qyThreads2.h"
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <utility>

namespace kov {

class TEventListItem : public TRefObject {
public:
    TEventListItem(int32_t eventId, const TEventMethod& handler)
        : EventId(eventId), Handler(handler)
    {
    }
    TEventListItem* Next = nullptr;
    int32_t EventId;
    TEventMethod Handler;
};

// TEventList

TEventList::TEventList(int32_t bucketCount, int32_t firstId)
    : FListLock(New<TCriticalSection>()),
      FBucketCount(bucketCount < 1 ? 1 : (bucketCount > 4096 ? 4096 : bucketCount)),
      FIdCounter(New<TInterlockedCounter>(firstId))
{
}

void TEventList::Dispose()
{
    Clear();
    FListLock.Reset();
    FIdCounter.Reset();
    TCustomEventList::Dispose();
}

size_t TEventList::BucketIndex(int32_t eventId) const
{
    return static_cast<uint32_t>(eventId) % static_cast<uint32_t>(FBucketCount);
}

TEventListItem* TEventList::GetBucket(int32_t eventId) const
{
    const size_t i = BucketIndex(eventId);
    return i < FBuckets.size() ? FBuckets[i] : nullptr;
}

void TEventList::SetBucket(int32_t eventId, TEventListItem* item)
{
    const size_t i = BucketIndex(eventId);
    if (i >= FBuckets.size())
        FBuckets.resize(i + 1, nullptr);
    FBuckets[i] = item;
}

int32_t TEventList::NewEventId()
{
    FListLock->Enter();
    if (!FFreeIds.empty()) {
        const int32_t id = FFreeIds.back();
        FFreeIds.pop_back();
        FListLock->Leave();
        return id;
    }
    FListLock->Leave();
    return FIdCounter->Increment() - 1;
}

void TEventList::ReleaseEventId(int32_t eventId)
{
    FListLock->Enter();
    try {
        FFreeIds.push_back(eventId);
    } catch (...) {
        FListLock->Leave();
        throw;
    }
    FListLock->Leave();
}

int32_t TEventList::Register(const TEventMethod& handler)
{
    const int32_t id = NewEventId();
    AddHandler(id, handler);
    return id;
}

void TEventList::AddHandler(int32_t eventId, const TEventMethod& handler)
{
    auto* item = new TEventListItem(eventId, handler);
    FListLock->Enter();
    try {
        item->Next = GetBucket(eventId);
        SetBucket(eventId, item);
    } catch (...) {
        FListLock->Leave();
        Free(item);
        throw;
    }
    FListLock->Leave();
}

void TEventList::RemoveHandler(int32_t eventId, const TEventMethod& handler)
{
    FListLock->Enter();
    TEventListItem* prev = nullptr;
    TEventListItem* item = GetBucket(eventId);
    while (item && !(item->EventId == eventId && item->Handler == handler)) {
        prev = item;
        item = item->Next;
    }
    if (!item) {
        FListLock->Leave();
        return;
    }
    if (prev) {
        prev->Next = item->Next;
    } else if (item->Next) {
        SetBucket(eventId, item->Next);
    } else if (BucketIndex(eventId) + 1 == FBuckets.size()) {
        FBuckets.pop_back();
    } else {
        SetBucket(eventId, nullptr);
    }
    item->Next = nullptr;
    FListLock->Leave();
    // A dispatch that holds the item sees its count fall to its own hold and skips it.
    Free(item);
}

void TEventList::Clear()
{
    FListLock->Enter();
    std::vector<TEventListItem*> buckets;
    buckets.swap(FBuckets);
    FListLock->Leave();
    for (TEventListItem* item : buckets) {
        while (item) {
            TEventListItem* next = item->Next;
            item->Next = nullptr;
            Free(item);
            item = next;
        }
    }
}

void TEventList::DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    FListLock->Enter();
    CallChain(GetBucket(eventId), sender, eventId, param);
}

// Called holding ListLock; leaves it once every matching item of the chain is held. The
// recursion then calls the handlers deepest (oldest) first, without the lock.
void TEventList::CallChain(TEventListItem* item, TRefObject* sender, int32_t eventId,
                           TRefObject* param)
{
    while (item && item->EventId != eventId)
        item = item->Next;
    if (!item) {
        FListLock->Leave();
        return;
    }
    TRefObject::AddRef(item);
    try {
        if (item->Next)
            CallChain(item->Next, sender, eventId, param);
        else
            FListLock->Leave();
        if (item->RefCount() > 1)  // not removed meanwhile
            item->Handler(sender, eventId, param);
    } catch (...) {
        TRefObject::Release(item);
        throw;
    }
    TRefObject::Release(item);
}

// TPostEventListEx

struct TPostEventListEx::TQueuedEvent {
    int32_t Seq;
    int32_t EventId;
    TRefObject* Param;  // owned unless Sent
    bool Sent;          // a SendMessage: the sender waits on SendEvent
};

namespace qxeventlist {

// A queue of small records in linked chunks. Emptied chunks wait in a spare list to be filled
// again, so that once the queue has grown, queueing and taking allocate nothing (and no chunk is
// freed on one thread while another allocates under the queue's lock).
template <class T>
class TChunkQueue {
public:
    TChunkQueue() = default;
    TChunkQueue(const TChunkQueue&) = delete;
    TChunkQueue& operator=(const TChunkQueue&) = delete;
    ~TChunkQueue()
    {
        FreeChain(FHead);
        FreeChain(FSpares);
    }

    bool empty() const { return FCount == 0; }
    size_t size() const { return FCount; }
    T& front() { return FHead->Slots[FHead->Begin]; }
    T& operator[](size_t i)
    {
        TChunk* c = FHead;
        i += c->Begin;
        while (i >= c->End) {
            i -= c->End;
            c = c->Next;
        }
        return c->Slots[i];
    }
    void push_back(const T& item)
    {
        if (!FTail || FTail->End == kSlots) {
            TChunk* c = NewChunk();
            if (FTail)
                FTail->Next = c;
            else
                FHead = c;
            FTail = c;
        }
        FTail->Slots[FTail->End++] = item;
        ++FCount;
    }
    void push_front(const T& item)
    {
        if (!FHead || FHead->Begin == 0) {
            TChunk* c = NewChunk();
            c->Begin = c->End = kSlots;
            c->Next = FHead;
            FHead = c;
            if (!FTail)
                FTail = c;
        }
        FHead->Slots[--FHead->Begin] = item;
        ++FCount;
    }
    void pop_front()
    {
        ++FHead->Begin;
        --FCount;
        if (FHead->Begin < FHead->End)
            return;
        TChunk* c = FHead;
        FHead = c->Next;
        if (!FHead)
            FTail = nullptr;
        Recycle(c);
    }
    // Removes the record at i, moving the later ones up.
    void erase(size_t i)
    {
        for (; i + 1 < FCount; ++i)
            (*this)[i] = (*this)[i + 1];
        // Drop the last record.
        --FTail->End;
        --FCount;
        if (FTail->End > FTail->Begin)
            return;
        TChunk* last = FTail;
        if (FHead == last) {
            FHead = FTail = nullptr;
        } else {
            TChunk* c = FHead;
            while (c->Next != last)
                c = c->Next;
            c->Next = nullptr;
            FTail = c;
        }
        Recycle(last);
    }
    // Exchanges the records; each queue keeps its spare chunks.
    void swap(TChunkQueue& other) noexcept
    {
        std::swap(FHead, other.FHead);
        std::swap(FTail, other.FTail);
        std::swap(FCount, other.FCount);
    }
    void MoveSparesTo(TChunkQueue& other)
    {
        while (FSpares && other.FSpareCount < kMaxSpares) {
            TChunk* c = FSpares;
            FSpares = c->Next;
            --FSpareCount;
            c->Next = other.FSpares;
            other.FSpares = c;
            ++other.FSpareCount;
        }
    }

private:
    static constexpr size_t kSlots = (4096 - 32) / sizeof(T);
    static constexpr size_t kMaxSpares = 1024;
    struct TChunk {
        T Slots[kSlots];
        size_t Begin = 0;
        size_t End = 0;
        TChunk* Next = nullptr;
    };

    TChunk* NewChunk()
    {
        if (!FSpares)
            return new TChunk;
        TChunk* c = FSpares;
        FSpares = c->Next;
        --FSpareCount;
        c->Begin = c->End = 0;
        c->Next = nullptr;
        return c;
    }
    void Recycle(TChunk* c)
    {
        if (FSpareCount >= kMaxSpares) {
            delete c;
            return;
        }
        c->Next = FSpares;
        FSpares = c;
        ++FSpareCount;
    }
    static void FreeChain(TChunk* c)
    {
        while (c) {
            TChunk* next = c->Next;
            delete c;
            c = next;
        }
    }

    TChunk* FHead = nullptr;
    TChunk* FTail = nullptr;
    size_t FCount = 0;
    TChunk* FSpares = nullptr;
    size_t FSpareCount = 0;
};

// Asks for the cache line at p for writing: the dispatch writes the params (their counts) that
// other threads wrote last, and a line fetched for reading would have to be fetched again for
// the write. The compiler's own prefetch asks for reading on plain x86-64; the instruction
// itself is a no-op on processors that lack it.
inline void QueuedParamPrefetch(const char* p)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*p));
#else
    __builtin_prefetch(p, 1);
#endif
}

// The queue's lock: held for a few instructions at a time, so a thread that finds it taken
// spins a little before it sleeps, instead of paying for a sleep and a wake-up at once.
class TQueueLock {
public:
    TQueueLock()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&FMutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~TQueueLock() { pthread_mutex_destroy(&FMutex); }
    TQueueLock(const TQueueLock&) = delete;
    TQueueLock& operator=(const TQueueLock&) = delete;
    void lock() { pthread_mutex_lock(&FMutex); }
    void unlock() { pthread_mutex_unlock(&FMutex); }

private:
    pthread_mutex_t FMutex;
};

}  // namespace qxeventlist

struct TPostEventListEx::TQueue {
    // The posting threads' side, written with every post.
    qxeventlist::TQueueLock Lock;  // guards Items and NextSeq
    qxeventlist::TChunkQueue<TQueuedEvent> Items;
    int32_t NextSeq = 0;
    // The owner's side, read with every event it dispatches: on cache lines of its own, so
    // that the posts do not take them away from the owner each time.
    // Owner thread only: events taken from Items in one go, older than everything in Items.
    // Taking the whole queue at once keeps the owner from fighting the posting threads for the
    // lock once per event, so it keeps up with them.
    alignas(64) qxeventlist::TChunkQueue<TQueuedEvent> Taken;
    // Sends queued and not yet taken: they go before the events already taken.
    std::atomic<int32_t> SendsQueued{0};
    TRef<TSafeCriticalSection> SendLock = New<TSafeCriticalSection>();
    TRef<TEvent> SendEvent = New<TEvent>();
};

TPostEventListEx::TPostEventListEx(int32_t bucketCount, int32_t firstId)
    : TPostEventList(bucketCount, firstId), FQueue(std::make_unique<TQueue>())
{
}

void TPostEventListEx::Dispose()
{
    TQueue& q = *FQueue;
    // Waits for a send in progress.
    q.SendLock->Enter();
    q.SendEvent.Reset();
    q.SendLock->Leave();
    q.SendLock.Reset();
    while (FNotifiers) {
        auto* notifier = dynamic_cast<TEventNotifier*>(FNotifiers);
        KOV_ASSERT(notifier);
        KOV_ASSERT(RemoveNotifier(notifier, FNotifiers));
        notifier->Owner = nullptr;
    }
    // Events still queued are dropped unhandled; their params go with them.
    // Events still queued are dropped unhandled; their params go with them.
    {
        std::lock_guard lock(q.Lock);
        while (!q.Items.empty()) {
            q.Taken.push_back(q.Items.front());
            q.Items.pop_front();
        }
    }
    while (!q.Taken.empty()) {
        if (!q.Taken.front().Sent)
            Free(q.Taken.front().Param);
        q.Taken.pop_front();
    }
    FQueue.reset();
    TPostEventList::Dispose();
}

int32_t TPostEventListEx::Enqueue(int32_t eventId, TRefObject* param, bool atHead, bool sent)
{
    TQueue& q = *FQueue;
    std::lock_guard lock(q.Lock);
    const int32_t seq = q.NextSeq;
    q.NextSeq = seq == 0x7FFFFFFF ? 0 : seq + 1;
    if (sent)
        q.SendsQueued.fetch_add(1, std::memory_order_release);
    if (atHead)
        q.Items.push_front({seq, eventId, param, sent});
    else
        q.Items.push_back({seq, eventId, param, sent});
    return seq;
}

bool TPostEventListEx::TakeBack(int32_t seq)
{
    TQueue& q = *FQueue;
    std::lock_guard lock(q.Lock);
    for (size_t i = 0; i < q.Items.size(); ++i) {
        if (q.Items[i].Seq == seq) {
            if (q.Items[i].Sent)
                q.SendsQueued.fetch_sub(1, std::memory_order_relaxed);
            q.Items.erase(i);
            return true;
        }
    }
    // Not there: the owner has taken it and handles it.
    return false;
}

int32_t TPostEventListEx::NextSeq()
{
    std::lock_guard lock(FQueue->Lock);
    return FQueue->NextSeq;
}

void TPostEventListEx::SetNextSeq(int32_t seq)
{
    std::lock_guard lock(FQueue->Lock);
    FQueue->NextSeq = seq;
}

size_t TPostEventListEx::QueueLength()
{
    std::lock_guard lock(FQueue->Lock);
    return FQueue->Items.size() + FQueue->Taken.size();
}

bool TPostEventListEx::Post(int32_t eventId, TRefObject* param)
{
    const int32_t seq = Enqueue(eventId, param, false, false);
    if (WakeOwner(seq))
        return true;
    // The owner may have taken the event meanwhile (a final drain): then it was handled.
    if (!TakeBack(seq))
        return true;
    Free(param);
    return false;
}

bool TPostEventListEx::SendMessage(int32_t eventId, TRefObject* param)
{
    if (InOwnerThread()) {
        DispatchEvent(this, eventId, param);
        return true;
    }
    TQueue& q = *FQueue;
    q.SendLock->Enter();
    bool handled = false;
    try {
        q.SendEvent->ResetEvent();
        const int32_t seq = Enqueue(eventId, param, true, true);
        // An event that could not be announced is taken back at once: left in the queue, it
        // would reach the handlers after the caller's param is gone, and would signal the
        // next send early.
        if (WakeOwner(seq) || !TakeBack(seq)) {
            q.SendEvent->WaitFor(kInfinite);
            handled = true;
        }
    } catch (...) {
        q.SendLock->Leave();
        throw;
    }
    q.SendLock->Leave();
    return handled;
}

bool TPostEventListEx::InOwnerThread()
{
    return IsMainThread();
}

void TPostEventListEx::DispatchQueued(TQueuedEvent& ev)
{
    const int32_t savedDepth = FDispatchDepth;
    const int32_t savedEventId = FCurrentEventId;
    const int32_t savedLevel = FNotifyLevel;
    if (FNotifiers) {
        FNotifyLevel = FNotifiers->Level;
        bool told = false;
        try {
            told = NotifyAll(FNotifiers, 0, ev.EventId, ev.Param);
        } catch (...) {
        }
        if (!told)
            FNotifyLevel = -1;
    } else {
        FNotifyLevel = -1;
    }
    FCurrentEventId = ev.EventId;
    ++FDispatchDepth;
    try {
        DispatchEvent(this, ev.EventId, ev.Param);
    } catch (...) {
        // A handler's failure must not stop the queue.
    }
    KOV_ASSERT(FDispatchDepth >= 1);
    if (FNotifyLevel >= 0) {
        // Observers added during the dispatch heard no begin, so they hear no end.
        TNotifyItem* from = FNotifiers;
        while (from && from->Level > FNotifyLevel)
            from = from->Next;
        try {
            NotifyAll(from, 1, FCurrentEventId, nullptr);
        } catch (...) {
        }
    }
    FDispatchDepth = savedDepth;
    FCurrentEventId = savedEventId;
    FNotifyLevel = savedLevel;
    if (ev.Sent) {
        // A sent param stays the sender's.
        FQueue->SendsQueued.fetch_sub(1, std::memory_order_release);
        FQueue->SendEvent->SetEvent();
        return;
    }
    Free(ev.Param);
}

bool TPostEventListEx::ProcessMessage(int32_t seq)
{
    TQueue& q = *FQueue;
    TQueuedEvent ev;
    size_t i = 0;
    while (i < q.Taken.size() && q.Taken[i].Seq != seq)
        ++i;
    if (i < q.Taken.size()) {
        ev = q.Taken[i];
        q.Taken.erase(i);
    } else {
        std::lock_guard lock(q.Lock);
        i = 0;
        while (i < q.Items.size() && q.Items[i].Seq != seq)
            ++i;
        if (i == q.Items.size())
            return false;
        ev = q.Items[i];
        q.Items.erase(i);
    }
    DispatchQueued(ev);
    return true;
}

bool TPostEventListEx::ProcessNext()
{
    TQueue& q = *FQueue;
    TQueuedEvent ev{};
    bool sendFirst = false;
    if (q.Taken.empty() || q.SendsQueued.load(std::memory_order_acquire) > 0) {
        std::lock_guard lock(q.Lock);
        if (!q.Items.empty() && q.Items.front().Sent) {
            // A send waits at the head: it goes before what was taken already.
            ev = q.Items.front();
            q.Items.pop_front();
            sendFirst = true;
        } else if (q.Taken.empty()) {
            if (q.Items.empty())
                return false;
            // The chunks emptied since the last time go back to the posting side.
            q.Taken.MoveSparesTo(q.Items);
            q.Taken.swap(q.Items);
        }
    }
    if (!sendFirst) {
        ev = q.Taken.front();
        q.Taken.pop_front();
        // The params of a batch were written on other threads: ask for the one a few events
        // ahead now, so that it has arrived in this processor's cache when its turn comes.
        constexpr size_t kAhead = 6;
        if (q.Taken.size() > kAhead) {
            const auto* ahead = reinterpret_cast<const char*>(q.Taken[kAhead].Param);
            if (ahead) {
                qxeventlist::QueuedParamPrefetch(ahead);
                qxeventlist::QueuedParamPrefetch(ahead + 64);
                qxeventlist::QueuedParamPrefetch(ahead + 128);
            }
        }
    }
    DispatchQueued(ev);
    return true;
}

int32_t TPostEventListEx::ProcessAllMessages()
{
    int32_t n = 0;
    while (ProcessNext())
        ++n;
    return n;
}

TPostEventListEx::~TPostEventListEx() = default;

}  // namespace kov
