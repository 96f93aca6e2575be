// The button variant block: loading and writing type texts, the variant names in table order,
// shrinking and growing the table, the icon menu's answers, the slide commands through the
// dialog, and the block's lines on a windowless options list.
#include "ControlLibTestUtil.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectTypeHelpers.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// The dialog's side, recorded: "edit:<name>", "copy:<name>", "paste:<name>", "realign".
struct TRecordingHost : TEffectBlockHost {
    void EditSlide(const UnicodeString& name) override { Log.push_back("edit:" + UnicodeToUTF8(name)); }
    void CopySlide(const UnicodeString& name) override { Log.push_back("copy:" + UnicodeToUTF8(name)); }
    void PasteSlide(const UnicodeString& name) override { Log.push_back("paste:" + UnicodeToUTF8(name)); }
    void RealignExtraLines() override { Log.push_back("realign"); }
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
        List->GetFormat(2);
        List->GetFormat(18);
        Block = New<TEffectButtonTypeHelper>(List, &Host);
    }
    std::string Type() { return UnicodeToUTF8(Block->GetTypeString()); }
    std::vector<std::string> Items()
    {
        std::vector<std::string> out;
        for (const UnicodeString& n : SplitVariantFields(Block->GetItems(), u','))
            out.push_back(UnicodeToUTF8(n));
        return out;
    }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
    TRecordingHost Host;
    TRef<TEffectButtonTypeHelper> Block;
};

bool IsGUIDText(const std::string& s)
{
    return s.size() == 38 && s.front() == '{' && s.back() == '}';
}

TEST(ButtonBlock, ANewBlockIsOneVariantCell)
{
    TBlockCase c;
    EXPECT_EQ(c.Type(), "type:buttons;col:1;row:1;used:1;icons:;");
    ASSERT_EQ(c.Items().size(), 1u);
    EXPECT_TRUE(IsGUIDText(c.Items()[0]));
}

TEST(ButtonBlock, OneNameGivesFourVariantsInTheOrderUpLeftRightDown)
{
    TBlockCase c;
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
    EXPECT_EQ(c.Items(), items) << "names once made stay";
}

TEST(ButtonBlock, AWrittenTypeTextEndsWithASemicolonAndReadsBackEqual)
{
    struct RoundCase { const char16_t* In; const char* Out; const char* Why; };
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
        c.Block->Load(UTF8ToUnicode(written), {}, true);
        EXPECT_EQ(c.Type(), written);
    }
}

TEST(ButtonBlock, ShrinkingDropsOuterVariantsAndGrowingBringsThemBack)
{
    TBlockCase c;
    c.Block->Load(TEffectButtonTypeHelper::kDefaultType, {u"up", u"left", u"right", u"down"}, true);
    c.Block->Cols = c.Block->Rows = 2;
    EXPECT_EQ(c.Type(), "type:buttons;col:2;row:2;used:0112;icons:-1-3-17;");
    EXPECT_EQ(c.Items(), (std::vector<std::string>{"up", "left"}));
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
    EXPECT_EQ(c.Type(), "type:buttons;col:3;row:3;used:100221010;icons:9---17-17-4--6-;");
    std::vector<std::string> items = c.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(IsGUIDText(items[0])) << "the new corner variant has a slide of its own";
    EXPECT_EQ(items[1], "right");
    EXPECT_EQ(items[2], "down");
    EXPECT_TRUE(c.Host.Log.empty());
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
    std::string names;
    for (TFrameButton* b : c.Block->Table->Buttons)
        names += UnicodeToUTF8(b->GetName()) + " ";
    EXPECT_EQ(names, "16 1 16 3 17 4 16 6 16 ");
    // A new size in an edit (its change event): the table follows; text that is no number changes nothing.
    c.Block->ColEdit->SetText(u"2");
    EXPECT_EQ(c.Block->Cols, 2);
    EXPECT_EQ(c.Block->Table->Columns, 2);
    c.Block->RowEdit->SetText(u"x");
    EXPECT_EQ(c.Block->Rows, 3);
    c.Block->RowEdit->SetText(u"1");
    EXPECT_EQ(c.Block->Table->Rows, 1);
    EXPECT_EQ(c.Host.Log, std::vector<std::string>{"realign"}) << "rows change the height";
    // A pressed cell asks for the icon menu with its cell index.
    int32_t asked = -1;
    c.Block->OnOpenIconMenu = [&](TEffectButtonTypeHelper*, int32_t cell, TFrameButton*) {
        asked = cell;
    };
    c.Block->Table->Buttons[1]->SetDown(true);
    c.Block->Table->FireEvent(fcChange, nullptr);
    EXPECT_EQ(asked, 1);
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

}  // namespace
}  // namespace kov
