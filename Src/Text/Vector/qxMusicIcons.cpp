// qxMusicIcons - music icons.
#include "qxMusicIcons.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qxListUtils.h"
#include "qxBitmap.h"
#include "qxPasRes.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace kov {

// The base picture compiled into the library (generated at build time by kov_respack).
std::span<const TCompiledResource> MusicIconResources();

namespace {

// The constructor announces this size before a picture is drawn, while LoadLevel sizes the bitmap
// from the base picture, so that picture has to be 256 x 256 for the two to agree.
constexpr int32_t kMusicIconSide = 256;
// Pixels left free under the label: one 50 high starts at row 256 - 50 - 21 = 185.
constexpr int32_t kLabelBottomGap = 21;
// The resource packer keeps plain files as raw data, type 10 as on Windows.
constexpr int32_t kRawDataResourceType = 10;
const TColor32 kLabelColor = RGBAToColor32(98, 98, 98, 255);

// Lock guards the other members. A value in Extensions is an index into Slots, and a slot stays
// with its extension until FinishMusicIconsModule, even while its pointer is null. No reference is
// held through Slots, so a store can die with its last user.
struct TMusicIconState {
    std::mutex Lock;
    TRef<TImage> BaseIcon;
    std::unordered_map<UnicodeString, int32_t> Extensions;  // ".mp3" -> slot
    TPointerList Slots;                                     // TMusIcoStore*, not owned
};

TMusicIconState& MusicIcons()
{
    // Built on first use; the language makes that initialisation thread-safe.
    static TMusicIconState state;
    return state;
}

// The compiled-in PNG through the registry's ".png" loaders; under the module lock.
void LoadBaseIcon(TMusicIconState& s)
{
    if (s.BaseIcon)
        return;
    const TCompiledResource* res = FindCompiledResource(u"MUSICICON", kRawDataResourceType);
    KOV_ASSERT_MSG(res, "Music icons: the compiled-in picture is missing");
    TRef<TPasRes> stream = OpenCompiledResource(*res);
    // The lock is held during this load and std::mutex is not recursive, so the load must not lead
    // back to LoadMusIcoStore. The ".png" name points the registry at a different loader.
    s.BaseIcon = LoadImageFromStreamNoOwn(stream.Get(), u".png");
    KOV_ASSERT_MSG(s.BaseIcon, "Music icons need the PNG loader module in the program");
}

}  // namespace


TMusIcoStore::TMusIcoStore(const UnicodeString& name, const TLoadCallback& callback)
    : TSysBitmapStore(name, {kMusicIconSide, kMusicIconSide}, A8R8G8B8, callback)
{
}

void TMusIcoStore::Dispose()
{
    {
        // The inner block ends the lock before the images are released.
        TMusicIconState& s = MusicIcons();
        std::lock_guard lock(s.Lock);
        // A request may have refilled the slot while this store was on its way out.
        if (CacheIndex >= 0 && CacheIndex < s.Slots.Count &&
            s.Slots.Items[size_t(CacheIndex)] == this)
            s.Slots.Items[size_t(CacheIndex)] = nullptr;
    }
    BaseIcon.Reset();
    Icon.Reset();
    TSysBitmapStore::Dispose();
}

void TMusIcoStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Bitmap.Reset();
    rec.Level = level;
    // Only level 0 has a picture; higher levels come back with an empty bitmap.
    if (level >= 1)
        return;
    // Drawn once and kept, so later requests for level 0 share the same bitmap. The label goes
    // onto a copy, which leaves the base picture unmarked.
    if (!Icon) {
        KOV_ASSERT_MSG(BaseIcon, "Music icons need the PNG loader module in the program");
        const TDirectBitmap* base = BaseIcon->GetDirectBitmap();
        auto icon = New<TDirectBitmap>(base->Width(), base->Height(), A8R8G8B8);
        icon->CopyFrom(base);
        // "Song.MP3" gives ".mp3" and, without its dot, the label "mp3".
        UnicodeString ext = LowerCase(ExtractFileExt(Params.FileName));
        if (!ext.empty())
            ext.erase(0, 1);
        if (TRef<TImage> label = RenderExtensionLabel(ext)) {
            const TDirectBitmap* l = label->GetDirectBitmap();
            // Centred across and set near the bottom: a 120 x 50 label on a 256 x 256 icon starts
            // at 68, 185. A label wider than the icon starts at 0 and loses its right end, because
            // w and h are cut to the room that is left.
            const int32_t x0 = std::max((icon->Width() - l->Width()) / 2, 0);
            const int32_t y0 =
                std::max(icon->Height() - l->Height() - kLabelBottomGap, 0);
            const int32_t w = std::min(l->Width(), icon->Width() - x0);
            const int32_t h = std::min(l->Height(), icon->Height() - y0);
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* src = l->Row(y);
                uint8_t* dst = icon->Row(y0 + y) + size_t(x0) * 4;
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* s = src + size_t(x) * 4;
                    uint8_t* d = dst + size_t(x) * 4;
                    // The bytes are joined lowest first, with alpha on top, and written back in
                    // the same order, so the result does not depend on the machine's byte order.
                    TColor32 out = uint32_t(d[0]) | uint32_t(d[1]) << 8 |
                                   uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
                    BlendColor32Over(out, uint32_t(s[0]) | uint32_t(s[1]) << 8 |
                                              uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24);
                    d[0] = uint8_t(out);
                    d[1] = uint8_t(out >> 8);
                    d[2] = uint8_t(out >> 16);
                    d[3] = uint8_t(out >> 24);
                }
            }
        }
        Icon = icon;
    }
    rec.Bitmap = Icon;
    rec.Made = false;
}

TRef<TImage> RenderExtensionLabel(const UnicodeString& text)
{
    const TFontParams font = MakeFontParams(u"Arial", 72.0f, 1, DefaultFontParams.Colors.Color,
                                            DefaultFontParams.Colors.Color2,
                                            DefaultFontParams.Colors.Mode);
    auto producer = New<TTextProducer>();
    producer->SetVectorText(CreateVectorText(font, {text}).Detach(), true);
    // Measured at scale 1 first; the final scale then brings the height to 50. A measured height
    // of 80 gives 0.625.
    const float height = producer->VectorText->GetBitmapSize(1.0, 0).Height;
    // Also true for NaN, and keeps the division below from seeing zero.
    if (!(height > 0))
        return nullptr;
    return producer->GetBitmap(kLabelColor, SetColor32Alpha(kLabelColor, 0), 50.0 / height);
}

TRef<TBitmapStore> LoadMusIcoStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                   const TLoadCallback& callback)
{
    // A file name without an extension is offered to every loader: it names no sound, and a
    // file of any bytes (a private key, a device) must not pass for a picture here.
    if (ExtractFileExt(name).empty())
        return {};
    TRef<TBitmapStore> result;
    {
        TMusicIconState& s = MusicIcons();
        // Held from the lookup until the new store is in its slot, so two threads cannot both make
        // a store for one extension.
        std::lock_guard lock(s.Lock);
        LoadBaseIcon(s);
        UnicodeString n = name;
        UnicodeString key = LowerCase(ExtractFileExt(n));
        // "song.mp3.audiopreview" becomes "song.mp3" with the key ".mp3", so it shares the store
        // of plain mp3 files.
        if (key == u".audiopreview") {
            n.resize(n.size() - key.size());
            key = LowerCase(ExtractFileExt(n));
        }
        int32_t slot = -1;
        TMusIcoStore* found = nullptr;
        if (const auto it = s.Extensions.find(key); it != s.Extensions.end()) {
            slot = it->second;
            found = static_cast<TMusIcoStore*>(s.Slots.Items[size_t(slot)]);
        }
        // A store whose last reference has gone is on its way out: refill its slot.
        if (found && found->RefCount() > 0) {
            result = TRef<TBitmapStore>::Share(found);
        } else {
            // An extension seen before keeps its slot number; only a new one reserves a slot, so
            // the table grows with the number of extensions and not of stores.
            if (slot < 0) {
                slot = ReserveItems(s.Slots, 1, 8);
                s.Extensions.emplace(key, slot);
            }
            // The store gets the shortened name, because LoadLevel takes the label from the
            // store's file name.
            auto store = New<TMusIcoStore>(n, callback);
            store->CacheIndex = slot;
            store->BaseIcon = s.BaseIcon->Clone();
            // A plain pointer without a reference; Dispose of the store clears it again.
            s.Slots.Items[size_t(slot)] = store.Get();
            result = store;
        }
    }
    if (ownsStream)
        Free(stream);  // never read
    return result;
}

TRef<TImage> LoadMusicIcon(const UnicodeString& name)
{
    // The registry offers only streams; the loader never reads this one.
    auto none = New<TMemoryStream>();
    return LoadImageFromStreamNoOwn(none.Get(), name + u".audiopreview");
}

void InitMusicIconsModule()
{
    // Only registers the data. The picture is decoded at the first icon request, so the PNG loader
    // may be registered after this module.
    RegisterCompiledResources(MusicIconResources());
    RegisterImageLoader(&LoadMusIcoStore,
                        {u"mp3", u"wma", u"ogg", u"wav", u"m4a", u"flac", u".audiopreview"});
}

void FinishMusicIconsModule()
{
    TMusicIconState& s = MusicIcons();
    // Declared outside the block, so the picture is released after the lock is left.
    TRef<TImage> base;
    {
        std::lock_guard lock(s.Lock);
        base = std::move(s.BaseIcon);
        s.Extensions.clear();
        // Stores still in use outlive the table. With -1 their Dispose skips the slots and cannot
        // touch a table built later.
        for (void*& p : s.Slots.Items)
            if (p)
                static_cast<TMusIcoStore*>(p)->CacheIndex = -1;
        s.Slots = TPointerList();
    }
    UnregisterCompiledResources(MusicIconResources());
}

}  // namespace kov
