// Decoded frames copied into the planes of textures on EGL/llvmpipe: the samples the shaders
// see are the frame's.
#include "FFMpegApi.h"
#include "FFMpegUtils2.h"
#include "GlTestUtil.h"
#include "qxVideoSource.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TOffscreen;
using test::TPix;

// A picture whose planes are textures of the renderer: Y, U, V of 8 bits (A8) or 16 bits
// (Y16), the grey plane (RGB565) and the BGRA plane. Locks hand out the surface's lock
// bitmap; unlocks upload it.
class TTexturePlanes : public TYUVImage {
public:
    TTexturePlanes(T3DRenderer* r, int32_t w, int32_t h, bool deep) : TYUVImage(w, h)
    {
        const uint8_t planeKind = deep ? tkLuma16 : tkAlpha8;
        // The chroma size rounds up so that an odd width or height still has a sample for its last
        // column or row: 5 x 3 would give 3 x 2, the same as the 6 x 4 used below.
        const TSize full{w, h}, half{(w + 1) / 2, (h + 1) / 2};
        // The index into Textures is the plane kind that LockPlane and UnlockPlane are given, so
        // this order must match the indices the test reads back.
        Textures[0] = r->CreateTexture(planeKind, full, full, false);
        Textures[1] = r->CreateTexture(planeKind, half, half, false);
        Textures[2] = r->CreateTexture(planeKind, half, half, false);
        Textures[3] = r->CreateTexture(tkRGB565, full, full, false);
        Textures[4] = r->CreateTexture(tkImage, full, full, false);
    }
    TBitmap* LockPlane(int32_t kind) override
    {
        T3DSurface* s = Textures[kind]->GetSurface(0);
        // Keeping the reference in Locked lets the plain pointer returned below stay valid until
        // the plane is locked again.
        Locked[kind] = s->Lock({0, 0, s->GetSize().Width, s->GetSize().Height}, 0);
        return Locked[kind].Get();
    }
    bool UnlockPlane(int32_t kind, TBitmap* plane) override
    {
        // The pointer is compared first, so a bitmap that is not the one locked for this plane
        // gives false and uploads nothing.
        return plane == Locked[kind].Get() && Textures[kind]->GetSurface(0)->Unlock(Locked[kind]);
    }
    void Changed() override {}

    TRef<T3DTexture> Textures[5];
    TRef<TSysBitmap> Locked[5];
};

// What the copy shader draws of a texture, read back from a render target of its size.
TRef<TSysBitmap> Sampled(TOffscreen& s, T3DTexture* t, TSize size)
{
    // The probe has the size of the texture and the quad covers all of it, so each pixel read back
    // stands for one texel and needs no filtering.
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    TRef<T3DTexture> probe = s.Renderer->CreateTexture(tkRenderTargetP, size, size, false);
    // EXPECT is used here because GoogleTest's ASSERT macros return without a value and so do not
    // compile in a function that returns a bitmap.
    EXPECT_TRUE(s.Renderer->SetRenderTarget(probe->GetSurface(0), 0));
    s.PixelView();
    EXPECT_TRUE(s.Quad({0, 0, size.Width, size.Height}, copy.Get(), {t}));
    return s.Read(probe->GetSurface(0));
}

TEST(GlVideoPlanes, FrameCopiesReachTheTextures)
{
    // At 6 x 4 an NV12 chroma row has 3 pairs, which is 6 bytes, and there are 2 such rows: the 12
    // bytes of chroma, w * h / 2.
    constexpr int w = 6, h = 4;
    TOffscreen s(w, h);
    ASSERT_TRUE(s.Ready());
    // A frame laid out by hand: FFmpeg itself is not needed for the direct copies.
    std::vector<uint8_t> luma(w * h), chroma(w * h / 2), words(w * h * 2), rgba(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        // Every sample differs from the others and the last is 30 + 8 * 23 = 214, so nothing wraps
        // and a wrong stride or offset shows as a wrong value.
        luma[size_t(i)] = uint8_t(30 + 8 * i);
        const uint16_t tenBit = uint16_t(100 + 37 * i);  // up to 951 of 1023
        std::memcpy(&words[size_t(2 * i)], &tenBit, 2);
        // Red and blue are constant but unequal, so swapped channels cannot pass, while green
        // tells the pixels apart.
        const uint8_t px[4] = {200, uint8_t(i * 10), 50, 255};  // R, G, B, A
        std::memcpy(&rgba[size_t(4 * i)], px, 4);
    }
    for (size_t i = 0; i < chroma.size(); ++i)
        chroma[i] = uint8_t(60 + 11 * i);
    // The frame only points into the vectors above, which must therefore outlive it. Each block
    // below sets the pointers and strides its format uses, as the earlier ones stay in place.
    AVFrame f{};
    f.width = w;
    f.height = h;
    TRef<TFFVideoFormatConvertor> conv;

    {
        SCOPED_TRACE("NV12 into 8-bit planes: Y as it is, U and V from the pairs");
        f.data[0] = luma.data(), f.linesize[0] = w;
        f.data[1] = chroma.data(), f.linesize[1] = w;
        TRef<TTexturePlanes> image = New<TTexturePlanes>(s.Renderer.Get(), w, h, false);
        ASSERT_TRUE(FrameToYUVImage(image.Get(), &f, AV_PIX_FMT_NV12, conv));
        TRef<TSysBitmap> y = Sampled(s, image->Textures[0].Get(), {w, h});
        TRef<TSysBitmap> v = Sampled(s, image->Textures[2].Get(), {w / 2, h / 2});
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // TPix lists blue, green, red and alpha, so a one-channel plane is expected in the
                // red place with the others empty.
                const TPix want{0, 0, luma[size_t(row * w + x)], 255};
                ASSERT_TRUE(NearPix(PixelAt(y.Get(), x, row), want, 1)) << x << "," << row;
            }
        // Row 1 of the pairs starts at byte 6 and its pair 2 at byte 10; V is the second of the
        // pair, byte 11 = w + 5, with the value 60 + 11 * 11 = 181.
        EXPECT_TRUE(NearPix(PixelAt(v.Get(), 2, 1), {0, 0, chroma[size_t(w + 5)], 255}, 1));
    }
    {
        SCOPED_TRACE("10-bit planar into 16-bit planes: the sample times 64");
        // Strides are in bytes, so a row of 6 two-byte samples takes 12. All three planes may
        // share one buffer because only Y is checked.
        f.data[0] = words.data(), f.linesize[0] = 2 * w;
        f.data[1] = words.data(), f.linesize[1] = 2 * w;
        f.data[2] = words.data(), f.linesize[2] = 2 * w;
        TRef<TTexturePlanes> image = New<TTexturePlanes>(s.Renderer.Get(), w, h, true);
        ASSERT_TRUE(FrameToYUVImage(image.Get(), &f, AV_PIX_FMT_YUV420P10LE, conv));
        TRef<TSysBitmap> y = Sampled(s, image->Textures[0].Get(), {w, h});
        uint16_t sample;
        // Sample 9 is 100 + 37 * 9 = 433; times 64 it is 27712 of 65535, which reads back as 108
        // of 255.
        std::memcpy(&sample, &words[2 * 9], 2);  // pixel (3, 1)
        EXPECT_TRUE(NearPix(PixelAt(y.Get(), 3, 1),
                            {0, 0, int(std::lround(sample * 64 * 255.0 / 65535)), 255}, 1));
    }
    {
        SCOPED_TRACE("the grey plane: RGB565 grey of the luma");
        f.data[0] = luma.data(), f.linesize[0] = w;
        f.data[1] = chroma.data(), f.linesize[1] = w / 2;
        f.data[2] = chroma.data(), f.linesize[2] = w / 2;
        TRef<TTexturePlanes> image = New<TTexturePlanes>(s.Renderer.Get(), w, h, false);
        // The flag must be set before the copy, as it is what asks for the plane in Textures[3].
        image->PackedPlane = true;
        ASSERT_TRUE(FrameToYUVImage(image.Get(), &f, AV_PIX_FMT_YUV420P, conv));
        TRef<TSysBitmap> grey = Sampled(s, image->Textures[3].Get(), {w, h});
        const uint16_t g = LumaTable[luma[7]];  // pixel (1, 1)
        // Each field is scaled by its own maximum, 31 or 63, to reach 0 to 255. The low five bits
        // are blue and so come first in the expected pixel.
        const int r5 = g >> 11, g6 = (g >> 5) & 63, b5 = g & 31;
        EXPECT_TRUE(NearPix(PixelAt(grey.Get(), 1, 1),
                            {int(std::lround(b5 * 255.0 / 31)), int(std::lround(g6 * 255.0 / 63)),
                             int(std::lround(r5 * 255.0 / 31)), 255},
                            1));
    }
    {
        SCOPED_TRACE("RGBA into the BGRA plane");
        f.data[0] = rgba.data(), f.linesize[0] = 4 * w;
        TRef<TTexturePlanes> image = New<TTexturePlanes>(s.Renderer.Get(), w, h, false);
        image->DirectPlane = image->PackedPlane = true;
        ASSERT_TRUE(FrameToBGRAImage(image.Get(), &f, AV_PIX_FMT_RGBA, conv));
        TRef<TSysBitmap> b = Sampled(s, image->Textures[4].Get(), {w, h});
        // Pixel (4, 2) is number 2 * 6 + 4 = 16, hence green 160; blue 50 comes first and red 200
        // third.
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), 4, 2), {50, 16 * 10, 200, 255}, 1));
    }
}

}  // namespace
}  // namespace kov
