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
    // The exact hue is 60 * 128 / 255, about 30.12, because 128 is slightly more than half of 255.
    // The tolerance of 0.2 covers that.
    EXPECT_NEAR(h, 30, 0.2);
    EXPECT_EQ(ColorHexText(0x80FF8000u), u"FF8000");  // alpha is not shown
}

struct HexCase {
    const char16_t* Typed;
    const char16_t* Shown;
    const char* Why;
};
// Short input is read as a number, so a lone f becomes the last digit and not the first. The long
// row consists of valid digits but gives 0 instead of its first or last six.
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
        // Text that has been normalised once must pass through unchanged, or a field would alter
        // each time it is left. This includes the lower-case row, which stays lower-case.
        EXPECT_EQ(NormalizeColorHexText(shown), shown);  // stable
    }
}

}  // namespace
}  // namespace kov

#include "qxImage.h"
#include "qxInputTypes.h"
#include "SysBitmap.h"

namespace kov {
namespace {

// To is the resulting cell, or -1 when the key is not one the grid moves by, so a caller can tell
// that from staying in place.
struct PresetKeyCase {
    int32_t From;
    uint16_t Key;
    int32_t To;
    const char* Why;
};
// Right adds 1 and down adds 8, then the result is limited to the grid: 3 + 8 = 11, while 44 + 8 =
// 52 becomes 47.
constexpr PresetKeyCase kPresetKeys[] = {
    {0, vkUp, 0, "up from the first row stays on cell 0"},
    {0, vkLeft, 0, "left from the first cell stays on cell 0"},
    {5, vkEnd, 47, "end selects the 48th cell"},
    {30, vkHome, 0, "home"},
    {7, vkRight, 8, "right: next cell, across the row end"},
    {3, vkDown, 11, "down: one row"},
    {44, vkDown, 47, "down from the last row stays in the grid"},
    {47, vkRight, 47, "right from the last cell stays"},
    {12, vkSpace, -1, "not a navigation key"},
};

TEST(ColorPresetGrid, KeysMoveWithinTheGrid)
{
    for (const PresetKeyCase& c : kPresetKeys) {
        SCOPED_TRACE(c.Why);
        // Eight columns by six rows, so the valid cells are 0 to 47.
        EXPECT_EQ(PresetKeyIndex(c.From, c.Key, 8, 6), c.To);
    }
}

TEST(ColorSwatch, CheckerCellsOfFourAndEightPixels)
{
    // The shorter side decides, whichever it is: 20 is below 24 and gives 4, while exactly 24
    // already gives 8.
    EXPECT_EQ(CheckerCellSize(40, 20), 4);
    EXPECT_EQ(CheckerCellSize(20, 40), 4);
    EXPECT_EQ(CheckerCellSize(40, 30), 8);
    EXPECT_EQ(CheckerCellSize(24, 24), 8);
    // The second colour is passed with alpha 0 but has to be drawn opaque.
    TRef<TImage> image = MakeCheckerImage(16, 16, 4, 0x00C0C0C0u);
    TSysBitmap* b = GetImageSysBitmap(image.Get(), true, false, false);
    // Row32 takes y and the index is x. A cell is white when its column and row numbers add up to
    // an even number: (5, 5) is in cell 1, 1 and white, while x 4, y 3 is in cell 1, 0 and grey.
    const TFColorA a = b->Row32(0)[0], c = b->Row32(0)[4], d = b->Row32(5)[5], e = b->Row32(3)[4];
    EXPECT_TRUE(a.r == 255 && a.a == 255);
    EXPECT_TRUE(c.r == 0xC0 && c.a == 255);  // the second colour, opaque
    EXPECT_EQ(d.r, 255);
    EXPECT_EQ(e.r, 0xC0);
    EXPECT_FALSE(MakeCheckerImage(0, 5, 4, 0));
}

}  // namespace
}  // namespace kov
