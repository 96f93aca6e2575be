// KovMainPictureReplace - a new picture or video for a slide's main picture.
//
// The main picture of a slide is every object that carries the slide's smallest picture number
// ("ImageIndex"): the picture the user dropped or picked, which other objects of the slide
// (its frame, its reflection) may repeat. The main window replaces it when the user drops or
// picks a new file for a slide; each object is given the file as SetObjectFile gives it (a
// picture becomes a video, or the reverse, when the file is of the other kind). Main thread;
// the container and store are borrowed for the call.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TIniList;

// Points every main-picture object below container (a slide's root container) at newFile;
// clipStore is the project's "Tracks" (or nil). guid: in, kept when nothing is replaced; out,
// the "GUID" of the last object replaced. True when an object was replaced. text2 and number
// are carried for the callers and not used.
bool ReplaceMainPicture(TIniList* container, TIniList* clipStore, const UnicodeString& newFile,
                        const UnicodeString& text2, UnicodeString& guid);
bool ReplaceMainPictureOrVideo(TIniList* container, TIniList* clipStore,
                               const UnicodeString& newFile, const UnicodeString& text2,
                               int32_t number, UnicodeString& guid);
// ReplaceMainPicture, then ReplaceMainPictureOrVideo when it replaced nothing; true when
// either replaced.
bool ReplaceMainPictureAny(TIniList* container, TIniList* clipStore, const UnicodeString& newFile,
                           const UnicodeString& text2, UnicodeString& guid, int32_t number);
// As ReplaceMainPicture, but guid is empty when nothing was replaced.
void ReplaceMainPictureGuid(UnicodeString& guid, TIniList* container, TIniList* clipStore,
                            const UnicodeString& newFile, const UnicodeString& text2,
                            int32_t number);
// Replaces without reporting anything.
void ReplaceMainPictureQuiet(TIniList* container, TIniList* clipStore,
                             const UnicodeString& newFile, const UnicodeString& text2);

}  // namespace kov
