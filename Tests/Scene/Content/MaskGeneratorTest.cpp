// Preset masks: names, parsing, equality, grey masks against a double-precision reference,
// normal maps byte for byte, plasma seeds, stopped renderings and refused records.
#include "Dev3DMath.h"
#include "MaskGenerator.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace kov {
namespace {

// The channels are ints rather than bytes so that tests can add and weight them without wrapping:
// the lens filter below sums up to 16 x 255 = 4080.
struct TRgb {
    int R, G, B;
};

// Reads one pixel of a 24-bit bitmap. A row holds three bytes per pixel in the order blue, green,
// red, so they are swapped here. The cast result is used unchecked: the image must exist and hold
// a TSysBitmap in that format, with x and y inside it.
TRgb PixelOf(TImage* image, int x, int y)
{
    auto* b = dynamic_cast<TSysBitmap*>(image->GetBitmap());
    const uint8_t* p = b->ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

TEST(MaskNames, WriteEveryFieldAndReadThemBack)
{
    TPresetMaskParams p;
    p.Kind = 3;
    p.Width = 1024;
    p.Height = 768;
    p.Param2 = 5;
    p.ZeroAtOrigin = true;
    p.Direction = 1;
    // The name lists width, height, kind, Param1 to Param4, ZeroAtOrigin and Direction, in that
    // order. Fields left alone appear as 0, so positions stay fixed for the parser.
    EXPECT_EQ(FormatPresetMaskName(p), u"PresetedMask:1024:768:3:0:5:0:0:1:1");
    p.Param1 = 0.5f;
    p.Param3 = 30;
    p.Param4 = -12.25f;
    const TPresetMaskParams back = ParsePresetMaskName(FormatPresetMaskName(p));
    EXPECT_TRUE(SamePresetMask(p, back));
    EXPECT_EQ(back.Param1, 0.5f);
    EXPECT_EQ(back.Param4, -12.25f);
    EXPECT_EQ(FormatPresetMaskName(back), FormatPresetMaskName(p));
    // Index k + 1 shifts the range -1..6 onto 0..7, so both ends probe a kind just outside the
    // valid 0..5 and expect Unknown.
    const std::u16string names[] = {u"Unknown", u"Rect",        u"Circle",      u"Lens",
                                    u"Wave",    u"CircleWaves", u"PlasmaWaves", u"Unknown"};
    for (int k = -1; k <= 6; ++k)
        EXPECT_EQ(MaskKindName(k), names[k + 1]);
}

TEST(MaskNames, ParsingFallsBackToDefaults)
{
    struct Case {
        const char16_t* Name;
        int W, H, Kind;
        float P1;
        bool Zero;
        const char* Why;
    };
    // Each field falls back alone: a bad one takes its default (512 for a size, 0 for the rest)
    // and the ones after it are still read. A negative height is a valid number here and comes
    // through as -4; refusing it is left to Generate.
    const Case cases[] = {
        {u"PresetedMask:", 512, 512, 0, 0, false, "nothing after the prefix"},
        {u"PresetedMask:100:50:9", 100, 50, 0, 0, false, "kind 9 is Rect"},
        {u"PresetedMask:100:50:abc:7", 100, 50, 0, 7, false, "kind abc is Rect"},
        {u"PresetedMask: 64: 32:1: 2.5", 64, 32, 1, 2.5f, false, "leading blanks"},
        {u"PresetedMask:x:y:2:1e99:0:0:0:1", 512, 512, 2, 0, true, "no numbers, too large"},
        {u"PresetedMask:8:8:0:nan:0:0:0:yes:3:extra", 8, 8, 0, 0, false, "nan, not exactly 1"},
        {u"PresetedMask:99999999999:-4", 512, -4, 0, 0, false, "beyond 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TPresetMaskParams p = ParsePresetMaskName(c.Name);
        EXPECT_EQ(p.Width, c.W);
        EXPECT_EQ(p.Height, c.H);
        EXPECT_EQ(p.Kind, c.Kind);
        EXPECT_EQ(p.Param1, c.P1);
        EXPECT_EQ(p.ZeroAtOrigin, c.Zero);
    }
}

TEST(MaskNames, SameMaskComparesOnlyWhatTheKindUses)
{
    struct Case {
        uint8_t Kind;
        // The lambdas capture nothing, so they convert to plain function pointers and fit in the
        // table.
        void (*Change)(TPresetMaskParams&);
        bool Same;
        const char* Why;
    };
    const Case cases[] = {
        {1, [](TPresetMaskParams& p) { p.Param2 = 9; }, true, "circle ignores Param2"},
        {1, [](TPresetMaskParams& p) { p.Param1 = 9; }, false, "circle uses Param1"},
        {3, [](TPresetMaskParams& p) { p.Direction = 2; }, false, "wave uses Direction"},
        {3, [](TPresetMaskParams& p) { p.Param1 = 9; }, true, "wave ignores Param1"},
        {0, [](TPresetMaskParams& p) { p.Param3 = 9; }, true, "rect ignores Param3"},
        {5, [](TPresetMaskParams& p) { p.Param3 = 9; }, false, "plasma uses its seed"},
        {2, [](TPresetMaskParams& p) { p.Width = 9; }, false, "sizes always count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPresetMaskParams a;
        a.Kind = c.Kind;
        // Both records start identical and only b is changed, so the result depends on that single
        // field and the kind.
        TPresetMaskParams b = a;
        c.Change(b);
        EXPECT_EQ(SamePresetMask(a, b), c.Same);
    }
    // Equal for the image, different by name: the name carries every field.
    TPresetMaskParams a, b;
    a.Kind = b.Kind = 1;
    b.Param2 = 3;
    EXPECT_NE(FormatPresetMaskName(a), FormatPresetMaskName(b));
}

// The grey masks straight from their geometry, in double precision.
double EaseRef(double x)
{
    // Two parabolas that meet at x = 0.5 with the value 0.5 and the same slope 2, so the edge has
    // no kink. It runs from 0 at x = 0 to 1 at x = 1.
    return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
}
// Grey level at distance d from a centre, for a shape of radius r whose soft edge of width e lies
// inside the radius. With r = 10 and e = 4, d = 5 gives 255, d = 8 gives x = 0.5 and so 127.5, and
// d = 11 gives 0.
double SoftRef(double d, double r, double e)
{
    // A zero edge width would divide by zero in the last line, so it becomes a hard step, with d =
    // r still inside.
    if (e == 0)
        return d <= r ? 255 : 0;
    if (d < r - e)
        return 255;
    if (d > r)
        return 0;
    return 255 - 255 * EaseRef((d - r + e) / e);
}
// A rounded rectangle: the distance outside the inner rectangle of the corner centres.
double RectRef(int x, int y, int w, int h, double p1, double p2)
{
    // Corner radius: Param2 per cent of half the shorter side, cut to a whole number. For 61 x 40
    // and 50 per cent that is min(30, 20) x 50 / 100 = 10.
    const int m = int(std::trunc(std::min(w / 2, h / 2) * p2 / 100));
    // The added 1 keeps the edge at least one pixel wide, so rectangles do not reach the hard step
    // in SoftRef. With m = 10 and 30 per cent, e is 4.
    const double e = m * p1 / 100 + 1;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // Last column and row of the inner rectangle, inclusive. For 61 x 40 with m = 10 it spans
    // columns 10..50 and rows 10..29.
    const int right = w - m - 1, bottom = h - m - 1;
    const bool inX = x >= m && x <= right, inY = y >= m && y <= bottom;
    if (inX && inY)
        return 255;
    // Level with the inner rectangle the edge is straight, so only the distance from the middle
    // line counts. For h = 40, cy is 19.5 and row 0 lies exactly at the radius, which gives 0.
    if (inX)
        return SoftRef(std::abs(y - cy), cy, e);
    if (inY)
        return SoftRef(std::abs(x - cx), cx, e);
    // What remains are the four corners, each measured from the nearest corner centre. At 32 x 32
    // with Param2 = 100, m is 16 and right is 15, so the inner rectangle is empty and all pixels
    // come this way, giving a disc.
    const double ox = x < m ? m : right, oy = y < m ? m : bottom;
    return SoftRef(std::hypot(x - ox, y - oy), m, e);
}

TEST(MaskGrey, RectAndCircleFollowTheirGeometry)
{
    TRef<TMaskGenerator> g = New<TMaskGenerator>();
    struct Case {
        uint8_t Kind;
        int W, H;
        float P1, P2;
    };
    // The rows cover rounded corners with a soft edge, corners that fill the whole square, no
    // corners at all (m = 0, so white throughout), a stretched circle, and a circle with edge
    // width 0, which takes the hard step.
    const Case cases[] = {{0, 61, 40, 30, 50}, {0, 32, 32, 0, 100}, {0, 20, 9, 80, 0},
                          {1, 50, 30, 40, 0},  {1, 17, 17, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Kind) << " " << c.W << "x" << c.H);
        TPresetMaskParams p;
        p.Kind = c.Kind;
        p.Width = c.W;
        p.Height = c.H;
        p.Param1 = c.P1;
        p.Param2 = c.P2;
        TRef<TImage> img = g->Generate(p);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.FileName, FormatPresetMaskName(p));
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                double want;
                if (c.Kind == 0) {
                    want = RectRef(x, y, c.W, c.H, c.P1, c.P2);
                } else {
                    const double cx = (c.W - 1) / 2.0, cy = (c.H - 1) / 2.0;
                    // Stretching y by the aspect ratio turns the ellipse into a circle of radius
                    // cx, so one distance serves both axes. At 50 x 30, cy x k is about 24.2
                    // against cx = 24.5.
                    const double k = double(c.W) / c.H;
                    want = SoftRef(std::hypot((y - cy) * k, x - cx), cx,
                                   std::min(c.W / 2, c.H / 2) * c.P1 / 100.0);
                }
                const TRgb px = PixelOf(img.Get(), x, y);
                // One grey level of tolerance covers rounding against the double-precision
                // reference. The channels are then compared exactly, because a grey mask must not
                // pick up a tint.
                ASSERT_NEAR(px.R, want, 1) << x << "," << y;
                ASSERT_EQ(px.R, px.G);
                ASSERT_EQ(px.R, px.B);
            }
    }
}

// Normal bytes of a vector normalised by the layer's own routine.
TRgb Encode(double x, double y, double z)
{
    // X and Y map from -1..1 to 1..255 around 128, while Z maps from 0..1 to 0..255. An untilted
    // normal (0, 0, 1) therefore becomes 128, 128, 255, the flat colour the tests below expect.
    const TVec3F n = NormalizeVec3F({float(x), float(y), float(z)});
    return {(int(std::nearbyint(127.0 * n.X)) + 128) & 255,
            (int(std::nearbyint(127.0 * n.Y)) + 128) & 255, int(std::nearbyint(255.0 * n.Z)) & 255};
}

TEST(MaskNormal, WavesMatchTheirFormulasByteForByte)
{
    TRef<TMaskGenerator> g = New<TMaskGenerator>();
    const double pi2 = 2 * std::numbers::pi;
    TPresetMaskParams wave;
    wave.Kind = 3;
    wave.Width = 40;
    wave.Height = 24;
    wave.Param2 = 3;
    wave.Param3 = 10;
    wave.Param4 = 30;
    wave.Direction = 1;
    TRef<TImage> img = g->Generate(wave);
    ASSERT_TRUE(img);
    // o is a phase of 35 per cent of a turn, k puts Param2 = 3 full waves on the 24 rows, and tau
    // is Param4 = 30 degrees in radians.
    const double o = 35 * pi2 / 100, k = pi2 * 3 / 24, tau = 30 * pi2 / 360;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            // cos(pi / 2) is about 6e-17 in double precision, so x adds practically nothing and
            // the waves run down the rows. Row 0 gives cos(126 degrees) / 2, about -0.29, which
            // tau then splits between X and Y.
            const double t = std::cos(y * k + x * std::cos(std::numbers::pi / 2) * k + o) / 2;
            const TRgb want = Encode(t * std::cos(tau), t * std::sin(tau), 1);
            const TRgb got = PixelOf(img.Get(), x, y);
            ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
        }
    // Without this flag the phase leaves pixel (0, 0) tilted, as the loop above has shown. With it
    // the origin must be flat.
    wave.ZeroAtOrigin = true;
    img = g->Generate(wave);
    const TRgb origin = PixelOf(img.Get(), 0, 0);
    EXPECT_TRUE(origin.R == 128 && origin.G == 128 && origin.B == 255);

    TPresetMaskParams rings;
    rings.Kind = 4;
    rings.Width = 30;
    rings.Height = 20;
    rings.Param2 = 2;
    img = g->Generate(rings);
    // The rings end at half the shorter side, here 20 / 2 = 10. Pixels beyond that stay flat.
    const int rho = 10;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const double dx = 15 - x, dy = 10 - y, d = std::hypot(dx, dy);
            TRgb want{128, 128, 255};
            // The centre is left out because dividing by d = 0 below has no direction to give.
            if (d <= rho && d > 0) {
                // The factor with the fourth power is near 1 for most of the radius and reaches 0
                // at d = rho, so the rings run into the flat surround without a step.
                const double a = -std::cos(d * pi2 * 2 / rho + 25 * pi2 / 100) *
                                 (1 - std::pow(d / rho, 4));
                want = Encode(a * dx / d, a * dy / d, 1);
            }
            const TRgb got = PixelOf(img.Get(), x, y);
            ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
        }
}

TEST(MaskNormal, LensIsACapSmoothedOnce)
{
    TRef<TMaskGenerator> g = New<TMaskGenerator>();
    TPresetMaskParams lens;
    lens.Kind = 2;
    lens.Width = 24;
    lens.Height = 16;
    lens.Param1 = 50;
    TRef<TImage> img = g->Generate(lens);
    // The unsmoothed map, then the 1 2 1 filter inside the border.
    TRgb raw[16][24];
    // Expected values for Param1 = 50 on 24 x 16: centre (12, 8) and squared radius 36. Inside the
    // lens q is below 36, so s - q stays above 100 and the root is always defined.
    const double cx = 12, cy = 8, r2 = 36, s = 100 + 36;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const double dx = cx - x, dy = cy - y, q = dx * dx + dy * dy;
            raw[y][x] = q < r2 ? Encode(dx, dy, 2 * std::sqrt(s - q)) : TRgb{128, 128, 255};
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            TRgb want = raw[y][x];
            // The filter needs all eight neighbours, so the outermost rows and columns keep their
            // raw values. It reads raw and not its own output, which would smooth some pixels
            // twice.
            if (x > 0 && y > 0 && x < 23 && y < 15) {
                int sum[3] = {};
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        // Weights are 4 in the middle, 2 beside it and 1 at the corners, 16 in
                        // all. The integer division below cuts the fraction, and a flat area keeps
                        // its value: 16 x 255 / 16 = 255.
                        const int w = (2 - std::abs(i)) * (2 - std::abs(j));
                        sum[0] += w * raw[y + j][x + i].R;
                        sum[1] += w * raw[y + j][x + i].G;
                        sum[2] += w * raw[y + j][x + i].B;
                    }
                want = {sum[0] / 16, sum[1] / 16, sum[2] / 16};
            }
            const TRgb got = PixelOf(img.Get(), x, y);
            ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
        }
    // A strength below one rounds to the factor 1, as 100 does.
    lens.Param1 = 0.3f;
    TRef<TImage> weak = g->Generate(lens);
    lens.Param1 = 100;
    TRef<TImage> hundred = g->Generate(lens);
    // This pixel lies 3 columns and 2 rows off the centre. At the centre itself dx and dy are
    // zero, so the strength would hardly show.
    const TRgb a = PixelOf(weak.Get(), 9, 6), b = PixelOf(hundred.Get(), 9, 6);
    EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B);
}

TEST(MaskPlasma, SeedsRepeatAndTheExponentIsLimited)
{
    TRef<TMaskGenerator> g = New<TMaskGenerator>();
    TPresetMaskParams p;
    p.Kind = 5;
    p.Width = 48;
    p.Height = 32;
    p.Param2 = 3;
    p.Param3 = 12.34f;
    // Collects the 3 x Width pixel bytes of each row, leaving out any padding at the row ends, so
    // that two images can be compared as plain vectors.
    auto bytes = [&](const TPresetMaskParams& q) {
        TRef<TImage> img = g->Generate(q);
        std::vector<uint8_t> out;
        auto* b = dynamic_cast<TSysBitmap*>(img->GetBitmap());
        for (int y = 0; y < q.Height; ++y)
            out.insert(out.end(), b->ScanLine(y), b->ScanLine(y) + 3 * q.Width);
        return out;
    };
    const std::vector<uint8_t> first = bytes(p);
    EXPECT_EQ(bytes(p), first);
    TPresetMaskParams other = p;
    // The seeds differ only in the second decimal, so cutting the seed to a whole number would
    // make both images equal and fail here.
    other.Param3 = 12.35f;
    EXPECT_NE(bytes(other), first);
    // Grey, and not one flat level.
    EXPECT_NE(std::count(first.begin(), first.end(), first[0]), ptrdiff_t(first.size()));
    for (size_t i = 0; i < first.size(); i += 3)
        ASSERT_TRUE(first[i] == first[i + 1] && first[i] == first[i + 2]);
    // The exponent stops at 3.0: contrast 200 and 1000 give one image; scale 0.25 is scale 1.
    TPresetMaskParams c200 = p, c1000 = p, s1 = p, s025 = p;
    c200.Param1 = 200;
    c1000.Param1 = 1000;
    EXPECT_EQ(bytes(c200), bytes(c1000));
    s025.Param2 = 0.25f;
    s1.Param2 = 0.1f;
    EXPECT_EQ(bytes(s025), bytes(s1));
}

TEST(MaskGenerate, RefusedRecordsGiveNoImageAndAStopStillNamesIt)
{
    TRef<TMaskGenerator> g = New<TMaskGenerator>();
    struct Case {
        int W, H;
        uint8_t Kind;
        float P3;
        const char* Why;
    };
    // 100000 x 100000 is 10^10 pixels: each side fits an int but the product does not fit 32 bits.
    // The seed 3e9 is above 2147483647, the largest signed 32-bit value.
    const Case refused[] = {{0, 10, 0, 0, "zero width"},    {10, -1, 1, 0, "negative height"},
                            {100000, 100000, 0, 0, "too large"},
                            {10, 10, 5, -1, "negative seed"}, {10, 10, 5, 3e9f, "seed past 32 bits"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Why);
        TPresetMaskParams p;
        p.Width = c.W;
        p.Height = c.H;
        p.Kind = c.Kind;
        p.Param3 = c.P3;
        EXPECT_FALSE(g->Generate(p));
    }
    int rows = 0;
    // The callback asks for a stop on its second call. The count is checked afterwards, so a
    // generator that went on calling after the stop would be caught.
    g->OnProgress = [&](TMaskGenerator*, bool& stop) { stop = ++rows >= 2; };
    TPresetMaskParams p;
    p.Kind = 1;
    p.Width = p.Height = 20;
    TRef<TImage> img = g->Generate(p);
    ASSERT_TRUE(img);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(img->Params.FileName, FormatPresetMaskName(p));
    // Rows after the stop keep the bitmap's black.
    const TRgb late = PixelOf(img.Get(), 10, 10);
    // In a finished 20 x 20 circle this pixel lies beside the centre and would be white, so black
    // shows that its row was not drawn.
    EXPECT_EQ(late.R + late.G + late.B, 0);
}

}  // namespace
}  // namespace kov
