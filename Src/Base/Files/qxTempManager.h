// qxTempManager - private temporary folders of this instance under one shared root.
//
// Every folder lives under "<temp folder>/HARBEL_TEMP_ROOT1/" and has a lock file beside it
// ("<folder>.lock") that this instance holds locked while it uses the folder. Another instance
// that starts cleans the root: it removes the folders whose lock nobody holds (left by an
// instance that crashed) and leaves the others alone. The module's finalisation removes this
// instance's folders. Main thread (the registry takes a lock, so other threads may make and
// delete folders too).
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// The name of the shared root below the temporary folder.
inline constexpr const char16_t* kTempRootName = u"HARBEL_TEMP_ROOT1";

// The root with a trailing separator; made and cleaned on the first call. A root that cannot
// be made fails the assertion "VendorTemp Create Error: <root>".
UnicodeString GetTempRoot();
// Makes a new folder (a fresh GUID name, in square brackets instead of braces when asked)
// with its held lock file, and registers it; path receives the folder.
void CreateTempFolder(UnicodeString& path, bool withBackslash, bool squareBrackets);
// Removes a folder made by CreateTempFolder (a trailing separator is ignored); false when it
// is not one of ours or cannot be removed now (it is then tried again at exit).
bool DeleteTempFolder(const UnicodeString& path);
// Removes what instances that ended without cleaning up left in root: every folder whose
// lock file no running instance holds, with its lock file. Returns the folders removed.
int32_t CleanTempRoot(const UnicodeString& root);

// Finalisation: removes every folder of this instance.
void FinishTempManagerModule();

}  // namespace kov
