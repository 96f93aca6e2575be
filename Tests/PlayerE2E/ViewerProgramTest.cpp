// KovViewerX as a whole program: version boxes, the log file beside a copied player, a show
// appended to the player itself, and the single screen-saver instance.
#include "../Player/PlayerTestUtil.h"
#include "qxScreenSaverUtils.h"
#include <array>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kov {
namespace {

using test::TTempFolder;

// Runs the built viewer as a child process through the shell and judges it by its exit code and
// the text it leaves on standard error. Show writes a two-slide project, which PackedShow packs
// into a show file and CopyPlayer appends to a copy of the program. Most tests then pass such a
// path to RunViewer, while those that also need standard output open the pipe themselves. Paths
// and arguments are put in single quotes, so none may contain one. Code keeps -1 when the command
// cannot be started or the shell does not exit normally.
struct TRun {
    int Code = -1;
    std::string Err;
};

// Runs the program with args (headless, standard input empty), collecting standard error.
TRun RunViewer(const std::string& program, const std::vector<std::string>& args,
               const std::string& input = {})
{
    // With input the player stands last in a pipeline, so the shell's exit status is the player's
    // and not printf's; printf adds the newline that ends the typed line.
    std::string command;
    if (!input.empty())
        command = "printf '%s\\n' '" + input + "' | ";
    command += "'" + program + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    // The order of the redirections matters: 2>&1 first ties standard error to the pipe, then
    // standard output alone is dropped. The other way round both would go to /dev/null and Err
    // would stay empty.
    command += input.empty() ? " --headless </dev/null 2>&1 >/dev/null"
                             : " --headless 2>&1 >/dev/null";
    TRun run;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Read to the end before pclose, which closes the pipe: unread text would be lost and a player
    // still writing could be killed by SIGPIPE.
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        run.Err.append(buffer.data(), n);
    const int status = pclose(p);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The synch positions are the slides' ends, so slide 1 runs from 0 to 1000 ms and slide 2 from
// 1000 to 2000 ms. mainLines adds options such as the password.
std::string Show(int32_t version, const std::string& mainLines = "")
{
    return test::ShowIni(version, mainLines,
                         "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=1000\r\n"
                         "opt_synchpos2=2000\r\n[Slide1]\r\n[Slide2]\r\n");
}

// The test framework builds a new fixture for each test, so every test gets its own Dir and file
// names may repeat between tests.
class ViewerProgram : public testing::Test {
protected:
    // A copy of the player in the temporary folder, optionally with a packed show appended.
    std::string CopyPlayer(const std::string& name, const std::string* appendedIni = nullptr)
    {
        const std::filesystem::path copy = Dir.Path() / name;
        // copy_file carries the permissions over as well, so the copy can be executed; it throws
        // if the name is already taken in the folder.
        std::filesystem::copy_file(KOV_VIEWER_EXE, copy);
        if (appendedIni) {
            const std::u16string pack = Dir / (name + ".pack");
            test::WritePackedShowFile(pack, {{u"Project.kov", *appendedIni}}, kPackMethodDeflate,
                                      true);
            // Append mode keeps the program's bytes, which a plain open for writing would
            // truncate. The stream closes at the end of this block, before the path is returned:
            // Linux refuses to execute a file that is still open for writing.
            std::ofstream out(copy, std::ios::binary | std::ios::app);
            out << test::ReadTextFile(pack);
        }
        return copy.string();
    }
    std::string PackedShow(const std::string& name, const std::string& ini)
    {
        test::WritePackedShowFile(Dir / name, {{u"Project.kov", ini}});
        return (Dir.Path() / name).string();
    }
    TTempFolder Dir;
};

TEST_F(ViewerProgram, ShowsOfOtherVersionsGetTheirBoxAndNoPlay)
{
    // Version 34 is the one that plays here: 32 gets the box for an old show, 35 the box for an
    // old player, and both end with code 1. A headless run prints the box as text with its buttons
    // in square brackets.
    const TRun old = RunViewer(KOV_VIEWER_EXE, {PackedShow("old.kovshow", Show(32))});
    EXPECT_EQ(old.Code, 1);
    EXPECT_NE(old.Err.find("KOV Vantor Player: This show file is out of date"),
              std::string::npos) << old.Err;
    EXPECT_NE(old.Err.find("[Close]"), std::string::npos) << old.Err;
    EXPECT_EQ(old.Err.find("opened"), std::string::npos);
    const TRun young = RunViewer(KOV_VIEWER_EXE, {PackedShow("young.kovshow", Show(35))});
    EXPECT_EQ(young.Code, 1);
    EXPECT_NE(young.Err.find("KOV Vantor Player is out of date"), std::string::npos) << young.Err;
    EXPECT_NE(young.Err.find("[Download new KOV Vantor Player | Close]"), std::string::npos)
        << young.Err;
    // The start is reported one millisecond below the time asked for, so 1500 gives 1499.
    const TRun ok = RunViewer(KOV_VIEWER_EXE, {PackedShow("ok.kovshow", Show(34)), "-time",
                                               "1500"});
    EXPECT_NE(ok.Err.find("opened (start 1499 ms)"), std::string::npos) << ok.Err;
}

TEST_F(ViewerProgram, AHeadlessRunAsksForThePasswordOnItsInput)
{
    const std::string show = PackedShow("p.kovshow", Show(34, "opt_usepass=1\r\nopt_pass=sesame"));
    // The same show is run three times: with the right password, with one that differs only in the
    // case of its first letter, and with /dev/null, where the read meets the end of input at once.
    const TRun right = RunViewer(KOV_VIEWER_EXE, {show}, "sesame");
    EXPECT_NE(right.Err.find("Password required: Enter password:"), std::string::npos)
        << right.Err;
    EXPECT_NE(right.Err.find("opened"), std::string::npos) << right.Err;
    const TRun wrong = RunViewer(KOV_VIEWER_EXE, {show}, "Sesame");
    EXPECT_EQ(wrong.Err.find("opened"), std::string::npos) << wrong.Err;
    EXPECT_EQ(wrong.Code, 1);
    const TRun none = RunViewer(KOV_VIEWER_EXE, {show});
    EXPECT_EQ(none.Err.find("opened"), std::string::npos) << "no input: cancelled";
}

TEST_F(ViewerProgram, FilelogWritesTheLastRunBesideTheCopiedPlayer)
{
    const std::string player = CopyPlayer("Holiday");
    const std::string show = PackedShow("a.kovshow", Show(34));
    RunViewer(player, {show, "-filelog"});
    // The second run writes to the same log name, so the checks below can tell a log that is
    // started anew from one that grows.
    RunViewer(player, {show, "-filelog", "-log"});
    const std::string log = test::ReadTextFile(Dir / "Holiday.log");
    // rfind with position 0 can match only at the very start, so this checks that the file begins
    // with the UTF-8 byte order mark.
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(log.find("Program : " + player + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Init Ok"), std::string::npos);
    EXPECT_NE(log.find("Init Finish"), std::string::npos);
    EXPECT_NE(log.find("Program stoped : "), std::string::npos);
    // The first and last match are the same only if there is one. Two npos results would be equal
    // too, but the check above has already found the line.
    EXPECT_EQ(log.find("Program : "), log.rfind("Program : ")) << "the last run only";
}

TEST_F(ViewerProgram, APlayerWithAnAppendedShowPlaysItWhenNoneIsNamed)
{
    const std::string ini = Show(34);
    const std::string player = CopyPlayer("Published", &ini);
    // The arguments hold a switch and its value but no show, so the player falls back on the pack
    // at its own end and reports its own path as the show opened.
    const TRun run = RunViewer(player, {"-slide", "2"});
    EXPECT_NE(run.Err.find(player + " opened (start "), std::string::npos) << run.Err;
    const TRun plain = RunViewer(KOV_VIEWER_EXE, {});
    EXPECT_NE(plain.Err.find("Can`t Load Show"), std::string::npos) << "no show in the player";
}

// Without a display, a sound device or a session folder the libraries have much to say: it goes
// to the log, and the terminal keeps the player's own lines.
TEST_F(ViewerProgram, ASuccessfulRunLeavesTheLibrariesChatterInTheLog)
{
    const std::string player = CopyPlayer("Quiet");
    const std::string show = PackedShow("a.kovshow", Show(34));
    // The variables are removed for the child only, so the result does not depend on the desktop
    // or the drivers set where the tests run. Both output streams are joined, as neither may carry
    // the libraries' messages.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "
                                "-u SDL_AUDIODRIVER -u SDL_VIDEODRIVER '" + player + "' '" + show +
                                "' --headless --realtime --frames 5 -filelog </dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buffer{};
    for (size_t n = 0; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;)
        out.append(buffer.data(), n);
    ASSERT_EQ(pclose(p), 0) << out;
    std::string lower = out;
    // Lowered so that "Error" and "ERROR" are found too. The cast is needed because tolower is
    // undefined for negative char values other than EOF.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("ALSA"), std::string::npos) << out;
    EXPECT_EQ(out.find("FFMpeg Inited"), std::string::npos) << out;
    EXPECT_NE(out.find("5 frames"), std::string::npos) << out;
    const std::string log = test::ReadTextFile(Dir / "Quiet.log");
    EXPECT_NE(log.find("FFMpeg Inited from : System"), std::string::npos) << log;
    // Where the machine has no sound device the fallback is named once.
    const size_t dummy = log.find("playing on the \"dummy\" driver");
    if (dummy != std::string::npos) {
        EXPECT_EQ(log.find("playing on the \"dummy\" driver", dummy + 1), std::string::npos);
    }
}

// The switches the README gives, on standard output, and nothing else happens.
TEST_F(ViewerProgram, HelpPrintsTheSwitchesAndEndsWithZero)
{
    FILE* p = popen("'" KOV_VIEWER_EXE "' --help </dev/null 2>&1", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buffer{};
    for (size_t n = 0; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;)
        out.append(buffer.data(), n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // The usage text must be the very first output, so a line printed before it fails the test.
    EXPECT_EQ(out.rfind("Usage: KovViewerX", 0), 0u) << out;
    for (const char* s : {"-display N", "--headless", "--frames N", "--fps R", "--size WxH",
                          "--out DIR", "--realtime", "-filename", "--help"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
}

// A project whose count names more slides than it holds is refused with the publisher's message,
// before anything else reads it (its first slide's missing picture is not reported).
TEST_F(ViewerProgram, ADamagedProjectEndsWithOneAndSaysWhy)
{
    const std::filesystem::path project = Dir.Path() / "cut.kov";
    std::ofstream(project, std::ios::binary)
        << test::ShowIni(34, "", "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=1000\r\n"
                                 "[Slide1]\r\nobject Container:Root\r\n object P:Image\r\n"
                                 "  ImageName=gone.jpg\r\n end\r\nend\r\n");
    // The project is named once as a bare argument and once through -filename, and both ways must
    // refuse it alike. The count is 4 and only Slide1 exists, so Slide2 is the first section
    // missed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{project.string()}, {"-filename", project.string()}}) {
        const TRun run = RunViewer(KOV_VIEWER_EXE, args);
        EXPECT_EQ(run.Code, 1) << run.Err;
        EXPECT_NE(run.Err.find("The project file \"" + project.string() +
                               "\" is damaged: it counts 4 slides but has no section \"Slide2\"."),
                  std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find("damaged"), run.Err.rfind("damaged")) << "refused once: " << run.Err;
        EXPECT_EQ(run.Err.find("opened"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find("missing"), std::string::npos) << run.Err;
    }
}

TEST_F(ViewerProgram, OnlyOneScreenSaverRunPlays)
{
    const std::string ini = Show(34);
    const std::string saver = CopyPlayer("Holiday.scr", &ini);
    // Players started from here inherit the variable, so the lock file they look for lies in the
    // test's own folder, where the next lines create it.
    setenv("XDG_RUNTIME_DIR", Dir.Path().c_str(), 1);
    const std::string lock = (Dir.Path() / (std::filesystem::path(
        InstanceLockName(std::filesystem::path(saver).u16string())).string() + ".lock")).string();
    // A flock lock belongs to the open file, so the player, which opens the path itself, is shut
    // out although this process is its parent. LOCK_NB makes a lock already taken fail the test
    // instead of hanging it.
    const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0600);  // a first, live instance
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const TRun second = RunViewer(saver, {"/s"});
    EXPECT_EQ(second.Err.find("opened"), std::string::npos) << second.Err;
    EXPECT_EQ(second.Code, 1);
    // The second run inherited this descriptor but has ended by now, so closing it here drops the
    // last reference and frees the lock.
    close(held);  // the first one ends (or is killed)
    const TRun next = RunViewer(saver, {"/s"});
    EXPECT_NE(next.Err.find("opened"), std::string::npos) << next.Err;
    const TRun normal = RunViewer(saver, {});
    EXPECT_NE(normal.Err.find("opened"), std::string::npos) << "a normal run is never blocked";
    // Left set, the variable would point players of later tests at a folder that is gone.
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kov
