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

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TKovProject;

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
// The show time (ms) at which the first slide using the clip starts; -1 when no slide uses it
// or the document has no "Main" or "Times".
double GetClipStartTime(TIniFile* project, const UnicodeString& clipGuid);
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

}  // namespace kov
