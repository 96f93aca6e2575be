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
