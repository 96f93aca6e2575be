#pragma once
// StylesDialogApply - what the styles dialog does to the project when it closes with Ok: the
// chosen style's built document is marked with the style's options, its last slide is fitted to
// the transition that will follow it, and it takes the place of the selected slides (or of each
// selected slide in turn when the slide order is kept). Main thread.
#include "SysObj.h"
#include "qyTypes.h"
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TKovProject;

// The styles dialog's result codes, as the main window reads them.
enum : int32_t {
    sdrEscape = 0,        // Escape: nothing
    sdrApplied = 1,       // Ok or Enter: the choice was applied
    sdrClosed = 2,        // the Close button (and the code before the dialog closes): nothing
    sdrCreateStyle = 129, // open the create-style wizard for the selected slides
    sdrCreateTheme = 130, // open the theme editor for a new theme
    sdrEditTheme = 131,   // open the theme editor for the selected theme
};

// Every "SlideN" (N = 1, 2, ... while there is one) gets "StyleOptions" = optionsText (as it is)
// and, when keepDuration, "KFSD" = 1.
void MarkStyleDocumentSlides(TIniFile* doc, const UnicodeString& optionsText, bool keepDuration);

// The duration of slide n (1-based) of doc: "opt_synchpos<n>" minus "opt_synchpos<n-1>" of
// "Times", at least 0.
int32_t StyleDocumentSlideDuration(TIniFile* doc, int32_t n);

// Fits the document's last slide to a transition of effectTime ms that follows it: with N =
// "opt_slidescount", "opt_synchpos<N>" becomes that of N - 1 plus max(duration - effectTime,
// lastTransition), so the last slide never becomes shorter than its own transition; the key
// "aftereffecttime" of "Main" goes. Nothing changes for an effectTime of 0 or less (the slide
// keeps the style's own duration). lastTransition is the transition time of slide N's entry.
void FitStyleDocumentTail(TIniFile* doc, int32_t effectTime, int32_t lastTransition);

// The fitting above with lastTransition read from the document's own transition catalogue.
void FitStyleDocumentTailToEffects(TIniFile* doc, int32_t effectTime);

// Deletes the selected slides and inserts doc's slides where the first of them was; the other
// slides keep their durations. False, nothing changed, without a selection or a document with
// slides.
bool ReplaceSelectedSlides(TKovProject* project, TIniFile* doc);

// Replaces each selected slide on its own, from the last selected to the first so the indexes
// still to do stay where they are: build gets the slide's index (that slide alone selected) and
// returns the document that replaces it (nil: the slide stays). At the end the slides at the
// recorded indexes are selected again when the slide count came back to what it was. The
// indexes handled, in the order they were handled.
std::vector<int32_t> ReplaceSlidesOneByOne(TKovProject* project,
                                           const std::function<TRef<TIniFile>(int32_t index)>& build);

}  // namespace kov
