// Parameter value texts, "TextWithSize:" names, keyframe rescaling, and the border, crop and
// aspect geometry of image objects.
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovTextThread.h"
#include "qxParamText.h"
#include <clocale>

namespace kov {
namespace {

struct FloatCase {
    const char16_t* Text;
    float Want;
};

TEST(ParamText, IniTextToFloatReadsAtMostThreeDecimals)
{
    // Comma and point both mark decimals. Digits after the third are cut and not rounded, so
    // 2.34567 gives 2.345 and not 2.346. Text that is no plain number gives 0 as a whole: 1.2.3
    // does not come back as 1.2.
    const FloatCase cases[] = {
        {u"1,5", 1.5f}, {u"2.34567", 2.345f}, {u"abc", 0.0f}, {u"7", 7.0f},
        {u"-0.5", -0.5f}, {u"1.2.3", 0.0f}, {u"", 0.0f}, {u"1e39", 0.0f}, {u"nan", 0.0f},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.Text)));
        EXPECT_FLOAT_EQ(IniTextToFloat(c.Text), c.Want);
    }
}

TEST(ParamText, FloatAndBoolTextsUseThePointInAnyLocale)
{
    // Copied into a string because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // All three texts are made while the other locale is set and checked only after it is put
    // back, so no check runs under the changed locale. The values cover a short fraction, one that
    // is cut to 0.333333, and a whole number written without a point.
    const UnicodeString a = FloatToIniText(2.5), b = FloatToIniText(1.0 / 3), c = FloatToIniText(4);
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(a, u"2.5");
    EXPECT_EQ(b, u"0.333333");
    EXPECT_EQ(c, u"4");
    EXPECT_EQ(BoolToIniText(true), u"1");
    EXPECT_TRUE(IniTextToBool(u"1"));
    // The word is not understood; the readable form is the digit that BoolToIniText writes.
    EXPECT_FALSE(IniTextToBool(u"true"));
}

// One key "V" holding the value.
struct TValueNode {
    // Item is a plain pointer to the key made in List, so it may be used only while the node
    // lives. A temporary such as TValueNode(u"1,2").Item is good inside one call, because the
    // temporary lasts until the full expression ends.
    explicit TValueNode(const UnicodeString& value) : List(New<TIniList>())
    {
        Item = TIniList::ForceKey(List.Get(), u"V");
        TIniItem::SetValue(Item, value);
    }
    TRef<TIniList> List;
    TIniItem* Item;
};

TEST(ParamText, CommaListsFallBackWholeOrPerField)
{
    // With the right number of fields, each bad one falls back alone: 10 is kept and x becomes the
    // default 2. With a wrong number, as in 1,2,3 for a point, the whole default is taken, and a
    // null item does the same.
    EXPECT_EQ(IniValueToPoint(TValueNode(u"10,x").Item, {1, 2}).X, 10);
    EXPECT_EQ(IniValueToPoint(TValueNode(u"10,x").Item, {1, 2}).Y, 2);
    EXPECT_EQ(IniValueToPoint(TValueNode(u"1,2,3").Item, {7, 8}).X, 7) << "wrong count";
    EXPECT_EQ(IniValueToPoint(nullptr, {7, 8}).Y, 8);

    const TRectF def{1, 2, 3, 4};
    TRectF r;
    // Three fields cannot fill a rectangle, so even the readable 5 is dropped and all of def is
    // used.
    IniValueToRectF(r, TValueNode(u"5,6,7").Item, def);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Bottom, 4);
    // Four fields are the right count, so only q is replaced, by def's top of 2.
    IniValueToRectF(r, TValueNode(u"5,q,7.5,8").Item, def);
    EXPECT_EQ(r.Left, 5);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 7.5f);

    TVec3F v;
    IniValueToVec3F(v, TValueNode(u"1.5,2,3").Item, {});
    EXPECT_EQ(v.X, 1.5f);
    EXPECT_EQ(v.Z, 3.0f);

    TValueNode pt(u"0.25,-3");
    // The key was made as V and is asked for as v: the lookup ignores case. A key that does not
    // exist, like W below, gives the default.
    const TPointF p = IniKeyToPointF(pt.List.Get(), u"v", {9, 9});
    EXPECT_EQ(p.X, 0.25f);
    EXPECT_EQ(p.Y, -3.0f);
    EXPECT_EQ(IniKeyToPointF(pt.List.Get(), u"W", {9, 8}).Y, 8.0f);
}

TEST(ParamText, ColoursAndStyles)
{
    TFColor c;
    // In a colour of this kind blue sits in the third byte and red in the lowest, so 0x00FF0000 is
    // pure blue.
    ColorRefToColor3(c, 0x00FF0000);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.r, 0);
    // The text has no alpha, so FF is filled in. A default is handed back untouched, keeping its
    // own top byte, 0x12 in the next check.
    EXPECT_EQ(IniValueToColor32(TValueNode(u"#102030").Item, 0), 0xFF102030u);
    EXPECT_EQ(IniValueToColor32(nullptr, 0x12345678), 0x12345678u);
    // The fourth field does no harm here, unlike in a point, where a surplus field brings in the
    // whole default.
    IniValueToColor3(c, TValueNode(u"10,20,30,40").Item, MakeColor3(1, 2, 3));
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.b, 30);
    IniValueToColor3(c, nullptr, MakeColor3(1, 2, 3));
    EXPECT_EQ(c.g, 2);

    // Bold is 1 and StrikeOut 8, together 9.
    EXPECT_EQ(IniValueToFontStyle(TValueNode(u"Bold,StrikeOut").Item), 9);
    // The blank makes the second word unknown, so only Bold counts. ParseFontKey differs: it
    // accepts a space or tab before a style word.
    EXPECT_EQ(IniValueToFontStyle(TValueNode(u"Bold, Italic").Item), 1) << "blank after comma";
    EXPECT_EQ(IniValueToFontStyle(TValueNode(u"bold").Item), 0);
    TValueNode fs(u"fsItalic,fsUnderline");
    // This reader expects names with the fs prefix: fsItalic 2 plus fsUnderline 4 is 6.
    EXPECT_EQ(IniKeyToFontStyleFS(fs.List.Get(), u"V"), 6);
}

struct SizeNameCase {
    const char16_t* Name;
    int32_t W, H;
    const char16_t* Text;
};

TEST(ParamText, TextWithSizeNames)
{
    // Width, height and text follow the prefix, separated by colons. Only the first two fields are
    // split off, so the text a:b keeps its colon. Blanks before the text are dropped, and a number
    // that is missing, unreadable or too large for int32 counts as 0 without disturbing the fields
    // after it.
    const SizeNameCase cases[] = {
        {u"TextWithSize: 200:100:a:b", 200, 100, u"a:b"},
        {u"TextWithSize:x:5:  hi", 0, 5, u"hi"},
        {u"TextWithSize:", 0, 0, u""},
        {u"TextWithSize:7", 7, 0, u""},
        {u"TextWithSize:99999999999:1:t", 0, 1, u"t"},
    };
    for (const SizeNameCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.Name)));
        // The start values appear in no expected result, so each output has to be written even
        // when the name ends right after the prefix.
        UnicodeString text = u"junk";
        int32_t w = -1, h = -1;
        ParseTextWithSizeName(text, c.Name, w, h);
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(ParamText, TextThatDoublesItsHeightDoublesTheKeyPoints)
{
    auto node = New<TIniList>();
    TIniList::WriteString(node.Get(), u"FontName", u"DejaVu Sans");
    TIniList::WriteString(node.Get(), u"Text", u"\"one\"");
    TIniObject* k1 = TIniObject::Create(node.Get(), u"K1", u"KeyPoint");
    TIniList::WriteString(k1, u"ScaleX", u"50");
    TIniList::WriteString(k1, u"ScaleY", u"25");
    // This object has no scale keys and a lower-case type name. It must still be found, and its
    // missing scales are created from 100.
    TIniObject* k2 = TIniObject::Create(node.Get(), u"K2", u"keypoint");
    // Carries the same ScaleX as K1 but another type, to show that rescaling goes by the object's
    // type and not by its keys.
    TIniObject* other = TIniObject::Create(node.Get(), u"O", u"Effect");
    TIniList::WriteString(other, u"ScaleX", u"50");
    RescaleTextKeyPoints(node.Get(), {u"one", u"two"});
    // Two lines at spacing 0: about twice the height (the 2-pixel margin is shared).
    const double ratio = TIniItem::GetFloat(TIniList::FindKey(k1, u"ScaleX"), 0) / 50;
    // The factor is read back from K1 and then reused for the other keys, so they are held tightly
    // to one common factor while the factor itself may differ a little from 2.
    EXPECT_NEAR(ratio, 2.0, 0.05);
    EXPECT_NEAR(TIniItem::GetFloat(TIniList::FindKey(k1, u"ScaleY"), 0), 25 * ratio, 1e-4);
    EXPECT_NEAR(TIniItem::GetFloat(TIniList::FindKey(k2, u"ScaleX"), 0), 100 * ratio, 1e-4)
        << "missing keys count as 100";
    EXPECT_EQ(TIniList::ReadString(other, u"ScaleX", u""), u"50") << "not a keypoint";

    // In this form the old height comes from one node, and the key points changed are those of the
    // other. The text goes from one line to four, so a scale that is missing, and so counts as
    // 100, becomes about 400. The tolerance of 10 leaves room for the margin, which does not grow
    // with the lines.
    auto newer = New<TIniList>();
    TIniList::WriteString(newer.Get(), u"FontName", u"DejaVu Sans");
    TIniList::WriteString(newer.Get(), u"Text", u"\"a\\nb\\nc\\nd\"");
    TIniObject* k3 = TIniObject::Create(newer.Get(), u"K", u"KeyPoint");
    RescaleTextKeyPointsFrom(node.Get(), newer.Get());
    EXPECT_NEAR(TIniItem::GetFloat(TIniList::FindKey(k3, u"ScaleX"), 0), 400, 10);
}

// Border geometry.

TBorderParams Aspect(float aspect, float zoom, TPointF pan)
{
    // Starting from a copy of the defaults leaves crop and border as they are there, so a case
    // shows the effect of the aspect fields alone.
    TBorderParams p = DefaultBorderParams;
    p.EnableAspect = true;
    p.Aspect = aspect;
    p.Zoom = zoom;
    p.Pan = pan;
    return p;
}

// The four values are percentages cut from each side, not corner coordinates: {10, 20, 30, 40} on
// a 100 x 100 image leaves x from 10 to 100 - 30 = 70 and y from 20 to 100 - 40 = 60.
TBorderParams Crop(TRectF margins)
{
    TBorderParams p = DefaultBorderParams;
    p.EnableCrop = true;
    p.CropRect = margins;
    return p;
}

// W and H are the size of the source image, and Want is the expected part of it in source pixels.
struct SourceCase {
    const char* Why;
    TBorderParams Params;
    int32_t W, H;
    float PixelAspect;
    TRectF Want;
};

TEST(BorderParams, SourceRectangles)
{
    // A square window in 400 x 200 is 200 wide and centred at 100 to 300; zoom 50 halves both
    // sides to 100, giving 150 to 250 by 50 to 150. Panning stops at the image edge, so 500 gives
    // the same as 100. With pixels twice as wide as high, 200 rows need only 100 columns, hence 50
    // to 150. Crop margins adding up to 120 percent are ignored, while exactly 100 percent keeps
    // one pixel, moved inwards if it would start at the right edge.
    const SourceCase cases[] = {
        {"plain", DefaultBorderParams, 400, 200, 1, {0, 0, 400, 200}},
        {"square window", Aspect(1, 100, {0, 0}), 400, 200, 1, {100, 0, 300, 200}},
        {"panned right", Aspect(1, 100, {100, 0}), 400, 200, 1, {200, 0, 400, 200}},
        {"pan clamped", Aspect(1, 100, {500, 0}), 400, 200, 1, {200, 0, 400, 200}},
        {"zoom 0 is 100", Aspect(1, 0, {0, 0}), 400, 200, 1, {100, 0, 300, 200}},
        {"zoom 50", Aspect(1, 50, {0, 0}), 400, 200, 1, {150, 50, 250, 150}},
        {"tall window", Aspect(4, 100, {0, 0}), 400, 200, 1, {0, 50, 400, 150}},
        {"own ratio", Aspect(0, 100, {0, 0}), 400, 200, 1, {0, 0, 400, 200}},
        {"pixel aspect 2", Aspect(1, 100, {0, 0}), 200, 200, 2, {50, 0, 150, 200}},
        {"crop margins", Crop({10, 20, 30, 40}), 100, 100, 1, {10, 20, 70, 60}},
        {"crop over 100 percent shows all", Crop({60, 0, 60, 0}), 100, 100, 1, {0, 0, 100, 100}},
        {"crop of exactly 100 percent leaves a strip", Crop({50, 0, 50, 0}), 100, 100, 1,
         {50, 0, 51, 100}},
        {"strip at the right edge goes left", Crop({100, 0, 0, 0}), 100, 100, 1,
         {99, 0, 100, 100}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRectF r;
        // The -1 shows that the border is set to 0 when none is enabled, although the default
        // parameters carry a width of 1.5.
        float border = -1;
        CalcImageSourceRect(r, c.Params, c.W, c.H, c.PixelAspect, border);
        EXPECT_FLOAT_EQ(r.Left, c.Want.Left);
        EXPECT_FLOAT_EQ(r.Top, c.Want.Top);
        EXPECT_FLOAT_EQ(r.Right, c.Want.Right);
        EXPECT_FLOAT_EQ(r.Bottom, c.Want.Bottom);
        EXPECT_EQ(border, 0);
    }
}

TEST(BorderParams, BorderWidthIsAPercentOfTheWindowHeight)
{
    TBorderParams p = DefaultBorderParams;
    p.EnableBorder = true;
    p.BorderWidth = 10;
    TRectF r;
    float border = 0;
    // 10 percent of the height 200 is 20; taken from the width 300 it would be 30, which is why
    // the sides differ.
    CalcImageSourceRect(r, p, 300, 200, 1, border);
    EXPECT_FLOAT_EQ(border, 20);
}

TEST(BorderParams, EqualityIgnoresTheTag)
{
    TBorderParams a = DefaultBorderParams, b = DefaultBorderParams;
    b.Tag.assign(3, u'x');  // by count: GCC 12 warns falsely (-Wrestrict) on a literal
    EXPECT_TRUE(BorderParamsEqual(a, b));
    b.BorderColor = 0xFFFFFFFE;
    EXPECT_FALSE(BorderParamsEqual(a, b));
    // Pins the defaults that the cases above build on, as Aspect and Crop change only their own
    // fields.
    EXPECT_EQ(DefaultBorderParams.BorderWidth, 1.5f);
    EXPECT_EQ(DefaultBorderParams.Zoom, 100.0f);
}

TEST(BorderParams, FitRectToBoundsRefusesWhatIsOutside)
{
    const TRectF bounds{0, 0, 10, 10};
    // The rectangle is clipped in place to the part it shares with the bounds, so -5 to 5 becomes
    // 0 to 5.
    TRectF r{-5, -5, 5, 5};
    EXPECT_TRUE(FitRectToBounds(r, bounds));
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 5);
    r = {20, 0, 30, 5};
    EXPECT_FALSE(FitRectToBounds(r, bounds));
    // Right lies left of Left although both are within the bounds, so being inside is not enough
    // to be accepted.
    r = {5, 5, 3, 8};
    EXPECT_FALSE(FitRectToBounds(r, bounds)) << "a negative width is not widened";
}

}  // namespace
}  // namespace kov
