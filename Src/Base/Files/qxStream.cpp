// qxStream - the byte streams every reader and writer of the system goes through.
#include "qxStream.h"
#include <fmt/format.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace kov {

namespace {

// Builds the copying, loading and text transfers on a stream's own Read and Write, and implements
// the stream that keeps its bytes in one memory block. The transfers are loops that move
// fixed-size pieces; a short write raises, while a short read usually just ends the loop and the
// count tells how far it came. Typed values go straight to the memory block when ChooseTypedPath
// allows it, and otherwise end in ReadExactly and WriteExactly. TMemoryStream keeps its position
// within its size, and that direct path relies on it.
constexpr int32_t kStreamCopyBufferSize = 32768;
constexpr int32_t kStringChunkBytes = 2048;
constexpr int32_t kUnicodeReadChunkBytes = 1024;

// Part arguments of the text transfers: start below 1 counts as 1, count is cut to the text.
// Returns the 0-based index of the first character and sets count to what is left.
size_t ClipStreamTextPart(size_t length, int32_t start, int32_t& count)
{
    // With start 3 and count 10 on a text of 5 characters, first becomes 2 and count 3. A start
    // past the end sets count to 0, which keeps the callers' loops from running at all.
    const size_t first = start < 1 ? 0 : size_t(start) - 1;
    if (first >= length || count <= 0) {
        count = 0;
        return 0;
    }
    count = int32_t(std::min<size_t>(size_t(count), length - first));
    return first;
}

}  // namespace

// ---- TStream ----

int32_t TStream::ClipToBuffer(size_t bufferSize, int32_t& offset, int32_t count)
{
    if (offset < 0)
        offset = 0;
    if (size_t(offset) >= bufferSize || count <= 0)
        return 0;
    // Offset 6 and count 10 on a buffer of 8 bytes give 2. The minimum is taken in size_t, so the
    // sum of offset and count is never formed and cannot overflow.
    return int32_t(std::min<size_t>(size_t(count), bufferSize - size_t(offset)));
}

int64_t TStream::GetRemaining()
{
    // For a stream without a fixed size GetSize gives -1, so the result is negative and must not
    // be used as a byte count.
    return GetSize() - GetPosition();
}

void TStream::Clear()
{
    SetPosition(0);
    SetSize(0);
}

void TStream::LoadFromStream(TStream& source)
{
    KOV_ASSERT(&source != this);
    Clear();
    // Kept before anything moves the source, because restore runs on success and on failure alike.
    const int64_t remembered = source.GetPosition();
    auto restore = [&] {
        source.SetPosition(remembered);
        SetPosition(0);
    };
    try {
        source.SetPosition(0);
        const int64_t size = source.GetSize();
        if (size < 0) {
            // The source announces no size, so copying goes on until it gives nothing, and there
            // is no total to check against.
            CopyFrom(source, std::numeric_limits<int64_t>::max());
        } else {
            // Sizing first lets a memory stream allocate once. The position is still 0 after
            // Clear, so the copy overwrites the bytes just made room for.
            SetSize(size);
            if (CopyFrom(source, size) < size)
                throw EStreamError();
        }
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The first error is the one worth reporting.
        }
        // The inner handler has ended by now, so this rethrows the error of the copy and not one
        // raised by restore.
        throw;
    }
    restore();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    KOV_ASSERT(&source != this);
    uint8_t buffer[kStreamCopyBufferSize];
    int64_t total = 0;
    while (count >= 1) {
        // The cut is made in 64 bits before narrowing, which is why LoadFromStream can pass the
        // largest int64_t as count.
        const int32_t want = int32_t(std::min<int64_t>(count, kStreamCopyBufferSize));
        const int32_t got = source.Read(buffer, want);
        // A short read is not taken as the end; the loop asks again until the source gives
        // nothing.
        if (got <= 0)
            break;
        const int32_t written = Write(std::span<const uint8_t>(buffer, size_t(got)), got);
        if (written > 0)
            total += written;
        count -= got;
        // When this raises, the source has already moved past all got bytes, although this stream
        // took only some of them.
        if (written != got)
            throw EStreamWriteError();
    }
    return total;
}

size_t TStream::ReadUpTo(std::span<uint8_t> dest)
{
    const bool whole = ReadsWhole();
    size_t got = 0;
    while (got < dest.size()) {
        // Pieces of at most 1 GiB keep want within int32_t for a dest of any size.
        const int32_t want = int32_t(std::min<size_t>(dest.size() - got, size_t(1) << 30));
        const int32_t n = Read(dest.subspan(got), want);
        if (n <= 0)
            break;
        got += size_t(n);
        if (whole && n < want)
            break;  // the end
    }
    return got;
}

bool TStream::ReadsWhole() const
{
    return false;
}

void TStream::ChooseTypedPath()
{
    // Only the exact classes: a subclass may override Read or Write (to bound, count or fail
    // them), and its typed values must then go through its own primitives.
    const std::type_info& type = typeid(*this);
    // The answer is stored for the stream's life. A TCachedReadStream gets Primitives although it
    // derives from TMemoryStream, since its Read must first fetch bytes from its source.
    FTypedPath = type == typeid(TMemoryStream) || type == typeid(TStringStream) ||
                         type == typeid(TResourceStream)
                     ? TTypedPath::Memory
                     : TTypedPath::Primitives;
}

void TStream::ReadExactly(uint8_t* dest, int32_t count)
{
    // There is a single Read and no second try, so a stream that delivers short before its end
    // raises here as well.
    if (Read(std::span<uint8_t>(dest, size_t(count)), count) != count)
        throw EStreamReadError();
}

void TStream::WriteExactly(const uint8_t* src, int32_t count)
{
    if (Write(std::span<const uint8_t>(src, size_t(count)), count) != count)
        throw EStreamWriteError();
}

void TStream::WriteAnsiString(const std::string& s, int32_t start, int32_t count)
{
    size_t at = ClipStreamTextPart(s.size(), start, count);
    while (count > 0) {
        // A text of 5000 bytes goes out as 2048, 2048 and 904.
        const int32_t chunk = std::min(count, kStringChunkBytes);
        WriteExactly(reinterpret_cast<const uint8_t*>(s.data()) + at, chunk);
        at += size_t(chunk);
        count -= chunk;
    }
}

void TStream::WriteUnicodeString(const UnicodeString& s, int32_t start, int32_t count)
{
    size_t at = ClipStreamTextPart(s.size(), start, count);
    uint8_t buffer[kStringChunkBytes];
    while (count > 0) {
        // Here count is in characters, so 1024 of them fill the 2048-byte buffer.
        const int32_t chars = std::min(count, kStringChunkBytes / 2);
        for (int32_t i = 0; i < chars; ++i) {
            const char16_t c = s[at + size_t(i)];
            buffer[2 * i] = uint8_t(c);
            buffer[2 * i + 1] = uint8_t(c >> 8);
        }
        WriteExactly(buffer, 2 * chars);
        at += size_t(chars);
        count -= chars;
    }
}

int32_t TStream::ReadAnsiChars(std::string& s, int32_t start, int32_t count)
{
    size_t at = ClipStreamTextPart(s.size(), start, count);
    int32_t total = 0;
    while (count > 0) {
        const int32_t want = std::min(count, kStringChunkBytes);
        const int32_t got =
            Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(s.data()) + at, size_t(want)),
                 want);
        if (got <= 0)
            break;
        total += got;
        at += size_t(got);
        count -= got;
        // Unlike CopyFrom, one short read ends the transfer. The characters of s beyond the bytes
        // that arrived keep their old values.
        if (got < want)
            break;
    }
    return total;
}

int32_t TStream::ReadUnicodeChars(UnicodeString& s, int32_t start, int32_t count)
{
    size_t at = ClipStreamTextPart(s.size(), start, count);
    uint8_t buffer[kUnicodeReadChunkBytes];
    int32_t total = 0;
    while (count > 0) {
        // The comparison comes before the doubling, so count * 2 is formed only for 512 characters
        // or fewer and cannot overflow.
        const int32_t want =
            count > kUnicodeReadChunkBytes / 2 ? kUnicodeReadChunkBytes : count * 2;
        const int32_t got = Read(buffer, want);
        const int32_t chars = got > 0 ? got / 2 : 0;  // a trailing odd byte is dropped
        for (int32_t i = 0; i < chars; ++i)
            s[at + size_t(i)] = char16_t(buffer[2 * i] | buffer[2 * i + 1] << 8);
        total += chars;
        at += size_t(chars);
        count -= chars;
        if (got < want)
            break;
    }
    return total;
}

// ---- TMemoryStream ----

void TMemoryStream::Reallocate(int32_t capacity, std::unique_ptr<uint8_t[]>* retired)
{
    // The new block is allocated before any field changes, so a failed allocation leaves the
    // stream as it was. It starts uninitialised, hence the memset of the part behind the content.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(capacity)]);
    const int32_t keep = std::min(FSize, capacity);
    if (keep > 0)
        std::memcpy(block.get(), FData.get(), size_t(keep));
    std::memset(block.get() + keep, 0, size_t(capacity - keep));
    FData.swap(block);
    FCapacity = capacity;
    // After the swap, block holds the old bytes; unless retired takes them they are freed on
    // return.
    if (retired)
        *retired = std::move(block);
}

bool TMemoryStream::Grow(int64_t needed, std::unique_ptr<uint8_t[]>* retired)
{
    if (needed >= kMaxMemoryStreamGrowth)
        return false;
    // From an empty stream a need of 100 gives 16, 32, 48, 112, and a need of 300 goes on through
    // 176 and 240 to 304.
    int64_t c = FCapacity;
    while (c < needed) {
        if (c > 256)
            c *= 2;
        else if (c > 32)
            c += 64;
        else
            c += 16;
    }
    // Doubling may pass the limit although the need does not: the block stays below it.
    c = std::min<int64_t>(c, kMaxMemoryStreamGrowth - 1);
    if (c != FCapacity)
        Reallocate(int32_t(c), retired);
    if (needed > FSize)
        FSize = int32_t(needed);
    return true;
}

void TMemoryStream::SetPosition(int64_t pos)
{
    FPosition = pos <= 0 ? 0 : int32_t(std::min<int64_t>(pos, FSize));
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize <= 0) {
        Clear();
        return;
    }
    if (newSize > std::numeric_limits<int32_t>::max())
        throw EStreamError(
            fmt::format("a memory stream cannot hold {} bytes (at most {})", newSize,
                        std::numeric_limits<int32_t>::max()));
    // The block is replaced only when it is too small; a smaller size keeps the block and the
    // bytes behind the new end.
    if (FCapacity < newSize)
        Reallocate(int32_t(newSize));
    FSize = int32_t(newSize);
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::Clear()
{
    FData.reset();
    FCapacity = 0;
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::Dispose()
{
    Clear();
    TStream::Dispose();
}

int32_t TMemoryStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    const int32_t n = std::min(ClipToBuffer(buffer.size(), offset, count), FSize - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer.data() + offset, FData.get() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    const int32_t n = ClipToBuffer(buffer.size(), offset, count);
    if (n <= 0)
        return 0;
    // The source may lie inside our own block, which growing replaces: the old block stays
    // alive until the bytes are copied.
    std::unique_ptr<uint8_t[]> retired;
    // Overwriting inside the content needs no growth: 20 bytes at position 10 of a 100-byte stream
    // skip Grow.
    if (int64_t(FPosition) + n > FSize && !Grow(int64_t(FPosition) + n, &retired))
        return 0;
    // Source and target may overlap when the caller writes from this stream's own block, which
    // memcpy does not allow.
    std::memmove(FData.get() + FPosition, buffer.data() + offset, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::CopyFrom(TStream& source, int64_t count)
{
    KOV_ASSERT(&source != this);
    const int64_t sourceSize = source.GetSize();
    if (sourceSize < 0)
        return TStream::CopyFrom(source, count);
    const int64_t n = std::min(sourceSize - source.GetPosition(), count);
    if (n <= 0)
        return 0;
    // Grow raises FSize before any byte has arrived, so the old size is needed to undo that after
    // a short read. The source then reads directly into the block, without a buffer between.
    const int32_t oldSize = FSize;
    if (!Grow(int64_t(FPosition) + n))
        return 0;
    const int32_t got =
        source.Read(std::span<uint8_t>(FData.get() + FPosition, size_t(n)), int32_t(n));
    // With size 100, position 90 and n 50, a read of 5 bytes leaves size 100 and position 95; a
    // read of 20 leaves both at 110.
    if (got != n) {
        // Do not leave the bytes that never arrived as content.
        FSize = std::max(oldSize, FPosition + std::max(got, 0));
        FPosition += std::max(got, 0);
        throw EStreamReadError();
    }
    FPosition += got;
    return got;
}

// ---- TStringStream ----

TStringStream::TStringStream(const std::string& s)
{
    if (s.empty())
        return;
    // SetSize does not move the position, so the new stream is read from its first byte.
    SetSize(int64_t(s.size()));
    std::memcpy(FData.get(), s.data(), s.size());
}

std::string TStringStream::DataString() const
{
    return std::string(reinterpret_cast<const char*>(FData.get()), size_t(FSize));
}

}  // namespace kov
