// FmxUtils - the file names of a folder, and a file's read-only state.
//
// Any thread.
#pragma once
#include "SysDefs.h"
#include <vector>

namespace kov {

// The names (without the folder) of the entries of folder that match mask ("*", "?", without
// case) and are no folders, in listing order. Raises the listing's file errors
// (EFolderNotFound for a missing folder).
void ListFileNames(std::vector<UnicodeString>& names, const UnicodeString& folder,
                   const UnicodeString& mask);

// Makes the file at path read-only (flag) or writable; nothing happens when its attributes
// cannot be read (a missing file).
void SetReadOnly(bool flag, const UnicodeString& path);

}  // namespace kov
