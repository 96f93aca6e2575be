// The tab list: inserting, reading and deleting entries, moving the active tab, orientation
// events, shortened and compact captions, the active tab's extra pixel and its neighbour's clip,
// and the fills of a selected tab and a "-" divider.
#include "ControlLibTestUtil.h"
#include "qxFrameCaption.h"
#include "qxImage.h"
#include "qxTabOptionsList.h"

namespace kov {
namespace {

// Drives a tab list through inserts, deletes, selection and orientation changes, and checks the
// events, geometry and pixels that follow. TTabCase builds a list inside a frame tree and hooks
// one counter to it for two event codes, and each test makes its own case. The counts are running
// totals that are never reset, so an expected number covers everything since the case was built.
// Drawing is checked by calling Paint on a pixel surface and reading single points.
struct TCount116 : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        Orientation += code == kTabListOrientationChanged;
        Changes += code == fcChange;
    }
    int Orientation = 0, Changes = 0;
};

struct TTabCase {
    TTabCase()
    {
        List = CreateTabList(Tree.Root->CreateChildFrame(), u"tabs");
        List->SetBoundsRect({0, 0, 400, 29});
        // The same counter is registered once per code, and only after the bounds are set, so
        // nothing raised while the list is built gets counted.
        List->GetEvents()->Add(kTabListOrientationChanged, &Events);
        List->GetEvents()->Add(fcChange, &Events);
    }
    test::TFixedTree Tree;
    TFrameTabList* List = nullptr;
    TCount116 Events;
};

TEST(TabList, HoldsAtMostItsLimitOfEntries)
{
    // Every insert lays out every entry: tens of thousands of dividers made a hostile run
    // quadratic. Past the limit an insert makes nothing.
    TTabCase c;
    // Even steps insert a tab at the front and odd ones a divider behind it, so both kinds are
    // shown to count towards the limit.
    for (int32_t i = 0; i < TFrameTabList::kMaxEntries; ++i)
        ASSERT_NE(i % 2 ? static_cast<TFrameTab*>(c.List->InsertDivider(1))
                        : c.List->InsertTab(0, u"T"),
                  nullptr);
    EXPECT_EQ(c.List->InsertTab(1, u"One more"), nullptr);
    EXPECT_EQ(c.List->InsertDivider(1), nullptr);
    EXPECT_EQ(c.List->GetCount(), TFrameTabList::kMaxEntries);
    // The limit applies to the entries present, not to the inserts ever made: one deletion makes
    // room for one more.
    ASSERT_TRUE(c.List->DeleteTab(0));
    EXPECT_NE(c.List->InsertTab(0, u"Room again"), nullptr);
}

TEST(TabList, InsertReadDeleteAndMoveTheActiveTab)
{
    TTabCase c;
    EXPECT_EQ(c.List->GetCount(), 0);
    // Index 5 is past the end of an empty list; the tab is still inserted and lands at index 0.
    TFrameTab* a = c.List->InsertTab(5, u"One");
    EXPECT_EQ(c.List->GetCount(), 1);
    EXPECT_EQ(c.List->GetTab(0), a);
    EXPECT_EQ(c.Events.Changes, 1);
    TFrameTabDivider* d = c.List->InsertDivider(1);
    TFrameTab* b = c.List->InsertTab(2, u"Two");
    TFrameTab* last = c.List->InsertTab(3, u"Three");
    EXPECT_EQ(c.Events.Changes, 3) << "dividers report nothing";
    EXPECT_EQ(c.List->GetTab(1), d);
    EXPECT_EQ(c.List->GetTab(4), nullptr);
    EXPECT_EQ(c.List->GetTab(-1), nullptr);
    EXPECT_EQ(b->GetIndex(), 2);

    // The list now reads One, divider, Two, Three at indices 0 to 3.
    c.List->SetActiveControl(last);
    EXPECT_TRUE(last->State & tsSelected);
    // The argument says whether to wrap. At the last entry false refuses, while true goes on to
    // the first.
    EXPECT_FALSE(c.List->SelectNext(false));
    EXPECT_TRUE(c.List->SelectNext(true));
    EXPECT_EQ(c.List->GetActiveTab(), a) << "wraps to the first";
    EXPECT_EQ(last->State, 0);
    EXPECT_TRUE(c.List->SelectNext(false));
    EXPECT_EQ(c.List->GetActiveTab(), b) << "the divider is stepped over";
    EXPECT_TRUE(c.List->SelectPrevious(false));
    EXPECT_EQ(c.List->GetActiveTab(), a);

    c.List->SetActiveControl(last);
    BeginFrameUpdate();
    // This deletes the active tab, so the list has to choose a new one. The choice is read after
    // EndFrameUpdate has closed the update.
    EXPECT_TRUE(c.List->DeleteTab(3));
    EndFrameUpdate();
    EXPECT_EQ(c.List->GetActiveTab(), b) << "the tab before the deleted last one";
    BeginFrameUpdate();
    EXPECT_TRUE(c.List->DeleteTab(1)) << "a divider too";
    EndFrameUpdate();
    EXPECT_FALSE(c.List->DeleteTab(7));
    EXPECT_EQ(c.List->GetCount(), 2);
}

TEST(TabList, OrientationCaptionsAndTheActiveTabsExtraPixel)
{
    TTabCase c;
    TFrameTab* a = c.List->InsertTab(0, u"A tab with a caption far too long for its width");
    TFrameTab* b = c.List->InsertTab(1, u"B");
    a->SetSize(110, a->Height());
    // Fits the caption to the 110 pixels just set, which are too few for the text; mode 2 is how
    // the caption reports that it was shortened.
    a->LayoutCaption();
    EXPECT_EQ(a->Caption->Mode(), 2) << "shortened with an ellipsis";
    c.List->CompactTabs = true;
    // A compact tab takes its width from its caption, so "B" needs less than the standard
    // TabWidth. The flag is put back so that the checks below run on ordinary tabs.
    EXPECT_LT(b->GetPreferredWidth(), TabWidth);
    c.List->CompactTabs = false;

    c.List->SetOrientation(1);
    // The repeated call sets the value already in force and must not raise a second event.
    c.List->SetOrientation(1);
    EXPECT_EQ(c.Events.Orientation, 1) << "once per real change";
    c.List->SetSize(150, 200);
    c.List->SetActiveControl(a);
    EXPECT_EQ(a->Height(), TabHeight + 1) << "the active tab is a pixel taller";
    // The first tab covers TabHeight + 1 rows from 0, while the next still starts at TabHeight, so
    // they share one row. The neighbour's clip keeps it from painting over the active tab there.
    EXPECT_EQ(b->GetPosition().Y, TabHeight) << "and overlaps the next entry by it";
    ASSERT_TRUE(b->Frame()->GetClipping());
    EXPECT_EQ(b->Frame()->ClipRect().Top, 2) << "the next entry clips its top 2 pixels";
    // Activating the neighbour takes the extra pixel back from the first tab.
    c.List->SetActiveControl(b);
    EXPECT_EQ(a->Height(), TabHeight);
}

TEST(TabList, SelectedFillAndDividerLine)
{
    TTabCase c;
    c.List->SetOrientation(1);
    c.List->SetSize(150, 200);
    TFrameTab* a = c.List->InsertTab(0, u"One");
    TFrameTabDivider* d = c.List->InsertDivider(1);
    // The caption "-" is what turns the divider into a drawn line; its caption frame is then
    // hidden, as checked below.
    d->SetCaption(u"-");
    c.List->SetActiveControl(a);
    test::TPixelSurface s(150, 40);
    a->Paint(&s);
    EXPECT_EQ(s.At(60, 10), a->SelectedColor);
    test::TPixelSurface line(150, 40);
    d->Paint(&line);
    // The line runs through the middle row. Of the two points read on it, x 75 is the centre of
    // the 150 pixels and x 5 falls in the inset, where the surface stays 0.
    const int32_t y = d->Height() / 2;
    EXPECT_EQ(line.At(75, y), DividerLineColor);
    EXPECT_EQ(line.At(5, y), 0u) << "inset from the sides";
    EXPECT_FALSE(d->Caption->GetVisible()) << "a line, not the text";
    EXPECT_EQ(d->Width(), 150);
}

TEST(TabList, TabsOfOneSizeShareTheirPicturesAndEachPictureFitsItsTab)
{
    // Tabs of one size draw one picture per state (a list of many categories made four each);
    // a tab of another size, as the taller active one or after the list is resized, gets its own.
    TTabCase c;
    c.List->SetOrientation(1);
    c.List->SetSize(150, 200);
    TFrameTab* tabs[3] = {c.List->InsertTab(0, u"One"), c.List->InsertTab(1, u"Two"),
                          c.List->InsertTab(2, u"Three")};
    c.List->SetActiveControl(tabs[0]);
    // The first width repeats the current one and the second is a real resize, after which the
    // pictures must have the new width.
    for (int32_t width : {150, 200}) {
        c.List->SetSize(width, 200);
        for (TFrameTab* t : tabs) {
            ASSERT_TRUE(t->NormalBitmap && t->SelectedBitmap);
            EXPECT_EQ(t->NormalBitmap->Params.Width, width);
            // Pictures are taller than their tab, by 1 pixel in the normal state and 3 in the
            // selected one, so a change of tab height calls for new pictures.
            EXPECT_EQ(t->NormalBitmap->Params.Height, t->Height() + 1);
            EXPECT_EQ(t->SelectedBitmap->Params.Height, t->Height() + 3);
        }
        // Compares the objects, not their contents: the two inactive tabs have equal size and must
        // hold the very same picture.
        EXPECT_EQ(tabs[1]->NormalBitmap.Get(), tabs[2]->NormalBitmap.Get());
        EXPECT_NE(tabs[0]->NormalBitmap.Get(), tabs[1]->NormalBitmap.Get())
            << "the active tab is a pixel taller";
    }
}

}  // namespace
}  // namespace kov
