// Media tests, one-slide projects and the preview documents; the PreviewPlay cases play the
// documents in KovViewerX (headless) and look at the frame.
#include "ProjectBackEnd.h"
#include "KovProjectFile.h"
#include "KovProjectUtils.h"
#include "KovShowModel.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "KovUndo.h"
#include "ProjectEditTestSupport.h"
#include "ProjectTestSupport.h"
#include "qxFileExts.h"
#include "qxUTF8.h"
#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

bool HaveTools() { return RunTool("convert -version") && RunTool("sox --version"); }

// The arguments stand between the command and the output file, so they must hold both the settings
// and the picture source.
std::u16string Picture(const std::string& name, const std::string& args)
{
    return MediaFixture(name, "convert " + args + " {out}");
}

// A mono 440 Hz tone. The length is part of the file name, so different lengths do not share a
// file; sox takes it in seconds, 3500 becoming 3.500000.
std::u16string Sound(int ms)
{
    return MediaFixture("s" + std::to_string(ms) + ".wav",
                        "sox -n -r 8000 -c 1 {out} synth " + std::to_string(ms / 1000.0) +
                            " sine 440");
}

// 1 s of a solid colour at 10 fps, optionally marked as turned by 90 degrees.
std::u16string SolidVideo(const std::string& name, const std::string& colour, bool rotated)
{
    const std::string make = "ffmpeg -nostdin -y -f lavfi -i color=c=" + colour +
                             ":size=64x32:rate=10 -t 1 -c:v mpeg4 -q:v 2 ";
    // The plain file is the encoder's direct output; the turned one needs a second ffmpeg run over
    // an intermediate file.
    if (!rotated)
        return MediaFixture(name, make + "{out}");
    // The display matrix is written when the stream is copied, not when it is encoded.
    return MediaFixture(name, make + "{out}.src.mp4 && ffmpeg -nostdin -y -i {out}.src.mp4 "
                                     "-c copy -metadata:s:v:0 rotate=90 {out}");
}

// The default text tells a missing key from one that is there with an empty value.
UnicodeString MainKey(TIniFile* doc, const char16_t* key)
{
    return doc->ReadString(u"Main", key, u"<missing>");
}

// The first object of the slide's tree (the block of type "Root", whatever its name).
TIniObject* FirstObject(TIniFile* doc)
{
    TIniSection* slide = TIniFile::FindSection(doc, u"Slide1");
    // Without a Slide1 section the loop starts at null and the section is not touched again. A
    // Root without children gives null as well, as the unreadable video expects.
    for (TIniObject* o = slide ? slide->GetFirstObject() : nullptr; o; o = slide->GetNextObject(o))
        if (TIniItem::ValueEquals(o, u"Root", false))
            return o->GetFirstObject();
    return nullptr;
}

// Sets up the language, the program environment and the tool check for the cases below. Cases may
// replace readers in the shared project back end, so a copy is kept and put back after each one.
class Preview : public testing::Test {
protected:
    void SetUp() override
    {
        UseTestLanguage();
        // Skipping in SetUp keeps the case's body from running, while TearDown still runs.
        if (!HaveTools())
            GTEST_SKIP() << "ImageMagick, sox or ffmpeg missing";
    }
    // The readers a case put into the project back end go again.
    void TearDown() override { ProjectBackEnd() = SavedBackEnd; }
    TProgramEnv Env;
    // Copied when the fixture is built, before a case can change the back end.
    TProjectBackEnd SavedBackEnd = ProjectBackEnd();
};

TEST_F(Preview, MediaTestsIgnoreCase)
{
    // Both files are GIFs, so the extension cannot decide: two frames count as an animation, one
    // does not. The /v/ paths are not created here and are judged by name, whatever its case.
    const std::u16string anim =
        Picture("anim.gif", "-delay 20 -size 8x8 xc:red xc:blue -loop 0");
    const std::u16string still = Picture("still.gif", "-size 8x8 xc:red");
    EXPECT_TRUE(IsVideoOrAnimation(anim));
    EXPECT_FALSE(IsVideoOrAnimation(still));
    EXPECT_TRUE(IsVideoOrAnimation(u"/v/a.WebM"));
    EXPECT_FALSE(IsVideoOrAnimation(u"/v/a.png"));
}

TEST_F(Preview, APictureTakesItsHeaderSizeAGifItsDecodedSize)
{
    // The JPEG's data is cut after its header: decoding would fail, the header still reads.
    const std::u16string full = Picture("big.jpg", "-size 300x200 xc:red -quality 90");
    const fs::path cut = MediaFixtureFolder().Path() / "cut.jpg";
    const std::string bytes = ReadBytes(full);
    // FF DA is the JPEG marker that starts the picture data. The size stands in front of it and
    // survives the cut; 20 bytes after its start are kept.
    WriteBytes(cut, bytes.substr(0, bytes.find("\xFF\xDA") + 20));
    TMediaPreviewInfo info;
    // The first channel goes to the lowest byte: 3 * 65536 + 2 * 256 + 1 = 197121.
    info.BackgroundColour[0] = 1, info.BackgroundColour[1] = 2, info.BackgroundColour[2] = 3;
    ASSERT_TRUE(CreateMediaPreviewProject(cut.u16string(), info, true));
    EXPECT_EQ(info.Width, 300);
    EXPECT_EQ(info.Height, 200);
    EXPECT_EQ(info.Duration, 0);
    TIniFile* doc = info.Document.Get();
    EXPECT_EQ(MainKey(doc, u"opt_scr_width") + u"x" + MainKey(doc, u"opt_scr_height"), u"300x200");
    EXPECT_EQ(MainKey(doc, u"opt_bcolor"), u"197121");  // 0x030201
    EXPECT_EQ(MainKey(doc, u"opt_scr_fullfixedsize"), u"1");
    EXPECT_EQ(MainKey(doc, u"opt_fcp"), u"0");
    EXPECT_EQ(MainKey(doc, u"opt_rightmouse"), u"Exit");
    EXPECT_EQ(MainKey(doc, u"ColorManagement"), u"sRGB");
    EXPECT_EQ(Key(Block(doc, u"Slide1:TheEffect"), u"ref"), u"quick");
    EXPECT_EQ(Key(FirstObject(doc), u"ImageName"), cut.u16string());
    // A still picture has Duration 0 but is shown for 2500 ms, so the slide's end differs from the
    // media length.
    EXPECT_EQ(doc->ReadString(u"Times", u"opt_synchpos1", u""), u"2500");
    EXPECT_EQ(info.Times.Ends, std::vector<int32_t>{2500}) << "the times as written";

    // A GIF's header is not asked: its size is the decoded picture's.
    ProjectBackEnd().ImageSize = [](const UnicodeString&, int32_t& w, int32_t& h) {
        w = h = 7;
        return true;
    };
    const std::u16string gif = Picture("box.gif", "-size 40x30 xc:blue");
    ASSERT_TRUE(CreateMediaPreviewProject(gif, info, false));
    // Packs both sizes into one number, 40 * 1000 + 30, so a failure prints width and height
    // together.
    EXPECT_EQ(info.Width * 1000 + info.Height, 40030);
    ASSERT_TRUE(CreateMediaPreviewProject(full, info, false));
    EXPECT_EQ(info.Width * 1000 + info.Height, 7007);  // the back end's reader is asked
}

TEST_F(Preview, SoundsGetTheNavigationBarFromThreeSeconds)
{
    // One length on either side of the three-second limit; opt_fcp follows the length.
    struct Row {
        int Ms;
        const char16_t* Fcp;
    } rows[] = {{1000, u"0"}, {3500, u"1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Ms);
        TMediaPreviewInfo info;
        ASSERT_TRUE(CreateMediaPreviewProject(Sound(r.Ms), info, false));
        // The length is read from the media file, so a few milliseconds of difference are allowed.
        EXPECT_NEAR(info.Duration, r.Ms, 5);
        TIniFile* doc = info.Document.Get();
        EXPECT_EQ(MainKey(doc, u"opt_fcp"), r.Fcp);
        EXPECT_EQ(MainKey(doc, u"opt_repeat"), u"Stop");
        TIniObject* item = Block(doc, u"Main:Music:Track1:Item1");
        // Stops here if the track item is missing, since the lines after it read its keys.
        ASSERT_TRUE(item);
        EXPECT_EQ(Key(item, u"FileName"), Sound(r.Ms));
        EXPECT_EQ(Key(Block(doc, u"Main:Music:Options"), u"IsRepeat"), u"0");
    }
    // The options of the bar itself are looked at for the long sound, which has one.
    TMediaPreviewInfo info;
    ASSERT_TRUE(CreateMediaPreviewProject(Sound(3500), info, false));
    EXPECT_EQ(MainKey(info.Document.Get(), u"opt_nav_viewscale"), u"9");
    EXPECT_EQ(MainKey(info.Document.Get(), u"opt_newnavbutton1"), u"pause");
}

TEST_F(Preview, VideosAtTheirOwnSize)
{
    TMediaPreviewInfo info;
    const std::u16string video = SolidVideo("green.mp4", "green", false);
    ASSERT_TRUE(CreateMediaPreviewProject(video, info, false));
    EXPECT_EQ(info.Duration, 1000);
    EXPECT_EQ(info.Width * 1000 + info.Height, 64032);
    EXPECT_EQ(TIniItem::GetValue(FirstObject(info.Document.Get())), u"Video");

    // A video whose length cannot be read: 2500 ms in 512 x 512, no object.
    const fs::path broken = MediaFixtureFolder().Path() / "broken.mp4";
    // The file exists but holds no video. The general preview still succeeds with default length
    // and size, while the video preview gives null.
    WriteBytes(broken, std::string(4000, 'x'));
    ASSERT_TRUE(CreateMediaPreviewProject(broken.u16string(), info, false));
    EXPECT_EQ(info.Duration, 2500);
    EXPECT_EQ(info.Width * 1000 + info.Height, 512512);
    EXPECT_EQ(FirstObject(info.Document.Get()), nullptr);
    EXPECT_EQ(CreateVideoPreviewProject(broken.u16string()), nullptr);

    // The video preview turns the show with the video.
    TRef<TIniFile> turned = CreateVideoPreviewProject(SolidVideo("turned.mp4", "green", true));
    ASSERT_TRUE(turned);
    EXPECT_EQ(MainKey(turned.Get(), u"opt_scr_width") + u"x" +
                  MainKey(turned.Get(), u"opt_scr_height"),
              u"32x64");
    EXPECT_TRUE(Block(turned.Get(), u"Main:Music"));

    // Refused by the video-support hook, or missing: nothing.
    ProjectBackEnd().VideoSupport = [](const UnicodeString&) { return false; };
    EXPECT_FALSE(CreateMediaPreviewProject(video, info, false));
    EXPECT_EQ(CreateVideoPreviewProject(video), nullptr);
    // Cleared first, so that the next refusal is due to the missing file and not to the hook.
    ProjectBackEnd().VideoSupport = nullptr;
    EXPECT_FALSE(CreateMediaPreviewProject(u"/nowhere/x.jpg", info, false));
}

// The slides end at 2000, 5000 and 9000 ms, so they last 2000, 3000 and 4000 ms. The main
// section's transition takes 1500 ms; the third slide's own time of -1 falls back to it. Music in
// the main section and in the second slide is there to be left out of the extract.
TRef<TIniFile> ThreeSlides()
{
    return IniDocFromText(
        "[Main]\nopt_scr_width=64\nopt_scr_height=36\nopt_repeat=Loop\n"
        "object TheEffect:AnEffect\n  time=1500\nend\nobject Music:Music\nend\n"
        "[Slide1]\nbstyle=1\n"
        "[Slide2]\nobject Root:Root\n  object T:Text\n"
        "    Text=\"<%SlideIndex%> of <%SlidesCount%>\"\n  end\nend\n"
        "object Music:Music\nend\n"
        "[Slide3]\nobject TheEffect:AnEffect\n  time=-1\nend\n"
        "[Times]\nopt_slidescount=3\nopt_synchpos1=2000\nopt_synchpos2=5000\n"
        "opt_synchpos3=9000\n");
}

// The extracted slide lasts as long as in the project plus the transition into the next slide, so
// that transition's time is not cut off: 3000 + 1500 = 4500 for index 1.
TEST_F(Preview, ASlideOfAProjectWithItsOutgoingTransition)
{
    TRef<TIniFile> project = ThreeSlides();
    // Slide times are worked out once from the whole project and passed in, since a slide's length
    // depends on the end of the one before it.
    const TShowTimes times = ShowModelOf(project.Get())->Times;
    struct Row {
        int32_t Index;
        const char16_t* Length;
        const char* Why;
    } rows[] = {
        {1, u"4500", "3000 ms and the next slide's transition (the default's 1500 ms)"},
        {2, u"4000", "the last slide: no transition after it"},
        {0, u"3500", "the next slide has no transition of its own: the default's"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIniFile> doc = ExtractSlideProject(project.Get(), times, r.Index);
        EXPECT_EQ(doc->ReadString(u"Times", u"opt_synchpos1", u""), r.Length);
        EXPECT_EQ(doc->ReadString(u"Times", u"opt_slidescount", u""), u"1");
        EXPECT_EQ(MainKey(doc.Get(), u"opt_repeat"), u"Stop");
        EXPECT_EQ(MainKey(doc.Get(), u"opt_scr_width"), u"64");
        EXPECT_EQ(Block(doc.Get(), u"Main:Music"), nullptr);
        // The slide's own incoming transition is replaced by the quick one.
        EXPECT_EQ(Key(Block(doc.Get(), u"Slide1:TheEffect"), u"ref"), u"quick");
    }
    TRef<TIniFile> middle = ExtractSlideProject(project.Get(), times, 1);
    // The placeholders are filled in with the slide's place in the project. Left for the one-slide
    // document, they would read 1 of 1.
    EXPECT_EQ(Key(Block(middle.Get(), u"Slide1:Root:T"), u"Text"), u"\"2 of 3\"");
    EXPECT_EQ(Block(middle.Get(), u"Slide1:Music"), nullptr);
    // The project is not changed.
    EXPECT_EQ(MainKey(project.Get(), u"opt_repeat"), u"Loop");
    // A slide that is not there: an empty one.
    TRef<TIniFile> none = ExtractSlideProject(project.Get(), times, 2147483647);
    EXPECT_EQ(none->ReadString(u"Times", u"opt_synchpos1", u""), u"5000");
}

TEST_F(Preview, AnEmptyProjectHasOneSlideAndItsFirstState)
{
    TRef<TKovProject> p = CreateEmptyProject(4200, true);
    // Stops when the count is wrong, because the lines below take item 0.
    ASSERT_EQ(p->Slides->GetCount(), 1);
    EXPECT_EQ(p->Slides->GetItem(0)->GetDuration(), 4200);
    EXPECT_TRUE(p->NotificationsSuspended);
    ASSERT_TRUE(p->Undo);
    // The new project itself is the first undo state, so there is something to return to after the
    // first edit.
    EXPECT_EQ(p->Undo->GetStateCount(), 1);
    UnicodeString guid;
    // The function returns the object and gives its GUID through the first argument; both must
    // agree.
    TIniObject* obj =
        AddMediaObjectToSlide(guid, p->Slides->GetItem(0)->GetRootContainer(), u"/p/a.png", 0);
    ASSERT_TRUE(obj);
    EXPECT_EQ(Key(obj, u"ImageIndex"), u"1");
    EXPECT_EQ(guid, Key(obj, u"GUID"));
    auto ini = New<TIniFile>();
    SetShowWindowOptions(ini.Get());
    // Two keys joined into one check: each must be 1.
    EXPECT_EQ(MainKey(ini.Get(), u"opt_scr_full") + MainKey(ini.Get(), u"opt_scr_fullfixedsize"),
              u"11");
    EXPECT_EQ(MainKey(ini.Get(), u"opt_leftmouse"), u"Pause");
}

// ---- played by the viewer ----

struct TPlayRun {
    // Stays -1 when the viewer could not be started or was ended by a signal, so it cannot pass
    // for a successful exit.
    int Code = -1;
    std::string Out;
};

TPlayRun PlayHeadless(const fs::path& show, const fs::path& out)
{
    TPlayRun run;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The leak setting is added behind options already in the environment, so those still apply.
    // LP_NUM_THREADS limits the software renderer's threads. Error output joins the normal output,
    // so a failing case can print both.
    const std::string cmd = "LP_NUM_THREADS=2 ASAN_OPTIONS='" + std::string(asan ? asan : "") +
                            ":detect_leaks=0' '" KOV_VIEWER_EXE "' -filename '" + show.string() +
                            "' --headless --frames 1 --fps 1 --out '" + out.string() +
                            "' </dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reads to the end before pclose; closing early could break the viewer's writes and change its
    // exit code.
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        run.Out.append(buffer.data(), n);
    const int status = pclose(p);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The middle pixel of the first frame as {r, g, b}.
std::vector<int> MiddlePixel(const fs::path& bmpFile)
{
    const std::string bmp = ReadBytes(bmpFile);
    // 54 bytes are the two BMP headers, which the reads below rely on. An empty result means that
    // there is no usable frame.
    if (bmp.size() < 54 || bmp[0] != 'B')
        return {};
    // BMP numbers are little-endian. The cast to uint8_t comes first because char may be signed,
    // and a byte of 0x80 or more would then fill the upper bits with ones.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    // A negative height marks rows stored from the top. Taking abs(h) / 2 gives a middle row in
    // either order.
    const int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    const int bpp = uint8_t(bmp[28]);
    // BMP rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes and are stored in 12.
    const size_t stride = (size_t(w) * size_t(bpp / 8) + 3) & ~size_t(3);
    // For 64 x 36 at 24 bits this is row 18, column 32: 18 * 192 + 32 * 3 = 3552 bytes after the
    // start of the pixels.
    const size_t at = u32(10) + size_t(std::abs(h) / 2) * stride + size_t(w / 2) * size_t(bpp / 8);
    if (at + 3 > bmp.size())
        return {};
    // The file stores blue, green, red, so the order is turned round.
    return {uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}

// Adds playing to the fixture above and inherits its tool check. A document is saved, played for
// one frame and judged by its middle pixel.
class PreviewPlay : public Preview {
protected:
    // Saves doc in a folder of its own, plays it, and gives the middle of the first frame.
    std::vector<int> PlayedMiddle(TIniFile* doc, const std::string& name)
    {
        // Names must differ within a case; a shared folder could leave an earlier frame to be read
        // as the new one.
        const fs::path dir = Dir.Path() / name;
        fs::create_directories(dir);
        EXPECT_TRUE(doc->SaveToFile((dir / "show.kov").u16string()));
        const TPlayRun run = PlayHeadless(dir / "show.kov", dir / "frames");
        EXPECT_EQ(run.Code, 0) << run.Out;
        const std::vector<int> px = MiddlePixel(dir / "frames" / "frame_00000.bmp");
        // EXPECT, because ASSERT cannot be used in a function that returns a value. Callers check
        // the size again before they index the result.
        EXPECT_EQ(px.size(), 3u) << run.Out;
        return px;
    }
    // Plays doc and expects the middle of the frame near the colour.
    void ExpectFrameColour(TIniFile* doc, const std::string& name, std::vector<int> colour)
    {
        const std::vector<int> px = PlayedMiddle(doc, name);
        ASSERT_EQ(px.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(px[i], colour[i], 40) << name << " channel " << i;
    }
    TTempFolder Dir;
};

TEST_F(PreviewPlay, EachPreviewShowsItsPicture)
{
    TMediaPreviewInfo info;
    ASSERT_TRUE(CreateMediaPreviewProject(Picture("red.jpg", "-size 64x36 xc:red"), info, false));
    ExpectFrameColour(info.Document.Get(), "picture", {255, 0, 0});

    TRef<TIniFile> video = CreateVideoPreviewProject(SolidVideo("blue.mp4", "blue", false));
    ASSERT_TRUE(video);
    ExpectFrameColour(video.Get(), "video", {0, 0, 255});

    // A project's slide with a picture of its own.
    TRef<TIniFile> project = ThreeSlides();
    TIniObject* root = Block(project.Get(), u"Slide2:Root");
    // Adds a picture to the second slide beside its text. This happens before ShowModelOf and the
    // extract, which must see the edited document.
    TIniObject* pic = TIniObject::Create(root, u"Lime", u"Image");
    TIniList::WriteString(pic, u"ImageName", Picture("lime.png", "-size 64x36 xc:lime"));
    TIniList::WriteString(pic, u"FitMode", u"Cover");
    TIniObject::Create(pic, u"KeyPoint1", u"KeyPoint");
    // The index counts from 0, so 1 takes Slide2, which holds the new picture.
    TRef<TIniFile> slide = ExtractSlideProject(project.Get(), ShowModelOf(project.Get())->Times, 1);
    ExpectFrameColour(slide.Get(), "slide", {0, 255, 0});
}

// A project saved in A, whose pictures lie in A/img and A/img/sub, is moved to B: opened as the
// editor opens it, its names are found again and every slide plays its own picture.
TEST_F(PreviewPlay, AMovedProjectPlaysEverySlideWithItsPicture)
{
    const fs::path a = Dir.Path() / "A", b = Dir.Path() / "B";
    fs::create_directories(a / "img/sub");
    // The pictures are copied, so the folder A holds files of its own that disappear from their
    // old paths when it is renamed.
    fs::copy_file(fs::path(Picture("red.png", "-size 64x36 xc:red")), a / "img/red.png");
    fs::copy_file(fs::path(Picture("lime.png", "-size 64x36 xc:lime")), a / "img/sub/lime.png");
    auto slide = [](const std::string& name, const fs::path& file) {
        return "object Root:Root\n  object " + name + ":Image\n    ImageName=" +
               file.string() + "\n    FitMode=Cover\n    ImageIndex=1\n"
               "    object KeyPoint1:KeyPoint\n    end\n  end\nend\n";
    };
    // ProjectFilePath and the ImageName values keep absolute paths into A; after the move none of
    // them exists.
    const std::string text =
        "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=64\nopt_scr_height=36\n"
        "ProjectFilePath=" + (a / "Show.kov").string() + "\n"
        "object TheEffect:AnEffect\n  time=1500\nend\n"
        "[Slide1]\n" + slide("Red", a / "img/red.png") +
        "[Slide2]\n" + slide("Lime", a / "img/sub/lime.png") +
        "[Times]\nopt_slidescount=2\nopt_synchpos1=2000\nopt_synchpos2=4000\n";
    TRef<TIniFile> stored = IniDocFromText(text);
    ASSERT_TRUE(stored->SaveToFile((a / "Show.kov").u16string()));
    fs::rename(a, b);

    // Played as stored, the pictures are nowhere: not the red one.
    TRef<TIniFile> asRead = IniDocFromText(text);
    TRef<TIniFile> asStored =
        ExtractSlideProject(asRead.Get(), ShowModelOf(asRead.Get())->Times, 0);
    const std::vector<int> lost = PlayedMiddle(asStored.Get(), "lost");
    ASSERT_EQ(lost.size(), 3u);
    // Asks for anything but red, so the look of the placeholder may change without breaking the
    // case.
    EXPECT_FALSE(lost[0] > 200 && lost[1] < 60 && lost[2] < 60) << "a placeholder, not red";

    const UnicodeString moved = (b / "Show.kov").u16string();
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc =
        OpenProjectFile(moved, u"", u"12.04", false, newer, converted, false, &error);
    ASSERT_TRUE(doc) << UnicodeToUTF8(error);
    // The program's current file is set to the new place before the project is loaded from the
    // opened document.
    GetKovProgram()->CurrentProjectFile = moved;
    auto project = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), project.Get(), &error)) << UnicodeToUTF8(error);
    // The subfolder must survive: the name has to become B/img/sub/lime.png, not just a file of
    // that name in B.
    EXPECT_EQ(Key(Block(project->Document(), u"Slide2:Root:Lime"), u"ImageName"),
              (b / "img/sub/lime.png").u16string());
    const TShowTimes times = SlideTimesOf(project.Get());
    ExpectFrameColour(ExtractSlideProject(project->Document(), times, 0).Get(), "moved1",
                      {255, 0, 0});
    ExpectFrameColour(ExtractSlideProject(project->Document(), times, 1).Get(), "moved2",
                      {0, 255, 0});
    // This path belongs to the whole program, so it is cleared for the cases that run afterwards.
    GetKovProgram()->CurrentProjectFile.clear();
}

}  // namespace
}  // namespace kov::test
