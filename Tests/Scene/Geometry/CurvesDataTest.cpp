// Tests of the contour curves: presets, the spline table, the binary and INI forms.
#include "CurvesData.h"
#include "qxIni.h"
#include "qxStream.h"
#include "SysObj.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {
namespace {

// Builds the list the table is expected to pass through: FirstPoint, the middle points whose X
// differs from the last one kept, then LastPoint. Of points sharing an X the first wins, so {64,
// 200}, {64, 10}, {128, 60} keeps (64, 200) and drops (64, 10).
std::vector<TCurvePoint> SplinePoints(const TCurvesData& c)
{
    std::vector<TCurvePoint> pts{c.FirstPoint};
    for (const TCurvePoint& p : c.Points)
        if (p.X != pts.back().X)
            pts.push_back(p);
    // LastPoint goes in without the X test, so a curve checked this way needs its final middle
    // point at another X; otherwise one level would be asked to hold two Y values.
    pts.push_back(c.LastPoint);
    return pts;
}

// For each level, the lowest and highest output of a finely sampled double-precision
// Catmull-Rom through the points (rounded and kept to the levels) whose X rounds to it.
struct TLevelRange {
    // Lo starts above every level and Hi below, so the first sample replaces both. A Hi still
    // negative marks a level no sample reached.
    int Lo = 1000, Hi = -1000;
};
std::vector<TLevelRange> ReferenceRanges(const std::vector<TCurvePoint>& pts)
{
    // One range per level. X and Y both run along t, so many samples, with different Y, can round
    // to one X; keeping the lowest and highest covers them all.
    std::vector<TLevelRange> r(256);
    const int n = int(pts.size());
    for (int k = 0; k + 1 < n; ++k) {
        // The ends have no outer neighbour, so the end point stands in for it: p0 equals p1 in the
        // first segment and p3 equals p2 in the last. With only (0, 0) and (255, 255), x and y
        // then share one polynomial and the curve stays the straight line.
        const TCurvePoint& p0 = pts[size_t(std::max(k - 1, 0))];
        const TCurvePoint& p1 = pts[size_t(k)];
        const TCurvePoint& p2 = pts[size_t(k + 1)];
        const TCurvePoint& p3 = pts[size_t(std::min(k + 2, n - 1))];
        // Both t = 0 and t = 1 are sampled, so each control point's own level gets a value. Even a
        // segment 255 levels wide has about 78 samples per level.
        for (int s = 0; s <= 20000; ++s) {
            const double t = s / 20000.0;
            // Passes through the two middle arguments: t = 0 gives b, t = 1 gives c. The outer
            // two, a and d, only shape the slope.
            auto cr = [t](double a, double b, double c, double d) {
                return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                              (-a + 3 * b - 3 * c + d) * t * t * t);
            };
            const double x = cr(p0.X, p1.X, p2.X, p3.X);
            // A Catmull-Rom can overshoot its control points, so Y is cut to 0..255 before it is
            // rounded.
            const double y = std::clamp(cr(p0.Y, p1.Y, p2.Y, p3.Y), 0.0, 255.0);
            const int xi = int(std::lround(std::clamp(x, 0.0, 255.0)));
            const int yi = int(std::lround(y));
            r[size_t(xi)].Lo = std::min(r[size_t(xi)].Lo, yi);
            r[size_t(xi)].Hi = std::max(r[size_t(xi)].Hi, yi);
        }
    }
    return r;
}

// Checks a finished Table in three parts: exact at the control points, constant outside the end
// points, and within one level of the sampled spline between them. The X of each point must lie in
// 0..255, because it indexes Table directly.
void ExpectFollowsSpline(const TCurvesData& c)
{
    const std::vector<TCurvePoint> pts = SplinePoints(c);
    for (const TCurvePoint& p : pts)
        EXPECT_EQ(c.Table[size_t(p.X)], p.Y) << "control point at " << p.X;
    for (int i = 0; i < pts.front().X; ++i)
        EXPECT_EQ(c.Table[size_t(i)], pts.front().Y) << "before the first point, level " << i;
    for (int i = pts.back().X; i < 256; ++i)
        EXPECT_EQ(c.Table[size_t(i)], pts.back().Y) << "after the last point, level " << i;
    const std::vector<TLevelRange> ref = ReferenceRanges(pts);
    for (int i = pts.front().X; i <= pts.back().X; ++i) {
        if (ref[size_t(i)].Hi < 0)
            continue;
        // One level of slack on each side lets the table round differently from the
        // double-precision samples: a range of 90..94 accepts 89..95.
        EXPECT_GE(c.Table[size_t(i)] + 1, ref[size_t(i)].Lo) << "level " << i;
        EXPECT_LE(c.Table[size_t(i)] - 1, ref[size_t(i)].Hi) << "level " << i;
    }
}

// Looks at the object before any SetPresetIndex or ComputeTable call, so construction alone has to
// fill the table.
TEST(CurvesData, CreateGivesTheIdentityPresetZero)
{
    TCurvesData c;
    EXPECT_EQ(c.PresetIndex, 0);
    EXPECT_TRUE(c.Name.empty());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(c.GetTableValue(uint8_t(i)), i);
    EXPECT_EQ(c.FirstPoint, (TCurvePoint{0, 0}));
    EXPECT_EQ(c.LastPoint, (TCurvePoint{255, 255}));
    EXPECT_TRUE(c.Points.empty());
}

TEST(CurvesData, EveryPresetHoldsItsPointsAndFollowsTheSpline)
{
    for (int32_t i = 0; i < kCurvePresetCount; ++i) {
        SCOPED_TRACE(i);
        // A new object for each index, so points left by the preceding preset cannot hide a
        // missing assignment.
        TCurvesData c;
        c.SetPresetIndex(i);
        EXPECT_EQ(c.PresetIndex, i);
        EXPECT_EQ(c.Name, TCurvesData::PresetName(i));
        ExpectFollowsSpline(c);
    }
    // The loop above compares each table with the preset's own points and would accept wrong
    // points. These literal values tie two presets to fixed numbers: a peak of 255 at level 128
    // for Cone, and output equal to input for preset 0.
    TCurvesData cone;
    cone.SetPresetIndex(1);
    EXPECT_EQ(cone.Name, u"Cone");
    EXPECT_EQ(cone.Table[0], 0);
    EXPECT_EQ(cone.Table[128], 255);
    EXPECT_EQ(cone.Table[255], 0);
    TCurvesData linear;
    linear.SetPresetIndex(0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(linear.Table[size_t(i)], i);
}

TEST(CurvesData, IndexOutsideThePresetsMakesTheCurveCustomAndKeepsThePoints)
{
    TCurvesData c;
    c.SetPresetIndex(5);
    // Copies taken before the second call, so the comparisons below are with the earlier state and
    // not with the object itself.
    const auto points = c.Points;
    const auto table = c.Table;
    c.SetPresetIndex(10);
    EXPECT_EQ(c.PresetIndex, -1);
    EXPECT_TRUE(c.Name.empty());
    EXPECT_EQ(c.Points, points);
    EXPECT_EQ(c.Table, table);
}

// The second point at X 64 must have no effect, so level 64 holds 200 and not 10. SplinePoints
// applies the same first-wins rule, which lets the full spline check run on the repeated curve
// too.
TEST(CurvesData, RepeatedXIsSkippedByTheTable)
{
    TCurvesData plain, repeated;
    // Points are assigned directly here, which does not refresh Table; ComputeTable has to follow
    // each such change.
    plain.PresetIndex = repeated.PresetIndex = -1;
    plain.Points = {{64, 200}, {128, 60}};
    repeated.Points = {{64, 200}, {64, 10}, {128, 60}};
    plain.ComputeTable();
    repeated.ComputeTable();
    EXPECT_EQ(plain.Table, repeated.Table);
    ExpectFollowsSpline(repeated);
}

// Both ends lie off the levels and the middle X of 1000 is even past the last X. The first Y of
// 300 is cut to 255 and fills level 0, and the last point at X 260 still decides level 255.
TEST(CurvesData, PointsOutsideTheLevelsDoNotWriteOutsideTheTable)
{
    TCurvesData c;
    c.FirstPoint = {-40, 300};
    c.Points = {{1000, -5}};
    c.LastPoint = {260, 9};
    c.ComputeTable();
    EXPECT_EQ(c.Table[0], 255);
    EXPECT_EQ(c.Table[255], 9);
}

TEST(CurvesData, CustomCurveRoundTripsThroughIni)
{
    TCurvesData c;
    c.PresetIndex = -1;
    c.FirstPoint = {3, 10};
    c.Points = {{40, 90}, {100, 30}, {180, 220}};
    c.LastPoint = {250, 240};
    c.ComputeTable();
    auto ini = New<TIniFile>();
    c.SaveToIni(*ini, u"Shadow");
    // cdCount includes both end points: three middle points plus two make 5. cd0 is then the first
    // point, cd1 to cd3 the middle ones and cd4 the last.
    EXPECT_EQ(ini->ReadInteger(u"Shadow", u"cdCount", 0), 5);
    EXPECT_EQ(ini->ReadInteger(u"Shadow", u"cd0X", 0), 3);
    EXPECT_EQ(ini->ReadInteger(u"Shadow", u"cd2Y", 0), 30);
    EXPECT_EQ(ini->ReadInteger(u"Shadow", u"cd4X", 0), 250);
    EXPECT_EQ(ini->ReadInteger(u"Shadow", u"cd4Y", 0), 240);

    TCurvesData back;
    // Starting from another preset proves that the load replaces index, points and table. The ends
    // are compared only through Table, where levels up to 3 hold 10 and levels from 250 hold 240.
    back.SetPresetIndex(3);
    ASSERT_TRUE(back.LoadFromIni(*ini, u"Shadow"));
    EXPECT_EQ(back.PresetIndex, -1);
    EXPECT_EQ(back.Points, c.Points);
    EXPECT_EQ(back.Table, c.Table);
}

TEST(CurvesData, PresetIsStoredByIndex)
{
    TCurvesData c;
    c.SetPresetIndex(7);
    auto ini = New<TIniFile>();
    c.SaveToIni(*ini, u"S");
    // A count of -1 marks a section that names a preset instead of listing points. The default 0
    // differs from both expected values, so a key that was not written fails the test.
    EXPECT_EQ(ini->ReadInteger(u"S", u"cdCount", 0), -1);
    EXPECT_EQ(ini->ReadInteger(u"S", u"cdIndex", 0), 7);
    TCurvesData back;
    ASSERT_TRUE(back.LoadFromIni(*ini, u"S"));
    EXPECT_EQ(back.PresetIndex, 7);
    EXPECT_EQ(back.Name, u"Ring");
    EXPECT_EQ(back.Table, c.Table);
}

// One section that must be refused. The middle point is the same valid (100, 10) in each case, so
// only the count or an end point's X varies.
struct TIniLoadCase {
    int Count;
    int FirstX, LastX;
    const char* Why;
};
constexpr TIniLoadCase kBadIni[] = {
    {1, 0, 255, "one point is too few"},
    {300, 0, 255, "past 255 points"},
    {0, 0, 255, "no count at all"},
    {3, -1, 255, "first point off the levels"},
    {3, 0, 256, "last point off the levels"},
};

TEST(CurvesData, BadIniSectionFailsAndLeavesTheIdentityAsLinear)
{
    for (const TIniLoadCase& k : kBadIni) {
        SCOPED_TRACE(k.Why);
        auto ini = New<TIniFile>();
        // Count 0 stands for a section without the key, so nothing is written for it.
        if (k.Count != 0)
            ini->WriteInteger(u"S", u"cdCount", k.Count);
        ini->WriteInteger(u"S", u"cd0X", k.FirstX);
        ini->WriteInteger(u"S", u"cd1X", 100);
        ini->WriteInteger(u"S", u"cd1Y", 10);
        ini->WriteInteger(u"S", u"cd2X", k.LastX);
        TCurvesData c;
        // Begins with a preset other than 0, so the checks below show that a failed load resets
        // the curve instead of leaving it as it was.
        c.SetPresetIndex(2);
        EXPECT_FALSE(c.LoadFromIni(*ini, u"S"));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(c.Table[size_t(i)], i);
        EXPECT_TRUE(c.Points.empty());
        // The next save must not name the old preset over an identity table.
        EXPECT_EQ(c.PresetIndex, 0);
        auto saved = New<TIniFile>();
        c.SaveToIni(*saved, u"S");
        // The default -5 is no index the test could expect, so a missing cdIndex cannot pass for a
        // stored 0.
        EXPECT_EQ(saved->ReadInteger(u"S", u"cdIndex", -5), 0);
    }
}

// The X of 500 in cd2 ends the middle points, so the valid cd3 is dropped as well. cd0 is not
// written at all, and the load still succeeds.
TEST(CurvesData, InvalidMiddlePointEndsTheMiddlePointsInIni)
{
    auto ini = New<TIniFile>();
    ini->WriteInteger(u"S", u"cdCount", 5);
    ini->WriteInteger(u"S", u"cd1X", 50);
    ini->WriteInteger(u"S", u"cd1Y", 80);
    ini->WriteInteger(u"S", u"cd2X", 500);
    ini->WriteInteger(u"S", u"cd3X", 150);
    ini->WriteInteger(u"S", u"cd3Y", 90);
    ini->WriteInteger(u"S", u"cd4X", 255);
    ini->WriteInteger(u"S", u"cd4Y", 255);
    TCurvesData c;
    ASSERT_TRUE(c.LoadFromIni(*ini, u"S"));
    EXPECT_EQ(c.Points, (std::vector<TCurvePoint>{{50, 80}}));
}

// A binary record from the count on, big-endian.
TRef<TMemoryStream> Record(std::initializer_list<int> words)
{
    auto s = New<TMemoryStream>();
    for (int w : words) {
        // High byte first; the cast keeps only the low eight bits, so 300 is written as 1, 44.
        const uint8_t b[2] = {uint8_t(w >> 8), uint8_t(w)};
        s->Write(std::span<const uint8_t>(b), 2);
    }
    // Writing leaves the position at the end, where a load would find no data.
    s->SetPosition(0);
    return s;
}

TEST(CurvesData, BinaryRecordLoads)
{
    TCurvesData c;
    c.PresetIndex = -1;
    // Count 3, then X and Y of each point: (0, 0), (128, 255), (255, 0), the shape of the Cone
    // preset.
    auto s = Record({3, 0, 0, 128, 255, 255, 0});
    ASSERT_TRUE(c.LoadFromStream(*s));
    TCurvesData cone;
    cone.SetPresetIndex(1);
    EXPECT_EQ(c.Table, cone.Table);
    EXPECT_EQ(c.PresetIndex, -1);
}

TEST(CurvesData, BadBinaryMiddlePointEndsTheMiddlePointsWithoutSkipping)
{
    // Count 4: the second middle point is off the levels, so reading stops there and the
    // record's next words (that middle point's place) are taken as the last point.
    TCurvesData c;
    auto s = Record({4, 0, 0, 60, 200, 300, 0, 255, 255});
    // The last point read is (255, 255) after the bad middle (300, 0).
    ASSERT_TRUE(c.LoadFromStream(*s));
    EXPECT_EQ(c.Points, (std::vector<TCurvePoint>{{60, 200}}));
    EXPECT_EQ(c.LastPoint, (TCurvePoint{255, 255}));

    // Here the words after the bad middle point are not a valid point: the load fails.
    TCurvesData d;
    d.SetPresetIndex(4);
    // After (300, 0) stops the middle points, (900, 1) is taken as the last point and refused. The
    // valid (255, 255) behind it is not searched for.
    auto t = Record({4, 0, 0, 60, 200, 300, 0, 900, 1, 255, 255});
    EXPECT_FALSE(d.LoadFromStream(*t));
    EXPECT_EQ(d.PresetIndex, 0);
    EXPECT_TRUE(d.Points.empty());
}

TEST(CurvesData, BadBinaryRecordsFail)
{
    // Words refers to an array that lives as long as the cases array, so a TCase copied out of
    // this test would be left with a dangling list.
    struct TCase {
        std::initializer_list<int> Words;
        const char* Why;
    };
    // Counts 1 and 256 lie just outside the accepted 2..255. The short record ends between the X
    // and Y of its second point, and the last case shows that Y is held to the levels as well as
    // X.
    const TCase cases[] = {
        {{1, 0, 0, 255, 255}, "count 1"},
        {{256, 0, 0, 255, 255}, "count 256"},
        {{3, 0, 0, 128}, "short record"},
        {{}, "empty stream"},
        {{2, 0, 256, 255, 255}, "first point off the levels"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Why);
        TCurvesData c;
        c.SetPresetIndex(9);
        auto s = Record(k.Words);
        EXPECT_FALSE(c.LoadFromStream(*s));
        EXPECT_EQ(c.PresetIndex, 0);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(c.Table[size_t(i)], i);
    }
}

}  // namespace
}  // namespace kov
