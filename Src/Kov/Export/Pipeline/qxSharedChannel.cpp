// qxSharedChannel - the ring's writer.
#include "qxSharedChannel.h"
#include "KovEncoderJob.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>

namespace kov {

// Feeds bytes to a reader in another process through a ring in shared memory. Write waits for
// room, copies with the lock released, then takes it again to raise the fill count, which is what
// publishes the bytes. Usable decides under the lock whether to go on, and its finding of a
// damaged header stays in FBroken for good. CreateSharedChannel builds the channel from a text
// description.
TSharedChannel::TSharedChannel(TRef<TChannelMonitor> monitor) : FMonitor(std::move(monitor))
{
    if (FMonitor && FMonitor->Creator()) {
        FMonitor->SetByte(kChannelClosed, 0);
        FMonitor->SetInt32(kChannelReadPos, 0);
        FMonitor->SetInt32(kChannelWritePos, 0);
    }
}

void TSharedChannel::Dispose()
{
    if (FMonitor)
        FMonitor->Close();
    FMonitor.Reset();
    TRefObject::Dispose();
}

bool TSharedChannel::Usable()
{
    if (FBroken)
        return false;
    TChannelMonitor& m = *FMonitor;
    const int32_t cap = m.Capacity;
    const int32_t w = m.GetInt32(kChannelWritePos);
    const int32_t fill = m.GetInt32(kChannelFill);
    const int32_t r = m.GetInt32(kChannelReadPos);
    // A position equal to cap is out of range because the writer wraps it to 0, while a fill equal
    // to cap is just a full ring.
    if (w < 0 || w >= cap || fill < 0 || fill > cap || r < 0 || r >= cap) {
        FBroken = true;
        return false;
    }
    return m.GetByte(kChannelClosed) == 0 && !m.PeerDead() && !m.Abandoned();
}

bool TSharedChannel::IsClosed()
{
    if (!FMonitor || FMonitor->Name().empty())
        return true;
    FMonitor->Lock();
    const bool closed = !Usable();
    FMonitor->Unlock();
    return closed;
}

void TSharedChannel::Close()
{
    if (!FMonitor)
        return;
    FMonitor->Lock();
    FMonitor->SetByte(kChannelClosed, 1);
    FMonitor->Unlock();
}

int32_t TSharedChannel::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    // The sum is taken in 64 bits, as two large int32 values could overflow.
    KOV_ASSERT_MSG(offset >= 0 && count >= 0 && int64_t(offset) + count <= int64_t(buffer.size()),
                   "Not enought space in Data buffer");
    if (!FMonitor)
        return 0;
    TChannelMonitor& m = *FMonitor;
    const int32_t cap = m.Capacity;
    uint8_t* ring = m.Data() + kChannelHeaderSize;
    int32_t written = 0;
    while (written < count) {
        m.Lock();
        for (;;) {
            if (!Usable()) {
                m.Unlock();
                return written;
            }
            if (m.GetInt32(kChannelFill) < cap)
                break;
            // Wait gives the lock up so the reader can drain; the short slice brings Usable round
            // again even if nobody signals.
            m.Wait(kSharedWaitSliceMs);
        }
        int32_t p = m.GetInt32(kChannelWritePos);
        const int32_t free = cap - m.GetInt32(kChannelFill);
        m.Unlock();

        const int32_t n = std::min(free, count - written);
        int32_t done = 0;
        while (done < n) {
            // Split at the ring's end: with cap 10, p 8 and n 5, 2 bytes go to 8 and 3 to 0,
            // leaving p at 3.
            const int32_t piece = std::min(n - done, cap - p);
            std::memcpy(ring + p, buffer.data() + offset, size_t(piece));
            offset += piece;
            done += piece;
            p += piece;
            if (p == cap)
                p = 0;
        }

        m.Lock();
        // The reader can only have lowered the fill during the copy, so too little room now means
        // a broken header. Bytes copied in this round stay uncounted.
        if (!Usable() || m.GetInt32(kChannelFill) > cap - n) {
            FBroken = FBroken || m.GetInt32(kChannelFill) > cap - n;
            m.Unlock();
            return written;
        }
        m.SetInt32(kChannelFill, m.GetInt32(kChannelFill) + n);
        m.SetInt32(kChannelWritePos, p);
        m.Unlock();
        written += n;
    }
    return written;
}

bool TSharedChannel::WriteInt32(int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    // False may still leave one to three bytes in the ring.
    return Write(b, 0, 4) == 4;
}

TRef<TSharedChannel> CreateSharedChannel(const UnicodeString& description)
{
    const size_t colon = description.find(u':');
    if (colon == UnicodeString::npos)
        return {};
    int32_t capacity = 0;
    if (!ParseJobInteger(description.substr(0, colon), capacity) || capacity < 1 ||
        capacity > kMaxChannelCapacity)
        return {};
    const UnicodeString name = description.substr(colon + 1);
    // Open would take an empty name as a request to create a new block.
    if (name.empty())
        return {};
    auto m = New<TChannelMonitor>();
    if (!m->Open(capacity + kChannelHeaderSize, name))
        return {};
    m->Capacity = capacity;
    return New<TSharedChannel>(m);
}

}  // namespace kov
