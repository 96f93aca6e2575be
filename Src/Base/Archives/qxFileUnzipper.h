// qxFileUnzipper - unpacks every entry of a zip file into a destination folder.
//
// Entries are written below the destination only: a name that would leave it (an absolute
// name, a ".." component) refuses the whole archive before anything is written, and the
// folders below the destination are entered one name at a time without following links, so a
// link already there cannot lead out. Each file is written under a temporary name beside its
// target and put in place only when its check passes: an existing file of that name is
// replaced whole or not at all. Archives that would unpack to more than MaxTotalSize bytes, or
// to far more than their own size (MaxRatio), are refused before anything is written.
// OnFileProgress is called before each file and may cancel. The unit also reads the lines of a
// text file into a string list. One thread; the handler is called on it.
#pragma once
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <functional>

namespace kov {

class TStringList;

// What an archive may unpack to unless the caller allows more.
constexpr int64_t kUnzipDefaultMaxTotalSize = int64_t(8) << 30;  // 8 GiB
constexpr int64_t kUnzipDefaultMaxRatio = 100;
// Output up to this much is never refused for its ratio: a few blank files packed small are
// no bomb.
constexpr int64_t kUnzipRatioAllowance = int64_t(1) << 20;

class TFileUnzipper : public TRefObject {
public:
    // When set, the archive is read from it instead of from the named file.
    TRef<TStream> SourceStream;
    // (unzipper, output file, index, count, cancel) before each file is written; cancel stops
    // the unpacking with EArchiveAbort.
    std::function<void(TFileUnzipper&, const UnicodeString& fileName, int32_t index,
                       int32_t count, bool& cancel)>
        OnFileProgress;
    // The most bytes all files of one archive may unpack to together.
    int64_t MaxTotalSize = kUnzipDefaultMaxTotalSize;
    // The most bytes the files may unpack to per byte of the archive, beyond the first
    // kUnzipRatioAllowance bytes.
    int64_t MaxRatio = kUnzipDefaultMaxRatio;

    // SourceStream (shared) when set, else the file opened for reading (it must exist).
    virtual TRef<TStream> OpenInputStream(const UnicodeString& fileName);
    // Writes every entry below destFolder, making folders as needed. Raises EArchiveBroken for
    // input that is no zip archive (an empty file included), EArchiveError for a name that
    // leaves the folder, a link or a file met where a folder of the path should be, an entry
    // that fails its check, and for an archive whose sizes pass MaxTotalSize or MaxRatio (the
    // message names the limit); the errors of the zip reader and of the files pass through.
    // A file whose entry fails is not written, and what stood under its name stays.
    void UnzipToFolder(const UnicodeString& archiveName, const UnicodeString& destFolder);
};

// Adds every line of the file to list (its encoding detected from its start); false when the
// file does not exist.
bool LoadTextFileLines(const UnicodeString& fileName, TStringList& list);

}  // namespace kov
