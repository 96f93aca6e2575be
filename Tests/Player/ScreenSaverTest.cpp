// The single-instance lock of screen-saver runs.
#include "KovTest.h"
#include "qxScreenSaverUtils.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kov {
namespace {

// Tests the lock that keeps two runs of one screen saver apart, first as a pure name and then as a
// real file under a temporary runtime folder. The test holds an flock itself to play the earlier
// run, then closes it and expects the program's side, opened meanwhile by OpenInstanceLock, to
// find the way free and let the utils object start and stop.
TEST(ScreenSaver, TheLockNameHoldsThePathsHashesAndTheFileName)
{
    const UnicodeString a = InstanceLockName(u"/opt/shows/holiday.scr");
    EXPECT_EQ(a.rfind(u"Instance_ID", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 11), u"holiday.scr");
    EXPECT_NE(a, InstanceLockName(u"/home/me/holiday.scr")) << "another folder, another lock";
    EXPECT_EQ(a, InstanceLockName(u"/opt/shows/holiday.scr"));
}

TEST(ScreenSaver, AnotherLiveInstanceBlocksUntilItEnds)
{
    test::TTempFolder dir;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const UnicodeString program = dir / "show.scr";
    const std::string lockFile =
        UnicodeToUTF8(InstanceLockPath(InstanceLockName(program)));

    // The first instance: another open of the file stands for another process.
    const int first = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(first, 0);
    // An flock belongs to the open file description, so it conflicts with a second open even
    // inside one process; LOCK_NB fails at once instead of hanging the test.
    ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);

    OpenInstanceLock(program);
    EXPECT_TRUE(AnotherInstanceRunning());
    auto utils = New<TLinuxScreenSaverUtils>();
    EXPECT_TRUE(utils->IsActive());

    close(first);  // the first instance ends (or is killed)
    EXPECT_FALSE(AnotherInstanceRunning());
    EXPECT_FALSE(utils->IsActive());
    EXPECT_TRUE(utils->Start());
    EXPECT_TRUE(utils->IsActive()) << "a running screen saver of our own";
    EXPECT_TRUE(utils->Stop());
    EXPECT_FALSE(utils->Stop());
    CloseInstanceLock();
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(ScreenSaver, TheBaseObjectNeverBlocks)
{
    auto base = New<TScreenSaverUtils>();
    EXPECT_FALSE(base->IsActive());
    EXPECT_FALSE(base->Start());
    EXPECT_FALSE(base->Stop());
}

}  // namespace
}  // namespace kov
