// qyFileStream - streams over files, and ReadFile and WriteFile on the disk's files.
//
// A TFileStream is closed (Handle -1) or open on exactly one file; its positioning, size,
// read and write operations raise the EFileError family (qyFileUtils.h) when the system
// call fails, while a read at the end of the file is simply short. One thread at a time
// per stream. The module's start-up step installs the hooks of qxStream.
#pragma once
#include "qxStream.h"
#include "qyFileUtils.h"
#include <cstdint>

namespace kov {

class TFileStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    TFileStream() = default;  // no file open
    // Opens for reading and writing, sharing reading, creating the file when missing.
    explicit TFileStream(const UnicodeString& name);
    // Opens as FileOpen does; EFileOpenError passes to the caller.
    TFileStream(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                uint32_t creation);
    // Takes over a handle opened elsewhere (a valid one, assertion) with the given access and
    // sharing; name is what FileName gives. Closing the stream closes the handle.
    TFileStream(THandle handle, UnicodeString name, uint32_t access, uint32_t shareMode);

    // Closes the current file first.
    void Open(const UnicodeString& name, uint32_t access, uint32_t shareMode, uint32_t creation);
    void Open(const UnicodeString& name);
    void Close();  // does nothing when closed
    void Flush();  // puts the written bytes on the disk; EFileError on failure

    int64_t GetPosition() override;
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;  // the position stays
    void Clear() override;
    int64_t CopyFrom(TStream& source, int64_t count) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    // True: a read goes on until count bytes or the end of the file.
    bool ReadsWhole() const override;
    void Dispose() override;  // closes; a failing close is not reported here

    THandle Handle() const { return FHandle; }
    uint32_t Access() const { return FAccess; }
    uint8_t ShareMode() const { return FShareMode; }
    const UnicodeString& FileName() const { return FFileName; }

private:
    THandle FHandle = INVALID_HANDLE_VALUE;
    uint32_t FAccess = 0;
    uint8_t FShareMode = 0;
    UnicodeString FFileName;
};

// Empty when the file does not exist; else a stream opened for reading (EFileOpenError when
// it exists but cannot be opened). The caller owns the stream.
TRef<TFileStream> OpenFileStreamRead(const UnicodeString& name);
// Opened for reading and writing, sharing reading; rewrite empties an existing file, else it
// is kept and written over from its start. EFileOpenError on failure.
TRef<TFileStream> OpenFileStreamWrite(const UnicodeString& name, bool rewrite);

// The resource type of raw data blocks.
constexpr int kResourceTypeRawData = 10;
// Opens a resource of the program as a memory stream; empty when there is none. The program
// carries no resources until a later module puts its reader in the base back end
// (ResourceStream); until then every name is missing.
TRef<TResourceStream> CreateResourceStream(const UnicodeString& name, int resourceType);

// Writes the whole of source (its position kept) to a new file; true. Raises the file errors.
bool SaveStreamToFile(TStream& source, const UnicodeString& name);
// Replaces target's content with the file's; true. Raises the file errors.
bool LoadStreamFromFile(const UnicodeString& name, TStream& target);

// Frees the object the variable holds, clears the variable and tells whether there was one.
template <class T>
bool FreeAndClear(T*& obj)
{
    if (!obj)
        return false;
    FreeAndNil(obj);
    return true;
}

}  // namespace kov
