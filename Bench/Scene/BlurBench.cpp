// The round blur of a 1920 x 1080 picture item at radius 40 (20 after the filter halves it):
// through the drawer and its filter, against raw GL issuing the same passes (the item into a
// pool-sized target, the half-scale copy, the 7-tap pairs over the half-size targets, the last
// pass magnified into the frame) on the same context, and libavfilter's gblur on the same
// picture (planar, two slice threads, sigma matched to the passes' spread).
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLClasses.h"
#include "../Common/RawGLCalls.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SceneBlurFilters.h"
#include "SceneShaders.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kov;

// Times one picture blurred in three ways: by the drawer, by direct GL calls and by libavfilter,
// with PictureByte giving the same pixels to all three. SharedBlurScene builds one off-screen
// device and scene, and the raw GL benchmark borrows its renderer's context, keeping its own
// textures, targets and buffers there. TRawBlur::Run and PassesSigma both take their passes from
// PlanBlurPasses, so the raw passes and gblur's sigma follow one plan. Both GL benchmarks draw a
// frame before their timed loops, which keeps the setup out of the results.
constexpr int kW = 1920, kH = 1080;
constexpr float kBlurRadius = 40;                 // given to the filter
constexpr float kItemBlur = kBlurRadius * 1000;  // the item's blur value at scale 1
// Pool sides: the sizes rounded up to powers of two.
constexpr int kPoolW = 2048, kPoolH = 2048, kHalfPoolW = 1024, kHalfPoolH = 1024;

// Channels 0 and 1 are ramps across and down the picture, reaching 255 at the last column and row.
// Channel 2 is a checkerboard of 16-pixel squares: at x = 16, y = 0 the xor is 1 and gives 230, at
// x = 16, y = 16 it is 0 and gives 20. Channel 3 is opaque, so straight and premultiplied colours
// are the same bytes.
uint8_t PictureByte(int x, int y, int c)
{
    switch (c) {
    case 0:
        return uint8_t(x * 255 / (kW - 1));
    case 1:
        return uint8_t(y * 255 / (kH - 1));
    case 2:
        return uint8_t(((x / 16) ^ (y / 16)) & 1 ? 230 : 20);
    default:
        return 255;
    }
}

TRef<TImage> Picture()
{
    TRef<TSysBitmap> b = CreateSysBitmap(kW, kH, A8R8G8B8);
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < kW; ++x, p += 4)
            for (int c = 0; c < 4; ++c)
                p[c] = PictureByte(x, y, c);
    }
    return CreateImageFromBitmap(b.Get(), true, u"blur.png");
}

class TBlurredPicture : public TDrawItem {
public:
    // Not owned: TBlurScene holds the reference and must outlive the drawing.
    TImage* Image = nullptr;
    float GetBlur() override { return kItemBlur; }
    int32_t GetBlurMode() override { return 0; }
    bool Draw(TDrawer& d) override
    {
        TBitmapDrawParams p;
        d.DrawBitmap(Image, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
        return true;
    }
};

// The pixel rectangle, the visible area and the scene have the same size, so one scene unit is one
// pixel and the item is drawn at scale 1.
TDrawView FullView()
{
    TDrawView v;
    v.PixelRect = {0, 0, kW, kH};
    v.Visible = {0, 0, float(kW), float(kH)};
    v.SceneSize = {float(kW), float(kH)};
    return v;
}

using bench::FinishGL;

struct TBlurScene {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TImage> Image;
    TRef<TBlurredPicture> Item;

    bool Make()
    {
        Device = GetEngine()->CreateOffscreenDevice(kW, kH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        // Without a working GL renderer there is nothing to compare, so Make stops before the
        // drawer exists and SharedBlurScene returns null.
        if (!gl || !gl->IsCreated())
            return false;
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
        Image = Picture();
        Item = TRef<TBlurredPicture>::Adopt(new TBlurredPicture);
        Item->Image = Image.Get();
        return true;
    }

    void Frame()
    {
        Screen->BeginScene();
        Screen->ClearTarget(0, false);
        Drawer->DrawItem(Item.Get(), FullView());
        Screen->EndScene(false);
        FinishGL(Screen->Renderer());
    }
};

TBlurScene* SharedBlurScene()
{
    // Lives until the process ends: the modules finish before static objects would go.
    static TBlurScene* scene = [] {
        // The initializer runs once, so a failed Make is remembered as null and both GL benchmarks
        // are skipped without another attempt.
        auto* s = new TBlurScene;
        if (!s->Make()) {
            delete s;
            return static_cast<TBlurScene*>(nullptr);
        }
        return s;
    }();
    return scene;
}

void BM_SceneBlur1080pRadius40(benchmark::State& state)
{
    TBlurScene* scene = SharedBlurScene();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    // The count is compared with its value before the frame, not with 1, because the library may
    // call this function several times while it settles the number of iterations. Exactly one more
    // proves that the filter ran; otherwise the loop would time a plain picture.
    const int32_t before = scene->Drawer->BlurFilter()->ApplyCount;
    scene->Frame();  // uploads, shaders and pools stay out of the timing
    if (scene->Drawer->BlurFilter()->ApplyCount != before + 1) {
        state.SkipWithError("the item was not blurred");
        return;
    }
    for (auto _ : state)
        scene->Frame();
}
// Wall time is used because a software GL driver draws on threads of its own, which the CPU time
// of the calling thread would miss.
BENCHMARK(BM_SceneBlur1080pRadius40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same passes with GL calls of its own.
struct TRawBlur : bench::TRawGLCalls {
    // A texture with its framebuffer and a uniform buffer holding the pixel matrix for its size.
    // The three go together: Bind switches them as one, so coordinates given to Rect are pixels of
    // the bound target.
    struct TTarget {
        GLuint Tex = 0, Fbo = 0;
        int W = 0, H = 0;
        GLuint Matrix = 0;
    };
    GLuint Picture = 0, Copy = 0, BlurH = 0, BlurV = 0, Linear = 0;
    GLuint Params = 0, Vbo = 0, Ibo = 0, Vao = 0;
    TTarget Frame, Source, Half[2];

    // The shader sources are the ones built into the engine, so the two GL sides differ in the
    // calls around the shaders and not in the shader code.
    GLuint Program(const std::string& ps)
    {
        const std::string vs(BuiltInShader(bsTransformVS));
        return ShaderProgram(vs.c_str(), ps.c_str());
    }

    TTarget Target(int w, int h)
    {
        TTarget t;
        t.W = w;
        t.H = h;
        t.Tex = Texture2D(w, h, nullptr, &t.Fbo);
        t.Matrix = PixelMatrix(w, h, GL_STATIC_DRAW);
        return t;
    }

    // Must run with the renderer's context current, and LoadCalls has to come first because the GL
    // entry points used after it are loaded there.
    void Make(TGLContext* c)
    {
        LoadCalls(c);
        Copy = Program(std::string(BuiltInShader(bsPremulModulatePS)));
        BlurH = Program(std::string(FilterShaderCode("blur_h7")));
        BlurV = Program(std::string(FilterShaderCode("blur_v7")));
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c)
                    px[(size_t(y) * kW + x) * 4 + c] = PictureByte(x, y, c);
        Picture = Texture2D(kW, kH, px.data());
        Frame = Target(kW, kH);
        Source = Target(kPoolW, kPoolH);
        Half[0] = Target(kHalfPoolW, kHalfPoolH);
        Half[1] = Target(kHalfPoolW, kHalfPoolH);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        GenVertexArrays(1, &Vao);
        // The index buffer binding and the attribute layout are stored in the bound vertex array,
        // so it must be bound before QuadBuffers. Run then needs to bind only this array and the
        // vertex buffer again.
        BindVertexArray(Vao);
        GenBuffers(1, &Params);
        QuadBuffers(Vbo, Ibo);
    }

    // Pass false for clear to draw over what the target already holds, as the last blur pass does
    // with Frame.
    void Bind(const TTarget& t, bool clear)
    {
        BindFramebuffer(GL_FRAMEBUFFER, t.Fbo);
        Viewport(0, 0, t.W, t.H);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, t.Matrix);
        if (clear) {
            ClearColor(0, 0, 0, 0);
            Clear(GL_COLOR_BUFFER_BIT);
        }
    }

    // The axis-aligned rectangle (x0, y0, x1, y1) with texture corners (u0, v0, u1, v1).
    void Rect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
        const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
        float data[6][12];
        // Corners run around the rectangle from (x0, y0), and the two triangles share the diagonal
        // 0-2. Shared corners are written out twice, giving six full vertices.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) {
            const int o = order[k];
            const float row[12] = {x[o], y[o], 0, 1, u[o], v[o], 0, 0, 1, 1, 1, 1};
            std::memcpy(data[k], row, sizeof row);
        }
        // New storage for each rectangle lets the driver keep the old data for draws still queued,
        // with no wait for them.
        BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    // One 7-tap pass that reads s and writes d, or the frame when d is null. The taps lie m texels
    // apart along the chosen axis; ax and ay give the item's corner inside the half-size targets
    // and matter only for the frame.
    void Gauss(const TTarget& s, const TTarget* d, int m, bool vertical, double strength,
               float ax, float ay)
    {
        float w[4];
        BlurKernelWeights(strength, w);
        // The fifth value is the tap distance in texture coordinates: m = 4 on a 1024-texel side
        // gives 4/1024. The zeros fill the block to two groups of four floats.
        const float params[8] = {w[0], w[1], w[2], w[3],
                                 float(m) / float(vertical ? s.H : s.W), 0, 0, 0};
        UseProgram(vertical ? BlurV : BlurH);
        BindBuffer(GL_UNIFORM_BUFFER, Params);
        BufferData(GL_UNIFORM_BUFFER, sizeof params, params, GL_DYNAMIC_DRAW);
        BindBufferBase(GL_UNIFORM_BUFFER, 1, Params);
        BindTexture(GL_TEXTURE_2D, s.Tex);
        if (d) {
            // The target is cleared first, so premultiplied blending over zero leaves exactly the
            // filtered value.
            Bind(*d, true);
            Rect(0, 0, float(s.W), float(s.H), 0, 0, 1, 1);
            return;
        }
        Bind(Frame, false);
        // The last pass draws only the item and a margin the blur may have reached, limited to the
        // texture, then doubles it back to full size with the item's corner at 0. For m = 4 and ax
        // = 32 the reach is 28, so l = 4 and the left edge lands at 2 * (4 - 32) = -56; the
        // viewport clips what falls outside the frame.
        const float reach = 7.0f * float(m);
        const float l = std::max(0.0f, ax - reach), t = std::max(0.0f, ay - reach);
        const float r = std::min(float(s.W), ax + kW / 2.0f + reach);
        const float b = std::min(float(s.H), ay + kH / 2.0f + reach);
        Rect(2 * (l - ax), 2 * (t - ay), 2 * (r - ax), 2 * (b - ay), l / s.W, t / s.H, r / s.W,
             b / s.H);
    }

    void Run()
    {
        // The drawer uses the same context and leaves its own state behind, so the bindings and
        // blending needed here are set again for each frame.
        BindVertexArray(Vao);
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        Disable(GL_CULL_FACE);
        Enable(GL_BLEND);
        BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ActiveTexture(GL_TEXTURE0);
        BindSampler(0, Linear);
        // Frame is cleared here because the last pass binds it without clearing.
        Bind(Frame, true);
        // The item into its target, then at half scale into the first half target.
        UseProgram(Copy);
        BindTexture(GL_TEXTURE_2D, Picture);
        Bind(Source, true);
        Rect(0, 0, kW, kH, 0, 0, 1, 1);
        // Centres the 960 x 540 copy in the 1024 x 1024 target: ax = 32 and ay = 242, which leaves
        // room for the blur to spread. Whole-pixel offsets keep each output pixel centred on a 2 x
        // 2 block of the source, which linear filtering then averages.
        const float ax = std::trunc((kHalfPoolW - kW / 2.0f) / 2);
        const float ay = std::trunc((kHalfPoolH - kH / 2.0f) / 2);
        BindTexture(GL_TEXTURE_2D, Source.Tex);
        Bind(Half[0], true);
        // The item fills only part of its 2048 x 2048 target, so the texture coordinates end at
        // 1920/2048 = 0.9375 and 1080/2048 = 0.527.
        Rect(ax, ay, ax + kW / 2.0f, ay + kH / 2.0f, 0, 0, float(kW) / kPoolW,
             float(kH) / kPoolH);
        // The radius is halved with the picture: 20 here covers 40 pixels of the frame.
        const TBlurPassPlan plan = PlanBlurPasses(kBlurRadius * 0.5);
        int m = 1;
        // Every pair goes from Half[0] to Half[1] and back, so the picture is in Half[0] again
        // when the next pair starts. The tap distance doubles each time, and after the loop m is
        // the distance for the weaker or equal last pair.
        for (int i = 0; i < plan.FullPasses; ++i, m *= 2) {
            Gauss(Half[0], &Half[1], m, false, 1, ax, ay);
            Gauss(Half[1], &Half[0], m, true, 1, ax, ay);
        }
        Gauss(Half[0], &Half[1], m, false, plan.LastStrength, ax, ay);
        Gauss(Half[1], nullptr, m, true, plan.LastStrength, ax, ay);
    }
};

void BM_RawGLBlur1080pRadius40(benchmark::State& state)
{
    TBlurScene* scene = SharedBlurScene();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    // The callbacks below capture nothing, so they can reach raw only because it is static. The
    // made flag keeps its GL objects across repeated calls of this function.
    static TRawBlur raw;
    static bool made = false;
    T3DRenderer* r = scene->Screen->Renderer();
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] {
        RunOnRendererContext(r, [](void*, TGLContext* c) {
            raw.Run();
            // glFinish waits until the drawing is done; without it the loop could time little more
            // than the queuing of commands.
            reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"))();
        }, nullptr);
    };
    frame();
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_RawGLBlur1080pRadius40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The spread of the passes as a Gaussian's sigma, in full-size pixels.
double PassesSigma()
{
    const TBlurPassPlan plan = PlanBlurPasses(kBlurRadius * 0.5);
    float w[4];
    BlurKernelWeights(1, w);
    // Variance of one pass at tap distance 1: the weights w[0], w[1] and w[2] sit 3, 2 and 1
    // texels from the centre on both sides, and the centre tap adds nothing.
    const double tapVar = 2 * (9 * w[0] + 4 * w[1] + w[2]);
    double var = 0;
    int m = 1;
    // Variances of successive blurs add up, and a distance of m scales one by m * m. Two full
    // passes, for example, give 1 + 4 = 5 times tapVar, and the last pass then adds 16 times
    // tapVar times its strength.
    for (int i = 0; i < plan.FullPasses; ++i, m *= 2)
        var += tapVar * m * m;
    var += plan.LastStrength * tapVar * m * m;
    // The passes work on the half-size picture, so the sigma is doubled for full-size pixels.
    return 2 * std::sqrt(var);
}

void BM_AvfilterGblur1080pRadius40(benchmark::State& state)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Two slice threads: llvmpipe draws the drawer's side with two (LP_NUM_THREADS).
    if (graph)
        graph->nb_threads = 2;
    AVFilterContext *src = nullptr, *sink = nullptr, *blur = nullptr;
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_GBRAP)) +
                             ":time_base=1/25";
    const std::string blurArgs = "sigma=" + std::to_string(PassesSigma());
    // The chain stops at the first failure, so later calls never see a null graph or filter. The
    // filters belong to the graph and go with it at the end.
    bool ok = graph &&
              avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&blur, avfilter_get_by_name("gblur"), "blur",
                                           blurArgs.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph) >= 0 &&
              avfilter_link(src, 0, blur, 0) >= 0 && avfilter_link(blur, 0, sink, 0) >= 0 &&
              avfilter_graph_config(graph, nullptr) >= 0;
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    if (ok) {
        in->width = kW;
        in->height = kH;
        in->format = AV_PIX_FMT_GBRAP;
        ok = av_frame_get_buffer(in, 0) >= 0;
    }
    if (!ok) {
        state.SkipWithError("no gblur graph");
    } else {
        // Planes G, B, R, A.
        const int channel[4] = {1, 0, 2, 3};
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < kH; ++y) {
                // A row may be padded beyond the width, so rows are found through linesize.
                uint8_t* row = in->data[p] + size_t(y) * size_t(in->linesize[p]);
                for (int x = 0; x < kW; ++x)
                    row[x] = PictureByte(x, y, channel[p]);
            }
        int64_t pts = 0;
        for (auto _ : state) {
            in->pts = pts++;
            // KEEP_REF leaves the input frame with the caller; without it the first call would
            // take the frame's data and later iterations would have nothing to send.
            if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersink_get_frame(sink, out) < 0) {
                state.SkipWithError("gblur gave no frame");
                break;
            }
            av_frame_unref(out);
        }
        state.counters["sigma"] = PassesSigma();
    }
    av_frame_free(&in);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterGblur1080pRadius40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
