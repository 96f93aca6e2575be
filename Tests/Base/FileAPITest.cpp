/*
 * Checks file access that finds names without regard to case on a file system that tells case
 * apart, together with searches, attributes and queries about the program and its folders. The
 * fixture builds a small tree in a temporary folder. Tests reach it through names in other cases
 * or with backslashes, then often compare the outcome with std::filesystem, which sees the names
 * as stored. An existing entry is looked for first, and a new name is created as written only when
 * nothing matches.
 */
#include "KovTest.h"
#include "qyFileStream.h"
#include "TestBytes.h"
#include <fstream>
#include <iterator>

namespace kov {
namespace {

namespace fs = std::filesystem;

using test::FileText;
using test::PutFile;

class FileAPICase : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Tmp.Path() / "Folder" / "Sub");
        PutFile(Tmp.Path() / "Folder/Sub/File.TXT", "file");
        PutFile(Tmp.Path() / "Folder/\xC3\x84rger.txt", "umlaut");  // "Ärger.txt"
        // These two names can exist side by side only where the file system tells case apart, and
        // the tests on exact and folded matches depend on both.
        PutFile(Tmp.Path() / "Folder/twin", "lower");
        PutFile(Tmp.Path() / "Folder/TWIN", "upper");
    }
    test::TTempFolder Tmp;
};

TEST_F(FileAPICase, NamesNotFoundAsWrittenAreFoundWithoutCase)
{
    test::TLeakCheck leaks;
    struct Case {
        const char* Asked;
        const char* Content;  // null: not found
        const char* Why;
    };
    // "Twin" is stored in neither spelling, so both files match when folded. 'T' is 0x54 and 't'
    // is 0x74, which puts TWIN first in byte order and makes "upper" the expected content.
    constexpr Case kCases[] = {
        {"Folder/Sub/File.TXT", "file", "control: the exact name"},
        {"folder/SUB/file.txt", "file", "every component in another case"},
        {"FOLDER\\sub\\FILE.txt", "file", "a stored path with backslashes"},
        {"folder/\xC3\xA4RGER.TXT", "umlaut", "letters beyond ASCII fold too"},
        {"Folder/twin", "lower", "an exact name wins over a name in another case"},
        {"Folder/TWIN", "upper", "the other exact name"},
        {"Folder/Twin", "upper", "of two matches, the first in byte order"},
        {"folder/nothing/file.txt", nullptr, "a component that matches nothing"},
        {"folder/Sub/File.TXT.bak", nullptr, "a longer name is no match"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const UnicodeString path = Tmp / c.Asked;
        auto s = ReadFile(path);
        if (!c.Content) {
            EXPECT_FALSE(s);
            EXPECT_FALSE(FileExists(path));
            // There is no stream to read in this case, so the checks below are left out.
            continue;
        }
        ASSERT_TRUE(s);
        std::string text(size_t(s->GetSize()), '\0');
        // Positions in the text count from 1, so this fills it from its first character.
        s->ReadAnsiChars(text, 1, int32_t(text.size()));
        EXPECT_EQ(text, c.Content);
        EXPECT_TRUE(FileExists(path));
    }
}

TEST_F(FileAPICase, NewNamesAreCreatedAsWrittenInFoldersFoundWithoutCase)
{
    test::TLeakCheck leaks;
    {
        // FOLDER and sub are resolved to the stored Folder and Sub, while New.txt matches nothing
        // and keeps its spelling. The block lets go of the stream before the content is read back.
        auto s = WriteFile(Tmp / "FOLDER/sub/New.txt", true);
        s->WriteAnsiString("n");
    }
    EXPECT_EQ(FileText(Tmp.Path() / "Folder/Sub/New.txt"), "n");
    {
        auto s = WriteFile(Tmp / "folder/sub/FILE.txt", true);
        s->WriteAnsiString("replaced");
    }
    EXPECT_EQ(FileText(Tmp.Path() / "Folder/Sub/File.TXT"), "replaced")
        << "an existing file in another case is the file meant";
    EXPECT_TRUE(FileAPI->CreateDirectory(Tmp / "folder/SUB/Made"));
    EXPECT_TRUE(fs::is_directory(Tmp.Path() / "Folder/Sub/Made"));
    // The source is found as New.txt although asked for as new.TXT; the target matches nothing and
    // gets the name as written.
    EXPECT_TRUE(FileAPI->MoveFileEx(Tmp / "folder/sub/new.TXT", Tmp / "FOLDER/Moved.txt", 0));
    EXPECT_EQ(FileText(Tmp.Path() / "Folder/Moved.txt"), "n");
    EXPECT_FALSE(FileAPI->MoveFileEx(Tmp / "folder/moved.txt", Tmp / "Folder/twin", 0))
        << "without the replace flag an existing target stays";
    EXPECT_TRUE(FileAPI->MoveFileEx(Tmp / "folder/moved.txt", Tmp / "Folder/twin",
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(FileText(Tmp.Path() / "Folder/twin"), "n");
    // Both twins exist at this point, so the exact spelling decides which one is deleted.
    EXPECT_TRUE(FileAPI->DeleteFile(Tmp / "FOLDER/TWIN"));
    EXPECT_FALSE(fs::exists(Tmp.Path() / "Folder/TWIN"));
}

TEST_F(FileAPICase, SearchesMatchMasksWithoutCaseInNameOrder)
{
    test::TLeakCheck leaks;
    struct Case {
        const char* Path;
        std::vector<std::u16string> Names;
        const char* Why;
    };
    // Folded, TWIN and twin are equal, so their bytes decide and the upper case name comes first.
    // The folded umlaut lies beyond the ASCII letters and therefore sorts last.
    const Case kCases[] = {
        {"Folder/*.*", {u".", u"..", u"Sub", u"TWIN", u"twin", u"\u00C4rger.txt"},
         "everything, sorted by folded name, then by bytes"},
        {"folder/*.TXT", {u"\u00C4rger.txt"}, "mask and folder without case"},
        {"Folder/?WIN", {u"TWIN", u"twin"}, "? stands for one character"},
        {"Folder/sub/file.txt", {u"File.TXT"}, "a single name reports its stored form"},
        {"Folder/*.jpg", {}, "nothing matches"},
        {"Missing/*.*", {}, "a missing folder"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TFindData data;
        std::vector<std::u16string> names;
        TFindHandle h = FileAPI->FindFirstFile(Tmp / c.Path, data);
        if (h) {
            // FindFirstFile has already filled in the first entry, so its name is taken before the
            // next one is asked for.
            do
                names.push_back(data.Name);
            while (FileAPI->FindNextFile(h, data));
            // FindNextFile only answers false when it stops, so errno has to tell a search that
            // ran out from one that failed.
            EXPECT_EQ(errno, 0) << "the normal end of a search";
            FileAPI->FindClose(h);
        } else {
            // A missing folder and a mask that matches nothing give the same error.
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(names, c.Names);
    }
}

TEST_F(FileAPICase, SearchDataDescribeTheEntry)
{
    test::TLeakCheck leaks;
    TFindData data;
    // Without a mask the path names the folder itself, so the data describe Sub and not its
    // content.
    TFindHandle h = FileAPI->FindFirstFile(Tmp / "Folder/Sub", data);
    ASSERT_TRUE(h);
    FileAPI->FindClose(h);
    EXPECT_EQ(data.Attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.Size, 0);

    PutFile(Tmp.Path() / ".hidden", "12345");
    // Without the owner's write permission the file counts as read-only; the leading dot of its
    // name makes it hidden.
    fs::permissions(Tmp.Path() / ".hidden", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_symlink(Tmp.Path() / ".hidden", Tmp.Path() / "link");
    h = FileAPI->FindFirstFile(Tmp / ".hidden", data);
    ASSERT_TRUE(h);
    FileAPI->FindClose(h);
    EXPECT_EQ(data.Attributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(data.Size, 5);
    EXPECT_GT(data.Modified, 0);
    // The link takes read-only from its target, but hidden follows the link's own name, which has
    // no dot.
    EXPECT_EQ(FileAPI->GetFileAttributes(Tmp / "link"),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT);
    // Setting 0 clears read-only by giving back the write permission. Hidden comes from the name
    // and stays.
    EXPECT_TRUE(FileAPI->SetFileAttributes(Tmp / ".HIDDEN", 0));
    EXPECT_EQ(FileAPI->GetFileAttributes(Tmp / ".hidden"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(FileAPI->GetFileAttributes(Tmp / "Folder/Sub/File.TXT"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FileAPI->GetFileAttributes(Tmp / "nothing"), INVALID_FILE_ATTRIBUTES);
}

TEST(FileAPI, ProgramAndFolderQueries)
{
    const UnicodeString exe = FileAPI->GetModuleFileName(nullptr);
    EXPECT_EQ(fs::path(exe).filename(), "kov_tests_base");
    EXPECT_NE(FileAPI->GetCommandLine().find(u"kov_tests_base"), UnicodeString::npos);
    test::TTempFolder tmp;
    // The current directory belongs to the whole process, so it is kept here and put back before
    // the temporary folder goes.
    const UnicodeString before = FileAPI->GetCurrentDirectory();
    ASSERT_TRUE(FileAPI->SetCurrentDirectory(tmp / ""));
    // The temporary path may lead through symbolic links, while the system reports the resolved
    // folder, hence the canonical form.
    EXPECT_EQ(fs::path(FileAPI->GetCurrentDirectory()), fs::canonical(tmp.Path()));
    ASSERT_TRUE(FileAPI->SetCurrentDirectory(before));
    std::string shortPath;
    // The backslash becomes a slash, and U+00E9 becomes the two UTF-8 bytes C3 A9.
    EXPECT_TRUE(FileAPI->GetShortPathName(u"a\\b\u00E9", shortPath));
    EXPECT_EQ(shortPath, "a/b\xC3\xA9");
    EXPECT_EQ(FileAPI->GetFileVersion(exe), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kov
