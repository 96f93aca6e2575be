// Dev3DTexStore - device textures made from decoded images, kept with the image so that each
// image goes up once per screen and variant and is reused on every later frame.
//
// The per-image cache (TTexStore) rides on the image's bitmap store as a tag: its textures
// live exactly as long as the decoded image and need no eviction. The drawer owns one
// TTextureSource per screen. Any drawing thread may ask for textures: the store's own lock
// guards one look-up or insertion at a time, and loading and uploading run outside it (two
// threads making the same texture settle on the first one stored).
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <mutex>

namespace kov {

class T3DScreen;
class TImage;
class TMultiTexture6;
class TTextureManager6;

// A level bitmap of a class the textures cannot take.
KOV_EXCEPTION(EInvalidCast, TCommonException)

// A variant of an image's texture.
struct TTexKey {
    int32_t Level = 0;    // mip level, 0 or more
    int32_t Columns = 1;  // atlas grid; only with Tiled
    int32_t Rows = 1;
    uint8_t Tiled = 0;
    uint8_t Premultiplied = 0;
};

// One cached texture. Owner is the id of the texture source that made it: ids are never
// reused, so a source made where a freed one lived never sees the old one's textures.
class TTexItem : public TRefObject {
public:
    TTexItem(uint64_t owner, TMultiTexture6* texture, const TTexKey& key);
    void Dispose() override;  // frees the texture and nothing else
    bool Matches(uint64_t owner, const TTexKey& key) const;

    uint64_t Owner = 0;
    TMultiTexture6* Texture = nullptr;  // owned
    TTexKey Key;
    TTexItem* Next = nullptr;           // the chain's next; owned by the store
};

// The textures of one decoded image, in 8 chains by mip level.
class TTexStore : public TRefObject {
public:
    void Dispose() override;  // frees every item
    // The item matching (owner, key) or nil; call with the store locked.
    TTexItem* Find(uint64_t owner, const TTexKey& key) const;
    // Puts an item at the head of its chain (Level mod 8); call with the store locked. Takes
    // the item's reference.
    void Add(TTexItem* item);
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    size_t ItemCount() const;  // under the lock
    static int32_t ChainOf(const TTexKey& key) { return key.Level & 7; }
    TTexItem* Chain(int32_t index) const { return FChains[index]; }

private:
    mutable std::recursive_mutex FLock;
    TTexItem* FChains[8] = {};
};

// The store of an image, made and attached when create is set; nil otherwise when missing.
TTexStore* GetTexStore(TImage* image, bool create);

// The texture front of one screen.
class TTextureSource : public TRefObject {
public:
    // screen must outlive the source.
    explicit TTextureSource(T3DScreen* screen);
    // Frees the tile manager; the textures this source made stay in the images' stores (their
    // tiles go back to no pool) until the images go, and no other source ever gets them.
    void Dispose() override;
    // The texture of image for this source and key, made on first use. Never nil; belongs to
    // the image's store and may be used while the caller holds the image. Level bitmaps that
    // cannot be loaded raise the imaging library's errors, leaving the store as it was.
    TMultiTexture6* GetTexture(TImage* image, const TTexKey& key);

    T3DScreen* Screen() const { return FScreen; }
    TTextureManager6* TileManager() const { return FTileManager; }
    uint64_t Id() const { return FId; }
    // Textures made by this source (tests count uploads with it).
    int64_t MadeCount() const { return FMade; }

private:
    T3DScreen* FScreen = nullptr;
    TTextureManager6* FTileManager = nullptr;  // owned
    uint64_t FId = 0;
    int64_t FMade = 0;
};

}  // namespace kov
