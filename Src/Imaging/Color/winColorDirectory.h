// winColorDirectory - where the system keeps colour profiles, and the display's profile.
//
// The installed ICC profiles live in the folders of the freedesktop colour layout
// ($XDG_DATA_HOME/icc, ~/.local/share/icc, /usr/local/share/color/icc, /usr/share/color/icc,
// ~/.color/icc). There is no colour system service to ask for the display's profile here,
// so the display has none (its profile is the built-in sRGB of the callers). Any thread; the
// folder is found once and cached.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// The first existing colour profile folder, ending in "/"; empty when there is none.
UnicodeString GetColorProfileFolder();
// True when path names an existing file; else, when the colour profile folder holds a file of
// that name, path becomes the joined path and the result is true; otherwise false and path
// unchanged.
bool ResolveColorProfilePath(UnicodeString& path);
// The profile path for the display (colourSpace 0) or a standard colour space; empty: none.
void GetSystemColorProfilePath(UnicodeString& path, uint32_t colourSpace);

// Where GetDisplayProfilePath asks; GetSystemColorProfilePath from the start.
using TDisplayProfilePathFunc = void (*)(UnicodeString& path, uint32_t colourSpace);
extern TDisplayProfilePathFunc DisplayProfilePathHook;

}  // namespace kov
