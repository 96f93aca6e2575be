// qxKovWaveForm - the waveforms behind audio clips: a store of waveform data per key (a clip's
// GUID) that has the wave cache extract peak maps one file at a time, and the 256-pixel tiles
// of a clip's visible range, each with its column peaks and its painted image.
//
// Extraction runs on the cache's worker; its progress and completion reach the store on the
// main thread, where everything here runs. Data objects are shared by reference between the
// store and the clip controls; they fire event 1 when progress or picture changed and event 0
// when they go. The store owns its cache.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxEvents.h"
#include "qxWaveMapperUtils.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TImage;
class TWaveCache;
class TWaveFormStore;
class TWaveLocator;

constexpr int32_t kWaveTileWidth = 256;
constexpr int32_t kWaveTileColumns = 276;  // room for a reduction that runs past the tile
constexpr int32_t kMaxWaveTileSpan = 65536;  // pixels one UpdateTiles covers at most

// States of TWaveFormData::GetState.
enum : int32_t { wsWaiting = 0, wsExtracting = 1, wsReady = 2, wsError = 3 };

class TWaveTile : public TRefObject {
public:
    // The tile's picture, kWaveTileWidth x height, cached for the last height.
    TImage* GetImage(int32_t height, TColor32 color, bool rectified);

    TPeakColumn Peaks[kWaveTileColumns];
    int32_t TileIndex = 0;
    TRef<TImage> Image;
    int32_t StartSample = 0;
    double Scale = 0;
};

class TWaveFormData : public TRefObject {
public:
    void Dispose() override;  // fires event 0
    TEvents* GetEvents();

    bool IsReady() const { return Source && Map; }
    // wsXxx; progress 0..1 (1 when ready).
    int32_t GetState(float& progress) const;
    // Makes Tiles cover file pixels start .. start + width - 1 at zoom pixels per millisecond,
    // keeping the tiles already made at that zoom. Nothing unless ready.
    void UpdateTiles(int32_t start, int32_t width, double zoom);
    // Points at cache entry source (nil: none), queueing its extraction with the store.
    void SetSource(TWaveLocator* source);
    void OpenMap();

    TWaveFormStore* Store = nullptr;
    int32_t Index = -1;
    UnicodeString FileName;
    TRef<TWaveLocator> Source;
    float Progress = 0;
    TRef<TWavePeakReader> Map;
    double Zoom = 1.0;
    std::vector<TRef<TWaveTile>> Tiles;  // at least TileCount long
    int32_t TileCount = 0;
    int32_t FirstTile = 0;
    int32_t FirstOffset = 0;

private:
    friend class TWaveFormStore;
    void Changed();
    TRef<TEvents> FEvents;
};

class TWaveFormStore : public TRefObject {
public:
    // cache: the store's extractor (the store takes it over and stops it when it goes).
    explicit TWaveFormStore(TRef<TWaveCache> cache);
    void Dispose() override;

    // The data object of key for fileName, with a reference for the caller.
    TRef<TWaveFormData> GetData(const UnicodeString& key, const UnicodeString& fileName);
    // Releases the data objects nobody but the store holds.
    void ReleaseIdle();

    TRef<TWaveCache> Cache;
    std::vector<TWaveLocator*> Queue;  // head first; entries owned by the cache
    std::vector<TRef<TWaveFormData>> Items;
    std::unordered_map<UnicodeString, int32_t> Keys;

private:
    friend class TWaveFormData;
    void CacheUpdate(TWaveCache* cache, TWaveLocator* locator);
    void CacheDone(TWaveCache* cache, TWaveLocator* locator);
    void Dequeue(TWaveLocator* locator);
};

// A store whose worker keeps its peak files in the program's waveform cache folder
// (WaveCacheFolder); nil when that folder cannot be made (the clips then show no waveform).
TRef<TWaveFormStore> CreateProgramWaveFormStore();

// The caption prefix of a clip while its waveform is not ready: "Wait: ", "42% - ", nothing
// when ready, "Error: ".
UnicodeString WaveStateCaption(const TWaveFormData* data);

}  // namespace kov
