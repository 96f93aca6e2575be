// Graph point lists: the volume-envelope text as the editor and the player read it, writing it
// back, list bounds and drawing.
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCompositeClasses.h"
#include "qxGraphPointList.h"
#include <climits>
#include <cmath>
#include <vector>

namespace kov::test {
namespace {

using TPointVec = std::vector<std::pair<int32_t, int32_t>>;

// Copies Count entries, not the whole of Points: the vector is storage with spare room behind the
// points in use.
TPointVec PointsOf(const TGraphPointList* list)
{
    TPointVec v;
    for (int32_t i = 0; i < list->Count; ++i)
        v.emplace_back(list->Points[size_t(i)].X, list->Points[size_t(i)].Y);
    return v;
}

// What the player's mixer makes of a text: milliseconds and gain in thousandths.
TPointVec PlayerPointsOf(const UnicodeString& text)
{
    auto item = New<TCompositeItem>();
    // The longest duration keeps the times of these cases inside the item: even INT32_MAX samples
    // come to about 48.7 million milliseconds.
    item->Duration = INT32_MAX;
    ImportVolumeText(item.Get(), text, 0);
    TPointVec v;
    // A text without an accepted pair may leave no volume list at all. The result is then empty,
    // which is what the rejected texts expect.
    if (item->Volumes->Count() > 0)
        for (const auto& p : item->Volumes->Get(0)->Points)
            v.emplace_back(p->Time, p->Value);
    return v;
}

// Turns editor points into what the mixer should hold: X counts samples at 44.1 kHz, Y has 65536
// as full gain. 88200:32768 becomes 2000 ms and 500 thousandths.
TPointVec AsPlayerPoints(const TPointVec& points)
{
    TPointVec v;
    for (const auto& [x, y] : points) {
        int32_t ms = int32_t(std::llround(x / 44.1));
        // Two points at sample 100 both round to 2 ms, so the second moves on to 3 ms.
        if (!v.empty() && ms <= v.back().first)
            ms = v.back().first + 1;  // the mixer's times keep rising
        v.emplace_back(ms, int32_t(std::llround(y / 65.536)));
    }
    return v;
}

// Both readers get the same text, and the player's expected points are worked out from the
// editor's, so a rule changed in one reader alone fails here.
TEST(VolumeEnvelopeText, EditorAndPlayerReadTheSamePairs)
{
    // The two semicolon rows differ in what follows the pair: one last character is tolerated, but
    // more text after a wrong separator rejects the pair before it too.
    const struct {
        const char16_t* Text;
        TPointVec Points;
        const char* Why;
    } cases[] = {
        {u"", {}, "no envelope"},
        {u"0:65536,88200:32768", {{0, 65536}, {88200, 32768}}, "two pairs"},
        {u"10:65536,20:x", {{10, 65536}}, "a pair without digits ends the text"},
        {u"10:65536;20:65536", {}, "a wrong separator rejects the pair"},
        {u"5:", {}, "nothing after the colon"},
        {u"10:65536;", {{10, 65536}}, "a single trailing character is ignored"},
        {u"1:2,,3:4", {{1, 2}}, "an empty pair ends the text"},
        {u"-5:10", {}, "no sign"},
        {u"1 :2", {}, "no blanks"},
        {u"99999999999999999999:7", {{INT32_MAX, 7}}, "a long number saturates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        auto list = New<TGraphPointList>();
        // The return value is the number of points accepted, counted from a list that starts
        // empty.
        EXPECT_EQ(ReadVolumeParams(list.Get(), c.Text), int32_t(c.Points.size()));
        EXPECT_EQ(PointsOf(list.Get()), c.Points);
        EXPECT_EQ(PlayerPointsOf(c.Text), AsPlayerPoints(c.Points));
    }
    // A million digits: one saturated value, no time spent on big numbers.
    const UnicodeString huge = UnicodeString(1000000, u'9') + u":1";
    EXPECT_EQ(ReadVolumeEnvelopeText(huge), (TPointVec{{INT32_MAX, 1}}));
}

// A point at X -67108863 stands for a level and is not written. Of two points at the same X, the
// second is dropped when their distance on screen is too small to see.
TEST(VolumeEnvelopeText, WritingLeavesOutLevelsAndOnePixelSteps)
{
    const struct {
        TPointVec Points;
        // Pixels for one unit of Y. The step of 64 units is 0.064 pixels at 0.001 and 64 pixels at
        // 1.0, which decides whether it is written.
        double ScaleY;
        const char16_t* Text;
        const char* Why;
    } cases[] = {
        {{{-67108863, 49152}}, 1.0, u"", "a level alone"},
        {{{-67108863, 49152}, {100, 65536}}, 1.0, u"100:65536", "the level is left out"},
        {{{100, 65536}, {100, 65600}}, 0.001, u"100:65536", "a drop within a pixel"},
        {{{100, 65536}, {100, 65600}}, 1.0, u"100:65536,100:65600", "a drop of 64 pixels"},
        {{{0, 0}, {44100, 131072}, {88200, 1}}, 1.0, u"0:0,44100:131072,88200:1", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        auto list = New<TGraphPointList>();
        list->ScaleY = c.ScaleY;
        for (const auto& [x, y] : c.Points)
            list->Add(x, y);
        const UnicodeString text = WriteVolumeParams(list.Get());
        EXPECT_EQ(text, c.Text);
        // What is written reads back as the points written, in the editor and the player.
        auto back = New<TGraphPointList>();
        // This list keeps its default ScaleY, so the equal rewrite also shows that the default
        // scale loses none of the written steps.
        ReadVolumeParams(back.Get(), text);
        EXPECT_EQ(WriteVolumeParams(back.Get()), text);
        EXPECT_EQ(PlayerPointsOf(text), AsPlayerPoints(PointsOf(back.Get())));
    }
}

TEST(GraphPointList, AddSortInsertAndBounds)
{
    auto list = New<TGraphPointList>();
    list->Add(20, 1);
    EXPECT_FALSE(list->NeedsSort);
    // An X below the last one sets the flag; the points stay in the order added until Sort is
    // called.
    list->Add(10, 2);
    EXPECT_TRUE(list->NeedsSort);
    list->Sort();
    EXPECT_FALSE(list->NeedsSort);
    EXPECT_EQ(PointsOf(list.Get()), (TPointVec{{10, 2}, {20, 1}}));
    list->Add(30, 3);
    EXPECT_FALSE(list->NeedsSort);
    // Storage comes in a block of 16, so Points.size() says nothing about the three points in use.
    EXPECT_EQ(list->Points.size(), 16u);

    // With three points, index 3 equals Count and appends, while 4 would leave a gap. The order of
    // the rows matters, since a successful insert changes Count for the next.
    const struct {
        int32_t Index;
        bool Done;
    } inserts[] = {{-1, false}, {4, false}, {3, true}, {0, true}};
    for (const auto& c : inserts) {
        SCOPED_TRACE(c.Index);
        const int32_t before = list->Count;
        EXPECT_EQ(list->Insert(c.Index, 99, 99), c.Done);
        EXPECT_EQ(list->Count, before + (c.Done ? 1 : 0));
    }
    EXPECT_EQ(PointsOf(list.Get()), (TPointVec{{99, 99}, {10, 2}, {20, 1}, {30, 3}, {99, 99}}));
    // The indexes just outside the five points: reading gives a zero point and deleting is
    // refused, without an error.
    for (int32_t i : {-1, 5}) {
        EXPECT_EQ(list->Get(i).X, 0);
        EXPECT_EQ(list->Get(i).Y, 0);
        EXPECT_EQ(list->PointPos(i, 0, 0), (std::pair<float, float>{0, 0}));
        EXPECT_FALSE(list->Delete(i));
    }
    EXPECT_TRUE(list->Delete(0));
    // Setting the values the point already has returns false, so the result tells whether
    // something changed.
    EXPECT_FALSE(list->SetPoint(0, 10, 2));
    EXPECT_TRUE(list->SetPoint(0, 11, 2));
    // Four points and twenty more make 24, which no longer fit in 16.
    for (int32_t i = 0; i < 20; ++i)
        list->Add(100 + i, 0);
    EXPECT_EQ(list->Points.size(), 32u);  // doubled
}

TEST(GraphPointList, DrawsAboveTheZeroRowWithHighPointsOnTheTopLine)
{
    constexpr int32_t kW = 64, kH = 48, kZeroRow = 40;
    auto bitmap = New<TDirectBitmap>(kW, kH, A8R8G8B8);
    auto list = New<TGraphPointList>();
    // Y 131072 lies 30 pixels above row 40, on row 10; 65536 lies 15 above, on row 25.
    list->ScaleY = 30.0 / 131072;  // MaxY on row 10
    list->FillColor = 0x8000FF00;
    list->Add(10, 65536);
    // Above the maximum of 131072: unclamped, this point would lie about 46 pixels up, outside the
    // bitmap.
    list->Add(30, 200000);
    list->Add(50, 65536);
    EXPECT_EQ(list->PointPos(1, 0, kZeroRow), (std::pair<float, float>{30, 10}));
    // The last two arguments are the first and last point index, both included.
    list->Draw(bitmap.Get(), 0, kZeroRow, 0, list->Count - 1);
    auto at = [&](int32_t x, int32_t y) { return reinterpret_cast<uint32_t*>(bitmap->Row(y))[x]; };
    EXPECT_EQ(at(30, 10), 0xFFFF0000u);  // the red dot on the MaxY line
    EXPECT_EQ(at(10, 25), list->PointColor);
    EXPECT_EQ(at(50, 25), list->PointColor);
    EXPECT_EQ(at(30, 35) >> 24, 0x80u);  // the area under the graph
    EXPECT_EQ(at(30, 3), 0u);            // nothing above the line
    // The line joins the clamped dot and the next point.
    EXPECT_GT((at(40, 17) >> 16) & 0xFF, 0x80u);
    // ASSERT stops at the first wrong pixel instead of reporting up to 512 of them.
    for (int32_t y = kZeroRow; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(at(x, y), 0u) << x << "," << y;
    // Nothing to draw: a range past the points.
    auto empty = New<TDirectBitmap>(8, 8, A8R8G8B8);
    list->Draw(empty.Get(), 0, 8, 5, 9);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(empty->Row(4))[4], 0u);
}

}  // namespace
}  // namespace kov::test
