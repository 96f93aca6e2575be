// qxSharedChannel - the writing end of a byte channel: a ring buffer in a TSharedMonitor's
// block, filled by this process and drained by a reader in another.
//
// Block: read position, write position, fill count (little-endian int32), closed flag,
// a reserved byte, then the ring. The reader creates the block and reads; this side only writes
// and closes. The header is the peer's and untrusted: a value out of range ends the exchange as
// a close does, and so does a reader that dies. One writer thread; IsClosed from any.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "SysSharedMonitor.h"
#include <cstdint>
#include <span>

namespace kov {

constexpr int32_t kChannelReadPos = 0;
constexpr int32_t kChannelWritePos = 4;
constexpr int32_t kChannelFill = 8;
constexpr int32_t kChannelClosed = 12;
constexpr int32_t kChannelHeaderSize = 14;
// The largest ring a description may name.
constexpr int32_t kMaxChannelCapacity = 64 * 1024 * 1024;

class TChannelMonitor : public TSharedMonitorEx {
public:
    int32_t Capacity = 0;
};

class TSharedChannel : public TRefObject {
public:
    explicit TSharedChannel(TRef<TChannelMonitor> monitor);
    void Dispose() override;

    // Writes count bytes of buffer from offset, waiting while the ring is full; returns the
    // bytes the ring took, fewer when the channel closed meanwhile. An offset and count outside
    // the buffer are an assertion failure "Not enought space in Data buffer".
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
    bool WriteInt32(int32_t value);
    // The closed flag, a dead reader, a header out of range, or no monitor.
    bool IsClosed();
    void Close();
    TChannelMonitor* Monitor() const { return FMonitor.Get(); }

private:
    TRef<TChannelMonitor> FMonitor;
    bool FBroken = false;  // the header held values no side writes

    // Under the lock: whether the exchange may go on.
    bool Usable();
};

// The channel of description "<capacity>:<name>", or empty when the description is malformed
// or the block cannot be opened.
TRef<TSharedChannel> CreateSharedChannel(const UnicodeString& description);

}  // namespace kov
