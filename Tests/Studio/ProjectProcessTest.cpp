// Saving and locking across processes: a save killed at any moment leaves the old or the new
// project file whole; a project locked by a live process is refused and one locked by a killed
// process is free.
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "KovRecovery.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "ShellTestSupport.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace kov {
namespace {

// Checks what survives when a process is killed with SIGKILL, which no code can catch to clean up.
// The first three tests fork a child that saves, locks or writes a recovery copy, and a pipe tells
// the parent when the child has got that far. The parent then kills and reaps it and looks at the
// disk, or tries the lock, from its own process. StoredWidth reads the project back the way a
// program would, turning a file that does not open into -1. The last test needs no processes: it
// runs a table of start-up situations through ChooseStartProject.
int32_t StoredWidth(const UnicodeString& file)
{
    bool newer = false, converted = false;
    TRef<TIniFile> doc;
    try {
        doc = OpenProjectFile(file, u"", u"12.04", false, newer, converted, false);
    } catch (const std::exception&) {
        return -1;
    }
    if (!doc)
        return -1;
    // A file that opens but lacks the value gives -2, distinct from the -1 of one that does not
    // open. Both lie outside the widths the test accepts.
    return doc->ReadInteger(u"Main", u"opt_scr_width", -2);
}

TEST(ProjectProcess, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole)
{
    test::TStudioEnv env;
    GetKovProgram();
    auto project = New<TKovProject>();
    SetDefaults(project.Get(), false);
    const UnicodeString file = UTF8ToUnicode(env.U("kill/show.kov"));
    ForceDirectories(ExtractFilePath(file, false));
    // A project of some size, so a kill lands inside writes as well as between them.
    for (int32_t i = 0; i < 400; ++i)
        project->WriteString(u":Main:pad" + UTF8ToUnicode(std::to_string(i)) + u":",
                             UnicodeString(200, u'x'));
    // The width marks who wrote the file: 1000 is the parent's save, 2000 and up are the
    // children's.
    project->WriteInt(u"::opt_scr_width:1920", 1000);
    ASSERT_TRUE(SaveProject(file, u"Save", 5, project.Get(), u""));
    // A fixed seed repeats the same series of delays, though the step a kill lands on still
    // depends on scheduling.
    std::mt19937 random(82);
    for (int32_t round = 0; round < 25; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char c = 1;
            (void)!::write(ready[1], &c, 1);
            // The loop has no exit, so the child never returns into the test runner it was forked
            // from; only the kill ends it.
            for (int32_t w = 2000;; ++w) {
                project->WriteInt(u"::opt_scr_width:1920", w);
                SaveProject(file, u"Save", 5, project.Get(), u"");
                // This second byte goes out after SaveProject has returned for width 2000, so a
                // parent that has read it may expect at least that width.
                if (w == 2000)
                    (void)!::write(ready[1], &c, 1);  // the first save is complete
            }
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        // Every other round the kill comes after a complete save, so both outcomes are seen.
        const bool afterFirst = round % 2 == 1;
        // Odd rounds block here for the second byte; even rounds go straight to the random delay
        // and may kill during the first save.
        if (afterFirst)
            (void)!::read(ready[0], &c, 1);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
        ::kill(child, SIGKILL);
        // Waiting for the child means it is gone before the file is read, so nothing is still
        // writing to it.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        const int32_t width = StoredWidth(file);
        if (afterFirst) {
            EXPECT_GE(width, 2000) << "round " << round;
        } else {
            // The file is not reset between rounds, so 1000 can be found only until some child's
            // save has got through. A torn file gives -1 or -2 and fails here.
            EXPECT_TRUE(width == 1000 || width >= 2000) << "round " << round << ": " << width;
        }
    }
}

TEST(ProjectProcess, ALockHeldByALiveProcessIsRefusedAndFreedWhenItIsKilled)
{
    test::TStudioEnv env;
    GetKovProgram();
    const UnicodeString file = UTF8ToUnicode(env.U("lock/show.kov"));
    env.Write("lock/show.kov", "[main]\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto holder = New<TKovProject>();
        // The lock is taken after the fork, so the child's process holds it and the parent's
        // attempt comes from another one.
        const char ok = holder->Lock(file) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        // A handled signal makes pause return, so the loop is what keeps the holder alive until
        // the kill.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent has closed its own write end, so a child that dies early makes read return 0 and
    // the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
    auto second = New<TKovProject>();
    EXPECT_FALSE(second->Lock(file));
    EXPECT_TRUE(FileExists(LockFileNameOf(file))) << "what makes the window ask";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The same object that was refused tries again, after waitpid has confirmed that the holder is
    // gone.
    EXPECT_TRUE(second->Lock(file)) << "a killed holder's lock is free";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ProjectProcess, ARecoveryCopyIsOfferedOnlyOnceItsInstanceIsGone)
{
    test::TStudioEnv env;
    GetKovProgram();
    const UnicodeString folder = UTF8ToUnicode(env.U("config/RecoveredProjects"));
    ForceDirectories(folder);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto keeper = New<TKovRecoveryProject>(folder);
        keeper->IsEnabled = [] { return true; };
        // This name is expected back at the end as OriginalFN, which shows that the copy remembers
        // the project it belongs to.
        keeper->CurrentFileName = [] { return UnicodeString(u"/shows/trip.kov"); };
        auto doc = New<TIniFile>();
        doc->WriteString(u"Main", u"projectname", u"trip");
        keeper->AutoSave(doc.Get(), true);
        const char ok = keeper->Holding() ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
    auto second = New<TKovRecoveryProject>(folder);
    // The child has already reported that it holds a copy, so the empty name means the copy is
    // passed over, not that the folder is still empty.
    EXPECT_EQ(second->FindRecoverableFile(), u"") << "the running instance holds its copy";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const UnicodeString found = second->FindRecoverableFile();
    ASSERT_FALSE(found.empty());
    auto doc = New<TIniFile>();
    doc->LoadFromFile(found);
    EXPECT_EQ(doc->ReadString(u"RecoveryData", u"OriginalFN", u""), u"/shows/trip.kov");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(StartProject, TheFirstRuleThatAppliesDecides)
{
    test::TStudioEnv env;
    env.Write("r/copy.kov", "x");
    env.Write("p/last.kov", "x");
    env.Write("p/sample.kov", "x");
    const UnicodeString copy = UTF8ToUnicode(env.U("r/copy.kov")),
                        last = UTF8ToUnicode(env.U("p/last.kov")),
                        sample = UTF8ToUnicode(env.U("p/sample.kov")), gone = u"/nowhere/x.kov";
    using R = TStartProjectRule;
    struct TCase {
        UnicodeString Recovery;
        std::vector<UnicodeString> Args;
        bool OpenLast;
        UnicodeString Last;
        bool FirstRun;
        R Rule;
        UnicodeString File;
    };
    // Rows leave later rules applicable too, so the order is tested: in the first, the recovery
    // copy, the argument, the last project and the first run all apply, and recovery wins. The
    // argument's extension matches in either case, and its file need not exist, while a missing
    // recovery file or last project is skipped. In the final row, a last project that is wanted
    // but gone gives None instead of the default template.
    const TCase cases[] = {
        {copy, {u"prog", u"/a/b.kov"}, true, last, true, R::Recovery, copy},
        {gone, {u"prog", u"/a/b.KOV"}, true, last, true, R::CommandLine, u"/a/b.KOV"},
        {u"", {u"prog", u"/a/notes.txt"}, true, last, true, R::LastProject, last},
        {u"", {u"prog"}, false, last, true, R::Sample, sample},
        {u"", {u"prog"}, true, gone, true, R::Sample, sample},
        {u"", {u"prog"}, true, u"", false, R::DefaultTemplate, u""},
        {u"", {u"prog"}, false, last, false, R::DefaultTemplate, u""},
        {u"", {u"prog"}, true, gone, false, R::None, u""},
    };
    for (const TCase& c : cases) {
        TStartProjectFacts f;
        f.RecoveryFile = c.Recovery;
        f.Arguments = c.Args;
        f.OpenLast = c.OpenLast;
        f.LastProject = c.Last;
        f.FirstRun = c.FirstRun;
        f.SampleFile = sample;
        UnicodeString file;
        // The row number comes from the address of c, so the loop must bind by reference; a copy
        // would give a meaningless index.
        EXPECT_EQ(ChooseStartProject(f, file), c.Rule) << int(&c - cases);
        EXPECT_EQ(file, c.File) << int(&c - cases);
    }
}

}  // namespace
}  // namespace kov
