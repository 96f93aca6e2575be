// KovEncoderQueue - the render pool: three frame slots behind a 17-byte header in one block,
// carrying rendered frames from the frame server (producer) to the video encoder (consumer).
//
// TThreadRenderPool keeps the block on the heap for two threads of one process;
// TSharedRenderPool keeps it in a TSharedMonitor's block for two processes. The producer fills
// free slots ahead of the consumer, the consumer takes frames strictly by number (another number
// is a seek), either side may abort. One producer thread, one consumer thread, Abort from any.
// A peer's block is untrusted: a value out of range ends the exchange (the pool aborts), and a
// peer process that dies ends every wait the same way. The owner (the render monitor) holds
// the pool; the slot bitmaps point into the block and live as long as the pool.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <array>
#include <climits>
#include <cstdint>
#include <functional>

namespace kov {

class TBitmap;
class TMonitor;
class TSharedMonitor;
class TSysBitmap;

// The block: abort byte, seek, three slot numbers (little-endian int32), then the slots.
constexpr int32_t kPoolAbortOffset = 0;
constexpr int32_t kPoolSeekOffset = 1;
constexpr int32_t kPoolFrameOffset = 5;
constexpr int32_t kPoolHeaderSize = 17;
constexpr int32_t kMaxPoolSlots = 3;
// Frames larger than this on a side are refused (no pool is made).
constexpr int32_t kMaxPoolSide = 16384;
// The highest frame number: counting on from it would overflow.
constexpr int32_t kMaxPoolFrame = INT32_MAX - 1;
// How long one wait of a pool lasts before it looks at its state again.
constexpr int32_t kPoolWaitSliceMs = 100;

// A frame as 8-bit 4:2:0 planes (Y, Cb, Cr), borrowed from their maker.
struct TFramePlanes {
    const uint8_t* Data[3] = {};
    int32_t Stride[3] = {};
};
// The planes of a frame of size (even sides) from source to dest, row by row.
void CopyFramePlanes(const uint8_t* const source[3], const int32_t sourceStride[3],
                     const std::array<uint8_t*, 3>& dest, const int32_t destStride[3], TSize size);

// Three bytes per pixel, rows padded to 4 bytes; 0 for widths below 1.
int32_t PoolRowBytes(int32_t width);
// 17 + slots x height x row bytes with the slot count clamped to 1..3; 0 when a side is outside
// 1..kMaxPoolSide.
int64_t PoolTotalSize(int32_t width, int32_t height, int32_t count);

class TRenderPool : public TRefObject {
public:
    void Dispose() override;

    // Producer: true when index is still the write index; index becomes the write index.
    bool SyncWriteIndex(int32_t& index);
    // Producer: waits for a free slot and copies source (from its top-left corner) into
    // destRect of it as the frame numbered by the write index. False when aborted. Borrowed
    // source for the call.
    bool PutFrame(const TBitmap* source, const TRect& destRect);
    // Consumer: waits for frame index (another number than the expected one seeks first) and
    // copies it into dest. False when aborted.
    bool TakeFrame(int32_t index, TSysBitmap* dest);
    // The same exchange with frames as 4:2:0 planes of the pool's size (both sides even): a
    // slot then holds the Y, Cb and Cr planes one after another without padding. Only where
    // both sides belong to one process and agree on the form (the thread role); a shared pool
    // always carries the three-byte frames. False when aborted or for an odd size.
    bool PutPlanes(const TFramePlanes& planes);
    bool TakePlanes(int32_t index, uint8_t* const dest[3], const int32_t destStride[3]);
    void Seek(int32_t index);
    void Abort();
    bool IsAborted() const;

    int32_t SlotCount() const { return FSlotCount; }
    TSysBitmap* Slot(int32_t i) const;  // nil outside 0 .. SlotCount - 1
    uint8_t* Header() const { return FHeader; }
    int64_t TotalSize() const { return FTotalSize; }
    TSize FrameSize() const { return FSize; }
    int32_t WriteIndex() const { return FWriteIndex; }
    int32_t ReadIndex() const { return FReadIndex; }

protected:
    TRenderPool() = default;
    // The common creation; the subclass calls it once its own state is ready. blackSlots
    // paints every slot black when initialising: a pool another process reads may show a slot
    // before its first frame; a pool within the process only hands out slots that were written.
    void Init(TSize size, int32_t count, bool initialise, bool blackSlots = true);
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // One bounded wait for the other side; the callers look at the state again after it.
    virtual void Wait() = 0;
    virtual uint8_t* Allocate(int64_t size) = 0;
    // The other side can no longer answer (its process ended). Frames it delivered before
    // are still taken; a wait for anything more ends.
    virtual bool PeerGone() { return false; }

private:
    uint8_t* FHeader = nullptr;
    int64_t FTotalSize = 0;
    int32_t FSlotCount = 0;
    TRef<TSysBitmap> FSlots[kMaxPoolSlots];
    TSize FSize{};
    int32_t FWriteIndex = 0;
    int32_t FReadIndex = 0;

    int32_t ReadInt(int32_t offset) const;
    void WriteInt(int32_t offset, int32_t value);
    // Under the lock: ends the exchange when the header holds values no side writes.
    bool CheckHeader();
    bool FindFreeSlot(int32_t& slot);
    bool FindFrame(int32_t index, int32_t& slot);
    // The exchange of one frame around the copy into or out of a slot.
    bool PutWith(const std::function<void(int32_t slot)>& fill);
    bool TakeWith(int32_t index, const std::function<void(int32_t slot)>& copy);
    // Where a slot keeps the planes: Y, Cb, Cr one after another without padding.
    void SlotPlanes(int32_t slot, std::array<uint8_t*, 3>& planes, int32_t stride[3]) const;
};

class TThreadRenderPool final : public TRenderPool {
public:
    // blackSlots false leaves the slots unpainted, for a producer that writes every byte of a
    // frame it puts (whole planes frames): at 1080p the paint faulted in and wrote 3 x 6 MB
    // before the first frame, where a planes frame touches half of a slot.
    TThreadRenderPool(TSize size, int32_t count, bool blackSlots = true);
    void Dispose() override;

protected:
    void Lock() override;
    void Unlock() override;
    void Wait() override;
    uint8_t* Allocate(int64_t size) override;

private:
    TRef<TMonitor> FMonitor;
    uint8_t* FBlock = nullptr;
};

class TSharedRenderPool final : public TRenderPool {
public:
    // An empty name creates and initialises a pool under a fresh name (read it from Monitor);
    // a name opens the creator's pool, with the same size and count. A nil Monitor after
    // creation is the failure.
    TSharedRenderPool(const UnicodeString& name, TSize size, int32_t count);
    void Dispose() override;
    TSharedMonitor* Monitor() const { return FMonitor.Get(); }
    const UnicodeString& Name() const { return FName; }

protected:
    void Lock() override;
    void Unlock() override;
    void Wait() override;
    uint8_t* Allocate(int64_t size) override;
    bool PeerGone() override;

private:
    TRef<TSharedMonitor> FMonitor;
    UnicodeString FName;
};

}  // namespace kov
