// qxKovMusicPlayer2 - the worker that plays a show's sound and keeps the show clock.
//
// The show engine makes one per opened show, reads GetClock every frame while the show runs
// and asks it to play, pause and jump. The player turns the music source into play items: a
// TPlaySequence per run of the music play list and a TPlayComment per slide sound. Items have
// the loader open their channels 5 s of show time ahead, start them when due (all channels of
// one step together) and release them once their time has passed. The clock's time base is the
// audio player's output position, or the millisecond tick counter without sound.
//
// Threads: GetClock, SetPlaying, SetTime, SeekTo, SetCap, Get/SetVolume, Ready and
// RequestedCap from the engine's thread; everything else (messages, Step, the play items) on
// the player's own thread; opening channels on the loader's.
#pragma once
#include "qxKovMusicLoader2.h"
#include "qxKovThreads.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFileAccessorIntf;
class TKovMusicPlayer;
class TKovMusicSource;
class TKovSource;
class TMusicPlayer;
class TPlayList;
class TSafeCriticalSection;

enum : int32_t {
    kMusicPlay = 10,
    kMusicPause = 11,
    kMusicSetTime = 12,
};

// The payload of a time message: a negative value keeps the current one.
class TTimeData : public TRefObject {
public:
    TTimeData(double time, double cap) : Time(time), Cap(cap) {}
    double Time;
    double Cap;
};

class TPlayItem : public TRefObject {
public:
    explicit TPlayItem(TKovMusicPlayer* player);
    virtual void Stop(bool force) = 0;
    virtual void ChannelReady(TKovChannel* channel) = 0;
    virtual void Sync(double t, bool running) = 0;

    TKovMusicPlayer* Player;
    int32_t Id = 0;
    bool Ready = false;
    bool Stopped = false;

protected:
    // Stops a channel that plays, or marks it given up, and posts its release.
    void ReleaseChannel(TKovChannel* channel);
    // Posts the open request of a new channel.
    void RequestOpen(TKovChannel* channel);
};

class TPlayComment : public TPlayItem {
public:
    using TPlayItem::TPlayItem;
    void Dispose() override;
    // Once only (assertion): makes the channel and asks for it to be opened.
    void Prepare(const UnicodeString& description, int32_t fileOffset, double startTime,
                 double endTime);
    void Stop(bool force) override;
    void ChannelReady(TKovChannel* channel) override;
    void Sync(double t, bool running) override;

    TRef<TKovChannel> Channel;
    bool StopOnPause = true;
};

class TPlaySequence : public TPlayItem {
public:
    TPlaySequence(TKovMusicPlayer* player, TPlayList* playList, bool synced);
    void Dispose() override;
    // The preload and start pass at list time x.
    void Update(double x);
    void UpdateAt(double showTime) { Update(showTime - StartTime + Offset); }
    void Stop(bool force) override;
    void ChannelReady(TKovChannel* channel) override;
    void Sync(double t, bool running) override;

    std::vector<TRef<TKovChannel>> Channels;
    TPlayList* PlayList;  // the music source's
    int32_t NextIndex = 0;
    bool Started = false;
    bool FreeRunning = false;
    double StartClock = 0;
    double StartTime = 0;  // show time at which the sequence starts
    double Offset = 0;     // list time at StartTime
};

class TKovMusicPlayer : public TKovThread {
public:
    // source must not be nil (assertion). The audio player comes from the media library's
    // factory; without one (or without an output) the clock runs on TickClock, silently.
    TKovMusicPlayer(TKovSource* source, bool ownsSource);
    void Dispose() override;

    // Starts the loader, then the player thread; Stop ends both and frees the play items.
    bool StartPlayer();
    void StopPlayer();

    double GetClock();  // any thread; never above the cap
    void SetPlaying(bool playing);
    void SetTime(double time, double cap);
    void SeekTo(double time) { SetTime(time, -2147483647.0); }
    void SetCap(double cap) { SetTime(-2147483647.0, cap); }
    float GetVolume();
    void SetVolume(float volume);

    void HandleEvent(TRefObject* sender, int32_t id, TRefObject* data, bool& handled) override;
    void Step() override;

    // The clock without sound (ms); tests inject one.
    std::function<int64_t()> TickClock;
    int32_t StepRestMs = 5;

    std::atomic<bool> Ready{false};
    std::atomic<bool> PlayRequested{false};
    std::atomic<double> RequestedCap{-1.0};

    // The player thread's state (also read by tests between steps).
    TRef<TKovSource> Source;
    TRef<TFileAccessorIntf> Accessor;
    TRef<TKovMusicSource> MusicSource;
    TRef<TMusicPlayer> AudioPlayer;
    TRef<TMusicLoader> Loader;
    TChannelOperator StartQueue;
    std::vector<TRef<TPlayItem>> Items;
    TPlaySequence* CurrentSequence = nullptr;
    TPlayComment* CurrentComment = nullptr;
    int32_t SlideIndex = 0;
    double Horizon = 0;
    double Cap = 2147483647.0;
    bool Synced = false;

    double RawClock();
    int32_t NextId();
    void ApplyTime(double time, bool stopItems);
    void Schedule(double from, double to, bool initial);
    bool IsRunning();

private:
    void SetRunning(bool running);
    int32_t SlideAt(double x);
    TRef<TSafeCriticalSection> FClockLock;
    bool FRunning = false;
    double FClockBase = 0;
    int32_t FNextItemId = 0;
    bool FOwnsSource = false;
    bool FRepeat = true;  // the show starts again after its last slide
};

}  // namespace kov
