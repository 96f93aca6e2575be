// qxFileUnzipper - unpacks every entry of a zip file into a destination folder.
//
// Entries are written below the destination only: a name that would leave it (an absolute
// name, a ".." component) refuses the whole archive before anything is written. Existing files
// are replaced. OnFileProgress is called before each file and may cancel. The unit also reads
// the lines of a text file into a string list. One thread; the handler is called on it.
#pragma once
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <functional>

namespace kov {

class TStringList;

class TFileUnzipper : public TRefObject {
public:
    // When set, the archive is read from it instead of from the named file.
    TRef<TStream> SourceStream;
    // (unzipper, output file, index, count, cancel) before each file is written; cancel stops
    // the unpacking with EArchiveAbort.
    std::function<void(TFileUnzipper&, const UnicodeString& fileName, int32_t index,
                       int32_t count, bool& cancel)>
        OnFileProgress;

    // SourceStream (shared) when set, else the file opened for reading (it must exist).
    virtual TRef<TStream> OpenInputStream(const UnicodeString& fileName);
    // Writes every entry below destFolder, making folders as needed. Raises EArchiveError for a
    // name that leaves the folder or an entry that fails its check, and the errors of the zip
    // reader and of the files.
    void UnzipToFolder(const UnicodeString& archiveName, const UnicodeString& destFolder);
};

// Adds every line of the file to list (its encoding detected from its start); false when the
// file does not exist.
bool LoadTextFileLines(const UnicodeString& fileName, TStringList& list);

}  // namespace kov
