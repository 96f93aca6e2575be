// MusicConverterUnit - turns a project's Music blocks into mix descriptions.
//
// A Music block (the show's, in "Main", or a slide's own) holds tracks of music items, options
// and a sound comment. TMusicOptionsReader places the items on the time line (cross-fades,
// pauses, items linked to the start of a slide, shuffled tracks) and writes the music and the
// sound-comment mixes as TCompositeParams texts, which the audio mixer plays. The show engine
// and the soundtrack export both read through it, so it knows nothing of either.
//
// A reader belongs to the thread that made it. The results are plain texts and numbers.
#pragma once
#include "KovShowModel.h"
#include "SysObj.h"
#include "qxHashUtils.h"
#include "qyTypes.h"
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TIniList;

// A sound the caller adds to the sound-comment mix (a slide's audio objects and clips).
struct TMixSoundEntry {
    UnicodeString FileName;
    int32_t TimeLine = 0;   // ms: where it starts in the mix
    int32_t BeginTime = 0;  // ms: where in the file playing starts
    int32_t Duration = 0;   // ms
    float Volume = 1.0f;    // 1.0 = unchanged level
    bool Reverse = false;
};

class TMusicOptionsReader : public TRefObject {
public:
    // With a show, the slide starts of its times (as its loader read them) and the music items
    // linked to each slide ("LinkedAudio") link items to slides; without one no item is ever
    // linked. The links are read when first needed (the first item with a GUID, or the
    // questions below): the show is held, and its document must not change meanwhile.
    explicit TMusicOptionsReader(TShowModel* show);
    void Dispose() override;

    // Reads a Music block (nil: no music, only the extras as the sound comment) and fills the
    // results below; each read starts from clean results. The same reader shuffles random
    // tracks the same way every time; disableRandom keeps the document order.
    void ReadMusic(TIniList* musicBlock, std::span<const TMixSoundEntry> extras,
                   bool disableRandom);

    // Set by the caller before reading: the sound-comment mix is cut to this many ms (0: no
    // limit).
    int32_t CommentLimit = 0;

    // Results of the last read.
    UnicodeString MusicMix;
    int32_t MusicDuration = 0;
    bool IsRepeat = false;
    UnicodeString CommentMix;
    int32_t CommentDuration = 0;

    int32_t SlideCount() const { return FSlideCount; }
    // Start of slide index (0-based) in ms; never decreasing.
    int32_t SlideStart(int32_t index) const;
    // The 0-based slide a music item's GUID is linked to, or -1.
    int32_t LinkedSlide(const UnicodeString& guid) const;

private:
    // Reads the slide starts and links of the project, once.
    void ReadLinks() const;
    struct TEntry;
    struct TReadState;
    int32_t NextShuffleKey();
    void CollectMusicBlocks(TIniList* block, TReadState& state);
    void ReadSoundComment(TIniList* comment, TReadState& state);
    int64_t LinkedStartTime(TIniList* item) const;
    void PlaceMusicItem(TReadState& state, size_t index, bool firstInTrack);

    int32_t FShuffleCounter = 0;
    std::array<int32_t, 256> FShuffleKeys{};
    TRef<TShowModel> FShow;  // until the links are read
    int32_t FSlideCount = 0;
    mutable bool FLinksRead = false;
    mutable std::vector<int32_t> FSlideStarts;
    mutable TIntHashList FLinks;
};

// False for an empty name, "@", and MIDI files (".mid", ".kar", ".rmi" in any case), which the
// mixer cannot play.
bool IsConvertibleMusicFile(const UnicodeString& name);

}  // namespace kov
