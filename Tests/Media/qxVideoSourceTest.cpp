// The video source interface, the open hooks and the parameter cache.
#include "KovTest.h"
#include "MediaBackEnd.h"
#include "qxBackEnd.h"
#include "qxLists.h"
#include "qxStream.h"
#include "qxVideoSource.h"
#include "qyFileUtilsEx.h"
#include "qyFileStream.h"
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>

namespace kov {
namespace {

// These tests pin down how a video source turns times into frames and how opening a file goes
// through replaceable hooks. The counting source produces no pictures; it records which indexes it
// was asked to decode, so a test can tell arithmetic from real decoding. The second half swaps the
// hook table for one that counts opens and gives each opened source a different frame rate, so a
// result shows which open it came from.
class TCountingSource : public TFrameSource {
public:
    explicit TCountingSource(double fps, int32_t frames)
    {
        Params.FPS = fps;
        Params.FrameCount = frames;
    }
    bool DecodeFrame(int32_t index) override
    {
        Decoded.push_back(index);
        return true;
    }
    bool ReadYUV(TYUVImage*) override { return false; }
    bool ReadBitmap(TBitmap*) override { return false; }
    std::vector<int32_t> Decoded;
};

TEST(VideoSource, FramesAndTimes)
{
    test::TLeakCheck leaks;
    TRef<TCountingSource> s = New<TCountingSource>(25.0, 25);
    // At 25 fps a frame lasts 40 ms, so 999.9 ms gives 24.99 and rounds down to 24. At 1000 ms the
    // result is 25, one past the last index, because the conversion does not clamp to the frame
    // count.
    EXPECT_EQ(s->TimeToFrame(999.9), 24);
    EXPECT_EQ(s->TimeToFrame(1000), 25);
    bool last = false;
    EXPECT_DOUBLE_EQ(s->FrameToTime(24, last), 960);
    EXPECT_TRUE(last);
    EXPECT_DOUBLE_EQ(s->FrameToTime(23, last), 920);
    EXPECT_FALSE(last);

    TVideoFrameInfo info;
    // 500 / 40 is 12.5, so frame 12 is shown, from 480 ms until frame 13 starts at 520 ms.
    ASSERT_TRUE(s->GetFrameAtTime(500, info));
    EXPECT_EQ(info.Index, 12);
    EXPECT_DOUBLE_EQ(info.TimeMs, 480);
    EXPECT_DOUBLE_EQ(info.NextTimeMs, 520);
    ASSERT_TRUE(s->GetNextFrame(info));
    EXPECT_EQ(info.Index, 13);
    // One decode per frame request, and none for the plain time conversions above.
    EXPECT_EQ(s->Decoded, (std::vector<int32_t>{12, 13}));

    // Items attached by others go with the source.
    s->GetItems()->Add(New<TList>().Detach());
}

TEST(VideoSource, UnknownFrameRateStillDecodes)
{
    TRef<TCountingSource> s = New<TCountingSource>(0, 0);
    TVideoFrameInfo info;
    // Without a rate both times stay 0 and the frame counts as last, yet index 7 still reaches the
    // decoder although the frame count is 0.
    ASSERT_TRUE(s->ReadFrame(7, info));
    EXPECT_EQ(info.TimeMs, 0);
    EXPECT_EQ(info.NextTimeMs, 0);
    EXPECT_TRUE(info.IsLast);
    EXPECT_EQ(s->Decoded, std::vector<int32_t>{7});
    EXPECT_EQ(s->TimeToFrame(1e300), 0);
}

TEST(VideoSource, PhaseAndDurations)
{
    TRef<TCountingSource> s = New<TCountingSource>(25, 250);
    // (120 - 100) / (140 - 100) is 0.5. Times outside the span give 0 instead of 1.25, and an
    // empty span must not divide by zero.
    EXPECT_DOUBLE_EQ(s->GetFramePhase(100, 140, 120), 0.5);
    EXPECT_EQ(s->GetFramePhase(100, 140, 100), 0);
    EXPECT_EQ(s->GetFramePhase(100, 140, 150), 0);
    EXPECT_EQ(s->GetFramePhase(100, 100, 100), 0);
    struct TCase {
        const char* Why;
        double Fps;
        int32_t Frames;
        int64_t Ms;
    };
    const TCase cases[] = {
        {"whole seconds", 25, 250, 10000},
        {"one frame rounds to nearest", 30, 1, 33},
        {"unknown rate has no duration", 0, 100, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TVideoParams p;
        p.FPS = c.Fps;
        p.FrameCount = c.Frames;
        EXPECT_EQ(GetVideoDurationMs(p), c.Ms);
    }
    EXPECT_DOUBLE_EQ(s->GetDurationMs(), 10000);
}

// Hooks that count what reaches them and take over the stream they are given.
int gOpens = 0;
TVideoSource* CountingOpen(TStream* stream, bool owns, const UnicodeString&,
                           const TVideoExtParams&)
{
    // Counted before the source is built, so the first open reports 11 fps and the second 12.
    ++gOpens;
    if (owns)
        Free(stream);
    TCountingSource* s = New<TCountingSource>(10.0 + gOpens, 5).Detach();
    return s;
}
bool AcceptMp4(const UnicodeString& name)
{
    return name.ends_with(u".mp4");
}

class VideoHooks : public testing::Test {
protected:
    void SetUp() override
    {
        // Starts from the current table, so only the two video hooks differ.
        TMediaBackEnd counting = MediaBackEnd();
        counting.VideoOpen = &CountingOpen;
        counting.VideoAccept = &AcceptMp4;
        FBackEnd.emplace(MediaBackEnd(), counting);
        gOpens = 0;
    }
    void TearDown() override { FBackEnd.reset(); }
    std::optional<TBackEndScope<TMediaBackEnd>> FBackEnd;
};

TEST_F(VideoHooks, DeclinedNameFreesTheOwnedStream)
{
    test::TLeakCheck leaks;
    // The open hook never runs for a declined name, so the opener itself has to free the stream it
    // was given.
    EXPECT_FALSE(OpenVideoSourceDefault(New<TMemoryStream>().Detach(), true, u"a.txt"));
    EXPECT_EQ(gOpens, 0);
    TRef<TVideoSource> s = OpenVideoSourceDefault(New<TMemoryStream>().Detach(), true, u"a.mp4");
    EXPECT_TRUE(s);
    EXPECT_EQ(gOpens, 1);
}

TEST_F(VideoHooks, ParametersAreCachedByNameAndWriteTime)
{
    test::TTempFolder dir;
    const UnicodeString name = dir / "clip.mp4";
    TVideoParams p;
    GetVideoFileParams(p, name);  // missing: defaults, nothing opened
    EXPECT_EQ(gOpens, 0);
    EXPECT_EQ(p.FpsNum, 1);
    EXPECT_EQ(p.FpsDen, 1);
    EXPECT_EQ(p.FrameCount, 0);

    OpenFileStreamWrite(name, true);
    GetVideoFileParams(p, name);
    EXPECT_EQ(gOpens, 1);
    EXPECT_EQ(p.FPS, 11);
    GetVideoFileParams(p, name);
    EXPECT_EQ(gOpens, 1);  // from the cache
    EXPECT_EQ(p.FPS, 11);

    // A rewritten file (new write time) is opened again.
    std::filesystem::last_write_time(dir.Path() / "clip.mp4",
                                     std::filesystem::last_write_time(dir.Path() / "clip.mp4") -
                                         std::chrono::hours(30));
    // The write time moved back, not forward, so any difference counts as a change, not just a
    // newer file.
    GetVideoFileParams(p, name);
    EXPECT_EQ(gOpens, 2);
    EXPECT_EQ(p.FPS, 12);
}

}  // namespace
}  // namespace kov
