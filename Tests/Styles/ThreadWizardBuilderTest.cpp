// The build worker: only the newest request's document arrives, tagged with its identifier;
// the same builder queued twice; stopping during a build; requests while the worker stops.
// Stand-in builders wait on a latch inside Build, so every case is a fixed interleaving.
#include "KovTest.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxThreadWizardBuilder.h"
#include "qxWizardBuilder.h"
#include "qxUTF8.h"
#include <atomic>
#include <vector>

namespace kov::test {
namespace {

// A handshake between test and worker. The test waits for Entered, acts while the build is held,
// then sets Release. The latch lives on the test's stack, so the build must be let go before the
// test ends.
struct TLatch {
    TSignal Entered;  // the build has begun
    TSignal Release;  // the build may go on
};

// Writes "built" = its name; with a latch, waits on it after "slide 1" and asks OnProgress.
class TStandInBuilder : public TWizardBuilder {
public:
    TStandInBuilder(const char* name, TLatch* latch, std::atomic<int>* freed)
        : TWizardBuilder(nullptr, false), Name(name), Latch(latch), Freed(freed)
    {
    }
    // Counts builders as they are freed. The counter is atomic because that can happen on the
    // worker's thread as well as on the test's.
    void Dispose() override
    {
        if (Freed)
            ++*Freed;
        TWizardBuilder::Dispose();
    }
    bool Build(TIniFile* target) override
    {
        target->WriteString(u"Main", u"built", UTF8ToUnicode(Name));
        if (Latch) {
            Latch->Entered.Set();
            EXPECT_TRUE(Latch->Release.Wait());
        }
        // Asked after the latch, so a newer request or a stop made during the wait is what
        // OnProgress reports. Without a handler stop stays false and the build counts as finished.
        bool stop = false;
        if (OnProgress)
            OnProgress(this, stop);
        return !stop;
    }
    std::string Name;
    TLatch* Latch;
    std::atomic<int>* Freed;
};

// What the callback saw, copied out at once: the document is freed before the callback returns,
// and the current identifier is empty again afterwards.
struct TArrival {
    std::string Built;
    std::string IdDuring;
    // True if the key carrying the identifier was still in the document on arrival.
    bool KeyLeft;
};

class WizardThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        Worker = New<TThreadWizardBuilder>().Detach();
        // Set before Start, so no document can be ready before there is a handler. The handler
        // owns the document it receives and has to free it.
        Worker->SetOnBuilt([this](TThreadWizardBuilder* sender, TIniFile* doc) {
            EXPECT_EQ(sender, Worker);
            Arrivals.push_back({UnicodeToUTF8(doc->ReadString(u"Main", u"built", u"")),
                                UnicodeToUTF8(sender->GetCurrentId()),
                                TIniList::FindKey(doc, u"builder_GUID") != nullptr});
            Free(doc);
        });
        ASSERT_TRUE(Worker->Start());
    }
    void TearDown() override
    {
        // The worker goes first, while the application its calls are posted through still exists;
        // the leak check comes after both are freed.
        StopAndFreeMonitor(Worker);
        Free(Application);
        EXPECT_TRUE(Leaks.Settle());
    }
    bool DriveArrivals(size_t count)
    {
        // Arrivals come through the application's messages, so the test has to pump them while it
        // waits.
        return DriveUntil([&] { return Arrivals.size() >= count; },
                          [] { Application->ProcessMessages(0, 0); });
    }
    // Lets posted calls that might still come arrive.
    void Drain()
    {
        // That nothing arrives cannot be waited for, so a fixed number of rounds gives a stray
        // call its chance.
        for (int i = 0; i < 50; ++i)
            Application->ProcessMessages(0, 0);
    }

    TLeakCheck Leaks;
    TThreadWizardBuilder* Worker = nullptr;
    std::vector<TArrival> Arrivals;
    std::atomic<int> Freed{0};
};

TEST_F(WizardThread, OnlyTheNewestRequestArrivesWithItsIdentifier)
{
    TLatch latch;
    const UnicodeString first =
        Worker->RequestBuild(New<TStandInBuilder>("first", &latch, &Freed).Detach());
    // Ensures the first build is really running, not just queued, when the second request comes.
    ASSERT_TRUE(latch.Entered.Wait()) << "the first build is under way";
    const UnicodeString second =
        Worker->RequestBuild(New<TStandInBuilder>("second", nullptr, &Freed).Detach());
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
    latch.Release.Set();
    ASSERT_TRUE(DriveArrivals(1));
    Drain();
    ASSERT_EQ(Arrivals.size(), 1u) << "the stopped first build sends nothing";
    EXPECT_EQ(Arrivals[0].Built, "second");
    EXPECT_EQ(Arrivals[0].IdDuring, UnicodeToUTF8(second));
    EXPECT_FALSE(Arrivals[0].KeyLeft) << "the identifier key is taken out of the document";
    EXPECT_TRUE(Worker->GetCurrentId().empty()) << "empty outside the call";
    // The second builder may be freed a little after its document arrives, so the count is waited
    // for.
    EXPECT_TRUE(DriveUntil([&] { return Freed == 2; }, [] {}));
}

TEST_F(WizardThread, QueuingTheWaitingBuilderAgainKeepsIt)
{
    TLatch latch;
    // Keeps the worker busy, so that "again" is still waiting when it is queued a second time.
    Worker->RequestBuild(New<TStandInBuilder>("blocker", &latch, &Freed).Detach());
    ASSERT_TRUE(latch.Entered.Wait());
    TWizardBuilder* again = New<TStandInBuilder>("again", nullptr, &Freed).Detach();
    const UnicodeString id = Worker->RequestBuild(again);
    // The repeated request gets an empty identifier and must not free the waiting builder as if
    // another had replaced it. The identifier from the first call stays the valid one.
    EXPECT_TRUE(Worker->RequestBuild(again).empty());
    latch.Release.Set();
    ASSERT_TRUE(DriveArrivals(1));
    Drain();
    ASSERT_EQ(Arrivals.size(), 1u);
    EXPECT_EQ(Arrivals[0].Built, "again");
    EXPECT_EQ(Arrivals[0].IdDuring, UnicodeToUTF8(id));
}

TEST_F(WizardThread, StoppingDuringABuildSendsNothingAndDropsLaterRequests)
{
    TLatch latch;
    Worker->RequestBuild(New<TStandInBuilder>("running", &latch, &Freed).Detach());
    ASSERT_TRUE(latch.Entered.Wait());
    // Comes while the build is held on its latch, so the running build learns of the stop when it
    // asks OnProgress.
    Worker->Terminate();
    EXPECT_TRUE(Worker->RequestBuild(New<TStandInBuilder>("late", nullptr, &Freed).Detach())
                    .empty());
    EXPECT_EQ(Freed, 1) << "a request while the worker stops is freed at once";
    latch.Release.Set();
    EXPECT_TRUE(Worker->WaitForMs(10000));
    Drain();
    EXPECT_TRUE(Arrivals.empty());
    // Now the interrupted builder is freed too, after the one turned away.
    EXPECT_EQ(Freed, 2);
}

}  // namespace
}  // namespace kov::test
