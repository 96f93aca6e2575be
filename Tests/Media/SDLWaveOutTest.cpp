// Sound through SDL2 audio, captured by SDL's "disk" driver (no sound device, no display): what
// one channel, and two at once, play must come out in the capture file as computed here.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "SDLWaveOut.h"
#include "qxMonitors.h"
#include "qxWaveOut.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace kov {
namespace {

using test::Bytes16;
using test::DriveUntil;
using test::FileBytes;
using test::Pcm16;
using test::Samples16;
using test::TBytesSource;
using test::TTempFolder;
using test::Utf8;

constexpr size_t kFrames = 13230;  // 300 ms

int16_t PatternA(size_t i)
{
    return int16_t(1000 + (i * 37) % 20000);
}

int16_t PatternB(size_t i)
{
    return int16_t(-500 - int(i * 53 % 15000));
}

// A source with pattern a on the left (or b on the right) and silence on the other side.
TRef<TAudioSource> SideSource(bool left)
{
    std::vector<int16_t> s(2 * kFrames, 0);
    for (size_t i = 0; i < kFrames; ++i)
        s[2 * i + (left ? 0 : 1)] = left ? PatternA(i) : PatternB(i);
    return New<TBytesSource>(Pcm16(44100, 2), Bytes16(s), 4096);
}

// Where the first non-silent sample of one side stands, in frames; -1 when none.
int64_t FirstSound(const std::vector<int16_t>& c, int side)
{
    for (size_t f = 0; 2 * f + 1 < c.size(); ++f)
        if (c[2 * f + size_t(side)] != 0)
            return int64_t(f);
    return -1;
}

void ExpectSide(const std::vector<int16_t>& c, int side, int16_t (*pattern)(size_t))
{
    const int64_t at = FirstSound(c, side);
    ASSERT_GE(at, 0);
    ASSERT_GE(c.size(), 2 * (size_t(at) + kFrames));
    for (size_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(c[2 * (size_t(at) + i) + size_t(side)], pattern(i)) << "frame " << i;
    // After the source the channel plays silence.
    for (size_t f = size_t(at) + kFrames; 2 * f + 1 < c.size(); ++f)
        ASSERT_EQ(c[2 * f + size_t(side)], 0) << "frame " << f;
}

class SDLDiskOutput : public testing::Test {
protected:
    TTempFolder Folder;
    std::u16string Capture = Folder / "capture.raw";
    int32_t MonitorsBefore = ActiveMonitorCount();

    void SetUp() override
    {
        // The disk driver writes the device's stream at the pace of real time.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", Utf8(Capture).c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // Plays the sources at once and gives the captured samples.
    std::vector<int16_t> PlayAll(std::vector<TRef<TAudioSource>> sources)
    {
        {
            auto out = New<TSDLWaveOut>();
            std::vector<TRef<TWaveOutChannel>> channels;
            for (TRef<TAudioSource>& s : sources)
                channels.push_back(New<TWaveOutChannel>(out.Get(), DefaultAudioFormat(), s));
            for (auto& c : channels) {
                EXPECT_TRUE(c->Started());
                c->WaitStarted();
            }
            EXPECT_EQ(out->DriverName(), u"disk");
            for (auto& c : channels)
                c->SetPlaying(true);
            // Until every channel has played its source and a little silence after it.
            const int64_t want = int64_t(kFrames + 4410) * 4;
            EXPECT_TRUE(DriveUntil(
                [&] {
                    for (auto& c : channels)
                        if (!c->Started() || c->Buffer()->GetPlayedBytes() < want)
                            return false;
                    return true;
                },
                [] {}));
            for (auto& c : channels)
                TWaveOutChannel::Stop(c.Get(), 0);
        }
        // The device closes with its last buffer, when the workers have ended.
        EXPECT_TRUE(DriveUntil([this] { return ActiveMonitorCount() <= MonitorsBefore; }, [] {}));
        return Samples16(FileBytes(Capture));
    }
};

TEST_F(SDLDiskOutput, OneChannelComesOutAsPlayed)
{
    const std::vector<int16_t> c = PlayAll({SideSource(true)});
    ExpectSide(c, 0, &PatternA);
    EXPECT_EQ(FirstSound(c, 1), -1);
}

TEST_F(SDLDiskOutput, TwoChannelsAtOnceAreMixed)
{
    const std::vector<int16_t> c = PlayAll({SideSource(true), SideSource(false)});
    ExpectSide(c, 0, &PatternA);
    ExpectSide(c, 1, &PatternB);
}

}  // namespace
}  // namespace kov
