// qxMusic - music players and channels over the audio output.
#include "qxMusic.h"
#include "MediaBackEnd.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxStream.h"
#include "qyClock.h"
#include "qyThreads2.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {

namespace {

constexpr int32_t kChannelFadeMs = 30;
// Until this much time has passed the tick count runs alone; then it is first matched to the
// device position.
constexpr double kClockSyncAfterMs = 2000;
constexpr double kClockWrapMs = 1000000000;
constexpr double kClockJumpMs = 1000;
constexpr double kClockToleranceMs = 10;

}  // namespace

int32_t TDumbSource::Read(std::span<uint8_t> buffer)
{
    // Silence, whatever the consumer's buffer held before.
    std::memset(buffer.data(), 0, buffer.size());
    // A full buffer is reported each time, so this source has no end and the clock channel keeps
    // running.
    return int32_t(std::min<size_t>(buffer.size(), INT32_MAX));
}

// TAudioPlayer

TAudioPlayer::TAudioPlayer(int32_t sampleRate, TRef<TWaveOut> waveOut)
    : WaveOut(std::move(waveOut)), Format(DefaultAudioFormat()), FLock(New<TCriticalSection>())
{
    // The device's format replaces the default, and an explicit sample rate then overrides the
    // device's.
    if (WaveOut)
        WaveOut->GetFormat(Format);
    if (sampleRate > 0)
        Format.SampleRate = sampleRate;
    Volume = 1.0f;
}

// The list holds plain pointers: each channel keeps a reference to its player and takes itself off
// the list when disposed.
void TAudioPlayer::Dispose()
{
    TWaveOutChannel::Stop(ClockChannel.Get(), 1);
    ClockChannel.Reset();
    WaveOut.Reset();
    FChannels.clear();
    FLock.Reset();
    TMusicPlayer::Dispose();
}

bool TAudioPlayer::HasDevice()
{
    return WaveOut != nullptr;
}

void TAudioPlayer::SetVolume(float value)
{
    if (value == Volume)
        return;
    // Stored before the walk, because each channel multiplies its own volume by this one: 0.5 in a
    // channel and 0.8 here give 0.4.
    Volume = value;
    FLock->Enter();
    for (TAudioChannel* c : FChannels)
        c->ApplyVolume();
    FLock->Leave();
}

void TAudioPlayer::AddChannel(TAudioChannel* channel)
{
    FLock->Enter();
    FChannels.push_back(channel);
    FLock->Leave();
}

void TAudioPlayer::RemoveChannel(TAudioChannel* channel)
{
    FLock->Enter();
    std::erase(FChannels, channel);
    FLock->Leave();
}

TRef<TChannel> TAudioPlayer::CreateChannel(const UnicodeString& fileName, double startMs)
{
    if (!HasDevice())
        return {};
    return New<TAudioChannel>(this, fileName, startMs);
}

// Tries the name as a mix first. The mix gets this same method to open its items, so an item that
// is itself a mix opens the same way.
TRef<TAudioSource> TAudioPlayer::OpenSource(const UnicodeString& fileName, double startMs)
{
    if (TRef<TCompositeAudioSource> mix =
            OpenCompositeSource(fileName, startMs, Format.SampleRate,
                                TOpenItemFileMethod(this, &TAudioPlayer::OpenSource))) {
        // The callback holds only a plain pointer to the player. This reference keeps the player
        // alive while the mix may still open items, even after the channel has gone.
        mix->OpenItemFileOwner = TRef<TRefObject>::Share(this);
        return mix;
    }
    if (IsCompositeText(fileName))
        return {};  // a mix that gives nothing is no file name either
    TRef<TStream> stream = OpenFileStream(fileName);
    if (!stream)
        return {};
    return OpenAudioStreamToPlay(stream, fileName, startMs);
}

void TAudioPlayer::SyncClock(double r)
{
    // The difference between device position and clock at this moment. With the device at 2100 and
    // r at 2130 it is -30, so a later device position of 5000 compares as 5030.
    ClockDelta = double(ClockChannel->GetPositionMs()) - r;
    ClockLast = r;
    ClockState = 2;
}

// Tick time steered slowly towards the position of a silent channel. ClockState is -1 when no
// channel could be started, which is not tried again, 1 when it runs unmatched and 2 once matched.
double TAudioPlayer::GetTimeMs()
{
    if (!ClockChannel && ClockState >= 0) {
        ClockStart = uint32_t(GetTickMs64());
        if (WaveOut) {
            auto dumb = New<TDumbSource>(Format, 0.0, 0.0);
            auto ch = New<TWaveOutChannel>(WaveOut.Get(), Format, dumb);
            if (ch->Started()) {
                ch->WaitStarted();
                ch->SetPlaying(true);
                ClockChannel = ch;
            } else {
                TWaveOutChannel::Stop(ch.Get(), 0);
            }
            // Taken again because opening the channel and waiting for it takes time that must not
            // count.
            ClockStart = uint32_t(GetTickMs64());
            ClockState = ClockChannel ? 1 : -1;
        } else {
            ClockState = -1;
        }
    }
    // Unsigned 32-bit subtraction stays right when the tick count passes its 32-bit limit: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    double r = double(uint32_t(uint32_t(GetTickMs64()) - ClockStart));
    if (!ClockChannel)
        return r;
    if (ClockState == 1) {
        if (r > kClockSyncAfterMs)
            SyncClock(r);
    } else if (ClockState == 2) {
        if (r > kClockWrapMs) {
            // Moves whole spans from the 32-bit difference into ClockOffset, leaving the sum
            // unchanged: 1000000005 becomes 5 plus an offset of 1000000000.
            ClockStart += uint32_t(kClockWrapMs);
            ClockOffset += kClockWrapMs;
            r -= kClockWrapMs;
        }
        r += ClockOffset;
        if (r < ClockLast + kClockJumpMs) {
            const double device = double(ClockChannel->GetPositionMs()) - ClockDelta;
            // At most 1 ms is corrected per call, and it shows from the next call on. A lead of 40
            // ms takes 31 calls to fall below the tolerance.
            if (std::fabs(r - device) >= kClockToleranceMs)
                ClockOffset += r < device ? 1 : -1;
        } else {
            // After a gap of a second or more since the last value, the device is matched afresh
            // instead of being followed in small steps.
            SyncClock(r);
        }
    }
    // A correction can put r behind the last result; the clock then stands still until r catches
    // up, and does not run backwards.
    if (r > ClockLast)
        ClockLast = r;
    return ClockLast;
}

// TAudioChannel

TAudioChannel::TAudioChannel(TAudioPlayer* player, const UnicodeString& fileName, double startMs)
    : FileName(fileName)
{
    KOV_ASSERT_MSG(player != nullptr, "TAudioChannel without a player");
    Player = TRef<TAudioPlayer>::Share(player);
    Player->AddChannel(this);
    PrepareAt(startMs);
    if (Output)
        Output->WaitStarted();
}

void TAudioChannel::Dispose()
{
    // Off the list first, so that a volume change in the player no longer reaches a channel being
    // taken down.
    if (Player)
        Player->RemoveChannel(this);
    StopOutput(kChannelFadeMs);
    Player.Reset();
    TChannel::Dispose();
}

void TAudioChannel::StopOutput(int32_t fadeMs)
{
    // The worker keeps its channel alive until it has faded out and ended: no wait here.
    TWaveOutChannel::Stop(Output.Get(), fadeMs);
    Output.Reset();
}

// Replaces the output with one that starts at ms but is not yet playing. On failure Output stays
// empty, and Play then returns false.
bool TAudioChannel::PrepareAt(double ms)
{
    StopOutput(kChannelFadeMs);
    StartMs = int32_t(std::clamp<double>(std::nearbyint(ms), INT32_MIN, INT32_MAX));
    if (!Player)
        return false;
    TRef<TAudioSource> source = Player->OpenSource(FileName, ms);
    if (!source)
        return false;
    // The upper bound lies just under the int64_t limit, since converting a larger double would be
    // undefined.
    DurationMs = int64_t(std::clamp<double>(source->DurationMs, 0, 9.2e18));
    auto out = New<TWaveOutChannel>(Player->WaveOut.Get(), Player->Format, std::move(source));
    if (!out->Started()) {
        TWaveOutChannel::Stop(out.Get(), 0);
        return false;
    }
    Output = out;
    // The volume belongs to the output, so each new one has to be given it.
    ApplyVolume();
    return true;
}

void TAudioChannel::ApplyVolume()
{
    if (Output && Player)
        Output->SetVolume(Volume * Player->Volume);
}

void TAudioChannel::SetVolume(float value)
{
    if (value == Volume)
        return;
    Volume = value;
    ApplyVolume();
}

double TAudioChannel::GetPositionMs()
{
    // The output counts from its own start: one opened at 5000 that has played 1200 ms gives 6200.
    return double(StartMs) + (Output ? double(Output->GetPositionMs()) : 0.0);
}

bool TAudioChannel::SetPositionMs(double ms)
{
    // Asked before PrepareAt, which drops the output that knows the answer.
    const bool was = IsPlaying();
    PrepareAt(ms);
    if (was)
        Play();
    return true;
}

bool TAudioChannel::Play()
{
    if (!Output || Output->IsPlaying())
        return false;
    Output->WaitStarted();
    Output->SetPlaying(true);
    return true;
}

// Pausing ends the output and prepares a new one at the same position, so Play goes on from there.
// The position must be read before the output is dropped.
bool TAudioChannel::Pause(int32_t fadeMs)
{
    if (!IsPlaying())
        return false;
    const double p = GetPositionMs();
    StopOutput(fadeMs);
    if (p < double(DurationMs))
        PrepareAt(p);
    else
        StartMs = int32_t(std::clamp<double>(p, INT32_MIN, INT32_MAX));
    return true;
}

bool TAudioChannel::IsPlaying()
{
    return Output && Output->IsPlaying();
}

TRef<TMusicPlayer> CreateAudioPlayer()
{
    return New<TAudioPlayer>();
}

void InitMusicModule()
{
    MediaBackEnd().MusicPlayer = &CreateAudioPlayer;
}

void FinishMusicModule()
{
    // Cleared only while it is still this module's function, so a replacement set later survives.
    if (MediaBackEnd().MusicPlayer == &CreateAudioPlayer)
        MediaBackEnd().MusicPlayer = nullptr;
}

}  // namespace kov
