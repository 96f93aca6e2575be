// KovDocTransitionKeys - the keys of a transition's block in a slide and of the show's effect
// lists, declared once.
//
// A slide's transition lives in the slide's section: its background keys beside the slide's own,
// and an object "TheEffect" (class "AnEffect") that names the transition. A transition drawn
// from a slide of objects (an object-tree transition) keeps its slide in a section of its own,
// which carries the same background keys. Read and written through the table of KovShowDocument.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocBlock {

// The entries of two built-in transitions, for the keys whose default is their own.
inline constexpr TDocBlock HourHandEntry{TDocBlockKind::EffectEntry, u"hourhand"};
inline constexpr TDocBlock MosaicEntry{TDocBlockKind::EffectEntry, u"mosaic"};

}  // namespace DocBlock

namespace DocKey {

// Whether the two slides are drawn into the transition without their backgrounds. A block that
// does not say keeps them: the transition draws it so, and every writer of a block (the
// catalogue, a new slide) writes "0" when the entry does not say; the editor's check box shows
// the same.
inline constexpr TDocBoolKey TransparentBg{DocBlock::Slide, u"TransparentBg", false};

// Where an object-tree transition's slide takes its background from.
enum : int32_t {
    kEffectBgOwn = 0,       // its own background keys
    kEffectBgPrevious = 1,  // the outgoing slide's background and objects
    kEffectBgNext = 2,      // the incoming slide's
    kEffectBgFade = 3,      // the outgoing slide's, fading into the incoming one's
};
// A block that does not say, or says anything but 0..3, draws its own background (so its
// background picture goes along when the show is published). A catalogue entry whose background
// is "from the slides" (bstyle 4) without a choice fades.
inline constexpr TDocIntKey EffectBackground{DocBlock::Slide, u"CustomEffBg", kEffectBgOwn,
                                             {kEffectBgOwn, kEffectBgFade, true}};
// What a new slide and a catalogue entry that takes its background from the slides without
// saying how are given: the fade.
inline constexpr char16_t kEffectBgFadeText[] = u"3";

// A slide's transition object ("TheEffect", class "AnEffect") names the entry of the show's
// effect list it plays; the entry's own keys are read through it. Besides the entries' names, a
// few words name no entry: "default" (the show's transition, at the show's time), "defowntime"
// (the show's transition at the slide's own time), "quick" (none). A block that names nothing
// reads as the empty name.
inline constexpr TDocTextKey EffectRef{DocBlock::EffectEntry, u"ref", u""};

// An entry of the show's effect list ("Main"'s "TheEffect"; its entries are copies of the
// transition catalogue's, in the same form): the caption (a translation key or the user's own
// text) and the group it is listed under ("GroupBasic", "GroupCustom", ... or the user's own
// text), and the names of the keys whose values tell whether it is checked (comma-separated;
// "checked" for a transition of one variant). Missing keys read as empty.
inline constexpr TDocTextKey EffectCaption{DocBlock::EffectEntry, u"caption", u""};
inline constexpr TDocTextKey EffectGroup{DocBlock::EffectEntry, u"group", u""};
inline constexpr TDocTextKey EffectCheckKeys{DocBlock::EffectEntry, u"key", u""};

// "checked" answers two questions of an entry, under one spelling:
// - Whether the entry is among the transitions the show picks from for the slides that play the
//   show's transition ("default", "defowntime"): the check box of the transitions panel. An entry
//   that names no check keys keeps it here; "1" is checked, anything else, missing included, is
//   not (the lists of older projects and of the sample project name no check keys and say
//   nothing: none of their entries is picked). Written "1" or "0". A transition of one variant
//   (the dissolve, the mosaic, a user transition of one look) names this key as its check key.
inline constexpr TDocBoolKey EffectChecked{DocBlock::EffectEntry, u"checked", false};
// - Whether a dissolve or mosaic a slide names draws at all (its one variant). Only "0" turns it
//   off: a slide that names an entry which says nothing (the sample project's slides, an entry
//   missing from the list) plays it, since the slide chose it.
inline constexpr TDocBoolKey EffectVariantOn{DocBlock::EffectEntry, u"checked", true};
// The value of a user transition's option fields ("sectionfield") that names none.
inline constexpr char16_t kNoOptionFields[] = u"checked";

// The length of a transition in ms: in the effect list's own block the show's transition's, in a
// slide's transition object the slide's own (when it plays an entry of the list, or the show's
// transition at its own time), in a user transition's entry its own. A missing or unreadable time
// is 0, no transition, as the show plays it; a negative one is kept (the wizard marks a list's
// time so that every slide keeps its own). The previews, which guess the length of a transition
// before the show plays it, take a slide's missing or negative time as the list's and a list
// without one as a new list's (kNewEffectListTime).
inline constexpr TDocIntKey EffectTime{DocBlock::EffectEntry, u"time", 0};
// What a new list is given, in ms.
inline constexpr int32_t kNewEffectListTime = 2000;

// The length in ms an object-tree transition's slide is designed for: its keyframes are timed
// for it, and the slide drawn as the transition lasts it. A slide that does not say, or says no
// whole number, is designed for 2000 ms (what the transition editor gives a new one); a length
// is at most a day (a negative one reads as 0). Whoever rescales the keyframes asks whether the
// slide says at all.
inline constexpr TDocIntKey EffectSlideTime{DocBlock::Slide, u"CustomEffTime", 2000,
                                            {0, 24 * 3600 * 1000}};

// An entry's place among the built-in transitions of the catalogue, as the editor lists them
// (the show's transition 0, at the slide's own time 1, an entry of the list 2, none 3); a
// block that does not say has none (-1).
inline constexpr TDocIntKey EffectStdIndex{DocBlock::EffectEntry, u"stdidx", -1};
// When a user transition's entry was last changed (a date as a number with a point): a slide's
// copy of an entry whose revision differs from the catalogue's is taken again. 0 when missing or
// unreadable.
inline constexpr TDocFloatKey EffectRevision{DocBlock::EffectEntry, u"revision", 0.0};
// The width of the soft edge of a transition's moving line, a fraction of the slide; none when
// the entry does not say, but for the hour hand, whose edge is 0.35 wide then.
inline constexpr TDocFloatKey EffectSmoothness{DocBlock::EffectEntry, u"smoothline", 0.0};
inline constexpr TDocFloatKey HourHandSmoothness{DocBlock::HourHandEntry, u"smoothline", 0.35};
// How the mosaic's tiles appear (the transition's own numbering of its patterns); 0 when the
// entry does not say.
inline constexpr TDocIntKey MosaicAppearance{DocBlock::MosaicEntry, u"appearence", 0};

// "Main": what wrote the file: "save" for a project the program saved (the only kind written).
inline constexpr TDocTextKey FileKind{DocBlock::Main, u"type", u""};
inline constexpr char16_t kSavedFileKind[] = u"save";

// A dialog of the show is a slide in a section of its own ("dialog_<N>_"): this one is the show's
// help, the dialog its help button and the help action open (the first of the show's dialogs that
// says so). A dialog that does not say is none.
inline constexpr TDocBoolKey HelpDialog{DocBlock::Dialog, u"help", false};

}  // namespace DocKey

}  // namespace kov
