// qxWaveOut - where sound leaves the program: the device seam (TWaveOut makes looping buffers,
// TWaveOutBuf is one), the emulated looping buffer every back end shares, the output channel
// whose worker keeps a buffer filled from an audio source and reports the played position as a
// clock, and the table of back ends with the program's default output.
//
// A buffer has a ring of its own with a play cursor (where the device reads) and a write
// offset (where we write); the data between them is ours until the device takes it, so a fade
// can still rewrite it. The device thread only takes bytes at the play cursor; the channel's
// worker is the only other thread that touches a buffer. Channel state is shared under the
// channel's monitor. Not a mixer of sources: qxCompositeAudioSource is.
#pragma once
#include "SysDefs.h"
#include "qxAudioSource.h"
#include "qxMonitors.h"
#include "qyExceptions.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kov {

class TEvent;
class TWaveOutBuf;

KOV_EXCEPTION(EWaveOutError, TCommonException)

// Fills the buffer with PCM and returns the bytes written.
using TFillDataMethod = TMethod<int32_t(std::span<uint8_t> buffer)>;

class TWaveOut : public TRefObject {
public:
    // The device format; the base gives the default format.
    virtual void GetFormat(TAudioFormat& format);
    // A new looping buffer; empty when the device cannot make one for the format.
    virtual TRef<TWaveOutBuf> CreateBuffer(const TAudioFormat& format, int32_t bufferBytes) = 0;
};

class TWaveOutBuf : public TRefObject {
public:
    TWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferBytes);
    void Dispose() override;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    // Fills the free part of the ring through FillData. False without FillData or when it
    // gives nothing; true when there was no room. EWaveOutError when the device keeps
    // refusing the write.
    virtual bool PushData() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Bytes played since creation.
    virtual int64_t GetPlayedBytes() = 0;
    // Fades what is queued over fadeMs; the played-bytes value at which the fade ends. The
    // base fades nothing.
    virtual int64_t FadeOut(int32_t fadeMs);

    TRef<TWaveOut> Owner;
    TAudioFormat Format;
    int32_t BufferBytes = 0;
    int32_t BytesPerFrame = 0;
    TFillDataMethod FillData;
};

// Volume as the device keeps it, in hundredths of a decibel (-10000..0): -6 dB per halving.
int32_t VolumeToHundredthsDb(float volume);
float HundredthsDbToVolume(int32_t value);
// The amplitude factor the software mixing applies for a device value.
float HundredthsDbToAmplitude(int32_t value);

// The looping buffer with emulated cursors that every back end here is. A subclass says how
// the device takes bytes (Consume) and whether a write may fail.
class TRingWaveOutBuf : public TWaveOutBuf {
public:
    TRingWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferBytes,
                    int32_t periodBytes);
    float GetVolume() override;
    void SetVolume(float volume) override;
    bool PushData() override;
    void Play() override;
    void Stop() override;
    int64_t GetPlayedBytes() override;
    int64_t FadeOut(int32_t fadeMs) override;

    // The device side: takes n bytes at the play cursor into out (scaled by the volume) and
    // leaves silence in the ring behind it, so a writer that falls behind gives silence, not
    // old sound. Nothing while stopped. Any thread.
    void Consume(uint8_t* out, int32_t n);
    // The same, added into 32-bit sums of 16-bit samples (several buffers on one device).
    void ConsumeAdd(int32_t* sums, int32_t samples);
    // The device side passes over bytes without handing them out (they count as played).
    void Discard(int64_t bytes);
    bool IsPlaying();
    int32_t DeviceVolume();      // hundredths of a decibel
    int32_t FreeSpace();         // what PushData would write now
    int64_t ConsumedBytes();     // everything the device took
    UnicodeString LastError;

protected:
    // Brings the device side up to date before the cursors are read (a clock-driven device
    // consumes here). Called without the ring's lock.
    virtual void Update() {}
    // Whether the device takes a write now; the default always does.
    virtual bool WriteAllowed() { return true; }
    // Waits between refused writes.
    virtual void RetryDelay();
    // The class name in error texts.
    virtual const char* ErrorName() const { return "TRingWaveOutBuf"; }
    // Sets the consumed count (a replacement buffer goes on from where the old one was).
    void SetConsumed(int64_t bytes);

private:
    int32_t FreeSpaceLocked() const;
    std::mutex FLock;
    std::vector<uint8_t> FRing;
    std::vector<uint8_t> FStaging;
    int64_t FConsumed = 0;
    int32_t FWriteOffset = 0;
    int32_t FPeriodBytes = 0;
    bool FPlaying = false;
    float FCachedVolume = -1;
    int32_t FDeviceVolume = 0;
    float FAmplitude = 1;
};

// The output channel: a worker that pulls a source into a buffer and reports the position.
class TWaveOutChannel : public TActiveMonitor {
public:
    // Converts source to format (consuming the caller's handle), makes a buffer of two
    // seconds on waveOut and starts the worker, which prefills it and waits to play.
    TWaveOutChannel(TWaveOut* waveOut, const TAudioFormat& format, TRef<TAudioSource> source);
    void Dispose() override;

    void SetPlaying(bool value);
    bool IsPlaying();
    void SetVolume(float value);
    float GetVolume();
    // Stops with a fade and ends the worker; nil-safe.
    static void Stop(TWaveOutChannel* channel, int32_t fadeMs);
    // Waits until the worker has reached its waiting point, or has ended.
    void WaitStarted();
    // The played position from the worker's last snapshot, extrapolated on the millisecond
    // clock while playing.
    int32_t GetPositionMs();
    bool Started() const { return FStarted; }
    // How many position snapshots the worker has taken (for tests that drive its clock).
    int32_t SnapshotCount();
    // The buffer now playing (the null output's after a failing device was replaced).
    TWaveOutBuf* Buffer() const { return FBuffer.Get(); }
    int32_t BufferBytes() const { return FBufferBytes; }

    TAudioFormat Format;
    UnicodeString Name;

private:
    void Run();
    int32_t Fill(std::span<uint8_t> buffer);
    bool SafePush();
    void ReplaceFailedBuffer(const char* why);
    void ApplyVolume(float v);

    TRef<TWaveOut> FWaveOut;
    TRef<TAudioSource> FSource;
    TRef<TWaveOutBuf> FBuffer;
    TRef<TEvent> FWakeEvent;
    int32_t FBufferBytes = 0;
    bool FStarted = false;
    // Under the monitor:
    bool FReady = false;
    bool FPlaying = false;
    float FVolume = 1.0f;
    int64_t FSnapPlayedBytes = 0;
    uint32_t FSnapTick = 0;
    bool FSnapValid = false;
    int32_t FSnapCount = 0;
    int32_t FFadeMs = 0;
    bool FFailureLogged = false;
};

// The program's default output: empty when there is no device. The setter keeps its own
// reference.
TRef<TWaveOut> GetDefaultWaveOut();
void SetDefaultWaveOut(TRef<TWaveOut> waveOut);

// Back ends, in preference order; OnRequestOnly ones are used only when named.
struct TWaveOutBackEnd {
    const char* Name;
    bool OnRequestOnly;
    TRef<TWaveOut> (*Open)();  // empty: not here
};
std::span<const TWaveOutBackEnd> WaveOutBackEnds();
// The back end the start-up opens ("sdl" unless a program names another); empty: the first
// automatic one that opens.
extern const char* WaveOutBackEndName;
// The named back end (or the first automatic one that opens for an empty name).
TRef<TWaveOut> OpenWaveOut(const char* name);

void InitWaveOutModule();
void FinishWaveOutModule();

}  // namespace kov
