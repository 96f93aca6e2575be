// Custom button presets: colour text, the JSON form, own flags, preset collections and files,
// and the state images checked on computed pixels.
#include "ButtonGenerator2.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxButtonGenerator.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace kov::test {
namespace {

// Row y of the image's bitmap, B, G, R, A bytes.
const uint8_t* RowOf(TImage* image, int32_t y)
{
    if (auto* d = dynamic_cast<TDirectBitmap*>(image->GetBitmap()))
        return d->Row(y);
    return reinterpret_cast<const uint8_t*>(
        dynamic_cast<TSysBitmap*>(image->GetBitmap())->Row32(y));
}

uint32_t PixelAt(TImage* image, int32_t x, int32_t y)
{
    const uint8_t* p = RowOf(image, y) + size_t(x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t ImageCrc(TImage* image)
{
    uint32_t crc = 0xFFFFFFFF;
    for (int32_t y = 0; y < image->Params.Height; ++y) {
        const uint8_t* row = RowOf(image, y);
        for (int32_t i = 0; i < image->Params.Width * 4; ++i) {
            crc ^= row[i];
            for (int k = 0; k < 8; ++k)
                crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

TButtonStateParams StateOf(double radius, double width, uint8_t fill, uint32_t border)
{
    TButtonStateParams s;
    s.Radius = radius;
    s.Width = width;
    s.FillType = fill;
    s.BorderColor = border;
    s.Color1 = 0xFF0000FF;
    s.Color2 = 0xFF00FF00;
    s.Color3 = 0xFFFF0000;
    return s;
}

TEST(ButtonPresetColour, TextBothWays)
{
    const struct {
        const char16_t* Text;
        uint32_t Colour;
        bool WritesBack;
        const char* Why;
    } cases[] = {
        {u"FF01BAFF", 0xFFFFBA01, true, "alpha, blue, green, red"},
        {u"FF0000FF", 0xFFFF0000, true, "opaque red"},
        {u"ff01baff", 0xFFFFBA01, false, "lower case"},
        {u"FF01BAF", 0xFF0FBA01, false, "odd length: the last digit alone"},
        {u"FFxx00FF", 0xFFFF0000, false, "a pair that is no number is 0"},
        {u"FF", 0xFF000000, false, "short: missing pairs are 0"},
        {u"", 0, false, "empty"},
        {u"FF01BAFF99", 0xFFFFBA01, false, "what follows is ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(PresetTextToColor(c.Text), c.Colour);
        if (c.WritesBack) {
            EXPECT_EQ(ColorToPresetText(c.Colour), c.Text);
        }
    }
}

TEST(ButtonPresetText, StatesReadWithDefaultsAndOwnFlags)
{
    auto g = New<TButtonGenerator>();
    // An empty state object: every default of the text form.
    g->LoadFromText(u"{\"Name\":\"Plain\",None:{},Hot:{FillColor:{}},Pressed:{Border:{}}}");
    EXPECT_EQ(g->Name, u"Plain");
    for (const TButtonStateParams& s : g->States) {
        EXPECT_EQ(s.Radius, 0);
        EXPECT_EQ(s.Width, 0);
        EXPECT_EQ(s.BorderColor, 0u);
        EXPECT_EQ(s.FillType, bfMono);
        EXPECT_EQ(s.Color1, 0xFF808080u);
        EXPECT_EQ(s.Color3, 0xFF808080u);
    }
    // Text that is no JSON keeps name and states; the own flags are set again all the same.
    g->States[bsHot].Width = 0.5;
    g->LoadFromText(u"{\"None\":{\"Border\":");
    EXPECT_EQ(g->Name, u"Plain");
    EXPECT_TRUE(g->States[bsHot].OwnWidth);
    EXPECT_FALSE(g->States[bsHot].OwnRadius);

    // The default preset: three equal states, no own flag.
    g->LoadFromText(DefaultButtonPreset);
    EXPECT_EQ(std::u16string(DefaultButtonPreset).size(), 456u);
    for (const TButtonStateParams& s : g->States) {
        EXPECT_FALSE(s.OwnRadius || s.OwnWidth || s.OwnBorderColor || s.OwnFill[0]);
        EXPECT_EQ(s.FillType, bfY3Gradient);
        EXPECT_EQ(s.Color2, 0xFF670000u);
        EXPECT_EQ(s.BorderColor, 0xFFFFBA01u);
        EXPECT_EQ(s.Radius, 0.2);
    }
    // Hot differs in Color2 only: the whole fill becomes its own.
    std::u16string hot = DefaultButtonPreset;
    const size_t at = hot.find(u"FF000067", hot.find(u"\"Hot\""));
    hot.replace(at, 8, u"FF123456");
    g->LoadFromText(hot);
    const TButtonStateParams& h = g->States[bsHot];
    EXPECT_TRUE(h.OwnFill[0] && h.OwnFill[1] && h.OwnFill[2] && h.OwnFill[3]);
    EXPECT_FALSE(h.OwnRadius || h.OwnWidth || h.OwnBorderColor);
    g->States[bsNone].FillType = bfMono;
    g->States[bsNone].Radius = 0.7;
    TButtonStateParams merged;
    g->GetMergedState(merged, bsHot);
    EXPECT_EQ(merged.FillType, bfY3Gradient);
    EXPECT_EQ(merged.Color2, 0xFF563412u);
    EXPECT_EQ(merged.Radius, 0.7);
    merged.Radius = 5;
    g->GetMergedState(merged, 3);  // no such state: untouched
    EXPECT_EQ(merged.Radius, 5);
}

TEST(ButtonPresetText, WritesBareKeysAndReadsBothForms)
{
    auto g = New<TButtonGenerator>();
    g->LoadFromText(DefaultButtonPreset);
    const std::u16string state = u"{FillColor:{FillType:2,Color1:\"FF0000FF\",Color2:\"FF000067\","
                                 u"Color3:\"FFA1A1FF\"},Border:{Radius:0.2,Width:0.1,"
                                 u"Color:\"FF01BAFF\"}}";
    const std::u16string written = g->SaveToText();
    EXPECT_EQ(written,
              u"{Name:\"\",None:" + state + u",Hot:" + state + u",Pressed:" + state + u"}");
    auto back = New<TButtonGenerator>();
    back->LoadFromText(written);
    EXPECT_EQ(back->SaveToText(), written);
    // Quoted and bare keys, mixed.
    back->LoadFromText(u"{\"Name\":\"q\",Hot:{\"Border\":{Width:0.25}}}");
    EXPECT_EQ(back->Name, u"q");
    EXPECT_EQ(back->States[bsHot].Width, 0.25);
    EXPECT_EQ(back->States[bsNone].Radius, 0);  // a missing state reads as empty
    // Numbers: eight decimals at most, no trailing zeros.
    back->States[bsNone].Radius = 1.0 / 3;
    back->States[bsNone].Width = 2;
    TRef<TJSONObject> tree = back->ToJSON();
    auto text = [&](const char16_t* path) {
        const TByteString t = TJSONItem::GetText(FindPath(tree.Get(), path));
        return std::string(reinterpret_cast<const char*>(t.Data()), size_t(t.Length()));
    };
    EXPECT_EQ(text(u"None.Border.Radius"), "0.33333333");
    EXPECT_EQ(text(u"None.Border.Width"), "2");
}

TEST(ButtonPresetText, NumbersBeyond32BitsReadClampedAndSurviveSavingAndReading)
{
    // Whole numbers past the 32-bit range were written as digits that read back as 0.
    const struct {
        const char16_t* Text;
        double Read;
    } cases[] = {
        {u"1e10", 2147483647.0},         {u"-1e10", -2147483648.0},
        {u"10000000000", 2147483647.0},  // an integer past 32 bits, clamped where it is read
        {u"1e308", 2147483647.0},        {u"-1e308", -2147483648.0},
        {u"2147483647.5", 2147483647.0}, {u"-2147483648", -2147483648.0},
        {u"123456.25", 123456.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        auto g = New<TButtonGenerator>();
        g->LoadFromText(u"{None:{Border:{Radius:" + std::u16string(c.Text) + u",Width:" +
                        c.Text + u"}},Hot:{Border:{Radius:" + c.Text + u"}}}");
        EXPECT_EQ(g->States[bsNone].Radius, c.Read);
        EXPECT_EQ(g->States[bsNone].Width, c.Read);
        EXPECT_EQ(g->States[bsHot].Radius, c.Read);
        auto back = New<TButtonGenerator>();
        back->LoadFromText(g->SaveToText());
        EXPECT_EQ(back->States[bsNone].Radius, c.Read);
        EXPECT_EQ(back->States[bsNone].Width, c.Read);
        EXPECT_EQ(back->SaveToText(), g->SaveToText());
    }
}

class PresetFiles : public testing::Test {
protected:
    TTempFolder Folder;
    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        const auto p = Folder.Path() / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

TEST_F(PresetFiles, ReadsButtonBlocksOnly)
{
    std::string deep(600, '[');
    Write("Styles/ButtonThemes/ButtonTheme.ini",
          "object BUTTON:description\r\nValue={Name:\"One\"}\r\nend\r\n"
          "object buttons:description\r\nValue={Name:\"Two\"}\r\nend\r\n"
          "object button:description\r\nValue={Name:\"Three\",None:{\r\nend\r\n"
          "object button:description\r\nValue=" + deep + "\r\nend\r\n"
          "object button:description\r\nValue=\r\nend\r\n"
          "object button:x\r\nvalue={\"Name\":\"one\"}\r\nend\r\n");
    const UnicodeString folder = UTF8ToUnicode((Folder.Path() / "Styles").string() + "/");
    TRef<TButtonPresetList> list = LoadButtonPresetList(folder, true);
    EXPECT_TRUE(list->ReadOnly);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->IndexOfName(u"ONE"), 0);
    EXPECT_EQ(list->IndexOfName(u"one"), 0);
    EXPECT_EQ(list->IndexOfName(u"Two"), -1);
    EXPECT_EQ(list->GetItem(2), nullptr);
    // A missing file: an empty list, still made.
    TRef<TButtonPresetList> none = LoadButtonPresetList(folder + u"nothing/", false);
    EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(PresetFiles, SavesIntoAMissingFolderChainAndReadsBack)
{
    const UnicodeString folder = UTF8ToUnicode((Folder.Path() / "a/b/c").string() + "/");
    auto list = New<TButtonPresetList>(false, ButtonPresetFilePath(folder));
    EXPECT_FALSE(list->AddFromText(u"{Name:"));
    ASSERT_TRUE(list->AddFromText(DefaultButtonPreset));
    auto g = New<TButtonGenerator>();
    g->SetName(u"Mine");
    ASSERT_TRUE(list->AddFromText(g->SaveToText()));
    SaveButtonPresetList(list.Get());
    TRef<TButtonPresetList> back = LoadButtonPresetList(folder, false);
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->IndexOfName(u"mine"), 1);
    auto first = New<TButtonGenerator>();
    first->LoadFromJSON(back->GetItem(0));
    auto original = New<TButtonGenerator>();
    original->LoadFromText(DefaultButtonPreset);
    EXPECT_EQ(first->SaveToText(), original->SaveToText());
    // Remove and replace by identity and index.
    EXPECT_TRUE(back->Remove(back->GetItem(0)));
    EXPECT_FALSE(back->Remove(nullptr));
    EXPECT_FALSE(back->Replace(5, New<TJSONObject>(), true));
    TRef<TJSONItem> old = back->Replace(0, New<TJSONObject>(), false);
    EXPECT_EQ(TJSONItem::GetString(FindPath(old.Get(), u"Name")), u"Mine");
    EXPECT_EQ(back->IndexOfName(u"Mine"), -1);
}

TEST(ButtonPresetFile, TheShippedCollectionHasNamedPresets)
{
    const std::string path = std::string(KOV_TEST_DATA) + "/../../Data/StylesAndTransitions/";
    TRef<TButtonPresetList> list = LoadButtonPresetList(UTF8ToUnicode(path), true);
    ASSERT_GE(list->GetCount(), 1);
    EXPECT_GE(list->IndexOfName(u"Red"), 0);
}

// The gradient table the drawing must use: stops at 1024 x position, rounded halves to even,
// weights k x 256 / n rounded, each channel first + (second - first) x weight / 256.
std::vector<uint32_t> GradientTable(std::vector<std::pair<double, uint32_t>> stops)
{
    std::vector<uint32_t> table(1025, 0);
    for (size_t s = 0; s + 1 < stops.size(); ++s) {
        const int i0 = int(std::nearbyint(1024 * stops[s].first));
        const int i1 = int(std::nearbyint(1024 * stops[s + 1].first));
        const uint32_t a = stops[s].second, b = stops[s + 1].second;
        const int n = i1 - i0;
        for (int k = 0; k <= n; ++k) {
            const int w = n == 0 ? 256 : int(std::nearbyint(double(k) * 256 / n));
            uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
                c |= uint32_t(ca + (cb - ca) * w / 256) << shift;
            }
            table[size_t(i0 + k)] = c;
        }
    }
    return table;
}

TEST(ButtonImage, DefaultPresetGeometryAndGradientRows)
{
    auto g = New<TButtonGenerator>();
    g->LoadFromText(DefaultButtonPreset);
    TRect content;
    g->GetContentRect(content, bsNone);
    // Radius 40 and border 10: the corners reach 45 pixels in, the margin is 50.
    EXPECT_EQ(content.Left, 50);
    EXPECT_EQ(content.Top, 50);
    EXPECT_EQ(content.Right, 1150);
    EXPECT_EQ(content.Bottom, 350);
    TRef<TImage> image = g->RenderState(bsNone);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, 1202);
    EXPECT_EQ(image->Params.Height, 402);
    const TButtonStateParams& s = g->States[bsNone];
    const std::vector<uint32_t> table =
        GradientTable({{0, s.Color1}, {0.5, s.Color3}, {1, s.Color2}});
    for (int32_t y = 11; y < 389; ++y)
        ASSERT_EQ(PixelAt(image.Get(), 600, y), table[size_t(std::nearbyint(y * 1024.0 / 400))])
            << "row " << y;
    // The border band: 0 to 10 inside the edge, in the border colour.
    for (int32_t y : {1, 5, 8, 392, 398})
        EXPECT_EQ(PixelAt(image.Get(), 600, y), s.BorderColor) << y;
    // Outside the rounded corners and in the last two columns nothing is drawn: the border's
    // colour with alpha 0.
    for (auto [x, y] : {std::pair{0, 0}, {1201, 0}, {0, 401}, {1200, 200}, {1201, 200}})
        EXPECT_EQ(PixelAt(image.Get(), x, y), s.BorderColor & 0x00FFFFFF) << x << "," << y;
    // One golden per state: all three are drawn alike.
    for (int32_t state = 0; state < 3; ++state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(ImageCrc(g->RenderState(state).Get()), 1931106350u);
    }
    g->GetContentRect(content, 9);  // another index: None's margins
    EXPECT_EQ(content.Left, 50);
}

TEST(ButtonImage, SquareFramesFillsAndTransparentBorders)
{
    // Radius 0, width 0: the fill covers the drawing area from row 0, the last two columns and
    // rows stay empty.
    TRef<TImage> flat = DrawButtonState(StateOf(0, 0, bfY3Gradient, 0xFF000000));
    EXPECT_EQ(PixelAt(flat.Get(), 0, 0), 0xFF0000FFu);  // row 0 is Color1
    for (int32_t x : {1200, 1201})
        EXPECT_EQ(PixelAt(flat.Get(), x, 100) >> 24, 0u);
    EXPECT_EQ(PixelAt(flat.Get(), 100, 400) >> 24, 0u);
    EXPECT_EQ(PixelAt(flat.Get(), 100, 401) >> 24, 0u);

    // Radius 0, width 0.1: a frame 10 wide left and top, 12 right and bottom.
    TRef<TImage> framed = DrawButtonState(StateOf(0, 0.1, bfMono, 0xFF112233));
    auto isBorder = [&](int32_t x, int32_t y) {
        return PixelAt(framed.Get(), x, y) == 0xFF112233u;
    };
    EXPECT_TRUE(isBorder(9, 200));
    EXPECT_FALSE(isBorder(10, 200));
    EXPECT_TRUE(isBorder(1190, 200));
    EXPECT_FALSE(isBorder(1189, 200));
    EXPECT_TRUE(isBorder(1201, 200));
    EXPECT_TRUE(isBorder(600, 9));
    EXPECT_FALSE(isBorder(600, 10));
    EXPECT_TRUE(isBorder(600, 390));
    EXPECT_FALSE(isBorder(600, 389));
    EXPECT_TRUE(isBorder(600, 401));
    EXPECT_EQ(PixelAt(framed.Get(), 600, 200), 0xFF0000FFu);

    // An unknown fill type with rounded corners: white inside, the border stroked.
    TRef<TImage> white = DrawButtonState(StateOf(0.2, 0.1, 7, 0xFF445566));
    EXPECT_EQ(PixelAt(white.Get(), 600, 200), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(white.Get(), 600, 3), 0xFF445566u);

    // A transparent border changes nothing: outside the fill alpha stays 0.
    TRef<TImage> clear = DrawButtonState(StateOf(0.2, 0.1, bfMono, 0x00FF0000));
    EXPECT_EQ(PixelAt(clear.Get(), 600, 1), 0x00FF0000u);
    EXPECT_EQ(PixelAt(clear.Get(), 0, 0), 0x00FF0000u);
    EXPECT_EQ(PixelAt(clear.Get(), 600, 200), 0xFF0000FFu);

    // Overlapping corners, hostile numbers: drawn, nothing more.
    for (double r : {1.0, 1e300, -3.0, std::nan("")})
        EXPECT_TRUE(DrawButtonState(StateOf(r, r, bfH3Gradient, 0xFF000000)));

    TButtonStateParams small;
    auto g = New<TButtonGenerator>();
    g->States[bsNone] = small;
    TRect content;
    g->GetContentRect(content, bsNone);
    EXPECT_EQ(content.Left, 25);
}

TEST(ButtonImage, CustomButtonRectanglesAnswerForPresetTexts)
{
    TRect inner;
    ASSERT_TRUE(CustomButtonRect(DefaultButtonPreset, 0, inner));
    EXPECT_EQ(inner.Left, 50);
    EXPECT_EQ(inner.Right, 1150);
    ASSERT_TRUE(CustomButtonRect(u"not json", 7, inner));
    EXPECT_EQ(inner.Left, 25);  // the generator's own defaults
    // A producer cuts the three generated states with those margins.
    auto producer = New<TButtonProducer>();
    auto g = New<TButtonGenerator>();
    g->LoadFromText(DefaultButtonPreset);
    producer->LoadCustomButton(DefaultButtonPreset, nullptr, [&](const UnicodeString& name) {
        int32_t state = 0;
        UnicodeString preset;
        ParseCustomButtonName(name, state, preset);
        EXPECT_EQ(preset, DefaultButtonPreset);
        return g->RenderState(state);
    });
    EXPECT_TRUE(producer->Loaded);
    EXPECT_EQ(producer->NaturalHeight, 402);
}

}  // namespace
}  // namespace kov::test
