// qxStream - the byte streams every reader and writer of the system goes through.
//
// TStream has 64-bit positions and sizes and two primitives, Read and Write, on which the
// typed little- and big-endian readers and writers are built. TMemoryStream keeps its bytes in
// one contiguous block that callers may read directly. ReadFile and WriteFile are the calls
// through which the whole system opens named files; the file-stream module installs their
// bodies at start-up. Not thread-safe: a stream is used by one thread at a time. The hooks are
// set before any thread starts and only read afterwards.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace kov {

KOV_EXCEPTION(EStreamError, TCommonException)
KOV_EXCEPTION(EStreamReadError, EStreamError)
KOV_EXCEPTION(EStreamWriteError, EStreamError)

// A memory stream's writes and copies never grow it to this many bytes or more.
constexpr int32_t kMaxMemoryStreamGrowth = 0x1FFFFFFF;

class TStream : public TRefObject {
public:
    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t pos) = 0;
    // -1: the stream has no fixed size.
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t newSize) = 0;
    virtual int64_t GetRemaining();  // GetSize() - GetPosition()

    // Replaces the content with the whole of source (from its start, whatever its position).
    // Afterwards source is back where it was and this stream is at 0, also when it raises.
    // Raises EStreamError when fewer bytes arrive than source's size announced.
    virtual void LoadFromStream(TStream& source);
    virtual void Clear();  // position 0, size 0
    // Copies up to count bytes from source's position on; returns the bytes written. Raises
    // EStreamWriteError when this stream takes fewer bytes than arrived.
    virtual int64_t CopyFrom(TStream& source, int64_t count);

    // The primitives. They move at most count bytes between the stream and buffer[offset...];
    // count is cut to what the buffer holds from offset on, and an offset outside the buffer
    // moves nothing. The result is the count moved; a short count is an answer, not an error.
    // Subclasses that override them add `using TStream::Read; using TStream::Write;`.
    virtual int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
    virtual int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) = 0;
    int32_t Read(std::span<uint8_t> buffer, int32_t count) { return Read(buffer, 0, count); }
    int32_t Write(std::span<const uint8_t> buffer, int32_t count)
    {
        return Write(buffer, 0, count);
    }
    // Fills dest, asking again while the stream delivers short, until it is full or the
    // stream gives nothing; the count read. Any size: reads go in pieces below 2 GiB.
    size_t ReadUpTo(std::span<uint8_t> dest);
    // Whether Read gives less than asked only at the end of the data, so that ReadUpTo need
    // not ask again (each asking may cost a system call). Default false; a subclass whose Read
    // may stop short before the end must not answer true.
    virtual bool ReadsWhole() const;

    // Typed readers: exactly their width or EStreamReadError (the bytes that did arrive are
    // consumed). Values are assembled from the bytes, whatever the machine's byte order.
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint16_t ReadWordBE();
    int16_t ReadSmallIntBE() { return int16_t(ReadWordBE()); }
    int32_t ReadInteger() { return int32_t(ReadCardinal()); }
    uint32_t ReadCardinal();
    int32_t ReadIntegerBE();
    int64_t ReadInt64();
    float ReadSingle() { return std::bit_cast<float>(ReadCardinal()); }

    // Typed writers, little-endian: exactly their width or EStreamWriteError.
    void WriteByte(uint8_t v);
    void WriteWord(uint16_t v);
    void WriteInteger(int32_t v) { WriteCardinal(uint32_t(v)); }
    void WriteCardinal(uint32_t v);
    void WriteInt64(int64_t v);
    void WriteSingle(float v) { WriteCardinal(std::bit_cast<uint32_t>(v)); }

    // Text without a length prefix; positions are 1-based, start below 1 counts as 1 and
    // count is cut to the text. The writers raise EStreamWriteError on a short write.
    void WriteAnsiString(const std::string& s) { WriteAnsiString(s, 1, 0x7FFFFFFF); }
    void WriteAnsiString(const std::string& s, int32_t start, int32_t count);
    // UTF-16 units as two bytes each, low byte first.
    void WriteUnicodeString(const UnicodeString& s) { WriteUnicodeString(s, 1, 0x7FFFFFFF); }
    void WriteUnicodeString(const UnicodeString& s, int32_t start, int32_t count);
    // Fill characters start... of an existing string in place (its length stays); the result
    // is the bytes (ReadAnsiChars) or characters (ReadUnicodeChars) that arrived. Never raise.
    int32_t ReadAnsiChars(std::string& s, int32_t start, int32_t count);
    int32_t ReadUnicodeChars(UnicodeString& s, int32_t start, int32_t count);

protected:
    // Cuts count to the buffer as the primitives promise; 0 when nothing can move.
    static int32_t ClipToBuffer(size_t bufferSize, int32_t& offset, int32_t count);

private:
    // Typed values move one at a time, so a call through Read or Write for each would cost
    // more than the copy. A stream whose Read and Write are the memory stream's own copies
    // them straight into or out of its block; any other stream, and a value that does not fit,
    // takes the primitives. Which kind this stream is, is learnt at its first typed transfer.
    enum class TTypedPath : uint8_t { Unknown, Memory, Primitives };
    // A value's bytes in stream order, moved as one.
    template <class U>
    U ReadRaw();
    template <class U>
    void WriteRaw(U v);
    // Out of line: the first value of a stream, a value that does not fit, other streams.
    template <class U>
    [[gnu::noinline]] U ReadRawSlow();
    template <class U>
    [[gnu::noinline]] void WriteRawSlow(U v);
    void ChooseTypedPath();
    void ReadExactly(uint8_t* dest, int32_t count);
    void WriteExactly(const uint8_t* src, int32_t count);

    TTypedPath FTypedPath = TTypedPath::Unknown;
};

// A stream over one growable block of memory. Size and position stay below 2 GiB; writes and
// copies refuse to grow it to kMaxMemoryStreamGrowth bytes or more (the write then moves
// nothing). Data() is the block: its first GetSize() bytes are the content, valid until the
// next call that may grow or clear the stream.
class TMemoryStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t pos) override;  // cut to 0..size
    int64_t GetSize() override { return FSize; }
    // Sizes the block directly (no growth steps); <= 0 clears. Raises EStreamError for a
    // size a memory stream cannot hold (2 GiB or more).
    void SetSize(int64_t newSize) override;
    void Clear() override;  // frees the block
    int64_t CopyFrom(TStream& source, int64_t count) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    void Dispose() override;

    uint8_t* Data() { return FData.get(); }
    const uint8_t* Data() const { return FData.get(); }
    int32_t Capacity() const { return FCapacity; }
    std::span<const uint8_t> Content() const { return {FData.get(), size_t(FSize)}; }

protected:
    // Makes the size at least needed, growing the block by the growth steps; false (and no
    // change) when needed reaches kMaxMemoryStreamGrowth.
    // The replaced block goes to retired when given, else it is freed.
    bool Grow(int64_t needed, std::unique_ptr<uint8_t[]>* retired = nullptr);
    // Exactly capacity bytes, the content kept, the rest zeroed.
    void Reallocate(int32_t capacity, std::unique_ptr<uint8_t[]>* retired = nullptr);

    std::unique_ptr<uint8_t[]> FData;
    int32_t FCapacity = 0;
    int32_t FSize = 0;
    int32_t FPosition = 0;

private:
    friend class TStream;  // the typed transfers' direct path
};

// ---- the typed transfers (inline: one value is a few instructions on a memory stream) ----

namespace streamvalues {
// Host order to and from the stream's order, as whole words: a value put together from
// separate byte stores and then read as one word stalls the processor.
template <class U>
constexpr U Swapped(U v)
{
    if constexpr (sizeof(U) == 2)
        return U(__builtin_bswap16(v));
    else if constexpr (sizeof(U) == 4)
        return U(__builtin_bswap32(v));
    else
        return U(__builtin_bswap64(v));
}
template <class U>
constexpr U LittleEndian(U v)  // both ways
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return Swapped(v);
}
template <class U>
constexpr U BigEndian(U v)  // both ways
{
    if constexpr (std::endian::native == std::endian::big)
        return v;
    else
        return Swapped(v);
}
}  // namespace streamvalues

template <class U>
inline U TStream::ReadRaw()
{
    if (FTypedPath == TTypedPath::Memory) [[likely]] {
        // Unsigned: the position and the size are never negative, and the end computed once
        // serves the check and the new position.
        auto& m = static_cast<TMemoryStream&>(*this);
        const uint32_t at = uint32_t(m.FPosition);
        const uint32_t end = at + uint32_t(sizeof(U));
        if (end <= uint32_t(m.FSize)) [[likely]] {
            U v;
            std::memcpy(&v, m.FData.get() + at, sizeof(U));
            m.FPosition = int32_t(end);
            return v;
        }
    }
    return ReadRawSlow<U>();
}

template <class U>
U TStream::ReadRawSlow()
{
    if (FTypedPath == TTypedPath::Unknown) {
        ChooseTypedPath();
        if (FTypedPath == TTypedPath::Memory)
            return ReadRaw<U>();
    }
    uint8_t b[sizeof(U)];
    ReadExactly(b, int32_t(sizeof(U)));
    U v;
    std::memcpy(&v, b, sizeof(U));
    return v;
}

template <class U>
inline void TStream::WriteRaw(U v)
{
    if (FTypedPath == TTypedPath::Memory) [[likely]] {
        // Within the block already allocated: no growth, and the bytes past the content are
        // the block's own (the position never passes the size).
        auto& m = static_cast<TMemoryStream&>(*this);
        const uint32_t at = uint32_t(m.FPosition);
        const uint32_t end = at + uint32_t(sizeof(U));
        if (end <= uint32_t(m.FCapacity)) [[likely]] {
            std::memcpy(m.FData.get() + at, &v, sizeof(U));
            m.FPosition = int32_t(end);
            if (int32_t(end) > m.FSize)
                m.FSize = int32_t(end);
            return;
        }
    }
    WriteRawSlow(v);
}

template <class U>
void TStream::WriteRawSlow(U v)
{
    if (FTypedPath == TTypedPath::Unknown) {
        ChooseTypedPath();
        if (FTypedPath == TTypedPath::Memory)
            return WriteRaw(v);
    }
    uint8_t b[sizeof(U)];
    std::memcpy(b, &v, sizeof(U));
    WriteExactly(b, int32_t(sizeof(U)));
}

inline uint8_t TStream::ReadByte()
{
    return ReadRaw<uint8_t>();
}

inline uint16_t TStream::ReadWord()
{
    return streamvalues::LittleEndian(ReadRaw<uint16_t>());
}

inline uint16_t TStream::ReadWordBE()
{
    return streamvalues::BigEndian(ReadRaw<uint16_t>());
}

inline uint32_t TStream::ReadCardinal()
{
    return streamvalues::LittleEndian(ReadRaw<uint32_t>());
}

inline int32_t TStream::ReadIntegerBE()
{
    return int32_t(streamvalues::BigEndian(ReadRaw<uint32_t>()));
}

inline int64_t TStream::ReadInt64()
{
    return int64_t(streamvalues::LittleEndian(ReadRaw<uint64_t>()));
}

inline void TStream::WriteByte(uint8_t v)
{
    WriteRaw(v);
}

inline void TStream::WriteWord(uint16_t v)
{
    WriteRaw(streamvalues::LittleEndian(v));
}

inline void TStream::WriteCardinal(uint32_t v)
{
    WriteRaw(streamvalues::LittleEndian(v));
}

inline void TStream::WriteInt64(int64_t v)
{
    WriteRaw(streamvalues::LittleEndian(uint64_t(v)));
}

// A memory stream made over a copy of an 8-bit string.
class TStringStream : public TMemoryStream {
public:
    TStringStream() = default;
    explicit TStringStream(const std::string& s);
    std::string DataString() const;  // the content as an 8-bit string
};

// A memory stream holding a copy of a resource's bytes.
class TResourceStream : public TMemoryStream {};

// How every module opens a named file (or a "RES:" resource name), through the base back end
// (BaseBackEnd.h; the disk's files unless a test puts its own in). The caller owns the
// stream. ReadFile gives an empty handle when the file does not exist; both raise the file
// errors of qyFileUtils when a file exists but cannot be opened.
TRef<TStream> ReadFile(const UnicodeString& fileName);
TRef<TStream> WriteFile(const UnicodeString& fileName, bool rewrite);

}  // namespace kov
