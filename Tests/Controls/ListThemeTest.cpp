// The list theme: one per style set through the replaceable factory, item colours by state and
// selection frames joined across neighbouring selected items.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFrameListTheme.h"

namespace kov {
namespace {

TEST(ListTheme, OneThemePerStyleSetMadeThroughTheHook)
{
    // Both sets come from the same store and differ in scale, so the checks below show that a
    // theme belongs to the style set and not to its store.
    auto a = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    auto b = New<TControlStyles>(GetStylesStore(0), 144.0f, 144.0f);
    TListTheme* ta = ListThemeOf(a.Get());
    EXPECT_EQ(ListThemeOf(a.Get()), ta);
    EXPECT_NE(ListThemeOf(b.Get()), ta);
    EXPECT_EQ(ListThemeOf(nullptr), nullptr);

    // Adds nothing to the base; its type alone lets dynamic_cast tell which factory made a theme.
    struct TMarkedTheme : TListTheme {
        using TListTheme::TListTheme;
    };
    // Starting from a copy of the current seam replaces the one hook and leaves the others as they
    // were.
    TControlsSeam seam = ControlsSeam().Get();
    seam.ListThemeFactory = [](TControlStyles* s) -> TRef<TListTheme> {
        return New<TMarkedTheme>(s);
    };
    TSeamScope<TControlsSeam> marked(ControlsSeam(), std::move(seam));
    auto c = New<TControlStyles>(GetStylesStore(1), 96.0f, 96.0f);
    EXPECT_NE(dynamic_cast<TMarkedTheme*>(ListThemeOf(c.Get())), nullptr);
    // The set `a` already had a theme from the earlier factory, but the lookup makes a new one
    // through the hook. From here on `ta` no longer stands for the theme of `a`.
    EXPECT_NE(dynamic_cast<TMarkedTheme*>(ListThemeOf(a.Get())), nullptr)
        << "a theme another factory made is not taken";
}

TEST(ListTheme, ItemColoursFollowStateAndFocus)
{
    auto s = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    TListTheme* t = ListThemeOf(s.Get());
    TFontParams f;
    TColor32 back = 0, frame = 0;
    EXPECT_FALSE(t->GetItemColors(true, true, 0, f, back, frame)) << "plain items paint nothing";

    ASSERT_TRUE(t->GetItemColors(true, true, lsFocused | lsSelected, f, back, frame));
    EXPECT_EQ(back, Color3ToColor32(s->SelFont.Colors.Color2, 255));

    // Selected, not focused, list not focused: halfway between the shadow-mixed and the plain
    // background; the frame a quarter toward the text colour.
    ASSERT_TRUE(t->GetItemColors(false, true, lsSelected, f, back, frame));
    // Two averages in a row leave a quarter of the shadow: plain 240 and shadow 160 give 200, then
    // 220. They are kept as two steps so that rounding falls as it does in the theme.
    const TFColor plain = s->TxtFont.Colors.Color2;
    const TFColor mixed = AverageColor3(plain, Color32ToColor3(s->Shadow3D));
    const TFColor want = AverageColor3(mixed, plain);
    EXPECT_EQ(back, Color3ToColor32(want, 255));
    const TFColor text = s->TxtFont.Colors.Color;
    const TFColor fr = Color32ToColor3(frame);
    // 64/256 is the quarter, multiplied before the division to keep precision: from 220 toward a
    // text value of 0 it is 220 - 55 = 165.
    EXPECT_EQ(fr.r, uint8_t(want.r + 64 * (int(text.r) - int(want.r)) / 256));
    EXPECT_EQ(fr.g, uint8_t(want.g + 64 * (int(text.g) - int(want.g)) / 256));

    ASSERT_TRUE(t->GetItemColors(true, false, 0, f, back, frame));
    EXPECT_EQ(back, frame) << "disabled items show no frame";
    EXPECT_TRUE(SameColor3(f.Colors.Color, Color32ToColor3(s->Light3D)));
}

TEST(ListTheme, ThreeSelectedRowsShowOneJoinedFrame)
{
    auto s = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    // The plain theme (start-up installs the program's gradient theme over it).
    auto plain = New<TListTheme>(s.Get());
    TListTheme* t = plain.Get();
    test::TPixelSurface px(40, 30);
    const uint8_t sel = lsSelected;
    // The list is unfocused here, so the colours asked for below must use the same flags to match
    // these pixels.
    t->PaintItem(false, true, sel, 0, sel, &px, {0, 0, 40, 10});
    t->PaintItem(false, true, sel, sel, sel, &px, {0, 10, 40, 20});
    t->PaintItem(false, true, sel, sel, 0, &px, {0, 20, 40, 30});
    TFontParams f;
    TColor32 back = 0, frame = 0;
    ASSERT_TRUE(t->GetItemColors(false, true, sel, f, back, frame));
    // The joined frame can only be seen if its colour differs from the background.
    ASSERT_NE(back, frame);
    EXPECT_EQ(px.At(20, 0), frame) << "top line of the first row";
    EXPECT_EQ(px.At(20, 10), back) << "no top line under a selected row";
    EXPECT_EQ(px.At(20, 20), back);
    for (int y : {9, 19, 29})
        EXPECT_EQ(px.At(20, y), frame) << "bottom line of each row, y " << y;
    // Rows 0 and 29 are the run's outer lines and are left out. So are 9 and 19, where the middle
    // column shows a bottom line and not the background.
    for (int y = 1; y < 29; ++y) {
        if (y == 9 || y == 19)
            continue;
        EXPECT_EQ(px.At(0, y), frame) << y;
        EXPECT_EQ(px.At(39, y), frame) << y;
        EXPECT_EQ(px.At(20, y), back) << y;
    }
}

}  // namespace
}  // namespace kov
