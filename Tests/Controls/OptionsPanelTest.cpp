// The options panel: equal columns, lines and their heights, rebuilds that re-use items and
// keep left-out ones hidden with their values, the update bracket, captions and header rules.
#include "ControlLibTestUtil.h"
#include "qxFrameCaption.h"
#include "qxFrameControlValues.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsPanel2.h"
#include "qyExceptions.h"

namespace kov {
namespace {

// Counts height reports and translates captions by marking them.
class TCountingPanel : public TFrameOptionsPanel {
public:
    using TFrameOptionsPanel::TFrameOptionsPanel;
    // The brackets show which captions went through translation.
    UnicodeString TranslateCaption(const UnicodeString& text) override { return u"[" + text + u"]"; }
    void ContentHeightChanged() override { ++HeightReports; }
    // Keeps only the values, in the order reported; the item is not looked at.
    void ValueChanged(TPanelOptionItem*, const UnicodeString& value) override
    {
        Changes.push_back(value);
    }
    int32_t HeightReports = 0;
    std::vector<UnicodeString> Changes;
};

// A panel 300 wide with no margins, so item positions can be compared directly with the column
// numbers.
struct TPanelFixture {
    TPanelFixture()
    {
        Panel = HandToParent(new TCountingPanel(Tree.Root->CreateChildFrame()), u"");
        Panel->SetMargins({0, 0, 0, 0});
        Panel->SetBoundsRect({0, 0, 300, 200});
    }
    test::TFixedTree Tree;
    TCountingPanel* Panel = nullptr;
};

TEST(OptionsPanel, ColumnsShareTheWidth)
{
    auto two = New<TOptionLineFormat>(2, 4);
    // The gap of 4 is taken off first: (300 - 4) / 2 = 148, and the second column starts at 148 +
    // 4 = 152. True means the columns were computed anew.
    EXPECT_TRUE(two->SetBounds({0, 300}));
    EXPECT_EQ(two->GetColumn(0).Start, 0);
    EXPECT_EQ(two->GetColumn(0).Length, 148);
    EXPECT_EQ(two->GetColumn(1).Start, 152);
    EXPECT_EQ(two->GetColumn(1).Length, 148);
    EXPECT_FALSE(two->SetBounds({0, 300})) << "the same range recomputes nothing";
    auto three = New<TOptionLineFormat>(3, 4);
    // 100 less two gaps leaves 92 for three columns, which does not divide evenly. The odd pixels
    // go to the later columns, 30 + 31 + 31, so that the last one ends exactly at 69 + 31 = 100.
    three->SetBounds({0, 100});
    const int32_t starts[] = {0, 34, 69}, widths[] = {30, 31, 31};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three->GetColumn(i).Start, starts[i]);
        EXPECT_EQ(three->GetColumn(i).Length, widths[i]);
    }
    // Indexes run from 0 to 2, and a format needs at least one column.
    EXPECT_THROW(three->GetColumn(3), EAssertionFailed);
    EXPECT_THROW(New<TOptionLineFormat>(0, 4), EAssertionFailed);

    TPanelFixture f;
    TPanelOptionItem *a = nullptr, *b = nullptr;
    f.Panel->BeginUpdate();
    EXPECT_TRUE(f.Panel->AddItem(a, oikEdit, u"a"));
    // Joins the line of the item before it, which turns that line into two columns.
    EXPECT_TRUE(f.Panel->AddItemToLastLine(b, oikEdit, u"b"));
    // Positions are read only after the bracket is closed, when the layout has been done.
    f.Panel->EndUpdate();
    ASSERT_EQ(f.Panel->Lines.size(), 1u) << "one line of two columns";
    EXPECT_EQ(a->GetPosition().X, 0);
    EXPECT_EQ(a->Width(), 148);
    EXPECT_EQ(b->GetPosition().X, 152);
    EXPECT_EQ(b->Width(), 148);
}

TEST(OptionsPanel, RebuildsReuseItemsAndKeepLeftOutOnesWithTheirValues)
{
    TPanelFixture f;
    EXPECT_EQ(f.Panel->ContentHeight, 0) << "no content: no margins either";
    TPanelOptionItem *check = nullptr, *edit = nullptr, *title = nullptr;
    EXPECT_THROW(f.Panel->AddItem(check, oikCheckBox, u"c"), EAssertionFailed)
        << "Need BeginUpdate";
    // Clear sets the current items aside, and AddItem takes one back when the pointer passed in
    // already refers to it. The pointers therefore have to survive from one build to the next.
    auto build = [&](bool withEdit) {
        f.Panel->BeginUpdate();
        f.Panel->Clear();
        if (f.Panel->AddItem(title, oikCaption, u"t"))
            title->SetCaption(u" ");
        f.Panel->AddItem(check, oikCheckBox, u"c");
        // Without withEdit AddItem is not called at all, and edit goes on pointing at the item set
        // aside.
        if (withEdit && f.Panel->AddItem(edit, oikEdit, u"e"))
            edit->SetCaption(u"Size");
        f.Panel->EndUpdate();
    };
    build(true);
    EXPECT_EQ(title->Caption->GetText(), u" ") << "a single space is not translated";
    EXPECT_EQ(edit->Caption->GetText(), u"[Size]");
    // Three items were added, but the whole bracket gives a single report.
    EXPECT_EQ(f.Panel->HeightReports, 1);
    ASSERT_TRUE(edit->Value);
    edit->Value->SetValue(u"42");
    TPanelOptionItem* const firstEdit = edit;
    build(false);
    EXPECT_FALSE(edit->GetVisible()) << "left out: hidden, not freed";
    // The left-out item moves from Items to Spare, so the two lists together still hold all three.
    EXPECT_EQ(f.Panel->Items.size(), 2u);
    EXPECT_EQ(f.Panel->Spare.size(), 1u);
    build(true);
    EXPECT_EQ(edit, firstEdit) << "the same item comes back";
    EXPECT_TRUE(edit->GetVisible());
    EXPECT_EQ(edit->Value->GetText(), u"42") << "with its value";
    EXPECT_EQ(f.Panel->Items.size(), 3u);

    // The check box's own caption is its caption: one part from Indent to the right edge.
    TFrameControl* box = check->Value->Control;
    EXPECT_EQ(box->GetPosition().X, 0);
    EXPECT_EQ(box->Width(), check->Width());
    EXPECT_GE(check->Height(), 16);

    // Changes are reported outside updates only.
    static_cast<TEditValue*>(edit->Value.Get())->Edit->SetText(u"43");
    // Reading the last element of an empty vector is undefined, so the test stops here if nothing
    // was reported.
    ASSERT_FALSE(f.Panel->Changes.empty());
    EXPECT_EQ(f.Panel->Changes.back(), u"43");
}

TEST(OptionsPanel, HeaderRuleRightOfTheCaption)
{
    TPanelFixture f;
    TPanelOptionItem* head = nullptr;
    f.Panel->BeginUpdate();
    f.Panel->AddItem(head, oikCaption, u"h");
    head->SetCaption(u"Colours");
    head->HeaderLine = true;
    f.Panel->EndUpdate();
    const TRect r = head->HeaderRect();
    // The caption was translated to a longer text, so its own preferred width is used and not a
    // fixed number. The rule starts 4 pixels after it and runs to the item's right edge.
    EXPECT_EQ(r.Left, head->Caption->GetPreferredWidth() + 4);
    EXPECT_EQ(r.Right, head->Width());
    EXPECT_EQ(r.Bottom - r.Top, 1);
    TRect client{};
    // The client rectangle has to reach as far as the rule, not just to the end of the caption.
    head->GetClientRect(client);
    EXPECT_GE(client.Right, r.Right);
    head->HeaderLine = false;
    // With the flag off there is no rule, and its rectangle comes back with a right edge of 0.
    EXPECT_EQ(head->HeaderRect().Right, 0);
}

}  // namespace
}  // namespace kov
