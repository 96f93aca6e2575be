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
inline constexpr TDocBlock ShapesEntry{TDocBlockKind::EffectEntry, u"shapes"};
inline constexpr TDocBlock CurlingEntry{TDocBlockKind::EffectEntry, u"curling"};
inline constexpr TDocBlock FlipEntry{TDocBlockKind::EffectEntry, u"flip"};
inline constexpr TDocBlock SwapEntry{TDocBlockKind::EffectEntry, u"swap"};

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

// The options of the built-in transitions, as their entries keep them. The show reads them when
// it deals a slide its transition; the transition editor shows and stores them as text, in rows
// named after the keys.
// Which of a transition's two movements play (the hour hand's two turns, the shapes' growing
// and shrinking, the page curl's unfolding and folding) and which of its directions: a string
// of "1" and "0", one character per choice in the transition's own order, "1" chosen. A missing
// or short string chooses none of the choices it does not reach; a transition left with no
// choice plays nothing.
inline constexpr TDocTextKey EffectAction{DocBlock::EffectEntry, u"action", u""};
inline constexpr TDocTextKey EffectDirection{DocBlock::EffectEntry, u"direction", u""};
// How far the hour hand's sweeping edge is set off, a fraction of the mean of the slide's sides.
inline constexpr TDocFloatKey HourHandOffset{DocBlock::HourHandEntry, u"offset", 0.0};
// The point the shapes grow from and shrink to, in percent of the slide across and down.
inline constexpr TDocIntKey ShapesCenterX{DocBlock::ShapesEntry, u"centerx", 50};
inline constexpr TDocIntKey ShapesCenterY{DocBlock::ShapesEntry, u"centery", 50};
// The mosaic's tiles across and down. A count below 1 draws no mosaic (the slide cuts): the
// drawing refuses it, and the editor's rows offer no fewer than 1.
inline constexpr TDocIntKey MosaicColumns{DocBlock::MosaicEntry, u"cols", 1};
inline constexpr TDocIntKey MosaicRows{DocBlock::MosaicEntry, u"rows", 1};
// The page curl: how the page rolls (the transition's own numbering), the radius of its roll
// (a fraction of the slide's width), whether its back is drawn in a colour and which ("#RRGGBB"; an
// unreadable one is the colour's reader's), whether the roll has depth and how much.
inline constexpr TDocIntKey CurlingPipe{DocBlock::CurlingEntry, u"pipe", 1};
inline constexpr TDocFloatKey CurlingRadius{DocBlock::CurlingEntry, u"radius", 0.0};
inline constexpr TDocBoolKey CurlingUseColor{DocBlock::CurlingEntry, u"usecolor", false};
inline constexpr TDocTextKey CurlingColor{DocBlock::CurlingEntry, u"color", u""};
inline constexpr TDocBoolKey CurlingUseVolume{DocBlock::CurlingEntry, u"usevolume", false};
inline constexpr TDocFloatKey CurlingVolume{DocBlock::CurlingEntry, u"3dvolume", 0.125};
// The flip: its depth, whether it turns about the slide's middle, whether its speed eases.
inline constexpr TDocFloatKey FlipVolume{DocBlock::FlipEntry, u"3dvolume", 0.5};
inline constexpr TDocBoolKey FlipSpinCenter{DocBlock::FlipEntry, u"spin_center", false};
inline constexpr TDocBoolKey FlipNonLinearSpeed{DocBlock::FlipEntry, u"nonlinear_speed", false};
// The swap: how deep the slides move, how far apart, and at what angle in degrees.
inline constexpr TDocFloatKey SwapDepth{DocBlock::SwapEntry, u"depth", 4.0};
inline constexpr TDocFloatKey SwapDistance{DocBlock::SwapEntry, u"distance", 1.0};
inline constexpr TDocFloatKey SwapAngle{DocBlock::SwapEntry, u"angle", 60.0};

// A user transition's entry (kind "custom"): its option fields, the names of its keys whose
// values choose its variants (comma-separated; kNoOptionFields for a transition of one
// variant), a string of "1" and "0" each. Missing reads as empty, no fields.
inline constexpr TDocTextKey EffectOptionFields{DocBlock::EffectEntry, u"sectionfield", u""};
// The option field the transition editor makes for a transition of several variants.
inline constexpr char16_t kMainOptionField[] = u"mainprop";
// The definitions of the transition's own option rows: how many ("userprops"; a missing or
// unreadable count is none, only the definitions present are used) and each one's text
// ("prop<n>", numbered from 1; "type:...;id:...;..." fields).
inline constexpr TDocIntKey EffectUserPropCount{DocBlock::EffectEntry, u"userprops", 0};
inline constexpr TDocTextKey EffectUserProp{DocBlock::EffectEntry, u"prop", u"", {}, true};
// The slide (a section of the project or catalogue) that draws a variant: the key is this
// prefix and the variant's choice, the values of its option fields in order ("slide_0100"), or
// "1" for a transition of one variant (kOneVariantSlide). Not read through the table: the
// choice is a text, not a number.
inline constexpr char16_t kVariantSlidePrefix[] = u"slide_";
inline constexpr char16_t kOneVariantSlide[] = u"slide_1";

// "Main": what wrote the file: "save" for a project the program saved (the only kind written).
inline constexpr TDocTextKey FileKind{DocBlock::Main, u"type", u""};
inline constexpr char16_t kSavedFileKind[] = u"save";

// A dialog of the show is a slide in a section of its own ("dialog_<N>_"): this one is the show's
// help, the dialog its help button and the help action open (the first of the show's dialogs that
// says so). A dialog that does not say is none.
inline constexpr TDocBoolKey HelpDialog{DocBlock::Dialog, u"help", false};

}  // namespace DocKey

}  // namespace kov
