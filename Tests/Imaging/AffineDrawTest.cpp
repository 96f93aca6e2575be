// The affine drawers against pictures computed here by the definition of the placement: each
// destination pixel centre mapped back into the source in doubles, sampled bilinearly in floats
// and composited in floats.
#include "KovTest.h"
#include "SysAffineDraw.h"
#include "SysAffineDrawer.h"
#include "SysBilinearDrawer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxAffineUtils.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kov {
namespace {

// A smooth picture (neighbours differ by a few levels, so the drawers' 16.16 steps stay within
// one level of exact sampling) with a band of alpha running from transparent to opaque.
TRef<TSysBitmap> AffineTestPicture(int32_t w, int32_t h, TPixelFormat* format)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    const int32_t bytes = b->BytesPerPixel();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->ScanLine(y) + x * bytes;
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.21 + y * 0.07));
            p[1] = uint8_t(128 + 100 * std::cos(x * 0.05 - y * 0.17));
            // Rises along the diagonal and is capped from x + y = 64 on, which a 40 x 30 picture
            // reaches near its last corner.
            p[2] = uint8_t(std::min(255, 4 * (x + y)));
            if (bytes == 4) {
                // Opaque left part, then a ramp to transparent, then a transparent strip.
                const int32_t a = x < w / 3 ? 255 : std::max(0, 255 - (x - w / 3) * 12);
                // At width 40 columns 0 to 13 are opaque, column 20 has 255 - 7 * 12 = 171, and
                // columns 35 to 39 are fully transparent. The colours above are not multiplied by
                // this alpha.
                p[3] = uint8_t(a);
            }
        }
    }
    return b;
}

// The value lists a pixel's bytes in memory order; a format of three bytes leaves the fourth
// unused.
TRef<TSysBitmap> FilledBitmap(int32_t w, int32_t h, TPixelFormat* format,
                              std::array<uint8_t, 4> value)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            std::copy_n(value.begin(), b->BytesPerPixel(), b->ScanLine(y) + x * b->BytesPerPixel());
    return b;
}

// Source point (s, t) lands at origin + s * axis X + t * axis Y. The numbers are kept as doubles
// for the reference, while the drawers under test get them as floats.
struct TPlacement {
    double OX, OY, AX, AY, BX, BY;  // origin, axis X, axis Y
    const char* Why;

    TPointF Origin() const { return MakePointF(float(OX), float(OY)); }
    TVec2F AxisX() const { return MakeVec2F(float(AX), float(AY)); }
    TVec2F AxisY() const { return MakeVec2F(float(BX), float(BY)); }

    // The source point of destination point (px, py).
    void Inverse(double px, double py, double& s, double& t) const
    {
        // Solves the two equations of the placement by determinants, so the axes must not be
        // parallel. With origin (5.25, 7.75) and scales 1.7 and 2.3, point (8.65, 12.35) gives dx
        // = 3.4, dy = 4.6, det = 3.91, and so s = t = 2.
        const double det = AX * BY - BX * AY;
        const double dx = px - OX, dy = py - OY;
        s = (dx * BY - dy * BX) / det;
        t = (dy * AX - dx * AY) / det;
    }
};

// Rotations, scales, shears and mirrors, each placing a 40 x 30 picture inside 96 x 96.
std::vector<TPlacement> AffineTestPlacements()
{
    std::vector<TPlacement> list;
    // Axis Y is axis X turned by a further 90 degrees, which keeps the picture's shape and makes
    // the determinant scale * scale. With y running downwards a positive angle turns clockwise.
    auto rotated = [&](double degrees, double scale, double ox, double oy, const char* why) {
        const double r = degrees * std::numbers::pi / 180;
        list.push_back({ox, oy, scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r),
                        scale * std::cos(r), why});
    };
    list.push_back({3, 4, 1, 0, 0, 1, "identity, shifted"});
    list.push_back({5.25, 7.75, 1.7, 0, 0, 2.3, "enlarged unevenly, fractional origin"});
    list.push_back({2, 3, 0.45, 0, 0, 0.6, "reduced"});
    rotated(30, 1.3, 40, 2, "rotated 30 degrees and enlarged");
    rotated(-65, 0.8, 10, 50, "rotated -65 degrees and reduced");
    // Both axes point backwards, so the origin is the picture's bottom right corner on the target:
    // it covers x 30 to 70 and y 30 to 60.
    rotated(180, 1.0, 70, 60, "turned over");
    list.push_back({10, 10, 1.2, 0.5, 0.7, 1.1, "sheared"});
    // The one placement with a negative determinant (-2.25), where the corners run round the other
    // way. It reaches from x = 80 back to 20.
    list.push_back({80, 5, -1.5, 0, 0, 1.5, "mirrored"});
    return list;
}

// Bilinear sample of one byte at sample point (sx, sy) (pixel centres at whole numbers), the
// neighbours beyond the edge clamped to it; colours premultiplied by their own alpha when
// asked.
double AffineRefSample(const TSysBitmap* s, double sx, double sy, int32_t c, bool premultiply)
{
    const int32_t bytes = s->BytesPerPixel();
    // Rounding down matters for points just before the first pixel: -0.25 gives neighbour -1 and
    // weight 0.75, and clamping then turns both neighbours into pixel 0. Truncation would give a
    // negative weight.
    const double fx0 = std::floor(sx), fy0 = std::floor(sy);
    const double fx = sx - fx0, fy = sy - fy0;
    auto at = [&](double px, double py) {
        const int32_t x = std::clamp(int32_t(px), 0, s->Width() - 1);
        const int32_t y = std::clamp(int32_t(py), 0, s->Height() - 1);
        const uint8_t* p = s->ScanLine(y) + x * bytes;
        // Each neighbour is multiplied by its own alpha before the mixing, which is not the same
        // as sampling colour and alpha apart and multiplying afterwards. It needs a format with a
        // fourth byte.
        return premultiply ? p[c] * (p[3] / 255.0) : double(p[c]);
    };
    return at(fx0, fy0) * (1 - fx) * (1 - fy) + at(fx0 + 1, fy0) * fx * (1 - fy) +
           at(fx0, fy0 + 1) * (1 - fx) * fy + at(fx0 + 1, fy0 + 1) * fx * fy;
}

// Where the destination pixel's centre lands: 1 well inside the picture, 0 well outside, -1
// too near the edge to tell after rounding.
int32_t AffineCoverage(const TPlacement& pl, int32_t x, int32_t y, int32_t w, int32_t h)
{
    double s, t;
    pl.Inverse(x + 0.5, y + 0.5, s, t);
    // A margin in source pixels for the drawers' rounding: across a width of 40, s = 40.02 is
    // outside, 39.995 is left undecided and 39.98 is inside.
    constexpr double kNear = 0.01;
    if (s < -kNear || t < -kNear || s > w + kNear || t > h + kNear)
        return 0;
    // Points clearly outside have already returned, so this catches just the strip along the
    // edges.
    if (s < kNear || t < kNear || s > w - kNear || t > h - kNear)
        return -1;
    return 1;
}

// Calls check(x, y, cover, s, t) for each pixel of a 96 x 96 destination whose centre is not too
// near the edge of a 40 x 30 picture, with the source point (s, t) of that centre.
template <class F>
void ForEachTestPixel(const TPlacement& pl, F check)
{
    for (int32_t y = 0; y < 96; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            // The sizes are fixed here, so callers must draw a 40 x 30 picture into a 96 x 96
            // target.
            const int32_t cover = AffineCoverage(pl, x, y, 40, 30);
            if (cover < 0)
                continue;
            double s, t;
            pl.Inverse(x + 0.5, y + 0.5, s, t);
            check(x, y, cover, s, t);
        }
    }
}

TEST(AffineDrawer, MatchesTheDefinitionUnderEveryPlacement)
{
    struct Case {
        TPixelFormat* const* Format;
        int32_t Opacity;
        const char* Why;
    };
    const Case cases[] = {
        {&R8G8B8, 255, "opaque source written"},
        {&R8G8B8, 100, "opaque source blended by the opacity"},
        {&A8R8G8B8, 255, "straight alpha blended"},
        {&A8R8G8B8, 180, "straight alpha under an opacity"},
    };
    const std::array<uint8_t, 4> ground = {30, 60, 90, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> source = AffineTestPicture(40, 30, *c.Format);
        for (const TPlacement& pl : AffineTestPlacements()) {
            SCOPED_TRACE(pl.Why);
            TRef<TSysBitmap> target = FilledBitmap(96, 96, R8G8B8, ground);
            auto drawer = New<TBilinearDrawer>(8, 8);
            drawer->Opacity = c.Opacity;
            // The picture goes in before the placement, because setting a picture drops the
            // placement.
            ASSERT_TRUE(drawer->SetImage(source.Get(), false));
            drawer->SetTransform({0, 0, 96, 96}, pl.Origin(), pl.AxisX(), pl.AxisY());
            ASSERT_TRUE(drawer->Ready());
            drawer->Draw(target.Get());
            int32_t worst = 0, drawn = 0;
            ForEachTestPixel(pl, [&](int32_t x, int32_t y, int32_t cover, double s, double t) {
                // The opacity and the alpha sampled from the picture multiply; a 24-bit picture
                // has the opacity alone.
                double a = c.Opacity / 255.0;
                if (source->BytesPerPixel() == 4)
                    a *= AffineRefSample(source.Get(), s - 0.5, t - 0.5, 3, false) / 255;
                for (int32_t ch = 0; ch < 3; ++ch) {
                    // Source points count from the picture's edge and sample points from the first
                    // pixel's centre, hence the half: s = 0.5 is exactly pixel 0.
                    const double src = AffineRefSample(source.Get(), s - 0.5, t - 0.5, ch, false);
                    // Colour is sampled without its alpha and then mixed in. With opacity 100, a
                    // source of 130 over ground 30 gives 30 + 0.392 * 100 = 69.2. A pixel outside
                    // the picture must keep the ground.
                    const double want = cover ? ground[ch] + a * (src - ground[ch]) : ground[ch];
                    const int32_t got = target->ScanLine(y)[x * 3 + ch];
                    // The distance is rounded to whole levels, so the limit of 3 below lets
                    // through anything under 3.5.
                    worst = std::max(worst, int32_t(std::fabs(got - want) + 0.5));
                }
                drawn += cover;
            });
            EXPECT_LE(worst, 3);
            // Guards against a comparison that saw nothing but ground. The smallest placement
            // still covers about 0.45 * 0.6 * 1200 = 324 pixels.
            EXPECT_GT(drawn, 200);
        }
    }
}

TEST(AffineDrawer, HalfScaleSamplesBetweenFourPixels)
{
    TRef<TSysBitmap> source = AffineTestPicture(20, 20, R8G8B8);
    TRef<TSysBitmap> target = FilledBitmap(10, 10, R8G8B8, {1, 2, 3, 0});
    auto drawer = New<TBilinearDrawer>(8, 8);
    drawer->SetImage(source.Get(), false);
    drawer->SetTransform({0, 0, 10, 10}, MakePointF(0, 0), MakeVec2F(0.5f, 0),
                         MakeVec2F(0, 0.5f));
    drawer->Draw(target.Get());
    // The picture's second channel stays between 28 and 228, so a 2 can only be the target's own
    // filling.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_NE(target->ScanLine(y)[x * 3 + 1], 2) << x << "," << y << " not drawn";
    for (int32_t ch = 0; ch < 3; ++ch) {
        // The centre of target pixel 0 is 0.5, which maps to source point 1.0 and sample 0.5:
        // halfway between pixels 0 and 1 both ways, so all four weigh a quarter. The whole-number
        // division here may lose a fraction, hence the tolerance of 1.
        const int32_t mean = (source->ScanLine(0)[ch] + source->ScanLine(0)[3 + ch] +
                              source->ScanLine(1)[ch] + source->ScanLine(1)[3 + ch]) / 4;
        EXPECT_NEAR(target->ScanLine(0)[ch], mean, 1);
    }
}

// Placed at the origin and doubled, the picture covers exactly [0, 16) in both directions: the
// first column and row are drawn too (the edge is decided by each pixel's sample alone).
TEST(AffineDrawer, DoubleScaleCoversThePictureFromItsOrigin)
{
    TRef<TSysBitmap> source = FilledBitmap(8, 8, R8G8B8, {200, 100, 50, 0});
    TRef<TSysBitmap> target = FilledBitmap(20, 20, R8G8B8, {1, 2, 3, 0});
    auto drawer = New<TBilinearDrawer>(8, 8);
    drawer->SetImage(source.Get(), false);
    drawer->SetTransform({0, 0, 20, 20}, MakePointF(0, 0), MakeVec2F(2, 0), MakeVec2F(0, 2));
    drawer->Draw(target.Get());
    // Centre 15.5 maps to 7.75, still inside the 8 pixels, and 16.5 maps to 8.25, outside. At the
    // other end centre 0.5 gives sample -0.25, which has to be drawn from the clamped edge pixel.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(target->ScanLine(y)[x * 3], x < 16 && y < 16 ? 200 : 1) << x << "," << y;
}

TEST(AffineDrawer, StraightAlphaZeroLeavesAndHalfMixes)
{
    // Both cases draw on this one target. Alpha 0 comes first and must leave it at 100, which the
    // second case starts from: 100 + 100 * 128 / 255 = 150.
    TRef<TSysBitmap> target = FilledBitmap(6, 6, R8G8B8, {100, 100, 100, 0});
    for (const auto& [alpha, want] : {std::pair{0, 100}, std::pair{128, 150}}) {
        SCOPED_TRACE(alpha);
        TRef<TSysBitmap> source = FilledBitmap(6, 6, A8R8G8B8, {200, 200, 200, uint8_t(alpha)});
        auto drawer = New<TBilinearDrawer>(8, 8);
        drawer->SetImage(source.Get(), false);
        drawer->SetTransform({0, 0, 6, 6}, MakePointF(0, 0), MakeVec2F(1, 0), MakeVec2F(0, 1));
        drawer->Draw(target.Get());
        EXPECT_EQ(target->ScanLine(3)[9], want);
        EXPECT_EQ(target->ScanLine(0)[0], want);
    }
}

TEST(AffineDrawer, RefusesWhatItCannotDraw)
{
    TRef<TSysBitmap> source = FilledBitmap(8, 8, R8G8B8, {200, 100, 50, 0});
    TRef<TSysBitmap> target = FilledBitmap(10, 10, R8G8B8, {1, 2, 3, 0});
    auto drawer = New<TBilinearDrawer>(8, 8);
    drawer->SetImage(source.Get(), false);
    // Axis Y is twice axis X, so the determinant is 0 and no inverse exists. This is reported
    // through Ready, and drawing then does nothing, whereas a clip with a negative edge raises.
    drawer->SetTransform({0, 0, 10, 10}, MakePointF(0, 0), MakeVec2F(1, 1), MakeVec2F(2, 2));
    EXPECT_FALSE(drawer->Ready()) << "parallel axes";
    drawer->Draw(target.Get());
    EXPECT_EQ(target->ScanLine(5)[15], 1);
    EXPECT_THROW(drawer->SetTransform({-1, 0, 10, 10}, MakePointF(0, 0), MakeVec2F(1, 0),
                                      MakeVec2F(0, 1)),
                 EAssertionFailed);
    // A clip of 20 x 20 is accepted here, since the target is not known before Draw; the 10 x 10
    // target is refused there.
    drawer->SetTransform({0, 0, 20, 20}, MakePointF(0, 0), MakeVec2F(2, 0), MakeVec2F(0, 2));
    EXPECT_THROW(drawer->Draw(target.Get()), EAssertionFailed) << "target smaller than the clip";
    EXPECT_THROW(drawer->SetImage(CreateSysBitmap(2, 2, Y8).Get(), false), EAssertionFailed);
    // A new picture forgets the placement: nothing is drawn with the old one.
    TRef<TSysBitmap> small = FilledBitmap(2, 2, R8G8B8, {9, 9, 9, 0});
    drawer->SetImage(small.Get(), false);
    EXPECT_FALSE(drawer->Ready());
}

TEST(AffineDrawer, InnerBlocksNeverReachBeyondTheSource)
{
    // Every block marked inner must have all four neighbours of each of its samples.
    TRef<TSysBitmap> source = FilledBitmap(40, 30, R8G8B8, {5, 5, 5, 0});
    for (const TPlacement& pl : AffineTestPlacements()) {
        SCOPED_TRACE(pl.Why);
        auto drawer = New<TBilinearDrawer>(8, 8);
        drawer->SetImage(source.Get(), false);
        drawer->SetTransform({0, 0, 96, 96}, pl.Origin(), pl.AxisX(), pl.AxisY());
        int32_t inner = 0;
        for (const TMarkerLine& line : drawer->Bands()) {
            for (const TBlockSpan& s : line.Blocks) {
                // The kinds are ordered, so abkInner and those after it count as inner and the
                // ones before it are passed over.
                if (s.Kind < abkInner)
                    continue;
                ++inner;
                for (int32_t y = s.Y0; y < s.Y1; ++y) {
                    for (int32_t x = s.X0; x < s.X1; ++x) {
                        double u, v;
                        pl.Inverse(x + 0.5, y + 0.5, u, v);
                        // In sample coordinates the 40 x 30 picture runs from 0 to 39 and 0 to 29.
                        // The 0.01 leaves room for rounding in the drawer's own stepping.
                        EXPECT_GE(u - 0.5, -0.01);
                        EXPECT_GE(v - 0.5, -0.01);
                        EXPECT_LT(u - 0.5, 39.01);
                        EXPECT_LT(v - 0.5, 29.01);
                    }
                }
            }
        }
        // Without any inner block the checks above would pass without having looked at a sample.
        EXPECT_GT(inner, 0);
    }
}

TEST(AffineDrawer, FixedPointConversions)
{
    EXPECT_EQ(FloatToFixed(1.0f), 65536);
    EXPECT_EQ(FloatToFixed(0.5f), 32768) << "32767.5 rounds to even";
    EXPECT_EQ(FloatToFixed(-1.0f), -65536);
    // Values past the 32-bit range stop at its ends instead of wrapping round.
    EXPECT_EQ(FloatToFixed(1e12f), INT32_MAX);
    EXPECT_EQ(FloatToFixed(-1e12f), INT32_MIN);
    // The upper 16 bits are the whole part and the lower 16 the fraction: 16384 / 65536 = 0.25.
    EXPECT_FLOAT_EQ(FixedToFloat(3 * 65536 + 16384), 3.25f);
}

// The premultiplied reference: the source sampled as premultiplied colours, composited "over".
struct TOverCase {
    TPixelFormat* const* Format;
    const char* Why;
};

TEST(AffineDraw32, MatchesTheDefinitionUnderEveryPlacement)
{
    const TOverCase cases[] = {
        {&A8r8g8b8, "premultiplied source"},
        {&A8R8G8B8, "straight source, premultiplied on the way"},
        {&R8G8B8, "24-bit source, opaque"},
    };
    // None of the colours exceeds the alpha of 200, as premultiplied pixels require. The target is
    // not opaque, so its alpha is put to the test too.
    const std::array<uint8_t, 4> ground = {40, 80, 120, 200};  // premultiplied
    for (const TOverCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Kept as the reference for all three formats; the premultiplied source is converted from
        // it, so that conversion's rounding is part of the difference measured.
        TRef<TSysBitmap> straight = AffineTestPicture(40, 30, *c.Format == R8G8B8 ? R8G8B8 : A8R8G8B8);
        TRef<TSysBitmap> source = straight;
        if (*c.Format == A8r8g8b8) {
            source = CreateSysBitmap(40, 30, A8r8g8b8);
            source->CopyFrom(straight.Get());
        }
        for (const TPlacement& pl : AffineTestPlacements()) {
            SCOPED_TRACE(pl.Why);
            TRef<TSysBitmap> target = FilledBitmap(96, 96, A8r8g8b8, ground);
            TAffineQuad quad;
            ASSERT_TRUE(InitAffineQuad(quad, 40, 30, pl.Origin(), pl.AxisX(),
                                       pl.AxisY()));
            DrawAffine32(quad, target.Get(), source.Get(), {0, 0, 96, 96}, 255);
            int32_t worst = 0;
            ForEachTestPixel(pl, [&](int32_t x, int32_t y, int32_t cover, double s, double t) {
                const bool alpha = straight->BytesPerPixel() == 4;
                const double m =
                    alpha ? AffineRefSample(straight.Get(), s - 0.5, t - 0.5, 3, false) : 255;
                for (int32_t ch = 0; ch < 4; ++ch) {
                    const double src =
                        ch == 3 ? m
                                : AffineRefSample(straight.Get(), s - 0.5, t - 0.5, ch, alpha);
                    // The source is already weighted by its alpha and is added whole, and the
                    // ground keeps the rest: src 50 with alpha 128 over 80 gives 50 + 80 * 127 /
                    // 255 = 89.8. The alpha channel follows the same formula with m as its source.
                    const double want = cover ? src + ground[ch] * (1 - m / 255) : ground[ch];
                    const int32_t got = target->ScanLine(y)[x * 4 + ch];
                    worst = std::max(worst, int32_t(std::fabs(got - want) + 0.5));
                }
            });
            EXPECT_LE(worst, 3);
        }
    }
}

// The vector loop and the portable one give the same pixels, bit for bit: random premultiplied
// pixels (so every alpha and rounding case comes up) over a random destination.
TEST(AffineDraw32, VectorAndPortableLoopsAgree)
{
    TRef<TSysBitmap> source = CreateSysBitmap(40, 30, A8r8g8b8);
    // A fixed start makes the same pixels in each run, so a difference found once can be found
    // again.
    uint32_t r = 99;
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            uint8_t* p = source->ScanLine(y) + x * 4;
            r = r * 1103515245u + 12345u;
            // Every seventh column is opaque and, apart from those, every fifth is transparent, so
            // the extremes turn up often beside the random alphas.
            const uint8_t a = uint8_t(x % 7 == 0 ? 255 : (x % 5 == 0 ? 0 : r >> 24));
            // Scaling by a / 255 keeps each colour at or below its alpha, the rule for
            // premultiplied pixels.
            for (int32_t c = 0; c < 3; ++c)
                p[c] = uint8_t(((r >> (8 * c)) & 0xFF) * a / 255);
            p[3] = a;
        }
    }
    TRef<TSysBitmap> ground = AffineTestPicture(96, 96, A8R8G8B8);
    for (const TPlacement& pl : AffineTestPlacements()) {
        SCOPED_TRACE(pl.Why);
        TAffineQuad quad;
        ASSERT_TRUE(InitAffineQuad(quad, 40, 30, pl.Origin(), pl.AxisX(),
                                   pl.AxisY()));
        TRef<TSysBitmap> out[2];
        for (int32_t simd = 0; simd < 2; ++simd) {
            out[simd] = CreateSysBitmap(96, 96, A8r8g8b8);
            // Both loops must start from the same pixels, since the ground shows through wherever
            // the source is not opaque. The copy also turns the straight ground into premultiplied
            // form.
            out[simd]->CopyFrom(ground.Get());
            SetAffineDrawSimd(simd == 1);
            DrawAffine32(quad, out[simd].Get(), source.Get(), {0, 0, 96, 96}, 255);
        }
        // The switch outlives the call that sets it, so it is put back on for whatever draws next.
        SetAffineDrawSimd(true);
        // Compares the 96 pixels of a row and leaves out any bytes that may follow them.
        for (int32_t y = 0; y < 96; ++y)
            ASSERT_EQ(std::memcmp(out[0]->ScanLine(y), out[1]->ScanLine(y), 96 * 4), 0) << y;
    }
}

TEST(AffineDraw32, UnitAxesCopyThePictureExactly)
{
    // Width and height differ, so a turned picture with its sides mixed up cannot pass.
    TRef<TSysBitmap> straight = AffineTestPicture(23, 17, A8R8G8B8);
    TRef<TSysBitmap> source = CreateSysBitmap(23, 17, A8r8g8b8);
    source->CopyFrom(straight.Get());
    for (const int32_t turn : {0, 90}) {
        SCOPED_TRACE(turn);
        TRef<TSysBitmap> target = FilledBitmap(50, 50, A8r8g8b8, {0, 0, 0, 0});
        TAffineQuad quad;
        // Unturned at (10, 10); turned a quarter clockwise, the top-left corner at (40, 10).
        if (turn == 0)
            ASSERT_TRUE(InitAffineQuad(quad, 23, 17, MakePointF(10, 10), MakeVec2F(1, 0),
                                       MakeVec2F(0, 1)));
        else
            ASSERT_TRUE(InitAffineQuad(quad, 23, 17, MakePointF(40, 10), MakeVec2F(0, 1),
                                       MakeVec2F(-1, 0)));
        DrawAffine32(quad, target.Get(), source.Get(), {0, 0, 50, 50}, 255);
        int32_t covered = 0;
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 0; x < 50; ++x) {
                const int32_t sx = turn == 0 ? x - 10 : y - 10;
                // Turned, the picture's rows run leftwards from x = 40: target column 39 has its
                // centre half a pixel from the origin and shows source row 0. In both positions
                // centres fall on centres, so no mixing takes place and exact equality can be
                // asked for.
                const int32_t sy = turn == 0 ? y - 10 : 39 - x;
                const uint8_t* got = target->ScanLine(y) + x * 4;
                if (sx < 0 || sy < 0 || sx >= 23 || sy >= 17) {
                    EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << x << "," << y;
                    continue;
                }
                ++covered;
                const uint8_t* want = source->ScanLine(sy) + sx * 4;
                for (int32_t ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(got[ch], want[ch]) << x << "," << y << " channel " << ch;
            }
        }
        // Counts 391 pixels, proof that the whole picture lay inside the target and was compared.
        EXPECT_EQ(covered, 23 * 17);
    }
}

TEST(AffineDraw32, AlphaZeroLeavesAndOpaqueReplaces)
{
    struct Case {
        TPixelFormat* const* Format;
        uint8_t Alpha, Want;
        const char* Why;
    };
    const Case cases[] = {
        {&A8r8g8b8, 0, 77, "transparent: the destination stays"},
        {&A8r8g8b8, 255, 200, "opaque: replaced"},
        {&A8R8G8B8, 255, 200, "opaque straight pixels keep their colour exactly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // With alpha 0 the colour has to be 0 as well, or the pixel would not be a valid
        // premultiplied one and would add light.
        TRef<TSysBitmap> source =
            FilledBitmap(8, 8, *c.Format, {uint8_t(c.Alpha ? 200 : 0), 0, 0, c.Alpha});
        TRef<TSysBitmap> target = FilledBitmap(20, 20, A8r8g8b8, {77, 77, 77, 255});
        TAffineQuad quad;
        // Turned, enlarged and off the pixel grid, so real mixing of neighbours takes place.
        // Target pixel (8, 8) maps to about (4.4, 3.3), well inside the 8 x 8 source.
        ASSERT_TRUE(InitAffineQuad(quad, 8, 8, MakePointF(3.3f, 2.6f), MakeVec2F(1.4f, 0.3f),
                                   MakeVec2F(-0.3f, 1.4f)));
        DrawAffine32(quad, target.Get(), source.Get(), {0, 0, 20, 20}, 255);
        EXPECT_EQ(target->ScanLine(8)[8 * 4], c.Want);
        EXPECT_EQ(target->ScanLine(8)[8 * 4 + 3], 255);
    }
}

// Half-transparent pixels, their edge included, laid "over" an opaque destination leave it
// opaque everywhere.
TEST(AffineDraw32, AnOpaqueDestinationStaysOpaque)
{
    TRef<TSysBitmap> source = FilledBitmap(8, 8, A8r8g8b8, {60, 60, 60, 128});
    TRef<TSysBitmap> target = FilledBitmap(20, 20, A8r8g8b8, {77, 77, 77, 255});
    TAffineQuad quad;
    ASSERT_TRUE(InitAffineQuad(quad, 8, 8, MakePointF(3.3f, 2.6f), MakeVec2F(1.4f, 0.3f),
                               MakeVec2F(-0.3f, 1.4f)));
    DrawAffine32(quad, target.Get(), source.Get(), {0, 0, 20, 20}, 255);
    int32_t changed = 0;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // 128 + 255 * 127 / 255 is exactly 255, so rounding must not lose a single level. Edge
            // pixels are included because no position is left out.
            ASSERT_EQ(target->ScanLine(y)[x * 4 + 3], 255) << x << "," << y;
            changed += target->ScanLine(y)[x * 4] != 77;
        }
    }
    // The quad's area is 64 * 2.05, about 131 pixels, and a covered one changes from 77 to about
    // 98. The count shows that the picture was really drawn.
    EXPECT_GT(changed, 100);
}

TEST(AffineDraw32, DrawsNothingOutsideTheClipOrForParallelAxes)
{
    TRef<TSysBitmap> source = FilledBitmap(8, 8, A8r8g8b8, {9, 9, 9, 255});
    TRef<TSysBitmap> target = FilledBitmap(40, 40, A8r8g8b8, {0, 0, 0, 0});
    TAffineQuad quad;
    EXPECT_FALSE(InitAffineQuad(quad, 8, 8, MakePointF(0, 0), MakeVec2F(1, 2), MakeVec2F(2, 4)));
    ASSERT_TRUE(InitAffineQuad(quad, 8, 8, MakePointF(2, 2), MakeVec2F(1, 0), MakeVec2F(0, 1)));
    // The picture covers 2 to 10 both ways and the clip starts at 20, so this call must leave the
    // target empty.
    DrawAffine32(quad, target.Get(), source.Get(), {20, 20, 40, 40}, 255);
    // A clip reaching past the destination is cut to it.
    ASSERT_TRUE(InitAffineQuad(quad, 8, 8, MakePointF(36, 36), MakeVec2F(1, 0), MakeVec2F(0, 1)));
    DrawAffine32(quad, target.Get(), source.Get(), {30, 30, 100, 100}, 255);
    int32_t drawn = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            drawn += target->ScanLine(y)[x * 4 + 3] != 0;
    // Of the picture placed at 36, 4 x 4 pixels lie inside the 40 x 40 target. The sum covers both
    // draws, so a pixel leaking from the first would raise it.
    EXPECT_EQ(drawn, 16);
    // The destination has to be a 32-bit bitmap; a 24-bit one raises.
    EXPECT_THROW(DrawAffine32(quad, CreateSysBitmap(4, 4, R8G8B8).Get(), source.Get(),
                              {0, 0, 4, 4}, 255),
                 EAssertionFailed);
}

TEST(AffineDraw32, RowRangesCoverTheQuad)
{
    TAffineQuad quad;
    // The corners are (20, 0), (28, 6), (14, 8) and (22, 14), from which the bounding box below
    // follows directly.
    ASSERT_TRUE(InitAffineQuad(quad, 10, 10, MakePointF(20, 0), MakeVec2F(0.8f, 0.6f),
                               MakeVec2F(-0.6f, 0.8f)));
    EXPECT_EQ(quad.BoundingBox.Left, 14);
    EXPECT_EQ(quad.BoundingBox.Top, 0);
    EXPECT_EQ(quad.BoundingBox.Right, 28);
    EXPECT_EQ(quad.BoundingBox.Bottom, 14);
    int32_t first, last;
    // Row 14 lies just below the quad, as the box's bottom is exclusive, so there is no range to
    // give.
    EXPECT_FALSE(QuadRowRange(quad, 14, 15, first, last));
    ASSERT_TRUE(QuadRowRange(quad, 0, 1, first, last));
    // By y = 1 the left side has moved from 20 to 19.25 and the right side to 21.33, so the row
    // touches pixels 19 to 21. Both ends are inclusive.
    EXPECT_EQ(first, 19);
    EXPECT_EQ(last, 21);
    ASSERT_TRUE(QuadRowRange(quad, 7, 8, first, last));
    // The left corner (14, 8) ends this row, and the right side, going back from (28, 6), is at
    // 27.25 where the row begins: pixels 14 to 27.
    EXPECT_EQ(first, 14);
    EXPECT_EQ(last, 27);
}

}  // namespace
}  // namespace kov
