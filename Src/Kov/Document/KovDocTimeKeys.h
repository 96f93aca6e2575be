// KovDocTimeKeys - how long a clip or a sound plays, declared once.
//
// Video and audio objects, the clips of the show's clip store ("Tracks"), the music items of the
// soundtrack and the slides' sound comments carry it. Functions over a block the caller owns and
// does not change meanwhile; any thread.
#pragma once
#include "KovDocMediaKeys.h"
#include "qxByteString.h"

namespace kov {

namespace DocKey {

// The longest a clip or a sound plays, in ms: what 32 bits hold.
inline constexpr double kMaxClipDurationMs = 2147483647.0;
// How long the block plays, in ms (a video's in its own time, before its speed is applied): a
// decimal number with a "." point. The video times dialog and the speed settings store
// fractions of a ms, the other writers whole ms; readers that count whole ms round to the
// nearest. A missing, unreadable or not-a-number value reads as 0 (nothing plays) unless the
// reader gives its own (the video times dialog takes the file's length), a negative one as 0,
// one past kMaxClipDurationMs as that.
inline constexpr TDocFloatKey ClipDuration{DocBlock::Object, u"Duration", 0.0,
                                           {0.0, kMaxClipDurationMs}};

}  // namespace DocKey

// A block's DocKey::ClipDuration in ms, fractions kept; missing for a missing or unreadable
// value (and a nil block).
double ReadClipDuration(TIniList* block, double missing = 0);
// The same rounded to whole ms.
int32_t ReadClipDurationMs(TIniList* block);
// A stored value as ReadClipDurationMs takes it (for readers that scan a block's raw values).
int32_t ClipDurationMsOf(const TByteString& value);
// Writes ms, a whole number as an integer, a fraction with up to 16 decimals; the key is made at
// the block's end when missing.
void WriteClipDuration(TIniList* block, double ms);

}  // namespace kov
