// qxFileUtils - path macros, paths made absolute against a base, and file-name characters.
//
// Paths in settings, styles, resource lists and command lines are written with macros such as
// %APPDATA% or %APPPATH% and with either separator; ExpandPath turns them into absolute paths
// here. Reserved names (compared without case): %TEMP%, %TARGETOS%, %APPNAME%, %APPPATH%,
// %EXENAME%, %APPDATA%, %LOCALAPPDATA%, %PROGRAMDATA%, %SYSTEMROOT%; any other name is a
// registered macro or else an environment variable. The registered table is written while the
// program starts and read from any thread afterwards. Nothing here raises; a macro that cannot
// be resolved stays in the path as written.
#pragma once
#include "SysDefs.h"
#include "qyFileUtils.h"
#include <cstdint>

namespace kov {

// Expands the macros, then resolves the path against the program's folder.
UnicodeString ExpandPath(const UnicodeString& path);
// Replaces macros in place (with onlyAtStart, only one that begins at the first character); a
// replaced value is never expanded again. True when anything was replaced.
bool ExpandMacros(UnicodeString& path, bool onlyAtStart);
// The value of one macro ("NAME" or "%NAME%"), or empty.
UnicodeString ResolveMacro(const UnicodeString& name, bool withBackslash);
// Adds or replaces a macro. With expandValue the value is expanded first and must name an
// existing folder, else nothing is registered and the result is false.
bool RegisterPathMacro(const UnicodeString& name, const UnicodeString& value, bool expandValue);

// Path resolved against base: a path with a root ("/", a drive, a share) stays as it is;
// otherwise each leading "../" takes one name off base (never its root) and the rest is
// joined on. Either separator is read; separator is written.
UnicodeString ResolveRelative(const UnicodeString& base, const UnicodeString& path,
                              char16_t separator = PathDelim);
UnicodeString MakeAbsolute(const UnicodeString& path, char16_t separator = PathDelim);
// Against the program's folder, or against the current folder.
UnicodeString MakeAbsoluteTo(const UnicodeString& path, bool toProgramFolder,
                             char16_t separator = PathDelim);
// Only a root, with or without one trailing separator.
bool IsRootPath(const UnicodeString& path);
// Adds or removes one trailing separator; an empty path stays empty.
void SetTrailingBackslash(UnicodeString& path, bool wanted);
// "\" for a path written with backslashes only, else "/".
char16_t PathSeparatorOf(const UnicodeString& path);
// Characters that no file name may hold wherever the system's files travel: codes below 32
// become spaces, * | \ : " < > ? / become replacement (which must not be one of them). The
// result is how many were replaced.
int32_t ReplaceInvalidFileNameChars(UnicodeString& name, char16_t replacement);

// Start-up: registers %LIBPATH% ("%QXROOT%/KovX/Common" where that folder exists).
void InitPathMacrosModule();

}  // namespace kov
