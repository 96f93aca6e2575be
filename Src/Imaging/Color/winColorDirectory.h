// winColorDirectory - where the system keeps colour profiles, and the display's profile.
//
// The installed ICC profiles live in the folders of the freedesktop colour layout
// ($XDG_DATA_HOME/icc, ~/.local/share/icc, /usr/local/share/color/icc, /usr/share/color/icc,
// ~/.color/icc). The display's profile is the one a colour manager keeps on the X display's
// root window (the "_ICC_PROFILE" property of the ICC-profiles-in-X convention), else sRGB;
// callers that take a path get it as a file in the user's cache folder. No display, or no
// libX11, means sRGB. Any thread; the folder is found once and cached.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <vector>

namespace kov {

// The first existing colour profile folder, ending in "/"; empty when there is none.
UnicodeString GetColorProfileFolder();
// True when path names an existing file; else, when the colour profile folder holds a file of
// that name, path becomes the joined path and the result is true; otherwise false and path
// unchanged.
bool ResolveColorProfilePath(UnicodeString& path);
// The colour-space identifiers of GetSystemColorProfilePath besides 0 (the display).
constexpr uint32_t LCS_sRGB = 0x73524742;                 // 'sRGB'
constexpr uint32_t LCS_WINDOWS_COLOR_SPACE = 0x57696E20;  // 'Win ': the system's default

// The ICC profile on the root window of the X display named by $DISPLAY: the property
// "_ICC_PROFILE" for screen 0, "_ICC_PROFILE_<n>" for a default screen n. Empty when there is
// no display or libX11, no such property, a property not of 8-bit items, or one of
// kMaxIccProfileFileSize bytes or more. Opens and closes its own connection on each call.
std::vector<uint8_t> GetDisplayIccProfileData();
// The profile path for the display (colourSpace 0): its root window's profile, else sRGB; for
// LCS_sRGB and LCS_WINDOWS_COLOR_SPACE: sRGB; empty for other colour spaces, or when the file
// cannot be written. The profiles are files in "$XDG_CACHE_HOME/KovVantor/icc" (default
// ~/.cache): sRGB as "sRGB.icc" (the built-in profile's bytes), a display's as
// "display-<hash of its bytes>.icc", each written once (a temporary file renamed into place).
void GetSystemColorProfilePath(UnicodeString& path, uint32_t colourSpace);

}  // namespace kov
