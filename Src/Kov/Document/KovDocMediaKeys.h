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

// The file an image object shows (a path, relative to the project's folder or not, or the name
// of a generated picture such as "TextWithSize:..."); a rasterised text's stored picture. Empty
// when missing.
inline constexpr TDocTextKey ImageName{DocBlock::Object, u"ImageName", u""};

// An image or video object's number among the slide's own pictures: the pictures the user
// dropped or picked, which a style's placeholders and the text macros name by number; the
// lowest number is the slide's main picture. A missing value, an empty one or one that is no
// whole number leaves the object unnumbered (kNoImageIndex, which reads the same when stored).
inline constexpr int32_t kNoImageIndex = -2147483647;
inline constexpr TDocIntKey ImageIndex{DocBlock::Object, u"ImageIndex", kNoImageIndex};

// How an object fills its parent: kept at its own size, placed whole inside, or covering it.
// Any other word reads as placed inside, as a new object is.
inline constexpr const char16_t* kFitModeWords[] = {u"None", u"PlaceInto", u"Cover"};
inline constexpr TDocWordKey FitMode{DocBlock::Object, u"FitMode", 1, {kFitModeWords}};
enum : int32_t { kFitNone = 0, kFitPlaceInto = 1, kFitCover = 2 };

// The columns of an animated picture's frame grid (a sprite sheet, a GIF's frames side by
// side): 1 to kMaxAnimGrid, a missing or unreadable value is 1, a value outside the range its
// nearest end.
inline constexpr int32_t kMaxAnimGrid = 4096;
inline constexpr TDocIntKey AnimColumns{DocBlock::Object, u"AnimColumns", 1, {1, kMaxAnimGrid}};

// A slide's section: whether the keyframes of its objects follow a change of the slide's
// length. 0 keeps their times, 1 rescales them from the slide's whole stored length (with its
// outgoing transition), 2 from its length without it. Anything else keeps their times, as a
// slide that does not say.
inline constexpr TDocIntKey ScaleMode{DocBlock::Slide, u"ScaleMode", 0, {0, 2, true}};

// A slide's section: the slide's name as the user gave it. Empty or missing, the slide is
// named by the file title of its main picture.
inline constexpr TDocTextKey SlideId{DocBlock::Slide, u"SlideID", u""};
// A slide's section: the picture a slide style was filled with (its first), which the slide
// list shows for the slide while the slide itself is drawn; an empty or missing one is none. In
// layouts before objects it was the slide's own picture, which the converter makes an image
// object of.
inline constexpr TDocTextKey SlidePicture{DocBlock::Slide, u"Picture", u""};
// A transition's slide: its pictures cover the screen. Written on for every transition; a
// slide that does not say does not (a show's slides never say).
inline constexpr TDocBoolKey CoverMode{DocBlock::Slide, u"CoverMode", false};
// "Main": the aspect the project options show for the show's size, one of kAspectRatioWords.
// Empty (what a new project stores) shows the entry that matches the size, "Custom" when none
// does; a stored entry that does not match the size shows "Custom". The size alone decides
// how the show is drawn.
inline constexpr const char16_t* kAspectRatioWords[] = {u"5-4",  u"4-3", u"3-2", u"16-10",
                                                        u"16-9", u"9-16", u"1-1", u"Custom"};
inline constexpr TDocTextKey AspectRatio{DocBlock::Main, u"AspectRatio", u""};

// A clip's identifier in the show's clip store (the blocks of "Tracks") and, in a video or
// audio object, the clip the object plays: objects naming one clip share its file and timing.
// Compared without case. Empty or missing, a clip has no identifier and an object plays its own
// "FileName"; an object naming a clip the store does not hold plays nothing.
inline constexpr TDocTextKey ClipGuid{DocBlock::Object, u"ClipGUID", u""};

// The file a video or audio object, a clip of the clip store, a music item ("TMusicItem") or a
// sound comment ("TSoundComment") plays, as stored: absolute, relative to the project's folder
// or with folder macros ("%name%"), with either separator; each reader resolves it where it
// opens the file, and the table neither trims nor rewrites it. Empty or missing is no file. A
// sound comment's kFailedRecording (any case) marks a recording that failed: no file either. A
// music track ("TMusicTrack") keeps the name the user gave it under the same key.
inline constexpr TDocTextKey FileName{DocBlock::Object, u"FileName", u""};
inline constexpr char16_t kFailedRecording[] = u"error";

// "PathModifiers": how many folder macros the project carries ("Env<n>", "Path<n>" and "Def<n>",
// n from 0), 0 to kMaxPathModifiers: a missing or unreadable count is none, a count past the
// cap reads as the cap.
inline constexpr int32_t kMaxPathModifiers = 1024;
inline constexpr TDocIntKey PathModifierCount{DocBlock::PathModifiers, u"Count", 0,
                                              {0, kMaxPathModifiers}};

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
// The width over the height of an aspect entry "<w>-<h>" of two whole numbers ("16-9"); 0 for
// "Custom", an empty entry, anything else or a zero height.
double AspectRatioOf(const UnicodeString& entry);
// An object's or a clip's clip identifier (DocKey::ClipGuid); empty when missing.
UnicodeString ReadClipGuid(TIniList* obj);
void WriteClipGuid(TIniList* obj, const UnicodeString& guid);

// An object's, a clip's, a music item's or a sound comment's file (DocKey::FileName) as
// stored; empty when missing. Never makes the key.
UnicodeString ReadFileName(TIniList* obj);
// Whether obj names a file key at all ("FileName" present, even empty).
bool HasFileName(TIniList* obj);
void WriteFileName(TIniList* obj, const UnicodeString& file);
// A sound comment's file: ReadFileName, with a failed recording read as none.
UnicodeString ReadSoundCommentFile(TIniList* comment);
// Whether a stored file is the mark of a failed recording (kFailedRecording, any case).
bool IsFailedRecording(const UnicodeString& file);

}  // namespace kov
