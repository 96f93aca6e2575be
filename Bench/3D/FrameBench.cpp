// A 1920x1080 frame of 50 textured, rotated, alpha-blended quads and a 5x5 blur pass, drawn
// through the 3D layer (a 3D screen's quad drawing) and by a minimal raw-GL program issuing the same draws on the same
// context (llvmpipe here): the layer's frame time must stay within 1.15x of the raw one.
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DExt2.h"
#include "../Common/RawGLCalls.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int kFrameW = 1920, kFrameH = 1080;
constexpr int kQuads = 50;
constexpr int kTexSide = 256;

// The 5x5 box blur of both paths.
constexpr const char* kBlurPS = R"(#version 330 core
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec2 step = vec2(1.0 / 1920.0, 1.0 / 1080.0);
    vec4 sum = vec4(0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            sum += texture(shaderTexture, TexCoord.xy + vec2(x, y) * step);
    Target = sum / 25.0;
}
)";

// The vertices of quad i: 400 x 300, turned by i x 7 degrees, spread over the frame.
void QuadVertices(int i, TVertexParams v[6])
{
    const float cx = 200.0f + float((i * 337) % 1500), cy = 150.0f + float((i * 211) % 800);
    const float a = float(i) * 7.0f * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float hx[4] = {-200, 200, 200, -200}, hy[4] = {-150, -150, 150, 150};
    const float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
    TVertexParams corner[4];
    for (int k = 0; k < 4; ++k) {
        corner[k].X = cx + hx[k] * c - hy[k] * s;
        corner[k].Y = cy + hx[k] * s + hy[k] * c;
        corner[k].Tex[0] = {u[k], w[k]};
        corner[k].Color = 0xCCFFFFFFu;
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        v[k] = corner[order[k]];
}

void FullFrameVertices(TVertexParams v[6])
{
    const float x[4] = {0, kFrameW, kFrameW, 0}, y[4] = {0, 0, kFrameH, kFrameH};
    const float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) {
        v[k] = TVertexParams();
        v[k].X = x[order[k]];
        v[k].Y = y[order[k]];
        v[k].Tex[0] = {u[order[k]], w[order[k]]};
        v[k].Color = 0xFFFFFFFFu;
    }
}

std::vector<uint8_t> TexturePixels()
{
    std::vector<uint8_t> p(size_t(kTexSide) * kTexSide * 4);
    for (int y = 0; y < kTexSide; ++y)
        for (int x = 0; x < kTexSide; ++x) {
            uint8_t* q = &p[size_t((y * kTexSide + x) * 4)];
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x ^ y);
            q[3] = uint8_t(128 + ((x + y) & 127));
        }
    return p;
}

// The picture of the quads as a screen texture.
class TBenchTexture : public TCustomTexture {
public:
    using TCustomTexture::TCustomTexture;
    void FillBitmap(TSysBitmap* b) override
    {
        const std::vector<uint8_t> pixels = TexturePixels();
        for (int y = 0; y < kTexSide; ++y)
            std::memcpy(b->ScanLine(y), &pixels[size_t(y * kTexSide * 4)], kTexSide * 4);
    }
};

// The layer's side: a 3D screen on an offscreen device draws the quads through its quad
// drawing (texture quads at 80% opacity, turned by their axes); the blur pass goes through
// the screen's renderer with an operator of its own.
struct TLayerScene {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    T3DRenderer* Renderer = nullptr;  // the screen's
    TRef<TBenchTexture> Texture;
    TRef<T3DTexture> Blurred;
    TRef<TDrawOperator> Blur;
    TRef<T3DVertexList> List;

    bool Make()
    {
        T3DEngine* engine = GetEngine();
        Device = engine->CreateOffscreenDevice(kFrameW, kFrameH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        Renderer = Screen->Renderer();
        auto* gl = dynamic_cast<TGLRenderer*>(Renderer);
        if (!gl || !gl->IsCreated())
            return false;
        Texture = TRef<TBenchTexture>::Adopt(new TBenchTexture(Screen.Get()));
        Texture->SetSize(kTexSide, kTexSide);
        Texture->Opacity = 0xCC;
        Blurred = Renderer->CreateTexture(tkRenderTargetP, {kFrameW, kFrameH}, {kFrameW, kFrameH},
                                          false);
        Blur = CreateOperatorFromCode(Renderer, kBlurPS, bmReplace, 0);
        List = Renderer->CreateVertexList(6, 1, 1);
        return Texture->GetDeviceTexture() && Blur && List;
    }

    void Frame()
    {
        T3DScreen* s = Screen.Get();
        s->BeginScene();
        s->ClearTarget(0xFF203040u, false);
        const float kx = 400.0f / kTexSide, ky = 300.0f / kTexSide;
        for (int i = 0; i < kQuads; ++i) {
            const float cx = 200.0f + float((i * 337) % 1500), cy = 150.0f + float((i * 211) % 800);
            const float a = float(i) * 7.0f * 3.14159265f / 180.0f, c = std::cos(a),
                        sn = std::sin(a);
            s->DrawTextureQuad(Texture.Get(), {cx, cy, 0}, {kTexSide / 2.0f, kTexSide / 2.0f},
                               {kx * c, kx * sn, 0}, {-ky * sn, ky * c, 0},
                               {0, 0, float(kTexSide), float(kTexSide)});
        }
        T3DRenderer* r = Renderer;
        auto* gs = dynamic_cast<TGLSurface*>(r->CurrentTarget());
        r->SetRenderTarget(Blurred->GetSurface(0), 0);
        T3DTexture* source[] = {gs->Texture};
        TVertexParams v[6];
        FullFrameVertices(v);
        List->SetPrimitives(0, 2, 3);
        List->SetVertices(0, v, 0, 6);
        r->DrawVertexList(source, 1, List.Get(), Blur.Get());
        s->EndScene(false);
        RunOnRendererContext(r, [](void*, TGLContext* c) {
            reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"))();
        }, nullptr);
    }
};

// The peer: the same frame with GL calls of its own on the layer's context.
struct TRawScene : bench::TRawGLCalls {
    GLuint Texture = 0, Frame = 0, FrameFbo = 0, Blurred = 0, BlurredFbo = 0;
    GLuint Modulate = 0, Blur = 0, Matrix = 0, Vbo = 0, Ibo = 0, Vao = 0, Linear = 0, Point = 0;

    GLuint Target(GLuint& fbo) { return Texture2D(kFrameW, kFrameH, nullptr, &fbo); }

    void Make(TGLContext* c)
    {
        LoadCalls(c);
        const std::string transform(BuiltInShader(bsTransformVS));
        const std::string modulate(BuiltInShader(bsModulatePS));
        Modulate = ShaderProgram(transform.c_str(), modulate.c_str());
        Blur = ShaderProgram(transform.c_str(), kBlurPS);
        Texture = Texture2D(kTexSide, kTexSide, TexturePixels().data());
        Frame = Target(FrameFbo);
        Blurred = Target(BlurredFbo);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        // The layer samples its offscreen picture as textures start: nearest texel, wrapping.
        Point = Sampler(GL_NEAREST, GL_NEAREST, true);
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kFrameW, kFrameH);
        QuadBuffers(Vbo, Ibo);
    }

    void Draw(const TVertexParams v[6])
    {
        float data[6][12];
        for (int k = 0; k < 6; ++k) {
            const float c[4] = {float((v[k].Color >> 16) & 0xFF) / 255,
                                float((v[k].Color >> 8) & 0xFF) / 255,
                                float(v[k].Color & 0xFF) / 255, float(v[k].Color >> 24) / 255};
            const float row[12] = {v[k].X, v[k].Y, v[k].Z, 1,    v[k].Tex[0].U, v[k].Tex[0].V,
                                   0,      0,      c[0],   c[1], c[2],          c[3]};
            std::memcpy(data[k], row, sizeof row);
        }
        BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    void Frame_()
    {
        BindFramebuffer(GL_FRAMEBUFFER, FrameFbo);
        Viewport(0, 0, kFrameW, kFrameH);
        Disable(GL_CULL_FACE);
        ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
        Clear(GL_COLOR_BUFFER_BIT);
        BindVertexArray(Vao);
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        UseProgram(Modulate);
        Enable(GL_BLEND);
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ActiveTexture(GL_TEXTURE0);
        BindTexture(GL_TEXTURE_2D, Texture);
        BindSampler(0, Linear);
        TVertexParams v[6];
        for (int i = 0; i < kQuads; ++i) {
            QuadVertices(i, v);
            Draw(v);
        }
        BindFramebuffer(GL_FRAMEBUFFER, BlurredFbo);
        UseProgram(Blur);
        BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        BindTexture(GL_TEXTURE_2D, Frame);
        BindSampler(0, Point);
        FullFrameVertices(v);
        Draw(v);
        Finish();
    }
};

// One scene for every benchmark of the run, so the raw peers draw on the layer's own context.
// It stays until the process ends: the program's modules finish before static objects would.
TLayerScene& LayerScene()
{
    static TLayerScene* scene = new TLayerScene;
    return *scene;
}

// Makes the shared scene on first use; false, with the benchmark skipped, when there is no GL
// renderer to draw with.
bool LayerSceneOrSkip(benchmark::State& state)
{
    TLayerScene& scene = LayerScene();
    if (!scene.Renderer && !scene.Make()) {
        state.SkipWithError("no GL renderer");
        return false;
    }
    return true;
}

void BM_LayerFrame1080p(benchmark::State& state)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    const int64_t before = scene.Screen->QuadBuffer()->DrawCount();
    scene.Frame();
    if (scene.Screen->QuadBuffer()->DrawCount() - before != kQuads) {
        state.SkipWithError("the screen did not draw every quad");
        return;
    }
    for (auto _ : state)
        scene.Frame();
}
BENCHMARK(BM_LayerFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGLFrame1080p(benchmark::State& state)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    static TRawScene raw;
    static bool made = false;
    if (!made) {
        RunOnRendererContext(scene.Renderer, [](void*, TGLContext* c) { raw.Make(c); },
                             nullptr);
        made = true;
    }
    for (auto _ : state)
        RunOnRendererContext(scene.Renderer, [](void*, TGLContext*) { raw.Frame_(); },
                             nullptr);
}
BENCHMARK(BM_RawGLFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Uploading a 24-megapixel image (6000 x 4000 BGRA) as tiles: a multi-texture covers it with
// pooled tiles and fills them straight from the picture's rows, against one raw
// glTexSubImage2D of the same pixels into one texture on the same context. The raw upload runs
// twice: into the sized RGBA8 store most programs ask for (the GL then reorders every texel),
// and into the unsized store the layer's image textures use (a plain copy), the stricter peer.
// The surface-lock road (a row copy into lock memory, then one upload per tile) is measured
// beside them.
constexpr int kImageW = 6000, kImageH = 4000, kTile = 512;

const std::vector<uint8_t>& ImagePixels()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(kImageW) * kImageH * 4);
        uint32_t seed = 1;
        for (uint8_t& b : p) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
        return p;
    }();
    return pixels;
}

// The pixels as the row-pointer bitmap a decoded picture is.
TRef<TSysBitmap> ImageBitmap()
{
    const std::vector<uint8_t>& pixels = ImagePixels();
    TScanLines rows(kImageH);
    for (int y = 0; y < kImageH; ++y)
        rows[size_t(y)] = const_cast<uint8_t*>(&pixels[size_t(y) * kImageW * 4]);
    return TRef<TSysBitmap>::Adopt(
        new TSysBitmap({kImageW, kImageH}, A8R8G8B8, std::move(rows), kImageW * 4));
}

using bench::FinishGL;

void BM_LayerUpload24MPInTiles(benchmark::State& state)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    TRef<TSysBitmap> image = ImageBitmap();
    auto manager = New<TTextureManager6>(scene.Screen.Get());
    auto picture = New<TMultiTexture6>(manager.Get());
    picture->SetSource(image.Get(), false, {0, 0, kImageW, kImageH}, 1, 1, false, false);
    picture->UpdateTiles();  // the pool's tiles exist from here on
    for (auto _ : state) {
        // As for the next picture: the tiles go back to the pool and are filled again.
        picture->ReleaseTiles();
        picture->UpdateTiles();
        FinishGL(scene.Renderer);
    }
    state.counters["tiles"] = double(picture->Tiles().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImagePixels().size()));
    picture.Reset();
    manager.Reset();
}
BENCHMARK(BM_LayerUpload24MPInTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerUpload24MPThroughLocks(benchmark::State& state)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    const std::vector<uint8_t>& pixels = ImagePixels();
    std::vector<TRef<T3DTexture>> tiles;
    for (int y = 0; y < kImageH; y += kTile)
        for (int x = 0; x < kImageW; x += kTile)
            tiles.push_back(scene.Renderer->CreateTexture(tkImage, {kTile, kTile},
                                                          {kTile, kTile}, false));
    for (auto _ : state) {
        size_t i = 0;
        for (int y = 0; y < kImageH; y += kTile)
            for (int x = 0; x < kImageW; x += kTile) {
                const int w = std::min(kTile, kImageW - x), h = std::min(kTile, kImageH - y);
                T3DSurface* s = tiles[i++]->GetSurface(0);
                TRef<TSysBitmap> b = s->Lock({0, 0, w, h}, 0);
                for (int row = 0; row < h; ++row)
                    std::memcpy(b->ScanLine(row),
                                &pixels[(size_t(y + row) * kImageW + size_t(x)) * 4],
                                size_t(w) * 4);
                s->Unlock(b);
            }
        FinishGL(scene.Renderer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_LayerUpload24MPThroughLocks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GL calls the raw upload peers make, fetched on the renderer's context.
struct TRawTextureCalls {
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
    PFNGLTEXSUBIMAGE2DPROC TexSubImage2D = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    PFNGLFINISHPROC Finish = nullptr;

    void Load(TGLContext* c)
    {
        GenTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(c->GetProcAddress("glGenTextures"));
        BindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(c->GetProcAddress("glBindTexture"));
        TexImage2D = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(c->GetProcAddress("glTexImage2D"));
        TexSubImage2D =
            reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(c->GetProcAddress("glTexSubImage2D"));
        PixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(c->GetProcAddress("glPixelStorei"));
        Finish = reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"));
    }
};

struct TRawUpload : TRawTextureCalls {
    GLint Store = GL_RGBA8;
    GLuint Texture = 0;
};

void RawUpload(benchmark::State& state, TRawUpload& raw)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    const std::vector<uint8_t>& pixels = ImagePixels();
    RunOnRendererContext(scene.Renderer, [](void* data, TGLContext* c) {
        auto& r = *static_cast<TRawUpload*>(data);
        if (r.Texture)
            return;
        r.Load(c);
        r.GenTextures(1, &r.Texture);
        r.BindTexture(GL_TEXTURE_2D, r.Texture);
        r.TexImage2D(GL_TEXTURE_2D, 0, r.Store, kImageW, kImageH, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
    }, &raw);
    struct TCall {
        TRawUpload* Raw;
        const uint8_t* Pixels;
    } call{&raw, pixels.data()};
    for (auto _ : state)
        RunOnRendererContext(scene.Renderer, [](void* data, TGLContext*) {
            const auto& c = *static_cast<TCall*>(data);
            c.Raw->BindTexture(GL_TEXTURE_2D, c.Raw->Texture);
            c.Raw->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            c.Raw->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kImageW, kImageH, GL_BGRA,
                                 GL_UNSIGNED_BYTE, c.Pixels);
            c.Raw->Finish();
        }, &call);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_RawUpload24MPOnce(benchmark::State& state)
{
    static TRawUpload raw;
    raw.Store = GL_RGBA8;
    RawUpload(state, raw);
}
BENCHMARK(BM_RawUpload24MPOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawUpload24MPOnceUnsizedStore(benchmark::State& state)
{
    static TRawUpload raw;
    raw.Store = GL_RGBA;
    RawUpload(state, raw);
}
BENCHMARK(BM_RawUpload24MPOnceUnsizedStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference, not a peer: the same tiles' worth of raw glTexSubImage2D calls, one per
// 512 x 512 texture straight from the picture's rows (a 6000-pixel row length). This is the
// floor of any tile upload on a GL that copies a sub-rectangle row by row.
struct TRawTiles : TRawTextureCalls {
    std::vector<GLuint> Textures;
};

void BM_RawUpload24MPAsTiles(benchmark::State& state)
{
    if (!LayerSceneOrSkip(state))
        return;
    TLayerScene& scene = LayerScene();
    static TRawTiles raw;
    RunOnRendererContext(scene.Renderer, [](void* data, TGLContext* c) {
        auto& r = *static_cast<TRawTiles*>(data);
        if (!r.Textures.empty())
            return;
        r.Load(c);
        const int count = ((kImageW + kTile - 3) / (kTile - 2)) * ((kImageH + kTile - 3) / (kTile - 2));
        r.Textures.resize(size_t(count));
        r.GenTextures(count, r.Textures.data());
        for (const GLuint t : r.Textures) {
            r.BindTexture(GL_TEXTURE_2D, t);
            r.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTile, kTile, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
    }, &raw);
    for (auto _ : state)
        RunOnRendererContext(scene.Renderer, [](void* data, TGLContext*) {
            auto& r = *static_cast<TRawTiles*>(data);
            const uint8_t* pixels = ImagePixels().data();
            size_t i = 0;
            r.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            r.PixelStorei(GL_UNPACK_ROW_LENGTH, kImageW);
            // The tiles' interiors step by the tile size less the two border pixels.
            for (int y = 0; y < kImageH; y += kTile - 2)
                for (int x = 0; x < kImageW; x += kTile - 2) {
                    const int w = std::min(kTile, kImageW - x), h = std::min(kTile, kImageH - y);
                    r.BindTexture(GL_TEXTURE_2D, r.Textures[i++]);
                    r.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                                    pixels + (size_t(y) * kImageW + size_t(x)) * 4);
                }
            r.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            r.Finish();
        }, &raw);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImagePixels().size()));
}
BENCHMARK(BM_RawUpload24MPAsTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
