// qxTempManager - private temporary folders of this instance under the user's own root.
//
// Every folder lives under the user's temporary root (see UserTempRootPath) and has a lock
// file beside it ("<folder>.lock") that this instance holds locked while it uses the folder.
// The root is private to its user: made with mode 0700 and used only while it is a real folder
// (not a link) that the user owns, so another user on the machine can neither block it nor
// read or plant files in it. Another instance of the same user that starts cleans the root: it
// removes the folders whose lock nobody holds (left by an instance that crashed) and leaves the
// others alone. The module's finalisation removes this instance's folders. Main thread (the
// registry takes a lock, so other threads may make and delete folders too).
#pragma once
#include "SysDefs.h"
#include "qyFileUtils.h"
#include <cstdint>

namespace kov {

// The name of the root below the folder that holds it.
inline constexpr const char16_t* kTempRootName = u"HARBEL_TEMP_ROOT1";

// A temporary root that cannot be used; the message names the folder and why.
KOV_EXCEPTION(ETempRootError, EFileError)

// Where this user's root lies, without a trailing separator; makes nothing. Under
// $XDG_RUNTIME_DIR ("<runtime>/HARBEL_TEMP_ROOT1") when it names a folder of this user, else
// in the temporary folder under a name with the user id ("<temp>/HARBEL_TEMP_ROOT1-<uid>").
UnicodeString UserTempRootPath();
// Makes root (mode 0700) unless it is there, and checks what is there: a real folder owned
// by this user. Throws ETempRootError, naming root, when it is a link, not a folder, another
// user's folder, or cannot be made; a folder of ours open to others is made private. Nothing
// is written into a refused root.
void MakePrivateTempRoot(const UnicodeString& root);

// The root with a trailing separator; made, checked and cleaned on the first call, and again
// when it has gone since (it is looked for where it lies now). Throws
// ETempRootError when the root cannot be used (MakePrivateTempRoot).
UnicodeString GetTempRoot();
// Makes a new folder (a fresh GUID name, in square brackets instead of braces when asked)
// with its held lock file, and registers it; path receives the folder. Throws ETempRootError
// (an unusable root) or EFileError (no folder could be made).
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
