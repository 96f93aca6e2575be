// Colours: conversions, mixing, compositing, colour texts and font parameters.
#include "KovTest.h"
#include "qxColors.h"
#include "TestBytes.h"
#include <cmath>
#include <limits>
#include <string>

namespace kov {
namespace {

using test::B;

// Copies by length, not up to a terminator, so a stray zero byte in a result would show up in the
// comparison.
std::string Str(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

TEST(ColorsTest, FormsConvertIntoEachOther)
{
    const TFColor c = MakeColor3(0x12, 0x34, 0x56);
    EXPECT_EQ(c.r, 0x12);
    EXPECT_EQ(c.b, 0x56);
    EXPECT_EQ(RGBAToColor32(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(RGBAToColor32(0x112, 0x34, 0x56, 0x178), 0x78123456u);  // each taken as a byte
    EXPECT_EQ(Color3ToColor32(c, 0x80), 0x80123456u);
    EXPECT_TRUE(SameColor3(Color32ToColor3(0x80123456u), c));
    EXPECT_EQ(Color32ToRGB(0x80123456u), 0x00123456u);
    // Alpha is capped here: 300 becomes 255. RGBAToColor32 above takes the low byte instead, which
    // would make 300 into 44.
    EXPECT_EQ(SetColor32Alpha(0x80123456u, 300), 0xFF123456u);
    // A COLORREF holds red in its lowest byte: 0x12 + (0x34 shl 8) + (0x56 shl 16) = 0x563412. It
    // has no alpha, so the way back takes one as an argument.
    EXPECT_EQ(Color3ToColorRef(c), 0x563412u);
    EXPECT_EQ(Color32ToColorRef(0x80123456u), 0x563412u);
    EXPECT_TRUE(SameColor3(ColorRefToColor3(0x563412u), c));
    EXPECT_EQ(ColorRefToColor32(0x563412u, 7), 0x07123456u);
    // The alpha comes first, in eight upper-case digits: 255, 0, 128, 192 give FF, 00, 80, C0.
    EXPECT_EQ(Str(Color32ToHex(RGBAToColor32(0, 128, 192, 255))), "FF0080C0");
    // A Color32 is a TFColorA read as a little-endian value.
    const TFColorA a = Color32ToColorA(0x80123456u);
    EXPECT_EQ(a.b, 0x56);
    EXPECT_EQ(a.a, 0x80);
    EXPECT_EQ(ColorAToColor32(a), 0x80123456u);
}

TEST(ColorsTest, PremultiplyKeepsOpaqueAndClearsTransparent)
{
    EXPECT_EQ(PremultiplyColor32(0xFF102030u), 0xFF102030u);
    // With alpha 0 each channel becomes c x 0 / 255 = 0, so the colour under a transparent pixel
    // is lost for good.
    EXPECT_EQ(PremultiplyColor32(0x00102030u), 0u);
    EXPECT_EQ(PremultiplyColor32(0x80FF4000u), 0x80802000u);  // 255*128/255, 64*128/255 = 32
}

TEST(ColorsTest, MixingRoundsTowardZero)
{
    const TFColor black = MakeColor3(0, 0, 0), white = MakeColor3(255, 255, 255);
    // The weight counts in 256ths: 0 + (128 x 255) div 256 = 127, from 127.5.
    EXPECT_TRUE(SameColor3(BlendColor3(black, white, 128), MakeColor3(127, 127, 127)));
    // 255 + (128 x -255) div 256: the quotient -127.5 goes toward zero.
    EXPECT_TRUE(SameColor3(BlendColor3(white, black, 128), MakeColor3(128, 128, 128)));
    EXPECT_TRUE(SameColor3(BlendColor3(white, black, 0), white));
    // The weight runs from 0 to 256, and only 256 yields the second colour fully. At 255, white
    // toward black would stop at 255 - 254 = 1.
    EXPECT_TRUE(SameColor3(BlendColor3(white, black, 256), black));
    // Alpha is mixed just like the colour channels.
    EXPECT_EQ(BlendColor32(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(BlendColor32(0xFFFFFFFFu, 0x00000000u, 128), 0x80808080u);
    EXPECT_TRUE(SameColor3(AverageColor3(MakeColor3(1, 2, 255), MakeColor3(2, 4, 254)),
                           MakeColor3(1, 3, 254)));
    // Each byte is averaged apart, with no carry into its neighbour: alpha (255 + 1) div 2 = 128,
    // blue (1 + 2) div 2 = 1.
    EXPECT_EQ(AverageColor32(0xFF000001u, 0x01000002u), 0x80000001u);
    EXPECT_TRUE(SameColor3(InvertColor3(MakeColor3(0, 15, 255)), MakeColor3(255, 240, 0)));
    // Alpha keeps its 0x80; only the three colour bytes are inverted.
    EXPECT_EQ(InvertColor32(0x80FF0F00u), 0x8000F0FFu);
}

TEST(ColorsTest, ComparesWithTransparentEquality)
{
    // With the flag set, two colours of alpha 0 are equal whatever their channels hold. Alpha 1
    // against 0, as below, is still a difference.
    EXPECT_TRUE(SameColor32(0x00FFFFFFu, 0x00000000u, true));
    EXPECT_FALSE(SameColor32(0x00FFFFFFu, 0x00000000u, false));
    EXPECT_FALSE(SameColor32(0x01FFFFFFu, 0x00000000u, true));
    EXPECT_TRUE(SameColorA(TFColorA{1, 2, 3, 0}, TFColorA{4, 5, 6, 0}, true));
}

TEST(ColorsTest, CompositesOver)
{
    struct TCase {
        TColor32 Dst, Src, Want;
        const char* Why;
    };
    const TCase cases[] = {
        {0xFF102030u, 0x00FFFFFFu, 0xFF102030u, "a transparent source changes nothing"},
        {0x80102030u, 0xFF405060u, 0xFF405060u, "an opaque source replaces"},
        {0x00102030u, 0x40405060u, 0x40405060u, "a transparent destination takes the source"},
        // d + (a x (s - d)) shr 8: 0 + (128 x 255) shr 8 = 127; 255 + (128 x -255) shr 8 =
        // 255 - 128 = 127 (the shift rounds toward minus infinity, not toward zero).
        {0xFF00FF00u, 0x80FF00FFu, 0xFF7F7F7Fu, "over an opaque destination"},
        // o = 128 + 128 - 64 = 192, F = 341: red ((255 - 0) x 128 + 0) x 341 shr 16 = 169;
        // green ((0 - 127) x 128 + 255 x 128) x 341 shr 16 = 85.
        {0x8000FF00u, 0x80FF0000u, 0xC0A95500u, "two half-transparent colours"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The blend writes its result into the destination, so it works on a copy of the table's
        // value.
        TColor32 d = c.Dst;
        BlendColor32Over(d, c.Src);
        EXPECT_EQ(d, c.Want) << std::hex << d;
    }
}

TEST(ColorsTest, WritesTheThreeTextForms)
{
    struct TCase {
        TColor32 Color;
        // 0 writes a decimal COLORREF, 1 writes # and RRGGBB, 2 writes three decimal fields.
        int32_t Form;
        // Even when asked for, an alpha of 255 is left out, because a reader takes a missing alpha
        // as opaque.
        bool WithAlpha;
        const char* Want;
    };
    // The last case traced: red 1, green 2, blue 3 give 1 + 2 x 256 + 3 x 65536 = 197121, followed
    // by the alpha 128.
    const TCase cases[] = {
        {0xFFFF0000u, 0, false, "255"},       {0xFFFF0000u, 1, false, "#FF0000"},
        {0xFFFF0000u, 2, false, "255,0,0"},   {0x80FF0000u, 1, true, "#FF0000,128"},
        {0x80FF0000u, 1, false, "#FF0000"},   {0xFF0080C0u, 1, true, "#0080C0"},
        {0x00010203u, 2, true, "1,2,3,0"},    {0x80010203u, 0, true, "197121,128"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Want);
        EXPECT_EQ(Str(ColorToText(c.Color, c.Form, c.WithAlpha)), c.Want);
    }
    // A form outside 0 to 2 raises an assertion instead of falling back to one of the three.
    KOV_EXPECT_THROW_MSG(ColorToText(0, 3, false), EAssertionFailed, "ColorToText");
}

TEST(ColorsTest, ReadsColourTexts)
{
    struct TCase {
        const char* Text;
        TColor32 Want;
        const char* Why;
    };
    // The number of fields decides the reading: one is a colour, two a colour and alpha, three are
    // red, green and blue, four add alpha. Limits differ by field: alpha 999 is capped at 255,
    // while a red of 300 keeps its low byte, 300 - 256 = 44 = 0x2C.
    const TCase cases[] = {
        {"#FF0000", 0xFFFF0000u, "hexadecimal RRGGBB, opaque"},
        {"#00ff00", 0xFF00FF00u, "lower-case digits"},
        {"255", 0xFFFF0000u, "a decimal COLORREF has red in its lowest byte"},
        {"255,0,0", 0xFFFF0000u, "three decimal fields"},
        {"#FF0000,128", 0x80FF0000u, "hexadecimal with a decimal alpha"},
        {"255,128", 0x80FF0000u, "COLORREF with alpha"},
        {"#FF0000,#40", 0x40FF0000u, "an alpha field may be hexadecimal"},
        {"#FF0000,999", 0xFFFF0000u, "alpha capped at 255"},
        {"#FF0000,x", 0xFFFF0000u, "an invalid alpha is 255"},
        {"300,0,0", 0xFF2C0000u, "a field of three is taken as its low byte"},
        {"1,2,3,4", 0x04010203u, "four decimal fields"},
        {"1,x,3", 0xFF010003u, "an invalid field is 0"},
        {"1,2,3,", 0xFF010203u, "an empty alpha field is 255"},
        {"#GG0000", 0xFF000000u, "invalid hexadecimal gives 0"},
        {"red", 0xFF000000u, "an invalid COLORREF gives 0"},
        {"", 0u, "no field: the default"},
        {"1,2,3,4,5", 0u, "five fields: the default"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(TextToColor32(B(c.Text)), c.Want) << std::hex << TextToColor32(B(c.Text));
    }
    // The caller's default comes back only when the number of fields fits no form. A bad value in
    // a valid form does not use it: "red" above gives opaque black.
    EXPECT_EQ(TextToColor32Def(B(""), 0x12345678u), 0x12345678u);
    EXPECT_EQ(TextToColor32Def(B("1,2,3,4,5,6,7"), 0x12345678u), 0x12345678u);
    EXPECT_EQ(StrToColor32(u"#0000FF"), 0xFF0000FFu);
}

TEST(ColorsTest, EveryWrittenFormReadsBack)
{
    // The alphas cover 0, 1, 128 and 255. The last is not written at all and returns only because
    // reading assumes it.
    for (TColor32 c : {0xFF000000u, 0xFFFFFFFFu, 0x80123456u, 0x00FEDCBAu, 0x01010101u})
        for (int32_t form = 0; form < 3; ++form) {
            SCOPED_TRACE(testing::Message() << std::hex << c << " form " << form);
            // Alpha must be requested here, or 0x80123456 would read back as 0xFF123456.
            EXPECT_EQ(TextToColor32(ColorToText(c, form, true)), c);
        }
}

TEST(ColorsTest, FontParametersCompareAndAssignByParts)
{
    const TFColor red = MakeColor3(255, 0, 0), blue = MakeColor3(0, 0, 255);
    const TFontParams a = MakeFontParams(u"DejaVu Sans", 12, 1, red, blue, 0);
    TFontParams b = a;
    EXPECT_TRUE(SameFontParams(a, b));
    b.FontName = u"dejavu sans";
    EXPECT_FALSE(SameFontFace(a, b)) << "names compare exactly";
    // Undoes the changed name, so that only the colours differ from here on.
    b = a;
    b.Colors.Color2 = red;
    EXPECT_FALSE(SameFontColors(a.Colors, b.Colors)) << "mode 0 compares Color2";
    b.Colors.Mode = 1;
    // Copied after the mode was set, so b and c share mode 1 and differ in Color2 alone.
    TFontParams c = b;
    c.Colors.Color2 = blue;
    EXPECT_TRUE(SameFontColors(b.Colors, c.Colors)) << "other modes ignore Color2";

    TFontParams d = MakeFontParams(u"Other", std::numeric_limits<float>::quiet_NaN(), 2, blue,
                                   blue, 3);
    // NaN compares unequal even to itself, so d does not match d.
    EXPECT_FALSE(SameFontFace(d, d)) << "a NaN size is never equal";
    // The flags select the parts: 1 name, 2 size, 4 style, 8 colours. The result tells whether a
    // selected part differed.
    EXPECT_FALSE(AssignFontParams(d, d, 4 | 8)) << "nothing differs in style and colours";
    EXPECT_TRUE(AssignFontParams(d, d, 2)) << "a NaN size always differs";
    // Takes the name and style from a and leaves the rest, so d keeps its NaN size and its own
    // colours until the later call with 8.
    EXPECT_TRUE(AssignFontParams(d, a, 1 | 4));
    EXPECT_EQ(d.FontName, a.FontName);
    EXPECT_EQ(d.Style, a.Style);
    EXPECT_TRUE(std::isnan(d.Size)) << "size not selected";
    EXPECT_TRUE(AssignFontParams(d, a, 8));
    EXPECT_TRUE(SameFontColors(d.Colors, a.Colors));
    // Keeps the low four bits, the range of the four part flags: 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(FontFlagsLow(int32_t(-1)), 15);
    EXPECT_EQ(FontFlagsLow(0x1Fu), 15u);
}

}  // namespace
}  // namespace kov
