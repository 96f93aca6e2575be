// Colour palettes and lines: palette corners, hue fractions at the top of the range, points
// picked from a palette, kinds a model refuses, and the bar's pointer-to-position mapping.
#include "qxFrameColorPalette.h"
#include "ControlLibTestUtil.h"
#include "SysBitmap.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Checks the colour palette at two levels. The first tests call free functions: AllocPaletteImage
// paints an image whose pixels are read back here through its system bitmap, GetPaletteColor gives
// the colour at a point, and ColorLineColor and ColorBarPosition do the arithmetic of the line and
// the bar. The later tests put the palette, bar and line controls on a windowless tree and drive
// them through setters and mouse events. There the order of setters matters, because a model
// change can replace the kind chosen before it.
TFColorA PalettePixel(TImage* image, int32_t x, int32_t y)
{
    TSysBitmap* b = GetImageSysBitmap(image, true, false, false);
    return b->Row32(y)[x];
}

struct CornerCase {
    int32_t X, Y;
    int R, G, B;
    const char* Why;
};
// Saturation grows as x / 256 and value falls as 1 - y / 256, so neither reaches its far end. At x
// 255 a white share of 1/256 remains: 255 / 256 = 0.996 rounds to 1. At the bottom right that
// share is scaled by value 1/256 as well and rounds to 0.
constexpr CornerCase kHueZeroCorners[] = {
    {0, 0, 255, 255, 255, "top left: no saturation, full value"},
    {255, 0, 255, 1, 1, "top right: red (saturation 255/256 leaves one step of white)"},
    {0, 255, 1, 1, 1, "bottom left: near black grey"},
    {255, 255, 1, 0, 0, "bottom right: near black red"},
};

TEST(ColorPalette, HueFixedHSVPaletteCorners)
{
    TRef<TImage> image = AllocPaletteImage(256, 256, cmHSV, ckHue, 0);
    ASSERT_TRUE(image);
    for (const CornerCase& c : kHueZeroCorners) {
        SCOPED_TRACE(c.Why);
        const TFColorA p = PalettePixel(image.Get(), c.X, c.Y);
        EXPECT_EQ(p.r, c.R);
        EXPECT_EQ(p.g, c.G);
        EXPECT_EQ(p.b, c.B);
        EXPECT_EQ(p.a, 255);
    }
    // The left column is grey all the way down.
    for (int32_t y = 0; y < 256; y += 17) {
        // Steps of 17 land on both ends, since 15 x 17 = 255.
        const TFColorA p = PalettePixel(image.Get(), 0, y);
        EXPECT_TRUE(p.r == p.g && p.g == p.b) << "row " << y;
    }
}

TEST(ColorPalette, HueFractionOneIsRedInAPaletteAndHueZeroInALine)
{
    TRef<TImage> image = AllocPaletteImage(4, 4, cmHSV, ckHue, 1.0);
    // Column 3 of 4 has saturation 3/4, so green and blue are 255 / 4 = 63.75, below the limit of
    // 70.
    const TFColorA p = PalettePixel(image.Get(), 3, 0);
    EXPECT_EQ(p.r, 255);
    EXPECT_LT(p.g, 70);
    EXPECT_EQ(p.g, p.b);
    TFColor c;
    double h, s, v;
    ASSERT_TRUE(GetPaletteColor(1, 1, cmHSV, ckHue, 1.0, c, h, s, v));
    EXPECT_EQ(h, 360);
    const TFColor line = ColorLineColor(1.0, cmHSV, ckHue, 1, 1);
    EXPECT_EQ(line.r, 255);
    EXPECT_EQ(line.g, 0);
    EXPECT_EQ(line.b, 0);
    // A line's hue from 1 on is 0, and the same red as at the bottom.
    const TFColor bottom = ColorLineColor(0, cmHSV, ckHue, 1, 1);
    EXPECT_EQ(bottom.r, 255);
    EXPECT_EQ(bottom.g, 0);
}

TEST(ColorPalette, RefusesKindsTheModelDoesNotHave)
{
    EXPECT_THROW(AllocPaletteImage(4, 4, cmHSL, ckValue, 0.5), EAssertionFailed);
    EXPECT_THROW(AllocPaletteImage(4, 4, cmHSV, 3, 0.5), EAssertionFailed);
    EXPECT_THROW(AllocPaletteImage(4, 4, cmRGB, 8, 0.5), EAssertionFailed);
    EXPECT_THROW(ColorLineColor(0.5, cmRGB, ckHue, 0.5, 0.5), EAssertionFailed);
    TFColor c = MakeColor3(1, 2, 3);
    // Marker values: a refused call must leave the colour and all three numbers as they were.
    double h = 7, s = 7, v = 7;
    EXPECT_FALSE(GetPaletteColor(0.5, 0.5, cmHSV, ckLightness, 0.5, c, h, s, v));
    EXPECT_TRUE(c.r == 1 && c.g == 2 && c.b == 3 && h == 7 && s == 7 && v == 7);
}

TEST(ColorPalette, ModelsAdmitTheirKindsOnly)
{
    struct Row {
        int32_t Model;
        bool Fits[9];
    };
    // Each row is indexed by kind number. Kinds 4 and 5 fit both HSV and HSL, which lets such a
    // choice survive a switch between those two; 3 and 8 fit none of the models.
    const Row rows[] = {
        {cmRGB, {true, true, true, false, false, false, false, false, false}},
        {cmHSV, {false, false, false, false, true, true, true, false, false}},
        {cmHSL, {false, false, false, false, true, true, false, true, false}},
    };
    for (const Row& r : rows)
        for (int32_t kind = 0; kind < 9; ++kind)
            EXPECT_EQ(ColorKindFitsModel(r.Model, kind), r.Fits[kind])
                << "model " << r.Model << " kind " << kind;
}

struct PickCase {
    double U, V;
    int32_t Model, Kind;
    double Fixed;
    int R, G, B;
    const char* Why;
};
// V counts upwards, so 1 is the edge where the image has row 0. In the HSL row, lightness 0.5 with
// saturation 0.5 spans 0.25 to 0.75: 63.75 rounds to 64 and 191.25 to 191.
constexpr PickCase kPicks[] = {
    {0.5, 1, cmRGB, ckRed, 1, 255, 128, 255, "RGB red fixed: green across, blue up"},
    {1.2, -0.3, cmRGB, ckBlue, 0, 255, 0, 0, "RGB bytes are limited"},
    {1, 1, cmHSV, ckHue, 120 / 360.0, 0, 255, 0, "HSV hue fixed at green"},
    {0.5, 1, cmHSV, ckValue, 1, 0, 255, 255, "HSV value fixed: hue 180 across"},
    {0, 0.5, cmHSL, ckLightness, 0.5, 191, 64, 64, "HSL lightness fixed: hue 0, half saturation"},
    {0.5, 2, cmHSV, ckHue, -0.1, 128, 128, 128, "no hue below 0: the grey V x (1 - S), V limited"},
};

TEST(ColorPalette, PicksTheColourAtAPalettePoint)
{
    for (const PickCase& c : kPicks) {
        SCOPED_TRACE(c.Why);
        TFColor color;
        double h, s, v;
        ASSERT_TRUE(GetPaletteColor(c.U, c.V, c.Model, c.Kind, c.Fixed, color, h, s, v));
        EXPECT_EQ(color.r, c.R);
        EXPECT_EQ(color.g, c.G);
        EXPECT_EQ(color.b, c.B);
    }
}

TEST(ColorPalette, BarMapsThePointerBetweenItsOffsets)
{
    // The arguments are pointer, offset and length: (104 - 4) / 200 = 0.5. Pointer 0 gives -4 /
    // 200, limited to 0, and 208 gives 204 / 200, limited to 1.
    EXPECT_DOUBLE_EQ(ColorBarPosition(104, 4, 200), 0.5);
    EXPECT_DOUBLE_EQ(ColorBarPosition(0, 4, 200), 0);
    EXPECT_DOUBLE_EQ(ColorBarPosition(4, 4, 200), 0);
    EXPECT_DOUBLE_EQ(ColorBarPosition(208, 4, 200), 1);
    EXPECT_DOUBLE_EQ(ColorBarPosition(999, 4, 200), 1);
    EXPECT_DOUBLE_EQ(ColorBarPosition(10, 4, 0), 0);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Counts the change events of one palette. Tree is a member, so it outlives the destructor body:
// the handler is taken off while the palette still exists, and the tree frees its children
// afterwards.
struct TPaletteHost : TEventHandler {
    TPaletteHost()
    {
        Palette = HandToParent(new TFrameColorPalette(Tree.Root->CreateChildFrame()), u"");
        Palette->GetEvents()->Add(fcChange, this);
        Palette->SetBoundsRect({0, 0, 128, 128});
    }
    ~TPaletteHost() override { Palette->GetEvents()->RemoveHandler(this); }
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Changes; }
    test::TFixedTree Tree;
    TFrameColorPalette* Palette = nullptr;
    int Changes = 0;
};

TEST(ColorPalette, ModelChangesMoveUnfittingKinds)
{
    TPaletteHost h;
    TFrameColorPalette* p = h.Palette;
    ASSERT_TRUE(p->Image);
    p->SetKind(ckValue);
    EXPECT_EQ(h.Changes, 1);
    p->SetModel(cmHSL);  // value has no place in HSL
    EXPECT_EQ(p->Kind, ckLightness);
    p->SetKind(ckValue);  // refused, no event
    EXPECT_EQ(p->Kind, ckLightness);
    // Two so far: the first SetKind and the model change, whose forced move to lightness adds no
    // event of its own.
    EXPECT_EQ(h.Changes, 2);
    p->SetModel(cmRGB);
    EXPECT_EQ(p->Kind, ckBlue);
    p->SetKind(ckRed);
    p->SetModel(cmRGB);  // unchanged: no event
    EXPECT_EQ(h.Changes, 4);
    p->SetModel(cmHSV);
    EXPECT_EQ(p->Kind, ckValue);
    p->SetModel(cmHSL);
    p->SetKind(ckHue);
    p->SetModel(cmHSV);  // hue fits both
    EXPECT_EQ(p->Kind, ckHue);
    // The image follows: hue 0 under HSV has white at the top left.
    p->SetFixed(0);
    const TFColorA c = PalettePixel(p->Image.Get(), 0, 0);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.b, 255);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ColorPalette, BarOverhangsItsParentAndFollowsTheDrag)
{
    test::TFixedTree tree;
    auto* parent = HandToParent(new TFrameControl(tree.Root->CreateChildFrame()), u"");
    parent->SetBoundsRect({50, 40, 70, 240});  // 20 x 200
    auto* bar = HandToParent(new TFrameColorBar(parent->CreateChildFrame()), u"");
    bar->SetOffset(0, 4);
    EXPECT_EQ(bar->Width(), 20);
    EXPECT_EQ(bar->Height(), 208);
    // The bar starts 4 above its parent, so this is y 104 within the bar: (104 - 4) / 200 = 0.5.
    tree.Mouse({55, 40 - 4 + 104}, fkDown, fbLeft, ssLeft);
    EXPECT_DOUBLE_EQ(bar->Position, 0.5);
    // The pointer is far below the bar, yet the drag begun by the press still reaches it, and the
    // position is limited to 1.
    tree.Mouse({55, 400}, fkMove, 0, ssLeft);
    EXPECT_DOUBLE_EQ(bar->Position, 1);
    tree.Mouse({55, 400}, fkUp, fbLeft, 0);
    parent->SetBoundsRect({50, 40, 70, 140});
    // 100 + 2 x 4: the bar follows a resized parent without another SetOffset.
    EXPECT_EQ(bar->Height(), 108);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ColorPalette, LineModelChangesMoveUnfittingKindsAndPaintTheStrip)
{
    test::TFixedTree tree;
    auto* line = HandToParent(new TFrameColorLineEx(tree.Root->CreateChildFrame()), u"");
    line->SetBoundsRect({0, 0, 20, 180});
    ASSERT_TRUE(line->Image);
    line->SetKind(ckValue);
    line->SetModel(cmHSL);  // value has no place in HSL: back to hue
    EXPECT_EQ(line->Kind, ckHue);
    line->SetModel(cmRGB);
    // The line falls back to hue or red where the palette control falls back to lightness or blue.
    EXPECT_EQ(line->Kind, ckRed);
    line->SetModel(cmHSV);
    line->SetParam1(1);
    line->SetParam2(1);
    // Hue runs from the bottom up: green a third of the way up, red at the top.
    const TFColorA green = PalettePixel(line->Image.Get(), 10, 120);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r, 0);
    const TFColor top = line->GetRGB(0, 0);
    EXPECT_TRUE(top.r == 255 && top.g == 0 && top.b == 0);
}

}  // namespace
}  // namespace kov
