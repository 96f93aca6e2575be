// The music player and the show clock, stepped by hand over a fake audio player whose clock the
// test moves: scheduling, channels opened ahead, starts, pauses, seeks, caps and repetitions.
#include "MediaBackEnd.h"
#include "MusicTestSupport.h"
#include "qxBackEnd.h"
#include "ShowTestSupport.h"
#include "qxKovMusicLoader2.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovMusicSource2.h"
#include "qyMusic3.h"
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace kov {
namespace {

using test::ShowDoc;
using test::ShowText;
using test::SourceOver;

using test::TFakeChannel;
using test::TFakeMusicPlayer;

TFakeMusicPlayer* gFake = nullptr;

// A player over a show made from text, with the fake audio player, stepped by hand.
class MusicPlayerTest : public testing::Test {
protected:
    void TearDown() override
    {
        Player = nullptr;
        FBackEnd.reset();
        gFake = nullptr;
    }
    void Open(const std::string& text)
    {
        Fake = New<TFakeMusicPlayer>();
        gFake = Fake.Get();
        UsePlayers([] { return TRef<TMusicPlayer>::Share(gFake); });
        Doc = ShowDoc(text);
        Player = New<TKovMusicPlayer>(SourceOver(Doc.Get()).Get(), true);
        Player->StepRestMs = 0;
        Player->Loader->StepRestMs = 0;
    }
    // One round: the loader opens what was asked, the player takes the reports and syncs.
    void Round()
    {
        Player->Loader->Step();
        Player->Step();
    }
    // Moves the device clock in steps until the show clock reaches ms.
    void RunTo(double ms, double step = 40)
    {
        while (Player->GetClock() + step <= ms) {
            Fake->Now = Fake->Now + step;
            Round();
        }
    }
    TFakeChannel* Made(const char16_t* part)
    {
        for (auto& c : Fake->Made)
            if (c->Name.find(part) != UnicodeString::npos)
                return c.Get();
        return nullptr;
    }
    TFakeChannel* MadeLast(const char16_t* part)
    {
        for (auto it = Fake->Made.rbegin(); it != Fake->Made.rend(); ++it)
            if ((*it)->Name.find(part) != UnicodeString::npos)
                return it->Get();
        return nullptr;
    }
    static std::string Music(int32_t ms)
    {
        return "object Music:Music\n object T:TMusicTrack\n  object I:TMusicItem\n"
               "   FileName=song.mp3\n   Duration=" + std::to_string(ms) +
               "\n  end\n end\nend\n";
    }
    static std::string Sound(const char* file, int32_t ms)
    {
        return std::string("object Music:Music\n object C:TSoundComment\n  FileName=") + file +
               "\n  Duration=" + std::to_string(ms) + "\n end\nend\n";
    }

    // The media back end with factory as its music players, until the test ends.
    void UsePlayers(TMusicPlayerFactory factory)
    {
        FBackEnd.reset();
        TMediaBackEnd table = MediaBackEnd();
        table.MusicPlayer = factory;
        FBackEnd.emplace(MediaBackEnd(), table);
    }

    std::optional<TBackEndScope<TMediaBackEnd>> FBackEnd;
    TRef<TFakeMusicPlayer> Fake;
    TRef<TIniFile> Doc;
    TRef<TKovMusicPlayer> Player;
};

TEST_F(MusicPlayerTest, OpensAheadStartsTogetherAndFollowsTheDeviceClock)
{
    Open(ShowText(Music(30000) + "opt_syncmode=1\n", "",
                  {{6000}, {10000, "dissolve", 0, Sound("beep.wav", 2000)}, {14000}}));
    Round();  // asks the loader
    Round();  // opened and reported
    EXPECT_TRUE(Player->Ready);
    TFakeChannel* music = MadeLast(u"song.mp3");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(Made(u"beep.wav"), nullptr);  // slide 2 is more than 5 s away
    EXPECT_EQ(music->Plays, 0);

    Player->SetPlaying(true);
    Round();
    EXPECT_EQ(music->Plays, 1);
    RunTo(3200);
    EXPECT_NEAR(Player->GetClock(), 3200, 1e-9);
    TFakeChannel* beep = Made(u"beep.wav");
    ASSERT_NE(beep, nullptr);  // opened before its time
    EXPECT_EQ(beep->Plays, 0);
    RunTo(6000);
    EXPECT_EQ(beep->Plays, 1);
    EXPECT_EQ(beep->Start, 0);
    RunTo(8200);
    EXPECT_EQ(beep->Pauses, 1);  // its end: the comment stops and releases it

    // Pausing stops synchronised music; the clock stands.
    Player->SetPlaying(false);
    Round();
    const double held = Player->GetClock();
    EXPECT_EQ(music->Pauses, 1);
    Fake->Now = Fake->Now + 1000;
    Round();
    EXPECT_EQ(Player->GetClock(), held);
}

TEST_F(MusicPlayerTest, ASlideSoundJoinedMidwayStartsAtItsOffset)
{
    Open(ShowText("opt_repeat=stop\n", "",
                  {{4000}, {8000, "dissolve", 0, Sound("beep.wav", 3000)}}));
    Player->SeekTo(5500);
    EXPECT_FALSE(Player->Ready);
    Round();
    Round();
    EXPECT_TRUE(Player->Ready);
    TFakeChannel* beep = MadeLast(u"beep.wav");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->Start, 1500);  // 1.5 s into the sound
    Player->SetPlaying(true);
    Round();
    EXPECT_EQ(beep->Plays, 1);
    RunTo(6960);
    EXPECT_EQ(beep->Pauses, 0);
    RunTo(7000, 10);
    EXPECT_EQ(beep->Pauses, 1);  // ends at its planned end, 7000 (10 ms early at most)

    // Seeking to where its rest has passed plays nothing.
    const size_t made = Fake->Made.size();
    Player->SeekTo(7500);
    Round();
    Round();
    EXPECT_EQ(Fake->Made.size(), made);
}

TEST_F(MusicPlayerTest, TheClockNeverPassesTheCapAndRunsWithoutADevice)
{
    Open(ShowText("", "", {{4000}}));
    Player->SetCap(1000);
    Round();
    Player->SetPlaying(true);
    Round();
    for (int i = 0; i < 75; ++i) {  // 3 s of device time
        Fake->Now = Fake->Now + 40;
        Round();
    }
    EXPECT_EQ(Player->GetClock(), 1000);
    EXPECT_EQ(Player->RequestedCap.load(), 1000);

    // Without an audio player the clock follows the tick counter.
    Player = nullptr;
    UsePlayers(nullptr);
    TRef<TIniFile> doc = ShowDoc(ShowText("", "", {{4000}}));
    Player = New<TKovMusicPlayer>(SourceOver(doc.Get()).Get(), true);
    Player->StepRestMs = 0;
    int64_t tick = 100000;
    Player->TickClock = [&] { return tick; };
    Player->SetPlaying(true);
    Player->Step();
    tick += 250;
    EXPECT_EQ(Player->GetClock(), 250);
    Player = nullptr;
}

TEST_F(MusicPlayerTest, SeeksKeepFreeMusicAndRestartSyncedMusicAtTheMatchingPoint)
{
    for (bool synced : {false, true}) {
        SCOPED_TRACE(synced);
        Open(ShowText(Music(60000) + (synced ? "opt_syncmode=1\n" : ""), "", {{20000}}));
        Player->SetPlaying(true);
        Round();
        RunTo(10000);
        const size_t before = Fake->Made.size();
        Player->SeekTo(2000);
        Round();
        Round();
        if (synced) {
            // A new channel from the matching point of the list.
            ASSERT_GT(Fake->Made.size(), before);
            EXPECT_EQ(Fake->Made.back()->Start, 2000);
        } else {
            EXPECT_EQ(Fake->Made.size(), before);  // the music plays on where it was
            EXPECT_EQ(Fake->Made.front()->Pauses, 0);
        }
        TearDown();
    }
}

TEST_F(MusicPlayerTest, RepetitionsShiftSlideSoundsByTheShowLength)
{
    Open(ShowText("opt_repeat=repeat\n", "",
                  {{4000, "dissolve", 0, Sound("beep.wav", 1000)}, {8000}}));
    Player->SetPlaying(true);
    Round();
    RunTo(8000 + 100);
    int starts = 0;
    for (auto& c : Fake->Made)
        starts += c->Name.find(u"beep.wav") != UnicodeString::npos ? c->Plays : 0;
    EXPECT_EQ(starts, 2);  // at 0 and again at 8000
}

TEST_F(MusicPlayerTest, ThreadsPlayASlideSoundOnTheirOwn)
{
    Open(ShowText("opt_repeat=stop\n", "", {{4000, "dissolve", 0, Sound("beep.wav", 3000)}}));
    Player->StepRestMs = 5;
    Player->Loader->StepRestMs = 10;
    ASSERT_TRUE(Player->StartPlayer());
    // Ready once the loader opened the sound; then playing starts it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Player->Ready && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(Player->Ready);
    Player->SetPlaying(true);
    bool played = false;
    while (!played && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(Fake->Lock);
        for (auto& c : Fake->Made)
            played = played || c->PlayingNow;
    }
    EXPECT_TRUE(played);
    Player->StopPlayer();
}

TEST(PlayList, GrowsAndRepeats)
{
    TRef<TPlayList> list = New<TPlayList>();
    list->Add(u"a", 1000);
    list->Add(u"b", 500);
    EXPECT_EQ(list->TotalLength, 1500);
    list->Repeat = true;
    const TMusicItemInfo item = list->GetItem(3);
    EXPECT_EQ(item.FileName, u"b");
    EXPECT_EQ(item.StartTime, 1500 + 1000);
}

}  // namespace
}  // namespace kov
