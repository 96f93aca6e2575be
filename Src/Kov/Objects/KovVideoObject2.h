// KovVideoObject2 - the timing and geometry rules of video and audio objects on slides: which
// clip time a slide time shows, how a crop follows the stream's rotation, which field a frame
// shows, and when an audio object shows its icon.
//
// These are the parts of the video and audio objects that do not need the object tree; the
// object classes themselves join them when the tree exists. Pure functions, any thread, except
// the icon hook, which is filled once at start-up.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;

// A video object's clip timing, in ms (the clip timing routines of the source factory give
// them).
struct TVideoClipTiming {
    double ClipStartTime = 0;     // where the clip starts on its slide ("StartKOVTime")
    double ClipShowDuration = 0;  // show time the clip lasts
    double ClipShowStart = 0;     // the in-point inside the file, in show time
    double ClipRate = 1;          // media ms per show ms
    bool Reverse = false;
};

// The clip time for t ms since the slide's start. slideOffset: for an object linked to a clip
// that began on an earlier slide, this slide's start less that slide's start (0 otherwise);
// objectStart: the object's own start offset, which holds the clip back on the slide where it
// begins. Before the clip: its first frame (its last when reversed); after it: its last (first).
double ClipTimeAt(const TVideoClipTiming& timing, double t, double slideOffset,
                  double objectStart);
// In exact mode a frame is asked for at its middle: c moved by half a frame of fps (when
// positive).
double ExactClipTime(double c, double fps);

// "CropRect" percentages (left, top, right, bottom) of the upright picture, stored in the order
// of the stored picture for a total rotation r (stream rotation + extra angle, in degrees, not
// reduced): 90, 180 and 270 turn them; any other r keeps them.
struct TCropPercents {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TCropPercents CropForRotation(const TCropPercents& crop, int32_t r);

// A stored deinterlace type as DocKey::DeinterlaceType reads it (kDeinterlace*).
uint8_t ParseDeinterlaceType(const UnicodeString& text);
// The field a frame shows (0 both, 1 and 2 the fields) for a deinterlace type, whether the
// stream is interlaced and top field first, and the blend factor b between two frames.
int32_t VideoFieldMode(uint8_t deinterlaceType, bool interlaced, bool topFieldFirst, double b);
// Horizontal stretch of the pictures: 1, or height * 4/3 / width for aspect kind 1 (4:3),
// height * 16/9 / width for kind 2 (16:9); 1 for sizes that are not positive.
double VideoPixelAspect(int32_t aspectKind, int32_t width, int32_t height);

// An audio object's icon, its file type's music icon: only in the object editor (editing).
TRef<TImage> AudioObjectIcon(const UnicodeString& fileName, bool editing);

}  // namespace kov
