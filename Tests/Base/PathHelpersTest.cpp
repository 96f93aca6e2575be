/*
 * Checks helpers that split, unquote, shorten and resolve paths as text, and one that searches
 * real folders. The text helpers are run on fixed inputs, with Windows and Unix separators side by
 * side. The folder search works on a tree built under the test's temporary directory and reports
 * each hit through a callback, whose return value becomes the index of the newest one.
 */
#include "KovTest.h"
#include "qxPathHelpers.h"
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kov {
namespace {

TEST(PathParts, LastPartAndParent)
{
    struct Case {
        const char16_t* Path;
        const char16_t* Last;
        const char16_t* ParentKeep;
        const char16_t* Parent;
        const char* Why;
    };
    // One separator at the end is dropped first, then the text is split at the last one left. So
    // a\/ becomes a\, with an empty last part and the parent a.
    const Case cases[] = {
        {u"C:\\a\\b", u"b", u"C:\\a\\", u"C:\\a", "Windows separators"},
        {u"C:\\a\\b\\", u"b", u"C:\\a\\", u"C:\\a", "one separator at the end is ignored"},
        {u"a/b", u"b", u"a/", u"a", "forward slashes"},
        {u"/home/u/x.txt", u"x.txt", u"/home/u/", u"/home/u", "a native path"},
        {u"b", u"b", u"", u"", "no separator"},
        {u"", u"", u"", u"", "empty"},
        {u"/", u"", u"", u"", "a lone separator"},
        {u"a\\/", u"", u"a\\", u"a", "two separators at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ExtractLastPathPart(c.Path), c.Last);
        EXPECT_EQ(ExtractParentPath(c.Path, true), c.ParentKeep);
        EXPECT_EQ(ExtractParentPath(c.Path, false), c.Parent);
    }
}

TEST(PathParts, UnquotesOnlyAWholeQuotedText)
{
    struct Case {
        const char16_t* In;
        bool Result;
        const char16_t* Out;
    };
    // A lone quote mark is the first and the last character at once but makes no pair. When the
    // result is false the text stays unchanged.
    const Case cases[] = {
        {u"\"a b\"", true, u"a b"}, {u"\"\"", true, u""}, {u"\"", false, u"\""},
        {u"\"a", false, u"\"a"},    {u"a\"", false, u"a\""}, {u"", false, u""},
    };
    for (const Case& c : cases) {
        UnicodeString s = c.In;
        EXPECT_EQ(UnquoteString(s), c.Result) << std::string(s.begin(), s.end());
        EXPECT_EQ(s, c.Out);
    }
}

TEST(PathParts, ShortensProgramsInTheBaseFolder)
{
    // The base folder is that of the file in the first argument, compared without case. Programs
    // elsewhere keep their full path and lose only the quotes.
    EXPECT_EQ(ShortenToBaseFolder(u"c:\\Prog\\main.exe", u"\"C:\\PROG\\tool.exe\""), u"tool.exe");
    EXPECT_EQ(ShortenToBaseFolder(u"c:\\Prog\\main.exe", u"\"C:\\Other\\tool.exe\""),
              u"C:\\Other\\tool.exe");
    EXPECT_EQ(ShortenToBaseFolder(u"/opt/kov/main", u"/OPT/Kov/tool"), u"tool");
    EXPECT_EQ(ShortenToBaseFolder(u"/opt/kov/main", u"\\opt\\kov\\tool"), u"tool")
        << "either separator";
}

TEST(PathParts, TakesTheProgramOutOfACommandLine)
{
    // Leading blanks are skipped. A quoted program may contain blanks, an unquoted one ends at the
    // first blank, and a relative one is resolved against the folder of the first argument.
    EXPECT_EQ(ResolveCommandPath(u"/opt/kov/main", u"  \"My Tools/run it\" -x \"y\""),
              u"/opt/kov/My Tools/run it");
    EXPECT_EQ(ResolveCommandPath(u"/opt/kov/main", u"tool -x"), u"/opt/kov/tool");
    EXPECT_EQ(ResolveCommandPath(u"/opt/kov/main", u"/usr/bin/env a"), u"/usr/bin/env");
    EXPECT_EQ(ResolveCommandPath(u"/opt/kov/main", u"\"../up\""), u"/opt/up");
}

TEST(PathParts, FindsTheNewestSubfolderHoldingAFile)
{
    // The process id keeps test runs at the same time apart.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      ("kov_newest_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const UnicodeString folder = UnicodeString(dir.u16string());
    std::vector<UnicodeString> names;
    // Returns the index of the name just added: 0 for the first, 1 for the second.
    auto add = [&](const UnicodeString& n) {
        names.push_back(n);
        return int32_t(names.size()) - 1;
    };
    // Starts at a value no empty search can give, so -1 proves that the call writes it.
    int32_t index = 5;
    FindNewestSubfolder(folder, u"settings.ini", add, index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(names.empty());

    for (const char* sub : {"1.0", "2.0", "3.0"}) {
        std::filesystem::create_directories(dir / sub);
        if (std::string(sub) != "2.0")
            std::ofstream(dir / sub / "settings.ini") << "x";
    }
    std::ofstream(dir / "settings.ini") << "a file beside the folders counts for nothing";
    FindNewestSubfolder(folder, u"settings.ini", add, index);
    ASSERT_EQ(names.size(), 2u) << "only the folders holding the file";
    EXPECT_EQ(names[0], u"1.0");
    EXPECT_EQ(names[1], u"3.0");
    // The two folders are made so close together that their times may be equal, so either index is
    // accepted.
    EXPECT_GE(index, 0) << "one of them is the newest";

    names.clear();
    FindNewestSubfolder(folder + u"/missing", u"settings.ini", add, index);
    // The search before left an index of 0 or more, so this shows that it is reset.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(names.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kov
