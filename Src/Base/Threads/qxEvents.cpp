// qxEvents - the notification lists of owner objects.
#include "qxEvents.h"

namespace kov {

// TEventHandler

void TEventHandler::Dispose()
{
    Unsubscribe();
    TRefObject::Dispose();
}

// A handler that ends without Free (a member, or one on the stack) leaves its lists too:
// otherwise a list freed later would follow its entries into the dead handler.
TEventHandler::~TEventHandler()
{
    Unsubscribe();
}

// Each RemoveEntry moves FFirstList and FFirstIndex on to the handler's next subscription, so the
// loop always takes the head and ends when the chain is empty. A second call, as when the
// destructor follows Dispose, finds nothing to do.
void TEventHandler::Unsubscribe()
{
    while (FFirstList) {
        // Copied first, because RemoveEntry overwrites FFirstList and Changed must still reach the
        // list that lost the entry.
        TEvents* list = FFirstList;
        list->RemoveEntry(FFirstIndex);
        list->Changed();
    }
}

void TEventHandler::HandleEvent(TRefObject* /*sender*/, int32_t /*code*/, void* /*param*/) {}

// TEvents

TEvents::TEvents(TRefObject* owner, int32_t bucketCount)
    : FOwner(owner), FBucketCount(bucketCount)
{
    KOV_ASSERT(bucketCount >= 1);
    FBuckets.assign(static_cast<size_t>(bucketCount), 0);
}

void TEvents::Dispose()
{
    RemoveAll();
    TRefObject::Dispose();
}

// As for handlers: a list that ends without Free leaves no handler pointing at it.
TEvents::~TEvents()
{
    RemoveAll();
}

// Walks the slots, not the buckets, and skips the free ones. RemoveEntry also unlinks each entry
// from its handler's chain, which may run on through other lists. Changed is not called.
void TEvents::RemoveAll()
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Code != kFreeCode)
            RemoveEntry(static_cast<int32_t>(i));
    }
}

void TEvents::Changed() {}

// The remainder takes the sign of code, so a negative one is shifted into range: with 8 buckets,
// code -3 gives -3 and then bucket 5.
int32_t TEvents::BucketOf(int32_t code) const
{
    const int32_t r = code % FBucketCount;
    return r < 0 ? r + FBucketCount : r;
}

// Takes a slot off the free list, growing the array when that list has run out. The caller must
// fill the slot and link it in. Growth moves the entries, so no TEntry reference may be held
// across this call.
int32_t TEvents::AllocEntry()
{
    const auto size = static_cast<int32_t>(FItems.size());
    if (FFreeHead < 0 || FFreeHead >= size) {
        const int32_t grown = size == 0 ? 4 : size * 2;
        FItems.resize(static_cast<size_t>(grown));
        // The new slots are chained in order and the last one points at the new size, which counts
        // as the end. From empty, slots 0 to 3 link to 1, 2, 3 and 4; the fifth call finds 4 >=
        // size and grows to 8.
        for (int32_t i = size; i < grown; ++i) {
            FItems[i] = TEntry{kFreeCode, 0, nullptr, i + 1, -1, nullptr, -1, nullptr, -1};
        }
        FFreeHead = size;
    }
    const int32_t index = FFreeHead;
    FFreeHead = FItems[index].NextInBucket;
    return index;
}

void TEvents::Add(int32_t code, TEventHandler* handler)
{
    AddAs(code, code, handler);
}

// Changed runs once per code, and a code listed twice subscribes the handler twice.
void TEvents::AddCodes(std::span<const int32_t> codes, TEventHandler* handler)
{
    for (const int32_t code : codes)
        Add(code, handler);
}

void TEvents::AddAs(int32_t code, int32_t value, TEventHandler* handler)
{
    KOV_ASSERT(handler);
    KOV_ASSERT(code != kFreeCode);
    // Must come before the reference e is taken, since it may reallocate FItems.
    const int32_t index = AllocEntry();
    const int32_t bucket = BucketOf(code);
    TEntry& e = FItems[index];
    e.Code = code;
    e.Value = value;
    e.Handler = handler;
    // Head of its bucket: the newest entry of a code comes first.
    e.PrevInBucket = -1;
    // Buckets hold index + 1, so an empty bucket's 0 becomes -1, the end mark of the chain.
    e.NextInBucket = FBuckets[bucket] - 1;
    if (e.NextInBucket >= 0)
        FItems[e.NextInBucket].PrevInBucket = index;
    FBuckets[bucket] = index + 1;
    // Head of the handler's chain across lists.
    e.HandlerNextList = handler->FFirstList;
    e.HandlerNextIndex = handler->FFirstIndex;
    e.HandlerPrevList = nullptr;
    e.HandlerPrevIndex = -1;
    // The old head of the handler's chain may lie in another list, so its back link names both
    // this list and the index.
    if (e.HandlerNextList) {
        TEntry& next = e.HandlerNextList->FItems[e.HandlerNextIndex];
        next.HandlerPrevList = this;
        next.HandlerPrevIndex = index;
    }
    handler->FFirstList = this;
    handler->FFirstIndex = index;
    // The new entry is now the first of its code, so a remembered position would make Fire start
    // behind it.
    if (code == FCachedCode)
        FCachedPos = 0;
    Changed();
}

// A bucket is shared by all codes with the same remainder, so entries of other codes are stepped
// over. Returns -1 at the end.
int32_t TEvents::NextOfCode(int32_t index, int32_t code) const
{
    int32_t i = FItems[index].NextInBucket;
    while (i >= 0 && FItems[i].Code != code)
        i = FItems[i].NextInBucket;
    return i;
}

// Unlinks a live entry from its bucket and from its handler's chain, then returns the slot to the
// free list. It does not call Changed; that is left to the callers.
void TEvents::RemoveEntry(int32_t index)
{
    TEntry& e = FItems[index];
    if (FCachedPos == index + 1)
        FCachedPos = 0;
    // The running Fire was about to call this entry, so its cursor moves to the next one of the
    // same code. This has to happen while NextInBucket still belongs to the bucket chain; below,
    // it becomes a free-list link.
    if (FFireCursor == index + 1)
        FFireCursor = NextOfCode(index, e.Code) + 1;
    // Out of the bucket chain.
    if (e.PrevInBucket >= 0) {
        FItems[e.PrevInBucket].NextInBucket = e.NextInBucket;
    } else {
        const int32_t bucket = BucketOf(e.Code);
        KOV_ASSERT(FBuckets[bucket] == index + 1);
        FBuckets[bucket] = e.NextInBucket + 1;
    }
    if (e.NextInBucket >= 0)
        FItems[e.NextInBucket].PrevInBucket = e.PrevInBucket;
    // Out of the handler's chain.
    if (e.HandlerPrevList) {
        TEntry& prev = e.HandlerPrevList->FItems[e.HandlerPrevIndex];
        prev.HandlerNextList = e.HandlerNextList;
        prev.HandlerNextIndex = e.HandlerNextIndex;
    } else {
        KOV_ASSERT(e.Handler->FFirstList == this && e.Handler->FFirstIndex == index);
        e.Handler->FFirstList = e.HandlerNextList;
        e.Handler->FFirstIndex = e.HandlerNextIndex;
    }
    if (e.HandlerNextList) {
        TEntry& next = e.HandlerNextList->FItems[e.HandlerNextIndex];
        next.HandlerPrevList = e.HandlerPrevList;
        next.HandlerPrevIndex = e.HandlerPrevIndex;
    }
    // Last, since everything above reads the old links. The slot becomes the free head and is the
    // next one reused.
    e = TEntry{kFreeCode, 0, nullptr, FFreeHead, -1, nullptr, -1, nullptr, -1};
    FFreeHead = index;
}

bool TEvents::Remove(int32_t code, TEventHandler* handler)
{
    // The walk starts at the newest entry and stops at the first match, so a handler subscribed
    // twice to a code needs two calls.
    int32_t i = FBuckets[BucketOf(code)] - 1;
    while (i >= 0 && !(FItems[i].Code == code && FItems[i].Handler == handler))
        i = FItems[i].NextInBucket;
    if (i < 0)
        return false;
    RemoveEntry(i);
    Changed();
    return true;
}

// Follows the handler's own chain, so the cost depends on its subscriptions everywhere and not on
// the size of this list. Changed runs once, however many entries went.
bool TEvents::RemoveHandler(TEventHandler* handler)
{
    bool removed = false;
    TEvents* list = handler->FFirstList;
    int32_t index = handler->FFirstIndex;
    while (list) {
        const TEntry& e = list->FItems[index];
        // The links are copied before RemoveEntry resets the slot.
        TEvents* nextList = e.HandlerNextList;
        const int32_t nextIndex = e.HandlerNextIndex;
        if (list == this) {
            RemoveEntry(index);
            removed = true;
        }
        list = nextList;
        index = nextIndex;
    }
    if (removed)
        Changed();
    return removed;
}

// Remembers the first entry of the last code asked for, so that HasHandlers followed by Fire
// searches once. A miss leaves FCachedPos at 0 and is searched again next time.
int32_t TEvents::FindFirst(int32_t code)
{
    if (FCachedCode == code && FCachedPos > 0 &&
        FCachedPos <= static_cast<int32_t>(FItems.size()))
        return FCachedPos - 1;
    FCachedCode = code;
    int32_t i = FBuckets[BucketOf(code)] - 1;
    while (i >= 0 && FItems[i].Code != code)
        i = FItems[i].NextInBucket;
    FCachedPos = i + 1;
    return i;
}

bool TEvents::HasHandlers(int32_t code)
{
    return FindFirst(code) >= 0;
}

bool TEvents::Fire(int32_t code, void* param)
{
    KOV_ASSERT(FOwner);
    const int32_t first = FindFirst(code);
    if (first < 0)
        return false;
    const auto n = static_cast<int32_t>(FItems.size());
    // A handler may fire on the same list, and the inner Fire uses the same cursor. The outer
    // position and its code are kept here and put back by finish, provided the slot still carries
    // that code.
    const int32_t outerCursor = FFireCursor;
    const int32_t outerCode =
        outerCursor > 0 && outerCursor <= n ? FItems[outerCursor - 1].Code : kFreeCode;
    // A handler may free the list: it stays until this Fire is done.
    const bool held = RefCount() > 0;
    if (held)
        TRefObject::AddRef(this);
    const auto finish = [&] {
        const auto size = static_cast<int32_t>(FItems.size());
        const bool outerValid = outerCursor > 0 && outerCursor <= size &&
                                FItems[outerCursor - 1].Code == outerCode;
        FFireCursor = outerValid ? outerCursor : 0;
    };
    try {
        int32_t current = first;
        while (current >= 0 && current < n) {
            // The successor is fixed before the call, in the member and not in a local, so that
            // RemoveEntry can move it if the handler removes that entry. A subscription the
            // handler adds goes to the bucket's head, behind the walk.
            FFireCursor = NextOfCode(current, code) + 1;
            const TEntry& e = FItems[current];
            if (e.Code == code)
                e.Handler->HandleEvent(FOwner, e.Value, param);
            current = FFireCursor - 1;
        }
    } catch (...) {
        finish();
        if (held)
            TRefObject::Release(this);
        throw;
    }
    finish();
    if (held)
        TRefObject::Release(this);
    return true;
}

bool TEvents::FireFrom(TRefObject* sender, int32_t code, void* param)
{
    // Held here too: the owner is put back after Fire, when a handler may have freed the list.
    const bool held = RefCount() > 0;
    if (held)
        TRefObject::AddRef(this);
    TRefObject* owner = FOwner;
    // Fire reads FOwner for each call, so a nested Fire on this list also passes sender until the
    // owner is put back.
    FOwner = sender;
    bool fired;
    try {
        fired = Fire(code, param);
    } catch (...) {
        FOwner = owner;
        if (held)
            TRefObject::Release(this);
        throw;
    }
    FOwner = owner;
    if (held)
        TRefObject::Release(this);
    return fired;
}

}  // namespace kov
