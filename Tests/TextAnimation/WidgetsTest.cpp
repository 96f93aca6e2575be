// The small controls of the text animation dialog: the glyph image's red outline and its repaint
// only on a change, the icon button's anchoring through parent resizes and its click rules, the
// tab panel switching the list's page.
#include "ControlLibTestUtil.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlsCommon.h"
#include "qxFrameContainers.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameOptionsList2.h"
#include "qxImage.h"
#include "qxTextTransformOptionsUtils.h"
#include <cmath>

namespace kov {
namespace {

// Gives an opaque image of one colour. The caller holds the returned reference and either passes
// it on with Detach or keeps it and lends the pointer with Get; the icon tests below use both
// ways.
TRef<TImage> SolidImage(int32_t w, int32_t h)
{
    auto bmp = New<TDirectBitmap>(w, h, A8R8G8B8);
    bmp->FillRect({0, 0, w, h}, 0xFF00FF00u);
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

TEST(GlyphImage, RepaintsOnlyWhenTheFrameFlagChanges)
{
    test::TControlTree t;
    auto* glyph = HandToParent(new TGlyphImage(t.Root->CreateChildFrame()), u"");
    glyph->SetBoundsRect({10, 10, 30, 40});
    // Uses up the invalidation left by creating and placing the glyph; otherwise the first step,
    // which expects no repaint, could see it.
    t.Device->UpdateRegions(t.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    struct TStep {
        bool On;
        bool Repaints;
        const char* Why;
    };
    // Each step starts from the flag the one before it left, so the order matters: together they
    // cover off to off, off to on, on to on and on to off.
    const TStep steps[] = {{false, false, "off again: nothing"},
                           {true, true, "on: the outline appears"},
                           {true, false, "on again: nothing"},
                           {false, true, "off: the outline goes"}};
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Why);
        // Clears what earlier steps recorded, so that the check after UpdateRegions sees this
        // step's invalidation alone.
        t.Device->Invalidated.clear();
        glyph->SetFramed(s.On);
        t.Device->UpdateRegions(t.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
        EXPECT_EQ(!t.Device->Invalidated.empty(), s.Repaints);
        EXPECT_EQ(glyph->Framed, s.On);
    }
}

TEST(GlyphImage, FramedPaintsOnePixelRedEdgesAndGrowsItsClientRect)
{
    test::TControlTree t;
    auto* glyph = HandToParent(new TGlyphImage(t.Root->CreateChildFrame()), u"");
    glyph->SetSize(6, 5);
    TRect r = kEmptyRect;
    glyph->GetClientRect(r);
    // Accepts a rectangle without area in either direction, since an empty one need not be all
    // zeros.
    EXPECT_TRUE(r.Right <= r.Left || r.Bottom <= r.Top) << "no image, no frame: nothing to paint";
    glyph->SetFramed(true);
    r = kEmptyRect;
    glyph->GetClientRect(r);
    EXPECT_RECT(r, 0, 0, 6, 5);

    test::TPixelSurface s(6, 5);
    glyph->Paint(&s);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Columns 0 and 5 and rows 0 and 4 are the outermost of the 6 x 5 surface. No image is
            // set, so the pixels inside must stay 0.
            const bool edge = x == 0 || y == 0 || x == 5 || y == 4;
            EXPECT_EQ(s.At(x, y), edge ? kGlyphFrameColor : 0u) << x << "," << y;
        }
}

TEST(IcoImage, AnchoredIconKeepsItsMarginThroughParentResizes)
{
    test::TControlTree t;
    TFramePanel* header = CreateFramePanel(t.Root->CreateChildFrame(), u"");
    header->SetBoundsRect({0, 0, 200, 17});
    TIcoImage* icon = CreateIcoImage(header, u"delgroup");
    // Detach gives up the local reference and the true flag lets the icon take it over. The click
    // test below passes Get with false instead, and there the icon adds a reference of its own.
    icon->SetImage(SolidImage(9, 9).Detach(), true, 0);
    EXPECT_EQ(icon->Width(), 9) << "the normal image sizes the icon";
    icon->SetMargins(0, 0, 4, 0);
    // Anchor 1 ties the icon to the right edge, less the margin of 4, and 0.5 centres it
    // vertically. In a 120 x 31 header the 9 x 9 icon lands at X = 120 - 4 - 9 = 107 and Y = 22 *
    // 0.5 = 11.
    icon->SetAnchor(1, 0.5f);
    const TSize sizes[] = {{200, 17}, {120, 31}, {300, 9}};
    for (const TSize& sz : sizes) {
        header->SetSize(sz.Width, sz.Height);
        EXPECT_EQ(icon->GetPosition().X + icon->Width(), sz.Width - 4) << sz.Width;
        EXPECT_EQ(icon->GetPosition().Y, int32_t(std::lround((sz.Height - 9) * 0.5)));
    }
    icon->SetImage(nullptr, false, 0);
    EXPECT_EQ(icon->Width(), 0) << "no normal image: 0 x 0";
}

TEST(IcoImage, ClicksOnlyWhenReleasedOverTheIcon)
{
    test::TControlTree t;
    TIcoImage* icon = CreateIcoImage(t.Root.Get(), u"delgroup");
    TRef<TImage> shared = SolidImage(10, 10);
    icon->SetImage(shared.Get(), false, 0);
    // One reference is held by the local variable and one by the icon; the end of the test expects
    // the count to fall back to 1.
    EXPECT_EQ(shared->RefCount(), 2) << "a shared image gets one more reference";
    icon->SetPosition(20, 20);
    int32_t clicks = 0;
    struct TCounter : TEventHandler {
        int32_t* N;
        // The comparison adds 1 for a click and 0 for any other event code.
        void HandleEvent(TRefObject*, int32_t code, void*) override { *N += code == fcClick; }
    };
    auto counter = New<TCounter>();
    counter->N = &clicks;
    icon->GetEvents()->Add(fcClick, counter.Get());

    t.Move({25, 25});
    EXPECT_TRUE(icon->Hot);
    t.Press({25, 25});
    EXPECT_TRUE(icon->Pressed);
    // The icon covers 20 to 29 in both directions, so 25 is on it and 80 is off it. Leaving
    // between press and release is what must cancel the click.
    t.Move({80, 80}, true);
    t.Release({80, 80});
    EXPECT_FALSE(icon->Pressed) << "released outside: pressed clears";
    EXPECT_EQ(clicks, 0) << "released outside: no click";

    t.Click({25, 25});
    EXPECT_EQ(clicks, 1);
    t.Move({80, 80});
    EXPECT_FALSE(icon->Hot);
    // The handler writes through a pointer to the local click counter, so it is unhooked before
    // the icon goes.
    icon->GetEvents()->RemoveHandler(counter.Get());
    Free(icon);
    // The count is read after a whole update has begun and ended, so a release that is put off
    // until then is included.
    BeginFrameUpdate();
    EndFrameUpdate();
    EXPECT_EQ(shared->RefCount(), 1) << "the icon released its reference";
}

TEST(OptionTabsPanel, TheStripSitsAboveThePanelAndSwitchesTheListPage)
{
    test::TFixedTree tree;
    TFrameContentPanel* column = CreateContentPanel(tree.Root->CreateChildFrame(), nullptr, true);
    column->SetBoundsRect({0, 0, 300, 300});
    TOptionTabsPanel* tabs = CreateOptionTabs(column);
    tabs->Tabs->AddTabs({u"in", u"out"});
    // Supplies the two value methods with empty bodies, because this test looks at the page number
    // and not at any option values.
    struct TPagedList : TFrameOptionsList2 {
        using TFrameOptionsList2::TFrameOptionsList2;
        UnicodeString ReadValue(const UnicodeString&) override { return {}; }
        void WriteValue(const UnicodeString&, const UnicodeString&, uint8_t) override {}
    };
    auto* list = HandToParent(new TPagedList(column->CreateChildFrame()), u"");
    column->AddItem(list, 1, 0);
    // From here on a change of the tab index has to arrive in the list's Group; the checks below
    // go to 1 first, so that the return to 0 is a change too.
    tabs->AttachList(list);
    EXPECT_EQ(tabs->Height(), tabs->Tabs->Height());
    EXPECT_EQ(tabs->Tabs->GetPosition().Y, -4);
    EXPECT_EQ(tabs->Tabs->Width(), tabs->Width()) << "the strip takes the panel's width";
    tabs->Tabs->SetTabIndex(1);
    EXPECT_EQ(list->Group, 1);
    tabs->Tabs->SetTabIndex(0);
    EXPECT_EQ(list->Group, 0);
}

}  // namespace
}  // namespace kov
