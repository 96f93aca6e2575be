// ExportProject - how the export processes open the project they render or mix.
//
// Opening goes through one function variable; the default reads the file as the player does,
// through the project library's converter chain (older layouts converted in memory, by the
// converters the program's start-up installs). The media paths of a moved project are then
// relocated and the program's file accessor resolves relative names below the project's
// folder. Any thread; the caller owns the document.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyExceptions.h"
#include <vector>

namespace kov {

class TIniFile;
class TShowModel;

KOV_EXCEPTION(EExportProject, TCommonException)

// The opened show: the project document (its media relocated) with the views the loader read,
// once for the whole export. Raises EExportProject naming the file when it is missing, does not
// load, or is refused by the loader (the message the player and the publisher give).
TRef<TShowModel> OpenExportProject(const UnicodeString& fileName);

// The files the show (opened by OpenExportProject) names that the program's file accessor
// cannot open (missing, or no regular file: devices and pipes are no media), in the order the
// show names them, as stored.
std::vector<UnicodeString> MissingExportFiles(const TShowModel* show);
// The stored name of the first file of the show (opened by OpenExportProject), or projectFile
// itself, that is the file at path (the same file on disk, by whatever name); empty when none
// is, or nothing is at path.
UnicodeString ShowFileAt(const TShowModel* show, const UnicodeString& projectFile,
                         const UnicodeString& path);
// The most missing files a message names before it says how many more there are.
inline constexpr size_t kMissingExportFilesNamed = 5;
// "a, b and 3 more": the first kMissingExportFilesNamed names of files.
UnicodeString MissingFilesText(const std::vector<UnicodeString>& files);

}  // namespace kov
