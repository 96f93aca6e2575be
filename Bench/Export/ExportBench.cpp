// Encoding against the ffmpeg program, on the same data in the same run.
//
// Video: 600 prepared 1080p YUV 4:2:0 frames (60 distinct pictures shown ten times) through
// TFFEncoder with libx264 "-preset veryfast" into an MP4 file, against "ffmpeg -f rawvideo" reading
// the same 60 pictures from a file ten times (-stream_loop 9) into libx264 with the same preset.
// Both run x264 with 3 threads and 3 B-frames. Soundtrack: ten minutes made of three music files (MP3, 200 s
// each, faded in and out over 2 s) mixed and encoded to MP3 at 256 kbit/s by ExportSoundtrack,
// against ffmpeg decoding the same files, fading them with afade, joining them with concat and
// encoding with libmp3lame at the same rate. The tools run as processes, so their times include
// starting up. The inputs are made once, before the first benchmark.
#include "ExportBackEnd.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovShowModel.h"
#include "FFMpegApi.h"
#include "FFMpegEncoder.h"
#include "KovAudioParser2.h"
#include "qxCompositeClasses.h"
#include "qxIni.h"
#include "qyFileStream.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Times the kov encoder and soundtrack export against child ffmpeg processes, in two pairs of
// benchmarks registered at the end. Frames and MusicFile build the inputs on first use and leave
// them in one temporary folder, where both sides of a pair find them. Our video path pulls
// pictures from memory through a callback, while the peer reads the same bytes from frames.yuv.
// Our soundtrack path swaps in its own reader through the shared ExportBackEnd settings and puts
// the old ones back afterwards. Each benchmark prepares its inputs before its timed loop and
// reports a failed run through SkipWithError.
extern char** environ;

namespace {

using namespace kov;

constexpr int kW = 1920, kH = 1080, kDistinct = 60, kLoops = 10;
// A 4:2:0 frame has one full-size plane and two quarter-size ones, so 1920 * 1080 * 3 / 2 =
// 3110400 bytes.
constexpr size_t kFrameBytes = size_t(kW) * kH * 3 / 2;
constexpr int kMusicSeconds = 200;

const std::filesystem::path& BenchFolder()
{
    // The static initializer runs once per process, so the folder exists before any path built
    // from it is used.
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-export-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::string BenchPath(const std::string& name)
{
    return (BenchFolder() / name).string();
}

// The 60 pictures: moving gradients with some texture, like a slide in motion.
const std::vector<uint8_t>& Frames()
{
    // Builds the pictures on the first call only. The same call writes frames.yuv, so even a
    // caller that ignores the returned bytes must call this before ffmpeg reads the file.
    static const std::vector<uint8_t> frames = [] {
        std::vector<uint8_t> f(kFrameBytes * kDistinct);
        for (int i = 0; i < kDistinct; ++i) {
            uint8_t* y = f.data() + kFrameBytes * size_t(i);
            // The planes lie back to back without padding: U starts 2073600 bytes into the picture
            // and V at 2592000, the order ffmpeg expects of rawvideo yuv420p.
            uint8_t* u = y + size_t(kW) * kH;
            uint8_t* v = u + size_t(kW) * kH / 4;
            for (int r = 0; r < kH; ++r)
                for (int c = 0; c < kW; ++c)
                    y[size_t(r) * kW + c] = uint8_t(
                        128 + 60 * std::sin((c + 8 * i) / 40.0) * std::cos(r / 30.0) +
                        ((c * 7 + r * 13 + i) % 17));
            for (int r = 0; r < kH / 2; ++r)
                for (int c = 0; c < kW / 2; ++c) {
                    u[size_t(r) * kW / 2 + c] = uint8_t(128 + 40 * std::sin((r + i) / 25.0));
                    v[size_t(r) * kW / 2 + c] = uint8_t(128 + 40 * std::cos((c - i) / 35.0));
                }
        }
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // any tool opens it.
        std::ofstream(BenchPath("frames.yuv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        return f;
    }();
    return frames;
}

// Runs a program found through PATH and waits for it. Returns true only for a normal exit with
// code 0; a failed start, a signal or another exit code gives false.
bool RunTool(std::vector<std::string> args)
{
    // The pointers refer to the strings in args, which is this function's own copy, so they stay
    // valid through the spawn and the caller can pass the same vector again.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    // The order matters: waitpid is reached only after a successful spawn, and status is read only
    // once that child was reaped.
    const bool ok = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    return ok;
}

struct TFrameFeeder {
    // Fills one frame for the encoder. Index 125, for example, takes picture 125 % 60 = 5; from
    // index 600 on it returns false, which ends the video.
    bool Video(TFFEncoder*, AVFrame* f, int32_t index)
    {
        if (index >= kDistinct * kLoops)
            return false;
        const uint8_t* src = Frames().data() + kFrameBytes * size_t(index % kDistinct);
        const int widths[3] = {kW, kW / 2, kW / 2}, heights[3] = {kH, kH / 2, kH / 2};
        for (int p = 0; p < 3; ++p) {
            // Rows are copied one at a time because linesize may be larger than the visible width,
            // while the source rows are packed.
            for (int r = 0; r < heights[p]; ++r)
                std::memcpy(f->data[p] + size_t(r) * size_t(f->linesize[p]),
                            src + size_t(r) * size_t(widths[p]), size_t(widths[p]));
            src += size_t(widths[p]) * size_t(heights[p]);
        }
        return true;
    }
};

void BM_Encode600x1080p_Ours(benchmark::State& state)
{
    // Called for its side effect, so that building the pictures is not counted in the first
    // iteration.
    Frames();
    const std::u16string out = std::filesystem::path(BenchPath("ours.mp4")).u16string();
    for (auto _ : state) {
        TFrameFeeder feeder;
        auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
        e->VideoCodecName = u"libx264";
        e->Width = kW;
        e->Height = kH;
        e->PixelFormat = AV_PIX_FMT_YUV420P;
        e->FrameRateNum = 25;
        e->FrameRateDen = 1;
        e->MaxBFrames = 3;  // what ffmpeg's libx264 takes from the veryfast preset
        e->VideoCallback = TFFEncoder::TVideoCallback(&feeder, &TFrameFeeder::Video);
        auto stream = OpenFileStreamWrite(out, true);
        if (!e->Open(stream.Get(), out, u"-preset veryfast -threads 3", {}, kEncodeVideo, true)) {
            state.SkipWithError("the encoder did not open");
            return;
        }
        // Encode does its work in steps, so it is called until it returns false.
        while (e->Encode()) {
        }
        // The frame count is checked as well, so a run that stopped before 600 frames is an error
        // and not a fast result.
        if (!e->CloseFile(true) || e->VideoFrameCount != kDistinct * kLoops) {
            state.SkipWithError("the encoding failed");
            return;
        }
    }
    // kIsRate divides the total frames by the measured time, giving frames per second.
    state.counters["fps"] = benchmark::Counter(double(kDistinct * kLoops) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_Encode600x1080p_FFmpeg(benchmark::State& state)
{
    // Makes sure frames.yuv has been written before ffmpeg is timed.
    Frames();
    for (auto _ : state)
        if (!RunTool({"ffmpeg", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                      "1920x1080", "-r", "25", "-stream_loop", std::to_string(kLoops - 1), "-i",
                      BenchPath("frames.yuv"), "-c:v", "libx264", "-preset", "veryfast",
                      "-threads", "3", BenchPath("peer.mp4")})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    state.counters["fps"] = benchmark::Counter(double(kDistinct * kLoops) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// ---- the soundtrack ----

std::string MusicFile(int i)
{
    const std::string name = BenchPath("music" + std::to_string(i) + ".mp3");
    // An existing file is reused, also one from an earlier run, so changing the recipe below has
    // no effect until the old files are deleted.
    if (!std::filesystem::exists(name)) {
        // Each file gets its own pair of tones: 220 and 275 Hz for file 0, 275 and 343 Hz for file
        // 1 (343.75 cut to an integer).
        const int f = 220 + 55 * i;
        RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", BenchPath("m.wav"), "synth",
                 std::to_string(kMusicSeconds), "sine", std::to_string(f), "sine",
                 std::to_string(f * 5 / 4), "pinknoise", "vol", "0.3"});
        RunTool({"ffmpeg", "-nostdin", "-y", "-i", BenchPath("m.wav"), "-c:a", "libmp3lame",
                 "-b:a", "192k", name});
    }
    return name;
}

// Answers with the prepared mix whatever show it is asked about, and gives no slide clips, so the
// music is the only sound.
class TBenchReader : public TSoundtrackReader {
public:
    std::vector<UnicodeString> MusicFiles(TShowModel&) override { return Files; }
    TSoundDescription ReadMusic(TShowModel&) override { return Music; }
    TSoundDescription ReadSlideClips(TShowModel&, TRefObject*, int32_t) override { return {}; }
    std::vector<UnicodeString> Files;
    TSoundDescription Music;
};

// Lets the captureless lambda below reach the reader. It does not own it; the benchmark's local
// reference keeps the reader alive during the export.
TBenchReader* gBenchReader = nullptr;

void BM_Soundtrack10MinMp3_Ours(benchmark::State& state)
{
    auto reader = TRef<TBenchReader>::Adopt(new TBenchReader);
    auto mix = New<TCompositeParams>();
    const int32_t pieceMs = kMusicSeconds * 1000;
    mix->Duration = 3 * pieceMs;
    for (int i = 0; i < 3; ++i) {
        const std::u16string file = std::filesystem::path(MusicFile(i)).u16string();
        reader->Files.push_back(file);
        // The pieces follow each other without a gap or overlap, starting at 0, 200000 and 400000
        // ms.
        TCompositeItem* item = mix->AddItem(file, i * pieceMs);
        item->Duration = pieceMs;
        TVolumeParams* fade = item->AddEnvelope();
        // Envelope times count from the start of the piece: up from 0 to 1000 by 2000 ms, level
        // until 198000 ms, back to 0 at 200000 ms.
        fade->AddPoint(0, 0);
        fade->AddPoint(2000, 1000);
        fade->AddPoint(pieceMs - 2000, 1000);
        fade->AddPoint(pieceMs, 0);
    }
    reader->Music = {mix->SaveToText(), 3 * pieceMs, false};
    gBenchReader = reader.Get();
    // The settings are shared, so they are copied here and restored after the loop. The loop
    // leaves with break, not return, so the restore also runs after a failure.
    const TExportBackEnd saved = ExportBackEnd();
    ExportBackEnd().SoundtrackReader = [] { return TRef<TSoundtrackReader>::Share(gBenchReader); };
    auto ini = TRef<TIniFile>::Adopt(new TIniFile);
    ini->WriteInteger(u"Times", u"opt_slidescount", 1);
    ini->WriteInteger(u"Times", u"opt_synchpos1", 3 * pieceMs);
    ini->WriteString(u"Slide1", u"x", u"1");
    TRef<TShowModel> show = ShowModelOf(ini.Get());
    const std::u16string out = std::filesystem::path(BenchPath("ours.mp3")).u16string();
    for (auto _ : state)
        if (ExportSoundtrack(show.Get(), out, kSoundtrackMp3, 256000) != 3 * pieceMs) {
            state.SkipWithError("the export failed");
            break;
        }
    ExportBackEnd() = saved;
}

void BM_Soundtrack10MinMp3_FFmpeg(benchmark::State& state)
{
    // The fade-out starts at second 198 of each file, matching the envelope used on our side.
    const std::string d = std::to_string(kMusicSeconds - 2);
    std::string graph;
    for (int i = 0; i < 3; ++i)
        graph += "[" + std::to_string(i) + ":a]afade=t=in:d=2,afade=t=out:st=" + d + ":d=2[f" +
                 std::to_string(i) + "];";
    // Joins the three faded streams in order; n=3:v=0:a=1 means three segments with no video and
    // one audio stream.
    graph += "[f0][f1][f2]concat=n=3:v=0:a=1[out]";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y"};
    for (int i = 0; i < 3; ++i) {
        args.push_back("-i");
        args.push_back(MusicFile(i));
    }
    for (const char* a : {"-filter_complex"})
        args.push_back(a);
    args.push_back(graph);
    for (const char* a : {"-map", "[out]", "-c:a", "libmp3lame", "-b:a", "256k"})
        args.push_back(a);
    args.push_back(BenchPath("peer.mp3"));
    for (auto _ : state)
        if (!RunTool(args)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
}

// Wall time is used because the work runs in other threads or processes, which this thread's CPU
// time would miss. Each repetition is a single full encode.
BENCHMARK(BM_Encode600x1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Encode600x1080p_FFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Soundtrack10MinMp3_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Soundtrack10MinMp3_FFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

}  // namespace
