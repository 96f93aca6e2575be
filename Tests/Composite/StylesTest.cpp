// The style store over the built-in style text and small hostile files, control style sets,
// vector icons and the generated box images.
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxControlStylesUtils.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxVectorIcons.h"
#include <string>

namespace kov {
namespace {

// Checks style lookup and drawing against exact numbers. Style text becomes a stream, then a store
// for the light theme (0) or the dark one (any other value), and the tests read ramp colours, item
// states and icons from it. Item states in turn give sized views whose images are compared pixel
// by pixel. The later tests use the box generator, the path drawing and the blending directly,
// without a store. Many expectations compare pointers, because handing out the same object again
// is part of what is checked.
TRef<TStylesStore> StoreOf(const std::string& text, uint8_t theme)
{
    auto s = New<TStringStream>(text);
    return New<TStylesStore>(s.Get(), theme == 0 ? u"lightcolors" : u"darkcolors");
}

TRef<TStylesStore> BuiltIn(uint8_t theme)
{
    return StoreOf(BuiltInStyleText(), theme);
}

// A pixel as A8R8G8B8 whatever the bitmap's 24- or 32-bit format (24 bits read as opaque).
uint32_t Pixel32(const TBitmap* b, int32_t x, int32_t y)
{
    // A 24-bit pixel carries no alpha, so 255 is filled in; comparisons that care about colour
    // alone therefore mask with 0xFFFFFF.
    if (b->PixelFormat()->BytesPerPixel == 3) {
        TFColor c;
        b->GetPixels24({&c, 1}, 0, x, y, 1);
        return Color3ToColor32(c, 255);
    }
    TFColorA c;
    b->GetPixels32({&c, 1}, 0, x, y, 1);
    return ColorAToColor32(c);
}

struct StylesTest : ::testing::Test {};

TEST_F(StylesTest, BuiltInThemesHaveTheirRampsAndDarkness)
{
    auto light = BuiltIn(0), dark = BuiltIn(1);
    EXPECT_EQ(light->MinColor, 0xFFF0F0F0u);
    EXPECT_FALSE(light->IsDark);
    EXPECT_EQ(dark->MinColor, 0xFF383838u);
    EXPECT_TRUE(dark->IsDark) << "(0x38 x 3) div 3 = 56 < 128";
    EXPECT_EQ(light->RampColor(0), light->MinColor);
    EXPECT_EQ(light->RampColor(1), light->MaxColor);
    // The table holds the ramp in 256 steps, so its two ends must agree with RampColor(0) and
    // RampColor(1).
    EXPECT_EQ(light->Ramp[0], light->MinColor);
    EXPECT_EQ(light->Ramp[255], light->MaxColor);
    // -0.05: beyond "min", clamped per byte: 0xF0 + round(-0xE0 x -0.05) = 0xF0 + 11.
    EXPECT_EQ(light->ParseColor(u"-0.05", 0), 0xFFFBFBFBu);
    // The same sum as above gives 0xF0 + 0xE0 x 5 = 1360, far over a byte, so every channel stops
    // at 255.
    EXPECT_EQ(light->ParseColor(u"-5", 0), 0xFFFFFFFFu);
    EXPECT_EQ(light->ParseColor(u"selfone", 0), 0xFF1080C0u);
    // The number after the comma is a decimal alpha: 128 is 0x80 and lands in the top byte.
    EXPECT_EQ(light->ParseColor(u"#102030,128", 0), 0x80102030u);
    // Text that does not parse gives back the caller's default unchanged, here 7.
    EXPECT_EQ(light->ParseColor(u"#1020", 7), 7u) << "short hex: default";
    EXPECT_EQ(light->ReadColor(u"3DShadow", 0), light->RampColor(0.4));
    EXPECT_EQ(light->ReadColor(u"nothing", 5), 5u);
}

TEST_F(StylesTest, StatesResolveReferencesSectionsAndScales)
{
    auto light = BuiltIn(0), dark = BuiltIn(1);
    // States are cached per item and scale. Asking again at scale 1 must return the very same
    // pointer, while 1.5 needs a state of its own, since sizes depend on the scale.
    TStyleState* hot = light->GetItemState(u"radiobtn", u"hot", 1);
    EXPECT_EQ(light->GetItemState(u"radiobtn", u"press", 1), hot) << "press=radiobtn.hot";
    EXPECT_EQ(light->GetItemState(u"radiobtn", u"hot", 1), hot);
    EXPECT_NE(light->GetItemState(u"radiobtn", u"hot", 1.5f), hot);
    EXPECT_EQ(light->GetItemState(u"btn", u"def", 1)->Fone, 0xFFE1E1E1u) << "light_btn";
    EXPECT_EQ(dark->GetItemState(u"btn", u"def", 1)->Fone, dark->DefFone) << "btn: default";
    // An unknown section still yields a style, one that reads from the default section, so the
    // result can be used without a null check here.
    EXPECT_EQ(light->FindStyle(u"nosuch")->Section, light->DefaultSection);
    EXPECT_EQ(light->GetItemState(u"light_spdbtn", u"hot", 1)->FrameColor, 0xFF0078D7u);
    TStyleState* txt = light->GetItemState(u"txt", u"def", 1);
    EXPECT_EQ(txt->FrameColor, light->RampColor(0.8)) << "framecolor replaces color";
    EXPECT_EQ(txt->Font.Colors.Color.r, 0x10) << "the font takes color";
    // Section names are matched without regard to case.
    EXPECT_EQ(light->FindStyle(u"BTN"), light->FindStyle(u"btn"));
}

TEST_F(StylesTest, HostileFilesFallBackToDefaults)
{
    // Each entry attacks one rule: two colours that name each other, cache indexes ("%idx")
    // already present in the file, numbers out of range or not a number, a state type without a
    // box image, and a reference to a missing target.
    const std::string text =
        "[lightcolors]\nmin=#FFFFFF\nmax=#000000\nloop=other\nother=loop\n"
        "[default]\nobject def\n fone=loop\n %idx=0\nend\n"
        "[x]\nobject nine\n typ=9patch\nend\nobject huge\n frame=1e30\n round=nan\n"
        " %idx=999\nend\nref=nowhere.at.all\n";
    auto s = StoreOf(text, 0);
    EXPECT_EQ(s->ParseColor(u"loop", 0x12345678), 0x12345678u) << "names naming each other";
    // The default fone names the looping colour, so it cannot be resolved and falls back to the
    // light end of the ramp.
    EXPECT_EQ(s->DefFone, s->MinColor);
    TStyleState* def = s->GetItemState(u"default", u"def", 1);
    EXPECT_EQ(def->Node, s->DefState);
    TStyleState* huge = s->GetItemState(u"x", u"huge", 1);
    // If 999 from the file were taken as a cache index, the lookup would reach outside the states
    // the store has made. The index 0 on the default object is the subtler case, as it could match
    // a real entry.
    ASSERT_NE(huge, nullptr) << "an index the store did not write is not trusted";
    EXPECT_NE(huge, def);
    EXPECT_EQ(huge->FrameWidth, 1000.0f) << "clamped";
    // NaN fails ordinary range comparisons, so a plain clamp could let it through; here it must
    // end as 0.
    EXPECT_EQ(huge->Round, 0.0f);
    TStyleState* nine = s->GetItemState(u"x", u"nine", 1);
    EXPECT_EQ(nine->Kind, 1);
    EXPECT_FALSE(nine->GetView(10, 10)) << "a nine-patch state gives no image";
    EXPECT_EQ(s->GetItemState(u"x", u"ref", 1), def) << "a reference to nothing";
    // The clamped frame of 1000 is still far wider than this 8 by 8 box, yet drawing must produce
    // an image.
    auto view = huge->GetView(8, 8);
    ASSERT_TRUE(view);
    EXPECT_NE(view->GetImage(), nullptr);
}

TEST_F(StylesTest, ThemeBitmapAndColorize)
{
    // One white and one black pixel stand for the two ends of the ramp: the dark theme must turn
    // white into its MinColor and black into its MaxColor.
    auto b = New<TDirectBitmap>(2, 1, R8G8B8);
    b->FillRect({0, 0, 1, 1}, 0xFFFFFFFF);
    b->FillRect({1, 0, 2, 1}, 0xFF000000);
    auto light = BuiltIn(0), dark = BuiltIn(1);
    auto image = CreateImageFromBitmap(b.Get(), false, u"");
    TImage* raw = image.Get();
    // The light theme hands back the same image object, not a converted copy.
    EXPECT_EQ(light->ThemeBitmap(image).Get(), raw);
    auto themed = dark->ThemeBitmap(image);
    EXPECT_EQ(Pixel32(themed->GetBitmap(), 0, 0) & 0xFFFFFF, dark->MinColor & 0xFFFFFF);
    EXPECT_EQ(Pixel32(themed->GetBitmap(), 1, 0) & 0xFFFFFF, dark->MaxColor & 0xFFFFFF);

    auto grey = New<TDirectBitmap>(2, 2, A8R8G8B8);
    grey->FillRect({0, 0, 2, 2}, 0x80808080);
    auto greyImage = CreateImageFromBitmap(grey.Get(), false, u"");
    // The tint follows the saturation of the source pixel: grey has none and keeps its value and
    // its alpha of 0x80, while the pure blue below takes on the red.
    auto tinted = ColorizeImage(greyImage.Get(), MakeColor3(255, 0, 0));
    EXPECT_EQ(Pixel32(tinted.Get(), 1, 1), 0x80808080u) << "grey stays grey";
    auto red = New<TDirectBitmap>(1, 1, A8R8G8B8);
    red->FillRect({0, 0, 1, 1}, 0xFF0000FF);  // pure blue
    auto redImage = CreateImageFromBitmap(red.Get(), false, u"");
    auto t2 = ColorizeImage(redImage.Get(), MakeColor3(255, 0, 0));
    EXPECT_GT((Pixel32(t2.Get(), 0, 0) >> 16) & 0xFF, 200u) << "the most saturated: the colour";
}

TEST_F(StylesTest, IconsAtSizesAndTurns)
{
    auto light = BuiltIn(0);
    struct Case {
        const char16_t* Name;
        int32_t W, H, Rot, WantW, WantH;
        const char* Why;
    };
    // The icon keeps its proportions inside the requested box. Arrow measures 5 by 9, so a 10 by
    // 10 box allows min(10/5, 10/9) = 1.111, giving 5.555 by 10. The turn comes after the scaling,
    // which is why the sides of the result swap.
    const Case cases[] = {
        {u"Arrow", 10, 10, 0, 6, 10, "s = 1.111: round(5.555) = 6"},
        {u"Arrow", 10, 10, 90, 10, 6, "a quarter turn swaps the sides"},
        {u"Arrow", 10, 10, -90, 10, 6, "-90 as 270"},
        {u"Arrow", 10, 10, 360, 6, 10, "360 as 0"},
        {u"CheckBox", 26, 26, 0, 26, 26, "double size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto img = light->DrawIcon(c.Name, c.W, c.H, 0xFF000000, c.Rot);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.Width, c.WantW);
        EXPECT_EQ(img->Params.Height, c.WantH);
    }
    EXPECT_FALSE(light->DrawIcon(u"NoSuchIcon", 10, 10, 0, 0));
    EXPECT_FALSE(light->DrawIcon(u"Arrow", 10, 0, 0, 0)) << "no pixels: no image";
    // The arrow points right: its left column is inked at mid height, the right one less.
    auto arrow = light->DrawIcon(u"Arrow", 10, 18, 0xFF0000FF, 0);
    // A 10 by 18 box is exactly twice the arrow's size, so the shape reaches the left edge and row
    // 9 lies at mid height.
    EXPECT_EQ(Pixel32(arrow->GetBitmap(), 0, 9) >> 24, 255u);
    EXPECT_EQ(Pixel32(arrow->GetBitmap(), 0, 9) & 0xFFFFFF, 0x0000FFu) << "the caller's colour";
    // A quarter turn clockwise moves the left edge to the top, so the ink tested at (0, 9) is now
    // looked for at (9, 0).
    auto turned = light->DrawIcon(u"Arrow", 10, 18, 0xFF0000FF, 90);
    EXPECT_EQ(turned->Params.Width, 18);
    EXPECT_EQ(Pixel32(turned->GetBitmap(), 9, 0) >> 24, 255u) << "now pointing down";
    // A layer with its own colour ignores the caller's.
    auto sep = light->DrawIcon(u"DropDownSep", 16, 21, 0xFF0000FF, 0);
    EXPECT_EQ(Pixel32(sep->GetBitmap(), 0, 10) & 0xFFFFFF, light->RampColor(0.4) & 0xFFFFFF);
}

TEST(VectorIcons, BadLayersAreDroppedAndBadPathsGiveTransparentImages)
{
    auto ini = New<TIniFile>();
    auto text = New<TStringStream>(std::string(
        "[icons]\nobject I:vi\nsize=4,4\nobject a:vl\npath=M0,0 X\nend\n"
        "object b:vl\npath=M0,0 L4,0 L4,4 L0,4 Z\nend\nobject c:other\npath=M0,0 L1,1\nend\nend\n"));
    ini->LoadFromStream(text.Get());
    auto icon = New<TVectorIcon>();
    // Layer a has an unknown path command and c is not of type vl, so b alone remains; losing
    // layers does not make Load fail.
    EXPECT_TRUE(icon->Load(TIniFile::FindSection(ini.Get(), u"icons")->FindObject(u"I")));
    EXPECT_EQ(icon->LayerCount(), 1);
    // The Q command lacks its coordinates. The caller still gets an image of the requested size,
    // with nothing drawn in it.
    auto img = DrawSvgPathImage(u"M 0 0 Q", 5, 5, 0xFFFFFFFF, false);
    ASSERT_TRUE(img);
    EXPECT_EQ(Pixel32(img->GetBitmap(), 2, 2), 0u);
    auto b = New<TDirectBitmap>(10, 10, A8R8G8B8);
    b->FillRect({0, 0, 10, 10}, 0);
    // The target rectangle is 11 wide on a bitmap of 10, so the call is refused instead of being
    // clipped.
    EXPECT_FALSE(DrawSvgPathInto(b.Get(), u"M0,0 L1,1", {0, 0, 11, 10}, 0xFFFFFFFF, false));
    EXPECT_FALSE(DrawSvgPathInto(b.Get(), u"M0,0 L5,0", {0, 0, 10, 10}, 0xFFFFFFFF, false))
        << "a box without height";
    // The rectangle's right and bottom edges are exclusive: pixel (3, 3) is filled, while (6, 6)
    // stays untouched.
    EXPECT_TRUE(DrawSvgPathInto(b.Get(), u"M1,1 L3,1 L3,3 L1,3 Z", {2, 2, 6, 6}, 0xFFFFFFFF,
                                false));
    EXPECT_EQ(Pixel32(b.Get(), 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(b.Get(), 6, 6), 0u);
}

TEST(BoxViews, SharedPerSizeAndRenderedAgainAfterRelease)
{
    auto g = New<TBoxGenerator>(1.0f, 0xFFFFFFFF, 0xFF000000, 1, 0);
    auto a = g->GetView(80, 24);
    auto b = g->GetView(80, 24);
    EXPECT_EQ(a.Get(), b.Get());
    auto c = g->GetView(24, 80);
    // Both sizes fall into one bucket, so a lookup has to compare width and height separately, not
    // just the bucket.
    EXPECT_NE(c.Get(), a.Get()) << "same bucket, other view";
    TImage* first = a->GetImage();
    ASSERT_NE(first, nullptr);
    // Both references must go, since a and b share one view. The old image pointer is not compared
    // afterwards: it may dangle, and a new image could get the same address.
    a.Reset();
    b.Reset();
    auto again = g->GetView(80, 24);
    EXPECT_NE(again->GetImage(), nullptr);
    EXPECT_TRUE(again->RectHitTest);
}

TEST(BoxViews, ExactAndAntialiasedBoxes)
{
    // frame 1 at scale 1.5: pixel exact, 2 pixels wide; opaque fone: a 24-bit bitmap.
    auto exact = New<TBoxGenerator>(1.5f, 0xFFFFFFFF, 0xFF000000, 1, 0);
    auto img = exact->Render(10, 10);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetBitmap()->PixelFormat(), R8G8B8);
    // The frame of 1 x 1.5 rounds to 2 pixels, so column 1 is still black and column 2 is the
    // first white one.
    EXPECT_EQ(Pixel32(img->GetBitmap(), 1, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel32(img->GetBitmap(), 2, 5) & 0xFFFFFF, 0xFFFFFFu);
    auto translucent = New<TBoxGenerator>(1.0f, 0x80FFFFFF, 0xFF000000, 1, 0);
    EXPECT_EQ(translucent->Render(4, 4)->GetBitmap()->PixelFormat(), A8r8g8b8);
    // Fone and frame colour both have alpha 0, so Render returns no image at all.
    EXPECT_FALSE(New<TBoxGenerator>(1.0f, 0, 0, 1, 0)->Render(4, 4)) << "nothing to draw";
    // Rounded: the corner is transparent, the middle opaque; hit tests follow.
    auto round = New<TBoxGenerator>(1.0f, 0xFFFFFFFF, 0xFF000000, 1, 3);
    auto v = round->GetView(20, 10);
    EXPECT_FALSE(v->RectHitTest);
    EXPECT_FALSE(v->HitTest(0, 0));
    EXPECT_TRUE(v->HitTest(10, 5));
    EXPECT_FALSE(v->HitTest(20, 5)) << "right edge is exclusive";
}

TEST(BlendRect, PremultipliedAndPlainArithmetic)
{
    auto rgb = New<TDirectBitmap>(2, 1, R8G8B8);
    rgb->FillRect({0, 0, 2, 1}, 0xFF000000);
    BlendRect(rgb.Get(), {0, 0, 1, 1}, 0x80FFFFFF);
    EXPECT_EQ(rgb->Row(0)[0], 128) << "0 + 255 x 128 / 255";
    auto pm = New<TDirectBitmap>(1, 1, A8r8g8b8);
    pm->FillRect({0, 0, 1, 1}, 0);
    // Over an empty pixel the stored colour is already multiplied by alpha: 255 x 128 / 255 = 128
    // in the colour byte as well as in the alpha byte.
    BlendRect(pm.Get(), {0, 0, 1, 1}, 0x80FFFFFF);
    EXPECT_EQ(pm->Row(0)[3], 0x80);
    EXPECT_EQ(pm->Row(0)[0], 0x80);
    // A8R8G8B8 differs from A8r8g8b8 in letter case alone, but it is the format with plain alpha,
    // which BlendRect rejects by assertion.
    auto bad = New<TDirectBitmap>(1, 1, A8R8G8B8);
    EXPECT_THROW(BlendRect(bad.Get(), {0, 0, 1, 1}, 0x80FFFFFF), EAssertionFailed);
}

TEST_F(StylesTest, ControlStyleSetsOfBothThemes)
{
    auto light = BuiltIn(0), dark = BuiltIn(1);
    auto ls = New<TControlStyles>(light.Get(), 96.0f, 96.0f);
    EXPECT_EQ(ls->ScaleX, 1.0);
    EXPECT_EQ(ls->DefFone, 0xFFF0F0F0u);
    EXPECT_EQ(ls->DefFrameColor, 0xFF101010u);
    EXPECT_EQ(ls->SelFone, 0xFF1080C0u);
    EXPECT_EQ(ls->Shadow3D, light->RampColor(0.4));
    EXPECT_EQ(ls->DlgFone, light->RampColor(-0.05));
    EXPECT_EQ(ls->ShadeColor, light->RampColor(0.2));
    auto ds = New<TControlStyles>(dark.Get(), 120.0f, 120.0f);
    // The scale is the resolution over 96: 120 / 96 = 1.25.
    EXPECT_EQ(ds->ScaleX, 1.25);
    // The shade is taken at 0.2 in the light theme but at -0.2 in the dark one, which lies beyond
    // MinColor, away from MaxColor.
    EXPECT_EQ(ds->ShadeColor, dark->RampColor(-0.2));
    EXPECT_TRUE(ds->IsDark());
    TImage* dots = ls->GetDotPattern();
    // The pattern is made once and kept; its neighbouring pixels differ in alpha, opaque at (0, 0)
    // and clear at (1, 0).
    EXPECT_EQ(ls->GetDotPattern(), dots);
    EXPECT_EQ(Pixel32(dots->GetBitmap(), 0, 0) >> 24, 255u);
    EXPECT_EQ(Pixel32(dots->GetBitmap(), 1, 0) >> 24, 0u);
    // At 96 ppi the state cached under "%idx" is the one of scale 1.
    EXPECT_EQ(ls->DefState, light->GetItemState(u"default", u"def", 1));
}

}  // namespace
}  // namespace kov
