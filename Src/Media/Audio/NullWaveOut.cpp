// NullWaveOut - the clock-driven output that plays nowhere.
#include "NullWaveOut.h"
#include "qyClock.h"
#include <algorithm>

namespace kov {

// Turns elapsed clock time into consumed ring bytes, so playback advances with no device behind
// it. Play notes a start time and a start count, and Update later works out how many bytes should
// be gone by now and consumes the difference. Nothing moves between calls: Stop and Played run
// Update first to catch up.
TNullWaveOut::TNullWaveOut(TMsClock clock) : Format(DefaultAudioFormat()), FClock(std::move(clock))
{
}

void TNullWaveOut::GetFormat(TAudioFormat& format)
{
    format = Format;
}

int64_t TNullWaveOut::NowMs() const
{
    return FClock ? FClock() : GetTickMs64();
}

TRef<TWaveOutBuf> TNullWaveOut::CreateBuffer(const TAudioFormat& format, int32_t bufferBytes)
{
    if (Absent.load(std::memory_order_acquire) || bufferBytes <= 0 ||
        kov::BytesPerFrame(format) <= 0 || format.SampleRate <= 0)
        return {};
    return New<TNullWaveOutBuf>(this, format, bufferBytes);
}

TNullWaveOutBuf::TNullWaveOutBuf(TNullWaveOut* owner, const TAudioFormat& format,
                                 int32_t bufferBytes)
    : TRingWaveOutBuf(owner, format, bufferBytes, 0), FNull(owner), FKeep(owner->KeepPlayed)
{
}

void TNullWaveOutBuf::Update()
{
    std::lock_guard lock(FPlayLock);
    if (!FRunning)
        return;
    // A clock that steps back counts as no time passed; the target then falls no lower than the
    // start count and nothing is consumed.
    const int64_t elapsed = std::max<int64_t>(FNull->NowMs() - FPlayStartMs, 0);
    // Dividing before multiplying by the frame size keeps the target on whole frames: 15 ms at
    // 44100 Hz with 4-byte frames is 661 frames, 2644 bytes. Counting from the start rather than
    // the last call keeps the rounding from adding up.
    const int64_t target =
        FStartConsumed + elapsed * Format.SampleRate / 1000 * int64_t(BytesPerFrame);
    int64_t n = target - ConsumedBytes();
    // A long gap (a clock moved far at once) is silence except for what the ring held.
    if (n > 2 * int64_t(BufferBytes)) {
        Discard(n - BufferBytes);
        if (FKeep)
            FPlayed.clear();  // no record of hours of silence
        n = BufferBytes;
    }
    while (n > 0) {
        const int32_t step = int32_t(std::min<int64_t>(n, BufferBytes));
        FScratch.resize(size_t(step));
        Consume(FScratch.data(), step);
        if (FKeep)
            FPlayed.insert(FPlayed.end(), FScratch.begin(), FScratch.end());
        n -= step;
    }
}

void TNullWaveOutBuf::Play()
{
    // Update takes FPlayLock itself and the mutex is not recursive, so it must run before the lock
    // is taken here.
    Update();
    std::lock_guard lock(FPlayLock);
    if (FRunning)
        return;
    TRingWaveOutBuf::Play();
    FRunning = true;
    FPlayStartMs = FNull->NowMs();
    FStartConsumed = ConsumedBytes();
}

void TNullWaveOutBuf::Stop()
{
    // The time up to now has to be consumed while FRunning is still true, since Update does
    // nothing once it is cleared.
    Update();
    std::lock_guard lock(FPlayLock);
    FRunning = false;
    TRingWaveOutBuf::Stop();
}

void TNullWaveOutBuf::ContinueFrom(int64_t playedBytes)
{
    std::lock_guard lock(FPlayLock);
    // Count and start time move together, so the next Update measures only from playedBytes
    // onward.
    SetConsumed(playedBytes);
    FStartConsumed = playedBytes;
    FPlayStartMs = FNull->NowMs();
}

std::vector<uint8_t> TNullWaveOutBuf::Played()
{
    Update();
    std::lock_guard lock(FPlayLock);
    return FPlayed;
}

bool TNullWaveOutBuf::WriteAllowed()
{
    return !FNull->FailWrites.load(std::memory_order_acquire);
}

TRef<TWaveOut> OpenNullWaveOut()
{
    return New<TNullWaveOut>();
}

}  // namespace kov
