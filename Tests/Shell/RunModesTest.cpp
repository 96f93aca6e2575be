// The program's run modes: the selector, and whole runs in child processes with stand-in mode
// bodies (a hung shutdown, an escaped exception, a missing "Settings.ini").
#include "KovStudioStart.h"
#include "ShellTestSupport.h"
#include "qxApplication.h"
#include <thread>
#include <unistd.h>

namespace kov {
namespace {

TEST(RunModes, ArgumentOneChoosesByExactText)
{
    struct TCase {
        const char16_t* Arg;
        TStudioRunMode Mode;
    } cases[] = {
        {u"", TStudioRunMode::Editor},          {u"/shows/a.kov", TStudioRunMode::Editor},
        {u"-Encoder", TStudioRunMode::Editor},  {u"--encoder", TStudioRunMode::Editor},
        {u"-dark", TStudioRunMode::Editor},     {u"-encoder", TStudioRunMode::Encoder},
        {u"-frameserver", TStudioRunMode::FrameServer},
        {u"-audserver", TStudioRunMode::AudioServer},
        {u"--export", TStudioRunMode::Export},  {u"--publish", TStudioRunMode::Publish},
        {u"--help", TStudioRunMode::Help},      {u"-help", TStudioRunMode::Editor},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Arg));
        EXPECT_EQ(SelectRunMode(c.Arg), c.Mode);
    }
}

// Each mode body exits with its own code, so the child's status names the mode it ran.
TStudioModes ExitingModes(std::vector<UnicodeString>* workerArgs = nullptr)
{
    TStudioModes m;
    m.Worker = [workerArgs](const std::vector<UnicodeString>& a) {
        if (workerArgs)
            *workerArgs = a;
        return a[2].empty() ? 20 : 21;
    };
    m.Export = [](const std::vector<UnicodeString>&) { return 30; };
    m.Publish = [](const std::vector<UnicodeString>&) { return 40; };
    m.Editor = [](const std::vector<UnicodeString>&) { return 50; };
    return m;
}

TEST(RunModes, EachArgumentRunsItsModeInAChildProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TCase {
        std::vector<UnicodeString> Args;
        int Code;
    } cases[] = {
        {{u"prog"}, 50},
        {{u"prog", u"/a b/show.kov"}, 50},
        {{u"prog", u"-Encoder"}, 50},
        {{u"prog", u"--encoder"}, 50},
        {{u"prog", u"-encoder"}, 20},
        {{u"prog", u"-encoder", u"job"}, 21},
        {{u"prog", u"-frameserver", u"pool"}, 21},
        {{u"prog", u"--export", u"a", u"b"}, 30},
        {{u"prog", u"--publish", u"a", u"b"}, 40},
        {{u"prog", u"--help"}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Args.size() > 1 ? c.Args[1] : u"(none)"));
        EXPECT_EXIT(_exit(RunStudio(c.Args, ExitingModes(), 60000)),
                    testing::ExitedWithCode(c.Code), "");
    }
    std::vector<UnicodeString> seen;
    EXPECT_EQ(RunStudio({u"prog", u"-encoder"}, ExitingModes(&seen), 60000), 20);
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"prog", u"-encoder", u""}));
}

TEST(RunModes, AHungShutdownEndsWithOneAfterTheWatchdogTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TStudioModes m;
    m.Editor = [](const std::vector<UnicodeString>&) { return 0; };
    // The mode returns, then the program's clean-up never ends.
    EXPECT_EXIT(
        {
            RunStudio({u"prog"}, m, 50);
            for (;;)
                pause();
        },
        testing::ExitedWithCode(kExitShutdownHung), "");
}

// The exit code tells a script that the program failed; the line on standard error tells the
// user what failed (a start that fails says which folder it could not use).
TEST(RunModes, AnEscapedExceptionEndsWith217AndSaysWhat)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TStudioModes m;
    m.Editor = [](const std::vector<UnicodeString>&) -> int32_t {
        throw std::runtime_error("the folder \"/tmp/x\" is lost");
    };
    m.Worker = m.Editor;
    EXPECT_EXIT(RunStudio({u"prog"}, m, 60000), testing::ExitedWithCode(kExitUncaught),
                "KovVantorStudio: stopped by an error: the folder \"/tmp/x\" is lost");
    EXPECT_EXIT(RunStudio({u"prog", u"-audserver", u"x"}, m, 60000),
                testing::ExitedWithCode(kExitUncaught), "is lost");
    // Past every handler: a thread's exception ends in the terminate handler.
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionExit();
            std::thread([] { throw std::runtime_error("thread lost"); }).join();
        },
        testing::ExitedWithCode(kExitUncaught), "stopped by an error: thread lost");
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionExit();
            std::thread([] { throw 1; }).join();
        },
        testing::ExitedWithCode(kExitUncaught), "stopped by an error: an unknown error");
    // The users' jobs report what went wrong.
    m.Export = m.Editor;
    EXPECT_EXIT(_exit(RunStudio({u"prog", u"--export"}, m, 60000)), testing::ExitedWithCode(1),
                "lost");
}

TEST(RunModes, MissingSettingsAreNamedAndEndWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TStudioEnv env(false);
    TStudioModes m;
    m.Editor = [](const std::vector<UnicodeString>&) {
        GetKovProgram();
        return 0;
    };
    EXPECT_EXIT(_exit(RunStudio({u"prog"}, m, 60000)), testing::ExitedWithCode(1),
                "cannot start: .*Settings.ini");
}

TEST(RunModes, TheWatchdogStartsOnceFromHookAndDispose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child: the watchdog's thread ends the process, which is what a test must not do.
    EXPECT_EXIT(
        {
            if (!Application)
                CreateApplication();
            auto helper = New<TTerminateHelper>(100);
            Application->Terminate();  // the hook arms it
            const int afterHook = helper->StartCount();
            helper->Dispose();  // what freeing it runs: armed already, nothing more
            const int total = helper->StartCount();
            if (afterHook != 1 || total != 1)
                _exit(9);
            for (;;)
                pause();
        },
        testing::ExitedWithCode(kExitShutdownHung), "");
}

}  // namespace
}  // namespace kov
