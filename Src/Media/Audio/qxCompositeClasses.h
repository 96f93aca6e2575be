// qxCompositeClasses - the description of a soundtrack mix (files placed on a time line, cut,
// reversed, shaped by volume envelopes) and its text form: a fixed identifier followed by an
// INI document in its escaped one-line form. The text travels wherever an audio file name
// can, so one mix may name another.
//
// Plain data, used by one thread at a time. Not a player: qxCompositeAudioSource mixes it.
// Times are whole milliseconds, gains thousandths (1000 = unity).
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kov {

class TIniFile;

// The identifier a mix text starts with.
extern const char16_t kCompositeTextId[];  // "9213AB40-17BB-458F-9C4C-1806F44BEB65"
// Counts of envelopes a list may announce ("FadeCount"); more refuses the item.
constexpr int32_t kMaxFadeCount = 1000000;
// A run of this many envelopes without a point ends an envelope list when loading: nothing
// writes such runs, and a lying count must not make a million empty objects.
constexpr int32_t kMaxEmptyEnvelopeRun = 64;

class TVolumeItem : public TRefObject {
public:
    TVolumeItem(int32_t time, int32_t value) : Time(time), Value(value) {}
    int32_t Time = 0;   // ms from the start of the item (of the mix for the main volume)
    int32_t Value = 0;  // thousandths
};

// One envelope: points in the order added.
class TVolumeParams : public TRefObject {
public:
    void Dispose() override;
    void Clear();
    void AddPoint(int32_t time, int32_t value);
    int32_t Count() const { return int32_t(Points.size()); }
    // (time, gain) pairs with gain = Value / divisor (Value itself for a divisor below 2).
    void GetPoints(std::vector<std::pair<float, float>>& points, int32_t divisor) const;
    // Points from sections "Vol_" + name + "_" + i, i = 0, 1, ... up to the first missing
    // value.
    void Load(TIniFile* ini, const UnicodeString& name);
    void Save(TIniFile* ini, const UnicodeString& name) const;

    std::vector<TRef<TVolumeItem>> Points;
    bool Discarded = false;  // dropped at the next save
};

class TVolumeParamsList : public TRefObject {
public:
    explicit TVolumeParamsList(bool forItem = true) : ForItem(forItem) {}
    void Dispose() override;
    void Clear();
    TVolumeParams* Add();
    int32_t Count() const { return int32_t(Items.size()); }
    TVolumeParams* Get(int32_t index) const;
    // "FadeCount" of section, then envelopes section + "_" + k. False for a count outside
    // 0..kMaxFadeCount. Envelopes without points after the last one with points are not kept.
    bool Load(TIniFile* ini, const UnicodeString& section);
    // Drops discarded envelopes, then writes "FadeCount" and the envelopes.
    void Save(TIniFile* ini, const UnicodeString& section);

    std::vector<TRef<TVolumeParams>> Items;
    bool ForItem = true;
};

class TCompositeItem : public TRefObject {
public:
    TCompositeItem();
    void Dispose() override;
    TVolumeParams* AddEnvelope();
    // Section Index in decimal; false when it has no "FileName".
    bool Load(TIniFile* ini, int32_t index);
    void Save(TIniFile* ini, int32_t index, int32_t timeOffset);

    UnicodeString FileName;
    int32_t TimeLine = 0;   // start in the mix
    int32_t BeginTime = 0;  // start inside the file
    int32_t Duration = 0;
    bool Reverse = false;
    TRef<TVolumeParamsList> Volumes;
};

class TCompositeParams : public TRefObject {
public:
    void Dispose() override;
    // A new empty item; loading and AddItem make items through it.
    virtual TRef<TCompositeItem> CreateItem();
    void Clear();
    TCompositeItem* AddItem(const UnicodeString& fileName, int32_t timeLine);
    void RemoveItem(TCompositeItem* item);
    int32_t Count() const { return int32_t(Items.size()); }
    TCompositeItem* Get(int32_t index) const;
    TVolumeParams* AddMainVolume();
    // The identifier and the escaped INI text; empty when the document cannot be written.
    UnicodeString SaveToText();
    // True when the text holds at least one item and a Duration of 1 or more.
    bool LoadFromText(const UnicodeString& text);

    std::vector<TRef<TCompositeItem>> Items;
    int32_t Duration = 0;
    TRef<TVolumeParamsList> MainVolume;  // nil until asked for
};

// One item of a mix written without the mix's objects (WriteMixText): what a TCompositeItem
// saves, its envelopes as one run of points.
struct TMixTextPoint {
    int32_t Envelope = 0;  // 0 .. EnvelopeCount - 1, in order
    int32_t Time = 0;
    int32_t Value = 0;
};
struct TMixTextItem {
    UnicodeString FileName;
    int32_t TimeLine = 0;
    int32_t BeginTime = 0;
    int32_t Duration = 0;
    bool Reverse = false;
    int32_t EnvelopeCount = 0;
    std::vector<TMixTextPoint> Points;  // each envelope's points in order, envelope by envelope
};
// The text SaveToText gives for a mix of these items lasting duration (no main volume): for
// readers that make a description and keep no mix.
UnicodeString WriteMixText(int32_t duration, std::span<const TMixTextItem> items);

bool IsCompositeText(const UnicodeString& text);
// One INI document from one or more concatenated descriptions: the items of each later one
// numbered on and shifted by the durations before it, the durations summed, the last main
// volume kept. Pieces that do not unescape contribute nothing.
TRef<TIniFile> ParseCompositeText(const UnicodeString& text);
// The pairs of a clip's volume-envelope text "x:y,x:y..." (x in 1/44100 s of the sound file,
// y the gain times 65536), as the envelope editor reads them: digits only, a single last
// character after a pair is ignored, reading stops at the first malformed pair and keeps the
// pairs before it. Numbers past the 32-bit range read as the largest value.
std::vector<std::pair<int32_t, int32_t>> ReadVolumeEnvelopeText(const UnicodeString& text);
// Adds one envelope to item from a clip's volume-envelope text (read as above), shifted by
// offsetMs and cut at the item's Duration.
void ImportVolumeText(TCompositeItem* item, const UnicodeString& text, int32_t offsetMs);

}  // namespace kov
