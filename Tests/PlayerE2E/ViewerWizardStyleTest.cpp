// A show built by the wizard builder plays: a one-slide repeating style of 5 s slides built
// with a red, a green and a blue picture, saved and played by KovViewerX headless; the middle of
// each slide shows its picture's colour.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "qxFileExts.h"
#include "qxStyleThemes.h"
#include "qxThemeWizardBuilder.h"
#include "qxVirtFileResSys.h"
#include "qxIni.h"
#include "qxStyleUtilsEx.h"
#include "qxUTF8.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

using test::TTempFolder;

// Checks the whole road from pictures to played frames: solid-colour BMP files go into a temporary
// folder, a wizard builder turns them into a project document, and the saved .kov file is played
// headless by the viewer as a separate program. The first test writes a tiny style of its own, so
// it knows which colour a given frame must have. The second walks the shipped styles and themes
// and asks only that a show comes out and that its third frame is written. The player's error text
// is carried into the failure messages.
void WriteWizardBmp(const std::filesystem::path& file, uint8_t r, uint8_t g, uint8_t b)
{
    // A row is 160 * 3 = 480 bytes, already a multiple of four, so it needs none of the padding
    // that BMP rows otherwise have. A width without that property would need padding here and in
    // the size.
    const int w = 160, h = 90, row = w * 3;
    const uint32_t size = 54 + uint32_t(row * h);
    std::string bytes(size, '\0');
    // Stores the value low byte first, as BMP wants it, whatever the byte order of the machine.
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
    // Pixels are stored blue, green, red. They are all alike, so the bottom-up row order of BMP
    // does not matter.
    for (size_t at = 54; at + 3 <= size; at += 3) {
        bytes[at] = char(b);
        bytes[at + 1] = char(g);
        bytes[at + 2] = char(r);
    }
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // builder or the player opens it.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ViewerWizardStyle, ABuiltShowPlaysEveryPicture)
{
    TTempFolder dir;
    const std::filesystem::path style = dir.Path() / "style";
    std::filesystem::create_directories(style);
    std::ofstream(style / "style.xml", std::ios::binary)
        << "<template name=\"Plain\" guid=\"{E2E}\" filename=\"source.kov\"><body><slide>"
           "<sectionlink section=\"Slide1\"/></slide></body></template>";
    // The section name must match the sectionlink in style.xml. The slide lasts 5000 ms, which the
    // frame numbers checked below count on.
    std::ofstream(style / "source.kov", std::ios::binary)
        << "[Main]\r\nglobalversion=1\r\nminorversion=34\r\nopt_scr_width=160\r\n"
           "opt_scr_height=90\r\nopt_fcp=0\r\n[Slide1]\r\nobject Container:Root\r\n"
           "  object Pic:Image\r\n    ImageIndex=1\r\n    ImageName=TextWithSize:160:90\r\n"
           "  end\r\nend\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n";
    const struct {
        const char* Name;
        uint8_t R, G, B;
    } pictures[] = {{"red.bmp", 255, 0, 0}, {"green.bmp", 0, 255, 0}, {"blue.bmp", 0, 0, 255}};
    TRef<TXMLKOVTemplate> t = LoadXMLTemplate((style / "style.xml").u16string());
    ASSERT_TRUE(t);
    auto builder = New<TWizardBuilder>(t.Get(), true);
    for (const auto& p : pictures) {
        WriteWizardBmp(dir.Path() / "pics" / p.Name, p.R, p.G, p.B);
        TPictureInfo info;
        info.FileName = (dir.Path() / "pics" / p.Name).u16string();
        info.Aspect = 160.0 / 90;
        builder->AddPicture(info);
    }
    builder->Prepare(0);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(builder->Build(doc.Get()));
    // The style has one slide with one picture, so three pictures must repeat it three times.
    ASSERT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 3);
    const std::filesystem::path show = dir.Path() / "Built.kov";
    ASSERT_TRUE(doc->SaveToFile(show.u16string()));

    const std::filesystem::path out = dir.Path() / "frames";
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" + show.string() +
                                          "' --headless --frames 14 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    // At one frame a second, counted from 0, the slides cover seconds 0 to 5, 5 to 10 and 10 to
    // 15, so frames 3, 8 and 13 lie well inside them. Frame 13 is the last of the 14 asked for.
    const char* frames[] = {"frame_00003.bmp", "frame_00008.bmp", "frame_00013.bmp"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(frames[i]);
        const test::TBmpPicture bmp =
            test::ReadBmp(test::ReadTextFile((out / frames[i]).u16string()));
        ASSERT_EQ(bmp.W, 160) << "no BMP picture; " << err;
        const std::vector<int> got = bmp.At(80, 45);
        EXPECT_NEAR(got[0], pictures[i].R, 6);
        EXPECT_NEAR(got[1], pictures[i].G, 6);
        EXPECT_NEAR(got[2], pictures[i].B, 6);
    }
}

// Builds doc's show from seven pictures and plays three frames of it headless.
void PlaysHeadless(TIniFile* doc, const std::filesystem::path& dir, const std::string& name)
{
    // The name must be new for each call within one folder: frames left by an earlier show would
    // satisfy the check at the end.
    const std::filesystem::path show = dir / (name + ".kov");
    // A failed ASSERT leaves this helper only; the calling loop goes on with the next style or
    // theme.
    ASSERT_TRUE(doc->SaveToFile(show.u16string()));
    const std::filesystem::path out = dir / (name + "_frames");
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" + show.string() +
                                          "' --headless --frames 3 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    EXPECT_TRUE(std::filesystem::exists(out / "frame_00002.bmp")) << err;
}

std::vector<TPictureInfo> SevenPictures(const std::filesystem::path& dir)
{
    std::vector<TPictureInfo> list;
    for (int i = 0; i < 7; ++i) {
        const auto file = dir / "pics" / ("p" + std::to_string(i) + ".bmp");
        // The colours run from (0, 200, 90) to (180, 80, 90), so no two pictures are alike and
        // every value fits a byte.
        WriteWizardBmp(file, uint8_t(30 * i), uint8_t(200 - 20 * i), 90);
        TPictureInfo p;
        p.FileName = file.u16string();
        p.Aspect = 160.0 / 90;
        list.push_back(p);
    }
    return list;
}

// Every style and theme the program ships builds with seven pictures and plays.
TEST(ViewerWizardStyle, TheShippedStylesAndThemesBuildAndPlay)
{
    TTempFolder dir;
    const std::vector<TPictureInfo> pictures = SevenPictures(dir.Path());
    const std::filesystem::path shipped = KOV_SHIPPED_STYLES;
    int built = 0;
    for (const auto& e : std::filesystem::directory_iterator(shipped / "Slide Styles")) {
        if (!e.is_directory())
            continue;
        // The folder order is not fixed, so the number in "style3" does not tell which style
        // failed; this trace does.
        SCOPED_TRACE(e.path().filename().string());
        TRef<TXMLKOVTemplate> t = LoadXMLTemplate((e.path() / "style.xml").u16string());
        ASSERT_TRUE(t);
        auto builder = New<TWizardBuilder>(t.Get(), true);
        for (const TPictureInfo& p : pictures)
            builder->AddPicture(p);
        builder->Prepare(0);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(builder->Build(doc.Get()));
        EXPECT_GE(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 1);
        PlaysHeadless(doc.Get(), dir.Path(), "style" + std::to_string(++built));
    }
    // Without a lower bound an empty styles folder would pass, as the loop would check nothing.
    EXPECT_GE(built, 4);

    // The roots are set before the themes are loaded and stay until the last theme has been built
    // and played.
    SetResourceRoots(shipped.u16string(), -1);
    auto themes = New<TStyleThemeManager>(1);
    ASSERT_GE(themes->LoadThemesFromFile((shipped / "Themes" / "Themes.ini").u16string()), 1);
    for (int32_t i = 0; i < themes->GetThemeCount(); ++i) {
        // The 7 agrees with the number of pictures added below. Unlike the style loop, this one
        // calls Build without a Prepare.
        auto builder = New<TThemeWizardBuilder>(themes->GetTheme(i), 7, false, 1);
        EXPECT_GE(builder->GetStyle(0) ? 1 : 0, 1) << "the theme's styles are found";
        for (const TPictureInfo& p : pictures)
            builder->AddPicture(p);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(builder->Build(doc.Get()));
        EXPECT_GE(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 3);
        PlaysHeadless(doc.Get(), dir.Path(), "theme" + std::to_string(i));
    }
    FreeResourceRoots();
}

}  // namespace
}  // namespace kov
