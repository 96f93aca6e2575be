// qxVideoSourceFactory - the frame source of a video object from its settings (or from the
// clip block it is linked to), with the speed or reverse wrapper, and its timing values.
//
// The project's side is reached through two narrow interfaces the caller passes: where clip
// blocks live (TVideoClipProject) and how a clip's file is found and opened
// (TVideoFileAccess). Nodes are INI blocks borrowed for the call. One thread at a time.
#pragma once
#include "SysObj.h"
#include "qxVideoSource.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFrameSource;
class TIniList;
class TSpeedHelper;
class TStream;

// What the clip helpers ask of a project: its "Tracks" section and the undo object's notice.
class TVideoClipProject {
public:
    virtual ~TVideoClipProject() = default;
    // The "Tracks" section; null when the project has none (linked objects then play alone).
    virtual TIniList* Tracks() = 0;
    // The "Tracks" section changed (for undo).
    virtual void TracksChanged() = 0;
};

// How a video object's file is found and opened.
class TVideoFileAccess {
public:
    virtual ~TVideoFileAccess() = default;
    // The file's path (the name itself, else the accessor's own lookup); empty when missing.
    virtual UnicodeString Locate(const UnicodeString& name) = 0;
    // The located file as a project stream (it may come from a packed show); null when it
    // cannot be opened. The caller owns the stream.
    virtual TRef<TStream> OpenProjectFile(const UnicodeString& path) = 0;
};

// The "VideoClip" block of "Tracks" whose "ClipGUID" is clipGuid (ignoring case); null when
// there is none.
TIniList* FindVideoClip(TIniList* tracks, const UnicodeString& clipGuid);
// The clip block of node's "ClipGUID" when it exists, else node itself.
TIniList* ResolveClipNode(TIniList* node, TIniList* tracks);
// The clip's caption: the resolved "FileName"; unless keepPath its bare name without folder and
// extension, made unique among the clip captions with " (2)", " (3)", ...
UnicodeString MakeClipCaption(TIniList* node, TIniList* tracks, bool keepPath);
// The resolved "FileName" reversed: a video object compares it to notice a changed file.
UnicodeString GetSourceKey(TIniList* node, TIniList* tracks);

// The source of a video object's node: the located file, through the open hooks (owning its
// stream), wrapped for speeds ("UseSpeeds") or else reverse play ("Reverse"); null when the
// file is not found or opens as no frame source. access may be null: files from disk.
TRef<TFrameSource> OpenVideoObjectSource(TVideoFileAccess* access, TIniList* node,
                                         const TVideoExtParams& ext);
// Makes a new source when there is none or "UseSpeeds" changed (true); otherwise refreshes a
// speed source's curve (false).
bool UpdateVideoSource(TRef<TFrameSource>& source, TVideoFileAccess* access, TIniList* node,
                       TIniList* tracks, bool useHardware, bool allowThreads);

// Timing values through a speed helper the caller keeps (made on first use).
double GetClipShowStart(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks);
double GetClipShowDuration(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks);
double GetClipRate(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks);
double GetClipStartTime(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks);

}  // namespace kov
