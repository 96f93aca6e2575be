// KovSlidesClipboard - slides copied and pasted between projects through the system clipboard.
//
// A copy puts text on the clipboard: the header ";Kovalite-Slides-Clipboard-V9", then an INI
// document holding the selected slides ("Slide1", "Slide2", ... in slide order) with their
// durations, the transitions that bring them in (a catalogue of unchecked custom entries), the
// clips they use ("Tracks"), the sounds linked to them, and the copying project's resources
// folder ("Main" "PathToProjectStore"), so that a paste in another project or program fetches
// the resource files. The paste trusts nothing of the text: any program may have put it there.
// Main thread only (the clipboard's thread).
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniFile;
class TKovProject;
class TTrackList;

inline constexpr const char16_t* kSlidesClipboardHeader = u";Kovalite-Slides-Clipboard-V9";
// A paste reads at most this many slides; text naming more is refused whole.
inline constexpr int32_t kMaxPastedSlides = 20000;

// Copies the selected slides of project to the clipboard. soundtrack: the sound-track model the
// main window shows (the project's own is built when nil); borrowed for the call. False, the
// clipboard untouched, when the project has no slides or none is selected.
bool CopySlides(TKovProject* project, TTrackList* soundtrack);
// The document CopySlides puts on the clipboard (the caller owns it); nil when nothing is
// selected.
TRef<TIniFile> BuildSlidesClipboard(TKovProject* project, TTrackList* soundtrack);
// Puts the transition of slide index (of track) into the clipboard document's catalogue as an
// unchecked custom entry, unless it holds one of that name: from the project's catalogue, else
// from the store's or the user's transition file. Its variants' resource references are
// rewritten to full paths in the project's resources folder.
void CopySlideTransition(TKovProject* project, int32_t track, int32_t index, TIniFile* clipboard);

// Pastes slides from the clipboard into project: before the one selected slide, else after the
// last (at the time cursor in the timeline layout). False, the project untouched, when the
// clipboard holds no slides of this format or more than kMaxPastedSlides.
bool PasteSlides(TKovProject* project);
// The same from a clipboard document already read (doc is changed: its transitions'
// references are re-based).
bool PasteSlidesFrom(TKovProject* project, TIniFile* doc);

}  // namespace kov
