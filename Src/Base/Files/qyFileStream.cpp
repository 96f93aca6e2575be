// qyFileStream - streams over files, and ReadFile and WriteFile on the disk's files.
#include "qyFileStream.h"
#include "BaseBackEnd.h"
#include <algorithm>
#include <memory>

namespace kov {

namespace {

// Puts the stream interface over a system file handle and opens streams by name. The name-based
// openers first offer the call to a hook in the base back end and fall back to the disk, or, for
// reading, to a resource. A stream's state is its handle with the name and modes it was opened
// with; position and size are asked of the system on each call, so nothing here caches them. Bulk
// data runs through CopyFrom, which moves blocks from another stream into the open file.
constexpr int32_t kFileCopySmallBuffer = 32768;
constexpr int64_t kFileCopyLargeThreshold = 1048576;
constexpr int64_t kFileCopyMaxBuffer = 8388608;

// "RES:" in any case of its letters.
bool IsResourceName(const UnicodeString& name)
{
    // The length test comes first, since name[3] may only be read when four characters are there.
    if (name.size() < 4 || name[3] != u':')
        return false;
    const char16_t* upper = u"RES";
    for (int i = 0; i < 3; ++i) {
        const char16_t c = name[size_t(i)];
        // Adding 32 to an ASCII capital gives its small letter, so "res:" and "Res:" match too.
        if (c != upper[i] && c != upper[i] + 32)
            return false;
    }
    return true;
}

}  // namespace

TRef<TStream> ReadFile(const UnicodeString& name)
{
    // An installed hook takes over completely: neither the resource prefix nor the disk is looked
    // at then.
    if (const TReadFileFunc read = BaseBackEnd().ReadFile)
        return read(name);
    if (IsResourceName(name)) {
        // RES:ICONS.qxres names the resource ICONS: up to the first dot.
        const size_t dot = name.find(u'.');
        // For "RES:ICONS.qxres" the dot is at 9, so five characters from index 4 give "ICONS". A
        // bare "RES:" gives an empty name, as the count is held at 0.
        const size_t end = dot == UnicodeString::npos ? name.size() : dot;
        return CreateResourceStream(name.substr(4, end > 4 ? end - 4 : 0),
                                    kResourceTypeRawData);
    }
    return OpenFileStreamRead(name);
}

TRef<TStream> WriteFile(const UnicodeString& name, bool rewrite)
{
    if (const TWriteFileFunc write = BaseBackEnd().WriteFile)
        return write(name, rewrite);
    return OpenFileStreamWrite(name, rewrite);
}

TRef<TResourceStream> CreateResourceStream(const UnicodeString& name, int resourceType)
{
    const TCreateResourceStreamFunc open = BaseBackEnd().ResourceStream;
    return open ? open(name, resourceType) : TRef<TResourceStream>();
}

// ---- TFileStream ----

TFileStream::TFileStream(const UnicodeString& name)
    : TFileStream(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS)
{
}

TFileStream::TFileStream(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                         uint32_t creation)
{
    Open(name, access, shareMode, creation);
}

TFileStream::TFileStream(THandle handle, UnicodeString name, uint32_t access,
                         uint32_t shareMode)
    : FHandle(handle), FAccess(access), FShareMode(uint8_t(shareMode)), FFileName(std::move(name))
{
    KOV_ASSERT(handle != INVALID_HANDLE_VALUE);
}

void TFileStream::Open(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                       uint32_t creation)
{
    // The old file goes first, so when FileOpen raises, the stream is left closed with an empty
    // name, not on its former file.
    Close();
    FHandle = FileOpen(name, access, shareMode, creation);
    FFileName = name;
    FAccess = access;
    FShareMode = uint8_t(shareMode);
}

void TFileStream::Open(const UnicodeString& name)
{
    Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
}

void TFileStream::Close()
{
    if (FHandle == INVALID_HANDLE_VALUE)
        return;
    const THandle h = FHandle;
    // The handle is forgotten before the system call: if FileClose raises, the stream already
    // counts as closed, and the later Close from Dispose cannot close the same handle twice.
    FHandle = INVALID_HANDLE_VALUE;
    FFileName.clear();
    FileClose(h);
}

void TFileStream::Flush()
{
    if (FHandle != INVALID_HANDLE_VALUE && !TFileAPI::FlushFileBuffers(FHandle))
        throw EFileWriteError();
}

void TFileStream::Dispose()
{
    // Dispose runs from destructors, where an exception would end the program; callers that
    // must know that the data reached the disk call Flush and Close themselves.
    try {
        Close();
    } catch (const EFileError&) {
    }
    TStream::Dispose();
}

int64_t TFileStream::GetPosition()
{
    // A move by 0 from the current place changes nothing and returns where the file stands.
    return FileSeek(FHandle, 0, FILE_CURRENT);
}

void TFileStream::SetPosition(int64_t pos)
{
    FileSeek(FHandle, pos, FILE_BEGIN);
}

int64_t TFileStream::GetSize()
{
    return FileSize(FHandle);
}

void TFileStream::SetSize(int64_t newSize)
{
    FileSetSize(FHandle, newSize);
}

void TFileStream::Clear()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        FileTruncate(FHandle, 0, 0);
}

int32_t TFileStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    return FileRead(FHandle, buffer, offset, count);
}

int32_t TFileStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    return FileWrite(FHandle, buffer, offset, count);
}

bool TFileStream::ReadsWhole() const
{
    return true;
}

int64_t TFileStream::CopyFrom(TStream& source, int64_t count)
{
    KOV_ASSERT(&source != this);
    if (FHandle == INVALID_HANDLE_VALUE)
        return 0;
    const int64_t sourceSize = source.GetSize();
    // n only chooses the buffer size; the loop below runs on count. A source of unknown size
    // (negative) gets a value just over the threshold, and so the heap buffer.
    int64_t n = count;
    if (sourceSize < 0)
        n = kFileCopyLargeThreshold + 1;
    else
        n = std::min(count, sourceSize - source.GetPosition());
    // Small copies go through the stack; large ones through one buffer of up to 8 MiB.
    uint8_t small[kFileCopySmallBuffer];
    std::unique_ptr<uint8_t[]> large;
    std::span<uint8_t> buffer(small, sizeof small);
    // Exactly 1 MiB still goes through the stack in 32 KiB pieces; 20 MiB takes an 8 MiB buffer
    // and, with full reads, passes of 8, 8 and 4 MiB.
    if (n > kFileCopyLargeThreshold) {
        const size_t size = size_t(std::min(n, kFileCopyMaxBuffer));
        large.reset(new uint8_t[size]);
        buffer = std::span<uint8_t>(large.get(), size);
    }
    int64_t total = 0;
    while (count > 0) {
        const int32_t want = int32_t(std::min<int64_t>(int64_t(buffer.size()), count));
        const int32_t got = source.Read(buffer, want);
        // A short read just leads to another pass; only 0 or less ends the copy early, so the
        // result can be below count.
        if (got <= 0)
            break;
        if (FileWrite(FHandle, buffer, 0, got) != got)
            throw EFileWriteError();
        total += got;
        count -= got;
    }
    return total;
}

// ---- Routines ----

TRef<TFileStream> OpenFileStreamRead(const UnicodeString& name)
{
    if (!FileExists(name))
        return {};
    return New<TFileStream>(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

TRef<TFileStream> OpenFileStreamWrite(const UnicodeString& name, bool rewrite)
{
    return New<TFileStream>(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            rewrite ? CREATE_ALWAYS : OPEN_ALWAYS);
}

bool SaveStreamToFile(TStream& source, const UnicodeString& name)
{
    auto file = New<TFileStream>(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    file->LoadFromStream(source);
    // Closed explicitly so that a failing close reaches the caller; Dispose would swallow it.
    file->Close();
    return true;
}

bool LoadStreamFromFile(const UnicodeString& name, TStream& target)
{
    auto file = New<TFileStream>(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    target.LoadFromStream(*file);
    file->Close();
    return true;
}

}  // namespace kov
