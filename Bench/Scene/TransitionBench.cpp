// Transition frames against their peers.
//
// Cross-fade: a 1920 x 1080 frame of two pictures half faded, drawn as the drawer draws a
// transition (the outgoing picture plainly, the incoming one rendered into the effecter's
// target and drawn through the cross-fade renderer) and read back, against libavfilter's
// xfade=fade blending the same two pictures (as planar GBRA, its own format) on two threads.
// Beside them, the floor of such a frame on this GL: the same steps as bare GL calls in the
// cheapest form llvmpipe has.
// Roll: the page roll's frame half way (the roll's geometry, the split into the tile, the 3D
// vertex lists and the draw from the slide's target) against raw GL drawing the same triangles
// (both batches, placed in depth) from the same texture with the same shader and perspective.
// Circle: the circle renderer's frame at half its course (splitter, tiles, vertex lists and the
// draw from the slide's target) against raw GL drawing the same triangles from the same texture
// with the same shader, both into a 1920 x 1080 target; the peer samples with a plain bilinear
// sampler (argument 0) or with the layer's trilinear one (argument 1), which llvmpipe takes
// longer over even for a texture of one level.
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DEffects2.h"
#include "Dev3DRTPool.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLClasses.h"
#include "../Common/RawGLCalls.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SceneView.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxDrawFilter.h"
#include "qxDrawFilter2.h"
#include "qxImage.h"
#include "qxKovTypes2.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int kW = 1920, kH = 1080;

// Pixel (x, y) of picture k, BGRA.
void PicturePixel(int k, int x, int y, uint8_t* p)
{
    p[0] = uint8_t(k ? x * 255 / (kW - 1) : (x ^ y) & 255);
    p[1] = uint8_t(k ? y * 255 / (kH - 1) : x / 8);
    p[2] = uint8_t(k ? (x + y) & 255 : 255 - y * 255 / (kH - 1));
    p[3] = 255;
}

TRef<TImage> Picture(int k)
{
    TRef<TSysBitmap> b = CreateSysBitmap(kW, kH, A8R8G8B8);
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < kW; ++x, p += 4)
            PicturePixel(k, x, y, p);
    }
    return CreateImageFromBitmap(b.Get(), true, k ? u"in.png" : u"out.png");
}

class TPictureItem : public TDrawItem {
public:
    TRef<TImage> Image;
    bool Draw(TDrawer& d) override
    {
        TBitmapDrawParams p;
        d.DrawBitmap(Image.Get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        return true;
    }
};

TDrawView PixelView(int w, int h, int targetW, int targetH)
{
    TDrawView v;
    v.PixelRect = {0, 0, targetW, targetH};
    v.Visible = {0, 0, float(w), float(h)};
    v.SceneSize = {float(w), float(h)};
    return v;
}

using bench::FinishGL;

TRef<TKovEffect> Effect(int32_t type, int flag = -1, std::vector<int32_t> ints = {})
{
    auto e = TRef<TKovEffect>::Adopt(new TKovEffect(type));
    e->Flags.assign(12, 0);
    if (flag >= 0)
        e->Flags[size_t(flag)] = 1;
    e->IntParams = std::move(ints);
    return e;
}

struct TTransitionRig {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TCustomD3DEffecter> Effecter;
    TRef<TPictureItem> Out, In;
    TRef<TSysBitmap> ReadBack;

    bool Make()
    {
        Device = GetEngine()->CreateOffscreenDevice(kW, kH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        if (!gl || !gl->IsCreated())
            return false;
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
        Effecter = TRef<TCustomD3DEffecter>::Adopt(
            new TCustomD3DEffecter(Screen.Get(), Drawer->TargetsA()));
        Effecter->SetRect({0, 0, kW, kH});
        Effecter->SetClipRect({0, 0, kW, kH});
        Out = TRef<TPictureItem>::Adopt(new TPictureItem);
        Out->Image = Picture(0);
        In = TRef<TPictureItem>::Adopt(new TPictureItem);
        In->Image = Picture(1);
        ReadBack = CreateSysBitmap(kW, kH, A8R8G8B8);
        return true;
    }

    // The incoming slide held in the effecter's target, rendered again when a cross-fade frame
    // has given the target back (the benchmarks may run in any order).
    TEffController* HeldSlide()
    {
        if (Slide && Effecter->GetTarget(0))
            return Slide;
        Screen->BeginScene();
        Effecter->AcquireTargets(false);
        Slide = Through(In.Get());
        Screen->EndScene(false);
        return Slide;
    }
    TEffController* Slide = nullptr;

    TEffController* Through(TDrawItem* slide)
    {
        const TSize ts = Effecter->GetTarget(0)->Size();
        return Effecter->RenderSlide(
            [&](const TRect&) { Drawer->DrawItem(slide, PixelView(kW, kH, ts.Width, ts.Height)); },
            false);
    }

    // One cross-fade frame as the drawer draws it, read back.
    bool CrossFadeFrame(TDrawFilter* f)
    {
        Screen->BeginScene();
        Screen->ClearTarget(0, true);
        Drawer->DrawItem(Out.Get(), PixelView(kW, kH, kW, kH));
        Effecter->AcquireTargets(false);
        TEffController* c = Through(In.Get());
        Screen->SetView(ScreenViewOf(PixelView(kW, kH, kW, kH)));
        f->Draw(c);
        Effecter->ReleaseTargets();
        Screen->EndScene(false);
        return Drawer->ReadBack(ReadBack.Get());
    }
};

TTransitionRig* SharedRig()
{
    // Lives until the process ends: the modules finish before static objects would go.
    static TTransitionRig* rig = [] {
        auto* r = new TTransitionRig;
        if (!r->Make()) {
            delete r;
            return static_cast<TTransitionRig*>(nullptr);
        }
        return r;
    }();
    return rig;
}

void BM_CrossFade1080pReadBack(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    if (!rig) {
        state.SkipWithError("no GL renderer");
        return;
    }
    TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, kW, kH}, Effect(1).Get(), 1000, 0.35,
                                                 nullptr);
    f->SetProgress(500);
    // Uploads and first-use work stay out of the timing.
    if (!rig->CrossFadeFrame(f.Get())) {
        state.SkipWithError("read-back failed");
        return;
    }
    for (auto _ : state)
        rig->CrossFadeFrame(f.Get());
}
BENCHMARK(BM_CrossFade1080pReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvfilterXfadeFade1080p(benchmark::State& state)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Two slice threads: llvmpipe draws our side with two (LP_NUM_THREADS).
    if (graph)
        graph->nb_threads = 2;
    AVFilterContext *a = nullptr, *b = nullptr, *xfade = nullptr, *sink = nullptr;
    // Microsecond pts one apart keep every frame inside the minute-long transition.
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_GBRAP)) +
                             ":time_base=1/1000000:frame_rate=25";
    bool ok = graph &&
              avfilter_graph_create_filter(&a, avfilter_get_by_name("buffer"), "a", args.c_str(),
                                           nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&b, avfilter_get_by_name("buffer"), "b", args.c_str(),
                                           nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&xfade, avfilter_get_by_name("xfade"), "x",
                                           "transition=fade:duration=60:offset=0", nullptr,
                                           graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph) >= 0 &&
              avfilter_link(a, 0, xfade, 0) >= 0 && avfilter_link(b, 0, xfade, 1) >= 0 &&
              avfilter_link(xfade, 0, sink, 0) >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
    AVFrame* frames[2] = {av_frame_alloc(), av_frame_alloc()};
    AVFrame* out = av_frame_alloc();
    for (int k = 0; ok && k < 2; ++k) {
        AVFrame* f = frames[k];
        f->width = kW;
        f->height = kH;
        f->format = AV_PIX_FMT_GBRAP;
        ok = av_frame_get_buffer(f, 0) >= 0;
        // GBRAP planes: green, blue, red, alpha.
        for (int y = 0; ok && y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t p[4];
                PicturePixel(k, x, y, p);
                f->data[0][size_t(y) * f->linesize[0] + x] = p[1];
                f->data[1][size_t(y) * f->linesize[1] + x] = p[0];
                f->data[2][size_t(y) * f->linesize[2] + x] = p[2];
                f->data[3][size_t(y) * f->linesize[3] + x] = p[3];
            }
    }
    int64_t pts = 0;
    auto once = [&] {
        frames[0]->pts = frames[1]->pts = pts++;
        if (av_buffersrc_add_frame_flags(a, frames[0], AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersrc_add_frame_flags(b, frames[1], AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(sink, out) < 0)
            return false;
        av_frame_unref(out);
        return true;
    };
    if (!ok || !once()) {
        state.SkipWithError("no xfade graph");
    } else {
        for (auto _ : state)
            if (!once()) {
                state.SkipWithError("xfade gave no frame");
                break;
            }
    }
    av_frame_free(&frames[0]);
    av_frame_free(&frames[1]);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterXfadeFade1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// What bounds the cross-fade frame on this GL: the same four steps made bare, in the cheapest
// form llvmpipe has for each (two plain copies into 8-bit B, G, R, A targets without blending,
// the incoming picture mixed over the outgoing by a blend constant, and a read into memory),
// with no tiles, no effecter and no drawer. Not a peer of the issue: the floor beside it.
struct TRawCrossFade : bench::TRawGLCalls {
    GLuint Program = 0, Vao = 0, Vbo = 0, Ibo = 0, Matrix = 0, Nearest = 0;
    GLuint Pictures[2] = {}, Targets[2] = {}, Fbos[2] = {};
    PFNGLBLENDCOLORPROC BlendColor = nullptr;
    PFNGLREADPIXELSPROC ReadPixels = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    std::vector<uint8_t> Pixels;

    GLuint Texture(const uint8_t* pixels)
    {
        GLuint t = 0;
        GenTextures(1, &t);
        BindTexture(GL_TEXTURE_2D, t);
        // Unsized with B, G, R, A bytes: llvmpipe keeps B8G8R8A8, the format of its 2D path.
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    void Make(TGLContext* c)
    {
        LoadCalls(c);
        BlendColor = reinterpret_cast<PFNGLBLENDCOLORPROC>(c->GetProcAddress("glBlendColor"));
        ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(c->GetProcAddress("glReadPixels"));
        PixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(c->GetProcAddress("glPixelStorei"));
        const std::string vs(BuiltInShader(bsTransformVS)), ps(BuiltInShader(bsCopyPS));
        Program = ShaderProgram(vs.c_str(), ps.c_str());
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        for (int k = 0; k < 2; ++k) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    PicturePixel(k, x, y, &px[(size_t(y) * kW + size_t(x)) * 4]);
            Pictures[k] = Texture(px.data());
            Targets[k] = Texture(nullptr);
            GenFramebuffers(1, &Fbos[k]);
            BindFramebuffer(GL_FRAMEBUFFER, Fbos[k]);
            FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Targets[k],
                                 0);
        }
        Nearest = Sampler(GL_NEAREST, GL_NEAREST);
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kW, kH, GL_STATIC_DRAW);
        FillingQuadBuffers(Vbo, Ibo, kW, kH);
        Pixels.resize(size_t(kW) * kH * 4);
    }

    void Copy(GLuint fbo, GLuint texture)
    {
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        BindTexture(GL_TEXTURE_2D, texture);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    void Frame()
    {
        Viewport(0, 0, kW, kH);
        Disable(GL_CULL_FACE);
        BindVertexArray(Vao);
        UseProgram(Program);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        ActiveTexture(GL_TEXTURE0);
        BindSampler(0, Nearest);
        Disable(GL_BLEND);
        Copy(Fbos[0], Pictures[0]);  // the outgoing picture on the frame
        Copy(Fbos[1], Pictures[1]);  // the incoming one in its own target
        Enable(GL_BLEND);
        BlendColor(0, 0, 0, 127.0f / 255);
        BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
                          GL_ONE_MINUS_CONSTANT_ALPHA);
        Copy(Fbos[0], Targets[1]);
        BindFramebuffer(GL_READ_FRAMEBUFFER, Fbos[0]);
        PixelStorei(GL_PACK_ALIGNMENT, 4);
        ReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, Pixels.data());
    }
};

void BM_RawGLCrossFadeFloor1080p(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    if (!rig) {
        state.SkipWithError("no GL renderer");
        return;
    }
    static TRawCrossFade raw;
    static bool made = false;
    T3DRenderer* r = rig->Screen->Renderer();
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] { RunOnRendererContext(r, [](void*, TGLContext*) { raw.Frame(); }, nullptr); };
    frame();
    for (auto _ : state)
        frame();
    // The middle pixel's green: shows the frame was drawn.
    state.counters["green"] = raw.Pixels[(size_t(kH / 2) * kW + kW / 2) * 4 + 1];
}
BENCHMARK(BM_RawGLCrossFadeFloor1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The circle at half its course, its slide in the effecter's target, set up once.
struct TCircleFrame {
    TRef<TDrawFilter> Filter;
    TEffController* Controller = nullptr;
    // The triangles the renderer hands its cell, as the raw peer draws them: x, y, 0, 1,
    // texel u, v, 0, 0, colour r, g, b, a (48 bytes a vertex).
    std::vector<float> Vertices;

    bool Make(TTransitionRig* rig)
    {
        Filter = CreateTransitionFilter({0, 0, kW, kH}, Effect(3, 2, {50, 50}).Get(), 1000, 0.35,
                                        nullptr);
        Filter->SetProgress(500);
        Controller = rig->HeldSlide();
        // The geometry as a recording controller sees it.
        struct TCapture : TEffTile {
            using TEffTile::TEffTile;
            std::vector<float>* Out = nullptr;
            TSize Texture;
            void BeginDraw(bool, uint8_t) override {}
            void AddTriangle(TTriVertices v) override
            {
                for (int k = 0; k < 3; ++k) {
                    const float a = float(uint32_t(std::clamp(v[k].W, 0.0f, 255.0f))) / 255;
                    const float row[12] = {v[k].X, v[k].Y, 0, 1, v[k].X / Texture.Width,
                                           v[k].Y / Texture.Height, 0, 0, 1, 1, 1, a};
                    Out->insert(Out->end(), row, row + 12);
                }
            }
            void AddColorTriangle(TTriVertices, TTriColors) override {}
            void AddTexturedTriangle(TTriVertices, TTriVertices) override {}
            void AddColorTriangle3D(TTriVertices3D, TTriColors) override {}
            void AddTexturedTriangle3D(TTriVertices, TTriVertices3D) override {}
            void EndDraw() override {}
        };
        struct TCaptureController : TEffController {
            std::vector<float>* Out = nullptr;
            TSize Texture;
            TRect GetClipRect() override { return {0, 0, kW, kH}; }
            TRef<TEffTile> CreateTile(const TRect& r, TPoint i) override
            {
                auto t = TRef<TCapture>::Adopt(new TCapture(this, r, i));
                t->Out = Out;
                t->Texture = Texture;
                return t;
            }
        };
        auto capture = TRef<TCaptureController>::Adopt(new TCaptureController);
        capture->Out = &Vertices;
        capture->Texture = rig->Effecter->GetTarget(0)->AllocatedSize();
        const float cols[2] = {0, kW}, rows[2] = {0, kH};
        capture->SetGrid(cols, 1, rows, 1);
        Filter->Draw(capture.Get());
        return !Vertices.empty();
    }

    void Frame(TTransitionRig* rig)
    {
        rig->Screen->BeginScene();
        rig->Screen->ClearTarget(0xFF000000u, false);
        rig->Screen->SetView(ScreenViewOf(PixelView(kW, kH, kW, kH)));
        Filter->Draw(Controller);
        rig->Screen->EndScene(false);
        FinishGL(rig->Screen->Renderer());
    }
};

TCircleFrame* SharedCircle()
{
    static TCircleFrame* circle = [] {
        TTransitionRig* rig = SharedRig();
        auto* c = new TCircleFrame;
        if (!rig || !c->Make(rig)) {
            delete c;
            return static_cast<TCircleFrame*>(nullptr);
        }
        return c;
    }();
    return circle;
}

void BM_CircleTransition1080p(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    TCircleFrame* circle = SharedCircle();
    if (!rig || !circle) {
        state.SkipWithError("no GL renderer");
        return;
    }
    circle->Controller = rig->HeldSlide();
    circle->Frame(rig);
    for (auto _ : state)
        circle->Frame(rig);
    state.counters["triangles"] = double(circle->Vertices.size() / 36);
}
BENCHMARK(BM_CircleTransition1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same triangles with GL calls of its own on the drawer's context.
struct TRawTriangles : bench::TRawGLCalls {
    GLuint Program = 0, Fbo = 0, FrameTex = 0, Matrix = 0, Vbo = 0, Ibo = 0, Vao = 0;
    GLuint Linear = 0, Trilinear = 0, SlideTex = 0;
    bool LayerSampler = false;
    const std::vector<float>* Vertices = nullptr;
    GLsizei Count = 0;
    // The pixel shader and its blending: straight alpha, or premultiplied.
    int32_t PixelShader = bsModulatePS;
    bool PremultipliedBlend = false;
    // Scene pixels to clip space (row vectors); by default a plain orthographic one.
    TMatrix4 Projection = PixelProjection(kW, kH);

    void Make(TGLContext* c)
    {
        LoadCalls(c);
        const std::string vs(BuiltInShader(bsTransformVS)), ps(BuiltInShader(PixelShader));
        Program = ShaderProgram(vs.c_str(), ps.c_str());
        FrameTex = Texture2D(kW, kH, nullptr, &Fbo);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        // The 3D layer's sampler for every filtered texture (trilinear, as the Direct3D layer's
        // was), one level or not.
        Trilinear = Sampler(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = MatrixBuffer(Projection);
        Count = GLsizei(Vertices->size() / 12);
        std::vector<uint16_t> indices(static_cast<size_t>(Count));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i);
        QuadBuffers(Vbo, Ibo, indices.data(), indices.size());
    }

    void Frame()
    {
        BindFramebuffer(GL_FRAMEBUFFER, Fbo);
        Viewport(0, 0, kW, kH);
        Disable(GL_CULL_FACE);
        ClearColor(0, 0, 0, 1);
        Clear(GL_COLOR_BUFFER_BIT);
        BindVertexArray(Vao);
        UseProgram(Program);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        Enable(GL_BLEND);
        if (PremultipliedBlend)
            BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else
            BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ActiveTexture(GL_TEXTURE0);
        BindTexture(GL_TEXTURE_2D, SlideTex);
        BindSampler(0, LayerSampler ? Trilinear : Linear);
        // The vertices go up every frame, as the renderer's do.
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices->size() * 4), Vertices->data(),
                   GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, Count, GL_UNSIGNED_SHORT, nullptr);
        Finish();
    }
};

void BM_RawGLCircleTransition1080p(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    TCircleFrame* circle = SharedCircle();
    if (!rig || !circle) {
        state.SkipWithError("no GL renderer");
        return;
    }
    circle->Controller = rig->HeldSlide();
    auto* texture = dynamic_cast<TGLTexture*>(rig->Effecter->GetTarget(0)->DeviceTexture());
    if (!texture || circle->Vertices.size() / 12 > 65535) {
        state.SkipWithError("no slide texture");
        return;
    }
    static TRawTriangles raw;
    static bool made = false;
    T3DRenderer* r = rig->Screen->Renderer();
    raw.Vertices = &circle->Vertices;
    raw.SlideTex = texture->TextureName;
    raw.LayerSampler = state.range(0) == 1;
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] { RunOnRendererContext(r, [](void*, TGLContext*) { raw.Frame(); }, nullptr); };
    frame();
    for (auto _ : state)
        frame();
    state.counters["triangles"] = double(circle->Vertices.size() / 36);
}
// Argument 0: a plain bilinear sampler; 1: the sampler the 3D layer gives every filtered texture.
BENCHMARK(BM_RawGLCircleTransition1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The page roll half way, curling in depth, its slide in the effecter's target, set up once.
struct TRollFrame {
    TRef<TDrawFilter> Filter;
    TEffController* Controller = nullptr;
    std::vector<float> Vertices;  // as the raw peer draws them, 48 bytes a vertex

    bool Make(TTransitionRig* rig)
    {
        auto e = Effect(9, 6);
        e->Flags[11] = 1;  // curl in depth
        e->FloatParams = {0.1f, 1.0f};
        Filter = CreateTransitionFilter({0, 0, kW, kH}, e.Get(), 1000, 0, nullptr);
        if (!Filter)
            return false;
        Filter->SetProgress(500);
        Controller = rig->HeldSlide();
        // The triangles as a recording controller sees them, from a renderer of its own (the
        // roll keeps the controller it first drew through).
        TRef<TDrawFilter> probe = CreateTransitionFilter({0, 0, kW, kH}, e.Get(), 1000, 0, nullptr);
        probe->SetProgress(500);
        struct TCapture : TEffTile {
            using TEffTile::TEffTile;
            std::vector<float>* Out = nullptr;
            TSize Texture;
            void BeginDraw(bool, uint8_t) override {}
            void AddTriangle(TTriVertices) override {}
            void AddColorTriangle(TTriVertices, TTriColors) override {}
            void AddTexturedTriangle(TTriVertices, TTriVertices) override {}
            void AddColorTriangle3D(TTriVertices3D, TTriColors) override {}
            void AddTexturedTriangle3D(TTriVertices s, TTriVertices3D d) override
            {
                for (int k = 0; k < 3; ++k) {
                    const float g = float(uint32_t(std::clamp(s[k].W, 0.0f, 255.0f))) / 255;
                    const float row[12] = {d[k].X, d[k].Y, d[k].Z, 1, s[k].X / Texture.Width,
                                           s[k].Y / Texture.Height, 0, 0, g, g, g, 1};
                    Out->insert(Out->end(), row, row + 12);
                }
            }
            void EndDraw() override {}
        };
        struct TCaptureController : TEffController {
            std::vector<float>* Out = nullptr;
            TSize Texture;
            TRect GetClipRect() override { return {0, 0, kW, kH}; }
            TRef<TEffTile> CreateTile(const TRect& r, TPoint i) override
            {
                auto t = TRef<TCapture>::Adopt(new TCapture(this, r, i));
                t->Out = Out;
                t->Texture = Texture;
                return t;
            }
        };
        auto capture = TRef<TCaptureController>::Adopt(new TCaptureController);
        capture->Out = &Vertices;
        capture->Texture = rig->Effecter->GetTarget(0)->AllocatedSize();
        const float cols[2] = {0, kW}, rows[2] = {0, kH};
        capture->SetGrid(cols, 1, rows, 1);
        probe->Draw(capture.Get());
        return !Vertices.empty();
    }

    void Frame(TTransitionRig* rig)
    {
        rig->Screen->BeginScene();
        rig->Screen->ClearTarget(0xFF000000u, false);
        rig->Screen->SetView(ScreenViewOf(PixelView(kW, kH, kW, kH)));
        Filter->Draw(Controller);
        rig->Screen->EndScene(false);
        FinishGL(rig->Screen->Renderer());
    }
};

TRollFrame* SharedRoll()
{
    static TRollFrame* roll = [] {
        TTransitionRig* rig = SharedRig();
        auto* r = new TRollFrame;
        if (!rig || !r->Make(rig)) {
            delete r;
            return static_cast<TRollFrame*>(nullptr);
        }
        return r;
    }();
    return roll;
}

void BM_RollTransition1080p(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    TRollFrame* roll = SharedRoll();
    if (!rig || !roll) {
        state.SkipWithError("no GL renderer");
        return;
    }
    roll->Controller = rig->HeldSlide();
    roll->Frame(rig);
    for (auto _ : state)
        roll->Frame(rig);
    state.counters["triangles"] = double(roll->Vertices.size() / 36);
}
BENCHMARK(BM_RollTransition1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 3D screen's mapping of a full 1:1 view: pixels about the centre, then the perspective
// (w = 1 + z tan 30 degrees / height) and the layer's depth range.
TMatrix4 PerspectiveOfFullView(T3DRenderer* r)
{
    const double w = kW, h = kH;
    const double g = std::tan(3.14159265358979323846 / 6) / h;
    const double nearPlane = 0.01, farPlane = 1000000;
    const double f = farPlane / (farPlane - nearPlane);
    const TPointF px = r->PixelOffset();
    const double ax = -2 * px.X / w, ay = 2 * px.Y / h;
    TMatrix4 m = {};
    // Row vectors: (x - w/2, y - h/2, z, 1) through the projection, folded into one matrix.
    m.M[0][0] = float(2 / w);
    m.M[1][1] = float(-2 / h);
    m.M[2][0] = float(ax * g);
    m.M[2][1] = float(ay * g);
    m.M[2][2] = float(f * g);
    m.M[2][3] = float(g);
    m.M[3][0] = float(-w / 2 * 2 / w + ax);
    m.M[3][1] = float(-h / 2 * -2 / h + ay);
    m.M[3][2] = float(f - nearPlane * f);
    m.M[3][3] = 1;
    return m;
}

void BM_RawGLRollTransition1080p(benchmark::State& state)
{
    TTransitionRig* rig = SharedRig();
    TRollFrame* roll = SharedRoll();
    if (!rig || !roll) {
        state.SkipWithError("no GL renderer");
        return;
    }
    roll->Controller = rig->HeldSlide();
    auto* texture = dynamic_cast<TGLTexture*>(rig->Effecter->GetTarget(0)->DeviceTexture());
    if (!texture || roll->Vertices.size() / 12 > 65535) {
        state.SkipWithError("no slide texture");
        return;
    }
    static TRawTriangles raw;
    static bool made = false;
    T3DRenderer* r = rig->Screen->Renderer();
    raw.Vertices = &roll->Vertices;
    raw.SlideTex = texture->TextureName;
    raw.LayerSampler = state.range(0) == 1;
    raw.PixelShader = bsPremulModulatePS;
    raw.PremultipliedBlend = true;
    raw.Projection = PerspectiveOfFullView(r);
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] { RunOnRendererContext(r, [](void*, TGLContext*) { raw.Frame(); }, nullptr); };
    frame();
    for (auto _ : state)
        frame();
    state.counters["triangles"] = double(roll->Vertices.size() / 36);
}
// Argument 0: a plain bilinear sampler; 1: the sampler the 3D layer gives every filtered texture.
BENCHMARK(BM_RawGLRollTransition1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
