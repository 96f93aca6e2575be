// KovDuplicateHelper - unique names for files gathered into one folder.
//
// When the files of a project are copied into one folder (an archive, a template), two files
// from different folders may bear one name. TKovDuplicateHelper gives each later one a new
// name and records, in the "Files" section of its result document, the name each such source
// path is stored under; a copy of the project is then mapped through that section. Names are
// counted without regard to case: gathered copies may reach a case-blind system, where X.jpg
// and x.jpg are one file. Not a copier. One thread at a time.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniFile;

// The key by which two entries of a file list ("name" or "name|suffix") name the same file:
// an existing file's path as the file system spells it (so "Photo.jpg" found through
// "photo.jpg" is one file, while two files that differ only in case stay two), else the name
// with "/" separators. Macros are expanded to look, not in the key.
UnicodeString SameFileKey(const UnicodeString& entry);

class TKovDuplicateHelper : public TRefObject {
public:
    // list in order without the entries that name the same file as an earlier one
    // (SameFileKey); never two different files.
    static std::vector<UnicodeString> UniqueList(const std::vector<UnicodeString>& list);
    // For files (full paths, separators of either kind), gives every path whose file name an
    // earlier path already bears (compared without case) a new name: the name, "_", a number
    // starting at how many bear it, and the extension, skipping names in use or among the
    // files. Each such path gets the key path = new name in "Files" of Result(); so does a
    // path that keeps its name while another differs from it only in letter case (so that a
    // lookup by exact name never reaches the other's entry). A path that names no file (empty,
    // or ending in a separator) gets no new name. Returns how many got new names.
    int32_t ResolveDuplicateNames(const std::vector<UnicodeString>& files);
    // The result document (made on first use); owned by the helper.
    TIniFile* Result();
    void Dispose() override;

private:
    TRef<TIniFile> FResult;
    std::unordered_map<UnicodeString, int32_t> FCounts;  // by folded file name
};

}  // namespace kov
