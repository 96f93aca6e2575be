// qyFileUtilsEx - folder listings, one file's parameters, attributes and file times.
//
// The listing raises the EFolderError family; everything else answers false. Times in the
// records are local times (the process's time zone). Stateless: any thread.
#pragma once
#include "qxDateUtils.h"
#include "qyFileUtils.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TList;

KOV_EXCEPTION(EFolderError, EFileError)  // a listing failed; message: the folder or the error
KOV_EXCEPTION(EFolderAccessDenied, EFolderError)
KOV_EXCEPTION(EFolderNotFound, EFolderError)

// One entry of a folder.
struct TFileParams {
    UnicodeString Name;      // without the folder
    uint32_t ExtPos = 0;     // 1-based position of the last "." in Name; length + 1 when none
    UnicodeString ShortName;  // there are no 8.3 names here: the same as Name
    uint16_t Attributes = 0;  // the low 16 bits of the file attributes
    bool IsFolder = false;
    int64_t Size = 0;        // 0 for folders
    int64_t SizeOnDisk = 0;  // nothing is compressed here: Size for files, 0 for folders
    TSystemTime Created, Accessed, Modified;  // local times
};

// One entry of a listing, as an object; the list that receives it owns it.
class TFileInfo : public TRefObject {
public:
    TFileParams Params;
    int32_t Index = 0;    // its number in the listing
    bool IsFile = false;  // false for folders
    UnicodeString GetExt() const;  // Name from ExtPos on
};

// Attributes of a path; false when it does not exist.
bool GetFileAttr(const UnicodeString& path, uint16_t& attributes);
// Only the read-only bit has an effect here.
bool SetFileAttr(const UnicodeString& path, uint16_t attributes);
// Sets the times of a file or folder from local times; a record whose fields are no valid time
// (an all-zero record) leaves that time as it is, and the creation time cannot be set here.
// False when the path cannot be opened for writing or the times cannot be set.
bool SetFileTimes(const UnicodeString& path, const TSystemTime& created,
                  const TSystemTime& accessed, const TSystemTime& modified);
// The parameters of the entry path names (not "." or ".."); false when there is none.
bool GetFileParams(const UnicodeString& path, TFileParams& params);

// Called per entry with the count so far: true counts the entry; setting stop ends the listing
// after it.
using TEnumFolderCallback =
    std::function<bool(int32_t count, const TFileParams& params, bool& stop)>;
// Lists the entries of folder that match mask (* and ?, without case), "." and ".." left out,
// in name order; without a callback every entry counts. Answers the count. A mask that
// matches nothing gives 0; raises EFolderNotFound for a missing folder, EFolderAccessDenied
// when the folder may not be read, EFolderError for anything else.
int32_t EnumFolder(const UnicodeString& folder, const UnicodeString& mask,
                   const TEnumFolderCallback& callback);
// Adds a TFileInfo per entry to list (which owns them) and answers the count; raises as
// EnumFolder.
int32_t ListFolderItems(const UnicodeString& folder, TList& list);
int32_t ListFolderItemsByMask(const UnicodeString& folder, const UnicodeString& mask,
                              TList& list);

// The target of a symbolic link (the only kind of reparse point here): relative targets are
// resolved against the link's folder; isJunction is always false. False for anything else.
bool ResolveReparsePoint(const UnicodeString& path, UnicodeString& target, bool& isJunction);

// File times and local date-time records. False for a time the records cannot hold or a record
// that is no valid time.
bool FileTimeToLocalSystemTime(TFileTime time, TSystemTime& local);
bool LocalSystemTimeToFileTime(const TSystemTime& local, TFileTime& time);

}  // namespace kov
