// qxVideoFrameUtils - video frames held as YUV plane textures and drawn through one pixel
// shader pass: conversion (BT.709 or BT.2020, limited range), deinterlacing, chroma keying,
// blending of two frames and colour grading.
//
// Not the decoding (the extractor's worker fills the planes through CaptureFrom) and not the
// video object (which fills the draw request). The factory is made once per screen by the
// renderer's owner and owns the shaders and the neutral grade tables; Draw runs on the drawing
// thread inside a drawer's frame and never takes a plane image's monitor.
#pragma once
#include "Dev3DMath.h"
#include "qxVideoFrameExtractor.h"
#include <array>
#include <cstdint>

namespace kov {

class T3DDrawer;
class T3DScreen;
class T3DYUV;
class TCustomColorGradeTexture;
class TCustomColoringTexture;
class TShader;

// What the video object asks of one frame draw.
struct TVideoDrawParams {
    float Opacity = 100;        // percent
    uint8_t EdgeAntialias = 0;  // project the quad, all four edges smoothed
    uint8_t Deinterlace = 0;    // 0 off; 1 the field of even lines, 2 the odd one
    TRectF SourceRect;          // picture pixels; must not be empty
    uint8_t ChromaKey = 0;
    float KeyColor[3] = {0, 1, 0};  // red, green, blue 0..1
    float KeyTolerance = 0;
    float GradeBlend = 0;       // 0..1
    TCustomColoringTexture* GradeLutA = nullptr;  // nil: the factory's neutral table
    TCustomColoringTexture* GradeLutB = nullptr;
    uint8_t GradeMode = 0;      // RGBA pictures: 0 none, 1 grade, other values linear grade
    uint8_t ColorMatrix = 0;    // 1 wide gamut (BT.2020), anything else HD (BT.709)
    double FrameBlend = 0;      // weight of the next frame, clamped to 0..1
};

// The shader constants of a matrix: the Cr factor of red, the Cr factor of green, the Cb
// factor of green and the Cb factor of blue, each scaled to the limited range.
std::array<float, 4> VideoColorMatrix(uint8_t colorMatrix);
// A key colour (red, green, blue 0..1) in the plane textures' units: (Y, U, V) / 256.
std::array<float, 3> RGBToKeyYUV(const float color[3]);
// The inverse for colour pickers: (Y, U, V) in plane units to red, green, blue bytes / 256.
std::array<float, 3> YUVToRGB(const float yuv[3]);

class TVideoFrameFactory3D : public TVideoFrameFactory {
public:
    // screen must outlive the factory. Without full only the conversion shader is made: the
    // video object must not ask such a factory for keying, deinterlacing, blending or grading
    // RGBA pictures (those draws are skipped).
    TVideoFrameFactory3D(T3DScreen* screen, bool full);
    void Dispose() override;
    TRef<TVideoFrame> NewFrame(TVideoSource* source) override;

    T3DScreen* Screen() const { return FScreen; }
    TShader* ShaderYUV() const { return FShaderYUV; }
    TShader* ShaderDeinterlace() const { return FShaderDeinterlace; }
    TShader* ShaderChromaKey() const { return FShaderChromaKey; }
    TShader* ShaderBlend() const { return FShaderBlend; }
    TShader* ShaderGrade() const { return FShaderGrade; }
    TShader* ShaderGradeOne() const { return FShaderGradeOne; }  // through the first table
    TShader* ShaderGradeLinear() const { return FShaderGradeLinear; }
    TCustomColorGradeTexture* IdentityLutA() const { return FIdentityLutA; }
    TCustomColorGradeTexture* IdentityLutB() const { return FIdentityLutB; }

    // The planar shaders: conversion, deinterlacing, keying, two frames.
    enum TPlanarKind : uint8_t { pkYUV = 0, pkDeinterlace = 1, pkChromaKey = 2, pkBlend = 3 };
    // The shader of a kind for a grade through one table (bound to the first grade slot) or
    // the mix of two, blended over the target (straight alpha) or replacing it (for opaque
    // pictures: the same pixels without reading the target), for three chroma planes or a
    // chroma pair (T3DYUV::PackedChroma). The shaders above are the two-table blended ones of
    // three planes; the others are made on first use, on the drawing thread. Nil for kinds a
    // factory without full does not have.
    TShader* PlanarShader(TPlanarKind kind, bool oneTable, bool replace,
                          bool packedChroma = false);

    // Frames made afterwards keep U and V of 8-bit pictures in one two-channel texture (the
    // default); without, in two planes.
    bool PackChroma = true;

private:
    T3DScreen* FScreen = nullptr;
    TShader* FShaderYUV = nullptr;          // owned, each
    TShader* FShaderDeinterlace = nullptr;
    TShader* FShaderChromaKey = nullptr;
    TShader* FShaderBlend = nullptr;
    TShader* FShaderGrade = nullptr;
    TShader* FShaderGradeOne = nullptr;
    TShader* FShaderGradeLinear = nullptr;
    // Owned; [kind][one table][replace][chroma pair], [k][0][0][0] unused.
    TShader* FVariants[4][2][2][2] = {};
    TCustomColorGradeTexture* FIdentityLutA = nullptr;  // owned
    TCustomColorGradeTexture* FIdentityLutB = nullptr;  // owned
};

class TVideoFrame3D : public TVideoFrame {
public:
    // Planes of the source's picture size (RGBA when the source delivers RGBA pictures).
    TVideoFrame3D(TVideoSource* source, TVideoFrameFactory3D* factory);
    void Dispose() override;
    // The source writes its current picture straight into the planes.
    bool CaptureFrom(TVideoSource* source) override;
    // Picture pixel (u, v) lands at origin + axisX (u - anchor.x) + axisY (v - anchor.y), as
    // with the drawer's bitmaps; with next (a frame of the same clip) the two are mixed by
    // request.FrameBlend. An empty source rectangle is an assertion failure.
    void Draw(T3DDrawer& drawer, TVideoFrame3D* next, TVec3F origin, TPointF anchor,
              TVec3F axisX, TVec3F axisY, const TVideoDrawParams& request);

    TVideoFrameFactory3D* Factory() const { return FFactory; }
    T3DYUV* Planes() const { return FPlanes; }

private:
    TVideoFrameFactory3D* FFactory = nullptr;
    T3DYUV* FPlanes = nullptr;  // owned
};

}  // namespace kov
