// qxPathHelpers - small routines on path strings shared by text macros, file access and the
// options that start external programs.
//
// The last part and the parent of a path that may use either separator, removing surrounding
// quotation marks, shortening a program path to its name when it lies in a given folder,
// taking the program path out of a command line, and finding the newest subfolder that holds a
// file. Positions are 1-based; "\" and "/" both separate. Any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>

namespace kov {

// The text after the last separator, one separator at the very end ignored; the whole path
// when it has none; empty for an empty path.
UnicodeString ExtractLastPathPart(const UnicodeString& path);
// The text before the last separator that is not the path's last character, with that
// separator when keepSeparator; empty when there is none.
UnicodeString ExtractParentPath(const UnicodeString& path, bool keepSeparator);
// Removes a double quotation mark from both ends of s (at least two characters); false, and s
// unchanged, otherwise.
bool UnquoteString(UnicodeString& s);
// Path without surrounding quotation marks; only its file name when its folder is base's
// folder (compared without case, either separator).
UnicodeString ShortenToBaseFolder(const UnicodeString& base, const UnicodeString& path);
// The program path of a command line (the first token: a quoted text, or the text up to the
// first blank or control character), resolved against the folder of base.
UnicodeString ResolveCommandPath(const UnicodeString& base, const UnicodeString& commandLine);

// Stores a name and returns its index (a string list's adding operation).
using TAddNameFunc = std::function<int32_t(const UnicodeString& name)>;
// Hands addName every subfolder of folder that holds a file named fileName, in listing order;
// index becomes the index of the one created last (the first of equals), -1 when there is
// none. A folder that cannot be listed has no subfolders.
void FindNewestSubfolder(const UnicodeString& folder, const UnicodeString& fileName,
                         const TAddNameFunc& addName, int32_t& index);

}  // namespace kov
