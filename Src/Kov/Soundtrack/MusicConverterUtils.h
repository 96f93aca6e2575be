// MusicConverterUtils - the sound that the objects of one slide add to the show.
//
// Video and audio objects (also inside frames, and those of a slide's custom transition) sound
// while their slide plays; a clip that spans several slides is stored once in the "Tracks"
// section and sounds once, from the first slide that shows it. The records feed the music
// options reader's sound-comment mix, for playback and for the soundtrack export alike.
//
// Pure functions over an INI document; the caller's thread. Nothing here opens a file.
#pragma once
#include "KovShowModel.h"
#include "qyTypes.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TKOVEffectManager;

// One sounding clip.
struct TExtraMusicItem {
    UnicodeString FileName;  // macros expanded; "LoadFromDisk:" first when the object says so
    int32_t StartTime = 0;   // ms from the start of its slide
    int32_t VideoStart = 0;  // ms into the file
    int32_t Duration = 0;    // ms
    float Volume = 1.0f;     // 1 = unchanged
    bool Reverse = false;
};
using TExtraMusicItemArray = std::vector<TExtraMusicItem>;

// The clips of a document by GUID and the first slide (1-based) holding an object of each,
// found in one walk over the slides, so that reading every slide of a long show neither walks
// the show once per clip nor searches the clip store once per object. The walk goes only as
// far as the questions need: a show read slide by slide walks each slide while it is at hand,
// and a show without clips is not walked at all.
//
// Borrows the document, which must outlive it and keep its slides meanwhile. The caller's
// thread only (the walk goes on inside the const questions).
class TClipFirstSlides {
public:
    explicit TClipFirstSlides(TIniFile* ini);
    // 0 when no slide uses the clip.
    int32_t FirstSlide(const UnicodeString& clipGuid) const;
    // The "VideoClip" block of the "Tracks" section with that GUID (ignoring case); nil when
    // none. Borrowed from the document.
    TIniList* FindClip(const UnicodeString& clipGuid) const;
    // Takes slide n (from 1) as walked, holding the clips of guids (its sound objects' GUIDs,
    // empty ones included), when it is the next slide the walk would take and section is its
    // section: a reader that goes through the slides in order and reads their objects anyway
    // spares the walk a second look at each. Anything else is left to the walk.
    void NoteSlide(int32_t n, const TIniList* section,
                   const std::vector<UnicodeString>& guids) const;

private:
    // Walks on from the first slide not walked yet until one holds key (upper-cased), or to
    // the end.
    void WalkUntil(const UnicodeString& key) const;

    // Section "Slide<n>" as FindSectionNumbered finds it; all found in one walk over the
    // document's sections when first asked (slides run no further than there are sections).
    TIniSection* SlideSection(int32_t n) const;

    TIniFile* FIni = nullptr;
    mutable std::vector<TIniSection*> FSections;
    mutable int8_t FSectionsFound = 0;  // 1: in FSections; -1: looked up one by one
    std::unordered_map<UnicodeString, TIniList*> FClips;  // upper-cased GUID -> clip block
    mutable std::unordered_map<UnicodeString, int32_t> FFirst;  // upper-cased GUID -> slide
    mutable int32_t FWalked = 0;  // slides 1..FWalked are in FFirst
    mutable bool FWalkEnded = false;
};

// Where a slide's sounds may play: from the slide's start (ms) for Length ms, to the slide's
// end and on under the transition into the next slide.
struct TSlideClipRegion {
    double Start = 0;
    double Length = 0;
    // Whether the slide's transition is of kind "custom" (whose variants' objects sound too):
    // 1 or 0 when the caller has asked the catalogue already, -1 to ask it.
    int8_t CustomTransition = -1;
};

// The region of slide slideNumber (from 1) of track as the show's times and the catalogue's
// transition times give it (no transition without effects).
TSlideClipRegion ReadSlideClipRegion(const TShowModel* show, TKOVEffectManager* effects,
                                     int32_t track, int32_t slideNumber);

// The sounding clips of slide slideNumber (from 1) of track into items (emptied first).
// slideSection is the slide's section, effects the document's transition catalogue.
// clipSlides, when given, must be made over the show's document; otherwise one is made here.
void CollectSlideClips(TExtraMusicItemArray& items, const TShowModel* show,
                       TKOVEffectManager* effects, TIniList* slideSection, int32_t track,
                       int32_t slideNumber, const TClipFirstSlides* clipSlides = nullptr);
// The same over a region the caller has already (ReadSlideClipRegion's, or the times a show
// plays by).
void CollectSlideClipsIn(TExtraMusicItemArray& items, const TShowModel* show,
                         TKOVEffectManager* effects, TIniList* slideSection, int32_t track,
                         int32_t slideNumber, const TSlideClipRegion& region,
                         const TClipFirstSlides& clipSlides);

// Appends the sounding clips among parent's children and their children, for a region of the
// show (of times) that starts at regionStart (ms) and lasts regionLength; clips come from
// clipSlides, and
// takenGuids collects the clips already taken and is consulted. slideNumber, when parent is
// that slide's section, lets clipSlides note the slide (TClipFirstSlides::NoteSlide).
void CollectObjectClips(const TShowTimes& times, double regionStart, double regionLength,
                        TIniList* parent,
                        TExtraMusicItemArray& items,
                        std::vector<UnicodeString>& takenGuids,
                        const TClipFirstSlides& clipSlides, int32_t slideNumber = 0);

}  // namespace kov
