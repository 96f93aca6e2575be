// Fuzz target: the render pool and the shared channel's writer over a block whose header the
// peer wrote. Whatever the header says, nothing is read or written outside the block, a value
// out of range ends the exchange, and the calls that cannot wait return at once.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovEncoderQueue.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxSharedChannel.h"
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int32_t Int(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

void FuzzPool(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 19)
        return;
    const int32_t slots = 1 + data[0] % 3;
    const int32_t pick = data[1];
    auto pool = New<TThreadRenderPool>(TSize{5, 3}, slots);
    std::memcpy(pool->Header(), data + 2, kPoolHeaderSize);
    const bool aborted = data[2] != 0;
    const int32_t seek = Int(data + 3);
    int32_t frames[3];
    for (int i = 0; i < 3; ++i)
        frames[i] = Int(data + 7 + 4 * i);
    auto frame = CreateSysBitmap(5, 3, R8G8B8);
    // The producer waits only while running with no seek and no free slot.
    bool free = seek != -1;
    for (int i = 0; i < slots; ++i)
        free = free || frames[i] == -1;
    const bool badSeek = seek < -1 || seek > kMaxPoolFrame;
    if (aborted || badSeek || free) {
        const bool put = pool->PutFrame(frame.Get(), {-3, -3, 9, 9});
        if (put == (aborted || badSeek))
            kov::fuzz::FuzzFail("PutFrame against the header");
    }
    // The consumer waits only while running and the frame it asks for is absent.
    auto fresh = New<TThreadRenderPool>(TSize{5, 3}, slots);
    std::memcpy(fresh->Header(), data + 2, kPoolHeaderSize);
    const int32_t want = frames[pick % slots];
    const bool seeks = want != 0;  // another number than the expected one writes a seek
    const bool running = !aborted && want <= kMaxPoolFrame && (seeks || !badSeek);
    if (want >= 0 || !running) {
        const bool took = fresh->TakeFrame(want, frame.Get());
        if (want >= 0 && took != running)
            kov::fuzz::FuzzFail("TakeFrame against the header");
    }
}

void FuzzChannel(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 16)
        return;
    const int32_t capacity = 1 + data[0] % 64;
    auto reader = New<TChannelMonitor>();
    if (!reader->Open(capacity + kChannelHeaderSize, u""))
        return;
    reader->Capacity = capacity;
    std::memcpy(reader->Data(), data + 1, kChannelHeaderSize);
    auto ch = CreateSharedChannel(IntToStr(capacity) + u":" + reader->Name());
    if (!ch)
        kov::fuzz::FuzzFail("no channel over an existing block");
    const int32_t w = Int(data + 5), fill = Int(data + 9), r = Int(data + 1);
    const bool sane = w >= 0 && w < capacity && fill >= 0 && fill <= capacity && r >= 0 &&
                      r < capacity;
    const bool open = sane && data[13] == 0;
    const std::vector<uint8_t> bytes(data + 15, data + size);
    // Only as much as fits now: a full ring waits for a reader that is not there.
    const int32_t count = open ? std::min<int32_t>(int32_t(bytes.size()), capacity - fill)
                               : int32_t(bytes.size());
    const int32_t written = ch->Write(bytes, 0, count);
    if (!open && written != 0)
        kov::fuzz::FuzzFail("wrote into a closed or broken channel");
    if (open && written != count)
        kov::fuzz::FuzzFail("a write that fits came short");
    if (open && reader->GetInt32(kChannelFill) != fill + count)
        kov::fuzz::FuzzFail("fill count");
    if (ch->IsClosed() == open)
        kov::fuzz::FuzzFail("IsClosed against the header");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    if (data[0] & 0x80)
        FuzzChannel(data + 1, size - 1);
    else
        FuzzPool(data + 1, size - 1);
    return 0;
}
