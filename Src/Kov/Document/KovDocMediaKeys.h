// KovDocMediaKeys - the keys of a show's pictures, clips and slides, declared once.
//
// Objects are blocks nested in a slide's section ("object <name>:<type>" ... "end"), at any
// depth, keyframe blocks inside them; the keys below of kObjectBlock live in such a block. The
// readers take one block (a nil one reads as missing keys) and never make a key; the writers
// make it at the block's end when missing. Functions over a document the caller owns and does
// not change meanwhile; any thread.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// An object block of a slide, at any depth.
inline constexpr char16_t kObjectBlock[] = u"Object";

// The file an image object shows (a path, relative to the project's folder or not, or the name
// of a generated picture such as "TextWithSize:..."); a rasterised text's stored picture. Empty
// when missing.
inline constexpr TDocTextKey ImageName{kObjectBlock, u"ImageName", u""};

// An image or video object's number among the slide's own pictures: the pictures the user
// dropped or picked, which a style's placeholders and the text macros name by number; the
// lowest number is the slide's main picture. A missing value, an empty one or one that is no
// whole number leaves the object unnumbered (kNoImageIndex, which reads the same when stored).
inline constexpr int32_t kNoImageIndex = -2147483647;
inline constexpr TDocKey ImageIndex{kObjectBlock, u"ImageIndex", TDocKeyType::Integer,
                                    kNoImageIndex, -2147483647 - 1, 2147483647, false, false};

// How an object fills its parent: kept at its own size, placed whole inside, or covering it.
// Any other word reads as placed inside, as a new object is.
inline constexpr const char16_t* kFitModeWords[] = {u"None", u"PlaceInto", u"Cover"};
inline constexpr TDocWordKey FitMode{kObjectBlock, u"FitMode", kFitModeWords, 3, 1};
enum : int32_t { kFitNone = 0, kFitPlaceInto = 1, kFitCover = 2 };

// The columns of an animated picture's frame grid (a sprite sheet, a GIF's frames side by
// side): 1 to kMaxAnimGrid, a missing or unreadable value is 1, a value outside the range its
// nearest end.
inline constexpr int32_t kMaxAnimGrid = 4096;
inline constexpr TDocKey AnimColumns{kObjectBlock, u"AnimColumns", TDocKeyType::Integer, 1, 1,
                                     kMaxAnimGrid, false, false};

// A slide's section: whether the keyframes of its objects follow a change of the slide's
// length. 0 keeps their times, 1 rescales them from the slide's whole stored length (with its
// outgoing transition), 2 from its length without it. Anything else keeps their times, as a
// slide that does not say.
inline constexpr TDocKey ScaleMode{kSlideSection, u"ScaleMode", TDocKeyType::Integer, 0, 0, 2,
                                   false, false, true};

}  // namespace DocKey

// An object's picture number (DocKey::ImageIndex): kNoImageIndex for none.
int32_t ReadImageIndex(TIniList* obj);
// Whether obj is numbered: its ImageIndex reads as a number other than kNoImageIndex.
bool IsNumberedPicture(TIniList* obj);
void WriteImageIndex(TIniList* obj, int32_t index);
// An object's picture file (DocKey::ImageName); empty when missing.
UnicodeString ReadImageName(TIniList* obj);
// Whether obj names a picture at all ("ImageName" present, even empty).
bool HasImageName(TIniList* obj);
void WriteImageName(TIniList* obj, const UnicodeString& file);
// An object's fit (DocKey::FitMode's positions, kFit*).
int32_t ReadFitMode(TIniList* obj);
void WriteFitMode(TIniList* obj, int32_t mode);
// The name of a picture object's key, made once (walks over every object of a project ask for
// it per object).
const UnicodeString& ImageNameKey();
const UnicodeString& ImageIndexKey();

}  // namespace kov
