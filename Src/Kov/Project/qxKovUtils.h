// qxKovUtils - the file-key walker, picture numbers and the small shared operations on the
// object blocks of project documents.
//
// A project names its media only in keys of object blocks; TKovFileScanner knows which keys of
// which object types name files and reports each one to a callback, which may replace the name.
// Everything that lists, maps or relocates a project's files walks through it. Not a check that
// files exist: that is the callback's business.
//
// Picture numbers ("ImageIndex" of "Image" and "Video" objects) pick a slide's main picture and
// are kept unique when objects are pasted. The shared operations convert old slide pictures,
// turn objects into images or videos, look up transition and video objects, expand slide-number
// macros and merge navigation-bar layouts; the converters, styles, wizard and export use them.
//
// One thread at a time; the documents and blocks given are borrowed for the call. Walks stop
// kMaxObjectDepth levels down: documents built in memory are not bounded by the parser's limit.
#pragma once
#include "SysObj.h"
#include "KovDocMediaKeys.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TIniItem;
class TIniSection;
class TKovFileScanner;

// How deep the walks of this module go below the container they are given.
inline constexpr int32_t kMaxObjectDepth = 256;

// Called once per file key: the block holding the key (a clip block for a linked video or
// audio object), the name (in and out), changed (out, false on entry), whether the object is
// read from disk at play time, and whether the linking object carries an "ImageIndex".
using TFileKeyEvent = std::function<void(TKovFileScanner* sender, TIniObject* obj,
                                         UnicodeString& name, bool& changed, bool loadFromDisk,
                                         bool hasImageIndex)>;

class TKovFileScanner : public TRefObject {
public:
    TFileKeyEvent OnFile;

    // Reports every file key of the object blocks below container (depth first, each block
    // before its children, keyframe blocks included). A video or audio object linked to a clip
    // reports the clip's file with the clip block, and nothing when its clip is not in
    // clipStore (the project's "Tracks" section, or none). useLoadFromDisk: "LoadFromDisk" of
    // video and audio objects and clips is read (else false).
    void ScanObjects(TIniList* container, TIniList* clipStore, bool useLoadFromDisk);
    // Calls OnFile for key of obj; a changed name is stored, and an object named after the old
    // file's title takes the new one's.
    virtual void ProcessFileKey(TIniObject* obj, TIniItem* key, bool loadFromDisk,
                                bool hasImageIndex);
    // While OnFile reports a clip's file: the video or audio object linked to the clip (the
    // clip block is obj); null otherwise.
    TIniObject* LinkedBy() const { return FLinkedBy; }

private:
    TIniObject* FLinkedBy = nullptr;
    void ScanLevel(TIniList* container, TIniList* clipStore, bool useLoadFromDisk, int32_t depth);
};

// The last path component without its extension (either separator).
UnicodeString ExtractFileTitle(const UnicodeString& path);

// ---- Picture numbers ----

// The number an object without a readable "ImageIndex" has in a collection.
inline constexpr int32_t kUnnumberedImage = DocKey::kNoImageIndex;
// The smallest number of a container where nothing is numbered.
inline constexpr int32_t kNoMinImageIndex = 2147483647;

// One numbered "Image" or "Video" object found by CollectIndexedImages.
struct TIniObjectWrapper {
    TIniObject* Obj = nullptr;
    TIniList* Clip = nullptr;  // the "VideoClip" a video uses, when found
    UnicodeString FileName;    // the file shown (a clip's when there is one)
    int32_t Index = 0;         // its "ImageIndex"
};

// The playback settings of a slide's main video (of its clip when it has one).
struct TMainVideoParams {
    UnicodeString FileName;
    int32_t StartVideoTime = 0;  // ms
    int32_t StartKOVTime = 0;    // ms
    int32_t Duration = 0;        // ms
    uint8_t Mute = 0;
    double FPSMultiplier = 1;
    uint8_t IsClip = 0;  // the values come from a clip
};

// Appends every numbered "Image" and "Video" object below container (depth first; "KeyPoint"
// blocks are skipped with everything below them) to list and lowers minIndex to the smallest
// number. A video's file is its clip's (found in clipStore, which may be nil) when it has one.
void CollectIndexedImages(TIniList* container, TIniList* clipStore,
                          std::vector<TIniObjectWrapper>& list, int32_t& minIndex);
// The objects numbered index (the smallest number when index is negative), in collection
// order: each is handed to callback when one is given (the result is then nil); else the last
// of them is returned. Nil for a nil container or when none has that number.
TIniObject* FindMainImage(TIniList* container, const std::function<void(TIniObject*)>& callback,
                          int32_t index);
// The smallest number below container; kNoMinImageIndex when nothing is numbered.
int32_t GetMinImageIndex(TIniList* container);
// The file of the main picture (the last object found with the smallest number); empty when
// nothing is numbered.
UnicodeString GetMainImageFile(TIniList* container, TIniList* clipStore);
// The settings of the first "Video" among the objects with the smallest number; false (params
// untouched) when there is none. The start times and the length are read to whole ms
// (fractions rounded, never read as no start).
bool GetMainVideo(TIniList* container, TIniList* clipStore, TMainVideoParams& params);
// Writes params into every "Video" with the smallest number (into its clip when it has one); a
// start or length that already rounds to the given ms is left as stored (a fraction of a ms the
// video times dialog wrote stays).
void SetMainVideo(TIniList* container, TIniList* clipStore, const TMainVideoParams& params);
// Calls callback for every "Image" and "Video" object with a non-empty "ImageIndex" below
// container, each before its children ("KeyPoint" blocks included); setting stop leaves the
// level of the object (the levels above go on). The callback must not remove blocks.
using TIndexedImageEvent = std::function<void(TIniObject* obj, bool& stop)>;
void ForEachIndexedImage(TIniList* container, const TIndexedImageEvent& callback);
// Renumbers the pictures of inserted (objects pasted into target, which is not changed) so that
// a file target already shows takes target's number, and a number target uses for another file
// is replaced by a new one above target's largest (objects showing one new file share it).
// Numbers never wrap: past the 32-bit limit the smallest free positive number is taken.
void MergeImageIndices(TIniList* inserted, TIniList* target);

// ---- Slide and object conversions ----

// The converter of old project layouts makes one for a conversion.
class TKovSlideConverter : public TRefObject {
public:
    // An old slide's single picture ("Picture", shown unless "ShowPic" is "0") becomes an object
    // block "Image1" of type "Image" in slide with a new "GUID", the picture as "ImageName" and
    // "FitMode" "None" (keepSize) or "PlaceInto", holding an empty keyframe block "KeyPoint1".
    void ConvertSlidePicture(TIniList* slide, bool keepSize);
};

// For a ".gif" fileName (any case): the frame atlas's columns, rows, frame intervals, loop
// count and frame count into obj's "AnimColumns", "AnimRows", "AnimInterval", "AnimRepCount"
// and "AnimCount". Nothing for other files, files that do not decode or still pictures.
void FillGifAnimKeys(TIniList* obj, const UnicodeString& fileName);
// Makes obj a "Video" of fileName lasting durationMs with a new "GUID", dropping the keys that
// only pictures have ("ImageName", the animation and filtering keys, "IsMask").
void MakeVideoObject(TIniList* obj, const UnicodeString& fileName, int32_t durationMs);
// Makes obj an "Image" of fileName ("IsMask" 1 when isMask) with a new "GUID", dropping the keys
// that only videos and clips have.
void MakeImageObject(TIniList* obj, const UnicodeString& fileName, bool isMask);
// A new "GUID" for every object block below container ("KeyPoint" blocks skipped with what is
// below them).
void NewObjectGuids(TIniList* container);
// Every object block below the "Music" object of "Main" whose "GUID" is there and empty gets a
// new one (as opening a project does); a block without the key keeps none.
void EnsureMusicGuids(TIniFile* project);

// ---- Lookups ----

// The first "AnEffect" object of section; when there is none and create is set, a new one
// "TheEffect" with "ref" "default" and "stdidx" "0" (borrowed, owned by section); else nil.
TIniObject* GetTransitionObject(TIniList* section, bool create);
// The main object of a slide tree: the last object block directly in root that is no keyframe
// block ("KeyPoint"); nil for a nil root or when there is none.
TIniObject* FindMainObject(TIniList* root);
// The section "effect_" + id, or nil.
TIniSection* FindEffectSection(TIniFile* project, const UnicodeString& id);
// The first "Video" object below container (keyframe blocks included), depth first; nil when
// none.
TIniObject* FindFirstVideo(TIniList* container);
// The first non-empty "FileName" of the first video of "Slide1", "Slide2", ... (up to the first
// missing section); empty when none.
UnicodeString GetFirstVideoFile(TIniFile* project);
// Whether the soundtrack plays something: an unmuted track of the "Music" object of "Main"
// holds an item whose file exists, with a duration and a volume above 0.
bool HasAudibleMusic(TIniFile* project);
// The files of every "Video" below the slides that asks to be stabilised ("DoStabilize" 1),
// with the start and end of the part played and the strength (DocKey::StabilizeStrength: the
// decoder's 10 for a video that gives none), one entry per video.
std::vector<UnicodeString> GetStabilisedVideos(TIniFile* project, std::vector<double>& starts,
                                               std::vector<double>& ends,
                                               std::vector<int32_t>& strengths);

// ---- Texts and stored values ----

// In every "Text" below container ("KeyPoint" blocks skipped), "<%SlideIndex%>" and
// "<%SlidesCount%>" (any case) become the decimal numbers.
void ExpandSlideMacros(TIniList* container, int32_t slidesCount, int32_t slideIndex);
// A slide's texts made ready for a show of count slides in which it plays as slide index (from
// 0): its number and count macros are written out (ExpandSlideMacros with index + 1).
void FixSlideTextMacros(TIniList* section, int32_t count, int32_t index);
// FixSlideTextMacros for every slide section of a show document ("Slide1" ... up to slideCount,
// the count its writer gave it, and up to the first missing one).
void PrepareTextsForShow(TIniFile* show, int32_t slideCount);
// The position of value among the first min(names, limit) names as decimal text; empty for an
// empty value or when it is not among them.
UnicodeString NameToIndexText(const UnicodeString& value, const std::vector<UnicodeString>& names,
                              int32_t limit);
// The name at the position value gives (the first name when value is no number or out of
// range); value itself when names is empty.
UnicodeString IndexTextToName(const UnicodeString& value, const std::vector<UnicodeString>& names,
                              int32_t limit);
// "<number>:<text>".
UnicodeString JoinNumberedText(int32_t number, const UnicodeString& text);
// result := the text after the first ":" of value; result unchanged when value holds none.
void TextAfterColon(const UnicodeString& value, UnicodeString& result);

// ---- Navigation-bar layouts ----

// A copy of current (the caller owns it) with the buttons updated adds appended to their
// sections and the buttons updated no longer has removed, each section's "item<n>" keys kept
// numbered from 1 without gaps. Two items are one button when their values agree but for the
// last two characters. Nil current gives an empty document.
TRef<TIniFile> MergeNavBarLayout(TIniFile* current, TIniFile* updated);

}  // namespace kov
