// Video frames against their peers.
//
// Planes: a 1920 x 1080 4:2:0 picture written into the plane textures, drawn through a 32^3
// grade (blend 1, an inverting table) and read back as BGRA, against libavfilter's scale
// (BT.709 limited range to full-range BGRA, bilinear) followed by lut3d (trilinear, the same
// table) on the same picture.
// Extractor: 300 frames of a 1080p raw clip through a frame extractor, asking for each frame's
// time and waiting for it (Update, WaitReady), against reading the same source in a plain loop
// (next frame, picture into a bitmap), against that loop writing into five bitmaps in turn, and
// against a bare worker thread handing the pictures over one by one (what any decode-ahead
// thread costs here).
#include "ColorGradeGenerator.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLWrapper.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "YUVImage.h"
#include "qxImage.h"
#include "qxVideoFrameExtractor.h"
#include "qxVideoFrameUtils.h"
#include <benchmark/benchmark.h>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kov;

constexpr int kW = 1920, kH = 1080, kCW = kW / 2, kCH = kH / 2;
constexpr int kClipFrames = 300;
constexpr double kClipFrameMs = 40;

// Sample planes of a picture: every pixel a different colour, in limited range.
struct TRawPicture {
    std::vector<uint8_t> Y, U, V;
    explicit TRawPicture(int seed)
        : Y(size_t(kW * kH)), U(size_t(kCW * kCH)), V(size_t(kCW * kCH))
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                Y[size_t(y * kW + x)] = uint8_t(16 + (x + y + seed) % 220);
        for (int y = 0; y < kCH; ++y)
            for (int x = 0; x < kCW; ++x) {
                U[size_t(y * kCW + x)] = uint8_t(16 + (x * 3 + seed) % 225);
                V[size_t(y * kCW + x)] = uint8_t(16 + (y * 5 + seed) % 225);
            }
    }
};

// A raw 1080p clip in memory: "decoding" copies the next of a few pictures into the current
// one, as a raw demuxer does; ReadYUV writes the planes, ReadBitmap the grey of the luma.
// Never inlined: the plain loop and the extractor's worker run the same machine code for the
// decode and the picture (inlined into the loop, a copy of its own ran up to a fifth slower or
// faster than the called one, by where the build happened to place it).
class TRawClip : public TVideoSource {
public:
    TRawClip() : FCurrent(0)
    {
        Params.Width = kW;
        Params.Height = kH;
        Params.FPS = 1000 / kClipFrameMs;
        Params.FrameCount = kClipFrames;
        for (int i = 0; i < 3; ++i)
            FPictures.emplace_back(i * 37);
        FCurrent = FPictures[0];
    }
    [[gnu::noinline]] bool GetFrameAtTime(double t, TVideoFrameInfo& info) override
    {
        FIndex = std::clamp(int32_t(t / kClipFrameMs), 0, kClipFrames - 1);
        return Decode(info);
    }
    [[gnu::noinline]] bool GetNextFrame(TVideoFrameInfo& info) override
    {
        if (FIndex + 1 >= kClipFrames)
            return false;
        ++FIndex;
        return Decode(info);
    }
    [[gnu::noinline]] bool ReadYUV(TYUVImage* image) override
    {
        const std::vector<uint8_t>* planes[3] = {&FCurrent.Y, &FCurrent.U, &FCurrent.V};
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            auto* b = dynamic_cast<TSysBitmap*>(image->LockPlane(k));
            if (!b)
                return false;
            const int w = k ? kCW : kW, h = k ? kCH : kH;
            for (int y = 0; y < h; ++y)
                std::memcpy(b->ScanLine(y), &(*planes[k])[size_t(y * w)], size_t(w));
            ok = image->UnlockPlane(k, b) && ok;
        }
        image->Changed();
        return ok;
    }
    [[gnu::noinline]] bool ReadBitmap(TBitmap* bitmap) override
    {
        auto* b = dynamic_cast<TSysBitmap*>(bitmap);
        if (!b || b->Width() != kW || b->Height() != kH || b->GetBytesPerPixel() != 3)
            return false;
        for (int y = 0; y < kH; ++y) {
            const uint8_t* s = &FCurrent.Y[size_t(y * kW)];
            uint8_t* d = b->ScanLine(y);
            for (int x = 0; x < kW; ++x, d += 3)
                d[0] = d[1] = d[2] = s[x];
        }
        return true;
    }

private:
    bool Decode(TVideoFrameInfo& info)
    {
        const TRawPicture& p = FPictures[size_t(FIndex) % FPictures.size()];
        FCurrent.Y = p.Y;
        FCurrent.U = p.U;
        FCurrent.V = p.V;
        info.Index = FIndex;
        info.TimeMs = FIndex * kClipFrameMs;
        info.NextTimeMs = info.TimeMs + kClipFrameMs;
        info.IsLast = FIndex == kClipFrames - 1;
        return true;
    }
    std::vector<TRawPicture> FPictures;
    TRawPicture FCurrent;
    int32_t FIndex = -1;
};

// The inverting 32^3 table, as the scene bench builds it.
TRef<TSysBitmap> InvertedTable()
{
    TRef<TSysBitmap> t = CreateIdentityColorLut32(nullptr);
    for (int y = 0; y < t->Height(); ++y)
        for (int x = 0; x < t->Width(); ++x)
            for (int c = 0; c < 3; ++c)
                t->ScanLine(y)[4 * x + c] = uint8_t(255 - t->ScanLine(y)[4 * x + c]);
    return t;
}

struct TVideoScene {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TVideoFrameFactory3D> Factory;
    TRef<TCustomColorGradeTexture> Inverted;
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
        Factory = New<TVideoFrameFactory3D>(Screen.Get(), true);
        Inverted = New<TCustomColorGradeTexture>(Screen.Get(), true);
        TRef<TSysBitmap> table = InvertedTable();
        Inverted->SetSource(table.Get());
        return true;
    }
};

class TFrameItem : public TDrawItem {
public:
    TVideoFrame3D* Frame = nullptr;
    TVideoDrawParams Params;
    bool Draw(TDrawer& d) override
    {
        Frame->Draw(static_cast<T3DDrawer&>(d), nullptr, {0, 0, 0}, {0, 0}, {1, 0, 0},
                    {0, 1, 0}, Params);
        return true;
    }
};

void BM_VideoPlanesGrade1080pReadBack(benchmark::State& state)
{
    static TVideoScene* scene = [] {
        auto* s = new TVideoScene;
        if (!s->Make()) {
            delete s;
            return static_cast<TVideoScene*>(nullptr);
        }
        return s;
    }();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    auto clip = New<TRawClip>();
    TVideoFrameInfo info;
    clip->GetNextFrame(info);
    auto frame = New<TVideoFrame3D>(clip.Get(), scene->Factory.Get());
    auto item = TRef<TFrameItem>::Adopt(new TFrameItem);
    item->Frame = frame.Get();
    item->Params.SourceRect = {0, 0, float(kW), float(kH)};
    item->Params.GradeLutB = scene->Inverted.Get();
    item->Params.GradeBlend = 1;
    TDrawView view;
    view.PixelRect = {0, 0, kW, kH};
    view.Visible = {0, 0, float(kW), float(kH)};
    view.SceneSize = {float(kW), float(kH)};
    TRef<TSysBitmap> out = CreateSysBitmap(kW, kH, A8R8G8B8);
    auto once = [&] {
        if (!frame->CaptureFrom(clip.Get()))
            state.SkipWithError("planes refused the picture");
        scene->Drawer->DrawItem(item.Get(), view);
        if (!scene->Drawer->ReadBack(out.Get()))
            state.SkipWithError("read-back failed");
    };
    once();
    for (auto _ : state)
        once();
}
BENCHMARK(BM_VideoPlanesGrade1080pReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string WriteInvertedCube()
{
    TRef<TSysBitmap> t = InvertedTable();
    const std::string name = "/tmp/kov_video_bench_" + std::to_string(getpid()) + ".cube";
    FILE* f = std::fopen(name.c_str(), "w");
    if (!f)
        return {};
    std::fprintf(f, "LUT_3D_SIZE 32\n");
    // The table's rows: blue blocks of green rows of red entries, as .cube lists them.
    for (int b = 0; b < 32; ++b)
        for (int g = 0; g < 32; ++g)
            for (int r = 0; r < 32; ++r) {
                const uint8_t* p = t->ScanLine(b * 32 + g) + 4 * r;
                std::fprintf(f, "%.6f %.6f %.6f\n", p[2] / 255.0, p[1] / 255.0, p[0] / 255.0);
            }
    std::fclose(f);
    return name;
}

void BM_AvfilterScaleLut3d1080p(benchmark::State& state)
{
    const std::string cube = WriteInvertedCube();
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Two slice threads: llvmpipe draws our side with two (LP_NUM_THREADS).
    if (graph)
        graph->nb_threads = 2;
    AVFilterContext *src = nullptr, *sink = nullptr;
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_YUV420P)) +
                             ":time_base=1/25";
    bool ok = graph && !cube.empty() &&
              avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph) >= 0;
    if (ok) {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        const std::string chain =
            "scale=flags=bilinear:in_color_matrix=bt709:in_range=tv:out_range=pc,"
            "format=bgra,lut3d=file=" + cube + ":interp=trilinear";
        ok = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph, nullptr) >= 0;
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
    }
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    if (ok) {
        in->width = kW;
        in->height = kH;
        in->format = AV_PIX_FMT_YUV420P;
        ok = av_frame_get_buffer(in, 0) >= 0;
    }
    if (!ok) {
        state.SkipWithError("no scale and lut3d graph");
    } else {
        const TRawPicture p(0);
        const std::vector<uint8_t>* planes[3] = {&p.Y, &p.U, &p.V};
        for (int k = 0; k < 3; ++k) {
            const int w = k ? kCW : kW, h = k ? kCH : kH;
            for (int y = 0; y < h; ++y)
                std::memcpy(in->data[k] + size_t(y) * size_t(in->linesize[k]),
                            &(*planes[k])[size_t(y * w)], size_t(w));
        }
        int64_t pts = 0;
        for (auto _ : state) {
            in->pts = pts++;
            if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersink_get_frame(sink, out) < 0) {
                state.SkipWithError("the graph gave no frame");
                break;
            }
            av_frame_unref(out);
        }
    }
    av_frame_free(&in);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
    if (!cube.empty())
        std::remove(cube.c_str());
}
BENCHMARK(BM_AvfilterScaleLut3d1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of every thread of the process, in ms: the work an extractor's two threads do,
// whatever the machine's other load makes of the wall time.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Pages the process has faulted in so far.
double MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt);
}

// The rows below make and free a clip's pictures (12 MB) and one to five 6 MB bitmaps in every
// iteration. Left alone, the C library hands some of that back to the system after an
// iteration and faults it in again in the next one (on this machine a fault costs some 15 us:
// a fresh 6 MB bitmap is 25 ms), and which row it does that to depends on its trimming
// heuristics and the order of the rows. Keeping the heap's top takes that out of every row
// alike; each row also runs once untimed first (the extractor's worker takes an allocator
// arena of its own, the plain loop uses the main one) and counts the faults of its iterations
// ("faults", expected 0). Holds for the rest of the process once set: run these rows by their
// filter when other rows must see the default allocator.
void KeepHeapTop()
{
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)once;
}

// Counters of a loop row: the frames, every thread's CPU time and the faults per iteration.
void SetLoopCounters(benchmark::State& state, double cpu0, double faults0)
{
    const double n = double(state.iterations());
    state.counters["frames"] = kClipFrames;
    state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - cpu0) / n;
    state.counters["faults"] = (MinorFaults() - faults0) / n;
}

void BM_Extractor300Frames1080p(benchmark::State& state)
{
    KeepHeapTop();
    auto play = [&] {
        auto factory = New<TVideoFrameFactory>();
        TVideoFrameExtractor* e =
            TVideoFrameExtractor::CreateExtractor(factory.Get(), New<TRawClip>(), 0);
        for (int i = 0; i < kClipFrames; ++i) {
            const double t = i * kClipFrameMs + kClipFrameMs / 2;
            e->Update(t);
            e->WaitReady();
            TVideoFrame* f = e->GetFrame(0);
            if (!f || !(f->Info.TimeMs <= t)) {
                state.SkipWithError("the extractor missed a frame");
                break;
            }
            benchmark::DoNotOptimize(f->GetImage());
        }
        e->Stop();
    };
    play();
    const double cpu0 = ProcessCpuMs(), faults0 = MinorFaults();
    for (auto _ : state)
        play();
    SetLoopCounters(state, cpu0, faults0);
}
BENCHMARK(BM_Extractor300Frames1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoop300Frames1080p(benchmark::State& state)
{
    KeepHeapTop();
    auto play = [&] {
        auto clip = New<TRawClip>();
        TRef<TSysBitmap> bitmap = CreateSysBitmap(kW, kH, R8G8B8);
        TVideoFrameInfo info;
        for (int i = 0; i < kClipFrames; ++i) {
            if (!clip->GetNextFrame(info) || !clip->ReadBitmap(bitmap.Get())) {
                state.SkipWithError("the clip ended early");
                break;
            }
            benchmark::DoNotOptimize(bitmap->ScanLine(0)[0]);
        }
    };
    play();
    const double cpu0 = ProcessCpuMs(), faults0 = MinorFaults();
    for (auto _ : state)
        play();
    SetLoopCounters(state, cpu0, faults0);
}
BENCHMARK(BM_PlainLoop300Frames1080p)->Unit(benchmark::kMillisecond)->UseRealTime();


// The floor of any decode-ahead design on this machine: a bare worker thread reads the clip into
// a ring of five bitmaps and hands each picture over with a mutex and a condition variable, and
// the loop waits for each picture in turn, with none of the extractor's queues, seeks or times.
void BM_BareWorkerRing5(benchmark::State& state)
{
    KeepHeapTop();
    auto play = [&] {
        auto clip = New<TRawClip>();
        constexpr int kRing = 5;
        TRef<TSysBitmap> bitmaps[kRing];
        for (auto& b : bitmaps)
            b = CreateSysBitmap(kW, kH, R8G8B8);
        std::mutex m;
        std::condition_variable published, freed;
        int done = 0, taken = 0;  // pictures written; pictures the loop has let go
        bool failed = false;
        std::thread worker([&] {
            TVideoFrameInfo info;
            for (int i = 0; i < kClipFrames; ++i) {
                {
                    std::unique_lock lock(m);
                    freed.wait(lock, [&] { return i - taken < kRing; });
                }
                const bool ok =
                    clip->GetNextFrame(info) && clip->ReadBitmap(bitmaps[i % kRing].Get());
                {
                    std::lock_guard lock(m);
                    failed = failed || !ok;
                    ++done;
                }
                published.notify_one();
            }
        });
        for (int i = 0; i < kClipFrames; ++i) {
            {
                std::unique_lock lock(m);
                published.wait(lock, [&] { return done > i; });
                // The picture before this one is no longer shown.
                taken = i;
            }
            freed.notify_one();
            benchmark::DoNotOptimize(bitmaps[i % kRing]->ScanLine(0)[0]);
        }
        worker.join();
        if (failed)
            state.SkipWithError("the clip ended early");
    };
    play();
    const double cpu0 = ProcessCpuMs(), faults0 = MinorFaults();
    for (auto _ : state)
        play();
    SetLoopCounters(state, cpu0, faults0);
}
BENCHMARK(BM_BareWorkerRing5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain loop writing its pictures into five bitmaps in turn, as an extractor's ring does:
// how much of the extractor's cost is the memory of five pictures rather than its threads.
void BM_PlainLoopRing5(benchmark::State& state)
{
    KeepHeapTop();
    auto play = [&] {
        auto clip = New<TRawClip>();
        TRef<TSysBitmap> bitmaps[5];
        for (auto& b : bitmaps)
            b = CreateSysBitmap(kW, kH, R8G8B8);
        TVideoFrameInfo info;
        for (int i = 0; i < kClipFrames; ++i) {
            if (!clip->GetNextFrame(info) || !clip->ReadBitmap(bitmaps[i % 5].Get())) {
                state.SkipWithError("the clip ended early");
                break;
            }
        }
    };
    play();
    const double cpu0 = ProcessCpuMs(), faults0 = MinorFaults();
    for (auto _ : state)
        play();
    SetLoopCounters(state, cpu0, faults0);
}
BENCHMARK(BM_PlainLoopRing5)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
