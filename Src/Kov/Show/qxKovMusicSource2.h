// qxKovMusicSource2 - what the music player plays of a show: the show's music as a play list
// and each slide's own sounds (its sound comment, audio objects and video clips).
//
// Built once from the show source when the music player is made; read-only afterwards, from
// the music player's thread. Both kinds of sound are mix descriptions that the audio layer opens
// as one mixed source.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TKovSource;
class TShowModel;

struct TMusicItemInfo {
    UnicodeString FileName;  // a mix description
    double StartTime = 0;    // ms from the start of the list
    double FileOffset = 0;   // ms into the sound where playing starts
    double Duration = 0;     // ms
};

class TPlayList : public TRefObject {
public:
    // Appends an item that starts at TotalLength.
    void Add(const UnicodeString& description, double duration);
    // The item at index mod Count, its start moved into round index div Count of a repeating
    // list; an empty item for an empty list. index must not be negative (assertion).
    TMusicItemInfo GetItem(int32_t index) const;
    int32_t Count() const { return int32_t(Items.size()); }

    std::vector<TMusicItemInfo> Items;
    double TotalLength = 0;
    bool Repeat = false;
};

class TSlideMusicInfo : public TRefObject {
public:
    double Times[4] = {0, 0, 0, 0};  // slide start, slide end, in and out transitions (ms)
    int32_t NextSlide = 0;           // 0-based; 0 after the last slide
    UnicodeString Description;       // the slide's mix; empty without sound
    double Offset = 0;
    double Length = 0;               // ms the slide's sound plays
};

class TKovMusicSource : public TRefObject {
public:
    // source must not be nil (assertion); holds a reference to it. Reads the show's INI under
    // the source's lock.
    explicit TKovMusicSource(TKovSource* source);
    void Dispose() override;

    TRef<TKovSource> Source;
    bool MusicEnabled = true;
    bool Synced = false;          // the music restarts with each repetition of the show
    bool Repeat = false;
    bool CutSlideSounds = true;   // a slide's sound ends with its slide
    std::vector<TRef<TSlideMusicInfo>> SlideInfos;
    TRef<TPlayList> PlayList;

private:
    // The model of the show the source plays (whose times the links and clips start by).
    TRef<TShowModel> Show() const;
    void BuildShowMusic();
    void BuildSlideSounds();
};

}  // namespace kov
