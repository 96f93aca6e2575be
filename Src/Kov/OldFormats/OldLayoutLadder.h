// OldLayoutLadder - the working state of one conversion and the steps of the ladder, split by
// topic: project-wide steps (OldLayoutProject), object geometry (OldLayoutGeometry), object
// kinds, masks and filters (OldLayoutObjects), transitions (OldLayoutTransitions) and keyframe
// speed curves (OldLayoutSpeeds). Internal to the converter library.
#pragma once
#include "KovProjectConverter1.h"
#include "OldLayoutTree.h"
#include <map>

namespace kov::oldlayout {

struct TLadder {
    TIniFile* Doc = nullptr;
    TIniSection* Main = nullptr;
    UnicodeString FileName;       // the project file being opened
    int32_t Layout = 0;
    UnicodeString ProjectFolder;  // folder of main/"ProjectFilePath", with a separator, or empty
    bool FullScreen = false;
    int32_t ScreenW = 0, ScreenH = 0;
    UnicodeString ButtonsFolder, ModsFolder;
    bool IsEffectSource = false;
    bool FixedSize = false;
    TOldLayoutServices* Services = nullptr;
    std::map<UnicodeString, int32_t> ThemeHeights;  // button theme heights read so far
    mutable std::map<UnicodeString, UnicodeString> Resolved;  // file names resolved so far

    UnicodeString NewGuid() const;
    // An image file named by a project: as given, next to the project file, or relative to the
    // old project folder under the project file's folder; empty when none exists.
    UnicodeString ResolveProjectFile(const UnicodeString& name) const;
    UnicodeString FindProjectFile(const UnicodeString& name) const;
};

// Full-screen size of a show with the given aspect on a screen of (w, h).
TSize FitAspect(TSize screen, float ratio);

// Project-wide steps.
void PrepareLadder(TLadder& l);
void Step13ScreenSize(TLadder& l);
void Step16Music(TLadder& l);
void Step17Main(TLadder& l);
void Step18Acceleration(TLadder& l);
void Step19MusicItems(TLadder& l);
void Step20SoundComments(TLadder& l);
void Step22Project(TLadder& l);
void Step23Project(TLadder& l);
void Step26Times(TLadder& l);
void Step30Tracks(TLadder& l);
void Step32Dialogs(TLadder& l);

// Object geometry.
void Step11Placement(TLadder& l);
void Step12Shadows(TLadder& l);
void Step14Buttons(TLadder& l);
void Step15Crops(TLadder& l);
void ReorderCropRect(TIniList* section);
void ConvertAspectParams(TIniList* root);

// Object kinds, masks and filters.
void SetGifAnimationKeysOfSlide(TLadder& l, TIniList* slide);
void ConvertMipBias(TIniList* slide);
void AssignImageIndexes(TIniList* node, std::vector<UnicodeString>& list, int32_t depth = 0);
void ConvertTextComments(TIniList* node);
void WrapInRootContainer(TLadder& l, TIniList* section);
void EnableImageStrips(TIniList* node);
void ConvertColorisation(TIniList* root);
void ConvertMasksAndViewports(TLadder& l, TIniList* root);
void EnableChroma(TIniList* root);
void MarkMaskedImages(TIniList* root);
void ConvertBoxesAndTexts(TIniList* root);
// The first "Root" block of every section that has one.
std::vector<TIniObject*> SectionRoots(TIniFile* doc);

// Old text: quotes stripped, cut into lines at "^&".
std::vector<UnicodeString> SplitOldText(const UnicodeString& text);

// Transitions.
void ConvertShowTransitions(TLadder& l);
void ConvertSlideTransition(TLadder& l, TIniList* slide);
void Step24CustomTransitions(TLadder& l);
void Step25Transitions(TLadder& l);

// Keyframe speed curves (and the colorisation of keyframes).
void Step28Speeds(TLadder& l);

}  // namespace kov::oldlayout
