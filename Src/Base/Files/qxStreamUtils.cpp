// qxStreamUtils - streams that wrap another stream: cached, windowed and scrambled views.
#include "qxStreamUtils.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kov {

namespace {
// Provides three views of another stream: one that caches what it reads, one that shows a window
// of it, and one that combines the bytes with a repeating key. Each reaches the source through a
// plain pointer and also holds a TRef to it when told to own it; otherwise the source must outlive
// the view. All three move the source's own position while they work, and the window and key views
// depend on it between calls, whereas the cache seeks before each fetch. Dispose clears the
// pointer, so no transfer may follow it.
constexpr int32_t kCryptChunkSize = 65536;
constexpr int32_t kMinCacheBlockSize = 64;
}  // namespace

// ---- TCachedReadStream ----

TCachedReadStream::TCachedReadStream(TStream& source, bool ownsSource, int32_t blockSize)
    : FSource(&source), FBlockSize(blockSize < 65 ? kMinCacheBlockSize : blockSize)
{
    // The initialiser has already raised small sizes to 64, so FBlockSize is never 0 where it is
    // used as a divisor.
    KOV_ASSERT(blockSize >= 1);
    if (ownsSource)
        FOwnedSource = TRef<TStream>::Share(&source);
}

void TCachedReadStream::Dispose()
{
    FOwnedSource.Reset();
    FSource = nullptr;
    TMemoryStream::Dispose();
}

void TCachedReadStream::GrowCache(int64_t needed)
{
    if (FCacheSize >= needed)
        return;
    // Doubling from one block keeps the cache a whole number of blocks: block size 64 and a need
    // of 300 give 512 bytes, or 8 blocks. Read relies on this when it fetches up to a block's end.
    int64_t size = FCacheSize == 0 ? FBlockSize : FCacheSize;
    while (size < needed)
        size *= 2;
    // This makes FSize the size of the cache, not the number of bytes fetched; FBlockFill tells
    // how many bytes of each block are real.
    TMemoryStream::SetSize(size);  // raises when a memory stream cannot hold it
    FCacheSize = int32_t(size);
    FBlockFill.resize(size_t((FCacheSize - 1) / FBlockSize + 1), 0);
}

void TCachedReadStream::SetPosition(int64_t pos)
{
    const int64_t sourceSize = FSource->GetSize();
    if (sourceSize >= 0 && sourceSize < pos)
        pos = sourceSize;
    // The base SetPosition cuts to FSize, so without growing first a seek forward would stop at
    // the end of the cache.
    if (pos > 0)
        GrowCache(pos);
    TMemoryStream::SetPosition(pos);
}

int32_t TCachedReadStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    const int64_t pos = FPosition;
    int64_t end = pos + count;
    const int64_t sourceSize = FSource->GetSize();
    if (sourceSize >= 0 && sourceSize < end)
        end = sourceSize;
    if (end <= pos)
        return 0;
    // This must come before any pointer into FData is formed, because growing may replace the
    // block.
    GrowCache(end);
    // Every block the range touches is filled from the source up to what the range needs,
    // so only bytes that really came from the source are handed out.
    int64_t avail = pos;
    // With block size 64, position 100 and count 50, block 1 must be filled fully and block 2 up
    // to 22 bytes; avail goes from 100 to 128 and then 150.
    for (int64_t block = pos / FBlockSize; avail < end; ++block) {
        const int64_t blockStart = block * FBlockSize;
        const int64_t need = std::min<int64_t>(end, blockStart + FBlockSize) - blockStart;
        int32_t& fill = FBlockFill[size_t(block)];
        while (fill < need) {
            FSource->SetPosition(blockStart + fill);
            // It asks for the whole rest of the block, more than the caller needs, so that later
            // reads nearby are served from memory.
            const int32_t got = FSource->Read(
                std::span<uint8_t>(FData.get() + blockStart + fill, size_t(FBlockSize - fill)),
                FBlockSize - fill);
            if (got <= 0)
                break;
            fill += got;
        }
        if (fill < need) {
            // The fill may end before the position: at position 100, a block starting at 64 with
            // 10 bytes reaches only 74. The maximum keeps avail at 100, so n is 0 and not
            // negative.
            avail = std::max(avail, blockStart + fill);
            break;
        }
        avail = blockStart + need;
    }
    const int32_t n = int32_t(avail - pos);
    if (n <= 0)
        return 0;
    std::memcpy(buffer.data() + offset, FData.get() + pos, size_t(n));
    FPosition += n;
    return n;
}

// ---- TPartialStream ----

TPartialStream::TPartialStream(TStream& source, int64_t offset, int64_t size, bool ownsSource)
    : FSource(&source), FOffset(offset), FSize(size)
{
    if (ownsSource)
        FOwnedSource = TRef<TStream>::Share(&source);
    // A source without a fixed size reports -1 and is therefore refused as well.
    if (offset < 0 || size < 0 || source.GetSize() < offset + size)
        throw EStreamError("Insufficient Source Size");
    source.SetPosition(offset);
}

void TPartialStream::Dispose()
{
    FOwnedSource.Reset();
    FSource = nullptr;
    FChunkBuffer.reset();
    TStream::Dispose();
}

void TPartialStream::SetProgressHandler(TProgressHandler handler, int32_t chunkSize)
{
    if (handler) {
        FHandler = std::move(handler);
        FChunkSize = std::clamp(chunkSize, kMinChunkSize, kMaxChunkSize);
    } else {
        FHandler = nullptr;
        FChunkSize = kDefaultChunkSize;
    }
    // The buffer was allocated with the old chunk size; CopyFrom makes a new one when it next
    // needs it.
    FChunkBuffer.reset();
}

void TPartialStream::SetPosition(int64_t pos)
{
    // A position equal to FSize is allowed and means the end. Others outside the window raise,
    // where a memory stream would cut them.
    if (pos < 0 || pos > FSize)
        throw EStreamError("Incorrect Position");
    FSource->SetPosition(FOffset + pos);
}

void TPartialStream::SetSize(int64_t)
{
    throw EStreamError("Stream Cannot be resized");
}

template <class TMove>
int32_t TPartialStream::MoveChunks(int32_t offset, int32_t count, TMove move)
{
    int64_t p = GetPosition();
    if (p < 0)
        return 0;  // someone moved the source before the window: nothing of ours is there
    int32_t moved = 0;
    while (count > 0 && p < FSize) {
        // In a window of 100 bytes at position 90, a count of 50 is cut to 10, so the move cannot
        // pass the window's end.
        const int32_t n = int32_t(std::min<int64_t>({FSize - p, count, FChunkSize}));
        const int32_t got = move(offset, n);
        if (got <= 0)
            break;
        // The handler is called after each piece that moved something. p is counted here and not
        // read again from the source, so the handler must leave the source's position alone.
        if (FHandler)
            FHandler(*this);
        p += got;
        offset += got;
        count -= got;
        moved += got;
        if (got < n)
            break;
    }
    return moved;
}

int32_t TPartialStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    return MoveChunks(offset, count,
                      [&](int32_t off, int32_t n) { return FSource->Read(buffer, off, n); });
}

int32_t TPartialStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    return MoveChunks(offset, count,
                      [&](int32_t off, int32_t n) { return FSource->Write(buffer, off, n); });
}

int64_t TPartialStream::CopyFrom(TStream& from, int64_t count)
{
    if (!FChunkBuffer)
        FChunkBuffer.reset(new uint8_t[size_t(FChunkSize)]);
    const std::span<uint8_t> chunk(FChunkBuffer.get(), size_t(FChunkSize));
    int64_t total = 0;
    while (count > 0) {
        const int32_t got = from.Read(chunk, int32_t(std::min<int64_t>(count, FChunkSize)));
        if (got <= 0)
            break;
        // A piece calls the handler twice, once after it is read and once after it is fully
        // written.
        if (FHandler)
            FHandler(*this);
        const int32_t written = FSource->Write(chunk, got);
        if (written > 0)
            total += written;
        if (written != got)
            throw EStreamWriteError();
        if (FHandler)
            FHandler(*this);
        count -= got;
    }
    return total;
}

// ---- TCryptStream ----

TCryptStream::TCryptStream(TStream& source, bool ownsSource, std::string key)
    : FSource(&source), FKey(std::move(key))
{
    KOV_ASSERT_MSG(!FKey.empty(), "TCryptStream needs a key");
    if (ownsSource)
        FOwnedSource = TRef<TStream>::Share(&source);
}

void TCryptStream::Dispose()
{
    FOwnedSource.Reset();
    FSource = nullptr;
    TStream::Dispose();
}

void TCryptStream::Scramble(uint8_t* p, int32_t n, int64_t sourcePos) const
{
    const size_t len = FKey.size();
    if (len == 0 || n <= 0)
        return;
    // The key byte depends only on the source position, so reading may start anywhere: with a key
    // of 5 bytes, position 13 starts at key index 3. XOR undoes itself, so Read and Write share
    // this routine.
    size_t k = size_t(sourcePos % int64_t(len));
    // Up to the key's start, byte by byte; then whole runs of the key repeated to about 256
    // bytes, eight bytes at a time.
    while (n > 0 && k != 0) {
        *p++ ^= uint8_t(FKey[k]);
        --n;
        if (++k == len)
            k = 0;
    }
    constexpr size_t kRun = 256;
    // A key of 8 bytes gives 32 copies and a run of 256. A key of 5 gives 51 copies and 255, which
    // is no multiple of 8, so the byte loop at the end does all the work.
    const size_t copies = std::max<size_t>(1, kRun / len);
    const size_t run = copies * len;
    if (run % 8 == 0 && run <= 4096 && size_t(n) >= run) {
        uint64_t pattern[512];
        for (size_t i = 0; i < run; ++i)
            reinterpret_cast<uint8_t*>(pattern)[i] = uint8_t(FKey[i % len]);
        const size_t words = run / 8;
        while (size_t(n) >= run) {
            for (size_t i = 0; i < words; ++i) {
                uint64_t w;
                // p may have any alignment, so the words are moved with memcpy. Data and pattern
                // are loaded in the same byte order, which makes the result independent of the
                // machine's.
                std::memcpy(&w, p + 8 * i, 8);
                w ^= pattern[i];
                std::memcpy(p + 8 * i, &w, 8);
            }
            p += run;
            n -= int32_t(run);
        }
    }
    // Whole runs end on a key boundary, so k is still 0 here if the fast loop ran.
    for (int32_t i = 0; i < n; ++i) {
        p[i] ^= uint8_t(FKey[k]);
        if (++k == len)
            k = 0;
    }
}

int32_t TCryptStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    // Taken before the read, which moves the source on; Scramble needs the position of the first
    // byte.
    const int64_t q0 = FSource->GetPosition();
    const int32_t got = FSource->Read(buffer, offset, count);
    if (got > 0)
        Scramble(buffer.data() + offset, got, q0);
    return got;
}

int32_t TCryptStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    int64_t q = FSource->GetPosition();
    // The caller's buffer is const, so the bytes are changed in a copy, of at most 65536 bytes at
    // a time.
    std::unique_ptr<uint8_t[]> temp(new uint8_t[size_t(std::min(count, kCryptChunkSize))]);
    int32_t total = 0;
    while (count > 0) {
        const int32_t n = std::min(count, kCryptChunkSize);
        std::memcpy(temp.get(), buffer.data() + offset, size_t(n));
        Scramble(temp.get(), n, q);
        const int32_t written = FSource->Write(std::span<const uint8_t>(temp.get(), size_t(n)), n);
        if (written > 0) {
            total += written;
            q += written;
        }
        // A short write ends the loop without raising; total holds what the source took, and the
        // caller must compare it with count.
        if (written != n)
            break;
        offset += n;
        count -= n;
    }
    return total;
}

}  // namespace kov
