// Tool bars and status bars laid out on a windowless tree: alignments, the publish button, a
// narrow button made square, status fields with separators and slot widths, batched inserts,
// items destroyed under the bar, ids and forwarded clicks.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFramePublishButton.h"
#include "qxFrameToolBar.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxStyledButton.h"

namespace kov {
namespace {

// Builds plain panels as tool items, hands them to a bar helper and checks the coordinates its
// layout gives them. The height of 10 is only a starting value: on the 40 high host the row
// stretches an item to 28, from y 6 to 34. Tests make a TBar, take a helper from it, insert items
// and read the result back by index or id.
TFramePanel* Item(TFrameControl* host, int32_t width)
{
    TFramePanel* p = CreateFramePanel(host->CreateChildFrame(), u"");
    p->SetSize(width, 10);
    return p;
}

class TCountingBar : public TToolBarHelper {
public:
    using TToolBarHelper::TToolBarHelper;
    // Counts the call before passing it on; without the base call the items would not be placed.
    void Realign() override
    {
        ++Layouts;
        TToolBarHelper::Realign();
    }
    int32_t Layouts = 0;
};

// T comes before Host because Host's initializer already uses T.Root, and members are built in
// declaration order.
struct TBar {
    test::TFixedTree T;
    TFramePanel* Host = CreateFramePanel(T.Root->CreateChildFrame(), u"bar");
    TBar() { Host->SetBoundsRect({0, 0, 300, 40}); }
    template <class H = TToolBarHelper>
    H* Helper()
    {
        // The caller still holds the reference from new, so the tests call Free on the result at
        // once and go on using the pointer.
        return new H(Host, u"top-left", true);  // the host holds it as a tag
    }
};

TEST(ToolBarHelper, AlignmentsPlaceTheRow)
{
    // Three items of 50 take 150 of the 300 pixels. Packed right they start at 144, so the last
    // ends at 294 and leaves the same 6 pixel margin as on the left.
    const struct {
        uint8_t Alignment;
        int32_t FirstX;
        const char* Why;
    } rows[] = {{0, 6, "from the left margin"}, {1, 0, "from x 0"}, {2, 144, "packed right"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        TBar b;
        TToolBarHelper* h = b.Helper();
        Free(h);  // the host's tag keeps it
        h->SetAlignment(row.Alignment);
        for (int i = 0; i < 3; ++i)
            h->InsertItem(i, u"item", Item(b.Host, 50), false, false);
        EXPECT_RECT(h->GetItemControl(0)->GetBoundsRect(), row.FirstX, 6, row.FirstX + 50, 34);
        EXPECT_EQ(h->GetItemControl(2)->GetPosition().X, row.FirstX + 100);
    }
}

TEST(ToolBarHelper, PublishButtonsRunEdgeToEdge)
{
    TBar b;
    TToolBarHelper* h = b.Helper();
    Free(h);
    auto* publish = HandToParent(new TFramePublishButton(b.Host->CreateChildFrame()), u"publish");
    publish->SetSize(60, 10);
    h->InsertItem(0, u"publish", publish, false, false);
    h->InsertItem(1, u"a", Item(b.Host, 50), false, false);
    EXPECT_RECT(publish->GetBoundsRect(), 1, 0, 61, 39) << "x and height less one pixel";
    h->SetAlignment(2);
    // The extraction runs first, as an argument: it matches the id in any case and leaves one
    // item, so the insertion at 2 lands at index 1, the end.
    h->InsertItem(2, u"publish", h->ExtractItem(u"PUBLISH"), false, false);
    EXPECT_RECT(publish->GetBoundsRect(), 239, 0, 299, 39) << "its right edge one pixel in";
    EXPECT_EQ(h->IndexOfId(u"Publish"), 1);
}

TEST(ToolBarHelper, ANarrowButtonIsSquareOnceThenItsPreferredWidth)
{
    TBar b;
    TToolBarHelper* h = b.Helper();
    Free(h);
    TFrameButton* button = CreateStyledButton(b.Host->CreateChildFrame(), u"open");
    // The long caption pushes the preferred width above 28, so the width after the first layout
    // can be told from that after the second.
    button->GetCaption()->SetText(u"Open the file with a long caption");
    button->SetAutoWidth(0);
    button->SetSize(10, 10);
    ASSERT_EQ(button->Width(), 10);
    h->InsertItem(0, u"open", button, true, false);
    EXPECT_EQ(button->Width(), 28) << "the row's inner height";
    const int32_t preferred = button->GetPreferredWidth();
    ASSERT_GT(preferred, 28);
    h->Realign();
    EXPECT_EQ(button->Width(), preferred);
}

TEST(ToolBarHelper, StatusFieldsAndSeparators)
{
    for (uint8_t alignment : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(alignment));
        TBar b;
        auto* h = b.Helper<TToolBarHelper_StatusBar>();
        Free(h);
        h->SetAlignment(alignment);
        h->BeginUpdate();
        for (int32_t w : {40, 60, 30})
            h->InsertItem(h->GetCount(), u"field", Item(b.Host, w), false, false);
        h->EndUpdate();
        // Left: 6, then 6 + 40 + 10 = 56, then 56 + 60 + 10 = 126. Right: the last field starts at
        // 294 - 30 = 264, the one before at 264 - 10 - 60 = 194, the first at 194 - 10 - 40 = 144.
        const int32_t want[2][3] = {{6, 56, 126}, {144, 194, 264}};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(h->GetItemControl(i)->GetPosition().X, want[alignment / 2][i]) << i;
        // Aligned left, a separator follows its field, so the last is hidden; aligned right it
        // precedes its field, so the first is hidden. Separator 1 thus stands at 56 + 60 = 116 or
        // at 194 - 10 = 184.
        EXPECT_EQ(h->GetSeparator(0)->GetVisible(), alignment == 0);
        EXPECT_EQ(h->GetSeparator(2)->GetVisible(), alignment == 2);
        EXPECT_EQ(h->GetSeparator(1)->GetPosition().X, alignment == 0 ? 116 : 184);
        // A field that shrinks keeps its first width as its slot.
        h->GetItemControl(1)->SetSize(20, 28);
        // With the slot of 60 kept, the third field of the left bar stays at 126 instead of
        // closing up to 56 + 20 + 10 = 86.
        EXPECT_EQ(h->GetItemControl(2)->GetPosition().X, want[alignment / 2][2]);
        EXPECT_TRUE(h->DeleteItem(0));
        EXPECT_EQ(h->GetSeparator(2), nullptr);
    }
}

TEST(ToolBarHelper, BatchesIdsDestroyedItemsAndClicks)
{
    TBar b;
    auto* h = b.Helper<TCountingBar>();
    Free(h);
    h->BeginUpdate();
    for (int i = 0; i < 10; ++i)
        h->InsertItem(i, i == 3 ? u"gone" : u"x", Item(b.Host, 20), true, false);
    EXPECT_EQ(h->Layouts, 0);
    h->EndUpdate();
    EXPECT_EQ(h->Layouts, 1) << "ten insertions, one layout";
    EXPECT_EQ(h->InsertItem(0, u"nil", nullptr, false, false), -1);

    TFrameControl* gone = h->FindItem(u"gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ(h->FindItem(u"GONE"), nullptr) << "the id index keeps exact case";
    BeginFrameUpdate();
    Free(gone);
    EndFrameUpdate();
    EXPECT_EQ(h->FindItem(u"gone"), nullptr);
    EXPECT_EQ(h->GetCount(), 9);
    EXPECT_EQ(h->IndexOfId(u"gone"), -1);

    std::vector<int32_t> clicks;
    h->OnClick = [&](TToolBarHelper&, int32_t index) { clicks.push_back(index); };
    // The item inserted as number 5 now sits at 4, since "gone" left index 3; the bar reports the
    // current index, not the one at insertion.
    h->GetItemControl(4)->FireEvent(fcClick, nullptr);
    EXPECT_EQ(clicks, std::vector<int32_t>{4});
    EXPECT_FALSE(h->DeleteItem(9));
    EXPECT_EQ(h->GetItemId(42), u"");
    EXPECT_EQ(h->GetItemControl(-1), nullptr);

    // Built-in items: a separator and a spacer from their factories.
    EXPECT_GE(h->AddItemFromFactory(0, CreateSeparator, u"separator", nullptr), 0);
    EXPECT_GE(h->AddItemFromFactory(0, CreateSpacer, u"spacer", nullptr), 0);
    EXPECT_EQ(h->GetItemControl(0)->Width(), 10);
    EXPECT_EQ(h->GetItemControl(1)->GetName(), u"separator");
}

}  // namespace
}  // namespace kov
