// KovObjectUtils - the video clip store, and what publishing needs to know about, or change in,
// a whole project document.
//
// A video that runs across slides is kept once, as a "VideoClip" block of the "Tracks" section,
// and the "Video" or "Audio" objects that play it name it by "ClipGUID". The clip store's
// bookkeeping: each clip's master object and first slide, deleting clips nobody uses, copying
// clips with slides, and whether a slide or show has audible video. Publishing: finding and
// removing the soundtrack object, muting every clip, and replacing the soundtrack by one
// premixed sound file (a published show that carries its sound as one MP3).
//
// Works on any project document (the open project's or a show copy); the passes over a whole
// project reach its sections through a section lookup. One thread at a time; documents are
// borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TKovProject;
class TShowModel;
class TSlide;

// A section by name, nil when there is none.
using TSectionLookup = std::function<TIniList*(const UnicodeString& name)>;
// The lookup of a plain document's own sections (doc borrowed for the lookup's life).
TSectionLookup DocumentSectionLookup(TIniFile* doc);

// The first "VideoClip" of store whose "ClipCaption" is caption (ignoring case); nil when none.
TIniObject* FindClipByCaption(TIniList* store, const UnicodeString& caption);
// The caption and id of the index-th (from 0) "VideoClip" of store; both empty when none.
void GetClipByIndex(TIniList* store, int32_t index, UnicodeString& caption,
                    UnicodeString& clipGuid);
// Gives every clip used by the slides ("Slide1", "Slide2", ... up to the first the lookup does
// not give) its master object in "MasterID" (the user marked "Master" 1, else a still valid
// master, else the first user in slide order) and that object's slide (from 0) in
// "StartSlideIdx". A clip nobody uses keeps its keys. True when anything was set.
bool ReconcileClipMasters(const TSectionLookup& lookup);
// Reconciles the masters, then deletes the clips of "Tracks" that no object of the slides uses
// and those without a "ClipGUID". True when a clip was deleted. The project loader runs it.
bool RemoveOrphanClips(const TSectionLookup& lookup);
// Adds to target a copy of the clip of store of every "Video" and "Audio" below container
// ("KeyPoint" blocks skipped) that names one (a clip used twice is copied twice).
void CollectUsedClips(TIniList* container, TIniList* store, TIniList* target);
// Adds to target a copy of every block of source whose "ClipGUID" target does not hold yet
// (compared without case).
void MergeClips(TIniList* source, TIniList* target);
// Whether a "Video" or "Audio" below container ("KeyPoint" blocks skipped) names clipGuid
// (without case; any such object for an empty clipGuid), or with checkPictures an "Image"
// shows a picture only the media libraries read (TIFF, WebP, AVIF, HEIC, HEIF).
bool UsesClip(TIniList* container, const UnicodeString& clipGuid, bool checkPictures);
// The show time (ms) at which the first slide using the clip starts, among the slides of the
// show's times (where the slide before it ends); -1 when no slide uses it or the document has
// no "Main".
double GetClipStartTime(const TShowModel* show, const UnicodeString& clipGuid);
// Whether a "Video" or "Audio" below container (keyframe blocks included) plays sound: not a
// ".gif", and its clip (from store) or itself neither muted, nor sped up or slowed down.
bool SlideHasAudibleVideo(TIniList* container, TIniList* store);
// Whether some slide, or a slide of a variant of the show's own transition, plays sound.
bool ProjectHasAudibleVideo(TIniFile* project);

// The open project's sections for the passes above: "Slide<N>" is the section of the N-th slide
// of the slide list; any other name is found or made in the project's document.
class TCBWrapper : public TRefObject {
public:
    explicit TCBWrapper(TKovProject* project) : Project(project) {}
    TKovProject* Project;  // borrowed
    TIniList* GetSection(const UnicodeString& name);
    // A lookup through this wrapper (which must outlive it).
    TSectionLookup Lookup();
};

// ReconcileClipMasters over the open project; a change marks "Tracks" changed for undo.
bool ReconcileProjectClips(TKovProject* project);
// Makes obj (a "Video" or "Audio" of slide slideIndex, from 0) the first user of a new clip
// of the project's store holding obj's clip keys, and links obj to it ("ClipGUID" written,
// "Master" cleared). Nothing when obj names a clip already. "Tracks" (made when missing) is
// marked changed for undo, and so is the slide; the caller records the undo state. True when
// a clip was made.
bool CreateClipFromObject(TKovProject* project, TIniList* obj, int32_t slideIndex);
// The captions of the project's video clips, in the order of its "Tracks" (project must not
// be nil: assertion).
std::vector<UnicodeString> GetVideoClipNames(TKovProject* project);
// Links obj to the clip at index (in GetVideoClipNames' order) and takes the clip's keys; obj
// is no longer a master. An index past the clips leaves obj unlinked. "Tracks" is not changed.
void LinkObjectToClip(TKovProject* project, TIniList* obj, int32_t clipIndex);
// obj keeps its clip's keys as its own and no longer names a clip.
void UnlinkObjectClip(TKovProject* project, TIniList* obj);
// The clip obj names takes obj's clip keys (its other users follow on their next sync); "Tracks"
// is marked changed for undo when a value changed. Nothing for an unlinked obj.
void StoreObjectInClip(TKovProject* project, TIniList* obj);

// The first object of type "Music" directly in list; nil when none (none is made).
TIniObject* FindMusicObject(TIniList* list);
// Deletes every "Music" object directly in list.
void RemoveMusicObject(TIniList* list);
// Sets "Mute" to 1 on every "Video" and "Audio" object below container (keyframe blocks are
// skipped with everything below them).
void MuteAllClips(TIniList* container);
// Every slide "Slide1", "Slide2", ... loses its own sound and has its clips muted; "Main" gets a
// soundtrack of soundFile alone, played once at volume 100 from 0 for durationMs; every linked
// clip of "Tracks" is muted.
void ReplaceSoundtrack(TIniFile* project, const UnicodeString& soundFile, int32_t durationMs);

// ---- Whole-project queries for publishing ----

// The variant ids of the custom transitions the project uses: every custom entry of its
// catalogue that is checked or local, then the custom transition of each of its first
// slideCount slides (the count its caller holds; no more than the document's sections). Ids
// may repeat. Nothing for a document without a catalogue root in "Main" or without "Times".
std::vector<UnicodeString> GetTransitionVariants(TIniFile* project, int32_t slideCount);
// The files of section, a transition's variant section (its objects, and its own background
// picture when "bstyle" is 2 and the transition draws the section's own background), appended
// to result unless result names the same file already; all: files that do not exist too.
// forBuild: animated GIFs as atlases.
// kinds (when given) receives the media kind of each file appended (kMediaPicture...).
void TransitionSlideFiles(TIniList* section, std::vector<UnicodeString>& result, bool all,
                          bool forBuild, std::vector<uint8_t>* kinds = nullptr);
// The files of the variant sections ("effect_<id>") of GetTransitionVariants, each file once,
// with their media kinds in kinds when given.
std::vector<UnicodeString> GetTransitionFiles(TIniFile* project, int32_t slideCount,
                                              bool forBuild,
                                              std::vector<uint8_t>* kinds = nullptr);
// Whether the show needs the media libraries: a video or audio object on a slide of its times
// or in a custom transition in use, a soundtrack item of a video kind, or with checkPictures a
// logo or picture only the libraries read (TIFF, WebP, AVIF, HEIC, HEIF).
bool NeedsMediaLibraries(const TShowModel* show, bool checkPictures);
// The sound kinds of the soundtrack's files ("Main" gets an empty "Music" object when it has
// none).
struct TSoundtrackKinds {
    bool Wma = false, Ogg = false, M4a = false, Flac = false, Video = false;
};
TSoundtrackKinds GetSoundtrackKinds(TIniFile* project);
// list := the "FontName" values of the slides' objects (keyframe blocks skipped), lower-cased,
// each once, children before their parents.
void CollectFontNames(std::vector<UnicodeString>& list, TKovProject* project);
// For every picture of the slides whose orientation code (folder entry or EXIF) is not 1: key
// ';"<ImageName>"' = code in target's section "RotationState", each name once (without case).
// Both arguments are required (assertion).
void CollectRotationStates(TIniFile* target, TKovProject* project);
// New "GUID"s for the slide's objects (keyframe blocks skipped); its "LinkedAudio" cleared.
void RenewSlideGuids(TSlide* slide);
// ResolveMovedFile against the program's current project file.
UnicodeString ResolveMovedProjectFile(const UnicodeString& name, bool force);
// After a transition file was imported from folder: every "bfn", "opt_bfn" and the files of
// every section's root container are looked for again, folder searched too.
void RelocateTransitionFiles(const UnicodeString& folder, TIniFile* document);
// Rescales the objects' "DeltaTime1"/"DeltaTime2" below container by factor and moves each
// keyframe to factor times its time from the slide's start, anchored to the new incoming
// transition's end, outgoing transition's start or slide's end when it falls within 0.00001 ms
// of one. Times are [0] start to outgoing transition, [1] start to end of incoming transition,
// [2] outgoing transition's length, in ms. Results are whole ms, halves to even, clamped to
// 32 bits; unreadable or infinite times read as 0, a factor that is not finite as 1.
void ScaleSlideTimes(TIniList* container, const int32_t (&oldTimes)[3],
                     const int32_t (&newTimes)[3], double factor);

}  // namespace kov
