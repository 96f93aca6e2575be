// KovEncoderQueue - the render pool's protocol and its two kinds.
#include "KovEncoderQueue.h"
#include "SysSharedMonitor.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxMonitors.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kov {

namespace {

// Passes numbered video frames from one writer to one reader through a fixed set of slots behind a
// small header in a shared block. The writer's PutWith waits for a slot marked -1, fills it and
// then stores the frame number; the reader's TakeWith waits for that number, copies the pixels and
// marks the slot -1 again. A reader that wants another frame leaves a seek in the header, which
// the writer picks up on its next put. The thread and shared-memory kinds supply only the block,
// the lock, the wait and the test for a lost peer.
constexpr TColor32 kPoolBlack = 0xFF108080;  // Y 16, Cb 128, Cr 128 in the red, green, blue bytes

// The abort byte is read without the lock by either side.
std::atomic_ref<uint8_t> AbortFlag(uint8_t* header)
{
    return std::atomic_ref<uint8_t>(header[kPoolAbortOffset]);
}

void PoolLog(const char16_t* text, int32_t n)
{
    if (TLog* log = GetLog())
        log->WriteInt(text, n);
}

}  // namespace

// Plane 0 is copied at full size, planes 1 and 2 at half size both ways: 1920x1080 gives two
// planes of 960x540. Rows are copied singly because source and destination strides may differ.
void CopyFramePlanes(const uint8_t* const source[3], const int32_t sourceStride[3],
                     const std::array<uint8_t*, 3>& dest, const int32_t destStride[3], TSize size)
{
    for (int32_t p = 0; p < 3; ++p) {
        const int32_t w = p ? size.Width / 2 : size.Width, h = p ? size.Height / 2 : size.Height;
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(dest[p] + int64_t(r) * destStride[p],
                        source[p] + int64_t(r) * sourceStride[p], size_t(w));
    }
}

int32_t PoolRowBytes(int32_t width)
{
    if (width < 1)
        return 0;
    // Rounds three bytes a pixel up to a multiple of 4: width 5 needs 15 bytes and gets 16, width
    // 4 stays at 12.
    return ((width * 3 - 1) / 4 + 1) * 4;
}

int64_t PoolTotalSize(int32_t width, int32_t height, int32_t count)
{
    // A size of 0 makes Init stop before allocating, so the pool keeps no slots and every put or
    // take returns false.
    if (width < 1 || height < 1 || width > kMaxPoolSide || height > kMaxPoolSide)
        return 0;
    const int32_t n = std::clamp(count, 1, kMaxPoolSlots);
    return int64_t(PoolRowBytes(width)) * height * n + kPoolHeaderSize;
}

// TRenderPool

void TRenderPool::Init(TSize size, int32_t count, bool initialise, bool blackSlots)
{
    const int64_t total = PoolTotalSize(size.Width, size.Height, count);
    if (total == 0)
        return;
    FHeader = Allocate(total);
    if (!FHeader)
        return;
    FTotalSize = total;
    FSize = size;
    const int32_t n = std::clamp(count, 1, kMaxPoolSlots);
    const int32_t rowBytes = PoolRowBytes(size.Width);
    const int64_t frameBytes = int64_t(rowBytes) * size.Height;
    if (initialise)
        std::memset(FHeader, 0, kPoolHeaderSize);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* start = FHeader + kPoolHeaderSize + i * frameBytes;
        TScanLines rows(size_t(size.Height));
        for (int32_t r = 0; r < size.Height; ++r)
            rows[size_t(r)] = start + int64_t(r) * rowBytes;
        FSlots[i] = New<TSysBitmap>(size, R8G8B8, std::move(rows), rowBytes);
        if (initialise) {
            if (blackSlots)
                FSlots[i]->FillRect({0, 0, size.Width, size.Height}, kPoolBlack);
            // -1 marks a slot as free. The zeroed header would otherwise say that each slot
            // already holds frame 0.
            WriteInt(kPoolFrameOffset + 4 * i, -1);
        }
    }
    // Likewise, a 0 left here would read as a pending seek to frame 0.
    if (initialise)
        WriteInt(kPoolSeekOffset, -1);
    FSlotCount = n;
}

void TRenderPool::Dispose()
{
    // The slot bitmaps point into the block, so they go before the derived Dispose releases it.
    for (TRef<TSysBitmap>& s : FSlots)
        s.Reset();
    TRefObject::Dispose();
}

TSysBitmap* TRenderPool::Slot(int32_t i) const
{
    return i >= 0 && i < FSlotCount ? FSlots[i].Get() : nullptr;
}

// Built byte by byte, lowest first, so neither alignment nor the byte order of the machine
// matters. FHeader must not be null.
int32_t TRenderPool::ReadInt(int32_t offset) const
{
    uint8_t b[4];
    std::memcpy(b, FHeader + offset, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

void TRenderPool::WriteInt(int32_t offset, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::memcpy(FHeader + offset, b, 4);
}

bool TRenderPool::IsAborted() const
{
    // Any value but 0 ends the exchange: only 0 and 1 are ever written.
    return !FHeader || FSlotCount == 0 ||
           AbortFlag(FHeader).load(std::memory_order_acquire) != 0;
}

void TRenderPool::Abort()
{
    if (!FHeader)
        return;
    Lock();
    AbortFlag(FHeader).store(1, std::memory_order_release);
    Unlock();
}

// Call with the lock held. A seek outside -1 to kMaxPoolFrame aborts the pool for both sides; the
// flag is stored directly because Abort would take the lock again.
bool TRenderPool::CheckHeader()
{
    const int32_t seek = ReadInt(kPoolSeekOffset);
    if (seek < -1 || seek > kMaxPoolFrame) {
        PoolLog(u"Pool header out of range, seek ", seek);
        AbortFlag(FHeader).store(1, std::memory_order_release);
        return false;
    }
    return true;
}

// Lets the writer's caller follow a seek: if it expects frame 8 but a seek moved the pool to 40,
// this returns false and sets index to 40.
bool TRenderPool::SyncWriteIndex(int32_t& index)
{
    const bool same = FWriteIndex == index;
    index = FWriteIndex;
    return same;
}

// Call with the lock held. True with slot still -1 means a seek was taken over instead of a slot
// being found, so the caller must test slot too.
bool TRenderPool::FindFreeSlot(int32_t& slot)
{
    slot = -1;
    const int32_t seek = ReadInt(kPoolSeekOffset);
    if (seek == -1) {
        for (int32_t i = 0; i < FSlotCount; ++i)
            if (ReadInt(kPoolFrameOffset + 4 * i) == -1) {
                slot = i;
                return true;
            }
        return false;
    }
    FWriteIndex = seek;
    PoolLog(u"Seek found ", seek);
    WriteInt(kPoolSeekOffset, -1);
    // Frames queued before the seek are dropped, which frees their slots for the new position.
    for (int32_t i = 0; i < kMaxPoolSlots; ++i)
        WriteInt(kPoolFrameOffset + 4 * i, -1);
    return true;
}

bool TRenderPool::FindFrame(int32_t index, int32_t& slot)
{
    for (int32_t i = 0; i < FSlotCount; ++i)
        if (ReadInt(kPoolFrameOffset + 4 * i) == index) {
            slot = i;
            return true;
        }
    return false;
}

bool TRenderPool::PutFrame(const TBitmap* source, const TRect& destRect)
{
    // With a null source the frame number is still published, over whatever pixels the slot held.
    return PutWith([&](int32_t slot) {
        if (source)
            FSlots[slot]->CopyRect(destRect, source, {0, 0}, 0);
    });
}

bool TRenderPool::PutPlanes(const TFramePlanes& planes)
{
    // The half-size chroma planes need even sides.
    if (FSize.Width % 2 || FSize.Height % 2)
        return false;
    return PutWith([&](int32_t slot) {
        std::array<uint8_t*, 3> dest;
        int32_t stride[3];
        SlotPlanes(slot, dest, stride);
        CopyFramePlanes(planes.Data, planes.Stride, dest, stride, FSize);
    });
}

bool TRenderPool::PutWith(const std::function<void(int32_t slot)>& fill)
{
    if (!FHeader || FSlotCount == 0 || FWriteIndex > kMaxPoolFrame)
        return false;
    const int32_t n = FWriteIndex;
    int32_t slot = -1;
    Lock();
    for (;;) {
        if (IsAborted() || !CheckHeader()) {
            Unlock();
            return false;
        }
        if (FindFreeSlot(slot))
            break;
        // Tested only after the search, so a slot that is already free is still used when the peer
        // has ended.
        if (PeerGone()) {
            Unlock();
            return false;
        }
        Wait();
    }
    Unlock();
    // The slot test matters when the seek asks for frame n itself: the index is then unchanged,
    // yet no slot was chosen. A skipped frame still returns true, as the exchange goes on.
    if (FWriteIndex == n && slot >= 0) {
        // Filled outside the lock so the reader can go on meanwhile. The slot still says -1, so
        // the reader cannot find it until the number is written below; a second writer could pick
        // the same slot, so there must be only one.
        fill(slot);
        Lock();
        WriteInt(kPoolFrameOffset + 4 * slot, n);
        Unlock();
        ++FWriteIndex;
    } else {
        PoolLog(u"Skip frame ", n);
    }
    return true;
}

void TRenderPool::SlotPlanes(int32_t slot, std::array<uint8_t*, 3>& planes,
                             int32_t stride[3]) const
{
    // The planes lie packed from the start of the slot, ignoring its row padding. For 1920x1080
    // they begin at 0, 2073600 and 2592000 and end at 3110400, half of the slot's 6220800 bytes.
    uint8_t* y = FSlots[slot]->ScanLine(0);
    const int64_t luma = int64_t(FSize.Width) * FSize.Height;
    planes = {y, y + luma, y + luma + luma / 4};
    stride[0] = FSize.Width;
    stride[1] = stride[2] = FSize.Width / 2;
}

// The header holds one seek, so a newer one replaces one the writer has not yet read. Seeking to
// the next expected frame does nothing.
void TRenderPool::Seek(int32_t index)
{
    if (!FHeader || FReadIndex == index)
        return;
    Lock();
    WriteInt(kPoolSeekOffset, index);
    PoolLog(u"seek idx ", index);
    Unlock();
    FReadIndex = index;
}

bool TRenderPool::TakeFrame(int32_t index, TSysBitmap* dest)
{
    // A null dest consumes the frame without copying it, which still frees its slot.
    return TakeWith(index, [&](int32_t slot) {
        if (dest)
            dest->CopyRect({0, 0, FSize.Width, FSize.Height}, FSlots[slot].Get(), {0, 0}, 0);
    });
}

bool TRenderPool::TakePlanes(int32_t index, uint8_t* const dest[3], const int32_t destStride[3])
{
    if (FSize.Width % 2 || FSize.Height % 2)
        return false;
    return TakeWith(index, [&](int32_t slot) {
        std::array<uint8_t*, 3> source;
        int32_t stride[3];
        SlotPlanes(slot, source, stride);
        const uint8_t* const from[3] = {source[0], source[1], source[2]};
        CopyFramePlanes(from, stride, {dest[0], dest[1], dest[2]}, destStride, FSize);
    });
}

bool TRenderPool::TakeWith(int32_t index, const std::function<void(int32_t slot)>& copy)
{
    if (!FHeader || FSlotCount == 0 || index < 0 || index > kMaxPoolFrame)
        return false;
    // Reading in order needs no seek: after frame 4 the pool expects 5, and only another index,
    // such as 9, sends one.
    if (index != FReadIndex)
        Seek(index);
    int32_t slot = -1;
    Lock();
    for (;;) {
        if (IsAborted() || !CheckHeader()) {
            Unlock();
            return false;
        }
        if (FindFrame(index, slot))
            break;
        if (PeerGone()) {
            Unlock();
            return false;
        }
        Wait();
    }
    Unlock();
    copy(slot);
    Lock();
    // Given back only after the copy, since the writer may overwrite a slot once it is marked -1.
    WriteInt(kPoolFrameOffset + 4 * slot, -1);
    Unlock();
    ++FReadIndex;
    return true;
}

// TThreadRenderPool

TThreadRenderPool::TThreadRenderPool(TSize size, int32_t count, bool blackSlots)
{
    // The monitor must exist before the pool is used, as every lock and wait goes through it.
    FMonitor = New<TMonitor>();
    Init(size, count, true, blackSlots);
}

void TThreadRenderPool::Dispose()
{
    TRenderPool::Dispose();
    FMonitor.Reset();
    std::free(FBlock);
    FBlock = nullptr;
}

void TThreadRenderPool::Lock()
{
    FMonitor->Enter();
}

void TThreadRenderPool::Unlock()
{
    FMonitor->Leave();
}

void TThreadRenderPool::Wait()
{
    // The wait is limited so that the loops look at the abort flag and the peer again even when
    // nothing wakes them.
    FMonitor->WaitMs(kPoolWaitSliceMs);
}

uint8_t* TThreadRenderPool::Allocate(int64_t size)
{
    // Zeroed pages on first touch: slots left unpainted cost nothing until written.
    FBlock = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
    return FBlock;
}

// TSharedRenderPool

TSharedRenderPool::TSharedRenderPool(const UnicodeString& name, TSize size, int32_t count)
    : FName(name)
{
    // Without a name this side creates the block and sets up its header; with one it joins an
    // existing block, whose header must stay as it is.
    Init(size, count, name.empty());
}

void TSharedRenderPool::Dispose()
{
    TRenderPool::Dispose();
    FMonitor.Reset();
}

void TSharedRenderPool::Lock()
{
    FMonitor->Lock();
}

void TSharedRenderPool::Unlock()
{
    FMonitor->Unlock();
}

void TSharedRenderPool::Wait()
{
    FMonitor->Wait(kPoolWaitSliceMs);
}

bool TSharedRenderPool::PeerGone()
{
    // A peer that ended, or left the lock abandoned, will never answer.
    return FMonitor->PeerDead() || FMonitor->Abandoned();
}

uint8_t* TSharedRenderPool::Allocate(int64_t size)
{
    // Open takes the size as 32 bits, so a larger block is refused before the cast.
    if (size > kMaxSharedBlock || size > INT32_MAX)
        return nullptr;
    auto m = New<TSharedMonitor>();
    if (!m->Open(int32_t(size), FName))
        return nullptr;
    // Kept only once Open has succeeded. After a failure FHeader stays null, and the pool's
    // methods test that before they lock.
    FMonitor = m;
    FName = m->Name();
    return m->Data();
}

}  // namespace kov
