#include "KovTest.h"
#include "OsText.h"
#include "qxTempManager.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

std::string ScratchFolder()
{
    std::string t = testing::TempDir() + "kovtempXXXXXX";
    return mkdtemp(t.data());
}

// A lock file opened as another instance opens it: without sharing.
TRef<TFileStream> HoldLock(const UnicodeString& path)
{
    return New<TFileStream>(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
}

bool LockIsHeld(const UnicodeString& path)
{
    try {
        HoldLock(path);
        return false;
    } catch (const EFileError&) {
        return true;
    }
}

TEST(TempFolders, EachFolderIsNewAndLockedWhileItIsOurs)
{
    test::TLeakCheck leaks;
    UnicodeString a, b;
    CreateTempFolder(a, false, false);
    CreateTempFolder(b, true, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(GetTempRoot(), 0), 0u);
    EXPECT_EQ(a.size(), GetTempRoot().size() + 38) << "a GUID in braces";
    EXPECT_EQ(a.back(), u'}');
    EXPECT_EQ(b.substr(b.size() - 2), u"]/") << "square brackets and a trailing separator";
    const UnicodeString bFolder = ExcludeTrailingBackslash(b);
    for (const UnicodeString& f : {a, bFolder}) {
        EXPECT_TRUE(DirectoryExists(f));
        EXPECT_TRUE(LockIsHeld(f + u".lock")) << "no other open without sharing";
    }
    EXPECT_TRUE(DeleteTempFolder(a));
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_FALSE(FileExists(a + u".lock"));
    EXPECT_FALSE(DeleteTempFolder(a)) << "no longer ours";
    EXPECT_FALSE(DeleteTempFolder(GetTempRoot() + u"{not-ours}"));
    EXPECT_TRUE(DeleteTempFolder(b)) << "with its trailing separator";
}

TEST(TempFolders, TheCleanerRemovesOnlyFoldersNobodyHolds)
{
    const UnicodeString root = FromOsText(ScratchFolder()) + u"/";
    const UnicodeString left = root + u"{LEFT}", held = root + u"{HELD}";
    for (const UnicodeString& f : {left, held}) {
        ASSERT_TRUE(ForceDirectories(f + u"/inner"));
        SaveStreamToFile(*New<TMemoryStream>(), f + u"/inner/file.txt");
        SaveStreamToFile(*New<TMemoryStream>(), f + u".lock");
    }
    SaveStreamToFile(*New<TMemoryStream>(), root + u"{NOFOLDER}.lock");
    SaveStreamToFile(*New<TMemoryStream>(), root + u"keep.txt");
    auto lock = HoldLock(held + u".lock");  // a running instance's

    EXPECT_EQ(CleanTempRoot(root), 2);
    EXPECT_FALSE(DirectoryExists(left));
    EXPECT_FALSE(FileExists(left + u".lock"));
    EXPECT_FALSE(FileExists(root + u"{NOFOLDER}.lock"));
    EXPECT_TRUE(DirectoryExists(held + u"/inner")) << "its lock is held";
    EXPECT_TRUE(FileExists(held + u".lock"));
    EXPECT_TRUE(FileExists(root + u"keep.txt")) << "not a lock file";
    lock.Reset();
    EXPECT_EQ(CleanTempRoot(root), 1);
    EXPECT_FALSE(DirectoryExists(held));
    DeleteFolder(root);
}

TEST(TempFolders, AKilledInstanceLeavesFoldersForTheNextStart)
{
    const UnicodeString root = FromOsText(ScratchFolder()) + u"/";
    const UnicodeString folder = root + u"{CHILD}";
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string lockPath = ToOsText(folder + u".lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another instance: it holds its lock until it dies.
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        const char ok = 1;
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(CleanTempRoot(root), 0);
    EXPECT_TRUE(DirectoryExists(folder)) << "the instance still runs";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(CleanTempRoot(root), 1);
    EXPECT_FALSE(DirectoryExists(folder)) << "its instance was killed";
    EXPECT_FALSE(FileExists(folder + u".lock"));
    DeleteFolder(root);
}

TEST(TempFolders, FinalisationRemovesTheInstancesFolders)
{
    UnicodeString a;
    CreateTempFolder(a, false, false);
    SaveStreamToFile(*New<TMemoryStream>(), a + u"/x.tmp");
    FinishTempManagerModule();
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_FALSE(FileExists(a + u".lock"));
    UnicodeString b;
    CreateTempFolder(b, false, false);  // the module starts again on demand
    EXPECT_TRUE(DeleteTempFolder(b));
}

}  // namespace
}  // namespace kov
