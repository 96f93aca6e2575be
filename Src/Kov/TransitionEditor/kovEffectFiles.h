// kovEffectFiles - transition documents (".kovf"), transition packages (".koveff") and the
// small preview projects the transitions page plays.
//
// A transition document is a project-format INI document whose "Main" holds a catalogue of
// user-made transitions and whose "effect_" sections hold their slides; a package is a zip of
// one folder per transition (the document and the files its slides use). The preview builders
// make an in-memory project of one or two slides showing the two sample pictures or the
// project's own slides, with the transition to watch put on the last slide.
//
// Not a catalogue: the catalogues are kovEffects'. Main thread (catalogues and the user's
// transition folder are written). Every document returned belongs to the caller.
#pragma once
#include "SysObj.h"
#include <functional>
#include <vector>

namespace kov {

class TEffectProp;
class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TKOVEffectManager;
class TShowModel;
struct TShowTimes;

// Asked for every imported transition whose name the target catalogue already holds: 1 skips
// it, anything else replaces the target's entry.
using TEffectClashCallback =
    std::function<int32_t(const UnicodeString& name, const UnicodeString& caption)>;

// The newest transition format this program writes and reads ("minorversion").
constexpr int32_t kNewestEffectFormat = 34;

// ---- preview projects ----

// Makes the document a looping preview of slideCount (1 or 2) slides without music, logo or
// sharpening, and makes sure "Main" holds a transition catalogue object.
void SetPreviewOptions(TIniFile* doc, int32_t slideCount);
// "Mute" = 1 on every "Video" object at or below obj.
void MuteVideos(TIniList* obj);
// The slide's transition object (made when missing) emptied and pointed at "quick" or "default".
void SetQuickTransition(TIniList* slide);
void SetDefaultTransition(TIniList* slide);
// The slide's transition object (made when missing) with the content of effect when given.
void SetSlideTransition(TIniList* slide, TIniList* effect);
// Every "effect_" section of from copied into to, replacing what to held under that name.
void CopyEffectSections(TIniFile* from, TIniFile* to);

// The previews are shows made in memory: their model holds the times written into their
// "Times", so that nobody walks them again.
// The project-mode preview: the project's "Main", the two sample pictures (effect buffers 1 and
// 2) shown firstSlideMs each, the second entered with the project's default transition.
TRef<TShowModel> BuildDefaultPreviewProject(TIniFile* project, int32_t firstSlideMs);
// The slide-mode preview of slide index (0-based) of a project whose slides end at times (the
// editor's, not its document's "Times"): the slide before it (when there is one) followed by
// the slide itself entered by effect (nil: the slide's own transition), music gone, videos
// muted, text macros expanded for the slides' own numbers.
TRef<TShowModel> BuildSlidePreviewProject(TIniFile* project, const TShowTimes& times,
                                          int32_t index, TIniList* effect);

// ---- documents and packages ----

// The name a transition document is saved under: caption with every character no file name
// may hold made "_", no leading dots; "transition" when nothing is left.
UnicodeString EffectDocumentName(const UnicodeString& caption);

// A ".kovf" or ".effsrc" file opened as a project, its file references made absolute against
// its folder; nil when the file is missing, of another kind or cannot be opened.
TRef<TIniFile> OpenTransitionFile(const UnicodeString& fileName, const UnicodeString& version);

// Imports the custom transitions of one document into target, their media copied into
// resourceFolder (the target's store) and their references written in store form. Store-form
// references are looked for in the document's package folder (two levels above the document),
// but media are copied only from below the document's own folder, and only files that decode
// as what their objects show (a picture unless the object plays a sound or a video); a copy is
// readable by no one the file was not. Other references stay as text and nothing else is
// copied. Returns the imported names
// joined by ","; empty when none. Raises what the resource copying raises for an unwritable
// store.
UnicodeString ImportTransitionDocument(const UnicodeString& fileName,
                                       const UnicodeString& version, TKOVEffectManager* target,
                                       const UnicodeString& resourceFolder,
                                       const TEffectClashCallback& onClash);
// ImportTransitionDocument for a ".kovf" or ".effsrc" file, or for every such document of a
// ".koveff" or ".zip" package (".kovf" documents first), unpacked into a temporary folder by
// the safe unzipper (entries reaching outside it are refused); a package's documents take
// media only from the package's own entries. An archive that cannot be read imports nothing.
UnicodeString ImportTransitionFile(const UnicodeString& fileName, const UnicodeString& version,
                                   TKOVEffectManager* target,
                                   const UnicodeString& resourceFolder,
                                   const TEffectClashCallback& onClash);
// Writes the custom entries (kind "custom", "minorversion" empty or at most newestFormat) into
// the package fileName; returns how many were written. Raises EFileWriteError when the
// package cannot be written.
int32_t ExportTransitionFile(const std::vector<TEffectProp*>& entries, int32_t newestFormat,
                             const UnicodeString& fileName);

}  // namespace kov
