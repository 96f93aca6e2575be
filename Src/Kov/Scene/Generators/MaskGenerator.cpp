// MaskGenerator - preset masks.
#include "MaskGenerator.h"
#include "Dev3DMath.h"
#include "GeneratorNames.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kov {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Two parabolas that meet at 0.5 with the same slope, so a ramp has no visible kink: 0.25 gives
// 0.125 and 0.75 gives 0.875.
double EaseInOut(double x)
{
    return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
}

// Ties to even, as everywhere in the masks.
int32_t RoundEven(double v)
{
    // `nearbyint` follows the current rounding mode; under the default one 2.5 gives 2 and 3.5
    // gives 4.
    return int32_t(std::nearbyint(v));
}

// Grey at distance d from a centre: 255 inside r - e, 0 beyond r, eased between. With r 10 and e
// 4, d 8 lies halfway, so 127.5 rounds to 128 and the grey is 127. A width of 0 or less is a hard
// edge and must be handled first, because e is a divisor below.
uint8_t SoftEdgeGrey(double d, double r, double e)
{
    if (e <= 0)
        return d <= r ? 255 : 0;
    if (d < r - e)
        return 255;
    if (d > r)
        return 0;
    return uint8_t(std::clamp(255 - RoundEven(255 * EaseInOut((d - r + e) / e)), 0, 255));
}

void PutGrey(uint8_t* row, int32_t x, uint8_t g)
{
    row[3 * x] = g;
    row[3 * x + 1] = g;
    row[3 * x + 2] = g;
}

void PutNormal(uint8_t* row, int32_t x, TVec3F n)
{
    const TFColor c = MakeColor3(uint8_t((RoundEven(127.0 * n.X) + 128) & 255),
                                 uint8_t((RoundEven(127.0 * n.Y) + 128) & 255),
                                 uint8_t(RoundEven(255.0 * n.Z) & 255));
    row[3 * x] = c.b;
    row[3 * x + 1] = c.g;
    row[3 * x + 2] = c.r;
}

const TVec3F kFlatNormal{0, 0, 1};

// Rows of one rendering and the progress question after each.
struct TMaskRows {
    // Both pointers are borrowed; Generate keeps the bitmap alive while the rows are drawn.
    TSysBitmap* Bitmap;
    TMaskGenerator* Sender;
    // Asks after a row; true when the rendering must stop.
    bool Stop()
    {
        // Starts false, so rendering goes on without a callback or when the callback leaves the
        // flag alone.
        bool stop = false;
        if (Sender->OnProgress)
            Sender->OnProgress(Sender, stop);
        return stop;
    }
};

// A rounded rectangle: quarter circles of radius m in the corners, straight soft edges between
// them and 255 in the middle. Corners and edges both measure how far a pixel lies inside the
// outline, so their ramps join without a seam.
bool RenderRect(TMaskRows& rows, const TPresetMaskParams& p)
{
    const int32_t w = p.Width, h = p.Height;
    const double p2 = std::clamp(double(p.Param2), 0.0, 100.0);
    const double p1 = std::max(double(p.Param1), 0.0);
    // Param2 is a percentage of half the shorter side: 100 x 100 with Param2 50 gives m 25. The
    // clamp to 100 keeps m within that half, so the top and bottom bands cannot overlap. With m 0
    // both bands are empty and the picture is all 255.
    const int32_t m = int32_t(std::trunc(std::min(w / 2, h / 2) * p2 / 100));
    // The added 1 keeps e positive, so even Param1 0 eases over one pixel. At Param1 100 the ramp
    // is m + 1 wide and about reaches the flat middle.
    const double e = m * p1 / 100 + 1;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const int32_t right = w - m - 1, bottom = h - m - 1;
    auto corner = [&](int32_t x, int32_t y, int32_t ox, int32_t oy) {
        // Held in 64 bits so that the squares of long distances do not overflow.
        const int64_t dx = x - ox, dy = y - oy;
        return SoftEdgeGrey(std::sqrt(double(dx * dx + dy * dy)), m, e);
    };
    auto edgeBand = [&](int32_t y0, int32_t y1, int32_t centreY) {
        for (int32_t y = y0; y <= y1; ++y) {
            uint8_t* row = rows.Bitmap->ScanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                uint8_t g;
                if (x < m)
                    g = corner(x, y, m, centreY);
                else if (x <= right)
                    g = SoftEdgeGrey(std::abs(y - cy), cy, e);
                else
                    g = corner(x, y, right, centreY);
                PutGrey(row, x, g);
            }
            if (rows.Stop())
                return;
        }
    };
    edgeBand(0, m - 1, m);
    edgeBand(bottom + 1, h - 1, bottom);
    // These rows lie between the corner bands, so only the distance to the left and right edges
    // matters.
    for (int32_t y = m; y <= bottom; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            PutGrey(row, x, x < m || x > right ? SoftEdgeGrey(std::abs(x - cx), cx, e) : 255);
        if (rows.Stop())
            break;
    }
    return true;
}

// An ellipse that fills the picture, drawn as a circle of radius cx by stretching vertical
// distances by w / h. At 200 x 100, k is 2, so the top row's 49.5 counts as 99 against a radius of
// 99.5. Param1 0 makes e 0 and so gives a hard edge.
void RenderCircle(TMaskRows& rows, const TPresetMaskParams& p)
{
    const int32_t w = p.Width, h = p.Height;
    const double e = std::min(w / 2, h / 2) * std::max(double(p.Param1), 0.0) / 100;
    const double k = double(w) / h;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        const double dy = (y - cy) * k;
        for (int32_t x = 0; x < w; ++x)
            PutGrey(row, x, SoftEdgeGrey(std::sqrt(dy * dy + (x - cx) * (x - cx)), cx, e));
        if (rows.Stop())
            return;
    }
}

// The 1 2 1 / 2 4 2 / 1 2 1 filter over every inner pixel, per byte.
void SmoothNormalMap(TSysBitmap* b)
{
    // Without 3 rows and 3 columns there is no pixel with all eight neighbours. The outermost
    // pixels are never changed, which keeps the lookups below inside the copy.
    const int32_t w = b->Width(), h = b->Height();
    if (w < 3 || h < 3)
        return;
    // Neighbours must be read unfiltered; working in place would feed pixels already smoothed into
    // the next ones.
    std::vector<uint8_t> copy(size_t(w) * size_t(h) * 3);
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(b->ScanLine(y), size_t(w) * 3, copy.data() + size_t(y) * size_t(w) * 3);
    auto at = [&](int32_t x, int32_t y, int c) {
        return int32_t(copy[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
    };
    for (int32_t y = 1; y < h - 1; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int32_t x = 1; x < w - 1; ++x)
            for (int c = 0; c < 3; ++c) {
                const int32_t s = at(x - 1, y - 1, c) + 2 * at(x, y - 1, c) + at(x + 1, y - 1, c) +
                                  2 * at(x - 1, y, c) + 4 * at(x, y, c) + 2 * at(x + 1, y, c) +
                                  at(x - 1, y + 1, c) + 2 * at(x, y + 1, c) +
                                  at(x + 1, y + 1, c);
                // The weights add up to 16, so the result stays within 0..255; the fraction is
                // dropped.
                row[3 * x + c] = uint8_t(s / 16);
            }
    }
}

// A dome of normals inside a circle, flat outside, smoothed at the end to soften the rim. X and Y
// point from the pixel back to the centre and are 0 there, which leaves the normal upright.
void RenderLens(TMaskRows& rows, const TPresetMaskParams& p)
{
    const int32_t w = p.Width, h = p.Height;
    // A larger Param1 lowers Z and so tilts the normals more: 50 gives f 2, 100 gives 1. Values
    // that round below 1 use 1, which also keeps 0 out of the division.
    const double f = std::nearbyint(p.Param1) >= 1 ? 100.0 / p.Param1 : 1.0;
    const double cx = w / 2.0, cy = h / 2.0;
    const double r = std::min(cx, cy) - 2;
    const double r2 = r * r;
    // s is r2 plus the square for the other axis, so s - q stays positive wherever q < r2 and the
    // root is defined.
    const double s = (cx - 2) * (cx - 2) + (cy - 2) * (cy - 2);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        const double dy = cy - y;
        for (int32_t x = 0; x < w; ++x) {
            const double dx = cx - x, q = dx * dx + dy * dy;
            PutNormal(row, x,
                      q < r2 ? NormalizeVec3F({float(dx), float(dy), float(f * std::sqrt(s - q))})
                             : kFlatNormal);
        }
        if (rows.Stop())
            return;
    }
    // Has to wait until every row is drawn, since the filter reads the rows above and below.
    SmoothNormalMap(rows.Bitmap);
}

// Parallel waves: the cosine along one axis sets how far the normal tilts, and Param4, in degrees,
// sets which way.
void RenderWave(TMaskRows& rows, const TPresetMaskParams& p)
{
    const int32_t w = p.Width, h = p.Height;
    // Param2 is the number of waves across the picture: 3 over a width of 300 makes one wave 100
    // pixels long.
    double phi = 0, k = kTwoPi * p.Param2 / w;
    // Directions are quarter turns. 1 and 3 run vertically and therefore measure the wave against
    // the height; any other value acts as 0.
    switch (p.Direction) {
    case 1:
        phi = std::numbers::pi / 2, k = kTwoPi * p.Param2 / h;
        break;
    case 2:
        phi = std::numbers::pi, k = kTwoPi * p.Param2 / w;
        break;
    case 3:
        phi = 3 * std::numbers::pi / 2, k = kTwoPi * p.Param2 / h;
        break;
    default:
        break;
    }
    // Param3 is a percentage of one wave. The extra 25 is a quarter wave, so Param3 0 starts at a
    // zero of the cosine.
    const double o = (double(p.Param3) + 25) * kTwoPi / 100;
    // Taking away the value at x 0, y 0 makes the normal flat there, whatever the phase.
    const double r = p.ZeroAtOrigin ? std::cos(o) : 0;
    const double tau = double(p.Param4) * kTwoPi / 360;
    const double cp = std::cos(phi), sp = std::sin(phi), ct = std::cos(tau), st = std::sin(tau);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const double t = (std::cos((x * cp + y * sp) * k + o) - r) / 2;
            PutNormal(row, x, NormalizeVec3F({float(t * ct), float(t * st), 1.0f}));
        }
        if (rows.Stop())
            return;
    }
}

// Rings around the centre that tilt the normals along the radius and die out at distance rho;
// beyond it the map is flat.
void RenderCircleWaves(TMaskRows& rows, const TPresetMaskParams& p)
{
    const int32_t w = p.Width, h = p.Height;
    const int32_t rho = std::min(w / 2, h / 2);
    // Param2 counts the waves from the centre to rho. A side of 1 pixel makes rho 0; every pixel
    // then takes the flat branch below, so the division by rho is not reached.
    const double k = rho > 0 ? kTwoPi * p.Param2 / rho : 0;
    const double o = (double(p.Param3) + 25) * kTwoPi / 100;
    const double cx = w / 2.0, cy = h / 2.0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        const double dy = cy - y;
        for (int32_t x = 0; x < w; ++x) {
            const double dx = cx - x, d = std::sqrt(dx * dx + dy * dy);
            // The centre itself has no direction: it stays flat.
            if (d > rho || d == 0) {
                PutNormal(row, x, kFlatNormal);
                continue;
            }
            const double q = d / rho;
            // The fading factor stays near full strength for long and then drops: 0.9375 at half
            // the radius, 0 at the rim, where the rings meet the flat area without a step.
            const double a = -std::cos(d * k + o) * (1 - q * q * q * q);
            PutNormal(row, x, NormalizeVec3F({float(a * dx / d), float(a * dy / d), 1.0f}));
        }
        if (rows.Stop())
            return;
    }
}

// Two-dimensional simplex noise over a permutation drawn from the seed.
class TPlasmaNoise {
public:
    // The tables depend on the seed alone, so equal seeds give equal noise. The seed must not be
    // negative, or the draws could be negative too; Generate checks this.
    explicit TPlasmaNoise(int32_t seed)
    {
        // 64 bits are needed: a state just under 233280 times 9301 is about 2.17 billion, more
        // than `int32_t` holds.
        int64_t state = seed;
        auto draw = [&] {
            state = (state * 9301 + 49297) % 233280;
            return float(state) / 233280.0f;
        };
        std::array<int32_t, 256> perm{};
        for (int32_t i = 0; i < 256; ++i)
            perm[size_t(i)] = i;
        // A shuffle from the top down, each entry swapped with one at or below it. Seed 0 first
        // draws 49297 / 233280, about 0.211, so entry 255 is swapped with entry 54.
        for (int32_t j = 255; j >= 1; --j) {
            const float prod = float(j + 1) * draw();
            const int32_t idx = std::clamp(int32_t(std::floor(prod)), 0, j);
            std::swap(perm[size_t(j)], perm[size_t(idx)]);
        }
        static constexpr int8_t kGrad3[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                                                 {1, 0}, {-1, 0}, {1, 0}, {-1, 0},
                                                 {0, 1}, {0, -1}, {0, 1}, {0, -1}};
        // The permutation is stored twice so that Noise can add offsets without wrapping: its
        // largest index is 255 + 1 + 255 = 511.
        for (int32_t i = 0; i < 512; ++i) {
            FPerm[size_t(i)] = perm[size_t(i & 255)];
            FGrad[size_t(i)][0] = kGrad3[FPerm[size_t(i)] % 12][0];
            FGrad[size_t(i)][1] = kGrad3[FPerm[size_t(i)] % 12][1];
        }
    }

    // Skews the point onto a square grid to find its cell, then adds the shares of the three
    // corners of the triangle it lies in. The result is roughly within -1..1.
    float Noise(float x, float y) const
    {
        const float f2 = 0.36602542f, g2 = 0.21132487f;
        const float hs = (x + y) * f2;
        const int32_t i = int32_t(std::floor(x + hs)), j = int32_t(std::floor(y + hs));
        const float t = float(i + j) * g2;
        const float x0 = x - (float(i) - t), y0 = y - (float(j) - t);
        // The diagonal splits the cell into two triangles; this picks the middle corner, one step
        // in x or one step in y.
        const int32_t i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
        const float x1 = x0 - float(i1) + g2, y1 = y0 - float(j1) + g2;
        const float x2 = x0 - 1 + 2 * g2, y2 = y0 - 1 + 2 * g2;
        // Also brings negative cells into 0..255; the pattern repeats every 256 cells.
        const int32_t ii = i & 255, jj = j & 255;
        const size_t c0 = size_t(ii + FPerm[size_t(jj)]);
        const size_t c1 = size_t(ii + i1 + FPerm[size_t(jj + j1)]);
        const size_t c2 = size_t(ii + 1 + FPerm[size_t(jj + 1)]);
        auto share = [&](size_t c, float xc, float yc) {
            const float u = 0.5f - xc * xc - yc * yc;
            // Must come before the powers: a negative u raised to the fourth would turn positive
            // and let far corners count.
            if (u < 0)
                return 0.0f;
            const float u2 = u * u;
            return u2 * u2 * (float(FGrad[c][0]) * xc + float(FGrad[c][1]) * yc);
        };
        return 70 * (share(c0, x0, y0) + share(c1, x1, y1) + share(c2, x2, y2));
    }

private:
    std::array<int32_t, 512> FPerm{};
    std::array<std::array<int8_t, 2>, 512> FGrad{};
};

// Param2 sets the grain, Param1 the contrast curve and the seed the pattern.
void RenderPlasma(TMaskRows& rows, const TPresetMaskParams& p, int32_t seed)
{
    const int32_t w = p.Width, h = p.Height;
    // Pixels per noise unit: Param2 10 gives 40. The minimum of 1 keeps the divisor positive.
    const float s = std::max(4 * p.Param2, 1.0f);
    // Param1 20 gives a gamma of 1, and the range ends at 0 and 100. Noise 0, which is 0.5 after
    // scaling, becomes grey 180 at gamma 0.5, 128 at 1 and 32 at 3.
    const double gamma = std::clamp(double(p.Param1) / 40 + 0.5, 0.5, 3.0);
    const TPlasmaNoise noise(seed);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = rows.Bitmap->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const float n = noise.Noise(float(x) / s, float(y) / s);
            const double v = std::clamp(std::pow((double(n) + 1) / 2, gamma), 0.0, 1.0);
            PutGrey(row, x, uint8_t(RoundEven(255 * v)));
        }
        if (rows.Stop())
            return;
    }
}

}  // namespace

UnicodeString MaskKindName(int32_t kind)
{
    switch (kind) {
    case 0:
        return u"Rect";
    case 1:
        return u"Circle";
    case 2:
        return u"Lens";
    case 3:
        return u"Wave";
    case 4:
        return u"CircleWaves";
    case 5:
        return u"PlasmaWaves";
    default:
        return u"Unknown";
    }
}

// Anything outside 1..5 becomes 0, the rectangle, so names from documents always yield a kind that
// Generate can draw.
uint8_t MaskKindFromIndex(int32_t index)
{
    return index >= 1 && index <= 5 ? uint8_t(index) : 0;
}

// These are the kinds drawn through PutNormal; 5 is a grey mask despite the "Waves" in its name.
bool IsNormalMapKind(int32_t kind)
{
    return kind >= 2 && kind <= 4;
}

// The field order is shared with ParsePresetMaskName, which reads by position; change both
// together.
UnicodeString FormatPresetMaskName(const TPresetMaskParams& p)
{
    return u"PresetedMask:" + IntToStr(p.Width) + u":" + IntToStr(p.Height) + u":" +
           IntToStr(MaskKindFromIndex(p.Kind)) + u":" + FloatToStrTrim(p.Param1, 16) + u":" +
           FloatToStrTrim(p.Param2, 16) + u":" + FloatToStrTrim(p.Param3, 16) + u":" +
           FloatToStrTrim(p.Param4, 16) + u":" + (p.ZeroAtOrigin ? u"1" : u"0") + u":" +
           IntToStr(p.Direction);
}

// Reads by position after the 13 characters of "PresetedMask:". Fields that are absent keep the
// record's defaults, and those past the ninth are ignored: "PresetedMask:64:32" sets only the
// size.
TPresetMaskParams ParsePresetMaskName(const UnicodeString& name)
{
    TPresetMaskParams p;
    const std::vector<UnicodeString> fields = SplitNameFields(name + u":", 13, 0);
    // The appended ":" leaves one empty field after the last real one.
    const size_t count = fields.empty() ? 0 : std::min<size_t>(fields.size() - 1, 9);
    for (size_t i = 0; i < count; ++i) {
        const UnicodeString f = SkipLeadingSpaces(fields[i]);
        int32_t n = 0;
        double d = 0;
        switch (i) {
        case 0:
            // Only unreadable sizes become 512; zero and negative numbers are kept and are refused
            // later by Generate.
            p.Width = TryParseNameInt(f, n) ? n : 512;
            break;
        case 1:
            p.Height = TryParseNameInt(f, n) ? n : 512;
            break;
        case 2:
            p.Kind = TryParseNameInt(f, n) ? MaskKindFromIndex(n) : 0;
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            // A number beyond float32 is no number for the record.
            const bool ok = TryParseNameFloat(f, d) && std::isfinite(float(d));
            float* target[] = {&p.Param1, &p.Param2, &p.Param3, &p.Param4};
            *target[i - 3] = ok ? float(d) : 0.0f;
            break;
        }
        case 7:
            p.ZeroAtOrigin = f == u"1";
            break;
        case 8:
            p.Direction = TryParseNameInt(f, n) ? n : 0;
            break;
        default:
            break;
        }
    }
    return p;
}

// Compares just what the kind's renderer reads, so two lenses that differ only in Param2 are the
// same mask. A renderer that starts using another parameter needs it added here.
bool SamePresetMask(const TPresetMaskParams& a, const TPresetMaskParams& b)
{
    if (a.Kind != b.Kind || a.Width != b.Width || a.Height != b.Height)
        return false;
    const uint8_t k = a.Kind;
    if (k != 3 && k != 4 && a.Param1 != b.Param1)
        return false;
    if (k != 1 && k != 2 && a.Param2 != b.Param2)
        return false;
    if ((k == 3 || k == 4 || k == 5) && a.Param3 != b.Param3)
        return false;
    if (k == 3 &&
        (a.Param4 != b.Param4 || a.ZeroAtOrigin != b.ZeroAtOrigin || a.Direction != b.Direction))
        return false;
    return true;
}

// Gives null for a size below 1, an unusable plasma seed or a bitmap that cannot be made; other
// exceptions pass through.
TRef<TImage> TMaskGenerator::Generate(const TPresetMaskParams& params)
{
    if (params.Width < 1 || params.Height < 1)
        return nullptr;
    int32_t seed = 0;
    if (params.Kind == 5) {
        const double s = std::nearbyint(double(params.Param3) * 100);
        // Param3 1.25 gives seed 125. The negated comparison also catches NaN, and the upper bound
        // keeps the cast to `int32_t` defined.
        if (!(s >= 0) || s > std::numeric_limits<int32_t>::max())
            return nullptr;
        seed = int32_t(s);
    }
    TRef<TSysBitmap> bitmap;
    try {
        bitmap = CreateSysBitmap(params.Width, params.Height, R8G8B8);
    } catch (const EBitmapError&) {
        return nullptr;
    }
    TMaskRows rows{bitmap.Get(), this};
    switch (params.Kind) {
    case 0:
        RenderRect(rows, params);
        break;
    case 1:
        RenderCircle(rows, params);
        break;
    case 2:
        RenderLens(rows, params);
        break;
    case 3:
        RenderWave(rows, params);
        break;
    case 4:
        RenderCircleWaves(rows, params);
        break;
    case 5:
        RenderPlasma(rows, params, seed);
        break;
    default:
        KOV_ASSERT_MSG(false, "MaskGenerator: unknown mask kind");
    }
    // The image carries the name built from its own parameters, which ParsePresetMaskName can read
    // back.
    return CreateImageFromBitmap(bitmap.Get(), true, FormatPresetMaskName(params));
}

}  // namespace kov
