// KovDocObjectKeys - the keys every object block has, declared once.
//
// An object block is a block of a slide's object tree (a picture, a text, a clip, a container,
// the slide's root...), of a user transition's variant (the same trees), or of the show's music
// (tracks, sounds, comments). Read and written through the table of KovShowDocument.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// The block's identity: what links name it by (a clip's owner, a keyframe list, the music a
// slide plays) and what a slide's loaded objects are matched by when the block is read again.
// The program writes a new GUID's text, 38 characters: braces around 8-4-4-4-12 upper-case
// hexadecimal digits. Any other text that is not empty (no braces, lower case, not a GUID at
// all: files of other versions and hand edits) is the block's identity all the same and is kept
// as written, since links name it so. A missing or empty key is no identity; see
// EnsureObjectGuid and FillEmptyObjectGuid for when one is made.
inline constexpr TDocTextKey ObjectGuid{DocBlock::Object, u"GUID", u""};

// How the object's position ("PosMode") and its turning centre ("CenterMode") are given: in
// pixels of the show or in percent of the parent's size. Any other word reads as percent, what
// every new object is given.
inline constexpr const char16_t* kPosModeWords[] = {u"Absolute", u"Percent"};
enum : int32_t { kPosAbsolute = 0, kPosPercent = 1 };
inline constexpr TDocWordKey PosMode{DocBlock::Object, u"PosMode", kPosPercent, {kPosModeWords}};
inline constexpr TDocWordKey CenterMode{DocBlock::Object, u"CenterMode", kPosPercent,
                                        {kPosModeWords}};

// Clicks on the object's transparent pixels pass to what lies below it. An object that does not
// say takes them; a container of the show's overlay that does not say passes them on (its own
// reader's default).
inline constexpr TDocBoolKey TranspForClick{DocBlock::Object, u"TranspForClick", false};
// The editor's tree of objects: the object's row is open (1) or closed (0); the editor keeps
// its selection in higher bits of the same number. Missing reads as open.
inline constexpr TDocIntKey TreeNode{DocBlock::Object, u"TreeNode", 1};
// The object's children are faded (NestedOpacity) or coloured (NestedColorisation) as one
// picture rather than each on its own.
inline constexpr TDocBoolKey NestedOpacity{DocBlock::Object, u"NestedOpacity", false};
inline constexpr TDocBoolKey NestedColorisation{DocBlock::Object, u"NestedColorisation", false};
// How the keyframes' blur is drawn: the position in the editor's list of blur kinds (0 the
// plain one). New objects are given 1.
inline constexpr TDocIntKey BlurMode{DocBlock::Object, u"BlurMode", 0};
// Which sides of the object are hidden: 1 its back, 2 (or more) its front.
inline constexpr TDocIntKey HideMode{DocBlock::Object, u"HideMode", 0};
// The object's children are hidden while the object is.
inline constexpr TDocBoolKey ChildInvis{DocBlock::Object, u"ChildInvis", false};
// What a click on the object does: an action's word, with its argument in brackets
// ("GotoSlide(3)"); empty, none.
inline constexpr TDocTextKey Action{DocBlock::Object, u"Action", u""};

// The object's drop shadow. ShadowEnable's default is each kind's own: a text object's shadow is
// on unless it is a button's caption, every other object's off (the table's default); the
// readers give theirs.
inline constexpr TDocBoolKey ShadowEnable{DocBlock::Object, u"ShadowEnable", false};
// Its blur size and its distance from the object, in percent of the show's height; its
// opacity in percent; the direction it falls in, in degrees.
inline constexpr TDocFloatKey ShadowSize{DocBlock::Object, u"ShadowSize", 16.0};
inline constexpr TDocFloatKey ShadowOpacity{DocBlock::Object, u"ShadowOpacity", 59.0};
inline constexpr TDocFloatKey ShadowDistance{DocBlock::Object, u"ShadowDistance", 1.5};
inline constexpr TDocFloatKey ShadowAngle{DocBlock::Object, u"ShadowAngle", 45.0};
// Its colour, "<red>,<green>,<blue>" of 0..255; missing, black.
inline constexpr TDocTextKey ShadowColor{DocBlock::Object, u"ShadowColor", u""};
// How the blur spreads: the position in the shadow options' list.
inline constexpr TDocIntKey ShadowSpreadIndex{DocBlock::Object, u"ShadowSpreadIndex", 0};
// The shadow is cast in 3D (the object's turn moves it).
inline constexpr TDocBoolKey Shadow3D{DocBlock::Object, u"3DShadow", false};

// A video or audio object that plays a clip of the store: 1 marks the object whose settings the
// clip follows (its master); one that does not say is none.
inline constexpr TDocBoolKey ClipMaster{DocBlock::Object, u"Master", false};
// A clip of the store ("Tracks"): the identity (DocKey::ObjectGuid) of its master object. Empty
// or missing, none: the first object that plays it leads.
inline constexpr TDocTextKey ClipMasterId{DocBlock::Object, u"MasterID", u""};

}  // namespace DocKey

// A new identity's text (a new GUID, braced and upper case).
UnicodeString NewObjectGuid();
// The block's identity; empty for a nil block, a missing key or an empty one.
UnicodeString ReadObjectGuid(TIniList* obj);
// Writes guid as the block's identity (the key made at the end when missing).
void WriteObjectGuid(TIniList* obj, const UnicodeString& guid);
// Gives the block a new identity and returns it (a copy of a block is a new object). Empty for
// a nil block.
UnicodeString WriteNewObjectGuid(TIniList* obj);
// The block's identity item, a new identity written into it first when the block has none (the
// key missing or empty): what loading a block as an object of a slide does, so that a block
// keeps the identity it was first loaded with. Nil only for a nil block.
TIniItem* EnsureObjectGuidItem(TIniList* obj);
UnicodeString EnsureObjectGuid(TIniList* obj);
// A new identity only when the key is there and empty (what the music writes for a sound it
// knows no identity of), true when one was made. A block without the key is left as it is, so
// that opening a project whose music blocks have none and saving it keeps the file as it was.
bool FillEmptyObjectGuid(TIniList* obj);

}  // namespace kov
