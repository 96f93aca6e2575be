// ExportProject - how the export processes open the project they render or mix.
//
// Opening goes through one function variable so that the project library's full opening (older
// layouts converted) can take its place; the default loads the document as it is. Either way
// the media paths of a moved project are relocated and the program's file accessor resolves
// relative names below the project's folder. Any thread; the caller owns the document.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyExceptions.h"

namespace kov {

class TIniFile;

KOV_EXCEPTION(EExportProject, TCommonException)

using TOpenExportProjectProc = TRef<TIniFile> (*)(const UnicodeString& fileName);
extern TOpenExportProjectProc OpenExportProjectProc;

// The project document, its media relocated. Raises EExportProject naming the file when it is
// missing, does not load, or lacks the sections "Main" and "Times".
TRef<TIniFile> OpenExportProject(const UnicodeString& fileName);

}  // namespace kov
