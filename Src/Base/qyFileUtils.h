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

// File system questions.
bool FileExists(const UnicodeString& path);       // exists and is no folder
bool DirectoryExists(const UnicodeString& path);  // exists and is a folder

}  // namespace kov
