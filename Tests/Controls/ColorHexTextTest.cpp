// The hex edit's texts: reading, writing back, and rewriting whatever was typed.
#include "qxColorUtils.h"
#include "qxFrameColorControls.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(ColorHexText, ReadsTypedHexAsTheColourAndItsHue)
{
    const TColor32 c = ColorFromHexText(u"ff8000");
    const TFColor rgb = Color32ToColor3(c);
    EXPECT_EQ(rgb.r, 255);
    EXPECT_EQ(rgb.g, 128);
    EXPECT_EQ(rgb.b, 0);
    double h, s, v;
    RGBToHSV(rgb, h, s, v);
    EXPECT_NEAR(h, 30, 0.2);
    EXPECT_EQ(ColorHexText(0x80FF8000u), u"FF8000");  // alpha is not shown
}

struct HexCase {
    const char16_t* Typed;
    const char16_t* Shown;
    const char* Why;
};
const HexCase kHexCases[] = {
    {u"ff8000", u"ff8000", "already the written form, ignoring case: kept as typed"},
    {u"FF8000", u"FF8000", "already the written form"},
    {u"", u"000000", "empty"},
    {u"f", u"00000F", "one digit"},
    {u"zzzzzz", u"000000", "no hex digits"},
    {u"12345678901234567890", u"000000", "far too long"},
    {u"ff8000,128", u"FF8000", "an alpha field is not shown"},
    {u"\u00e9\u00e9\u00e9", u"000000", "another alphabet"},
};

TEST(ColorHexText, NormalisesWhateverWasTyped)
{
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(c.Why);
        const UnicodeString shown = NormalizeColorHexText(c.Typed);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(NormalizeColorHexText(shown), shown);  // stable
    }
}

}  // namespace
}  // namespace kov
