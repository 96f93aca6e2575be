// The rows of the file information dialog over pictures made at test time with ImageMagick and
// tagged with exiftool: the general group of a bare JPEG, portrait and landscape, the EXIF and
// IPTC rows, hostile tags cut and shown as text, and files that cannot be read; over videos and
// sounds made with ffmpeg: the stream rows, the tags, the language row and the interlace row.
#include "FileInfoRows.h"
#include "MediaStartup.h"
#include "Startup.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

// Makes its sample files with command line tools in a temporary folder of its own for each test,
// and turns the dialog's rows into plain strings that the tests compare by key number.
class FileInfoRowsFiles : public testing::Test {
protected:
    // The FFmpeg binding's module, as the program starts it.
    static void SetUpTestSuite() { StartModules(MediaModuleSteps()); }

    std::filesystem::path Folder;
    TRef<TIniFile> English = New<TIniFile>();
    // Reads English when a text is asked for, so it can be set up before SetUp loads the file.
    // English is declared first and so outlives this scope.
    test::TTranslationScope Texts{[this](const UnicodeString& s, const UnicodeString& k,
                                         const UnicodeString& d) {
        return English->ReadString(s, k, d);
    }};

    void SetUp() override
    {
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
        // Comes before the folder is made, so a skipped test leaves Folder empty and nothing to
        // remove.
        if (std::system("convert -version >/dev/null 2>&1") != 0 ||
            std::system("exiftool -ver >/dev/null 2>&1") != 0 ||
            std::system("ffmpeg -version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick, exiftool or ffmpeg is not installed";
        // mkdtemp overwrites the X characters with the name it chose, so this must be a writable
        // array.
        char tmpl[] = "/tmp/kov-fileinfo.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Folder = tmpl;
    }
    void TearDown() override
    {
        // Folder is empty when SetUp stopped early, and then there is nothing to delete.
        if (!Folder.empty())
            std::filesystem::remove_all(Folder);
    }
    // The strip option removes metadata, so the file starts with no EXIF or IPTC tags and a test
    // adds just those it needs. The path is returned even when the command fails.
    std::string Jpeg(const char* name, const char* size)
    {
        const std::string file = (Folder / name).string();
        EXPECT_EQ(std::system(("convert -size " + std::string(size) + " xc:blue -strip '" +
                               file + "'").c_str()),
                  0);
        return file;
    }
    // A failed assertion here returns from this helper only; the calling test is marked as failed
    // but goes on. The option to overwrite keeps exiftool from leaving a backup copy beside the
    // file.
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
    // A file made by ffmpeg from the arguments (the output name appended).
    std::string Made(const char* name, const std::string& args)
    {
        const std::string file = (Folder / name).string();
        EXPECT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y " + args + " '" + file + "'")
                                  .c_str()),
                  0)
            << args;
        return file;
    }
    // The equals sign belongs to the compared prefix, so key 4 does not match a row 40=. The
    // marker for no row differs from an empty text, which means the row is there with nothing in
    // it.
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
    // Seven rows make up the first group with its heading, then come the second heading and the
    // picture's size.
    ASSERT_EQ(rows.size(), 9u) << "no EXIF or IPTC group";
    EXPECT_EQ(rows[0], "[1]");
    EXPECT_EQ(rows[1], "2=bare.jpg");
    EXPECT_EQ(rows[2], "3=Picture");
    EXPECT_EQ(rows[3], "4=" + Folder.string());
    // The size text begins with the exact byte count followed by a space.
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
    // Portrait needs a height greater than the width, so a square counts as landscape.
    constexpr OrientationCase kCases[] = {{"108x192", "Portrait"}, {"192x108", "Landscape"},
                                          {"64x64", "Landscape"}};
    std::string files;
    for (const OrientationCase& c : kCases)
        files += "'" + Jpeg((std::string(c.Size) + ".jpg").c_str(), c.Size) + "' ";
    // One run tags the three files, whose quoted names were gathered above. The += form adds a
    // second by-line to the first, to show that only the first is listed.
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
        // Gives the row's index, or the number of rows when it is absent, so a missing left side
        // fails the comparisons below.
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
    // The single quotes keep the shell from running the bracketed command, so its literal text
    // reaches the tag and must come back unchanged.
    Tag(file, "'-IPTC:Headline=$(rm -rf /)' '-EXIF:Artist=" + longText + "'");
    const std::vector<std::string> rows = Listed(file);
    EXPECT_EQ(Value(rows, "210"), "$(rm -rf /)");
    // The 5000 characters are cut to exactly the cap.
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
    // Without any rights on the folder, the file inside cannot be reached even though it exists.
    std::filesystem::permissions(sub, std::filesystem::perms::none);
    // Root passes over permission bits and would still read the file, so the check is left out for
    // it.
    if (geteuid() != 0) {
        EXPECT_TRUE(Listed(file).empty()) << "no permission: as for a missing file";
    }
    // The rights must come back before TearDown, which could not delete the folder's content
    // otherwise.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
}

TEST_F(FileInfoRowsFiles, AVideoShowsItsStreamsInTheDialogsOrder)
{
    // The numbers are chosen for the rows below: 64 x 36 is 16 : 9, 30000/1001 gives 29.97 frames
    // a second, and the clip is cut at two seconds with two sound channels.
    const std::string file =
        Made("clip.mp4", "-f lavfi -i testsrc=size=64x36:rate=30000/1001 -f lavfi "
                         "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v mpeg4 "
                         "-c:a aac -b:a 96k -metadata:s:a:0 language=und -shortest");
    const std::vector<std::string> rows = Listed(file, fikVideo);
    const auto at = [&](const std::string& r) {
        return std::find(rows.begin(), rows.end(), r) - rows.begin();
    };
    EXPECT_EQ(Value(rows, "3"), "Video");
    EXPECT_EQ(Value(rows, "16"), "29.97");
    EXPECT_EQ(Value(rows, "14"), "00:02");
    EXPECT_EQ(Value(rows, "21"), "Progressive") << "a frame was decoded";
    EXPECT_EQ(Value(rows, "38"), "16 : 9");
    EXPECT_EQ(Value(rows, "40"), "<none>") << "no rotation, no row";
    EXPECT_EQ(Value(rows, "19"), "2");
    EXPECT_EQ(Value(rows, "20"), "48000 Hz");
    EXPECT_EQ(Value(rows, "24"), "<none>") << "\"und\" adds no language row";
    EXPECT_NE(Value(rows, "36"), "<none>") << "a bit rate";
    EXPECT_LT(at("[1]"), at("[13]"));
    EXPECT_LT(at("[13]"), at("[17]")) << "video before audio";
    // The codec's text is read from the list itself, so the order is checked without fixing the
    // name. A missing row would give an index past the end and fail.
    EXPECT_LT(at("18=" + Value(rows, "18")), at("14=00:02")) << "codec, then duration";
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "[33]"), rows.end()) << "no tags group";
}

TEST_F(FileInfoRowsFiles, ASoundShowsItsLanguageAndTagsAndNoVideoGroup)
{
    // Each tag has its own value, so a value shown in the wrong row would be noticed. No second
    // artist-like tag is written, and row 27 must then be missing.
    const std::string file = Made(
        "song.mka", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -ac 1 -c:a flac "
                    "-metadata:s:a:0 language=nor -metadata title=Vise -metadata artist=Eva "
                    "-metadata album=Fjord -metadata date=2024 -metadata track=7 "
                    "-metadata genre=Folk -metadata comment=ok");
    const std::vector<std::string> rows = Listed(file, fikAudio);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "[13]"), rows.end()) << "no video stream";
    EXPECT_EQ(Value(rows, "3"), "Audio");
    EXPECT_EQ(Value(rows, "24"), "nor");
    EXPECT_EQ(Value(rows, "18"), "FLAC");
    EXPECT_EQ(Value(rows, "19"), "1");
    EXPECT_EQ(Value(rows, "20"), "22050 Hz");
    EXPECT_EQ(Value(rows, "25"), "Vise");
    EXPECT_EQ(Value(rows, "26"), "Eva");
    EXPECT_EQ(Value(rows, "29"), "Fjord");
    EXPECT_EQ(Value(rows, "30"), "2024");
    EXPECT_EQ(Value(rows, "31"), "7");
    EXPECT_EQ(Value(rows, "32"), "Folk");
    EXPECT_EQ(Value(rows, "28"), "ok");
    EXPECT_EQ(Value(rows, "27"), "<none>") << "an absent tag gives no row";
}

TEST_F(FileInfoRowsFiles, TheInterlaceAndRotationRowsFollowTheFirstFrameAndTheStream)
{
    // The flags turn on interlaced coding with the top field first; the size 64 x 48 gives the 4 :
    // 3 row.
    const std::string interlaced =
        Made("field.mpg", "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg2video "
                          "-flags +ildct+ilme -top 1");
    const std::vector<std::string> rows = Listed(interlaced, fikVideo);
    EXPECT_EQ(Value(rows, "21"), "Interlaced");
    EXPECT_EQ(Value(rows, "38"), "4 : 3");
    EXPECT_EQ(Value(rows, "18"), "MPEG2");
    const std::string plain = Made("upright.mp4", "-f lavfi -i testsrc=size=64x64:rate=25 -t 0.4 "
                                                  "-c:v mpeg4");
    // The stream is copied, not encoded again, so the two files differ in the rotation tag and not
    // in the picture data.
    const std::string turned = (Folder / "turned.mp4").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + plain +
                           "' -c copy -metadata:s:v:0 rotate=90 '" + turned + "'")
                              .c_str()),
              0);
    // Here the row is present but empty, unlike the rotation row on the next line, which is not
    // there at all.
    EXPECT_EQ(Value(Listed(plain, fikVideo), "38"), "") << "a square: neither 16:9 nor 4:3";
    EXPECT_EQ(Value(Listed(plain, fikVideo), "40"), "<none>");
    const std::string degrees = Value(Listed(turned, fikVideo), "40");
    // A quarter turn one way equals three quarters the other way, so either direction of counting
    // is accepted.
    EXPECT_TRUE(degrees == "90\u00b0" || degrees == "270\u00b0") << degrees;
}

TEST_F(FileInfoRowsFiles, AFileNoReaderUnderstandsShowsOnlyTheFirstGroup)
{
    const std::string file = (Folder / "noise.mp4").string();
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A fixed pattern, the same in every run: 7919 leaves 239 in the low byte, so the bytes
        // start 0, 239, 222. It has no header a media reader could know.
        for (int i = 0; i < 4096; ++i)
            std::fputc((i * 7919) & 0xff, f);
        // Closing writes the buffered bytes out before the rows are read.
        std::fclose(f);
    }
    for (int32_t kind : {fikVideo, fikAudio}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> rows = Listed(file, kind);
        // The first group needs no reader, so its seven rows stay and no stream group follows.
        ASSERT_EQ(rows.size(), 7u);
        EXPECT_EQ(rows[0], "[1]");
    }
}

TEST(FileInfoTexts, DurationsAndFrameRates)
{
    TRef<TIniFile> english = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
    // Holds english by reference and is declared after it, so the scope ends before the texts it
    // reads from.
    const test::TTranslationScope texts(
        [&](const UnicodeString& s, const UnicodeString& k, const UnicodeString& d) {
            return english->ReadString(s, k, d);
        });
    struct DurationCase { int64_t Ms; const char* Text; const char* Why; };
    // The hours appear only when needed and without a leading zero. For 37230000 ms: 37230 s is 10
    // hours with 1230 s left, that is 20 minutes and 30 seconds, giving 10:20:30.
    constexpr DurationCase kDurations[] = {
        {0, "00:00", "empty"},
        {999, "00:00", "seconds are cut, not rounded"},
        {187000, "03:07", "minutes and seconds"},
        {3599999, "59:59", "just under an hour"},
        {3600000, "1:00:00", "from one hour on the hours in front"},
        {37230000, "10:20:30", "many hours"},
        {-5, "00:00", "negative is none"},
    };
    for (const DurationCase& c : kDurations) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(FileInfoDurationText(c.Ms)), c.Text);
    }
    struct RateCase { int32_t Num, Den; const char* Text; const char* Why; };
    // At most three decimals, with ending zeros dropped: 30000/1001 is 29.970 and shows as 29.97,
    // 24000/1001 shows as 23.976. The limit of 100 is itself still shown, and a zero denominator
    // is answered without dividing.
    constexpr RateCase kRates[] = {
        {30000, 1001, "29.97", "NTSC"},
        {24000, 1001, "23.976", "three decimals"},
        {25, 1, "25", "whole: no point"},
        {100, 1, "100", "the largest shown"},
        {101, 1, "Unknown", "above 100"},
        {0, 1, "Unknown", "zero numerator"},
        {25, 0, "Unknown", "zero denominator"},
        {-25, 1, "Unknown", "negative"},
    };
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(FileInfoFrameRateText(c.Num, c.Den)), c.Text);
    }
}

}  // namespace
}  // namespace kov
