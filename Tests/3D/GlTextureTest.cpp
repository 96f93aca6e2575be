// Textures of every kind on EGL/llvmpipe: creation, locking, upload, read-back, the lock pool,
// vertex lists and the renderer's life.
#include "GlTestUtil.h"
#include "OsText.h"
#include <cmath>
#include <cstring>
#include <thread>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TOffscreen;
using test::TPix;

// The value every texel of a test texture gets, by kind, and what the copy shader reads.
struct KindCase {
    uint8_t Kind;
    const char* Format;  // of the surfaces
    int Bytes;           // per pixel
    bool Readable;       // CopyTo works
    const char* Why;
};

// One row per kind drives one pass of the first test's loop. Bytes gives both the step between
// texels and the expected pitch, and Readable decides whether the pixels are checked through
// CopyTo or by drawing the texture into a probe target.
constexpr KindCase kKinds[] = {
    {tkImage, "A8R8G8B8", 4, false, "image: sampled, not read back"},
    {tkRenderTarget, "A8R8G8B8", 4, true, "render target read back straight"},
    {tkRenderTargetP, "A8R8G8B8", 4, true, "render target read back premultiplied"},
    {tkRenderTargetPool, "A8R8G8B8", 4, true, "pooled render target"},
    {tkAlpha8, "A8", 1, false, "one channel of 8 bits, sampled as red"},
    {tkRGB565, "B5G6R5", 2, false, "5-6-5 colour"},
    {tkRenderTarget16, "A16R16G16B16", 8, true, "16 bits per channel render target"},
    {tkReadBack, "A8R8G8B8", 4, true, "read-back copy: only mapped"},
    {tkLuma16, "Y16", 2, false, "one channel of 16 bits, sampled as red"},
    {tkRG8, "G8R8", 2, false, "two channels of 8 bits, sampled as red and green"},
};

// Fills one texel of kind at (x, y) and answers the colour the GL should give for it
// (stored for readable kinds, sampled for the others).
TPix FillTexel(uint8_t kind, int x, int y, uint8_t* p)
{
    // The steps of 50 and 20 give each of the eight texels its own value, so swapped rows or
    // columns show as a wrong colour. The values also stay within a byte, so the casts and 255 - v
    // lose nothing.
    const int v = 40 + 50 * x + 20 * y;  // 40 .. 220 over a 4 x 2 texture
    switch (kind) {
    case tkAlpha8:
        p[0] = uint8_t(v);
        return {0, 0, v, 255};
    case tkRG8:
        p[0] = uint8_t(v);
        p[1] = uint8_t(255 - v);
        return {0, 255 - v, v, 255};
    // The wanted colour is worked out from the shortened channels, not from v. For v = 40, r is 5,
    // g is 53 and b is 17, which widen to 41, 215 and 140.
    case tkRGB565: {
        const int r = v >> 3, g = (255 - v) >> 2, b = 17;
        const uint16_t w = uint16_t(r << 11 | g << 5 | b);
        std::memcpy(p, &w, 2);
        return {int(std::lround(b * 255.0 / 31)), int(std::lround(g * 255.0 / 63)),
                int(std::lround(r * 255.0 / 31)), 255};
    }
    // The added 100 makes the two bytes of the word differ, so reading them in the wrong order
    // would be seen. For v = 40 the word is 10380, high byte 40 and low byte 140, and it scales
    // back to 40.
    case tkLuma16: {
        const uint16_t w = uint16_t(v * 257 + 100);
        std::memcpy(p, &w, 2);
        return {0, 0, int(std::lround(w * 255.0 / 65535)), 255};
    }
    // Multiplying by 257 repeats the byte in both halves of the word, so each channel scales back
    // to exactly its 8-bit value. The first word is expected back as blue and the third as red.
    case tkRenderTarget16: {
        const uint16_t w[4] = {uint16_t(v * 257), uint16_t(128 * 257), uint16_t(20 * 257),
                               uint16_t(230 * 257)};
        std::memcpy(p, w, 8);
        return {v, 128, 20, 230};
    }
    // No colour byte exceeds the alpha of 240 (the largest is 215, from v = 40), so the same four
    // bytes are a valid pixel whether a kind is read as straight or as premultiplied.
    default:
        test::Put32(p, {v, 255 - v, v / 2, 240});
        return {v, 255 - v, v / 2, 240};
    }
}

TEST(GlTextures, EveryKindIsCreatedFilledLockedAndReadBack)
{
    TOffscreen s(4, 2);
    ASSERT_TRUE(s.Ready());
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    // The probe is shared by the kinds that can't be read back. It is a tkRenderTargetP texture,
    // so TOffscreen::Read fetches its bytes as stored and no alpha conversion gets between the
    // shader's output and the comparison.
    TRef<T3DTexture> probe = s.Renderer->CreateTexture(tkRenderTargetP, {4, 2}, {4, 2}, false);
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.Why);
        TRef<T3DTexture> t = s.Renderer->CreateTexture(k.Kind, {4, 2}, {4, 2}, false);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Kind, k.Kind);
        EXPECT_EQ(t->GetLevelCount(), 1);
        T3DSurface* surface = t->GetSurface(0);
        EXPECT_EQ(surface->GetPixelFormat()->Name.ToUnicode(), FromOsText(k.Format));
        EXPECT_EQ(surface->GetSize().Width, 4);
        EXPECT_EQ(surface->GetSize().Height, 2);
        TRef<TSysBitmap> b = surface->Lock({0, 0, 4, 2}, 0);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), 4);
        EXPECT_EQ(b->Height(), 2);
        // Rows must be packed with no padding, even for narrow kinds: 4 bytes for A8 and 8 for
        // B5G6R5.
        EXPECT_EQ(b->Pitch(), 4 * k.Bytes);
        EXPECT_EQ(b->PixelFormat(), surface->GetPixelFormat());
        TPix want[2][4];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                want[y][x] = FillTexel(k.Kind, x, y, b->ScanLine(y) + x * k.Bytes);
        // For tkReadBack, Unlock is expected to answer false, yet the texels written under the
        // lock must still be there, since CopyTo reads them back below and they are compared with
        // want.
        EXPECT_EQ(surface->Unlock(b), k.Kind != tkReadBack);
        EXPECT_FALSE(b) << "the lock bitmap is gone";

        // The bitmap's format follows the kind, as in TOffscreen::Read: straight alpha for
        // tkRenderTarget, premultiplied for the rest. With the wrong one the colours at alpha 240
        // could be converted and miss want.
        TRef<TSysBitmap> read = CreateSysBitmap(4, 2, k.Kind == tkRenderTarget ? A8R8G8B8
                                                                                : A8r8g8b8);
        EXPECT_EQ(surface->CopyTo(read.Get()), k.Readable);
        if (!k.Readable) {
            // Seen through the copy shader instead.
            ASSERT_TRUE(s.Renderer->SetRenderTarget(probe->GetSurface(0), 0));
            s.PixelView();
            // The quad covers the whole probe and bmReplace overwrites what was there, so the
            // probe needs no clearing between kinds.
            ASSERT_TRUE(s.Quad({0, 0, 4, 2}, copy.Get(), {t.Get()}));
            read = s.Read(probe->GetSurface(0));
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
                EXPECT_TRUE(NearPix(PixelAt(read.Get(), x, y), want[y][x], 1));
            }
    }
}

TEST(GlTextures, VolumeTexturesFillBoxBySliceAndSample)
{
    TOffscreen s(2, 2);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> volume = s.Renderer->CreateVolumeTexture(2, 2, 2);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Kind, tkVolume);
    auto* surface = dynamic_cast<TVolumeSurface*>(volume->GetSurface(0));
    ASSERT_TRUE(surface);
    EXPECT_FALSE(surface->Lock({0, 0, 2, 2}, 0)) << "volumes are filled by boxes";
    TRef<TSysBitmap> box = surface->LockBox(0, 0, 0, 0, 2, 2, 2);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Width(), 2);
    EXPECT_EQ(box->Height(), 4) << "two slices one under the other";
    // Rows 0 and 1 belong to the first slice and become red, rows 2 and 3 belong to the second and
    // become green, so the colour drawn later tells which slice was sampled.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 2; ++x)
            test::Put32(box->ScanLine(row) + x * 4, row < 2 ? TPix{0, 0, 200, 255}
                                                            : TPix{0, 150, 0, 255});
    ASSERT_TRUE(surface->UnlockBox(0, box));
    // The depth 0.75 is the centre of the second of two slices, (1 + 0.5) / 2, so even a linear
    // filter takes nothing from the first one.
    const char* slice =
        "uniform sampler3D shaderTexture;\n"
        "in vec4 TexCoord; in vec4 Color; out vec4 Target;\n"
        "void main() { Target = texture(shaderTexture, vec3(TexCoord.xy, 0.75)); }\n";
    TRef<TDrawOperator> op = CreateOperatorFromCode(s.Renderer.Get(), slice, bmReplace, 0);
    ASSERT_TRUE(op);
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {2, 2}, {2, 2}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    ASSERT_TRUE(s.Quad({0, 0, 2, 2}, op.Get(), {volume.Get()}));
    EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 1, 1), {0, 150, 0, 255}))
        << "the second slice";
}

TEST(GlTextures, LockMemoryComesFromThePool)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TSurfMemoryPool* pool = SurfMemoryPool();
    // The pool outlives a single renderer, so buffers from earlier tests may still be in it.
    // Acquire takes an item out, which is what ends the loop, and the caller then has to free it.
    // The item counts below rely on this empty start.
    while (!pool->Items().empty())
        Free(pool->Acquire(0));
    TRef<T3DTexture> t = s.Renderer->CreateTexture(tkImage, {128, 64}, {128, 64}, false);
    // The locked rectangle is smaller than the texture on purpose: pitch and buffer size must
    // follow the rectangle, 100 * 4 = 400 bytes a row and 400 * 50 = 20000 in all.
    TRef<TSysBitmap> b = t->GetSurface(0)->Lock({0, 0, 100, 50}, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Pitch(), 400);
    ASSERT_TRUE(t->GetSurface(0)->Unlock(b));
    ASSERT_EQ(pool->Items().size(), 1u);
    TPoolItem* item = pool->Items()[0];
    EXPECT_EQ(item->Buffer.size(), 20000u);
    // A much smaller lock must still take the one pooled item rather than make another. Its
    // buffer's size then becomes 10 * 10 * 4 = 400.
    b = t->GetSurface(0)->Lock({0, 0, 10, 10}, 0);
    EXPECT_TRUE(pool->Items().empty()) << "the item is in use again";
    ASSERT_TRUE(t->GetSurface(0)->Unlock(b));
    ASSERT_EQ(pool->Items().size(), 1u);
    EXPECT_EQ(pool->Items()[0], item);
    EXPECT_EQ(item->Buffer.size(), 400u);
    // A lock bitmap dropped without Unlock takes its memory with it.
    b = t->GetSurface(0)->Lock({0, 0, 10, 10}, 0);
    b.Reset();
    EXPECT_TRUE(pool->Items().empty());
    // Kind 4 rows are one byte a pixel.
    TRef<T3DTexture> a8 = s.Renderer->CreateTexture(tkAlpha8, {30, 4}, {30, 4}, false);
    b = a8->GetSurface(0)->Lock({0, 0, 30, 4}, 0);
    // A width of 30 is not a multiple of four, so any rounding up of the rows would show here.
    EXPECT_EQ(b->Pitch(), 30);
    EXPECT_TRUE(a8->GetSurface(0)->Unlock(b));
}

TEST(GlTextures, ReadBackReusesTheSurfaceCopyUntilTheSizeChanges)
{
    TOffscreen s(8, 8);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> wide = s.Renderer->CreateTexture(tkRenderTarget, {64, 32}, {64, 32}, false);
    TRef<T3DTexture> square = s.Renderer->CreateTexture(tkRenderTarget, {32, 32}, {32, 32}, false);
    TRef<TSysBitmap> b = CreateSysBitmap(64, 32, A8R8G8B8);
    ASSERT_TRUE(wide->GetSurface(0)->CopyTo(b.Get()));
    TGLTexture* copy = s.GL->SurfaceCopy;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Width, 64);
    ASSERT_TRUE(wide->GetSurface(0)->CopyTo(b.Get()));
    EXPECT_EQ(s.GL->SurfaceCopy, copy) << "same size: the same copy";
    // The copy's size follows the surface being read, not the destination bitmap, which is still
    // 64 x 32. Only the new width is checked, because a replacement object could land at the old
    // address.
    ASSERT_TRUE(square->GetSurface(0)->CopyTo(b.Get()));
    ASSERT_TRUE(s.GL->SurfaceCopy);
    EXPECT_EQ(s.GL->SurfaceCopy->Width, 32);
    // An image texture is not readable; neither is nothing.
    TRef<T3DTexture> image = s.Renderer->CreateTexture(tkImage, {4, 4}, {4, 4}, false);
    // The capture starts only now, so the successful reads above can't have supplied the line
    // looked for.
    test::TLogCapture log;
    EXPECT_FALSE(image->GetSurface(0)->CopyTo(b.Get()));
    EXPECT_TRUE(log.Has(u"DX11Wrapper err = 4005 16389")) << "only read-back copies map";
    EXPECT_FALSE(wide->GetSurface(0)->CopyTo(nullptr));
}

TEST(GlTextures, ATextureMadeAndFilledOnAWorkerDrawsOnTheMainThread)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> tex;
    std::thread worker([&] {
        tex = s.Texture(tkImage, 4, 4, [](int, int, uint8_t* p) {
            test::Put32(p, {10, 200, 30, 255});
        });
    });
    // The join orders the worker's write to tex before the reads below, so the reference needs no
    // lock of its own.
    worker.join();
    ASSERT_TRUE(tex);
    s.PixelView();
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    ASSERT_TRUE(s.Quad({0, 0, 4, 4}, copy.Get(), {tex.Get()}));
    EXPECT_TRUE(NearPix(PixelAt(s.Read().Get(), 2, 2), {10, 200, 30, 255}, 0));
}

TEST(GlTextures, FreeingTheCurrentTargetFallsBackToTheDefaultTarget)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> t = s.Renderer->CreateTexture(tkRenderTargetP, {4, 4}, {4, 4}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(t->GetSurface(0), 0));
    // This drops the test's only reference while the renderer still has the surface as its target.
    // The fill and read after it prove that drawing really goes to the default target, not just
    // that the pointer changed.
    t.Reset();
    EXPECT_EQ(s.Renderer->CurrentTarget(), s.GL->OffscreenTexture->GetSurface(0));
    s.Fill(0xFF00FF00u);
    EXPECT_TRUE(NearPix(PixelAt(s.Read().Get(), 0, 0), {0, 255, 0, 255}, 0));
}

TEST(GlVertexLists, BuffersGrowOnDemandAndIndicesAreAnIdentity)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DVertexList> list = s.Renderer->CreateVertexList(4, 1, 1);
    auto* gl = dynamic_cast<TGLVertexList*>(list.Get());
    ASSERT_TRUE(gl);
    std::vector<TVertexParams> v(6);
    ASSERT_TRUE(list->SetVertices(0, v, 0, 4));
    EXPECT_EQ(gl->VertexBuffer->Capacity, 4);
    EXPECT_EQ(gl->VertexBuffer->Params.Size, 48);
    ASSERT_TRUE(list->SetVertices(0, v, 0, 6));
    TGLVertexBuffer* six = gl->VertexBuffer;
    EXPECT_EQ(six->Capacity, 6);
    // Start 2 plus count 3 ends at 5, inside the six elements of v and within the capacity of six.
    ASSERT_TRUE(list->SetVertices(0, v, 2, 3));
    EXPECT_EQ(gl->VertexBuffer, six) << "smaller sets keep the buffer";
    ASSERT_TRUE(list->SetPrimitives(0, 2, 3));
    EXPECT_EQ(gl->IndexCount, 6);
    TGLIndexBuffer* indices = gl->IndexBuffer;
    // One primitive of three vertices from index 3 ends at index 6, which the buffer made for two
    // triangles already covers, so only the start and the count change.
    ASSERT_TRUE(list->SetPrimitives(3, 1, 3));
    EXPECT_EQ(gl->IndexBuffer, indices);
    EXPECT_EQ(gl->IndexCount, 3);
    EXPECT_EQ(gl->StartIndex, 3);
    // Start 4 plus count 3 reaches 7, one past the six elements of v.
    EXPECT_THROW(list->SetVertices(0, v, 4, 3), EAssertionFailed) << "past the array";
}

TEST(GlRenderer, ADeviceWithoutSizeGivesAnInactiveRenderer)
{
    T3DEngine* engine = GetEngine();
    TRef<TRendererDevice> device = engine->CreateOffscreenDevice(0, 0);
    TRef<T3DRenderer> r = engine->CreateRenderer(device.Get(), {});
    auto* gl = dynamic_cast<TGLRenderer*>(r.Get());
    ASSERT_TRUE(gl);
    EXPECT_FALSE(gl->IsCreated());
    EXPECT_FALSE(r->BeginFrame());
    EXPECT_FALSE(r->CreateTexture(tkImage, {4, 4}, {4, 4}, false));
    T3DSurface* back = nullptr;
    EXPECT_FALSE(r->GetBackBuffer(back));
    const TRect all[] = {{0, 0, 4, 4}};
    EXPECT_TRUE(r->Clear(all, 1, 0, 0, 1)) << "nothing to clear is no failure";
    // Growing the device makes nothing: only a new renderer does.
    device->SetSize(4, 4);
    EXPECT_FALSE(gl->IsCreated());
}

TEST(GlRenderer, OffscreenFramesPresentNothingAndResizeKeepsDrawing)
{
    TOffscreen s(8, 8);
    ASSERT_TRUE(s.Ready());
    EXPECT_TRUE(s.Renderer->Present({}, {}, 0)) << "offscreen renderers present nothing";
    ASSERT_TRUE(s.Renderer->SetRenderTarget(nullptr, 0));
    EXPECT_EQ(s.Renderer->CurrentTarget(), s.GL->OffscreenTexture->GetSurface(0));
    TGLTexture* before = s.GL->OffscreenTexture;
    s.Device->SetSize(8, 8);
    EXPECT_EQ(s.GL->OffscreenTexture, before) << "the same size changes nothing";
    s.Device->SetSize(12, 6);
    ASSERT_NE(s.GL->OffscreenTexture, nullptr);
    EXPECT_EQ(s.GL->OffscreenTexture->Width, 12);
    EXPECT_EQ(s.GL->OffscreenTexture->Height, 6);
    ASSERT_TRUE(s.Renderer->BeginFrame());
    // The rig sets W and H only in its constructor, and Fill clears the rectangle they give. Left
    // at 8 x 8, the clear would miss the pixel at (11, 5) checked below.
    s.W = 12;
    s.H = 6;
    s.Fill(0xFF336699u);
    ASSERT_TRUE(s.Renderer->EndFrame());
    TRef<TSysBitmap> b = s.Read();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 12);
    // The last pixel of the 12 x 6 target shows that the clear reached the new corner. The colour
    // 0xFF336699 is alpha, red, green, blue from the top byte down, so blue is 0x99.
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 11, 5), {0x99, 0x66, 0x33, 255}, 0));
    EXPECT_FALSE(s.Renderer->ReservedQuery());
    EXPECT_EQ(s.Renderer->PixelOffset().X, 0);
}

}  // namespace
}  // namespace kov
