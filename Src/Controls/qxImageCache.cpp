// qxImageCache - a small registry from names to bitmap stores.
#include "qxImageCache.h"
#include "qxHashUtils.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include "qyExceptions.h"

namespace kov {

// Maps names to bitmap stores through a hash table of chained links. Put files a link in a bucket
// and hands it to the store as a tag. When the store lets go of the tag, disposing the link takes
// it out of the table, so entries can vanish without a call to the cache. Remove and Clear work
// from the other side: they take the link out and clear its Cache first, so that its disposal does
// not unlink it a second time.
void TImageLink::Dispose()
{
    if (Cache != nullptr)
        Cache->Unlink(this);
    Cache = nullptr;
    Name.clear();
    Store = nullptr;
    TRefObject::Dispose();
}

void TImageCache::Dispose()
{
    // Links point back to the cache without holding it, so they must be detached before it goes; a
    // store that outlives the cache would otherwise unlink through a dead pointer.
    Clear();
    TRefObject::Dispose();
}

void TImageCache::Unlink(TImageLink* link)
{
    KOV_ASSERT(!FBuckets.empty());
    // Walking the address of each pointer lets the first link of a chain be removed like the
    // others. The mask picks a bucket because the count is a power of two, and it needs the link's
    // Hash unchanged since filing.
    TImageLink** p = &FBuckets[link->Hash & uint32_t(FBuckets.size() - 1)];
    while (*p != nullptr && *p != link)
        p = &(*p)->Next;
    KOV_ASSERT_MSG(*p == link, "image cache link missing from its chain");
    *p = link->Next;
    link->Next = nullptr;
    --FCount;
}

TImageLink* TImageCache::Lookup(const UnicodeString& name, bool create)
{
    if (FCount < 1 && !create)
        return nullptr;
    std::string utf8 = UnicodeToUTF8(name);
    const uint32_t hash = ElfHash(utf8);
    if (!FBuckets.empty()) {
        for (TImageLink* l = FBuckets[hash & uint32_t(FBuckets.size() - 1)]; l; l = l->Next)
            if (l->Hash == hash && l->Name == utf8)
                return l;
    }
    if (!create)
        return nullptr;
    // Keeps the average chain at one link or less. The first entry makes 32 buckets; the 33rd
    // finds FCount = 32 and doubles them to 64.
    if (FCount >= int32_t(FBuckets.size())) {
        const size_t newCount = FBuckets.empty() ? 32 : FBuckets.size() * 2;
        KOV_ASSERT(newCount > size_t(FCount));
        std::vector<TImageLink*> grown(newCount, nullptr);
        for (TImageLink* head : FBuckets) {
            while (head != nullptr) {
                // Saved first, because moving the link into its new chain overwrites Next. The
                // stored hash spares hashing the names again.
                TImageLink* next = head->Next;
                TImageLink*& slot = grown[head->Hash & uint32_t(newCount - 1)];
                head->Next = slot;
                slot = head;
                head = next;
            }
        }
        FBuckets.swap(grown);
    }
    // The birth reference is the caller's to hand to a store.
    auto* link = New<TImageLink>().Detach();
    link->Cache = this;
    link->Hash = hash;
    link->Name = std::move(utf8);
    TImageLink*& slot = FBuckets[hash & uint32_t(FBuckets.size() - 1)];
    link->Next = slot;
    slot = link;
    ++FCount;
    // A new link is returned with a nil Store; Put must fill it before anything else runs, since
    // Clear asserts that a store is there.
    return link;
}

TBitmapStore* TImageCache::Find(const UnicodeString& name)
{
    TImageLink* link = Lookup(name, false);
    return link ? link->Store : nullptr;
}

void TImageCache::Put(const UnicodeString& name, TBitmapStore* store)
{
    KOV_ASSERT(store != nullptr);
    const int32_t before = FCount;
    TImageLink* link = Lookup(name, true);
    const bool made = FCount != before;
    // A new link has a nil Store and store is not nil, so this return is taken for existing
    // entries alone and no birth reference is lost.
    if (link->Store == store)
        return;
    // Held across the move: the old store's tag list may hold the only other reference.
    if (!made)
        TRefObject::AddRef(link);
    if (link->Store != nullptr)
        link->Store->RemoveTag(link);
    store->AddTag(link);
    link->Store = store;
    // Gives up the birth reference or the one added above, leaving the link to the new store's tag
    // list.
    Free(link);
}

bool TImageCache::Remove(const UnicodeString& name)
{
    TImageLink* link = Lookup(name, false);
    if (link == nullptr)
        return false;
    Unlink(link);
    // Without this, dropping the tag could dispose the link, which would look for itself in a
    // chain it has already left and fail the assertion. The link must not be touched after
    // RemoveTag.
    link->Cache = nullptr;
    if (link->Store != nullptr)
        link->Store->RemoveTag(link);
    return true;
}

void TImageCache::Clear()
{
    for (TImageLink*& head : FBuckets) {
        while (head != nullptr) {
            TImageLink* link = head;
            // The head moves on before RemoveTag, which may destroy the link.
            head = link->Next;
            link->Next = nullptr;
            link->Cache = nullptr;
            --FCount;
            KOV_ASSERT(link->Store != nullptr);
            link->Store->RemoveTag(link);
        }
    }
    FCount = 0;
    FBuckets.clear();
}

void PutImage(TImageCache* cache, const UnicodeString& name, TImage* image)
{
    if (image != nullptr)
        cache->Put(name, image->Store());
    else
        cache->Remove(name);
}

TRef<TImage> GetImage(TImageCache* cache, const UnicodeString& name)
{
    TBitmapStore* store = cache->Find(name);
    if (store == nullptr)
        return nullptr;
    return New<TImage>(store);
}

}  // namespace kov
