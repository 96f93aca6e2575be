// qxCompositeAudioSource - the mixer that plays a mix description: it opens each item's file
// when its time comes, converts it to the mix format (16-bit stereo), applies its envelopes
// and fades, plays reversed items backwards and sums everything into full blocks, silent
// past the last item.
//
// A mixer and its items belong to the thread that reads it. Not the description: that is
// qxCompositeClasses.
#pragma once
#include "SysDefs.h"
#include "qxAudioSource.h"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kov {

class TAudioFilter;
class TCompositeAudioSource;
class TSourceItem;

// Opens an item's file at a start time; empty when it cannot.
using TOpenItemFileMethod = TMethod<TRef<TAudioSource>(const UnicodeString& fileName,
                                                      double startMs)>;

// One volume envelope of an item: (byte position from the item's start, gain), sorted.
class TVolumeList : public TRefObject {
public:
    explicit TVolumeList(TSourceItem* owner) : Owner(owner) {}
    void Insert(int64_t pos, float gain);
    // Scales n interleaved stereo 16-bit samples whose first byte is at item position pos.
    void Apply(int16_t* samples, int32_t n, int64_t pos);

    TSourceItem* Owner;  // borrowed: the item owns the list
    std::vector<std::pair<int64_t, float>> Points;
    int32_t Cursor = 0;  // search hint: the segment found last

private:
    int32_t FindSegment(int64_t pos);
};

class TSourceItem : public TRefObject {
public:
    TSourceItem(TCompositeAudioSource* owner, const UnicodeString& fileName, double startMs,
                double beginMs, double durationMs);
    void Dispose() override;
    // Puts a filter in front of the chain.
    void AddFilter(uint8_t kind, const UnicodeString& name);
    bool IsReversed() const;
    // (ms from the item's start, gain) points as a new envelope.
    TVolumeList* AddEnvelope(const std::vector<std::pair<float, float>>& points);

    TCompositeAudioSource* Owner;  // borrowed: the mixer owns its items
    UnicodeString FileName;
    double StartMs = 0, BeginMs = 0, DurationMs = 0;
    TRef<TAudioFilter> Filter;
    TRef<TAudioSource> Source;  // while playing
    int64_t StartBytes = 0;
    int64_t LengthBytes = 0;
    std::vector<TRef<TVolumeList>> Envelopes;
    bool Finished = false;
    TSourceItem* Next = nullptr;  // in the active list
};

class TCompositeAudioSource : public TBlockAudioSource {
public:
    TCompositeAudioSource(double durationMs, double startMs, int32_t sampleRate);
    void Dispose() override;
    // Empty when the mix is already past the item's end.
    TSourceItem* AddItem(const UnicodeString& fileName, double startMs, double beginMs,
                         double durationMs);
    int32_t ItemCount() const { return int32_t(FItems.size()); }
    TSourceItem* Item(int32_t index) const { return FItems[size_t(index)].Get(); }

    TOpenItemFileMethod OpenItemFile;  // empty: OpenAudioSource
    // Kept alive with the mixer when OpenItemFile runs on it (the mixer may outlive its maker
    // on an output's worker).
    TRef<TRefObject> OpenItemFileOwner;
    static constexpr int32_t kBlockFrames = 16384;

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    bool RenderItem(TSourceItem& item, int64_t p);
    void OpenItem(TSourceItem& item, int64_t p);
    TRef<TAudioSource> OpenItemSource(TSourceItem& item, double startMs);

    std::vector<TRef<TSourceItem>> FItems;
    int32_t FNextItem = 0;
    int32_t FBlockBytes = 0;
    int32_t FBlockSamples = 0;
    std::unique_ptr<int16_t[]> FMixBlock;
    std::unique_ptr<int32_t[]> FSumBlock;
    TSourceItem* FActive = nullptr;
};

// A mixer for a mix text; empty for text that is no mix, a mix without items or a Duration
// below 1, or one that ends at or before startMs.
TRef<TCompositeAudioSource> OpenCompositeSource(const UnicodeString& text, double startMs,
                                                int32_t sampleRate,
                                                TOpenItemFileMethod openItemFile = {});

}  // namespace kov
