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

namespace DocKey {

// Whether the two slides are drawn into the transition without their backgrounds. A block that
// does not say keeps them: the transition draws it so, and every writer of a block (the
// catalogue, a new slide) writes "0" when the entry does not say; the editor's check box shows
// the same.
inline constexpr TDocBoolKey TransparentBg{kSlideSection, u"TransparentBg", false};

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
inline constexpr TDocKey EffectBackground{kSlideSection, u"CustomEffBg", TDocKeyType::Integer,
                                          kEffectBgOwn, kEffectBgOwn, kEffectBgFade,
                                          false, false, true};
// What a new slide and a catalogue entry that takes its background from the slides without
// saying how are given: the fade.
inline constexpr char16_t kEffectBgFadeText[] = u"3";

// "Main": what wrote the file: "save" for a project the program saved (the only kind written).
inline constexpr TDocTextKey FileKind{kMainSection, u"type", u""};
inline constexpr char16_t kSavedFileKind[] = u"save";

// A dialog of the show is a slide in a section of its own ("dialog_<N>_"): this one is the show's
// help, the dialog its help button and the help action open (the first of the show's dialogs that
// says so). A dialog that does not say is none.
inline constexpr TDocBoolKey HelpDialog{kSlideSection, u"help", false};

}  // namespace DocKey

}  // namespace kov
