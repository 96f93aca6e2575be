// KovDocGeometryKeys - the size an object block is laid out at, declared once.
//
// Boxes, mask and blend containers and rich texts carry it; the other objects take their size
// from what they show (a picture, a clip, a text's own picture). Functions over a block the
// caller owns and does not change meanwhile; any thread.
#pragma once
#include "KovDocMediaKeys.h"
#include "qyTypes.h"

namespace kov {

class TIniItem;

namespace DocKey {

// The object's own size, "<width>,<height>" in pixels of the show: a box's or a container's
// design size (a box of the show's size follows the slide's), a rich text's layout size. Each
// side is read alone: a whole number, blanks around it allowed; a side that is missing, empty,
// no whole number or negative reads as missing, 0 unless the reader gives its own default, and
// fields past the second are ignored. A missing key is 0 by 0. Each object applies its own
// least size on top (a rich text is at least 64 on each side).
inline constexpr TDocTextKey ObjectSize{DocBlock::Object, u"Size", u""};

}  // namespace DocKey

// An object's size (DocKey::ObjectSize), a side read as missing taking missing's side; nil
// reads as a missing key.
TSize ReadObjectSize(const TIniItem* item, TSize missing = {});
TSize ReadObjectSize(TIniList* obj, TSize missing = {});
// The stored text of a size, "<width>,<height>"; sides are written as given.
UnicodeString ObjectSizeText(TSize size);
void WriteObjectSize(TIniList* obj, TSize size);
// The key spec of an editor row that edits one side (1 the width, 2 the height) of the size:
// ".Size.<side>".
UnicodeString ObjectSizeFieldSpec(int32_t side);

}  // namespace kov
