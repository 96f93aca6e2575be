// KovObjectUtils - what publishing needs to know about, or change in, a whole project document.
//
// Finding and removing the soundtrack object, muting every clip, and replacing the soundtrack
// by one premixed sound file (a published show that carries its sound as one MP3). Works on
// any project document: the open project's or a show copy. One thread at a time; documents are
// borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;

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
