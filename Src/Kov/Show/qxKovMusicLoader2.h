// qxKovMusicLoader2 - opens and releases the music player's audio channels on a thread of its
// own, so that opening a file and seeking into it never delays the player's step.
//
// TKovChannel is one planned piece of sound: the music player's play items make channels, post
// them to the loader to be opened (message 1), start them together from the player's start
// queue, and post them back to be released (message 3). The loader reports each opened channel
// to the player (message 2), also when opening failed: such a channel stays silent. Channels
// cross threads only inside posted messages, each holding a reference; the loader writes
// AudioChannel and EndTime before it reports, the player reads them after.
#pragma once
#include "SysObj.h"
#include "qxKovThreads.h"
#include "qyMusic3.h"  // the channel a TKovChannel holds
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace kov {

class TChannelOperator;
class TFileAccessorIntf;
class TStream;

enum : int32_t {
    kMusicOpenChannel = 1,     // to the loader: open this channel
    kMusicChannelOpened = 2,   // to the player: the channel was opened (or failed)
    kMusicReleaseChannel = 3,  // to the loader: drop this channel
};

class TKovChannel : public TRefObject {
public:
    explicit TKovChannel(TChannelOperator* queue) : Queue(queue) {}
    void Dispose() override;
    // Joins the start queue when open and not asked to play yet.
    void RequestStart();
    // Leaves the start queue, or stops the sound when it plays already.
    void Halt();

    TChannelOperator* Queue;          // the player's; outlives its channels' play
    TRef<TChannel> AudioChannel;      // written by the loader before it reports
    bool Stopped = false;
    std::atomic<int32_t> ItemId{0};   // -1: given up before it was opened
    bool Open = false;
    bool Playing = false;
    UnicodeString FileName;           // a show file, "LoadFromDisk:" + file, or a mix text
    int32_t FileOffset = 0;           // ms into the sound
    double StartTime = 0;             // in the time of its play item
    double EndTime = 0;
};

// Carries one channel reference inside a posted message.
class TChannelContainer : public TRefObject {
public:
    explicit TChannelContainer(TKovChannel* channel)
        : Channel(TRef<TKovChannel>::Share(channel)) {}
    void Dispose() override;
    TRef<TKovChannel> Channel;
};

// The channels that asked to start during one player step; started together.
class TChannelOperator {
public:
    void Add(TKovChannel* channel);
    bool Remove(TKovChannel* channel);  // false when it was not queued
    void StartAll();
    bool Empty() const { return FItems.empty(); }

private:
    std::vector<TRef<TKovChannel>> FItems;
};

class TMusicLoader : public TKovThread {
public:
    // accessor must not be nil (assertion). Installs the loader's name resolver as the audio
    // player's stream opener. playerEvents gets the reports.
    TMusicLoader(TFileAccessorIntf* accessor, TMusicPlayer* audioPlayer,
                 TThreadEventList* playerEvents);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t id, TRefObject* data, bool& handled) override;
    // Delivers the posted messages, then rests StepRestMs.
    void Step() override;
    // "LoadFromDisk:" names straight from disk (the name, its macros expanded, or its bare
    // name through the accessor); any other name through the accessor.
    TRef<TStream> OpenNamedStream(const UnicodeString& name);

    int32_t StepRestMs = 10;

private:
    TRef<TFileAccessorIntf> FAccessor;
    TRef<TMusicPlayer> FAudioPlayer;
    TRef<TThreadEventList> FPlayerEvents;
};

}  // namespace kov
