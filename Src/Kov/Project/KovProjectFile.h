// KovProjectFile - a project file's document into the open project, and the project back to disk.
//
// Loading checks a document before it touches the project (a damaged or cut file is refused,
// naming the file and what is missing), builds the slide list over the "Slide<N>" sections
// with their times, finds a moved project's files below its folder and writes the current
// header. Writing copies the project's document, drops the in-memory bookkeeping ("undoid",
// "$" keys, "RecoveryData"), writes "Times" last from the slide list, and for published shows
// adds the publishing keys. Saving goes through a new temporary file beside the target, flushed
// to the disk and renamed over it: the old file stays whole until the new one is.
//
// Reading the file and converting older layouts is OpenKovProjectFile. Main thread (documents
// and project belong to the caller); no locks of its own.
#pragma once
#include "KovShowModel.h"
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TGetProjFiles;

class TIniFile;
class TIniSection;
class TKovProject;

// Messages for the user go to the project host seam's ShowMessage (ProjectHostSeam.h).

// The show document's loader (LoadShowModel) with its message in EKovProjectError: a damaged
// or cut file, or one counting more slides than a show may hold, is refused, naming fileName
// and what is wrong; else the model of ini, for whoever plays it.
TRef<TShowModel> CheckProjectDocument(TIniFile* ini, const UnicodeString& fileName);
// The check of every program that plays or renders a show from its document (the player, the
// video export): raises EKovProjectError saying that fileName "is not a show or project" when
// the document has no section "Main" (any other file read as INI text), else as
// CheckProjectDocument does.
TRef<TShowModel> CheckShowDocument(TIniFile* ini, const UnicodeString& fileName);
// The message for a show path that names a folder, with the folder's name.
UnicodeString FolderIsNoShowText(const UnicodeString& path);

// Builds the open project from a document read by OpenProjectFile. The project's slide list
// must be empty. Set the program's current project file name to the opened file's path first:
// that path becomes the project's; the stored "ProjectFilePath" only names the folder the
// project was saved in (files there are found below the current folder). False, the project
// untouched, for a document that is no project of this program or is damaged: the message goes
// to the project host seam's ShowMessage and to error when given.
// ini is left empty (the project took its content).
// checked: the model OpenProjectFile made of ini, which is then not checked again.
bool LoadProjectIni(TIniFile* ini, TKovProject* project, UnicodeString* error = nullptr,
                    const TShowModel* checked = nullptr);
// The same for a document built in memory (a style or theme build, on any thread): the project
// gets no file name, the program's settings stay as they are, the file names stay as written
// (nothing is looked for on the disk) and a failure goes to error only.
bool LoadBuiltProjectIni(TIniFile* ini, TKovProject* project, UnicodeString* error = nullptr);

// Durations of the first slides from "Times" (when apply): slide K lasts opt_synchposK minus
// opt_synchpos<K-1>; at most as many slides as the list holds; missing or unreadable end times
// read as 0, times running backwards give 0.
void ReadSlideTimes(TIniSection* times, TKovProject* project, bool apply);
// Clears times and writes opt_synchpos1..N (the end of each slide) and then opt_slidescount.
void WriteSlideTimes(TIniSection* times, TKovProject* project);
// The end times WriteSlideTimes writes for the project's slides: a slide of negative duration
// ends where the one before it ended.
TShowTimes SlideTimesOf(TKovProject* project);
// Every stored file name of the document through ResolveMovedFile with the program's current
// project file: "Main" opt_bfn, opt_iconfn1, opt_logo_fn, each section's "bfn" and the files of
// its root container, and those of the "Music" object of "Main" (made empty when missing).
void ResolveProjectPaths(TIniFile* doc);

// Fills ini with the project in its stored form (the project is not changed). mode "Save" (case
// counts) writes a plain project, which names no buttons folder (that folder is the reading
// program's own: a project moved to another machine or program must not name this one); any
// other mode adds the publishing keys of kind (2 player preview, 4 Mac bundle, 5 plain save and
// internal copies, other publishing kinds). False when
// building the copy failed; ini is then incomplete.
bool WriteProjectIni(TIniFile* ini, const UnicodeString& fileName, const UnicodeString& mode,
                     int32_t kind, TKovProject* project);
void WritePublishOptions(TIniFile* ini, TKovProject* project, int32_t kind);
// Every file the project needs, collected from its plain stored form (kind 5) into a new
// collector the caller owns. extras: also the files of the navigation bar's scheme and of the
// custom transitions; forBuild goes to the collector (clips read from disk stay out). Nil when
// the stored form could not be made.
TRef<TGetProjFiles> CollectProjectFiles(TKovProject* project, bool extras, bool forBuild);
void WriteProjectFilePath(TIniFile* ini, TKovProject* project, const UnicodeString& fileName);

// Writes ini to a new file beside fileName (its extension replaced by ".kovtmp" and a number
// from 0 to 998, created exclusively; a leftover of that name is deleted first), flushes it to
// the disk and renames it over fileName (a read-only target is replaced). False, fileName left
// as it was and the temporary file removed, when any step fails.
bool SaveIniToFile(TIniFile* ini, const UnicodeString& fileName);
// The same with the temporary file's number chosen by the caller.
bool SaveIniToFileNumbered(TIniFile* ini, const UnicodeString& fileName, int32_t number);
// The temporary file SaveIniToFileNumbered writes.
UnicodeString ProjectTempFileName(const UnicodeString& fileName, int32_t number);

// WriteProjectIni into a new document, "OverlapResourcePath" when given, then SaveIniToFile;
// refreshes the path macros of the current project. True when the file was replaced.
bool SaveProject(const UnicodeString& fileName, const UnicodeString& mode, int32_t kind,
                 TKovProject* project, const UnicodeString& overlapResourcePath);

// Writes the section "PathModifiers": the path-macro table (Env<i>, Path<i>, Def<i>, then
// Count) and "storepaths", storeName followed by the folders of the resource roots that differ
// from it. The section goes before "Times" when that ends the document.
void WritePathModifiers(TIniFile* ini, const TByteString& storeName);

}  // namespace kov
