// qxImageCache - a small registry from names to bitmap stores, for generated pictures made
// once and reused (the tile shadows of one size).
//
// The cache does not keep its stores alive: each entry is a link riding on its store as a
// tag, so the entry goes when the store goes and the store always knows the entries naming
// it. Names are compared byte for byte in UTF-8 ("a" and "A" differ). One thread (the UI
// thread); no locking.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

class TBitmapStore;
class TImage;
class TImageCache;

// One entry: lives on its store's tag list, which holds its only reference.
class TImageLink : public TRefObject {
public:
    void Dispose() override;  // leaves its cache's chain, then forgets name and store

    TImageLink* Next = nullptr;    // the next link of the same bucket
    TImageCache* Cache = nullptr;  // null once detached
    uint32_t Hash = 0;
    std::string Name;              // UTF-8
    TBitmapStore* Store = nullptr;
};

class TImageCache : public TRefObject {
public:
    void Dispose() override;  // Clear

    // The store filed under name, or null; borrowed.
    virtual TBitmapStore* Find(const UnicodeString& name);
    // Files store (must not be null: assertion) under name, replacing an earlier store.
    virtual void Put(const UnicodeString& name, TBitmapStore* store);
    // False when there is no such entry.
    virtual bool Remove(const UnicodeString& name);
    // Drops every entry (the stores lose their tags).
    void Clear();

    int32_t BucketCount() const { return int32_t(FBuckets.size()); }
    int32_t Count() const { return FCount; }

private:
    friend class TImageLink;
    TImageLink* Lookup(const UnicodeString& name, bool create);
    void Unlink(TImageLink* link);  // from its chain; asserts that it is there
    std::vector<TImageLink*> FBuckets;  // 0 or a power of two heads
    int32_t FCount = 0;
};

// Put with the image's store; a null image removes the name.
void PutImage(TImageCache* cache, const UnicodeString& name, TImage* image);
// A new image over the store filed under name, or empty.
TRef<TImage> GetImage(TImageCache* cache, const UnicodeString& name);

}  // namespace kov
