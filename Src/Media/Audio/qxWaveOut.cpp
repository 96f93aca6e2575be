// qxWaveOut - the output seam, the emulated looping buffer, output channels and back ends.
#include "qxWaveOut.h"
#include "NullWaveOut.h"
#include "SDLWaveOut.h"
#include "SysLock.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyThreads2.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace kov {

namespace {

// The tenth refusal throws instead of waiting again, so with the default 10 ms delay PushData
// gives up after about 90 ms.
constexpr int32_t kWriteAttempts = 10;
constexpr uint32_t kWorkerWaitMs = 100;
constexpr uint32_t kFadePollMs = 10;
// Converts to -9966 hundredths of a decibel, just above the -10000 floor that stands for volume 0.
constexpr float kMinVolume = 0.00001f;

std::atomic<int32_t> gChannelCounter{0};
TSysLock gDefaultWaveOutLock = nullptr;
TWaveOut* gDefaultWaveOut = nullptr;  // one reference held

}  // namespace

// TWaveOut and TWaveOutBuf

void TWaveOut::GetFormat(TAudioFormat& format)
{
    format = DefaultAudioFormat();
}

// The shared reference keeps the output alive as long as its buffer, so a caller may drop its own
// handle once the buffer is made.
TWaveOutBuf::TWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferBytes)
    : Owner(TRef<TWaveOut>::Share(owner)), Format(format), BufferBytes(bufferBytes),
      BytesPerFrame(kov::BytesPerFrame(format))
{
    KOV_ASSERT_MSG(owner != nullptr, "TWaveOutBuf without an owner");
}

void TWaveOutBuf::Dispose()
{
    FillData = nullptr;
    Owner.Reset();
    TRefObject::Dispose();
}

int64_t TWaveOutBuf::FadeOut(int32_t)
{
    return GetPlayedBytes();
}

// Volume

int32_t VolumeToHundredthsDb(float volume)
{
    // Each halving costs 600 hundredths: 1.0 gives 0, 0.5 gives -600, 0.25 gives -1200. Zero is
    // answered first because 1/v would divide by it.
    const double v = std::clamp<double>(volume, 0.0, 1.0);
    if (v <= 0)
        return -10000;
    const double db = std::nearbyint(-600.0 * std::log2(1.0 / v));
    return int32_t(std::clamp(db, -10000.0, 0.0));
}

float HundredthsDbToVolume(int32_t value)
{
    if (value >= 0)
        return 1.0f;
    if (value <= -10000)
        return 0.0f;
    return float(std::exp2(double(value) / 600.0));
}

// Twenty decibels per factor of ten: -2000 gives 0.1 and -600 gives about 0.501, so this curve
// stays close to HundredthsDbToVolume without being its exact equal.
float HundredthsDbToAmplitude(int32_t value)
{
    if (value >= 0)
        return 1.0f;
    if (value <= -10000)
        return 0.0f;
    return float(std::pow(10.0, double(value) / 2000.0));
}

// TRingWaveOutBuf

TRingWaveOutBuf::TRingWaveOutBuf(TWaveOut* owner, const TAudioFormat& format,
                                 int32_t bufferBytes, int32_t periodBytes)
    : TWaveOutBuf(owner, format, bufferBytes), FRing(size_t(std::max(bufferBytes, 0))),
      FStaging(size_t(std::max(bufferBytes, 0))), FPeriodBytes(std::max(periodBytes, 0))
{
    // Cursor arithmetic takes remainders by BufferBytes and divides by BytesPerFrame, so neither
    // may be zero.
    KOV_ASSERT(BufferBytes > 0 && BytesPerFrame > 0);
}

// A negative cache means no volume was set yet; it is then derived from the device value. After
// SetVolume the caller gets back the exact clamped value, not the one rounded to hundredths, which
// lets ApplyVolume compare for equality.
float TRingWaveOutBuf::GetVolume()
{
    std::lock_guard lock(FLock);
    if (FCachedVolume >= 0)
        return FCachedVolume;
    FCachedVolume = HundredthsDbToVolume(FDeviceVolume);
    return FCachedVolume;
}

void TRingWaveOutBuf::SetVolume(float volume)
{
    const float v = std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard lock(FLock);
    FCachedVolume = v;
    FDeviceVolume = VolumeToHundredthsDb(v);
    FAmplitude = HundredthsDbToAmplitude(FDeviceVolume);
}

int32_t TRingWaveOutBuf::DeviceVolume()
{
    std::lock_guard lock(FLock);
    return FDeviceVolume;
}

void TRingWaveOutBuf::Play()
{
    std::lock_guard lock(FLock);
    FPlaying = true;
}

void TRingWaveOutBuf::Stop()
{
    std::lock_guard lock(FLock);
    FPlaying = false;
}

bool TRingWaveOutBuf::IsPlaying()
{
    std::lock_guard lock(FLock);
    return FPlaying;
}

int64_t TRingWaveOutBuf::ConsumedBytes()
{
    std::lock_guard lock(FLock);
    return FConsumed;
}

// Puts the write offset on the play cursor, which reads as an empty ring. With a 1000-byte ring,
// 2500 consumed bytes put both at 500.
void TRingWaveOutBuf::SetConsumed(int64_t bytes)
{
    std::lock_guard lock(FLock);
    FConsumed = std::max<int64_t>(bytes, 0);
    FWriteOffset = int32_t(FConsumed % BufferBytes);
}

// One period of what the device took is held back as not yet played, and the result stays at zero
// until more than that is consumed. Update runs before the lock is taken because Consume and
// Discard lock the same non-recursive mutex.
int64_t TRingWaveOutBuf::GetPlayedBytes()
{
    Update();
    std::lock_guard lock(FLock);
    return std::max<int64_t>(FConsumed - FPeriodBytes, 0);
}

int32_t TRingWaveOutBuf::FreeSpaceLocked() const
{
    // The writer never catches up with the play cursor: one frame stays clear of it.
    const int32_t f = BytesPerFrame;
    // The play cursor may stand inside a frame and is rounded down to its start. With 4-byte
    // frames, a 100-byte ring, play at 22 and write at 60: 20 - 60 + 100 = 60, less one frame
    // leaves 56. Equal cursors mean an empty ring and give 96.
    const int32_t play = int32_t(FConsumed % BufferBytes);
    int32_t c = f * (play / f) - FWriteOffset;
    if (c <= 0)
        c += BufferBytes;
    // Always one frame short of the play cursor: a ring written up to it would read as empty
    // (the fade would find nothing queued).
    return c <= f ? 0 : c - f;
}

int32_t TRingWaveOutBuf::FreeSpace()
{
    Update();
    std::lock_guard lock(FLock);
    return FreeSpaceLocked();
}

void TRingWaveOutBuf::RetryDelay()
{
    SysSleep(10);
}

// The source is read into the staging buffer without the lock, so a slow read does not hold up the
// device thread. The size measured beforehand stays usable because this is the only writer and the
// device side only takes bytes meanwhile. A second writing thread would break that.
bool TRingWaveOutBuf::PushData()
{
    if (!FillData)
        return false;
    const int32_t n = FreeSpace();
    if (n <= 0)
        return true;
    const int32_t e = FillData(std::span<uint8_t>(FStaging.data(), size_t(n)));
    if (e < 1)
        return false;
    // A callback that claims more than it was offered is cut to the free space.
    const int32_t count = std::min(e, n);
    for (int32_t attempt = 1;; ++attempt) {
        if (WriteAllowed())
            break;
        if (attempt >= kWriteAttempts) {
            LastError = u"device refused the write";
            throw EWaveOutError(std::string(ErrorName()) + ".PushData Error " +
                                UnicodeToUTF8(LastError));
        }
        RetryDelay();
    }
    std::lock_guard lock(FLock);
    // Copies in two parts when the write runs over the end: at offset 90 of a 100-byte ring, 30
    // bytes go as 10 at the end and 20 at the start.
    const int32_t first = std::min(count, BufferBytes - FWriteOffset);
    std::memcpy(FRing.data() + FWriteOffset, FStaging.data(), size_t(first));
    if (first < count)
        std::memcpy(FRing.data(), FStaging.data() + first, size_t(count - first));
    FWriteOffset = (FWriteOffset + count) % BufferBytes;
    return true;
}

void TRingWaveOutBuf::Consume(uint8_t* out, int32_t n)
{
    std::lock_guard lock(FLock);
    // A stopped buffer hands out silence and leaves FConsumed alone, so the played position stands
    // still and the queued data is kept for the next Play.
    if (!FPlaying) {
        std::memset(out, 0, size_t(n));
        return;
    }
    int32_t at = int32_t(FConsumed % BufferBytes);
    int32_t done = 0;
    while (done < n) {
        const int32_t k = std::min(n - done, BufferBytes - at);
        std::memcpy(out + done, FRing.data() + at, size_t(k));
        // Clearing behind the cursor also covers a request larger than the ring: the second pass
        // over the same bytes finds zeros.
        std::memset(FRing.data() + at, 0, size_t(k));
        done += k;
        at = (at + k) % BufferBytes;
    }
    FConsumed += n;
    if (FAmplitude < 1.0f && Format.BitsPerSample == 16) {
        // Gain as a fraction of 65536. At -600 the amplitude 0.501 becomes 32846, and a sample of
        // 1000 comes out as 501.
        const int32_t g = int32_t(std::lround(FAmplitude * 65536.0f));
        for (int32_t i = 0; i + 1 < n; i += 2) {
            int16_t s;
            std::memcpy(&s, out + i, 2);
            s = int16_t(int64_t(s) * g / 65536);
            std::memcpy(out + i, &s, 2);
        }
    }
}

void TRingWaveOutBuf::Discard(int64_t bytes)
{
    std::lock_guard lock(FLock);
    if (!FPlaying || bytes <= 0)
        return;
    // A skip of a whole ring or more wipes everything at once; the count still moves by the full
    // number of bytes, so the clock keeps its pace.
    if (bytes >= BufferBytes) {
        std::fill(FRing.begin(), FRing.end(), uint8_t(0));
    } else {
        int32_t at = int32_t(FConsumed % BufferBytes);
        for (int64_t i = 0; i < bytes; ++i) {
            FRing[size_t(at)] = 0;
            if (++at == BufferBytes)
                at = 0;
        }
    }
    FConsumed += bytes;
}

// Reads two bytes per sample whatever Format says, so the buffer must hold 16-bit samples. The
// sums are added to and never cleared or clipped here, which is left to the caller. A stopped
// buffer leaves them untouched.
void TRingWaveOutBuf::ConsumeAdd(int32_t* sums, int32_t samples)
{
    std::lock_guard lock(FLock);
    if (!FPlaying)
        return;
    const int32_t n = samples * 2;
    const int32_t g = int32_t(std::lround(FAmplitude * 65536.0f));
    int32_t at = int32_t(FConsumed % BufferBytes);
    for (int32_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, FRing.data() + at, 2);
        std::memset(FRing.data() + at, 0, 2);
        sums[i] += g == 65536 ? s : int32_t(int64_t(s) * g / 65536);
        at += 2;
        if (at >= BufferBytes)
            at = 0;
    }
    FConsumed += n;
}

int64_t TRingWaveOutBuf::FadeOut(int32_t fadeMs)
{
    // Topping up the ring first gives the fade as much queued sound as fits. With no fade time or
    // no data, the end is the present position and the caller has nothing to wait for.
    if (fadeMs <= 0 || !PushData())
        return GetPlayedBytes();
    Update();
    {
        std::lock_guard lock(FLock);
        // What the device took is gone; from there to the write offset is still ours.
        const int32_t f = BytesPerFrame;
        int32_t w = int32_t(FConsumed % BufferBytes);
        // Rounds up to the next whole frame, since the device may have taken part of one: with
        // 4-byte frames 22 becomes 24. The remainder brings a cursor at the ring's end back to 0.
        w = ((w + f - 1) / f * f) % BufferBytes;
        int32_t q = FWriteOffset - w;
        if (q < 0)
            q += BufferBytes;
        if (Format.BitsPerSample == 16) {
            const int64_t perMs = int64_t(fadeMs) * Format.SampleRate * BytesPerFrame;
            // The step that takes the gain from 2^30 to zero over the fade's samples. For 100 ms
            // of 48000 Hz 16-bit stereo, 19200 bytes or 9600 samples, it is 111848. The minimum of
            // 1 keeps a very long fade falling.
            const uint32_t dec = uint32_t(std::max<int64_t>((int64_t(1) << 31) * 1000 / perMs, 1));
            int64_t gain = int64_t(1) << 30;
            int32_t at = w;
            for (int32_t i = 0; i + 1 < q; i += 2) {
                int16_t s;
                std::memcpy(&s, FRing.data() + at, 2);
                // The gain is cut to 14 bits, so 16384 is full level and 8192 is half. Once it
                // reaches zero, the rest of the queue is overwritten with silence.
                s = gain > 0 ? int16_t(int64_t(s) * (gain / 65536) / 16384) : 0;
                std::memcpy(FRing.data() + at, &s, 2);
                gain = std::max<int64_t>(gain - dec, 0);
                at += 2;
                if (at >= BufferBytes)
                    at = 0;
            }
        }
    }
    // The lock is released by now, as GetPlayedBytes takes it again. A 100 ms fade at 48000 Hz
    // 16-bit stereo ends 19200 bytes further on.
    return GetPlayedBytes() +
           int64_t(fadeMs) * Format.SampleRate * BytesPerFrame / 1000;
}

// TWaveOutChannel

TWaveOutChannel::TWaveOutChannel(TWaveOut* waveOut, const TAudioFormat& format,
                                 TRef<TAudioSource> source)
    : Format(format)
{
    Name = UTF8ToUnicode(std::to_string(gChannelCounter.fetch_add(1) + 1));
    // Made before the early return because SetPlaying, SetVolume and Stop signal it even on a
    // channel without an output.
    FWakeEvent = New<TEvent>();
    if (!waveOut)
        return;
    FWaveOut = TRef<TWaveOut>::Share(waveOut);
    FSource = ConvertAudioFormat(std::move(source), format);
    // Two seconds of sound: 48000 Hz 16-bit stereo gives 384000 bytes.
    FBufferBytes = format.SampleRate * 2 * format.Channels * format.BitsPerSample / 8;
    if (FBufferBytes > 0)
        FBuffer = waveOut->CreateBuffer(format, FBufferBytes);
    // The worker starts last because Run uses the source and the buffer at once. Without a running
    // worker the buffer is dropped and the channel stays silent, with IsPlaying false.
    if (FBuffer)
        FStarted = Start(TThreadMethod(this, &TWaveOutChannel::Run));
    if (!FStarted)
        FBuffer.Reset();
}

void TWaveOutChannel::Dispose()
{
    Terminate();
    if (FWakeEvent)
        FWakeEvent->SetEvent();
    // The worker uses the buffer, source and event without holding references of its own, so it
    // must have ended before they are released.
    WaitFor();
    FBuffer.Reset();
    FSource.Reset();
    FWaveOut.Reset();
    FWakeEvent.Reset();
    TActiveMonitor::Dispose();
}

void TWaveOutChannel::SetPlaying(bool value)
{
    Enter();
    const bool changed = FPlaying != value;
    FPlaying = value;
    Leave();
    // Cuts short the worker's pause between refills, so a change need not wait out the rest of the
    // 100 ms.
    if (changed)
        FWakeEvent->SetEvent();
}

bool TWaveOutChannel::IsPlaying()
{
    Enter();
    const bool p = FPlaying && FStarted;
    Leave();
    return p;
}

// Only records the value; the worker passes it to the buffer in its next round, so the caller's
// thread does not touch the buffer.
void TWaveOutChannel::SetVolume(float value)
{
    Enter();
    const bool changed = FVolume != value;
    FVolume = value;
    Leave();
    if (changed)
        FWakeEvent->SetEvent();
}

float TWaveOutChannel::GetVolume()
{
    Enter();
    const float v = FVolume;
    Leave();
    return v;
}

// Run leaves its outer loop only when termination is requested and FPlaying is false, so both are
// set here. The fade time is stored under the monitor together with FPlaying, before the worker
// can act on it. The call does not wait for the fade.
void TWaveOutChannel::Stop(TWaveOutChannel* channel, int32_t fadeMs)
{
    if (!channel)
        return;
    channel->Enter();
    channel->FFadeMs = fadeMs;
    channel->FPlaying = false;
    channel->Leave();
    channel->Terminate();
    channel->FWakeEvent->SetEvent();
}

void TWaveOutChannel::WaitStarted()
{
    if (!FStarted)
        return;
    Enter();
    while (!FReady && !Terminated() && State() != msFinished)
        WaitMs(kWorkerWaitMs);
    Leave();
}

int32_t TWaveOutChannel::GetPositionMs()
{
    Enter();
    const int64_t bytes = FSnapPlayedBytes;
    const uint32_t tick = FSnapTick;
    const bool valid = FSnapValid;
    Leave();
    const int64_t bitsPerSecond =
        int64_t(Format.SampleRate) * Format.Channels * Format.BitsPerSample;
    if (bitsPerSecond <= 0)
        return 0;
    // Bytes times 8 bits times 1000 ms: 192000 bytes at 1536000 bits per second give 1000 ms.
    int64_t ms = bytes * 8000 / bitsPerSecond;
    if (valid)
        ms += int64_t(uint32_t(SysTickCount() - tick));
    // The unsigned difference taken above stays right when the tick counter wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms.
    return int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

int32_t TWaveOutChannel::SnapshotCount()
{
    Enter();
    const int32_t n = FSnapCount;
    Leave();
    return n;
}

// Reports the full size even after the source has ended, so PushData does not take the end of the
// source for a lack of data and the clock runs on.
int32_t TWaveOutChannel::Fill(std::span<uint8_t> buffer)
{
    int32_t n = FSource ? FSource->ReadAdvance(buffer) : 0;
    n = std::max(n, 0);
    // The device never starves: after the source, silence.
    if (size_t(n) < buffer.size())
        std::memset(buffer.data() + n, 0, buffer.size() - size_t(n));
    return int32_t(buffer.size());
}

void TWaveOutChannel::ReplaceFailedBuffer(const char* why)
{
    if (!FFailureLogged) {
        FFailureLogged = true;
        GetLog()->WriteLine(u"TWaveOutChannel " + Name + u": " + UTF8ToUnicode(why) +
                            u"; going on without sound");
    }
    const int64_t played = FBuffer->GetPlayedBytes();
    // Only the ring buffer can say whether it plays; another kind is taken to be playing. It is
    // asked before Stop, which would clear the answer.
    const bool playing = dynamic_cast<TRingWaveOutBuf*>(FBuffer.Get())
                             ? static_cast<TRingWaveOutBuf*>(FBuffer.Get())->IsPlaying()
                             : true;
    FBuffer->Stop();
    // The clock goes on in silence: a null output that continues the played count.
    auto null = New<TNullWaveOut>();
    null->Format = Format;
    TRef<TWaveOutBuf> b = null->CreateBuffer(Format, FBufferBytes);
    auto* nb = static_cast<TNullWaveOutBuf*>(b.Get());
    // Continuing from the old count keeps GetPositionMs from jumping back to zero at the switch.
    nb->ContinueFrom(played);
    nb->SetVolume(FBuffer->GetVolume());
    nb->FillData = TFillDataMethod(this, &TWaveOutChannel::Fill);
    FBuffer = b;
    if (playing)
        FBuffer->Play();
}

// A refused write swaps in the null output and pushes again at once. A second refusal becomes
// false, so EWaveOutError does not escape into the worker's loop.
bool TWaveOutChannel::SafePush()
{
    try {
        return FBuffer->PushData();
    } catch (const EWaveOutError& e) {
        ReplaceFailedBuffer(e.what());
        try {
            return FBuffer->PushData();
        } catch (const EWaveOutError&) {
            return false;
        }
    }
}

void TWaveOutChannel::ApplyVolume(float v)
{
    const float want = std::max(v, kMinVolume);
    // The wanted value is clamped because the buffer stores it clamped: a volume of 2.0 would
    // otherwise differ from the stored 1.0 in every round and be set again each time.
    if (FBuffer->GetVolume() != std::clamp(want, 0.0f, 1.0f))
        FBuffer->SetVolume(want);
}

// Prefills the ring before reporting ready, so the first Play starts with sound queued. The outer
// loop runs once per stretch of playing: wait, play with refills about every 100 ms, fade, stop,
// take a last snapshot.
void TWaveOutChannel::Run()
{
    FBuffer->FillData = TFillDataMethod(this, &TWaveOutChannel::Fill);
    ApplyVolume(GetVolume());
    SafePush();
    for (;;) {
        Enter();
        FReady = true;
        while (!FPlaying && !Terminated())
            Wait();
        const bool end = Terminated() && !FPlaying;
        Leave();
        if (end)
            break;
        FBuffer->Play();
        for (;;) {
            Enter();
            const bool go = FPlaying && !Terminated();
            Leave();
            if (!go)
                break;
            SafePush();
            // Position and tick are read side by side because GetPositionMs adds the time since
            // that tick to that position; work between them would shift the clock.
            const int64_t p = FBuffer->GetPlayedBytes();
            const uint32_t t = SysTickCount();
            Enter();
            const float v = FVolume;
            FSnapPlayedBytes = p;
            FSnapTick = t;
            FSnapValid = true;
            ++FSnapCount;
            // Reset under the monitor after FVolume is read: a volume set earlier is already in v,
            // and one set later signals the event again and ends the wait below.
            FWakeEvent->ResetEvent();
            Leave();
            ApplyVolume(v);
            // The next round is due a period after this snapshot, however long the volume took
            // (and a clock moved on meanwhile, as tests move it, is not waited for again).
            FWakeEvent->WaitFor(kWorkerWaitMs, t);
        }
        // Fade what is queued, wait until it has played, then stop.
        Enter();
        const int32_t fadeMs = FFadeMs;
        Leave();
        // After a plain SetPlaying(false) with no fade time set, this returns the present position
        // and leaves the ring as it is, so playing resumes with the queued sound.
        const int64_t e = FBuffer->FadeOut(fadeMs);
        // The number of polls is bounded so that a device that stopped taking bytes cannot hold
        // the worker: a 100 ms fade allows 60 polls of 10 ms, the fade plus half a second.
        for (int32_t i = 0; i < fadeMs / int32_t(kFadePollMs) + 50; ++i) {
            if (FBuffer->GetPlayedBytes() >= e)
                break;
            SysSleep(kFadePollMs);
        }
        FBuffer->Stop();
        // Read after Stop, when the count no longer moves. Clearing FSnapValid then freezes
        // GetPositionMs at this value instead of letting it run on.
        const int64_t p = FBuffer->GetPlayedBytes();
        Enter();
        FSnapPlayedBytes = p;
        FSnapValid = false;
        ++FSnapCount;
        Leave();
    }
    FSource.Reset();
    // The callback is bound to this channel, so it is cleared before the worker ends.
    if (FBuffer)
        FBuffer->FillData = nullptr;
}

// The default output and the back ends

namespace {

// The order matters: an empty name takes the first automatic entry that opens.
constexpr TWaveOutBackEnd kWaveOutBackEnds[] = {
    {"sdl", false, &OpenSDLWaveOut},
    {"null", true, &OpenNullWaveOut},
};

}  // namespace

const char* WaveOutBackEndName = "sdl";

std::span<const TWaveOutBackEnd> WaveOutBackEnds()
{
    return kWaveOutBackEnds;
}

// A null name counts as empty. An empty name tries "sdl" and skips "null", so without a device the
// result is empty. A named back end that fails to open ends the search with no fallback to
// another.
TRef<TWaveOut> OpenWaveOut(const char* name)
{
    const std::string wanted = name ? name : "";
    for (const TWaveOutBackEnd& b : kWaveOutBackEnds) {
        if (wanted.empty() ? b.OnRequestOnly : wanted != b.Name)
            continue;
        if (TRef<TWaveOut> w = b.Open())
            return w;
        if (!wanted.empty())
            break;
    }
    return {};
}

TRef<TWaveOut> GetDefaultWaveOut()
{
    if (!gDefaultWaveOutLock)
        return {};
    EnterSysLock(gDefaultWaveOutLock);
    // The reference is taken inside the lock; otherwise SetDefaultWaveOut could free the output
    // between reading the pointer and sharing it.
    TRef<TWaveOut> w = TRef<TWaveOut>::Share(gDefaultWaveOut);
    LeaveSysLock(gDefaultWaveOutLock);
    return w;
}

void SetDefaultWaveOut(TRef<TWaveOut> waveOut)
{
    // The lock is made on first use with nothing guarding its creation, so the first call belongs
    // to start-up, before other threads ask for the output.
    if (!gDefaultWaveOutLock)
        InitSysLock(gDefaultWaveOutLock);
    EnterSysLock(gDefaultWaveOutLock);
    TWaveOut* old = gDefaultWaveOut;
    gDefaultWaveOut = waveOut.Detach();
    LeaveSysLock(gDefaultWaveOutLock);
    // Released outside the lock, so the old output's disposal does not run while other threads
    // wait for it. Channels holding their own reference keep it alive.
    Free(old);
}

void InitWaveOutModule()
{
    if (!gDefaultWaveOutLock)
        InitSysLock(gDefaultWaveOutLock);
    TRef<TWaveOut> w = OpenWaveOut(WaveOutBackEndName);
    if (w) {
        // The device lives for the whole run; leak checks are about the program's objects.
        ExcludeFromLeakReport(w.Get());
    }
    SetDefaultWaveOut(std::move(w));
}

// Drops only the module's reference; the lock remains, so a later GetDefaultWaveOut still works
// and returns empty.
void FinishWaveOutModule()
{
    SetDefaultWaveOut(nullptr);
}

}  // namespace kov
