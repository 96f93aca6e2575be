// qxKovVideoTrackHelper - video clip blocks of the project's "Tracks" section: making, linking,
// detaching and synchronising the clips that video objects on several slides share.
//
// Each routine takes the project (its narrow clip interface) and the video object's INI block;
// both must be given (assertion). Main thread.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TIniList;
class TStringList;
class TVideoClipProject;

// The keys a clip block shares with its objects, in copying order.
extern const char16_t* const kClipKeys[12];

// 0: not linked (or the block is missing); 1: linked and the clip's master; 2: linked.
int32_t GetClipState(TVideoClipProject* project, TIniList* object, UnicodeString& caption);
// Copies one key's raw value; true when destination changed. An empty value empties an
// existing destination value; a missing destination key stays missing then.
bool CopyClipKey(TIniList* destination, TIniList* source, const char16_t* key);
bool CopyClipKeys(TIniList* destination, TIniList* source);
bool SyncFromClip(TVideoClipProject* project, TIniList* object);
bool CopyKeyFromClip(TVideoClipProject* project, TIniList* object, const char16_t* key);
// Reports the "Tracks" section changed when the clip's value changed.
bool CopyKeyToClip(TVideoClipProject* project, TIniList* object, const char16_t* key);
void DetachFromClip(TVideoClipProject* project, TIniList* object);
void CreateVideoClip(TVideoClipProject* project, TIniList* object, int32_t startSlideIndex);
void MakeClipMaster(TVideoClipProject* project, TIniList* object, int32_t startSlideIndex);
void LinkToClip(TVideoClipProject* project, TIniList* object, int32_t clipIndex);
// The captions of the clips in block order; the caller owns the list.
TRef<TStringList> ListVideoClips(TVideoClipProject* project);

}  // namespace kov
