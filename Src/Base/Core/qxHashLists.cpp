// qxHashLists - THashList, a table from UTF-16 keys to lists of values.
#include "qxHashLists.h"
#include "qyExceptions.h"
#include <utility>

namespace kov {

// An item leaves its bucket before the reference is dropped: one that someone else still holds
// must not stay findable (Remove would report success for a key still in the table), and a
// bucket that frees its items would otherwise meet the same first item forever.

void THashItem::Dispose()
{
    while (TKeyItem* item = FFirst) {
        item->Unlink();
        Free(item);
    }
    TRefObject::Dispose();
}

TKeyItem::TKeyItem(THashItem* bucket, const UnicodeString& key) : FBucket(bucket), FKey(key)
{
    FPrev = bucket->FLast;
    if (FPrev)
        FPrev->FNext = this;
    else
        bucket->FFirst = this;
    bucket->FLast = this;
    // A remembered miss for this key would now be wrong.
    THashList* owner = bucket->FOwner;
    // A miss is remembered as a set FLastBucket with a null FLastItem. It is dropped without
    // comparing keys; a remembered hit stays, since a new item does not change it.
    if (owner && !owner->FLastItem)
        owner->FLastBucket = nullptr;
}

void TKeyItem::Unlink()
{
    // A null FBucket marks an item already taken out. FreeItem unlinks before it frees, so Dispose
    // normally comes here a second time and must find nothing to do.
    THashItem* bucket = FBucket;
    if (!bucket)
        return;
    if (FPrev)
        FPrev->FNext = FNext;
    else
        bucket->FFirst = FNext;
    if (FNext)
        FNext->FPrev = FPrev;
    else
        bucket->FLast = FPrev;
    FPrev = FNext = nullptr;
    FBucket = nullptr;
    if (bucket->FOwner && bucket->FOwner->FLastItem == this)
        bucket->FOwner->ForgetItem(this);
}

void TKeyItem::Dispose()
{
    Unlink();
    TList::Dispose();
}

// At least one bucket is needed, because GetBucket takes the hash modulo the bucket count.
THashList::THashList(int32_t bucketCount)
    : FBuckets(size_t(bucketCount < 1 ? 1 : bucketCount), nullptr)
{
}

void THashList::Dispose()
{
    // The buckets go while this object is still whole, because each item's Unlink may call back
    // into ForgetItem.
    for (size_t i = FBuckets.size(); i-- > 0;)
        Free(std::exchange(FBuckets[i], nullptr));
    // ForgetItem clears the cache only for a remembered item, so a remembered miss would still
    // point at a freed bucket.
    FLastBucket = nullptr;
    FLastItem = nullptr;
    TRefObject::Dispose();
}

uint32_t THashList::Hash(const UnicodeString& key)
{
    uint32_t h = 0;
    for (char16_t u : key) {
        // Only the low byte counts, so U+0041 and U+0141 hash alike and KeysEqual must tell them
        // apart. "AB" gives 0x41, then 0x410 + 0x42 = 0x452.
        h = (h << 4) + uint8_t(u);
        const uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g ^ (g >> 24);
    }
    return h;
}

THashItem* THashList::GetBucket(uint32_t hash)
{
    // The slot is taken by reference, so the new bucket lands in the table itself; Detach hands it
    // the birth reference, which Dispose later frees.
    THashItem*& slot = FBuckets[hash % uint32_t(FBuckets.size())];
    if (!slot)
        slot = New<THashItem>(this).Detach();
    return slot;
}

TKeyItem* THashList::NewKeyItem(THashItem* bucket, const UnicodeString& key)
{
    return New<TKeyItem>(bucket, key).Detach();
}

void THashList::ForgetItem(TKeyItem* item)
{
    if (FLastItem == item) {
        FLastItem = nullptr;
        FLastBucket = nullptr;
        FLastKey.clear();
    }
}

bool THashList::KeysEqual(const UnicodeString& a, const UnicodeString& b)
{
    return a == b;
}

TKeyItem* THashList::Lookup(const UnicodeString& key)
{
    // A set FLastBucket means the cache is valid, and a null FLastItem is then a known miss. The
    // test is exact even when a subclass loosens KeysEqual: another spelling just searches the
    // bucket again.
    if (FLastBucket && key == FLastKey)
        return FLastItem;
    FLastKey = key;
    FLastItem = nullptr;
    // Even a plain read creates the bucket, so FLastBucket is set afterwards and GetOrAddEx can
    // insert without hashing again.
    FLastBucket = GetBucket(Hash(key));
    for (TKeyItem* item = FLastBucket->First(); item; item = item->Next()) {
        if (KeysEqual(item->Key(), key)) {
            FLastItem = item;
            break;
        }
    }
    return FLastItem;
}

bool THashList::Exists(const UnicodeString& key)
{
    return Lookup(key) != nullptr;
}

TKeyItem* THashList::GetOrAdd(const UnicodeString& key)
{
    bool added;
    return GetOrAddEx(key, added);
}

TKeyItem* THashList::GetOrAddEx(const UnicodeString& key, bool& added)
{
    TKeyItem* item = Lookup(key);
    added = item == nullptr;
    if (added) {
        // Kept in a local because the TKeyItem constructor drops the remembered miss and with it
        // FLastBucket. Putting it back with the new item turns the miss into a hit, as FLastKey
        // still holds the key.
        THashItem* bucket = FLastBucket;
        item = NewKeyItem(bucket, key);
        FLastBucket = bucket;
        FLastItem = item;
    }
    return item;
}

bool THashList::TryGet(const UnicodeString& key, TKeyItem*& item)
{
    item = Lookup(key);
    return item != nullptr;
}

void THashList::FreeItem(TKeyItem* item, bool freeValues)
{
    if (freeValues)
        item->FreeAll();
    item->Unlink();
    Free(item);
}

bool THashList::Remove(const UnicodeString& key)
{
    return Delete(key, false);
}

bool THashList::Delete(const UnicodeString& key, bool freeValues)
{
    TKeyItem* item = Lookup(key);
    if (!item)
        return false;
    FreeItem(item, freeValues);
    return true;
}

void THashList::Clear(bool freeValues)
{
    for (size_t i = FBuckets.size(); i-- > 0;)
        if (THashItem* bucket = FBuckets[i])
            while (TKeyItem* item = bucket->First())
                FreeItem(item, freeValues);
}

int32_t THashList::ForEach(const TForEachMethod& method)
{
    if (!method)
        return 0;
    int32_t calls = 0;
    bool stop = false;
    for (size_t i = FBuckets.size(); i-- > 0;) {
        THashItem* bucket = FBuckets[i];
        if (!bucket)
            continue;
        for (TKeyItem* item = bucket->First(); item;) {
            // Read before the call, since the method may free item. It must leave the following
            // item in place, because the walk goes there next.
            TKeyItem* next = item->Next();
            method(this, item, stop);
            ++calls;
            if (stop)
                return calls;
            item = next;
        }
    }
    return calls;
}

void THashList::ListAll(TList* list)
{
    KOV_ASSERT(list != nullptr);
    ForEach([list](THashList*, TKeyItem* item, bool&) { list->Add(item); });
}

}  // namespace kov
