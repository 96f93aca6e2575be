// qyFileUtils - file handles, their errors, and the system's path and file helpers.
#include "qyFileUtils.h"
#include <algorithm>
#include <cerrno>

namespace kov {

// ---- Errors ----

EFileError::EFileError() : EFileError(errno) {}

// The default constructor passes errno to this one, so it has to run before another call can
// change errno.
EFileError::EFileError(int errorCode)
    : TCommonException(std::string_view(SystemErrorText(errorCode))), ErrorCode(errorCode)
{
}

// The two message constructors take the text as given and set no ErrorCode.
EFileError::EFileError(UnicodeString message) : TCommonException(std::move(message)) {}

EFileError::EFileError(std::string_view utf8Message) : TCommonException(utf8Message) {}

// ---- Handle primitives ----

namespace {

// Returns how many bytes may be moved and corrects offset in place, so callers must use offset
// only after this call. With 10 bytes, offset 7 and count 5 it returns 3.
int32_t ClipFileBuffer(size_t bufferSize, int32_t& offset, int32_t count)
{
    if (offset < 0)
        offset = 0;
    if (size_t(offset) >= bufferSize || count <= 0)
        return 0;
    return int32_t(std::min<size_t>(size_t(count), bufferSize - size_t(offset)));
}

}  // namespace

// Failure is an exception, so a returned handle is always usable; the caller has to end it with
// FileClose.
THandle FileOpen(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                 uint32_t creation)
{
    const THandle h = FileAPI->CreateFile(name, access, shareMode, creation,
                                          FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)
        throw EFileOpenError(name);
    return h;
}

int64_t FileSeek(THandle handle, int64_t offset, uint32_t origin)
{
    const int64_t pos = TFileAPI::SetFilePointer(handle, offset, origin);
    if (pos == -1)
        throw EFileSeekError();
    return pos;
}

int64_t FileSize(THandle handle)
{
    const int64_t size = FileAPI->GetFileSize(handle);
    if (size == -1)
        throw EFileError();
    return size;
}

// Changes the size but keeps the position. The end is set where the file pointer stands, so the
// pointer must move to size first and back last.
void FileSetSize(THandle handle, int64_t size)
{
    const int64_t remembered = TFileAPI::SetFilePointer(handle, 0, FILE_CURRENT);
    // The chain stops at the first failing step, so after an exception the pointer may be left at
    // size.
    if (remembered == -1 || TFileAPI::SetFilePointer(handle, size, FILE_BEGIN) == -1 ||
        !TFileAPI::SetEndOfFile(handle) ||
        TFileAPI::SetFilePointer(handle, remembered, FILE_BEGIN) == -1)
        throw EFileAccessError();
}

// Like FileSetSize, but the caller names the final position, so the current one is not asked for.
void FileTruncate(THandle handle, int64_t size, int64_t newPosition)
{
    if (TFileAPI::SetFilePointer(handle, size, FILE_BEGIN) == -1 ||
        !TFileAPI::SetEndOfFile(handle) ||
        TFileAPI::SetFilePointer(handle, newPosition, FILE_BEGIN) == -1)
        throw EFileAccessError();
}

int32_t FileRead(THandle handle, std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    const int32_t n = ClipFileBuffer(buffer.size(), offset, count);
    if (n <= 0)
        return 0;
    uint32_t got = 0;
    if (!TFileAPI::ReadFile(handle, buffer.data() + offset, uint32_t(n), got))
        throw EFileReadError();
    // Fewer bytes than asked for are no error, as at the end of the file; the caller must look at
    // the result. An empty request returns 0 without touching the file.
    return int32_t(got);
}

int32_t FileWrite(THandle handle, std::span<const uint8_t> buffer, int32_t offset,
                  int32_t count)
{
    const int32_t n = ClipFileBuffer(buffer.size(), offset, count);
    if (n <= 0)
        return 0;
    uint32_t put = 0;
    if (!TFileAPI::WriteFile(handle, buffer.data() + offset, uint32_t(n), put))
        throw EFileWriteError();
    // A partial write is returned, not raised, so the caller has to compare the result with count.
    return int32_t(put);
}

void FileClose(THandle handle)
{
    if (!FileAPI->CloseHandle(handle))
        throw EFileAccessError();
}

// ---- File system ----

bool FileExists(const UnicodeString& path)
{
    const uint32_t a = FileAPI->GetFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out by
    // itself.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const UnicodeString& path)
{
    const uint32_t a = FileAPI->GetFileAttributes(path);
    // Without the first test a missing path would pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kov
