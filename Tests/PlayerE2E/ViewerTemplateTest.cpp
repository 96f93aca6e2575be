// A project saved as a template plays: KovViewerX plays the template's project file headless and
// each slide shows its own picture, the two pictures of one name (copied apart, the second
// renamed) included.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "KovMainProjectTemplates.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectHeader.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fstream>

namespace kov {
namespace {

using test::TTempFolder;

// A w x h 24-bit BMP of one colour.
void WriteTemplateBmp(const std::filesystem::path& file, uint8_t r, uint8_t g, uint8_t b)
{
    const int w = 160, h = 90, row = w * 3;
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
    for (size_t at = 54; at + 3 <= size; at += 3) {
        bytes[at] = char(b);
        bytes[at + 1] = char(g);
        bytes[at + 2] = char(r);
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ViewerTemplate, TheTemplateShowsEveryPicture)
{
    TTempFolder dir;
    const std::filesystem::path work = dir.Path() / "work";
    WriteTemplateBmp(work / "a/p.bmp", 255, 0, 0);
    WriteTemplateBmp(work / "b/p.bmp", 0, 255, 0);
    WriteTemplateBmp(work / "c.bmp", 0, 0, 255);
    const UnicodeString savedTemplates = GetKovProgram()->TemplatesFolder;
    GetKovProgram()->TemplatesFolder = (dir.Path() / "templates").u16string();

    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->WriteString(u"::opt_scr_width:1920", u"160");
    p->WriteString(u"::opt_scr_height:1080", u"90");
    p->WriteString(u"::opt_fcp:1", u"0");
    for (const char* f : {"a/p.bmp", "b/p.bmp", "c.bmp"}) {
        TSlide* s = p->Slides->AddNew(false);
        s->SetDuration(5000);
        TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
        TIniList::WriteString(image, u"ImageName", (work / f).u16string());
    }
    p->SetFileName((work / "Trip.kov").u16string());
    ProjectInputQueryHook = [](TFormComponent*, const UnicodeString&, const UnicodeString&,
                               const UnicodeString&, const UnicodeString&, UnicodeString& text) {
        text = u"Colours";
        return true;
    };
    UnicodeString file;
    const bool saved = SaveProjectAsTemplate(file, nullptr, p.Get());
    ProjectInputQueryHook = nullptr;
    GetKovProgram()->TemplatesFolder = savedTemplates;
    ASSERT_TRUE(saved);

    const std::filesystem::path out = dir.Path() / "frames";
    std::string err;
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" +
                                          UnicodeToUTF8(file) +
                                          "' --headless --frames 14 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    ASSERT_EQ(code, 0) << err;
    const struct {
        const char* File;
        int R, G, B;
    } frames[] = {{"frame_00003.bmp", 255, 0, 0},
                  {"frame_00008.bmp", 0, 255, 0},
                  {"frame_00013.bmp", 0, 0, 255}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.File);
        const test::TBmpPicture bmp = test::ReadBmp(test::ReadTextFile((out / f.File).u16string()));
        ASSERT_EQ(bmp.W, 160) << "no BMP picture; " << err;
        const std::vector<int> got = bmp.At(80, 45);
        EXPECT_NEAR(got[0], f.R, 6);
        EXPECT_NEAR(got[1], f.G, 6);
        EXPECT_NEAR(got[2], f.B, 6);
    }
}

}  // namespace
}  // namespace kov
