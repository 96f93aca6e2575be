// qxImage - shared, mip-mapped image stores, images and the registry of image loaders.
#include "qxImage.h"
#include "ImagingBackEnd.h"
#include "ImagingSeam.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxLists.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fmt/format.h>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

namespace kov {

namespace {

// Turns picture streams into shared stores of mip levels and hands out their bitmaps in the format
// and class a caller asks for. LoadBitmapStore offers a stream to the registered loaders in turn,
// and a TImage is a light handle on the store that results. A request runs through GetMipBitmap,
// which looks in the level cache, has GetMipLevel decode the level or halve the one above, and
// converts the result when it does not fit. The level cache and the tags have a lock each; the
// loader list has none, so loaders must be registered before threads start loading.
struct TImageLoaderEntry {
    TImageLoaderFunc Loader;
    std::vector<UnicodeString> Extensions;  // normalised: ".ext"
};
std::vector<TImageLoaderEntry> gImageLoaders;

// Skips leading blanks and control characters and one "*", then puts a dot in front when there is
// none: " *.jpg" gives ".jpg" and "png" gives ".png". Empty text or a lone "*" gives an empty
// extension.
UnicodeString NormaliseLoaderExtension(const UnicodeString& ext)
{
    size_t i = 0;
    while (i < ext.size() && ext[i] < 33)
        ++i;
    if (i < ext.size() && ext[i] == u'*')
        ++i;
    UnicodeString rest = ext.substr(i);
    if (rest.empty())
        return rest;
    if (rest[0] != u'.')
        rest.insert(rest.begin(), u'.');
    return rest;
}

bool IsSysBitmapClass(TBitmapClass cls)
{
    return InheritsFrom(cls, BitmapClassOf<TSysBitmap>());
}

// The work format of a turn: straight alpha when the bitmap has alpha, else 24 bits.
TPixelFormat* TurnWorkFormat(const TBitmap* bitmap)
{
    return bitmap->PixelFormat()->HasAlpha ? A8R8G8B8 : R8G8B8;
}

// Makes rec's bitmap a row-pointer bitmap in the work format that this request owns.
TSysBitmap* PrepareTurnSource(TSysBitmapStore* store, TLevelRecord& rec, TPixelFormat* work,
                              bool inPlace)
{
    const bool matches = MatchesBitmap(rec.Bitmap.Get(), work, BitmapClassOf<TSysBitmap>());
    // A turn in place must not write into pixels this record did not make: TWrapperBitmapStore
    // hands out its own bitmap with Made false. A quarter turn only reads its source, passes
    // inPlace false and is spared the copy.
    if (!matches || (inPlace && !rec.Made))
        ConvertLevel(rec, work, BitmapClassOf<TSysBitmap>(), store->OnProgress);
    return static_cast<TSysBitmap*>(rec.Bitmap.Get());
}

void RotateLevel90(TSysBitmapStore* store, TLevelRecord& rec, bool clockwise)
{
    TPixelFormat* work = TurnWorkFormat(rec.Bitmap.Get());
    TSysBitmap* source = PrepareTurnSource(store, rec, work, false);
    // Height and width change places: a 4000x3000 level becomes 3000x4000, so a quarter turn needs
    // a second bitmap.
    TRef<TSysBitmap> dest = CreateSysBitmap(source->Height(), source->Width(), work);
    dest->OnProgress = store->OnProgress;
    if (work->BitsPerPixel == 24) {
        if (clockwise)
            Rotate90CW24(source, dest.Get());
        else
            Rotate90CCW24(source, dest.Get());
    } else {
        if (clockwise)
            Rotate90CW32(source, dest.Get());
        else
            Rotate90CCW32(source, dest.Get());
    }
    // The record held the source, so the source pointer must not be used after this.
    ReplaceLevelBitmap(rec, std::move(dest), true, store->OnProgress);
}

}  // namespace

// Puts the position back after the look, so the loader that gets the stream next reads from the
// same place. A stream with fewer than 8 bytes left answers false.
bool StreamStartsWithPng(TStream& stream)
{
    static constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const int64_t pos = stream.GetPosition();
    uint8_t head[8] = {};
    const int32_t got = stream.Read(head, 8);
    stream.SetPosition(pos);
    return got == 8 && std::equal(head, head + 8, kPngSignature);
}

// TBitmapStore

void TBitmapStore::Dispose()
{
    {
        std::lock_guard lock(FLevelLock);
        FLevels.clear();
    }
    TList* tags;
    {
        std::lock_guard lock(FTagLock);
        // The list is taken out under the lock and freed after it, so a tag that calls the store's
        // tag methods while it goes does not wait for a lock this thread holds.
        tags = std::exchange(FTags, nullptr);
    }
    if (tags) {
        tags->FreeAll();
        Free(tags);
    }
    ColorProfile.Reset();
    TRefObject::Dispose();
}

// Answers the bitmap to hand out rather than yes or no, because it need not be the cached one: the
// TSysBitmapStore version may give the bitmap inside a wrapper.
TBitmap* TBitmapStore::Match(TBitmap* bitmap, TBitmapClass bitmapClass, TPixelFormat* format)
{
    return MatchesBitmap(bitmap, format, bitmapClass) ? bitmap : nullptr;
}

// The bitmap returned belongs to the cache and carries no reference for the caller; it lives until
// the store is disposed. A null format stands for the format of the level's first bitmap. The lock
// is held while a level is decoded, so a second thread waits and then finds the result, and
// deriving a level takes the same lock again on the same thread.
TBitmap* TBitmapStore::GetMipBitmap(int32_t level, TPixelFormat* format,
                                    TBitmapClass bitmapClass)
{
    KOV_ASSERT_MSG(level >= 0 && level <= kMaxMipLevel, "TBitmapStore.GetMipBitmap - Level");
    std::lock_guard lock(FLevelLock);
    if (FLevels.size() < size_t(level) + 1) {
        // Starts at 4 slots and doubles: level 5 on an empty cache needs 6 slots and gets 8.
        size_t n = std::max<size_t>(FLevels.size(), 4);
        while (n < size_t(level) + 1)
            n *= 2;
        FLevels.resize(n);
    }
    // A reference to the cache would not survive the recursion of a derivation (which may
    // grow FLevels): the level is always indexed afresh.
    for (const TRef<TBitmap>& entry : FLevels[size_t(level)].Bitmaps)
        if (TBitmap* m = Match(entry.Get(), bitmapClass, format))
            return m;

    TBitmap* base;
    if (FLevels[size_t(level)].Bitmaps.empty()) {
        TLevelRecord rec;
        rec.Level = level;
        GetMipLevel(rec, level, format, bitmapClass);
        // Nothing has been cached at this point, so a later request for the level tries again.
        if (!rec.Bitmap)
            throw EImageError(fmt::format("\"{}.GetMipLevel({})\" Not Assigned", ClassName(),
                                          level));
        KOV_ASSERT_MSG(rec.Level == level, "Incorrect MipLevelIndex");
        base = rec.Bitmap.Get();
        // The bare pointer in base stays good because the cache now holds the reference.
        FLevels[size_t(level)].Bitmaps.push_back(std::move(rec.Bitmap));
        if (TBitmap* m = Match(base, bitmapClass, format))
            return m;
    } else {
        // The first bitmap of a level is the source of every later conversion, so losses of one
        // conversion are not carried into the next.
        base = FLevels[size_t(level)].Bitmaps.front().Get();
    }
    if (!format)
        format = base->PixelFormat();
    KOV_ASSERT_MSG(format, "qxBitmap.DefBitmapClass Not Assigned");
    TRef<TBitmap> result = ConvertBitmap(base, format, bitmapClass, OnProgress);
    KOV_ASSERT_MSG(result, "Invalid Combination Of Bitmap Parameters");
    TBitmap* r = result.Get();
    // Converted forms are kept beside the first one, so the same request is answered from the
    // cache next time.
    FLevels[size_t(level)].Bitmaps.push_back(std::move(result));
    return r;
}

void TBitmapStore::AddTag(TRefObject* tag)
{
    KOV_ASSERT(tag);
    std::lock_guard lock(FTagLock);
    if (!FTags)
        FTags = New<TList>().Detach();
    // The store's own reference; RemoveTag or Dispose gives it back.
    TRefObject::AddRef(tag);
    FTags->Add(tag);
}

// The answer carries no reference: it is good only as long as the tag stays in the store's list.
// The test runs under the tag lock, so it must not call the store's tag methods.
TRefObject* TBitmapStore::FindTag(bool (*test)(const TRefObject*)) const
{
    std::lock_guard lock(FTagLock);
    if (!FTags)
        return nullptr;
    for (int32_t i = 0; i < FTags->Count(); ++i)
        if (TRefObject* t = FTags->Get(i); t && test(t))
            return t;
    return nullptr;
}

bool TBitmapStore::RemoveTag(TRefObject* tag)
{
    {
        std::lock_guard lock(FTagLock);
        if (!FTags || FTags->Remove(tag) < 0)
            return false;
    }
    // Gives back the reference AddTag took, outside the lock. A tag that was not in the list is
    // left alone.
    Free(tag);
    return true;
}

// TSysBitmapStore

TSysBitmapStore::TSysBitmapStore(const UnicodeString& fileName, TSize size, TPixelFormat* format,
                                 const TLoadCallback& callback)
{
    // Filled before the callback runs, because the callback reads the name and may swap the sizes.
    // For a 4000x3000 file to be turned a quarter, Params then says 3000x4000 while the codec
    // still delivers 4000x3000, and PostLoad makes the pixels agree.
    Params.FileName = fileName;
    Params.Width = size.Width;
    Params.Height = size.Height;
    Params.PixelFormat = format;
    if (callback)
        PostLoad = callback(Params);
}

TBitmap* TSysBitmapStore::Match(TBitmap* bitmap, TBitmapClass bitmapClass, TPixelFormat* format)
{
    // A request for a direct bitmap is served by the one inside a wrapper, without a copy.
    if (bitmapClass && InheritsFrom(bitmapClass, BitmapClassOf<TDirectBitmap>())) {
        if (auto* wrapper = dynamic_cast<TSysDirectWrapper*>(bitmap)) {
            // The inner bitmap is handed out while the wrapper stays in the cache and keeps it.
            TDirectBitmap* inner = wrapper->Bitmap();
            if ((!format || inner->PixelFormat() == format) &&
                InheritsFrom(inner->BitmapClass(), bitmapClass))
                return inner;
        }
    }
    return TBitmapStore::Match(bitmap, bitmapClass, format);
}

void TSysBitmapStore::GetMipLevel(TLevelRecord& rec, int32_t level, TPixelFormat* format,
                                  TBitmapClass bitmapClass)
{
    KOV_ASSERT_MSG(level >= 0, "TSysBitmapStore.GetMipLevel - Index<0");
    rec = TLevelRecord();
    rec.Level = level;
    // Once the codec failed on the data it is not asked again: every level derives from the
    // stand-in of level 0.
    if (FDamage.empty()) {
        try {
            LoadLevel(rec, level);
        } catch (const TCommonException& e) {
            // FDamage stays empty on this way out, so the next request asks the codec again.
            if (!ImagingSeam().Get().DamagedLevel || !StandInWhenDamaged)
                throw;
            // An empty FDamage means the codec is still to be asked, so an error without a message
            // must leave some text here.
            FDamage = e.Message().empty() ? UnicodeString(u"no picture") : e.Message();
            // Drops whatever the failed load had put into the record.
            rec = TLevelRecord();
            rec.Level = level;
        }
    }
    const auto& standIn = ImagingSeam().Get().DamagedLevel;
    if (!rec.Bitmap && level == 0 && standIn && StandInWhenDamaged) {
        if (FDamage.empty())
            FDamage = u"no picture";
        // Kept as level 0, not turned: the stand-in has the size as delivered.
        rec.Bitmap = standIn(this, FDamage);
        if (rec.Bitmap) {
            rec.Made = true;
            rec.Bitmap->OnProgress = OnProgress;
        }
        return;
    }
    if (rec.Bitmap) {
        // Set before PostLoad because the turn reports its progress through it, and again
        // afterwards because a quarter turn puts another bitmap into the record.
        rec.Bitmap->OnProgress = OnProgress;
        if (PostLoad) {
            PostLoad(this, rec);
            if (rec.Bitmap)
                rec.Bitmap->OnProgress = OnProgress;
        }
        return;
    }
    if (level == 0)
        return;  // the codec has no picture: GetMipBitmap reports it
    // If a smaller level failed after level 0 had been decoded, the cached level 0 is the real
    // picture, and the smaller ones come from that.
    DeriveLevel(rec, level, format, bitmapClass);
}

void TSysBitmapStore::DeriveLevel(TLevelRecord& rec, int32_t level, TPixelFormat* format,
                                  TBitmapClass bitmapClass)
{
    // Images with alpha are filtered premultiplied (F) and handed out straight (G) unless the
    // caller asked for premultiplied pixels.
    TPixelFormat* work = R8G8B8;
    TPixelFormat* result = R8G8B8;
    if (Params.PixelFormat && Params.PixelFormat->HasAlpha) {
        work = A8r8g8b8;
        // Premultiplied filtering keeps the hidden colour of transparent pixels out of the edges.
        // Averaging opaque white with transparent black straight gives grey at half alpha;
        // premultiplied, the half-strength colour over half alpha is white again.
        result = format == A8r8g8b8 ? A8r8g8b8 : A8R8G8B8;
    }

    TSysBitmap* source = nullptr;
    TRef<TSysBitmap> premultipliedCopy;  // a level-0 copy made for this derivation only
    // Level 0 is the largest, so its premultiplied form is not left in the cache: for 6000x4000
    // pixels of 4 bytes that would be 96 MB more for the life of the store. The copy goes when
    // this method returns.
    if (level == 1) {
        TBitmap* top = GetMipBitmap(0, nullptr, nullptr);
        auto* topSys = dynamic_cast<TSysBitmap*>(top);
        if (top->PixelFormat() == work && topSys) {
            source = topSys;
        } else if (work == A8r8g8b8) {
            premultipliedCopy = CreateSysBitmapOfSize(top->Size(), work);
            premultipliedCopy->OnProgress = OnProgress;
            premultipliedCopy->CopyFrom(top);
            source = premultipliedCopy.Get();
        }
    }
    // The general way: the level above, in the working format, is made if needed and stays cached.
    // It recurses upwards one level at a time until it meets a cached or decoded one.
    if (!source)
        source = static_cast<TSysBitmap*>(
            GetMipBitmap(level - 1, work, BitmapClassOf<TSysBitmap>()));

    // Rounded up, so 5x3 gives 3x2 and a side of 1 stays 1 and never becomes 0.
    const int32_t w = (source->Width() + 1) / 2;
    const int32_t h = (source->Height() + 1) / 2;
    TRef<TSysBitmap> dest;
    // When the result format suits the request, the target is made in the very class asked for,
    // which saves GetMipBitmap a conversion afterwards.
    if ((!format || format == result) && bitmapClass && IsSysBitmapClass(bitmapClass)) {
        TRef<TBitmap> made = CreateBitmapOfClass(w, h, result, bitmapClass, nullptr, {});
        if (auto* sys = dynamic_cast<TSysBitmap*>(made.Get()))
            dest = TRef<TSysBitmap>::Share(sys);
    }
    if (!dest)
        dest = CreateSysBitmap(w, h, result);
    KOV_ASSERT(dest);
    dest->OnProgress = OnProgress;

    if (work->BitsPerPixel == 24) {
        HalveBitmap24(source, dest.Get());
    } else {
        KOV_ASSERT(work->BitsPerPixel == 32);
        // Equal formats mean the caller asked for premultiplied pixels, so the halved picture can
        // go straight into the target. Otherwise it needs an intermediate bitmap to be converted
        // from.
        if (work == result) {
            HalveBitmap32(source, dest.Get());
        } else {
            TRef<TSysBitmap> half = CreateSysBitmap(w, h, work);
            half->OnProgress = OnProgress;
            HalveBitmap32(source, half.Get());
            dest->CopyFrom(half.Get());  // back to straight alpha
        }
    }
    rec.Bitmap = std::move(dest);
    rec.Made = true;
    rec.Level = level;
}

// TWrapperBitmapStore

TWrapperBitmapStore::TWrapperBitmapStore(const UnicodeString& fileName, TSysBitmap* bitmap,
                                         bool ownsBitmap, const TLoadCallback& callback)
    : TSysBitmapStore(fileName,
                      bitmap ? bitmap->Size() : TSize{},
                      bitmap ? bitmap->PixelFormat() : nullptr, callback),
      FBitmap(bitmap), FOwnsBitmap(ownsBitmap)
{
    // The base constructor runs before this check, hence its own tests for a null bitmap.
    KOV_ASSERT_MSG(bitmap, "TWrapperBitmapStore.Create - Bitmap not Assigned");
    // Without ownership FBitmap is a bare pointer, so the caller must keep the bitmap alive for as
    // long as the store may load level 0 from it.
    if (FOwnsBitmap)
        TRefObject::AddRef(FBitmap);
}

void TWrapperBitmapStore::Dispose()
{
    // The level caches may hold the bitmap too; each reference goes on its own.
    if (FOwnsBitmap)
        Free(FBitmap);
    FBitmap = nullptr;
    TSysBitmapStore::Dispose();
}

void TWrapperBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Level = level;
    // Made false says the pixels are not the record's own, which makes an in-place turn copy them
    // first. Levels above 0 stay empty, and GetMipLevel derives them.
    rec.Made = false;
    rec.Bitmap = level == 0 ? TRef<TBitmap>::Share(FBitmap) : TRef<TBitmap>();
}

// TImage

TImage::TImage(TBitmapStore* store)
    : Params(store ? store->Params : TImageParams()), FStore(store)
{
    KOV_ASSERT_MSG(store, "TImage.Create - Store not Assigned");
    // Images of one store share its decoded levels, while Params is a copy taken at construction.
    TRefObject::AddRef(FStore);
}

void TImage::Dispose()
{
    FreeAndNil(FStore);
    if (FTags) {
        FTags->FreeAll();
        FreeAndNil(FTags);
    }
    TRefObject::Dispose();
}

TRef<TImage> TImage::Clone() const
{
    // No pixels are copied, and the tags of this image do not go along.
    return New<TImage>(FStore);
}

TBitmap* TImage::GetBitmap() const
{
    // Level 0 as it was first cached, in whatever format and class that is; the store keeps
    // ownership.
    return FStore->GetMipBitmap(0, nullptr, nullptr);
}

TDirectBitmap* TImage::GetDirectBitmap() const
{
    TPixelFormat* f = Params.PixelFormat && Params.PixelFormat->HasAlpha ? A8R8G8B8 : R8G8B8;
    return static_cast<TDirectBitmap*>(
        FStore->GetMipBitmap(0, f, BitmapClassOf<TDirectBitmap>()));
}

TList* TImage::GetTagList()
{
    // Made on first use and without a lock, unlike the tags of the store.
    if (!FTags)
        FTags = New<TList>().Detach();
    return FTags;
}

// Functions on images

TSysBitmap* GetImageSysBitmap(const TImage* image, bool wantAlpha, bool wantPremultiplied,
                              bool forcePremultiplied)
{
    KOV_ASSERT(image);
    TPixelFormat* own = image->Params.PixelFormat;
    TPixelFormat* f = R8G8B8;
    // An image without alpha gives 24 bits whatever the flags say. With alpha, wantPremultiplied
    // counts only when the image's own format is premultiplied, while forcePremultiplied counts
    // regardless; neither has an effect without wantAlpha.
    if (wantAlpha && own && own->HasAlpha)
        f = forcePremultiplied || (wantPremultiplied && own->Premultiplied) ? A8r8g8b8 : A8R8G8B8;
    return static_cast<TSysBitmap*>(
        image->Store()->GetMipBitmap(0, f, BitmapClassOf<TSysBitmap>()));
}

// Gives the smallest level still larger than the wanted size on both sides, so that the picture is
// only ever scaled down. For 4000x3000 shown at 600x450 the loop passes 2000, 1000 and 500, n ends
// at 2, and level 2 is 1000x750. If either wanted side is not smaller than the picture's, the
// answer is 0.
int32_t CalcMipLevel(TSize size, int32_t wantWidth, int32_t wantHeight)
{
    // A wanted size of 0 would never end the loop, as a side of 1 halves to 1 again.
    KOV_ASSERT_MSG(wantWidth >= 1 && wantHeight >= 1, "CalcMipLevel - wanted size");
    int32_t n = -1;
    int32_t w = size.Width, h = size.Height;
    while (wantWidth < w && wantHeight < h) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        ++n;
    }
    return std::max(n, 0);
}

TRef<TImage> CreateImageFromBitmap(TBitmap* bitmap, bool ownsBitmap,
                                   const UnicodeString& fileName)
{
    if (!bitmap)
        return {};
    TRef<TSysBitmap> kept;
    // Stays true where the bitmap put into the store is made here, a wrapper or a copy; ownsBitmap
    // then concerns the wrapper's hold on the direct bitmap, and a copy does not need the original
    // any more.
    bool owned = true;
    if (auto* direct = dynamic_cast<TDirectBitmap*>(bitmap)) {
        kept = New<TSysDirectWrapper>(direct, ownsBitmap);
    } else if (auto* sys = dynamic_cast<TSysBitmap*>(bitmap)) {
        kept = TRef<TSysBitmap>::Share(sys);
        owned = ownsBitmap;
    } else {
        kept = CreateSysBitmapOfSize(bitmap->Size(), bitmap->PixelFormat());
        kept->CopyFrom(bitmap);
    }
    // Without a callback the picture is never turned: the bitmap is taken to be the right way up.
    auto store = New<TWrapperBitmapStore>(fileName, kept.Get(), owned, TLoadCallback());
    return New<TImage>(store.Get());
}

// Tags

TTilesTag::TTilesTag(TBitmapStore* store)
{
    if (store)
        store->AddTag(this);
}

TTilesTag* FindTilesTag(const TImage* image)
{
    return image ? image->Store()->FindTag<TTilesTag>() : nullptr;
}

// Textures

TImageTexBase* GetImageTexture(TList* list, TRefObject* key, TImage* image)
{
    // Textures whose object has gone are cleared out on the way, up to the place where the match
    // is found; those behind it wait for a later call.
    KOV_ASSERT(list && image);
    for (int32_t i = 0; i < list->Count();) {
        auto* tex = dynamic_cast<TImageTexBase*>(list->Get(i));
        if (tex && !tex->SourceObject()) {
            // Its object has gone: the texture leaves the list before it is freed.
            tex->DetachFromList();
            list->Delete(i);
            Free(tex);
            // Without stepping i, since the next entry has moved into this place.
            continue;
        }
        if (tex && tex->SourceObject() == key)
            return tex;
        ++i;
    }
    const auto& makeTexture = ImagingSeam().Required().ImageTexture;
    KOV_ASSERT_MSG(makeTexture, "GetImageTexture - no 3D layer: the imaging seam (TImagingSeam) "
                                "has no ImageTexture");
    TImageTexBase* tex = makeTexture(key, list);
    // With alpha the texture gets premultiplied pixels, whatever the image's own format.
    TSysBitmap* bitmap = GetImageSysBitmap(image, true, true, true);
    tex->SetSourceBitmap(bitmap, false, TRect{0, 0, image->Params.Width, image->Params.Height},
                         1, 1, bitmap->PixelFormat()->Premultiplied, 0);
    return tex;
}

// The loader registry

void RegisterImageLoader(TImageLoaderFunc loader, std::vector<UnicodeString> extensions)
{
    KOV_ASSERT(loader);
    for (UnicodeString& e : extensions)
        e = NormaliseLoaderExtension(e);
    // The order of registration is the order in which loaders are tried.
    gImageLoaders.push_back({loader, std::move(extensions)});
}

// With ownsStream the caller's reference passes to this function in every outcome: the loader that
// returns a store takes it over, and otherwise it is freed here, whether no loader wanted the
// stream or one raised.
TRef<TBitmapStore> LoadBitmapStore(TStream* stream, const UnicodeString& fileName,
                                   bool ownsStream, const TLoadCallback& callback)
{
    // The registry's own reference for the time of the search.
    TRef<TStream> hold = TRef<TStream>::Share(stream);
    try {
        if (!stream) {
            return {};
        }
        // An empty extension, from no name or a name without one, offers the stream to all
        // loaders.
        UnicodeString ext = fileName.empty() ? UnicodeString() : ExtractFileExt(fileName);
        // A PNG saved under a ".bmp" name (it happens) goes to the PNG readers.
        if (SameText(ext, u".bmp") && StreamStartsWithPng(*stream))
            ext = u".png";
        for (const TImageLoaderEntry& entry : gImageLoaders) {
            const bool offered =
                ext.empty() ||
                std::any_of(entry.Extensions.begin(), entry.Extensions.end(),
                            [&](const UnicodeString& e) { return SameText(e, ext); });
            if (!offered)
                continue;
            // The first store ends the search. A loader that declines must not release the stream,
            // because the next one still reads it and the end of this function frees it.
            if (TRef<TBitmapStore> store = entry.Loader(stream, fileName, ownsStream, callback))
                return store;
        }
    } catch (...) {
        // A loader that raises has not released the stream either.
        if (ownsStream)
            Free(stream);
        throw;
    }
    if (ownsStream)
        Free(stream);
    return {};
}

TRef<TImage> LoadImageFromStream(TStream* stream, const UnicodeString& fileName,
                                 bool ownsStream)
{
    // The callback is handed over at loading, so the image's Params can carry the turned size
    // before a pixel is decoded.
    TRef<TBitmapStore> store = LoadBitmapStore(stream, fileName, ownsStream, &BackEndLoadRotation);
    if (!store)
        return {};
    return New<TImage>(store.Get());
}

TRef<TImage> LoadImageFromStreamNoOwn(TStream* stream, const UnicodeString& fileName)
{
    return LoadImageFromStream(stream, fileName, false);
}

TRef<TImage> LoadImageFromFile(const UnicodeString& fileName)
{
    TRef<TStream> s = ReadFile(fileName);
    if (!s)
        return {};
    // Detach gives up the local reference without releasing it; ownsStream true makes the load
    // responsible for it.
    return LoadImageFromStream(s.Detach(), fileName, true);
}

TRef<TImage> LoadImageFromBytes(const TByteString& bytes, const UnicodeString& fileName)
{
    // The bytes are copied, so the caller's string may go while the store still decodes from the
    // stream.
    auto s = New<TStringStream>(std::string(reinterpret_cast<const char*>(bytes.Data()),
                                            size_t(bytes.Length())));
    return LoadImageFromStream(s.Detach(), fileName, true);
}

// Level records

void ReplaceLevelBitmap(TLevelRecord& rec, TRef<TBitmap> newBitmap, bool made,
                        const TBitmapProgress& progress)
{
    rec.Bitmap = std::move(newBitmap);
    if (rec.Bitmap)
        rec.Bitmap->OnProgress = progress;
    // Made tells later steps whether they may write into the bitmap.
    rec.Made = made;
}

void ConvertLevel(TLevelRecord& rec, TPixelFormat* format, TBitmapClass bitmapClass,
                  const TBitmapProgress& progress)
{
    KOV_ASSERT_MSG(format, "ConvertLevel - PixelFormat not Assigned");
    KOV_ASSERT(rec.Bitmap);
    TRef<TBitmap> converted = ConvertBitmap(rec.Bitmap.Get(), format, bitmapClass, progress);
    KOV_ASSERT_MSG(converted, "Invalid Combination Of Bitmap Parameters");
    ReplaceLevelBitmap(rec, std::move(converted), true, progress);
}

// Orientation turns

void RotateLevel180(TSysBitmapStore* store, TLevelRecord& rec)
{
    TPixelFormat* work = TurnWorkFormat(rec.Bitmap.Get());
    // The size does not change, so the turn works within one bitmap, which must then be the
    // record's own.
    TSysBitmap* bitmap = PrepareTurnSource(store, rec, work, true);
    if (work->BitsPerPixel == 24)
        Rotate180In24(bitmap);
    else
        Rotate180In32(bitmap);
}

void RotateLevel90CW(TSysBitmapStore* store, TLevelRecord& rec)
{
    RotateLevel90(store, rec, true);
}

void RotateLevel90CCW(TSysBitmapStore* store, TLevelRecord& rec)
{
    RotateLevel90(store, rec, false);
}

// Start-up

namespace {

std::mutex gNamedLock;
// Shared by both kinds of report, so a file named by one is not named again by the other.
std::unordered_set<UnicodeString> gNamedFiles;

// The line, to the log and standard error, unless a line named fileName before.
void SayOnce(const UnicodeString& fileName, const UnicodeString& line)
{
    {
        std::lock_guard guard(gNamedLock);
        // The size is tested before the insertion, so the set stops at kMaxDamagedImagesNamed
        // names and further files go unreported. The writing below happens after the lock is
        // released.
        if (gNamedFiles.size() >= kMaxDamagedImagesNamed || !gNamedFiles.insert(fileName).second)
            return;
    }
    GetLog()->WriteLine(line);
    std::fprintf(stderr, "%s\n", UnicodeToUTF8(line).c_str());
    std::fflush(stderr);
}

}  // namespace

void ReportDamagedImage(const UnicodeString& fileName, const UnicodeString& what,
                        const UnicodeString& shownAs)
{
    SayOnce(fileName, u"The picture \"" + fileName + u"\" is damaged (" + what + u"): " + shownAs);
}

void ReportUndecodableFile(const UnicodeString& kind, const UnicodeString& fileName,
                           const UnicodeString& what, const UnicodeString& shownAs)
{
    SayOnce(fileName, u"The " + kind + u" \"" + fileName + u"\" does not decode (" + what +
                          u"): " + shownAs);
}

// Counts different files, not reports, and so stops rising at the same limit.
size_t StandInFilesNamed()
{
    std::lock_guard guard(gNamedLock);
    return gNamedFiles.size();
}

void InitImageModule()
{
    // Only saves regrowth; more than 8 loaders can be registered.
    gImageLoaders.reserve(8);
}

void FinishImageModule()
{
    // From here on LoadBitmapStore finds no loader and returns an empty store.
    gImageLoaders.clear();
    gImageLoaders.shrink_to_fit();
}

}  // namespace kov
