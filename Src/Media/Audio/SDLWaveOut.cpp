// SDLWaveOut - sound output through SDL2 audio.
#include "SDLWaveOut.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <SDL.h>
#include <algorithm>
#include <mutex>
#include <vector>

namespace kov {

namespace {

// Mixes the buffers of one audio format into one SDL device. CreateBuffer finds or opens the
// device for a format through DeviceFor and adds the new buffer to its list; from then on SDL's
// audio thread calls the device's Callback, which sums the listed buffers and clips the result.
// Two locks divide the work: TImpl's mutex guards the devices and the subsystem state, and SDL's
// device lock guards each buffer list against the callback. A buffer must leave that list before
// its ring goes away.
constexpr int kSDLPeriodFrames = 1024;

}  // namespace

struct TSDLWaveOut::TDevice {
    SDL_AudioDeviceID Id = 0;
    TAudioFormat Format;
    int32_t PeriodBytes = 0;
    std::vector<TSDLWaveOutBuf*> Buffers;  // under SDL_LockAudioDevice
    std::vector<int32_t> Sums;              // the callback's own
    bool Running = false;

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len)
    {
        auto* d = static_cast<TDevice*>(userdata);
        const int32_t samples = len / 2;
        // Grows to the largest request seen and is then reused, so the audio thread seldom
        // allocates.
        if (d->Sums.size() < size_t(samples))
            d->Sums.resize(size_t(samples));
        std::fill_n(d->Sums.begin(), samples, 0);
        // Sums are 32-bit so loud buffers can pass the 16-bit range before clipping: 30000 + 10000
        // is 40000 here and 32767 in the output, not a wrapped negative.
        for (TSDLWaveOutBuf* b : d->Buffers)
            b->ConsumeAdd(d->Sums.data(), samples);
        auto* out = reinterpret_cast<int16_t*>(stream);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = int16_t(std::clamp(d->Sums[size_t(i)], -32768, 32767));
    }
};

struct TSDLWaveOut::TImpl {
    std::mutex Lock;
    bool SubsystemUp = false;
    // Set when no device could be opened at all; later requests then return at once instead of
    // trying and logging again.
    bool Failed = false;
    std::vector<std::unique_ptr<TDevice>> Devices;
};

TSDLWaveOut::TSDLWaveOut() : FImpl(std::make_unique<TImpl>()) {}

TSDLWaveOut::~TSDLWaveOut() = default;

void TSDLWaveOut::Dispose()
{
    if (FImpl) {
        std::lock_guard lock(FImpl->Lock);
        // Closing waits for a running callback to finish, and the callback uses the TDevice, so
        // the devices close before the list is cleared.
        for (const auto& d : FImpl->Devices)
            if (d->Id)
                SDL_CloseAudioDevice(d->Id);
        FImpl->Devices.clear();
        if (FImpl->SubsystemUp)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FImpl->SubsystemUp = false;
    }
    TWaveOut::Dispose();
}

UnicodeString TSDLWaveOut::DriverName()
{
    std::lock_guard lock(FImpl->Lock);
    const char* n = FImpl->SubsystemUp ? SDL_GetCurrentAudioDriver() : nullptr;
    return n ? UTF8ToUnicode(n) : UnicodeString();
}

// Called with FImpl->Lock held, as it reads and changes the device list and the subsystem state.
TSDLWaveOut::TDevice* TSDLWaveOut::DeviceFor(const TAudioFormat& format)
{
    for (const auto& d : FImpl->Devices)
        if (SameAudioFormat(d->Format, format))
            return d.get();
    if (FImpl->Failed)
        return nullptr;
    // Held by pointer because SDL keeps its address as userdata; it must not move when Devices
    // grows.
    auto d = std::make_unique<TDevice>();
    d->Format = format;
    SDL_AudioSpec want{};
    want.freq = format.SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(format.Channels);
    want.samples = kSDLPeriodFrames;
    want.callback = &TDevice::Callback;
    want.userdata = d.get();
    // SDL's default driver first; on a machine without a sound device its "dummy" driver
    // keeps the clock and the program going.
    for (int attempt = 0; attempt < 2 && !d->Id; ++attempt) {
        if (attempt == 1) {
            if (!FImpl->Devices.empty())
                break;  // devices of other formats play on the driver we have
            // Said once, in the log: a machine without sound plays on quietly.
            GetLog()->WriteLine(u"SDL audio: no sound device (" +
                                UTF8ToUnicode(SDL_GetError()) +
                                u"); playing on the \"dummy\" driver");
            // SDL chooses its driver when the audio subsystem starts, so it has to be shut down
            // before the hint can take effect. Override priority lets the hint win over an
            // environment variable.
            if (FImpl->SubsystemUp)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            FImpl->SubsystemUp = false;
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        }
        if (!FImpl->SubsystemUp)
            FImpl->SubsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!FImpl->SubsystemUp)
            continue;
        SDL_AudioSpec have{};
        // No format changes are allowed, so the callback can treat the stream as 16-bit samples
        // whatever the hardware uses.
        d->Id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (d->Id)
            d->PeriodBytes = int32_t(have.samples) * kov::BytesPerFrame(format);
    }
    if (!d->Id) {
        GetLog()->WriteLine(u"SDL audio: no output device: " + UTF8ToUnicode(SDL_GetError()));
        // A failure while other devices exist concerns this format only, so later requests may
        // still try.
        if (FImpl->Devices.empty())
            FImpl->Failed = true;
        return nullptr;
    }
    // The device runs from now on: buffers that do not play give silence.
    SDL_PauseAudioDevice(d->Id, 0);
    d->Running = true;
    FImpl->Devices.push_back(std::move(d));
    return FImpl->Devices.back().get();
}

TRef<TWaveOutBuf> TSDLWaveOut::CreateBuffer(const TAudioFormat& format, int32_t bufferBytes)
{
    // SDL converts from our 16-bit interleaved samples to whatever the device wants.
    if (format.BitsPerSample != 16 || format.SampleFlags != kSampleSigned ||
        format.Channels < 1 || format.Channels > 8 || format.SampleRate <= 0 ||
        format.SampleRate > kMaxAudioSampleRate || bufferBytes <= 0)
        return {};
    std::lock_guard lock(FImpl->Lock);
    TDevice* d = DeviceFor(format);
    if (!d)
        return {};
    auto b = New<TSDLWaveOutBuf>(this, d, format, bufferBytes, d->PeriodBytes);
    // Adding may reallocate the list, which the callback must not be walking at that moment.
    SDL_LockAudioDevice(d->Id);
    d->Buffers.push_back(b.Get());
    SDL_UnlockAudioDevice(d->Id);
    return b;
}

TSDLWaveOutBuf::TSDLWaveOutBuf(TSDLWaveOut* owner, TSDLWaveOut::TDevice* device,
                               const TAudioFormat& format, int32_t bufferBytes,
                               int32_t periodBytes)
    : TRingWaveOutBuf(owner, format, bufferBytes, periodBytes), FDevice(device)
{
}

void TSDLWaveOutBuf::Dispose()
{
    if (FDevice) {
        // Once the buffer is off the list and the lock released, the callback can no longer reach
        // it, and the base may let go of the ring. Clearing FDevice makes a second call skip this
        // and later writes fail.
        SDL_LockAudioDevice(FDevice->Id);
        std::erase(FDevice->Buffers, this);
        SDL_UnlockAudioDevice(FDevice->Id);
        FDevice = nullptr;
    }
    TRingWaveOutBuf::Dispose();
}

void TSDLWaveOutBuf::Play()
{
    TRingWaveOutBuf::Play();
}

bool TSDLWaveOutBuf::WriteAllowed()
{
    return FDevice && SDL_GetAudioDeviceStatus(FDevice->Id) != SDL_AUDIO_STOPPED;
}

TRef<TWaveOut> OpenSDLWaveOut()
{
    return New<TSDLWaveOut>();
}

}  // namespace kov
