// qxDev3DImageUtils - image textures: the tiled textures of decoded image stores.
#include "qxDev3DImageUtils.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <mutex>

namespace kov {

namespace {

// Finding and adding an image store's texture list is one step for every caller here.
std::mutex& ImageTexStoreLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

TImageTexBase* CreateImageTexForManager(TRefObject* key, TList* list)
{
    auto* manager = dynamic_cast<TTextureManager6*>(key);
    KOV_ASSERT_MSG(manager, "CreateImageTex: the key is no texture manager");
    return New<TImageTex>(manager, list).Detach();
}

TImageTex::TImageTex(TTextureManager6* manager, TList* store) : TMultiTexture6(manager)
{
    if (store) {
        FIndex = store->Add(this);
        if (FIndex >= 0)
            FStore = store;
    }
}

void TImageTex::Dispose()
{
    if (FStore) {
        // Others delete entries with the rest moving down, so the stored index is only where
        // the search starts.
        int32_t i = FIndex;
        if (FStore->Get(i) != this)
            i = FStore->IndexOf(this);
        KOV_ASSERT_MSG(i >= 0, "TImageTex: not in its store");
        const int32_t last = FStore->Count() - 1;
        TRefObject* moved = FStore->Get(last);
        FStore->Put(i, moved);
        if (auto* tex = dynamic_cast<TImageTex*>(moved))
            tex->FIndex = i;
        FStore->Delete(last);
        FStore = nullptr;
    }
    TMultiTexture6::Dispose();
}

void TImageTexStore::Dispose()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* tex = dynamic_cast<TImageTexBase*>(Get(i)))
            tex->DetachFromList();
    FreeAllDetached();
    TList::Dispose();
}

TImageTexStore* GetImageTexStore(TBitmapStore* store)
{
    if (!store)
        return nullptr;
    std::lock_guard<std::mutex> guard(ImageTexStoreLock());
    if (auto* found = store->FindTag<TImageTexStore>())
        return found;
    TRef<TImageTexStore> list = New<TImageTexStore>();
    store->AddTag(list.Get());
    return list.Get();
}

}  // namespace kov
