/*
 * Checks how temporary folders are made, locked, cleaned up and placed under a private root. Each
 * folder has a sibling file named after it with .lock added, and an instance owns the folder for
 * as long as it holds that file open without sharing. The cleaner removes folders whose lock it
 * finds free, which is how leftovers of dead instances go. The module remembers its root between
 * calls, so tests that create folders under a changed XDG_RUNTIME_DIR call FinishTempManagerModule
 * first and again at the end.
 */
#include "KovTest.h"
#include "OsText.h"
#include "qxTempManager.h"
#include "winShellFolders.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kov {
namespace {

// mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and it creates
// the folder with mode 0700.
std::string ScratchFolder()
{
    std::string t = testing::TempDir() + "kovtempXXXXXX";
    return mkdtemp(t.data());
}

// A lock file opened as another instance opens it: without sharing.
TRef<TFileStream> HoldLock(const UnicodeString& path)
{
    // A share mode of 0 makes the open fail while another holder has the file, and OPEN_ALWAYS
    // asks for a missing file to be created.
    return New<TFileStream>(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
}

// Takes the lock and drops it at once, since the returned handle is a temporary that dies with the
// statement. Use it on a lock file that should exist, because opening may create a missing one.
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
    // Setting both flags turns the braces into square brackets and adds a trailing separator.
    CreateTempFolder(b, true, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(GetTempRoot(), 0), 0u);
    // 38 is 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.size(), GetTempRoot().size() + 38) << "a GUID in braces";
    EXPECT_EQ(a.back(), u'}');
    EXPECT_EQ(b.substr(b.size() - 2), u"]/") << "square brackets and a trailing separator";
    // The lock file is named after the folder without its separator; otherwise ".lock" would be
    // looked for inside the folder.
    const UnicodeString bFolder = ExcludeTrailingBackslash(b);
    for (const UnicodeString& f : {a, bFolder}) {
        EXPECT_TRUE(DirectoryExists(f));
        EXPECT_TRUE(LockIsHeld(f + u".lock")) << "no other open without sharing";
    }
    EXPECT_TRUE(DeleteTempFolder(a));
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_FALSE(FileExists(a + u".lock"));
    EXPECT_FALSE(DeleteTempFolder(a)) << "no longer ours";
    // Deletion goes by what this instance made, not by where the path lies: a name under the root
    // is still refused.
    EXPECT_FALSE(DeleteTempFolder(GetTempRoot() + u"{not-ours}"));
    EXPECT_TRUE(DeleteTempFolder(b)) << "with its trailing separator";
}

TEST(TempFolders, TheCleanerRemovesOnlyFoldersNobodyHolds)
{
    const UnicodeString root = FromOsText(ScratchFolder()) + u"/";
    const UnicodeString left = root + u"{LEFT}", held = root + u"{HELD}";
    for (const UnicodeString& f : {left, held}) {
        // The nested folder and file make sure that removal goes through the whole tree.
        ASSERT_TRUE(ForceDirectories(f + u"/inner"));
        SaveStreamToFile(*New<TMemoryStream>(), f + u"/inner/file.txt");
        SaveStreamToFile(*New<TMemoryStream>(), f + u".lock");
    }
    SaveStreamToFile(*New<TMemoryStream>(), root + u"{NOFOLDER}.lock");
    SaveStreamToFile(*New<TMemoryStream>(), root + u"keep.txt");
    auto lock = HoldLock(held + u".lock");  // a running instance's

    // The two are {LEFT} with its lock file, and the lone {NOFOLDER}.lock, which counts although
    // it has no folder. {HELD} is passed over until its lock is let go, and then gives the 1
    // below.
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
    // Built before the fork, so the child needs nothing but plain system calls.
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
        // The byte tells the parent that the lock is taken; without it the parent could clean
        // before the child had locked anything.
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
    // Waits until the child is really gone, since kill merely sends the signal and the lock might
    // still be held at the next clean.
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
    // The folder still has a file in it, so finishing must remove contents too, along with the
    // lock file.
    FinishTempManagerModule();
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_FALSE(FileExists(a + u".lock"));
    UnicodeString b;
    CreateTempFolder(b, false, false);  // the module starts again on demand
    EXPECT_TRUE(DeleteTempFolder(b));
}

// An environment variable set for one scope and put back after it.
class TScopedEnv {
public:
    // An empty optional unsets the variable. The old value is copied before the change because the
    // pointer from getenv may not survive setenv. The name is kept as a bare pointer and must
    // outlive the object; the callers pass literals.
    TScopedEnv(const char* name, const std::optional<std::string>& value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    // Empty when the variable was not set before, which is different from set to an empty string;
    // the destructor then unsets it again.
    std::optional<std::string> FOld;
};

// Uses lstat, so a link is described itself and not its target. A path that cannot be examined
// gives 0. The result includes the file type, which callers mask off with 07777 to compare
// permissions.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A root removed while the instance runs is made again, private, where the root lies now;
// nothing is made under the folder that held the old one.
TEST(TempFolders, ARemovedRootIsMadeAgainPrivately)
{
    const test::TTempFolder dir;
    const std::string first = (dir.Path() / "first").string(), second = (dir.Path() / "second").string();
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
    // Makes the module forget a root chosen by an earlier test, so the next folder follows the
    // variable set below.
    FinishTempManagerModule();
    UnicodeString a, b;
    {
        TScopedEnv env("XDG_RUNTIME_DIR", first);
        CreateTempFolder(a, false, false);
    }
    EXPECT_EQ(ToOsText(a).rfind(first + "/HARBEL_TEMP_ROOT1/", 0), 0u) << ToOsText(a);
    // The module still remembers this root, so the next CreateTempFolder has to notice that it is
    // gone.
    std::filesystem::remove_all(first);
    // With nothing masked off, mode 0700 can come only from the module itself. Under a umask of
    // 077, a folder requested with 0777 would pass as well.
    const mode_t mask = umask(0);
    {
        TScopedEnv env("XDG_RUNTIME_DIR", second);
        CreateTempFolder(b, false, false);
    }
    umask(mask);
    EXPECT_FALSE(std::filesystem::exists(first)) << "the gone folder is not made again";
    EXPECT_EQ(ToOsText(b).rfind(second + "/HARBEL_TEMP_ROOT1/", 0), 0u) << ToOsText(b);
    EXPECT_EQ(ModeOf(second + "/HARBEL_TEMP_ROOT1") & 07777, 0700u);
    EXPECT_TRUE(DeleteTempFolder(b));
    FinishTempManagerModule();
}

TEST(TempRoot, EachUserHasAPrivateRootOfTheirOwn)
{
    const test::TTempFolder dir;
    const std::string runtime = (dir.Path() / "run").string();
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const std::string uid = std::to_string(unsigned(geteuid()));
    {
        SCOPED_TRACE("a runtime folder of ours holds the root");
        TScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(ToOsText(UserTempRootPath()), runtime + "/HARBEL_TEMP_ROOT1");
    }
    // Unset, relative, and absolute but missing: each falls back to the temporary folder, where
    // the user id keeps the roots of different users apart.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("relative/run"),
          std::optional<std::string>((dir.Path() / "none").string())}) {
        SCOPED_TRACE(value ? "an unusable runtime folder: " + *value : "no runtime folder");
        TScopedEnv env("XDG_RUNTIME_DIR", value);
        const std::string root = ToOsText(UserTempRootPath());
        EXPECT_EQ(root, ToOsText(GetTempFolder(true)) + "HARBEL_TEMP_ROOT1-" + uid)
            << "the temporary folder, under a name with the user id";
    }
    // Made private; a root of ours that an older version left open to all is closed.
    const std::string root = runtime + "/HARBEL_TEMP_ROOT1";
    const mode_t mask = umask(0);
    MakePrivateTempRoot(FromOsText(root));
    umask(mask);
    EXPECT_EQ(ModeOf(root) & 07777, 0700u);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    MakePrivateTempRoot(FromOsText(root));
    EXPECT_EQ(ModeOf(root) & 07777, 0700u);
}

// What another user or a hostile program may have put where the root goes: each is refused
// with a message that names the folder, and nothing is made through it.
TEST(TempRoot, APlantedRootIsRefusedAndNothingIsWrittenThroughIt)
{
    const test::TTempFolder dir;
    const std::string target = (dir.Path() / "target").string();
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    // Read back instead of assumed, because the umask may have lowered 0777. The comparison
    // further down then shows that no permissions were changed through the link.
    const mode_t targetMode = ModeOf(target);
    const std::string link = (dir.Path() / "link").string();
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = (dir.Path() / "dangling").string();
    // A call that followed this link would create "nowhere", whose absence is checked after the
    // loop.
    ASSERT_EQ(symlink((dir.Path() / "nowhere").c_str(), dangling.c_str()), 0);
    const std::string file = (dir.Path() / "file").string();
    SaveStreamToFile(*New<TMemoryStream>(), FromOsText(file));
    // Another user's folder: made here and given away when the test may do so, else a folder
    // of the system's that this user does not own.
    std::string foreign = (dir.Path() / "foreign").string();
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        foreign = "/";
    }
    struct Row {
        std::string Path;
        const char* Why;
    };
    // The message must contain both the quoted path and the reason. The last row fails because the
    // parent is missing: the levels above the root are not created.
    const Row rows[] = {
        {link, "is a link"},
        {dangling, "is a link"},
        {file, "is not a folder"},
        {foreign, "belongs to another user"},
        {(dir.Path() / "no" / "parent").string(), "cannot be made"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Path);
        try {
            MakePrivateTempRoot(FromOsText(r.Path));
            ADD_FAILURE() << "accepted";
        } catch (const ETempRootError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("\"" + r.Path + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(r.Why), std::string::npos) << what;
        }
    }
    EXPECT_EQ(ModeOf(target), targetMode) << "the link's target is left as it was";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "nowhere"));

    // The whole module on a planted root: no folder is made, nothing lands in the target.
    FinishTempManagerModule();
    const std::string runtime = (dir.Path() / "run").string();
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Sits at the exact path the module derives from this runtime folder.
    ASSERT_EQ(symlink(target.c_str(), (runtime + "/HARBEL_TEMP_ROOT1").c_str()), 0);
    {
        TScopedEnv env("XDG_RUNTIME_DIR", runtime);
        UnicodeString made;
        EXPECT_THROW(CreateTempFolder(made, false, false), ETempRootError);
        // A refused call must leave the output name empty, so that a caller cannot go on with a
        // path that was never made.
        EXPECT_TRUE(made.empty());
        EXPECT_THROW(GetTempRoot(), ETempRootError) << "asked again, refused again";
    }
    EXPECT_TRUE(std::filesystem::is_empty(target));
    FinishTempManagerModule();  // the next test finds the usual root
}

}  // namespace
}  // namespace kov
