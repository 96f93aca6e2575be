// The editor grid dialog without a display: the fallbacks of typed texts (letters, 0, huge),
// the size edits of either mode, every change reaching the slide view at once with the grid
// on, and Escape closing without taking anything back.
#include "KovEditorGridFrame.h"

#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxInputTypes.h"
#include "qxKovSlideView3D.h"
#include "qxUTF8.h"

namespace kov::test {
namespace {

TEST(EditorGridDialog, TypedTextsGiveTheirFallbacksAndLimits)
{
    // The texts come in the order cell, horizontal count, vertical count, x offset, y offset,
    // followed by the expected values in the same order.
    struct {
        TGridDialogTexts Texts;
        float Cell;
        int32_t Hor, Vert;
        float OffsetX, OffsetY;
        const char* Why;
    } const cases[] = {
        {{u"40", u"4", u"6", u"-20", u"30"}, 40, 4, 6, -20, 30, "whole numbers as typed"},
        {{u"abc", u"x", u"", u"y", u""}, 100, 10, 10, 0, 0, "letters and empty: fallbacks"},
        {{u"0", u"0", u"-3", u"0", u"0"}, 1, 1, 1, 0, 0, "a cell of 0 is 1, as the numbers"},
        {{u"-50", u"99999", u"1", u"500", u"-500"}, 1, kMaxGridCells, 1, 100, -100, "limits"},
        {{u"12.5", u"2.5", u"3", u"1.5", u"0"}, 100, 10, 3, 0, 0, "no whole number"},
    };
    // A text that is no whole number takes the fallback of its field, 100, 10, 10, 0 or 0, while a
    // number out of range is moved to the nearest limit. In the last row 12.5 is therefore not
    // rounded but becomes 100, and the valid 3 beside it is kept, since one bad text does not
    // spoil the others.
    for (const auto& c : cases) {
        TEditorGridSettings g;
        // Set away from its default, so replacing the whole record would show up.
        g.Magnetism = false;
        ApplyGridDialogTexts(g, c.Texts);
        EXPECT_EQ(g.Cell, c.Cell) << c.Why;
        EXPECT_EQ(g.HorCellNumber, c.Hor) << c.Why;
        EXPECT_EQ(g.VertCellNumber, c.Vert) << c.Why;
        EXPECT_EQ(g.OffsetX, c.OffsetX) << c.Why;
        EXPECT_EQ(g.OffsetY, c.OffsetY) << c.Why;
        EXPECT_FALSE(g.Magnetism) << "other fields stay: " << c.Why;
    }
}

// A slide view and a grid dialog in one frame tree, with the dialog's changes recorded. View and
// Dialog are plain pointers into the tree, so they must not be used after Tree is gone.
struct TGridDialogWorld {
    TFixedTree Tree;
    TSlideView3D* View = nullptr;
    TEditorGridComponent* Dialog = nullptr;
    std::vector<TEditorGridSettings> Changes;

    explicit TGridDialogWorld(const TEditorGridSettings& grid)
    {
        View = HandToParent(new TSlideView3D(Tree.Root.Get()), u"");
        View->SetBoundsRect({0, 0, 160, 120});
        // The grid starts hidden, which lets the tests see the first change switch it on.
        View->SetGrid(grid, false);
        Tree.Root->SetSize(430, 200);
        Dialog = new TEditorGridComponent(Tree.Root.Get(), true);
        Free(Dialog);  // the tree holds it
        Dialog->Start(true, false);
        Dialog->View = View;
        Dialog->Grid = View->Grid;
        // The callback keeps this, so the struct must not be copied or moved after construction.
        // It is attached before LoadControls so that an apply caused by filling the controls would
        // be recorded too.
        Dialog->OnChange = [this](const TEditorGridSettings& g) { Changes.push_back(g); };
        Dialog->LoadControls();
    }
    // Types into an edit as the user does: the raw text, whose change event the dialog hears.
    void Type(TOptionsProp* row, const char16_t* text)
    {
        const size_t before = Changes.size();
        // The cast is unchecked: the row has to be one of the float edits, not the colour or the
        // check box.
        static_cast<TOptionsPropFloatEdit*>(row)->Edit->SetText(text);
        EXPECT_EQ(Changes.size(), before + 1) << "the edit's change is applied once";
    }
};

TEST(EditorGridDialog, LoadingAppliesNothingAndEachChangeReachesTheViewAtOnce)
{
    TEditorGridSettings grid;
    grid.Cell = 30;
    grid.Color = 0xFF112233;
    TGridDialogWorld w(grid);
    // If loading counted as typing, opening the dialog would switch the grid on and write the
    // values back.
    EXPECT_EQ(w.Dialog->Applied, 0) << "filling the controls applies nothing";
    EXPECT_FALSE(w.View->GridVisible);
    EXPECT_EQ(w.Dialog->CellEdit->GetText(), u"30");

    // Only the first colour: the grid comes on with it.
    w.Dialog->ColorEdit->SetText(u"#445566");
    // Setting the row's text and raising the change event by hand must together give one record,
    // as counted below.
    w.Dialog->HandleEvent(w.Dialog->ColorEdit->GetEditor(), fcChange, nullptr);
    EXPECT_TRUE(w.View->GridVisible);
    // The typed colour carries no alpha, so it becomes opaque.
    EXPECT_EQ(w.View->Grid.Color, 0xFF445566u);
    EXPECT_EQ(w.View->Grid.Cell, 30) << "the rest as it was";
    ASSERT_EQ(w.Changes.size(), 1u);

    w.Type(w.Dialog->CellEdit, u"abc");
    EXPECT_EQ(w.View->Grid.Cell, 100) << "letters give a cell of 100";
    w.Type(w.Dialog->CellEdit, u"0");
    EXPECT_EQ(w.View->Grid.Cell, 1) << "a cell of 0 drew a line on every pixel";
    w.Type(w.Dialog->OffsetXEdit, u"-25");
    EXPECT_EQ(w.View->Grid.OffsetX, -25);
    // One for the colour, two for the cell size and one for the offset.
    EXPECT_EQ(w.Changes.size(), 4u) << "one record per change";
    EXPECT_EQ(w.Changes.back(), w.View->Grid);
}

TEST(EditorGridDialog, CellsModeSwapsTheEditsAndUsesTheCellNumbers)
{
    TGridDialogWorld w(TEditorGridSettings{});
    TEditorGridComponent* d = w.Dialog;
    EXPECT_TRUE(d->CellEdit->GetEditor()->GetVisible());
    EXPECT_FALSE(d->HorCellsEdit->GetEditor()->GetVisible());
    // The text 0 clears the check box, and the event then makes the dialog swap the size edits and
    // apply the new mode.
    d->InPixelsCheck->SetText(u"0");
    d->HandleEvent(d->InPixelsCheck->GetEditor(), fcChange, nullptr);
    EXPECT_FALSE(d->CellEdit->GetEditor()->GetVisible());
    EXPECT_TRUE(d->HorCellsEdit->GetEditor()->GetVisible());
    EXPECT_TRUE(d->VertCellsEdit->GetEditor()->GetVisible());
    EXPECT_FALSE(w.View->Grid.SizeInPixels);
    // A count of 0 is raised to 1, because the slide's size is divided by it.
    w.Type(d->HorCellsEdit, u"0");
    w.Type(d->VertCellsEdit, u"7");
    EXPECT_EQ(w.View->Grid.HorCellNumber, 1);
    EXPECT_EQ(w.View->Grid.VertCellNumber, 7);
}

TEST(EditorGridDialog, EscapeClosesKeepingWhatWasApplied)
{
    TGridDialogWorld w(TEditorGridSettings{});
    w.Type(w.Dialog->CellEdit, u"80");
    TKeyboardData key;
    key.Key = vkEscape;
    key.Kind = kdKeyDown;
    // The key arrives as a bubbling event from the focused edit. The dialog answers through
    // Handled in the caller's record, which is why Return below has to come back unhandled and
    // stay available to others.
    w.Dialog->HandleEvent(w.Dialog->CellEdit->GetEditor(), fcBubbleKey, &key);
    EXPECT_TRUE(key.Handled) << "Escape is the dialog's";
    EXPECT_EQ(w.View->Grid.Cell, 80) << "nothing is taken back";
    EXPECT_TRUE(w.View->GridVisible);
    TKeyboardData other;
    other.Key = vkReturn;
    other.Kind = kdKeyDown;
    w.Dialog->HandleEvent(w.Dialog->CellEdit->GetEditor(), fcBubbleKey, &other);
    EXPECT_FALSE(other.Handled);
}

}  // namespace
}  // namespace kov::test
