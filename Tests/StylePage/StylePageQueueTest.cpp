// The preview queue on the manual clock, the style entry decoration, the numeric string list
// and the theme style range reader.
#include "StylePageQueue.h"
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
    EXPECT_EQ(q.Queue->Calls, (std::vector<std::string>{"pause", "open A at 250", "play"}));
    EXPECT_FALSE(q.Queue->IsPending());

    q.Queue->Calls.clear();
    q.Queue->Lock();
    q.Queue->Unlock();
    q.Pump(1000);
    EXPECT_TRUE(q.Queue->Calls.empty()) << "an applied request is not applied again";
}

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
    h->SetStyleInfo(info, false);
    EXPECT_EQ(h->NameCaption->GetText(), u"Sea") << "a second call changes nothing";
    EXPECT_EQ(h->CountCaption->GetText(), u"?3 images");
    EXPECT_GT(entry->GetHeightForWidth(200), t.List->AddTextItem(u"x")->GetHeightForWidth(200));
}

}  // namespace
}  // namespace kov
