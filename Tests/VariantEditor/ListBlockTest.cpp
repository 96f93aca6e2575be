// The list variant block: captions and names loaded and written, the tool commands and their
// availability, a duplicate with a slide of its own, the order after moves, captions that
// cannot split the stored list, and the block's list box on a windowless options list.
#include "ControlLibTestUtil.h"
#include "kovCustomEffectControls.h"
#include "kovEffectTypeHelpers.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Runs the list variant block against a host that writes edit and duplicate calls to a log instead
// of touching slides. A test loads a type text with slide names, selects a variant, gives a
// command and compares Type(), which shows the captions, with Items(), which shows the names in
// the same order. Most commands work on the selected variant, so the selection has to be set
// first. The last test reaches the same commands through the buttons and rows of the options list.
struct TListHost : TEffectBlockHost {
    void EditSlide(const UnicodeString& name) override { Log.push_back("edit:" + UnicodeToUTF8(name)); }
    void CopySlide(const UnicodeString&) override {}
    void PasteSlide(const UnicodeString&) override {}
    void RealignExtraLines() override {}
    void DuplicateSlide(const UnicodeString& from, const UnicodeString& to) override
    {
        Log.push_back("duplicate:" + UnicodeToUTF8(from) + ">" + UnicodeToUTF8(to));
    }
    std::vector<std::string> Log;
};

struct TListCase {
    TListCase()
    {
        List = CreateOptionsList(Tree.Root.Get());
        List->SetBoundsRect({0, 0, 400, 300});
        UpdateEffectDialogFormats(List);
        Block = New<TEffectListTypeHelper>(List, &Host);
    }
    std::string Type() { return UnicodeToUTF8(Block->GetTypeString()); }
    std::string Items() { return UnicodeToUTF8(Block->GetItems()); }
    // The order of these members matters: they are destroyed from the last to the first, so Block
    // lets go before Host and before the tree its list was created in. Block was given pointers to
    // both.
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
    TListHost Host;
    TRef<TEffectListTypeHelper> Block;
};

TEST(ListBlock, LoadsCaptionsByPositionAndWritesThemBack)
{
    struct LoadCase {
        const char16_t* Type;
        std::vector<UnicodeString> Names;
        const char* Written;
        const char* Items;
        const char* Why;
    };
    // The names set the length of the list, and captions are matched to them by position:
    // One|Two|Three with the single name a leaves only One. Names are not cleaned as captions are,
    // so x|y comes back from Items() unchanged.
    const LoadCase kCases[] = {
        {u"type:list;items:One|Two", {u"a", u"b"}, "type:list;items:One|Two", "a,b", "plain"},
        {u"type:list;items:One|Two|Three", {u"a"}, "type:list;items:One", "a", "names count"},
        {u"type:list;items:One,cut|", {u"a", u"b"}, "type:list;items:One|transition?",
         "a,b", "cut at a comma; empty gives the default"},
        {u"type:list;items:A|B", {u"x|y"}, "type:list;items:A", "x|y", "names kept as given"},
        {u"", {u"a"}, "type:list;items:transition?", "a", "no type text"},
    };
    for (const LoadCase& lc : kCases) {
        SCOPED_TRACE(lc.Why);
        TListCase c;
        c.Block->Load(lc.Type, lc.Names, true);
        EXPECT_EQ(c.Type(), lc.Written);
        EXPECT_EQ(c.Items(), lc.Items);
    }
    // Without assigning, the variants keep their names and take the captions given.
    TListCase c;
    c.Block->Load(u"type:list;items:One|Two", {u"a", u"", u"c"}, true);
    const std::string items = c.Items();
    // The new name is 38 characters long and starts with a brace; with "a", "c" and two commas
    // that makes 42.
    ASSERT_EQ(items.size(), 1 + 1 + 38 + 1 + 1);
    EXPECT_EQ(items.substr(0, 3), "a,{") << "a missing name becomes a new one";
    // With false the empty list of names is ignored and does not empty the block. The empty first
    // caption leaves One in place, whereas a load with true would give it the default caption.
    c.Block->Load(u"type:list;items:|New two|New three", {}, false);
    EXPECT_EQ(c.Type(), "type:list;items:One|New two|New three");
    EXPECT_EQ(c.Items(), items);
}

TEST(ListBlock, ToolCommandsFollowTheSelection)
{
    TListCase c;
    c.Block->Load(u"type:list;items:Only", {u"only"}, true);
    EXPECT_FALSE(c.Block->CanDo(u"btndel")) << "the last variant stays";
    // The command refuses by itself as well, so a caller that does not ask CanDo first still
    // cannot empty the list.
    EXPECT_FALSE(c.Block->Remove());
    EXPECT_FALSE(c.Block->CanDo(u"btnup"));
    EXPECT_FALSE(c.Block->CanDo(u"btndown"));
    EXPECT_TRUE(c.Block->CanDo(u"btnrename"));
    for (int i = 0; i < 3; ++i)
        c.Block->New();
    // The number in a new caption is the count of variants once it is added: Only is the first, so
    // the three new ones get 2, 3 and 4.
    EXPECT_EQ(c.Type(), "type:list;items:Only|transition? 2|transition? 3|transition? 4");
    EXPECT_EQ(c.Block->Selected, 3) << "a new variant is selected";
    EXPECT_TRUE(c.Block->CanDo(u"btndel"));
    // An index of -1 clears the selection. Commands that need a variant then refuse, while adding
    // one still works.
    c.Block->Select(-1);
    EXPECT_FALSE(c.Block->CanDo(u"btnedit"));
    EXPECT_FALSE(c.Block->Edit());
    EXPECT_TRUE(c.Block->CanDo(u"btnnew"));
}

TEST(ListBlock, ADuplicateHasASlideOfItsOwn)
{
    TListCase c;
    c.Block->Load(u"type:list;items:Left|Right", {u"left", u"right"}, true);
    c.Block->Select(0);
    ASSERT_TRUE(c.Block->Duplicate());
    ASSERT_EQ(c.Block->Variants.size(), 3u);
    // This is a reference into Variants, so no variant may be added or removed while it is in use.
    // Edit below adds none.
    const TEffectListTypeHelper::TVariant& copy = c.Block->Variants[2];
    EXPECT_EQ(UnicodeToUTF8(copy.Caption), "Left copy");
    EXPECT_NE(copy.Name, u"left");
    EXPECT_EQ(c.Block->Selected, 2);
    c.Block->Edit();
    // The order counts: the host has to copy the left slide to the new name before that name is
    // opened for editing.
    EXPECT_EQ(c.Host.Log, (std::vector<std::string>{"duplicate:left>" + UnicodeToUTF8(copy.Name),
                                                    "edit:" + UnicodeToUTF8(copy.Name)}))
        << "the copy's own slide is edited";
}

TEST(ListBlock, TheStoredOrderFollowsMovesAndRemovals)
{
    TListCase c;
    c.Block->Load(u"type:list;items:A|B|C", {u"a", u"b", u"c"}, true);
    c.Block->Select(2);
    // The selection travels with the moved variant, so two calls without another Select carry c
    // from third place to first, and the third call finds nothing above it.
    EXPECT_TRUE(c.Block->MoveUp());
    EXPECT_EQ(c.Items(), "a,c,b");
    EXPECT_TRUE(c.Block->MoveUp());
    EXPECT_FALSE(c.Block->MoveUp()) << "already first";
    EXPECT_EQ(c.Items(), "c,a,b");
    EXPECT_EQ(c.Type(), "type:list;items:C|A|B");
    c.Block->Select(1);
    EXPECT_TRUE(c.Block->MoveDown());
    EXPECT_FALSE(c.Block->MoveDown());
    EXPECT_EQ(c.Items(), "c,b,a");
    // The variant a is still selected at index 2 after its move down, so it is the one removed.
    // Nothing follows it, so the selection goes to index 1, which is b.
    EXPECT_TRUE(c.Block->Remove());
    EXPECT_EQ(c.Items(), "c,b");
    EXPECT_EQ(c.Block->Selected, 1) << "the next variant up is selected";
}

TEST(ListBlock, ACaptionCannotSplitTheStoredList)
{
    TListCase c;
    c.Block->Load(u"type:list;items:A|B", {u"a", u"b"}, true);
    c.Block->Select(0);
    struct RenameCase { const char16_t* Text; const char* Type; const char* Why; };
    // The cases build on one another: the two that keep the old caption expect the "x items y z w"
    // left by the case before them. In "|;" both characters turn into blanks, which leaves nothing
    // to store.
    constexpr RenameCase kCases[] = {
        {u"Up|Down", "type:list;items:Up Down|B", "a bar would make two captions"},
        {u"x;items:y,z:w", "type:list;items:x items y z w|B", "separators of the type text"},
        {u"", "type:list;items:x items y z w|B", "an empty caption keeps the old"},
        {u"|;", "type:list;items:x items y z w|B", "nothing but separators keeps it too"},
        {u"Fine", "type:list;items:Fine|B", "plain"},
    };
    for (const RenameCase& rc : kCases) {
        SCOPED_TRACE(rc.Why);
        c.Block->Rename(rc.Text);
        EXPECT_EQ(c.Type(), rc.Type);
        // Loading the block's own text again, without assigning names, would cut or shift the
        // captions if a separator had stayed in one of them.
        c.Block->Load(c.Block->GetTypeString(), {}, false);
        EXPECT_EQ(c.Type(), rc.Type) << "reads back the same";
    }
}

TEST(ListBlock, ItsListBoxShowsTheVariantsAndItsButtonsAct)
{
    TListCase c;
    c.Block->Load(u"type:list;items:First", {u"first"}, true);
    c.Block->Show();
    ASSERT_TRUE(c.Block->ListBox);
    TFrameList* list = c.Block->ListBox->List;
    ASSERT_EQ(list->GetCount(), 2) << "a divider, then the variant";
    // The divider takes row 0, so variant i sits at row i + 1. Selected index 2 of the list is
    // therefore variant 1, and focusing row 1 selects variant 0.
    EXPECT_EQ(list->GetItem(1)->GetName(), u"first");
    // The tool buttons are looked up on the options list, under the same names that CanDo takes.
    TFrameControl* del = c.List->FindControl(u"btndel");
    TFrameControl* add = c.List->FindControl(u"btnnew");
    ASSERT_TRUE(del && add);
    EXPECT_FALSE(del->IsEnabled());
    add->FireEvent(fcClick, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(UnicodeToUTF8(list->GetItem(2)->GetCaption()->GetText()), "transition? 2");
    EXPECT_TRUE(del->IsEnabled());
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    // Choosing the first variant in the list selects it for the tools.
    list->GetItem(1)->SetFocus();
    EXPECT_EQ(c.Block->Selected, 0);
    EXPECT_FALSE(c.List->FindControl(u"btnup")->IsEnabled());
    c.List->FindControl(u"btndown")->FireEvent(fcClick, nullptr);
    EXPECT_EQ(c.Type(), "type:list;items:transition? 2|First");
    EXPECT_EQ(list->GetItem(2)->GetName(), u"first");
    // Rename in place: the selected row's edit; Enter stores the cleaned caption.
    c.List->FindControl(u"btnrename")->FireEvent(fcClick, nullptr);
    // The row is fetched again after the move, because First has gone from row 1 to row 2 by now.
    auto* row = dynamic_cast<TEffectListItem*>(list->GetItem(2));
    ASSERT_TRUE(row && row->Renaming());
    row->NameEdit->SetText(u"Last|one");
    // The key enters through the tree and not through the edit itself, so its way to the row being
    // renamed is covered too.
    c.Tree.Key(vkReturn);
    EXPECT_EQ(c.Type(), "type:list;items:transition? 2|Last one");
}

}  // namespace
}  // namespace kov
