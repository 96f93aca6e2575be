// qxKovWaveTracks - the sound-track edits of the audio rows that need no row controls: sound
// files dropped onto a row or between rows, links of clips to slides, and the overlap warnings
// of a row.
//
// Work on the sound-track model (qxKovMusicUtils) and on plain rectangles; the rows and clip
// controls call them and then save the model. Main thread only; nothing here owns anything.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TTrackList;
class TTrackListAuto;

// A dropped sound file and its length; 0 or less: not a playable sound (a folder, a picture,
// a damaged file), refused.
struct TDroppedSound {
    UnicodeString FileName;
    int32_t DurationMs = 0;
};

// More files than this in one drop are refused beyond this count.
constexpr int32_t kMaxDroppedSounds = 1000;

// Appends one clip per playable file to track target (a new track there when newTrack, or at
// the end when target is past the last track), one after another from dropMs on. firstGUID gets
// the first new clip's GUID. Returns the clips made (0: the model is unchanged).
int32_t DropSoundClips(TTrackList* model, int32_t target, bool newTrack, int32_t dropMs,
                       std::span<const TDroppedSound> files, UnicodeString& firstGUID);

// Links clip item of track to slide (below 0: unlinks it). A slide holds one linked clip per
// track: another clip of the track linked to it is unlinked first. True when anything changed.
bool LinkClipToSlide(TTrackListAuto* model, int32_t track, int32_t item, int32_t slide);

// The red warnings of a row whose clips, sorted by left edge, cover rects: a clip lying
// strictly inside the one before it, and where a clip meets the clip two places before it
// (no more than two clips may sound at once).
std::vector<TRect> OverlapWarnings(std::span<const TRect> sorted);

}  // namespace kov
