/*
 * Checks the path string functions and the file functions on a system whose separator is "/" while
 * stored paths may still hold backslashes. The string functions run from one table, each row
 * calling its function through a shared two-argument signature. The file functions work on real
 * entries in a temporary folder, mostly set up and inspected with std::filesystem, so a result is
 * not judged by the function that made it. A deletion that fails is had by pointing the global
 * FileAPI at a stub, which the fixture takes out again after each test.
 */
#include "KovTest.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "TestBytes.h"
#include <fstream>

namespace kov {
namespace {

namespace fs = std::filesystem;

using test::PutFile;

// One row: Fn is called with A and B and must give Result. Functions that take a single path go
// through the wrappers below, which ignore their second argument; ChangeFileExt, ConcatPath and
// ExtractRelativePath have this signature already.
struct PathCase {
    UnicodeString (*Fn)(const UnicodeString&, const UnicodeString&);
    const char16_t* A;
    const char16_t* B;
    const char16_t* Result;
    const char* Why;
};

UnicodeString PathWith(const UnicodeString& p, const UnicodeString&)
{
    return ExtractFilePath(p, true);
}
UnicodeString PathWithout(const UnicodeString& p, const UnicodeString&)
{
    return ExtractFilePath(p, false);
}
UnicodeString Name(const UnicodeString& p, const UnicodeString&)
{
    return ExtractFileName(p);
}
UnicodeString Ext(const UnicodeString& p, const UnicodeString&)
{
    return ExtractFileExt(p);
}
UnicodeString Include(const UnicodeString& p, const UnicodeString&)
{
    return IncludeTrailingBackslash(p);
}
UnicodeString Exclude(const UnicodeString& p, const UnicodeString&)
{
    return ExcludeTrailingBackslash(p);
}
UnicodeString Root(const UnicodeString& p, const UnicodeString&)
{
    return ExtractRoot(p);
}

TEST(PathStrings, SplitAndJoinWithEitherSeparator)
{
    // For ExtractRelativePath, A is the base folder and B the target. From /a/b to /a/c/d.txt the
    // common part is /a, so one "../" leaves b and c/d.txt follows. From /a/b/c up to /a it takes
    // two steps, "../../". Without a common root, or with a base that has none, B comes back
    // unchanged.
    const PathCase kCases[] = {
        {PathWith, u"/a/b/", u"", u"/a/", "one trailing separator is ignored"},
        {PathWithout, u"/a/b", u"", u"/a", "without the separator"},
        {PathWith, u"file.txt", u"", u"", "no folder part"},
        {PathWith, u"C:\\a\\b\\", u"", u"C:\\a\\", "a stored path with backslashes"},
        {PathWithout, u"/a", u"", u"", "the folder of a name under the root, without separator"},
        {Name, u"/a/b/", u"", u"b", "the name of a folder given with a separator"},
        {Name, u"x\\y.txt", u"", u"y.txt", "after a backslash"},
        {Ext, u"/x.y/file", u"", u"", "a dot in a folder name is no extension"},
        {Ext, u"a.tar.gz", u"", u".gz", "the last dot"},
        {ChangeFileExt, u"a.txt", u"png", u"a.png", "a dot is added"},
        {ChangeFileExt, u"a.txt", u".png", u"a.png", "or kept"},
        {ChangeFileExt, u"a", u"", u"a", "nothing to remove"},
        {ChangeFileExt, u"d.x/a.txt", u"", u"d.x/a", "an empty extension removes it"},
        {ConcatPath, u"/a/", u"/b", u"/a/b", "a doubled separator at the seam becomes one"},
        {ConcatPath, u"/a", u"b", u"/a/b", "a separator is put in between"},
        {ConcatPath, u"/a", u"", u"/a", "A alone"},
        {ConcatPath, u"", u"b", u"b", "B alone"},
        {ConcatPath, u"C:\\a\\", u"\\b", u"C:\\a\\b", "stored separators at the seam"},
        {Include, u"", u"", u"/", "an empty path becomes the root"},
        {Include, u"/a\\", u"", u"/a\\", "a backslash already ends it"},
        {Exclude, u"/a/", u"", u"/a", "one separator goes"},
        {Root, u"\\\\srv\\share\\x", u"", u"\\\\srv\\share", "a share"},
        {Root, u"C:x", u"", u"C:", "a drive"},
        {Root, u"/home/x", u"", u"/", "the root here"},
        {Root, u"\\x", u"", u"", "a lone backslash is no root here"},
        {Root, u"\\\\srv\\", u"", u"", "a share without a share name"},
        {ExtractRelativePath, u"/a/b", u"/a/c/d.txt", u"../c/d.txt", "up one, down one"},
        {ExtractRelativePath, u"/a/b", u"D:\\x.txt", u"D:\\x.txt", "different roots"},
        {ExtractRelativePath, u"c:\\A\\B", u"C:\\a\\C\\D.txt", u"../C\\D.txt",
         "compared without case; the target's text is kept"},
        {ExtractRelativePath, u"/a/b/", u"/A/B", u"", "the folder itself"},
        {ExtractRelativePath, u"/a/b/c", u"/a", u"../../", "a folder above"},
        {ExtractRelativePath, u"rel/a", u"rel/a/b", u"rel/a/b", "a base without a root"},
    };
    for (const PathCase& c : kCases) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(c.Fn(c.A, c.B), c.Result);
    }
    // Positions count from 1: the last dot of archive.tar.gz is its 12th character. Without a dot
    // the result is one past the end, 7 for the six letters of README.
    EXPECT_EQ(GetExtPos(u"archive.tar.gz"), 12);
    EXPECT_EQ(GetExtPos(u"README"), 7);
    // The umlaut lies outside ASCII, so folding only A to Z would fail here.
    EXPECT_TRUE(SameFileName(u"/A/\u00C4.TXT", u"/a/\u00E4.txt"));
    EXPECT_EQ(FoldCaseFileName(u"/A/\u00C4"), u"/a/\u00E4");
}

// Fails deletion of one named entry, as a file held open elsewhere would.
class TStubbornFile : public TFileAPI {
public:
    // Compared with the last part of the path, exactly and with case, so the folder the entry lies
    // in does not matter.
    UnicodeString Stubborn;
    bool DeleteFile(const UnicodeString& path) override
    {
        // errno is set before returning false, as a failed system call leaves it; DeleteFileForced
        // puts this number into its message.
        if (ExtractFileName(path) == Stubborn) {
            errno = EBUSY;
            return false;
        }
        return TFileAPI::DeleteFile(path);
    }
};

class FileSystem : public testing::Test {
protected:
    // FileAPI is global and may point to FStub, a member of this object. It must be put back
    // before the fixture is destroyed, and TearDown runs even after a failed ASSERT.
    void TearDown() override { FileAPI = FSaved; }
    // From here until TearDown, deleting an entry of this name fails. The stub overrides nothing
    // else, so the other calls behave as in TFileAPI. Call it after the setup, just before the
    // step that should fail.
    void UseStubborn(const char16_t* name)
    {
        FStub.Stubborn = name;
        FileAPI = &FStub;
    }
    // Tmp / name gives the path as the functions under test take it, Tmp.Path() as std::filesystem
    // takes it.
    test::TTempFolder Tmp;

private:
    // Initialised when the fixture is constructed, before a test body can replace the pointer.
    TFileAPI* FSaved = FileAPI;
    TStubbornFile FStub;
};

TEST_F(FileSystem, ForceDirectoriesMakesEveryMissingFolder)
{
    EXPECT_TRUE(ForceDirectories(Tmp / "p/q/r/"));
    EXPECT_TRUE(fs::is_directory(Tmp.Path() / "p/q/r"));
    EXPECT_TRUE(ForceDirectories(Tmp / "P\\Q")) << "existing, found without case";
    PutFile(Tmp.Path() / "file", "x");
    EXPECT_FALSE(ForceDirectories(Tmp / "file/sub")) << "a file is in the way";
    EXPECT_FALSE(ForceDirectories(u""));
    // A bare name has no folder part to start from, so the call must fail instead of making a
    // folder in the current one.
    EXPECT_FALSE(ForceDirectories(u"relative-without-parent"));

    // 3000 times "d/" adds 6000 characters, more than the 4096 Linux allows for a path. The
    // folders near the top would still fit, so the check that "d" is missing shows that the length
    // is judged before the first one is made.
    UnicodeString deep = Tmp / "";
    for (int i = 0; i < 3000; ++i)
        deep += u"d/";
    EXPECT_FALSE(ForceDirectories(deep)) << "too long for the system";
    EXPECT_FALSE(fs::exists(Tmp.Path() / "d")) << "refused before anything was made";
}

TEST_F(FileSystem, PathStatusNamesWhatIsThere)
{
    fs::create_directory(Tmp.Path() / "dir");
    PutFile(Tmp.Path() / "dir/File.txt", "x");
    struct Case {
        const char* Path;
        TPathStatus Status;
        // Null where nothing was found that could have a name; the name is then not compared.
        const char16_t* Name;
        const char* Why;
    };
    constexpr Case kCases[] = {
        {"dir", psFolder, u"dir", "a folder"},
        {"dir/", psFolder, u"dir", "a folder with a separator"},
        {"DIR/file.TXT", psFile, u"File.txt", "a file, reported by its stored name"},
        {"dir/missing", psNotFound, nullptr, "the folder exists, the name does not"},
        {"missing/x", psPathNotFound, nullptr, "a folder on the way is missing"},
        {"dir/File.txt/x", psPathNotFound, nullptr, "a file on the way"},
        {"dir/File.txt/", psOther, nullptr, "a file named with a trailing separator"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // A new record for each row, so a name left by an earlier row cannot pass for this one's.
        TFindData data;
        EXPECT_EQ(GetPathStatus(Tmp / c.Path, data), c.Status);
        if (c.Name) {
            EXPECT_EQ(data.Name, c.Name);
        }
    }
    TFindData data;
    // Neither the root nor an empty path has a last name to look up, so both give psOther and not
    // a "not found" status.
    EXPECT_EQ(GetPathStatus(u"/", data), psOther) << "the root alone";
    EXPECT_EQ(GetPathStatus(u"", data), psOther);
}

TEST_F(FileSystem, DeleteFolderRemovesTreesButNeverFollowsLinks)
{
    fs::create_directories(Tmp.Path() / "tree/sub/subsub");
    fs::create_directories(Tmp.Path() / "outside");
    PutFile(Tmp.Path() / "outside/keep.txt", "keep");
    PutFile(Tmp.Path() / "tree/a.txt", "a");
    PutFile(Tmp.Path() / "tree/sub/ro.txt", "ro");
    // Read-only entries must not stop the deletion: this file and the folder subsub both lose
    // their owner's write bit.
    fs::permissions(Tmp.Path() / "tree/sub/ro.txt", fs::perms::owner_write,
                    fs::perm_options::remove);
    // The link lies inside the tree and points out of it. A deletion that went down through it
    // would take keep.txt along.
    fs::create_directory_symlink(Tmp.Path() / "outside", Tmp.Path() / "tree/sub/link");
    fs::permissions(Tmp.Path() / "tree/sub/subsub", fs::perms::owner_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(DeleteFolder(Tmp / "tree/"));
    EXPECT_FALSE(fs::exists(Tmp.Path() / "tree"));
    EXPECT_TRUE(fs::exists(Tmp.Path() / "outside/keep.txt")) << "the link's target stays";
    EXPECT_FALSE(DeleteFolder(u""));
    EXPECT_FALSE(DeleteFolder(Tmp / "tree")) << "already gone";

    // Now the path given is itself a link, not an entry met on the way down.
    fs::create_directory_symlink(Tmp.Path() / "outside", Tmp.Path() / "dirlink");
    EXPECT_TRUE(DeleteFolder(Tmp / "dirlink")) << "a link to a folder: only the link goes";
    EXPECT_TRUE(fs::exists(Tmp.Path() / "outside/keep.txt"));
}

TEST_F(FileSystem, DeleteFolderStopsAtTheFirstEntryThatStays)
{
    fs::create_directories(Tmp.Path() / "tree");
    for (const char* n : {"1", "2", "3"})
        PutFile(Tmp.Path() / "tree" / n, n);
    // The outcome depends on entries being taken in name order: 1 is deleted, 2 is refused, and 3
    // must not be reached.
    UseStubborn(u"2");
    EXPECT_FALSE(DeleteFolder(Tmp / "tree"));
    EXPECT_FALSE(fs::exists(Tmp.Path() / "tree/1"));
    EXPECT_TRUE(fs::exists(Tmp.Path() / "tree/2"));
    EXPECT_TRUE(fs::exists(Tmp.Path() / "tree/3")) << "nothing after the failure is touched";
}

TEST_F(FileSystem, DeleteFileForcedTakesReadOnlyFilesAndReportsThoseThatStay)
{
    PutFile(Tmp.Path() / "ro", "x");
    // perms::all with remove takes away every permission bit, more than the write bit alone.
    fs::permissions(Tmp.Path() / "ro", fs::perms::all, fs::perm_options::remove);
    DeleteFileForced(Tmp / "ro");
    EXPECT_FALSE(fs::exists(Tmp.Path() / "ro"));
    DeleteFileForced(Tmp / "missing");  // no error

    PutFile(Tmp.Path() / "held", "x");
    fs::permissions(Tmp.Path() / "held", fs::perms::owner_write, fs::perm_options::remove);
    UseStubborn(u"held");
    const UnicodeString held = Tmp / "held";
    // The exception must carry the cause in its text: EBUSY is 16 on Linux, so the message is "16
    // " and the path, while ErrorCode stays 0. A call that returns quietly is caught by
    // ADD_FAILURE.
    try {
        DeleteFileForced(held);
        ADD_FAILURE() << "no exception";
    } catch (const EFileAccessError& e) {
        EXPECT_EQ(e.Message(), u"16 " + held);
        EXPECT_EQ(e.ErrorCode, 0);
    }
    // Read through the stub, which inherits this call. The value must equal the read-only
    // attribute alone, so a file left writable by the failed attempt would show.
    EXPECT_EQ(FileAPI->GetFileAttributes(held), FILE_ATTRIBUTE_READONLY)
        << "the old attributes are back";
}

TEST_F(FileSystem, FoldersRenamesAndTheCurrentFolder)
{
    fs::create_directories(Tmp.Path() / "ro");
    fs::permissions(Tmp.Path() / "ro", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(RemoveDir(Tmp / "ro")) << "a read-only empty folder";
    fs::create_directories(Tmp.Path() / "full");
    PutFile(Tmp.Path() / "full/x", "x");
    EXPECT_FALSE(RemoveDir(Tmp / "full"));

    PutFile(Tmp.Path() / "a", "a");
    PutFile(Tmp.Path() / "b", "b");
    // The POSIX rename replaces an existing target without asking, so RenameFile has to prevent
    // that itself.
    EXPECT_FALSE(RenameFile(Tmp / "a", Tmp / "b")) << "an existing target stays";
    EXPECT_TRUE(RenameFile(Tmp / "a", Tmp / "c"));

    // The current folder belongs to the whole process, so it is saved here and set back at the
    // end. In between, the bare name x means full/x.
    const UnicodeString before = GetCurrentDir(false);
    ASSERT_TRUE(SetCurrentDir(Tmp / "full"));
    EXPECT_EQ(GetCurrentDir(true).back(), u'/');
    EXPECT_TRUE(FileExists(u"x"));
    ASSERT_TRUE(SetCurrentDir(before));
}

TEST_F(FileSystem, TrueCasePathWritesNamesAsStored)
{
    fs::create_directories(Tmp.Path() / "Folder/Sub");
    PutFile(Tmp.Path() / "Folder/Sub/File.TXT", "x");
    // The canonical path has no links in it, so input and expected text can differ only in the
    // parts appended below.
    const UnicodeString base = fs::canonical(Tmp.Path()).u16string();
    EXPECT_EQ(GetTrueCasePath(u"", base + u"/folder/SUB/file.txt"),
              base + u"/Folder/Sub/File.TXT");
    EXPECT_EQ(GetTrueCasePath(u"", base + u"/folder/missing"),
              UpperCase(base + u"/folder/missing"))
        << "from the first part not found on, upper case";
    EXPECT_EQ(GetTrueCasePath(u"", u"/"), u"/");
}

}  // namespace
}  // namespace kov
