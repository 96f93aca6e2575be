// Copies in place of the modulating shader on EGL/llvmpipe: the built-in shaders on screen-aligned
// quads into 8-bit targets (where llvmpipe has a 2D path of its own), the opacity the renderer
// keeps for its targets, the quad kind a batch takes and its pixels against the general shader,
// and the opacity verdict of tiled pictures.
#include "Dev3DExt2.h"
#include "GlTestUtil.h"
#include <cmath>
#include <functional>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TPix;

// Straight-alpha blending of a shader's colour s (0 to 1 each) over the background.
TPix Straight(const double s[4], TPix bg)
{
    // Colours come in as fractions and the background as bytes; rounding happens once, at the end.
    // For the first case below, blue is 200/255 * 64/255 = 0.197, and with alpha 128/255 over a
    // background of 10 the result is 30.
    auto mix = [&](double c, int b) { return int(std::lround((c * s[3] + b / 255.0 * (1 - s[3])) * 255)); };
    // Channels run blue, green, red, alpha, as in TPix. The alpha line adds s[3] itself, not its
    // square, so an opaque background stays at 255 whatever the shader gives.
    return {mix(s[0], bg.B), mix(s[1], bg.G), mix(s[2], bg.R),
            int(std::lround((s[3] + bg.A / 255.0 * (1 - s[3])) * 255))};
}

// Every built-in pixel shader, drawn as one target-filling quad into the 8-bit offscreen
// picture, gives the colour computed from its formula: the quad is what llvmpipe draws on its
// 2D path when a shader qualifies, and that path got some shaders wrong (Mesa 22.3).
TEST(GlCopyPaths, BuiltInShadersGiveTheirColourOnScreenAlignedQuads)
{
    test::TOffscreen o(64, 32);
    ASSERT_TRUE(o.Ready());
    o.PixelView();
    const TPix bg{10, 20, 30, 255};
    const TPix opaqueTexel{200, 100, 50, 255}, halfTexel{200, 100, 50, 128};
    auto texture = [&](TPix c) {
        return o.Texture(tkImage, 4, 4, [&](int, int, uint8_t* p) { test::Put32(p, c); });
    };
    TRef<T3DTexture> opaque = texture(opaqueTexel), half = texture(halfTexel);
    auto unit = [](int v) { return v / 255.0; };
    struct TCase {
        const char* Name;
        int Entry;
        uint8_t Blend;
        uint32_t Color;  // A8R8G8B8
        // Null where the shader samples no texture.
        T3DTexture* Texture;
        float K;  // blend alpha of bmConstantAlpha
    };
    const TCase cases[] = {
        {"modulate", bsModulatePS, bmStraightAlpha, 0x80FF8040u, opaque.Get(), 1},
        {"modulate white", bsModulatePS, bmStraightAlpha, 0xFFFFFFFFu, half.Get(), 1},
        {"alpha", bsAlphaPS, bmStraightAlpha, 0x80123456u, opaque.Get(), 1},
        {"colour", bsColorPS, bmStraightAlpha, 0xC0336699u, nullptr, 1},
        {"copy", bsCopyPS, bmStraightAlpha, 0xFFFFFFFFu, half.Get(), 1},
        {"copy replacing", bsCopyPS, bmReplace, 0xFFFFFFFFu, opaque.Get(), 1},
        {"copy mixed", bsCopyPS, bmConstantAlpha, 0xFFFFFFFFu, opaque.Get(), 0.25f},
    };
    for (const TCase& c : cases) {
        // The same background as bg, since 0x0A, 0x14 and 0x1E are 10, 20 and 30. It is filled
        // again for each case because the quad before covered all of it.
        o.Fill(0xFF1E140Au);
        TRef<TDrawOperator> op = o.Operator(c.Entry, c.Blend);
        ASSERT_TRUE(op) << c.Name;
        // Set for each case, also when it is 1, because the factor belongs to the renderer and
        // would outlast the case that changed it.
        ASSERT_TRUE(o.Renderer->SetBlendAlpha(c.K));
        std::vector<T3DTexture*> textures;
        if (c.Texture)
            textures.push_back(c.Texture);
        ASSERT_TRUE(o.Quad({0, 0, 64, 32}, op.Get(), textures, c.Color)) << c.Name;
        // With no texture this picks the opaque texel, which doesn't matter: the colour shader's
        // formula below never reads tex.
        const TPix t = c.Texture == half.Get() ? halfTexel : opaqueTexel;
        // Unpacked from the low byte upwards, which gives the blue, green, red, alpha order that
        // Straight expects.
        const double col[4] = {unit(int(c.Color & 0xFF)), unit(int(c.Color >> 8 & 0xFF)),
                               unit(int(c.Color >> 16 & 0xFF)), unit(int(c.Color >> 24))};
        const double tex[4] = {unit(t.B), unit(t.G), unit(t.R), unit(t.A)};
        TPix want;
        if (c.Blend == bmReplace) {
            want = t;
        } else if (c.Blend == bmConstantAlpha) {
            // The constant factor weighs the whole pixel, alpha included, and the texel's own
            // alpha has no say. At 0.25 blue becomes 200 * 0.25 + 10 * 0.75 = 57.5, rounded to 58.
            auto mix = [&](int a, int b) { return int(std::lround(a * c.K + b * (1 - c.K))); };
            want = {mix(t.B, bg.B), mix(t.G, bg.G), mix(t.R, bg.R), mix(t.A, bg.A)};
        } else {
            double s[4];
            for (int i = 0; i < 4; ++i) {
                switch (c.Entry) {
                case bsModulatePS: s[i] = tex[i] * col[i]; break;
                // The vertex colour adds only its alpha; its other channels are set to odd values
                // in the table so that using them would show.
                case bsAlphaPS: s[i] = i < 3 ? tex[i] : tex[3] * col[3]; break;
                case bsColorPS: s[i] = col[i]; break;
                default: s[i] = tex[i]; break;
                }
            }
            want = Straight(s, bg);
        }
        TRef<TSysBitmap> b = o.Read();
        ASSERT_TRUE(b);
        // The last point is the final pixel of the 64 by 32 target, so a quad that stops short of
        // the edge fails as well.
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{40, 20}, std::pair{63, 31}})
            EXPECT_TRUE(NearPix(PixelAt(b.Get(), x, y), want, 1)) << c.Name << " at " << x;
    }
}

// The renderer's knowledge that a target is wholly opaque: set by opaque clears, kept by
// blends that leave a full alpha full, dropped by anything that may lower one.
TEST(GlCopyPaths, RenderTargetsKnowWhenTheyAreOpaque)
{
    test::TOffscreen o(16, 16);
    ASSERT_TRUE(o.Ready());
    TRef<T3DTexture> target = o.Renderer->CreateTexture(tkRenderTargetP, {16, 16}, {16, 16}, false);
    TRef<T3DTexture> other = o.Renderer->CreateTexture(tkRenderTargetP, {16, 16}, {16, 16}, false);
    TRef<T3DTexture> texel =
        o.Texture(tkImage, 2, 2, [](int, int, uint8_t* p) { test::Put32(p, {9, 9, 9, 100}); });
    ASSERT_TRUE(target && other && texel);
    EXPECT_FALSE(target->Opaque) << "new storage";
    TRef<TDrawOperator> opaqueCopy = o.Operator(bsCopyPS, bmReplace);
    // The flag is a claim about the shader that the renderer takes at its word: the texel drawn
    // with it has alpha 100, and the target must still count as opaque.
    opaqueCopy->Shader()->OpaqueOutput = true;
    const TRect all[1] = {{0, 0, 16, 16}}, corner[1] = {{0, 0, 4, 4}};
    using TStep = std::function<void()>;
    // The step runs later, when this call's parameters are gone, so entry and blend are captured
    // by value; the objects held by reference live as long as the test.
    auto draw = [&](int entry, uint8_t blend) {
        return [&, entry, blend] { o.Quad({0, 0, 16, 16}, o.Operator(entry, blend).Get(), {texel.Get()}); };
    };
    struct TCase {
        const char* Name;
        TStep Step;
        bool Opaque;
    };
    // One running sequence: each step starts from the flag the step before left, so the order
    // matters. The repeated opaque clears bring the flag back to true before the next step that
    // should keep or drop it.
    const TCase steps[] = {
        {"opaque clear", [&] { o.Renderer->Clear(all, 1, 0xFF102030u, 1, 1); }, true},
        {"straight blend", draw(bsModulatePS, bmStraightAlpha), true},
        {"premultiplied blend", draw(bsPremulModulatePS, bmPremultiplied), true},
        {"transparent partial clear", [&] { o.Renderer->Clear(corner, 1, 0x00FFFFFFu, 1, 1); }, true},
        {"replacing draw", draw(bsCopyPS, bmReplace), false},
        {"opaque clear again", [&] { o.Renderer->Clear(all, 1, 0xFF000000u, 1, 1); }, true},
        {"replacing with full alphas", [&] { o.Quad({0, 0, 16, 16}, opaqueCopy.Get(), {texel.Get()}); }, true},
        {"copy from a target not known opaque",
         [&] { o.Renderer->CopyRects(other.Get(), target.Get(), corner, corner, 1); }, false},
        {"translucent clear", [&] { o.Renderer->Clear(all, 1, 0x80000000u, 1, 1); }, false},
        {"opaque clear before an upload", [&] { o.Renderer->Clear(all, 1, 0xFF000000u, 1, 1); }, true},
        {"upload",
         [&] {
             // The picture is locked and handed back without a change. The flag drops because of
             // the write access itself, as the renderer can't tell what was written.
             T3DSurface* s = target->GetSurface(0);
             TRef<TSysBitmap> b = s->Lock({0, 0, 16, 16}, 0);
             s->Unlock(b);
         },
         false},
    };
    // The clears and draws name no target of their own, so the one being watched has to be current
    // before the first step runs.
    ASSERT_TRUE(o.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    o.PixelView();
    for (const TCase& c : steps) {
        c.Step();
        EXPECT_EQ(target->Opaque, c.Opaque) << c.Name;
    }
    // A copy between opaque targets keeps it.
    ASSERT_TRUE(o.Renderer->SetRenderTarget(other->GetSurface(0), 0));
    o.Renderer->Clear(all, 1, 0xFF000000u, 1, 1);
    ASSERT_TRUE(o.Renderer->SetRenderTarget(target->GetSurface(0), 0));
    // The upload step left this target without the flag, so it has to be earned again before the
    // copy can show that it is kept.
    o.Renderer->Clear(all, 1, 0xFF000000u, 1, 1);
    // The source comes first and the destination second. The same copy dropped the flag in the
    // sequence above, when the source had not been cleared yet.
    o.Renderer->CopyRects(other.Get(), target.Get(), corner, corner, 1);
    EXPECT_TRUE(target->Opaque);
}

// A texture painted by a function (kind set by the caller).
class TFilledTexture : public TCustomTexture {
public:
    TFilledTexture(T3DScreen* screen, int w, int h, TPix c) : TCustomTexture(screen), Color(c)
    {
        SetSize(w, h);
    }
    void FillBitmap(TSysBitmap* b) override
    {
        // Blue grows with x and green three times as fast with y, so a shifted, mirrored or turned
        // picture gives other pixels. With 16 by 16 pictures the highest values are 55 and 125,
        // well inside a byte.
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                test::Put32(b->ScanLine(y) + x * 4, {Color.B + x, Color.G + 3 * y, Color.R, Color.A});
    }
    TPix Color;
};

// The kind each batch takes, and the same pixels as the modulating shader drawing it.
TEST(GlCopyPaths, BatchesTakeTheCopyThatGivesTheirPixels)
{
    test::TScreenRig rig(32, 32);
    ASSERT_TRUE(rig.Ready());
    T3DScreen* s = rig.Screen.Get();
    auto image = TRef<TFilledTexture>::Adopt(new TFilledTexture(s, 16, 16, {40, 80, 160, 255}));
    auto translucent =
        TRef<TFilledTexture>::Adopt(new TFilledTexture(s, 16, 16, {40, 80, 160, 128}));
    auto target = TRef<TFilledTexture>::Adopt(new TFilledTexture(s, 16, 16, {}));
    target->SetKind(tkRenderTargetP);
    // The quads are as large as the textures, one texel to a pixel. Nearest sampling keeps
    // neighbours out, so the two ways of drawing can be compared closely.
    image->Nearest = translucent->Nearest = target->Nearest = true;
    TRef<TShader> general = TShader::CreateFromCode(s, BuiltInShader(bsModulatePS), bmStraightAlpha, 1);
    ASSERT_TRUE(general);
    struct TCase {
        const char* Name;
        TCustomTexture* Texture;
        uint32_t Colors[2];  // left and right vertices
        // Tells the batch that the texels have full alpha. Without it, the batch can still learn
        // this from a render target's own flag.
        bool OpaqueHint;
        uint8_t Kind;
    };
    // White vertices give kind 2, or 4 when the texels are known to be opaque. White with one
    // alpha shared by all vertices gives 3, but only over opaque texels, since a single factor
    // can't stand for alphas that vary by texel. A tint, or alphas that differ between vertices,
    // leaves the general kind 7.
    const TCase cases[] = {
        {"white", image.Get(), {0xFFFFFFFFu, 0xFFFFFFFFu}, false, 2},
        {"white over translucent texels", translucent.Get(), {0xFFFFFFFFu, 0xFFFFFFFFu}, false, 2},
        {"white, opaque texels", image.Get(), {0xFFFFFFFFu, 0xFFFFFFFFu}, true, 4},
        {"shared alpha, opaque texels", image.Get(), {0x80FFFFFFu, 0x80FFFFFFu}, true, 3},
        {"shared alpha, texels not known opaque", image.Get(), {0x80FFFFFFu, 0x80FFFFFFu}, false, 7},
        {"shared alpha over an opaque target", target.Get(), {0x5AFFFFFFu, 0x5AFFFFFFu}, false, 3},
        {"alphas that differ", target.Get(), {0x80FFFFFFu, 0x40FFFFFFu}, false, 7},
        {"a tint", target.Get(), {0x80FF0000u, 0x80FF0000u}, false, 7},
    };
    for (const TCase& c : cases) {
        TRef<TSysBitmap> got[2];
        // The first pass lets the batch choose its kind, the second forces the modulating shader
        // on the same scene, and the two pictures are then compared.
        for (int pass = 0; pass < 2; ++pass) {
            s->BeginScene();
            // This texture has no painted content, so each pass first clears it to an opaque
            // colour. The second push, with null, moves drawing away from it again, so that the
            // screen clear below doesn't hit the texture about to be sampled.
            if (c.Texture == target.Get()) {
                s->PushRenderTarget(target.Get(), 0, 0, 0);
                s->ClearTarget(0xFF3060C0u, false);
                s->PushRenderTarget(nullptr, 0, 0, 0);
                // The row that expects kind 3 without a hint depends on this flag, so the test
                // ends here if it is missing.
                ASSERT_TRUE(target->GetDeviceTexture()->Opaque) << c.Name;
            }
            s->ClearTarget(0xFF204060u, false);
            if (pass == 1)
                s->Renderer()->SetOverrideOperator(general->GetDeviceObject());
            TVertexBuffer* b = s->QuadBuffer();
            TCustomTexture* const textures[1] = {c.Texture};
            b->BeginBatch(textures, 1);
            b->ColorModulated = true;
            b->OpaqueTexels = c.OpaqueHint;
            // Texture coordinates are counted in texels and run to 16 like the corners.
            const TPointF lt[1] = {{0, 0}}, rt[1] = {{16, 0}}, lb[1] = {{0, 16}}, rb[1] = {{16, 16}};
            // The two triangles share the diagonal from top right to bottom left. Left corners
            // take the first colour and right corners the second, so both triangles agree along
            // the shared edge.
            b->AddTriangle({0, 0, 0}, {16, 0, 0}, {0, 16, 0}, lt, rt, lb, c.Colors[0], c.Colors[1],
                           c.Colors[0], 1);
            b->AddTriangle({16, 0, 0}, {16, 16, 0}, {0, 16, 0}, rt, rb, lb, c.Colors[1],
                           c.Colors[1], c.Colors[0], 1);
            // The triangles are only drawn here, so the flush has to come before the override is
            // taken away.
            b->Flush();
            // The buffer belongs to the screen and outlives the batch, so flags set by hand are
            // cleared by hand before its next use.
            b->ColorModulated = b->OpaqueTexels = false;
            s->Renderer()->SetOverrideOperator(nullptr);
            // Only the free pass says anything about the choice; in the other the operator is
            // forced.
            if (pass == 0) {
                EXPECT_EQ(b->LastKind(), c.Kind) << c.Name;
            }
            s->EndScene(false);
            got[pass] = rig.Read();
            ASSERT_TRUE(got[pass]);
        }
        // Three points lie inside the 16 by 16 quad, the last of them in its far corner. (20, 3)
        // lies outside and shows that neither way of drawing spills over.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 9}, std::pair{15, 15}, std::pair{20, 3}})
            EXPECT_TRUE(NearPix(PixelAt(got[0].Get(), x, y), PixelAt(got[1].Get(), x, y), 1))
                << c.Name << " at " << x << "," << y;
    }
    // Premultiplied batches keep their own shader.
    s->BeginScene();
    TVertexBuffer* b = s->QuadBuffer();
    TCustomTexture* const textures[1] = {image.Get()};
    b->BeginBatch(textures, 1);
    b->Premultiplied = true;
    const TPointF t[1] = {{0, 0}};
    // All corners use one texture coordinate, as only the kind is checked and no pixel is read
    // back.
    b->AddTriangle({0, 0, 0}, {16, 0, 0}, {0, 16, 0}, t, t, t, ~0u, ~0u, ~0u, 1);
    b->Flush();
    b->Premultiplied = false;
    EXPECT_EQ(b->LastKind(), 7);
    s->EndScene(false);
}

// A tiled picture knows whether its source is opaque, and its tiles then draw as replacing
// copies with the source's pixels.
TEST(GlCopyPaths, TiledPicturesOfOpaqueSourcesReplace)
{
    // The screen is larger than the 40 by 20 picture, which leaves a border to check for
    // overdrawing.
    test::TScreenRig rig(48, 24);
    ASSERT_TRUE(rig.Ready());
    auto manager = New<TTextureManager6>(rig.Screen.Get());
    struct TCase {
        const char* Name;
        int HoleAlpha;  // alpha of pixel (5, 5); 255 for none
        bool Premultiplied;
        bool Opaque;
        uint8_t Kind;
    };
    // One alpha of 254 among 800 pixels is enough to lose the verdict and the replacing copy. The
    // premultiplied row has full alpha throughout and still reports false, since such batches keep
    // the general kind.
    const TCase cases[] = {
        {"opaque", 255, false, true, 4},
        {"one translucent pixel", 254, false, false, 2},
        {"premultiplied", 255, true, false, 7},
    };
    for (const TCase& c : cases) {
        TRef<TSysBitmap> source = CreateSysBitmap(40, 20, c.Premultiplied ? A8r8g8b8 : A8R8G8B8);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                test::Put32(source->ScanLine(y) + x * 4, {x * 6, y * 12, 90, 255});
        // Byte 3 of pixel (5, 5) is its alpha. It is changed before SetSource, so the hole is
        // there when the tiles are filled.
        source->ScanLine(5)[5 * 4 + 3] = uint8_t(c.HoleAlpha);
        auto m = New<TMultiTexture6>(manager.Get());
        m->SetSource(source.Get(), false, {0, 0, 40, 20}, 1, 1, c.Premultiplied, false);
        m->Nearest = true;
        EXPECT_FALSE(m->SourceOpaque()) << c.Name << ": nothing known before the tiles fill";
        rig.Screen->BeginScene();
        TScreenView v;
        rig.Screen->GetView(v);
        // Viewport, scene and pixel size are all 48 by 24, so one scene unit is one pixel and the
        // positions read back below can be worked out from the source.
        v.Viewport = {0, 0, 48, 24};
        v.SceneRect = {0, 0, 48, 24};
        v.PixelSize = {48, 24};
        rig.Screen->SetView(v);
        rig.Screen->ClearTarget(0xFF000000u, false);
        // Drawing fills the tiles from the source, and this is when its alphas get looked at: the
        // verdict is unknown before this call and settled after it.
        m->Draw({{0, 0}, {1, 0}, {0, 1}, 1}, {0, 0}, {0, 0, -100});
        rig.Screen->EndScene(false);
        EXPECT_EQ(m->SourceOpaque(), c.Opaque) << c.Name;
        EXPECT_EQ(rig.Screen->QuadBuffer()->LastKind(), c.Kind) << c.Name;
        TRef<TSysBitmap> b = rig.Read();
        ASSERT_TRUE(b);
        // The source pixel at (30, 10) is blue 30 * 6 = 180 and green 10 * 12 = 120. It lies well
        // away from the translucent one, so one value fits all three rows.
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), 30, 10), {180, 120, 90, 255}, 1)) << c.Name;
        // Column 44 is past the picture's 40 columns, so the black of the clear must be there
        // untouched, with no tolerance.
        EXPECT_TRUE(NearPix(PixelAt(b.Get(), 44, 10), {0, 0, 0, 255}, 0)) << c.Name;
        // The picture goes before the manager it was made from, and the manager before the screen.
        m.Reset();
    }
    manager.Reset();
}

}  // namespace
}  // namespace kov
