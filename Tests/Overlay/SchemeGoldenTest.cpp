// The schemes the programs ship: the video-style bar drawn at 640 pixels against its golden
// picture, and the button strip loading with its seven buttons. The golden picture is remade
// only by tools/remake-overlay-golden.sh (which sets KOV_REMAKE_GOLDEN).
#include "NavBar2.h"
#include "OverlayTestSupport.h"
#include "VideoNavBar.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fstream>

namespace kov::test {

namespace {

// KOV_TEST_DATA is joined to the literal while compiling, so it must be a string literal itself.
// The path ends in a slash because the tests append the scheme's folder name directly.
const std::u16string kSchemes = UTF8ToUnicode(KOV_TEST_DATA "/../../Data/Navigation/");
const std::string kGolden = KOV_TEST_DATA "/Overlay/VideoBar640.png";

// Reads NavBar.ini from a folder that must already end in a slash. A failed load is recorded but
// does not stop the test: the caller still gets the ini object, so later failures may follow from
// the first.
TRef<TIniFile> LoadScheme(const std::u16string& folder)
{
    auto ini = New<TIniFile>();
    EXPECT_TRUE(ini->LoadFromFile(folder + u"NavBar.ini"));
    return ini;
}

// The image callback of both tests. A file that does not load leaves bitmap as it came, which is
// how the strip test notices a missing picture.
void LoadFromDisk(TCustomNavBar*, const UnicodeString& path, TRef<TSysBitmap>& bitmap)
{
    TRef<TImage> image = LoadImageFromFile(path);
    if (!image)
        return;
    TSysBitmap* b = GetImageSysBitmap(image.Get(), true, false, false);
    // The bar gets a bitmap of its own, filled while image still holds the source, and in 32-bit
    // form whatever the file's format.
    bitmap = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
    bitmap->CopyFrom(b);
}

void WriteGolden(const TSysBitmap* b)
{
    TPngSpec s;
    s.Width = uint32_t(b->Width());
    s.Height = uint32_t(b->Height());
    s.ColorType = 6;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const TFColorA p = b->Row32(y)[x];
            // PNG colour type 6 wants the samples as red, green, blue, alpha, row by row from the
            // top.
            s.Samples.insert(s.Samples.end(), {p.r, p.g, p.b, p.a});
        }
    const PngBytes png = WritePng(s);
    std::ofstream(kGolden, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

}  // namespace

TEST(Schemes, TheVideoStyleBarAt640MatchesItsGoldenPicture)
{
    const std::u16string folder = kSchemes + u"Video style.kovtpl/";
    auto bar = New<TVideoNavBar>();
    bar->OnLoadImage = &LoadFromDisk;
    bar->IsPlaying = [](TCustomNavBar*) { return true; };
    bar->GetDuration = [](TCustomNavBar*) { return 300000.0; };
    bar->Load(LoadScheme(folder).Get(), folder);
    bar->SetWidth(640);
    bar->SetScale(1.0);
    ASSERT_EQ(bar->TooSmall, 0);
    bar->SetButtons(std::vector<int32_t>{0, 1});
    // 75000 of 300000 ms is a quarter of the show: 01:15 of 05:00.
    bar->SetTime(75000);
    bar->SetVolume(0.6);
    ASSERT_TRUE(bar->Bitmap);
    EXPECT_EQ(bar->TimeText(), u"01:15 / 05:00");
    const TSysBitmap* got = bar->Bitmap.Get();
    // Setting the variable is enough, even to nothing. The test then skips instead of passing,
    // since a picture just written would match itself.
    if (std::getenv("KOV_REMAKE_GOLDEN")) {
        WriteGolden(got);
        GTEST_SKIP() << "golden picture written";
    }
    TRef<TImage> want = LoadImageFromFile(UTF8ToUnicode(kGolden));
    ASSERT_TRUE(want) << "no golden picture: run tools/remake-overlay-golden.sh";
    TSysBitmap* w = GetImageSysBitmap(want.Get(), true, false, false);
    // The sizes must agree before the loops, which index both pictures with got's coordinates.
    ASSERT_EQ(w->Width(), got->Width());
    ASSERT_EQ(w->Height(), got->Height());
    // The largest difference found in any channel of any pixel, alpha included. A limit of 2
    // allows small rounding differences, while one pixel off by 3 fails the test.
    int worst = 0;
    for (int32_t y = 0; y < got->Height(); ++y)
        for (int32_t x = 0; x < got->Width(); ++x) {
            const TFColorA a = got->Row32(y)[x], b = w->Row32(y)[x];
            for (int d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a})
                worst = std::max(worst, std::abs(d));
        }
    EXPECT_LE(worst, 2);
}

TEST(Schemes, TheButtonStripOffersItsSevenButtonsWithEveryPicture)
{
    const std::u16string folder = kSchemes + u"Buttons.kovtpl/";
    auto bar = New<TNavBar>();
    int32_t missing = 0;
    bar->OnLoadImage = [&](TCustomNavBar* b, const UnicodeString& path, TRef<TSysBitmap>& bmp) {
        LoadFromDisk(b, path, bmp);
        // Adds 1 for each request that ends without a bitmap. The count covers both Load and
        // SetButtons, so it is checked after both.
        missing += !bmp;
    };
    bar->ShowBackground = 1;
    bar->Load(LoadScheme(folder).Get(), folder);
    EXPECT_EQ(bar->ButtonNames.size(), 7u);
    bar->SetButtons(std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(missing, 0);
    // This one stops the test on failure because Objects[3] is indexed below.
    ASSERT_EQ(bar->Objects.size(), 7u);
    for (const TNavBar::TNavObject& o : bar->Objects)
        for (int32_t s = 0; s < 4; ++s)
            EXPECT_TRUE(o.Button[s].Bitmap && o.Background[s].Bitmap);
    EXPECT_TRUE(bar->Objects[3].HasPlay);
    ASSERT_TRUE(bar->Bitmap);
    EXPECT_EQ(bar->Height, 16 + 4 + 40 + 4 + 16);
}

}  // namespace kov::test
