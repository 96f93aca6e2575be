// Whole folders through the zipper and unzipper, and file and folder copying.
#include "ZipTestHelpers.h"
#include "qxFileCopyUtils.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qxStrings.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include <filesystem>

namespace kov {
namespace {

using ziptest::AddEntries;
using ziptest::Bytes;
using ziptest::ExtractAll;
using ziptest::FilesBelow;
using ziptest::HaveTool;
using ziptest::OpenFile;
using ziptest::ReadFileBytes;
using ziptest::RunTool;
using ziptest::SampleBytes;
using ziptest::TScratch;
using ziptest::TextBytes;
using ziptest::WriteFileBytes;
namespace fs = std::filesystem;

// The scratch folder gives its paths as std::string in the system's encoding, while the classes
// under test take UnicodeString.
UnicodeString U(const std::string& s)
{
    return FromOsText(s);
}

// Builds five files and returns them as read back from disk, keyed by their path below root with
// backslashes, the form in which archives name them. They include a large file, an empty one and
// one whose name is not ASCII. Tests that expect a count of 5 depend on this set.
std::map<std::u16string, Bytes> MakePackage(const std::string& root)
{
    fs::create_directories(root + "/sub/deeper");
    WriteFileBytes(root + "/top.txt", TextBytes("top\n"));
    WriteFileBytes(root + "/sub/a.txt", SampleBytes(100000, 1));
    WriteFileBytes(root + "/sub/b.txt", TextBytes("b"));
    WriteFileBytes(root + "/sub/deeper/empty", {});
    WriteFileBytes(root + "/sub/Ünïcode.txt", TextBytes("ü"));
    return FilesBelow(root);
}

std::vector<std::u16string> NamesIn(const std::string& zip)
{
    // The names come from really unpacking the archive, so each entry has to be readable and not
    // just listed.
    auto s = OpenFile(zip, false);
    std::vector<std::u16string> names;
    for (const auto& [name, data] : ExtractAll(*s))
        names.push_back(name);
    return names;
}

// ---- Zipper ----

TEST(FileZipper, NamesAreRelativeToTheFolderOrItsParent)
{
    test::TLeakCheck leaks;
    TScratch dir;
    const auto files = MakePackage(dir / "pkg");
    auto zipper = New<TFileZipper>();
    ASSERT_TRUE(zipper->ZipFolder(U(dir / "plain.zip"), U(dir / "pkg"), false));
    ASSERT_TRUE(zipper->ZipFolder(U(dir / "parent.zip"), U(dir / "pkg/"), true));
    {
        auto s = OpenFile(dir / "plain.zip", false);
        EXPECT_EQ(ExtractAll(*s), files);
    }
    // The same files with the folder's own name in front, so sub\\a.txt becomes pkg\\sub\\a.txt.
    std::map<std::u16string, Bytes> withParent;
    for (const auto& [name, data] : files)
        withParent[u"pkg\\" + name] = data;
    auto s = OpenFile(dir / "parent.zip", false);
    EXPECT_EQ(ExtractAll(*s), withParent);
    // Files describes the last run alone: after two runs it holds 5 names, not 10.
    EXPECT_EQ(zipper->Files.size(), files.size());
    if (HaveTool("unzip")) {
        std::string out;
        // A second opinion from a separate program, where it is installed. The / binds tighter
        // than the +, so the path is joined before the quotes go round it.
        EXPECT_EQ(RunTool("unzip -tqq '" + dir / "parent.zip" + "'", &out), 0) << out;
    }
}

TEST(FileZipper, SeveralFoldersAndEmptyOnes)
{
    TScratch dir;
    MakePackage(dir / "pkg");
    fs::create_directories(dir / "other/x");
    WriteFileBytes(dir / "other/x/o.txt", TextBytes("o"));
    // Holds a folder but no file, which for the zipper is the same as holding nothing.
    fs::create_directories(dir / "empty/inner");
    auto zipper = New<TFileZipper>();
    const UnicodeString folders[] = {U(dir / "pkg"), U(dir / "other"), U(dir / "top-file")};
    // Written after its path went into the array, which is soon enough: the array holds text, and
    // the disk is looked at only by ZipFolders.
    WriteFileBytes(dir / "top-file", TextBytes("a file contributes nothing"));
    ASSERT_TRUE(zipper->ZipFolders(U(dir / "many.zip"), folders, false));
    const auto names = NamesIn(dir / "many.zip");
    EXPECT_NE(std::find(names.begin(), names.end(), u"other\\x\\o.txt"), names.end())
        << "a folder outside the first is named from its own name";
    EXPECT_NE(std::find(names.begin(), names.end(), u"sub\\a.txt"), names.end());
    // A folder without files makes no archive.
    EXPECT_FALSE(zipper->ZipFolder(U(dir / "none.zip"), U(dir / "empty"), false));
    EXPECT_FALSE(fs::exists(dir / "none.zip"));
}

TEST(FileZipper, CancellingOrAFailingFileLeavesNoArchive)
{
    test::TLeakCheck leaks;
    TScratch dir;
    MakePackage(dir / "pkg");
    auto zipper = New<TFileZipper>();
    std::vector<int32_t> seen;
    zipper->OnFileProgress = [&](TFileZipper&, const UnicodeString&, int32_t index,
                                 int32_t count, bool& cancel) {
        seen.push_back(index);
        EXPECT_EQ(count, 5);
        // Set on the second file, so the callback sees indexes 0 and 1 and must not be called for
        // a third.
        cancel = index == 1;
    };
    EXPECT_THROW(zipper->ZipFolder(U(dir / "c.zip"), U(dir / "pkg"), false), EArchiveAbort);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
    // By then the first file had its turn, so an archive already begun has to be removed.
    EXPECT_FALSE(fs::exists(dir / "c.zip"));

    // A file that is gone by the time it is packed.
    zipper->OnFileProgress = [&](TFileZipper& z, const UnicodeString& name, int32_t index,
                                 int32_t, bool&) {
        // The list of files is complete before packing begins, so the third one is found and then
        // missing when it is opened. This works only because the callback runs before the file is
        // read.
        if (index == 2)
            fs::remove(ToOsText(name));
        (void)z;
    };
    EXPECT_THROW(zipper->ZipFolder(U(dir / "f.zip"), U(dir / "pkg"), false), EFileError);
    EXPECT_FALSE(fs::exists(dir / "f.zip"));
}

// ---- Unzipper ----

TEST(FileUnzipper, UnpacksTreesAndReplacesFilesWhole)
{
    test::TLeakCheck leaks;
    TScratch dir;
    const auto files = MakePackage(dir / "pkg");
    auto zipper = New<TFileZipper>();
    ASSERT_TRUE(zipper->ZipFolder(U(dir / "p.zip"), U(dir / "pkg"), false));
    // An older, longer file where an entry goes.
    fs::create_directories(dir / "out/sub");
    // The entry for this name is a single byte. Writing over the old file without cutting it would
    // leave 4999 times x behind it.
    WriteFileBytes(dir / "out/sub/b.txt", Bytes(5000, 'x'));
    auto unzipper = New<TFileUnzipper>();
    int calls = 0;
    unzipper->OnFileProgress = [&](TFileUnzipper&, const UnicodeString&, int32_t, int32_t count,
                                   bool&) {
        ++calls;
        EXPECT_EQ(count, 5);
    };
    unzipper->UnzipToFolder(U(dir / "p.zip"), U(dir / "out"));
    EXPECT_EQ(FilesBelow(dir / "out"), files);
    // One call for each file; the folders made on the way are not reported.
    EXPECT_EQ(calls, 5);
    // From a stream instead of the named file.
    unzipper->SourceStream = OpenFile(dir / "p.zip", false);
    unzipper->UnzipToFolder(u"ignored", U(dir / "out2"));
    EXPECT_EQ(FilesBelow(dir / "out2"), files);
}

TEST(FileUnzipper, MakesTheFolderEntriesOfOtherTools)
{
    KOV_NEED_TOOL("zip");
    TScratch dir;
    const auto files = MakePackage(dir / "pkg");
    // Made after the map was taken, so files does not know of it.
    fs::create_directories(dir / "pkg/empty folder");
    std::string out;
    // Changing into pkg and packing "." keeps pkg out of the names. With -r the tool also writes
    // entries for folders, which is how the empty one gets into the archive.
    ASSERT_EQ(RunTool("cd '" + dir / "pkg" + "' && zip -qr '" + dir / "t.zip" + "' .", &out), 0)
        << out;
    New<TFileUnzipper>()->UnzipToFolder(U(dir / "t.zip"), U(dir / "out"));
    EXPECT_EQ(FilesBelow(dir / "out"), files);
    // Needs its own check, because FilesBelow reports files and passes over empty folders.
    EXPECT_TRUE(fs::is_directory(dir / "out/empty folder"));
}

TEST(FileUnzipper, RefusesNamesThatLeaveTheFolder)
{
    TScratch dir;
    struct SlipCase {
        const char16_t* Name;
        const char* Why;
    };
    // In the second name ok leads one folder down and the two steps back end one above the target.
    // The last name would stay inside, but a dot as a component is refused as well.
    const SlipCase cases[] = {
        {u"..\\evil.txt", "a parent step"},
        {u"ok\\..\\..\\evil.txt", "steps out after a step in"},
        {u"\\evil.txt", "an absolute name"},
        {u"a\\.\\b", "a dot component"},
    };
    for (const SlipCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::string zip = dir / "slip.zip";
        {
            // The block closes the stream, so the archive is complete on disk before the unzipper
            // opens it.
            auto s = OpenFile(zip, true);
            // The harmless entry comes first. If names were checked one by one while unpacking,
            // good.txt would already be written, so the empty folder below shows that all names
            // are checked beforehand.
            AddEntries(*s, {{u"good.txt", TextBytes("g"), 0}, {c.Name, TextBytes("evil"), 0}},
                       0);
        }
        // Made anew for each row, so files left by an earlier one cannot spoil the check for
        // emptiness.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        KOV_EXPECT_THROW_MSG(New<TFileUnzipper>()->UnzipToFolder(U(zip), U(dir / "out")),
                             EArchiveError, "The entry");
        // The place beside out where ..\\evil.txt would land.
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing written at all";
    }
}

TEST(FileUnzipper, ReportsDamageAndCancelling)
{
    TScratch dir;
    const std::string zip = dir / "d.zip";
    {
        auto s = OpenFile(zip, true);
        AddEntries(*s, {{u"a.txt", TextBytes("aaaa"), 0}, {u"b.txt", TextBytes("bbbb"), 0}}, 0);
    }
    Bytes bytes = ReadFileBytes(zip);
    // The local header takes 30 bytes and the name a.txt 5 more, so the data starts at offset 35.
    // Changing a byte there leaves the headers whole, and only the checksum can reveal it.
    bytes[30 + 5] ^= 0xFF;  // a.txt's data
    WriteFileBytes(dir / "bad.zip", bytes);
    KOV_EXPECT_THROW_MSG(New<TFileUnzipper>()->UnzipToFolder(U(dir / "bad.zip"), U(dir / "o")),
                         EArchiveError, "a.txt: CRC doesn' match");
    auto unzipper = New<TFileUnzipper>();
    // Cancels on the very first call. A cancelled run ends in EArchiveAbort, unlike damage, which
    // raises EArchiveError.
    unzipper->OnFileProgress = [](TFileUnzipper&, const UnicodeString&, int32_t, int32_t,
                                  bool& cancel) { cancel = true; };
    EXPECT_THROW(unzipper->UnzipToFolder(U(zip), U(dir / "c")), EArchiveAbort);
    EXPECT_THROW(New<TFileUnzipper>()->UnzipToFolder(U(dir / "missing.zip"), U(dir / "m")),
                 EFileOpenError);
}

TEST(FileUnzipper, LoadsTheLinesOfTextFiles)
{
    TScratch dir;
    // Starts with the mark FF FE for UTF-16, low byte first. The first line ends in CR LF and the
    // second in LF alone; both must count as one line end, and the last one must not begin a
    // third, empty line.
    const Bytes utf16 = {0xFF, 0xFE, 'o', 0, 'n', 0, 'e', 0, '\r', 0, '\n', 0,
                         0xFC, 0, '\n', 0};
    WriteFileBytes(dir / "lines.txt", utf16);
    auto list = New<TStringList>();
    EXPECT_TRUE(LoadTextFileLines(U(dir / "lines.txt"), *list));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetString(0), u"one");
    EXPECT_EQ(list->GetString(1), u"ü");
    // A missing file gives false and raises nothing.
    EXPECT_FALSE(LoadTextFileLines(U(dir / "none.txt"), *list));
}

// ---- Copying ----

TEST(FileCopier, SingleFilesAskBeforeOverwriting)
{
    test::TLeakCheck leaks;
    TScratch dir;
    WriteFileBytes(dir / "src", SampleBytes(200000, 3));
    WriteFileBytes(dir / "dst", TextBytes("old"));
    // The target exists and may not be replaced here, so the copy is refused and the old text must
    // still be there.
    EXPECT_EQ(CopySingleFile(U(dir / "src"), U(dir / "dst"), true, true, false), cfTargetRefused);
    EXPECT_EQ(ReadFileBytes(dir / "dst"), TextBytes("old"));
    auto copier = New<TFileCopier>();
    // A refusal given by the callback counts as cancelling. Without one, the same situation gives
    // cfTargetRefused, so a caller can tell a user's answer from a target that cannot be taken.
    copier->OnOverwrite = [](TFileCopier&, const UnicodeString&, const UnicodeString&) {
        return false;
    };
    EXPECT_EQ(copier->CopyFile(U(dir / "src"), U(dir / "dst")), cfCancelled);
    copier->OnOverwrite = nullptr;
    // Takes the place of the question, as no callback is set any more.
    copier->Overwrite = true;
    fs::permissions(dir / "dst", fs::perms::owner_read);  // read-only targets are cleared
    EXPECT_EQ(copier->CopyFile(U(dir / "src"), U(dir / "dst")), cfCopied);
    EXPECT_EQ(ReadFileBytes(dir / "dst"), ReadFileBytes(dir / "src"));
    // Just the one finished copy: the cancelled attempt before it adds nothing.
    EXPECT_EQ(copier->TotalBytes, 200000);
    EXPECT_EQ(copier->CopyFile(U(dir / "missing"), U(dir / "x")), cfNoSource);
    fs::create_directories(dir / "folder");
    // A folder is accepted on neither side: as a target it is refused even with Overwrite set, and
    // as a source it counts as not there.
    EXPECT_EQ(copier->CopyFile(U(dir / "src"), U(dir / "folder")), cfTargetRefused);
    EXPECT_EQ(copier->CopyFile(U(dir / "folder"), U(dir / "x")), cfNoSource);
}

TEST(FileCopier, CancellingLeavesNoPartialTargetAndTimesAreKept)
{
    TScratch dir;
    WriteFileBytes(dir / "src", SampleBytes(300000, 4));
    auto copier = New<TFileCopier>();
    copier->BufferSize = 1;  // cut to 16 KiB
    int blocks = 0;
    copier->OnProgress = [&](TFileCopier&, const UnicodeString&, const UnicodeString&,
                             int64_t done, int64_t size, bool& cancel) {
        EXPECT_EQ(size, 300000);
        // Blocks is raised only after this check, so the calls come with 0, 16384 and 32768 bytes
        // done. The first comes before anything is copied, and the third cancels with most of the
        // 300000 bytes still to go.
        EXPECT_EQ(done, int64_t(blocks) * 16384);
        cancel = ++blocks == 3;
    };
    EXPECT_EQ(copier->CopyFile(U(dir / "src"), U(dir / "dst")), cfCancelled);
    // Blocks had been written by then, so the unfinished target has to be deleted again.
    EXPECT_FALSE(fs::exists(dir / "dst"));

    copier->OnProgress = nullptr;
    // 3 February 2001, long past, so a copy that did not take over the times would show the
    // present year.
    const TSystemTime when{2001, 2, 0, 3, 4, 5, 6, 0};
    ASSERT_TRUE(SetFileTimes(U(dir / "src"), when, when, when));
    EXPECT_EQ(copier->CopyFile(U(dir / "src"), U(dir / "dst")), cfCopied);
    TSystemTime created, accessed, modified;
    ASSERT_TRUE(GetFileTimes(U(dir / "dst"), created, accessed, modified));
    EXPECT_EQ(modified.Year, 2001);
    EXPECT_EQ(modified.Minute, 5);
    EXPECT_EQ(modified.Second, 6);
}

TEST(FileCopier, FolderTreesCopyCountAndFilter)
{
    test::TLeakCheck leaks;
    TScratch dir;
    const auto files = MakePackage(dir / "pkg");
    // Added after the map was taken, since FilesBelow would not show it anyway; it is looked for
    // by name below.
    fs::create_directories(dir / "pkg/empty");
    auto copier = New<TFileCopier>();
    copier->CountOnly = true;
    EXPECT_TRUE(copier->CopyFolder(U(dir / "pkg"), U(dir / "counted")));
    EXPECT_FALSE(fs::exists(dir / "counted")) << "counting makes nothing";
    int64_t bytes = 0;
    // The sum to expect is 4 + 100000 + 1 + 0 + 2 = 100007 bytes, with ü taking two in UTF-8.
    for (const auto& [name, data] : files)
        bytes += int64_t(data.size());
    EXPECT_EQ(copier->TotalBytes, bytes);

    EXPECT_TRUE(CopyFolderTree(U(dir / "pkg"), U(dir / "copy"), true, true, false));
    EXPECT_EQ(FilesBelow(dir / "copy"), files);
    EXPECT_TRUE(fs::is_directory(dir / "copy/empty"));

    copier->CountOnly = false;
    // Refusing the folder sub keeps out everything below it, although the files there have other
    // names. Of the five files only top.txt remains, in the target as in FileCount.
    copier->OnFilter = [](TFileCopier&, const UnicodeString&, const TFileParams& e) {
        return e.Name != u"sub";
    };
    EXPECT_TRUE(copier->CopyFolder(U(dir / "pkg"), U(dir / "filtered")));
    EXPECT_EQ(FilesBelow(dir / "filtered").size(), 1u);
    EXPECT_EQ(copier->FileCount, 1);
}

}  // namespace
}  // namespace kov
