// The button variant block: loading and writing type texts, the variant names in table order,
// shrinking and growing the table, the icon menu's answers, the slide commands through the
// dialog, and the block's lines on a windowless options list.
#include "ControlLibTestUtil.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectTypeHelpers.h"
#include "qxCaseFolding.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "PopupTestUtil.h"
#include "qxListView2.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// The dialog's side, recorded: "edit:<name>", "copy:<name>", "paste:<name>", "realign".
struct TRecordingHost : TEffectBlockHost {
    // Each call adds one text in the order it comes. Tests compare the whole log, so a call that
    // was not expected fails them as well as a missing one.
    void EditSlide(const UnicodeString& name) override { Log.push_back("edit:" + UnicodeToUTF8(name)); }
    void CopySlide(const UnicodeString& name) override { Log.push_back("copy:" + UnicodeToUTF8(name)); }
    void PasteSlide(const UnicodeString& name) override { Log.push_back("paste:" + UnicodeToUTF8(name)); }
    void RealignExtraLines() override { Log.push_back("realign"); }
    // Logged as "duplicate:<from>><to>", with both slide names in one entry.
    void DuplicateSlide(const UnicodeString& from, const UnicodeString& to) override
    {
        Log.push_back("duplicate:" + UnicodeToUTF8(from) + ">" + UnicodeToUTF8(to));
    }
    std::vector<std::string> Log;
};

struct TBlockCase {
    TBlockCase()
    {
        List = CreateOptionsList(Tree.Root.Get());
        List->SetBoundsRect({0, 0, 400, 300});
        // Formats 2 and 18 are set up on the list before the block is created on it.
        List->GetFormat(2);
        List->GetFormat(18);
        Block = New<TEffectButtonTypeHelper>(List, &Host);
    }
    std::string Type() { return UnicodeToUTF8(Block->GetTypeString()); }
    std::vector<std::string> Items()
    {
        // The names come as one text separated by commas, in table order from left to right and
        // top to bottom.
        std::vector<std::string> out;
        for (const UnicodeString& n : SplitVariantFields(Block->GetItems(), u','))
            out.push_back(UnicodeToUTF8(n));
        return out;
    }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
    // Declared before Block, so the host that the block points to is destroyed after it.
    TRecordingHost Host;
    TRef<TEffectButtonTypeHelper> Block;
};

bool IsGUIDText(const std::string& s)
{
    // Checks only the shape of a GUID text: 32 digits, 4 hyphens and 2 braces make 38 characters.
    return s.size() == 38 && s.front() == '{' && s.back() == '}';
}

TEST(ButtonBlock, ANewBlockIsOneVariantCell)
{
    TBlockCase c;
    // The single cell is a variant without an icon, which is written as an empty icon field.
    EXPECT_EQ(c.Type(), "type:buttons;col:1;row:1;used:1;icons:;");
    ASSERT_EQ(c.Items().size(), 1u);
    // A variant that was given no name gets a generated one, so that it can have a slide of its
    // own.
    EXPECT_TRUE(IsGUIDText(c.Items()[0]));
}

TEST(ButtonBlock, OneNameGivesFourVariantsInTheOrderUpLeftRightDown)
{
    TBlockCase c;
    // The names are dealt out in table order to the cells marked 1. The default table is
    // 010121010: four variants around a centre marked 2, which takes no name. The three variants
    // left without a name get generated ones.
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"first"}, true);
    const std::vector<std::string> items = c.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "first");
    EXPECT_EQ(UnicodeToUTF8(c.Block->CellNames[1]), "first") << "the up cell";
    for (int32_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(IsGUIDText(items[size_t(k)]));
        EXPECT_NE(items[size_t(k)], items[size_t(k - 1)]);
    }
    // In table order: up (cell 1), left (5), right (7), down (11).
    EXPECT_EQ(UnicodeToUTF8(c.Block->CellNames[5]), items[1]);
    EXPECT_EQ(UnicodeToUTF8(c.Block->CellNames[7]), items[2]);
    EXPECT_EQ(UnicodeToUTF8(c.Block->CellNames[11]), items[3]);
    // Asking again must not generate new names, or the slides stored under the first ones would
    // lose their variants.
    EXPECT_EQ(c.Items(), items) << "names once made stay";
}

TEST(ButtonBlock, AWrittenTypeTextEndsWithASemicolonAndReadsBackEqual)
{
    struct RoundCase { const char16_t* In; const char* Out; const char* Why; };
    // Each "used" digit describes one cell: 0 is unused, 1 a variant and 2 the select-all cell.
    // The icon fields are separated by hyphens, and an empty one stands for 16, no icon. So a 2 x
    // 1 table with "used:1;icons:4" lacks its second cell and is written as "10" and "4-". A size
    // of 9 is cut to 5, but one too large for an integer becomes 1, like a negative one. Empty
    // text gives an unused cell, unlike a new block, whose cell is a variant.
    constexpr RoundCase kCases[] = {
        {TEffectButtonTypeHelper::kDefaultType,
         "type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-;", "the default"},
        {u"type:buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7",
         "type:buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7;", "all eight"},
        {u"type:buttons;col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15",
         "type:buttons;col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15;", "pairs"},
        {u"type:buttons;col:2;row:1;used:1;icons:4", "type:buttons;col:2;row:1;used:10;icons:4-;",
         "missing digit and field: an empty cell"},
        {u"type:buttons;col:2;row:1;used:11;icons:-", "type:buttons;col:2;row:1;used:11;icons:-;",
         "empty fields read as 16"},
        {u"type:buttons;used:1x9;icons:x", "type:buttons;col:1;row:1;used:1;icons:;",
         "no sizes: 1 x 1"},
        {u"type:buttons;col:9;row:7;used:1;icons:3",
         "type:buttons;col:5;row:5;used:1000000000000000000000000;icons:3------------------------;",
         "sizes beyond 5 are clamped"},
        {u"type:buttons;col:-3;row:99999999999;used:2;icons:17",
         "type:buttons;col:1;row:1;used:2;icons:17;", "negative and huge sizes"},
        {u"type:buttons;col:2;row:1;used:11;icons:99-2147483648",
         "type:buttons;col:2;row:1;used:11;icons:-;", "icons outside the strip"},
        {u"", "type:buttons;col:1;row:1;used:0;icons:;", "empty text"},
    };
    for (const RoundCase& rc : kCases) {
        SCOPED_TRACE(rc.Why);
        TBlockCase c;
        c.Block->Load(rc.In, {}, true);
        const std::string written = c.Type();
        EXPECT_EQ(written, rc.Out);
        // The written text is loaded into the same block, over what is already there. It gives
        // both sizes and one digit and one icon field for each cell, so reading it must change
        // nothing.
        c.Block->Load(UTF8ToUnicode(written), {}, true);
        EXPECT_EQ(c.Type(), written);
    }
}

TEST(ButtonBlock, ShrinkingDropsOuterVariantsAndGrowingBringsThemBack)
{
    TBlockCase c;
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"up", u"left", u"right", u"down"}, true);
    // Only the sizes change; the cells outside the smaller table keep their contents. A 2 x 2
    // table covers cells 0, 1, 5 and 6, which gives the digits 0112 and the icons none, 1, 3 and
    // 17. Right (7) and down (11) fall outside.
    c.Block->Cols = c.Block->Rows = 2;
    EXPECT_EQ(c.Type(), "type:buttons;col:2;row:2;used:0112;icons:-1-3-17;");
    EXPECT_EQ(c.Items(), (std::vector<std::string>{"up", "left"}));
    // Back at 3 x 3 the cells 7 and 11 count again with their old icons and names. This works
    // because a cell's index does not depend on the table's width.
    c.Block->Cols = c.Block->Rows = 3;
    EXPECT_EQ(c.Type(), "type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-;");
    EXPECT_EQ(c.Items(), (std::vector<std::string>{"up", "left", "right", "down"}));
}

TEST(ButtonBlock, IconChoicesChangeTheCellAndSlideCommandsGoToTheDialog)
{
    TBlockCase c;
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"up", u"left", u"right", u"down"}, true);
    c.Block->ApplyChoice(1, 16);  // up: no icon, no variant
    c.Block->ApplyChoice(5, 17);  // left: the select-all cell, no slide
    c.Block->ApplyChoice(0, 9);   // an unused corner becomes a variant
    c.Block->ApplyChoice(7, -1);  // nothing
    // Cell by cell: 0 is now a variant with icon 9, 1 is unused, 5 and the centre 6 are both
    // select-all cells, and 7 and 11 are as loaded. The first three icon fields are therefore 9
    // and two empty ones, which puts three hyphens in a row.
    EXPECT_EQ(c.Type(), "type:buttons;col:3;row:3;used:100221010;icons:9---17-17-4--6-;");
    std::vector<std::string> items = c.Items();
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(IsGUIDText(items[0])) << "the new corner variant has a slide of its own";
    EXPECT_EQ(items[1], "right");
    EXPECT_EQ(items[2], "down");
    // Changing icons stays inside the block and does not involve the dialog.
    EXPECT_TRUE(c.Host.Log.empty());
    // Answers below -1 are commands for the cell's slide: -2 edits, -3 copies and -4 pastes. The
    // block passes on the name of the cell's variant, for the corner the one generated above, and
    // the table itself stays as it is.
    c.Block->ApplyChoice(11, -2);
    c.Block->ApplyChoice(11, -3);
    c.Block->ApplyChoice(0, -4);
    c.Block->ApplyChoice(99, -2);  // outside the table's cells: nothing
    EXPECT_EQ(c.Host.Log, (std::vector<std::string>{"edit:down", "copy:down", "paste:" + items[0]}));
}

TEST(ButtonBlock, ItsLinesShowTheTableAndTheSizeEditsResizeIt)
{
    TBlockCase c;
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"up"}, true);
    c.Block->Show();
    ASSERT_TRUE(c.Block->Table && c.Block->ColEdit && c.Block->RowEdit);
    ASSERT_TRUE(c.Block->FirstLine && c.Block->LastLine);
    EXPECT_EQ(c.Block->Table->Columns, 3);
    EXPECT_EQ(UnicodeToUTF8(c.Block->ColEdit->GetText()), "3");
    // A button is named after the icon of its cell, so the joined names show the whole table at
    // once; 16 is a cell without an icon.
    std::string names;
    for (TFrameButton* b : c.Block->Table->Buttons)
        names += UnicodeToUTF8(b->GetName()) + " ";
    EXPECT_EQ(names, "16 1 16 3 17 4 16 6 16 ");
    // A new size in an edit (its change event): the table follows; text that is no number changes nothing.
    c.Block->ColEdit->SetText(u"2");
    EXPECT_EQ(c.Block->Cols, 2);
    EXPECT_EQ(c.Block->Table->Columns, 2);
    // The text is no number, so the row count stays at 3.
    c.Block->RowEdit->SetText(u"x");
    EXPECT_EQ(c.Block->Rows, 3);
    c.Block->RowEdit->SetText(u"1");
    EXPECT_EQ(c.Block->Table->Rows, 1);
    // Three edits were made but only one realign was asked for: fewer columns leave the height as
    // it was, and the text "x" was ignored.
    EXPECT_EQ(c.Host.Log, std::vector<std::string>{"realign"}) << "rows change the height";
    // A pressed cell asks for the icon menu with its cell index.
    int32_t asked = -1;
    c.Block->OnOpenIconMenu = [&](TEffectButtonTypeHelper*, int32_t cell, TFrameButton*) {
        asked = cell;
    };
    // Does by hand what a click does: the button goes down, then the table reports a change. The
    // table has one row by now, so button 1 is also cell 1.
    c.Block->Table->Buttons[1]->SetDown(true);
    c.Block->Table->FireEvent(fcChange, nullptr);
    EXPECT_EQ(asked, 1);
    // The button stays down while the menu would be open, and the answer releases it.
    c.Block->ApplyChoice(1, 2);
    EXPECT_FALSE(c.Block->Table->Buttons[1]->GetDown()) << "released after the choice";
    // Hidden and shown again, the lines are the same ones.
    TOptionsLine* first = c.Block->FirstLine;
    c.Block->Hide();
    EXPECT_FALSE(first->GetVisible());
    c.Block->Show();
    EXPECT_EQ(c.Block->FirstLine, first);
    EXPECT_TRUE(first->GetVisible());
    // The lines deleted by the dialog are forgotten.
    c.List->DeleteLines(0, c.List->LineCount() - 1);
    EXPECT_FALSE(c.Block->FirstLine);
    EXPECT_FALSE(c.Block->Table);
}

// A left press on a preset tile, as the pointer gives it.
void PressTile(TFramePresetControl* tile)
{
    TMouseEx m;
    m.Kind = fkDown;
    m.Button = fbLeft;
    m.Shift = ssLeft;
    // The press goes to the tile's Cover and not to the tile or its small table, because the cover
    // is what takes the press that chooses a preset.
    tile->Cover->FireEvent(fcMouseEvent, &m);
}

std::vector<std::string> PresetTexts(const TPresetHelper* h)
{
    // Copies the texts in list order, so a comparison also notices a preset that moved.
    std::vector<std::string> out;
    for (const TPresetHelper::TEntry& e : h->Entries)
        out.push_back(UnicodeToUTF8(e.Text));
    return out;
}

TEST(PresetList, TakesOnlyNewValidPresetsAndAClickChoosesOnceWhileDeleteDoesNot)
{
    test::TPopupScope popups;
    TFrameButton* button = FrameButtonFactory(popups.Owner->RootControl->CreateChildFrame(),
                                              u"presets");
    TPresetHelper* h = PresetHelperOf(button);
    // The helper belongs to the button: asking a second time returns the same one, so presets
    // added through one caller are seen by the others.
    ASSERT_EQ(PresetHelperOf(button), h) << "one helper per button";
    std::vector<std::string> builtIn;
    for (const char16_t* t : kBuiltInButtonPresets)
        builtIn.push_back(UnicodeToUTF8(t));
    EXPECT_EQ(PresetTexts(h), builtIn);
    EXPECT_EQ(h->Popup, nullptr) << "the popup waits until it is needed";
    // The texts are in the list from the start, but the tiles looked at below need the popup.
    h->EnsurePopup();
    for (const TPresetHelper::TEntry& e : h->Entries)
        EXPECT_EQ(e.Tile->DeleteIcon, nullptr) << "built-in presets cannot be deleted";

    const UnicodeString own = u"type:buttons;col:2;row:1;used:11;icons:3-4";
    struct Case {
        UnicodeString Text;
        bool Added;
        const char* Why;
    };
    // The order matters at the end: the same text is accepted once and then refused as a
    // duplicate. Duplicates are found without regard to case, and a table needs at least one
    // column and one variant cell.
    const Case cases[] = {
        {u"TYPE:Buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7", false,
         "the first built-in one in other case"},
        {u"type:list;col:2;row:1;used:11", false, "not a button table"},
        {u"type:buttons;col:0;row:1;used:1", false, "no column"},
        {u"type:buttons;col:2;row:1;used:00", false, "no variant cell"},
        {u"type:buttons;col:99999999999;row:1;used:1", false, "a column count beyond any number"},
        {own, true, "a new one"},
        {own, false, "the same again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(h->AddPreset(99, c.Text, true), c.Added);
    }
    // Five built-in presets and the one that was accepted. The refused texts must not leave an
    // entry behind.
    ASSERT_EQ(h->GetCount(), 6);
    TFramePresetControl* tile = h->Entries.back().Tile;
    ASSERT_NE(tile, nullptr) << "a tile made at once in the popup there is";
    EXPECT_EQ(tile->PresetText, own) << "an index past the end appends";
    ASSERT_NE(tile->DeleteIcon, nullptr);
    EXPECT_EQ(tile->Table->Columns, 2);
    EXPECT_EQ(tile->Table->Rows, 1);
    EXPECT_GT(tile->Width(), tile->Table->Width()) << "the frame around the table";

    std::vector<std::string> chosen;
    // Collects every choice, so the comparison below also proves that one press chooses exactly
    // once.
    h->OnChosen = [&](TPresetHelper* helper) { chosen.push_back(UnicodeToUTF8(helper->Chosen)); };
    PressTile(h->Entries[3].Tile);
    EXPECT_EQ(chosen, std::vector<std::string>{builtIn[3]});

    // The delete icon takes the tile out of the list without choosing it.
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    // This press removes the entry that tile belongs to, so tile is not used again after it.
    tile->DeleteIcon->MouseEvent(press);
    EXPECT_EQ(h->GetCount(), 5);
    EXPECT_EQ(PresetTexts(h), builtIn);
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(h->AddPreset(0, own, true)) << "once gone it may come back, here first";
    EXPECT_EQ(h->Entries.front().Text, own);
    // The list on screen must follow the order of the entries, also for a preset put in at the
    // front.
    EXPECT_EQ(h->ListView->GetItemControl(0), h->Entries.front().Tile);

    // Without a bound button nothing is taken.
    auto loose = New<TPresetHelper>();
    EXPECT_FALSE(loose->AddPreset(0, own, false));
}

TEST(ButtonBlock, ItsPresetButtonAppliesAChosenPresetAndTheLinkAddsTheTableOnce)
{
    // Declared before the block's case, so the popup surroundings are still there when the block
    // and its preset list are destroyed.
    test::TPopupScope popups;  // the preset list's popup
    TBlockCase c;
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"up"}, true);
    c.Block->Show();
    ASSERT_TRUE(c.Block->PresetButton && c.Block->Presets && c.Block->AddPresetLink);
    // The block does not keep a preset list of its own; it uses the helper bound to its button.
    EXPECT_EQ(c.Block->Presets, PresetHelperOf(c.Block->PresetButton));
    EXPECT_EQ(c.Block->Presets->GetCount(), 5);
    const std::vector<std::string> namesBefore = c.Items();

    // The fifth preset: four columns of two rows, the first cell keeping its variant name.
    c.Block->Presets->EnsurePopup();
    // Choosing a preset has to reach everything that shows the table: the sizes, the table control
    // and the text of the size edit.
    PressTile(c.Block->Presets->Entries[4].Tile);
    EXPECT_EQ(c.Block->Cols, 4);
    EXPECT_EQ(c.Block->Rows, 2);
    EXPECT_EQ(c.Block->Table->Columns, 4);
    EXPECT_EQ(UnicodeToUTF8(c.Block->ColEdit->GetText()), "4");
    std::string names;
    for (TFrameButton* b : c.Block->Table->Buttons)
        names += UnicodeToUTF8(b->GetName()) + " ";
    EXPECT_EQ(names, "8 9 10 11 12 13 14 15 ");
    // The row count went from 3 to 2, which changes the height of the lines, so the dialog is
    // asked to realign once.
    EXPECT_EQ(c.Host.Log, std::vector<std::string>{"realign"});

    // The link adds the table as it is now; the same table is not added twice.
    c.Block->ColEdit->SetText(u"2");
    const UnicodeString now = c.Block->GetTypeString();
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    c.Block->AddPresetLink->FireEvent(fcMouseEvent, &press);
    ASSERT_EQ(c.Block->Presets->GetCount(), 6);
    // Compared without regard to case, the way the list itself looks for duplicates.
    EXPECT_TRUE(SameText(c.Block->Presets->Entries.back().Text, now));
    EXPECT_NE(c.Block->Presets->Entries.back().Tile->DeleteIcon, nullptr);
    // The table has not changed since the link was pressed, so adding it again is refused and the
    // count stays at 6.
    EXPECT_FALSE(c.Block->AddToPreset());
    EXPECT_EQ(c.Block->Presets->GetCount(), 6);
    // The lines deleted by the dialog take the button and its list with them.
    c.List->DeleteLines(0, c.List->LineCount() - 1);
    EXPECT_FALSE(c.Block->Presets);
    // With the preset list gone, adding is refused in the same way and does not reach for the
    // deleted button.
    EXPECT_FALSE(c.Block->AddToPreset());
}

}  // namespace
}  // namespace kov
