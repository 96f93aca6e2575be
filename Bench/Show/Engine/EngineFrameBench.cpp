// A 1920x1080 show of photo slides with dissolves played by the engine on an EGL offscreen
// screen (llvmpipe here), every frame drawn on a stepped 60 Hz clock, against a raw-GL program
// doing the same work on the same context: each slide's picture drawn into its own target, the
// two blended into the frame at the dissolve's progress. Every slide dissolves in over its
// whole length, so every frame of both is a two-picture blend. Target: ours >= 0.8x the raw
// frame rate.
#include "../../Common/RawGLCalls.h"
#include "../../../Tests/Common/ShowFixtures.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "EngineRealParts.h"
#include "GLClasses.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "MediaBackEnd.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qyFileStream.h"
#include "qyMusic3.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace kov;

constexpr int kW = 1920, kH = 1080;
constexpr int kSlides = 4, kSlideMs = 1000;
constexpr uint32_t kTop[kSlides] = {0xC04020, 0x20A040, 0x3040C0, 0xC0C030};
constexpr uint32_t kBottom[kSlides] = {0x102030, 0x402010, 0x204020, 0x301040};

// The show's folder, made once per process.
const std::filesystem::path& ShowFolder()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("kov-bench-engine-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The engine's side: the engine with its real pieces on a 1920x1080 offscreen screen.
struct TEngineScene {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<TKovEngine> Engine;
    TRef<TIniFile> Doc;
    int64_t Now = 1000000;
    double Clock = 1000000;
    std::string Error;
    std::vector<std::filesystem::path> Photos;

    bool Make()
    {
        test::TShowFixture fx(ShowFolder());
        fx.Size(kW, kH).Repeat("repeat");
        for (int i = 0; i < kSlides; ++i)
            fx.Dissolve(kSlideMs).PhotoGradient(kW, kH, kTop[i], kBottom[i], kSlideMs);
        const std::filesystem::path show = fx.Write("Show.kov");
        if (show.empty())
            return (Error = fx.Error()), false;
        for (int i = 0; i < kSlides; ++i)
            Photos.push_back(fx.PhotoFile(kW, kH, kTop[i], kBottom[i]));
        Device = GetEngine()->CreateOffscreenDevice(kW, kH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        // Presents never wait for a display's period: the peer has none to wait for.
        Screen->SetFrameClock({[] { return uint32_t(0); }, [](uint32_t) {}});
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        if (!gl || !gl->IsCreated())
            return (Error = "no GL renderer"), false;
        if (!Application)
            CreateApplication();
        EngineParts = RealEngineParts();
        MediaBackEnd().MusicPlayer = nullptr;  // no sound device: the show clock is the stepped one
        Engine = New<TKovEngine>(Screen.Get(), true, false);
        Engine->ProgramClock = [this] { return Now; };
        Engine->ScreenSize = [] { return TSize{kW, kH}; };
        Engine->DrawController->SetViewRect({0, 0, kW, kH});
        auto stream = OpenFileStreamRead(show.u16string());
        Doc = New<TIniFile>();
        if (!stream || !Doc->LoadFromStream(stream.Get()))
            return (Error = "cannot read the show"), false;
        auto files = New<TFileAccessor>(New<TRealFileSource>().Get());
        files->SetProjectFolder(ShowFolder().u16string() + u"/");
        // From the end of the first round on: slide 1 then dissolves in from slide 4, not from
        // the black before the show.
        Engine->OpenShow(files.Get(), Doc.Get(), true, false, kSlides * kSlideMs);
        Engine->SetPauseEvent(false);
        for (int i = 0; i < 20000 && !Engine->Active; ++i) {
            Application->ProcessMessages(0, 0);
            Engine->Paint(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!Engine->Active)
            return (Error = "the show never started"), false;
        return true;
    }

    // The frame's centre against the dissolve of the two photos' centres at the show time;
    // empty when it matches within a few levels.
    std::string CheckBlend()
    {
        const double t = Engine->LoaderTime();
        const int n = int(std::fmod(t / kSlideMs, kSlides));
        const double p = std::fmod(t, kSlideMs) / kSlideMs;
        T3DSurface* surface = nullptr;
        TRef<TSysBitmap> b = CreateSysBitmap(kW, kH, A8r8g8b8);
        if (!Screen->Renderer()->GetBackBuffer(surface) || !surface->CopyTo(b.Get()))
            return "cannot read the frame back";
        const uint8_t* px = b->ScanLine(kH / 2) + kW / 2 * 4;
        const int got[3] = {px[2], px[1], px[0]};
        auto centre = [](int i, int shift) {
            return (int((kTop[i] >> shift) & 0xFF) + int((kBottom[i] >> shift) & 0xFF)) / 2.0;
        };
        const int from = (n + kSlides - 1) % kSlides;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const double want = centre(from, shift) * (1 - p) + centre(n, shift) * p;
            if (std::fabs(got[c] - want) > 8)
                return "the frame at " + std::to_string(t) + " ms is no dissolve of slides " +
                       std::to_string(from + 1) + " and " + std::to_string(n + 1) + ": channel " +
                       std::to_string(c) + " is " + std::to_string(got[c]) + ", not " +
                       std::to_string(want);
        }
        return {};
    }

    // One frame 1/60 s later, drawn in full and finished.
    void Frame()
    {
        Clock += 1000.0 / 60;
        Now = std::llround(Clock);
        Engine->Paint(true);
        bench::FinishGL(Screen->Renderer());
        Application->ProcessMessages(0, 0);
    }
};

// The peer: each slide's picture into its own target, the two blended into the frame, with GL
// calls of its own on the engine's context.
struct TRawScene : bench::TRawGLCalls {
    GLuint Pictures[kSlides] = {};
    GLuint Targets[2] = {}, TargetFbos[2] = {};
    GLuint Frame = 0, FrameFbo = 0;
    GLuint Modulate = 0, Matrix = 0, Vbo = 0, Ibo = 0, Vao = 0, Linear = 0;
    std::vector<std::vector<uint8_t>> Pixels;  // BGRA of each photo, decoded with TurboJPEG
    int64_t Index = 0;

    GLuint Texture(const void* pixels, GLuint* fbo) { return Texture2D(kW, kH, pixels, fbo); }

    static bool Decode(const std::filesystem::path& file, std::vector<uint8_t>& out)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, sub = 0, space = 0;
        bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()),
                                      &w, &h, &sub, &space) == 0 &&
                  w == kW && h == kH;
        if (ok) {
            out.resize(size_t(kW) * kH * 4);
            ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()),
                               out.data(), kW, 0, kH, TJPF_BGRA, 0) == 0;
        }
        tjDestroy(tj);
        return ok;
    }

    void Make(TGLContext* c)
    {
        LoadCalls(c);
        const std::string transform(BuiltInShader(bsTransformVS));
        const std::string modulate(BuiltInShader(bsModulatePS));
        Modulate = ShaderProgram(transform.c_str(), modulate.c_str());
        for (int i = 0; i < kSlides; ++i)
            Pictures[i] = Texture(Pixels[size_t(i)].data(), nullptr);
        for (int i = 0; i < 2; ++i)
            Targets[i] = Texture(nullptr, &TargetFbos[i]);
        Frame = Texture(nullptr, &FrameFbo);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kW, kH);
        static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        QuadBuffers(Vbo, Ibo, kIndices, 6);
    }

    // A full-frame quad of the bound texture at opacity alpha.
    void Quad(float alpha)
    {
        const float x[4] = {0, kW, kW, 0}, y[4] = {0, 0, kH, kH};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        float data[4][12];
        for (int k = 0; k < 4; ++k) {
            const float row[12] = {x[k], y[k], 0, 1, u[k], v[k], 0, 0, 1, 1, 1, alpha};
            std::memcpy(data[k], row, sizeof row);
        }
        BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    void Frame_()
    {
        // The frame of the same 1/60 s step as the engine's: slide n dissolving into n + 1.
        const double t = double(++Index) * 1000.0 / 60;
        const int n = int(std::fmod(t / kSlideMs, kSlides));
        const float progress = float(std::fmod(t, kSlideMs) / kSlideMs);
        BindVertexArray(Vao);
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        UseProgram(Modulate);
        Disable(GL_CULL_FACE);
        ActiveTexture(GL_TEXTURE0);
        BindSampler(0, Linear);
        Viewport(0, 0, kW, kH);
        Disable(GL_BLEND);
        for (int k = 0; k < 2; ++k) {
            BindFramebuffer(GL_FRAMEBUFFER, TargetFbos[k]);
            BindTexture(GL_TEXTURE_2D, Pictures[(n + k) % kSlides]);
            Quad(1);
        }
        BindFramebuffer(GL_FRAMEBUFFER, FrameFbo);
        ClearColor(0, 0, 0, 1);
        Clear(GL_COLOR_BUFFER_BIT);
        BindTexture(GL_TEXTURE_2D, Targets[0]);
        Quad(1);
        Enable(GL_BLEND);
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        BindTexture(GL_TEXTURE_2D, Targets[1]);
        Quad(progress);
        Finish();
    }
};

// One scene for the run: the raw peer draws on the engine's own context. It stays until the
// process ends (the modules finish before static objects would).
TEngineScene* SceneOrSkip(benchmark::State& state)
{
    static TEngineScene* scene = nullptr;
    static std::string error;
    if (!scene && error.empty()) {
        auto* s = new TEngineScene;
        if (s->Make())
            scene = s;
        else
            error = s->Error.empty() ? "the scene could not be made" : s->Error;
    }
    if (!scene)
        state.SkipWithError(error.c_str());
    return scene;
}

void BM_EngineShowFrame1080p(benchmark::State& state)
{
    TEngineScene* scene = SceneOrSkip(state);
    if (!scene)
        return;
    // The measured frames are the dissolves asked for, not something cheaper.
    for (int i = 0; i < 3; ++i) {
        scene->Frame();
        if (const std::string why = scene->CheckBlend(); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    int64_t waiting = 0;
    const double before = scene->Engine->LoaderTime();
    for (auto _ : state) {
        scene->Frame();
        waiting += !scene->Engine->Active;
    }
    // Frames the engine spent waiting for slides drew the last covered frame: the run should
    // have none.
    state.counters["waiting"] = double(waiting);
    state.counters["show_ms"] = scene->Engine->LoaderTime() - before;
}
BENCHMARK(BM_EngineShowFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same frames with the clock held mid-dissolve: drawing alone, without the loading of the
// slides that come next (a diagnostic beside the played frames).
void BM_EngineShowFrame1080pHeld(benchmark::State& state)
{
    TEngineScene* scene = SceneOrSkip(state);
    if (!scene)
        return;
    scene->Engine->SetPauseEvent(true);
    scene->Frame();
    for (auto _ : state) {
        scene->Engine->Paint(true);
        bench::FinishGL(scene->Screen->Renderer());
        Application->ProcessMessages(0, 0);
    }
    scene->Engine->SetPauseEvent(false);
    for (int i = 0; i < 20000 && !scene->Engine->Active; ++i) {
        scene->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
BENCHMARK(BM_EngineShowFrame1080pHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_RawGLShowFrame1080p(benchmark::State& state)
{
    TEngineScene* scene = SceneOrSkip(state);
    if (!scene)
        return;
    static TRawScene raw;
    static bool made = false;
    if (!made) {
        raw.Pixels.resize(kSlides);
        for (int i = 0; i < kSlides; ++i)
            if (!TRawScene::Decode(scene->Photos[size_t(i)], raw.Pixels[size_t(i)])) {
                state.SkipWithError("TurboJPEG cannot decode the photos");
                return;
            }
        RunOnRendererContext(scene->Screen->Renderer(),
                             [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    for (auto _ : state)
        RunOnRendererContext(scene->Screen->Renderer(), [](void*, TGLContext*) { raw.Frame_(); },
                             nullptr);
}
BENCHMARK(BM_RawGLShowFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
