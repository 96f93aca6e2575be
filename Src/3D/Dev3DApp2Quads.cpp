// Dev3DApp2 - quad drawing: coloured, textured and gradient quads, feathered grids, the quad
// shaders and the camera functions.
#include "Dev3DApp2.h"
#include "GLShaderSources.h"
#include <cmath>
#include <iterator>

namespace kov {

namespace {

// A quad corner at rectangle coordinates (u, v).
TVec3F QuadCorner(TVec3F origin, TPointF ref, TVec3F a, TVec3F b, float u, float v)
{
    // ref is the rectangle point that lands on origin, so u and v count from it: with ref.X = 10,
    // u = 30 weights a by 20.
    return Combine3Vec3F(origin, a, b, 1, u - ref.X, v - ref.Y);
}

uint32_t TransparentOf(uint32_t color)
{
    // Clears just the alpha byte, so fading towards the result keeps the hue: 0xFF336699 becomes
    // 0x00336699.
    return color & 0x00FFFFFFu;
}

// The quad shaders: slot, built-in entry and blend mode of each kind's variants.
struct TQuadShaderEntry {
    uint8_t Kind;
    bool Premultiplied;
    int32_t Entry;
    uint8_t Blend;
};
// A row's position is its slot in FQuadShaders, so that array needs a slot for each row. Kinds 2,
// 3, 4 and 6 have no premultiplied row, and GetQuadShader returns nullptr when asked for one.
constexpr TQuadShaderEntry kQuadShaders[10] = {
    {7, true, bsPremulModulatePS, bmPremultiplied},
    {7, false, bsModulatePS, bmStraightAlpha},
    {5, true, bsPremulAlphaPS, bmPremultiplied},
    {5, false, bsAlphaPS, bmStraightAlpha},
    {1, true, bsPremulTexturePS, bmPremultiplied},
    {1, false, bsTexturePS, bmStraightAlpha},
    {6, false, bsColorPS, bmStraightAlpha},
    {2, false, bsCopyPS, bmStraightAlpha},
    {3, false, bsCopyPS, bmConstantAlpha},
    {4, false, bsCopyPS, bmReplace},
};

// A small opaque grey picture or target of the warm-up.
class TWarmUpTexture final : public TCustomTexture {
public:
    TWarmUpTexture(T3DScreen* screen, uint8_t kind) : TCustomTexture(screen)
    {
        SetKind(kind);
        SetSize(kWarmUpSide, kWarmUpSide);
    }
    void FillBitmap(TSysBitmap* bitmap) override
    {
        bitmap->FillRect({0, 0, bitmap->Width(), bitmap->Height()}, 0xFF808080u);
    }
    static constexpr int32_t kWarmUpSide = 8;
};

}  // namespace

// Sends small quads through the normal draw methods into an off-screen target, so that shaders
// created on demand exist before they are needed. The view and blend alpha are put back at the
// end.
void T3DScreen::WarmUpQuadShaders()
{
    if (!IsActive())
        return;
    constexpr int32_t side = TWarmUpTexture::kWarmUpSide;
    auto target = New<TWarmUpTexture>(this, tkRenderTarget);
    auto picture = New<TWarmUpTexture>(this, tkImage);
    TScreenView saved;
    GetView(saved);
    const float blendAlpha = FRenderer->BlendAlpha();
    PushRenderTarget(target.Get(), 0, 0, 1);
    TScreenView pixels;
    pixels.Viewport = {0, 0, side, side};
    pixels.SceneRect = {0, 0, float(side), float(side)};
    pixels.PixelSize = {float(side), float(side)};
    SetView(pixels);
    const float s = float(side);
    DrawGradientQuad({0, 0, 0}, {s, 0, 0}, {0, s, 0}, {s, s, 0}, 0xFF000000u, 0xFF000000u,
                     0xFF000000u, 0xFF000000u);
    TCustomTexture* const textures[1] = {picture.Get()};
    const TRectF rects[1] = {{0, 0, s, s}};
    // Tinted (7), a plain copy (2), a copy mixed at one alpha (3) and a replacing copy (4).
    struct TWarmUpBatch {
        uint32_t Color;
        bool Opaque;
    };
    const TWarmUpBatch batches[] = {
        {0xFF808080u, false}, {0xFFFFFFFFu, false}, {0x80FFFFFFu, true}, {0xFFFFFFFFu, true}};
    for (const TWarmUpBatch& b : batches) {
        // The flag lives on the shared quad buffer, so it is cleared after each draw; left on, it
        // would also apply to later quads.
        FQuadBuffer->OpaqueTexels = b.Opaque;
        DrawColoredQuad(textures, 1, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, rects, b.Color,
                        b.Color, b.Color, b.Color);
        FQuadBuffer->OpaqueTexels = false;
    }
    PushRenderTarget(nullptr, 0, 0, 0);
    SetView(saved);
    FRenderer->SetBlendAlpha(blendAlpha);
}

TShader* T3DScreen::GetQuadShader(uint8_t kind, std::span<T3DTexture* const> textures,
                                  int32_t count, bool premultipliedBatch)
{
    // Kind 6 and batches without textures never count as premultiplied. Otherwise the batch flag
    // or the first texture decides; further textures are not looked at.
    const bool premultiplied =
        kind != 6 && count > 0 &&
        (premultipliedBatch || (!textures.empty() && textures[0] && textures[0]->Premultiplied));
    for (size_t slot = 0; slot < std::size(kQuadShaders); ++slot) {
        const TQuadShaderEntry& e = kQuadShaders[slot];
        if (e.Kind != kind || e.Premultiplied != premultiplied)
            continue;
        if (!FQuadShaders[slot]) {
            TRef<TShader> shader =
                TShader::CreateFromCode(this, BuiltInShader(e.Entry), e.Blend, 1);
            // The slot stays empty after a failure, so the next request tries again.
            if (!shader)
                return nullptr;
            shader->DevShader()->Tag = kind;
            // The copies that mix or replace are only chosen for opaque texels.
            shader->DevShader()->OpaqueOutput = kind == 3 || kind == 4;
            // Detach hands the reference to the slot; otherwise the TRef would release the shader
            // at the end of this block.
            FQuadShaders[slot] = shader.Detach();
        }
        return FQuadShaders[slot];
    }
    return nullptr;
}

// The first rectangle both places the quad in space and gives the first texture's coordinates.
// Each further rectangle only selects the part of its own texture that covers the same quad.
void T3DScreen::DrawColoredQuad(std::span<TCustomTexture* const> textures, int32_t count,
                                TVec3F origin, TPointF ref, TVec3F axisA, TVec3F axisB,
                                std::span<const TRectF> rects, uint32_t colorLB,
                                uint32_t colorLT, uint32_t colorRB, uint32_t colorRT)
{
    KOV_ASSERT_MSG(count <= 7, "Too Many Textures at T3DScreen.DrawColoredQuad");
    KOV_ASSERT_MSG(!rects.empty() && rects.size() >= size_t(count),
                   "T3DScreen.DrawColoredQuad: one rectangle per texture");
    TVertexBuffer* buffer = FQuadBuffer;
    buffer->BeginBatch(textures, count);
    buffer->ColorModulated = true;
    const TRectF& r0 = rects[0];
    const TVec3F lb = QuadCorner(origin, ref, axisA, axisB, r0.Left, r0.Bottom);
    const TVec3F lt = QuadCorner(origin, ref, axisA, axisB, r0.Left, r0.Top);
    const TVec3F rb = QuadCorner(origin, ref, axisA, axisB, r0.Right, r0.Bottom);
    const TVec3F rt = QuadCorner(origin, ref, axisA, axisB, r0.Right, r0.Top);
    TPointF tlb[7], tlt[7], trb[7], trt[7];
    for (int32_t i = 0; i < count; ++i) {
        const TRectF& r = rects[size_t(i)];
        tlb[i] = {r.Left, r.Bottom};
        tlt[i] = {r.Left, r.Top};
        trb[i] = {r.Right, r.Bottom};
        trt[i] = {r.Right, r.Top};
    }
    // The two triangles share the diagonal from lt to rb and have the same winding, so culling
    // treats them alike.
    buffer->AddTriangle(lb, lt, rb, tlb, tlt, trb, colorLB, colorLT, colorRB, count);
    buffer->AddTriangle(rb, lt, rt, trb, tlt, trt, colorRB, colorLT, colorRT, count);
    buffer->Flush();
    // Reset only after Flush, because the batch must be drawn with the flag set; DrawGradientQuad
    // shares this buffer and does not set it.
    buffer->ColorModulated = false;
}

void T3DScreen::DrawTextureQuad(TCustomTexture* texture, TVec3F origin, TPointF ref,
                                TVec3F axisA, TVec3F axisB, const TRectF& rect)
{
    KOV_ASSERT_MSG(texture != nullptr, "T3DScreen.DrawTextureQuad: Texture=nil");
    if (texture->Opacity == 0)
        return;
    // White leaves the texel colours unchanged and the top byte carries the opacity: 128 gives
    // 0x80FFFFFF.
    const uint32_t color = (uint32_t(texture->Opacity) << 24) | 0xFFFFFFu;
    TCustomTexture* const textures[1] = {texture};
    const TRectF rects[1] = {rect};
    DrawColoredQuad(textures, 1, origin, ref, axisA, axisB, rects, color, color, color, color);
}

// Corners come in zigzag order: p2 and p3 end the shared diagonal and p4 lies opposite p1. Corners
// listed round the outline would not cover the quad.
void T3DScreen::DrawGradientQuad(TVec3F p1, TVec3F p2, TVec3F p3, TVec3F p4, uint32_t c1,
                                 uint32_t c2, uint32_t c3, uint32_t c4)
{
    TVertexBuffer* buffer = FQuadBuffer;
    buffer->BeginBatch({}, 0);
    buffer->AddTriangle(p1, p2, p3, {}, {}, {}, c1, c2, c3, 0);
    buffer->AddTriangle(p2, p4, p3, {}, {}, {}, c2, c4, c3, 0);
    buffer->Flush();
}

// Feathered quads

void T3DScreen::ProjectQuad(TQuadGrid& grid, const TSpaceBasis& basis, TPointF ref,
                            TVec3F camera, const TRectF& rect, uint8_t edges)
{
    // The grid is 4 by 4, numbered row by row. Points 5, 6, 9 and 10 are the true corners; the
    // other twelve form the ring that fades out.
    TVec3F* g = grid.Pos;
    g[5] = QuadCorner(basis.Origin, ref, basis.A, basis.B, rect.Left, rect.Top);
    g[6] = QuadCorner(basis.Origin, ref, basis.A, basis.B, rect.Right, rect.Top);
    g[9] = QuadCorner(basis.Origin, ref, basis.A, basis.B, rect.Left, rect.Bottom);
    g[10] = QuadCorner(basis.Origin, ref, basis.A, basis.B, rect.Right, rect.Bottom);
    const TPointF q5 = ProjectToCameraPlane(g[5], camera, CameraTangent);
    const TPointF q6 = ProjectToCameraPlane(g[6], camera, CameraTangent);
    const TPointF q9 = ProjectToCameraPlane(g[9], camera, CameraTangent);
    const TPointF q10 = ProjectToCameraPlane(g[10], camera, CameraTangent);
    // The edges follow one circuit, 9-5-6-10-9, so a single choice of perpendicular points outward
    // for all four.
    const TVec2F left = SubVec2F(q9, q5), top = SubVec2F(q5, q6);
    const TVec2F right = SubVec2F(q6, q10), bottom = SubVec2F(q10, q9);
    // Edges that collapse or fold onto their neighbours cannot be feathered.
    if (SameDirection2F(left, top) || SameDirection2F(right, top) ||
        SameDirection2F(left, bottom) || SameDirection2F(right, bottom))
        edges = 0;
    // Seen from behind, the circuit runs the other way round on screen, so the perpendicular must
    // flip or the ring would fold inwards.
    const bool facing = IsFacingCamera(basis, camera);
    auto outward = [&](TVec2F edge, uint8_t flag, double unitsPerPixel) -> TVec3F {
        // An edge without its flag gets no offset, so its strip has no area. Offsets have no Z
        // part: side points keep the depth of their corner.
        if (!(edges & flag))
            return {};
        const TVec2F n = NormalizeMaxNorm2F(facing ? PerpVec2FRight(edge) : PerpVec2FLeft(edge));
        return {float(n.X * unitsPerPixel), float(n.Y * unitsPerPixel), 0};
    };
    // One pixel of the current view in scene units.
    const TVec3F offLeft = outward(left, 1, FKx), offRight = outward(right, 4, FKx);
    const TVec3F offTop = outward(top, 2, FKy), offBottom = outward(bottom, 8, FKy);
    // The reciprocal of the magnification in ProjectToCameraPlane, which keeps the feather's width
    // on screen independent of depth. With tangent 1, camera.Z = -100 and a corner at Z = 50, the
    // offset grows by 1.5 and projection shrinks it by 2/3.
    auto scale = [&](int i) -> float {
        if (camera.Z == 0)
            return 1;
        return float(1 - g[i].Z * CameraTangent / camera.Z);
    };
    const float s5 = scale(5), s6 = scale(6), s9 = scale(9), s10 = scale(10);
    g[1] = AddVec3F(g[5], ScaleVec3F(offTop, s5));
    g[2] = AddVec3F(g[6], ScaleVec3F(offTop, s6));
    g[4] = AddVec3F(g[5], ScaleVec3F(offLeft, s5));
    g[7] = AddVec3F(g[6], ScaleVec3F(offRight, s6));
    g[8] = AddVec3F(g[9], ScaleVec3F(offLeft, s9));
    g[11] = AddVec3F(g[10], ScaleVec3F(offRight, s10));
    g[13] = AddVec3F(g[9], ScaleVec3F(offBottom, s9));
    g[14] = AddVec3F(g[10], ScaleVec3F(offBottom, s10));
    // The outermost corners are built from their ring neighbours, so those must be set first.
    g[0] = SubVec3F(g[5], AddVec3F(g[1], g[4]));
    g[3] = SubVec3F(g[6], AddVec3F(g[2], g[7]));
    g[12] = SubVec3F(g[9], AddVec3F(g[8], g[13]));
    g[15] = SubVec3F(g[10], AddVec3F(g[11], g[14]));
    TPointF* t = grid.Tex;
    t[5] = {rect.Left, rect.Top};
    t[6] = {rect.Right, rect.Top};
    t[9] = {rect.Left, rect.Bottom};
    t[10] = {rect.Right, rect.Bottom};
    // Ring points repeat the coordinates of their nearest true corner, so the feather stretches
    // the picture's edge instead of reaching outside rect.
    t[0] = t[1] = t[4] = t[5];
    t[2] = t[3] = t[7] = t[6];
    t[8] = t[12] = t[13] = t[9];
    t[11] = t[14] = t[15] = t[10];
}

void T3DScreen::DrawFeatheredGrid(std::span<TCustomTexture* const> textures, int32_t count,
                                  const TQuadGrid& grid, uint32_t colorTL, uint32_t colorTR,
                                  uint32_t colorBL, uint32_t colorBR, uint8_t edges)
{
    KOV_ASSERT_MSG(count == 0 || count == 1 || count == 3 || count == 6,
                   "T3DScreen.DrawFeatheredGrid: texture count not 0, 1, 3 or 6");
    TVertexBuffer* buffer = FGridBuffer;
    buffer->BeginBatch(textures, count);
    buffer->ColorModulated = true;
    // Per vertex: its colour (the ring fades to transparent) and its coordinate pairs (full
    // for the luminance textures 0 and 3, half for the chroma planes).
    uint32_t colors[16];
    TPointF pairs[16][6];
    for (int i = 0; i < 16; ++i) {
        const int row = i / 4, col = i % 4;
        // Halving the grid both ways gives a ring point its nearest corner's colour: point 7 is
        // row 1, column 3, so it takes colorTR.
        const uint32_t c = row < 2 ? (col < 2 ? colorTL : colorTR) : (col < 2 ? colorBL : colorBR);
        const bool inner = i == 5 || i == 6 || i == 9 || i == 10;
        colors[i] = inner ? c : TransparentOf(c);
        const TPointF full = grid.Tex[i], half = {full.X * 0.5f, full.Y * 0.5f};
        for (int k = 0; k < count; ++k)
            pairs[i][k] = k % 3 == 0 ? full : half;
    }
    auto tri = [&](int a, int b, int c) {
        buffer->AddTriangle(grid.Pos[a], grid.Pos[b], grid.Pos[c],
                            std::span<const TPointF>(pairs[a], size_t(count)),
                            std::span<const TPointF>(pairs[b], size_t(count)),
                            std::span<const TPointF>(pairs[c], size_t(count)), colors[a],
                            colors[b], colors[c], count);
    };
    // Takes four corners in order round the outline and cuts from b to d. The calls below keep one
    // winding, which a new cell must follow.
    auto cell = [&](int a, int b, int c, int d) {
        tri(a, b, d);
        tri(d, b, c);
    };
    const bool l = edges & 1, t = edges & 2, r = edges & 4, b = edges & 8;
    switch (int(l) + int(t) + int(r) + int(b)) {
    case 0:
        cell(9, 5, 6, 10);
        break;
    case 1:
        // One edge needs two cells, its strip and the inner quad; the branches are the same
        // pattern turned.
        if (l) {
            cell(8, 4, 5, 9);
            cell(9, 5, 6, 10);
        } else if (t) {
            cell(1, 2, 6, 5);
            cell(5, 6, 10, 9);
        } else if (r) {
            cell(7, 11, 10, 6);
            cell(6, 10, 9, 5);
        } else {
            cell(14, 13, 9, 10);
            cell(10, 9, 5, 6);
        }
        break;
    default:
        // A corner cell needs both edges that meet there to be feathered. Left and top (edges = 3)
        // give one corner, two strips and the centre, 8 triangles; all four edges give 9 cells, 18
        // triangles.
        if (l && t)
            cell(4, 0, 1, 5);
        if (t)
            cell(5, 1, 2, 6);
        if (r && t)
            cell(6, 2, 3, 7);
        if (l)
            cell(8, 4, 5, 9);
        tri(9, 5, 10);
        tri(10, 5, 6);
        if (r)
            cell(10, 6, 7, 11);
        if (l && b)
            cell(12, 8, 9, 13);
        if (b)
            cell(13, 9, 10, 14);
        if (r && b)
            cell(14, 10, 11, 15);
        break;
    }
    buffer->Flush();
    buffer->ColorModulated = false;
}

// Camera functions

TPointF ProjectToCameraPlane(TVec3F point, TVec3F camera, double t)
{
    // Follows the line from the camera through point to the plane Z = 0. With t = 1, camera (0, 0,
    // -100) and point (10, 0, 50), den is 150 and X becomes about 6.67.
    const double den = point.Z * t - camera.Z;
    // A point level with the camera has no projection; the fixed factor avoids dividing by almost
    // zero.
    const double d = std::fabs(den) < 0.000001 ? 1000000.0 : 1 / den;
    return {float(camera.X + (camera.X - point.X) * camera.Z * d),
            float(camera.Y + (camera.Y - point.Y) * camera.Z * d)};
}

bool IsFacingCamera(const TSpaceBasis& basis, TVec3F camera)
{
    // The sign of the camera's depth in the quad's own basis tells the side; exactly edge-on
    // counts as not facing.
    return PointToSpaceBasisK(basis, camera, float(CameraTangent)).Z < 0;
}

// With t = 1 this undoes ProjectToCameraPlane for points on the basis's plane; point is output
// only. For camera (0, 0, -100), s = (10, 0) and a plane at constant Z = 50, X is 15, which
// projects back to 10.
void UnprojectToPlane(TVec3F& point, TPointF s, const TSpaceBasis& basis, TVec3F camera,
                      double t)
{
    KOV_ASSERT_MSG(camera.Z != 0, "  Camera.Z = 0  ");
    const TVec3F n = CrossVec3F(basis.A, basis.B);
    const double cz = camera.Z;
    const double dx = (s.X - camera.X) / -cz, dy = (s.Y - camera.Y) / -cz;
    // q near zero means the line runs along the plane; the substitute value keeps the division
    // finite.
    double q = dx * n.X * t + dy * n.Y * t + n.Z;
    if (std::fabs(q) < 0.000001)
        q = 0.000001;
    const TVec3F& o = basis.Origin;
    const double z =
        (o.Z * n.Z * t + (o.Y - s.Y) * n.Y * t + (o.X - s.X) * n.X * t) / q;
    point.Z = float(z);
    point.X = float((s.X - camera.X) * (z - cz) / -cz + camera.X);
    point.Y = float((s.Y - camera.Y) * (z - cz) / -cz + camera.Y);
}

bool SameDirection2F(TVec2F a, TVec2F b)
{
    const double la = double(a.X) * a.X + double(a.Y) * a.Y;
    const double lb = double(b.X) * b.X + double(b.Y) * b.Y;
    // These are squared lengths: an edge of 0.1 or shorter has no usable direction and counts as
    // parallel, so ProjectQuad drops the feather.
    if (la <= 0.01 || lb <= 0.01)
        return true;
    const double d = double(a.X) * b.X + double(a.Y) * b.Y;
    // The squared cosine also matches opposite directions. Above 0.99 means within about 5.7
    // degrees: (10, 0) with (10, 1) gives 0.9901 and matches, with (10, 2) it gives 0.96 and does
    // not.
    return d * d / (la * lb) > 0.99;
}

}  // namespace kov
