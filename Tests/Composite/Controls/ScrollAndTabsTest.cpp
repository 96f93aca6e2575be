// The styled scroll bar (thumb sizes, ends, dragging, paging, auto-repeat on the manual clock),
// speed buttons, control themes, the simple tab theme's metrics and the themed tab control.
#include "ControlsTestUtil.h"
#include "SysLock.h"
#include "qxFrameCaption.h"
#include "qxImage.h"
#include "qxSimpleTabControlTheme.h"
#include "qxStyledScrollBar.h"
#include "qxStyledSpeedButton.h"
#include "qxThemedTabControl.h"
#include <map>
#include <string>
#include <vector>

namespace kov {
namespace {

using test::TControlTree;
using test::TEventCounter;

// Drives the scroll bar, speed button and tab control through the tree's mouse and keys, and asks
// the tab theme directly for its metrics and images. Cases that depend on repeats hold this clock:
// time then moves only by AdvanceManualTime, and a due repeat shows after the device's
// ProcessUpdates, so each step needs both calls in that order. The destructor goes back to real
// time even when a failed assertion leaves a case early. Tab cases share a fixture whose Make has
// to run before anything else touches the tabs.
struct TManualClock {
    TManualClock() { SetManualTime(true); }
    ~TManualClock() { SetManualTime(false); }
};

// The bar lies at the root's origin, so mouse points in root coordinates are also points in the
// bar. The tree owns the bar.
TStyledScrollBar* NewBar(TControlTree& t, int32_t width)
{
    auto* bar = static_cast<TStyledScrollBar*>(CreateHorzScrollBar(t.Root->CreateChildFrame(), u"h"));
    bar->SetBoundsRect({0, 0, width, 16});
    return bar;
}

TEST(StyledScrollBar, ThumbLengthsAndEnds)
{
    TControlTree t;
    TStyledScrollBar* bar = NewBar(t, 200);
    // The numbers below rest on this thickness: each arrow takes 16 pixels, which leaves a track
    // of 200 - 32 = 168.
    ASSERT_EQ(bar->Style()->Thickness, 16);
    EXPECT_EQ(bar->Height(), 16);
    bar->SetParams(0, 0.25f, false);
    EXPECT_EQ(bar->Thumb()->Width(), 42) << "round(168 x 0.25)";
    bar->SetParams(0, 0.01f, false);
    // 168 x 0.01 is under 2 pixels, so the minimum length takes over.
    EXPECT_EQ(bar->Thumb()->Width(), 16) << "never shorter than the thickness";
    bar->SetParams(1, 0.25f, false);
    // The second arrow starts at 200 - 16 = 184, where the thumb's right edge must stop.
    EXPECT_EQ(bar->Thumb()->GetBoundsRect().Right, 184) << "against the second arrow";
    bar->SetParams(0, 0.25f, false);
    EXPECT_EQ(bar->Thumb()->GetPosition().X, 16);
}

TEST(StyledScrollBar, DraggingPastTheEndKeepsTheThumbThereAtPositionOne)
{
    TControlTree t;
    TStyledScrollBar* bar = NewBar(t, 200);
    bar->SetParams(0, 0.25f, false);
    TEventCounter changes(bar, fcChange);
    t.Move({30, 8});
    // The thumb covers 16 to 58 here, so x = 30 grabs the thumb and not the track.
    t.Press({30, 8});
    t.Move({120, 8}, true);
    // The pointer went 90 pixels right, taking the thumb's left edge from 16 to 106. The thumb can
    // travel 126 pixels, so the position is 90 / 126, about 0.714.
    EXPECT_NEAR(bar->Position(), 90.0 / 126, 1e-4) << "(16 + 90 - 16) / (200 - 42 - 32)";
    // Far past the end and also below the bar: the position stops at 1 and the thumb must not
    // follow the pointer vertically.
    t.Move({400, 30}, true);
    EXPECT_EQ(bar->Position(), 1.0f);
    EXPECT_EQ(bar->Thumb()->GetBoundsRect().Right, 184);
    EXPECT_EQ(bar->Thumb()->GetPosition().Y, 0);
    t.Release({400, 30});
    // Only a lower bound: each of the two drags changes the position, but the number of events
    // beyond that is left open.
    EXPECT_GE(changes.Count, 2);
    // A bar too short to move the thumb keeps position 0.
    TStyledScrollBar* tiny = NewBar(t, 40);
    tiny->SetPosition(0);
    int32_t dx = 30, dy = 0;
    // A bar of 40 has 40 - 32 = 8 pixels of track, less than the thumb's minimum of 16. There is
    // no travel to divide by, and the drag must still give a position of 0.
    tiny->Thumb()->DragProc(tiny->Thumb(), dx, dy);
    EXPECT_EQ(tiny->Position(), 0.0f);
}

TEST(StyledScrollBar, TrackPagingStopsUnderThePointerAndArrowsRepeatOnTheClock)
{
    TManualClock clock;
    TControlTree t;
    TStyledScrollBar* bar = NewBar(t, 400);
    bar->SetParams(0, 0.1f, false);
    t.Move({300, 8});
    // x = 300 is on the track well beyond the thumb, which is about 37 pixels long at the start of
    // the bar.
    t.Press({300, 8});
    EXPECT_NEAR(bar->Position(), 0.1, 1e-6) << "one page at once";
    // 451 ms is past the first delay as well as the later interval, so each round leaves time for
    // a repeat. The limit of 40 ends the loop should the repeat never stop.
    for (int i = 0; i < 40 && bar->RepeatOn(); ++i) {
        AdvanceManualTime(451);
        t.Device->ProcessUpdates();
    }
    EXPECT_FALSE(bar->RepeatOn()) << "stopped when the thumb reached the pointer";
    const TRect th = bar->Thumb()->GetBoundsRect();
    // Pages move in steps, so the thumb need not lie exactly under the pointer; 8 pixels either
    // side are allowed.
    EXPECT_TRUE(th.Left <= 300 + 8 && 300 - 8 <= th.Right);
    t.Release({300, 8});

    bar->SetParams(0, 0.1f, false);
    t.Move({392, 8});
    // The second arrow covers 384 to 400. A press on it moves by 0.01 at once, while a press on
    // the track moves by a whole page.
    t.Press({392, 8});
    EXPECT_FLOAT_EQ(bar->Position(), 0.01f);
    AdvanceManualTime(450);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(bar->Position(), 0.01f) << "not before 450 ms";
    // The delay must be exceeded, not just reached: nothing happens at 450 and the repeat comes at
    // 451.
    AdvanceManualTime(1);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(bar->Position(), 0.02f) << "just over 450 ms";
    // The interval counts from the last repeat and must be exceeded too, so 50 ms is not yet
    // enough and 51 is.
    AdvanceManualTime(50);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(bar->Position(), 0.02f);
    AdvanceManualTime(1);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(bar->Position(), 0.03f) << "then every 50 ms";
    t.Release({392, 8});
    // Long enough for a repeat had the release not ended it.
    AdvanceManualTime(100);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(bar->Position(), 0.03f);
}

TEST(StyledSpeedButton, FlatDrawsNothingIdleAndTheDropDownPartFiresPartTwo)
{
    TControlTree t;
    auto* sb = static_cast<TStyledSpeedButton*>(
        FrameSpeedButtonFactory(t.Root->CreateChildFrame(), u"s"));
    sb->SetPosition(10, 10);
    EXPECT_EQ(sb->State(), nullptr) << "flat and idle";
    t.Move({20, 20});
    EXPECT_NE(sb->State(), nullptr);
    // States are compared by pointer: the style hands out the same object for the same name.
    EXPECT_EQ(sb->State(), sb->Style()->GetStateImage(u"hot"));
    // Both options are on together to show which one wins: the drop-down part turns toggling off.
    sb->Toggle = true;
    sb->SetDropDown(true);
    EXPECT_EQ(sb->Width(), sb->Style()->MinSize(true).Width);
    int32_t part = -1;
    struct TPartLog : TEventHandler {
        int32_t* Part;
        TStyledSpeedButton* B;
        // The part has to be read inside the event, because ClickedPart is back at 0 once the
        // click is over.
        void HandleEvent(TRefObject*, int32_t, void*) override { *Part = B->ClickedPart; }
    };
    auto log = New<TPartLog>();
    log->Part = &part;
    log->B = sb;
    sb->GetEvents()->Add(fcClick, log.Get());
    // Four pixels inside the right edge, in root coordinates, hence the button's own offset of 10.
    const TPoint arrow{10 + sb->Width() - 4, 20};
    t.Move(arrow);
    t.Press(arrow);
    // Checked before the release: the drop-down part fires on the press.
    EXPECT_EQ(part, 2);
    t.Release(arrow);
    EXPECT_FALSE(sb->GetDown()) << "toggle with a drop-down part never toggles";
    t.Click({15, 20});
    EXPECT_EQ(part, 1);
    EXPECT_EQ(sb->ClickedPart, 0);
}

TEST(ControlThemes, OneThemePerItemAndClass)
{
    TControlTree t;
    // An empty class, needed only as a second key for the same item.
    class TOtherTheme : public TFrameControlTheme {};
    const auto simple = ThemeClassOf<TSimpleTabControlTheme>();
    const auto other = ThemeClassOf<TOtherTheme>();
    auto* a = GetControlTheme(t.Styles.Get(), u"tabctrl", simple);
    EXPECT_EQ(GetControlTheme(t.Styles.Get(), u"tabctrl", simple), a);
    auto* b = GetControlTheme(t.Styles.Get(), u"tabctrl", other);
    EXPECT_NE(b, a);
    // Two themes of different classes still share one style item.
    EXPECT_EQ(b->Item, a->Item);
    // Another set of the same scale shares the theme; another scale has its own. The theme
    // outlives the set that made it (the store's item keeps it).
    TFrameControlTheme* atScale = nullptr;
    {
        // Same store and same 96 pixels per inch as the tree's own set, so the scale matches and
        // so does the theme.
        auto same = New<TControlStyles>(t.Styles->Store, 96.0f, 96.0f);
        EXPECT_EQ(GetControlTheme(same.Get(), u"tabctrl", simple), a);
        auto larger = New<TControlStyles>(t.Styles->Store, 144.0f, 144.0f);
        atScale = GetControlTheme(larger.Get(), u"tabctrl", simple);
        EXPECT_NE(atScale, a);
    }
    // Both sets have gone out of scope here. The theme still reaches styles of its scale, 144 / 96
    // = 1.5.
    EXPECT_EQ(atScale->Styles->ScaleX, 1.5);
    TPoint off;
    // Drawing, and not just reading a field, shows that what the theme needs is still alive.
    EXPECT_TRUE(static_cast<TSimpleTabControlTheme*>(atScale)->RenderTab(u"s", teFirst, 0,
                                                                        {60, 20}, off));
}

// Text of a 9-pixel line height, whatever the font.
class TNinePixelText : public TTextElement {
public:
    explicit TNinePixelText(const TFontParams& font) : TTextElement(font, 0) {}
    TFontMetrics GetMetrics() override
    {
        // Only the height matters to the case; the other metrics stay zero.
        TFontMetrics m{};
        m.Height = 9;
        return m;
    }
    TIntPair GetCharEdges(int32_t) override { return {}; }
    bool IsInsideCluster(int32_t) override { return false; }
    int32_t GetUnderlineThickness() override { return 1; }
    int32_t GetUnderlinePosition() override { return 1; }
    int32_t MeasureRange(int32_t, int32_t) override { return 0; }
    TTextExtent GetExtent() override { return {}; }
    TRef<TTextElement> CreateRange(int32_t, int32_t) override
    {
        // A range keeps the fixed height too, so cutting the text cannot bring a real font back
        // in.
        return New<TNinePixelText>(Font());
    }
};

// Replaces only the text elements, so a tab height measured through a frame of this device does
// not depend on installed fonts.
class TNinePixelDevice : public test::TTextFrameDevice {
public:
    TNinePixelDevice() : TTextFrameDevice(96) {}
    TRef<TTextElement> CreateTextElement(const UnicodeString&, int32_t, int32_t,
                                         const TFontParams& font, int32_t) override
    {
        return New<TNinePixelText>(font);
    }
};

TEST(SimpleTabTheme, MetricsNamesAndTabImages)
{
    TControlTree t;
    auto* th = static_cast<TSimpleTabControlTheme*>(
        GetControlTheme(t.Styles.Get(), u"tabctrl", TabThemeClass));
    TRect r;
    // For a control of 300 x 200 the page is inset by 6 at the left, right and bottom, and by 26
    // at the top.
    th->GetPageRect(r, {300, 200}, 0);
    EXPECT_EQ(r.Left, 6);
    EXPECT_EQ(r.Top, 26);
    EXPECT_EQ(r.Right, 294);
    EXPECT_EQ(r.Bottom, 194);
    EXPECT_EQ(th->BuildStateName(tsActive | tsHot, 1), u"bsh");
    // Without a frame there is nothing to measure with, and the theme answers 22.
    EXPECT_EQ(th->GetTabHeight(nullptr), 22);
    {
        // A tab is its font's line height plus 4: 13 for a 9-pixel font.
        auto nine = New<TNinePixelDevice>();
        TRef<TDrawFrame> root = TDrawFrame::CreateRoot(nine.Get());
        EXPECT_EQ(th->GetTabHeight(root.Get()), 13);
        // The frame goes inside an update, as in the tree's destructor, and before the device it
        // was made on.
        BeginFrameUpdate();
        root.Reset();
        EndFrameUpdate();
    }
    TPoint off;
    auto active = th->RenderTab(u"s", teFirst, 0, {60, 20}, off);
    // An active tab grows by 2 pixels on each side: 60 + 4 by 20 + 4, with an offset of -2 both
    // ways so that it stays centred on its place.
    EXPECT_EQ(active->Params.Width, 64);
    EXPECT_EQ(active->Params.Height, 24);
    EXPECT_EQ(off.X, -2);
    EXPECT_EQ(off.Y, -2);
    auto edge = th->RenderTab(u"s", teFirstAtEdge, 0, {60, 20}, off);
    // At the edge the tab does not widen, so its horizontal offset is 0.
    EXPECT_EQ(edge->Params.Width, 60);
    EXPECT_EQ(off.X, 0);
    auto cut = th->RenderTab(u"", teMiddle, tcLeft | tcRight, {30, 20}, off);
    EXPECT_EQ(ImageAlphaAt(cut.Get(), 0, 10), 255);
    TFColorA c;
    // Reads the leftmost pixel of row 10, where an uncut tab's edge would show in a colour other
    // than the face.
    cut->GetBitmap()->GetPixels32({&c, 1}, 0, 0, 10, 1);
    EXPECT_EQ(ColorAToColor32(c), t.Styles->DefFone) << "cut on both sides: face, no edges";
}

// The arrow button's image: a two-pixel bevel, raised or sunk, around a black triangle whose
// rows are 1, 2, 3, 3, 3, 2, 1 wide, nudged by a pixel when pressed.
TEST(SimpleTabTheme, ArrowImageBevelAndTriangleRows)
{
    TControlTree t;
    auto* th = static_cast<TSimpleTabControlTheme*>(
        GetControlTheme(t.Styles.Get(), u"tabctrl", TabThemeClass));
    const TControlStyles& st = *t.Styles;
    // Turns each expected colour into one letter so that an image can be compared as text.
    const std::map<TColor32, char> letters{{st.DefFone, 'F'},    {st.HiLight3D, 'H'},
                                           {st.Shadow3D, 'S'},   {st.DkShadow3D, 'D'},
                                           {0xFF000000, '#'}};
    // Equal colours would collapse into one key of the map, so a size of 5 proves all five
    // distinct.
    ASSERT_EQ(letters.size(), 5u) << "the colours must differ for the picture to tell them apart";
    struct TCase {
        const char16_t* State;
        int32_t Index;
        const char* Want;
    };
    // The strings join into 14 rows of 14 letters. The triangle points right for index 0 and left
    // for index 1; unpressed it starts in row 3, pressed in row 4.
    const TCase cases[] = {
        {u"", 0,
         "FFFFFFFFFFFFFD" "FHHHHHHHHHHHSD" "FHFFFFFFFFFFSD" "FHFFFF#FFFFFSD" "FHFFFF##FFFFSD"
         "FHFFFF###FFFSD" "FHFFFF###FFFSD" "FHFFFF###FFFSD" "FHFFFF##FFFFSD" "FHFFFF#FFFFFSD"
         "FHFFFFFFFFFFSD" "FHFFFFFFFFFFSD" "FSSSSSSSSSSSSD" "DDDDDDDDDDDDDD"},
        {u"s", 1,
         "SSSSSSSSSSSSSH" "SDDDDDDDDDDDFH" "SDFFFFFFFFFFFH" "SDFFFFFFFFFFFH" "SDFFFFFF#FFFFH"
         "SDFFFFF##FFFFH" "SDFFFF###FFFFH" "SDFFFF###FFFFH" "SDFFFF###FFFFH" "SDFFFFF##FFFFH"
         "SDFFFFFF#FFFFH" "SDFFFFFFFFFFFH" "SFFFFFFFFFFFFH" "HHHHHHHHHHHHHH"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        TPoint off;
        auto img = th->RenderArrow(c.State, c.Index, {14, 14}, off);
        ASSERT_TRUE(img);
        std::vector<TFColorA> px(14 * 14);
        for (int32_t y = 0; y < 14; ++y)
            img->GetBitmap()->GetPixels32(px, y * 14, 0, y, 14);
        std::string got;
        for (const TFColorA& p : px) {
            auto it = letters.find(ColorAToColor32(p));
            // An unexpected colour becomes a question mark, which fails in the row where it
            // stands.
            got += it == letters.end() ? '?' : it->second;
        }
        // Comparing row by row makes a failure name the row instead of printing 196 letters.
        for (int32_t y = 0; y < 14; ++y)
            EXPECT_EQ(got.substr(y * 14, 14), std::string(c.Want).substr(y * 14, 14)) << "row " << y;
    }
}

struct TTabsFixture : testing::Test {
    TControlTree T;
    TThemedTabControl* Tabs = nullptr;
    // Titles end in A, B, C and so on, and the first page starts active. Tabs is null until this
    // has run.
    void Make(int32_t width, int32_t pages)
    {
        Tabs = static_cast<TThemedTabControl*>(TabControlFactory(T.Root->CreateChildFrame()));
        Tabs->SetBoundsRect({0, 0, width, 150});
        for (int32_t i = 0; i < pages; ++i)
            Tabs->AddPage()->GetCaption()->SetText(u"Page number " + std::u16string(1, char16_t(u'A' + i)));
        Tabs->SetActivePage(Tabs->GetPage(0));
    }
    TThemedPage* Page(int32_t i) { return static_cast<TThemedPage*>(Tabs->GetPage(i)); }
};

TEST_F(TTabsFixture, ScrollLayoutCutsAndScrollsIntoViewWithTheLead)
{
    Make(200, 5);
    // Five titles do not fit into 200 pixels, so the scroll arrows appear.
    EXPECT_TRUE(Tabs->Arrow(0)->Shown());
    EXPECT_FALSE(Page(0)->OutOfView);
    EXPECT_EQ(Page(0)->TabButton()->CutEdges(), 0);
    // Looks for the tab cut at its right edge only. Its index depends on the font, so it is
    // searched for, and -1 means none was found.
    int32_t cutRight = -1;
    for (int32_t i = 0; i < 5; ++i)
        if (Page(i)->TabButton()->CutEdges() == tcRight)
            cutRight = i;
    ASSERT_GE(cutRight, 0);
    // Whatever follows the cut tab has no room left at all.
    for (int32_t i = cutRight + 1; i < 5; ++i)
        EXPECT_TRUE(Page(i)->OutOfView);
    const TRect strip = Tabs->StripRect();
    Tabs->SetActivePage(Page(4));
    EXPECT_EQ(Page(4)->TabButton()->GetBoundsRect().Right, strip.Right) << "no lead for the last";
    // Returning to the first page scrolls back to the start, so the next activation has to scroll
    // forward.
    Tabs->SetActivePage(Page(0));
    Tabs->SetActivePage(Page(2));
    // Checked only if the next tab is really cut, which depends on the font's widths. Its first 12
    // pixels then show, a hint that more tabs follow.
    if (Page(3)->TabButton()->CutEdges() == tcRight) {
        EXPECT_EQ(Page(3)->TabButton()->GetPosition().X + 12, strip.Right) << "12 pixels lead";
    }
}

TEST_F(TTabsFixture, FitModeSharesTheStripAndCentredTabsFit)
{
    Make(100, 3);
    Tabs->SetTabMode(1);
    EXPECT_EQ(Page(0)->TabButton()->Width(), 33);
    EXPECT_EQ(Page(1)->TabButton()->Width(), 33);
    // 100 / 3 is 33 with 1 left over, and the last tab takes the remainder so that the strip is
    // filled.
    EXPECT_EQ(Page(2)->TabButton()->Width(), 34);
    EXPECT_FALSE(Tabs->Arrow(0)->Shown());
    Tabs->SetTabMode(0);
    Tabs->SetSize(600, 150);
    Tabs->SetTabAlignment(1);
    Tabs->Relayout();
    const int32_t left = Page(0)->TabButton()->GetPosition().X;
    const int32_t right = Page(2)->TabButton()->GetBoundsRect().Right;
    // The free room on both sides must match; one pixel is allowed for an odd remainder.
    EXPECT_NEAR(left, 600 - right, 1) << "centred";
    EXPECT_EQ(Tabs->ScrollOffset(), 0);
}

TEST_F(TTabsFixture, CtrlTabWrapsOverHiddenTabs)
{
    Make(600, 4);
    Page(0)->SetTabVisible(false);
    Tabs->SetFocus();
    Tabs->SetActivePage(Page(3));
    EXPECT_TRUE(T.Key(vkTab, kdChar, ssCtrl));
    // The last page is active and page 0 is hidden, so going forward wraps to 0 and moves on to 1.
    EXPECT_EQ(Tabs->GetActivePage(), Page(1)) << "wraps and skips the hidden first tab";
    // With Shift the same path runs backwards, from page 1 over the hidden 0 to page 3.
    EXPECT_TRUE(T.Key(vkTab, kdChar, ssCtrl | ssShift));
    EXPECT_EQ(Tabs->GetActivePage(), Page(3));
}

TEST_F(TTabsFixture, AutoSizeFloorsAndTabPosition)
{
    Make(300, 1);
    auto* c = new TFrameControl(Page(0)->CreateChildFrame());
    Free(c);
    Tabs->SetAutoSize(1);
    // A child 10 pixels wide asks for far less than the minimum, so the floor decides the width.
    c->SetBoundsRect({0, 0, 10, 10});
    EXPECT_EQ(Tabs->Width(), 50) << "never below 50";
    // Bit 1 sizes the width alone; the height is still the 150 given by Make.
    EXPECT_EQ(Tabs->Height(), 150) << "the width bit only";
    Tabs->SetTabPosition(1);
    EXPECT_EQ(Page(0)->TabButton()->GetPosition().Y, Tabs->StripRect().Top);
}

TEST_F(TTabsFixture, ATabActivatesOnPressAndArrowsRepeatEvery120Ms)
{
    TManualClock clock;
    Make(200, 6);
    TThemedTabButton* b1 = Page(1)->TabButton();
    const TRect r = b1->GetBoundsRect();
    T.Move({r.Left + 5, r.Top + 5});
    T.Press({r.Left + 5, r.Top + 5});
    EXPECT_EQ(Tabs->GetActivePage(), Page(1)) << "on the press";
    T.Release({r.Left + 5, r.Top + 5});
    // Back to the first page, so that the arrow has tabs to scroll to.
    Tabs->SetActivePage(Page(0));
    TThemedTabArrow* next = Tabs->Arrow(0);
    const TRect a = next->GetBoundsRect();
    const TPoint p{a.Left + a.Width() / 2, a.Top + a.Height() / 2};
    int32_t clicks = 0;
    struct TCount : TEventHandler {
        int32_t* N;
        void HandleEvent(TRefObject*, int32_t, void*) override { ++*N; }
    };
    auto counter = New<TCount>();
    counter->N = &clicks;
    next->GetEvents()->Add(fcClick, counter.Get());
    T.Move(p);
    T.Press(p);
    AdvanceManualTime(119);
    T.Device->ProcessUpdates();
    EXPECT_EQ(clicks, 0);
    // Here the repeat is due at exactly 120 ms, unlike the scroll bar, whose delay has to be
    // exceeded.
    AdvanceManualTime(1);
    T.Device->ProcessUpdates();
    EXPECT_EQ(clicks, 1);
    AdvanceManualTime(120);
    T.Device->ProcessUpdates();
    EXPECT_EQ(clicks, 2);
    T.Release(p);
    // Two repeats and the release make three: a release after repeats still counts as a click.
    EXPECT_EQ(clicks, 3) << "once more on release";
    EXPECT_GT(Tabs->ScrollOffset(), 0);
}

}  // namespace
}  // namespace kov
