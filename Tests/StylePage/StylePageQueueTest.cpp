// The preview queue on the manual clock, the style entry decoration, the numeric string list
// and the theme style range reader.
#include "StylePageQueue.h"
#include "StylePageViewer.h"
#include "StylePageTestSupport.h"
#include "qxFrameCaption.h"
#include "qxKOVStyleStorage.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Records what the queue does to its viewer.
class TRecordingQueue : public TViewerQueue {
public:
    using TViewerQueue::TViewerQueue;
    // Each viewer call becomes one line of text in the order it arrives, so a test can compare a
    // whole sequence, such as pause, open, play, in one check.
    std::vector<std::string> Calls;

protected:
    void ViewerOpen(TIniFile* document, int32_t startMs) override
    {
        Calls.push_back("open " + test::S8(document->ReadString(u"Main", u"name", u"")) + " at " +
                        std::to_string(startMs));
    }
    void ViewerSetPaused(bool paused) override
    {
        Calls.push_back(paused ? "pause" : "play");
    }
    void ViewerSetPosition(int32_t ms, bool paused) override
    {
        Calls.push_back("seek " + std::to_string(ms) + (paused ? " paused" : ""));
    }
};

// Clock is the first member, so it exists before the tree and the queue are built and outlives
// them.
struct TQueueCase {
    TQueueCase()
    {
        Queue = new TRecordingQueue(Tree.Root->CreateChildFrame());
        Free(Queue);
    }
    TRef<TIniFile> Show(const char16_t* name)
    {
        auto doc = New<TIniFile>();
        doc->WriteString(u"Main", u"name", name);
        return doc;
    }
    // Runs the queued updates every frame for ms milliseconds.
    void Pump(int ms, int frame = 20)
    {
        // Updates run before each step of the clock and once more after the last, so work due
        // exactly at the end is still done. Time passes in whole frames: 480 ms is 24 steps of 20,
        // while 50 ms would advance 60.
        for (int t = 0; t < ms; t += frame) {
            Tree.Device->ProcessUpdates();
            Clock.Advance(uint32_t(frame));
        }
        Tree.Device->ProcessUpdates();
    }
    test::TManualClock Clock;
    test::TFixedTree Tree;
    TRecordingQueue* Queue = nullptr;
};

TEST(StylePageQueue, TheFirstRequestIsAppliedAtTheNextRun)
{
    TQueueCase q;
    q.Queue->OpenShow(q.Show(u"A").Get(), 250);
    EXPECT_TRUE(q.Queue->IsPending());
    q.Tree.Device->ProcessUpdates();
    // The viewer is paused before the new show is opened and plays only once it is in place at its
    // start position.
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"pause", "open A at 250", "play"}));
    EXPECT_FALSE(q.Queue->IsPending());

    q.Queue->Calls.clear();
    q.Queue->Lock();
    q.Queue->Unlock();
    q.Pump(1000);
    EXPECT_TRUE(q.Queue->Calls.empty()) << "an applied request is not applied again";
}

// The wait counts from Unlock, not from the request: the 2000 ms spent locked do not shorten it.
// After unlocking, 480 ms is too early and 480 + 60 = 540 ms is past the 500. Each new show
// replaces the waiting one, so A and B are never opened.
TEST(StylePageQueue, ALockedQueueOpensOnlyTheLastShow500msAfterUnlock)
{
    TQueueCase q;
    q.Queue->Lock();
    q.Queue->OpenShow(q.Show(u"A").Get(), 0);
    q.Queue->OpenShow(q.Show(u"B").Get(), 0);
    q.Pump(2000);
    q.Queue->OpenShow(q.Show(u"C").Get(), 40);
    EXPECT_TRUE(q.Queue->Calls.empty()) << "nothing while locked";

    q.Queue->Unlock();
    q.Pump(480);
    EXPECT_TRUE(q.Queue->Calls.empty()) << "still waiting at 480 ms";
    q.Pump(60);
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"pause", "open C at 40", "play"}));
}

// Pausing reaches the viewer immediately, the rest waits for the next run. A position is used up
// once applied, so the later change to playing sends no second seek.
TEST(StylePageQueue, PauseAndPositionWithoutAShow)
{
    TQueueCase q;
    q.Queue->SetPaused(true);
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"pause"})) << "pausing acts at once";
    q.Tree.Device->ProcessUpdates();
    // The queue starts at position 0: the request moves the viewer there, paused.
    EXPECT_EQ(q.Queue->Calls.back(), "seek 0 paused");

    q.Queue->Calls.clear();
    q.Queue->SetPaused(false);
    q.Tree.Device->ProcessUpdates();
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"play"}))
        << "no position after an application: only the pause state";

    q.Queue->Calls.clear();
    q.Queue->SetPosition(1500);
    q.Tree.Device->ProcessUpdates();
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"seek 1500"}));
}

// Sorting as text would give 10, 9, abc, exactly the reverse of what is expected here, so the test
// cannot pass by accident.
TEST(StylePageLists, IntStringListSortsByNumber)
{
    auto list = New<TIntStringList>();
    list->Add(u"10");
    list->Add(u"9");
    list->Add(u"abc");
    list->SetSorted(true);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetString(0), u"abc");
    EXPECT_EQ(list->GetString(1), u"9");
    EXPECT_EQ(list->GetString(2), u"10");
}

// The result counts the Min and Max parts that were read, in any case. A part with two bars or
// without a value is skipped, and the first field is not searched, so Min|7 alone reads nothing.
// An unusable number still counts but becomes 1, and a Max below Min is raised to it: 3 and 2 give
// 3 and 3.
TEST(StylePageLists, ThemeStyleRange)
{
    const struct {
        const char16_t* Entry;
        int32_t Min, Max, Read;
    } cases[] = {
        {u"style,Min|3,Max|2", 3, 3, 2},   {u"style,Max|5", 1, 5, 1},
        {u"style,Min|0", 1, 1, 1},         {u"style", 1, 1, 0},
        {u"style,min|2,MAX|4", 2, 4, 2},   {u"style,Min|x", 1, 1, 1},
        {u"style,Min|2|3,Other|4,Max", 1, 1, 0}, {u"Min|7", 1, 1, 0},
        {u"style,Min|99999999999", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::S8(c.Entry));
        // Starting at -5 shows that both results are written even when nothing is read.
        int32_t min = -5, max = -5;
        EXPECT_EQ(ReadThemeStyleRange(c.Entry, min, max), c.Read);
        EXPECT_EQ(min, c.Min);
        EXPECT_EQ(max, c.Max);
    }
}

TEST(StylePageLists, EntryDecorationRunsOnce)
{
    test::TListTree t;
    auto* entry = new TFrameStyleListItem(t.List, 0);
    Free(entry);
    TStyleListItemHelper* h = GetStyleListItemHelper(entry);
    EXPECT_EQ(GetStyleListItemHelper(entry), h) << "one decoration per entry";
    TStyleInfo info;
    info.Name = u"Sea";
    info.Count = 3;
    h->SetStyleInfo(info, false);
    EXPECT_EQ(h->NameCaption->GetText(), u"Sea");
    EXPECT_EQ(h->CountCaption->GetText(), u"?3 images");
    info.Name = u"Other";
    info.Count = 1;
    // The first call fixes the captions, so a changed name or count does not reach an entry that
    // is already decorated.
    h->SetStyleInfo(info, false);
    EXPECT_EQ(h->NameCaption->GetText(), u"Sea") << "a second call changes nothing";
    EXPECT_EQ(h->CountCaption->GetText(), u"?3 images");
    EXPECT_GT(entry->GetHeightForWidth(200), t.List->AddTextItem(u"x")->GetHeightForWidth(200));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// A viewer panel whose viewer is a script: a show of Duration ms, paused or playing.
class TScriptedViewerPanel : public TFrameKOVViewerPanel {
public:
    using TFrameKOVViewerPanel::TFrameKOVViewerPanel;
    bool HasShow = true, Paused = false;
    // SeekTo starts at -1 so that a seek to 0, the restart of the loop, differs from no seek at
    // all.
    int32_t Duration = 10000, Seeks = 0, SeekTo = -1;

protected:
    bool ViewerHasShow() override { return HasShow; }
    int32_t ViewerDuration() override { return Duration; }
    bool ViewerPaused() override { return Paused; }
    void ViewerSetPaused(bool paused) override { Paused = paused; }
    void ViewerSeek(int32_t ms, bool paused) override
    {
        ++Seeks;
        SeekTo = ms;
        Paused = paused;
    }
};

struct TViewerCase {
    TViewerCase()
    {
        Panel = new TScriptedViewerPanel(Tree.Root->CreateChildFrame());
        Free(Panel);
        // The sizes make the numbers easy to follow: 108 high leaves the bar at 100 to 108, and
        // 200 wide makes x = 50 a quarter.
        Panel->SetBoundsRect({0, 0, 200, 108});
    }
    void Bar(uint8_t kind, int32_t x)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = fbLeft;
        m.Pos = {x, 4};
        Panel->Tracker->MouseEvent(m);  // reports the record, then follows it
    }
    test::TFixedTree Tree;
    TScriptedViewerPanel* Panel = nullptr;
};

TEST(StylePageViewer, ThePreviewLoopsAndTheBarFollows)
{
    TViewerCase v;
    EXPECT_EQ(v.Panel->Tracker->GetBoundsRect().Top, 100) << "an 8-pixel bar at the bottom";
    // 2500 of 10000 ms puts the bar at 0.25. Moving it this way must not seek, or each position
    // report would send the viewer back to where it already is.
    v.Panel->PositionChanged(2500);
    EXPECT_DOUBLE_EQ(v.Panel->Tracker->Position, 0.25);
    EXPECT_EQ(v.Panel->Seeks, 0) << "following the show is no seek";
    v.Panel->PositionChanged(10000);
    EXPECT_EQ(v.Panel->SeekTo, 0) << "at the end the show starts again";
    EXPECT_FALSE(v.Panel->Paused) << "and keeps playing";
    EXPECT_DOUBLE_EQ(v.Panel->Tracker->Position, 0.0);
    EXPECT_EQ(v.Panel->LastPosition, 0);
}

// Pressing pauses the show and seeks to 50 / 200 * 10000 = 2500. Letting go brings back the state
// from before the press, so a show that was already paused must not start; hence both cases.
TEST(StylePageViewer, HoldingTheBarPausesAndLettingGoRestores)
{
    for (bool pausedBefore : {false, true}) {
        SCOPED_TRACE(pausedBefore ? "paused" : "playing");
        TViewerCase v;
        v.Panel->Paused = pausedBefore;
        v.Bar(fkDown, 50);
        EXPECT_TRUE(v.Panel->Paused);
        EXPECT_EQ(v.Panel->SeekTo, 2500) << "a quarter of 10 s";
        EXPECT_TRUE(v.Panel->Paused) << "the seek keeps the held bar's pause";
        v.Bar(fkUp, 50);
        EXPECT_EQ(v.Panel->Paused, pausedBefore);
    }

    TViewerCase none;
    none.Panel->HasShow = false;
    none.Bar(fkDown, 100);
    EXPECT_EQ(none.Panel->Seeks, 0) << "no show: the bar moves nothing";
    EXPECT_FALSE(none.Panel->Paused);
}

}  // namespace
}  // namespace kov
