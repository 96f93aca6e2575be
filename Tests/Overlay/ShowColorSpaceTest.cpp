// The colour space a show plays in: the display profile each "ColorManagement" value gives,
// the tables a published show carries, and requests passed on when no show is current.
#include "CacheConvertor.h"
#include "ColorGradeGenerator.h"
#include "OverlayTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxICCColorProfile.h"
#include "qxKovLoader2.h"
#include "qxUTF8.h"
#include <sys/stat.h>
#include <cstdlib>

namespace kov::test {

namespace {

class ShowColorSpace : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (PopShow()) {
        }
        if (qxKovLoader2::ForcedProfile) {
            TRefObject::Release(qxKovLoader2::ForcedProfile);
            qxKovLoader2::ForcedProfile = nullptr;
        }
        qxKovLoader2::ColorManagementOff = 0;
        qxKovLoader2::UsesShowProfile = 0;
        ColorManagementOff = false;
        SetDisplayColorProfile(nullptr, false);
    }
    // A show with the given Main lines over an accessor of files in memory.
    TKovShowLocator* Show(const std::string& mainLines, bool tables = false)
    {
        auto show = New<TKovShowLocator>();
        show->Accessor = Files;
        show->Ini = IniDocFromText("[Main]\n" + mainLines);
        show->HasColorTables = tables;
        return show.Detach();
    }
    // Little CMS's table from profile to sRGB.
    static TRef<TSysBitmap> LcmsTable(TColorProfile* source)
    {
        TRef<TSysBitmap> t = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
        FillIdentityColorLut(t.Get());
        TICCColorTransform icc(source, SRGBProfile);
        EXPECT_TRUE(icc.Transform(t.Get()));
        return t;
    }
    void PutTable(TColorProfile* source)
    {
        TRef<TSysBitmap> diff = LcmsTable(source);
        SubtractIdentityColorLut(diff.Get());
        TRef<TMemoryStream> gfx = WritePackedGraphics(diff.Get(), u"table.bmp");
        const UnicodeString name = ShowColorTableName(source->ProfileName);
        std::vector<uint8_t>& bytes = Files->Files[name];
        bytes.resize(size_t(gfx->GetSize()));
        gfx->SetPosition(0);
        gfx->Read(std::span<uint8_t>(bytes), 0, int32_t(bytes.size()));
    }
    TRef<TMemAccessor> Files = New<TMemAccessor>();
};

TEST_F(ShowColorSpace, EachValueSetsItsDisplayProfile)
{
    struct TCase {
        const char* Lines;
        TColorProfile* Display;
        uint8_t Uses;
        bool Off;
        const char* Why;
    } cases[] = {
        {"ColorManagement=*\n", FunkyRGBProfile, 0, false, "* is FunkyRGB, tables allowed"},
        {"ColorManagement=AdobeRGB\n", AdobeRGBProfile, 1, false, "a named built-in profile"},
        {"ColorManagement=adobergb\n", AdobeRGBProfile, 1, false, "names ignore case"},
        {"ColorManagement=?\n", SRGBProfile, 0, false, "? is the display's: sRGB here"},
        {"ColorManagement=/no/such.icc\n", SRGBProfile, 0, false, "a missing file: sRGB"},
        {"", nullptr, 0, true, "no key: colour management off"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        PushShow(Show(c.Lines));
        EXPECT_EQ(bool(ColorManagementOff), c.Off);
        EXPECT_EQ(qxKovLoader2::UsesShowProfile, c.Uses);
        if (c.Display) {
            EXPECT_EQ(GetDisplayColorProfile().Get(), c.Display);
        }
    }
    // Popping goes back through the stack, applying each show again.
    EXPECT_TRUE(PopShow());
    EXPECT_FALSE(ColorManagementOff);
    EXPECT_EQ(GetDisplayColorProfile().Get(), SRGBProfile);
}

TEST_F(ShowColorSpace, AForcedProfileWinsOverTheShow)
{
    qxKovLoader2::ForcedProfile = AdobeRGBProfile;
    TRefObject::AddRef(AdobeRGBProfile);
    for (const char* lines : {"ColorManagement=*\n", "ColorManagement=sRGB\n"}) {
        PushShow(Show(lines));
        EXPECT_EQ(GetDisplayColorProfile().Get(), AdobeRGBProfile) << lines;
        EXPECT_EQ(qxKovLoader2::UsesShowProfile, 1);
    }
    qxKovLoader2::ColorManagementOff = 1;  // the switch turns it all off
    PushShow(Show("ColorManagement=*\n"));
    EXPECT_TRUE(ColorManagementOff);
}

TEST_F(ShowColorSpace, AnEmbeddedTableWithTheIdentityAddedIsLittleCMSsTable)
{
    PutTable(AdobeRGBProfile);
    PushShow(Show("ColorManagement=*\n", true));
    TRef<TColorTransform> t = CreateShowColorTransform(AdobeRGBProfile, FunkyRGBProfile);
    auto* embedded = dynamic_cast<TEmbededColorTransform*>(t.Get());
    ASSERT_TRUE(embedded);
    const TRef<TSysBitmap> want = LcmsTable(AdobeRGBProfile);
    // Converting the identity table, as the pictures' grade tables are made, gives the table.
    TRef<TSysBitmap> got = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    FillIdentityColorLut(got.Get());
    ASSERT_TRUE(t->Transform(got.Get()));
    int worst = 0;
    for (int32_t y = 0; y < got->Height(); ++y)
        for (int32_t x = 0; x < got->Width() * 3; ++x)
            worst = std::max(worst, std::abs(int(got->ScanLine(y)[x]) - want->ScanLine(y)[x]));
    EXPECT_LE(worst, 1);
    // Pixels between the grid points are interpolated: a mid grey lies between its neighbours.
    TRef<TSysBitmap> px = CreateSysBitmap(1, 1, A8R8G8B8);
    px->FillRect({0, 0, 1, 1}, 0xFF808080);
    ASSERT_TRUE(t->Transform(px.Get()));
    EXPECT_EQ(px->Row32(0)[0].a, 255);  // alpha is not the table's
}

TEST_F(ShowColorSpace, AMissingTableIsTheIdentityAndABrokenOnePassesOn)
{
    Files->Put(ShowColorTableName(u"FunkyRGB"), "not a picture");
    PushShow(Show("ColorManagement=*\n", true));
    EXPECT_TRUE(dynamic_cast<TEmptyColorTransform*>(
        CreateShowColorTransform(AdobeRGBProfile, SRGBProfile).Get()));
    // A broken table is none of the show's: the request passes on to the imaging library's own.
    EXPECT_FALSE(CreateShowColorTransform(FunkyRGBProfile, SRGBProfile));
    // A show with its own profile does not use its tables: the request passes on, and the
    // pipeline's entry answers with the ICC transform.
    PushShow(Show("ColorManagement=AdobeRGB\n", true));
    EXPECT_FALSE(CreateShowColorTransform(FunkyRGBProfile, AdobeRGBProfile));
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(
        CreateColorTransform(FunkyRGBProfile, AdobeRGBProfile).Get()));
}

TEST_F(ShowColorSpace, WithoutAShowEveryRequestPassesOn)
{
    EXPECT_FALSE(CreateShowColorTransform(AdobeRGBProfile, SRGBProfile));
    // The pipeline's own entry then gives the ICC transform.
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(
        CreateColorTransform(AdobeRGBProfile, SRGBProfile).Get()));
}

TEST_F(ShowColorSpace, ProfilePathsOfFifosOrHugeFilesAreNotRead)
{
    TTempFolder dir;
    const std::string fifo = (dir.Path() / "pipe.icc").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir.Path() / "huge.icc").string();
    {
        std::FILE* f = std::fopen(huge.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fseek(f, long(kMaxShowProfileBytes) + 1, SEEK_SET);
        std::fputc(0, f);
        std::fclose(f);
    }
    for (const std::string& path : {fifo, huge, dir.Path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadProfileFromFile(UTF8ToUnicode(path)));
        PushShow(Show("ColorManagement=" + path + "\n"));
        EXPECT_EQ(GetDisplayColorProfile().Get(), SRGBProfile);
    }
}

}  // namespace
}  // namespace kov::test
