// Video decoding against FFmpeg, on the same 1080p H.264 clip (20 s at 25 fps, a key frame
// every 2 s) in the same run, one decoder thread each.
//
// Random seeks: 200 times (fixed seed) asked of one of our sources with GetFrameAtTime, against
// a small peer written here on libavformat and libavcodec that does what
// "ffmpeg -ss T -i clip -frames:v 1" does for each, in one process: seek back to the key
// frame, flush, decode up to the frame at T. Forward decoding: every frame of the clip through
// our source into YUV planes, against "ffmpeg -threads 1 -i clip -f null -" (a process, so its
// time includes starting up; ours includes opening the file). Reverse play: every frame of a
// 10 s 720p clip (a key frame each second) last to first through our reverse source into YUV
// planes, against "ffmpeg -threads 1 -i clip -vf reverse -f null -". The clips are made once.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegVideoSource2.h"
#include "ReverseVideoSource.h"
#include "SysVideoPreviewLoader.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include "qyFileStream.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Times three decoding jobs, each done once by our own sources and once by FFmpeg, on two
// generated clips kept in the temp folder. The in-process runs open a clip through OpenOurs or
// TPeer; the command line runs go through RunFFmpeg, which hands this process's environment to the
// child. Both seek runs take their times from SeekTimes, so they do the same work. A clip that
// does not open or a step seen to fail ends that benchmark through SkipWithError, and the others
// still run.
extern char** environ;

namespace {

using namespace kov;

constexpr int kSeekCount = 200;
// Must agree with d=20 in the command that makes the clip, since SeekTimes draws its range from
// it.
constexpr double kClipMs = 20000;

const std::string& VideoBenchClip()
{
    // The lambda runs on the first call only; later calls return the same string, so the reference
    // stays valid until the process ends.
    static const std::string clip = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-video-bench";
        std::filesystem::create_directories(d);
        const std::filesystem::path p = d / "clip1080.mp4";
        // A clip already on disk is used as it stands, so after a change to the command below the
        // old file has to be deleted by hand.
        if (!std::filesystem::exists(p)) {
            // Equal -g and -keyint_min with scene cuts off put a key frame at exactly every 50th
            // frame: 20 s at 25 fps is 500 frames with 10 key frames. A seek therefore decodes at
            // most about 50 frames.
            const std::string cmd =
                "ffmpeg -nostdin -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=20 -c:v libx264 "
                "-preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p '" +
                p.string() + "' >/dev/null 2>&1";
            // A failure is only printed here; the path is returned anyway, and the benchmarks then
            // report that the clip does not open.
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "video bench: failed: %s\n", cmd.c_str());
        }
        return p.string();
    }();
    return clip;
}

const std::string& ReverseBenchClip()
{
    static const std::string clip = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-video-bench";
        std::filesystem::create_directories(d);
        const std::filesystem::path p = d / "clip720.mp4";
        if (!std::filesystem::exists(p)) {
            const std::string cmd =
                "ffmpeg -nostdin -y -f lavfi -i testsrc2=s=1280x720:r=25:d=10 -c:v libx264 "
                "-preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p '" +
                p.string() + "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "video bench: failed: %s\n", cmd.c_str());
        }
        return p.string();
    }();
    return clip;
}

std::vector<double> SeekTimes()
{
    std::mt19937 rng(2024);
    // 40 ms is one frame at 25 fps. The times stay below 19960, where the last frame starts, so no
    // request falls past the end.
    std::uniform_real_distribution<double> at(0, kClipMs - 40);
    std::vector<double> t(kSeekCount);
    for (double& x : t)
        x = at(rng);
    return t;
}

TRef<TVideoSource2> OpenOurs(const std::string& file = VideoBenchClip())
{
    const UnicodeString name = UTF8ToUnicode(file);
    TRef<TFileStream> s = OpenFileStreamRead(name);
    if (!s)
        return nullptr;
    TRef<TVideoSource2> v = New<TVideoSource2>(s.Detach(), true, name, TVideoExtParams());
    // The source object exists even when it found no video; turning that case into null leaves
    // callers a single test for every way of failing.
    return v->Video() ? v : nullptr;
}

void BM_Seek200_Ours(benchmark::State& state)
{
    const std::vector<double> times = SeekTimes();
    // Opened outside the timed loop, so one iteration is 200 seeks and nothing else. The source is
    // kept between iterations, and each seek starts from where the last one ended.
    TRef<TVideoSource2> v = OpenOurs();
    if (!v) {
        state.SkipWithError("the clip does not open");
        return;
    }
    TVideoFrameInfo info;
    for (auto _ : state) {
        for (const double t : times)
            if (!v->GetFrameAtTime(t, info)) {
                state.SkipWithError("a seek failed");
                return;
            }
    }
}

// The peer: libavformat and libavcodec as ffmpeg's "-ss" uses them.
struct TPeer {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    int Stream = -1;

    bool Open(const std::string& file)
    {
        // On failure avformat_open_input leaves Format null, which the destructor allows for.
        if (FF.avformat_open_input(&Format, file.c_str(), nullptr, nullptr) < 0 ||
            FF.avformat_find_stream_info(Format, nullptr) < 0)
            return false;
        for (unsigned i = 0; i < Format->nb_streams; ++i)
            if (Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                Stream = int(i);
        if (Stream < 0)
            return false;
        const AVCodecParameters* par = Format->streams[Stream]->codecpar;
        Codec = FF.avcodec_alloc_context3(nullptr);
        FF.avcodec_parameters_to_context(Codec, par);
        // Has to be set before avcodec_open2, which starts the decoder's threads.
        Codec->thread_count = 1;
        if (FF.avcodec_open2(Codec, FF.avcodec_find_decoder(par->codec_id), nullptr) < 0)
            return false;
        Packet = FF.av_packet_alloc();
        Frame = FF.av_frame_alloc();
        return true;
    }
    ~TPeer()
    {
        FF.av_frame_free(&Frame);
        FF.av_packet_free(&Packet);
        FF.avcodec_free_context(&Codec);
        if (Format)
            FF.avformat_close_input(&Format);
    }
    // Seek and decode up to the frame at ms; false on failure.
    bool FrameAt(double ms)
    {
        const AVStream* st = Format->streams[Stream];
        // Milliseconds go through whole microseconds into the stream's own units. With a time base
        // of 1/12800, 1234.5 ms becomes 1234500 us and then 15802.
        const int64_t target = FF.av_rescale_q(int64_t(ms * 1000), AVRational{1, 1000000},
                                               st->time_base);
        if (FF.av_seek_frame(Format, Stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Drops frames still held from the previous position, and also ends the draining state
        // that a run to the end of the file leaves behind; without it the decoder would take no
        // more packets.
        FF.avcodec_flush_buffers(Codec);
        for (;;) {
            int code = FF.avcodec_receive_frame(Codec, Frame);
            if (code == 0) {
                // The wanted frame is the first whose end lies past the target. For target 15802
                // and frames 512 units long, frame 30 covers 15360 to 15872 and is returned; frame
                // 29 ends at 15360 and is passed over.
                const int64_t next = Frame->best_effort_timestamp + Frame->pkt_duration;
                if (next > target)
                    return true;
                continue;
            }
            // EAGAIN only means that the decoder wants another packet. Anything else, the end of
            // the stream after draining included, means the frame was not reached.
            if (code != AVERROR(EAGAIN))
                return false;
            code = FF.av_read_frame(Format, Packet);
            if (code < 0) {
                // An empty packet starts draining, so frames the decoder still holds back come out
                // through receive_frame before it reports the end.
                FF.avcodec_send_packet(Codec, nullptr);
                continue;
            }
            if (Packet->stream_index == Stream)
                FF.avcodec_send_packet(Codec, Packet);
            // Packets of other streams are released here too; the decoder keeps its own reference
            // to what it was sent.
            FF.av_packet_unref(Packet);
        }
    }
};

void BM_Seek200_LibavformatPeer(benchmark::State& state)
{
    const std::vector<double> times = SeekTimes();
    // Must come before the peer is created, as its destructor calls into the libraries as well.
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TPeer peer;
    if (!peer.Open(VideoBenchClip())) {
        state.SkipWithError("the clip does not open");
        return;
    }
    for (auto _ : state)
        for (const double t : times)
            if (!peer.FrameAt(t)) {
                state.SkipWithError("a seek failed");
                return;
            }
}

void BM_ForwardDecode1080p_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        TRef<TVideoSource2> v = OpenOurs();
        if (!v) {
            state.SkipWithError("the clip does not open");
            return;
        }
        TRef<TDirectYUVImage> image = New<TDirectYUVImage>(v->Params);
        TVideoFrameInfo info;
        int frames = 0;
        // The first frame comes from the seek and the rest from GetNextFrame, so the planes are
        // read before each advance; otherwise frame 0 would be missed.
        if (v->GetFrameAtTime(0, info))
            do {
                v->ReadYUV(image.Get());
                ++frames;
            } while (v->GetNextFrame(info));
        benchmark::DoNotOptimize(frames);
    }
}

void RunFFmpeg(benchmark::State& state, std::vector<std::string> args)
{
    // The pointers lead into the strings of args, which must not change while argv is in use. The
    // list ends with a null, as posix_spawnp requires.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        // The order matters: pid is valid only after a successful spawn, and the exit status only
        // after a normal exit. Waiting inside the loop makes an iteration last as long as the
        // whole process.
        if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            // Leaves by break, not return, so the file actions are still destroyed.
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}

void BM_ForwardDecode1080p_FFmpegNull(benchmark::State& state)
{
    RunFFmpeg(state, {"ffmpeg", "-nostdin", "-threads", "1", "-i", VideoBenchClip(), "-f",
                      "null", "-"});
}

void BM_Reverse720p_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        TRef<TVideoSource2> v = OpenOurs(ReverseBenchClip());
        if (!v) {
            state.SkipWithError("the clip does not open");
            return;
        }
        const int32_t frames = v->Params.FrameCount;
        TRef<TReverseSource> r = New<TReverseSource>(v.Get());
        TRef<TSimpleYUV> image = New<TSimpleYUV>(v->Params.Width, v->Params.Height);
        TVideoFrameInfo info;
        // Frame numbers start at 0, so 250 frames are asked for as 249 down to 0.
        for (int32_t n = frames - 1; n >= 0; --n)
            if (!r->ReadFrame(n, info) || !r->ReadYUV(image.Get())) {
                state.SkipWithError("a frame failed");
                return;
            }
    }
}

void BM_Reverse720p_FFmpegReverse(benchmark::State& state)
{
    // The reverse filter holds the whole clip before it gives out a frame: 250 frames of 1280 x
    // 720 in YUV 4:2:0 are about 346 MB.
    RunFFmpeg(state, {"ffmpeg", "-nostdin", "-threads", "1", "-i", ReverseBenchClip(), "-vf",
                      "reverse", "-f", "null", "-"});
}

}  // namespace

BENCHMARK(BM_Seek200_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Seek200_LibavformatPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ForwardDecode1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
// Real time is needed here because the decoding happens in a child process, whose CPU time is not
// counted as this thread's.
BENCHMARK(BM_ForwardDecode1080p_FFmpegNull)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK(BM_Reverse720p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Reverse720p_FFmpegReverse)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
