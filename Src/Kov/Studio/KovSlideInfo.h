// KovSlideInfo - the texts the main window shows about the current slide or the selection in
// its status and tool bar items: which slide of how many, the main file's name and size, the
// picture's pixel size and the slide's durations.
//
// Only the texts: the window writes them into its item store by id. Main thread (the texts
// come from the language files).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kov {

class TKovProject;

// What the texts are made from.
struct TSlideInfoState {
    int32_t SlideCount = 0;
    int32_t SelectedCount = 0;
    int32_t CurrentIndex = -1;   // clamped into the list when read
    UnicodeString MainFile;      // of the current slide
    bool MainIsVideo = false;
    int64_t FileSize = -1;       // bytes of the main file; below 0: unknown
    int32_t FullDuration = -1;   // ms the current slide is seen
    int32_t Duration = -1;       // ms of the current slide
};

// The state of project's current slide and selection (the main file's size from the disk).
TSlideInfoState ReadSlideInfoState(TKovProject* project);

// Item texts by item id, in the order the window writes them: an empty text clears the item;
// items not listed keep theirs. Nothing while the project has no slides.
std::vector<std::pair<std::string, UnicodeString>> SlideInfoTexts(const TSlideInfoState& s);

// Seconds with one to three decimals: 5000 gives "5.0", 1500 "1.5", 1234 "1.234".
UnicodeString FormatSlideSeconds(int32_t ms);
// "<label>: <seconds> <Seconds1>" (full: the visible time's label); empty for a negative ms.
UnicodeString SlideDurationText(bool full, int32_t ms);
// "<width> x <height>"; empty when either is 0.
UnicodeString MediaSizeText(int32_t width, int32_t height);
// The pixel size of a picture or video file as MediaSizeText writes it; none for sound files
// (whose preview icon is no picture of theirs) and for files without one.
UnicodeString MediaFileSizeText(const UnicodeString& file);

}  // namespace kov
