// KovProjectThemes - the button themes a project uses, and their files.
//
// Buttons and other objects may name a theme in their "Theme" key: a sub-folder of the
// program's buttons folder holding the theme's pictures. When a project is packed, the files of
// every theme it uses go with it; a theme that is not installed is drawn with "aqua", whose
// files go instead. A theme name is a plain folder name: one holding a separator, ".." or a
// root names no theme (it is not installed), and folders are listed without following links.
// Reads folders only. Main thread; documents are borrowed for the call.
#pragma once
#include "SysDefs.h"
#include <vector>

namespace kov {

class TIniFile;
class TIniList;

// The theme every missing one falls back to.
inline constexpr const char16_t* kDefaultButtonTheme = u"aqua";

// list := the names of the sub-folders of the buttons folder (linked folders left out), in
// listing order.
void ListThemeNames(std::vector<UnicodeString>& list);
// Adds to list every "Theme" value of the object blocks below block (keyframe blocks skipped)
// that list does not hold yet (compared without case).
void CollectThemes(TIniList* block, std::vector<UnicodeString>& list);
// Adds to files the full path of every file of every theme the project's slides and dialogs
// use (themes sorted by name; "aqua" once in place of the missing ones). Folders that cannot be
// listed add nothing. slideCount: the slides looked at, as the caller counts them (no more than
// the document's sections).
void CollectThemeFiles(std::vector<UnicodeString>& files, TIniFile* projectIni,
                       int32_t slideCount);

}  // namespace kov
