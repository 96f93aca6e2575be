// KovVantorStudio's export modes as whole programs on generated shows: the headless encoder
// writing MP4 files (checked with ffprobe, against frames the video transform renders here and
// against the WAV soundtrack export), stopped by SIGINT, and the frame-server and audio-server
// children feeding this process's pool and channel.
#include "BadMedia.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "ExportE2EUtil.h"
#include "ExportModes.h"
#include "KovAudioServer.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovEncoderQueue.h"
#include "KovTest.h"
#include "ShowFixtures.h"
#include "TestBytes.h"
#include "qxSharedChannel.h"
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <sys/resource.h>

namespace kov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kW = 320, kH = 180;
// 29.97 frames a second: N = trunc(length x rate) is no whole product.
constexpr int kNum = 30000, kDen = 1001;
constexpr int kShowMs = 4500;

int FramesOf(int ms, int num, int den)
{
    return int(int64_t(ms) * num / (int64_t(1000) * den));
}

fs::path TempDir()
{
    static test::TTempFolder dir;
    return dir.Path();
}

// Three gradient photos, each dissolving into the next over 500 ms (1500..2000 and
// 3000..3500), sine music under the whole show and a beep on the second slide.
const fs::path& LandscapeShow()
{
    static const fs::path show = [] {
        test::TShowFixture fx(TempDir() / "landscape");
        fx.Size(kW, kH)
            .PhotoGradient(kW, kH, 0xFF2020, 0x2020FF, 1500)
            .Dissolve(500)
            .PhotoGradient(kW, kH, 0x20FF20, 0xFFFF20, 1500)
            .Beep(1000, 400)
            .Dissolve(500)
            .PhotoGradient(kW, kH, 0xFF20FF, 0x20FFFF, 1500)
            .Music(440, kShowMs);
        const fs::path p = fx.Write("Landscape.kov");
        if (p.empty())
            std::fprintf(stderr, "no show: %s\n", fx.Error().c_str());
        return p;
    }();
    return show;
}

std::string Job(const std::vector<fs::path>& projects, const std::vector<fs::path>& outputs,
                int w, int h, int num = kNum, int den = kDen)
{
    TEncoderJob job;
    job.Width = w;
    job.Height = h;
    job.CodecV = u"libx264";
    job.CodecA = u"aac";
    job.VideoRate = 180;
    job.QualityPrefix = u"-crf";
    job.Flags = jfQualityMode;
    job.FpsNum = num;
    job.FpsDen = den;
    job.AudioKbps = 192;
    job.SampleRate = 48000;
    job.VidCmdLine = u"-preset veryfast";
    std::vector<UnicodeString> p, o;
    for (const fs::path& f : projects)
        p.push_back(UTF8ToUnicode(f.string()));
    for (const fs::path& f : outputs)
        o.push_back(UTF8ToUnicode(f.string()));
    return UnicodeToUTF8(MakeJob(job, p, o));
}

int RunEncoder(const std::string& job, std::string& output)
{
    test::TChild child({KOV_STUDIO_EXE, "-encoder", job, "--headless"},
                       TempDir() / "encoder.log");
    const int code = child.Wait();
    output = child.Output();
    return code;
}

#define KOV_NEED_SHOW(show)                                                         \
    do {                                                                            \
        if ((show).empty())                                                         \
            GTEST_SKIP() << "the show fixture could not be made (convert or sox)"; \
    } while (0)

// The MP4 of a landscape job: streams, frame count, frames and sound.
TEST(ExportHeadless, AJobWritesAnMp4OfItsSizeRateAndFrameCount)
{
    const fs::path show = LandscapeShow();
    KOV_NEED_SHOW(show);
    const fs::path out = TempDir() / "landscape.mp4";
    std::string log;
    ASSERT_EQ(RunEncoder(Job({show}, {out}, kW, kH), log), 0) << log;
    EXPECT_NE(log.find("100.0% elapsed"), std::string::npos) << "progress reaches the end:\n"
                                                              << log;
    EXPECT_TRUE(ReadEncoderProgress(log).Done) << "the window reads the end of the run:\n" << log;

    const test::TProbe p = test::Probe(out);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.Video("codec_name"), "h264");
    EXPECT_EQ(p.Audio("codec_name"), "aac");
    EXPECT_EQ(p.Video("width"), std::to_string(kW));
    EXPECT_EQ(p.Video("height"), std::to_string(kH));
    EXPECT_EQ(p.Video("r_frame_rate"), "30000/1001");
    const int n = FramesOf(kShowMs, kNum, kDen);
    EXPECT_EQ(n, 134);
    EXPECT_EQ(p.Video("nb_read_frames"), std::to_string(n)) << "N = trunc(length x rate)";

    // Frames inside both dissolves: the file's frame i is the transform's frame i. Next to it
    // the picture moves by a sixteenth of the colour range, so a frame off by one fails.
    const std::vector<test::TRgb> decoded = test::DecodeFrames(out, kW, kH, p.Video("color_space"));
    ASSERT_EQ(int(decoded.size()), n);
    test::TDirectFrames direct(show, kW, kH, kNum, kDen);
    ASSERT_TRUE(direct.Ok);
    for (int i : {48, 52, 57, 93, 97, 102}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const test::TRgb want = direct.Frame(i);
        EXPECT_GE(test::Psnr(decoded[size_t(i)], want), 35.0);
        EXPECT_LT(test::Psnr(decoded[size_t(i + 1)], want), 35.0) << "the neighbour differs";
    }

    // The sound is the soundtrack export's, within a millisecond.
    // Opened as the export opens it: relative media names resolve below the project's folder.
    TRef<TShowModel> opened = OpenExportProject(UTF8ToUnicode(show.string()));
    const fs::path wav = TempDir() / "landscape.wav";
    ASSERT_GT(ExportSoundtrack(opened.Get(), UTF8ToUnicode(wav.string()), kSoundtrackWav, 0), 0);
    const std::vector<float> a = test::DecodeMono(wav, 48000);
    const std::vector<float> b = test::DecodeMono(out, 48000);
    ASSERT_GT(a.size(), 48000u);
    ASSERT_GT(b.size(), 48000u);
    int lag = 0;
    EXPECT_GE(test::BestCorrelation(a, b, 48, lag), 0.95) << "lag " << lag;
}

// A portrait job: the frames go into the file turned to landscape, and its display matrix
// turns them back.
TEST(ExportHeadless, APortraitJobIsStoredTurnedWithItsRotation)
{
    test::TShowFixture fx(TempDir() / "portrait");
    fx.Size(kH, kW)
        .PhotoGradient(kH, kW, 0xFF2020, 0x2020FF, 1000)
        .Dissolve(500)
        .PhotoGradient(kH, kW, 0x20FF20, 0xFFFF20, 1000)
        .Music(330, 2000);
    const fs::path show = fx.Write("Portrait.kov");
    KOV_NEED_SHOW(show);
    const fs::path out = TempDir() / "portrait.mp4";
    std::string log;
    ASSERT_EQ(RunEncoder(Job({show}, {out}, kH, kW, 25, 1), log), 0) << log;
    const test::TProbe p = test::Probe(out);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.Video("width"), std::to_string(kW)) << "stored turned";
    EXPECT_EQ(p.Video("height"), std::to_string(kH));
    EXPECT_EQ(std::abs(test::ProbeRotation(p)), 90);
    EXPECT_EQ(p.Video("nb_read_frames"), "50");
    // Decoded the way players show it: upright again, the transform's pictures.
    const std::vector<test::TRgb> decoded = test::DecodeFrames(out, kH, kW, p.Video("color_space"));
    ASSERT_EQ(decoded.size(), 50u);
    test::TDirectFrames direct(show, kH, kW, 25, 1);
    ASSERT_TRUE(direct.Ok);
    for (int i : {26, 31}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_GE(test::Psnr(decoded[size_t(i)], direct.Frame(i)), 35.0);
    }
}

// Two projects in one job: one whole file each, of each show's own length.
TEST(ExportHeadless, ATwoProjectJobWritesOneWholeFileEach)
{
    test::TShowFixture fx(TempDir() / "second");
    fx.Size(kW, kH).Photo(kW, kH, 0x3366CC, 800).Dissolve(400).Photo(kW, kH, 0xCC6633, 800);
    const fs::path second = fx.Write("Second.kov");
    const fs::path first = LandscapeShow();
    KOV_NEED_SHOW(first);
    KOV_NEED_SHOW(second);
    const fs::path a = TempDir() / "pair-a.mp4", b = TempDir() / "pair-b.mp4";
    std::string log;
    ASSERT_EQ(RunEncoder(Job({first, second}, {a, b}, kW, kH, 25, 1), log), 0) << log;
    const struct {
        fs::path File;
        int Frames;
    } files[] = {{a, FramesOf(kShowMs, 25, 1)}, {b, FramesOf(1600, 25, 1)}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.File.string());
        const test::TProbe p = test::Probe(f.File);
        ASSERT_TRUE(p.Ok());
        EXPECT_EQ(p.Video("codec_name"), "h264");
        EXPECT_EQ(p.Video("nb_read_frames"), std::to_string(f.Frames));
    }
}

// SIGINT stops the export as Cancel does: a shorter file that still plays, and exit code 1.
TEST(ExportHeadless, SigintLeavesAShorterWellFormedFile)
{
    test::TShowFixture fx(TempDir() / "long");
    fx.Size(kW, kH);
    for (int i = 0; i < 12; ++i)
        fx.Photo(kW, kH, 0x102030u * uint32_t(i + 1), 5000).Dissolve(1000);
    const fs::path show = fx.Write("Long.kov");
    KOV_NEED_SHOW(show);
    const fs::path out = TempDir() / "stopped.mp4";
    test::TChild child({KOV_STUDIO_EXE, "-encoder", Job({show}, {out}, kW, kH, 25, 1),
                        "--headless"},
                       TempDir() / "stopped.log");
    ASSERT_GT(child.Pid, 0);
    // Stop once frames are being written.
    for (int i = 0; i < 600 && !(fs::exists(out) && fs::file_size(out) > 20000); ++i)
        std::this_thread::sleep_for(50ms);
    kill(child.Pid, SIGINT);
    EXPECT_EQ(child.Wait(), 1) << child.Output();
    const test::TProbe p = test::Probe(out);
    ASSERT_TRUE(p.Ok()) << "the stopped file is readable";
    const int frames = std::atoi(p.Video("nb_read_frames").c_str());
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, FramesOf(60000, 25, 1));
}

// A disk that fills mid-way (a file size limit, its signal ignored, so writes fail as on a full
// disk): the export ends with the reason and exit code 1, without waiting on anything.
TEST(ExportHeadless, AFullDiskMidWayEndsTheExportWithItsReason)
{
    test::TShowFixture fx(TempDir() / "full");
    fx.Size(kW, kH);
    for (int i = 0; i < 12; ++i)
        fx.Photo(kW, kH, 0x302010u * uint32_t(i + 1), 5000).Dissolve(1000);
    const fs::path show = fx.Write("Full.kov");
    KOV_NEED_SHOW(show);
    const fs::path out = TempDir() / "full.mp4";
    fs::remove(out);
    constexpr rlim_t kLimit = 20000;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The child inherits both the limit and the ignored signal; this process gets them back at
    // once.
    const rlimit small{kLimit, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    test::TChild child({KOV_STUDIO_EXE, "-encoder", Job({show}, {out}, kW, kH, 25, 1),
                        "--headless"},
                       TempDir() / "full.log");
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_GT(child.Pid, 0);
    EXPECT_EQ(child.Wait(), 1);
    const std::string output = child.Output();
    EXPECT_NE(output.find("did not reach its last frame: the file could not be written"),
              std::string::npos)
        << output;
    EXPECT_LE(fs::file_size(out), kLimit);
}

// A "-frameserver" child renders into this process's shared pool the frames the thread role
// renders here.
TEST(ExportHeadless, AFrameServerChildFillsTheSharedPool)
{
    const fs::path show = LandscapeShow();
    KOV_NEED_SHOW(show);
    const UnicodeString project = UTF8ToUnicode(show.string());
    auto consumer = New<TRenderMonitor>();
    consumer->IsProcess = true;
    ASSERT_TRUE(consumer->Open(project, {kW, kH}, {0, 0}, 0, 25, 1, false, false, false, false,
                               false))
        << UnicodeToUTF8(consumer->ErrorText());
    // The same show in the thread role, here.
    auto thread = New<TRenderMonitor>();
    ASSERT_TRUE(thread->Open(project, {kW, kH}, {0, 0}, 0, 25, 1, false, false, false, false,
                             false));
    const int n = thread->FrameCount();
    ASSERT_EQ(n, consumer->FrameCount());
    TFrameServerParams fp;
    fp.PoolName = consumer->PoolName;
    fp.FrameSize = {kW, kH};
    fp.FpsNum = 25;
    fp.FpsDen = 1;
    fp.Project = project;
    test::TChild child({KOV_STUDIO_EXE, "-frameserver", UnicodeToUTF8(MakeFrameServerString(fp))},
                       TempDir() / "frameserver.log");
    // A child that fails ends the exchange, so the takes below never wait for it.
    int code = -1;
    std::thread watch([&] {
        code = child.Wait();
        if (code != 0)
            consumer->Terminate();
    });
    TRef<TSysBitmap> got = CreateSysBitmap(kW, kH, R8G8B8), want = CreateSysBitmap(kW, kH, R8G8B8);
    int worst = 0;
    for (int i = 0; i < n; ++i) {
        if (!consumer->TakeFrame(i, got.Get()) || !thread->TakeFrame(i, want.Get())) {
            ADD_FAILURE() << "frame " << i << " did not come";
            break;
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW * 3; ++x)
                worst = std::max(worst, std::abs(int(got->ScanLine(y)[x]) -
                                                 int(want->ScanLine(y)[x])));
    }
    EXPECT_LE(worst, 1) << "the same pictures";
    watch.join();
    EXPECT_EQ(code, 0) << child.Output();
    thread->Terminate();
    thread->WaitFor();
    thread->ReleaseResources();
    consumer->ReleaseResources();
}

// The reading side of a shared channel: creates the block and drains it.
std::vector<uint8_t> DrainChannel(TChannelMonitor& m, int32_t capacity)
{
    std::vector<uint8_t> out;
    m.Lock();
    for (;;) {
        const int32_t fill = m.GetInt32(kChannelFill);
        if (fill > 0) {
            const int32_t r = m.GetInt32(kChannelReadPos);
            const int32_t n = std::min(fill, capacity - r);
            const uint8_t* p = m.Data() + kChannelHeaderSize + r;
            out.insert(out.end(), p, p + n);
            m.SetInt32(kChannelReadPos, (r + n) % capacity);
            m.SetInt32(kChannelFill, fill - n);
        } else if (m.GetByte(kChannelClosed)) {
            break;
        } else {
            m.Wait(50);
        }
    }
    m.Unlock();
    return out;
}

// An "-audserver" child streams the 48 kHz soundtrack byte for byte.
TEST(ExportHeadless, AnAudioServerChildStreamsTheSoundtrackByteForByte)
{
    const fs::path show = LandscapeShow();
    KOV_NEED_SHOW(show);
    TRef<TShowModel> opened = OpenExportProject(UTF8ToUnicode(show.string()));
    TRef<TKovAudioSource> expected = BuildSoundtrackSource(opened.Get(), kAudServerRate, nullptr);
    ASSERT_TRUE(expected);
    std::vector<uint8_t> want(size_t(expected->Length));
    ASSERT_EQ(expected->ReadAdvance(want), int32_t(want.size()));

    constexpr int32_t kCapacity = 65536;
    auto m = New<TChannelMonitor>();
    ASSERT_TRUE(m->Open(kCapacity + kChannelHeaderSize, u""));
    m->Capacity = kCapacity;
    const std::string arg =
        std::to_string(kCapacity) + ":" + UnicodeToUTF8(m->Name()) + "|" + show.string();
    test::TChild child({KOV_STUDIO_EXE, "-audserver", arg}, TempDir() / "audserver.log");
    const std::vector<uint8_t> got = DrainChannel(*m, kCapacity);
    EXPECT_EQ(child.Wait(), 0) << child.Output();
    ASSERT_EQ(got.size(), want.size() + 4);
    int32_t announced = 0;
    std::memcpy(&announced, got.data(), 4);
    EXPECT_EQ(announced, kShowMs * 48 * 4) << "the show's length at 48 kHz, 16-bit stereo";
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + 4));
}

// The users' command exports the sample show (which has no sound: its AAC stream is silence),
// reading it once, and names the file it wrote; the libraries' chatter of a machine without a session folder
// stays off the terminal.
TEST(ExportHeadless, TheExportCommandWritesTheSampleShow)
{
    const fs::path out = TempDir() / "Sample.mp4";
    test::TChild child({"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", "-u", "DISPLAY", "-u",
                        "WAYLAND_DISPLAY", KOV_STUDIO_EXE, "--export", KOV_SAMPLE_SHOW,
                        out.string(), "--size", "320x180", "--fps", "10"},
                       TempDir() / "command.log");
    ASSERT_EQ(child.Wait(), 0) << child.Output();
    EXPECT_NE(child.Output().find("wrote " + out.string()), std::string::npos) << child.Output();
    // The check before the job, the frames and the sound all play the one show the loader read.
    EXPECT_NE(child.Output().find("show loads 1, walks of its times 1\n"), std::string::npos)
        << child.Output();
    std::string lower = child.Output();
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("error"), std::string::npos) << child.Output();
    const test::TProbe p = test::Probe(out);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.Video("nb_read_frames"), "100") << "10 s at 10 frames a second";
    EXPECT_EQ(p.Video("width"), "320");
    EXPECT_EQ(p.Audio("codec_name"), "aac");
    EXPECT_NEAR(std::atof(p.Audio("duration").c_str()), 10.0, 0.1);
    // Silence: the decoded samples peak at nothing.
    const std::string peak = test::Shell("ffmpeg -hide_banner -nostats -i " + test::Q(out) +
                                         " -map 0:a -af volumedetect -f null - 2>&1 | cat");
    EXPECT_NE(peak.find("max_volume: -91"), std::string::npos) << peak;
    // Anything it cannot take is said, and nothing runs.
    test::TChild bad({KOV_STUDIO_EXE, "--export", KOV_SAMPLE_SHOW, "--fps", "0"},
                     TempDir() / "bad.log");
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(bad.Output().find("frame rate"), std::string::npos) << bad.Output();
}

// A project that cannot be exported is named with what is wrong before anything is written,
// whatever the switches: the same check and message as the player's and the publisher's.
TEST(ExportHeadless, TheExportCommandRefusesWhatIsNoWholeProject)
{
    const fs::path dir = TempDir() / "refused";
    fs::create_directories(dir / "photos");
    std::ofstream(dir / "cut.kov") << "[Main]\nminorversion=34\n[Times]\nopt_slidescount=4\n"
                                      "opt_synchpos1=2500\n[Slide1]\nbstyle=1\n";
    std::ofstream(dir / "notes.txt") << "just some words\n";
    const struct {
        fs::path Project;
        std::string Says;
    } cases[] = {
        {dir / "cut.kov", "The project file \"" + (dir / "cut.kov").string() +
                              "\" is damaged: it counts 4 slides but has no section \"Slide2\"."},
        {dir / "missing.kov", "The project \"" + (dir / "missing.kov").string() +
                                  "\" does not exist"},
        {dir / "photos", "\"" + (dir / "photos").string() + "\" is a folder, not a show or project."},
        {dir / "notes.txt", "\"" + (dir / "notes.txt").string() + "\" is not a show or project."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Project.string());
        const fs::path out = dir / "out.mp4";
        test::TChild child({KOV_STUDIO_EXE, "--export", c.Project.string(), out.string(), "--size",
                            "64x48", "--fps", "5"},
                           dir / "command.log");
        EXPECT_EQ(child.Wait(), 1) << child.Output();
        EXPECT_NE(child.Output().find(c.Says), std::string::npos) << child.Output();
        EXPECT_FALSE(fs::exists(out));
    }
}

// The hostile shows through the users' command, each copied into a folder of its own: a
// damaged picture exports whole with its stand-in and is named once, and the exit status says
// the video holds a stand-in; an older layout opens through the
// converter chain and exports; a show whose media are missing (a picture gone, devices named
// as music) is named with its missing files and refused, nothing written, at once.
TEST(ExportHeadless, TheExportCommandOnHostileShows)
{
    const fs::path dir = TempDir() / "hostile";
    fs::create_directories(dir);
    for (const char* name : {"one-picture.kov", "bogus-marker.jpg", "old-layout22-no-media.kov",
                             "music-dev-zero.kov", "music-dev-null.kov"})
        fs::copy_file(fs::path(KOV_HOSTILE_SHOWS) / name, dir / name,
                      fs::copy_options::overwrite_existing);
    std::ofstream(dir / "no-media.kov")
        << "[Main]\nminorversion=34\nopt_scr_width=64\nopt_scr_height=48\n[Times]\n"
           "opt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\nobject Container:Root\n"
           "  object Image1:Image\n    ImageName=gone.jpg\n  end\nend\n";
    const struct {
        const char* Show;
        int Code;
        std::string Says;
        const char* Frames;  // at 5 frames a second; null: no file
    } cases[] = {
        {"one-picture.kov", kExportHeldStandIns, "bogus-marker.jpg\" is damaged (JPEG error #",
         "20"},
        {"old-layout22-no-media.kov", 0, "wrote ", "15"},
        {"music-dev-zero.kov", 1, "files of the show are missing: /dev/zero", nullptr},
        {"music-dev-null.kov", 1, "files of the show are missing: /dev/null", nullptr},
        {"no-media.kov", 1, "files of the show are missing: gone.jpg", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Show);
        const fs::path out = dir / (std::string(c.Show) + ".mp4");
        const auto start = std::chrono::steady_clock::now();
        test::TChild child({KOV_STUDIO_EXE, "--export", (dir / c.Show).string(), out.string(),
                            "--size", "64x48", "--fps", "5"},
                           dir / "command.log");
        EXPECT_EQ(child.Wait(), c.Code) << child.Output();
        const std::string said = child.Output();
        const size_t at = said.find(c.Says);
        EXPECT_NE(at, std::string::npos) << said;
        if (!c.Frames) {
            EXPECT_FALSE(fs::exists(out));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "refused at once";
            continue;
        }
        if (std::string(c.Show) == "one-picture.kov") {
            EXPECT_EQ(said.find("bogus-marker.jpg", at + 1), std::string::npos)
                << "named once: " << said;
        }
        const test::TProbe p = test::Probe(out);
        ASSERT_TRUE(p.Ok());
        EXPECT_EQ(p.Video("nb_read_frames"), c.Frames);
    }
}

// Media that do not decode are each named once with a reason; the show is exported whole with
// stand-ins in their places, and the exit status and the last line say so.
TEST(ExportHeadless, TheExportCommandNamesMediaThatDoNotDecodeAndSaysItHoldsStandIns)
{
    const fs::path dir = TempDir() / "undecodable";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<test::TBadMedium> media = test::BadMedia();
    std::ofstream(dir / "show.kov") << test::WriteMediaShow(dir, media);
    const fs::path out = dir / "out.mp4";
    test::TChild child({KOV_STUDIO_EXE, "--export", (dir / "show.kov").string(), out.string(),
                        "--size", "64x48", "--fps", "5"},
                       dir / "command.log");
    EXPECT_EQ(child.Wait(), kExportHeldStandIns) << child.Output();
    const std::string said = child.Output();
    for (const test::TBadMedium& m : media) {
        SCOPED_TRACE(m.Name + ": " + m.Why);
        const std::string name = fs::path(m.Name).filename().string();
        const std::string line = test::LineNaming(said, name);
        EXPECT_NE(line.find(" (", line.find(name)), std::string::npos) << said;
        EXPECT_EQ(said.find(name + "\"", said.find(line) + line.size()), std::string::npos)
            << "named once: " << said;
    }
    std::string last = said.substr(0, said.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_NE(last.find("with stand-ins for " + std::to_string(media.size()) + " media files"),
              std::string::npos)
        << said;
    const test::TProbe p = test::Probe(out);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.Video("nb_read_frames"), "15");
}

// An output that is the project or one of its media is refused before anything is written; an
// existing file the encoder cannot write as video is left as it was; no file of the attempt
// stays behind.
TEST(ExportHeadless, TheExportCommandNeverDestroysWhatItWouldWriteOver)
{
    const fs::path dir = TempDir() / "overwrite";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path show = dir / "show.kov";
    std::ofstream(show) << test::WriteMediaShow(dir, {{"ok.jpg", test::TinyJpeg(), "Image", ""}});
    std::ofstream(dir / "notes.txt") << "my notes\n";
    const struct {
        fs::path Output;
        std::string Says;
    } cases[] = {
        {show, "that is the project itself"},
        {dir / "ok.jpg", "that is the show's file"},
        {dir / "notes.txt", "was not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output.string());
        const std::string before = test::FileText(c.Output);
        test::TChild child({KOV_STUDIO_EXE, "--export", show.string(), c.Output.string(),
                            "--size", "64x48", "--fps", "5"},
                           TempDir() / "overwrite.log");
        EXPECT_EQ(child.Wait(), 1) << child.Output();
        EXPECT_NE(child.Output().find(c.Says), std::string::npos) << child.Output();
        EXPECT_EQ(test::FileText(c.Output), before);
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".kovexport-"), std::string::npos)
                << e.path();
    }
}

}  // namespace
}  // namespace kov
