// qxStreamUtils - streams that wrap another stream: cached, windowed and scrambled views.
//
// TCachedReadStream reads a slow source lazily in blocks and keeps what it read;
// TPartialStream shows a window of a source and reports progress chunk by chunk; TCryptStream
// scrambles and unscrambles bytes with a repeating key tied to the source position. A wrapped
// source is borrowed for the wrapper's life, or, when the wrapper owns it, held by a reference
// that the wrapper drops when it goes. One thread at a time, source included.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov {

// A read cache over a source; the memory stream's block is the cache.
class TCachedReadStream : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;

    // blockSize below 65 becomes 64. With ownsSource the stream keeps a reference to source.
    TCachedReadStream(TStream& source, bool ownsSource, int32_t blockSize);
    void Dispose() override;

    // Cut to the source's size; the cache grows to cover the position.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return FSource->GetSize(); }
    void SetSize(int64_t newSize) override { FSource->SetSize(newSize); }
    // Reads each source byte at most once; only bytes that came from the source are handed
    // out (a source that ends early gives a short read).
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

    int32_t BlockSize() const { return FBlockSize; }

private:
    void GrowCache(int64_t needed);

    TStream* FSource;
    TRef<TStream> FOwnedSource;
    int32_t FBlockSize;
    int32_t FCacheSize = 0;
    std::vector<int32_t> FBlockFill;
};

// A window (offset, size) of a source. It shares the source's position.
class TPartialStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;
    using TProgressHandler = std::function<void(TPartialStream&)>;

    static constexpr int32_t kDefaultChunkSize = 32768;
    static constexpr int32_t kMinChunkSize = 256;
    static constexpr int32_t kMaxChunkSize = 1048576;

    // Raises EStreamError "Insufficient Source Size" when the source is shorter than
    // offset + size. Positions the source at offset. With ownsSource the stream keeps a
    // reference to source.
    TPartialStream(TStream& source, int64_t offset, int64_t size, bool ownsSource);
    void Dispose() override;

    // With a handler: it is called after every chunk, chunkSize cut to 256..1 MiB. Without:
    // no calls and chunks of 32 KiB.
    void SetProgressHandler(TProgressHandler handler, int32_t chunkSize);
    int32_t ChunkSize() const { return FChunkSize; }
    // The handler given to SetProgressHandler (empty when none), so a copy can report alike.
    const TProgressHandler& ProgressHandler() const { return FHandler; }
    int64_t Offset() const { return FOffset; }

    int64_t GetPosition() override { return FSource->GetPosition() - FOffset; }
    // Raises EStreamError "Incorrect Position" outside 0..size.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override;  // raises EStreamError "Stream Cannot be resized"
    // Never cross the window's end.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    // Writes what arrives from `from` at the source's position, chunk by chunk, not limited
    // by the window; raises EStreamWriteError on a short write.
    int64_t CopyFrom(TStream& from, int64_t count) override;

private:
    template <class TMove>
    int32_t MoveChunks(int32_t offset, int32_t count, TMove move);

    TStream* FSource;
    TRef<TStream> FOwnedSource;
    int64_t FOffset;
    int64_t FSize;
    TProgressHandler FHandler;
    int32_t FChunkSize = kDefaultChunkSize;
    std::unique_ptr<uint8_t[]> FChunkBuffer;
};

// The byte at source position q is combined by exclusive or with key[q mod key length]; the
// same key scrambles and unscrambles.
class TCryptStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // key must not be empty. With ownsSource the stream keeps a reference to source.
    TCryptStream(TStream& source, bool ownsSource, std::string key);
    void Dispose() override;

    int64_t GetPosition() override { return FSource->GetPosition(); }
    void SetPosition(int64_t pos) override { FSource->SetPosition(pos); }
    int64_t GetSize() override { return FSource->GetSize(); }
    void SetSize(int64_t newSize) override { FSource->SetSize(newSize); }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    // The caller's buffer is never changed.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

private:
    void Scramble(uint8_t* p, int32_t n, int64_t sourcePos) const;

    TStream* FSource;
    TRef<TStream> FOwnedSource;
    std::string FKey;
};

}  // namespace kov
