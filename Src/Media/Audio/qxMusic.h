// qxMusic - the music player and channels over the audio output: TAudioPlayer gives the show
// clock (the wall clock pulled gently toward the sound device) and makes TAudioChannels, which
// play a file or mix text from a start time, pause with a fade, seek and change volume.
//
// A player and its channels are called by the thread that owns them; each channel's output
// has its own worker (qxWaveOut). The player's channel list is locked because channels are
// made and released on several threads.
#pragma once
#include "qxAudioSource.h"
#include "qxWaveOut.h"
#include "qyMusic3.h"
#include <cstdint>
#include <vector>

namespace kov {

class TAudioChannel;
class TCriticalSection;

// Reads silence for ever: keeps a device running for the clock.
class TDumbSource : public TAudioSource {
public:
    using TAudioSource::TAudioSource;
    int32_t Read(std::span<uint8_t> buffer) override;
};

class TAudioPlayer : public TMusicPlayer {
public:
    // waveOut: the output to play on (the default output when not given); a sampleRate above
    // 0 replaces the output's rate.
    explicit TAudioPlayer(int32_t sampleRate = 0, TRef<TWaveOut> waveOut = GetDefaultWaveOut());
    void Dispose() override;
    bool HasDevice() override;
    void SetVolume(float value) override;
    double GetTimeMs() override;
    TRef<TChannel> CreateChannel(const UnicodeString& fileName, double startMs) override;
    // A mix text through the mixer (whose items open through this again), else a file.
    virtual TRef<TAudioSource> OpenSource(const UnicodeString& fileName, double startMs);

    void AddChannel(TAudioChannel* channel);
    void RemoveChannel(TAudioChannel* channel);

    TRef<TWaveOut> WaveOut;
    TAudioFormat Format;
    TRef<TWaveOutChannel> ClockChannel;
    int32_t ClockState = 0;  // 0 not started, 1 running, 2 synchronised, -1 no device
    uint32_t ClockStart = 0;
    double ClockOffset = 0;
    double ClockDelta = 0;
    double ClockLast = 0;

private:
    void SyncClock(double r);
    std::vector<TAudioChannel*> FChannels;
    TRef<TCriticalSection> FLock;
};

class TAudioChannel : public TChannel {
public:
    TAudioChannel(TAudioPlayer* player, const UnicodeString& fileName, double startMs);
    void Dispose() override;
    TMusicPlayer* GetPlayer() override { return Player.Get(); }
    UnicodeString GetFileName() override { return FileName; }
    float GetVolume() override { return Volume; }
    void SetVolume(float value) override;
    double GetDurationMs() override { return double(DurationMs); }
    double GetPositionMs() override;
    bool SetPositionMs(double ms) override;
    bool Play() override;
    bool Pause(int32_t fadeMs) override;
    bool IsPlaying() override;
    // Re-applies channel volume x player volume to the output.
    void ApplyVolume();

    TRef<TAudioPlayer> Player;
    UnicodeString FileName;
    int32_t StartMs = 0;
    int64_t DurationMs = 0;
    TRef<TWaveOutChannel> Output;
    float Volume = 1.0f;

private:
    bool PrepareAt(double ms);
    void StopOutput(int32_t fadeMs);
};

// The factory's function: a player on the default output at its own rate.
TRef<TMusicPlayer> CreateAudioPlayer();

void InitMusicModule();
void FinishMusicModule();

}  // namespace kov
