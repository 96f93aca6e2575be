/*
 * Turns audio files into waveform pictures built from fixed-width tiles of peak columns. GetData
 * ties a key to an item and its file; a file whose peaks are not ready joins the store's queue,
 * and the front of that queue is what the cache is asked for. The cache's callbacks bring progress
 * and completion back to the items, which open a peak reader, drop old tiles and fire their event.
 * UpdateTiles then fills tiles for the visible pixels, and GetImage paints one. Reference counts
 * decide when items and queued locators are let go.
 */
#include "qxKovWaveForm.h"
#include "KovWaveCacheHolder.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxEvents.h"
#include "qxFileUtils.h"
#include "qxImage.h"
#include "qxWaveCache.h"
#include <algorithm>
#include <cmath>

namespace kov {

// --- TWaveTile -----------------------------------------------------------------------------

TImage* TWaveTile::GetImage(int32_t height, TColor32 color, bool rectified)
{
    if (height <= 0)
        return nullptr;
    if (Image && Image->Params.Height == height)
        return Image.Get();
    auto bmp = New<TDirectBitmap>(kWaveTileWidth, height, A8R8G8B8);
    for (int32_t x = 0; x < kWaveTileWidth; ++x) {
        const TPeakColumn c = Peaks[x];
        int32_t from, to;
        if (rectified) {
            // A bar on the bottom edge as high as the larger excursion.
            const int32_t a = c.Min * height / 128, b = 2 * height - c.Max * height / 128;
            // At height 64, Min 64 and Max 160 give a = 32 and b = 48, so the bar starts at row
            // 32. Silence (128, 128) gives 64, below the last row, and paints nothing.
            from = std::min(a, b);
            to = height - 1;
        } else {
            from = c.Min * height / 256;
            to = c.Max * height / 256;
        }
        from = std::max(0, from);
        to = std::min(height - 1, to);
        for (int32_t y = from; y <= to; ++y)
            reinterpret_cast<TColor32*>(bmp->Row(y))[x] = color;
    }
    Image = CreateImageFromBitmap(bmp.Get(), true, u"");
    return Image.Get();
}

// --- TWaveFormData -------------------------------------------------------------------------

void TWaveFormData::Dispose()
{
    // Listeners hear event 0 while the source and map are still in place; event 1, from Changed,
    // means new state or progress.
    if (FEvents)
        FEvents->Fire(0, nullptr);
    SetSource(nullptr);
    Tiles.clear();
    Map.Reset();
    FEvents.Reset();
    TRefObject::Dispose();
}

TEvents* TWaveFormData::GetEvents()
{
    if (!FEvents)
        FEvents = New<TEvents>(this, 4);
    return FEvents.Get();
}

void TWaveFormData::Changed()
{
    if (FEvents)
        FEvents->Fire(1, nullptr);
}

int32_t TWaveFormData::GetState(float& progress) const
{
    // The order matters: failure or no source wins over everything, and a finished map over a
    // leftover Progress value.
    progress = 0;
    if (!Source || Source->Failed)
        return wsError;
    if (IsReady()) {
        progress = 1;
        return wsReady;
    }
    if (Progress > 0.00001f) {
        progress = Progress;
        return wsExtracting;
    }
    return wsWaiting;
}

void TWaveFormData::SetSource(TWaveLocator* source)
{
    if (source == Source.Get())
        return;
    TRef<TWaveLocator> old = std::move(Source);
    Map.Reset();
    Progress = 0;
    if (old) {
        // The raw pointer outlives this item's own reference, so the count read below no longer
        // includes it.
        TWaveLocator* o = old.Get();
        old.Reset();
        // Only the cache still knows the old entry: nobody waits for it any more.
        if (Store && o->RefCount() == 1)
            Store->Dequeue(o);
    }
    if (!source)
        return;
    // Must be read before Share raises the count: 1 means no other item holds the locator, so it
    // has not been queued yet.
    const bool unqueued = source->RefCount() == 1;
    Source = TRef<TWaveLocator>::Share(source);
    if (!Store)
        return;
    if (source->Ready) {
        OpenMap();
    } else if (unqueued && !source->Failed) {
        Store->Queue.push_back(source);
        // Only a locator that lands at the front is requested now; later ones get their turn
        // through Dequeue.
        if (Store->Queue.size() == 1)
            Store->Cache->Request(source);
    }
}

void TWaveFormData::OpenMap()
{
    if (!Source || !Store || !Source->Ready)
        return;
    // The reader is kept as an attachment of the locator, so items showing the same file share one
    // reader.
    auto& list = Store->Cache->GetAttachments(Source.Get());
    TRef<TWavePeakReader> reader;
    for (const auto& a : list)
        if (auto* r = dynamic_cast<TWavePeakReader*>(a.Get())) {
            reader = TRef<TWavePeakReader>::Share(r);
            break;
        }
    if (!reader) {
        reader = New<TWaveMapReader>(Source->CacheFileName);
        list.push_back(TRef<TRefObject>::Share(reader.Get()));
    }
    Map = reader;
    // Old tiles hold peaks from before this map; with the count at 0, the next UpdateTiles builds
    // them anew.
    Tiles.clear();
    TileCount = 0;
    Changed();
}

void TWaveFormData::UpdateTiles(int32_t start, int32_t width, double zoom)
{
    if (!IsReady() || width <= 0 || !(zoom > 0))
        return;
    // No screen shows more: a hostile width must not make millions of tiles.
    width = std::min(width, kMaxWaveTileSpan);
    // Pixels per sample: zoom 0.441 gives 0.01, so one column covers 100 samples.
    const double s = zoom / 44.1;
    const int32_t f = start / kWaveTileWidth;
    FirstOffset = start - kWaveTileWidth * f;
    // Summed in 64 bits, since start + width can pass the int32 range. With tile width W, start 2W
    // + 10 and width W end at 3W + 9: tiles 2 and 3, FirstOffset 10.
    const int64_t lastPixel = int64_t(start) + width - 1;
    const int32_t n = int32_t(lastPixel / kWaveTileWidth) - f + 1;
    if (zoom != Zoom) {
        Tiles.clear();
        Tiles.resize(size_t(n));
    } else if (f == FirstTile) {
        if (int32_t(Tiles.size()) < n)
            Tiles.resize(size_t(n));
        // The array does not shrink here; tiles past the new range are released and their slots
        // stay empty.
        for (int32_t i = n; i < TileCount && i < int32_t(Tiles.size()); ++i)
            Tiles[size_t(i)].Reset();
    } else {
        // Scrolled at the same zoom: tiles in both ranges move to their new places.
        std::vector<TRef<TWaveTile>> moved(static_cast<size_t>(n));
        for (int32_t i = 0; i < TileCount && i < int32_t(Tiles.size()); ++i) {
            // Scrolling from first tile 5 to 7 moves old slot 2 to slot 0; slots 0 and 1 fall
            // outside and are dropped.
            const int32_t k = FirstTile + i - f;
            if (k >= 0 && k < n)
                moved[size_t(k)] = std::move(Tiles[size_t(i)]);
        }
        Tiles = std::move(moved);
    }
    KOV_ASSERT_MSG(int32_t(Tiles.size()) >= n, "qxKovWaveForm: tile array too short");
    Zoom = zoom;
    FirstTile = f;
    TileCount = n;
    for (int32_t i = 0; i < n; ++i) {
        if (Tiles[size_t(i)])
            continue;
        auto tile = New<TWaveTile>();
        tile->TileIndex = f + i;
        // Clamped before the cast, because at a tiny zoom the sample position can exceed int32.
        tile->StartSample = int32_t(std::clamp(
            std::nearbyint(double(kWaveTileWidth) * (f + i) / s), -2e9, 2e9));
        tile->Scale = s;
        GetTilePeaks(Map.Get(), tile->StartSample, 0, kWaveTileWidth, s, 2, tile->Peaks);
        Tiles[size_t(i)] = std::move(tile);
    }
}

// --- TWaveFormStore ------------------------------------------------------------------------

TWaveFormStore::TWaveFormStore(TRef<TWaveCache> cache) : Cache(std::move(cache))
{
    KOV_ASSERT(Cache);
    Cache->OnUpdate = TWaveCacheEvent(this, &TWaveFormStore::CacheUpdate);
    Cache->OnDone = TWaveCacheEvent(this, &TWaveFormStore::CacheDone);
}

void TWaveFormStore::Dispose()
{
    // Items held elsewhere can outlive the store, so their back pointer is cleared before anything
    // else goes.
    for (auto& d : Items)
        if (d)
            d->Store = nullptr;
    Items.clear();
    Keys.clear();
    Queue.clear();
    if (Cache) {
        // Unhooked before the cache is stopped and waited for, so its last work cannot call into a
        // store being torn down.
        Cache->OnUpdate = nullptr;
        Cache->OnDone = nullptr;
        Cache->Terminate();
        Cache->WaitFor();
        Cache.Reset();
    }
    TRefObject::Dispose();
}

// A key keeps its slot for the store's lifetime: after ReleaseIdle has emptied the slot, a new
// item is put there with the same Index. Asking for a known key with another file name switches
// the existing item to that file, for all its holders.
TRef<TWaveFormData> TWaveFormStore::GetData(const UnicodeString& key,
                                            const UnicodeString& fileName)
{
    int32_t slot;
    auto it = Keys.find(key);
    if (it != Keys.end() && Items[size_t(it->second)]) {
        slot = it->second;
    } else {
        if (it != Keys.end()) {
            slot = it->second;
        } else {
            slot = int32_t(Items.size());
            Items.emplace_back();
            Keys.emplace(key, slot);
        }
        auto d = New<TWaveFormData>();
        d->Store = this;
        d->Index = slot;
        Items[size_t(slot)] = d;
    }
    TRef<TWaveFormData> d = Items[size_t(slot)];
    if (d->FileName != fileName) {
        d->SetSource(Cache->GetLocator(fileName));
        d->FileName = fileName;
    }
    return d;
}

void TWaveFormStore::ReleaseIdle()
{
    // A count of 1 means only Items still holds the entry.
    for (auto& d : Items)
        if (d && d->RefCount() == 1) {
            d->SetSource(nullptr);  // leaves the queue while the store is still known
            d->Store = nullptr;
            d.Reset();
        }
}

void TWaveFormStore::Dequeue(TWaveLocator* locator)
{
    auto it = std::find(Queue.begin(), Queue.end(), locator);
    if (it == Queue.end())
        return;
    // With A, B, C queued, removing B leaves the request for A alone; removing A requests B.
    // Emptying the queue requests null.
    const bool head = it == Queue.begin();
    Queue.erase(it);
    if (head)
        Cache->Request(Queue.empty() ? nullptr : Queue.front());
}

void TWaveFormStore::CacheUpdate(TWaveCache*, TWaveLocator* locator)
{
    for (size_t i = 0; i < Items.size(); ++i) {
        // The local reference and the index keep this loop valid even if a listener of Changed
        // adds items or releases this one.
        TRef<TWaveFormData> d = Items[i];
        if (d && d->Source.Get() == locator && !locator->Ready) {
            // The locator counts in thousandths: 250 becomes 0.25.
            d->Progress = float(locator->Progress) * 0.001f;
            d->Changed();
        }
    }
}

void TWaveFormStore::CacheDone(TWaveCache*, TWaveLocator* locator)
{
    for (size_t i = 0; i < Items.size(); ++i) {
        TRef<TWaveFormData> d = Items[i];
        if (d && d->Source.Get() == locator) {
            // OpenMap fires Changed itself; without a ready file the listeners are told directly
            // so they can read the new state.
            if (locator->Ready)
                d->OpenMap();
            else
                d->Changed();
        }
    }
    // Done last, so the items have taken the result before the next file is requested.
    if (!Queue.empty() && Queue.front() == locator)
        Dequeue(locator);
}

// Returns an empty reference when the store cannot be built, so callers must test it.
TRef<TWaveFormStore> CreateProgramWaveFormStore()
{
    try {
        return New<TWaveFormStore>(New<TWaveCache>(ExpandPath(WaveCacheFolder)));
    } catch (const std::exception&) {
        return {};  // a folder that cannot be made (a read-only home)
    }
}

UnicodeString WaveStateCaption(const TWaveFormData* data)
{
    float progress = 0;
    // No data counts as waiting. A progress of 0.374 reads "37% - ", and a ready waveform has no
    // caption.
    const int32_t state = data ? data->GetState(progress) : wsWaiting;
    switch (state) {
    case wsWaiting:
        return u"Wait: ";
    case wsExtracting: {
        const std::string n = std::to_string(std::lround(progress * 100));
        return UnicodeString(n.begin(), n.end()) + u"% - ";
    }
    case wsReady:
        return {};
    case wsError:
        return u"Error: ";
    default:
        return u"Unknown State: ";
    }
}

}  // namespace kov
