// The main window's panels: the strips and limits at scales 1 and 1.5 (and with a vertical scale
// apart from the horizontal one), the collapse picture, the folder-change wait on an injected
// clock; in the window, the heights kept per layout across the view tabs, the maximised slide
// list and its way back, the wheel zoom's steps and limits and the slide list's table switch.
#include "Controls/ControlsTestUtil.h"
#include "FixedTextDevice.h"
#include "NewSlidePanelEvents.h"
#include "StudioTestSupport.h"
#include "UnitMainLayout.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include "qxFrameToolControls.h"
#include "qxToolBarStore.h"
#include "UnitMainToolbars.h"
#include "qxFrameLiteTabs.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKovMusicUtils.h"
#include "qxKovTimeline.h"
#include "qxKovWaveTracks.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "qxFrameSplitUtils.h"
#include "qxKOVDialogTheme.h"
#include "qxStdFrameControls.h"
#include <cmath>

namespace kov {
namespace {

using test::MainWindowTest;

// A windowless tree with its own horizontal and vertical scales, and the panel on it.
struct TLayoutTree {
    // Builds from the outside in: device, root frame, styles, sized root, then the panel. The root
    // gets its 1000 by 800 before the panel exists, and the tests below use those two numbers as
    // literals. The device takes only the horizontal scale; the styles take both, which lets a
    // case set the two apart.
    TLayoutTree(float ppiX, float ppiY)
    {
        Device = New<test::TFixedTextDevice>(ppiX);
        RootFrame = TDrawFrame::CreateRoot(Device.Get());
        Styles = New<TControlStyles>(GetStylesStore(0), ppiX, ppiY);
        Root = New<test::TStyledTestRoot>(RootFrame.Get(), Styles.Get());
        Root->SetSize(1000, 800);
        Panel = HandToParent(new TKOVFormHorzPanel(Root->CreateChildFrame(), Root.Get(), &State),
                             u"HorzPanel");
        // Set last, so the panel's constructor runs before the flag is raised.
        State.Started = true;
    }
    ~TLayoutTree()
    {
        // The order matters. The panel holds the address of State, and State is declared after
        // Root, so plain member destruction would end State first while the panel was still there.
        // Freeing the children by hand, then the root, then its frame, takes the tree down while
        // State, Styles and Device are all alive.
        BeginFrameUpdate();
        Root->FreeChildren();
        Root.Reset();
        RootFrame.Reset();
        EndFrameUpdate();
    }
    TRef<test::TFixedTextDevice> Device;
    TRef<TDrawFrame> RootFrame;
    TRef<TControlStyles> Styles;
    TRef<test::TStyledTestRoot> Root;
    // The panel works directly on this object through a pointer, and the tests read results back
    // from it. A tree therefore has to stay where it was constructed and must not be copied.
    TMainLayoutState State;
    TKOVFormHorzPanel* Panel = nullptr;
};

// Each case builds a fresh tree, so a height stored by one scale cannot reach the next. The two
// minimums in SplitHelper (80 above, 160 below at scale 1) are separate from the limits
// SetLowerAreaHeight applies (70 and 140), and both pairs have to follow the vertical scale.
TEST(MainLayout, StripsLimitsAndSplitterMinimumsFollowTheScale)
{
    // The 1.5 rows tell truncation from rounding: 23, 41 and 33 become 34.5, 61.5 and 49.5, kept
    // as 34, 61 and 49. Rounding up would give 35, 62 and 50. The other limits are even and scale
    // exactly, such as 70 to 105.
    struct {
        float PpiX, PpiY;
        int32_t Status, Bottom, Top, Lower, Upper, MinAbove, MinBelow;
        const char* Why;
    } const cases[] = {
        {96, 96, 23, 41, 33, 140, 70, 80, 160, "scale 1"},
        {144, 144, 34, 61, 49, 210, 105, 120, 240, "scale 1.5: heights truncated"},
        // The upper area's 70 follows the vertical scale, as every height does.
        {96, 144, 34, 61, 49, 210, 105, 120, 240, "vertical 1.5, horizontal 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TLayoutTree t(c.PpiX, c.PpiY);
        TKOVFormHorzPanel* p = t.Panel;
        p->LayoutChildren();
        EXPECT_EQ(p->StatusStrip->Height(), c.Status);
        EXPECT_EQ(p->BottomStrip->Height(), c.Bottom);
        EXPECT_EQ(p->TopStrip->Height(), c.Top);
        // The strips stack upwards from the panel's lower edge. At scale 1 the status strip starts
        // at 800 - 23 = 777 and the bottom strip at 777 - 41 = 736.
        EXPECT_EQ(p->StatusStrip->GetPosition().Y, 800 - c.Status);
        EXPECT_EQ(p->BottomStrip->GetPosition().Y, 800 - c.Status - c.Bottom);
        ASSERT_TRUE(p->HorzSplitter->SplitHelper);
        EXPECT_EQ(p->HorzSplitter->SplitHelper->MinBefore, c.MinAbove);
        EXPECT_EQ(p->HorzSplitter->SplitHelper->MinAfter, c.MinBelow);
        // Asks for far too little and then far too much, so the stored value is the limit itself.
        // The setter clamps before it stores: State holds 140 at scale 1, never the 1 that was
        // asked for.
        p->SetLowerAreaHeight(1);
        EXPECT_EQ(t.State.SlideViewHeight, c.Lower) << "the lower area's least height";
        p->SetLowerAreaHeight(5000);
        // The largest height is worked from the panel's whole 800 less the splitter and the upper
        // limit; the strips' heights do not enter into it.
        EXPECT_EQ(t.State.SlideViewHeight, 800 - p->HorzSplitter->Height() - c.Upper)
            << "the upper area keeps its least height";
        // The flag alone sends the same setter to TimelineHeight instead of SlideViewHeight. The
        // splitter's height is then replaced by 1, which gives 800 - 1 - 70 = 729 at scale 1 and
        // 800 - 1 - 105 = 694 at 1.5.
        t.State.TimelineMode = true;
        p->SetLowerAreaHeight(5000);
        EXPECT_EQ(t.State.TimelineHeight, 800 - 1 - c.Upper) << "the timeline's extra is 1";
    }
}

// The controls are placed from right to left, each from the left edge of the one before: tabs,
// collapse button, zoom out, zoom in. A wider tab control thus pushes all the buttons left, so the
// checks are relative to its measured bounds and only the tabs' right edge is a fixed 990.
TEST(MainLayout, TabsAndButtonsSitAtTheBottomStripsRightEnd)
{
    TLayoutTree t(96, 96);
    TKOVFormHorzPanel* p = t.Panel;
    p->LayoutChildren();
    const TRect tabs = p->ViewTabs->GetBoundsRect();
    EXPECT_EQ(tabs.Right, 1000 - 10);
    EXPECT_EQ(tabs.Top, -1);
    EXPECT_GE(tabs.Right - tabs.Left, 220) << "110 per tab at least";
    // The button size comes from the tabs' height less 2. The collapse button is that wide but one
    // pixel higher, so it is not quite square.
    const int32_t s = (tabs.Bottom - tabs.Top) - 2;
    const TRect collapse = p->CollapseButton->GetBoundsRect();
    EXPECT_EQ(collapse.Right, tabs.Left - 6);
    EXPECT_EQ(collapse.Right - collapse.Left, s);
    EXPECT_EQ(collapse.Bottom - collapse.Top, s + 1);
    EXPECT_EQ(p->ZoomOutButton->GetBoundsRect().Right, collapse.Left - 12);
    EXPECT_EQ(p->ZoomInButton->GetBoundsRect().Right, p->ZoomOutButton->GetBoundsRect().Left - 1);
    EXPECT_EQ(p->ViewTabs->GetTabCount(), 2);
}

TEST(MainLayout, TheCollapsePictureIsUnscaledAtOneAndScaledAtOneAndAHalf)
{
    for (bool collapsed : {false, true}) {
        TRef<TImage> one = CollapseButtonImage(collapsed, 1.0);
        TRef<TImage> big = CollapseButtonImage(collapsed, 1.5);
        ASSERT_TRUE(one && big);
        // Both sides are truncated from the unscaled picture, so an odd width such as 15 would
        // have to become 22, not 23.
        EXPECT_EQ(big->Params.Width, int32_t(std::trunc(one->Params.Width * 1.5)));
        EXPECT_EQ(big->Params.Height, int32_t(std::trunc(one->Params.Height * 1.5)));
    }
    for (float ppi : {96.0f, 144.0f}) {
        SCOPED_TRACE(ppi);
        TLayoutTree t(ppi, ppi);
        // The side is measured on the picture for false, while the last update below shows the one
        // for true. The final check therefore also relies on the two pictures having the same
        // width.
        const int32_t side = CollapseButtonImage(false, 1.0)->Params.Width;
        t.Panel->UpdateCollapseButtonImage(false);
        t.Panel->UpdateCollapseButtonImage(true);  // replaces the picture, adds no second one
        TFrameCaption* caption = t.Panel->CollapseButton->GetCaption();
        // Counts the caption's image children by name instead of stopping at the first, because a
        // second update that added a picture instead of replacing it would otherwise go unnoticed.
        int32_t images = 0;
        TFrameImage* shown = nullptr;
        for (int32_t i = 0; i < caption->ChildCount(); ++i)
            if (caption->GetChild(i)->GetName() == u"frameimage") {
                ++images;
                shown = dynamic_cast<TFrameImage*>(caption->GetChild(i));
            }
        ASSERT_EQ(images, 1);
        ASSERT_TRUE(shown && shown->GetImage());
        EXPECT_EQ(shown->GetImage()->Params.Width, int32_t(std::trunc(side * ppi / 96)));
    }
}

// Time moves only when the test sets now, and the call is made only from Update. A notice with
// false starts or restarts the wait; one with true only pushes back a wait already running. The
// numbers place the wait above 35 ms (1075 to 1110, no call) and at 51 ms or less (1075 to 1126,
// one call).
TEST(MainLayout, TwoFolderNoticesThirtyMsApartGiveOneCallAfterTheWait)
{
    TLayoutTree t(96, 96);
    auto* middle = HandToParent(
        new TKOVFormMiddlePanel(t.Panel->UpperArea->CreateChildFrame(), t.Panel->UpperArea, &t.State),
        u"MiddlePanel");
    // Starts at 1000 and not at 0, because a FolderChangeTick of 0 means that nothing is pending.
    int64_t now = 1000;
    int32_t calls = 0;
    // The clock is replaced before the first notice, so every tick the panel stores and every one
    // it compares come from the same time line.
    middle->Clock = [&] { return now; };
    middle->OnFolderChanged = [&] { ++calls; };
    middle->FolderChangeNotice(true);
    EXPECT_EQ(middle->FolderChangeTick, 0) << "a postponing notice alone starts nothing";
    middle->FolderChangeNotice(false);
    now = 1030;
    middle->FolderChangeNotice(false);
    now = 1060;
    middle->Update();
    EXPECT_EQ(calls, 0) << "30 ms after the second notice";
    now = 1075;
    middle->FolderChangeNotice(true);  // postpones the pending call
    now = 1110;
    // Without the postponing notice this would be 80 ms after the last one and the call would
    // already have been made; counted from 1075 it is only 35 ms.
    middle->Update();
    EXPECT_EQ(calls, 0);
    now = 1126;
    middle->Update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(middle->FolderChangeTick, 0);
    now = 2000;
    middle->Update();
    EXPECT_EQ(calls, 1) << "nothing pending: no second call";
}

// Uses the shared main window fixture unchanged. Its tests call Open themselves, so what has to be
// prepared beforehand can still be done in the test body.
class GuiMainLayout : public MainWindowTest {};

// SlideViewHeight and TimelineHeight are two stored values and the tab decides which one is in
// use. The test gives each a height of its own (220 and 300) and switches back and forth, so a
// value written to the wrong one would show up after the next switch.
TEST_F(GuiMainLayout, EachLayoutKeepsItsHeightAcrossTheTabs)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    ASSERT_TRUE(p && Frame->MiddlePanel);
    EXPECT_EQ(p->ViewTabs->TabIndex, 0);
    EXPECT_FALSE(p->ZoomInButton->GetVisible()) << "zoom buttons only for the timeline";
    Frame->SetLowerAreaHeight(220);
    EXPECT_EQ(p->LowerArea->Height(), 220);
    p->ViewTabs->SetTabIndex(1);
    EXPECT_TRUE(Frame->LayoutState.TimelineMode);
    EXPECT_EQ(Frame->State.SlidePanelMode, 1);
    EXPECT_TRUE(p->ZoomInButton->GetVisible());
    EXPECT_TRUE(Frame->MiddlePanel->TimelineStrip->GetVisible());
    EXPECT_EQ(p->LowerArea->Height(), 250) << "the timeline's own default";
    // A drag of the splitter in the timeline layout stores the timeline's height only.
    p->HorzSplitter->SetPosition(0, p->HorzSplitter->GetPosition().Y - 50);
    // Moving the bar up by 50 gives those 50 to the lower area: 250 + 50 = 300. The slide list's
    // 220 must stay, as the move was made under the other tab.
    EXPECT_EQ(Frame->LayoutState.TimelineHeight, 300);
    EXPECT_EQ(Frame->LayoutState.SlideViewHeight, 220);
    p->ViewTabs->SetTabIndex(0);
    EXPECT_FALSE(Frame->LayoutState.TimelineMode);
    EXPECT_FALSE(Frame->MiddlePanel->TimelineStrip->GetVisible());
    EXPECT_EQ(p->LowerArea->Height(), 220);
    p->ViewTabs->SetTabIndex(1);
    EXPECT_EQ(p->LowerArea->Height(), 300);
}

// View > Timeline, View > Slides and the layout keys (Ctrl+Tab's neighbours 100005/100006)
// switch the tab and its layout as a click on the tab does.
TEST_F(GuiMainLayout, TheViewMenuAndTheLayoutKeysSwitchTheTab)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    ASSERT_TRUE(p && Frame->MiddlePanel);
    struct TStep {
        int32_t Id;
        int32_t Tab;
        const char* Why;
    };
    // The steps are one sequence, each starting from the tab the last one left. 14004 is a switch
    // that goes back when run again, so swapping rows changes what is expected, while 14003 goes
    // to the slides.
    for (const TStep& s : {TStep{14004, 1, "View > Timeline"}, TStep{14004, 0, "again: back"},
                           TStep{14004, 1, "View > Timeline"}, TStep{14003, 0, "View > Slides"},
                           TStep{100005, 1, "the next layout"}, TStep{100006, 0, "the one before"}}) {
        SCOPED_TRACE(s.Why);
        TAction* a = Frame->RootActions->FindById(s.Id);
        ASSERT_NE(a, nullptr);
        a->Execute();
        EXPECT_EQ(p->ViewTabs->TabIndex, s.Tab);
        // One switch has to keep five things in step: the tab, ViewMode, TimelineMode,
        // SlidePanelMode and the timeline strip. SlidePanelMode is 0 under the slides tab only
        // because the table view is off here; with it on, the value would be 2.
        EXPECT_EQ(Frame->State.ViewMode, s.Tab);
        EXPECT_EQ(Frame->LayoutState.TimelineMode, s.Tab == 1);
        EXPECT_EQ(Frame->State.SlidePanelMode, s.Tab == 1 ? 1 : 0);
        EXPECT_EQ(Frame->MiddlePanel->TimelineStrip->GetVisible(), s.Tab == 1);
    }
}

// Goes in by the button and out by the frame's own method, so both routes have to lead to the same
// switch. The heights are read beforehand, because the way back must restore them and not some
// default.
TEST_F(GuiMainLayout, MaximisingAndBackRestoresTheSplitter)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    const int32_t splitterY = p->HorzSplitter->GetPosition().Y;
    const int32_t lower = p->LowerArea->Height();
    // The image child is looked up once and its pointer is used again after the click. That works
    // as long as a change of picture gives this same child a new image and does not create another
    // child.
    TFrameImage* picture = nullptr;
    for (int32_t i = 0; i < p->CollapseButton->GetCaption()->ChildCount(); ++i)
        if (p->CollapseButton->GetCaption()->GetChild(i)->GetName() == u"frameimage")
            picture = dynamic_cast<TFrameImage*>(p->CollapseButton->GetCaption()->GetChild(i));
    ASSERT_TRUE(picture);
    TImage* expanded = picture->GetImage();
    p->CollapseButton->Click();
    EXPECT_TRUE(Frame->LayoutState.SlidesMaximized);
    EXPECT_FALSE(p->UpperArea->GetVisible());
    EXPECT_FALSE(p->HorzSplitter->GetVisible());
    // At scale 1 the lower area takes all but the three strips, which is 33 + 41 + 23 = 97 less
    // than the panel's height; the hidden splitter takes nothing.
    EXPECT_EQ(p->LowerArea->Height(), p->Height() - 33 - 41 - 23) << "all between the strips";
    EXPECT_NE(picture->GetImage(), expanded);
    // A splitter move while maximised is not stored.
    p->HorzSplitter->SetPosition(0, 200);
    EXPECT_EQ(Frame->LayoutState.SlideViewHeight, lower);
    Frame->ToggleSlidesMaximized();
    EXPECT_FALSE(Frame->LayoutState.SlidesMaximized);
    EXPECT_TRUE(p->UpperArea->GetVisible());
    EXPECT_TRUE(p->HorzSplitter->GetVisible());
    // The height comes from the stored SlideViewHeight, which the move to 200 above did not touch.
    // Had that move been stored, the list would come back at the wrong size.
    EXPECT_EQ(p->LowerArea->Height(), lower);
    EXPECT_EQ(p->HorzSplitter->GetPosition().Y + p->HorzSplitter->Height(), splitterY + 6)
        << "the bar's lower edge is back where it was";
    // The timeline tab while maximised first brings the normal layout back.
    Frame->ToggleSlidesMaximized();
    p->ViewTabs->SetTabIndex(1);
    EXPECT_FALSE(Frame->LayoutState.SlidesMaximized);
    EXPECT_TRUE(p->UpperArea->GetVisible());
    EXPECT_TRUE(Frame->LayoutState.TimelineMode);
}

TEST_F(GuiMainLayout, WheelZoomStepsAndLimits)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    // The normal layout: 10 pixels a step, growing only while at most 400, down to 140.
    Frame->ZoomSlidePanel(1);
    // One step up from the default slide list height: 180 + 10 = 190.
    EXPECT_EQ(p->LowerArea->Height(), 190);
    Frame->SetLowerAreaHeight(401);
    // The 400 is a condition for growing, checked against the present height, so all three steps
    // are ignored at 401. Shrinking is not bound by it, as the next step to 391 shows.
    Frame->ZoomSlidePanel(3);
    EXPECT_EQ(p->LowerArea->Height(), 401) << "no growth above 400";
    Frame->ZoomSlidePanel(-1);
    EXPECT_EQ(p->LowerArea->Height(), 391);
    Frame->SetLowerAreaHeight(145);
    Frame->ZoomSlidePanel(0);
    EXPECT_EQ(p->LowerArea->Height(), 140) << "steps of 0 shrink, to 140 at least";
    // The maximised list: 5 percent a step, between 100 and 1024, growing only up to 500.
    Frame->ToggleSlidesMaximized();
    // Worked at 5 percent: 160 gains 8 and becomes 168; 168 less 5 percent is 159.6, shown as 160;
    // 102 would fall to 96.9 and is held at 100. From 500 a step still runs and ends at 525, and
    // from there growth stops.
    struct {
        int32_t From, Steps, To;
    } const steps[] = {
        {160, 1, 168}, {168, -1, 160}, {102, -1, 100}, {500, 1, 525}, {525, 1, 525},
    };
    for (const auto& s : steps) {
        // The size is set anew for every row, so no row depends on the one before it.
        Frame->SlideItemSize = s.From;
        Frame->ZoomSlidePanel(s.Steps);
        EXPECT_EQ(Frame->SlideItemSize, s.To) << s.From << " by " << s.Steps;
    }
    // Its size is kept for the next time.
    Frame->SlideItemSize = 240;
    // Leaving the maximised list is what copies the present item size into LayoutState, so the
    // stored value is read only after this call.
    Frame->ToggleSlidesMaximized();
    EXPECT_EQ(Frame->LayoutState.FullScrSlideItemSize, 240);
}

// SlidePanelMode is 0 for the plain list, 1 for the timeline and 2 for the table.
// TableViewOfSlideList remembers the choice between 0 and 2 while the timeline shows, and the
// switch must leave both alone during that time.
TEST_F(GuiMainLayout, TheTableSwitchAlternatesInTheSlideListAndWaitsInTheTimeline)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Frame->State.SlidePanelMode, 0);
    // The menu command and the direct call further down both turn the same switch, so the second
    // one undoes the first.
    Frame->RunCommand(4, 14006, nullptr);
    EXPECT_EQ(Frame->State.SlidePanelMode, 2);
    EXPECT_TRUE(Frame->LayoutState.TableViewOfSlideList);
    Frame->HorzPanel->ViewTabs->SetTabIndex(1);
    Frame->ToggleSlideListTable();
    EXPECT_EQ(Frame->State.SlidePanelMode, 1) << "nothing while the timeline shows";
    Frame->HorzPanel->ViewTabs->SetTabIndex(0);
    EXPECT_EQ(Frame->State.SlidePanelMode, 2) << "the stored choice comes back";
    Frame->ToggleSlideListTable();
    EXPECT_EQ(Frame->State.SlidePanelMode, 0);
    EXPECT_FALSE(Frame->LayoutState.TableViewOfSlideList);
}

TEST_F(GuiMainLayout, TheSizeSliderZoomsTheFileListOrTheMaximisedSlideList)
{
    // The slider is an item of the toolbar files, so they have to be in place before Open reads
    // them; otherwise FindItem has nothing to return.
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f, ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    ASSERT_NE(Open(), nullptr);
    TFrameControl* item = Frame->ToolEvents->Store->FindItem(u"filelistsize");
    ASSERT_TRUE(item);
    auto* slider = item->FindTag<TToolScrollHelper>();
    ASSERT_TRUE(slider && slider->OnSlide && slider->OnPopup);
    // Reads the hint anew on each call, because its text changes with the layout. An item without
    // a hint or without lines gives an empty string.
    const auto hint = [&] {
        TFrameControlHint* h = GetControlHint(item);
        return h && !h->Lines.empty() ? UnicodeToUTF8(h->Lines[0]) : std::string();
    };
    EXPECT_EQ(hint(), "Filelist size");
    // Setting the value and calling OnSlide by hand takes the place of a drag. Which size it
    // changes depends on the layout at that moment: the file list normally, the slide list when
    // maximised.
    slider->Value = 150;
    slider->OnSlide(slider, item, u"150", true);
    EXPECT_EQ(Frame->FileListZoom, 150);
    Frame->ToggleSlidesMaximized();
    EXPECT_EQ(hint(), "Slidelist size");
    slider->OnPopup(item);
    // Opening the popup loads the slider from the size now in charge, replacing the 150 left from
    // the file list: 184 / 160 = 1.15, so 115. The other way round, 200 percent of 160 gives the
    // 320 below.
    EXPECT_EQ(slider->Value, 115) << "the item size 184 in percent of 160";
    slider->Value = 200;
    slider->OnSlide(slider, item, u"200", true);
    EXPECT_EQ(Frame->SlideItemSize, 320);
    EXPECT_EQ(Frame->FileListZoom, 150) << "the file list keeps its zoom";
    Frame->ToggleSlidesMaximized();
    EXPECT_EQ(hint(), "Filelist size");
    // The slider still holds 200 from the slide list; only this call brings the file list's 150
    // back.
    slider->OnPopup(item);
    EXPECT_EQ(slider->Value, 150);
}

// Closing the window, freeing the program and opening again makes everything be read back from
// storage. The old window's pointers end there, so the panel is fetched again afterwards.
TEST_F(GuiMainLayout, TheTimelineLayoutComesBackAfterARestart)
{
    ASSERT_NE(Open(), nullptr);
    Frame->HorzPanel->ViewTabs->SetTabIndex(1);
    Frame->SetLowerAreaHeight(320);
    ASSERT_TRUE(CloseWindow());
    FreeKovProgram();
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    EXPECT_TRUE(Frame->LayoutState.TimelineMode);
    EXPECT_EQ(p->ViewTabs->TabIndex, 1);
    EXPECT_TRUE(p->ZoomInButton->GetVisible());
    EXPECT_TRUE(Frame->MiddlePanel->TimelineStrip->GetVisible());
    EXPECT_EQ(p->LowerArea->Height(), 320);
}

TEST_F(GuiMainLayout, TheSlidePanelsServicesAndDisablingTheWindow)
{
    ASSERT_NE(Open(), nullptr);
    TSlidePanelEvents* e = Frame->SlidePanelEvents;
    ASSERT_TRUE(e && e->OnShowPopupMenu && e->OnGetTimelineHeight && e->OnCanRenderThumbnails);
    // The service reports and sets the lower area's present height even here, where the slides tab
    // is showing and not the timeline.
    EXPECT_EQ(e->OnGetTimelineHeight(), Frame->HorzPanel->LowerArea->Height());
    EXPECT_EQ(e->OnGetToolbarExtraHeight(), Frame->HorzPanel->HorzSplitter->Height());
    e->OnSetTimelineHeight(260);
    EXPECT_EQ(Frame->HorzPanel->LowerArea->Height(), 260);
    // The timeline's menu opens at the rectangle's left and bottom edge.
    e->OnShowPopupMenu(nullptr, TRect{100, 200, 180, 230}, [] {});
    EXPECT_NE(NoteAt("Popup:100,230"), -1);
    EXPECT_TRUE(e->OnCanRenderThumbnails(nullptr));
    // Thumbnails are asked for twice with only this flag changed, so the refusal can come from
    // nothing else.
    Frame->ProgramBusy = true;
    EXPECT_FALSE(e->OnCanRenderThumbnails(nullptr)) << "no thumbnails while the program is busy";
    Frame->ProgramBusy = false;
    // Disabling works through two separate flags: ActionsDisabled goes up and the panel's controls
    // are disabled, while HideMenus must stay down. Enabling again has to undo both the controls
    // and the flag.
    Frame->SetUIEnabled(false);
    EXPECT_FALSE(Frame->HorzPanel->TopStrip->IsEnabled());
    EXPECT_FALSE(Frame->HorzPanel->ViewTabs->IsEnabled());
    EXPECT_TRUE(Frame->State.ActionsDisabled);
    EXPECT_FALSE(Frame->State.HideMenus) << "the menus stay";
    Frame->SetUIEnabled(true);
    EXPECT_TRUE(Frame->HorzPanel->TopStrip->IsEnabled());
    EXPECT_FALSE(Frame->State.ActionsDisabled);
}

// The timeline's row, clip and video commands of the main window's menus, on a new project
// with three rows of music: none is a stub any more.
TEST_F(GuiMainLayout, TheTimelinesRowClipAndVideoCommandsRunOnTheTimeline)
{
    ASSERT_NE(Open(), nullptr);
    // Takes the place of the new project dialog: it accepts at once and leaves the values passed
    // by reference as they are.
    Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
    Frame->NewProject();
    TKovProject* project = Frame->GetProject();
    ASSERT_TRUE(project);
    for (int32_t i = 0; i < 3; ++i)
        project->Slides->AddNew(false)->SetDuration(2000);
    // The rows are written straight into the project's music object, one clip each, named so that
    // their order can be read from the files. A volume of 30 differs from the 100 that the reset
    // must give.
    for (const char* name : {"a", "b", "c"}) {
        TIniObject* track = TIniObject::Create(project->GetMusicObject(),
                                               UTF8ToUnicode(std::string("T") + name),
                                               u"TMusicTrack");
        TIniObject* item = TIniObject::Create(track, u"I", u"TMusicItem");
        TIniList::WriteString(item, u"FileName", UTF8ToUnicode(std::string("/m/") + name + ".wav"));
        TIniList::WriteString(item, u"GUID", UTF8ToUnicode(std::string("{C") + name + "}"));
        TIniList::WriteString(item, u"Duration", u"3000");
        TIniList::WriteString(item, u"Volume", u"30");
    }
    Frame->HorzPanel->ViewTabs->SetTabIndex(1);
    TKovTimeline* tl = Frame->SlidePanel->Timeline;
    ASSERT_TRUE(tl);
    // The rows must be counted after a refresh, since they were written to the project's data and
    // not added through the timeline.
    tl->Refresh(true);
    ASSERT_EQ(tl->WaveTracks->GetTrackCount(), 3);
    std::vector<std::string> stubs;
    // Collects the name of any command that still ends in a stub; the list has to be empty at the
    // end.
    Frame->OnStubCommand = [&](const std::string& name, TAction*) { stubs.push_back(name); };
    // Joins the first clip's file of every row, top to bottom, each followed by a space. The at(0)
    // throws on a row without clips, so every row needs one.
    auto files = [&] {
        std::string s;
        for (int32_t i = 0; i < tl->WaveTracks->Tracks->GetCount(); ++i)
            s += UnicodeToUTF8(tl->WaveTracks->Tracks->GetTrack(i)->Items.at(0).FileName) + " ";
        return s;
    };
    // Looks the row up again on each call, so no reference to a clip is kept across a command that
    // may rebuild or move the rows.
    auto model = [&](int32_t row) -> TTrackFile& {
        return tl->WaveTracks->Tracks->GetTrack(row)->Items.at(0);
    };
    // The commands act on the active row and, for clips, on its selected clip, so both are set
    // here as a user's click would.
    auto focus = [&](int32_t row, bool selectClip) {
        TWaveTrack* r = tl->WaveTracks->GetTrack(row);
        tl->Content->SetActiveControl(r);
        if (selectClip)
            r->GetItem(0)->SetSelected(true);
    };
    focus(1, false);
    Frame->RunCommand(3, 505, nullptr);
    EXPECT_EQ(files(), "/m/b.wav /m/a.wav /m/c.wav ") << "move up";
    // Runs without a new focus call, so the focus has to travel with the moved row. b is now at
    // the top and goes back down to give a, b, c; had the focus stayed on the second place, a
    // would move and give b, c, a.
    Frame->RunCommand(3, 506, nullptr);
    EXPECT_EQ(files(), "/m/a.wav /m/b.wav /m/c.wav ") << "move down";
    focus(2, true);
    Frame->RunCommand(3, 511, nullptr);
    EXPECT_EQ(model(2).Volume, 100) << "the clip's volume reset";
    EXPECT_EQ(model(0).Volume, 30);
    project->Slides->SetCurrentIndex(1, true);
    focus(0, true);
    Frame->RunCommand(3, 507, nullptr);
    EXPECT_EQ(model(0).LinkIndex, 1) << "linked to the current slide";
    // Row and clip are chosen again, so the second run meets the same clip whatever the first did
    // to the selection.
    focus(0, true);
    Frame->RunCommand(3, 507, nullptr);
    EXPECT_EQ(model(0).LinkIndex, -1) << "the same command unlinks a linked clip";
    std::string info;
    Frame->SlideHooks.FileInfo = [&](const UnicodeString& file, int32_t kind) {
        info = UnicodeToUTF8(file) + ":" + std::to_string(kind);
    };
    focus(1, true);
    Frame->RunCommand(3, 513, nullptr);
    EXPECT_EQ(info, "/m/b.wav:2") << "the clip's file information, as audio";
    // The slide menu's video commands act on the current slide: none on slide 1 (no video),
    // then slide 2's video gives its sound to a new row and is trimmed at the cursor.
    const int32_t states = project->Undo->GetStateCount();
    project->Slides->SetCurrentIndex(0, true);
    for (int32_t id : {3027, 3028, 3029})
        Frame->RunCommand(2, id, nullptr);
    EXPECT_EQ(project->Undo->GetStateCount(), states);
    TSlide* second = project->Slides->GetItem(1);
    // The video is written directly into the slide's data. This adds no undo state of its own,
    // which is why the total at the end is states + 2.
    TIniObject* video = TIniObject::Create(second->GetRootContainer(), u"V", u"Video");
    TIniList::WriteString(video, u"FileName", u"/m/film.mp4");
    TIniList::WriteString(video, u"ImageIndex", u"1");
    TIniList::WriteString(video, u"Duration", u"1500");
    project->Slides->SetCurrentIndex(1, true);
    Frame->RunCommand(2, 3027, nullptr);
    ASSERT_EQ(tl->WaveTracks->Tracks->GetCount(), 4);
    EXPECT_EQ(UnicodeToUTF8(model(3).FileName), "/m/film.mp4");
    EXPECT_EQ(model(3).Start, second->GetStartTime());
    // The cursor is put 500 after the slide's start, so trimming cuts its 2000 down to exactly
    // 500.
    tl->SetCursorTime(second->GetStartTime() + 500, false);
    Frame->RunCommand(2, 3029, nullptr);
    EXPECT_EQ(second->GetDuration(), 500) << "trimmed at the cursor";
    EXPECT_EQ(project->Undo->GetStateCount(), states + 2);
    // The streamed name is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(stubs.empty()) << stubs.front();
    // The test has changed the project. The flag is taken down and the save question gets a fixed
    // answer, so closing the window does not wait for anyone.
    GetKovProgram()->ProjectModified = false;
    Frame->Questions.SaveChanges = [] { return 1; };
}

}  // namespace
}  // namespace kov
