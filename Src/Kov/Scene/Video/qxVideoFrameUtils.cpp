// qxVideoFrameUtils - video frames on the GPU.
#include "qxVideoFrameUtils.h"
#include "ColorGradeGenerator.h"
#include "DrawManager3D3.h"
#include "SceneShaders.h"
#include "YUVImage.h"
#include "Dev3DApp2.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace kov {

namespace VideoFrameShaderText {
#include "SceneShadersData.inc"
}  // namespace VideoFrameShaderText

namespace {

// Parameter counts (four floats each) of the video shaders.
constexpr int32_t kYUVParams = 2, kDeinterlaceParams = 3, kChromaKeyParams = 3,
                  kBlendParams = 2;

// Detach hands the caller the only counted reference, so each shader made here must be freed by
// hand, as the factory does in Dispose.
TShader* MakeVideoShader(T3DScreen* screen, std::string_view code, int32_t params)
{
    return TShader::CreateFromCode(screen, code, 0, params).Detach();
}

// The text of a shader with its switches.
std::string WithDefines(std::string_view code, bool oneTable, bool packedChroma)
{
    // The case with both switches is tested first. If either single test came before it, the other
    // switch would be lost.
    if (oneTable && packedChroma)
        return ShaderWithDefines(code, {"ONE_TABLE", "PACKED_CHROMA"});
    if (oneTable)
        return ShaderWithDefines(code, {"ONE_TABLE"});
    if (packedChroma)
        return ShaderWithDefines(code, {"PACKED_CHROMA"});
    return std::string(code);
}

// Turns a percentage into an alpha byte: 40 gives 102, and 100 gives 255. Values outside the range
// are clamped, while NaN and both infinities give 0, because lround has no defined result for
// them. Rounding means 99.9 already counts as fully opaque.
uint8_t OpacityAlpha(float opacity)
{
    if (!std::isfinite(opacity))
        return 0;
    return uint8_t(std::clamp(std::lround(double(opacity) * 2.55), 0L, 255L));
}

}  // namespace

// Four factors that Draw passes to the shader as parameter 0. Any value other than 1 gets the
// second set, so an unknown matrix number still yields a usable picture.
std::array<float, 4> VideoColorMatrix(uint8_t colorMatrix)
{
    if (colorMatrix == 1)
        return {1.6786741f, 0.6504242f, 0.18732595f, 2.1417723f};
    return {1.7927411f, 0.53290904f, 0.21324830f, 2.1124017f};
}

// Rounds each 0..1 channel to a byte, then computes on the byte scale and divides by 256. Pure
// green (0, 1, 0) gives about 0.585, 0.212, 0.136. Any grey gives 0.5 for both u and v, since the
// channel differences vanish.
std::array<float, 3> RGBToKeyYUV(const float color[3])
{
    auto byte = [](float v) {
        // A channel that is not finite counts as 0, so one bad component cannot spoil the whole
        // key colour.
        return std::isfinite(v) ? double(std::clamp(std::lround(double(v) * 255), 0L, 255L)) : 0;
    };
    const double r = byte(color[0]), g = byte(color[1]), b = byte(color[2]);
    const double y = (0.299 * r + 0.587 * g + 0.114 * b) / 256;
    const double u = (128 - 0.18110293 * (0.831 * (r - g) - 2.427 * (b - g))) / 256;
    const double v = (128 - 0.18110293 * (0.391 * (b - g) - 2.409 * (r - g))) / 256;
    return {float(y), float(u), float(v)};
}

// Expects luma with black at 16/256 and u, v centred on 0.5. Luma 0.0625 with neutral chroma gives
// 0 in all channels.
std::array<float, 3> YUVToRGB(const float yuv[3])
{
    const double c = (double(yuv[0]) - 0.0625) * 255 / 219;
    const double u = double(yuv[1]) - 0.5, v = double(yuv[2]) - 0.5;
    const double rgb[3] = {v * 1.596 + c, c - v * 0.831 - u * 0.391, u * 2.018 + c};
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double x = rgb[i] * 255;
        // The result is rounded to a whole byte and divided by 256, so the largest output is
        // 255/256, not 1. Luma 235/256 with neutral chroma becomes byte 254, about 0.992.
        out[size_t(i)] = std::isfinite(x) ? float(std::clamp(std::lround(x), 0L, 255L)) / 256
                                          : 0.0f;
    }
    return out;
}

// TVideoFrameFactory3D

TVideoFrameFactory3D::TVideoFrameFactory3D(T3DScreen* screen, bool full) : FScreen(screen)
{
    KOV_ASSERT_MSG(screen, "TVideoFrameFactory3D.Create: no screen");
    namespace text = VideoFrameShaderText;
    FShaderYUV = MakeVideoShader(screen, text::kGLSL_video_yuv, kYUVParams);
    // Without full only the plain YUV shader exists. PlanarShader then returns nil for the other
    // planar kinds, and Draw shows nothing for a request that needs one of them.
    if (full) {
        FShaderBlend = MakeVideoShader(screen, text::kGLSL_video_blend, kBlendParams);
        FShaderDeinterlace = MakeVideoShader(screen, text::kGLSL_video_deinterlace,
                                             kDeinterlaceParams);
        FShaderChromaKey = MakeVideoShader(screen, text::kGLSL_video_chromakey, kChromaKeyParams);
        const TSceneShaderInfo& grade = SceneShaderInfo(ssColorGrading);
        const TSceneShaderInfo& linear = SceneShaderInfo(ssColorGradeLinear);
        FShaderGrade = MakeVideoShader(screen, grade.Code, grade.Parameters);
        FShaderGradeOne = MakeVideoShader(screen, ShaderWithDefines(grade.Code, {"ONE_TABLE"}),
                                          grade.Parameters);
        FShaderGradeLinear = MakeVideoShader(screen, linear.Code, linear.Parameters);
    }
    // A grade texture without source is the neutral table.
    FIdentityLutA = new TCustomColorGradeTexture(screen, true);
    FIdentityLutB = new TCustomColorGradeTexture(screen, true);
}

// Collect waits for the workers, so this must not run while the calling thread holds an
// extractor's monitor.
void TVideoFrameFactory3D::Dispose()
{
    // The frames go with their extractors first: they are made of this factory's screen.
    Collect(true);
    FreeAndNil(FIdentityLutA);
    FreeAndNil(FIdentityLutB);
    for (TShader** s : {&FShaderYUV, &FShaderDeinterlace, &FShaderChromaKey, &FShaderBlend,
                        &FShaderGrade, &FShaderGradeOne, &FShaderGradeLinear})
        FreeAndNil(*s);
    // PlanarShader fills these slots on demand, so many can still be nil. The general shaders are
    // never stored here, so nothing is freed twice.
    for (auto& kind : FVariants)
        for (auto& tables : kind)
            for (auto& blends : tables)
                for (TShader*& s : blends)
                    FreeAndNil(s);
    TVideoFrameFactory::Dispose();
}

// Returns a borrowed pointer; the factory keeps the shader until Dispose. Variants are made at
// their first use and kept. If making one yields nil, its slot stays empty and the next call tries
// again.
TShader* TVideoFrameFactory3D::PlanarShader(TPlanarKind kind, bool oneTable, bool replace,
                                            bool packedChroma)
{
    namespace text = VideoFrameShaderText;
    struct TKindInfo {
        TShader* General;
        std::string_view Code;
        int32_t Params;
    };
    // The rows are indexed by kind, so their order must follow the numeric order of TPlanarKind.
    const TKindInfo info[4] = {{FShaderYUV, text::kGLSL_video_yuv, kYUVParams},
                               {FShaderDeinterlace, text::kGLSL_video_deinterlace,
                                kDeinterlaceParams},
                               {FShaderChromaKey, text::kGLSL_video_chromakey, kChromaKeyParams},
                               {FShaderBlend, text::kGLSL_video_blend, kBlendParams}};
    // Guards the array index and relies on pkBlend being the last kind.
    if (kind > pkBlend)
        return nullptr;
    const TKindInfo& k = info[kind];
    // A kind whose general shader is missing gets no variants either.
    if (!k.General || (!oneTable && !replace && !packedChroma))
        return k.General;
    // This is a reference into the table, so the assignment below fills the cache.
    TShader*& s = FVariants[kind][oneTable][replace][packedChroma];
    if (!s) {
        // Replacing is not a switch in the shader text: it changes only the blend mode, so both
        // modes compile the same code.
        s = TShader::CreateFromCode(FScreen, WithDefines(k.Code, oneTable, packedChroma),
                                    replace ? bmReplace : bmStraightAlpha, k.Params)
                .Detach();
        // Replacing is only asked for with a full alpha: the target stays as opaque as it was.
        if (s && replace && s->DevShader())
            s->DevShader()->OpaqueOutput = true;
    }
    return s;
}

// The frame keeps a plain pointer to this factory, which therefore has to outlive it.
TRef<TVideoFrame> TVideoFrameFactory3D::NewFrame(TVideoSource* source)
{
    return New<TVideoFrame3D>(source, this);
}

// TVideoFrame3D

TVideoFrame3D::TVideoFrame3D(TVideoSource* source, TVideoFrameFactory3D* factory)
    : TVideoFrame(source), FFactory(factory)
{
    KOV_ASSERT_MSG(factory, "TVideoFrame3D.Create: no factory");
    // Params was already copied from the source by the base constructor, which fixes the size of
    // the planes for the frame's life.
    FPlanes = new T3DYUV(factory->Screen(), Params.Width, Params.Height, Params.HasAlpha, false,
                         factory->PackChroma);
}

void TVideoFrame3D::Dispose()
{
    FreeAndNil(FPlanes);
    TVideoFrame::Dispose();
}

// Writes straight into the planes and bypasses the base's bitmap, so Image is not filled here. The
// source's failure is passed on as false.
bool TVideoFrame3D::CaptureFrom(TVideoSource* source)
{
    return source->ReadYUV(FPlanes);
}

// Takes one of three paths by how the planes hold the picture: a single RGBA plane, a packed
// plane, or separate luma and chroma. Only the last can mix in next, which may be nil; the others
// ignore it.
void TVideoFrame3D::Draw(T3DDrawer& drawer, TVideoFrame3D* next, TVec3F origin,
                         TPointF anchor, TVec3F axisX, TVec3F axisY,
                         const TVideoDrawParams& request)
{
    KOV_ASSERT_MSG(FFactory, "qxVideoFrameUtils: frame without factory");
    KOV_ASSERT_MSG(!IsEmptyRectF(request.SourceRect), "qxVideoFrameUtils: empty source rect");
    T3DScreen* screen = FFactory->Screen();
    // An inactive screen skips the draw quietly, while the assertions above catch caller mistakes.
    if (!screen || !screen->IsActive())
        return;
    const uint8_t a = OpacityAlpha(request.Opacity);
    // White with the opacity in the top byte, so the vertex colour scales only alpha. Opacity 40
    // gives 0x66FFFFFF.
    const uint32_t c = (uint32_t(a) << 24) | 0xFFFFFFu;
    const TRectF& rect = request.SourceRect;
    // Chroma planes have half the luma size both ways: a 1920 by 1080 source rect becomes 960 by
    // 540.
    const TRectF chroma{rect.Left * 0.5f, rect.Top * 0.5f, rect.Right * 0.5f,
                        rect.Bottom * 0.5f};
    // Every path draws through this, so edge antialiasing is decided in one place. The feathered
    // branch first projects the quad through the drawer's camera, using the cross product of the
    // two axes as the basis's third axis.
    auto quad = [&](std::span<TCustomTexture* const> textures, int32_t count,
                    std::span<const TRectF> rects) {
        if (request.EdgeAntialias) {
            TSpaceBasis basis;
            InitSpaceBasis(basis, origin, axisX, axisY, CrossVec3F(axisX, axisY));
            TQuadGrid grid;
            screen->ProjectQuad(grid, basis, anchor, drawer.Camera(), rect, 15);
            screen->DrawFeatheredGrid(textures, count, grid, c, c, c, c, 15);
            return;
        }
        screen->DrawColoredQuad(textures, count, origin, anchor, axisX, axisY, rects, c, c, c,
                                c);
    };
    // A missing table is replaced by the neutral one, so the shaders always have something to look
    // up.
    TCustomColoringTexture* lutA =
        request.GradeLutA ? request.GradeLutA : FFactory->IdentityLutA();
    TCustomColoringTexture* lutB =
        request.GradeLutB ? request.GradeLutB : FFactory->IdentityLutB();
    const float gradeBlend =
        std::isfinite(request.GradeBlend) ? std::clamp(request.GradeBlend, 0.0f, 1.0f) : 0.0f;

    if (FPlanes->Rgba()) {
        TCustomTexture* const plane[1] = {FPlanes->Plane(4)};
        const TRectF rects[1] = {rect};
        if (request.GradeMode == 0) {
            quad(plane, 1, rects);
            return;
        }
        // A table grade at either end of its blend looks up that end's table alone.
        const bool oneTable = request.GradeMode == 1 && FFactory->ShaderGradeOne() &&
                              (gradeBlend <= 0 || gradeBlend >= 1);
        // Mode 1 is the table grade, and any other nonzero mode goes to the linear one. Without
        // the one-table shader, mode 1 uses the two-table shader even at the ends of the blend.
        TShader* shader = oneTable                  ? FFactory->ShaderGradeOne()
                          : request.GradeMode == 1 ? FFactory->ShaderGrade()
                                                   : FFactory->ShaderGradeLinear();
        if (!shader)
            return;
        drawer.PushShader(shader);
        // The one-table shader reads slot 1 alone, so at blend 1 table B has to sit there. At 0.25
        // the general shader needs A in slot 1 and B in slot 2.
        drawer.SetTextureSlot(1, oneTable && gradeBlend >= 1 ? lutB : lutA);
        drawer.SetTextureSlot(2, lutB);
        drawer.SetShaderParam(0, gradeBlend);
        quad(plane, 1, rects);
        // Later draws must not inherit this shader or the borrowed tables. The early returns above
        // come before the push, so they have nothing to undo.
        drawer.PushShader(nullptr);
        drawer.SetTextureSlot(1, nullptr);
        drawer.SetTextureSlot(2, nullptr);
        return;
    }
    if (FPlanes->PackedPlane) {
        TCustomTexture* const plane[1] = {FPlanes->Plane(3)};
        const TRectF rects[1] = {rect};
        quad(plane, 1, rects);
        return;
    }

    // Planar pictures: one pass of the shader that the request needs. A blend at either end
    // grades through its own table alone; an opaque picture without soft edges or keying
    // replaces the target's pixels instead of blending over them (a full alpha gives the same
    // pixels either way, without reading the target). Both frames of a blend must keep their
    // chroma alike (frames of one clip always do).
    const bool packed = FPlanes->PackedChroma();
    // One shader variant reads both frames, so they must share the same layout. If next does not
    // fit, it is dropped and this frame is drawn alone.
    const bool blend = next && next->Planes() && !next->Planes()->Rgba() &&
                       !next->Planes()->PackedPlane && next->Planes()->PackedChroma() == packed;
    // The kinds do not combine: a blend wins over keying, and keying over deinterlacing. The
    // parameter code below repeats this order and must stay in step with it.
    const TVideoFrameFactory3D::TPlanarKind kind =
        blend                 ? TVideoFrameFactory3D::pkBlend
        : request.ChromaKey   ? TVideoFrameFactory3D::pkChromaKey
        : request.Deinterlace ? TVideoFrameFactory3D::pkDeinterlace
                              : TVideoFrameFactory3D::pkYUV;
    bool oneTable = gradeBlend <= 0 || gradeBlend >= 1;
    // Keying is excluded because it makes pixels transparent even at full opacity.
    const bool replace = a == 255 && !request.EdgeAntialias &&
                         kind != TVideoFrameFactory3D::pkChromaKey;
    TShader* shader = FFactory->PlanarShader(kind, oneTable, replace, packed);
    // packed is kept in the retry because it describes how the planes are stored, not an
    // optimisation. oneTable has to be cleared before the slots are set, or at blend 1 the general
    // shader would get table B twice.
    if (!shader && (oneTable || replace)) {
        oneTable = false;  // no variant could be made: the general one does it all
        shader = FFactory->PlanarShader(kind, false, false, packed);
    }
    if (!shader)
        return;
    // The tables follow the picture textures: three textures occupy slots 0 to 2, and the two
    // frames of a blend occupy 0 to 5.
    const int32_t lutSlot = blend ? 6 : 3;
    drawer.PushShader(shader);
    drawer.SetTextureSlot(lutSlot, oneTable && gradeBlend >= 1 ? lutB : lutA);
    drawer.SetTextureSlot(lutSlot + 1, lutB);
    const std::array<float, 4> m = VideoColorMatrix(request.ColorMatrix);
    drawer.SetShaderParam(0, m[0], m[1], m[2], m[3]);
    float weight = 0, t = 0, invT = 0;
    if (blend) {
        weight = std::isfinite(request.FrameBlend)
                     ? float(std::clamp(request.FrameBlend, 0.0, 1.0))
                     : 0.0f;
    } else if (request.ChromaKey) {
        t = std::isfinite(request.KeyTolerance) ? request.KeyTolerance : 0.0f;
        // The reciprocal spares the shader a division; a tolerance of 0.25 gives 4. Zero or
        // negative tolerance gives 0 instead of dividing by zero.
        invT = t > 0 ? 1 / t : 0;
    }
    drawer.SetShaderParam(1, gradeBlend, weight, t, invT);
    // Only the keying and deinterlacing shaders are created with three parameters, so parameter 2
    // is set for them alone.
    if (!blend && request.ChromaKey) {
        const std::array<float, 3> key = RGBToKeyYUV(request.KeyColor);
        drawer.SetShaderParam(2, key[0], key[1], key[2], 0);
    } else if (!blend && request.Deinterlace) {
        TYUVLockTexture* y = FPlanes->Plane(0);
        // The allocated height is used, which may exceed the picture's, so 1 / h is one row of the
        // texture itself. Without a luma plane, 1 keeps the division finite.
        const float h = float(y ? y->AllocatedSize().Height : 1);
        const float f = request.Deinterlace == 2 ? 1.0f : 0.0f;
        drawer.SetShaderParam(2, h, 1 / h, f, -f);
    }
    // Drawn 1:1 on whole pixels, every pixel's luma lies at a texel's centre: sampling the
    // nearest texel gives the filtered value without the filtering (the chroma, at half size,
    // is always filtered). A chroma pair takes the second plane's slot too, so the tables keep
    // their slots.
    const bool exact =
        !request.EdgeAntialias && drawer.IsPixelExact(origin, anchor, axisX, axisY);
    // Nearest is stored on the texture and outlasts this draw, so it is written each time, false
    // included. Otherwise an exact draw would leave a later scaled one unfiltered.
    auto planesOf = [&](T3DYUV* planes, TCustomTexture** to) {
        to[0] = planes->Plane(0);
        to[1] = planes->Plane(1);
        to[2] = packed ? planes->Plane(1) : planes->Plane(2);
        if (planes->Plane(0))
            planes->Plane(0)->Nearest = exact;
    };
    TCustomTexture* textures[6] = {};
    planesOf(FPlanes, textures);
    TRectF rects[6] = {rect, chroma, chroma};
    int32_t count = 3;
    // The second frame reuses the first one's rects, which relies on both having the same picture
    // size.
    if (blend) {
        planesOf(next->Planes(), textures + 3);
        for (int i = 0; i < 3; ++i)
            rects[3 + i] = rects[i];
        count = 6;
    }
    quad(textures, count, std::span<const TRectF>(rects, size_t(count)));
    drawer.PushShader(nullptr);
    drawer.SetTextureSlot(lutSlot, nullptr);
    drawer.SetTextureSlot(lutSlot + 1, nullptr);
}

}  // namespace kov
