// qxDev3DImageUtils - image textures: the tiled textures of decoded image stores.
//
// An image drawn on a screen gets one TImageTex per texture manager; the textures of one image
// store live in a TImageTexStore riding on the store's tags, so drawing the image again on the
// same screen reuses its tiles, and the textures go with the store. The imaging library finds
// and makes them through GetImageTexture (qxImage) and the imaging seam's ImageTexture, which
// the programs fill with CreateImageTexForManager. The lists are not locked: one drawing thread uses an image's textures
// at a time.
#pragma once
#include "Dev3DExt2.h"
#include "qxLists.h"

namespace kov {

class TBitmapStore;
class TImageTexStore;

// The tiled texture of one image store on one texture manager.
class TImageTex : public TMultiTexture6 {
public:
    // Appends itself to store (when given), whose entry holds the texture's first reference.
    TImageTex(TTextureManager6* manager, TList* store);
    // Leaves the store first, when still in one.
    void Dispose() override;
    // Forgets the store (it is leaving it, or the store is going).
    void DetachFromList() override { FStore = nullptr; }
    TList* Store() const { return FStore; }  // nil once detached

private:
    TList* FStore = nullptr;
    int32_t FIndex = -1;  // in the store, as far as it knows
};

// The image textures of one image store; an item of the store's tags. Going, it frees its
// textures.
class TImageTexStore : public TList {
public:
    void Dispose() override;
};

// The image texture list of store, made and added to its tags on first use; nil for nil.
// Borrowed from the store.
TImageTexStore* GetImageTexStore(TBitmapStore* store);

// The imaging seam's ImageTexture: a new TImageTex for key, the texture manager it draws on
// (assertion when key is none), appended to list.
TImageTexBase* CreateImageTexForManager(TRefObject* key, TList* list);

}  // namespace kov
