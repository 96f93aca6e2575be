// The OpenGL renderer's draw path on EGL/llvmpipe: clears, built-in shaders, blend modes,
// sampler states, transforms, culling and operators. Expected pixels are computed here.
#include "GlTestUtil.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TOffscreen;
using test::TPix;

int Byte(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Checks the two ways a clear can work: the whole target is overwritten, while a part is drawn as
// a blended rectangle. Pixels are written as blue, green, red, alpha, so 0x80FF0000 reads back as
// {0, 0, 255, 128}.
TEST(GlClear, WholeClearReplacesAndPartialClearBlendsWithStraightAlpha)
{
    TOffscreen s(16, 8);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.Renderer->BeginFrame());
    s.PixelView();
    s.Fill(0x80FF0000u);  // replaces alpha too
    TRef<TSysBitmap> b = s.Read();
    ASSERT_TRUE(b);
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 0, 0), {0, 0, 255, 128}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 15, 7), {0, 0, 255, 128}, 0));

    // A part: blue at alpha 0x40 over the red: c = src * a + dst * (1 - a), alpha likewise
    // with one for the source factor.
    const TRect part[] = {{4, 2, 8, 6}};
    // The last argument is again 1 as in the two-rectangle call below; only the list and its count
    // decide which pixels change. Rectangles are half-open, so {4, 2, 8, 6} covers columns 4 to 7
    // and rows 2 to 5.
    ASSERT_TRUE(s.Renderer->Clear(part, 1, 0x400000FFu, 0, 1));
    b = s.Read();
    const double a = 64.0 / 255;
    // With a = 64/255 the blue is 64, the red left over is 255 * 191/255 = 191, and the alpha is
    // 64 + 128 * 191/255 = 159.9, rounded to 160.
    const TPix blended = {Byte(1.0 * a), 0, Byte(1.0 * (1 - a)), Byte(a + 128.0 / 255 * (1 - a))};
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 4, 2), blended));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 7, 5), blended));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 5), {0, 0, 255, 128}, 0)) << "right edge excluded";
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 3, 2), {0, 0, 255, 128}, 0)) << "left of the part";

    // Two rectangles are always drawn, even when one covers the device: that one blends.
    s.Fill(0xFF000000u);
    const TRect two[] = {{0, 0, 16, 8}, {0, 0, 1, 1}};
    ASSERT_TRUE(s.Renderer->Clear(two, 2, 0x80FFFFFFu, 0, 1));
    b = s.Read();
    // This pixel lies outside the second rectangle, so it was blended once: white at 128/255 over
    // black gives 128, and the alpha of the opaque target stays 255. A replacing clear would have
    // left 255 in the colours and 128 in the alpha.
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 10, 6), {128, 128, 128, 255}));
}

// One whole clear has to reach every target that is bound, not just the first. Both textures are
// read back separately, then the default target is checked to prove that nothing leaked into it.
TEST(GlClear, WholeClearOfATextureTargetAndOfTwoTargets)
{
    TOffscreen s(8, 8);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> a = s.Renderer->CreateTexture(tkRenderTargetP, {8, 8}, {8, 8}, false);
    TRef<T3DTexture> b = s.Renderer->CreateTexture(tkRenderTargetP, {8, 8}, {8, 8}, false);
    T3DSurface* targets[] = {a->GetSurface(0), b->GetSurface(0)};
    ASSERT_TRUE(s.Renderer->SetRenderTargets(targets, 2));
    // With several targets bound, the current target is the first of the list, so the order of the
    // array matters.
    EXPECT_EQ(s.Renderer->CurrentTarget(), targets[0]);
    s.Fill(0xFF102030u);
    EXPECT_TRUE(NearPix(PixelAt(s.Read(targets[0]).Get(), 3, 3), {0x30, 0x20, 0x10, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(s.Read(targets[1]).Get(), 3, 3), {0x30, 0x20, 0x10, 255}, 0));
    // Back to the default target: the offscreen picture is untouched.
    ASSERT_TRUE(s.Renderer->SetRenderTarget(nullptr, 0));
    // This target was never cleared or drawn to here, so it must still read as transparent black.
    EXPECT_TRUE(NearPix(PixelAt(s.Read().Get(), 3, 3), {0, 0, 0, 0}, 0));
}

// The texel and vertex colour every pixel-shader row below works with.
constexpr TPix kTexel = {40, 80, 120, 160};  // premultiplied-valid: every channel <= alpha
// The same four channels are repeated as fractions in the array c of the shader test, so both have
// to change together.
constexpr uint32_t kColor = 0x80FF8040u;     // a 0x80, r 0xFF, g 0x80, b 0x40

// One row of the shader table: the built-in pixel shader to run, and a text that names the row
// when it fails.
struct ShaderCase {
    int Entry;
    const char* Why;
};

// What each built-in pixel shader gives, per channel, from texel t and colour c (0..1).
void ExpectedShaderOutput(int entry, const double t[4], const double c[4], double out[4])
{
    // Channels: 0 r, 1 g, 2 b, 3 a.
    switch (entry) {
    // The vertex colour plays no part here, so the texel comes out with its own alpha.
    case bsCopyPS:
        std::copy(t, t + 4, out);
        break;
    case bsPremulModulatePS:
    case bsPremulTexturePS: {
        // The texel is divided by its alpha, tinted, and multiplied by the new alpha. For red:
        // 120/160 = 0.75, times 1.0; the new alpha is 160/255 * 128/255 = 0.315, so the result is
        // 0.236, or byte 60. The texel's alpha must not be zero, because it is the divisor.
        double m[4];
        for (int i = 0; i < 3; ++i)
            m[i] = t[i] / t[3] * c[i];
        m[3] = t[3] * c[3];
        for (int i = 0; i < 3; ++i)
            out[i] = m[i] * m[3];
        out[3] = m[3];
        break;
    }
    case bsPremulAlphaPS: {
        // Only the alpha of the vertex colour counts, its red, green and blue are ignored. Blue
        // shows the difference: here 40/160 * 0.315 gives byte 20, while the tinted variant above
        // also multiplies by 64/255 and gives 5.
        const double a = t[3] * c[3];
        for (int i = 0; i < 3; ++i)
            out[i] = t[i] / t[3] * a;
        out[3] = a;
        break;
    }
    case bsModulatePS:
    case bsTexturePS:
        for (int i = 0; i < 4; ++i)
            out[i] = t[i] * c[i];
        break;
    case bsAlphaPS:
        // The colour channels pass through unscaled, so the result suits a straight-alpha blend:
        // red stays 120 although the alpha falls to 80.
        std::copy(t, t + 3, out);
        out[3] = t[3] * c[3];
        break;
    case bsColorPS:
        std::copy(c, c + 4, out);
        break;
    }
}

// Runs each entry with the same texel and colour and compares the pixel with ExpectedShaderOutput.
// All four texels are equal, so neither filtering nor the exact texture coordinate can influence
// the result.
TEST(GlShaders, EveryBuiltInPixelShaderComputesItsFormula)
{
    TOffscreen s(8, 8);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> tex = s.Texture(tkImage, 2, 2, [](int, int, uint8_t* p) {
        test::Put32(p, kTexel);
    });
    ASSERT_TRUE(tex);
    const double t[4] = {kTexel.R / 255.0, kTexel.G / 255.0, kTexel.B / 255.0, kTexel.A / 255.0};
    // These are the channels of kColor in the order red, green, blue, alpha, as
    // ExpectedShaderOutput wants them; TPix and the comparison below use blue first.
    const double c[4] = {1.0, 128 / 255.0, 64 / 255.0, 128 / 255.0};
    const ShaderCase cases[] = {
        {bsCopyPS, "the texel"},
        {bsPremulModulatePS, "made straight, tinted, premultiplied again"},
        {bsPremulAlphaPS, "premultiplied texel, alpha scaled"},
        {bsPremulTexturePS, "the program of entry 4"},
        {bsModulatePS, "texel times colour"},
        {bsAlphaPS, "texel colour, alpha scaled"},
        {bsTexturePS, "the program of entry 7"},
        {bsColorPS, "the colour alone"},
    };
    // Kind 2 targets are read back as stored, so the replace blend shows each formula raw.
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {8, 8}, {8, 8}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    for (const ShaderCase& k : cases) {
        SCOPED_TRACE(k.Why);
        TRef<TDrawOperator> op = s.Operator(k.Entry, bmReplace);
        ASSERT_TRUE(op);
        // Each row starts from a transparent target, so a quad that fails to draw cannot pass on
        // the pixel left by the row before.
        s.Fill(0);
        // The quad leaves a border of two pixels, which gives the check at (1, 1) a place that
        // must stay clear.
        ASSERT_TRUE(s.Quad({2, 2, 6, 6}, op.Get(), {tex.Get()}, kColor));
        double out[4];
        ExpectedShaderOutput(k.Entry, t, c, out);
        TRef<TSysBitmap> b = s.Read(target->GetSurface(0));
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), 3, 3), {Byte(out[2]), Byte(out[1]), Byte(out[0]),
                                                     Byte(out[3])}));
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), 1, 1), {0, 0, 0, 0}, 0)) << "outside the quad";
    }
}

// Draws one translucent colour over opaque blue in each blend mode. The colour shader needs no
// texture, so the pixel depends on the blend factors alone.
TEST(GlShaders, BlendModesCombineWithTheTarget)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {4, 4}, {4, 4}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    const double dst[4] = {0.0, 0.0, 1.0, 1.0};  // opaque blue (r, g, b, a)
    const double src[4] = {1.0, 128 / 255.0, 0.0, 64 / 255.0};
    // The same colour as src above, packed as alpha, red, green, blue: 0x40 is 64/255 and the 0x80
    // in green is 128/255.
    const uint32_t srcColor = 0x40FF8000u;
    struct Case {
        uint8_t Mode;
        const char* Why;
    };
    for (const Case k : {Case{bmStraightAlpha, "colour by alpha, alpha by one"},
                         Case{bmPremultiplied, "source taken as premultiplied"},
                         Case{bmReplace, "source replaces the target"}}) {
        SCOPED_TRACE(k.Why);
        s.Fill(0xFF0000FFu);
        TRef<TDrawOperator> op = s.Operator(bsColorPS, k.Mode);
        ASSERT_TRUE(s.Quad({0, 0, 4, 4}, op.Get(), {}, srcColor));
        double out[4];
        const double a = src[3];
        for (int i = 0; i < 4; ++i) {
            // Source and target factors. Straight alpha gives red 64, green 32, blue 191 and alpha
            // 64 + 191 = 255; premultiplied keeps red 255 and green 128 over the same blue 191;
            // replace has a target factor of 0 and leaves the source alone, with alpha 64.
            const double sf = k.Mode == bmStraightAlpha && i < 3 ? a : 1.0;
            const double df = k.Mode == bmReplace ? 0.0 : 1.0 - a;
            out[i] = src[i] * sf + dst[i] * df;
        }
        EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 1, 1),
                            {Byte(out[2]), Byte(out[1]), Byte(out[0]), Byte(out[3])}));
    }
}

// Filter and address mode belong to the texture and are set anew before each draw, so the rows are
// independent of each other. With two texels in a row, the first covers 0 to 0.5 and the second
// 0.5 to 1, with centres at 0.25 and 0.75.
TEST(GlShaders, SamplerFiltersAndAddressModes)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    // Two texels in a row: red then green (opaque).
    TRef<T3DTexture> tex = s.Texture(tkImage, 2, 1, [](int x, int, uint8_t* p) {
        test::Put32(p, x == 0 ? TPix{0, 0, 255, 255} : TPix{0, 255, 0, 255});
    });
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {4, 4}, {4, 4}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    const TPix red = {0, 0, 255, 255}, green = {0, 255, 0, 255}, half = {0, 128, 128, 255};
    struct Case {
        uint8_t Filter, Address;
        float U;
        TPix Want;
        const char* Why;
    };
    const Case cases[] = {
        {tfPoint, amClamp, 0.25f, red, "point: the first texel's centre"},
        {tfPoint, amClamp, 0.45f, red, "point: still the first texel"},
        {tfLinear, amClamp, 0.5f, half, "linear: the border between both texels"},
        {tfPoint, amWrap, 1.25f, red, "wrap: 1.25 is 0.25"},
        {tfPoint, amWrap, 1.75f, green, "wrap: 1.75 is 0.75"},
        {tfPoint, amClamp, 1.25f, green, "clamp: beyond the right edge"},
        {tfPoint, amClamp, -0.5f, red, "clamp: beyond the left edge"},
        {tfPoint, amMirror, 1.25f, green, "mirror: 1.25 is 0.75"},
        {tfPoint, amMirror, 1.75f, red, "mirror: 1.75 is 0.25"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        tex->SetFilter(k.Filter);
        tex->SetAddressMode(k.Address, k.Address);
        s.Fill(0);
        // Left and right have the same U, and top and bottom the same V, so every pixel of the
        // quad samples one single coordinate. V is 0.5, the middle of the only row.
        ASSERT_TRUE(s.Quad({0, 0, 4, 4}, copy.Get(), {tex.Get()}, 0xFFFFFFFF,
                           {k.U, 0.5f, k.U, 0.5f}));
        EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 2, 2), k.Want));
    }
    // The starting value 9 differs from what the last row has set, so the checks below show that
    // the getters really wrote their results.
    uint8_t u = 9, v = 9, f = 9;
    tex->GetAddressMode(u, v);
    tex->GetFilter(f);
    EXPECT_EQ(u, amMirror);
    EXPECT_EQ(f, tfPoint);
}

// Gives each level of the chain its own colour, so the colour of a drawn pixel tells which level
// was sampled.
TEST(GlShaders, MipLevelsUploadSeparatelyAndTheBiasPicksThem)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> tex = s.Renderer->CreateTexture(tkImage, {4, 4}, {4, 4}, true);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->GetLevelCount(), 3);  // 4x4, 2x2, 1x1
    const TPix colours[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
    for (int level = 0; level < 3; ++level) {
        // The side halves with each level: 4, 2, 1. The locked rectangle and both loops must
        // follow it, because the bitmap covers only that level.
        const int side = 4 >> level;
        T3DSurface* surface = tex->GetSurface(level);
        // Asking again for the same level must return the same surface object, not a new one.
        EXPECT_EQ(tex->GetSurface(level), surface);
        TRef<TSysBitmap> b = surface->Lock({0, 0, side, side}, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                test::Put32(b->ScanLine(y) + x * 4, colours[level]);
        // Unlock takes the bitmap back and empties the caller's reference, which the next check
        // confirms; the bitmap must not be written through b after this.
        ASSERT_TRUE(surface->Unlock(b));
        EXPECT_FALSE(b);
    }
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {4, 4}, {4, 4}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    tex->SetFilter(tfPoint);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        // Drawn at its own size the texture reads level 0; the bias moves up the chain.
        tex->SetMipLodBias(float(level));
        ASSERT_TRUE(s.Quad({0, 0, 4, 4}, copy.Get(), {tex.Get()}));
        EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 1, 1), colours[level]));
    }
    // Anisotropic sampling asks for four samples at most.
    tex->SetFilter(tfLinear);
    tex->SetAnisotropic(true);
    ASSERT_TRUE(s.Quad({0, 0, 4, 4}, copy.Get(), {tex.Get()}));
}

// Uses a translation and a scale because their order is visible: moving first and then doubling
// puts x = 0 at 8, while doubling first would put it at 4.
TEST(GlTransforms, TheShadersSeeWorldTimesViewTimesProjection)
{
    TOffscreen s(16, 16);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.Renderer->BeginFrame());
    s.Renderer->SetViewport({0, 0, 16, 16}, 0, 1);
    TMatrix4 world = IdentityMatrix4();
    world.M[3][0] = 4;  // moves right by 4
    TMatrix4 view = IdentityMatrix4();
    view.M[0][0] = 2;  // then doubles
    view.M[1][1] = 2;
    ASSERT_TRUE(s.Renderer->SetTransform(0, world));
    ASSERT_TRUE(s.Renderer->SetTransform(1, view));
    // The projection has to be set last, since this call is what brings the world and view set
    // before it to the shaders. The end of this test shows what happens when a world is set
    // without it.
    ASSERT_TRUE(s.Renderer->SetTransform(2, test::PixelProjection(16, 16)));
    TRef<TDrawOperator> colour = s.Operator(bsColorPS, bmReplace);
    s.Fill(0);
    // The quad (0, 0, 1, 1) lands on ((0 + 4) * 2, 0) - ((1 + 4) * 2, 2) = (8, 0, 10, 2).
    ASSERT_TRUE(s.Quad({0, 0, 1, 1}, colour.Get(), {}, 0xFFFFFFFF));
    TRef<TSysBitmap> b = s.Read();
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 8, 0), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 9, 1), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 7, 0), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 10, 1), {0, 0, 0, 0}, 0));
    // A new world alone changes nothing the shaders see until the projection comes again.
    ASSERT_TRUE(s.Renderer->SetTransform(0, IdentityMatrix4()));
    s.Fill(0);
    ASSERT_TRUE(s.Quad({0, 0, 1, 1}, colour.Get(), {}, 0xFFFFFFFF));
    // With the identity world in use, the quad would cover (0, 0, 2, 2) and this pixel would be
    // empty; it is still white because the former product is in force.
    EXPECT_TRUE(NearPix(PixelAt(s.Read().Get(), 8, 0), {255, 255, 255, 255}, 0));
}

// Draws one triangle of known winding three times: with the initial state, with culling on, and
// after a change of the device size. The third draw fixes the rule that a re-size puts the cull
// state back.
TEST(GlTransforms, CullingDropsCounterClockwiseTrianglesUntilAResize)
{
    TOffscreen s(8, 8);
    ASSERT_TRUE(s.Ready());
    s.PixelView();
    TRef<TDrawOperator> colour = s.Operator(bsColorPS, bmReplace);
    TRef<T3DVertexList> list = s.Renderer->CreateVertexList(3, 1, 0);
    // Top-left, bottom-left, top-right: counter-clockwise on screen, a back face.
    const TVertexParams back[3] = {test::Vertex(0, 0, 0, 0, 0xFFFFFFFF),
                                   test::Vertex(0, 8, 0, 0, 0xFFFFFFFF),
                                   test::Vertex(8, 0, 0, 0, 0xFFFFFFFF)};
    list->SetPrimitives(0, 1, 3);
    list->SetVertices(0, back, 0, 3);
    // Clears to transparent, draws the list and looks at a pixel well inside the triangle. The
    // colour is opaque, so any alpha there means that the triangle was not culled.
    auto drawn = [&] {
        s.Fill(0);
        s.Renderer->DrawVertexList({}, 0, list.Get(), colour.Get());
        return PixelAt(s.Read().Get(), 1, 1).A != 0;
    };
    EXPECT_TRUE(drawn()) << "both faces at first";
    ASSERT_TRUE(s.Renderer->SetCullNone(false));
    EXPECT_FALSE(drawn()) << "back faces culled";
    // One more row is enough to count as a new size. The pixel view is set again afterwards,
    // because its projection depends on the size of the target.
    s.Device->SetSize(8, 9);
    s.PixelView();
    EXPECT_TRUE(drawn()) << "a re-size draws both faces again";
}

// An override operator takes the place of the one passed with a draw. Constants, override and quad
// are set up so that the override's output differs from the green colour that the quad asks for.
TEST(GlOperators, ConstantsReachTheOverrideOperatorWhichReplacesAllButTheClear)
{
    TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> target = s.Renderer->CreateTexture(tkRenderTargetP, {4, 4}, {4, 4}, false);
    ASSERT_TRUE(s.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    s.PixelView();
    // Shader text (no "#version"): checked by the compiler, then kept as code.
    const char* text =
        "layout(std140) uniform PSConstants { vec4 C[2]; };\n"
        "in vec4 TexCoord; in vec4 Color; out vec4 Target;\n"
        "void PS() { Target = vec4(C[0].x, C[0].y, C[1].x, 1.0); }\n";
    TRef<TDrawOperator> over = CreateOperatorFromCode(s.Renderer.Get(), text, bmReplace, 2);
    ASSERT_TRUE(over);
    ASSERT_TRUE(s.Renderer->SetOverrideOperator(over.Get()));
    const float first[] = {1.0f, 0.5f};
    const float second[] = {0.25f};
    // Each call fills one vec4 of the block from its start and may pass fewer than four floats.
    // The shader reads just the parts written here: C[0].x, C[0].y and C[1].x.
    ASSERT_TRUE(s.Renderer->SetShaderConstant(0, first));
    ASSERT_TRUE(s.Renderer->SetShaderConstant(1, second));
    TRef<TDrawOperator> colour = s.Operator(bsColorPS, bmReplace);
    s.Fill(0);
    ASSERT_TRUE(s.Quad({0, 0, 4, 4}, colour.Get(), {}, 0xFF00FF00u));
    // The shader writes red 1.0, green 0.5 and blue 0.25, hence 64, 128, 255 in blue, green, red
    // order. Green alone would mean that the operator of the quad had been used.
    EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 1, 1),
                        {Byte(0.25), Byte(0.5), 255, 255}));
    // Partial clears keep their own operator.
    const TRect part[] = {{0, 0, 2, 2}};
    ASSERT_TRUE(s.Renderer->Clear(part, 1, 0xFF0000FFu, 0, 1));
    EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 0, 0), {255, 0, 0, 255}));
    // Passing null ends the override, so the same quad now comes out in its own green, also over
    // the corner that was just cleared to blue.
    ASSERT_TRUE(s.Renderer->SetOverrideOperator(nullptr));
    ASSERT_TRUE(s.Quad({0, 0, 4, 4}, colour.Get(), {}, 0xFF00FF00u));
    EXPECT_TRUE(NearPix(PixelAt(s.Read(target->GetSurface(0)).Get(), 1, 1), {0, 255, 0, 255}));
}

}  // namespace
}  // namespace kov
