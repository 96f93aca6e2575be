// The music loader: channels opened on its thread (stepped here by hand), short files, halts in
// the step that queued them, and "LoadFromDisk:" names.
#include "MusicTestSupport.h"
#include "ShowTestSupport.h"
#include "qxKovMusicLoader2.h"
#include "qxThreadEventList.h"
#include "qyFileStream.h"
#include <fstream>

namespace kov {
namespace {

using test::TFakeMusicPlayer;

// Keeps the reports the loader posts.
class TReports : public TThreadEventList {
public:
    TReports()
    {
        Handler = TThreadEventHandler(this, &TReports::Take);
    }
    void Take(TRefObject*, int32_t id, TRefObject* data, bool& handled)
    {
        if (auto* c = dynamic_cast<TChannelContainer*>(data))
            Got.push_back({id, c->Channel});
        handled = true;
    }
    std::vector<std::pair<int32_t, TRef<TKovChannel>>> Got;
};

TEST(MusicLoader, OpensReportsAndCutsShortFiles)
{
    TRef<TFakeMusicPlayer> audio = New<TFakeMusicPlayer>();
    audio->Lengths[u"short.wav"] = 500;
    TRef<TReports> reports = New<TReports>();
    TRef<test::TNoFiles> files = New<test::TNoFiles>();
    TRef<TMusicLoader> loader = New<TMusicLoader>(files.Get(), audio.Get(), reports.Get());
    loader->StepRestMs = 0;
    TChannelOperator queue;
    TRef<TKovChannel> ch = New<TKovChannel>(&queue);
    ch->ItemId = 7;
    ch->FileName = u"short.wav";
    ch->FileOffset = 100;
    ch->StartTime = 1000;
    ch->EndTime = 3000;
    TRef<TKovChannel> gone = New<TKovChannel>(&queue);
    gone->ItemId = -1;  // given up before the loader reached it
    gone->FileName = u"never.wav";
    loader->Events->Post(kMusicOpenChannel, New<TChannelContainer>(ch.Get()).Detach());
    loader->Events->Post(kMusicOpenChannel, New<TChannelContainer>(gone.Get()).Detach());
    loader->Step();
    reports->ProcessMessages();
    ASSERT_EQ(reports->Got.size(), 2u);  // both reported
    EXPECT_EQ(reports->Got[0].first, kMusicChannelOpened);
    EXPECT_TRUE(ch->AudioChannel);
    EXPECT_EQ(ch->EndTime, 1000 + 500 - 100);  // the file ends before the plan
    EXPECT_FALSE(gone->AudioChannel);
    ASSERT_EQ(audio->Made.size(), 1u);
    EXPECT_EQ(audio->Made[0]->Start, 100);
}

TEST(MusicLoader, AHaltInTheStepThatQueuedNeverTouchesTheOutput)
{
    TRef<TFakeMusicPlayer> audio = New<TFakeMusicPlayer>();
    TChannelOperator queue;
    TRef<TKovChannel> ch = New<TKovChannel>(&queue);
    ch->AudioChannel = audio->CreateChannel(u"a.wav", 0);
    ch->Open = true;
    ch->RequestStart();
    EXPECT_FALSE(queue.Empty());
    ch->Halt();
    EXPECT_TRUE(queue.Empty());
    queue.StartAll();
    EXPECT_EQ(audio->Made[0]->Plays, 0);
    EXPECT_EQ(audio->Made[0]->Pauses, 0);
    // Started, then halted: the device pauses it, keeping its place.
    ch->RequestStart();
    queue.StartAll();
    ch->Halt();
    EXPECT_EQ(audio->Made[0]->Plays, 1);
    EXPECT_EQ(audio->Made[0]->Pauses, 1);
    EXPECT_TRUE(ch->Stopped);
}

TEST(MusicLoader, LoadFromDiskNamesComeFromTheDiskNotThePack)
{
    test::TTempFolder dir;
    const std::u16string file = dir / "voice.wav";
    std::ofstream(std::filesystem::path(file)) << "RIFF";
    TRef<TFakeMusicPlayer> audio = New<TFakeMusicPlayer>();
    TRef<TReports> reports = New<TReports>();
    TRef<test::TNoFiles> files = New<test::TNoFiles>();
    TRef<TMusicLoader> loader = New<TMusicLoader>(files.Get(), audio.Get(), reports.Get());
    EXPECT_TRUE(loader->OpenNamedStream(u"LoadFromDisk:" + file));
    EXPECT_FALSE(loader->OpenNamedStream(file));  // the show's files know no such name
    EXPECT_FALSE(loader->OpenNamedStream(u"LoadFromDisk:" + dir / "missing.wav"));
    // The audio player opens its streams through the loader.
    EXPECT_TRUE(audio->OpenFileStream(u"LoadFromDisk:" + file));
    loader = nullptr;
}

}  // namespace
}  // namespace kov
