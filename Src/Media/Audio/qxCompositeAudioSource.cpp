// qxCompositeAudioSource - the mixer of mix descriptions.
#include "qxCompositeAudioSource.h"
#include "qxAudioFilters.h"
#include "qxCompositeClasses.h"
#include "qxReverseAudioSource.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {

namespace {

constexpr double kItemFadeMs = 10;
// Gain 1.0 in fixed point with 16 fraction bits.
constexpr int32_t kUnity = 65536;

// The product needs 64 bits because g may reach the 32-bit limit. Loud results saturate instead of
// wrapping: 20000 at gain 2.0 (131072) would be 40000 and becomes 32767.
inline int16_t ScaleSample(int32_t s, int32_t g)
{
    const int64_t v = int64_t(s) * g / kUnity;  // truncates toward zero
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Clamped before the cast, since converting a double outside the int32 range is undefined. A gain
// of 0.5 becomes 32768.
inline int32_t FixedGain(double g)
{
    return int32_t(std::clamp<double>(std::nearbyint(g * kUnity), -2147483647.0, 2147483647.0));
}

}  // namespace

// TVolumeList

void TVolumeList::Insert(int64_t pos, float gain)
{
    // A point at an occupied position goes behind those already there, so equal positions keep the
    // order of insertion. The fades made in OpenItem depend on that.
    const auto at = std::upper_bound(Points.begin(), Points.end(), pos,
                                     [](int64_t p, const auto& e) { return p < e.first; });
    Points.insert(at, {pos, gain});
}

// Returns the index of the last point at or before pos, or -1 when pos lies before the first. With
// points at 0, 400 and 800, position 399 gives 0, 400 gives 1 and 900 gives 2.
int32_t TVolumeList::FindSegment(int64_t pos)
{
    const int32_t n = int32_t(Points.size());
    // Insert does not update the hint, so it is only brought into range here. Any value works, a
    // poor one just costs more steps.
    int32_t i = std::clamp(Cursor, -1, n - 1);
    // From the hint backwards, then forwards: playback moves on by small steps.
    while (i >= 0 && Points[size_t(i)].first > pos)
        --i;
    while (i + 1 < n && Points[size_t(i + 1)].first <= pos)
        ++i;
    Cursor = std::max(i, 0);
    return i;
}

// Works in runs that each stay within one segment. Before the first point its gain holds, after
// the last point that one's gain holds, and in between the gain moves linearly. An empty list
// leaves the samples as they are.
void TVolumeList::Apply(int16_t* samples, int32_t n, int64_t pos)
{
    if (Points.empty() || n <= 0)
        return;
    if (Points.size() == 1) {
        const int32_t g = FixedGain(Points[0].second);
        if (g != kUnity)
            for (int32_t i = 0; i < n; ++i)
                samples[i] = ScaleSample(samples[i], g);
        return;
    }
    constexpr int32_t kFrameBytes = 4;  // the mix is 16-bit stereo
    const int32_t frames = n / 2;
    int32_t f = 0;
    while (f < frames) {
        const int64_t b = pos + int64_t(f) * kFrameBytes;
        const int32_t seg = FindSegment(b);
        const int32_t last = int32_t(Points.size()) - 1;
        int64_t runEnd;  // byte position where the run ends (exclusive)
        double g0, step = 0;
        if (seg < 0) {
            g0 = Points[0].second;
            runEnd = Points[0].first;
        } else if (seg >= last) {
            g0 = Points[size_t(last)].second;
            // Marks a run without end. The frame count below must test for it first, as adding to
            // it would overflow.
            runEnd = INT64_MAX;
        } else {
            const auto& [p0, v0] = Points[size_t(seg)];
            const auto& [p1, v1] = Points[size_t(seg + 1)];
            const double span = double(p1 - p0);
            const double slope = span > 0 ? (double(v1) - double(v0)) / span : 0.0;
            // With gain 0 at byte 0 and gain 1 at byte 400, the slope is 0.0025 per byte, so a run
            // that begins at byte 100 starts at 0.25.
            g0 = double(v0) + slope * double(b - p0);
            runEnd = p1;
            const double gEnd = double(v0) + slope * double(p1 - p0);
            // If the gain changes by less than one fixed-point unit over the rest of the segment,
            // the run takes the cheaper constant path.
            if (std::fabs(gEnd - g0) >= 1.0 / kUnity)
                step = slope;
        }
        const int64_t runFrames64 =
            runEnd == INT64_MAX ? frames - f : (runEnd - b + kFrameBytes - 1) / kFrameBytes;
        // The division above rounds up, so the frame in which the segment ends still belongs to
        // this run: 10 bytes make 3 frames. The lower limit of 1 keeps the loop moving.
        const int32_t runFrames = int32_t(std::clamp<int64_t>(runFrames64, 1, frames - f));
        int16_t* s = samples + size_t(f) * 2;
        if (step == 0) {
            const int32_t g = FixedGain(g0);
            if (g != kUnity)
                for (int32_t i = 0; i < runFrames * 2; ++i)
                    s[i] = ScaleSample(s[i], g);
        } else {
            double g = g0;
            for (int32_t i = 0; i < runFrames; ++i) {
                const int32_t gi = FixedGain(g);
                s[2 * i] = ScaleSample(s[2 * i], gi);
                s[2 * i + 1] = ScaleSample(s[2 * i + 1], gi);
                // The slope is per byte, so one frame adds four times as much. Both channels of a
                // frame share one gain.
                g += step * kFrameBytes;
            }
        }
        f += runFrames;
    }
    // The samples of an odd count's last half frame take the gain at their place.
    if (n % 2) {
        const int64_t b = pos + int64_t(frames) * kFrameBytes;
        const int32_t seg = FindSegment(b);
        const double g = seg < 0 ? Points[0].second : Points[size_t(seg)].second;
        samples[n - 1] = ScaleSample(samples[n - 1], FixedGain(g));
    }
}

// TSourceItem

TSourceItem::TSourceItem(TCompositeAudioSource* owner, const UnicodeString& fileName,
                         double startMs, double beginMs, double durationMs)
    : Owner(owner), FileName(fileName), StartMs(startMs), BeginMs(beginMs),
      DurationMs(durationMs)
{
    // All byte positions of an item are counted in the owner's mix format, not in that of the
    // item's file.
    StartBytes = owner->MsToBytes(startMs);
}

void TSourceItem::Dispose()
{
    Source.Reset();
    Filter.Reset();
    Envelopes.clear();
    TRefObject::Dispose();
}

void TSourceItem::AddFilter(uint8_t kind, const UnicodeString& name)
{
    Filter = New<TAudioFilter>(std::move(Filter), kind, name);
}

// One reverse filter anywhere in the chain is enough; a second does not cancel it.
bool TSourceItem::IsReversed() const
{
    for (const TAudioFilter* f = Filter.Get(); f; f = f->Next.Get())
        if (f->Kind == kAudioFilterReverse)
            return true;
    return false;
}

// Points may come in any order because Insert sorts them. Several envelopes multiply, since
// RenderItem applies them one after another. The returned pointer is borrowed from the item.
TVolumeList* TSourceItem::AddEnvelope(const std::vector<std::pair<float, float>>& points)
{
    auto list = New<TVolumeList>(this);
    for (const auto& [ms, gain] : points)
        list->Insert(Owner->MsToBytes(ms), gain);
    Envelopes.push_back(list);
    return list.Get();
}

// TCompositeAudioSource

namespace {

TAudioFormat MixFormat(int32_t rate)
{
    // A rate outside the allowed range falls back to 44100 instead of failing.
    return TAudioFormat{rate > 0 && rate <= kMaxAudioSampleRate ? rate : 44100, 16,
                        kSampleSigned, 2, kMaskStereo};
}

}  // namespace

TCompositeAudioSource::TCompositeAudioSource(double durationMs, double startMs,
                                             int32_t sampleRate)
    : TBlockAudioSource(MixFormat(sampleRate), durationMs, startMs)
{
    FBlockBytes = BytesPerFrame * kBlockFrames;
    // At four bytes a frame a block has 65536 bytes, which are 32768 samples counting both
    // channels.
    FBlockSamples = FBlockBytes * 8 / Format.BitsPerSample;
    FMixBlock = std::make_unique<int16_t[]>(size_t(FBlockSamples));
    FSumBlock = std::make_unique<int32_t[]>(size_t(FBlockSamples));
}

void TCompositeAudioSource::Dispose()
{
    // The active list is made of raw pointers into FItems, so it is dropped before the items are
    // released.
    FActive = nullptr;
    FItems.clear();
    OpenItemFile = nullptr;
    OpenItemFileOwner.Reset();
    FMixBlock.reset();
    FSumBlock.reset();
    TBlockAudioSource::Dispose();
}

TSourceItem* TCompositeAudioSource::AddItem(const UnicodeString& fileName, double startMs,
                                            double beginMs, double durationMs)
{
    // An item that has ended before the current position would never sound, so it is not added.
    if (Position >= MsToBytes(startMs + durationMs))
        return nullptr;
    auto item = New<TSourceItem>(this, fileName, startMs, beginMs, durationMs);
    const auto at = std::upper_bound(
        FItems.begin(), FItems.end(), item->StartBytes,
        [](int64_t start, const TRef<TSourceItem>& i) { return start < i->StartBytes; });
    // Taken before the insertion, which invalidates the iterator.
    const int32_t index = int32_t(at - FItems.begin());
    FItems.insert(at, item);
    // NextBlock has already passed this index and would never reach the item, so it joins the
    // active list here. Moving FNextItem by one keeps it on the same waiting item: if it was 3 and
    // the new item lands at 1, the old item 3 is now at 4.
    if (index < FNextItem) {
        item->Next = FActive;
        FActive = item.Get();
        ++FNextItem;
    }
    return item.Get();
}

TRef<TAudioSource> TCompositeAudioSource::OpenItemSource(TSourceItem& item, double startMs)
{
    TRef<TAudioSource> s =
        OpenItemFile ? OpenItemFile(item.FileName, startMs) : OpenAudioSource(item.FileName, startMs);
    if (!s || s->Position >= s->Length)
        return {};
    return ConvertAudioFormat(std::move(s), Format);
}

void TCompositeAudioSource::OpenItem(TSourceItem& item, int64_t p)
{
    double begin = item.BeginMs;
    double length = item.DurationMs;
    double d = 0;
    if (item.StartBytes < p) {  // started, or moved, after the item's start
        // For an item at 5000 ms with BeginMs 2000 and DurationMs 10000, a mix entered at 8000
        // gives d = 3000, begin = 5000 and length = 7000.
        d = BytesToMs(p) - item.StartMs;
        begin += d;
        length -= d;
    }
    // Each early return below leaves the item finished and without a source, so RenderItem does
    // not try the file again.
    item.Finished = true;  // unless it opens below
    if (length <= 0)
        return;
    TRef<TAudioSource> s;
    double available;
    if (item.IsReversed()) {
        // Played backwards, the skipped d ms are the end of the excerpt. The file is therefore
        // opened at BeginMs, not at begin, and only the first DurationMs - d ms are reversed.
        TRef<TAudioSource> inner = OpenItemSource(item, item.BeginMs);
        if (inner)
            s = New<TReverseAudioSource>(std::move(inner), item.DurationMs - d);
        available = item.DurationMs;
    } else {
        s = OpenItemSource(item, begin);
        // Counted from BeginMs rather than begin, because play below is measured from the item's
        // start and not from where the mix entered it.
        available = s ? s->DurationMs - item.BeginMs : 0;
    }
    if (!s)
        return;
    double play, fadeOut;
    // When the file goes on past the item, the sound is cut and needs a fade out. Otherwise the
    // item is shortened to what the file holds and ends without one.
    if (available > item.DurationMs) {
        play = item.DurationMs;
        fadeOut = kItemFadeMs;
    } else {
        play = available;
        fadeOut = 0;
    }
    if (play <= 0)
        return;
    item.Finished = false;
    item.Source = std::move(s);
    item.LengthBytes = MsToBytes(item.StartMs + play) - item.StartBytes;
    double fadeIn = begin > 0 ? kItemFadeMs : 0;
    if (fadeIn == 0 && fadeOut == 0)
        return;
    // Each fade gets at most half of the time still to play, so they cannot overlap. With 12 ms
    // left both shrink to 6 ms.
    const double half = (play - d) / 2;
    fadeIn = std::min(fadeIn, half);
    fadeOut = std::min(fadeOut, half);
    // Times run from the item's start. With no fade in, the first two points share one position
    // and FindSegment picks the later, so the sound begins at full gain at once. The order of the
    // points here therefore matters.
    item.AddEnvelope({{float(d), 0.0f},
                      {float(d + fadeIn), 1.0f},
                      {float(play - fadeOut), 1.0f},
                      {float(play), 0.0f}});
}

// Fills FMixBlock with one whole block of this item, with silence before its start and after its
// sound. Returns false when the item is over or could not be opened, and then leaves FMixBlock
// untouched, as NextBlock requires.
bool TCompositeAudioSource::RenderItem(TSourceItem& item, int64_t p)
{
    if (!item.Source && !item.Finished)
        OpenItem(item, p);
    if (!item.Source)
        return false;
    const int64_t d = item.StartBytes + item.LengthBytes - p;
    if (d <= 0)
        return false;
    const int32_t lead = int32_t(std::clamp<int64_t>(item.StartBytes - p, 0, FBlockBytes));
    uint8_t* block = reinterpret_cast<uint8_t*>(FMixBlock.get());
    std::memset(block, 0, size_t(lead));
    const int32_t want = int32_t(std::min<int64_t>(d, FBlockBytes - lead));
    int32_t f = item.Source->ReadAdvance(std::span<uint8_t>(block + lead, size_t(want)));
    // A failed read counts as no bytes. The item then stays in the list, silent, until its length
    // has passed.
    f = std::max(f, 0);
    if (f > 0)
        for (const TRef<TVolumeList>& e : item.Envelopes)
            e->Apply(FMixBlock.get() + lead / 2, f / 2, p + lead - item.StartBytes);
    // The block is shared by the items, so what is not overwritten would still hold another item's
    // samples.
    std::memset(block + lead + f, 0, size_t(FBlockBytes - lead - f));
    return true;
}

int32_t TCompositeAudioSource::NextBlock(uint8_t*& data)
{
    const int64_t p = Position;
    // FItems is sorted by start, so the loop can stop at the first item that begins after this
    // block.
    while (FNextItem < int32_t(FItems.size()) &&
           FItems[size_t(FNextItem)]->StartBytes < p + FBlockBytes) {
        TSourceItem* item = FItems[size_t(FNextItem++)].Get();
        item->Next = FActive;
        FActive = item;
    }
    int32_t m = 0;
    // Pointing at the link instead of the item lets a finished item be taken out without tracking
    // its predecessor.
    TSourceItem** link = &FActive;
    while (TSourceItem* item = *link) {
        // The first sounding item is copied to the sum only when another item is about to
        // overwrite FMixBlock. A single item thus goes out without any summing. If the next one
        // turns out finished, FMixBlock still holds the first and the copy is simply repeated.
        if (m == 1)
            for (int32_t i = 0; i < FBlockSamples; ++i)
                FSumBlock[size_t(i)] = FMixBlock[size_t(i)];
        if (RenderItem(*item, p)) {
            if (m > 0)
                for (int32_t i = 0; i < FBlockSamples; ++i)
                    FSumBlock[size_t(i)] += FMixBlock[size_t(i)];
            ++m;
            link = &item->Next;
        } else {
            *link = item->Next;
            item->Next = nullptr;
            item->Source.Reset();
            item->Finished = true;
        }
    }
    // Clamped only after all items are added, so a passing peak does no harm: 30000 + 10000 -
    // 15000 gives 25000.
    if (m > 1) {
        for (int32_t i = 0; i < FBlockSamples; ++i)
            FMixBlock[size_t(i)] = int16_t(std::clamp(FSumBlock[size_t(i)], -32768, 32767));
    } else if (m == 0) {
        std::memset(FMixBlock.get(), 0, size_t(FBlockBytes));
    }
    data = reinterpret_cast<uint8_t*>(FMixBlock.get());
    return FBlockBytes;
}

TRef<TCompositeAudioSource> OpenCompositeSource(const UnicodeString& text, double startMs,
                                                int32_t sampleRate,
                                                TOpenItemFileMethod openItemFile)
{
    if (!IsCompositeText(text))
        return {};
    auto params = New<TCompositeParams>();
    if (!params->LoadFromText(text) || params->Duration <= startMs)
        return {};
    auto mixer = New<TCompositeAudioSource>(params->Duration, startMs, sampleRate);
    mixer->OpenItemFile = openItemFile;
    std::vector<std::pair<float, float>> points;
    for (const TRef<TCompositeItem>& ci : params->Items) {
        TSourceItem* item =
            mixer->AddItem(ci->FileName, ci->TimeLine, ci->BeginTime, ci->Duration);
        if (!item)
            continue;
        // OpenItem asks for the reverse filter when the item first sounds, so it has to be in
        // place before the mixer is read.
        if (ci->Reverse)
            item->AddFilter(kAudioFilterReverse, u"");
        for (const TRef<TVolumeParams>& v : ci->Volumes->Items) {
            // Description values are thousandths, so 750 becomes a gain of 0.75. GetPoints empties
            // the vector first, which lets one serve all envelopes.
            v->GetPoints(points, 1000);
            if (!points.empty())
                item->AddEnvelope(points);
        }
    }
    return mixer;
}

}  // namespace kov
