// qxHashLists - THashList, a table from UTF-16 keys to lists of values.
//
// Each key has one TKeyItem, a TList of the values filed under it (the values are not owned:
// only Delete and Clear free them, when asked). The number of buckets is fixed at creation.
// The last lookup is remembered, so a lookup followed by an insert or read of the same key
// hashes once. Keys compare exactly; subclasses change the hash and the comparison (for keys
// without regard to case, say). Not thread-safe: one thread, or under the owner's lock.
#pragma once
#include "qxLists.h"
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class THashList;
class TKeyItem;

// One bucket: its key items, oldest first. Owned by its THashList.
class THashItem : public TRefObject {
public:
    explicit THashItem(THashList* owner) : FOwner(owner) {}
    void Dispose() override;  // frees the items, oldest first (not their values)

    THashList* Owner() const { return FOwner; }
    TKeyItem* First() const { return FFirst; }
    TKeyItem* Last() const { return FLast; }

private:
    friend class TKeyItem;
    friend class THashList;
    THashList* FOwner;
    TKeyItem* FFirst = nullptr;
    TKeyItem* FLast = nullptr;
};

// One key and the list of its values. Owned by its bucket; freeing it (THashList.Remove)
// takes it out of the table.
class TKeyItem : public TList {
public:
    // Appends the new item to the end of bucket's chain.
    TKeyItem(THashItem* bucket, const UnicodeString& key);
    void Dispose() override;

    THashItem* Bucket() const { return FBucket; }
    TKeyItem* Prev() const { return FPrev; }
    TKeyItem* Next() const { return FNext; }
    const UnicodeString& Key() const { return FKey; }

private:
    friend class THashItem;
    friend class THashList;
    void Unlink();

    THashItem* FBucket = nullptr;
    TKeyItem* FPrev = nullptr;
    TKeyItem* FNext = nullptr;
    UnicodeString FKey;
};

class THashList : public TRefObject {
public:
    // Called for each item by ForEach; setting stop ends the walk. May free the item.
    using TForEachMethod = std::function<void(THashList* list, TKeyItem* item, bool& stop)>;

    // bucketCount below 1 counts as 1; it never changes.
    explicit THashList(int32_t bucketCount);
    void Dispose() override;  // frees the buckets with their items, not the values

    // The ELF hash over the low 8 bits of each UTF-16 unit.
    virtual uint32_t Hash(const UnicodeString& key);
    // The bucket of a hash, created when empty.
    virtual THashItem* GetBucket(uint32_t hash);
    virtual TKeyItem* NewKeyItem(THashItem* bucket, const UnicodeString& key);
    // Empties the lookup cache when it holds item; runs when an item leaves the table.
    virtual void ForgetItem(TKeyItem* item);
    // Exact, case-sensitive.
    virtual bool KeysEqual(const UnicodeString& a, const UnicodeString& b);
    virtual bool Exists(const UnicodeString& key);
    // The key's item, created (with an empty value list) when missing. Owned by the table.
    virtual TKeyItem* GetOrAdd(const UnicodeString& key);
    virtual TKeyItem* GetOrAddEx(const UnicodeString& key, bool& added);
    // The key's item or nil; true when found.
    virtual bool TryGet(const UnicodeString& key, TKeyItem*& item);

    // Frees the key's item, not its values; false when the key is absent.
    bool Remove(const UnicodeString& key);
    // The same, freeing the values first when freeValues.
    bool Delete(const UnicodeString& key, bool freeValues);
    // Frees every item (and its values when freeValues); the buckets stay.
    void Clear(bool freeValues);
    // Visits the items, buckets from the last slot to the first, each bucket oldest first.
    // The number of calls; 0 without a method.
    int32_t ForEach(const TForEachMethod& method);
    // Appends every item to list (not nil: assertion), in ForEach order.
    void ListAll(TList* list);

    int32_t BucketCount() const { return int32_t(FBuckets.size()); }

private:
    friend class TKeyItem;
    TKeyItem* Lookup(const UnicodeString& key);
    // Takes item out of its bucket and the cache, then frees it.
    void FreeItem(TKeyItem* item, bool freeValues);

    std::vector<THashItem*> FBuckets;
    UnicodeString FLastKey;
    THashItem* FLastBucket = nullptr;
    TKeyItem* FLastItem = nullptr;
};

}  // namespace kov
