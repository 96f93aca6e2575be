// KovDocSlideKeys - the keys of a slide's section the editor, the styles and the show read,
// declared once.
//
// A slide's section ("Slide<N>", a dialog's "dialog_<N>_") holds these beside its background,
// its end action and its objects. Read and written through the table of KovShowDocument.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// The slide keeps its whole stored length (with its outgoing transition) when a style or the
// show's transition time changes: "1" on; anything else off.
inline constexpr TDocBoolKey KeepDuration{DocBlock::Slide, u"KFSD", false};
// The slide style the slide was filled from (its identity), and the style's options as the
// styles dialog left them (an escaped document of its own, naming the style's folder in the
// store); empty for a slide no style filled.
inline constexpr TDocTextKey TemplateGuid{DocBlock::Slide, u"TemplateGuid", u""};
inline constexpr TDocTextKey StyleOptions{DocBlock::Slide, u"StyleOptions", u""};
// The music items the slide's sounds are (their identities, one after another): the items
// start with the slide.
inline constexpr TDocTextKey LinkedAudio{DocBlock::Slide, u"LinkedAudio", u""};
// The viewer runs a program (RunAppFile) when the slide is shown.
inline constexpr TDocBoolKey RunApp{DocBlock::Slide, u"Pers_RunApp", false};
inline constexpr TDocTextKey RunAppFile{DocBlock::Slide, u"RunAppFN", u""};
// The three times the slide's keyframes were last scaled between, "<a>,<b>,<c>" in ms (the
// editor's undo of a change of the slide's length); empty when never.
inline constexpr TDocTextKey ScaleTimes{DocBlock::Slide, u"ScaleTimes", u""};
// The slide's length in ms the editor last showed it with, transition included; 0 when not
// known.
inline constexpr TDocIntKey FullTimeMeta{DocBlock::Slide, u"meta_FullTime", 0};
// A dialog pauses the show while it is open; one that does not say does.
inline constexpr TDocBoolKey DialogPause{DocBlock::Dialog, u"DialogPause", true};

}  // namespace DocKey

}  // namespace kov
