// qxFileZipper - packs every file below one or more folders into a new zip file.
//
// Names in the archive are relative to the first listed folder (or to the folder that holds it).
// Files are packed in name order; OnFileProgress is called before each and may cancel, which
// stops the archive (it is then not written). Linked folders are not followed and special files
// (devices, pipes, sockets) are left out. One thread; the handler is called on it.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TArchItem;

class TFileZipper : public TRefObject {
public:
    // A file to pack and its archive item.
    struct TZipFile {
        UnicodeString Path;
        TArchItem* Item = nullptr;
    };

    std::vector<TZipFile> Files;  // of the current ZipFolders
    // (zipper, file, index, count, cancel) before each file is packed.
    std::function<void(TFileZipper&, const UnicodeString& fileName, int32_t index, int32_t count,
                       bool& cancel)>
        OnFileProgress;
    bool UseUTF8 = true;  // names flagged as UTF-8
    int8_t Level = 3;        // the pack level (-1..5) of the update
    int8_t Compression = -1;  // every item's choice (TArchItem::Compression); -1: the level's

    // Packs every file below the folders into a new file archiveName (an existing file is
    // replaced). With parentAsBase names start with the first folder's own name. False (and no
    // file made) when there is no file to pack. Raises the errors of the files and the archive
    // (EArchiveAbort when cancelled); the archive file is then removed.
    bool ZipFolders(const UnicodeString& archiveName, std::span<const UnicodeString> folders,
                    bool parentAsBase);
    bool ZipFolder(const UnicodeString& archiveName, const UnicodeString& folder,
                   bool parentAsBase);
};

}  // namespace kov
