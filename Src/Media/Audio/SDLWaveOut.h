// SDLWaveOut - sound output through SDL2 audio: TSDLWaveOut opens one SDL device per format
// (SDL's default driver, else its "dummy" driver), and its callback mixes every playing
// TSDLWaveOutBuf of that format, each a looping ring with emulated cursors.
//
// The SDL headers stay in the .cpp. SDL's audio thread only takes bytes at the play cursors;
// buffers are made, written and released by the channels' workers. A device found stopped
// makes writes fail, so the channel goes on on the null output.
#pragma once
#include "qxWaveOut.h"
#include <memory>

namespace kov {

class TSDLWaveOut : public TWaveOut {
public:
    TSDLWaveOut();
    void Dispose() override;
    TRef<TWaveOutBuf> CreateBuffer(const TAudioFormat& format, int32_t bufferBytes) override;
    // The SDL audio driver in use ("pulseaudio", "dummy", "disk"...); empty before the first
    // buffer.
    UnicodeString DriverName();

    struct TDevice;  // one opened SDL device and the buffers that play on it

protected:
    ~TSDLWaveOut() override;

private:
    friend class TSDLWaveOutBuf;
    TDevice* DeviceFor(const TAudioFormat& format);
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

class TSDLWaveOutBuf : public TRingWaveOutBuf {
public:
    TSDLWaveOutBuf(TSDLWaveOut* owner, TSDLWaveOut::TDevice* device, const TAudioFormat& format,
                   int32_t bufferBytes, int32_t periodBytes);
    void Dispose() override;
    void Play() override;

protected:
    bool WriteAllowed() override;
    const char* ErrorName() const override { return "TSDLWaveOutBuf"; }

private:
    TSDLWaveOut::TDevice* FDevice;  // owned by the output, which this buffer holds
};

// The "sdl" back end: an output whose devices open on first use; empty when SDL's audio
// cannot start at all.
TRef<TWaveOut> OpenSDLWaveOut();

}  // namespace kov
