// The player's switches: the command line, the show it names, the start position, the
// headless settings, the version boxes, colour management and the guarded shell.
#include "KovViewerStartup.h"
#include "PlayerTestUtil.h"
#include "qxKovShowOpen.h"
#include "qxPlayerDialogs.h"
#include "qyCommandLine.h"
#include "FFMpegDll2.h"
#include "MediaStartup.h"
#include "Startup.h"
#include "qyFFLoad.h"
#include "qxUTF8.h"
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace kov {
namespace {

using test::TTempFolder;
using test::WriteTextFile;

// Tests the decisions the player takes at its start. Line builds the switch table from bare
// arguments, with a made-up program path at index 0, and the functions under test turn that table
// into a start position, a show path, headless settings or a colour choice. Other tests cover the
// search for a show file, the version boxes and the captions. The last one follows the deferred
// FFmpeg load: LoadFFmpegForShow announces it, StartDeferredFFmpegLoad or a first LoadFFMpeg
// begins it, and FinishFFmpegLoad ends the matter.
TRef<TCommandLine> Line(std::vector<UnicodeString> args)
{
    args.insert(args.begin(), u"/opt/player/KovViewerX");
    return New<TCommandLine>(std::move(args));
}

TEST(PlayerSwitches, TheTableHoldsKeysInLowerCaseWithTheirValues)
{
    auto line = Line({u"show.kovshow", u"-Slide", u"3", u"4", u"--frames", u"75", u"-cover",
                      u"/s"});
    UnicodeString v;
    // Plain arguments before the first switch are filed under the empty key. The program's path is
    // not among them, since index 0 already gives the show.
    EXPECT_TRUE(line->GetValue(u"", 0, v));
    EXPECT_EQ(v, u"show.kovshow");
    EXPECT_TRUE(line->GetValue(u"slide", 1, v));
    EXPECT_EQ(v, u"4");
    EXPECT_FALSE(line->GetValue(u"slide", 2, v));
    // One dash is taken off, so --frames is filed under "-frames".
    EXPECT_TRUE(line->GetValue(u"-frames", 0, v));
    EXPECT_EQ(v, u"75");
    EXPECT_TRUE(line->HasKey(u"cover"));
    // /s begins with a slash and not a dash, so it becomes the value of -cover and is still found
    // as a raw argument below.
    EXPECT_EQ(line->ValueCount(u"cover"), 1) << "a plain argument after a switch is its value";
    EXPECT_TRUE(line->HasRawArgument(u"/s"));
    EXPECT_FALSE(line->HasRawArgument(u"/S")) << "raw arguments compare with case";
    EXPECT_TRUE(line->HasRawArgument(u"/opt/player/KovViewerX")) << "index 0 too";
}

TEST(PlayerSwitches, ArgumentsThatAreNotUTF8AreReadAsWindows1252)
{
    // In UTF-8 the byte E9 must be followed by continuation bytes; here a dot follows, so the
    // argument is not valid UTF-8. In Windows-1252 the same byte is the letter é.
    const char* argv[] = {"KovViewerX", "-filename", "caf\xE9.kov"};
    auto line = TCommandLine::FromArgs(3, argv);
    UnicodeString v;
    ASSERT_TRUE(line->GetValue(u"filename", 0, v));
    EXPECT_EQ(v, u"caf\u00E9.kov");
}

struct StartCase {
    std::vector<UnicodeString> Args;
    int32_t Start;
    bool IsTime;
    const char* Why;
};

TEST(PlayerSwitches, StartPositions)
{
    // Slides are counted from 1 on the command line and from 0 in Start, so 3 gives 2; a time
    // loses one millisecond, so 2500 gives 2499. Neither goes below 0. "-time -5" leaves -time
    // without a value, so it counts as no start switch and StartIsTime stays false, unlike "-time
    // 0".
    const StartCase cases[] = {
        {{u"-slide", u"3"}, 2, false, "the third slide"},
        {{u"-slide", u"1"}, 0, false, "the first"},
        {{u"-slide", u"0"}, 0, false, "zero counts as the first"},
        {{u"-slide", u"x"}, 0, false, "not a number"},
        {{u"-slide", u"99999999999"}, 0, false, "beyond 32 bits"},
        {{u"-slide"}, 0, false, "no value: no start switch"},
        {{u"-time", u"2500"}, 2499, true, "one millisecond before"},
        {{u"-time", u"1"}, 0, true, "time 1 is 0"},
        {{u"-time", u"0"}, 0, true, "time 0"},
        {{u"-time", u"-5"}, 0, false, "a negative value is a switch of its own"},
        {{u"-slide", u"2", u"-time", u"5000"}, 1, false, "slide wins"},
        {{}, 0, false, "nothing"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The table is a temporary that lives until the end of this statement, which is long
        // enough because the result is returned by value.
        const TStartPosition p = GetStartPositionSwitch(*Line(c.Args));
        EXPECT_EQ(p.Start, c.Start);
        EXPECT_EQ(p.StartIsTime, c.IsTime);
    }
}

TEST(PlayerSwitches, ThePlainArgumentScanStopsAtTheFirstPlainArgument)
{
    TTempFolder dir;
    WriteTextFile(dir / "a.kovshow", "x");
    const UnicodeString show = dir / "a.kovshow";
    const UnicodeString self = dir / "KovViewerX";
    // Puts the program's own path at index 0, as a real start does. A result equal to self
    // therefore means that no show was named and the program is to play its own.
    auto request = [&](std::vector<UnicodeString> args) {
        args.insert(args.begin(), self);
        return ResolveShowRequest(*New<TCommandLine>(std::move(args)), self);
    };
    EXPECT_EQ(request({show, u"--headless"}).Path, show);
    // The switch table would file the show as the value of -log, but the scan walks the arguments
    // themselves and passes over those that are switches.
    EXPECT_EQ(request({u"-log", show}).Path, show) << "switches are skipped";
    EXPECT_EQ(request({u"-log", u"x", show}).Path, self) << "x ends the scan";
    // notes.txt must not exist yet at this point: the same name is accepted further down once the
    // file has been written.
    EXPECT_EQ(request({dir / "notes.txt", show}).Path, self) << "another extension";
    EXPECT_EQ(request({u"/s"}).Path, self) << "a screen-saver start plays its own show";
    EXPECT_EQ(request({u"/c"}).Path, self) << "so does the configuration start";
    // p.kov is never written, so a named project is passed on without a check that it exists, and
    // its extension makes Packed false.
    const TShowRequest project = request({u"-filename", dir / "p.kov"});
    EXPECT_EQ(project.Path, dir / "p.kov");
    EXPECT_FALSE(project.Packed);
    EXPECT_EQ(request({u"-exename", show}).Path, show);
    const TShowRequest bare = request({dir / "p.kov", u"--headless"});
    EXPECT_EQ(bare.Path, dir / "p.kov") << "a project named bare";
    EXPECT_FALSE(bare.Packed);
    // A relative name beside the program (no such file in the current folder).
    EXPECT_EQ(request({u"-exename", u"a.kovshow"}).Path, show);
    // A file or folder that exists is what the user meant, whatever its name: the opener says
    // what it is rather than that the program holds no show.
    WriteTextFile(dir / "notes.txt", "x");
    std::filesystem::create_directories(dir.Path() / "photos");
    EXPECT_EQ(request({dir / "notes.txt"}).Path, dir / "notes.txt");
    EXPECT_EQ(request({dir / "photos"}).Path, dir / "photos");
    // A folder of the current folder stays there, not beside the program.
    const std::filesystem::path was = std::filesystem::current_path();
    // A photos folder now exists both beside the program and in the current folder, so the result
    // shows which of the two is preferred.
    std::filesystem::create_directories(dir.Path() / "cwd/photos");
    std::filesystem::current_path(dir.Path() / "cwd");
    const UnicodeString folder = request({u"-filename", u"photos"}).Path;
    // The current folder belongs to the whole process, so it is put back before anything else is
    // checked.
    std::filesystem::current_path(was);
    EXPECT_EQ(folder, dir / "cwd/photos");
}

TEST(PlayerSwitches, FindShowFileTriesTheShowExtensionsLastFirst)
{
    TTempFolder dir;
    WriteTextFile(dir / "all.kovvantor", "1");
    WriteTextFile(dir / "all.kovshow", "2");
    WriteTextFile(dir / "all.exe", "3");
    WriteTextFile(dir / "two.kovshow", "4");
    WriteTextFile(dir / "mac.app/Contents/Resources/slideshow.dat", "5");
    std::filesystem::create_directories(dir.Path() / "empty.app");
    // "all" exists with three extensions, and .kovvantor wins over the other two.
    EXPECT_EQ(FindShowFile(dir / "all"), dir / "all.kovvantor");
    // two.exe does not exist; its extension is replaced until a file is found, which gives
    // two.kovshow.
    EXPECT_EQ(FindShowFile(dir / "two.exe"), dir / "two.kovshow");
    EXPECT_EQ(FindShowFile(dir / "all.EXE"), dir / "all.kovvantor");
    // A bundle is a folder, so the answer is the data file inside it. empty.app has no such file,
    // and empty.exe below comes back unchanged.
    EXPECT_EQ(FindShowFile(dir / "mac"), dir / "mac.app/Contents/Resources/slideshow.dat");
    EXPECT_EQ(FindShowFile(dir / "mac.app"), dir / "mac.app/Contents/Resources/slideshow.dat");
    EXPECT_EQ(FindShowFile(dir / "empty.exe"), dir / "empty.exe") << "a bundle without data";
    EXPECT_EQ(FindShowFile(dir / "none.exe"), dir / "none.exe");
    // The pair names pub/all.exe while all.exe of another folder is asked for, so the match here
    // does not rest on the folder. The name then comes back as it is instead of turning into
    // all.kovvantor.
    qxKovLoader2::ReplacePair = {dir / "pub/all.exe", dir / "p.kov"};
    EXPECT_EQ(FindShowFile(dir / "all.exe"), dir / "all.exe") << "the plain project's executable";
    // These tests have no fixture to reset the pair, so it is cleared by hand for the tests that
    // follow.
    qxKovLoader2::ReplacePair = {};
}

TEST(PlayerSwitches, OnlyVersions33And34Play)
{
    // An empty result means that the show may play; otherwise the result is the box to put up.
    EXPECT_FALSE(VersionCheckBox(33));
    EXPECT_FALSE(VersionCheckBox(34));
    const auto old = VersionCheckBox(32);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->Buttons.size(), 1u);
    EXPECT_EQ(old->Caption, u"KOV Vantor Player");
    EXPECT_EQ(old->Icon, kMsgIconWarning);
    const auto young = VersionCheckBox(35);
    ASSERT_TRUE(young);
    // A newer show gets a second button, and Default and Escape pick different ones by index; an
    // older show gets a single button.
    EXPECT_EQ(young->Buttons.size(), 2u);
    EXPECT_EQ(young->Default, 0);
    EXPECT_EQ(young->Escape, 1);
    EXPECT_TRUE(VersionCheckBox(-1)) << "a show without a version is too old";
}

TEST(PlayerSwitches, DisplayAndDesktopSwitches)
{
    EXPECT_EQ(DisplaySwitch(*Line({u"-display", u"2"})), 2);
    // A value that is no number gives nullopt and not 0, so it cannot be taken for a display
    // number.
    EXPECT_EQ(DisplaySwitch(*Line({u"-display", u"two"})), std::nullopt);
    EXPECT_EQ(DisplaySwitch(*Line({u"-display"})), std::nullopt);
    EXPECT_TRUE(UseWholeDesktop(*Line({u"-DesktopAlign"})));
    EXPECT_FALSE(UseWholeDesktop(*Line({})));
}

TEST(PlayerSwitches, VersionAndErrorCaptions)
{
    EXPECT_EQ(GetPlayerVersionText(), u"KOV Vantor Player 12.0");
    // The caption is the file name without folder and extension, followed by "Error".
    EXPECT_EQ(GetProgramErrorCaption(u"/shows/Holiday.exe"), u"Holiday Error");
    EXPECT_EQ(NormalizePathDelimiters(u"a/b\\c/d"), u"a/b/c/d");
}

struct HeadlessCase {
    std::vector<UnicodeString> Args;
    bool Ok;
    const char* Why;
};

TEST(PlayerSwitches, HeadlessSettingsAreCheckedWithClearErrors)
{
    THeadlessOptions o;
    UnicodeString error;
    ASSERT_TRUE(ReadHeadlessOptions(*Line({u"s.kovshow", u"--headless", u"--frames", u"75",
                                           u"--fps", u"30", u"--size", u"640x360", u"--out",
                                           u"/tmp/x", u"--realtime"}),
                                    o, error));
    EXPECT_TRUE(o.Headless);
    EXPECT_EQ(o.Frames, 75);
    EXPECT_EQ(o.Fps, 30);
    EXPECT_EQ(o.Width, 640);
    EXPECT_EQ(o.Height, 360);
    EXPECT_EQ(o.OutDir, u"/tmp/x");
    EXPECT_TRUE(o.Realtime);
    ASSERT_TRUE(ReadHeadlessOptions(*Line({u"--headless", u"--out", u"frames"}), o, error));
    EXPECT_EQ(o.OutDir, UTF8ToUnicode((std::filesystem::current_path() / "frames").string()))
        << "a relative folder is the current folder's";
    // o still comes from the calls above, so 25 and 0 show that the reader sets its defaults
    // afresh instead of keeping the 30 and 75 of the first call.
    ASSERT_TRUE(ReadHeadlessOptions(*Line({}), o, error));
    EXPECT_EQ(o.Fps, 25);
    EXPECT_EQ(o.Frames, 0);
    // The last row is a valid one despite the table's name. 1e308 and nan have rows because a
    // floating-point parser may accept both; nan also compares false with every limit, so a test
    // for "too large" alone would let it through.
    const HeadlessCase bad[] = {
        {{u"--frames"}, false, "missing count"},
        {{u"--frames", u"0"}, false, "no frames"},
        {{u"--frames", u"99999999999999"}, false, "a huge count"},
        {{u"--fps", u"abc"}, false, "no rate"},
        {{u"--fps", u"1e308"}, false, "a huge rate"},
        {{u"--fps", u"nan"}, false, "not a number"},
        {{u"--size", u"640"}, false, "no height"},
        {{u"--size", u"0x480"}, false, "zero width"},
        {{u"--size", u"99999x480"}, false, "too wide"},
        {{u"--out"}, false, "no folder"},
        {{u"--fps", u"12.5"}, true, "a fraction"},
    };
    for (const HeadlessCase& c : bad) {
        SCOPED_TRACE(c.Why);
        // Without this, the message of the row before could pass for the message of this one.
        error.clear();
        EXPECT_EQ(ReadHeadlessOptions(*Line(c.Args), o, error), c.Ok);
        if (!c.Ok) {
            // rfind with position 0 can match at the very start only, which makes this a prefix
            // test.
            EXPECT_EQ(error.rfind(u"--", 0), 0u) << "the message names the switch";
        }
    }
}

TEST(PlayerSwitches, ColourManagementChoices)
{
    TTempFolder dir;
    WriteTextFile(dir / "p.icc", "PROFILE");
    // -noicc wins even when a profile is named after it.
    EXPECT_TRUE(ReadColorChoice(*Line({u"-noicc", u"-icc", u"sRGB"}), u"").Off);
    EXPECT_EQ(ReadColorChoice(*Line({u"-icc", u"adobergb"}), u"").Forced,
              TColorChoice::AdobeRGB);
    // With no value after -icc, the second argument, the name of the display's profile, decides.
    EXPECT_EQ(ReadColorChoice(*Line({u"-icc"}), u"sRGB").Forced, TColorChoice::SRGB)
        << "no value: the display's profile";
    const TColorChoice file = ReadColorChoice(*Line({u"-icc", dir / "p.icc"}), u"");
    EXPECT_EQ(file.Forced, TColorChoice::FileProfile);
    EXPECT_EQ(std::string(file.ProfileBytes.begin(), file.ProfileBytes.end()), "PROFILE");
    // A missing file forces nothing, while a file that exists but is empty forces sRGB below; the
    // two failures are kept apart.
    EXPECT_EQ(ReadColorChoice(*Line({u"-icc", dir / "missing.icc"}), u"").Forced,
              TColorChoice::None);
    WriteTextFile(dir / "empty.icc", "");
    EXPECT_EQ(ReadColorChoice(*Line({u"-icc", dir / "empty.icc"}), u"").Forced,
              TColorChoice::SRGB) << "a file that cannot be read whole forces sRGB";
    EXPECT_EQ(ReadColorChoice(*Line({}), u"").Forced, TColorChoice::None);
}

// The player's FFmpeg libraries open late: once it asks (the show plays) or once something
// needs them; a load never begun is dropped and leaves the media code to load them itself.
TEST(PlayerFFmpegLoad, BeginsWhenAskedOrWhenFirstNeededAndIsDroppedOtherwise)
{
    // This program starts no media modules of its own (the test main's end finishes them).
    static const bool media = (StartModules(MediaModuleSteps()), true);
    ASSERT_TRUE(media && FFLoader());
    // A load writes its source here, so clearing the text before each phase shows whether that
    // phase loaded anything.
    FFmpegFolder.clear();
    LoadFFmpegForShow();
    // No one has begun the announced load, so this drops it and does not start it.
    FinishFFmpegLoad();
    EXPECT_EQ(FFmpegFolder, u"") << "nobody asked: nothing was loaded for the show";
    EXPECT_TRUE(LoadFFMpeg(0)) << "the media code still loads them itself";

    FFmpegFolder.clear();
    LoadFFmpegForShow();
    StartDeferredFFmpegLoad();
    StartDeferredFFmpegLoad();  // once only
    FinishFFmpegLoad();
    EXPECT_EQ(FFmpegFolder, u"System");

    FFmpegFolder.clear();
    LoadFFmpegForShow();
    std::thread user([] { EXPECT_TRUE(LoadFFMpeg(0)); });  // begins it and waits for it
    // The join comes before FinishFFmpegLoad, which might otherwise find the load not yet begun
    // and drop it.
    user.join();
    FinishFFmpegLoad();
    EXPECT_EQ(FFmpegFolder, u"System");
}

}  // namespace
}  // namespace kov
