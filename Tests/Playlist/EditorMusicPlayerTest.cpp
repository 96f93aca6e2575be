// The object editor's music player: the option rewrite of its copy, and the paused, waiting and
// playing states over a scripted engine.
#include "KovTest.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "ProjectTestSupport.h"
#include "qxIni.h"
#include "qxKovEditorMusicPlayer.h"
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Runs the object editor's music player without audio: a scripted engine logs the calls that
// start, stop, play, pause or seek it, and the test decides when it is ready. TPlayerCase gives
// the player a factory that makes such engines and keeps a reference to each, so a test can flip
// Ready, call Poll and read the log. Play leaves the player paused; SetPaused(false) asks for
// sound, and while the engine is unready the player waits until a Poll finds it ready. The engine
// also holds the show and document it was made for, so the rewritten copy can be compared with the
// project's document.
class TFakeEngine : public TEditorMusicEngine {
public:
    bool Start() override
    {
        Log.push_back("start");
        return true;
    }
    void Stop() override { Log.push_back("stop"); }
    void SetPlaying(bool p) override
    {
        Playing = p;
        Log.push_back(p ? "play" : "pause");
    }
    bool IsReady() override { return Ready; }
    bool IsPlaying() override { return Playing; }
    void SeekTo(double ms) override
    {
        Position = ms;
        // The engine stays unready after a seek until the test sets Ready again, so a poll in
        // between cannot take the new place as loaded.
        Ready = false;
        Log.push_back("seek");
    }
    double PositionMs() override { return Position; }
    std::vector<std::string> Log;
    bool Ready = true, Playing = false;
    double Position = 0;
    TRef<TIniFile> Doc;
    TRef<TShowModel> Show;
};

struct TPlayerCase {
    TRef<TObjectEditorMusicPlayer> P = New<TObjectEditorMusicPlayer>();
    // These references outlive the player's own, so a RefCount of 1 means that only the test still
    // holds the engine.
    std::vector<TRef<TFakeEngine>> Engines;
    std::vector<bool> Waits;
    TPlayerCase()
    {
        // Both hooks capture this, so a TPlayerCase must stay where it was built.
        P->EngineFactory = [this](TShowModel* show, TFileAccessorIntf*) {
            auto e = New<TFakeEngine>();
            e->Doc = show->Doc;
            e->Show = TRef<TShowModel>::Share(show);
            Engines.push_back(e);
            return TRef<TEditorMusicEngine>(e);
        };
        P->OnWaiting = [this](bool w) { Waits.push_back(w); };
    }
    // The newest engine. Engines is empty until Play has called the factory, and back() on an
    // empty vector is undefined.
    TFakeEngine& E() { return *Engines.back(); }
};

TRef<TIniFile> Show(std::string_view text)
{
    auto doc = New<TIniFile>();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function.
    EXPECT_TRUE(LoadIniText(doc.Get(), text));
    return doc;
}

// The copy plays by the editor's slide times, not by the document's "Times" (those of the last
// save).
TEST(EditorMusicPlayer, TheCopyPlaysOnceWithoutEndActionsAndTheProjectKeepsItsOwn)
{
    // The saved count is 2 but five times are passed to Play, so Slide3 is rewritten only if the
    // passed times set the range. Slide7 lies past both counts.
    TRef<TIniFile> doc = Show("[Main]\nopt_repeat=loop\nopt_random=1\nopt_manualshow=1\n"
                              "[Times]\nopt_slidescount=2\nopt_synchpos1=100\nopt_synchpos2=200\n"
                              "[Slide3]\nPers_EndAction=pause\n[Slide7]\nPers_EndAction=loop\n");
    TPlayerCase c;
    const TShowTimes times{{1000, 2000, 3000, 4500, 5000}};
    const TShowLoadCounts before = ShowLoadCounts();
    ASSERT_TRUE(c.P->Play(doc.Get(), times, nullptr));
    EXPECT_EQ(ShowLoadCounts().TimeWalks, before.TimeWalks) << "the times are not walked";
    EXPECT_EQ(c.E().Show->Times.Ends, times.Ends);
    TIniFile* copy = c.E().Doc.Get();
    EXPECT_EQ(ReadRepeatMode(copy), kRepeatModeStop);
    EXPECT_EQ(copy->ReadString(u"Main", u"opt_syncmode", u""), u"1");
    EXPECT_EQ(copy->ReadString(u"Main", u"opt_manualshow", u""), u"0");
    EXPECT_EQ(copy->ReadString(u"Main", u"opt_disablemusicrandom", u""), u"1");
    EXPECT_EQ(copy->ReadString(u"Main", u"opt_random", u""), u"0");
    EXPECT_EQ(copy->ReadString(u"Slide3", u"Pers_EndAction", u"?"), u"");
    EXPECT_EQ(copy->ReadString(u"Slide7", u"Pers_EndAction", u""), u"loop") << "past the count";
    EXPECT_EQ(doc->ReadString(u"Slide3", u"Pers_EndAction", u""), u"pause");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_repeat", u""), u"loop");
    EXPECT_TRUE(c.P->Paused());
}

// The slide count is the one given: the document's own is not read.
TEST(EditorMusicPlayer, WithoutSlidesNoEndActionIsTouched)
{
    TRef<TIniFile> doc =
        Show("[Main]\n[Times]\nopt_slidescount=1\n[Slide1]\nPers_EndAction=pause\n");
    PrepareEditorMusicDocument(doc.Get(), 0);
    EXPECT_EQ(doc->ReadString(u"Slide1", u"Pers_EndAction", u""), u"pause");
}

TEST(EditorMusicPlayer, TwoResumesPlayOnceAndWaitingTurnsToPlayingOnPoll)
{
    TPlayerCase c;
    TRef<TIniFile> doc = Show("[Main]\n");
    ASSERT_TRUE(c.P->Play(doc.Get(), {}, nullptr));
    // Cleared after Play, so the first resume has to wait. The second resume must not report
    // waiting again.
    c.E().Ready = false;
    c.P->SetPaused(false);
    c.P->SetPaused(false);
    EXPECT_TRUE(c.P->Waiting());
    EXPECT_EQ(c.Waits, (std::vector<bool>{true}));
    c.P->Poll();
    EXPECT_TRUE(c.P->Waiting()) << "not ready yet";
    c.E().Ready = true;
    // The first of these polls starts the sound; the second must not add another "play" to the
    // log.
    c.P->Poll();
    c.P->Poll();
    EXPECT_FALSE(c.P->Waiting());
    EXPECT_EQ(c.E().Log, (std::vector<std::string>{"start", "play"}));
    // Seeking while playing waits for the new place, then plays on.
    c.P->Seek(1500);
    EXPECT_TRUE(c.P->Waiting());
    c.E().Ready = true;
    // Cleared by hand, so the check below passes only if the poll itself calls SetPlaying(true)
    // again.
    c.E().Playing = false;
    c.P->Poll();
    EXPECT_TRUE(c.E().Playing);
    EXPECT_EQ(c.P->GetPosition(), 1500);
}

TEST(EditorMusicPlayer, SeekingWhilePausedMovesAndStaysPaused)
{
    TPlayerCase c;
    TRef<TIniFile> doc = Show("[Main]\n");
    c.P->Play(doc.Get(), {}, nullptr);
    c.P->Seek(2500.4);
    EXPECT_TRUE(c.P->Paused());
    EXPECT_FALSE(c.P->Waiting());
    // The position comes back in whole milliseconds: 2500.4 is read as 2500.
    EXPECT_EQ(c.P->GetPosition(), 2500);
    EXPECT_EQ(c.E().Log, (std::vector<std::string>{"start", "seek"}));
}

TEST(EditorMusicPlayer, AStoppedPlayerLivesUntilTheNextPlay)
{
    TPlayerCase c;
    TRef<TIniFile> doc = Show("[Main]\n");
    c.P->Play(doc.Get(), {}, nullptr);
    c.P->SetPaused(false);
    c.P->Stop(false);
    EXPECT_TRUE(c.P->Paused());
    EXPECT_FALSE(c.P->HasPlayer());
    EXPECT_GT(c.Engines[0]->RefCount(), 1) << "kept for freeing later";
    // This Play makes Engines[1] and lets go of the stopped engine, which leaves Engines[0] with
    // the test's reference alone.
    c.P->Play(doc.Get(), {}, nullptr);
    EXPECT_EQ(c.Engines[0]->RefCount(), 1) << "freed by the next play";
    EXPECT_EQ(c.P->GetPosition(), 0);
    c.P.Reset();
    EXPECT_EQ(c.Engines[1]->RefCount(), 1);
    EXPECT_EQ(c.Engines[1]->Log.back(), "stop");
}

}  // namespace
}  // namespace kov::test
