// A 1920 x 1080 cross-fade of two pictures halfway through, drawn by the draw proxy as BT.709
// YCbCr (limited range) and read back, against libavfilter's xfade=fade followed by scale to
// yuv444p (BT.709, limited) on the same two pictures (given to it planar, two slice threads).
// The cross-fade is drawn twice: as one item drawing both pictures, and the way a show draws it,
// through the drawer's transition pass and the cross-fade renderer (the incoming slide rendered
// into the effecter's target first). Beside them, the floor of such a frame on this GL: the
// same steps as bare GL calls in the cheapest form llvmpipe has.
#include "Dev3DApp2.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "KovDrawProxy3.h"
#include "ProxyConfig.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxKovTypes2.h"
#include "../Common/RawGLCalls.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SceneShaders.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}
#include <string>
#include <vector>

namespace {

using namespace kov;

// The proxy, the bare GL frame and the libavfilter graph take their size from here, so a change
// reaches all of them. SlideByte divides by kW - 1 and kH - 1, so neither may be 1.
constexpr int kW = 1920, kH = 1080;

// c is the byte's place in a B, G, R, A pixel: 0 blue, 1 green, 2 red, 3 alpha. As a pure function
// of its arguments it gives the bitmap, the GL textures and the planar frames the same picture. At
// x = 960 the horizontal ramp gives 960 * 255 / 1919 = 127, rounded down.
uint8_t SlideByte(int slide, int x, int y, int c)
{
    if (c == 3)
        return 255;
    if (slide == 0)
        return uint8_t(c == 0 ? x * 255 / (kW - 1) : c == 1 ? y * 255 / (kH - 1) : (x + y) & 255);
    // The ramps trade channels between the slides, so the two pictures differ over most of the
    // frame. At x = 1919, y = 0 slide 0 has blue 255, green 0, red 1919 & 255 = 127, while slide 1
    // has blue 0, green 127, red 255.
    return uint8_t(c == 2 ? x * 255 / (kW - 1) : c == 0 ? y * 255 / (kH - 1) : (x ^ y) & 255);
}

TRef<TImage> Slide(int slide)
{
    TRef<TSysBitmap> b = CreateSysBitmap(kW, kH, A8R8G8B8);
    for (int y = 0; y < kH; ++y) {
        // The row pointer is asked for anew on each line, so nothing here depends on how far apart
        // the bitmap keeps its rows.
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < kW; ++x, p += 4)
            for (int c = 0; c < 4; ++c)
                p[c] = SlideByte(slide, x, y, c);
    }
    return CreateImageFromBitmap(b.Get(), true, slide ? u"b.png" : u"a.png");
}

// What bounds the proxy's frame on this GL: the same steps made bare, each in the cheapest form
// llvmpipe has (the outgoing picture copied without blending into an 8-bit B, G, R, A target,
// the incoming one mixed over it by a blend constant, the proxy's own BT.709 program into a
// second target, a read into memory). Not a peer of the issue: the floor beside it.
struct TRawProxyFrame : bench::TRawGLCalls {
    GLuint Copy = 0, YCbCr = 0, Vao = 0, Vbo = 0, Ibo = 0, Matrix = 0, Params = 0, Nearest = 0;
    // Targets[0] takes the blended picture and is then the source of the YCbCr pass, whose result
    // goes to Targets[1]. Fbos[k] has Targets[k] as its colour attachment.
    GLuint Pictures[2] = {}, Targets[2] = {}, Fbos[2] = {};
    // Make fetches these two itself after LoadCalls; they are null until then, so Frame may not
    // run before Make.
    PFNGLBLENDCOLORPROC BlendColor = nullptr;
    PFNGLREADPIXELSPROC ReadPixels = nullptr;
    // Sized once in Make to 1920 * 1080 * 4 = 8294400 bytes, so that Frame allocates nothing while
    // it is timed.
    std::vector<uint8_t> Pixels;

    // Null pixels reserve storage without filling it, which is how Make gets its render targets.
    // The new texture is left bound to GL_TEXTURE_2D.
    GLuint Texture(const uint8_t* pixels)
    {
        GLuint t = 0;
        GenTextures(1, &t);
        BindTexture(GL_TEXTURE_2D, t);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        // Level 0 is the one level there is. Saying so keeps the texture complete even under a
        // filter that wants mipmaps.
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    // Pairs a pixel shader with the shared transform vertex shader and points its picture at unit
    // 0, the unit Frame makes active before Draw binds a texture. Uniform1i acts on the program in
    // use, so p has to be current when ShaderProgram returns.
    GLuint Program(const std::string& ps)
    {
        const std::string vs(BuiltInShader(bsTransformVS));
        const GLuint p = ShaderProgram(vs.c_str(), ps.c_str());
        Uniform1i(GetUniformLocation(p, "shaderTexture"), 0);
        return p;
    }

    // Runs once, with the renderer's context current, and makes everything Frame uses, so that the
    // timed part holds no compiling or uploading.
    void Make(TGLContext* c)
    {
        LoadCalls(c);
        BlendColor = reinterpret_cast<PFNGLBLENDCOLORPROC>(c->GetProcAddress("glBlendColor"));
        ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(c->GetProcAddress("glReadPixels"));
        Copy = Program(std::string(BuiltInShader(bsCopyPS)));
        std::string code(FilterShaderCode("proxy_output"));
        // GLSL wants a #version directive ahead of any other, so the define goes in after the
        // first line and not at the very front.
        code.insert(code.find('\n') + 1, "#define YCBCR 1\n");
        YCbCr = Program(code);
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        for (int k = 0; k < 2; ++k) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        px[(size_t(y) * kW + size_t(x)) * 4 + size_t(ch)] = SlideByte(k, x, y, ch);
            Pictures[k] = Texture(px.data());
            Targets[k] = Texture(nullptr);
            GenFramebuffers(1, &Fbos[k]);
            // The framebuffer has to be bound before the attachment call, which acts on whatever
            // is bound and not on a name passed to it.
            BindFramebuffer(GL_FRAMEBUFFER, Fbos[k]);
            FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Targets[k],
                                 0);
        }
        Nearest = Sampler(GL_NEAREST, GL_NEAREST);
        // The vertex array is bound before the quad's buffers are made because it records the
        // index buffer and the attribute layout. Frame then binds the vertex array alone.
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kW, kH, GL_STATIC_DRAW);
        // Three groups of four floats, 48 bytes, padded with zeros: the size, its reciprocal, and
        // (size - 1) / size. For the width that is 1920, about 0.00052 and about 0.99948. Frame
        // binds them as uniform block 1, beside the matrix in block 0.
        const float params[12] = {kW, kH, 0, 0, 1.0f / kW, 1.0f / kH, 0, 0,
                                  (kW - 1.0f) / kW, (kH - 1.0f) / kH, 0, 0};
        GenBuffers(1, &Params);
        BindBuffer(GL_UNIFORM_BUFFER, Params);
        BufferData(GL_UNIFORM_BUFFER, sizeof params, params, GL_STATIC_DRAW);
        FillingQuadBuffers(Vbo, Ibo, kW, kH);
        Pixels.resize(size_t(kW) * kH * 4);
    }

    // Draws the quad as two triangles from the bound vertex array. Viewport, uniform blocks,
    // active unit, sampler and blending are the caller's to set first.
    void Draw(GLuint program, GLuint fbo, GLuint texture)
    {
        UseProgram(program);
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        BindTexture(GL_TEXTURE_2D, texture);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    // Sets its state again on each call, since the context is the renderer's and may have been
    // left in another state. The order of the three draws matters: the second blends onto the
    // first, and the third samples the result.
    void Frame()
    {
        Viewport(0, 0, kW, kH);
        Disable(GL_CULL_FACE);
        BindVertexArray(Vao);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        BindBufferBase(GL_UNIFORM_BUFFER, 1, Params);
        ActiveTexture(GL_TEXTURE0);
        BindSampler(0, Nearest);
        // With blending off the outgoing picture overwrites the whole target, so last frame's
        // pixels cannot show through and no clear is needed.
        Disable(GL_BLEND);
        Draw(Copy, Fbos[0], Pictures[0]);
        Enable(GL_BLEND);
        // 128 / 255 is about 0.502, so a result byte is 0.502 of the incoming picture plus 0.498
        // of the outgoing one: 200 over 100 gives about 150. The weight comes from the constant,
        // so the copy program needs no opacity of its own.
        BlendColor(0, 0, 0, 128.0f / 255);
        BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
                          GL_ONE_MINUS_CONSTANT_ALPHA);
        Draw(Copy, Fbos[0], Pictures[1]);
        // The conversion's output has to land unmixed. By now drawing moves to Fbos[1], so
        // Targets[0] can be sampled without also being written.
        Disable(GL_BLEND);
        Draw(YCbCr, Fbos[1], Targets[0]);
        BindFramebuffer(GL_READ_FRAMEBUFFER, Fbos[1]);
        // Reading into memory cannot return until the draws are done, so the time covers the whole
        // frame without a glFinish. GL_BGRA puts red at byte 2 of a pixel, where the luma counter
        // looks for it.
        ReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, Pixels.data());
    }
};

// The outgoing slide under the incoming one at half opacity.
class TCrossFade : public TDrawItem {
public:
    // Borrowed pointers: the benchmark's static references keep the images alive while the item is
    // drawn.
    TImage *A = nullptr, *B = nullptr;
    bool Draw(TDrawer& d) override
    {
        TBitmapDrawParams p;
        // A zero anchor and unit axes lay one picture pixel on one target pixel, starting at the
        // corner.
        d.DrawBitmap(A, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        // Changed between the two calls, so the outgoing picture keeps the default opacity and the
        // incoming one alone is drawn at half.
        p.Opacity = 50;
        d.DrawBitmap(B, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        return true;
    }
};

void BM_ProxyCrossFadeYCbCr1080p(benchmark::State& state)
{
    auto proxy = TRef<TDrawProxy>::Adopt(new TDrawProxy(new T3DWrapper));
    TDrawView view;
    view.PixelRect = {0, 0, kW, kH};
    view.Visible = {0, 0, float(kW), float(kH)};
    view.SceneSize = {float(kW), float(kH)};
    proxy->Resize({0, 0, kW, kH}, view);
    TDeviceWrapper* w = proxy->Wrapper();
    // Checked before anything is set up or drawn, so a machine without a usable renderer reports a
    // skipped benchmark.
    if (!w->Drawer->IsActive()) {
        state.SkipWithError("no GL renderer");
        return;
    }
    w->Setup({kW, kH}, false, false, false, true, false);
    SetOffscreen(w, true);
    TRef<TSysBitmap> target = CreateSysBitmap(kW, kH, A8R8G8B8);
    w->Target = target.Get();
    // Static because the library may call this function several times while it settles on an
    // iteration count; the slides are then built once.
    static TRef<TImage> a = Slide(0), b = Slide(1);
    auto fade = TRef<TCrossFade>::Adopt(new TCrossFade);
    fade->A = a.Get();
    fade->B = b.Get();
    if (!proxy->Draw(fade.Get())) {  // uploads stay out of the timing
        state.SkipWithError("the proxy drew nothing");
        return;
    }
    for (auto _ : state)
        if (!proxy->Draw(fade.Get())) {
            state.SkipWithError("the proxy drew nothing");
            break;
        }
}
// Wall-clock time is the measure, as llvmpipe does its drawing on threads of its own, whose work
// the calling thread's CPU time would miss.
BENCHMARK(BM_ProxyCrossFadeYCbCr1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGLProxyFloor1080p(benchmark::State& state)
{
    // The proxy draws nothing here. It is made for its renderer, on whose context the bare calls
    // run.
    auto proxy = TRef<TDrawProxy>::Adopt(new TDrawProxy(new T3DWrapper));
    TDrawView view;
    view.PixelRect = {0, 0, kW, kH};
    view.Visible = {0, 0, float(kW), float(kH)};
    view.SceneSize = {float(kW), float(kH)};
    proxy->Resize({0, 0, kW, kH}, view);
    TDeviceWrapper* w = proxy->Wrapper();
    T3DRenderer* r = w->Drawer->IsActive() ? w->Drawer->Screen()->Renderer() : nullptr;
    if (!r) {
        state.SkipWithError("no GL renderer");
        return;
    }
    // Static storage lets the captureless callbacks below name it. The object is made anew on each
    // call, because its GL names belong with the renderer of the proxy made above.
    static TRawProxyFrame* raw = nullptr;
    raw = new TRawProxyFrame;
    RunOnRendererContext(r, [](void*, TGLContext* c) { raw->Make(c); }, nullptr);
    auto frame = [&] { RunOnRendererContext(r, [](void*, TGLContext*) { raw->Frame(); }, nullptr); };
    // One untimed frame, so that first-use work in the GL is done before the loop. It also fills
    // Pixels for the counter.
    frame();
    for (auto _ : state)
        frame();
    // The luma of the middle pixel (red holds Y): shows the frame was drawn.
    state.counters["luma"] = raw->Pixels[(size_t(kH / 2) * kW + kW / 2) * 4 + 2];
    delete raw;
    raw = nullptr;
}
BENCHMARK(BM_RawGLProxyFloor1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// One picture as a slide.
class TPictureSlide : public TDrawItem {
public:
    TImage* Image = nullptr;
    bool Draw(TDrawer& d) override
    {
        TBitmapDrawParams p;
        d.DrawBitmap(Image, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        return true;
    }
};

// The root of a frame halfway through a cross-fade transition.
class TTransitionRoot : public TDrawItem {
public:
    TDrawItem *A = nullptr, *B = nullptr;
    // Carries the effect and how far it has run, and after a draw the renderer that the benchmark
    // checks for.
    TKovFilter* State = nullptr;
    TDrawView View;
    bool Draw(TDrawer& d) override
    {
        // The cast is unchecked: DrawTransition is called on T3DDrawer, so this root may be drawn
        // by no other kind of drawer.
        return static_cast<T3DDrawer&>(d).DrawTransition(A, B, State, View,
                                                        {float(kW), float(kH)});
    }
};

void BM_ProxyTransitionCrossFadeYCbCr1080p(benchmark::State& state)
{
    auto proxy = TRef<TDrawProxy>::Adopt(new TDrawProxy(new T3DWrapper));
    TDrawView view;
    view.PixelRect = {0, 0, kW, kH};
    view.Visible = {0, 0, float(kW), float(kH)};
    view.SceneSize = {float(kW), float(kH)};
    proxy->Resize({0, 0, kW, kH}, view);
    TDeviceWrapper* w = proxy->Wrapper();
    if (!w->Drawer->IsActive()) {
        state.SkipWithError("no GL renderer");
        return;
    }
    w->Setup({kW, kH}, false, false, false, true, false);
    SetOffscreen(w, true);
    TRef<TSysBitmap> target = CreateSysBitmap(kW, kH, A8R8G8B8);
    w->Target = target.Get();
    static TRef<TImage> a = Slide(0), b = Slide(1);
    auto slideA = TRef<TPictureSlide>::Adopt(new TPictureSlide);
    auto slideB = TRef<TPictureSlide>::Adopt(new TPictureSlide);
    slideA->Image = a.Get();
    slideB->Image = b.Get();
    auto effect = TRef<TKovFilter>::Adopt(new TKovFilter);
    effect->Effect = TRef<TKovEffect>::Adopt(new TKovEffect(kovEffectDissolve));
    effect->Time = 1000;
    // 500 out of a Time of 1000 is the halfway point, matching the opacity of 50 in TCrossFade.
    effect->Progress = 500;
    auto root = TRef<TTransitionRoot>::Adopt(new TTransitionRoot);
    root->A = slideA.Get();
    root->B = slideB.Get();
    root->State = effect.Get();
    root->View = view;
    // Renderer is looked at after the draw, not before. If it is still null the slides did not go
    // through a cross-fade renderer, and timing them would measure something else.
    if (!proxy->Draw(root.Get()) || !effect->Renderer) {
        state.SkipWithError("the proxy drew no transition");
        return;
    }
    for (auto _ : state)
        if (!proxy->Draw(root.Get())) {
            state.SkipWithError("the proxy drew nothing");
            break;
        }
}
BENCHMARK(BM_ProxyTransitionCrossFadeYCbCr1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvfilterXfadeScale1080p(benchmark::State& state)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Two slice threads: llvmpipe draws the proxy's side with two (LP_NUM_THREADS).
    if (graph)
        graph->nb_threads = 2;
    // The time base makes one pts step a millisecond. The frame rate is stated because xfade
    // refuses inputs without a constant one.
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_GBRP)) +
                             ":time_base=1/1000:frame_rate=25/1";
    // The graph owns the filters these point to and frees them with itself, so they are not
    // released one by one.
    AVFilterContext *srcA = nullptr, *srcB = nullptr, *xfade = nullptr, *scale = nullptr,
                    *format = nullptr, *sink = nullptr;
    auto make = [&](AVFilterContext** c, const char* kind, const char* name, const char* a) {
        return avfilter_graph_create_filter(c, avfilter_get_by_name(kind), name, a, nullptr,
                                            graph) >= 0;
    };
    // A fade longer than the run (frames 1 ms apart): every frame is a blend.
    bool ok = graph && make(&srcA, "buffer", "a", args.c_str()) &&
              make(&srcB, "buffer", "b", args.c_str()) &&
              make(&xfade, "xfade", "fade", "transition=fade:duration=60:offset=0") &&
              make(&scale, "scale", "scale", "out_color_matrix=bt709:out_range=tv") &&
              make(&format, "format", "format", "pix_fmts=yuv444p") &&
              make(&sink, "buffersink", "out", nullptr) && avfilter_link(srcA, 0, xfade, 0) >= 0 &&
              avfilter_link(srcB, 0, xfade, 1) >= 0 && avfilter_link(xfade, 0, scale, 0) >= 0 &&
              avfilter_link(scale, 0, format, 0) >= 0 && avfilter_link(format, 0, sink, 0) >= 0 &&
              avfilter_graph_config(graph, nullptr) >= 0;
    // Allocated whether or not the graph was built, so that one set of frees at the end serves
    // success and failure alike.
    AVFrame* in[2] = {av_frame_alloc(), av_frame_alloc()};
    AVFrame* out = av_frame_alloc();
    for (int s = 0; ok && s < 2; ++s) {
        in[s]->width = kW;
        in[s]->height = kH;
        in[s]->format = AV_PIX_FMT_GBRP;
        ok = av_frame_get_buffer(in[s], 0) >= 0;
        // Maps a plane to SlideByte's channel number: plane 0 takes byte 1 (green), plane 1 byte 0
        // (blue), plane 2 byte 2 (red).
        const int channel[3] = {1, 0, 2};  // planes G, B, R
        for (int p = 0; ok && p < 3; ++p)
            for (int y = 0; y < kH; ++y) {
                // Rows are linesize apart, which may be more than kW because the buffer is padded
                // for alignment.
                uint8_t* row = in[s]->data[p] + size_t(y) * size_t(in[s]->linesize[p]);
                for (int x = 0; x < kW; ++x)
                    row[x] = SlideByte(s, x, y, channel[p]);
            }
    }
    if (!ok) {
        state.SkipWithError("no xfade graph");
    } else {
        int64_t pts = 0;
        for (auto _ : state) {
            // Equal times on both inputs pair the frames one to one, and the rising pts moves the
            // fade on by a millisecond a frame.
            in[0]->pts = in[1]->pts = pts++;
            // KEEP_REF leaves the two input frames usable for the next iteration; without it their
            // contents would be moved into the graph. Asking the sink for a frame is what runs the
            // filters.
            if (av_buffersrc_add_frame_flags(srcA, in[0], AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersrc_add_frame_flags(srcB, in[1], AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersink_get_frame(sink, out) < 0) {
                state.SkipWithError("xfade gave no frame");
                break;
            }
            // Gives the output buffer back before the next frame is fetched into the same AVFrame.
            av_frame_unref(out);
        }
    }
    av_frame_free(&in[0]);
    av_frame_free(&in[1]);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterXfadeScale1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
