// The variant controls of the transition editor dialog: icons cut from the direction strip, the
// cells of a variant button table with their names and pictures, switched-off cells waking under
// the pointer, the clipboard test of a copied transition slide and the preset check.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "qxClipbrd.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameListBox.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "SysBitmap.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Whether icon a equals the strip's tile at (column, row), pixel for pixel.
bool SameAsTile(TImage* icon, TImage* strip, int32_t column, int32_t row)
{
    TSysBitmap* a = GetImageSysBitmap(icon, true, false, false);
    TSysBitmap* s = GetImageSysBitmap(strip, true, false, false);
    // The tile size is taken from the icon, so the comparison is only meaningful for an icon of
    // exactly one tile. Column and row are not checked and must lie within the strip.
    const int32_t w = icon->Params.Width, h = icon->Params.Height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A tile starts row * h lines down and column * w pixels to the right. Icon 13 with a
            // side of 20 is column 5, row 1, so its first pixel is at x 100, y 20.
            const TFColorA p = a->Row32(y)[x], q = s->Row32(row * h + y)[column * w + x];
            if (p.a != q.a || p.r != q.r || p.g != q.g || p.b != q.b)
                return false;
        }
    return true;
}

TEST(DirectionStrip, CutStripIconTakesTheTileOfItsNumberRowByRow)
{
    struct StripCase { double Scale; int32_t Side; };
    // The side is 20 times the scale, 25 for 1.25 and 30 for 1.5, but it stops at 40: scale 3.0
    // gets the same side as 2.0.
    for (const StripCase& sc : {StripCase{1.0, 20}, {1.25, 25}, {1.5, 30}, {2.0, 40}, {3.0, 40}}) {
        SCOPED_TRACE(sc.Scale);
        TRef<TImage> strip = GetDirectionStrip(sc.Scale);
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->Params.Width, 8 * sc.Side);
        EXPECT_EQ(strip->Params.Height, 3 * sc.Side);
        // These numbers sit mostly at the row ends: 7 closes the first row, 8 opens the second, 16
        // opens the third and 23 is the last of the 24 tiles.
        for (int32_t i : {0, 7, 8, 13, 16, 17, 23}) {
            SCOPED_TRACE(i);
            TRef<TImage> icon = CutStripIcon(strip.Get(), 8, 3, i);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->Params.Width, sc.Side);
            EXPECT_EQ(icon->Params.Height, sc.Side);
            EXPECT_TRUE(SameAsTile(icon.Get(), strip.Get(), i % 8, i / 8));
        }
    }
    // Icon 1 (up) and icon 6 (down) differ: the cut follows the number, not a fixed tile.
    TRef<TImage> strip = GetDirectionStrip(1.0);
    // The cut icon is held by a temporary that lives until the end of this statement, long enough
    // for the pointer from Get().
    EXPECT_FALSE(SameAsTile(CutStripIcon(strip.Get(), 8, 3, 1).Get(), strip.Get(), 6 % 8, 0));
    // Each case must give no icon at all. The strip is 160 pixels wide at this scale, so 1000
    // columns would leave less than a pixel for a tile, and 2147483647 is the largest int32_t,
    // where adding one would overflow.
    struct NoIcon { TImage* Strip; int32_t Cols, Rows, Index; const char* Why; };
    for (const NoIcon& n : {NoIcon{strip.Get(), 8, 3, -1, "negative"},
                            NoIcon{strip.Get(), 8, 3, 24, "one past the strip"},
                            NoIcon{strip.Get(), 8, 3, 2147483647, "huge"},
                            NoIcon{strip.Get(), 0, 3, 0, "no columns"},
                            NoIcon{strip.Get(), 1000, 3, 0, "tiles below one pixel"},
                            NoIcon{nullptr, 8, 3, 0, "no strip"}}) {
        SCOPED_TRACE(n.Why);
        EXPECT_FALSE(CutStripIcon(n.Strip, n.Cols, n.Rows, n.Index));
    }
}

// A variant table on a windowless tree.
struct TVariantTable {
    TVariantTable()
    {
        Table = CreateButtonTable(Tree.Root->CreateChildFrame(), u"btntable");
        Strip = GetDirectionStrip(1.0);
    }
    void Setup(int32_t cols, int32_t rows, const char16_t* used, const char16_t* icons)
    {
        SetupButtonTableCells(Table, cols, rows, Strip.Get(), used, icons);
    }
    TFrameButton* Cell(int32_t i) { return Table->Buttons[size_t(i)]; }
    TImage* Picture(int32_t i)
    {
        // The picture is a frame called FrameImage within the cell's caption. If there is none,
        // the cast of a null pointer gives null again, and the result is nullptr.
        TFrameControl* c = Cell(i)->GetCaption()->FindControl(u"FrameImage", false);
        auto* image = dynamic_cast<TFrameImage*>(c);
        return image ? image->GetImage() : nullptr;
    }
    test::TFixedTree Tree;
    TFrameButtonTable* Table = nullptr;
    TRef<TImage> Strip;
};

TEST(VariantTable, EveryCellIsNamedAfterItsIconAndShowsIt)
{
    TVariantTable t;
    // Digits and fields are matched to cells row by row. Cell 4, the middle one, has digit 2 and
    // field 17; cell 0 has digit 0 and an empty field.
    t.Setup(3, 3, u"010121010", u"-1--3-17-4--6-");
    ASSERT_EQ(t.Table->Columns, 3);
    ASSERT_EQ(t.Table->Rows, 3);
    // cell: name, enabled, icon shown (-1 none)
    struct CellCase { const char* Name; bool Enabled; int32_t Icon; };
    // The cells with digit 0 are named 16 and show no picture, although the strip does have a tile
    // 16.
    constexpr CellCase kCells[] = {{"16", false, -1}, {"1", true, 1},   {"16", false, -1},
                                   {"3", true, 3},    {"17", true, 17}, {"4", true, 4},
                                   {"16", false, -1}, {"6", true, 6},   {"16", false, -1}};
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(UnicodeToUTF8(t.Cell(i)->GetName()), kCells[i].Name);
        EXPECT_EQ(t.Cell(i)->IsEnabled(), kCells[i].Enabled);
        TImage* p = t.Picture(i);
        ASSERT_EQ(p != nullptr, kCells[i].Icon >= 0);
        if (p) {
            EXPECT_TRUE(SameAsTile(p, t.Strip.Get(), kCells[i].Icon % 8, kCells[i].Icon / 8));
        }
    }
}

TEST(VariantTable, JunkDigitsAndFieldsGiveUnusedOrUnnamedCells)
{
    struct JunkCase {
        int32_t Cols, Rows;
        const char16_t *Used, *Icons;
        const char* Names;  // the cells' names joined by ","
        const char* Enabled;
        const char* Why;
    };
    // The digit comes before the field. In "1x1" with "5-6-7" the middle cell is named 16 and not
    // 6, and digit 2 names its cell 17 although the field says 2. 99999999999 does not fit into 32
    // bits and counts as no number. A null Names marks the case where only the column count is
    // checked.
    constexpr JunkCase kCases[] = {
        {2, 1, u"", u"", "16,16", "00", "no digits: unused"},
        {3, 1, u"1x1", u"5-6-7", "5,16,7", "101", "a letter counts as 0"},
        {3, 1, u"111", u"a--99999999999", "16,16,16", "111", "fields that are no number"},
        {2, 1, u"11", u"30-", "30,16", "11", "an icon beyond the strip keeps its number"},
        {2, 1, u"92", u"1-2", "17", "11", "another digit is enabled and keeps its name"},
        {0, 4, u"1111", u"1-1-1-1", "", "", "no columns: no cells"},
        {99999, 2, u"", u"", nullptr, nullptr, "huge counts are clamped"},
    };
    for (const JunkCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        // The table has to be new for each case: a digit such as 9 keeps the name a cell already
        // has, and the expected text relies on that name being empty.
        TVariantTable t;
        t.Setup(c.Cols, c.Rows, c.Used, c.Icons);
        if (!c.Names) {
            EXPECT_EQ(t.Table->Columns, kMaxVariantTableSide);
            continue;
        }
        std::string names, enabled;
        for (size_t i = 0; i < t.Table->Buttons.size(); ++i) {
            // Cells without a name are left out of names, while enabled gets a digit for every
            // cell, so the two can differ in length: "92" gives one name but two digits.
            if (!t.Cell(int32_t(i))->GetName().empty())
                names += (names.empty() ? "" : ",") + UnicodeToUTF8(t.Cell(int32_t(i))->GetName());
            enabled += t.Cell(int32_t(i))->IsEnabled() ? '1' : '0';
        }
        EXPECT_EQ(names, c.Names);
        EXPECT_EQ(enabled, c.Enabled);
    }
}

TEST(VariantTable, ASwitchedOffCellWakesUnderThePointerAndSleepsWhenLeftUnpressed)
{
    TVariantTable t;
    t.Setup(3, 3, u"010121010", u"-1--3-17-4--6-");
    TButtonTableMouseHelper* helper = ButtonTableMouseHelperOf(t.Table);
    ASSERT_TRUE(helper);
    EXPECT_EQ(ButtonTableMouseHelperOf(t.Table), helper) << "one helper per table";
    TMouseEx move{};
    TFrameButton* off = t.Cell(0);
    ASSERT_FALSE(off->IsEnabled());
    // The event goes straight to the cell with a zeroed TMouseEx, so neither layout nor pointer
    // position plays a part here.
    off->FireEvent(fcMouseEvent, &move);
    EXPECT_TRUE(off->IsEnabled()) << "pressable under the pointer";
    off->FireEvent(fcMouseLeave, nullptr);
    EXPECT_FALSE(off->IsEnabled()) << "left without a press";
    // Pressed down, it stays on when the pointer leaves.
    off->FireEvent(fcMouseEvent, &move);
    // Being down is what tells a chosen cell from one the pointer only passed over. Without this
    // difference a cell would go off again as soon as the pointer left it for the menu.
    off->SetDown(true);
    off->FireEvent(fcMouseLeave, nullptr);
    EXPECT_TRUE(off->IsEnabled());
    // An enabled cell is left alone.
    t.Cell(1)->FireEvent(fcMouseEvent, &move);
    t.Cell(1)->FireEvent(fcMouseLeave, nullptr);
    // This cell is on because of its digit 1 and not because of the pointer, so leaving it must
    // not switch it off.
    EXPECT_TRUE(t.Cell(1)->IsEnabled());
    // After a new grid the helper hears the new cells (and forgets the freed ones).
    t.Setup(2, 1, u"01", u"-1");
    // The call is made for its effect and not for its result: it connects the existing helper to
    // the cells Setup has just made. It is needed after each new grid.
    ButtonTableMouseHelperOf(t.Table);
    t.Cell(0)->FireEvent(fcMouseEvent, &move);
    EXPECT_TRUE(t.Cell(0)->IsEnabled());
    // The new grid has two cells. Had the nine old ones stayed in Heard, it would hold pointers to
    // freed buttons.
    EXPECT_EQ(helper->Heard.size(), 2u);
}

TEST(VariantTable, ARealPointerOverASwitchedOffCellEnablesIt)
{
    TVariantTable t;
    t.Table->SetBoundsRect({0, 0, 200, 200});
    t.Setup(3, 3, u"010121010", u"-1--3-17-4--6-");
    // The table is brought to its preferred size and laid out before the cell's rectangle is read,
    // since the point for the mouse is taken from that rectangle.
    t.Table->SetBoundsRect({0, 0, t.Table->GetPreferredWidth(), t.Table->GetHeightForWidth(0)});
    t.Table->Layout();
    ButtonTableMouseHelperOf(t.Table);
    const TRect r = t.Cell(0)->GetBoundsRect();
    // The table sits at 0, 0, so the cell's corner can serve as a point in the tree without an
    // offset. Three pixels inward keeps the point off the edge.
    t.Tree.Mouse({r.Left + 3, r.Top + 3}, fkMove, 0, 0);
    EXPECT_TRUE(t.Cell(0)->IsEnabled());
    t.Tree.Mouse({199, 199}, fkMove, 0, 0);
    EXPECT_FALSE(t.Cell(0)->IsEnabled());
}

TEST(EffectClipboard, OnlyATextStartingWithEffsectionCounts)
{
    struct ClipCase { const char16_t* Text; bool Is; };
    // Only the start of the text is looked at, in any case of letters, and nothing has to follow
    // the word. A paste asks for more: "effsection" with no section after it counts here, yet
    // PasteSlideFromClipboard refuses it.
    constexpr ClipCase kCases[] = {
        {u"effsection\r\n[x]\r\na=1\r\n", true}, {u"EffSection\r\n", true},
        {u"effsection", true},                   {u"", false},
        {u" effsection", false},                 {u"effsect", false},
    };
    test::TClipbrdScope scope(New<TProcessClipbrd>());
    for (const ClipCase& c : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        Clipbrd()->SetText(c.Text);
        EXPECT_EQ(IsEffectOnClipboard(), c.Is);
    }
}

TEST(ButtonPresets, OnlyButtonTablesWithAVariantCellAreValid)
{
    struct PresetCase { const char16_t* Text; bool Valid; const char* Why; };
    // A valid preset has the type buttons, at least one column and one row given as numbers, and a
    // digit 1 in used. 222020222 covers all nine cells and still fails, because digit 2 does not
    // count as a variant cell.
    constexpr PresetCase kCases[] = {
        {u"type:buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7", true, "built-in"},
        {u"type:buttons;col:1;row:1;used:1;icons:0", true, "smallest"},
        {u"type:buttons;col:3;row:3;used:222020222;icons:", false, "no digit 1"},
        {u"type:buttons;col:0;row:3;used:111", false, "no column"},
        {u"type:buttons;col:3;row:-1;used:111", false, "negative rows"},
        {u"type:buttons;col:x;row:1;used:1", false, "columns no number"},
        {u"type:list;col:3;row:3;used:111", false, "another type"},
        {u"col:3;row:3;used:111", false, "no type"},
        {u"", false, "empty"},
        {u";;;:::", false, "junk"},
    };
    for (const PresetCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(IsValidButtonPreset(c.Text), c.Valid);
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

struct TRenameCase {
    TRenameCase()
    {
        Box = CreateFrameListBox(Tree.Root.Get(), u"box");
        Box->SetBoundsRect({0, 0, 300, 200});
        // The new item is handed to its parent list, so Item is a plain pointer that this struct
        // does not delete.
        Item = HandToParent(new TEffectListItem(Box->List, -1 + 1), u"variant");
        Item->GetCaption()->SetText(u"Old");
        // The handler captures this, so a TRenameCase has to stay where it was built; the handler
        // of a copy would still count into the first object.
        Item->OnRenamed = [this](TEffectListItem*) { ++Renamed; };
        Box->AlignList();
    }
    void Key(uint16_t key) { Tree.Key(key); }
    std::string Caption() { return UnicodeToUTF8(Item->GetCaption()->GetText()); }
    test::TFixedTree Tree;
    TFrameListBox* Box = nullptr;
    TEffectListItem* Item = nullptr;
    int Renamed = 0;
};

TEST(RenamedListItem, EnterCommitsAndEscapeOrAnEmptyEditKeepsTheCaption)
{
    struct RenameKeys { const char16_t* Typed; uint16_t Key; const char* Caption; const char* Why; };
    constexpr RenameKeys kCases[] = {
        {u"New", vkReturn, "New", "Enter commits"},
        {u"New", vkEscape, "Old", "Escape keeps the caption"},
        {u"", vkReturn, "Old", "an emptied edit keeps it"},
        {u"a|b;c", vkReturn, "a b c", "separators become blanks"},
    };
    for (const RenameKeys& k : kCases) {
        SCOPED_TRACE(k.Why);
        TRenameCase c;
        c.Item->SetFocus();
        // Function key codes follow one another, so one past F1 is F2. The row is given the focus
        // first because the key is sent to the tree and not to the row.
        EXPECT_TRUE(c.Tree.Key(vkF1 + 1)) << "F2 is handled";
        ASSERT_TRUE(c.Item->Renaming());
        EXPECT_EQ(c.Item->NameEdit->GetText(), u"Old");
        c.Item->NameEdit->SetText(k.Typed);
        c.Key(k.Key);
        EXPECT_FALSE(c.Item->Renaming());
        EXPECT_EQ(c.Caption(), k.Caption);
        // OnRenamed is expected once for a changed caption and not at all when Old is kept, so
        // neither Escape nor an emptied edit reports a rename. Making a std::string compares the
        // text and not two pointers.
        EXPECT_EQ(c.Renamed, std::string(k.Caption) != "Old" ? 1 : 0);
    }
    // Leaving the edit commits too.
    TRenameCase c;
    // A click on the row opens the edit as well, without F2.
    c.Item->FireEvent(fcClick, nullptr);
    ASSERT_TRUE(c.Item->Renaming());
    c.Item->NameEdit->SetText(u"Left");
    // The second row is there only to take the focus away. Losing the focus stores the typed text,
    // as Enter does, whereas Escape drops it.
    auto* other = HandToParent(new TEffectListItem(c.Box->List, 1), u"other");
    other->SetFocus();  // the user moves to another row
    EXPECT_FALSE(c.Item->Renaming());
    EXPECT_EQ(c.Caption(), "Left");
}

}  // namespace
}  // namespace kov
