// KovVantorStudio --publish as a whole program, and what it writes played by the player with
// the project gone: the player with its show, a screen saver run twice, a zip unpacked by
// Info-ZIP, and a project prepared for the player without packing.
#include "../Publish/PublishTestSupport.h"
#include "BadMedia.h"
#include "KovShowDocument.h"
#include "ShowFixtures.h"
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace kov::test {
namespace {

struct TRun {
    int Code = -1;
    std::string Out;  // standard output and error together
};

TRun RunCommand(const std::string& command)
{
    TRun run;
    FILE* p = popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!p)
        return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        run.Out.append(buffer.data(), n);
    const int status = pclose(p);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The player's environment: two llvmpipe threads, no leak check of Mesa's driver at exit.
std::string PlayerEnv()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "LP_NUM_THREADS=2 ASAN_OPTIONS='" + std::string(asan ? asan : "") +
           ":detect_leaks=0' ";
}

// The pixel (x, y) of an uncompressed 24- or 32-bit BMP as {r, g, b}; empty when none.
std::vector<int> BmpPixel(const std::string& bmp, int x, int y)
{
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return {};
    const uint32_t offset = u32(10);
    const int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    const int bpp = uint8_t(bmp[28]) | uint8_t(bmp[29]) << 8;
    if ((bpp != 24 && bpp != 32) || w <= x || std::abs(h) <= y)
        return {};
    const size_t stride = (size_t(w) * size_t(bpp / 8) + 3) & ~size_t(3);
    const size_t row = h > 0 ? size_t(h - 1 - y) : size_t(y);
    const size_t at = offset + row * stride + size_t(x) * size_t(bpp / 8);
    if (at + 3 > bmp.size())
        return {};
    return {uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}

class PublishProgram : public testing::Test {
protected:
    // A project of two solid slides (red, then blue).
    fs::path SolidProject(const std::string& name)
    {
        const fs::path file = Dir.Path() / "project" / name;
        WriteFile(file, "[Main]\r\nminorversion=34\r\nopt_scr_width=64\r\nopt_scr_height=36\r\n"
                        "[Slide1]\r\nbstyle=1\r\nbcolor=255\r\n"
                        "[Slide2]\r\nbstyle=1\r\nbcolor=16711680\r\n"
                        "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=2000\r\n"
                        "opt_synchpos2=4000\r\n");
        return file;
    }
    TRun Publish(const fs::path& project, const fs::path& target, const std::string& more = "")
    {
        return RunCommand("XDG_CONFIG_HOME=" + Quoted(Dir.Path() / "config") +
                   " XDG_DATA_HOME=" + Quoted(Dir.Path() / "data") + " '" KOV_STUDIO_EXE
                   "' --publish " + Quoted(project) + " " + Quoted(target) + more);
    }
    // Plays program (with args) headless for frames frames into out.
    TRun Play(const fs::path& program, const std::string& args, int frames,
              const fs::path& out, const std::string& env = "")
    {
        return RunCommand(env + PlayerEnv() + Quoted(program) + " " + args +
                          " --headless --frames " + std::to_string(frames) + " --fps 1 --out " +
                          Quoted(out));
    }

    TTempFolder Dir;
};

TEST_F(PublishProgram, APublishedShowPlaysWithItsProjectGone)
{
    const fs::path project = SolidProject("Show.kov");
    const fs::path target = Dir.Path() / "out" / "MyShow";
    fs::create_directories(target.parent_path());
    const TRun publish = Publish(project, target);
    ASSERT_EQ(publish.Code, 0) << publish.Out;
    EXPECT_NE(publish.Out.find("Published"), std::string::npos) << publish.Out;
    // The build puts the player without its debug information beside the programs, and the
    // published show is that player and its small project.
    const fs::path stripped = fs::path(KOV_STUDIO_EXE).parent_path() / "PCExecutable.dat";
    ASSERT_TRUE(fs::exists(stripped));
    EXPECT_LT(fs::file_size(stripped), fs::file_size(KOV_VIEWER_EXE));
    EXPECT_LT(fs::file_size(target), fs::file_size(stripped) + 256 * 1024);
    fs::remove_all(Dir.Path() / "project");
    const TRun play = Play(target, "", 4, Dir.Path() / "frames");
    ASSERT_EQ(play.Code, 0) << play.Out;
    const std::string first = ReadFile(Dir.Path() / "frames" / "frame_00000.bmp");
    EXPECT_EQ(BmpPixel(first, 32, 18), (std::vector<int>{255, 0, 0}));
    const std::string last = ReadFile(Dir.Path() / "frames" / "frame_00003.bmp");
    EXPECT_EQ(BmpPixel(last, 32, 18), (std::vector<int>{0, 0, 255}));

    // A failing publish (a project that is gone) keeps the show that is there.
    const std::string before = ReadFile(target);
    const TRun again = Publish(project, target);
    EXPECT_EQ(again.Code, 1);
    EXPECT_EQ(ReadFile(target), before);
}

// A show whose picture is a JPEG with a stray marker in its scan publishes, and the published
// show plays to its end with the project gone, naming the picture once; an older layout
// publishes and plays its first slide's colour.
TEST_F(PublishProgram, HostileShowsPublishAndPlay)
{
    const fs::path project = Dir.Path() / "project";
    fs::create_directories(project);
    for (const char* name : {"one-picture.kov", "bogus-marker.jpg", "old-layout22-no-media.kov"})
        fs::copy_file(fs::path(KOV_HOSTILE_SHOWS) / name, project / name);
    const fs::path picture = Dir.Path() / "out" / "Picture";
    const fs::path old = Dir.Path() / "out" / "Old";
    fs::create_directories(picture.parent_path());
    const TRun published = Publish(project / "one-picture.kov", picture);
    ASSERT_EQ(published.Code, 0) << published.Out;
    const TRun publishedOld = Publish(project / "old-layout22-no-media.kov", old);
    ASSERT_EQ(publishedOld.Code, 0) << publishedOld.Out;
    fs::remove_all(project);
    const TRun play = Play(picture, "", 4, Dir.Path() / "frames");
    ASSERT_EQ(play.Code, 0) << play.Out;
    const size_t at = play.Out.find("bogus-marker.jpg\" is damaged (JPEG error #");
    EXPECT_NE(at, std::string::npos) << play.Out;
    EXPECT_EQ(play.Out.find("bogus-marker.jpg", at + 1), std::string::npos) << play.Out;
    EXPECT_TRUE(fs::exists(Dir.Path() / "frames" / "frame_00003.bmp"));
    const TRun playOld = Play(old, "", 1, Dir.Path() / "old-frames");
    ASSERT_EQ(playOld.Code, 0) << playOld.Out;
    const std::string first = ReadFile(Dir.Path() / "old-frames" / "frame_00000.bmp");
    EXPECT_EQ(BmpPixel(first, 10, 10), (std::vector<int>{255, 0, 0}));
}

// A project of slides ending a millisecond apart in red, its last one blue and ending at 200 s:
// slides in all.
fs::path LongProject(const fs::path& file, int32_t slides)
{
    std::string text = "[Main]\r\nminorversion=34\r\nopt_scr_width=64\r\nopt_scr_height=36\r\n";
    text.reserve(size_t(slides) * 64);
    for (int32_t k = 1; k <= slides; ++k)
        text += "[Slide" + std::to_string(k) + "]\r\nbstyle=1\r\nbcolor=" +
                (k < slides ? "255" : "16711680") + "\r\n";
    text += "[Times]\r\n";
    for (int32_t k = 1; k <= slides; ++k)
        text += "opt_synchpos" + std::to_string(k) + "=" +
                std::to_string(k < slides ? k : 200000) + "\r\n";
    text += "opt_slidescount=" + std::to_string(slides) + "\r\n";
    WriteFile(file, text);
    return file;
}

// One cap on the slide count, met alike by every program that reads a show: one slide past it
// is refused by the player, the video export and the publisher with one message naming the
// count and the cap, and nothing is written; a project at the cap plays to its last slide.
TEST_F(PublishProgram, TheSlideCapIsOneForThePlayerTheExportAndThePublisher)
{
    const fs::path over = LongProject(Dir.Path() / "over" / "Over.kov", kMaxShowSlides + 1);
    const std::string says = "The project file \"" + over.string() + "\" is damaged: it counts " +
                             std::to_string(kMaxShowSlides + 1) + " slides, more than the " +
                             std::to_string(kMaxShowSlides) + " a show may hold.";
    const struct {
        const char* Program;
        TRun Run;
        fs::path Writes;
    } runs[] = {
        {"player", Play(KOV_VIEWER_EXE, Quoted(over), 1, Dir.Path() / "over-frames"),
         Dir.Path() / "over-frames" / "frame_00000.bmp"},
        {"export", RunCommand("'" KOV_STUDIO_EXE "' --export " + Quoted(over) + " " +
                              Quoted(Dir.Path() / "over.mp4") + " --size 64x36 --fps 1"),
         Dir.Path() / "over.mp4"},
        {"publisher", Publish(over, Dir.Path() / "OverShow"), Dir.Path() / "OverShow"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Program);
        EXPECT_EQ(r.Run.Code, 1) << r.Run.Out;
        EXPECT_NE(r.Run.Out.find(says), std::string::npos) << r.Run.Out.substr(0, 2000);
        EXPECT_FALSE(fs::exists(r.Writes));
    }

    const fs::path atCap = LongProject(Dir.Path() / "cap" / "Cap.kov", kMaxShowSlides);
    const TRun play = Play(KOV_VIEWER_EXE, Quoted(atCap) + " -time 199000", 1,
                           Dir.Path() / "cap-frames");
    ASSERT_EQ(play.Code, 0) << play.Out.substr(0, 2000);
    EXPECT_EQ(BmpPixel(ReadFile(Dir.Path() / "cap-frames" / "frame_00000.bmp"), 10, 10),
              (std::vector<int>{0, 0, 255}))
        << "the last slide, blue, shows before the show's end";
}

// Whether two BMP frames agree everywhere within tolerance.
bool SameFrame(const std::string& a, const std::string& b, int tolerance, std::string& why)
{
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::vector<int> p = BmpPixel(a, x, y), q = BmpPixel(b, x, y);
            if (p.size() != 3 || q.size() != 3) {
                why = "no picture";
                return false;
            }
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[size_t(c)] - q[size_t(c)]) > tolerance) {
                    why = std::to_string(x) + "," + std::to_string(y) + ": " +
                          std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                          std::to_string(p[2]) + " against " + std::to_string(q[0]) + " " +
                          std::to_string(q[1]) + " " + std::to_string(q[2]);
                    return false;
                }
        }
    return true;
}

TEST_F(PublishProgram, APublishedShowLooksAsItsProjectWithTheProjectAndTheFontsGone)
{
    // A plain text, and one whose macros the player answers (the slide's number and the
    // count): both are carried as outlines.
    for (const std::string text : {"Hello", "Slide <%SlideIndex%> of <%SlidesCount%>"}) {
        SCOPED_TRACE(text);
        const fs::path root = Dir.Path() / (text == "Hello" ? "plain" : "macros");
        TShowFixture fx(root / "project");
        fx.Size(160, 90)
            .PhotoGradient(160, 90, 0x20C040, 0x2040C0, 2000)
            .Dissolve(500)
            .Text(text, 0xFFFFFF, 0x000080, 2000)
            .Music(440, 4000);
        KOV_SHOW_FIXTURE_OR_SKIP(project, fx, "Show.kov");
        // The project played as it stands: the frames every later one must match.
        const TRun direct = Play(KOV_VIEWER_EXE, "-filename " + Quoted(project), 4, root / "direct");
        ASSERT_EQ(direct.Code, 0) << direct.Out;
        const fs::path target = root / "out" / "MyShow";
        fs::create_directories(target.parent_path());
        const TRun publish = Publish(project, target);
        ASSERT_EQ(publish.Code, 0) << publish.Out;
        fs::remove_all(root / "project");
        fs::rename(target, root / "MyShow");  // moved away from where it was made
        // Played where no font is installed: the show's texts come with it.
        const fs::path noFonts = root / "nofonts" / "fonts.conf";
        WriteFile(noFonts, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><cachedir>" + (root / "nofonts").string() +
                           "</cachedir></fontconfig>\n");
        const TRun play = Play(root / "MyShow", "", 4, root / "published",
                               "FONTCONFIG_FILE=" + Quoted(noFonts) + " ");
        ASSERT_EQ(play.Code, 0) << play.Out;
        // 1000 ms: the photo (the frame at 0 may come before the picture is loaded); 3000 ms:
        // the text slide.
        for (const char* frame : {"frame_00001.bmp", "frame_00003.bmp"}) {
            SCOPED_TRACE(frame);
            const std::string want = ReadFile(root / "direct" / frame);
            const std::string got = ReadFile(root / "published" / frame);
            std::string why;
            EXPECT_TRUE(SameFrame(got, want, 2, why)) << why;
        }
        // The photo is on screen, not the background: green at the top; the text is white.
        const std::string photo = ReadFile(root / "published" / "frame_00001.bmp");
        const std::vector<int> top = BmpPixel(photo, 80, 2);
        ASSERT_EQ(top.size(), 3u);
        EXPECT_GT(top[1], 150) << top[0] << " " << top[1] << " " << top[2];
        const std::string slide = ReadFile(root / "published" / "frame_00003.bmp");
        int white = 0;
        for (int x = 0; x < 160; ++x)
            for (int y = 30; y < 60; ++y)
                white += BmpPixel(slide, x, y) == std::vector<int>{255, 255, 255} ? 1 : 0;
        EXPECT_GT(white, 20) << "the text is drawn";
    }
}

TEST_F(PublishProgram, AScreenSaverRunsOnceWithSlashS)
{
    const fs::path target = Dir.Path() / "Show.scr";
    const TRun publish = Publish(SolidProject("Show.kov"), target);
    ASSERT_EQ(publish.Code, 0) << publish.Out;
    setenv("XDG_RUNTIME_DIR", Dir.Path().c_str(), 1);
    // The first run plays a long while; the second, started meanwhile, ends at once.
    const pid_t first = fork();
    if (first == 0) {
        const std::string cmd = PlayerEnv() + "exec " + Quoted(target) +
                                " /s --headless --frames 100000 --fps 1000 --out " +
                                Quoted(Dir.Path() / "first") + " >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(first, 0);
    // Wait until the first one has opened its show (its first frame is written).
    for (int i = 0; i < 600 && !fs::exists(Dir.Path() / "first" / "frame_00001.bmp"); ++i)
        usleep(50000);
    const auto start = std::chrono::steady_clock::now();
    const TRun second = Play(target, "/s", 3, Dir.Path() / "second");
    const auto took = std::chrono::steady_clock::now() - start;
    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(second.Out.find("opened"), std::string::npos) << second.Out;
    EXPECT_NE(second.Code, 0);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(Dir.Path() / "second" / "frame_00000.bmp"));
}

TEST_F(PublishProgram, AZipUnpacksToARunnablePlayerBesideItsShow)
{
    if (std::system("command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Info-ZIP's unzip is not installed";
    const fs::path zip = Dir.Path() / "Holiday.zip";
    const TRun publish = Publish(SolidProject("Show.kov"), zip);
    ASSERT_EQ(publish.Code, 0) << publish.Out;
    fs::remove_all(Dir.Path() / "project");
    const fs::path unpacked = Dir.Path() / "unpacked";
    ASSERT_EQ(RunCommand("unzip -q " + Quoted(zip) + " -d " + Quoted(unpacked)).Code, 0);
    EXPECT_EQ(FilesBelow(unpacked), (std::vector<std::string>{"Holiday", "Holiday.kovvantor"}));
    EXPECT_EQ(fs::status(unpacked / "Holiday").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    const TRun listing = RunCommand("unzip -v " + Quoted(zip));
    EXPECT_NE(listing.Out.find("Stored"), std::string::npos) << listing.Out;
    const TRun play = Play(unpacked / "Holiday", "", 1, Dir.Path() / "frames");
    ASSERT_EQ(play.Code, 0) << play.Out;
    EXPECT_EQ(BmpPixel(ReadFile(Dir.Path() / "frames" / "frame_00000.bmp"), 32, 18),
              (std::vector<int>{255, 0, 0}));
}

TEST_F(PublishProgram, BadCommandsFailWithTheirReason)
{
    const fs::path project = SolidProject("Show.kov");
    const struct {
        std::string More;
        const char* Says;
    } cases[] = {
        {" --kind dmg", "--kind takes"},
        {" extra", "a project and a target"},
        {" --kind mac", "KovViewerX.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.More);
        const TRun run = Publish(project, Dir.Path() / "Out.zip", c.More);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Out.find(c.Says), std::string::npos) << run.Out;
    }
    EXPECT_FALSE(fs::exists(Dir.Path() / "Out.zip"));
}

// A clip that runs on slides 2 and 3 whose master object (on slide 2) was deleted before the
// project was saved: opening the project keeps the clip, and the published show plays the
// video on slide 3 (the object's own stale file name is not used while its clip is there).
TEST_F(PublishProgram, AClipWhoseMasterWasDeletedStillPlaysOnItsOtherSlide)
{
    const fs::path clip = Dir.Path() / "project" / "red.mp4";
    fs::create_directories(clip.parent_path());
    const TRun made = RunCommand("ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x36:r=10:d=3 "
                                 "-pix_fmt yuv420p -c:v mpeg4 -q:v 2 " + Quoted(clip));
    if (made.Code != 0)
        GTEST_SKIP() << "ffmpeg cannot make the clip: " << made.Out;
    const fs::path project = Dir.Path() / "project" / "Clip.kov";
    WriteFile(project,
              "[Main]\r\nglobalversion=1\r\nminorversion=34\r\nopt_scr_width=64\r\n"
              "opt_scr_height=36\r\n"
              "[Tracks]\r\nobject VidClip_red:VideoClip\r\n  ClipGUID={5A1D0000-0000-4000-8000-"
              "000000000001}\r\n  ClipCaption=red\r\n  FileName=" + clip.string() +
              "\r\n  Duration=2000\r\n  MasterID={00000000-0000-4000-8000-000000000002}\r\n"
              "  StartSlideIdx=1\r\nend\r\n"
              "[Slide1]\r\nbstyle=1\r\nbcolor=16711680\r\n"
              "[Slide2]\r\nbstyle=1\r\nbcolor=65280\r\n"
              "[Slide3]\r\nbstyle=1\r\nbcolor=65280\r\nobject Container:Root\r\n"
              "  object V3:Video\r\n    GUID={00000000-0000-4000-8000-000000000003}\r\n"
              "    ClipGUID={5A1D0000-0000-4000-8000-000000000001}\r\n    Duration=2000\r\n"
              "    FileName=/gone/old.mp4\r\n"
              "  end\r\nend\r\n"
              "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=2000\r\nopt_synchpos2=4000\r\n"
              "opt_synchpos3=6000\r\n");
    const fs::path target = Dir.Path() / "out" / "ClipShow";
    fs::create_directories(target.parent_path());
    const TRun publish = Publish(project, target);
    ASSERT_EQ(publish.Code, 0) << publish.Out;
    fs::remove_all(Dir.Path() / "project");
    const TRun play = Play(target, "", 6, Dir.Path() / "frames");
    ASSERT_EQ(play.Code, 0) << play.Out;
    // 3000 ms: slide 2, green; 5000 ms: slide 3 covered by the red clip.
    EXPECT_EQ(BmpPixel(ReadFile(Dir.Path() / "frames" / "frame_00003.bmp"), 32, 18),
              (std::vector<int>{0, 255, 0}));
    const std::vector<int> video =
        BmpPixel(ReadFile(Dir.Path() / "frames" / "frame_00005.bmp"), 32, 18);
    ASSERT_EQ(video.size(), 3u);
    EXPECT_GT(video[0], 200);
    EXPECT_LT(video[1], 60);
    EXPECT_LT(video[2], 60);
}

size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A received project cannot make its user publish their private files, nor anything else that
// is not what its object shows: a file is packed only when the player finds it and it decodes
// as its object's kind. Each other one is named once with why, and nothing is written. A
// picture outside the project's folder that decodes is packed as the player shows it.
TEST_F(PublishProgram, OnlyFilesThatGiveWhatTheirObjectsShowArePublished)
{
    const fs::path home = Dir.Path() / "home", project = Dir.Path() / "project";
    WriteFile(home / ".ssh" / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    fs::permissions(home / ".ssh" / "id_rsa", fs::perms::owner_read | fs::perms::owner_write);
    WriteFile(home / "notes.txt", "my notes\n");
    WriteFile(home / "photo.jpg", TinyJpeg("a photo of the user's"));
    std::vector<TBadMedium> undecodable = BadMedia();
    undecodable.push_back({"boxes.mp4", PicturelessMp4(), "Video", "whole boxes, no picture"});
    const std::vector<std::pair<TBadMedium, std::string>> named = {
        {{(home / ".ssh" / "id_rsa").string(), "", "Image", "a private key"},
         "id_rsa (not a picture"},
        {{"../home/notes.txt", "", "Image", "a name climbing out"},
         "../home/notes.txt (a relative name that leads out of the project's folder)"},
        {{"/dev/zero", "", "Audio", "a device"}, "/dev/zero (a device, not a file)"},
        {{std::string("ok.jpg\0../private", 17), "", "Image", "a NUL in the name"},
         "ok.jpg\\0../private (its name holds a NUL character)"},
    };
    std::vector<TBadMedium> media = undecodable;
    for (const auto& [m, says] : named)
        media.push_back(m);
    media.push_back({"ok.jpg", TinyJpeg("ok"), "Image", "the control"});
    media.push_back({(home / "photo.jpg").string(), "", "Image", "a picture outside"});
    WriteFile(project / "Bad.kov", WriteMediaShow(project, media));
    const fs::path target = Dir.Path() / "out" / "Bad";
    fs::create_directories(target.parent_path());
    const TRun bad = Publish(project / "Bad.kov", target);
    EXPECT_EQ(bad.Code, 1) << bad.Out;
    EXPECT_FALSE(fs::exists(target));
    for (const TBadMedium& m : undecodable) {
        SCOPED_TRACE(m.Name + ": " + m.Why);
        EXPECT_EQ(Occurrences(bad.Out, fs::path(m.Name).filename().string() + " (not a "), 1u)
            << bad.Out;
    }
    for (const auto& [m, says] : named)
        EXPECT_EQ(Occurrences(bad.Out, says), 1u) << says << "\n" << bad.Out;
    EXPECT_EQ(Occurrences(bad.Out, "ok.jpg ("), 0u) << bad.Out;
    EXPECT_EQ(Occurrences(bad.Out, "photo.jpg ("), 0u) << bad.Out;

    WriteFile(project / "Good.kov",
              WriteMediaShow(project, {media[media.size() - 2], media.back()}));
    const TRun good = Publish(project / "Good.kov", Dir.Path() / "out" / "Good");
    ASSERT_EQ(good.Code, 0) << good.Out;

    // A file checked whole before is not decoded again while it stays the same; changed, it
    // is checked again.
    const std::string jpeg = TinyJpeg("ok");
    WriteFile(project / "ok.jpg", jpeg.substr(0, jpeg.find("\xff\xda") + 14));
    const TRun changed = Publish(project / "Good.kov", Dir.Path() / "out" / "Changed");
    EXPECT_EQ(changed.Code, 1) << changed.Out;
    EXPECT_EQ(Occurrences(changed.Out, "ok.jpg (not a picture"), 1u) << changed.Out;
}

// Publishing over the project, or over a file the show shows, is refused, whatever the kind:
// both stay as they were.
TEST_F(PublishProgram, APublishNeverWritesOverItsProjectOrItsMedia)
{
    const fs::path project = Dir.Path() / "project" / "Show.kov";
    WriteFile(project, WriteMediaShow(project.parent_path(),
                                      {{"ok.jpg", TinyJpeg("ok"), "Image", "a picture"}}));
    const struct {
        fs::path Target;
        std::string More, Says;
    } cases[] = {
        {project, "", "is the project itself"},
        {project, " --kind zip", "is the project itself"},
        {project.parent_path() / "ok.jpg", "", "which it would be written over"},
        {project.parent_path() / "ok.jpg", " --kind zip", "which it would be written over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.string() + c.More);
        const std::string before = ReadFile(c.Target);
        const TRun run = Publish(project, c.Target, c.More);
        EXPECT_EQ(run.Code, 1) << run.Out;
        EXPECT_NE(run.Out.find(c.Says), std::string::npos) << run.Out;
        EXPECT_EQ(ReadFile(c.Target), before);
    }
    EXPECT_EQ(FilesBelow(project.parent_path()), (std::vector<std::string>{"Show.kov", "ok.jpg"}));
}

using PreparedProject = PublishFixture;

TEST_F(PreparedProject, AProjectPreparedForThePlayerPlaysWithFilename)
{
    TRef<TKovProject> p = LoadProject("", "[Slide1]\r\nbstyle=1\r\nbcolor=65280\r\n", 1);
    ASSERT_TRUE(p);
    auto builder = New<TThreadCreateExecutable>();
    builder->Synchronous = true;
    auto ini = New<TIniFile>();
    builder->PrepareProjectForPlayer(ini.Get(), p.Get());
    EXPECT_TRUE(TIniFile::FindSection(ini.Get(), u"PathModifiers"));
    const fs::path file = Dir.Path() / "preview" / "PreviewKovProject.kov";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(ini->SaveToFile(file.u16string()));
    const TRun play = RunCommand(PlayerEnv() + "'" KOV_VIEWER_EXE "' -filename " + Quoted(file) +
                          " --headless --frames 1 --fps 1 --out " +
                          Quoted(Dir.Path() / "frames"));
    ASSERT_EQ(play.Code, 0) << play.Out;
    EXPECT_EQ(BmpPixel(ReadFile(Dir.Path() / "frames" / "frame_00000.bmp"), 32, 18),
              (std::vector<int>{0, 255, 0}));
}

}  // namespace
}  // namespace kov::test
