// qxProjectIniUtils - small routines on project INI documents read outside the editor.
//
// Moving the media paths of a project whose folder moved, and collecting file names listed in
// a side INI file (a slide's end comes from the show's times: EndOfSlide). The document is
// used by one thread at a time; these functions take no locks.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TIniFile;
class TIniList;
class TStringList;

// Path, or folder + Path's last component when Path is absolute (a drive path "X:\..." or
// "X:/...", or a "/"-rooted path; never a network path "\\..." or "//..."), names no file,
// and that other file exists. folder may end in a separator or not.
UnicodeString RelocatePath(const UnicodeString& path, const UnicodeString& folder);
// RelocatePath on every key value of node and, recursively, of its object blocks except
// those named "keypoint" (key frames keep their values). Values change only when relocated.
void RelocateObjectPaths(TIniList* node, const UnicodeString& folder);
// RelocateObjectPaths on every section with the project file's folder, when ini is given,
// projectFile exists and "main"/"minorversion" is above 9.
void RelocateProjectPaths(TIniFile* ini, const UnicodeString& projectFile);
// The text after the first "=", or the whole text without one.
UnicodeString ValueAfterEquals(const UnicodeString& text);
// Adds ValueAfterEquals of every key whose name contains "flnm_", in every section of the
// INI file fileName, to list. Nothing when either is missing or the file does not load.
void CollectListedFiles(const UnicodeString& fileName, TStringList* list);

}  // namespace kov
