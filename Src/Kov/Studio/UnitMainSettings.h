// UnitMainSettings - what the main window applies from the program settings: the timeline's
// look, colour management, and the preferences dialog's aftermath.
//
// The record itself and its keys are KovMainSettings; this unit moves its values into the
// window's panels at start and back at close (TMainFrame::LoadSettings, SaveSettings, in
// UnitMainSettings.cpp) and runs the apply steps. The window hands the look to its timeline
// through TimelineLookHook, which it sets while it lives. Main thread only.
#pragma once
#include "SysObj.h"
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TColorProfile;
class TFormServices;
class TKovProject;
class TOptionsStore;

// The timeline's look as the preferences store it.
struct TTimelineLook {
    // Clip, selected clip, waveform, key point, key line, key shading (A8R8G8B8).
    std::array<uint32_t, 6> Colors{};
    int32_t ScrollMode = 0;
    bool CompactWaveforms = true;
    double SlideTrackFactor = 1.0;
    double AudioTrackFactor = 1.0;
    bool ValuesInDecibel = false;
    bool SlideListAnimations = true;
    bool operator==(const TTimelineLook&) const = default;
};

// The six colour specs in the order of TTimelineLook::Colors.
extern const std::array<const char16_t*, 6> kTimelineColorSpecs;
// The look from store; the scroll mode is mapped (stored 0, 1, 2 give 0, 2, 1) and any other
// stored value keeps currentScrollMode. Track factors are percents / 100; a percent outside
// 1..1000 is damage and gives 1.
TTimelineLook ReadTimelineLook(TOptionsStore* store, int32_t currentScrollMode);

// The profile colour management mode asks for: 0 sRGB, 1 Adobe RGB, 2 the third built-in, 3
// the file (nil when it does not open), anything else the display's own profile, else sRGB.
// The caller owns the result.
TRef<TColorProfile> ColorProfileForMode(int32_t mode, const UnicodeString& file);

// One run of the project options dialog: what the caller gives it and what it answers.
struct TProjectOptionsRun {
    int32_t Page = 0;
    std::vector<UnicodeString> Files;            // added to the soundtrack
    UnicodeString FocusItem;                     // the playlist item to show (its GUID)
    std::function<void(double amount)> Preview;  // the sharpening the dialog shows live
    // The file chooser the dialog's audio and video buttons use (TMainFrame::BrowseMediaFiles).
    std::function<UnicodeString(bool record, const UnicodeString& current)> BrowseMedia;
    bool Dark = false;
    bool Ok = false;              // closed with Ok
    bool BackToDefaults = false;  // asked to go back to the built-in defaults
};
// The project options dialog is the studio seam's (StudioSeam.h).

// The audio and video extension lists of the media chooser.
extern const char16_t* const kMediaAudioExts;
extern const char16_t* const kMediaVideoExts;

// The one notice of a feature that comes in a later version: what names it as the user knows
// it (no internal names); the box has the program's name as its caption.
UnicodeString ComesLaterText(const UnicodeString& what);
// Shows the notice over owner (nil: no owner), through the library's back end (StudioBackEnd).
void ShowComesLater(TFormServices* owner, const UnicodeString& what);

}  // namespace kov
