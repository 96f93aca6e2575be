// The scene library's generated pictures reach slides by name through the slide host.
#include "KovTest.h"
#include "MaskGenerator.h"
#include "ObjectTestDoubles.h"
#include "qxButtonGenerator.h"
#include "qxImage.h"
#include "qxKovButton.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlideHost.h"
#include "qxUTF8.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

// Asks the slide host for pictures whose names carry a generator prefix, such as a mask, a shadow
// or a button, and checks the images that come back. Each test builds a host over a file accessor
// and a base folder, then goes through GetImage by name. The first two tests use a test accessor
// on a temporary folder, with a theme written by hand where one is needed. The last reads real
// theme folders and compares the drawn pixels of the three states.
TEST(SlideGenerators, PresetMasksAndShadowsAreFoundByName)
{
    test::TTempFolder folder;
    auto acc = New<test::TFolderAccessor>(folder.Path().u16string());
    auto host = New<TKovSlideHost>(acc.Get(), u"", [] { return TSize{1, 1}; },
                                   [](const UnicodeString&) { return nullptr; }, nullptr);
    // The name is formatted from these fields and read back by the generator, so a size of 64 x 32
    // in the image shows that both directions agree.
    TPresetMaskParams params;
    params.Kind = 1;  // Circle
    params.Width = 64;
    params.Height = 32;
    TRef<TImage> mask = host->GetImage(FormatPresetMaskName(params));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->Params.Width, 64);
    EXPECT_EQ(mask->Params.Height, 32);
    EXPECT_NE(FindImageGenerator(u"Shadow: 1:2:3"), nullptr);
    // A shadow of a picture the accessor does not have is no picture, not a failure.
    EXPECT_FALSE(host->GetImage(u"Shadow: missing.png"));
    EXPECT_EQ(acc->ImageAsks(u"PresetedMask:"), 0);  // generated, never looked up as a file
}

// A theme of three 120 x 40 states laid out as nine parts of "pic": column x in red.
TEST(SlideGenerators, ThemeButtonsAreMadeFromTheThemeFolderOfTheHost)
{
    test::TTempFolder folder;
    // The trailing slash matters: the theme's name is appended directly, giving base +
    // "Glass/btn.ini" and base + "Glass/pic".
    const std::u16string base = folder.Path().u16string() + u"/";
    std::filesystem::create_directories(folder.Path() / "Glass");
    {
        std::ofstream ini(folder.Path() / "Glass" / "btn.ini", std::ios::binary);
        // Each part is left, top, right, bottom in "pic", with the right and bottom excluded: side
        // columns are 20 wide, top and bottom rows 10 high, and the centre is 80 x 20. The three
        // states share the same parts, so this test can't tell them apart.
        for (const char* state : {"NormalState", "HoverState", "ClickState"})
            ini << "[" << state << "]\r\nLeftTop=pic,0,0,20,10\r\nTop=pic,20,0,100,10\r\n"
                << "RightTop=pic,100,0,120,10\r\nRight=pic,100,10,120,30\r\n"
                << "RightBottom=pic,100,30,120,40\r\nBottom=pic,20,30,100,40\r\n"
                << "LeftBottom=pic,0,30,20,40\r\nLeft=pic,0,10,20,30\r\n"
                << "Center=pic,20,10,100,30\r\n";
    }
    TRef<TSysBitmap> b = CreateSysBitmap(120, 40, A8R8G8B8);
    // Red holds the column and green the row, so a pixel of the finished face tells which source
    // pixel it came from. Both stay below 120 and fit a byte.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            b->Row32(y)[x] = {7, uint8_t(y), uint8_t(x), 255};
    auto acc = New<test::TFolderAccessor>(folder.Path().u16string());
    // The key must equal the picture's path as the theme asks for it: the theme folder plus the
    // ini's "pic", with no extension.
    acc->Pictures[base + u"Glass/pic"] = CreateImageFromBitmap(b.Get(), true, u"pic.png");
    auto host = New<TKovSlideHost>(acc.Get(), base, [] { return TSize{1, 1}; },
                                   [](const UnicodeString&) { return nullptr; }, nullptr);
    // The first number is the state and the second the face's width; the theme's name comes last.
    TRef<TImage> face = host->GetImage(u"Button: 0:300:0:0:0:Glass");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Params.Width, 300);
    EXPECT_EQ(face->Params.Height, 40);
    auto* pixels = dynamic_cast<TSysBitmap*>(face->GetBitmap());
    ASSERT_TRUE(pixels);
    // The right part begins at 300 - 20 = 280, so column 290 is 10 columns into it and comes from
    // source column 100 + 10 = 110.
    EXPECT_EQ(pixels->Row32(20)[290].r, 110) << "the right edge keeps its own columns";
    EXPECT_TRUE(host->GetImage(u"Button: 1:200:0:0:0:Glass")) << "the loaded theme again";
    EXPECT_FALSE(host->GetImage(u"Button: 0:300:0:0:0:NoSuchTheme")) << "no theme, no face";
}

// The themes the programs ship, read from files as a button reads them: each names its face
// size and text, and draws all three states at a width of its own.
TEST(SlideGenerators, ShippedThemesDrawEveryState)
{
    const std::filesystem::path root = KOV_SHIPPED_BUTTONS;
    std::vector<std::string> shipped;
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (e.is_directory())
            shipped.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order. Sorting by bytes puts capitals first, hence
    // "aqua" at the end of the expected list.
    std::sort(shipped.begin(), shipped.end());
    // The list is exact, so a theme folder added or removed fails here until this list is changed;
    // the loop below names its themes separately.
    EXPECT_EQ(shipped, (std::vector<std::string>{"Silver", "Transparent", "aqua"}));

    const UnicodeString base = root.u16string() + u"/";
    auto acc = New<TFileAccessor>(New<TRealFileSource>().Get());
    auto host = New<TKovSlideHost>(acc.Get(), base, [] { return TSize{1, 1}; },
                                   [](const UnicodeString&) { return nullptr; }, nullptr);
    for (const char16_t* name : {u"aqua", u"Silver", u"Transparent"}) {
        SCOPED_TRACE(UnicodeToUTF8(name));
        // The ini is also read directly, to get the face height that the host's pictures are held
        // against.
        TRef<TStream> ini = acc->OpenStream(base + name + u"/btn.ini");
        ASSERT_TRUE(ini);
        TButtonTheme theme;
        ASSERT_TRUE(ReadButtonTheme(ini.Get(), UnicodeString(), theme));
        EXPECT_GE(theme.FaceHeight, 24);
        EXPECT_GT(theme.FaceWidth, theme.FaceHeight);
        EXPECT_GT(theme.CaptionMargin, 0);
        EXPECT_LT(theme.CaptionMargin, 100) << "room for the caption";
        EXPECT_GE(theme.MinWidth, 100);

        constexpr int32_t kWidth = 301;  // no multiple of the picture's width
        // The entries of faces are plain pointers, while images holds the references that keep the
        // pictures alive until the states are compared after the loop.
        TSysBitmap* faces[3] = {};
        TRef<TImage> images[3];
        for (int32_t state = 0; state < 3; ++state) {
            images[state] = host->GetImage(u"Button: " + IntToStr(state) + u":" +
                                           IntToStr(kWidth) + u":0:0:0:" + name);
            ASSERT_TRUE(images[state]) << "state " << state;
            // The error picture is a line of text of its own size.
            ASSERT_EQ(images[state]->Params.Width, kWidth);
            ASSERT_EQ(images[state]->Params.Height, theme.FaceHeight);
            faces[state] = GetImageSysBitmap(images[state].Get(), true, false, false);
            ASSERT_TRUE(faces[state]);
        }
        // Sum of the absolute differences over four channels; 0 means the two pixels are equal,
        // alpha included.
        auto distance = [](const TFColorA& p, const TFColorA& q) {
            return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) +
                   std::abs(p.a - q.a);
        };
        const int32_t mid = theme.FaceHeight / 2;
        for (TSysBitmap* face : faces) {
            EXPECT_GT(face->Row32(mid)[kWidth / 2].a, 0) << "something to draw";
            EXPECT_GT(face->Row32(mid)[kWidth - 4].a, 0) << "to the right end";
            EXPECT_EQ(face->Row32(0)[0].a, 0) << "a rounded corner";
            for (int32_t y = 0; y < theme.FaceHeight; ++y)
                EXPECT_EQ(distance(face->Row32(y)[80], face->Row32(y)[220]), 0)
                    << "the band stretches, row " << y;
        }
        // The states look different from each other.
        for (int32_t a = 0; a < 3; ++a) {
            // Wraps round to give the pairs 0-1, 1-2 and 2-0, so no two states can share a look.
            const int32_t b = (a + 1) % 3;
            int32_t diff = 0;
            for (int32_t y = 0; y < theme.FaceHeight; ++y)
                diff += distance(faces[a]->Row32(y)[150], faces[b]->Row32(y)[150]);
            // The sum runs down column 150 alone and must average more than 4 per row: a face 24
            // high needs over 96.
            EXPECT_GT(diff, 4 * theme.FaceHeight) << "states " << a << " and " << b;
        }
    }
}

}  // namespace
}  // namespace kov
