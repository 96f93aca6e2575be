// qyFileUtils - file handles, their errors, and the system's path and file helpers.
//
// The handle primitives raise the EFileError family on failure and never return an error
// value. Paths are UTF-16; "/" is the native separator and "\" is read as one too, so that
// stored paths keep working. Every file-system call goes through FileAPI (winFileAPI.h).
// Pure functions or stateless calls: any thread.
#pragma once
#include "qyExceptions.h"
#include "winFileAPI.h"
#include <cstdint>
#include <span>

namespace kov {

// A failed file operation. ErrorCode is the errno value it failed with (0 when the error
// was made from a message).
class EFileError : public TCommonException {
public:
    EFileError();                         // the calling thread's last error
    explicit EFileError(int errorCode);   // that error and its system text
    explicit EFileError(UnicodeString message);
    explicit EFileError(std::string_view utf8Message);
    int32_t ErrorCode = 0;
};
KOV_EXCEPTION(EFileOpenError, EFileError)  // message: the file name
KOV_EXCEPTION(EFileSeekError, EFileError)
KOV_EXCEPTION(EFileReadError, EFileError)
KOV_EXCEPTION(EFileWriteError, EFileError)
KOV_EXCEPTION(EFileAccessError, EFileError)

// File-handle primitives.
// Opens through FileAPI->CreateFile; raises EFileOpenError(name) when that fails.
THandle FileOpen(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                 uint32_t creation);
int64_t FileSeek(THandle handle, int64_t offset, uint32_t origin);  // EFileSeekError
int64_t FileSize(THandle handle);                                   // EFileError
// Sets the size; the position stays where it was. EFileAccessError.
void FileSetSize(THandle handle, int64_t size);
// Sets the size, then the position. EFileAccessError.
void FileTruncate(THandle handle, int64_t size, int64_t newPosition);
// Move at most count bytes between the file and buffer[offset...]; count is cut to the
// buffer, and an offset outside it moves nothing. A read at the end of the file is short.
// EFileReadError / EFileWriteError when the system call fails.
int32_t FileRead(THandle handle, std::span<uint8_t> buffer, int32_t offset, int32_t count);
int32_t FileWrite(THandle handle, std::span<const uint8_t> buffer, int32_t offset,
                  int32_t count);
void FileClose(THandle handle);  // EFileAccessError

// ---- Path strings (pure functions; positions are 1-based) ----
// "/" is the separator this system writes; "\" is read as one too. A root is "/", or, in
// paths stored elsewhere, a drive ("C:") or a share ("\\server\share"), which name nothing
// here but are kept whole.

constexpr char16_t PathDelim = u'/';
inline bool IsPathDelimiter(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Path when it ends with a separator, else Path and "/"; an empty Path gives "/".
UnicodeString IncludeTrailingBackslash(const UnicodeString& path);
// Path without one trailing separator.
UnicodeString ExcludeTrailingBackslash(const UnicodeString& path);
// 1 for "/..."; 2 for "X:..."; the length of "\\server\share" for a share; else 0.
int32_t PathRootLength(const UnicodeString& path);
UnicodeString ExtractRoot(const UnicodeString& path);
// The text up to the last separator before the last character (one trailing separator is
// ignored), with or without that separator; empty when there is none.
UnicodeString ExtractFilePath(const UnicodeString& path, bool withBackslash);
// The text after the last separator, one trailing separator ignored and not returned.
UnicodeString ExtractFileName(const UnicodeString& path);
// Position of the last "." after the last separator; length + 1 when there is none.
int32_t GetExtPos(const UnicodeString& path);
UnicodeString ExtractFileExt(const UnicodeString& path);  // ".ext" or empty
// The path without its extension, then ext (a "." put in front of ext when it has none); an
// empty ext removes the extension.
UnicodeString ChangeFileExt(const UnicodeString& path, const UnicodeString& ext);
// A and B joined with exactly one separator; either alone when the other is empty.
UnicodeString ConcatPath(const UnicodeString& a, const UnicodeString& b);
// Target relative to the folder (compared without case, either separator); Target unchanged
// when the folder has no root or the roots differ.
UnicodeString ExtractRelativePath(const UnicodeString& baseFolder, const UnicodeString& target);
bool SameFileName(const UnicodeString& a, const UnicodeString& b);  // equal without case
UnicodeString FoldCaseFileName(const UnicodeString& path);  // the form paths compare in

// ---- File system (through FileAPI) ----
bool FileExists(const UnicodeString& path);       // exists and is no folder
bool DirectoryExists(const UnicodeString& path);  // exists and is a folder

// What a path names; data is filled for codes 0 and 1.
enum TPathStatus : int32_t {
    psFolder = 0,
    psFile = 1,
    psNotFound = 2,      // the folder exists, the name does not
    psPathNotFound = 3,  // a folder on the way does not exist (or is a file)
    psAccessDenied = 4,
    psOther = 5,  // empty or only a root, a file named with a trailing separator, other errors
};
TPathStatus GetPathStatus(const UnicodeString& path, TFindData& data);

// Makes the folder and every missing folder above it; true when it exists afterwards.
bool ForceDirectories(const UnicodeString& path);
// Removes an empty folder, read-only or not.
bool RemoveDir(const UnicodeString& path);
// Removes the folder with everything in it. Symbolic links inside are removed, never followed.
// Stops with false at the first entry that cannot be removed; an empty path gives false.
bool DeleteFolder(const UnicodeString& path);
// Deletes a file, read-only or not; a missing file is no error. Raises EFileAccessError
// "<errno> <path>" when the file stays.
void DeleteFileForced(const UnicodeString& path);
// Renames or moves; false when the target exists.
bool RenameFile(const UnicodeString& oldName, const UnicodeString& newName);
UnicodeString GetCurrentDir(bool withBackslash);
bool SetCurrentDir(const UnicodeString& path);
// ---- The program's own file, and the environment ----

// The running program's file and its folder (with a trailing separator); set by the module's
// start-up step, read-only afterwards.
extern UnicodeString ExeName;
extern UnicodeString AppPath;

// One environment variable, "NAME" or "%NAME%" (the exact name first, then without case);
// empty when it is not set or empty, or when the name has a % at one end only.
UnicodeString ExpandEnvVar(const UnicodeString& name);
// Every %NAME% of the environment replaced by its value; unknown names stay as written.
UnicodeString ExpandEnvironmentString(const UnicodeString& text);

// Start-up: reads ExeName and AppPath.
void InitFileUtilsModule();

// Path with each existing component written as the file system stores it; the first part
// that is not found (at the latest the root) in upper case. prefix goes before every lookup.
UnicodeString GetTrueCasePath(const UnicodeString& prefix, const UnicodeString& path);

}  // namespace kov
