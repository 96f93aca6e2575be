// The show timeline on a windowless tree: slide items laid out from the project's slide times,
// drags of bodies, edges, transition handles and number labels written back as one undo state
// each, selection clicks, zoom limits, cursor-follow scrolling, edge auto-scroll and the zoom
// pause on an injected clock.
#include "ControlLibTestUtil.h"
#include "SlideListTestSupport.h"
#include "KovProjectFile.h"
#include "KovUndo.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovMusicUtils.h"
#include "qxKovUtils.h"
#include "qxKovTimeline.h"
#include "qxKovWaveEnvelope.h"
#include "qxKovWaveTracks.h"
#include "qxScrollBoxTimeLine.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {
namespace {

using test::TFixedTree;
using test::TRgb;

// Three music rows of one clip each: a.wav, b.wav, c.wav (files that need not exist).
std::string ThreeRows()
{
    // Builds the music section as project text: rows Ta, Tb and Tc, each with one 3000 ms clip
    // whose GUID is Ca, Cb or Cc. StartTime is 0, 1000 and 2000, so "StartTime=1000" occurs once;
    // the volume test uses that to find the second clip.
    std::string t = "object Music:Music\n";
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        t += std::string(" object T") + names[i] + ":TMusicTrack\n  GUID=T" + names[i] +
             "\n  object I:TMusicItem\n   FileName=" + names[i] + ".wav\n   GUID=C" + names[i] +
             "\n   StartTime=" + std::to_string(1000 * i) + "\n   Duration=3000\n  end\n end\n";
    return t + "end\n";
}

// Parses a show of n plain grey slides, with extraMain passed into the main text (the music rows,
// for example). SetUndo hands back the undo object it replaces, and the caller must free it.
TRef<TKovProject> TimelineProject(int n, const std::string& extraMain = {})
{
    std::vector<TRgb> colours(size_t(n), TRgb{100, 100, 100});
    TRef<TKovProject> p = test::ProjectFromText(test::SolidShowText(colours, 160, 90, extraMain));
    if (TAbstractKovUndo* old = p->SetUndo(new TKovUndo(p.Get())))
        Free(old);
    // Records the untouched project as the first state, so a test's first edit has something to go
    // back to.
    p->Undo->SaveState();
    return p;
}

// The project as it would be saved: the slide times written, then the document's text.
std::string ProjectText(TKovProject* p)
{
    // The slide times live in the slides while editing, so they are written into the Times section
    // first. Without this a changed duration would not show when two texts are compared.
    WriteSlideTimes(TIniFile::FindSection(p->Document(), u"Times"), p);
    auto s = New<TMemoryStream>();
    p->Document()->SaveToStream(s.Get(), false);
    return std::string(reinterpret_cast<const char*>(s->Data()), size_t(s->GetSize()));
}

// Drives a timeline through real mouse records while playback, menus and the clock are faked. At
// the default scale of 0.1 pixels per ms a 2000 ms slide is 200 pixels wide, and 10 pixels of
// mouse travel are 100 ms; the expected numbers in the tests rest on that.
struct TTimelineRig {
    TFixedTree T;
    TRef<TKovProject> Project;
    TKovTimeline* Timeline = nullptr;
    bool Playing = false;
    int32_t PlayToggles = 0;
    int32_t Menus = 0;
    // Milliseconds, moved on only by the tests, so the waits need no real time.
    uint32_t Now = 1000;

    explicit TTimelineRig(int slides = 4, double scale = 0.1, const std::string& extraMain = {})
        : Project(TimelineProject(slides, extraMain))
    {
        T.Root->SetSize(1000, 500);
        Timeline = CreateKovTimeline(T.Root.Get());
        Timeline->SetBoundsRect({0, 0, 900, 450});
        // This lambda and the ones below capture the rig's address, so a rig must stay where it
        // was built and must not be copied.
        Timeline->Clock = [this] { return Now; };
        Timeline->Requests.IsPlaying = [this] { return Playing; };
        Timeline->Requests.PlayPause = [this] {
            Playing = !Playing;
            ++PlayToggles;
        };
        Timeline->Requests.ShowSlideMenu = [this](int32_t, int32_t) { ++Menus; };
        // No thumbnail is ever supplied, so the layout tests need no picture files or loading.
        Timeline->ThumbnailSource = [](int32_t) -> TImage* { return nullptr; };
        Timeline->SetProject(Project.Get());
        Timeline->SetScale(scale);
        Timeline->SetScrollOffset(0);
        Layout();
    }
    // Members are destroyed in reverse order, so the rig's reference to the project goes before
    // the tree the timeline was created in. Detaching first keeps the timeline from holding on to
    // a project that is going away.
    ~TTimelineRig()
    {
        if (Timeline)
            Timeline->SetProject(nullptr);
    }
    void Layout() { T.Device->UpdateRegions(T.RootFrame.Get(), {0, 0}, {0, 0, 1000, 500}); }
    // A mouse record at root point p (the root is wider than the fixed tree's own).
    void Mouse(TPoint p, uint8_t kind, int32_t button, TShiftState shift)
    {
        // Regions are brought up to date before every record, because the previous one may have
        // moved or resized an item and the next must be dispatched against the new layout.
        Layout();
        T.Device->DispatchMouse(T.RootFrame.Get(), p, p, shift, kind, button, true);
    }
    TSlides* Slides() { return Project->Slides; }
    TSlideItem* Item(int i) { return Timeline->GetSlideItem(i); }
    // A point of item i, x from its left, y from its top (negative: the band above it).
    TPoint At(int i, int32_t x, int32_t y)
    {
        // The point is worked out at the moment of the call. A drag receives both of its ends
        // before the press, so its target stays fixed on the screen even though the item moves
        // under the mouse.
        return Item(i)->ClientToScreen(x, y);
    }
    int32_t Mid(int i) { return Item(i)->Height() / 2; }
    // Sends a press, four moves and a release. The moves carry no button of their own, only the
    // held flag in the shift state, and the release no longer has that flag.
    void Drag(TPoint from, TPoint to, TShiftState mods = 0)
    {
        Mouse(from, fkDown, fbLeft, ssLeft | mods);
        // In steps, past the move threshold, as a hand would.
        const int steps = 4;
        // Multiplying before dividing makes the last step land exactly on the target. From x 250
        // to 350 the moves go to 275, 300, 325 and 350.
        for (int k = 1; k <= steps; ++k)
            Mouse({from.X + (to.X - from.X) * k / steps, from.Y + (to.Y - from.Y) * k / steps},
                    fkMove, 0, ssLeft | mods);
        Mouse(to, fkUp, fbLeft, mods);
    }
    void Click(TPoint p, TShiftState mods = 0, int32_t button = fbLeft)
    {
        // Only the right button gets its own held flag and everything else is sent as left. The
        // middle-button test therefore sends its records itself.
        const TShiftState held = button == fbRight ? ssRight : ssLeft;
        Mouse(p, fkDown, button, held | mods);
        Mouse(p, fkUp, button, mods);
    }
    // Every duration in list order, each followed by a space; the expected strings need that last
    // space too.
    std::string Durations()
    {
        std::string s;
        for (int i = 0; i < Slides()->GetCount(); ++i)
            s += std::to_string(Slides()->GetItem(i)->GetDuration()) + " ";
        return s;
    }
    // One digit per slide by its place in the list, not by its identity, so the string changes
    // when selected slides are reordered.
    std::string Selected()
    {
        std::string s;
        for (int i = 0; i < Slides()->GetCount(); ++i)
            s += Slides()->GetItem(i)->IsSelected() ? '1' : '0';
        return s;
    }
    void Wheel(TPoint p, int32_t delta, TShiftState mods)
    {
        // The wheel goes straight to the timeline instead of through the device. The screen
        // position is filled in because the timeline uses it to tell which rows the pointer is
        // over.
        TMouseEx m;
        m.Kind = fkWheel;
        m.Shift = mods;
        m.WheelData.Delta = delta;
        m.ScreenPos = p;
        Timeline->MouseWheel(m, false);
    }
    // Queued auto-scroll steps and the check that ends a zoom pause run inside ProcessUpdates, so
    // nothing of that kind happens until a test calls this.
    void Updates(int n = 1)
    {
        for (int k = 0; k < n; ++k)
            T.Device->ProcessUpdates();
    }
};

TEST(ShowTimeline, ItemsFollowTheSlideTimes)
{
    TTimelineRig r;
    ASSERT_EQ(r.Timeline->SlideTrack->GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Slide i starts at 2000 * i ms, which at scale 0.1 is 200 * i pixels: 0, 200, 400 and
        // 600.
        EXPECT_EQ(r.Item(i)->GetPosition().X, 200 * i);
        EXPECT_EQ(r.Item(i)->StartTime, 2000 * i);
        EXPECT_EQ(r.Item(i)->Duration, 2000);
        ASSERT_NE(r.Item(i)->NumberLabel, nullptr);
        EXPECT_EQ(r.Item(i)->NumberLabel->Number, i + 1);
    }
    EXPECT_EQ(r.Item(1)->TransitionTime, 1000);
    // A transition of 1000 ms covers 1000 * 0.1 = 100 pixels from the slide's left side.
    EXPECT_EQ(r.Item(1)->CalcTransitionZone().Right, 100);
}

TEST(ShowTimeline, DraggingASlideRightLengthensThePreviousOneInOneUndoState)
{
    TTimelineRig r;
    const std::string before = ProjectText(r.Project.Get());
    const int32_t states = r.Project->Undo->GetStateCount();
    // A press at x 50 is on the body, away from the edges. Moving it 100 pixels right adds 1000 ms
    // to slide 0, and the slides behind keep their lengths, so the starts become 0, 3000, 5000 and
    // 7000.
    r.Drag(r.At(1, 50, r.Mid(1)), r.At(1, 150, r.Mid(1)));
    EXPECT_EQ(r.Durations(), "3000 2000 2000 2000 ");
    EXPECT_EQ(r.Slides()->GetItem(2)->GetStartTime(), 5000) << "later slides move along";
    EXPECT_EQ(r.Item(1)->GetPosition().X, 300);
    EXPECT_EQ(r.Item(3)->GetPosition().X, 700);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
    ASSERT_TRUE(r.Project->Undo->Undo());
    EXPECT_EQ(r.Durations(), "2000 2000 2000 2000 ");
    // Comparing the whole saved text catches a leftover anywhere in the document, not just in the
    // durations read above.
    EXPECT_EQ(ProjectText(r.Project.Get()), before);
    EXPECT_EQ(r.Item(1)->GetPosition().X, 200) << "the items follow the undo";
}

TEST(ShowTimeline, TheFirstSlideStaysAndTheLastEndsAtLeastOneMillisecondOn)
{
    TTimelineRig r;
    const int32_t states = r.Project->Undo->GetStateCount();
    // Slide 0 has no slide before it that could grow, so neither a drag of its body nor one of its
    // left edge may change anything.
    r.Drag(r.At(0, 50, r.Mid(0)), r.At(0, 150, r.Mid(0)));
    r.Drag(r.At(0, 0, r.Mid(0)), r.At(0, 60, r.Mid(0)));
    EXPECT_EQ(r.Durations(), "2000 2000 2000 2000 ");
    EXPECT_EQ(r.Item(0)->GetPosition().X, 0);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states) << "nothing changed, nothing recorded";
    // The last slide's right edge sets its duration from the width.
    r.Drag(r.At(3, r.Item(3)->Width() - 1, r.Mid(3)), r.At(3, 150, r.Mid(3)));
    // The release at x 150 of the slide gives 150 / 0.1 = 1500 ms.
    EXPECT_EQ(r.Slides()->GetItem(3)->GetDuration(), 1500);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
    // Dragged far past its start: 1 ms is left.
    r.Drag(r.At(3, r.Item(3)->Width() - 1, r.Mid(3)), r.At(3, -300, r.Mid(3)));
    // The release lies 300 pixels left of the slide's own start, where the length would come out
    // negative; it stops at 1 instead of reaching 0.
    EXPECT_EQ(r.Slides()->GetItem(3)->GetDuration(), 1);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 2);
    // The right edge of any other slide is the next one's left edge: its own drag is refused.
    EXPECT_EQ(r.Durations(), "2000 2000 2000 1 ");
}

TEST(ShowTimeline, DraggingABoundaryMovesOnlyThatBoundary)
{
    TTimelineRig r;
    // Pressed at x 0 it is the edge that moves, not the body. 50 pixels to the left are 500 ms:
    // slide 0 shrinks to 1500, slide 1 grows to 2500, and their sum of 4000 is unchanged, which is
    // why slide 2 stays put.
    r.Drag(r.At(1, 0, r.Mid(1)), r.At(1, -50, r.Mid(1)));
    EXPECT_EQ(r.Slides()->GetItem(1)->GetStartTime(), 1500);
    EXPECT_EQ(r.Durations(), "1500 2500 2000 2000 ");
    EXPECT_EQ(r.Slides()->GetItem(2)->GetStartTime(), 4000) << "the next slide stays";
}

TEST(ShowTimeline, TheTransitionHandleClampsAndAnUnchangedReleaseRecordsNothing)
{
    TTimelineRig r;
    TSlideItem* item = r.Item(1);
    // Two pixels below the top of the transition zone, so the press lands on the handle and does
    // not start a drag of the body or the edge.
    const int32_t y = item->CalcTransitionZone().Top + 2;
    const int32_t states = r.Project->Undo->GetStateCount();
    struct Case {
        int32_t ToX;
        int32_t Want;
        const char* Why;
    };
    const Case cases[] = {
        {150, 1500, "inside the slide"},
        {900, 2000, "beyond the slide's duration stops at the duration"},
        {-300, 0, "left of the slide stops at 0"},
    };
    // Where the handle is now, in pixels from the slide's left: the initial 1000 ms effect time
    // puts it at 100.
    int32_t now = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        r.Drag(r.At(1, now, y), r.At(1, c.ToX, y));
        EXPECT_EQ(r.Slides()->GetItem(1)->GetEffectTime(), c.Want);
        // The next press has to hit the handle where the last drag left it. An effect time of 1500
        // ms puts it at 1500 / 10 = 150, the clamped 2000 at 200.
        now = c.Want / 10;
    }
    // All three drags changed the effect time, the two clamped ones included, so each recorded one
    // state.
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 3);
    // Pressed and released where it started: no edit.
    r.Drag(r.At(1, 0, y), r.At(1, 0, y));
    EXPECT_EQ(r.Slides()->GetItem(1)->GetEffectTime(), 0);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 3);
    // The drag flag has to fall even when the release changes nothing, or the next mouse move
    // would still count as part of the drag.
    EXPECT_FALSE(r.Item(1)->TransitionDrag);
}

TEST(ShowTimeline, ClicksSelectPlainCtrlAndRight)
{
    TTimelineRig r;
    r.Click(r.At(0, 50, r.Mid(0)));
    EXPECT_EQ(r.Selected(), "1000");
    r.Click(r.At(2, 50, r.Mid(2)), ssCtrl);
    EXPECT_EQ(r.Selected(), "1010");
    r.Click(r.At(1, 50, r.Mid(1)), ssCtrl);
    EXPECT_EQ(r.Selected(), "1110");
    // The right button keeps a multi-selection.
    r.Click(r.At(2, 50, r.Mid(2)), 0, fbRight);
    EXPECT_EQ(r.Selected(), "1110");
    EXPECT_EQ(r.Menus, 1) << "and asks for the slide menu";
    // Ctrl on a selected slide takes it out.
    r.Click(r.At(1, 50, r.Mid(1)), ssCtrl);
    EXPECT_EQ(r.Selected(), "1010");
    // A plain click on a selected slide of a multi-selection leaves only that one.
    r.Click(r.At(2, 50, r.Mid(2)));
    EXPECT_EQ(r.Selected(), "0010");
    // The clicked slide also becomes the current one, not merely the selected one.
    EXPECT_EQ(r.Slides()->GetCurrentIndex(), 2);
    // Shift selects the range from the anchor.
    r.Click(r.At(0, 50, r.Mid(0)), ssShift);
    // The anchor is slide 2, left by the plain click before, so the range runs backwards over
    // slides 2, 1 and 0. Slide 3 stays out.
    EXPECT_EQ(r.Selected(), "1110");
}

TEST(ShowTimeline, ANumberLabelMovesEverySelectedSlide)
{
    TTimelineRig r(5);
    // The drag changes the order of the slides, so each gets an ID of its own by which it can be
    // recognised afterwards.
    for (int i = 0; i < 5; ++i)
        r.Slides()->GetItem(i)->SetSlideID(u"s" + IntToStr(i + 1));
    r.Click(r.At(1, 50, r.Mid(1)));
    r.Click(r.At(2, 50, r.Mid(2)), ssCtrl);
    ASSERT_EQ(r.Selected(), "01100");
    const int32_t states = r.Project->Undo->GetStateCount();
    TTimeLabel* label = r.Item(1)->NumberLabel;
    ASSERT_NE(label, nullptr);
    const TPoint p = label->ClientToScreen(3, 3);
    // 250 pixels are 2500 ms. Only one label is dragged, but both selected slides move by the same
    // amount.
    r.Drag(p, {p.X + 250, p.Y});
    // Slides 2 and 3 now start 2500 ms later (4500 and 6500): slide 4 lies between them.
    std::string ids;
    for (int i = 0; i < r.Slides()->GetCount(); ++i)
        ids += UnicodeToUTF8(r.Slides()->GetItem(i)->GetSlideID()) + "@" +
               std::to_string(r.Slides()->GetItem(i)->GetStartTime()) + " ";
    // The starts 0, 4500, 6500, 6000 and 8000 of s1 to s5 are put in ascending order, which places
    // s4 ahead of s3. Slides that were not selected keep their starts.
    EXPECT_EQ(ids, "s1@0 s2@4500 s4@6000 s3@6500 s5@8000 ");
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
    const std::string sel = r.Selected();
    EXPECT_EQ(std::count(sel.begin(), sel.end(), '1'), 2) << "the selection is kept: " << sel;
    // No dragged label may be left listed after the release, since the move has been carried out
    // and the labels belong to reordered slides.
    EXPECT_TRUE(r.Timeline->DraggedLabels.empty());
    EXPECT_TRUE(r.Timeline->Guides.empty()) << "the label's guide is gone at the release";
    // Places 1 and 3 now hold s2 and s3. The same slides are selected as before, only at other
    // indices.
    EXPECT_EQ(r.Selected(), "01010") << "the moved slides stay selected";
}

TEST(ShowTimeline, GuidesSitAtThePressedEdgeAndGoAtTheRelease)
{
    TTimelineRig r;
    TSlideItem* item = r.Item(3);
    const TPoint edge = r.At(3, item->Width() - 1, r.Mid(3));
    r.Mouse(edge, fkDown, fbLeft, ssLeft);
    ASSERT_EQ(r.Timeline->Guides.size(), 1u);
    TTrackGuide* g = r.Timeline->Guides[0];
    // Slide 3 starts at 3 * 200 = 600 pixels, and the guide marks its last pixel column.
    EXPECT_EQ(g->GetPosition().X, 600 + item->Width() - 1) << "at the right edge - 1";
    r.Mouse({edge.X - 40, edge.Y}, fkMove, 0, ssLeft);
    // The same expression as before the move, but Width() is read again: the slide has become
    // narrower, so the guide must have moved left with it. The pointer g is good only until the
    // release, which removes the guide.
    EXPECT_EQ(g->GetPosition().X, 600 + item->Width() - 1) << "follows the edge";
    r.Mouse({edge.X - 40, edge.Y}, fkUp, fbLeft, 0);
    EXPECT_TRUE(r.Timeline->Guides.empty());
    // The body: the guide sits at the left.
    const TPoint body = r.At(2, 50, r.Mid(2));
    r.Mouse(body, fkDown, fbLeft, ssLeft);
    ASSERT_EQ(r.Timeline->Guides.size(), 1u);
    // The press was 50 pixels into slide 2, yet the guide stands at the slide's start, 2 * 200 =
    // 400, because a body drag moves that start.
    EXPECT_EQ(r.Timeline->Guides[0]->GetPosition().X, 400);
    // A release without any move must clear the guide as well.
    r.Mouse(body, fkUp, fbLeft, 0);
    EXPECT_TRUE(r.Timeline->Guides.empty());
}

TEST(ShowTimeline, SetScaleClampsAndTheRulerFollows)
{
    TTimelineRig r;
    struct Case {
        double In, Want;
    };
    // The scale is held between 0.003 and 44.1, and a value in between passes unchanged. The ruler
    // keeps a scale of its own, so it is checked each time too.
    for (const Case c : {Case{100, 44.1}, Case{0.001, 0.003}, Case{0.05, 0.05}}) {
        SCOPED_TRACE(c.In);
        r.Timeline->SetScale(c.In);
        EXPECT_DOUBLE_EQ(r.Timeline->Scale, c.Want);
        EXPECT_DOUBLE_EQ(r.Timeline->Ruler->Scale, c.Want);
    }
}

TEST(ShowTimeline, TheCursorFollowsByMode)
{
    TTimelineRig r(10);
    const int32_t w = r.Timeline->Viewport->Width();
    // The page check places the cursor 20 pixels into the second page, which only makes sense if a
    // page is clearly wider than that.
    ASSERT_GT(w, 100);
    // Page mode: whole viewport widths.
    r.Timeline->ScrollMode = tsmPage;
    // The cursor time is (w + 20) / 0.1 ms, that is w + 20 pixels: one full page and 20 pixels of
    // the next. The offset becomes one viewport width, not w + 20.
    r.Timeline->SetCursorTime(int32_t((w + 20) / 0.1), true);
    EXPECT_EQ(r.Timeline->GetScrollOffset(), w);
    r.Timeline->SetCursorTime(int32_t(20 / 0.1), true);
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 0);
    // Centre mode: the cursor in the middle.
    r.Timeline->ScrollMode = tsmCentre;
    r.Timeline->SetCursorTime(5000, true);
    // 5000 ms lie at 500 pixels; half a viewport less puts the cursor in the middle.
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 500 - w / 2);
    // Mode 0: the view stays.
    r.Timeline->ScrollMode = tsmNone;
    const int32_t s = r.Timeline->GetScrollOffset();
    r.Timeline->SetCursorTime(19000, true);
    EXPECT_EQ(r.Timeline->GetScrollOffset(), s);
    // Only the view stays. The cursor line itself still goes to 19000 * 0.1 = 1900, measured at
    // the middle of the line and not at its left side.
    EXPECT_EQ(r.Timeline->CursorLine->GetPosition().X + r.Timeline->CursorLine->Width() / 2,
              1900);
}

TEST(ShowTimeline, AnItemDragInsideTheRightEdgeZoneScrollsTenPixelsPerUpdate)
{
    TTimelineRig r(10);
    const int32_t w = r.Timeline->Viewport->Width();
    const int32_t zone = r.Timeline->ScaleX(30);
    // The zone is measured from the timeline's right side, while AutoScroll takes a position in
    // the viewport. This is the part of the zone that reaches into the viewport: with a zone of 30
    // and a viewport ending 10 pixels before the timeline does, it is 20. It is 0 if the gap is
    // wider than the zone.
    const int32_t right = std::max(0, zone + r.Timeline->Viewport->GetPosition().X + w -
                                          r.Timeline->Width());
    // The pointer 10 pixels inside the right zone.
    const int32_t x = w - right + 10;
    // x - 10 is the zone's first boundary exactly, and it still counts as outside.
    EXPECT_FALSE(r.Timeline->AutoScroll(x - 10, 0)) << "outside the zone nothing scrolls";
    EXPECT_TRUE(r.Timeline->AutoScroll(x, 0));
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 0) << "an item drag only queues the step";
    // Every update carries out one step of 10 pixels and leaves the next one queued, so scrolling
    // goes on without further mouse moves.
    r.Updates();
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 10);
    r.Updates();
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 20);
    // Stopping has to drop the queued step as well; the update after it must leave the offset at
    // 20.
    r.Timeline->StopAutoScroll();
    r.Updates();
    EXPECT_EQ(r.Timeline->GetScrollOffset(), 20);
    // Up to the content's end and no further.
    const int32_t range = r.Timeline->Content->Width() - w;
    r.Timeline->AutoScroll(x, 0);
    for (int k = 0; k < 200; ++k)
        r.Updates();
    EXPECT_EQ(r.Timeline->GetScrollOffset(), range);
}

TEST(ShowTimeline, CtrlWheelDuringPlaybackPausesUntil500MsAfterTheLastStep)
{
    TTimelineRig r;
    r.Playing = true;
    const TPoint p = r.At(1, 10, r.Mid(1));
    // Zooming during playback asks for a pause through the same PlayPause request a user would
    // trigger, so every pause and resume shows up in PlayToggles.
    r.Wheel(p, 1, ssCtrl);
    EXPECT_FALSE(r.Playing);
    EXPECT_TRUE(r.Timeline->ZoomPaused);
    r.Now += 300;
    r.Updates();
    // This second step comes at 1300 and restarts the wait. The update at 1700 is 700 ms after the
    // first step but only 400 after this one, so playback must still be paused there.
    r.Wheel(p, 1, ssCtrl);
    EXPECT_EQ(r.PlayToggles, 1) << "a second step does not pause twice";
    r.Now += 400;
    r.Updates();
    EXPECT_FALSE(r.Playing) << "400 ms after the last step";
    // The clock now reads 1801, which is 501 ms after the last step.
    r.Now += 101;
    r.Updates();
    EXPECT_TRUE(r.Playing) << "resumed 500 ms after the last step";
    EXPECT_FALSE(r.Timeline->ZoomPaused);
    // One toggle for the pause and one for the resume, none for the second wheel step.
    EXPECT_EQ(r.PlayToggles, 2);
}

TEST(ShowTimeline, ShiftCtrlWheelGrowsRowsBySevenPercentUpToFourTimes)
{
    TTimelineRig r;
    const int32_t h0 = r.Timeline->SlideTrack->Height();
    r.Wheel(r.At(1, 10, r.Mid(1)), 1, ssShift | ssCtrl);
    EXPECT_FLOAT_EQ(r.Timeline->SlideHeightFactor, 1.07f);
    // 90 * 1.07 is 96.3, rounded to a height of 96 pixels.
    EXPECT_EQ(r.Timeline->SlideTrack->Height(), int32_t(std::nearbyint(90 * 1.07)));
    EXPECT_GT(r.Timeline->SlideTrack->Height(), h0);
    // Below the slide track: the audio rows.
    const TPoint below = r.Timeline->SlideTrack->ClientToScreen(5, r.Timeline->SlideTrack->Height() + 5);
    // The pointer's row decides which factor changes: below the slide track it is the audio
    // factor, and the slide factor must stay at 1.07. Forty steps are more than enough for the
    // limit, as 1.07 to the 21st power is already about 4.14.
    for (int k = 0; k < 40; ++k)
        r.Wheel(below, 1, ssShift | ssCtrl);
    EXPECT_FLOAT_EQ(r.Timeline->AudioHeightFactor, 4.0f);
    EXPECT_FLOAT_EQ(r.Timeline->SlideHeightFactor, 1.07f);
    r.Wheel(below, -1, ssShift | ssCtrl);
    // A step down multiplies by 0.93 and does not divide by 1.07, so going up and down again does
    // not return to exactly the same height: 4 becomes 3.72.
    EXPECT_FLOAT_EQ(r.Timeline->AudioHeightFactor, 4.0f * 0.93f);
}

TEST(ShowTimeline, TheRulerPausesPlaybackWhilePressedAndItsRightReleaseOpensTheMenu)
{
    TTimelineRig r;
    TScrollBoxTimeLine* ruler = r.Timeline->Ruler;
    // With the view unscrolled, x 150 on the ruler stands for 150 / 0.1 = 1500 ms.
    const TPoint p = ruler->ClientToScreen(150, ruler->Height() / 2);
    r.Playing = true;
    r.Mouse(p, fkDown, fbLeft, ssLeft);
    EXPECT_FALSE(r.Playing);
    // Mode 2 belongs to a drag on the ruler, mode 1 to a drag in the rows, as the envelope test
    // shows, and 0 means that no drag is scrolling.
    EXPECT_EQ(r.Timeline->AutoScrollMode, 2);
    EXPECT_EQ(r.Slides()->GetCurrentTime(), 1500) << "the cursor jumps to the pointer";
    r.Mouse({p.X + 20, p.Y}, fkMove, 0, ssLeft);
    EXPECT_EQ(r.Slides()->GetCurrentTime(), 1700) << "and follows it";
    r.Mouse({p.X + 20, p.Y}, fkUp, fbLeft, 0);
    EXPECT_TRUE(r.Playing) << "released: the show goes on";
    EXPECT_EQ(r.Timeline->AutoScrollMode, 0);
    // The right button pauses on the press just as the left one does. The difference is at the
    // release, which opens the slide menu and leaves the show paused.
    r.Mouse(p, fkDown, fbRight, ssRight);
    EXPECT_FALSE(r.Playing);
    r.Mouse(p, fkUp, fbRight, 0);
    EXPECT_EQ(r.Menus, 1);
    EXPECT_FALSE(r.Playing) << "the menu opens instead of resuming";
}

TEST(ShowTimeline, KeysWalkTheSlides)
{
    TTimelineRig r;
    r.Timeline->SetFocus();
    // The starting point for the table below, where each key acts on what the one before it left.
    r.Slides()->SetCurrentIndex(1, true);
    struct Case {
        uint16_t Key;
        TShiftState Mods;
        int32_t Current;
        const char* Selected;
    };
    // The codes are the virtual keys for right (0x27), Home (0x24), End (0x23) and left (0x25).
    // From slide 1, right goes to 2; Shift+right extends from 2 to 3; Home selects 0 alone;
    // Shift+End extends from 0 to 3; left goes from 3 to 2 and drops the range.
    const Case cases[] = {
        {0x27, 0, 2, "0010"},
        {0x27, ssShift, 3, "0011"},
        {0x24, 0, 0, "1000"},
        {0x23, ssShift, 3, "1111"},
        {0x25, 0, 2, "0010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        TKeyboardData k{c.Key, c.Mods, kdKeyDown, false};
        r.Timeline->BubbleKey(k);
        // A handled key must be marked, so that it is not taken for something else further up.
        EXPECT_TRUE(k.Handled);
        EXPECT_EQ(r.Slides()->GetCurrentIndex(), c.Current);
        EXPECT_EQ(r.Selected(), c.Selected);
    }
}

TEST(ShowTimeline, ASlideListChangedBehindItsBackIsRebuiltNotAsserted)
{
    TTimelineRig r(6);
    // Slides leave without the timeline hearing of it (another window's edit between events).
    TSlide* gone = r.Slides()->Detach(5);
    // Detach gives the slide to the caller, who has to free it. The last slide goes first, so
    // index 4 is still valid for the second one.
    Free(gone);
    gone = r.Slides()->Detach(4);
    Free(gone);
    // When these notices arrive the track still has six items for four slides. Each notice may be
    // the first to meet the mismatch, so none of them may use an item index without checking it.
    r.Project->NotifyChange(kProjectSlideSelected, r.Slides()->GetItem(3));
    r.Project->NotifyChange(kProjectCurrentSlide, nullptr);
    r.Project->NotifyChange(kProjectUndoChanged, nullptr);
    EXPECT_EQ(r.Timeline->SlideTrack->GetItemCount(), 4);
    // The rebuilt last item again has the regular time, 3 * 2000 ms.
    EXPECT_EQ(r.Item(3)->StartTime, 6000);
}

TEST(ShowTimeline, HostileTimesShowClampedNeverInverted)
{
    TTimelineRig r;
    // The times are set directly on the slides, past the limits that mouse edits keep to, and
    // SyncSlides has to turn them into items that can be drawn: at least 1 pixel wide and with a
    // transition no longer than kMaxEffectTime.
    r.Slides()->GetItem(1)->SetDuration(-500);
    r.Slides()->GetItem(2)->SetEffectTime(999999, false);
    r.Timeline->SyncSlides();
    EXPECT_GE(r.Item(1)->Width(), 1);
    EXPECT_LE(r.Item(2)->TransitionTime, kMaxEffectTime);
}

// One character per row, read from the track model and not from the row controls, so it shows what
// a command really stored.
std::string Mutes(TKovTimeline* tl)
{
    std::string s;
    for (int32_t i = 0; i < tl->WaveTracks->Tracks->GetCount(); ++i)
        s += tl->WaveTracks->Tracks->GetTrack(i)->IsMute ? 'M' : '-';
    return s;
}

TEST(ShowTimelineCommands, RowsLoadFromTheMusicAndEveryCommandIsOneUndoState)
{
    TTimelineRig r(4, 0.1, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    ASSERT_NE(tl->WaveTracks, nullptr);
    ASSERT_EQ(tl->WaveTracks->GetTrackCount(), 3);
    EXPECT_EQ(tl->GetTrackCount(), 4) << "the slide track and three rows";
    TAbstractKovUndo* undo = r.Project->Undo;
    // Without a focused row the row commands do nothing: solo would silence every row.
    const int32_t states = undo->GetStateCount();
    // None of these commands has a row to act on, so each must return without changing a flag or
    // recording a state.
    for (int32_t code : {tcSoloTrack, tcMuteTrack, tcLockTrack, tcDeleteTrack, tcDeleteClip,
                         tcLinkClip, tcUnlinkClip, tcOpenClip})
        tl->DoCommand(code);
    EXPECT_EQ(Mutes(tl), "---");
    EXPECT_EQ(undo->GetStateCount(), states);
    const std::string before = ProjectText(r.Project.Get());
    struct Step {
        int32_t Row;
        int32_t Code;
        const char* Mutes;
        const char* Why;
    };
    // The steps build on each other. Row 1 is still muted when row 2 is soloed, so the solo has
    // only row 0 left to mute, and unmute all then clears both.
    const Step steps[] = {
        {1, tcMuteTrack, "-M-", "mute the focused row"},
        {2, tcSoloTrack, "MM-", "solo: every other row muted"},
        {0, tcUnmuteAll, "---", "unmute all"},
        {0, tcMuteTrack, "M--", "mute again"},
        {0, tcMuteTrack, "---", "and unmute"},
    };
    int32_t expected = states;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.Why);
        // The row is looked up anew for every step, so the test does not rely on a row control
        // surviving the command before.
        r.Timeline->Content->SetActiveControl(tl->WaveTracks->GetTrack(st.Row));
        tl->DoCommand(st.Code);
        EXPECT_EQ(Mutes(tl), st.Mutes);
        EXPECT_EQ(undo->GetStateCount(), ++expected);
    }
    tl->Content->SetActiveControl(tl->WaveTracks->GetTrack(2));
    tl->DoCommand(tcLockTrack);
    EXPECT_TRUE(tl->WaveTracks->Tracks->GetTrack(2)->Locked);
    // The lock is held twice, in the model that gets saved and in the row that the user sees. Both
    // are checked here and again after the undo.
    EXPECT_TRUE(tl->WaveTracks->GetTrack(2)->Locked) << "the row follows the model";
    // The saved music carries the flags; undo takes every step back, byte for byte.
    EXPECT_NE(ProjectText(r.Project.Get()).find("Locked=1"), std::string::npos);
    // States are counted from 0, so the state that was current before the commands has the index
    // states - 1. Five steps and the lock make six undos.
    while (undo->GetCurrentState() > states - 1)
        ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(ProjectText(r.Project.Get()), before);
    EXPECT_FALSE(tl->WaveTracks->Tracks->GetTrack(2)->Locked) << "the rows follow the undo";
    EXPECT_FALSE(tl->WaveTracks->GetTrack(2)->Locked);
}

TEST(ShowTimelineCommands, ClipCommandsLinkOpenAndDelete)
{
    TTimelineRig r(4, 0.1, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    std::string opened;
    tl->Requests.OpenClip = [&](const UnicodeString& clip, int32_t track, int32_t item) {
        opened = UnicodeToUTF8(clip) + "@" + std::to_string(track) + ":" + std::to_string(item);
    };
    TWaveTrack* row = tl->WaveTracks->GetTrack(1);
    tl->Content->SetActiveControl(row);
    tl->DoCommand(tcOpenClip);
    EXPECT_EQ(opened, "") << "no selected clip";
    // The command needs both a focused row and a selected clip in it. With only the focus, as
    // above, nothing is opened.
    row->GetItem(0)->SetSelected(true);
    tl->DoCommand(tcOpenClip);
    EXPECT_EQ(opened, UnicodeToUTF8(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].GUID) + "@1:0");
    r.Slides()->SetCurrentIndex(2, true);  // the slide track takes the focus
    tl->DoCommand(tcLinkClip);
    // Selecting slide 2 took the focus away from the row, so the command finds no row and the clip
    // keeps -1, the value for no link.
    EXPECT_EQ(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].LinkIndex, -1) << "no focused row";
    tl->Content->SetActiveControl(row);
    tl->DoCommand(tcLinkClip);
    // The link is made to the current slide, which is still number 2. It is stored on both sides,
    // as an index in the clip and as the clip's GUID in the slide.
    EXPECT_EQ(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].LinkIndex, 2);
    EXPECT_EQ(r.Slides()->GetItem(2)->GetLinkedAudio(),
              tl->WaveTracks->Tracks->GetTrack(1)->Items[0].GUID)
        << "the slide names its clip";
    // The row is fetched and its clip selected again after each command instead of trusting the
    // old pointer and selection.
    row = tl->WaveTracks->GetTrack(1);
    tl->Content->SetActiveControl(row);
    row->GetItem(0)->SetSelected(true);
    tl->DoCommand(tcUnlinkClip);
    EXPECT_EQ(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].LinkIndex, -1);
    row = tl->WaveTracks->GetTrack(1);
    tl->Content->SetActiveControl(row);
    tl->DoCommand(tcDeleteTrack);
    EXPECT_EQ(tl->WaveTracks->GetTrackCount(), 2);
    // With b.wav's row deleted, c.wav moves up from index 2 to 1.
    EXPECT_EQ(UnicodeToUTF8(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].FileName), "c.wav");
}

// The sound rows' clips answer the mouse: a double click asks the owner to open the clip
// (its options), a right click for the clip menu at the pointer.
TEST(ShowTimelineCommands, ClipClicksReachTheOwner)
{
    TTimelineRig r(4, 0.1, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    std::vector<std::string> heard;
    tl->Requests.OpenClip = [&](const UnicodeString& clip, int32_t track, int32_t item) {
        heard.push_back("open " + UnicodeToUTF8(clip) + " " + std::to_string(track) + ":" +
                        std::to_string(item));
    };
    tl->Requests.ShowClipMenu = [&](int32_t x, int32_t y, bool hasClip, int32_t track,
                                    int32_t item) {
        heard.push_back("menu " + std::to_string(x) + "," + std::to_string(y) + " " +
                        (hasClip ? "clip " : "row ") + std::to_string(track) + ":" +
                        std::to_string(item));
    };
    TTrackItem* clip = tl->WaveTracks->GetTrack(1)->GetItem(0);
    const TPoint p = clip->ClientToScreen(10, clip->Height() / 2);
    r.Mouse(p, fkDown, fbLeft, ssLeft);
    r.Mouse(p, fkUp, fbLeft, 0);
    // A double click arrives as press, release, press, double-click record, release. The clip may
    // be opened only once for the whole series, and the single clicks in it must not be reported.
    r.Mouse(p, fkDown, fbLeft, ssLeft);
    r.Mouse(p, 3, fbLeft, ssLeft);  // the double click
    r.Mouse(p, fkUp, fbLeft, 0);
    r.Click(p, 0, fbRight);
    const std::string guid = UnicodeToUTF8(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].GUID);
    // The vector compares order and number as well as content, so an extra call would fail the
    // test. The menu gets the same screen point that was clicked.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "open " + guid + " 1:0",
                         "menu " + std::to_string(p.X) + "," + std::to_string(p.Y) +
                             " clip 1:0"}));
}

TEST(ShowTimelineCommands, AnEnvelopePointDraggedToTheRightEdgeScrollsTheRows)
{
    // At scale 1.0 a pixel is one millisecond, so the clip's 3000 ms are far wider than the
    // viewport and the drag has room to scroll.
    TTimelineRig r(10, 1.0, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    ASSERT_NE(tl->WaveTracks, nullptr);
    tl->WaveTracks->SetShowEnvelopes(true);
    r.Layout();
    auto* clip = dynamic_cast<TWaveItem*>(tl->WaveTracks->GetTrack(0)->GetItem(0));
    ASSERT_TRUE(clip && clip->Envelope);
    TWaveEnvelope* e = clip->Envelope;
    // A press on the unity line adds a point; the drag takes it to the viewport's right edge.
    const TPoint p = e->ClientToScreen(100, e->Height() / 2);
    // Five pixels inside the viewport's right end, in screen coordinates like the mouse records,
    // which is within the auto-scroll zone.
    const int32_t edge = tl->Viewport->ClientToScreen(tl->Viewport->Width(), 0).X - 5;
    r.Mouse(p, fkDown, fbLeft, ssLeft);
    ASSERT_EQ(e->DragState, 1);
    for (int k = 1; k <= 4; ++k)
        r.Mouse({p.X + (edge - p.X) * k / 4, p.Y}, fkMove, 0, ssLeft);
    EXPECT_EQ(tl->AutoScrollMode, 1);
    r.Updates(5);
    const int32_t scrolled = tl->GetScrollOffset();
    EXPECT_GT(scrolled, 0) << "the rows scroll while the point is held at the edge";
    // The point stayed under the mouse: scrolled pixels further into the clip.
    const double px = e->Graph->Get(0).X / 44.1;
    // The press was at 100 in the envelope. The mouse then travelled edge - p.X, and the rows
    // moved on beneath it by the scrolled amount. With a travel of 600 and 50 scrolled, the point
    // would be at 750. The 2 allows for rounding.
    EXPECT_NEAR(px, edge - p.X + 100 + scrolled, 2);
    r.Mouse({edge, p.Y}, fkUp, fbLeft, 0);
    EXPECT_EQ(tl->AutoScrollMode, 0) << "the release stops the scrolling";
    r.Updates(2);
    EXPECT_EQ(tl->GetScrollOffset(), scrolled);
    const UnicodeString text = tl->WaveTracks->Tracks->GetTrack(0)->Items[0].VolumeParams;
    auto points = New<TGraphPointList>();
    // The release writes the curve to the model as text. Reading that text back shows that the
    // scrolled position was stored, and not just drawn.
    ReadVolumeParams(points.Get(), text);
    ASSERT_EQ(points->Count, 1);
    EXPECT_NEAR(points->Get(0).X / 44.1, edge - p.X + 100 + scrolled, 2);
}

TEST(ShowTimelineCommands, MiddleClicksMuteLockAndSolo)
{
    TTimelineRig r(4, 0.1, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    auto middle = [&](int32_t row, TShiftState mods) {
        // Past the clips: the row's own empty space.
        const TPoint p = tl->WaveTracks->GetTrack(row)->ClientToScreen(700, 40);

        // Sent record by record, because the rig's Click does not have a held flag for the middle
        // button.
        r.Mouse(p, fkDown, fbMiddle, ssMiddle | mods);
        r.Mouse(p, fkUp, fbMiddle, mods);
    };
    middle(0, 0);
    EXPECT_EQ(Mutes(tl), "M--");
    // Row 0 is muted already, so the solo of row 2 adds only the mute of row 1.
    middle(2, ssShift);
    EXPECT_EQ(Mutes(tl), "MM-") << "Shift solos the row";
    middle(2, ssShift);
    EXPECT_EQ(Mutes(tl), "---") << "Shift on the only sounding row unmutes all";
    // Ctrl changes the lock alone; the mutes must come out as they were.
    middle(1, ssCtrl);
    EXPECT_TRUE(tl->WaveTracks->Tracks->GetTrack(1)->Locked);
    EXPECT_EQ(Mutes(tl), "---");
}

// The file names in row order, which makes a moved row visible as a changed sequence.
std::string Files(TKovTimeline* tl)
{
    std::string s;
    for (int32_t i = 0; i < tl->WaveTracks->Tracks->GetCount(); ++i)
        for (const TTrackFile& f : tl->WaveTracks->Tracks->GetTrack(i)->Items)
            s += UnicodeToUTF8(f.FileName) + " ";
    return s;
}

TEST(ShowTimelineCommands, RowsMoveUpAndDownKeepingTheFocusAndStopAtTheEnds)
{
    TTimelineRig r(4, 0.1, ThreeRows());
    TKovTimeline* tl = r.Timeline;
    TAbstractKovUndo* undo = r.Project->Undo;
    const std::string before = ProjectText(r.Project.Get());
    const int32_t states = undo->GetStateCount();
    // Without a focused row there is nothing to move, so no state may be recorded.
    tl->DoCommand(tcMoveTrackUp);
    EXPECT_EQ(undo->GetStateCount(), states) << "no focused row";
    tl->Content->SetActiveControl(tl->WaveTracks->GetTrack(1));
    struct Step {
        int32_t Code;
        const char* Files;
        int32_t Focus;
        int32_t States;
        const char* Why;
    };
    // States counts from the start of the test and is not an increase per step. A move refused at
    // either end repeats the number before it, so it shows that no empty undo state was added.
    const Step steps[] = {
        {tcMoveTrackUp, "b.wav a.wav c.wav ", 0, 1, "up one place; the row keeps the focus"},
        {tcMoveTrackUp, "b.wav a.wav c.wav ", 0, 1, "the first row goes no higher"},
        {tcMoveTrackDown, "a.wav b.wav c.wav ", 1, 2, "down again"},
        {tcMoveTrackDown, "a.wav c.wav b.wav ", 2, 3, "and to the bottom"},
        {tcMoveTrackDown, "a.wav c.wav b.wav ", 2, 3, "the last row goes no lower"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.Why);
        tl->DoCommand(st.Code);
        EXPECT_EQ(Files(tl), st.Files);
        // The focus follows the moved row and not the position. That is what lets the same command
        // be repeated to carry one row along.
        EXPECT_EQ(tl->FocusedRowIndex(), st.Focus);
        EXPECT_EQ(undo->GetStateCount(), states + st.States);
    }
    EXPECT_NE(ProjectText(r.Project.Get()), before);
    while (undo->GetCurrentState() > states - 1)
        ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(ProjectText(r.Project.Get()), before);
    EXPECT_EQ(Files(tl), "a.wav b.wav c.wav ");
}

TEST(ShowTimelineCommands, ResetVolumeClearsTheSelectedClipsKeyPointsInOneUndoState)
{
    std::string music = ThreeRows();
    // Puts a volume of 40 and two key points into the second clip, just ahead of its StartTime
    // line, so that the reset has something to clear and the undo something to bring back.
    music.insert(music.find("   StartTime=1000"), "   Volume=40\n   VolumeParams=0,0.5;1000,1\n");
    TTimelineRig r(4, 0.1, music);
    TKovTimeline* tl = r.Timeline;
    TAbstractKovUndo* undo = r.Project->Undo;
    const std::string before = ProjectText(r.Project.Get());
    const int32_t states = undo->GetStateCount();
    TWaveTrack* row = tl->WaveTracks->GetTrack(1);
    tl->Content->SetActiveControl(row);
    tl->DoCommand(tcResetVolume);
    EXPECT_EQ(undo->GetStateCount(), states) << "no selected clip";
    row->GetItem(0)->SetSelected(true);
    tl->DoCommand(tcResetVolume);
    const TTrackFile& f = tl->WaveTracks->Tracks->GetTrack(1)->Items[0];
    // The reset covers the plain volume as well as the key points: 40 goes back to 100.
    EXPECT_EQ(f.Volume, 100);
    EXPECT_TRUE(f.VolumeParams.empty());
    EXPECT_EQ(undo->GetStateCount(), states + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(ProjectText(r.Project.Get()), before);
    // Read through the track list again and not through f, since the undo may have replaced the
    // items that f refers to.
    EXPECT_EQ(tl->WaveTracks->Tracks->GetTrack(1)->Items[0].Volume, 40);
}

// Slide 2 (2000..4000 ms) plays a video from 500 ms into the slide for 1200 ms, from 300 ms
// into its file; held by a clip of the store when clip is set.
std::string VideoSlideShow(bool clip)
{
    std::vector<TRgb> colours(4, TRgb{100, 100, 100});
    std::string t = test::SolidShowText(colours, 160, 90);
    // The same four keys serve both forms. They stand either in the slide's own video object or in
    // the clip of the store.
    const std::string keys = "FileName=/v/film.mp4\n    StartVideoTime=300\n    StartKOVTime=500\n"
                             "    Duration=1200\n";
    // With a clip the slide holds only the GUID, and the file name and times have to be looked up
    // under [Tracks].
    const std::string video =
        clip ? "object Container:Root\n  object V:Video\n    ClipGUID={F1}\n    ImageIndex=1\n"
               "  end\nend\n"
             : "object Container:Root\n  object V:Video\n    " + keys +
                   "    ImageIndex=1\n  end\nend\n";
    // Inserting just ahead of [Slide3] makes the object the end of the second slide's section,
    // which is item 1 in the slide list.
    t.insert(t.find("[Slide3]"), video);
    if (clip)
        t += "[Tracks]\nobject C:VideoClip\n    ClipGUID={F1}\n    " + keys + "end\n";
    return t;
}

// A smaller rig for the video commands: it sends no mouse records and its clock stands still, so
// it needs neither playback nor menus.
struct TVideoRig {
    TFixedTree T;
    TRef<TKovProject> Project;
    TKovTimeline* Timeline = nullptr;

    explicit TVideoRig(bool clip) : Project(test::ProjectFromText(VideoSlideShow(clip)))
    {
        if (TAbstractKovUndo* old = Project->SetUndo(new TKovUndo(Project.Get())))
            Free(old);
        Project->Undo->SaveState();
        T.Root->SetSize(1000, 500);
        Timeline = CreateKovTimeline(T.Root.Get());
        Timeline->SetBoundsRect({0, 0, 900, 450});
        Timeline->Clock = [] { return 1000u; };
        Timeline->ThumbnailSource = [](int32_t) -> TImage* { return nullptr; };
        Timeline->SetProject(Project.Get());
        Timeline->SetScale(0.1);
        Timeline->Refresh(true);
    }
    // Needed for the same reason as in the other rig: the project's reference is dropped before
    // the tree.
    ~TVideoRig() { Timeline->SetProject(nullptr); }
    TMainVideoParams Video()
    {
        TMainVideoParams v;
        // Looks the video up in the document on each call, so it sees the result of the latest
        // command or undo. If none is found the test fails, but goes on with default values.
        EXPECT_TRUE(GetMainVideo(Project->Slides->GetItem(1)->GetSection(),
                                 TIniFile::FindSection(Project->Document(), u"Tracks"), v));
        return v;
    }
};

TEST(ShowTimelineVideo, DetachingTheSoundMutesTheVideoAndAddsItsClipInOneUndoState)
{
    // The command has to give the same result whether the times are in the slide or in the store,
    // so everything below runs once for each.
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "a clip of the store" : "the slide's own video");
        TVideoRig r(clip);
        TKovTimeline* tl = r.Timeline;
        TAbstractKovUndo* undo = r.Project->Undo;
        const std::string before = ProjectText(r.Project.Get());
        const int32_t states = undo->GetStateCount();
        // The slide without a video: nothing.
        r.Project->Slides->SetCurrentIndex(0, true);
        tl->DoCommand(tcDetachVideoSound);
        EXPECT_EQ(undo->GetStateCount(), states);
        r.Project->Slides->SetCurrentIndex(1, true);
        tl->DoCommand(tcDetachVideoSound);
        EXPECT_EQ(r.Video().Mute, 1);
        ASSERT_EQ(tl->WaveTracks->Tracks->GetCount(), 1);
        const TTrackFile& f = tl->WaveTracks->Tracks->GetTrack(0)->Items.at(0);
        EXPECT_EQ(UnicodeToUTF8(f.FileName), "/v/film.mp4");
        // Start is the place in the show, 2000 + 500 = 2500, while StartTime is the place in the
        // file, 300. The two are easy to mix up.
        EXPECT_EQ(f.Start, 2500) << "the slide's start and the video's start in it";
        EXPECT_EQ(f.Duration, 1200);
        EXPECT_EQ(f.StartTime, 300);
        EXPECT_EQ(undo->GetStateCount(), states + 1) << "the mute and the clip together";
        // A video already muted still gives its sound.
        tl->DoCommand(tcDetachVideoSound);
        // The second call finds the video muted already, yet adds another row and a state of its
        // own.
        EXPECT_EQ(tl->WaveTracks->Tracks->GetCount(), 2);
        EXPECT_EQ(undo->GetStateCount(), states + 2);
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(ProjectText(r.Project.Get()), before);
        EXPECT_EQ(r.Video().Mute, 0);
    }
}

TEST(ShowTimelineVideo, TrimmingCutsTheVideoAndTheSlideAtTheCursor)
{
    struct Case {
        bool Clip;
        int32_t Code;
        int32_t Cursor;
        int32_t Duration, VideoStart, InSlide, VideoLength;  // afterwards
        const char* Why;
    };
    // Times are in the show, and the slide runs from 2000 to 4000. A start trim at 2600 takes 600
    // ms off the slide and 600 - 500 = 100 off the video, so it begins at 400 in the file and
    // lasts 1100. An end trim at 3000 leaves 1000 ms of slide, of which the video fills the last
    // 500. At 3900 the slide keeps 1900 ms, and the video, ending at 500 + 1200 = 1700, is not
    // touched.
    const Case cases[] = {
        {false, tcTrimVideoStart, 2600, 1400, 400, 0, 1100,
         "from the start: 600 ms of slide, 100 ms of the video that began at 500"},
        {false, tcTrimVideoStart, 2200, 1800, 300, 300, 1200,
         "a cut before the video starts only moves it"},
        {true, tcTrimVideoStart, 2600, 1400, 400, 0, 1100, "the same on a clip of the store"},
        {false, tcTrimVideoEnd, 3000, 1000, 300, 500, 500, "the end: the video stops at the cut"},
        {true, tcTrimVideoEnd, 3900, 1900, 300, 500, 1200,
         "a cut after the video ends leaves it whole"},
        {false, tcTrimVideoStart, 2000, 2000, 300, 500, 1200, "at the slide's start: nothing"},
        {false, tcTrimVideoEnd, 4000, 2000, 300, 500, 1200, "at the slide's end: nothing"},
        {false, tcTrimVideoEnd, 9000, 2000, 300, 500, 1200, "outside the slide: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TVideoRig r(c.Clip);
        TAbstractKovUndo* undo = r.Project->Undo;
        const std::string before = ProjectText(r.Project.Get());
        const int32_t states = undo->GetStateCount();
        r.Project->Slides->SetCurrentIndex(1, true);
        // The slide is chosen first and the cursor placed after it, because the command cuts the
        // current slide at the cursor's time.
        r.Timeline->SetCursorTime(c.Cursor, false);
        r.Timeline->DoCommand(c.Code);
        TSlides* slides = r.Project->Slides;
        EXPECT_EQ(slides->GetItem(1)->GetDuration(), c.Duration);
        EXPECT_EQ(slides->GetItem(2)->GetStartTime(), 2000 + c.Duration) << "later slides follow";
        const TMainVideoParams v = r.Video();
        EXPECT_EQ(v.StartVideoTime, c.VideoStart);
        EXPECT_EQ(v.StartKOVTime, c.InSlide);
        EXPECT_EQ(v.Duration, c.VideoLength);
        // A trim that takes effect always shortens the slide in this table, so an unchanged 2000
        // marks the rows where no undo state may appear.
        const bool changed = c.Duration != 2000;
        EXPECT_EQ(undo->GetStateCount(), states + (changed ? 1 : 0));
        if (changed) {
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(ProjectText(r.Project.Get()), before);
        }
    }
}

// Makes an opaque picture in which a pixel's blue value is its column, so a crop's first pixel
// tells where it was cut. The value is one byte and repeats after 256 columns; the 200 used below
// stay under that.
TRef<TImage> SolidImage(int32_t w, int32_t h)
{
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->Row(y) + x * 4;
            p[0] = uint8_t(x);  // blue marks the column
            p[3] = 255;
        }
    return CreateImageFromBitmap(b.Get(), true, u"thumb");
}

TEST(TimelineThumbnail, AWideThumbnailIsCroppedFromItsCentreAndReused)
{
    TRef<TImage> image = SolidImage(200, 100);
    double k = 0;
    // Fits: the image itself.
    EXPECT_EQ(TimelineThumbnailCrop(image.Get(), 120, 50, k), image.Get());
    // The factor comes from the height, 50 / 100 = 0.5. The picture is then 200 * 0.5 = 100 wide
    // and fits into 120, so no copy is made.
    EXPECT_DOUBLE_EQ(k, 0.5);
    // Too wide for 40 pixels at half size: an 80-pixel crop from the middle.
    TImage* crop = TimelineThumbnailCrop(image.Get(), 40, 50, k);
    ASSERT_NE(crop, nullptr);
    ASSERT_NE(crop, image.Get());
    // 40 pixels on the screen at factor 0.5 need 40 / 0.5 = 80 pixels of the picture, at its full
    // height.
    EXPECT_EQ(crop->Params.Width, 80);
    EXPECT_EQ(crop->Params.Height, 100);
    EXPECT_EQ(crop->GetDirectBitmap()->Row(0)[0], 60) << "starts at (200 - 80) / 2";
    EXPECT_EQ(TimelineThumbnailCrop(image.Get(), 40, 50, k), crop) << "reused while the width stays";
    // From here on crop must not be used, because the crop for the new width takes its place: 30 /
    // 0.5 = 60 pixels.
    TImage* other = TimelineThumbnailCrop(image.Get(), 30, 50, k);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Params.Width, 60) << "a new width replaces it";
    // The crop is kept in the source image's tag list. A single entry after two widths shows that
    // crops do not pile up as the zoom changes.
    EXPECT_EQ(image->GetTagList()->Count(), 1);
    // With no width or no image there is nothing to draw, and the caller gets null.
    EXPECT_EQ(TimelineThumbnailCrop(image.Get(), 0, 50, k), nullptr);
    EXPECT_EQ(TimelineThumbnailCrop(nullptr, 40, 50, k), nullptr);
}

}  // namespace
}  // namespace kov
