// Sound output on the null back end, driven by hand-moved clocks: buffers, volume, fades,
// channels and their position clock, a failing device; the music players and their clock.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "MediaBackEnd.h"
#include "NullWaveOut.h"
#include "qxMonitors.h"
#include "qxMusic.h"
#include "qxWaveOut.h"
#include "qyClock.h"
#include <gtest/gtest.h>
#include <atomic>

namespace kov {
namespace {

using test::Bytes16;
using test::DriveUntil;
using test::Pcm16;
using test::Samples16;
using test::TBytesSource;
using test::TLeakCheck;
using test::TManualClock;
using test::TTempFolder;
using test::TWavSpec;
using test::Utf8;
using test::WavBytes;

// A null output whose device clock is a number the test moves.
struct TDeviceClock {
    std::atomic<int64_t> Ms{0};
    TRef<TNullWaveOut> Out = New<TNullWaveOut>([this] { return Ms.load(); });
};

int32_t FillFrom(std::vector<uint8_t>& src, size_t& at, std::span<uint8_t> b)
{
    const size_t n = std::min(b.size(), src.size() - at);
    std::memcpy(b.data(), src.data() + at, n);
    at += n;
    return int32_t(n);
}

TEST(WaveOutVolume, HundredthsOfADecibel)
{
    struct Case {
        float Volume;
        int32_t Device;
    };
    for (const Case c : {Case{1.0f, 0}, Case{0.5f, -600}, Case{0.25f, -1200}, Case{0.0f, -10000},
                         Case{2.0f, 0}, Case{-1.0f, -10000}, Case{1e-9f, -10000}}) {
        SCOPED_TRACE(c.Volume);
        EXPECT_EQ(VolumeToHundredthsDb(c.Volume), c.Device);
    }
    EXPECT_FLOAT_EQ(HundredthsDbToVolume(-600), 0.5f);
    EXPECT_FLOAT_EQ(HundredthsDbToVolume(0), 1.0f);
    EXPECT_FLOAT_EQ(HundredthsDbToVolume(-10000), 0.0f);
    TDeviceClock dev;
    TRef<TWaveOutBuf> b = dev.Out->CreateBuffer(DefaultAudioFormat(), 352800);
    auto* ring = static_cast<TRingWaveOutBuf*>(b.Get());
    b->SetVolume(0.25f);
    EXPECT_EQ(ring->DeviceVolume(), -1200);
    EXPECT_FLOAT_EQ(b->GetVolume(), 0.25f);
}

TEST(WaveOutBuffer, FreeSpaceStaysAFrameClearOfThePlayCursor)
{
    TDeviceClock dev;
    TRef<TWaveOutBuf> b = dev.Out->CreateBuffer(DefaultAudioFormat(), 352800);
    auto* ring = static_cast<TRingWaveOutBuf*>(b.Get());
    EXPECT_EQ(ring->FreeSpace(), 352796);
    std::vector<uint8_t> src(1000000);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 31 + i / 7);
    size_t at = 0;
    int32_t most = 0;
    std::function<int32_t(std::span<uint8_t>)> fill = [&](std::span<uint8_t> s) {
        most = std::max(most, int32_t(s.size()));
        return FillFrom(src, at, s);
    };
    b->FillData = TFillDataMethod::Of(fill);
    ASSERT_TRUE(b->PushData());
    EXPECT_EQ(ring->FreeSpace(), 0);
    EXPECT_TRUE(b->PushData());  // no room: nothing to do
    b->Play();
    for (int step = 0; step < 12; ++step) {
        dev.Ms += 337;
        EXPECT_LE(ring->FreeSpace(), 352796);
        b->PushData();
        EXPECT_LE(most, 352796);
    }
    b->Stop();
    EXPECT_EQ(b->GetPlayedBytes(), int64_t(12 * 337) * 44100 / 1000 * 4);
}

TEST(WaveOutBuffer, PlaysWhatWasWrittenAtTheClocksPace)
{
    TDeviceClock dev;
    dev.Out->KeepPlayed = true;
    TRef<TWaveOutBuf> b = dev.Out->CreateBuffer(DefaultAudioFormat(), 352800);
    auto* null = static_cast<TNullWaveOutBuf*>(b.Get());
    std::vector<uint8_t> src(50000);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i % 251 + 1);
    size_t at = 0;
    std::function<int32_t(std::span<uint8_t>)> fill = [&](std::span<uint8_t> s) {
        return FillFrom(src, at, s);
    };
    b->FillData = TFillDataMethod::Of(fill);
    b->PushData();
    dev.Ms += 1000;  // stopped: nothing plays
    EXPECT_EQ(b->GetPlayedBytes(), 0);
    b->Play();
    dev.Ms += 100;
    EXPECT_EQ(b->GetPlayedBytes(), 17640);
    dev.Ms += 900;
    const std::vector<uint8_t> played = null->Played();
    ASSERT_EQ(played.size(), 176400u);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), played.begin()));
    // Past what was written the ring gives silence, not the old sound once more.
    EXPECT_TRUE(std::all_of(played.begin() + 50000, played.end(), [](uint8_t v) { return v == 0; }));
}

TEST(WaveOutBuffer, FadeOutRampsTheQueuedDataTo0Over30Ms)
{
    TDeviceClock dev;
    dev.Out->KeepPlayed = true;
    TRef<TWaveOutBuf> b = dev.Out->CreateBuffer(DefaultAudioFormat(), 352800);
    auto* null = static_cast<TNullWaveOutBuf*>(b.Get());
    std::vector<uint8_t> src = Bytes16(std::vector<int16_t>(2 * 4 * 44100, 16000));
    size_t at = 0;
    std::function<int32_t(std::span<uint8_t>)> fill = [&](std::span<uint8_t> s) {
        return FillFrom(src, at, s);
    };
    b->FillData = TFillDataMethod::Of(fill);
    b->PushData();
    b->Play();
    dev.Ms += 10;  // 441 frames played
    const int64_t end = b->FadeOut(30);
    EXPECT_EQ(end, 1764 + 30 * 44100 * 4 / 1000);
    dev.Ms += 100;
    const std::vector<int16_t> played = Samples16(null->Played());
    ASSERT_EQ(played.size(), 2u * 4410u * 110u / 100u);
    EXPECT_EQ(played[2 * 440], 16000);
    // The gain starts at 2^30 and falls by 2^31 x 1000 / (30 x 44100 x 4) a sample.
    const int64_t dec = (int64_t(1) << 31) * 1000 / (30 * 44100 * 4);
    int64_t gain = int64_t(1) << 30;
    for (size_t i = 2 * 441; i < played.size(); ++i) {
        const int16_t want = gain > 0 ? int16_t(16000 * (gain / 65536) / 16384) : 0;
        ASSERT_EQ(played[i], want) << i;
        gain = std::max<int64_t>(gain - dec, 0);
    }
    EXPECT_EQ(played[2 * (441 + 1323) + 10], 0);  // silent after the 30 ms
}

// The channel worker waits on the system's millisecond clock: tests stop it and move it.
class WaveOutChannelTest : public testing::Test {
protected:
    TManualClock Clock;
    // The device clock outlives the test body: fading workers still read it in TearDown.
    TDeviceClock Dev;
    TLeakCheck Leaks;
    int32_t MonitorsBefore = ActiveMonitorCount();  // the modules' own workers

    void TearDown() override
    {
        // Workers that fade out wait on the manual clock: move it until they are gone.
        EXPECT_TRUE(DriveUntil([this] { return ActiveMonitorCount() <= MonitorsBefore; },
                               [this] { Clock.Advance(10); }));
        EXPECT_TRUE(Leaks.Settle());
    }

    // The wall clock and the device clock move together.
    void Advance(TDeviceClock& dev, uint32_t ms)
    {
        dev.Ms += ms;
        Clock.Advance(ms);
    }

    // Waits (in real time) for the worker's next position snapshot.
    static bool NextSnapshot(TWaveOutChannel& c, int32_t after)
    {
        return DriveUntil([&] { return c.SnapshotCount() > after; }, [] {});
    }
};

TRef<TAudioSource> ConstantSource(double ms, int16_t v)
{
    const size_t frames = size_t(ms * 44.1);
    return New<TBytesSource>(Pcm16(44100, 2), Bytes16(std::vector<int16_t>(2 * frames, v)), 8192);
}

TEST_F(WaveOutChannelTest, TwoSecondBuffersAndThePositionClock)
{
    auto c = New<TWaveOutChannel>(Dev.Out.Get(), DefaultAudioFormat(), ConstantSource(500, 1000));
    ASSERT_TRUE(c->Started());
    EXPECT_EQ(c->BufferBytes(), 352800);
    c->WaitStarted();
    EXPECT_EQ(c->GetPositionMs(), 0);
    int32_t snaps = c->SnapshotCount();
    c->SetPlaying(true);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    snaps = c->SnapshotCount();
    Advance(Dev, 1000);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    // The snapshot says 176400 bytes; 40 ms later the position is 1040 ms.
    snaps = c->SnapshotCount();
    Advance(Dev, 40);
    EXPECT_EQ(c->GetPositionMs(), 1040);
    EXPECT_EQ(c->SnapshotCount(), snaps);
    // Past the end of the source the device plays silence and the position goes on.
    Advance(Dev, 960);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    EXPECT_EQ(c->GetPositionMs(), 2000);
    EXPECT_EQ(c->Buffer()->GetPlayedBytes(), 352800);
    TWaveOutChannel::Stop(c.Get(), 30);
}

TEST_F(WaveOutChannelTest, StopFadesAndThePositionStandsStill)
{
    Dev.Out->KeepPlayed = true;
    auto c = New<TWaveOutChannel>(Dev.Out.Get(), DefaultAudioFormat(), ConstantSource(5000, 12000));
    c->WaitStarted();
    int32_t snaps = c->SnapshotCount();
    c->SetPlaying(true);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    snaps = c->SnapshotCount();
    Advance(Dev, 100);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    TRef<TWaveOutBuf> buffer = TRef<TWaveOutBuf>::Share(c->Buffer());
    TWaveOutChannel::Stop(c.Get(), 30);
    // The worker waits for the fade to be played: move both clocks until it has ended.
    ASSERT_TRUE(DriveUntil([&] { return c->State() == TActiveMonitor::msFinished; },
                           [&] { Advance(Dev, 10); }));
    const int32_t pos = c->GetPositionMs();
    EXPECT_GE(pos, 130);
    Advance(Dev, 500);
    EXPECT_EQ(c->GetPositionMs(), pos);
    const std::vector<int16_t> played =
        Samples16(static_cast<TNullWaveOutBuf*>(buffer.Get())->Played());
    // The fade starts where the device stood when the worker took the stop (the test's clock
    // may have moved a little meanwhile), runs 30 ms down to 0 and leaves silence.
    size_t f0 = 0;
    // (The fade's first left sample keeps its full gain: look at the right ones.)
    while (2 * f0 + 1 < played.size() && played[2 * f0 + 1] == 12000)
        ++f0;
    EXPECT_GE(f0, 4410u);
    // The worker stops the device once the fade has played: it ends silent.
    ASSERT_GE(played.size(), 2 * (f0 + 1323));
    for (size_t f = f0; f + 1 < f0 + 1323; ++f)
        EXPECT_GE(played[2 * f], played[2 * (f + 1)]) << f;
    EXPECT_LT(played[2 * (f0 + 1300)], 300);
    EXPECT_LT(std::abs(played.back()), 20);
}

TEST_F(WaveOutChannelTest, AFailingDeviceIsReplacedAndTheClockGoesOn)
{
    Dev.Out->FailWrites = true;
    auto c = New<TWaveOutChannel>(Dev.Out.Get(), DefaultAudioFormat(), ConstantSource(500, 1));
    c->WaitStarted();
    EXPECT_TRUE(dynamic_cast<TNullWaveOutBuf*>(c->Buffer()));
    EXPECT_NE(static_cast<TNullWaveOut*>(c->Buffer()->Owner.Get()), Dev.Out.Get());
    int32_t snaps = c->SnapshotCount();
    c->SetPlaying(true);
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    snaps = c->SnapshotCount();
    Clock.Advance(500);  // the replacement runs on the system clock
    ASSERT_TRUE(NextSnapshot(*c, snaps));
    EXPECT_EQ(c->GetPositionMs(), 500);
    TWaveOutChannel::Stop(c.Get(), 0);
}

TEST_F(WaveOutChannelTest, WithoutABufferThereIsNoWorker)
{
    Dev.Out->Absent = true;
    auto c = New<TWaveOutChannel>(Dev.Out.Get(), DefaultAudioFormat(), ConstantSource(100, 1));
    EXPECT_FALSE(c->Started());
    c->WaitStarted();
    c->SetPlaying(true);
    EXPECT_EQ(c->GetPositionMs(), 0);
    auto none = New<TWaveOutChannel>(nullptr, DefaultAudioFormat(), ConstantSource(100, 1));
    EXPECT_FALSE(none->Started());
    TWaveOutChannel::Stop(nullptr, 10);  // nil-safe
}

// Music players

class MusicPlayerTest : public WaveOutChannelTest {
protected:
    TTempFolder Folder;
    std::u16string Wav(double seconds)
    {
        const std::u16string name = Folder / fmt::format("c{}.wav", seconds);
        TWavSpec w;
        w.Data = Bytes16(std::vector<int16_t>(size_t(2 * 44100 * seconds), 700));
        const std::vector<uint8_t> b = WavBytes(w);
        std::ofstream(Utf8(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return name;
    }
};

TEST_F(MusicPlayerTest, ChannelsPlayPauseSeekAndMixVolumes)
{
    auto player = New<TAudioPlayer>(0, Dev.Out);
    ASSERT_TRUE(player->HasDevice());
    TRef<TChannel> ch = player->CreateChannel(Wav(4), 0);
    ASSERT_TRUE(ch);
    auto* ac = static_cast<TAudioChannel*>(ch.Get());
    EXPECT_EQ(ch->GetDurationMs(), 4000);
    EXPECT_FALSE(ch->IsPlaying());
    player->SetVolume(0.5f);
    ch->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(ac->Output->GetVolume(), 0.25f);
    int32_t snaps = ac->Output->SnapshotCount();
    EXPECT_TRUE(ch->Play());
    EXPECT_FALSE(ch->Play());  // already playing
    ASSERT_TRUE(NextSnapshot(*ac->Output, snaps));
    EXPECT_TRUE(ch->IsPlaying());
    // Seek while playing: a new output at the time, playing.
    EXPECT_TRUE(ch->SetPositionMs(1000));
    EXPECT_TRUE(ch->IsPlaying());
    ASSERT_TRUE(NextSnapshot(*ac->Output, 0));
    EXPECT_EQ(ch->GetPositionMs(), 1000);
    EXPECT_FLOAT_EQ(ac->Output->GetVolume(), 0.25f);
    // Play on past the end of the file: the position keeps going.
    snaps = ac->Output->SnapshotCount();
    Advance(Dev, 4000);
    ASSERT_TRUE(NextSnapshot(*ac->Output, snaps));
    EXPECT_EQ(ch->GetPositionMs(), 5000);
    EXPECT_TRUE(ch->Pause(30));
    EXPECT_EQ(ac->StartMs, 5000);
    EXPECT_FALSE(ac->Output);
    EXPECT_FALSE(ch->IsPlaying());
    EXPECT_FALSE(ch->Pause(30));
    EXPECT_EQ(ch->GetPositionMs(), 5000);
}

TEST_F(MusicPlayerTest, PauseInsideTheFilePreparesAFreshOutputThere)
{
    auto player = New<TAudioPlayer>(0, Dev.Out);
    TRef<TChannel> ch = player->CreateChannel(Wav(3), 500);
    auto* ac = static_cast<TAudioChannel*>(ch.Get());
    int32_t snaps = ac->Output->SnapshotCount();
    ch->Play();
    ASSERT_TRUE(NextSnapshot(*ac->Output, snaps));
    snaps = ac->Output->SnapshotCount();
    Advance(Dev, 700);
    ASSERT_TRUE(NextSnapshot(*ac->Output, snaps));
    EXPECT_TRUE(ch->Pause(30));
    EXPECT_EQ(ac->StartMs, 1200);
    ASSERT_TRUE(ac->Output);
    EXPECT_FALSE(ch->IsPlaying());
    EXPECT_EQ(ch->GetPositionMs(), 1200);
    EXPECT_TRUE(ch->Play());
}

TEST_F(MusicPlayerTest, FilesNothingOpensGiveAChannelWithoutOutput)
{
    auto player = New<TAudioPlayer>(0, Dev.Out);
    TRef<TChannel> ch = player->CreateChannel(Folder / "missing.wav", 250);
    ASSERT_TRUE(ch);
    EXPECT_FALSE(ch->Play());
    EXPECT_EQ(ch->GetPositionMs(), 250);
    auto deaf = New<TAudioPlayer>(0, TRef<TWaveOut>());
    EXPECT_FALSE(deaf->HasDevice());
    EXPECT_FALSE(deaf->CreateChannel(Wav(1), 0));
    const double t0 = deaf->GetTimeMs();
    Clock.Advance(1234);
    EXPECT_EQ(deaf->GetTimeMs() - t0, 1234);  // the wall clock alone
}

TEST_F(MusicPlayerTest, TheClockFollowsTheWallClockThenTheDevice)
{
    auto player = New<TAudioPlayer>(0, Dev.Out);
    EXPECT_EQ(player->GetTimeMs(), 0);
    TWaveOutChannel& clock = *player->ClockChannel;
    EXPECT_EQ(player->ClockState, 1);
    auto step = [&](uint32_t wallMs, uint32_t deviceMs) {
        const int32_t snaps = clock.SnapshotCount();
        Dev.Ms += deviceMs;
        Clock.Advance(wallMs);
        EXPECT_TRUE(NextSnapshot(clock, snaps));
    };
    ASSERT_TRUE(NextSnapshot(clock, 0));
    // The first 2 s: the wall clock.
    double last = 0;
    for (int i = 0; i < 20; ++i) {
        step(100, 100);
        const double t = player->GetTimeMs();
        EXPECT_EQ(t, 100.0 * (i + 1));
        last = t;
    }
    EXPECT_EQ(player->ClockState, 1);
    step(100, 100);
    EXPECT_EQ(player->GetTimeMs(), 2100);
    EXPECT_EQ(player->ClockState, 2);
    EXPECT_EQ(player->ClockDelta, 0);
    // The device falls 50 ms behind: each call pulls the clock back by 1 ms at most, and it
    // never runs backwards.
    last = player->GetTimeMs();
    step(100, 50);
    for (int i = 0; i < 30; ++i) {
        const double t = player->GetTimeMs();
        EXPECT_GE(t, last);
        last = t;
    }
    EXPECT_EQ(player->ClockOffset, -30);
    for (int i = 0; i < 6; ++i) {
        step(100, 100);
        const double t = player->GetTimeMs();
        EXPECT_GE(t, last);
        EXPECT_LE(t - last, 100);
        last = t;
    }
    // Within the tolerance of 10 ms the offset rests.
    const double offset = player->ClockOffset;
    for (int i = 0; i < 50; ++i)
        player->GetTimeMs();
    EXPECT_GE(player->ClockOffset, -50);
    EXPECT_LE(std::fabs(player->ClockOffset - offset), 50);
    // A jump of more than a second: synchronised again.
    step(3000, 3000);
    const double t = player->GetTimeMs();
    EXPECT_GE(t, last + 2900);
    EXPECT_EQ(player->ClockLast, t);
    EXPECT_EQ(player->ClockDelta, double(clock.GetPositionMs()) - t);
}

TEST(MediaBackEnd, MakesAudioPlayers)
{
    ASSERT_TRUE(MediaBackEnd().MusicPlayer);
    TRef<TMusicPlayer> p = CreateMusicPlayer();
    ASSERT_TRUE(p);
    EXPECT_TRUE(dynamic_cast<TAudioPlayer*>(p.Get()));
    EXPECT_EQ(p->GetVolume(), 1.0f);
}

}  // namespace
}  // namespace kov
