// KovProjectUtils - media tests, new one-slide projects and the small show documents that
// preview a media file, a slide of a project or a video.
//
// The previews are documents in the project layout, ready for the show engine or the player:
// the file browser previews a picture, sound or video with CreateMediaPreviewProject, the
// slide list one slide with ExtractSlideProject, the video clip dialogs a video at its own size
// with CreateVideoPreviewProject. Main thread; documents returned belong to the caller.
#pragma once
#include "KovShowDocument.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TKovProject;
struct TShowTimes;

// A video by its extension, or a ".gif" the GIF reader finds animated.
bool IsVideoOrAnimation(const UnicodeString& fileName);

// The previews measure pictures and ask whether a video plays through the project back end
// (ProjectBackEnd.h: ImageSize, VideoSupport).

// The length of a sound file in ms (0 when unknown): from the music-times cache when its
// folder is set, else from the file.
int32_t MusicFileDuration(const UnicodeString& file);

// A new project of one slide of durationMs with the default options and a fresh undo state;
// notificationsOff silences its change events. The caller owns it.
TRef<TKovProject> CreateEmptyProject(int32_t durationMs, bool notificationsOff);
// Inside musicObject: "Options" (no repeat), "Track1" holding "Item1" playing file.
void WriteMusicItem(TIniList* musicObject, const UnicodeString& file, int32_t durationMs);
// The picture or video of file on a slide tree, numbered as the slide's main picture; guid
// receives its "GUID". Nil (guid empty) for an empty file.
TIniObject* AddMediaObjectToSlide(UnicodeString& guid, TIniObject* slideRoot,
                                  const UnicodeString& file, int32_t durationMs);
// The navigation bar of previews: a video-style bar that hides itself.
void WriteDefaultNavBarOptions(TIniFile* ini);
// The options of a project shown in the player's window.
void SetShowWindowOptions(TIniFile* ini);

struct TMediaPreviewInfo {
    int32_t Duration = 0;                     // out, ms
    uint8_t BackgroundColour[3] = {0, 0, 0};  // in: R, G, B
    int32_t Width = 0, Height = 0;            // out: the show size
    TRef<TIniFile> Document;                  // out
    TShowTimes Times;                         // out: Document's times as they were written
    uint8_t Flag = 0;                         // cleared
};
// Builds info.Document, a show of one slide for file: a video or animation at its own size
// (2500 ms in 512 x 512 when its length is unknown), a sound with its soundtrack, a picture at
// its size. False when the file does not exist or is a video that cannot be played.
bool CreateMediaPreviewProject(const UnicodeString& fileName, TMediaPreviewInfo& info,
                               bool fixedSize);
// A show of the slide at index (from 0) of projectIni, lasting that slide plus its outgoing
// transition; times: the project's slide times as its owner holds them (the editor's slides,
// SlideTimesOf), not read from its "Times". A missing slide gives an empty one (5000 ms).
TRef<TIniFile> ExtractSlideProject(TIniFile* projectIni, const TShowTimes& times, int32_t index);
// A show of the video at its own size (rotation applied); nil when the file does not exist,
// cannot be played or has no known length.
TRef<TIniFile> CreateVideoPreviewProject(const UnicodeString& fileName);

}  // namespace kov
