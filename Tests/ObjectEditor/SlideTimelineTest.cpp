// The slide timeline control on a slide loaded from text, without a window: lines follow the
// objects selected in the tree, the axis widens for keyframes outside the slide, a 0 ms slide
// and too narrow a control, the cursor kept in "$trackpos", playback on an injected clock, the
// selected line, the lines' scroll bar, the shared theme, and the tool bar queries.
#include "ObjectEditorBackEnd.h"
#include "qxKovSlideTimeline.h"

#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovShowDocument.h"
#include "SlideTestSupport.h"
#include "KovObjectEditorCommands.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include "qxFrameInputBox.h"
#include "qxFrameOptionsList.h"
#include "qxControlsCommon.h"
#include "qxFrameList.h"
#include "qxFrameMediaControls.h"
#include "qxIni.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideView3D.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"

namespace kov::test {
namespace {

// Builds one object block with the name in braces as its GUID, which is what P() searches for.
// inner holds whole lines, such as keys or the blocks made by Key(), and goes in front of the
// closing "end".
std::string TimelineObj(const char* name, const char* type, std::string_view inner = "")
{
    return std::string("object ") + name + ":" + type + "\nGUID={" + name + "}\n" +
           std::string(inner) + "end\n";
}

// The duration in ms is written as the end time of the only slide, which starts at 0, so both are
// the same number. rootKeys go into the root block before the objects and must end in a newline.
std::string TimelineSlide(int32_t duration, std::string_view objects,
                          std::string_view rootKeys = "")
{
    return "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=" + std::to_string(duration) +
           "\n[Slide1]\nobject Container:Root\n" + std::string(rootKeys) +
           std::string(objects) + "end\n";
}

// The default slide: three boxes, B with keyframes at 1000 and 3000 ms.
std::string ThreeBoxes(int32_t duration = 5000, std::string_view rootKeys = "")
{
    return TimelineSlide(duration,
                         TimelineObj("A", "Box") +
                             TimelineObj("B", "Box",
                                         Key(1000, 3, "") + Key(3000, 3, "")) +
                             TimelineObj("C", "Box"),
                         rootKeys);
}

// The time in ms that the test player reads, moved on by hand. It is one variable for the whole
// file and each new TTimelineWorld sets it to 0, so a second world made in a test also turns back
// the clock of the first.
int64_t gTimelineClock = 0;

// Player is the first member, so it is in place before the constructor makes the timeline and goes
// only after World and Ui are destroyed. Tree, Timeline and Slide are plain pointers that the
// struct does not free.
struct TTimelineWorld {
    // The timeline plays on the test's clock.
    TBackEndScope<TObjectEditorBackEnd> Player{
        ObjectEditorBackEnd(), {.MusicPlayer = [] {
            auto p = New<TClockMusicPlayer>();
            // The variable is read at each call, so a test moves playback on by changing
            // gTimelineClock and then calling Update.
            p->Clock = [] { return gTimelineClock; };
            return TRef<TSlideTimelinePlayer>(p);
        }}};
    TFixedTree Ui;
    TSlideWorld World;
    TKovObjectTree* Tree = nullptr;
    TSlideTimeline* Timeline = nullptr;
    TKovSlide* Slide = nullptr;

    // The default width of 828 is 200 for the names, two margins of 64 and 500 for the times, so a
    // slide of 5 s gets about 0.1 pixels a ms.
    explicit TTimelineWorld(const std::string& text, int32_t width = 828, int32_t height = 200)
    {
        gTimelineClock = 0;
        Tree = CreateObjectTree(Ui.Root.Get());
        Tree->SetBoundsRect({0, 0, 200, 280});
        Timeline = CreateSlideTimeline(Ui.Root.Get(), Ui.Root.Get(), false, nullptr);
        Timeline->SetBoundsRect({0, 0, width, height});
        Timeline->SetObjectsTree(Tree);
        Slide = World.Load(text);
        Tree->SetRoot(Slide->Props);
    }
    TKovObjectProps* P(const char* name)
    {
        return Slide->Props->FindInTree(Bytes(std::string("{") + name + "}"));
    }
    // Selects exactly these objects in the tree (the first focused) and tells the timeline.
    void Select(std::initializer_list<const char*> names)
    {
        // An empty list is allowed: it leaves no object selected and so no lines.
        std::vector<TKovObjectProps*> list;
        for (const char* n : names)
            list.push_back(P(n));
        Tree->SelectProps(list);
        // The change event is raised by hand once the selection is complete, so the timeline
        // rebuilds its lines from the final state and in one go.
        Tree->List->Change(nullptr);
    }
    std::string LineNames() const
    {
        // Names the lines from top to bottom. They follow the tree's row order, so the object that
        // stands last in the text comes first.
        std::string s;
        for (TObjectLine* l : Timeline->Lines)
            s += (s.empty() ? "" : " ") + Std(l->Props->Name);
        return s;
    }
};

TEST(SlideTimeline, LinesFollowTheObjectsSelectedInTheTree)
{
    TTimelineWorld w(ThreeBoxes());
    w.Select({"A", "C"});
    EXPECT_EQ(w.Timeline->SlideProps, w.Slide->Props);
    EXPECT_EQ(w.LineNames(), "C A") << "depth first, last child first";
    // A line is 25 pixels high, so the second starts at 25 and the two together need 50.
    EXPECT_EQ(w.Timeline->Lines[1]->GetPosition().Y, 25);
    EXPECT_EQ(w.Timeline->LinesHeight, 50);
    // A was named first and so has the tree's focus, although its line is the second one.
    ASSERT_NE(w.Timeline->SelectedLine, nullptr);
    EXPECT_EQ(Std(w.Timeline->SelectedLine->Props->Name), "A") << "the tree's focused row";
    EXPECT_TRUE(w.Timeline->SelectedLine->Selected);
    EXPECT_FALSE(w.Timeline->Lines[0]->Selected);
    w.Select({"B"});
    EXPECT_EQ(w.LineNames(), "B");
    EXPECT_EQ(w.Timeline->Lines.size(), 1u) << "the surplus line is freed";
    w.Select({});
    EXPECT_EQ(w.Timeline->GetLineCount(), 0);
    EXPECT_EQ(w.Timeline->GetSelectedLine(), nullptr);
    // With no line the queries return false or -1 and need no selected object to work on.
    uint8_t type = 0;
    EXPECT_FALSE(w.Timeline->GetSelectedObjectType(type)) << "no object: the queries do nothing";
    EXPECT_FALSE(w.Timeline->HasKeyFramesAtCursor());
    EXPECT_EQ(w.Timeline->IndexOfSelectedObject(), -1);
}

TEST(SlideTimeline, ZeroLengthSlideDisablesTheButtonsAndRefusesPlay)
{
    TTimelineWorld w(ThreeBoxes(0));
    w.Select({"A"});
    EXPECT_TRUE(w.Timeline->Disabled);
    // A slot may be null, so each one is checked before its button is used.
    for (int32_t i = 1; i <= 7; ++i)
        if (TFrameMediaButton* b = w.Timeline->Buttons[i]) {
            SCOPED_TRACE(UnicodeToUTF8(b->GetName()));
            EXPECT_FALSE(b->IsEnabled());
        }
    w.Timeline->SetPlaying(true);
    EXPECT_FALSE(w.Timeline->Playing);
    // No length means no scale: 0 pixels a ms, and an offset of 1000000 that puts everything
    // placed by time far outside the control.
    EXPECT_EQ(w.Timeline->Axis.PixelsPerMs, 0);
    EXPECT_EQ(w.Timeline->Axis.TimeOffsetX, 1000000);
}

TEST(SlideTimeline, KeyframeBeforeTheSlideWidensTheAxis)
{
    TTimelineWorld w(TimelineSlide(4499, TimelineObj("A", "Box", Key(-500, 3, "") +
                                                                      Key(2000, 3, ""))));
    w.Select({"A"});
    // With the end counted in, the span is 4499 + 500 + 1 = 5000 ms. The earliest keyframe takes
    // the place at 264 that time 0 has on a plain slide, and time 0 moves 50 pixels to the right.
    const TSlideTimeAxis& a = w.Timeline->Axis;
    EXPECT_EQ(a.MinTime, -500);
    EXPECT_EQ(a.MaxTime, 4499);
    EXPECT_DOUBLE_EQ(a.PixelsPerMs, 0.1) << "(828 - 200 - 128) / 5000";
    EXPECT_EQ(a.TimeOffsetX, 64 + 50);
    EXPECT_EQ(w.Timeline->TimeToX(-500), 200 + 64);
}

TEST(SlideTimeline, TooNarrowAControlPutsEverythingOffScreen)
{
    // The name column and the two margins take all 328 pixels, so no room is left for the times. A
    // position cannot be turned back into a time then, and XToTime gives 0.
    TTimelineWorld w(ThreeBoxes(), 200 + 128);
    w.Select({"A"});
    EXPECT_LE(w.Timeline->Axis.PixelsPerMs, 0.0001);
    EXPECT_EQ(w.Timeline->Axis.TimeOffsetX, 1000000);
    EXPECT_EQ(w.Timeline->XToTime(300, false), 0);
}

TEST(SlideTimeline, CursorIsStoredInTheSlideRootAndReadBack)
{
    {
        TTimelineWorld w(ThreeBoxes());
        w.Select({"A"});
        std::vector<std::string> seen;
        // Collects the names of the reported changes, so the check below shows that exactly one
        // came and that it was "time".
        w.Timeline->OnChange = [&](const UnicodeString& name) { seen.push_back(UnicodeToUTF8(name)); };
        EXPECT_TRUE(w.Timeline->MoveCursor(1234.5, false));
        EXPECT_EQ(KeyText(w.Slide->Props->Node, u"$trackpos"), "1234.5");
        EXPECT_EQ(seen, std::vector<std::string>{"time"});
        // 1234.5 ms at about 0.1 pixels a ms is 123.4 pixels right of 264. The tracker stands on a
        // whole pixel, so the fraction is lost.
        EXPECT_EQ(w.Timeline->Tracker->GetPosition().X, 200 + 64 + 123) << "x = 387.45";
        // The result is false when the time had to be clamped, yet the cursor still moves, here to
        // the end at 5000. A caller must not read false as "nothing happened".
        EXPECT_FALSE(w.Timeline->MoveCursor(9000, false)) << "past the end: clamped";
        EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 5000);
    }
    TTimelineWorld w(ThreeBoxes(5000, "$trackpos=2500\n"));
    w.Select({"A"});
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 2500) << "read back on the rebuild";
    struct Row {
        const char* Keys;
        double Cursor;
        const char* Why;
    };
    const Row rows[] = {
        {"", 0, "missing: 0"},
        {"$trackpos=99999\n", 5000, "past the end: the end"},
        {"$trackpos=-5\n", 0, "before the start: 0"},
        {"$trackpos=abc\n", 0, "no number: 0"},
        {"$trackpos=nan\n", 0, "not a number: 0"},
    };
    // Each stored text gets a slide of its own. Whatever the text says, the cursor has to end up
    // inside 0 to 5000, as the axis and the tracker are placed from it.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TTimelineWorld v(ThreeBoxes(5000, r.Keys));
        v.Select({"A"});
        EXPECT_DOUBLE_EQ(v.Timeline->CursorTime, r.Cursor);
    }
}

TEST(SlideTimeline, PlaybackFollowsTheClockAndStopsAtTheEnd)
{
    TTimelineWorld w(ThreeBoxes());
    w.Select({"A"});
    // 1000 is where playing begins. It is the time that Stop returns to, and the value that stays
    // in "$trackpos" while the cursor runs on.
    w.Timeline->MoveCursor(1000, true);
    w.Timeline->SetPlaying(true);
    ASSERT_TRUE(w.Timeline->Playing);
    EXPECT_TRUE(w.Timeline->Tracker->Smooth);
    EXPECT_EQ(w.Timeline->PlayButton->ImageIndex, mlPause);
    // The first Update starts the music with the clock at 0. The next one sees 400 on the clock
    // and puts the cursor at 1000 + 400 = 1400.
    w.Timeline->Update();
    gTimelineClock = 400;
    w.Timeline->Update();
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 1400);
    EXPECT_TRUE(w.Timeline->KeepUpdating);
    EXPECT_EQ(KeyText(w.Slide->Props->Node, u"$trackpos"), "1000") << "not stored while playing";
    w.Timeline->Stop();
    EXPECT_FALSE(w.Timeline->Playing);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 1000) << "back to where playing began";
    EXPECT_EQ(w.Timeline->PlayButton->ImageIndex, mlPlay);
    w.Timeline->SetPlaying(true);
    // Again one Update starts the music before the clock moves. The jump of 5000 from 1000 would
    // reach 6000, so the cursor halts at the slide's end and playing is over.
    w.Timeline->Update();
    gTimelineClock += 5000;
    w.Timeline->Update();
    EXPECT_FALSE(w.Timeline->Playing) << "the slide's end stops playback";
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 5000);
}

TEST(SlideTimeline, PlayingDrivesTheSlideView)
{
    TTimelineWorld w(ThreeBoxes());
    TSlideView3D* view = HandToParent(new TSlideView3D(w.Ui.Root.Get()), u"");
    view->SetBoundsRect({0, 0, 160, 120});
    // The objects are placed for time 0 before the view takes the slide.
    w.Slide->UpdateAndPlace(0, false, true);
    view->SetSlideObject(w.Slide);
    w.Timeline->SlideView = view;
    w.Select({"A", "B"});
    EXPECT_EQ(view->SelectedCount(), 2) << "the lines' objects selected in the view";
    EXPECT_EQ(view->GetHandleIndex(), -1) << "two lines: no cursor object";
    w.Select({"B"});
    // The view's selection is replaced and not added to: A, selected a moment ago, is no longer
    // counted.
    EXPECT_EQ(view->SelectedCount(), 1);
    EXPECT_EQ(view->GetHandleIndex(), 0) << "the cursor before B's first keyframe: handles";
    // B's keyframes are at 1000 and 3000, so 2000 lies strictly between them and there is no
    // keyframe for the handles to change.
    w.Timeline->MoveCursor(2000, true);
    EXPECT_DOUBLE_EQ(view->SlideTime, 2000) << "the view shows the cursor's time";
    EXPECT_EQ(view->GetHandleIndex(), -1) << "between B's keyframes: outlines only";
    w.Timeline->SetPlaying(true);
    EXPECT_TRUE(view->Playing);
    w.Timeline->Update();  // the boxes are ready at once: the music starts
    // The clock moves by 250 after the start, so timeline and view both have to show 2000 + 250 =
    // 2250.
    gTimelineClock += 250;
    w.Timeline->Update();
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 2250);
    EXPECT_DOUBLE_EQ(view->SlideTime, 2250);
    w.Timeline->SetPlaying(false);
    EXPECT_FALSE(view->Playing);
    // World is destroyed before Ui, as members go in reverse order, and the view is a child in Ui.
    // The timeline therefore lets go of the view, and the view of the slide, while all three still
    // exist.
    w.Timeline->SlideView = nullptr;
    view->ClearSlide();
}

TEST(SlideTimeline, ForgetsATreeAndAViewFreedFirst)
{
    TTimelineWorld w(ThreeBoxes());
    TSlideView3D* view = HandToParent(new TSlideView3D(w.Ui.Root.Get()), u"");
    w.Timeline->SetSlideView(view);
    w.Select({"A"});
    // Playback is on when the view goes, so the later Update and Stop have to cope with a playing
    // state that has no view.
    w.Timeline->SetPlaying(true);
    // Both controls are freed ahead of the timeline and inside one frame update. Nobody clears the
    // timeline's pointers by hand, so it has to drop them itself.
    BeginFrameUpdate();
    Free(view);
    Free(w.Tree);
    EndFrameUpdate();
    EXPECT_EQ(w.Timeline->SlideView, nullptr);
    EXPECT_EQ(w.Timeline->ObjectsTree, nullptr);
    w.Timeline->Update();
    w.Timeline->Stop();
    w.Timeline->Refresh();
    EXPECT_EQ(w.Timeline->GetLineCount(), 0) << "no tree: no selected objects";
}

TEST(SlideTimeline, StopAfterPlayingFromTheEndReturnsToTheStart)
{
    TTimelineWorld w(ThreeBoxes());
    w.Select({"A"});
    // 4999.5 lies less than 1 ms before the end at 5000, where nothing is left to play. Playback
    // therefore starts from 0, and Stop returns to that start and not to 4999.5.
    w.Timeline->MoveCursor(4999.5, true);
    w.Timeline->SetPlaying(true);
    EXPECT_DOUBLE_EQ(w.Timeline->PlayStart, 0) << "within 1 ms of the end";
    w.Timeline->Stop();
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 0);
    // Without playback there is no start to go back to, so Stop works as a rewind and the 300 set
    // here is given up.
    w.Timeline->MoveCursor(300, true);
    w.Timeline->Stop();
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 0) << "not playing: to 0";
}

TEST(SlideTimeline, OneLineIsTheSelectedLineEvenWhenNotFocused)
{
    TTimelineWorld w(ThreeBoxes());
    w.Select({"A", "B"});
    // This changes the flag of A. The change event raised after it makes the timeline drop A's
    // line, so B's is the only one left.
    w.Tree->SetObjectSelected(w.P("A"), false);
    w.Tree->List->Change(nullptr);
    ASSERT_EQ(w.LineNames(), "B");
    // With the stored line cleared, GetSelectedLine has to fall back on the only line there is.
    // The commands on the selected object depend on this.
    w.Timeline->SelectedLine = nullptr;  // the focus may sit on an unselected row
    ASSERT_NE(w.Timeline->GetSelectedLine(), nullptr);
    EXPECT_EQ(Std(w.Timeline->GetSelectedLine()->Props->Name), "B");
    uint8_t type = 0;
    EXPECT_TRUE(w.Timeline->GetSelectedObjectType(type));
    EXPECT_EQ(type, kotBox);
}

TEST(SlideTimeline, CursorObjectIsSetOnTheFirstMiddleOrLastKeyframe)
{
    TTimelineWorld w(TimelineSlide(5000, TimelineObj("A", "Box", Key(1000, 3, "") +
                                                                     Key(2000, 3, "") +
                                                                     Key(3000, 3, ""))));
    w.Select({"A"});
    struct Row {
        double T;
        bool On;
        const char* Why;
    };
    // Times are compared in whole ms, so 1000.4 counts as 1000. Before the first and after the
    // last keyframe the end one applies; between two of them there is none to set.
    const Row rows[] = {
        {500, true, "before the first"}, {1000.4, true, "on the first, rounded"},
        {1500, false, "between"},         {2000, true, "on the middle one"},
        {2500, false, "between"},         {4000, true, "after the last"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        w.Timeline->MoveCursor(r.T, true);
        EXPECT_EQ(!w.Timeline->CursorObject.IsEmpty(), r.On);
    }
}

TEST(SlideTimeline, ScrollBarShowsWhileTheLinesDoNotFit)
{
    // The clip box starts one pixel above the header's bottom: 31 + 60 pixels.
    TTimelineWorld w(ThreeBoxes(), 828, 31 + 60);
    // Three lines of 25 need 75 pixels in a box of 60, of which 59 count as the page, so the bar's
    // page is 59 / 75.
    w.Select({"A", "B", "C"});
    ASSERT_EQ(w.Timeline->ClipBox->Height(), 60);
    ASSERT_NE(w.Timeline->ScrollBar, nullptr);
    EXPECT_NEAR(w.Timeline->ScrollBar->Page(), 59.0 / 75.0, 1e-6);
    EXPECT_EQ(w.Timeline->ScrollBar->GetPosition().X,
              828 - w.Timeline->ScrollBar->Width());
    // 75 - 59 = 16 is the farthest offset, so the bar stands at 1, its end. The host rests at y 1
    // when nothing is scrolled, and at 1 - 16 = -15 now.
    w.Timeline->ScrollTo(16);
    EXPECT_NEAR(w.Timeline->ScrollBar->Position(), 1.0, 1e-6);
    EXPECT_EQ(w.Timeline->LinesHost->GetPosition().Y, 1 - 16);
    // Two lines need 50 pixels and fit. The offset has to go back to 0 along with the bar, or the
    // lines would stay shifted up with no bar to bring them back.
    w.Select({"A", "C"});
    EXPECT_EQ(w.Timeline->ScrollBar, nullptr) << "two lines fit: the bar goes";
    EXPECT_EQ(w.Timeline->ScrollOffset(), 0);
}

TEST(SlideTimeline, HeaderButtonsSitInARowWithTheirCommandHints)
{
    struct Row {
        int32_t Type, Command, Kind;
        const char* Why;
    };
    // Type finds the button, while Command and Kind give its hint text. The order of the rows
    // matters: each button's x is compared with that of the row before.
    const Row rows[] = {
        {1, 202, 0, "play"},          {0, 203, 0, "stop"},
        {11, 157, 2, "waveform"},     {8, 154, 0, "previous keyframe"},
        {9, 155, 0, "next keyframe"}, {5, 151, 0, "delete point"},
        {4, 150, 0, "add point"},
    };
    for (bool waveform : {false, true}) {
        TFixedTree ui;
        TSlideTimeline* t = CreateSlideTimeline(ui.Root.Get(), ui.Root.Get(), waveform, nullptr);
        EXPECT_TRUE(t->Disabled) << "no slide yet";
        EXPECT_FALSE(t->PlayButton->IsEnabled());
        int32_t x = 0;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.Why);
            TFrameMediaButton* b = t->ButtonOfType(r.Type);
            // The skipped row leaves x as it was, so the next button is still compared with the
            // last one that exists.
            if (r.Type == 11 && !waveform) {
                EXPECT_EQ(b, nullptr) << "no waveform button unless allowed";
                continue;
            }
            ASSERT_NE(b, nullptr);
            EXPECT_GT(b->GetPosition().X, x) << "left to right in table order";
            x = b->GetPosition().X;
            TFrameControlHint* hint = FindControlHint(b);
            ASSERT_NE(hint, nullptr);
            ASSERT_EQ(hint->Lines.size(), 1u);
            // The hint is built from the command table, so a changed command text changes the hint
            // with it and needs no edit here.
            EXPECT_EQ(hint->Lines[0], CommandText(r.Command, r.Kind, true));
        }
        // The name column is at least 200 pixels wide and grows when the buttons need more, which
        // also moves the start of the time axis.
        EXPECT_EQ(t->Axis.NameWidth, std::max(t->ButtonsEnd, 200));
        EXPECT_FALSE(t->WaveformShown);
        t->ToggleWaveform();
        EXPECT_EQ(t->WaveformShown, waveform) << "only when allowed";
    }
}

TEST(SlideTimeline, GlobalTimeShowsTheShowTimeInTheLabelOnly)
{
    TTimelineWorld w(ThreeBoxes());
    TSlideView3D* view = HandToParent(new TSlideView3D(w.Ui.Root.Get()), u"");
    // The offset added to the shown times comes from the view's base time, here one minute.
    view->BaseTime = 60000;
    w.Timeline->SlideView = view;
    w.Select({"A"});
    w.Timeline->MoveCursor(1500, true);
    EXPECT_EQ(w.Timeline->GetTimeOffset(), 0);
    // The switch changes only what GetTimeOffset returns. The cursor and "$trackpos" stay at 1500,
    // so a time read from either needs no conversion.
    w.Timeline->SetGlobalKeyFrameTime(true);
    EXPECT_EQ(w.Timeline->GetTimeOffset(), 60000);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 1500) << "times stay slide times";
    EXPECT_EQ(KeyText(w.Slide->Props->Node, u"$trackpos"), "1500");
    // Cleared before w takes its members down, so the timeline does not keep a pointer to the
    // view.
    w.Timeline->SlideView = nullptr;
}

TEST(SlideTimeline, TimelinesOfOneStyleSetShareTheirTheme)
{
    TFixedTree ui;
    TSlideTimeline* a = CreateSlideTimeline(ui.Root.Get(), ui.Root.Get(), false, nullptr);
    TSlideTimeline* b = CreateSlideTimeline(ui.Root.Get(), ui.Root.Get(), false, nullptr);
    ASSERT_EQ(a->Theme, b->Theme);
    // The scale is set on one timeline and read through the other. Both hold the same theme
    // object, so a change made for one shows in the other: 2 * 7 = 14 is even and becomes 15.
    a->SetMarkScale(200);
    EXPECT_EQ(b->Theme->MarkWidth, 15);
    a->SetMarkScale(100);
    EXPECT_EQ(b->Theme->MarkWidth, 7);
    EXPECT_EQ(a->Theme->CursorColor, 0xFFC83C3Cu);
}

TEST(SlideTimeline, ThemeColoursFollowTheStyleSet)
{
    for (uint8_t dark : {0, 1}) {
        SCOPED_TRACE(int(dark));
        TStylesStore* store = GetStylesStore(dark);
        ASSERT_NE(store, nullptr);
        // 192 is twice the usual 96 dots per inch, hence the scale of 2 and a header of 2 * 32 =
        // 64 pixels.
        auto styles = New<TControlStyles>(store, 192, 192);
        ASSERT_EQ(styles->IsDark(), dark != 0);
        TSlideTimeLineTheme* t = SlideTimeLineThemeOf(styles.Get());
        EXPECT_EQ(SlideTimeLineThemeOf(styles.Get()), t) << "made once per style set";
        EXPECT_EQ(t->HeaderHeight, 64) << "scale 2";
        EXPECT_EQ(t->MarkWidth, 15);
        // The style's colours are made opaque by setting the top byte to FF, because the checks
        // compare whole colours including their alpha.
        const TColor32 w = styles->DefFone | 0xFF000000, s = styles->SelFone | 0xFF000000;
        // The text colour with each channel turned round and without alpha. The theme uses it at
        // three strengths: a text of 000000 gives FFFFFF here, and so a line colour of 20FFFFFF.
        const TColor32 inverse = (styles->TxtFone ^ 0x00FFFFFF) & 0x00FFFFFF;
        EXPECT_EQ(t->LineColor, inverse | 0x20000000u);
        EXPECT_EQ(t->FrameColor, inverse | 0x40000000u);
        EXPECT_EQ(t->MarkOutline, inverse | 0xA0000000u);
        // Both sets blend the same two colours, but in opposite order, so the weight of 96 falls
        // on the other one. A change to one branch does not carry over to the other.
        if (dark) {
            EXPECT_EQ(t->MarkColor, BlendColor32(s, w, 96));
        } else {
            EXPECT_EQ(t->MarkColor, BlendColor32(w, s, 96));
            EXPECT_EQ(t->MarkSelColor, s);
        }
    }
}

TEST(SlideTimeline, FitModeAgreesOverEveryLine)
{
    struct Row {
        const char* A;
        const char* B;
        bool Ok;
        bool Cover;
        const char* Why;
    };
    const Row rows[] = {
        {"Cover", "cover", true, true, "case is ignored"},
        {"PlaceInto", "PlaceInto", true, false, "both place"},
        {"Cover", "PlaceInto", false, false, "they disagree"},
        {"Cover", nullptr, false, false, "one has no FitMode: placed inside, as drawn"},
        {nullptr, "PlaceInto", true, false, "no FitMode places inside, as the object draws it"},
        {"Stretch", "PlaceInto", true, false, "an unknown mode places inside, as drawn"},
        {"None", "None", false, false, "kept at its own size is neither"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // A null mode gives no key at all, so the object has to fall back on its default.
        auto keys = [](const char* v) {
            return v ? std::string("FitMode=") + v + "\n" : std::string();
        };
        TTimelineWorld w(TimelineSlide(5000, TimelineObj("A", "Image", keys(r.A)) +
                                                 TimelineObj("B", "Image", keys(r.B))));
        w.Select({"A", "B"});
        // Starts as the opposite of the expected answer, so a GetFitMode that returns true without
        // writing the value fails.
        bool cover = !r.Cover;
        EXPECT_EQ(w.Timeline->GetFitMode(cover), r.Ok);
        if (r.Ok) {
            EXPECT_EQ(cover, r.Cover);
        }
    }
    TTimelineWorld w(TimelineSlide(5000, TimelineObj("A", "Image") + TimelineObj("B", "Image")));
    w.Select({"A", "B"});
    // Neither image has a "FitMode" key at first. The setter has to reach both: with "Cover" on
    // one alone the lines would disagree, and the query below would return false as in the fourth
    // row.
    w.Timeline->SetFitMode(true);
    bool cover = false;
    EXPECT_TRUE(w.Timeline->GetFitMode(cover));
    EXPECT_TRUE(cover);
}

TEST(SlideTimeline, PositionResetsOnlyWhereEveryLineHasAKeyframe)
{
    TTimelineWorld w(TimelineSlide(
        5000, TimelineObj("A", "Box", Key(1000, 2, "Position=5,6")) +
                  TimelineObj("B", "Box", Key(1000, 2, "Position=7,0") + Key(3000, 2, "Position=8,0"))));
    // A has one keyframe, at 1000, and B has two, at 1000 and 3000. So 1000 is the only time at
    // which every line has one.
    w.Select({"A", "B"});
    w.Timeline->MoveCursor(2000, true);
    EXPECT_FALSE(w.Timeline->HasKeyFramesAtCursor()) << "B has none at 2000";
    w.Timeline->MoveCursor(1000, true);
    ASSERT_TRUE(w.Timeline->HasKeyFramesAtCursor());
    w.Timeline->ResetPositionAtCursor();
    // Starts at 1, so the 0 checked below has to come from the keyframe. Parameter 1 is the first
    // number of "Position": B's "8,0" reads back as 8.
    float v = 1;
    TKovKeyFrame::GetParam(w.P("A")->KeyFrames.Get(0), 1, v);
    EXPECT_EQ(v, 0);
    TKovKeyFrame::GetParam(w.P("B")->KeyFrames.Get(1), 1, v);
    EXPECT_EQ(v, 8) << "only the keyframe at the cursor";
}

TEST(SlideTimeline, PropListGetsTheObjectsOnItsPropertiesTab)
{
    TTimelineWorld w(ThreeBoxes());
    int32_t tab = 0, objectsSet = 0, framesSet = 0;
    size_t lastCount = 0;
    TTimelinePropListLink link;
    // tab stands for the open tab and is captured by reference. Setting it below is all that a
    // switch of tabs looks like to the timeline until it is told.
    link.ActiveTab = [&] { return tab; };
    link.SetObjects = [&](std::span<TKovObjectProps* const> o) {
        ++objectsSet;
        lastCount = o.size();
    };
    link.SetKeyFrames = [&](std::span<TKovKeyFrame* const>) { ++framesSet; };
    w.Timeline->SetPropList(link);
    w.Select({"A", "B"});
    // Two objects were selected and came in one call, not one by one, so the property list is
    // filled once for each selection.
    EXPECT_EQ(objectsSet, 1);
    EXPECT_EQ(lastCount, 2u);
    w.Timeline->MoveCursor(100, true);
    EXPECT_EQ(objectsSet, 1) << "a cursor move does not hand the objects again";
    tab = 1;
    // Changing the variable tells the timeline nothing. This call makes it ask for the active tab
    // again, and on tab 1 it hands over keyframes instead of objects.
    w.Timeline->PropListTabChanged();
    EXPECT_EQ(framesSet, 1);
}

// An editor source over a document whose slide starts at 10 s and lasts Duration.
class TTimelineEditorSrc : public TKovEditorSrc {
public:
    // Shares the document the slide was loaded from, so an edit made by the timeline is seen by
    // the source without a copy. Duration is read at each call, so a test can change it on the
    // way, and Commits counts the undo steps saved.
    explicit TTimelineEditorSrc(TIniFile* doc) : Doc(TRef<TIniFile>::Share(doc)) {}
    TRef<TIniFile> Doc;
    int32_t Duration = 3000;
    int32_t Commits = 0;
    int32_t GetSlideCount() override { return 1; }
    int32_t SaveUndoState(int32_t) override { return ++Commits; }
    TIniFile* GetProjectIni() override { return Doc.Get(); }
    bool GetObjectFileName(TKovObjectProps*, UnicodeString&) override { return false; }
    bool GetScreenSize(int32_t& w, int32_t& h, bool& full) override
    {
        w = 800;
        h = 600;
        full = false;
        return true;
    }
    int32_t GetProjectSlideCount() override { return 1; }
    TIniSection* FindSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Doc.Get(), name);
    }
    TIniObject* GetSlideRoot(int32_t) override { return nullptr; }
    int32_t GetSlideStartTime(int32_t) override { return 10000; }
    void GetSlideTiming(TKovSlideTimes& timing, int32_t) override { timing = {Duration, 0, 0}; }
    bool UpdateScaleTimes(int32_t) override { return false; }
    bool IsScaleMode() override { return false; }
};

TEST(SlideTimeline, EditorSourceGivesTheSlideTimesAndTakesTheEdits)
{
    TTimelineWorld w(TimelineSlide(5000, TimelineObj("T", "Text") + TimelineObj("U", "Text",
                                                                                 "IsComment=1\n")));
    auto src = New<TTimelineEditorSrc>(w.World.Doc.Get());
    w.Timeline->EditorSource = src.Get();
    w.Select({"T"});
    EXPECT_EQ(w.Timeline->Axis.MaxTime, 3000) << "the source's duration, not the slide's";
    // 4000 would fit the 5000 ms in the text but not the source's 3000, so the move is clamped and
    // returns false.
    EXPECT_FALSE(w.Timeline->MoveCursor(4000, false));
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 3000);
    // Playing and stopping must save no undo step. The count of 1 further down covers this and the
    // cursor move as well.
    w.Timeline->SetPlaying(true);
    w.Timeline->Stop();
    bool comment = true;
    ASSERT_TRUE(w.Timeline->GetIsComment(comment));
    EXPECT_FALSE(comment);
    w.Timeline->SetIsComment(true);
    ASSERT_TRUE(w.Timeline->GetIsComment(comment));
    EXPECT_TRUE(comment);
    // U carried the flag in the slide text. Setting it on T clears it on U, and both changes
    // together make one undo step, so one undo brings back the old comment.
    EXPECT_EQ(KeyText(w.P("U")->Node, u"IsComment"), "0") << "one comment per slide";
    EXPECT_EQ(src->Commits, 1);
    // The new duration is picked up at the Refresh, and a length of 0 disables the timeline just
    // as a 0 ms slide in the text does.
    src->Duration = 0;
    w.Timeline->Refresh();
    EXPECT_TRUE(w.Timeline->Disabled);
    // src is destroyed before w, so the timeline's pointer to it is cleared while the source still
    // exists.
    w.Timeline->EditorSource = nullptr;
}

// Asking whether the selected text is the comment (the comment command's state and the slide
// view's menu ask) leaves its block as it was: it once wrote an empty "IsComment=" into every
// text it was asked about, which saving then kept.
TEST(SlideTimeline, AskingForTheCommentFlagWritesNothing)
{
    struct TCase {
        const char* Inner;  // the text's own keys
        bool Comment;
    };
    const TCase cases[] = {{"", false}, {"IsComment=1\n", true}, {"IsComment=0\n", false},
                           {"IsComment=yes\n", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Inner);
        TTimelineWorld w(TimelineSlide(5000, TimelineObj("T", "Text", c.Inner)));
        w.Select({"T"});
        TIniList* block = w.P("T")->Node;
        // The count is taken before the question, so any key the query makes, under whatever name,
        // shows up as a difference.
        const int32_t keys = block->Count();
        // Set to the wrong answer on purpose: the query has to write the value even where the key
        // is missing.
        bool comment = !c.Comment;
        ASSERT_TRUE(w.Timeline->GetIsComment(comment));
        EXPECT_EQ(comment, c.Comment);
        EXPECT_EQ(block->Count(), keys) << "no key made";
        // *c.Inner is the first character and is zero for the empty text, so the key is expected
        // only in the rows whose text had it.
        EXPECT_EQ(TIniList::FindKey(block, u"IsComment") != nullptr, *c.Inner != 0);
    }
}

TEST(SlideTimeline, ShowMusicPlayerKeepsTheStartTimeUntilItHasSeeked)
{
    struct Row {
        const char* Doc;
        TShowTimes Times;
        const char* Why;
    };
    // In the second show the slides end at 5000 and then at 100, so the second slide would have a
    // negative length. Both rows have to end up with a player that runs without music.
    const Row rows[] = {
        {"[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n", {{5000}},
         "no music"},
        {"[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=100\n"
         "[Slide1]\n[Slide2]\n",
         {{5000, 100}}, "slide ends going backwards: no source, the clock alone"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIniFile> doc = IniDocFromText(r.Doc);
        TRef<TSlideTimelinePlayer> p = CreateShowMusicPlayer();
        p->Prepare(doc.Get(), r.Times, nullptr);
        // 12000 lies past the end of either show. Start only notes it, and the player stays paused
        // there until Resume is called.
        p->Start(12000);
        EXPECT_TRUE(p->IsPaused());
        EXPECT_DOUBLE_EQ(p->Position(), 12000);
        p->Resume();
        // No test clock is installed here, so real time passes after Resume and only a lower bound
        // can be checked.
        EXPECT_GE(p->Position(), 12000);
        p->Pause();
        EXPECT_TRUE(p->IsPaused());
        p.Reset();
    }
}


// ---- keyframe marks: selection and dragging

// A 499 ms slide on a timeline 828 pixels wide: one pixel per millisecond, x = 264 + t; line i's
// marks are hit at y = 44 + 25 i.
struct TMarkWorld : TTimelineWorld {
    explicit TMarkWorld(std::string_view objects, int32_t duration = 499)
        : TTimelineWorld(TimelineSlide(duration, objects))
    {
        // The root is made larger than the timeline's 828 by 200 pixels, so records sent through
        // the device can reach all of it.
        Ui.Root->SetSize(900, 300);
        // The base has loaded the slide by now, which the source needs because it shares
        // World.Doc. It gets the same duration as the text, so the scale stays at one pixel a ms.
        Src = New<TTimelineEditorSrc>(World.Doc.Get());
        Src->Duration = duration;
        Timeline->EditorSource = Src.Get();
    }
    // Src is destroyed before the base's members, the timeline among them, so the timeline has to
    // let go of it here.
    ~TMarkWorld() { Timeline->EditorSource = nullptr; }
    // Sends a record through the device and its hit testing instead of straight to a control. The
    // regions are brought up to date each time, since the last event may have moved or freed
    // marks. On moves button is 0 and the held button is given in shift.
    void Mouse(int32_t x, int32_t y, uint8_t kind, int32_t button, TShiftState shift)
    {
        Ui.Device->UpdateRegions(Ui.RootFrame.Get(), {0, 0}, {0, 0, 900, 300});
        Ui.Device->DispatchMouse(Ui.RootFrame.Get(), {x, y}, {x, y}, shift, kind, button, true);
    }
    int32_t X(double t) { return Timeline->TimeToX(t); }
    static int32_t Y(int32_t line) { return 44 + 25 * line; }
    void Click(double t, int32_t line, TShiftState shift = 0)
    {
        Mouse(X(t), Y(line), fkDown, fbLeft, shift);
        Mouse(X(t), Y(line), fkUp, fbLeft, shift);
    }
    // Presses the mark at from, moves to the times of path with the button held.
    void Drag(double from, int32_t line, std::initializer_list<double> path)
    {
        // The button stays down at the end, so a test can look at the state in mid-drag. Release
        // ends the drag.
        Mouse(X(from), Y(line), fkDown, fbLeft, 0);
        for (double t : path)
            Mouse(X(t), Y(line), fkMove, 0, ssLeft);
    }
    void Release(double t, int32_t line) { Mouse(X(t), Y(line), fkUp, fbLeft, 0); }
    std::string Times(const char* name)
    {
        // Reads the keyframes and not the marks, in the order of their list and rounded to whole
        // ms. After a drag past a neighbour the text therefore shows the new order too.
        std::string s;
        TKovObjectProps* p = P(name);
        for (int32_t i = 0; i < p->KeyFrames.Count(); ++i)
            s += (s.empty() ? "" : " ") + std::to_string(std::lround(p->KeyFrames.Get(i)->Time));
        return s;
    }
    // The selection as it is stored: keyframe indexes from 0, ascending and with commas between
    // them, so "0,2" is the first and the third.
    std::string SelFrames(const char* name) { return KeyText(P(name)->Node, u"$SelFrames"); }
    bool FinishShift(const char* text, bool ok)
    {
        return Timeline->FinishShift(UTF8ToUnicode(text), ok);
    }
    TRef<TTimelineEditorSrc> Src;
};

std::string ThreeKeys(const char* name, std::string_view more = "")
{
    // The marks at 100, 200 and 300 ms lie at x 364, 464 and 564 on the 499 ms slide. more goes in
    // front of the keyframes and must be whole lines.
    return TimelineObj(name, "Box",
                       std::string(more) + Key(100, 3, "") + Key(200, 3, "") + Key(300, 3, ""));
}

TEST(SlideTimelineMarks, ClicksSelectCtrlAddsAndAShortCtrlDragToggles)
{
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    ASSERT_EQ(w.Timeline->Lines[0]->Marks.size(), 3u);
    EXPECT_DOUBLE_EQ(w.Timeline->Axis.PixelsPerMs, 1);
    w.Click(300, 0);
    EXPECT_EQ(w.SelFrames("B"), "2");
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 300) << "the cursor goes to the mark";
    // Ctrl adds to the selection. The stored text goes by index and not by the order of the
    // clicks, so 0 comes before 2.
    w.Click(100, 0, ssCtrl);
    EXPECT_EQ(w.SelFrames("B"), "0,2");
    EXPECT_EQ(w.Timeline->SelectedCount, 2);
    // Ctrl on a selected mark, moved less than the snap distance: a click that toggles it.
    w.Mouse(w.X(100), w.Y(0), fkDown, fbLeft, ssCtrl);
    w.Mouse(w.X(100) + 2, w.Y(0), fkMove, 0, ssLeft | ssCtrl);
    w.Mouse(w.X(100) + 2, w.Y(0), fkUp, fbLeft, ssCtrl);
    EXPECT_EQ(w.SelFrames("B"), "2");
    EXPECT_EQ(w.Times("B"), "100 200 300") << "nothing moved";
    EXPECT_EQ(w.Src->Commits, 0) << "selecting is no undo step";
    w.Click(200, 0);
    EXPECT_EQ(w.SelFrames("B"), "1") << "a plain click selects one mark";
}

TEST(SlideTimelineMarks, SelFramesIsReadBackAndBadEntriesAreSkipped)
{
    struct Row {
        const char* Stored;
        const char* Selected;
    };
    // Entries are taken from left to right, and each must lie in 0 to 2 and above the last one
    // taken. In "1,1,2" the second 1 fails that. A bad entry is passed over without ending the
    // list: in "5,x,1,0,-3" the 1 is still found after two of them.
    const Row rows[] = {
        {"0,2", "0,2"},
        {"2", "2"},
        {"5,x,1,0,-3", "1"},  // past the marks, no number, not increasing, negative
        {"1,1,2", "1,2"},
        {",,,", ""},
        {"99999999999999999999", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Stored);
        TMarkWorld w(ThreeKeys("B"));
        w.Select({"B"});
        // Selecting the object selected its mark at the cursor; a refresh reads the stored list.
        w.P("B")->SetSelFrames(UTF8ToUnicode(r.Stored));
        w.Timeline->Refresh();
        // The selection is compared twice: as the marks' own flags, and as the text that the line
        // makes of them.
        std::string selected;
        for (TKeyFrameMark* m : w.Timeline->Lines[0]->Marks)
            if (m->Selected)
                selected += (selected.empty() ? "" : ",") + std::to_string(m->Index);
        EXPECT_EQ(selected, r.Selected);
        EXPECT_EQ(UnicodeToUTF8(w.Timeline->Lines[0]->GetSelectionText()), r.Selected);
    }
}

TEST(SlideTimelineMarks, TwoMarksOnOneMillisecondOverlapAndTheCommitResorts)
{
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    TObjectLine* line = w.Timeline->Lines[0];
    // The first keyframe passes the one at 200 and stops on the one at 300, so the order changes
    // while the button is still down.
    w.Drag(100, 0, {150, 300});
    EXPECT_EQ(w.Times("B"), "200 300 300") << "sorted while dragging";
    EXPECT_TRUE(line->Marks[0]->Overlap || line->Marks[1]->Overlap);
    int32_t red = 0;
    for (TKeyFrameMark* m : line->Marks)
        red += m->Overlap ? 1 : 0;
    EXPECT_EQ(red, 2) << "both marks on 300 ms turn red";
    EXPECT_EQ(w.Src->Commits, 0) << "nothing saved before the release";
    w.Release(300, 0);
    EXPECT_EQ(w.Src->Commits, 1) << "the drag is one undo step";
    EXPECT_EQ(w.Times("B"), "200 300 300");
    // The selection follows the keyframe and not the index: mark 0 was pressed, and after the
    // sorting the same keyframe has index 1.
    EXPECT_EQ(w.SelFrames("B"), "1") << "the dragged keyframe is now the second";
    EXPECT_EQ(KeyText(w.P("B")->KeyFrames.Get(1)->Node, u"Time"), "300") << "its time saved";
    ASSERT_EQ(w.Timeline->SelectedKeyFrames.size(), 1u);
    EXPECT_EQ(w.Timeline->SelectedKeyFrames[0], w.P("B")->KeyFrames.Get(1));
}

TEST(SlideTimelineMarks, SelectedMarksMoveTogetherAndEscapeRestoresTheTimes)
{
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    w.Click(100, 0);
    w.Click(200, 0, ssCtrl);
    // A press on a mark that is already selected keeps the others selected, so both move by 250 -
    // 200 = 50: 100 goes to 150 and 200 to 250. The third is not selected and stays.
    w.Drag(200, 0, {230, 250});
    EXPECT_EQ(w.Times("B"), "150 250 300");
    EXPECT_TRUE(w.Ui.Key(vkEscape)) << "the pressed mark has the keys";
    EXPECT_EQ(w.Times("B"), "100 200 300");
    // A mark is 7 pixels wide with its middle on its time, so its left edge lies 3 pixels before
    // the time's x.
    EXPECT_EQ(w.Timeline->Lines[0]->Marks[1]->GetPosition().X, w.X(200) - 3);
    EXPECT_EQ(w.Src->Commits, 0);
    // The button is still down after Escape. Its release must not be taken for the end of a drag.
    w.Release(250, 0);
    EXPECT_EQ(w.Times("B"), "100 200 300") << "the release after a cancel commits nothing";
    EXPECT_EQ(w.Src->Commits, 0);
    // A drag after the cancelled one starts from the restored times: 40 more gives 140 and 240.
    w.Drag(200, 0, {240});
    w.Release(240, 0);
    EXPECT_EQ(w.Times("B"), "140 240 300");
    EXPECT_EQ(w.Src->Commits, 1);
    EXPECT_EQ(w.SelFrames("B"), "0,1");
}

TEST(SlideTimelineMarks, ShiftClickWithoutASelectedLineSelectsNothing)
{
    TMarkWorld w(ThreeKeys("A") + ThreeKeys("B"));
    w.Select({"A", "B"});
    ASSERT_EQ(w.Timeline->GetLineCount(), 2);
    // Selecting an object can also select its mark at the cursor, so the marks are cleared by
    // hand. The selected line goes too, as a Shift click would take it for the start of its range.
    w.Timeline->SelectOnlyMark(nullptr);
    w.Timeline->CommitSelection(true);
    w.Timeline->SelectedLine = nullptr;
    w.Mouse(w.X(200), w.Y(1), fkDown, fbLeft, ssShift);
    w.Mouse(w.X(200), w.Y(1), fkUp, fbLeft, ssShift);
    for (TObjectLine* l : w.Timeline->Lines)
        EXPECT_EQ(l->SelectedMarkCount(), 0);
    // With a selected line the range runs from the cursor to the mark over the lines between.
    w.Timeline->SelectedLine = w.Timeline->Lines[0];
    w.Timeline->CursorTime = 100;
    w.Mouse(w.X(200), w.Y(1), fkDown, fbLeft, ssShift);
    w.Mouse(w.X(200), w.Y(1), fkUp, fbLeft, ssShift);
    EXPECT_EQ(UnicodeToUTF8(w.Timeline->Lines[0]->GetSelectionText()), "0,1");
    EXPECT_EQ(UnicodeToUTF8(w.Timeline->Lines[1]->GetSelectionText()), "0,1");
}

TEST(SlideTimelineMarks, PressesInTheTimeAreaMoveAndDragTheCursor)
{
    // y: 16 the header band, 44 and 69 the two lines.
    struct Row {
        const char* Case;
        int32_t X;  // 0: the time Time's x
        double Time;
        int32_t Y;
        int32_t Button;
        TShiftState Shift;
        double Cursor;          // after the release
        const char* Selected0;  // the first line's selection after the release
    };
    const Row rows[] = {
        // The selected line selects its mark at the new time (the last one past them all).
        {"left press on a line", 0, 250, 44, fbLeft, 0, 250, ""},
        {"left press on the header", 0, 400, 16, fbLeft, 0, 400, "2"},
        {"left press on a mark's time", 0, 200, 16, fbLeft, 0, 200, "1"},
        // A press on the other line makes it the selected one: the first line lets go.
        {"right press", 0, 150, 69, fbRight, 0, 150, ""},
        {"past the slide's end", 0, 540, 44, fbLeft, 0, 499, "2"},
        {"in the name column", 120, 0, 44, fbLeft, 0, 50, "0"},
        {"shift: marks from the cursor", 0, 250, 44, fbLeft, ssShift, 250, "0,1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Case);
        TMarkWorld w(ThreeKeys("A") + ThreeKeys("B"));
        w.Select({"A", "B"});
        w.Timeline->Lines[0]->SelectOnly(w.Timeline->Lines[0]->Marks[0]);
        w.Timeline->CommitSelection(true);
        w.Timeline->SelectedLine = w.Timeline->Lines[0];
        w.Timeline->SetCursorTime(50);
        ASSERT_EQ(w.LineNames(), "B A");
        // One row gives an x of its own: 120 is left of the 200 pixels where the name column ends,
        // so it belongs to no time and the cursor stays at 50.
        const int32_t x = r.X ? r.X : w.X(r.Time);
        w.Mouse(x, r.Y, fkDown, r.Button, r.Shift);
        w.Mouse(x, r.Y, fkUp, r.Button, r.Shift);
        EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, r.Cursor);
        EXPECT_EQ(UnicodeToUTF8(w.Timeline->Lines[0]->GetSelectionText()), r.Selected0);
        EXPECT_EQ(w.Src->Commits, 0) << "moving the cursor is no undo step";
    }
    // A drag: the cursor follows the held button, stays where it was let go.
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    w.Mouse(w.X(150), w.Y(0), fkDown, fbLeft, 0);
    w.Mouse(w.X(260), w.Y(0), fkMove, 0, ssLeft);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 260);
    // The release at 330 does not move the cursor either. It keeps the 260 of the last move made
    // with the button held.
    w.Mouse(w.X(330), w.Y(0), fkUp, fbLeft, 0);
    w.Mouse(w.X(400), w.Y(0), fkMove, 0, 0);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 260) << "moves after the release change nothing";
    EXPECT_EQ(w.Times("B"), "100 200 300");
}

TEST(SlideTimelineMarks, DraggedMarkSnapsToAnotherObjectsMarkWithTheSnapFrame)
{
    TMarkWorld w(TimelineObj("A", "Box", Key(100, 3, "") + Key(400, 3, "")) +
                 TimelineObj("B", "Box", Key(200, 3, "") + Key(300, 3, "")));
    w.Select({"A", "B"});
    ASSERT_EQ(w.LineNames(), "B A");
    TKeyFrameMark* target = w.Timeline->Lines[1]->Marks[0];  // A at 100 ms
    // 150 is far from every mark. 102 is 2 pixels from A's mark at 100, so the dragged keyframe
    // takes 100 and not 102.
    w.Drag(200, 0, {150, 102});
    EXPECT_EQ(w.Times("B"), "100 300") << "within 3 pixels: the other mark's time exactly";
    EXPECT_TRUE(target->SnapHighlight);
    w.Mouse(w.X(120), w.Y(0), fkMove, 0, ssLeft);
    EXPECT_EQ(w.Times("B"), "120 300");
    EXPECT_FALSE(target->SnapHighlight) << "out of reach: the frame goes";
    // 98 is 2 pixels short of the mark, so the snap has to work from both sides.
    w.Mouse(w.X(98), w.Y(0), fkMove, 0, ssLeft);
    EXPECT_TRUE(target->SnapHighlight);
    w.Release(98, 0);
    EXPECT_EQ(w.Times("B"), "100 300");
    EXPECT_FALSE(target->SnapHighlight) << "the release clears the frame";
    EXPECT_EQ(w.Times("A"), "100 400") << "the other object is untouched";
    // The slide's end is a snap point too.
    w.Drag(300, 0, {497});
    // 497 is 2 pixels from the end at 499, so the keyframe lands exactly on the last ms.
    EXPECT_EQ(w.Times("B"), "100 499");
    w.Release(497, 0);
}

TEST(SlideTimelineMarks, AudioSplittersAndMasksShowNoMarks)
{
    // The splitter has a keyframe of its own in the text, so its lack of marks comes from the type
    // and not from missing data.
    TMarkWorld w(TimelineObj("S", "Splitter", Key(100, 3, "")) + ThreeKeys("B"));
    w.Select({"S", "B"});
    for (TObjectLine* l : w.Timeline->Lines)
        EXPECT_EQ(l->Marks.size(), std::string(Std(l->Props->Name)) == "B" ? 3u : 0u)
            << Std(l->Props->Name);
}


// ---- keyframe commands

std::string Keys(const char* name, std::initializer_list<int32_t> times)
{
    std::string inner;
    // The opacity is a tenth of the time, 10 at 100 ms and 40 at 400 ms, so a value tells which
    // keyframe it was copied from.
    for (int32_t t : times)
        inner += Key(t, 3, "Opacity=" + std::to_string(t / 10) + "\n");
    return TimelineObj(name, "Box", inner);
}

TEST(SlideTimelineCommands, AddPutsTheKeyframeAfterTheOneAtTheCursor)
{
    struct Row {
        std::initializer_list<int32_t> Before;
        double Cursor;
        const char* After;
        const char* Why;
    };
    // Midway is (3000 + 5000) / 2 = 4000 in the second row and (1000 + 3000) / 2 = 2000 in the
    // third. In each row the new keyframe gets a time that no other one has.
    const Row rows[] = {
        {{1000, 4000}, 4000, "1000 4000 5000", "on the last keyframe: the slide's end"},
        {{3000, 5000}, 5000, "3000 4000 5000", "the last at the end: midway to its predecessor"},
        {{1000, 3000}, 1000, "1000 2000 3000", "on an inner keyframe: midway to the next"},
        {{1000, 3000}, 2500, "1000 2500 3000", "between keyframes: at the cursor"},
        {{5000}, 5000, "0 5000", "the only keyframe at the end: 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TMarkWorld w(Keys("B", r.Before), 5000);
        w.Select({"B"});
        w.Timeline->MoveCursor(r.Cursor, true);
        // With true the command is run; with false the call only asks whether it is enabled. 150
        // adds a keyframe, 151 deletes and 152 clones.
        EXPECT_TRUE(w.Timeline->ExecuteCommand(true, 150));
        EXPECT_EQ(w.Times("B"), r.After);
        EXPECT_EQ(w.Src->Commits, 1) << "one undo step";
        EXPECT_EQ(w.Timeline->SelectedKeyFrames.size(), 1u) << "the new keyframe is selected";
    }
}

TEST(SlideTimelineCommands, CloneLandsThirtyTwoPixelsFromTheCursorWithTheValues)
{
    TMarkWorld w(Keys("B", {100, 400}));
    w.Select({"B"});
    w.Click(100, 0);
    ASSERT_EQ(w.SelFrames("B"), "0");
    EXPECT_TRUE(w.Timeline->ExecuteCommand(false, 152)) << "one mark selected";
    EXPECT_TRUE(w.Timeline->ExecuteCommand(true, 152));
    EXPECT_EQ(w.Times("B"), "100 132 400") << "one pixel per ms: 32 ms after the cursor";
    // Parameter 0 is the opacity. The clone takes the 10 of the keyframe at 100; on a straight
    // line to the 40 at 400, the value at 132 ms would be 10 + 30 * 32 / 300 = 13.2.
    float x = 0;
    EXPECT_TRUE(TKovKeyFrame::GetParam(w.P("B")->KeyFrames.Get(1), 0, x));
    EXPECT_FLOAT_EQ(x, 10) << "the clone's opacity, not the one at 132 ms";
    EXPECT_EQ(w.Src->Commits, 1);
    w.Click(400, 0, ssCtrl);
    EXPECT_FALSE(w.Timeline->ExecuteCommand(false, 152)) << "two marks: no clone";
}

TEST(SlideTimelineCommands, DeletingEveryMarkKeepsTheFirstKeyframeSelected)
{
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    w.Click(100, 0);
    w.Click(200, 0, ssCtrl);
    w.Click(300, 0, ssCtrl);
    ASSERT_EQ(w.SelFrames("B"), "0,1,2");
    // All three are selected, but the object has to keep one keyframe, so the first is spared and
    // becomes the selection.
    EXPECT_TRUE(w.Timeline->ExecuteCommand(true, 151));
    EXPECT_EQ(w.Times("B"), "100");
    EXPECT_EQ(w.SelFrames("B"), "0");
    EXPECT_EQ(w.Src->Commits, 1);
    ASSERT_EQ(w.Timeline->Lines[0]->Marks.size(), 1u);
    EXPECT_TRUE(w.Timeline->Lines[0]->Marks[0]->Selected);
    // The keyframe blocks in the document are numbered from 1, so the one that is left has to be
    // called KeyPoint1.
    EXPECT_NE(w.P("B")->Node->FindItem<TIniObject>(u"KeyPoint1"), nullptr);
    EXPECT_FALSE(w.Timeline->ExecuteCommand(false, 151)) << "a lone keyframe stays";
    EXPECT_FALSE(w.Timeline->ExecuteCommand(true, 151));
    EXPECT_EQ(w.Src->Commits, 1) << "nothing deleted: no undo step";
}

TEST(SlideTimelineCommands, DeleteKeepsAnUnselectedLaterKeyframeAndRenamesTheBlocks)
{
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    w.Click(100, 0);
    w.Click(200, 0, ssCtrl);
    // The keyframe at 300 is not selected and remains, so none of the selected ones has to be
    // spared. Its block was the third and takes the name KeyPoint1, which leaves no KeyPoint3
    // behind.
    EXPECT_TRUE(w.Timeline->DeleteSelectedKeyFrames());
    EXPECT_EQ(w.Times("B"), "300") << "the first goes too when a later one is unselected";
    EXPECT_NE(w.P("B")->Node->FindItem<TIniObject>(u"KeyPoint1"), nullptr);
    EXPECT_EQ(w.P("B")->Node->FindItem<TIniObject>(u"KeyPoint3"), nullptr);
}

TEST(SlideTimelineCommands, ObjectsWithoutKeyframesRefuseWithoutAnUndoStep)
{
    for (const char* type : {"Splitter", "MaskStencil", "MaskContent", "Audio"}) {
        SCOPED_TRACE(type);
        // Each type gets a keyframe in its text. That one has to survive, so the count at the end
        // is 1 and not 0.
        TMarkWorld w(TimelineObj("S", type, Key(100, 3, "")));
        w.Select({"S"});
        w.Timeline->MoveCursor(300, true);
        EXPECT_FALSE(w.Timeline->AddKeyFrame(false));
        EXPECT_FALSE(w.Timeline->AddKeyFrame(true));
        // The result of the command is not looked at here. What counts is that no undo step is
        // saved and no keyframe is added.
        w.Timeline->ExecuteCommand(true, 150);  // Ins
        EXPECT_EQ(w.Src->Commits, 0);
        EXPECT_EQ(w.P("S")->KeyFrames.Count(), 1);
    }
    TMarkWorld w(ThreeKeys("B"));
    w.Select({});
    EXPECT_FALSE(w.Timeline->AddKeyFrame(false)) << "no line";
    EXPECT_EQ(w.Src->Commits, 0);
}

TEST(SlideTimelineCommands, ShiftTextMovesTheSelectedKeyframesOnOkOnly)
{
    struct Row {
        const char* Text;
        bool Ok;
        bool SelectSome;
        const char* After;
        int32_t Commits;
    };
    // With SelectSome the keyframes at 2000 and 3000 move, otherwise all three do. -1500 takes the
    // two to 500 and 1500, around the 1000 that stays, so the list is sorted again. An empty text,
    // letters and a number far too large change nothing even on Ok.
    const Row rows[] = {
        {"-250", true, true, "1000 1750 2750", 1},
        {" -250", false, true, "1000 2000 3000", 0},
        {"abc", true, true, "1000 2000 3000", 0},
        {"", true, true, "1000 2000 3000", 0},
        {"100", true, false, "1100 2100 3100", 1},
        {"-1500", true, true, "500 1000 1500", 1},
        {"99999999999999999999", true, true, "1000 2000 3000", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Text);
        TMarkWorld w(Keys("B", {1000, 2000, 3000}), 5000);
        w.Select({"B"});
        // Selecting the object may have selected one of its marks, so the selection is emptied
        // before the wanted marks are set.
        w.Timeline->SelectOnlyMark(nullptr);
        if (r.SelectSome) {
            w.Timeline->Lines[0]->SetMarkSelected(w.Timeline->Lines[0]->Marks[1], true);
            w.Timeline->Lines[0]->SetMarkSelected(w.Timeline->Lines[0]->Marks[2], true);
        }
        w.Timeline->CommitSelection(false);
        // The shift on Ok has to start from the keyframes' times and not from this preview: 2000 -
        // 250 = 1750, while adding both would give 1350.
        w.Timeline->ApplyShift(-400, false, r.SelectSome);  // a preview changes no keyframe
        // The call returns true only when keyframes were moved, which in this table is exactly
        // when one undo step is saved.
        EXPECT_EQ(w.FinishShift(r.Text, r.Ok), r.Commits == 1);
        EXPECT_EQ(w.Times("B"), r.After);
        EXPECT_EQ(w.Src->Commits, r.Commits);
        for (TKeyFrameMark* m : w.Timeline->Lines[0]->Marks)
            EXPECT_EQ(m->GetPosition().X, w.X(m->Time()) - 3) << "marks back on their times";
    }
}

TEST(SlideTimelineCommands, ShiftDialogPreviewsWhileTypingAndCommitsOnOk)
{
    // Ctrl+E without a window of the editor's own runs the shift box over the timeline's form.
    struct Row {
        const char* Typed;
        bool TickBox;  // the "Negative Shift" box is clicked after typing
        bool Ok;
        const char* Shown;    // the edit's text when the box closes
        bool Negative;        // the check box then
        int32_t PreviewX;     // the second mark's x while the box is open, as a time
        const char* After;
        int32_t Commits;
    };
    // The check box turns the sign of the typed text: 250 becomes -250, and " -100" becomes " 100"
    // with its blank kept, so the second mark is previewed at 2000 + 100 = 2100. Letters preview
    // no shift.
    const Row rows[] = {
        {"-250", false, true, "-250", true, 1750, "1000 1750 2750", 1},
        {"-250", false, false, "-250", true, 1750, "1000 2000 3000", 0},
        {"250", true, true, "-250", true, 1750, "1000 1750 2750", 1},
        {" -100", true, true, " 100", false, 2100, "1000 2100 3100", 1},
        {"x", false, true, "x", false, 2000, "1000 2000 3000", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Typed) + (r.TickBox ? " ticked" : "") + (r.Ok ? " Ok" : ""));
        // Lets the script below take the user's part while the box is open, so HandleKey can run
        // it to its end without a window.
        TScriptedFormsScope scope;
        TMarkWorld w(Keys("B", {1000, 2000, 3000}), 5000);
        w.Select({"B"});
        w.Timeline->SelectOnlyMark(nullptr);
        w.Timeline->Lines[0]->SetMarkSelected(w.Timeline->Lines[0]->Marks[1], true);
        w.Timeline->Lines[0]->SetMarkSelected(w.Timeline->Lines[0]->Marks[2], true);
        w.Timeline->CommitSelection(false);
        UnicodeString shown;
        bool negative = false;
        int32_t previewX = 0;
        UnicodeString title;
        // Runs while the box is open and hands its findings out through the captured variables. An
        // ASSERT in here leaves only the lambda, so the results are compared after HandleKey has
        // returned.
        TScriptedServices::Script = [&](TScriptedServices* s) {
            title = s->GetCaption();
            TInputBoxFrame* box = w.Timeline->ShiftBox;
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetText(), u"0") << "the box starts at 0";
            box->ValueRow->SetText(UTF8ToUnicode(r.Typed));
            // The check box is the first property on the last line of the box's list.
            TOptionsProp* check = box->List->GetLine(box->List->LineCount() - 1)->GetProp(0);
            if (r.TickBox)
                check->SetBool(check->GetText() != u"1");
            shown = box->GetText();
            negative = check->GetText() == u"1";
            // Read before either button is clicked, because closing the box puts the marks back on
            // the times of their keyframes.
            previewX = w.Timeline->Lines[0]->Marks[1]->GetPosition().X;
            EXPECT_EQ(w.Times("B"), "1000 2000 3000") << "a preview changes no keyframe";
            if (r.Ok)
                box->OkButton->Click();
            else
                box->CancelButton->Click();
        };
        TKeyboardData e{'E', ssCtrl, kdKeyDown, false};
        EXPECT_TRUE(w.Timeline->HandleKey(e));
        EXPECT_EQ(title, u"Move Marks");
        EXPECT_EQ(shown, UTF8ToUnicode(r.Shown));
        EXPECT_EQ(negative, r.Negative);
        EXPECT_EQ(previewX, w.X(r.PreviewX) - 3) << "the mark follows the typed number";
        EXPECT_EQ(w.Times("B"), r.After);
        EXPECT_EQ(w.Src->Commits, r.Commits);
        for (TKeyFrameMark* m : w.Timeline->Lines[0]->Marks)
            EXPECT_EQ(m->GetPosition().X, w.X(m->Time()) - 3) << "marks on their times";
    }
}

TEST(SlideTimelineCommands, NegativeTextsFollowTheFirstNonBlankCharacter)
{
    struct Row {
        const char16_t* Text;
        bool Negative;
        const char16_t* Toggled;  // with the other sign
    };
    // Only the sign is added or taken away and the blanks in front stay, so "  -250" gives "
    // 250". Where there is no sign the minus goes to the very front, even of an empty text.
    const Row rows[] = {
        {u"", false, u"-"},
        {u"250", false, u"-250"},
        {u"  -250", true, u"  250"},
        {u"\t-5", true, u"\t5"},
        {u"- ", true, u" "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(UnicodeToUTF8(r.Text));
        EXPECT_EQ(IsNegativeText(r.Text), r.Negative);
        EXPECT_EQ(ToggleNegativeText(r.Text, !r.Negative), r.Toggled);
        EXPECT_EQ(ToggleNegativeText(r.Text, r.Negative), r.Text) << "same sign: unchanged";
    }
}

TEST(SlideTimelineCommands, MenuOfAZeroLengthSlide)
{
    TMarkWorld w(ThreeKeys("A") + ThreeKeys("B"), 0);
    w.Select({"A", "B"});
    // One mark is selected, so delete has something to work on although the slide has no length.
    w.Timeline->Lines[0]->SetMarkSelected(w.Timeline->Lines[0]->Marks[1], true);
    std::string enabled;
    // The call only asks here. 151 deletes and 156 selects the marks at the cursor; these two stay
    // enabled without any slide length to work in.
    for (int32_t id : {150, 152, 151, 156, 153, 206})
        if (w.Timeline->ExecuteCommand(false, id))
            enabled += (enabled.empty() ? "" : " ") + std::to_string(id);
    EXPECT_EQ(enabled, "151 156");
    EXPECT_FALSE(w.Timeline->ExecuteCommand(false, 999)) << "unknown ids are disabled";
}

// The ids of the context menu's items the last query enabled; "-" for a separator.
std::string MenuEnabled(TSlideTimeline* t)
{
    std::string s;
    // A separator is written in every state, so a result of "-" alone means that no command is
    // enabled.
    for (const TMenuItemDesc& item : t->Menu->Menu->Items)
        if (item.IsSeparator() || !item.Disabled)
            s += (s.empty() ? "" : " ") + (item.IsSeparator() ? std::string("-")
                                                               : std::to_string(item.Tag));
    return s;
}

TEST(SlideTimelineCommands, ContextMenuAfterARightCursorDragOrOnAMark)
{
    struct Row {
        int32_t Duration;
        bool OnMark;       // a right press on A's second mark, else a right drag 150 -> 250 ms
        const char* Open;  // the enabled items once the button is let go
    };
    // After the drag the cursor is at 250, where no mark lies, so clone and delete stay off; the
    // press on a mark turns both on. Without a slide length only 151 and 156 are left.
    const Row rows[] = {
        {499, false, "150 - 156 153 206"},
        {499, true, "150 152 151 - 156 153 206"},
        {0, true, "151 - 156"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.Duration) + (r.OnMark ? " mark" : " drag"));
        TMarkWorld w(ThreeKeys("A") + ThreeKeys("B"), r.Duration);
        w.Select({"A", "B"});
        ASSERT_NE(w.Timeline->Menu, nullptr);
        // Six commands and one separator.
        EXPECT_EQ(w.Timeline->Menu->Menu->Count(), 7);
        for (TMenuItemDesc& item : w.Timeline->Menu->Menu->Items)
            item.Disabled = 1;  // stale: only a query after the release enables items
        // Looks up where A's line is, so the presses do not rest on the order of the lines.
        const int32_t line = w.LineNames() == "A B" ? 0 : 1;
        const double from = r.OnMark ? 200 : 150;
        w.Mouse(w.X(from), w.Y(line), fkDown, fbRight, 0);
        if (!r.OnMark)
            w.Mouse(w.X(250), w.Y(line), fkMove, 0, ssRight);
        EXPECT_EQ(MenuEnabled(w.Timeline), "-") << "nothing opens before the release";
        w.Mouse(w.X(r.OnMark ? from : 250), w.Y(line), fkUp, fbRight, 0);
        EXPECT_EQ(MenuEnabled(w.Timeline), r.Open);
        EXPECT_EQ(w.Src->Commits, 0);
    }
    // An item chosen runs its command: add at the cursor.
    TMarkWorld w(ThreeKeys("B"));
    w.Select({"B"});
    w.Mouse(w.X(150), w.Y(0), fkDown, fbRight, 0);
    w.Mouse(w.X(250), w.Y(0), fkMove, 0, ssRight);
    w.Mouse(w.X(250), w.Y(0), fkUp, fbRight, 0);
    ASSERT_EQ(w.Timeline->Menu->Menu->Items[0].Tag, 150);
    EXPECT_EQ(UnicodeToUTF8(w.Timeline->Menu->Menu->Items[0].Caption),
              UnicodeToUTF8(CommandText(150, kcmdMenu, false)));
    // Item 0 is the add command. It works at the cursor, which the right drag has left at 250.
    w.Timeline->Menu->Menu->Click(0);
    EXPECT_EQ(w.Times("B"), "100 200 250 300");
    EXPECT_EQ(w.Src->Commits, 1);
    // A 0 ms slide with one line enables nothing: the menu does not open.
    TMarkWorld zero(Keys("B", {0}), 0);
    zero.Select({"B"});
    // The lone keyframe cannot be deleted, and with no command enabled the call returns false
    // instead of opening an empty choice.
    EXPECT_FALSE(zero.Timeline->PopupMenuAt({10, 10}));
    EXPECT_EQ(MenuEnabled(zero.Timeline), "-");
}

TEST(SlideTimelineCommands, StepKeysAndTheVerticalLine)
{
    TMarkWorld w(ThreeKeys("A") + Keys("B", {200}));
    w.Select({"A", "B"});
    ASSERT_EQ(w.LineNames(), "B A");
    // Steps go by the keyframes of the selected line, here A with 100, 200 and 300. From 150 they
    // lead to 200, to 300 and then to the slide's end, as no keyframe is left.
    w.Timeline->SelectedLine = w.Timeline->Lines[1];
    w.Timeline->MoveCursor(150, true);
    EXPECT_TRUE(w.Timeline->StepKeyFrame(1, 0));
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 200);
    w.Timeline->StepKeyFrame(1, 0);
    w.Timeline->StepKeyFrame(1, 0);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 499) << "past the last: the slide's end";
    w.Timeline->StepKeyFrame(-1, 0);
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 300);
    w.Timeline->MoveCursor(200, true);
    w.Timeline->SelectedLine = w.Timeline->Lines[1];
    // 156 selects the mark at the cursor on every line, each under its own index: 200 ms is the
    // second keyframe of A and the only one of B.
    EXPECT_TRUE(w.Timeline->ExecuteCommand(true, 156));
    EXPECT_EQ(w.SelFrames("A"), "1");
    EXPECT_EQ(w.SelFrames("B"), "0");
    // The plain arrow does what StepKeyFrame(-1, 0) does: on A the keyframe before 200 is the one
    // at 100.
    TKeyboardData k{vkLeft, 0, kdKeyDown, false};
    EXPECT_TRUE(w.Timeline->HandleKey(k));
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 100);
    TKeyboardData shift{vkLeft, ssShift, kdKeyDown, false};
    EXPECT_FALSE(w.Timeline->HandleKey(shift)) << "with another modifier the key passes on";
}

TEST(SlideTimelineCommands, ShortcutKeysRunTheCommands)
{
    struct Row {
        uint16_t Key;
        TShiftState Shift;
        const char* After;
        int32_t Commits;
    };
    // The click below puts the cursor on 100, so the add lands at (100 + 400) / 2 = 250. Delete
    // removes the clicked keyframe with or without Ctrl, while Shift+Delete changes nothing.
    const Row rows[] = {
        {vkInsert, 0, "100 250 400", 1},     // add at the cursor, midway to the next
        {vkInsert, ssAlt, "100 132 400", 1}, // clone 32 ms away
        {vkDelete, ssCtrl, "400", 1},
        {vkDelete, 0, "400", 1},
        {vkDelete, ssShift, "100 400", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.Key) + " " + std::to_string(r.Shift));
        TMarkWorld w(Keys("B", {100, 400}));
        w.Select({"B"});
        // This both selects the mark that delete and clone work on and sets the cursor that the
        // add starts from.
        w.Click(100, 0);
        TKeyboardData k{r.Key, r.Shift, kdKeyDown, false};
        w.Timeline->HandleKey(k);
        EXPECT_EQ(w.Times("B"), r.After);
        EXPECT_EQ(w.Src->Commits, r.Commits);
    }
    TMarkWorld w(Keys("B", {100, 400}));
    w.Select({"B"});
    int32_t shown = 0;
    // With this handler set, Ctrl+E calls it and no shift box has to be scripted.
    w.Timeline->OnShiftDialog = [&] { ++shown; };
    TKeyboardData e{'E', ssCtrl, kdKeyDown, false};
    EXPECT_TRUE(w.Timeline->HandleKey(e));
    EXPECT_EQ(shown, 1) << "Ctrl+E opens the shift dialog";
    w.Click(100, 0);
    // The key goes through the window to the mark that the click focused. One step from 100 is
    // 400; if both the mark and the timeline acted on it, the cursor would end at 499.
    EXPECT_TRUE(w.Ui.Key(vkRight)) << "a focused mark passes the keys on";
    EXPECT_DOUBLE_EQ(w.Timeline->CursorTime, 400) << "one step, not two";
}


// An editor source whose saved state is a second copy of the document.
class TSavedStateSrc : public TTimelineEditorSrc {
public:
    // doc is shared with the slide, while text is parsed into a document of its own. An edit
    // therefore shows in Saved only when the timeline writes it there, which is what the merge
    // check reads.
    TSavedStateSrc(TIniFile* doc, const std::string& text)
        : TTimelineEditorSrc(doc), Saved(IniDocFromText(text))
    {
    }
    TIniSection* GetSavedSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Saved.Get(), name);
    }
    TRef<TIniFile> Saved;
};

TEST(SlideTimelineUndo, ValueEditsOfOneParameterOnTheSameKeyframesMerge)
{
    const std::string text = TimelineSlide(5000, Keys("B", {1000, 2000}));
    TTimelineWorld w(text);
    auto src = New<TSavedStateSrc>(w.World.Doc.Get(), text);
    src->Duration = 5000;
    w.Timeline->EditorSource = src.Get();
    w.Select({"B"});
    TKovKeyFrame* k = w.P("B")->KeyFrames.Get(1);
    std::vector<TKovKeyFrame*> frames{k};
    // The value is set first and reported afterwards. The report names the parameter by its index
    // as text, so "0" is the parameter 0 set here.
    k->SetParam(0, 50);
    w.Timeline->PropListChanged(1, u"0", u"", frames);
    EXPECT_EQ(src->Commits, 1);
    // Parameter and keyframes are those of the last report, so no undo step is added. The saved
    // state has to take the 60 instead, as the check below shows.
    k->SetParam(0, 60);
    w.Timeline->PropListChanged(1, u"0", u"", frames);
    EXPECT_EQ(src->Commits, 1) << "the second edit merges";
    TKovObjectProps* saved = src->GetRootProps()->FindInTree(Bytes("{B}"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(KeyText(saved->KeyFrames.Get(1)->Node, u"Opacity"), KeyText(k->Node, u"Opacity"))
        << "the saved state holds the new value";
    // Merging needs both the parameter and the keyframes to match the last report. Here the
    // parameter differs, and in the next report the keyframe does.
    w.Timeline->PropListChanged(1, u"1", u"", frames);
    EXPECT_EQ(src->Commits, 2) << "another parameter: a new step";
    std::vector<TKovKeyFrame*> other{w.P("B")->KeyFrames.Get(0)};
    w.Timeline->PropListChanged(1, u"1", u"", other);
    EXPECT_EQ(src->Commits, 3) << "other keyframes: a new step";
    // This report names no parameter and saves a step as well, the fourth.
    w.Timeline->PropListChanged(2, u"", u"", frames);
    EXPECT_EQ(src->Commits, 4);
    // The source was made after w and is destroyed before it, so the timeline must not keep the
    // pointer.
    w.Timeline->EditorSource = nullptr;
}

}  // namespace
}  // namespace kov::test
