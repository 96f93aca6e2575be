#include "ExifTestWriter.h"
#include "JpegTestWriter.h"
#include "ImagingSeam.h"
#include "KovTest.h"
#include "RotationsLib2.h"
#include "SysBitmap.h"
#include "qxImage.h"
#include <chrono>
#include <fstream>
#include <thread>

namespace kov {
namespace {

// Puts the process-wide switches back at the end of a test.
struct TRotationSettings {
    bool Manual = UseManualRotations.load(), Exif = UseExif.load();
    ~TRotationSettings()
    {
        UseManualRotations = Manual;
        UseExif = Exif;
    }
};

void WriteImageFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// A JPEG of w x h, left half red and right half blue, with an EXIF orientation (0: none).
std::vector<uint8_t> OrientedJpeg(int w, int h, int orientation)
{
    test::TJpegSpec s;
    s.Width = w;
    s.Height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.Pixels.insert(s.Pixels.end(), x < w / 2 ? std::initializer_list<uint8_t>{255, 0, 0}
                                                       : std::initializer_list<uint8_t>{0, 0, 255});
    if (orientation) {
        const test::TExifWriter ew(true);
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        test::TExifWriter::Append(app1, ew.Tiff({ew.Short(274, uint16_t(orientation))}, {}));
        s.Markers.push_back({JPEG_APP0 + 1, app1});
    }
    return test::WriteJpeg(s);
}

TEST(Rotation, SectionNamesAreLowerCaseWithoutBrackets)
{
    EXPECT_EQ(FolderInfoSectionName(u"/some/Dir/a[1].JPG"), u"a<1>.jpg");
    EXPECT_EQ(FolderInfoSectionName(u"\u00C4]x["), u"\u00E4>x<");
    EXPECT_TRUE(IsJpegFileName(u"x/Photo.JFIF"));
    EXPECT_TRUE(IsJpegExtension(u".jpe"));
    EXPECT_FALSE(IsJpegExtension(u".JPG"));  // the extension must come lower-cased
    EXPECT_FALSE(IsJpegFileName(u"x.png"));
}

TEST(Rotation, FolderEntryThenExifDecide)
{
    TRotationSettings keep;
    test::TTempFolder dir;
    struct Case {
        int Exif;            // the file's EXIF orientation (0: none)
        const char* Entry;   // the RotationAngle line, or null for no entry
        bool Manual, UseExifOn;
        int Code, Angle;
        const char* Why;
    };
    const Case cases[] = {
        {6, nullptr, true, true, 6, 6, "EXIF alone"},
        {6, "1", true, true, 1, 1, "a manual entry of 1 overrides EXIF"},
        {6, "1", false, true, 6, 6, "manual rotations off: EXIF again"},
        {6, nullptr, true, false, 1, 1, "EXIF off"},
        {0, "8", true, false, 8, 8, "a manual entry with EXIF off"},
        {3, "2", true, true, 1, 2, "entry 2: angle 2, no turn"},
        {3, "0", true, true, 1, 1, "entry 0: angle 1, no turn"},
        {2, nullptr, true, true, 1, 1, "mirrored EXIF 2 turns nothing"},
        {5, nullptr, true, true, 1, 1, "mirrored EXIF 5"},
        {8, nullptr, true, true, 8, 8, "EXIF 8"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::string name = "img" + std::to_string(n++) + ".JPG";
        WriteImageFile(dir.Path() / name, OrientedJpeg(8, 8, c.Exif));
        std::string ini = "\xEF\xBB\xBF[other.jpg]\r\nRotationAngle=3\r\n";
        if (c.Entry) {
            std::string section = name;
            for (char& ch : section)
                ch = char(std::tolower(ch));
            ini += "[" + section + "]\r\nRotationAngle=" + c.Entry + "\r\n";
        }
        WriteText(dir.Path() / "HarbelFolderInfo2.ini", ini);
        UseManualRotations = c.Manual;
        UseExif = c.UseExifOn;
        int32_t angle = -5;
        EXPECT_EQ(GetImageOrientation(dir / name, angle), c.Code);
        EXPECT_EQ(angle, c.Angle);
    }
    int32_t angle = 0;
    EXPECT_EQ(GetImageOrientation(u"", angle), 1);
    EXPECT_EQ(angle, 1);
}

TEST(Rotation, OlderInfoFileIsReadAndNeverWritten)
{
    TRotationSettings keep;
    UseManualRotations = true;
    test::TTempFolder dir;
    WriteImageFile(dir.Path() / "a.jpg", OrientedJpeg(8, 8, 0));
    WriteImageFile(dir.Path() / "b.jpg", OrientedJpeg(8, 8, 0));
    WriteText(dir.Path() / "HarbelFolderInfo.ini", "[a.jpg]\r\nRotationAngle=3\r\n");
    int32_t angle = 0;
    EXPECT_EQ(GetImageOrientation(dir / "A.JPG", angle), 3);  // names differing in case share it
    WriteFolderRotation(dir / "b.jpg", 6);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "HarbelFolderInfo2.ini"));
    EXPECT_EQ(GetImageOrientation(dir / "b.jpg", angle), 6);
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 1);  // the older file is ignored now
    WriteFolderRotation(dir / "a.jpg", 8);
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 8);
    EXPECT_EQ(GetImageOrientation(dir / "b.jpg", angle), 6);
    // Nothing is written for missing files or with manual rotations off.
    WriteFolderRotation(dir / "missing.jpg", 3);
    UseManualRotations = false;
    WriteFolderRotation(dir / "a.jpg", 3);
    UseManualRotations = true;
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 8);
    EXPECT_EQ(GetImageOrientation(dir / "missing.jpg", angle), 1);
}

// A turn taken back puts the folder's info file back as it was: the picture's earlier entry,
// no entry, or no info file at all when the turn made it (the older file then counts again).
TEST(Rotation, ATurnTakenBackLeavesTheInfoFileAsItWas)
{
    TRotationSettings keep;
    UseManualRotations = true;
    struct TCase {
        const char* Why;
        const char* Before;  // the info file's text, nullptr: none
        const char* Old;     // the older info file's text, nullptr: none
        int32_t Shown;       // a.jpg's code before and after
    };
    const TCase cases[] = {
        {"no info file: it goes again", nullptr, nullptr, 1},
        {"no info file beside an older one, which counts again", nullptr,
         "[a.jpg]\r\nRotationAngle=3\r\n", 3},
        {"another picture's entry stays", "[b.jpg]\r\nRotationAngle=6\r\n", nullptr, 1},
        {"the picture's own entry comes back", "[a.jpg]\r\nRotationAngle=8\r\n", nullptr, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TTempFolder dir;
        WriteImageFile(dir.Path() / "a.jpg", OrientedJpeg(8, 8, 0));
        const auto info = dir.Path() / "HarbelFolderInfo2.ini";
        if (c.Before)
            WriteText(info, c.Before);
        if (c.Old)
            WriteText(dir.Path() / "HarbelFolderInfo.ini", c.Old);
        int32_t angle = 0;
        ASSERT_EQ(GetImageOrientation(dir / "a.jpg", angle), c.Shown);
        const TFolderRotationEntry entry = ReadFolderRotationEntry(dir / "a.jpg");
        ASSERT_TRUE(WriteFolderRotation(dir / "a.jpg", 6));
        ASSERT_EQ(GetImageOrientation(dir / "a.jpg", angle), 6);
        EXPECT_TRUE(RestoreFolderRotation(entry));
        EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), c.Shown);
        EXPECT_EQ(std::filesystem::exists(info), c.Before != nullptr);
        if (c.Before && std::string(c.Before).find("b.jpg") != std::string::npos) {
            WriteImageFile(dir.Path() / "b.jpg", OrientedJpeg(8, 8, 0));
            EXPECT_EQ(GetImageOrientation(dir / "b.jpg", angle), 6);
        }
    }
}

int32_t HeifNinety(const UnicodeString&, bool) { return 90; }

TEST(Rotation, HeifRotationComesFromTheMediaLayer)
{
    TRotationSettings keep;
    test::TTempFolder dir;
    int32_t angle = 0;
    {
        const TSeamScope<TImagingSeam> none(ImagingSeam(), {});
        EXPECT_EQ(GetImageOrientation(dir / "x.heic", angle), 1);
    }
    const TSeamScope<TImagingSeam> seam(ImagingSeam(), {.HeifRotation = &HeifNinety});
    EXPECT_EQ(GetImageOrientation(dir / "x.HEIC", angle), 6);
    EXPECT_EQ(angle, 6);
    EXPECT_EQ(GetImageOrientation(dir / "x.png", angle), 1);
    TImageParams p;
    p.FileName = dir / "x.avif";
    p.Width = 40;
    p.Height = 30;
    EXPECT_EQ(TRotationCallbackClass::GetLoadRotation(p), &RotateLevel90CW);
    EXPECT_EQ(p.Width, 30);
    EXPECT_EQ(p.Height, 40);
    TLoadCallback slot;
    InstallAccessorRotation(&slot);
    p.Width = 40;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot(p), &RotateLevel90CW);
    EXPECT_THROW(InstallAccessorRotation(nullptr), EAssertionFailed);
}

TEST(Rotation, ImagesLoadUpright)
{
    TRotationSettings keep;
    UseManualRotations = true;
    UseExif = true;
    test::TTempFolder dir;
    WriteImageFile(dir.Path() / "turned.jpg", OrientedJpeg(32, 16, 6));
    auto img = LoadImageFromFile(dir / "turned.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Params.Width, 16);
    EXPECT_EQ(img->Params.Height, 32);
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        auto* b = dynamic_cast<TSysBitmap*>(img->Store()->GetMipBitmap(level, nullptr, nullptr));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), 16 >> level);
        EXPECT_EQ(b->Height(), 32 >> level);
        // Turned clockwise: the left (red) half is now on top.
        const uint8_t* top = b->ScanLine(2 >> level) + 3 * (8 >> level);
        const uint8_t* bottom = b->ScanLine(b->Height() - 1 - (2 >> level)) + 3 * (8 >> level);
        EXPECT_GT(top[2], 200);
        EXPECT_LT(top[0], 60);
        EXPECT_GT(bottom[0], 200);
        EXPECT_LT(bottom[2], 60);
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// An old folder remembered without an info file: a rotation written there, or an info file
// put there by someone else, is read at once all the same.
TEST(Rotation, AFolderKnownWithoutInfoFileSeesOneAppear)
{
    TRotationSettings keep;
    UseManualRotations = true;
    test::TTempFolder dir;
    WriteImageFile(dir.Path() / "a.jpg", OrientedJpeg(8, 8, 0));
    WriteImageFile(dir.Path() / "b.jpg", OrientedJpeg(8, 8, 0));
    auto age = [&] {
        std::filesystem::last_write_time(
            dir.Path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    age();
    int32_t angle = 0;
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 1);
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 1);  // from the remembered answer
    WriteFolderRotation(dir / "a.jpg", 6);
    EXPECT_EQ(GetImageOrientation(dir / "a.jpg", angle), 6);
    std::filesystem::remove(dir.Path() / "HarbelFolderInfo2.ini");
    age();
    EXPECT_EQ(GetImageOrientation(dir / "b.jpg", angle), 1);
    WriteText(dir.Path() / "HarbelFolderInfo.ini", "[b.jpg]\r\nRotationAngle=8\r\n");
    EXPECT_EQ(GetImageOrientation(dir / "b.jpg", angle), 8);

    // A folder filled a moment ago (its time has parts of a second here) is remembered soon
    // after, and a file that comes right after the answer is still seen.
    test::TTempFolder fresh;
    WriteImageFile(fresh.Path() / "c.jpg", OrientedJpeg(8, 8, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(GetImageOrientation(fresh / "c.jpg", angle), 1);
    WriteText(fresh.Path() / "HarbelFolderInfo2.ini", "[c.jpg]\r\nRotationAngle=3\r\n");
    EXPECT_EQ(GetImageOrientation(fresh / "c.jpg", angle), 3);
}

}  // namespace
}  // namespace kov
