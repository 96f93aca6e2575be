// The rows of the file information dialog over pictures made at test time with ImageMagick and
// tagged with exiftool: the general group of a bare JPEG, portrait and landscape, the EXIF and
// IPTC rows, hostile tags cut and shown as text, and files that cannot be read.
#include "FileInfoRows.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

class FileInfoRowsFiles : public testing::Test {
protected:
    std::filesystem::path Folder;
    TRef<TIniFile> English = New<TIniFile>();
    TTranslateHook SavedHook = TranslateHook;

    void SetUp() override
    {
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
        TranslateHook = [this](const UnicodeString& s, const UnicodeString& k,
                               const UnicodeString& d) { return English->ReadString(s, k, d); };
        if (std::system("convert -version >/dev/null 2>&1") != 0 ||
            std::system("exiftool -ver >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick or exiftool is not installed";
        char tmpl[] = "/tmp/kov-fileinfo.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Folder = tmpl;
    }
    void TearDown() override
    {
        TranslateHook = SavedHook;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder);
    }
    std::string Jpeg(const char* name, const char* size)
    {
        const std::string file = (Folder / name).string();
        EXPECT_EQ(std::system(("convert -size " + std::string(size) + " xc:blue -strip '" +
                               file + "'").c_str()),
                  0);
        return file;
    }
    static void Tag(const std::string& file, const std::string& tags)
    {
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original " + tags + " '" + file + "'")
                                  .c_str()),
                  0);
    }
    // "key=value" for each row, "[key]" for a group.
    static std::vector<std::string> Listed(const std::string& file, int32_t kind = fikPicture)
    {
        std::vector<std::string> out;
        for (const TFileInfoRow& r : FileInfoRows(UTF8ToUnicode(file), kind))
            out.push_back(r.Group ? "[" + UnicodeToUTF8(r.Key) + "]"
                                  : UnicodeToUTF8(r.Key) + "=" + UnicodeToUTF8(r.Value));
        return out;
    }
    static std::string Value(const std::vector<std::string>& rows, const std::string& key)
    {
        for (const std::string& r : rows)
            if (r.rfind(key + "=", 0) == 0)
                return r.substr(key.size() + 1);
        return "<none>";
    }
};

TEST_F(FileInfoRowsFiles, ABareJpegShowsTheGeneralGroupAndItsSizeOnly)
{
    const std::string file = Jpeg("bare.jpg", "24x16");
    const std::vector<std::string> rows = Listed(file);
    ASSERT_EQ(rows.size(), 9u) << "no EXIF or IPTC group";
    EXPECT_EQ(rows[0], "[1]");
    EXPECT_EQ(rows[1], "2=bare.jpg");
    EXPECT_EQ(rows[2], "3=Picture");
    EXPECT_EQ(rows[3], "4=" + Folder.string());
    EXPECT_EQ(Value(rows, "5").rfind(std::to_string(std::filesystem::file_size(file)) + " ", 0), 0u)
        << Value(rows, "5");
    EXPECT_NE(Value(rows, "6").find("  "), std::string::npos) << "date, two spaces, time";
    EXPECT_EQ(rows[7], "[34]");
    EXPECT_EQ(rows[8], "15=24 x 16");

    // The kinds' captions.
    EXPECT_EQ(Value(Listed(file, fikVideo), "3"), "Video");
    EXPECT_EQ(Value(Listed(file, fikAudio), "3"), "Audio");
}

TEST_F(FileInfoRowsFiles, ExifAndIptcRowsInTheirOrderAndThePicturesOrientation)
{
    struct OrientationCase { const char* Size; const char* Shown; };
    constexpr OrientationCase kCases[] = {{"108x192", "Portrait"}, {"192x108", "Landscape"},
                                          {"64x64", "Landscape"}};
    std::string files;
    for (const OrientationCase& c : kCases)
        files += "'" + Jpeg((std::string(c.Size) + ".jpg").c_str(), c.Size) + "' ";
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-EXIF:Make=Kovcam' "
                           "'-EXIF:Model=K1' '-EXIF:ISO=0' '-IPTC:ObjectName=Title' "
                           "'-IPTC:By-line=Eva' '-IPTC:By-line+=Ola' '-IPTC:City=Bergen' " +
                           files)
                              .c_str()),
              0);
    for (const OrientationCase& c : kCases) {
        SCOPED_TRACE(c.Size);
        const std::vector<std::string> rows = Listed((Folder / (std::string(c.Size) + ".jpg")).string());
        EXPECT_EQ(Value(rows, "103"), c.Shown);
        EXPECT_EQ(Value(rows, "101"), "Kovcam");
        EXPECT_EQ(Value(rows, "102"), "K1");
        EXPECT_EQ(Value(rows, "126"), "Auto") << "ISO 0";
        EXPECT_EQ(Value(rows, "100"), "<none>") << "an empty tag gives no row";
        EXPECT_EQ(Value(rows, "201"), "Title");
        EXPECT_EQ(Value(rows, "203"), "Eva") << "the first by-line only";
        EXPECT_EQ(Value(rows, "205"), "Bergen");
        const auto at = [&](const std::string& r) {
            return std::find(rows.begin(), rows.end(), r) - rows.begin();
        };
        EXPECT_LT(at("[99]"), at("[200]"));
        EXPECT_LT(at("201=Title"), at("205=Bergen")) << "the dialog's order, not the file's";
    }
}

TEST_F(FileInfoRowsFiles, HostileTagsAreCutAndShownAsText)
{
    const std::string file = Jpeg("hostile.jpg", "16x16");
    const std::string longText(5000, 'x');
    Tag(file, "'-IPTC:Headline=$(rm -rf /)' '-EXIF:Artist=" + longText + "'");
    const std::vector<std::string> rows = Listed(file);
    EXPECT_EQ(Value(rows, "210"), "$(rm -rf /)");
    EXPECT_EQ(Value(rows, "110").size(), kFileInfoValueCap);
}

TEST_F(FileInfoRowsFiles, AMissingOrUnreadableFileListsNothing)
{
    EXPECT_TRUE(Listed((Folder / "gone.jpg").string()).empty());
    EXPECT_TRUE(Listed(Folder.string()).empty()) << "a folder";
    EXPECT_TRUE(Listed("").empty());
    const std::string sub = (Folder / "locked").string();
    std::filesystem::create_directory(sub);
    const std::string file = Jpeg("locked/a.jpg", "8x8");
    std::filesystem::permissions(sub, std::filesystem::perms::none);
    if (geteuid() != 0)
        EXPECT_TRUE(Listed(file).empty()) << "no permission: as for a missing file";
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kov
