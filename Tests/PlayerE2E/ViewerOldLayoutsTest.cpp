// KovViewerX plays projects of older layouts: each fixture opens converted and shows its slides'
// colours (a green picture made here, then a blue background), the oldest layout's comment in
// its place; a converted layout-20 project saved by the project file code states the current
// layout and plays the same.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "KovProject.h"
#include "KovProjectConverter1.h"
#include "KovProjectFile.h"
#include "KovTextComments2.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include <fstream>

namespace kov {
namespace {

using test::TTempFolder;

// A w x h 24-bit BMP of one colour.
void WriteSolidBmp(const std::filesystem::path& file, int w, int h, uint8_t r, uint8_t g,
                   uint8_t b)
{
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * h);
    std::string bytes(size, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y * row + x * 3);
            bytes[at] = char(b);
            bytes[at + 1] = char(g);
            bytes[at + 2] = char(r);
        }
    std::ofstream(file, std::ios::binary) << bytes;
}

bool Near(const std::vector<int>& got, const std::vector<int>& want)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 6)
            return false;
    return true;
}

// Plays project headless, one frame a second for three frames: the first must show green, the
// third blue.
void ExpectGreenThenBlue(const std::filesystem::path& project, const std::filesystem::path& out)
{
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" +
                                          project.string() + "' --headless --frames 3 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    const struct {
        const char* File;
        std::vector<int> Want;
    } frames[] = {{"frame_00000.bmp", {0, 255, 0}}, {"frame_00002.bmp", {0, 0, 255}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.File);
        const test::TBmpPicture bmp =
            test::ReadBmp(test::ReadTextFile((out / f.File).u16string()));
        ASSERT_EQ(bmp.W, 160) << "no BMP picture; " << err;
        for (auto [x, y] : {std::pair{80, 45}, {20, 20}, {140, 70}}) {
            const std::vector<int> got = bmp.At(x, y);
            EXPECT_TRUE(Near(got, f.Want))
                << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
}

TEST(ViewerOldLayouts, EveryOldFixturePlaysItsSlidesColours)
{
    const std::filesystem::path data = KOV_OLD_LAYOUTS;
    for (int layout : {1, 5, 8, 9, 10, 15, 20, 21, 22, 25, 28, 33}) {
        SCOPED_TRACE(layout);
        TTempFolder dir;
        const std::string name = "layout" + std::to_string(layout) + ".kov";
        std::filesystem::copy_file(data / name, dir.Path() / name);
        WriteSolidBmp(dir.Path() / "photo.bmp", 160, 90, 0, 255, 0);
        ExpectGreenThenBlue(dir.Path() / name, dir.Path() / "frames");
    }
}

// The layout-5 fixture's comment "Hi" (white, bold, 18 points) sits at the bottom centre of the
// 160 x 90 show: its pixels are there, above it the picture's green is untouched.
TEST(ViewerOldLayouts, TheOldestLayoutsCommentIsDrawnAtItsAnchor)
{
    TTempFolder dir;
    std::filesystem::copy_file(std::filesystem::path(KOV_OLD_LAYOUTS) / "layout5.kov",
                               dir.Path() / "Five.kov");
    WriteSolidBmp(dir.Path() / "photo.bmp", 160, 90, 0, 255, 0);
    const std::filesystem::path out = dir.Path() / "frames";
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" +
                                          (dir.Path() / "Five.kov").string() +
                                          "' --headless --frames 3 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    const test::TBmpPicture bmp =
        test::ReadBmp(test::ReadTextFile((out / "frame_00000.bmp").u16string()));
    ASSERT_EQ(bmp.W, 160) << err;
    int white = 0, whiteAbove = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::vector<int> c = bmp.At(x, y);
            if (c[0] < 200 || c[1] < 200 || c[2] < 200)
                continue;
            const bool inAnchor = x >= 50 && x < 110 && y >= 55;
            (inAnchor ? white : whiteAbove) += 1;
        }
    EXPECT_GE(white, 20) << "text pixels at the bottom centre";
    EXPECT_EQ(whiteAbove, 0) << "text pixels outside the comment's place";
    for (auto [x, y] : {std::pair{80, 20}, {20, 20}, {140, 20}, {10, 80}, {150, 80}})
        EXPECT_TRUE(Near(bmp.At(x, y), {0, 255, 0})) << x << "," << y;
}

// The layout-8 fixture's second slide (blue) holds a button of the oldest kind at its top right
// (x 130..160, y 0..12): the player gives the converter its shipped themes, so the button shows
// its "Silver" face there; beside it the background stays blue.
TEST(ViewerOldLayouts, AnOldButtonShowsItsThemesFace)
{
    ASSERT_TRUE(std::filesystem::is_directory(
        std::filesystem::path(KOV_VIEWER_EXE).parent_path() / "All" / "Buttons" / "Silver"));
    TTempFolder dir;
    std::filesystem::copy_file(std::filesystem::path(KOV_OLD_LAYOUTS) / "layout8.kov",
                               dir.Path() / "Eight.kov");
    const std::filesystem::path out = dir.Path() / "frames";
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" +
                                          (dir.Path() / "Eight.kov").string() +
                                          "' -slide 2 --headless --frames 2 --fps 4 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    const test::TBmpPicture bmp =
        test::ReadBmp(test::ReadTextFile((out / "frame_00001.bmp").u16string()));
    ASSERT_EQ(bmp.W, 160) << err;
    for (auto [x, y] : {std::pair{132, 2}, {150, 4}, {158, 8}}) {
        const std::vector<int> c = bmp.At(x, y);
        EXPECT_TRUE(c[0] > 150 && std::abs(c[0] - c[2]) < 24)
            << "the face at " << x << "," << y << ": " << c[0] << " " << c[1] << " " << c[2];
    }
    for (auto [x, y] : {std::pair{125, 4}, {145, 20}})
        EXPECT_TRUE(Near(bmp.At(x, y), {0, 0, 255})) << "background at " << x << "," << y;
}

// The editor's way in: the layout-5 fixture opens through the loader into a project of two
// slides, the first with its picture and its comment in place.
TEST(ViewerOldLayouts, TheOldestLayoutOpensAsAProjectWithItsPictureAndComment)
{
    TTempFolder dir;
    const std::filesystem::path project = dir.Path() / "Five.kov";
    std::filesystem::copy_file(std::filesystem::path(KOV_OLD_LAYOUTS) / "layout5.kov", project);
    WriteSolidBmp(dir.Path() / "photo.bmp", 160, 90, 0, 255, 0);
    StartOldLayoutConverter();
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc = OpenProjectFile(project.u16string(), u"", u"12.04", false, newer,
                                         converted, false, &error);
    FinishOldLayoutConverter();
    ASSERT_TRUE(doc) << UnicodeToUTF8(error);
    EXPECT_TRUE(converted);
    GetKovProgram()->CurrentProjectFile = project.u16string();
    auto kov = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), kov.Get(), &error)) << UnicodeToUTF8(error);
    ASSERT_EQ(kov->Slides->GetCount(), 2);
    TIniSection* first = kov->Slides->GetItem(0)->GetSection();
    std::vector<UnicodeString> lines;
    ReadCommentText(first, lines);
    EXPECT_EQ(lines, std::vector<UnicodeString>{u"Hi"});
    // The loader names the picture by where it lies now.
    UnicodeString picture;
    for (TIniObject* root = first->GetFirstObject(); root; root = first->GetNextObject(root))
        for (TIniObject* o = root->GetFirstObject(); o; o = root->GetNextObject(o))
            if (picture.empty())
                picture = TIniList::ReadString(o, u"ImageName", u"");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(picture),
                                            dir.Path() / "photo.bmp", ec))
        << UnicodeToUTF8(picture);
}

TEST(ViewerOldLayouts, AConvertedProjectSavedStatesTheCurrentLayoutAndPlaysTheSame)
{
    TTempFolder dir;
    const std::filesystem::path project = dir.Path() / "Twenty.kov";
    std::filesystem::copy_file(std::filesystem::path(KOV_OLD_LAYOUTS) / "layout20.kov", project);
    WriteSolidBmp(dir.Path() / "photo.bmp", 160, 90, 0, 255, 0);
    StartOldLayoutConverter();
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc = OpenProjectFile(project.u16string(), u"", u"12.04", false, newer,
                                         converted, false, &error);
    FinishOldLayoutConverter();
    ASSERT_TRUE(doc) << UnicodeToUTF8(error);
    EXPECT_TRUE(converted);
    EXPECT_FALSE(newer);
    GetKovProgram()->CurrentProjectFile = project.u16string();
    auto kov = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), kov.Get(), &error)) << UnicodeToUTF8(error);
    const std::filesystem::path saved = dir.Path() / "Saved.kov";
    ASSERT_TRUE(SaveProject(saved.u16string(), u"Save", 5, kov.Get(), u""));
    auto check = New<TIniFile>();
    ASSERT_TRUE(check->LoadFromFile(saved.u16string()));
    EXPECT_EQ(check->ReadInteger(u"main", u"MinorVersion", 0), 34);
    ExpectGreenThenBlue(saved, dir.Path() / "frames");
}

}  // namespace
}  // namespace kov
