// Video frames on EGL: plane locks and their padding, and the one-pass draw (conversion in
// both matrices, deinterlacing, keying, blending of two frames, grades) against colours
// computed from the ITU definitions.
#include "ColorGradeGenerator.h"
#include "SceneTestUtil.h"
#include "YUVImage.h"
#include "qxVideoFrameUtils.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace kov::test {
namespace {

// A source whose one picture is planes made by the test: Y (w x h), U and V ((w + 1) / 2 by
// (h + 1) / 2), or BGRA bytes when Params.HasAlpha.
class TPlaneSource : public TVideoSource {
public:
    // Sizes the planes once for the given picture. Luma 16 with chroma 128 is limited-range black,
    // so a picture nobody fills is black and not green, and the BGRA bytes start fully
    // transparent.
    TPlaneSource(int w, int h, bool rgba = false)
    {
        Params.Width = w;
        Params.Height = h;
        Params.FPS = 25;
        Params.FrameCount = 1;
        Params.HasAlpha = rgba;
        Y.assign(size_t(w * h), 16);
        U.assign(size_t(YUVChromaSize(w) * YUVChromaSize(h)), 128);
        V = U;
        BGRA.assign(size_t(w * h * 4), 0);
    }
    bool GetNextFrame(TVideoFrameInfo&) override { return false; }
    bool ReadBitmap(TBitmap*) override { return false; }
    // Hands the picture over in the layout the image asks for: one four-byte plane, number 4, when
    // DirectPlane is set, otherwise planes 0 to 2. Every plane goes through lock, copy and unlock,
    // and Changed follows once the last plane is written.
    bool ReadYUV(TYUVImage* image) override
    {
        const int w = Params.Width, h = Params.Height;
        if (image->DirectPlane) {
            auto* b = dynamic_cast<TSysBitmap*>(image->LockPlane(4));
            // The cast gives null both when nothing was locked and when the lock is another kind
            // of bitmap; either way there are no scan lines to write, so the read fails.
            if (!b)
                return false;
            // Copied line by line because the locked bitmap may be wider and higher than the
            // picture, while the source's bytes are packed without gaps.
            for (int y = 0; y < h; ++y)
                std::copy_n(&BGRA[size_t(y * w * 4)], w * 4, b->ScanLine(y));
            const bool ok = image->UnlockPlane(4, b);
            image->Changed();
            return ok;
        }
        const std::vector<uint8_t>* src[3] = {&Y, &U, &V};
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            auto* b = dynamic_cast<TSysBitmap*>(image->LockPlane(k));
            if (!b)
                return false;
            // Chroma planes are half size rounded up, so a width of 321 gives 161 samples a line
            // and an odd last column keeps a chroma sample of its own.
            const int pw = k ? YUVChromaSize(w) : w, ph = k ? YUVChromaSize(h) : h;
            for (int y = 0; y < ph; ++y)
                std::copy_n(&(*src[k])[size_t(y * pw)], pw, b->ScanLine(y));
            // The unlock stands before the && so that it runs for every plane, even when an
            // earlier one has already failed; the other way round a failure would leave later
            // planes locked.
            ok = image->UnlockPlane(k, b) && ok;
        }
        image->Changed();
        return ok;
    }
    // Calls luma for each pixel and chroma for each chroma sample. The chroma callback gets
    // coordinates in the chroma plane, so its x of 4 belongs to picture columns 8 and 9; patterns
    // that must line up have to halve their luma coordinates.
    void Fill(std::function<void(int x, int y, uint8_t& Y)> luma,
              std::function<void(int x, int y, uint8_t& U, uint8_t& V)> chroma)
    {
        const int w = Params.Width, h = Params.Height, cw = YUVChromaSize(w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                luma(x, y, Y[size_t(y * w + x)]);
        for (int y = 0; y < YUVChromaSize(h); ++y)
            for (int x = 0; x < cw; ++x)
                chroma(x, y, U[size_t(y * cw + x)], V[size_t(y * cw + x)]);
    }
    // Packed rows without padding: w bytes a line for Y, the chroma width for U and V, 4 * w for
    // BGRA. Tests may write them directly but must keep the sizes from the constructor, since
    // ReadYUV indexes by Params.
    std::vector<uint8_t> Y, U, V, BGRA;
};

// Limited-range Y'CbCr bytes to RGB bytes with the matrix's luma weights.
TPix Expected(double Y, double Cb, double Cr, double kr, double kb)
{
    // The three luma weights add up to one, so green follows from the other two. Luma spans 219
    // steps from 16 and chroma 224 steps around 128. With neutral chroma, Y = 60 gives 44 / 219 =
    // 0.201, which is 51 in each channel.
    const double kg = 1 - kr - kb;
    const double y = (Y - 16) / 219, pb = (Cb - 128) / 224, pr = (Cr - 128) / 224;
    const double r = y + 2 * (1 - kr) * pr;
    const double g = y - 2 * kb * (1 - kb) / kg * pb - 2 * kr * (1 - kr) / kg * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Clamped before scaling, because legal Y'CbCr triples can lie outside the RGB cube and would
    // otherwise give bytes below 0 or above 255.
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {byte(b), byte(g), byte(r), 255};
}

// A 32-cube table that inverts every colour.
TRef<TSysBitmap> InvertingTable()
{
    // Starts from the identity table and flips its three colour bytes in place, leaving the fourth
    // byte of each entry alone. A colour looked up in it comes out as 255 minus itself, so 200
    // becomes 55.
    TRef<TSysBitmap> table = CreateIdentityColorLut32(nullptr);
    for (int y = 0; y < table->Height(); ++y)
        for (int x = 0; x < table->Width(); ++x)
            for (int c = 0; c < 3; ++c)
                table->ScanLine(y)[4 * x + c] = uint8_t(255 - table->ScanLine(y)[4 * x + c]);
    return table;
}

// Fixture of both suites below. A test fills a TPlaneSource, Frame captures it into textures
// through the factory, and Draw, DrawAt or ShowPlane render it into a bitmap whose pixels are
// compared with computed colours.
class GlVideo : public SceneGl {
protected:
    void SetUp() override
    {
        // The base may come up without a drawer; then no factory is made, as it needs the rig's
        // screen.
        SceneGl::SetUp();
        if (Drawer)
            Factory = New<TVideoFrameFactory3D>(Rig->Screen.Get(), true);
    }
    void TearDown() override
    {
        // The factory was built on the rig's screen, so it is let go while the base still holds
        // the rig.
        Factory.Reset();
        SceneGl::TearDown();
    }
    // Captures the source's picture straight away, so the source must be filled before the call
    // and factory settings such as PackChroma must be set by then. A failed capture is an EXPECT
    // because the fatal ASSERT macros cannot be used in a function that returns a value.
    TRef<TVideoFrame3D> Frame(TPlaneSource* source)
    {
        auto f = New<TVideoFrame3D>(source, Factory.Get());
        EXPECT_TRUE(f->CaptureFrom(source));
        return f;
    }
    // Draws the frame's picture 1:1 with its pixel (0, 0) at the screen's.
    TRef<TSysBitmap> Draw(TVideoFrame3D* frame, TVideoDrawParams p, TVideoFrame3D* next = nullptr)
    {
        // An empty source rectangle stands for the whole picture. The parameters come by value, so
        // the caller's copy stays empty and can be used for a frame of another size.
        if (IsEmptyRectF(p.SourceRect))
            p.SourceRect = {0, 0, float(frame->Params.Width), float(frame->Params.Height)};
        // The lambda holds references to this call's arguments, so the item has to be rendered
        // before the function returns and must not be kept.
        auto item = MakeItem([&](TDrawer& d) {
            frame->Draw(static_cast<T3DDrawer&>(d), next, {0, 0, 0}, {0, 0}, {1, 0, 0},
                        {0, 1, 0}, p);
        });
        return Render(item.Get());
    }
    // Draws the frame's picture scaled by scale with its pixel (0, 0) at (x, y).
    TRef<TSysBitmap> DrawAt(TVideoFrame3D* frame, TVideoDrawParams p, float x, float y,
                            float scale, TVideoFrame3D* next = nullptr)
    {
        if (IsEmptyRectF(p.SourceRect))
            p.SourceRect = {0, 0, float(frame->Params.Width), float(frame->Params.Height)};
        auto item = MakeItem([&](TDrawer& d) {
            // The scale sits in the two axis vectors and the offset in the origin. Fractional
            // offsets are passed on unrounded, which the sampling test relies on to move the
            // picture by half a pixel.
            frame->Draw(static_cast<T3DDrawer&>(d), next, {x, y, 0}, {0, 0}, {scale, 0, 0},
                        {0, scale, 0}, p);
        });
        return Render(item.Get());
    }
    // Writes value(x, y) over the picture and sentinel over the rest of plane 0's lock, then
    // shows the texture 1:1 without filtering.
    TRef<TSysBitmap> ShowPlane(T3DYUV* image, bool deep, uint16_t sentinel,
                               std::function<uint16_t(int, int)> value)
    {
        auto* b = dynamic_cast<TSysBitmap*>(image->LockPlane(0));
        EXPECT_TRUE(b);
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                // The sentinel marks the samples outside the picture. If it shows up on screen the
                // padding was left as written; if an edge value shows there, the unlock has
                // replaced it.
                const bool in = x < image->Width && y < image->Height;
                const uint16_t v = in ? value(x, y) : sentinel;
                if (deep)
                    reinterpret_cast<uint16_t*>(b->ScanLine(y))[x] = v;
                else
                    b->ScanLine(y)[x] = uint8_t(v);
            }
        EXPECT_TRUE(image->UnlockPlane(0, b));
        TYUVLockTexture* plane = image->Plane(0);
        // Without this the filtering could blend a padding sample with its neighbour, and the
        // probes could not tell an edge value from the sentinel.
        plane->Nearest = true;
        auto item = MakeItem([&](TDrawer&) {
            // The source rectangle is larger than the 250 x 100 pictures shown with it, so that
            // the padding to the right and below becomes visible too.
            Rig->Screen->DrawTextureQuad(plane, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0},
                                         {0, 0, 256, 144});
        });
        return Render(item.Get());
    }
    TRef<TVideoFrameFactory3D> Factory;
};

using GlVideoPlanes = GlVideo;

TEST_F(GlVideoPlanes, LockRegionsArePaddedPastThePicture)
{
    auto hd = New<T3DYUV>(Rig->Screen.Get(), 1920, 1080, false, false);
    // The luma lock is 8 larger than the picture in both directions, and the chroma locks are
    // exactly half of it: 1928 / 2 = 964 and 1088 / 2 = 544.
    struct Case {
        int Plane, W, H;
    } cases[] = {{0, 1928, 1088}, {1, 964, 544}, {2, 964, 544}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plane);
        TBitmap* b = hd->LockPlane(c.Plane);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), c.W);
        EXPECT_EQ(b->Height(), c.H);
        EXPECT_EQ(b->BytesPerPixel(), 1);
        EXPECT_TRUE(hd->UnlockPlane(c.Plane, b));
    }
    // Each successful lock was paired with an unlock, so the count must be back at zero before the
    // refused locks are tried.
    EXPECT_EQ(hd->LockCount(), 0);
    EXPECT_EQ(YUVPaddedSize(256), 256);
    EXPECT_EQ(YUVPaddedSize(250), 256);
    // Planes a picture does not have give none and lock nothing.
    EXPECT_EQ(hd->LockPlane(4), nullptr);
    EXPECT_EQ(hd->LockPlane(3), nullptr);
    auto rgba = New<T3DYUV>(Rig->Screen.Get(), 64, 32, true, false);
    EXPECT_EQ(rgba->LockPlane(0), nullptr);
    EXPECT_EQ(rgba->LockPlane(2), nullptr);
    EXPECT_EQ(rgba->LockCount(), 0);
    TBitmap* b = rgba->LockPlane(4);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->BytesPerPixel(), 4);
    EXPECT_TRUE(rgba->UnlockPlane(4, b));
}

TEST_F(GlVideoPlanes, AChromaPairGoesUpOnceBothPlanesAreWritten)
{
    // U and V are locked and written as planes of their own; the pair texture holds U in red
    // and V in green, the padding repeating the edges as in single planes.
    auto image = New<T3DYUV>(Rig->Screen.Get(), 250, 100, false, false);
    ASSERT_TRUE(image->PackedChroma());
    // Plane 1 now returns the pair texture, so there is no texture for plane 2, though plane 2 can
    // still be locked and written by itself.
    EXPECT_EQ(image->Plane(2), nullptr);
    auto write = [&](int plane, std::function<uint8_t(int, int)> value) {
        auto* b = dynamic_cast<TSysBitmap*>(image->LockPlane(plane));
        EXPECT_TRUE(b);
        if (!b)
            return false;
        EXPECT_EQ(b->BytesPerPixel(), 1);
        // Only the picture's 125 x 50 samples are written. What lies beyond them is left to the
        // unlock, which the probes past the edge check.
        for (int y = 0; y < YUVChromaSize(100); ++y)
            for (int x = 0; x < YUVChromaSize(250); ++x)
                b->ScanLine(y)[x] = value(x, y);
        return image->UnlockPlane(plane, b);
    };
    auto show = [&] {
        TYUVLockTexture* pair = image->Plane(1);
        pair->Nearest = true;
        auto item = MakeItem([&](TDrawer&) {
            Rig->Screen->DrawTextureQuad(pair, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0},
                                         {0, 0, 128, 64});
        });
        return Render(item.Get());
    };
    auto u = [](int x, int y) { return uint8_t(x + y); };
    EXPECT_TRUE(write(1, u));
    EXPECT_TRUE(write(2, [](int x, int) { return uint8_t(200 - x); }));
    TRef<TSysBitmap> pic = show();
    struct Probe {
        int X, Y, FromX, FromY;
    } probes[] = {{30, 20, 30, 20}, {126, 10, 124, 10}, {127, 53, 124, 49}, {10, 52, 10, 49}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
        EXPECT_NEAR(PixelAt(pic.Get(), p.X, p.Y).R, u(p.FromX, p.FromY), 1);
        EXPECT_NEAR(PixelAt(pic.Get(), p.X, p.Y).G, 200 - p.FromX, 1);
    }
    // One plane written again goes up at the commit, with the other as it was.
    EXPECT_TRUE(write(1, [](int, int) { return uint8_t(90); }));
    image->Changed();
    pic = show();
    EXPECT_NEAR(PixelAt(pic.Get(), 30, 20).R, 90, 1);
    // Green still holds the first V value, 200 - 30 = 170, so writing U again has not disturbed V.
    EXPECT_NEAR(PixelAt(pic.Get(), 30, 20).G, 170, 1);
    EXPECT_EQ(image->LockCount(), 0);
    // Without packing, or with 16-bit samples, U and V stay planes of their own.
    auto apart = New<T3DYUV>(Rig->Screen.Get(), 250, 100, false, false, false);
    auto deep = New<T3DYUV>(Rig->Screen.Get(), 250, 100, false, true);
    for (T3DYUV* i : {apart.Get(), deep.Get()}) {
        EXPECT_FALSE(i->PackedChroma());
        EXPECT_NE(i->Plane(2), nullptr);
    }
}

TEST_F(GlVideoPlanes, PaddingRepeatsTheEdgesOfEightBitPlanesOnly)
{
    // The value changes along both axes, so a wrong edge column or line shows. Probe (252, 10)
    // must repeat (249, 10): 747 + 10 = 757, which is 245 after the mask and far from the sentinel
    // 7.
    auto value = [](int x, int y) { return uint16_t((x * 3 + y) & 255); };
    auto image = New<T3DYUV>(Rig->Screen.Get(), 250, 100, false, false);
    TRef<TSysBitmap> pic = ShowPlane(image.Get(), false, 7, value);
    struct Probe {
        int X, Y, FromX, FromY;
    } probes[] = {{100, 50, 100, 50}, {252, 10, 249, 10}, {255, 99, 249, 99},
                  {10, 104, 10, 99},  {253, 107, 249, 99}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
        EXPECT_NEAR(PixelAt(pic.Get(), p.X, p.Y).R, value(p.FromX, p.FromY), 1);
    }
    // Deep planes keep what was written beyond the picture.
    auto deep = New<T3DYUV>(Rig->Screen.Get(), 250, 100, false, true);
    // A 16-bit sample shows as its share of 65535: 0x8000 gives about 128 and the sentinel 0x1000
    // about 16, so the two are easy to tell apart on an 8-bit target.
    pic = ShowPlane(deep.Get(), true, 0x1000, [](int, int) { return uint16_t(0x8000); });
    EXPECT_NEAR(PixelAt(pic.Get(), 100, 50).R, 128, 1);
    EXPECT_NEAR(PixelAt(pic.Get(), 252, 10).R, 16, 1);
    EXPECT_NEAR(PixelAt(pic.Get(), 10, 104).R, 16, 1);
}

using GlVideoFrames = GlVideo;

TEST_F(GlVideoFrames, BarsConvertInBothMatrices)
{
    // Y, Cb, Cr of 8 bars, 8 pixels each: limited black and white, then colours.
    const int bars[8][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240},  {145, 54, 34},
                            {41, 240, 110}, {170, 166, 16},  {106, 202, 222}, {126, 128, 128}};
    TPlaneSource src(64, 16);
    src.Fill([&](int x, int, uint8_t& y) { y = uint8_t(bars[x / 8][0]); },
             [&](int x, int, uint8_t& u, uint8_t& v) {
                 // A bar is 8 luma columns wide but only 4 chroma columns, hence the different
                 // divisor.
                 u = uint8_t(bars[x / 4][1]);
                 v = uint8_t(bars[x / 4][2]);
             });
    TRef<TVideoFrame3D> frame = Frame(&src);
    struct Matrix {
        // Codes 0 and 2 must both draw with the BT.709 weights, and code 1 with those of BT.2020.
        uint8_t Code;
        double Kr, Kb;
    } matrices[] = {{0, 0.2126, 0.0722}, {2, 0.2126, 0.0722}, {1, 0.2627, 0.0593}};
    for (const Matrix& m : matrices) {
        SCOPED_TRACE(int(m.Code));
        TVideoDrawParams p;
        p.ColorMatrix = m.Code;
        TRef<TSysBitmap> pic = Draw(frame.Get(), p);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // Probed in the middle of each bar, since filtered chroma mixes the two colours near a
            // border.
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 8 * i + 4, 8),
                                Expected(bars[i][0], bars[i][1], bars[i][2], m.Kr, m.Kb), 2));
        }
    }
}

TEST_F(GlVideoFrames, AntialiasedEdgesKeepTheInsideAndFadeTheBorder)
{
    TPlaneSource src(64, 32);
    src.Fill([](int, int, uint8_t& y) { y = 180; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = 90;
        v = 160;
    });
    TRef<TVideoFrame3D> frame = Frame(&src);
    TVideoDrawParams p;
    p.SourceRect = {0, 0, 64, 32};
    p.EdgeAntialias = 1;
    TRef<TSysBitmap> pic;
    {
        // Drawn at (40, 40), so the picture covers x 40 to 104 and y 40 to 72 and leaves room on
        // the target for the ring outside its edge; at the origin the left and top of that ring
        // would be cut off.
        auto item = MakeItem([&](TDrawer& d) {
            frame->Draw(static_cast<T3DDrawer&>(d), nullptr, {40, 40, 0}, {0, 0}, {1, 0, 0},
                        {0, 1, 0}, p);
        });
        pic = Render(item.Get());
    }
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 72, 56), Expected(180, 90, 160, 0.2126, 0.0722)));
    // The ring of one pixel outside the picture is partly covered, the rest is untouched.
    EXPECT_LT(PixelAt(pic.Get(), 39, 56).A, 255);
    EXPECT_EQ(PixelAt(pic.Get(), 30, 56).A, 0);
}

TEST_F(GlVideoFrames, DeinterlacingRebuildsTheLumaFromOneField)
{
    // Even lines white, odd lines a ramp.
    TPlaneSource src(64, 32);
    src.Fill([](int, int y, uint8_t& v) { v = uint8_t(y % 2 ? 16 + 5 * y : 235); },
             [](int, int, uint8_t& u, uint8_t& v) { u = v = 128; });
    TRef<TVideoFrame3D> frame = Frame(&src);
    auto grey = [](double y) {
        const int g = int(std::lround(std::clamp((y - 16) * 255 / 219, 0.0, 255.0)));
        return TPix{g, g, g, 255};
    };
    TVideoDrawParams p;
    p.Deinterlace = 1;
    TRef<TSysBitmap> even = Draw(frame.Get(), p);
    p.Deinterlace = 2;
    TRef<TSysBitmap> odd = Draw(frame.Get(), p);
    for (int y = 1; y < 30; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(NearPix(PixelAt(even.Get(), 20, y), grey(235)));
        // Odd lines as they are, even lines halfway between their odd neighbours.
        EXPECT_TRUE(NearPix(PixelAt(odd.Get(), 20, y), grey(16 + 5 * y)));
    }
}

TEST_F(GlVideoFrames, KeyingRemovesTheKeyColourOnly)
{
    const float green[3] = {0, 1, 0};
    const std::array<float, 3> key = RGBToKeyYUV(green);
    TPlaneSource src(64, 16);
    // The left 32 pixels carry the key colour, which is 16 columns in the chroma plane, and the
    // right half is mid grey. The key comes as fractions and is scaled by 256 to bytes. Probes at
    // 8 and 48 stay clear of the border, where filtered chroma is neither.
    src.Fill([&](int x, int, uint8_t& y) { y = x < 32 ? uint8_t(key[0] * 256) : 128; },
             [&](int x, int, uint8_t& u, uint8_t& v) {
                 u = x < 16 ? uint8_t(std::lround(key[1] * 256)) : 128;
                 v = x < 16 ? uint8_t(std::lround(key[2] * 256)) : 128;
             });
    TRef<TVideoFrame3D> frame = Frame(&src);
    TVideoDrawParams p;
    p.ChromaKey = 1;
    p.KeyColor[1] = 1;
    p.KeyTolerance = 0.1f;
    TRef<TSysBitmap> pic = Draw(frame.Get(), p);
    EXPECT_EQ(PixelAt(pic.Get(), 8, 8).A, 0);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 48, 8), Expected(128, 128, 128, 0.2126, 0.0722)));
    // No tolerance keys nothing away but the key itself.
    p.KeyTolerance = 0;
    pic = Draw(frame.Get(), p);
    EXPECT_EQ(PixelAt(pic.Get(), 48, 8).A, 255);
}

TEST_F(GlVideoFrames, TwoFramesBlendByTheClampedWeight)
{
    TPlaneSource a(64, 16), b(64, 16);
    a.Fill([](int, int, uint8_t& y) { y = 50; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = v = 128;
    });
    b.Fill([](int, int, uint8_t& y) { y = 200; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = v = 128;
    });
    TRef<TVideoFrame3D> fa = Frame(&a), fb = Frame(&b);
    struct Case {
        // A quarter of the way from 50 to 200 is 50 + 0.25 * 150 = 87.5. Weights of 1.7 and -0.2
        // are held to 1 and 0, so they show one frame alone and do not overshoot.
        double Weight, Y;
    } cases[] = {{0.25, 87.5}, {1.7, 200}, {-0.2, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Weight);
        TVideoDrawParams p;
        p.FrameBlend = c.Weight;
        TRef<TSysBitmap> pic = Draw(fa.Get(), p, fb.Get());
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 30, 8), Expected(c.Y, 128, 128, 0.2126, 0.0722)));
    }
}

TEST_F(GlVideoFrames, GradesApplyToPlanesAndRgbaPictures)
{
    TRef<TSysBitmap> inverted = InvertingTable();
    auto lut = New<TCustomColorGradeTexture>(Rig->Screen.Get(), true);
    lut->SetSource(inverted.Get());
    TVideoDrawParams p;
    // Only table B is set. At blend 1 it acts alone, and the unset table A counts as neutral,
    // which the last two checks use.
    p.GradeLutB = lut.Get();
    p.GradeBlend = 1;

    TPlaneSource yuv(64, 16);
    yuv.Fill([](int, int, uint8_t& y) { y = 60; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = v = 128;
    });
    TRef<TVideoFrame3D> planes = Frame(&yuv);
    const TPix g = Expected(60, 128, 128, 0.2126, 0.0722);
    EXPECT_TRUE(NearPix(PixelAt(Draw(planes.Get(), p).Get(), 10, 8),
                        {255 - g.B, 255 - g.G, 255 - g.R, 255}, 3));

    TPlaneSource rgba(64, 16, true);
    for (size_t i = 0; i < rgba.BGRA.size(); i += 4) {
        rgba.BGRA[i] = 200;  // B
        rgba.BGRA[i + 1] = 100;
        rgba.BGRA[i + 2] = 20;
        rgba.BGRA[i + 3] = 255;
    }
    TRef<TVideoFrame3D> picture = Frame(&rgba);
    // For an RGBA picture the mode decides whether the table applies: 0 leaves the bytes as they
    // are, 1 turns 200, 100, 20 into 55, 155, 235.
    p.GradeMode = 0;
    EXPECT_TRUE(NearPix(PixelAt(Draw(picture.Get(), p).Get(), 10, 8), {200, 100, 20, 255}));
    p.GradeMode = 1;
    EXPECT_TRUE(NearPix(PixelAt(Draw(picture.Get(), p).Get(), 10, 8), {55, 155, 235, 255}, 3));
    // The neutral table A at the other end, alone or half mixed.
    p.GradeBlend = 0;
    EXPECT_TRUE(NearPix(PixelAt(Draw(picture.Get(), p).Get(), 10, 8), {200, 100, 20, 255}, 3));
    p.GradeBlend = 0.5f;
    // Half of each table gives the mean of a value and its inverse, (200 + 55) / 2 = 127.5, the
    // same for every channel.
    EXPECT_TRUE(NearPix(PixelAt(Draw(picture.Get(), p).Get(), 10, 8), {127, 127, 127, 255}, 3));
}

TEST_F(GlVideoFrames, EveryPlanarShaderGradesThroughTheTableOfItsBlend)
{
    // A (inverting) and B (neutral) mixed by the blend: at either end one table is bound alone,
    // in between both are mixed; the same for each planar shader.
    TRef<TSysBitmap> inverted = InvertingTable();
    auto lut = New<TCustomColorGradeTexture>(Rig->Screen.Get(), true);
    lut->SetSource(inverted.Get());
    TPlaneSource yuv(64, 16);
    yuv.Fill([](int, int, uint8_t& y) { y = 60; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = v = 128;
    });
    // Both frames hold the same picture, so blending them changes nothing and the two-frame shader
    // can be held to the same colours as the others.
    TRef<TVideoFrame3D> frame = Frame(&yuv), next = Frame(&yuv);
    const TPix g = Expected(60, 128, 128, 0.2126, 0.0722);
    const TPix inv{255 - g.B, 255 - g.G, 255 - g.R, 255};
    const TPix half{(g.B + inv.B) / 2, (g.G + inv.G) / 2, (g.R + inv.R) / 2, 255};
    struct Case {
        float Blend;
        // The grey picture is 51, its inverse 204 and the half mix 127. Blends of -3 and 7 must
        // act as 0 and 1.
        TPix Want;
    } cases[] = {{0, inv}, {-3, inv}, {0.5f, half}, {1, g}, {7, g}};
    const char* kinds[] = {"yuv", "deinterlace", "key", "two frames"};
    for (int k = 0; k < 4; ++k)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kinds[k]) + " " + std::to_string(c.Blend));
            TVideoDrawParams p;
            p.GradeLutA = lut.Get();
            p.GradeBlend = c.Blend;
            // Each k switches on one feature and so picks one shader: none, deinterlacing, keying,
            // or a second frame passed to Draw.
            p.Deinterlace = k == 1;
            p.ChromaKey = k == 2;
            p.KeyColor[0] = 1;  // red, far from the grey picture
            p.KeyTolerance = 0.05f;
            TRef<TSysBitmap> pic = Draw(frame.Get(), p, k == 3 ? next.Get() : nullptr);
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 10, 8), c.Want, 3));
        }
}

TEST_F(GlVideoFrames, OpaqueFramesCoverTheTargetAndTranslucentOnesBlendOverIt)
{
    // A dark frame first, then a light one over it: at full opacity the light one alone shows
    // (whatever the target held), at half opacity the two mix, as with every other kind.
    TPlaneSource dark(64, 16), light(64, 16);
    dark.Fill([](int, int, uint8_t& y) { y = 40; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = 100;
        v = 150;
    });
    light.Fill([](int, int, uint8_t& y) { y = 200; }, [](int, int, uint8_t& u, uint8_t& v) {
        u = 150;
        v = 110;
    });
    TRef<TVideoFrame3D> fd = Frame(&dark), fl = Frame(&light);
    const TPix d = Expected(40, 100, 150, 0.2126, 0.0722);
    const TPix l = Expected(200, 150, 110, 0.2126, 0.0722);
    auto mid = [](int a, int b) { return (a + b) / 2; };
    struct Case {
        float Opacity;
        uint8_t Deinterlace;
        TPix Want;
    } cases[] = {{100, 0, l}, {100, 1, l}, {50, 0, {mid(d.B, l.B), mid(d.G, l.G), mid(d.R, l.R), 255}},
                 {50, 1, {mid(d.B, l.B), mid(d.G, l.G), mid(d.R, l.R), 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Opacity) + " " + std::to_string(c.Deinterlace));
        TVideoDrawParams p;
        p.SourceRect = {0, 0, 64, 16};
        // Both frames are drawn in one item so that the light one meets the dark one already on
        // the target. The frames are of a single colour, so deinterlacing takes another path
        // without changing what is expected.
        auto item = MakeItem([&](TDrawer& dr) {
            auto& d3 = static_cast<T3DDrawer&>(dr);
            fd->Draw(d3, nullptr, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
            TVideoDrawParams q = p;
            q.Opacity = c.Opacity;
            q.Deinterlace = c.Deinterlace;
            fl->Draw(d3, nullptr, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, q);
        });
        TRef<TSysBitmap> pic = Render(item.Get());
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 20, 8), c.Want, 3));
    }
}

TEST_F(GlVideoFrames, AnOddWidthKeepsItsLastChromaColumn)
{
    // A 321 x 181 picture made by ffmpeg whose last chroma column alone is blue.
    const std::string path = testing::TempDir() + "kov_odd_chroma.yuv";
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i nullsrc=s=321x181:d=1 -vf \"format=yuv420p,"
        "geq=lum=128:cb='if(gte(X,160),240,128)':cr=128\" -frames:v 1 -f rawvideo "
        "-pix_fmt yuv420p " + path;
    // A failing command skips the test, so a machine without ffmpeg does not report an error.
    if (std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "no ffmpeg";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    const size_t ys = 321 * 181, cs = 161 * 91;
    // Checked before copying, as a short file would make the copies read past its end. The sum is
    // 58101 luma bytes plus two chroma planes of 161 * 91 = 14651, which makes 87403.
    ASSERT_EQ(raw.size(), ys + 2 * cs);
    TPlaneSource src(321, 181);
    std::copy_n(raw.begin(), ys, src.Y.begin());
    std::copy_n(raw.begin() + ptrdiff_t(ys), cs, src.U.begin());
    std::copy_n(raw.begin() + ptrdiff_t(ys + cs), cs, src.V.begin());
    TRef<TVideoFrame3D> frame = Frame(&src);
    TVideoDrawParams p;
    // Starting at column 65 puts the picture's last 256 columns on the target, so column 320 lands
    // on screen pixel 255.
    p.SourceRect = {65, 0, 321, 144};
    TRef<TSysBitmap> pic;
    {
        auto item = MakeItem([&](TDrawer& d) {
            frame->Draw(static_cast<T3DDrawer&>(d), nullptr, {0, 0, 0}, {65, 0}, {1, 0, 0},
                        {0, 1, 0}, p);
        });
        pic = Render(item.Get());
    }
    // Picture column 320 samples chroma 160.25: three quarters of the blue column.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 255, 70),
                        Expected(128, 0.25 * 128 + 0.75 * 240, 128, 0.2126, 0.0722), 3));
    // Screen pixel 100 is picture column 165, far from the blue chroma column, and must stay grey.
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 70), Expected(128, 128, 128, 0.2126, 0.0722)));
}

TEST_F(GlVideoFrames, AChromaPairDrawsThePixelsOfTwoChromaPlanes)
{
    // Pictures whose pixels all differ (an odd width and height: the padding shows at the
    // edges), drawn by every planar shader 1:1 and scaled, from frames keeping U and V in one
    // texture and from frames keeping them apart.
    TPlaneSource a(67, 35), b(67, 35);
    // The remainders keep luma within 16 to 235 and chroma within 16 to 240, so the pattern varies
    // from pixel to pixel without leaving the limited range.
    a.Fill([](int x, int y, uint8_t& v) { v = uint8_t(16 + (x * 7 + y * 3) % 220); },
           [](int x, int y, uint8_t& u, uint8_t& v) {
               u = uint8_t(16 + (x * 13 + y) % 225);
               v = uint8_t(16 + (y * 11 + x * 2) % 225);
           });
    b.Fill([](int x, int y, uint8_t& v) { v = uint8_t(235 - (x + y * 5) % 200); },
           [](int x, int y, uint8_t& u, uint8_t& v) {
               u = uint8_t(240 - (x * 3 + y * 7) % 200);
               v = uint8_t(30 + (x * y) % 200);
           });
    // Read when a frame is captured, so it is set before each pair of Frame calls; frames made
    // earlier keep their layout.
    Factory->PackChroma = true;
    TRef<TVideoFrame3D> pairA = Frame(&a), pairB = Frame(&b);
    Factory->PackChroma = false;
    TRef<TVideoFrame3D> apartA = Frame(&a), apartB = Frame(&b);
    ASSERT_TRUE(pairA->Planes()->PackedChroma());
    ASSERT_FALSE(apartA->Planes()->PackedChroma());
    const char* kinds[] = {"yuv", "deinterlace", "key", "two frames"};
    for (int k = 0; k < 4; ++k)
        for (float scale : {1.0f, 1.7f}) {
            SCOPED_TRACE(std::string(kinds[k]) + " x" + std::to_string(scale));
            TVideoDrawParams p;
            p.Deinterlace = k == 1 ? 2 : 0;
            p.ChromaKey = k == 2;
            p.KeyColor[0] = 0.8f;
            p.KeyTolerance = 0.2f;
            p.FrameBlend = 0.3;
            p.Opacity = 80;
            TRef<TSysBitmap> pair =
                DrawAt(pairA.Get(), p, 3, 2, scale, k == 3 ? pairB.Get() : nullptr);
            TRef<TSysBitmap> apart =
                DrawAt(apartA.Get(), p, 3, 2, scale, k == 3 ? apartB.Get() : nullptr);
            // Differences are counted over the whole target and checked once, so a mismatch gives
            // one failure with its extent. The tolerance is zero: both layouts must give identical
            // pixels.
            int differing = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    differing += !NearPix(PixelAt(pair.Get(), x, y), PixelAt(apart.Get(), x, y), 0);
            EXPECT_EQ(differing, 0);
            // Two empty pictures would also be equal, so one pixel inside the drawn area must have
            // some alpha.
            EXPECT_GT(PixelAt(pair.Get(), 20, 15).A, 0) << "the picture was drawn";
        }
}

TEST_F(GlVideoFrames, LumaDrawnOneToOneIsSampledNearestAndOtherwiseFiltered)
{
    // Columns of black and white luma: drawn 1:1 on whole pixels every pixel is one column;
    // half a pixel off or scaled, the filtering mixes neighbours (the nearest texel would not).
    TPlaneSource src(64, 16);
    src.Fill([](int x, int, uint8_t& v) { v = x % 2 ? 235 : 16; },
             [](int, int, uint8_t& u, uint8_t& v) { u = v = 128; });
    TRef<TVideoFrame3D> frame = Frame(&src), next = Frame(&src);
    auto grey = [](double y) {
        const int g = int(std::lround(std::clamp((y - 16) * 255 / 219, 0.0, 255.0)));
        return TPix{g, g, g, 255};
    };
    // Pixel 16 at offset 5 shows column 11, which is white. Half a pixel off, pixel 10 lies
    // between columns 9 and 10: (235 + 16) / 2 = 125.5. At scale 2, pixel 21 has its centre at
    // 10.75, a quarter of the way from column 10 to 11: 16 + 0.25 * 219 = 70.75.
    struct Case {
        float X, Scale;
        bool Nearest;
        int Pixel;
        TPix Want;
    } cases[] = {{0, 1, true, 10, grey(16)},         {5, 1, true, 16, grey(235)},
                 {0.5f, 1, false, 10, grey(125.5)},  {0, 2, false, 21, grey(70.75)},
                 {0, 2, false, 22, grey(180.25)}};
    for (const Case& c : cases)
        for (bool blend : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.X << " x" << c.Scale << (blend ? " blend" : ""));
            TRef<TSysBitmap> pic =
                DrawAt(frame.Get(), {}, c.X, 0, c.Scale, blend ? next.Get() : nullptr);
            // The flag is set by the draw and stays on the texture, so it is read after it. Using
            // one frame for all cases also shows that a filtered draw clears what a 1:1 draw had
            // set.
            EXPECT_EQ(frame->Planes()->Plane(0)->Nearest, c.Nearest);
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), c.Pixel, 8), c.Want, 2));
        }
    // Soft edges always filter.
    TVideoDrawParams p;
    p.EdgeAntialias = 1;
    // The same placement as the first case, which samples nearest, so only the soft edge can be
    // the cause of the filtering.
    DrawAt(frame.Get(), p, 0, 0, 1);
    EXPECT_FALSE(frame->Planes()->Plane(0)->Nearest);
}

}  // namespace
}  // namespace kov::test
