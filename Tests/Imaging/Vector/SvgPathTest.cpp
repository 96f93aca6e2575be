// SVG path text, gradients, shape builders and the rectangle operations of vector drawing.
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxRasterizerUtils.h"
#include "qxSvgUtils.h"
#include <map>
#include <string>
#include <vector>

namespace kov {

// Path points compare and print by value (found by argument lookup in kov).
inline bool operator==(const TPathPoint& a, const TPathPoint& b)
{
    // Coordinates are compared exactly, without a tolerance, so expected points in the tables must
    // be values a float holds exactly, such as 0.5.
    return a.X == b.X && a.Y == b.Y && a.Kind == b.Kind;
}

inline void PrintTo(const TPathPoint& p, std::ostream* os)
{
    *os << "(" << p.X << "," << p.Y << " k" << p.Kind << ")";
}

namespace {

// Takes just the first Count entries, so whatever Points holds beyond Count does not take part in
// a comparison.
std::vector<TPathPoint> PointsOf(const TPathData& p)
{
    return {p.Points.begin(), p.Points.begin() + p.Count};
}

// One path text with the points it must leave behind. In the expected points Kind 0 starts a
// subpath, and otherwise Kind counts the points left in the segment, the point itself included: a
// line is 1, a quadratic 2 then 1, a cubic 3, 2, 1.
struct TSvgCase {
    const char16_t* Text;
    // Zero when the whole text was read, else the one-based position where reading stopped. "M
    // 10-5" gives 5, the minus; "M 0 0 L 1" has nine characters and gives 10, just past its end.
    int32_t Result;
    std::vector<TPathPoint> Points;
    const char* Why;
};

TEST(SvgPath, ReadsCommandsAndReportsWhereItStopped)
{
    // Reflection mirrors the last control point in the current point: S after control (2,2) and
    // end (3,3) starts with 2 x 3 - 2 = 4, so (4,4); T after control (2,2) and end (4,0) gets
    // (6,-2). Among the failures, an unknown letter is reported at itself (A at 7), but a known
    // letter that may not stand there just after itself (S at 8). A number out of range is
    // reported at its first digit.
    const TSvgCase cases[] = {
        {u"M 10 10 L 20 10 20 20", 0, {{10, 10, 0}, {20, 10, 1}, {20, 20, 1}},
         "numbers after a line repeat the line"},
        {u"m 10 10 20 0 0 20", 0, {{10, 10, 0}, {30, 10, 1}, {30, 30, 1}},
         "numbers after a relative move are relative lines"},
        {u"M 0 0 H 10 20", 0, {{0, 0, 0}, {10, 0, 1}, {20, 0, 1}}, "H repeated"},
        {u"M 5 5 h 10", 0, {{5, 5, 0}, {15, 5, 1}}, "relative h"},
        {u"M 5 5 V 1 v 2", 0, {{5, 5, 0}, {5, 1, 1}, {5, 3, 1}}, "V and v"},
        {u"M0,0 C 1,1 2,2 3,3 S 5,5 6,6", 0,
         {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {4, 4, 3}, {5, 5, 2}, {6, 6, 1}},
         "S reflects the last control point"},
        {u"M0 0 Q 2 2 4 0 T 8 0", 0,
         {{0, 0, 0}, {2, 2, 2}, {4, 0, 1}, {6, -2, 2}, {8, 0, 1}}, "T reflects"},
        {u"M 1 1 q 1 1 2 0", 0, {{1, 1, 0}, {2, 2, 2}, {3, 1, 1}},
         "relative pairs all from the segment's start"},
        {u"M 1e1,2", 0, {{10, 2, 0}}, "exponent"},
        {u"M 0 0 Z M 1 1", 0, {{0, 0, 0}, {1, 1, 0}}, "close writes nothing"},
        {u"M.5-.5", 4, {}, "a sign does not separate numbers"},
        {u"M+.5 -.5", 0, {{0.5f, -0.5f, 0}}, "signs and bare fractions"},
        {u"", 0, {}, "empty"},
        {u"  \t\n", 0, {}, "only white"},
        {u"T 1 1", 2, {}, "T without a segment before"},
        {u"M 0 0 Z L 1 1", 10, {{0, 0, 0}}, "a line after a close"},
        {u"M 0 0 L 1", 10, {{0, 0, 0}}, "second coordinate missing at the end"},
        {u"M 10-5", 5, {}, "a minus inside a number"},
        {u"L 1 1", 2, {}, "only a move may start"},
        {u"M 0 0 A 1 1 0 0 0 5 5", 7, {{0, 0, 0}}, "arcs are not read"},
        {u"M 0 0 S 1 1 2 2", 8, {{0, 0, 0}}, "S right after a move"},
        {u"M 0 0 L x", 9, {{0, 0, 0}}, "not a number"},
        {u"M 0 0 1e999 1", 7, {{0, 0, 0}}, "a number out of range"},
        {u"M 0 0 L +-1 1", 10, {{0, 0, 0}}, "two signs"},
    };
    for (const TSvgCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TPathData p;
        EXPECT_EQ(ParseSvgPath(c.Text, p, false), c.Result);
        // The points are checked for failing texts too: segments finished before the stop stay in
        // the path, and an unfinished one adds nothing.
        EXPECT_EQ(PointsOf(p), c.Points);
    }
}

TEST(SvgPath, ChainedRelativePairsFollowEachOther)
{
    TPathData p;
    // With true as the last argument each pair is relative to the pair before it: (1,1) + (1,1) =
    // (2,2), then (2,2) + (2,0) = (4,2). With false, as in the table above, the second pair counts
    // from the segment's start and gives (3,1).
    EXPECT_EQ(ParseSvgPath(u"M 1 1 q 1 1 2 0", p, true), 0);
    EXPECT_EQ(PointsOf(p), (std::vector<TPathPoint>{{1, 1, 0}, {2, 2, 2}, {4, 2, 1}}));
}

TEST(SvgPath, ParsedPathFillsLikeTheSameRectangle)
{
    TPathData svg, built;
    // The corners are (2,2), (8,2), (8,6) and (2,6), the same as a rectangle at 2,2 that is 6 wide
    // and 4 high.
    ASSERT_EQ(ParseSvgPath(u"M2 2H8V6H2Z", svg), 0);
    AddPathRect(built, 2, 2, 6, 4);
    auto draw = [](const TPathData& p) {
        auto h = New<TRasterHelper>();
        h->BeginPaint(10, 10, 0);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return the bitmap.
        EXPECT_TRUE(h->DrawPath(p, false));
        return h->EndPaint();
    };
    auto a = draw(svg), b = draw(built);
    // A row is 10 pixels of 4 bytes, so 40 bytes cover it whole.
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(std::vector<uint8_t>(a->Row(y), a->Row(y) + 40),
                  std::vector<uint8_t>(b->Row(y), b->Row(y) + 40));
    // The alpha byte of pixel (3,3), inside the rectangle. Without this check two blank bitmaps
    // would also count as equal.
    EXPECT_EQ(a->Row(3)[4 * 3 + 3], 255);
}

// Puts a pixel together with byte 0 lowest, so the result does not depend on the machine's byte
// order and alpha ends up in the top byte. It reads four bytes a pixel, so a 24-bit bitmap has to
// be read through Row instead.
uint32_t Pixel32(const TDirectBitmap& b, int32_t x, int32_t y)
{
    const uint8_t* p = b.Row(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(LinearGradient, TableRunsBetweenStopsAndDegenerateLineGivesTheFirstEntry)
{
    auto g = New<TLinearGradient>();
    // The stops are added last one first: the table must follow their positions and not the order
    // of the calls.
    g->AddStop(1, 0xFFFFFFFF);
    g->AddStop(0, 0xFF000000);
    g->Build(1);
    EXPECT_EQ(g->Entry(0), 0xFF000000u);
    EXPECT_EQ(g->Entry(1024), 0xFFFFFFFFu);
    EXPECT_EQ(g->Entry(512) & 0xFF, 0x7Fu) << "k x 256 / 1024 = 128: 255 x 128 div 256";
    // The line can be set after Build, and changed again below, because the table holds only
    // colours by position and ColorAt works out the position.
    g->SetLine({0, 0}, {100, 0});
    EXPECT_EQ(g->ColorAt({-5, 3}), 0xFF000000u) << "clamped before the start";
    EXPECT_EQ(g->ColorAt({200, 0}), 0xFFFFFFFFu) << "clamped after the end";
    // Only the part along the line counts: (50,77) falls on x = 50 of 100, which is entry 512 of
    // 1024.
    EXPECT_EQ(g->ColorAt({50, 77}), g->Entry(512)) << "perpendicular projection";
    // A line without length has no direction to project on, so any point has to get the first
    // entry.
    g->SetLine({0, 0}, {0, 0});
    EXPECT_EQ(g->ColorAt({50, 50}), g->Entry(0));

    auto half = New<TLinearGradient>();
    half->AddStop(0.5f, 0xFF336699);
    half->Build(0.5f);
    // Half of alpha 255 is 127.5 and comes out as 0x80. Entry 7 lies far before the stop at 0.5
    // and still has its colour.
    EXPECT_EQ(half->Entry(7), 0x80336699u) << "one stop everywhere, alpha times opacity";
    auto none = New<TLinearGradient>();
    none->Build(1);
    // A table built without stops is opaque black.
    EXPECT_EQ(none->Entry(1000), 0xFF000000u);
}

TEST(LinearGradient, HelperPaintsTheGradientInsteadOfTheColour)
{
    auto g = New<TLinearGradient>();
    g->AddStop(0, 0xFF0000FF);
    g->AddStop(1, 0xFFFF0000);
    // The line ends at x = 8 while the path is 9 pixels wide, so pixel 8 falls exactly on the last
    // stop and pixel 4 on entry 4 x 1024 / 8 = 512. This holds because a pixel is looked up at its
    // whole coordinate; its centre, 4.5, would give entry 576.
    g->SetLine({0, 0}, {8, 0});
    g->Build(1);
    auto h = New<TRasterHelper>();
    h->Gradient = g.Get();
    TPathData p;
    AddPathRect(p, 0, 0, 9, 1);
    h->BeginPaint(9, 1, 0);
    h->DrawPath(p, false);
    auto b = h->EndPaint();
    EXPECT_EQ(Pixel32(*b, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(*b, 8, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(*b, 4, 0), g->Entry(512));
}

TEST(RasterFormats, EachFormatBlendsInItsOwnArithmetic)
{
    // Half-transparent red over opaque black, filled across a whole pixel.
    struct Case {
        TPixelFormat** Format;
        uint32_t Want;
        const char* Why;
    };
    const Case cases[] = {
        {&A8R8G8B8, 0xFF800000u, "straight: red lands at half"},
        {&A8B8G8R8, 0xFF000080u, "swapped: red is the low byte"},
        {&A8r8g8b8, 0xFF800000u, "premultiplied: the same visible colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto b = New<TDirectBitmap>(2, 2, *c.Format);
        // An opaque ground keeps the result's alpha at 255 in each of the three formats, so only
        // the place and the arithmetic of the colour bytes differ.
        b->FillRect({0, 0, 2, 2}, 0xFF000000);
        auto h = New<TRasterHelper>();
        h->Color = 0x80FF0000;
        // This BeginPaint draws into the given bitmap, so the result is read from b and what
        // EndPaint returns is not needed.
        h->BeginPaint(b.Get());
        TPathData p;
        AddPathRect(p, 0, 0, 2, 2);
        h->DrawPath(p, false);
        h->EndPaint();
        // Red lands in byte 2 or, with the swapped order, in byte 0, so these two are compared:
        // 255 x 0x80 / 255 = 0x80. One step of difference is allowed for rounding; alpha has to be
        // exact.
        EXPECT_NEAR(double(Pixel32(*b, 1, 1) & 0xFF), double(c.Want & 0xFF), 1);
        EXPECT_NEAR(double((Pixel32(*b, 1, 1) >> 16) & 0xFF), double((c.Want >> 16) & 0xFF), 1);
        EXPECT_EQ(Pixel32(*b, 1, 1) >> 24, 0xFFu);
    }
    // Premultiplied over a transparent pixel keeps colour bytes at or below alpha.
    auto b = New<TDirectBitmap>(1, 1, A8r8g8b8);
    b->FillRect({0, 0, 1, 1}, 0);
    auto h = New<TRasterHelper>();
    h->Color = 0x80FFFFFF;
    h->BeginPaint(b.Get());
    TPathData p;
    AddPathRect(p, 0, 0, 1, 1);
    h->DrawPath(p, false);
    h->EndPaint();
    const uint32_t px = Pixel32(*b, 0, 0);
    EXPECT_EQ(px >> 24, 0x80u);
    // White at alpha 0x80 is stored as about 0x80 a channel when premultiplied. Straight storage
    // would leave 0xFF here, above the alpha.
    EXPECT_LE(px & 0xFF, px >> 24);
}

TEST(PathShapes, BuildersCoverTheirAreas)
{
    struct Case {
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*Build)(TPathData&);
        int32_t X, Y;
        bool Inside;
        const char* Why;
    };
    // The probed pixels lie wholly inside or outside their shape. For the ellipse with radii 8 and
    // 5, the far corner of pixel (3,9) gives (7/8)² + (1/5)² = 0.81, below 1, so the pixel is
    // fully covered; the ellipse begins at y = 5, so row 3 is empty.
    const Case cases[] = {
        {[](TPathData& p) { AddPathFrame(p, 4, 4, 12, 12, 1); }, 4, 10, true, "frame border"},
        {[](TPathData& p) { AddPathFrame(p, 4, 4, 12, 12, 1); }, 10, 10, false, "frame hole"},
        {[](TPathData& p) { AddPathEllipse(p, 10, 10, 8, 5); }, 10, 10, true, "ellipse centre"},
        {[](TPathData& p) { AddPathEllipse(p, 10, 10, 8, 5); }, 10, 3, false, "above ellipse"},
        {[](TPathData& p) { AddPathEllipse(p, 10, 10, 8, 5); }, 3, 9, true, "left in ellipse"},
        {[](TPathData& p) { AddPathRoundRect(p, 2, 2, 16, 16, 6); }, 2, 2, false,
         "cut corner"},
        {[](TPathData& p) { AddPathRoundRect(p, 2, 2, 16, 16, 6); }, 10, 2, true, "top side"},
        {[](TPathData& p) { AddPathRoundRectQuad(p, 2, 2, 16, 16, 6); }, 2, 2, false,
         "cut corner, quadratic"},
        {[](TPathData& p) { AddPathRoundRectQuad(p, 2, 2, 16, 16, 6); }, 17, 10, true,
         "right side, quadratic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPathData p;
        c.Build(p);
        auto h = New<TRasterHelper>();
        h->BeginPaint(20, 20, 0);
        EXPECT_TRUE(h->DrawPath(p, false));
        auto b = h->EndPaint();
        // Only full or no coverage passes, so a new case must not probe a pixel that an edge runs
        // through.
        EXPECT_EQ(Pixel32(*b, c.X, c.Y) >> 24, c.Inside ? 255u : 0u);
    }
}

TEST(RectOps, FillFrameAndClipping)
{
    auto b = New<TDirectBitmap>(6, 6, A8R8G8B8);
    b->FillRect({0, 0, 6, 6}, 0);
    // The four numbers are left, top, right and bottom, the last two exclusive. Cut with the clip,
    // -3..3 becomes 1..3, so pixels 1 and 2 are painted and 0 is not. The clip itself may reach
    // past the bitmap.
    FillRectClipped(b.Get(), -3, -3, 3, 3, 0xFF111111, {1, 1, 100, 100});
    EXPECT_EQ(Pixel32(*b, 0, 0), 0u);
    EXPECT_EQ(Pixel32(*b, 2, 2), 0xFF111111u);
    FillRectClipped(b.Get(), 4, 4, 2, 6, 0xFF222222, {0, 0, 6, 6});  // empty
    EXPECT_EQ(Pixel32(*b, 4, 4), 0u);

    b->FillRect({0, 0, 6, 6}, 0);
    // The first colour paints left and top, the second right and bottom. The second also gets the
    // two corners where they meet, (3,0) and (0,3); the inside is left alone.
    DrawFrameRect(b.Get(), {0, 0, 4, 4}, 0xFFAAAAAA, 0xFF555555, {0, 0, 6, 6});
    EXPECT_EQ(Pixel32(*b, 0, 0), 0xFFAAAAAAu);
    EXPECT_EQ(Pixel32(*b, 0, 3), 0xFF555555u) << "left column without its bottom pixel";
    EXPECT_EQ(Pixel32(*b, 3, 0), 0xFF555555u) << "top row without its last pixel";
    EXPECT_EQ(Pixel32(*b, 1, 1), 0u);
}

TEST(RectOps, ClippedVerticalGradientMatchesTheUnclippedFill)
{
    auto whole = New<TDirectBitmap>(3, 10, A8R8G8B8);
    auto part = New<TDirectBitmap>(3, 10, A8R8G8B8);
    whole->FillRect({0, 0, 3, 10}, 0);
    part->FillRect({0, 0, 3, 10}, 0);
    FillVertGradient(whole.Get(), {0, 0, 3, 10}, {0, 0, 3, 10}, 0xFF000000, 0x80FFC864);
    // The colours must run over the full rectangle and not over the clip: row 5 has to be the
    // middle of the gradient, not its first colour again.
    FillVertGradient(part.Get(), {0, 0, 3, 10}, {0, 5, 3, 10}, 0xFF000000, 0x80FFC864);
    EXPECT_EQ(Pixel32(*whole, 1, 0), 0xFF000000u);
    for (int32_t y = 0; y < 10; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Pixel32(*part, 1, y), y < 5 ? 0u : Pixel32(*whole, 1, y));
    }
    // Row y gets y / height of the way, so the last row stops short of the end colour: blue is
    // about 100 x 9 / 10 = 90, or 0x5A, and not 0x64.
    EXPECT_GT(Pixel32(*whole, 1, 9) & 0xFF, 0x50u);
    // No height: nothing.
    FillVertGradient(part.Get(), {0, 3, 3, 3}, {0, 0, 3, 10}, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Pixel32(*part, 0, 3), 0u);

    auto rgb = New<TDirectBitmap>(2, 4, R8G8B8);
    FillVertGradient(rgb.Get(), {0, 0, 2, 4}, {0, 0, 2, 4}, 0xFF000000, 0xFF000000 | 0x404040);
    EXPECT_EQ(rgb->Row(0)[0], 0);
    // Byte 3 is the first byte of the second pixel at three bytes a pixel, which also checks the
    // step between pixels. Row 2 of 4 is halfway: 0x40 x 2 / 4 = 0x20.
    EXPECT_EQ(rgb->Row(2)[3], 0x20);
}

// A bitmap's pixels as text, one line a row: '.' for 0, else the letter the colour maps to.
std::string Picture(const TDirectBitmap& b, const std::map<uint32_t, char>& letters)
{
    std::string s;
    for (int32_t y = 0; y < b.Height(); ++y) {
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint32_t p = Pixel32(b, x, y);
            // A colour that is not in the map shows as '?', so a wrong blend is visible in the
            // failure text instead of throwing from at().
            s += p == 0 ? '.' : letters.count(p) ? letters.at(p) : '?';
        }
        s += '\n';
    }
    return s;
}

TEST(RectOps, BevelFramePaintsItsRingsInOrder)
{
    // The five colours differ only in their low byte, one for each argument of DrawBevelFrame, so
    // the picture tells which ring painted a pixel: L and D the outer one, l and d the inner one,
    // f the inside.
    const std::map<uint32_t, char> letters{{0xFF0000A1, 'L'}, {0xFF0000A2, 'l'},
                                           {0xFF0000D1, 'D'}, {0xFF0000D2, 'd'},
                                           {0xFF0000F0, 'f'}};
    struct Case {
        int32_t W, H;
        const char* Want;
    };
    const Case cases[] = {
        {6, 5, "LLLLLD\n"
               "LllldD\n"
               "Llffd" "D\n"
               "LddddD\n"
               "DDDDDD\n"},
        // No interior; the dark outer ring wins over the light one where they overlap.
        {4, 4, "LLLD\n"
               "LldD\n"
               "LddD\n"
               "DDDD\n"},
        {1, 1, "D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        auto b = New<TDirectBitmap>(c.W, c.H, A8R8G8B8);
        b->FillRect({0, 0, c.W, c.H}, 0);
        DrawBevelFrame(b.Get(), 0xFF0000A1, 0xFF0000A2, 0xFF0000D1, 0xFF0000D2, 0xFF0000F0);
        EXPECT_EQ(Picture(*b, letters), c.Want);
    }
}

TEST(RectOps, ArrowTrianglesPointEitherWayAndStayOnTheBitmap)
{
    const std::map<uint32_t, char> letters{{0xFF123456, '#'}};
    struct Case {
        int32_t X, Y, Height;
        bool Right;
        int32_t W, H;
        const char* Want;
    };
    // Row i of a triangle is min(i + 1, Height - i, Height / 2) pixels wide: height 7 gives 1, 2,
    // 3, 3, 3, 2, 1. Pointing left, the rows end at X + Height / 2 instead of starting at X.
    // Height 1 has half 0 and paints nothing. In the first huge case bitmap row 1 is row
    // 1000000001, 999999999 wide, so it starts at x = 1.
    const Case cases[] = {
        {1, 0, 7, true, 5, 7, ".#...\n.##..\n.###.\n.###.\n.###.\n.##..\n.#...\n"},
        {1, 0, 7, false, 5, 7, "...#.\n..##.\n.###.\n.###.\n.###.\n..##.\n...#.\n"},
        {0, 0, 6, true, 4, 6, "#...\n##..\n###.\n###.\n##..\n#...\n"},
        {-1, -2, 7, true, 3, 4, "##.\n##.\n##.\n#..\n"},
        {0, 0, 1, true, 2, 2, "..\n..\n"},
        {0, 0, -9, true, 2, 2, "..\n..\n"},
        // Far larger than the bitmap: only its rows are walked.
        {0, -1000000000, 2000000000, false, 2, 2, "##\n.#\n"},
        {-999999998, -1000000000, 2000000000, false, 3, 2, "##.\n##.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Height) + (c.Right ? " right" : " left"));
        auto b = New<TDirectBitmap>(c.W, c.H, A8R8G8B8);
        b->FillRect({0, 0, c.W, c.H}, 0);
        DrawArrowTriangle(b.Get(), c.X, c.Y, c.Height, 0xFF123456, c.Right);
        EXPECT_EQ(Picture(*b, letters), c.Want);
    }
}

}  // namespace
}  // namespace kov
