// OpenKovProjectFile - a project file on disk into a document of the current layout.
//
// Opens the file, runs the converter chain (qxKovConverter), refuses a damaged project (a file
// cut short or missing slides or times), gives the soundtrack's items their identifiers, merges
// the project's transitions with the user's and the store's catalogues when asked, and brings
// the slides' transitions to the newest revision the project holds. The document returned is
// what LoadProjectIni turns into the open project; the player plays it as it stands.
//
// Main thread (the user's catalogue file may be written). The document belongs to the caller.
#pragma once
#include "KovShowModel.h"
#include "SysObj.h"

namespace kov {

class TIniFile;
class TStream;

// Opens fileName. buttonsFolder answers the converters' question for the button themes (an
// empty text: the file has none to ask for; a folder that does not exist fails the open);
// versionText is the program's version text ("12.04"); flag tells the converters that a
// transition source is opened rather than a project (such files are not checked as projects).
// isNewer: the file was written by a newer program (the document is returned all the same);
// converted: it was converted from an older layout. mergeTransitions: merge with
// "effectuser.ini" (written back when the project's copies are newer) and "effectstore.ini"
// (never written). Raises EFileOpenError when the file cannot be opened; any other failure
// gives nothing, with its message in error when given. checked gets the loader's model of the
// document when it checked it (a project of this layout), for LoadProjectIni.
TRef<TIniFile> OpenProjectFile(const UnicodeString& fileName, const UnicodeString& buttonsFolder,
                               const UnicodeString& versionText, bool flag, bool& isNewer,
                               bool& converted, bool mergeTransitions,
                               UnicodeString* error = nullptr,
                               TRef<TShowModel>* checked = nullptr);
// The same over a stream that holds the file (an entry of a packed show, read from its start);
// fileName names it in messages. The stream is borrowed for the call.
TRef<TIniFile> OpenProjectStream(TStream& stream, const UnicodeString& fileName,
                                 const UnicodeString& buttonsFolder,
                                 const UnicodeString& versionText, bool flag, bool& isNewer,
                                 bool& converted, bool mergeTransitions,
                                 UnicodeString* error = nullptr,
                                 TRef<TShowModel>* checked = nullptr);

// The project document's transitions merged with the user's and the store's catalogues, by
// revision. Nothing for a missing document.
void MergeProjectTransitions(TIniFile* document);
// Every slide's transition brought to the newer revision of the same-named entry the document
// holds (slides keep their own time, "smoothline" and check state).
void UpdateToNewestRevisions(TIniFile* document);
// A new GUID for every object block below "Main"'s "Music" object whose "GUID" is present and
// empty.
void FillMusicGuids(TIniFile* document);

}  // namespace kov
