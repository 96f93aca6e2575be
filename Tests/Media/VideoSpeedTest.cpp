// Speed curves, speed-mapped sources and reverse play.
#include "KovTest.h"
#include "ReverseVideoSource.h"
#include "SpeedVideoSource.h"
#include "VideoSpeedHelper.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

// An INI node with the given keys.
struct TNode {
    // Must stay declared before Node: members are initialised in declaration order, and Node's
    // initialiser calls into Doc.
    TRef<TIniFile> Doc = New<TIniFile>();
    TIniList* Node = Doc->ForceSection(u"Video");
    TNode& Set(const char16_t* key, const UnicodeString& value)
    {
        TIniItem::SetValue(TIniList::ForceKey(Node, key), value);
        return *this;
    }
    double Get(const char16_t* key) const
    {
        return TIniItem::GetFloat(TIniList::FindKey(Node, key), -1);
    }
};

// A text is a flat list of position and speed pairs. In the last case 1000 ms play at speed 1, the
// picture stands for 500 ms, and the remaining 500 of the 2000 ms run at speed 1 again, so the
// video has reached 1000 + 500 = 1500.
TEST(SpeedHelper, CurvesConvertShowAndVideoTime)
{
    struct TCase {
        const char16_t* Speeds;
        double Show, Video;
        const char* Why;
    };
    const TCase cases[] = {
        {u"0,1,1000,1", 700, 700, "one speed throughout"},
        {u"0,2", 300, 600, "a single point doubles"},
        {u"0,1,1000,1,1000,0,1500,0,1500,1,2500,1", 1200, 1000, "inside the freeze"},
        {u"0,1,1000,1,1000,0,1500,0,1500,1,2500,1", 2000, 1500, "after the freeze"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TNode n;
        n.Set(u"UseSpeeds", u"1").Set(u"Speeds", c.Speeds);
        TRef<TSpeedHelper> h = New<TSpeedHelper>(n.Node);
        EXPECT_NEAR(h->ShowToVideo(c.Show), c.Video, 1e-9);
        // Show times from 1000 to 1500 all map to video time 1000, so the way back from 1000 has
        // no single answer and cannot be expected to give 1200.
        if (c.Show != 1200) {
            EXPECT_NEAR(h->VideoToShow(c.Video), c.Show, 1e-9);
        }
    }
}

// T is video time and X is show time: across the freeze X goes from 1000 to 1500 while T stays at
// 1000. A jump in speed takes two points at the same place, hence the repeated entries.
TEST(SpeedHelper, AFreezeSegmentIsShowTime)
{
    TNode n;
    n.Set(u"UseSpeeds", u"1").Set(u"Speeds", u"0,1,1000,1,1000,0,1500,0,1500,1,2500,1");
    TRef<TSpeedHelper> h = New<TSpeedHelper>(n.Node);
    const std::vector<TSpeedPoint>& p = h->Points();
    ASSERT_EQ(p.size(), 6u);
    const double t[] = {0, 1000, 1000, 1000, 1000, 2000};
    const double x[] = {0, 1000, 1000, 1500, 1500, 2500};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(p[i].T, t[i]) << i;
        EXPECT_DOUBLE_EQ(p[i].X, x[i]) << i;
    }
    // The whole length of the freeze, 1500 - 1000, not the 200 ms already spent in it at 1200.
    EXPECT_DOUBLE_EQ(h->GetFreezeTime(1200), 500);
}

TEST(SpeedHelper, BadSpeedTextsChangeNothing)
{
    const char16_t* bad[] = {u"0,1,1000", u"0,nan", u"0,inf,5,1", u"1e999,1"};
    for (const char16_t* text : bad) {
        SCOPED_TRACE(testing::PrintToString(UnicodeToUTF8(text)));
        // A parse that cleared the list or appended to it before rejecting the text would disturb
        // this marked point.
        std::vector<TSpeedPoint> points(1);
        points[0].T = 7;
        EXPECT_FALSE(TSpeedHelper::ParseSpeeds(points, text));
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].T, 7);
    }
    std::vector<TSpeedPoint> points;
    // Unlike nan, inf or an overflowing 1e999, text that is no number at all does not fail the
    // parse.
    EXPECT_TRUE(TSpeedHelper::ParseSpeeds(points, u"0,x"));
    EXPECT_EQ(points[0].S, 0) << "an unreadable number reads 0";
}

// The multiplier divides on reading and multiplies on writing: 4000 / 2 = 2000 is shown, and a
// shown 3000 is stored in the node as 3000 * 2 = 6000.
TEST(SpeedHelper, DurationsWithoutACurve)
{
    TNode n;
    n.Set(u"Duration", u"4000").Set(u"FPSMultiplier", u"2");
    TRef<TSpeedHelper> h = New<TSpeedHelper>(n.Node);
    EXPECT_DOUBLE_EQ(h->GetShowDuration(), 2000);
    h->SetShowDuration(3000);
    EXPECT_DOUBLE_EQ(n.Get(u"Duration"), 6000);
    EXPECT_DOUBLE_EQ(h->GetRate(), 2);
}

// Frames whose Y plane holds their index; counts the frames decoded.
class TIndexFrames : public TFrameSource {
public:
    TIndexFrames(int32_t w, int32_t h, int32_t frames)
    {
        Params.Width = w;
        Params.Height = h;
        Params.FPS = 25;
        Params.FrameCount = frames;
    }
    bool DecodeFrame(int32_t index) override
    {
        ++Decoded[size_t(index)];
        FCur = index;
        return index >= 0 && index < Params.FrameCount;
    }
    // Each plane adds 50 to the index and the last column another 100, so a swapped plane or a
    // lost edge column shows in the value. For 50 frames the largest is 49 + 100 + 100 = 249,
    // which still fits a byte.
    bool ReadYUV(TYUVImage* image) override
    {
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<TDirectBitmap*>(image->LockPlane(i));
            for (int32_t y = 0; y < p->Height(); ++y)
                for (int32_t x = 0; x < p->Width(); ++x)
                    p->Row(y)[x] = uint8_t(FCur + i * 50 + (x == p->Width() - 1 ? 100 : 0));
            image->UnlockPlane(i, p);
        }
        return true;
    }
    bool ReadBitmap(TBitmap*) override { return false; }
    std::vector<int> Decoded = std::vector<int>(1000);

private:
    int32_t FCur = -1;
};

TEST(ReverseSource, BackwardsEqualsForwardEachFrameDecodedOnce)
{
    // Declared first, so it is destroyed last, after the references below have let go.
    test::TLeakCheck leaks;
    TRef<TIndexFrames> inner = New<TIndexFrames>(65, 33, 50);  // odd sides
    TRef<TReverseSource> r = New<TReverseSource>(inner.Get());
    TVideoFrameInfo info;
    TRef<TSimpleYUV> out = New<TSimpleYUV>(65, 33);
    for (int32_t n = 49; n >= 0; --n) {
        ASSERT_TRUE(r->ReadFrame(n, info)) << n;
        ASSERT_TRUE(r->ReadYUV(out.Get()));
        EXPECT_EQ(out->Plane(0)->Row(32)[3], n);
        // With 65 by 33 pixels the chroma planes are 33 by 17, so row 16 and column 32 are the
        // last ones; halving with rounding down would drop them.
        EXPECT_EQ(out->Plane(1)->Row(16)[32], n + 50 + 100) << "the last chroma column is kept";
        EXPECT_EQ(out->Plane(2)->Row(16)[0], n + 100);
    }
    for (int32_t n = 0; n < 50; ++n)
        EXPECT_EQ(inner->Decoded[size_t(n)], 1) << n;
    EXPECT_EQ(r->Monitor()->RunsDecoded, 3);
    TRef<TDirectBitmap> packed = New<TDirectBitmap>(65, 33, B8G8R8);
    // The loop ended on frame 0, so the first two bytes are its values from planes 0 and 1, 0 and
    // 0 + 50, with no colour conversion. The inner source refuses ReadBitmap, so they cannot come
    // from there.
    ASSERT_TRUE(r->ReadBitmap(packed.Get()));
    EXPECT_EQ(packed->Row(0)[0], 0);
    EXPECT_EQ(packed->Row(0)[1], 50);
}

TEST(ReverseSource, HugeFramesAreRefusedBeforeAllocating)
{
    TRef<TIndexFrames> inner = New<TIndexFrames>(30000, 30000, 2);
    TRef<TReverseSource> r = New<TReverseSource>(inner.Get());
    TVideoFrameInfo info;
    // Frame 1 exists in a source of two, so the index is not the reason for the refusal. The Y
    // plane alone would take 900 million bytes.
    EXPECT_FALSE(r->ReadFrame(1, info));
}

TEST(SpeedSource, FrameTimesAreShowTimes)
{
    TRef<TIndexFrames> inner = New<TIndexFrames>(8, 8, 50);  // 2 s at 25
    TRef<TSpeedVideoSource> s = New<TSpeedVideoSource>(inner.Get());
    TNode n;
    n.Set(u"UseSpeeds", u"1").Set(u"Speeds", u"0,2");
    s->SetSpeeds(n.Node);
    EXPECT_DOUBLE_EQ(s->Params.FPS, 50) << "twice as fast: 2 s of video in 1 s";
    TVideoFrameInfo info;
    // Show time 500 at speed 2 is video time 1000, which is frame 25 at 25 frames a second; the
    // time reported is converted back to show time.
    ASSERT_TRUE(s->GetFrameAtTime(500, info));
    EXPECT_EQ(info.Index, 25);
    EXPECT_DOUBLE_EQ(info.TimeMs, 500);
    EXPECT_DOUBLE_EQ(s->GetFramePhase(500, 520, 510), 0.5);
}

}  // namespace
}  // namespace kov
