// List boxes and list-box frames: sizing the list, paging, Ctrl+A, the wheel, FitWidth, the
// shared theme and the frame's lines, on a windowless tree with fixed-advance text.
#include "ControlLibTestUtil.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameListTheme.h"
#include "qxInputTypes.h"

namespace kov {
namespace {

// A selectable row of a fixed height.
class TRowItem : public TFrameListItem {
public:
    // The current count as the index puts each new row behind the rows already there, so
    // GetItem(i) in the tests is the i-th row made.
    TRowItem(TFrameList* list, int32_t h) : TFrameListItem(list, list->GetCount()), H(h)
    {
        FSelectable = true;
    }
    // The width is ignored, so the list's height is exactly the row count times H: 10 rows of 20
    // make 200.
    int32_t GetHeightForWidth(int32_t) override { return H; }
    // Narrower than the boxes the row tests use, so the rows alone never call for a horizontal
    // bar.
    int32_t GetPreferredWidth() override { return 40; }
    int32_t H;
};

// The initializers run in declaration order: Box needs T.Root and List reads Box, so these three
// members must keep their order. Box and List are plain pointers into the tree.
struct TBoxTree {
    test::TFixedTree T;
    TFrameListBox* Box = CreateFrameListBox(T.Root.Get(), u"box");
    TFrameList* List = Box->List;
    void Rows(int32_t n, int32_t h)
    {
        // The rows are added as one batch. Each BeginUpdate needs its EndUpdate before sizes are
        // checked.
        List->BeginUpdate();
        for (int32_t i = 0; i < n; ++i)
            Free(new TRowItem(List, h));  // the list holds it
        List->EndUpdate();
    }
    // The key enters at the root and not at the list, so a test sets the focus first. Handled
    // starts as false; a true result means that some control on the way took the key.
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        T.Root->DispatchKey(k);
        return k.Handled;
    }
};

TEST(FrameListBox, SizesTheContentToTheListAndKeepsTheFocusedItemInView)
{
    TBoxTree b;
    b.Box->SetSize(150, 100);
    b.Rows(10, 20);
    EXPECT_EQ(b.Box->Content->Height(), 200);
    // 200 pixels of rows against a window of 100 call for a vertical bar.
    ASSERT_NE(b.Box->VertBar, nullptr);
    EXPECT_EQ(b.Box->HorzBar, nullptr);
    EXPECT_EQ(b.Box->Content->Width(), b.Box->Viewport->Width()) << "narrow content widens";
    EXPECT_EQ(b.Box->Viewport->Height(), 100);
    EXPECT_EQ(b.Box->List->GetName(), u"list");
    // Row 7 spans 140 to 160 and lies below the visible 0 to 100, so the content moves up by just
    // 60.
    b.List->SetActiveControl(b.List->GetItem(7));
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -(160 - 100)) << "bottom at the window's bottom";
    // Now 60 to 160 is visible and row 1 spans 20 to 40, above it; this time the row's top decides
    // the offset.
    b.List->SetActiveControl(b.List->GetItem(1));
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -20) << "top at the window's top";
}

TEST(FrameListBox, PagesByTheItemsThatFitTheWindow)
{
    TBoxTree b;
    b.Box->SetSize(150, 100);
    b.Rows(10, 20);
    // Focus goes to the list without an active item, which is the state the first key press below
    // depends on.
    b.List->SetFocus();
    EXPECT_TRUE(b.Key(vkNext)) << "no focused item: the first";
    EXPECT_EQ(b.List->GetSelectedIndex(), 0);
    EXPECT_TRUE(b.Key(vkNext));
    // Row 4 spans 80 to 100 and ends exactly at the window's bottom, so it still counts as
    // visible.
    EXPECT_EQ(b.List->GetSelectedIndex(), 4) << "the lowest whose bottom is visible";
    EXPECT_TRUE(b.Key(vkNext));
    // Pages overlap by one row: the old row 4 becomes the top one and rows 4 to 8 fill the window,
    // four rows further and not five.
    EXPECT_EQ(b.List->GetSelectedIndex(), 8) << "one page further";
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -(180 - 100));
    EXPECT_TRUE(b.Key(vkNext));
    // Only one row is left, so the page is cut short. The content now stands at its end with rows
    // 5 to 9 visible, which is why the next step up lands on 5.
    EXPECT_EQ(b.List->GetSelectedIndex(), 9);
    EXPECT_TRUE(b.Key(vkPrior));
    EXPECT_EQ(b.List->GetSelectedIndex(), 5) << "the topmost whose top is visible";
    EXPECT_TRUE(b.Key(vkPrior));
    // The overlap holds upwards too: rows 1 to 5 are visible after this step, and the last step
    // has just row 0 to go to.
    EXPECT_EQ(b.List->GetSelectedIndex(), 1);
    EXPECT_TRUE(b.Key(vkPrior));
    EXPECT_EQ(b.List->GetSelectedIndex(), 0);
}

TEST(FrameListBox, SelectsAllWithCtrlAOnlyInMultiSelectLists)
{
    TBoxTree b;
    b.Box->SetSize(150, 100);
    b.Rows(3, 20);
    b.List->SetFocus();
    b.List->SetActiveControl(b.List->GetItem(0));
    // The key counts as handled in single selection too, so its result alone can't tell the two
    // modes apart; the rows other than the active one have to be checked.
    EXPECT_TRUE(b.Key('A', ssCtrl));
    EXPECT_FALSE(b.List->GetItem(1)->IsSelected()) << "single selection: nothing";
    EXPECT_FALSE(b.List->GetItem(2)->IsSelected());
    b.List->MultiSelect = true;
    EXPECT_TRUE(b.Key('A', ssCtrl));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(b.List->GetItem(i)->IsSelected()) << i;
}

TEST(FrameListBox, ScrollsByTheWheelOnlyWhenTheContentIsTaller)
{
    TBoxTree b;
    b.Box->SetSize(150, 100);
    b.Rows(10, 20);
    // The default step is asked from the theme, so the expected offset follows the theme's item
    // height instead of a fixed number.
    const int32_t step = b.List->Theme()->GetItemHeight(b.Box->Frame());
    auto wheel = [&](int32_t delta) {
        // The move puts the pointer over the box first, since the wheel dispatch below is given no
        // point.
        b.T.Mouse({20, 50}, fkMove, 0, 0);
        TWheelParams w = MakeWheelParams(delta, 0, nullptr);
        b.T.Device->DispatchWheel(b.T.RootFrame.Get(), 0, w);
    };
    wheel(-1);
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -step);
    // The range is 200 of content less 100 of window, so a hundred notches stop at -100.
    wheel(-100);
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -100) << "clamped to the range";
    // With this option a notch moves by the first of the two steps set below: one notch back from
    // -100 gives -93.
    b.Box->Options |= lboWheelByLineStep;
    b.Box->SetScrollSteps(7, 50);
    wheel(1);
    EXPECT_EQ(b.Box->Content->GetPosition().Y, -93);

    // Two rows take 40 of 100 pixels, so there is no range and the notch must leave the offset at
    // 0.
    TBoxTree small;
    small.Box->SetSize(150, 100);
    small.Rows(2, 20);
    small.T.Mouse({20, 10}, fkMove, 0, 0);
    TWheelParams w = MakeWheelParams(-1, 0, nullptr);
    small.T.Device->DispatchWheel(small.T.RootFrame.Get(), 0, w);
    EXPECT_EQ(small.Box->Content->GetPosition().Y, 0);
}

TEST(FrameListBox, FitWidthWrapsInsteadOfScrollingSideways)
{
    TBoxTree b;
    b.Box->FitWidth = true;
    b.Box->SetSize(120, 100);
    // One space between two long words gives the text a place to break, and twelve such items
    // outgrow the window's height.
    const UnicodeString longText(60, u'w');
    for (int32_t i = 0; i < 12; ++i)
        b.List->AddTextItem(longText + u" " + longText);
    EXPECT_EQ(b.Box->HorzBar, nullptr);
    ASSERT_NE(b.Box->VertBar, nullptr);
    EXPECT_EQ(b.Box->Content->Width(), b.Box->Viewport->Width());
    EXPECT_EQ(b.List->Width(), b.Box->Viewport->Width());

    // Without FitWidth the same word brings the horizontal bar, which proves that the text really
    // is too wide for the box.
    TBoxTree wide;  // the control case
    wide.Box->SetSize(120, 100);
    wide.List->AddTextItem(longText);
    EXPECT_NE(wide.Box->HorzBar, nullptr);
}

TEST(ListTheme, OneThemePerStyleSetAndJoinedSelectionFrames)
{
    TBoxTree b;
    TFrameListBox* other = CreateFrameListBox(b.T.Root.Get(), u"other");
    EXPECT_EQ(other->List->Theme(), b.List->Theme()) << "one style set, one theme";
    test::TFixedTree dark;
    // The root gets the second style set before the box is created on it, so that box's list looks
    // up its theme by the new set.
    dark.Styles = New<TControlStyles>(GetStylesStore(1), 96, 96);
    dark.Root->Styles = dark.Styles;
    TFrameListBox* darkBox = CreateFrameListBox(dark.Root.Get(), u"dark");
    EXPECT_NE(darkBox->List->Theme(), b.List->Theme());

    // Three selected items in a row: one top line, side lines through all, a bottom line each.
    // The plain theme's rules (start-up installs the program's gradient theme over it).
    auto plain = New<TListTheme>(b.List->Theme()->Styles);
    TListTheme* theme = plain.Get();
    test::TPixelSurface s(40, 30);
    const uint8_t sel = lsSelected;
    // After the row's own state come those of the row above and the row below; 0 marks the ends of
    // the run.
    theme->PaintItem(true, true, sel, 0, sel, &s, {0, 0, 40, 10});
    theme->PaintItem(true, true, sel, sel, sel, &s, {0, 10, 40, 20});
    theme->PaintItem(true, true, sel, sel, 0, &s, {0, 20, 40, 30});
    TFontParams font;
    TColor32 back = 0, frame = 0;
    ASSERT_TRUE(theme->GetItemColors(true, true, sel, font, back, frame));
    // With equal colours the pixel checks below could not tell a line from the background.
    ASSERT_NE(back, frame);
    EXPECT_EQ(s.At(20, 0), frame) << "top line of the run";
    EXPECT_EQ(s.At(20, 10), back) << "no top line under a selected item";
    EXPECT_EQ(s.At(20, 9), frame) << "bottom line under each";
    EXPECT_EQ(s.At(20, 19), frame);
    EXPECT_EQ(s.At(0, 10), frame) << "side lines through all";
    EXPECT_EQ(s.At(39, 25), frame);
    EXPECT_EQ(s.At(20, 5), back);

    // Colour cases: plain paints nothing; unfocused selected in an inactive list is lighter.
    EXPECT_FALSE(theme->GetItemColors(true, true, 0, font, back, frame));
    TColor32 focusedBack = 0, selBack = 0;
    theme->GetItemColors(false, true, lsFocused, font, focusedBack, frame);
    theme->GetItemColors(false, true, lsSelected, font, selBack, frame);
    EXPECT_NE(focusedBack, selBack);
    // A disabled item has colours even with state 0, where an enabled one returned false above.
    ASSERT_TRUE(theme->GetItemColors(false, false, 0, font, back, frame)) << "disabled";
    EXPECT_EQ(back, frame) << "no visible frame";
}

TEST(ListBoxFrame, PlacesItsChildInsideTheMarginsAndDrawsItsLines)
{
    test::TFixedTree t;
    TListBoxFrame* f = CreateListBoxFrame(t.Root.Get(), u"frame");
    f->SetSize(30, 20);
    TFrameListBox* box = CreateFrameListBox(f, u"box");
    // The test never sizes the box: the frame gives it its own 30 by 20 less 2 on each side.
    EXPECT_RECT(box->GetBoundsRect(), 2, 2, 28, 18);
    const TColor32 border = f->Theme->BorderColor;
    const TColor32 hi = t.Styles->HiLight3D;
    // Larger than the frame, because the outer lines fall in column 30 and row 20, one past the
    // frame's last pixels at 29 and 19.
    test::TPixelSurface s(40, 30);
    f->Paint(&s);
    EXPECT_EQ(s.At(0, 0), border);
    EXPECT_EQ(s.At(29, 10), border);
    EXPECT_EQ(s.At(15, 19), border);
    EXPECT_EQ(s.At(15, 10), 0u) << "transparent inside";
    EXPECT_EQ(s.At(30, 5), hi) << "outer column";
    EXPECT_EQ(s.At(30, 20), hi) << "outer row";
    TRect r = kEmptyRect;
    f->GetClientRect(r);
    // One more than the frame's size each way, which takes in the outer lines.
    EXPECT_RECT(r, 0, 0, 31, 21);

    f->SetBackground(0xFF102030);
    f->SetBorderColor(0xFFFF0000);
    // A fresh surface: pixels the second Paint leaves alone must read 0, not the lines of the
    // first.
    test::TPixelSurface s2(40, 30);
    f->Paint(&s2);
    EXPECT_EQ(s2.At(15, 10), 0xFF102030u);
    EXPECT_EQ(s2.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(s2.At(30, 5), 0u) << "no outer lines with an explicit border";
}

}  // namespace
}  // namespace kov
