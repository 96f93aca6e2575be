// File names and version texts, folder listings and the read-only state.
#include "FmxUtils.h"
#include "qxFileNameUtils.h"
#include "qxUTF8.h"
#include "qyFileUtilsEx.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kov::filenametest {
namespace {

namespace fs = std::filesystem;

// Forbidden characters turn into blanks and blanks at the ends are dropped: ":ab?" becomes " ab "
// and then "ab". A name with nothing left, such as "?" or "..", comes back empty.
TEST(FileNames, CleanFileNameBlanksWhatNamesCannotHold)
{
    struct Case {
        const char16_t* In;
        const char16_t* Out;
    };
    const Case cases[] = {
        {u"a:b", u"a b"},     {u":ab?", u"ab"},  {u"x/y\\z", u"x y z"}, {u"?", u""},
        {u"a|b*c<d>e\"f", u"a b c d e f"},       {u"..", u""},          {u"", u""},
        {u"Holiday 2024", u"Holiday 2024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanFileName(c.In), UnicodeString(c.Out)) << UnicodeToUTF8(c.In);
}

// HighIndex is the last index that may be written, so 1 leaves room for two numbers and "  3.10.2"
// gives 3 and 10. Reading ends at the first character that fits no number; a missing number before
// a dot counts as 0.
TEST(FileNames, VersionTexts)
{
    struct Case {
        const char16_t* Text;
        int32_t HighIndex;
        int32_t Count;
        std::vector<uint32_t> Values;
    };
    const Case cases[] = {
        {u"  3.10.2", 1, 2, {3, 10}},  {u".5", 1, 2, {0, 5}},      {u"1.2.3", 3, 3, {1, 2, 3}},
        {u"7", 1, 1, {7}},             {u"", 1, 0, {}},             {u"v1.2", 1, 0, {}},
        {u"4.48 beta", 2, 2, {4, 48}}, {u"1.2x3", 2, 2, {1, 2}},    {u"5", -1, 0, {}},
        {u".", 0, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        // Filled with 99, which occurs in none of the texts, so that a write past the highest
        // index shows.
        uint32_t values[4] = {99, 99, 99, 99};
        EXPECT_EQ(ParseVersionNumbers(c.Text, values, c.HighIndex), c.Count);
        for (size_t i = 0; i < c.Values.size(); ++i)
            EXPECT_EQ(values[i], c.Values[i]) << i;
        // Starts behind the last index that may be written, but at 1 at the lowest: a highest
        // index of 1 checks values 2 and 3.
        for (size_t i = size_t(std::max(c.HighIndex + 1, 1)); i < 4; ++i)
            EXPECT_EQ(values[i], 99u) << "beyond the highest index nothing is touched";
    }
    // The first number times 100 plus the second: "12.5" and "12.05" both give 1200 + 5. Of a
    // longer second number two digits count, so "1.123" gives 100 + 12, and a third number is
    // ignored.
    const std::pair<const char16_t*, uint32_t> numbers[] = {
        {u"12.5", 1205}, {u"12.05", 1205}, {u"12.5.1", 1205}, {u"4.48", 448},
        {u"7", 700},     {u"1.123", 112},  {u"", 0},          {u"abc", 0}};
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(VersionToNumber(text), number) << UnicodeToUTF8(text);
}

// The whole text has to be a finite decimal number with a point. Blanks in front are accepted, but
// a comma, trailing letters, hexadecimal, inf, nan or an overflow such as "1e999" give 0.
TEST(FileNames, DecimalNumbersOrZero)
{
    const std::pair<const char16_t*, double> cases[] = {
        {u"2.5", 2.5}, {u"-1e3", -1000}, {u"+.5", 0.5}, {u"10", 10},  {u"2,5", 0},
        {u"", 0},      {u"2.5x", 0},     {u"inf", 0},   {u"nan", 0},  {u"0x10", 0},
        {u"1e999", 0}, {u" 3", 3},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StrToFloatOrZero(text), value) << UnicodeToUTF8(text);
}

class FolderFiles : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kovfmxXXXXXX";
        Dir = ::mkdtemp(tmpl);
    }
    // Makes ro.txt writable again before the folder is removed. In a test that never created the
    // file the chmod fails without consequence.
    void TearDown() override
    {
        ::chmod((Dir + "/ro.txt").c_str(), 0644);
        fs::remove_all(Dir);
    }
    UnicodeString U(const std::string& name) const { return UTF8ToUnicode(Dir + "/" + name); }
    std::string Dir;
};

TEST_F(FolderFiles, FileNamesByMaskWithoutFolders)
{
    for (const char* name : {"libavcodec.so.60", "libAVformat.SO.60", "readme.txt"})
        std::ofstream(Dir + "/" + name) << "x";
    // A folder whose name fits the mask, to show that the listing leaves folders out.
    fs::create_directory(Dir + "/libdir.so.1");
    // An old entry, which has to be gone afterwards: the listing replaces what the vector held.
    std::vector<UnicodeString> names{u"stale"};
    ListFileNames(names, UTF8ToUnicode(Dir), u"lib*.so*");
    // The order of a listing is not relied on. Sorted by code, the capital A comes before the
    // small a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"libAVformat.SO.60", u"libavcodec.so.60"}));
    EXPECT_THROW(ListFileNames(names, U("missing"), u"*"), EFolderNotFound);
}

TEST_F(FolderFiles, ReadOnlyOnAndOff)
{
    const std::string file = Dir + "/ro.txt";
    std::ofstream(file) << "x";
    SetReadOnly(true, U("ro.txt"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // No write bit may be left for owner, group or others, whereas after switching back only the
    // owner's is required.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    uint16_t attributes = 0;
    ASSERT_TRUE(GetFileAttr(U("ro.txt"), attributes));
    EXPECT_TRUE(attributes & 1);
    SetReadOnly(false, U("ro.txt"));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    SetReadOnly(true, U("missing.txt"));
    EXPECT_FALSE(fs::exists(Dir + "/missing.txt")) << "a missing file stays missing";
}

}  // namespace
}  // namespace kov::filenametest
