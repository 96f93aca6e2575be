// qxImage - shared, mip-mapped image stores, images and the registry of image loaders.
//
// A decoded image is shared through one TBitmapStore per opened file. The store hands out its
// picture at any mip level (level n is level 0 halved n times) in any pixel format and bitmap
// class, making each combination once, under the store's level lock, and keeping it until the
// store goes. Codec modules make stores through loader functions registered here, in trial
// order, by file extension; callers open images with LoadImageFromFile / Stream / Bytes and
// get a TImage, a light handle on a store. Any thread may ask a store for levels: requests of
// one store serialise on its lock. The bitmaps handed out belong to the store, live as long
// as it and are read-only for everyone else. The registry and the hooks are written during
// start-up only.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxBitmap.h"
#include "qxByteString.h"
#include "qxColorProfile.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kov {

class TDirectBitmap;
class TList;
class TPixelFormat;
class TStream;
class TSysBitmap;

// A store whose codec gave no picture for a level it should have (bad data found late).
KOV_EXCEPTION(EImageError, TCommonException)

struct TImageParams {
    UnicodeString FileName;  // the name the image was opened under
    int32_t Width = 0;       // of level 0 as delivered (after any rotation)
    int32_t Height = 0;
    TPixelFormat* PixelFormat = nullptr;  // the natural format; its alpha decides how levels
                                          // are derived
};

// A level's bitmap on its way into a store's cache.
struct TLevelRecord {
    TRef<TBitmap> Bitmap;  // empty: the codec cannot give this level
    bool Made = false;     // made for this request: nobody else holds it, it may change
    int32_t Level = 0;
};

class TSysBitmapStore;
// Applied to each bitmap a codec delivers (the turns of an image's orientation).
using TPostLoadProc = void (*)(TSysBitmapStore* store, TLevelRecord& rec);
// Called once while a store is made; may swap Width and Height. Empty: nothing to do.
using TLoadCallback = std::function<TPostLoadProc(TImageParams& params)>;

class TBitmapStore : public TRefObject {
public:
    void Dispose() override;

    // The level's bitmap in format (null: the level's own) and class (null: any), made and
    // cached on first request. Raises EImageError when the codec gives no picture; the
    // assertions are for impossible requests (a class no module makes, a level below 0).
    // The store keeps the bitmap.
    TBitmap* GetMipBitmap(int32_t level, TPixelFormat* format, TBitmapClass bitmapClass);

    // Tags: objects riding on the store (an atlas's tile layout). The store holds a reference
    // of its own to each until it goes or the tag is removed.
    void AddTag(TRefObject* tag);
    // The first tag passing test (IsInstanceOf<C>), or null; makes no list.
    TRefObject* FindTag(bool (*test)(const TRefObject*)) const;
    template <class C>
    C* FindTag() const
    {
        return static_cast<C*>(FindTag(&IsTagOf<C>));
    }
    // Drops the store's reference; false when the tag was not there.
    bool RemoveTag(TRefObject* tag);

    TImageParams Params;
    TRef<TColorProfile> ColorProfile;  // the file's profile, set by the codec while loading
    TBitmapProgress OnProgress;        // given to every bitmap the store makes

    // The most levels a store keeps: far below any image's 1 x 1 level.
    static constexpr int32_t kMaxMipLevel = 62;

protected:
    TBitmapStore() = default;
    // The native bitmap of a level; rec.Bitmap empty when there is none.
    virtual void GetMipLevel(TLevelRecord& rec, int32_t level, TPixelFormat* format,
                             TBitmapClass bitmapClass) = 0;
    // bitmap when it serves a request for (class, format), else null.
    virtual TBitmap* Match(TBitmap* bitmap, TBitmapClass bitmapClass, TPixelFormat* format);

private:
    template <class C>
    static bool IsTagOf(const TRefObject* obj)
    {
        return dynamic_cast<const C*>(obj) != nullptr;
    }
    struct TLevelCache {
        std::vector<TRef<TBitmap>> Bitmaps;  // the native bitmap first, then conversions
    };
    std::recursive_mutex FLevelLock;  // every level request, re-entered by derivations
    std::vector<TLevelCache> FLevels;
    mutable std::mutex FTagLock;
    TList* FTags = nullptr;  // made on first AddTag; holds a reference per tag
};

// The base of every decoded store: asks the codec for a level (LoadLevel) and, when it cannot
// give one, derives it by halving the level above in straight or premultiplied form.
class TSysBitmapStore : public TBitmapStore {
public:
    TPostLoadProc PostLoad = nullptr;
    // Set by the opener of a file's picture: a codec failing on the data later than its header
    // gives the imaging seam's stand-in (DamagedLevel) instead of an error. Generated pictures
    // (texts, masks) keep their errors.
    bool StandInWhenDamaged = false;

protected:
    // Params := (fileName, size, format); a callback's answer becomes PostLoad.
    TSysBitmapStore(const UnicodeString& fileName, TSize size, TPixelFormat* format,
                    const TLoadCallback& callback);
    void GetMipLevel(TLevelRecord& rec, int32_t level, TPixelFormat* format,
                     TBitmapClass bitmapClass) override;
    TBitmap* Match(TBitmap* bitmap, TBitmapClass bitmapClass, TPixelFormat* format) override;
    // The codec's own bitmap of a level, or rec.Bitmap empty to have it derived.
    virtual void LoadLevel(TLevelRecord& rec, int32_t level) = 0;

private:
    void DeriveLevel(TLevelRecord& rec, int32_t level, TPixelFormat* format,
                     TBitmapClass bitmapClass);
    UnicodeString FDamage;  // why the codec failed (DamagedLevel); empty: it has not
};

// A store over a bitmap in memory: level 0 is the bitmap, the others are derived.
class TWrapperBitmapStore : public TSysBitmapStore {
public:
    // bitmap must be given (assertion). ownsBitmap: the store holds a reference of its own;
    // otherwise the bitmap must outlive the store.
    TWrapperBitmapStore(const UnicodeString& fileName, TSysBitmap* bitmap, bool ownsBitmap,
                        const TLoadCallback& callback);
    void Dispose() override;

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TSysBitmap* FBitmap = nullptr;
    bool FOwnsBitmap = false;
};

// A handle on a store with a copy of its parameters.
class TImage : public TRefObject {
public:
    // store must be given (assertion); the image holds a reference of its own.
    explicit TImage(TBitmapStore* store);
    void Dispose() override;
    virtual TRef<TImage> Clone() const;

    TBitmapStore* Store() const { return FStore; }
    const TImageParams Params;

    // Level 0 in the store's own format and class.
    TBitmap* GetBitmap() const;
    // Level 0 as a direct bitmap in A8R8G8B8 (images with alpha) or R8G8B8.
    TDirectBitmap* GetDirectBitmap() const;
    // The image's own tag list, made on first use; it holds a reference per item.
    TList* GetTagList();

private:
    TBitmapStore* FStore = nullptr;
    TList* FTags = nullptr;
};

// Level 0 as a row-pointer bitmap: R8G8B8 unless wantAlpha and the image has alpha; then
// premultiplied (A8r8g8b8) when forcePremultiplied, or wantPremultiplied and the image's
// format is premultiplied; else A8R8G8B8. Borrowed from the image's store.
TSysBitmap* GetImageSysBitmap(const TImage* image, bool wantAlpha, bool wantPremultiplied,
                              bool forcePremultiplied);
// The deepest level still larger than the wanted size in both directions (0 when level 0 is
// not). The wanted sizes must be at least 1 (assertion).
int32_t CalcMipLevel(TSize size, int32_t wantWidth, int32_t wantHeight);
// An image over a bitmap in memory (null for null). ownsBitmap: the image holds a reference of
// its own to what it keeps; otherwise a kept bitmap must outlive the image. A direct bitmap is
// wrapped, any other class that is no row-pointer bitmap copied.
TRef<TImage> CreateImageFromBitmap(TBitmap* bitmap, bool ownsBitmap,
                                   const UnicodeString& fileName);

// The tile layout of a store whose level 0 holds several frames side by side (filled by the
// atlas loader).
class TTilesTag : public TRefObject {
public:
    // Attached to store (when given) with AddTag.
    explicit TTilesTag(TBitmapStore* store);
    int32_t TileCount = 0, Columns = 0, Rows = 0, TileWidth = 0, TileHeight = 0;
    int32_t TotalDuration = 0, FrameDuration = 0;
    TByteString Durations;  // the frame durations separated by ","
    int32_t LoopCount = 0;
};
TTilesTag* FindTilesTag(const TImage* image);

// What this library asks of the 3D layer's image textures: the 3D layer derives its texture
// from this, and the program's imaging seam makes them (ImageTexture).
class TImageTexBase : public TRefObject {
public:
    // The object the texture was made for; null once that object has gone.
    virtual TRefObject* SourceObject() const = 0;
    // Forgets the owner list, so freeing the texture does not touch the list again.
    virtual void DetachFromList() = 0;
    // The texture's pixels: rect (non-empty, inside bitmap) of bitmap cut into tilesX x tilesY
    // tiles, with border pixels when bordered. ownsBitmap: the texture holds a reference.
    virtual void SetSourceBitmap(TSysBitmap* bitmap, bool ownsBitmap, const TRect& rect,
                                 int32_t tilesX, int32_t tilesY, bool bordered,
                                 uint32_t flags) = 0;
};
// The texture of key in list, made from image's level 0 (premultiplied, bordered when
// premultiplied) when missing. Textures whose object has gone leave the list on the way.
// Borrowed from the list. Needs the imaging seam's ImageTexture (an error naming the seam).
TImageTexBase* GetImageTexture(TList* list, TRefObject* key, TImage* image);

// Loaders: (stream, name, ownsStream, callback) -> a new store, or null when the stream is not
// of the loader's format (stream left where it was and not released). On success with
// ownsStream the loader has released the caller's reference to the stream (it may keep one of
// its own). A damaged file of the loader's format may raise.
using TImageLoaderFunc = TRef<TBitmapStore> (*)(TStream* stream, const UnicodeString& name,
                                                bool ownsStream, const TLoadCallback& callback);
// Start-up only. Each extension loses leading blanks and one "*" and gains a leading "."
// ("*.JPG" -> ".JPG", "png" -> ".png").
void RegisterImageLoader(TImageLoaderFunc loader, std::vector<UnicodeString> extensions);
// Offers the stream to the loaders registered for fileName's extension (every loader for a
// name without one), in registration order; the first store wins. A ".bmp" file (any case)
// holding PNG data goes to the ".png" loaders. ownsStream: the caller's reference is handed
// over and released in every outcome, an exception included.
TRef<TBitmapStore> LoadBitmapStore(TStream* stream, const UnicodeString& fileName,
                                   bool ownsStream, const TLoadCallback& callback);
// The same with the back end's orientation reader (BackEndLoadRotation), as an image; null when no loader accepts the stream.
TRef<TImage> LoadImageFromStream(TStream* stream, const UnicodeString& fileName,
                                 bool ownsStream);
TRef<TImage> LoadImageFromStreamNoOwn(TStream* stream, const UnicodeString& fileName);
// Opens the file through the ReadFile hook; null when there is no such file.
TRef<TImage> LoadImageFromFile(const UnicodeString& fileName);
TRef<TImage> LoadImageFromBytes(const TByteString& bytes, const UnicodeString& fileName);

// Whether the next 8 bytes are the PNG signature; the position is left where it was.
bool StreamStartsWithPng(TStream& stream);

// Replaces rec's bitmap by its conversion to format (must be given) and class.
void ConvertLevel(TLevelRecord& rec, TPixelFormat* format, TBitmapClass bitmapClass,
                  const TBitmapProgress& progress);
// Puts newBitmap into rec with progress as its handler.
void ReplaceLevelBitmap(TLevelRecord& rec, TRef<TBitmap> newBitmap, bool made,
                        const TBitmapProgress& progress);

// The orientation turns applied while levels load: 180 degrees, 90 clockwise, 90 counter
// (EXIF orientations 3, 6 and 8).
void RotateLevel180(TSysBitmapStore* store, TLevelRecord& rec);
void RotateLevel90CW(TSysBitmapStore* store, TLevelRecord& rec);
void RotateLevel90CCW(TSysBitmapStore* store, TLevelRecord& rec);


// Damaged pictures. A codec that decoded part of a picture names the file through
// ReportDamagedImage; a store marked StandInWhenDamaged whose codec fails on level 0 (or gives
// none) asks the imaging seam's DamagedLevel for a stand-in of level 0's size, which it keeps:
// the codec is not asked again and its callers see a picture. Without that member (the
// default) or the mark the failure passes to the caller. It runs under the store's level lock
// on the asking thread.
// One line naming fileName, the reason (what) and what is shown (shownAs), written to the log
// and to standard error once a process for each file name (at most kMaxDamagedImagesNamed
// names; later ones go unnamed). Any thread.
void ReportDamagedImage(const UnicodeString& fileName, const UnicodeString& what,
                        const UnicodeString& shownAs);
inline constexpr size_t kMaxDamagedImagesNamed = 4096;
// A media file that gives nothing of its kind ("picture", "sound", "video"): the line names
// fileName, the reason (what) and what stands in for it (shownAs), once a process for each file
// name, sharing ReportDamagedImage's names and limit. Any thread.
void ReportUndecodableFile(const UnicodeString& kind, const UnicodeString& fileName,
                           const UnicodeString& what, const UnicodeString& shownAs);
// How many files the two reports above have named in this process: what a written show or
// video holds stand-ins for. Any thread.
size_t StandInFilesNamed();

void InitImageModule();
void FinishImageModule();

}  // namespace kov
