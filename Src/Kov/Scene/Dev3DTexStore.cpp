// Dev3DTexStore - device textures of decoded images.
#include "Dev3DTexStore.h"
#include "Dev3DExt2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <atomic>

namespace kov {

namespace {

// Finding a store and attaching a new one are one step for every image.
std::mutex& TexStoreTagLock()
{
    static std::mutex lock;
    return lock;
}

// Starts at 1, so the default Owner of 0 matches no source.
std::atomic<uint64_t> NextTextureSourceId{1};

}  // namespace

TTexItem::TTexItem(uint64_t owner, TMultiTexture6* texture, const TTexKey& key)
    : Owner(owner), Texture(texture), Key(key)
{
}

void TTexItem::Dispose()
{
    FreeAndNil(Texture);
    TRefObject::Dispose();
}

bool TTexItem::Matches(uint64_t owner, const TTexKey& key) const
{
    if (Owner != owner || Key.Level != key.Level || Key.Tiled != key.Tiled ||
        Key.Premultiplied != key.Premultiplied)
        return false;
    // The grid counts only for tiled keys: two untiled keys of one level match even if one says 4
    // columns and the other 1.
    return !key.Tiled || (Key.Columns == key.Columns && Key.Rows == key.Rows);
}

void TTexStore::Dispose()
{
    for (TTexItem*& head : FChains) {
        while (head) {
            // Read before the item is freed, since the link lives in the item.
            TTexItem* next = head->Next;
            Free(head);
            head = next;
        }
    }
    TRefObject::Dispose();
}

TTexItem* TTexStore::Find(uint64_t owner, const TTexKey& key) const
{
    // Levels 1 and 9 share chain 1, so Matches still compares the full level.
    for (TTexItem* item = FChains[ChainOf(key)]; item; item = item->Next)
        if (item->Matches(owner, key))
            return item;
    return nullptr;
}

void TTexStore::Add(TTexItem* item)
{
    TTexItem*& head = FChains[ChainOf(item->Key)];
    item->Next = head;
    head = item;
}

size_t TTexStore::ItemCount() const
{
    size_t n = 0;
    for (TTexItem* head : FChains)
        for (TTexItem* item = head; item; item = item->Next)
            ++n;
    return n;
}

TTexStore* GetTexStore(TImage* image, bool create)
{
    TBitmapStore* bitmaps = image->Store();
    std::lock_guard<std::mutex> guard(TexStoreTagLock());
    if (TTexStore* store = bitmaps->FindTag<TTexStore>())
        return store;
    if (!create)
        return nullptr;
    auto* store = new TTexStore;
    bitmaps->AddTag(store);  // the bitmap store takes a reference of its own
    // Gives up the creating reference only after the tag holds its own; the returned pointer then
    // lives on through the bitmap store.
    Free(store);
    return store;
}

// Relaxed order is enough for the id: it has to be unique and orders no other memory.
TTextureSource::TTextureSource(T3DScreen* screen)
    : FScreen(screen), FTileManager(new TTextureManager6(screen)),
      FId(NextTextureSourceId.fetch_add(1, std::memory_order_relaxed))
{
}

void TTextureSource::Dispose()
{
    FreeAndNil(FTileManager);
    FScreen = nullptr;
    TRefObject::Dispose();
}

TMultiTexture6* TTextureSource::GetTexture(TImage* image, const TTexKey& key)
{
    KOV_ASSERT_MSG(key.Level >= 0, "TTextureSource.GetTexture: level below 0");
    TTexStore* store = GetTexStore(image, true);
    store->Lock();
    TTexItem* found = store->Find(FId, key);
    store->Unlock();
    // Usable after the unlock because the store drops items only when it is disposed itself.
    if (found)
        return found->Texture;

    // Loading and uploading run outside every lock.
    TPixelFormat* own = image->Params.PixelFormat;
    // An image without a pixel format counts as having no alpha, and then a premultiplied key
    // changes neither the format nor the flag passed on.
    const bool alpha = own && own->HasAlpha;
    // A premultiplied variant of an image with alpha goes up premultiplied at every level:
    // the store converts once and keeps the conversion with the image.
    TPixelFormat* format = key.Premultiplied && alpha ? A8r8g8b8 : nullptr;
    TBitmap* level = image->Store()->GetMipBitmap(key.Level, format, BitmapClassOf<TSysBitmap>());
    auto* bitmap = dynamic_cast<TSysBitmap*>(level);
    if (!bitmap)
        throw EInvalidCast(u"TTextureSource.GetTexture: the level bitmap is no TSysBitmap");
    auto texture = TRef<TMultiTexture6>::Adopt(new TMultiTexture6(FTileManager));
    // A grid needs cells of at least one pixel. A level 8 wide with 16 columns gives 8 / 16 = 0,
    // so the texture takes the whole bitmap as one cell, yet is cached under the tiled key.
    const bool atlas = key.Tiled && key.Columns >= 1 && key.Rows >= 1 &&
                       bitmap->Width() / key.Columns >= 1 && bitmap->Height() / key.Rows >= 1;
    texture->SetSource(bitmap, true, {0, 0, bitmap->Width(), bitmap->Height()},
                       atlas ? key.Columns : 1, atlas ? key.Rows : 1,
                       key.Premultiplied && alpha, atlas);
    // The item takes over the texture's reference, so dropping the item frees both.
    auto item = TRef<TTexItem>::Adopt(new TTexItem(FId, texture.Detach(), key));

    store->Lock();
    // Looked up again because another thread may have stored the same variant while this one was
    // loading without the lock.
    found = store->Find(FId, key);
    if (!found) {
        // Detached because the store takes this reference; otherwise the item would be freed on
        // return.
        TTexItem* added = item.Detach();
        store->Add(added);
        ++FMade;
        store->Unlock();
        return added->Texture;
    }
    store->Unlock();
    return found->Texture;  // another thread stored it first; ours goes with item
}

}  // namespace kov
