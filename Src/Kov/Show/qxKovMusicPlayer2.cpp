// qxKovMusicPlayer2 - the worker that plays a show's sound and keeps the show clock.
#include "qxKovMusicPlayer2.h"
#include "MediaBackEnd.h"
#include "SysLog.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovMusicSource2.h"
#include "qxKovSourceIntf.h"
#include "qxLog.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyMusic3.h"
#include "qyThreads2.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace kov {

namespace {

// Channels are opened this far ahead of their time (ms of show time).
constexpr double kPreloadMs = 5000;
// Runs of synchronised music made in one pass at most: a show a few milliseconds long must not
// make thousands of sequences per step.
constexpr int64_t kMaxRunsPerPass = 64;

class TClockLockGuard {
public:
    explicit TClockLockGuard(TSafeCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TClockLockGuard() { FLock->Leave(); }
    TClockLockGuard(const TClockLockGuard&) = delete;
    TClockLockGuard& operator=(const TClockLockGuard&) = delete;

private:
    TSafeCriticalSection* FLock;
};

UnicodeString MsText(double ms)
{
    return IntToStr(int32_t(std::clamp(ms, -2147483647.0, 2147483647.0)));
}

}  // namespace

// ---- play items ----

TPlayItem::TPlayItem(TKovMusicPlayer* player) : Player(player)
{
    Id = player->NextId();
    // The player's list holds a reference of its own, so an item made in a local variable lives on
    // until Step removes it as stopped or StopPlayer empties the list.
    player->Items.push_back(TRef<TPlayItem>::Share(this));
}

void TPlayItem::ReleaseChannel(TKovChannel* channel)
{
    // A playing channel has been opened and reported, so halting it is enough. Otherwise the -1
    // makes the loader skip opening it if it has not got to it yet, and makes HandleEvent ignore a
    // report already on its way. The posted message carries a reference, so the channel can be
    // freed on the loader's thread.
    if (channel->Playing)
        channel->Halt();
    else
        channel->ItemId.store(-1, std::memory_order_release);  // no report answers to it now
    if (Player->Loader)
        Player->Loader->Events->Post(kMusicReleaseChannel, New<TChannelContainer>(channel).Detach());
}

void TPlayItem::RequestOpen(TKovChannel* channel)
{
    if (Player->Loader)
        Player->Loader->Events->Post(kMusicOpenChannel, New<TChannelContainer>(channel).Detach());
}

void TPlayComment::Dispose()
{
    if (Player->CurrentComment == this) {
        Player->CurrentComment = nullptr;
        GetLog()->WriteLine(u"Clear CurComment !!!!!!!!!!!");
    } else {
        GetLog()->WriteLine(u"Dispose noncurrent channel !!!!!!!!!!!");
    }
    Stop(true);
    TPlayItem::Dispose();
}

void TPlayComment::Prepare(const UnicodeString& description, int32_t fileOffset,
                           double startTime, double endTime)
{
    KOV_ASSERT_MSG(!Channel, "TPlayComment prepared twice");
    Channel = New<TKovChannel>(&Player->StartQueue);
    Channel->ItemId.store(Id, std::memory_order_release);
    Channel->FileName = description;
    Channel->FileOffset = fileOffset;
    Channel->StartTime = startTime;
    Channel->EndTime = endTime;
    // Posted last: the loader's thread may read the fields as soon as the message is out.
    RequestOpen(Channel.Get());
}

void TPlayComment::Stop(bool)
{
    // The parameter is ignored: a comment ends on a jump as well, where free-running music plays
    // on.
    Stopped = true;
    if (!Channel)
        return;
    ReleaseChannel(Channel.Get());
    Channel = nullptr;
}

void TPlayComment::ChannelReady(TKovChannel* channel)
{
    KOV_ASSERT_MSG(channel == Channel.Get(), "TPlayComment: a channel not its own");
    Channel->Open = true;
    Ready = true;
}

void TPlayComment::Sync(double t, bool running)
{
    if (Stopped || !Ready || !Channel)
        return;
    // Ends 10 ms before the end time: with an end of 5000, t = 4990 stops it. This comes before
    // the start check, so a comment whose time has passed is not started.
    if (t >= Channel->EndTime - 10) {
        Stop(true);
        return;
    }
    if (Channel->Playing) {
        if (!running && StopOnPause)
            Channel->Halt();
    } else if (running && t >= Channel->StartTime) {
        Channel->RequestStart();
        Player->CurrentComment = this;  // the one before ends at its own end time
    }
}

TPlaySequence::TPlaySequence(TKovMusicPlayer* player, TPlayList* playList, bool synced)
    : TPlayItem(player), PlayList(playList), FreeRunning(!synced)
{
    // An empty list has no channel to wait for; otherwise the item would hold back the player's
    // Ready while the show is stopped.
    Ready = PlayList->Count() == 0;
}

void TPlaySequence::Dispose()
{
    Stop(true);
    if (Player->CurrentSequence == this) {
        Player->CurrentSequence = nullptr;
        GetLog()->WriteLine(u"Clear CurSequence");
    }
    Channels.clear();
    GetLog()->WriteLine(u"TPlaySequence.Disposed");
    TPlayItem::Dispose();
}

// x is the time within the play list. The first loop opens the channels due in the next
// kPreloadMs, the second starts and releases them; until the sequence has started, just the first
// runs.
void TPlaySequence::Update(double x)
{
    if (PlayList->Repeat && PlayList->Count() == 0)
        return;
    // A repeating list without length counts as not repeating, which avoids the division by zero
    // below and a loop whose start times do not advance.
    const bool repeat = PlayList->Repeat && PlayList->TotalLength > 0;
    if (!repeat && x >= PlayList->TotalLength) {
        Stop(true);
        return;
    }
    // With 4 entries in 60000 ms, x = 130000 lies in round 2, so NextIndex jumps to 8 at once
    // instead of stepping through the ended entries.
    if (repeat && x > 0) {
        // Every entry of the rounds before x's has ended: start at x's round.
        const double round = std::floor(x / PlayList->TotalLength) * PlayList->Count();
        if (round > NextIndex)
            NextIndex = int32_t(std::min(round, 2147483647.0));
    }
    while (repeat || NextIndex < PlayList->Count()) {
        if (NextIndex == std::numeric_limits<int32_t>::max())
            break;
        const TMusicItemInfo item = PlayList->GetItem(NextIndex);
        if (item.StartTime >= x + kPreloadMs)
            break;
        ++NextIndex;
        if (item.StartTime + item.Duration <= x)
            continue;
        GetLog()->WriteLine(u"Preload " + item.FileName.substr(0, 200) +
                            u" Preload to time start " + MsText(item.StartTime));
        // The part of the entry already over. For an entry at 10000 lasting 30000 with file offset
        // 500, x = 12000 gives d = 2000: the file is entered at 2500, and the channel runs from
        // 12000 to 40000.
        const double d = std::max(0.0, x - item.StartTime);
        if (d > item.Duration)
            continue;
        TRef<TKovChannel> ch = New<TKovChannel>(&Player->StartQueue);
        ch->ItemId.store(Id, std::memory_order_release);
        ch->FileName = item.FileName;
        ch->FileOffset = int32_t(std::trunc(std::clamp(item.FileOffset + d, 0.0, 2147483647.0)));
        ch->StartTime = item.StartTime + d;
        ch->EndTime = item.StartTime + item.Duration;
        Channels.push_back(ch);
        Ready = false;
        RequestOpen(ch.Get());
    }
    if (!Started)
        return;
    for (size_t i = 0; i < Channels.size();) {
        TKovChannel* ch = Channels[i].Get();
        if (x < ch->EndTime) {
            if (ch->Open && !ch->Playing && x >= ch->StartTime) {
                ch->RequestStart();
                GetLog()->WriteLine(u"Start Channel: " + ch->FileName.substr(0, 200) + u" " +
                                    MsText(x));
            }
            ++i;
            continue;
        }
        TRef<TKovChannel> gone = Channels[i];
        Channels.erase(Channels.begin() + std::ptrdiff_t(i));
        if (gone->Playing)
            GetLog()->WriteLine(u"Stop Channel: " + gone->FileName.substr(0, 200));
        ReleaseChannel(gone.Get());
        GetLog()->WriteLine(u"Release Channel Time " + MsText(x));
    }
}

void TPlaySequence::Stop(bool force)
{
    if (Stopped || (!force && FreeRunning))
        return;  // free-running music plays on across jumps and pauses
    Stopped = true;
    GetLog()->WriteLine(u"Finally sequence stop " + MsText(Player->RawClock() - StartClock));
    for (const TRef<TKovChannel>& ch : Channels) {
        if (ch->Playing)
            GetLog()->WriteLine(u"Stop Channel: " + ch->FileName.substr(0, 200));
        ReleaseChannel(ch.Get());
    }
    Channels.clear();
}

void TPlaySequence::ChannelReady(TKovChannel* channel)
{
    bool found = false;
    bool all = true;
    for (const TRef<TKovChannel>& ch : Channels) {
        if (ch.Get() == channel) {
            ch->Open = true;
            found = true;
        }
        all = all && ch->Open;
    }
    // Reports for channels given up earlier do not come this far: HandleEvent drops them by their
    // -1.
    KOV_ASSERT_MSG(found, "TPlaySequence: a channel it does not hold");
    Ready = all;
}

// t is show time. Before StartTime the sequence only preloads, then it starts on the first running
// step. A pause takes synchronised music back to not started, and the next running step starts its
// halted channels again; free-running music stays started and is timed by the raw clock.
void TPlaySequence::Sync(double t, bool running)
{
    if (Stopped)
        return;
    if (Started) {
        if (!running && !FreeRunning) {
            for (const TRef<TKovChannel>& ch : Channels)
                if (ch->Playing)
                    ch->Halt();
            Started = false;
        }
        if (Started) {
            if (FreeRunning)
                Update(Player->RawClock() - StartClock + Offset);
            else
                UpdateAt(t);
        }
        return;
    }
    if (t < StartTime) {
        Update(Offset);  // preload
        return;
    }
    if (running) {
        Started = true;
        if (FreeRunning)
            StartClock = Player->RawClock();
        GetLog()->WriteLine(u"Sequence started at abs Time " + MsText(t));
    }
    if (FreeRunning)
        Update(Offset);
    else
        UpdateAt(t);
    // A synchronised sequence takes over even while the show is paused, free-running music not
    // before the show runs. The forced stop ends the previous sequence even if that one is
    // free-running.
    if ((running || !FreeRunning) && Player->CurrentSequence != this) {
        TPlaySequence* previous = Player->CurrentSequence;
        Player->CurrentSequence = this;
        if (previous)
            previous->Stop(true);
    }
}

// ---- the player ----

TKovMusicPlayer::TKovMusicPlayer(TKovSource* source, bool ownsSource)
    : TKovThread(u"MusicPlayer"), FOwnsSource(ownsSource)
{
    KOV_ASSERT_MSG(source != nullptr, "No KovSource for KovMusicPlayer");
    Source = TRef<TKovSource>::Share(source);
    TickClock = [] { return GetTickMs64(); };
    FClockLock = New<TSafeCriticalSection>();
    TFileAccessorIntf* accessor = source->GetAccessor();
    KOV_ASSERT_MSG(accessor != nullptr, "No file accessor for KovMusicPlayer");
    Accessor = accessor->CloneAccessor();
    MusicSource = New<TKovMusicSource>(source);
    AudioPlayer = CreateMusicPlayer();
    if (AudioPlayer && !AudioPlayer->HasDevice())
        AudioPlayer = nullptr;  // no output: the tick clock, no sound
    // Made after the output is settled, because the loader installs its stream opener on the audio
    // player.
    Loader = New<TMusicLoader>(Accessor.Get(), AudioPlayer.Get(), Events.Get());
    Synced = MusicSource->Synced;
    {
        TCriticalSection* lock = source->IniLock();
        lock->Enter();
        FRepeat = ReadRepeatMode(source->GetIni()) == kRepeatModeRepeat;
        lock->Leave();
    }
    // Schedule makes sequences for synchronised music alone, so free-running music gets its
    // sequence here. With synchronised music, a run from Schedule replaces this one when it
    // becomes current.
    if (MusicSource->PlayList->Count() > 0) {
        TRef<TPlaySequence> first = New<TPlaySequence>(this, MusicSource->PlayList.Get(), Synced);
        CurrentSequence = first.Get();
    }
    // Comes last, as it needs the source, the loader and the repeat mode. The open requests wait
    // in the loader's queue until StartPlayer.
    ApplyTime(0, false);
}

void TKovMusicPlayer::Dispose()
{
    StopPlayer();
    Loader = nullptr;
    MusicSource = nullptr;
    Accessor = nullptr;
    Source = nullptr;
    TKovThread::Dispose();
}

bool TKovMusicPlayer::StartPlayer()
{
    Loader->Start();
    return Start();
}

void TKovMusicPlayer::StopPlayer()
{
    if (Loader)
        Loader->Stop();
    // The player's thread must be at rest before Items is emptied, since Step walks the same list
    // without a lock.
    if (Running())
        Stop();
    // The items' releases go to the stopped loader, whose closed queue frees them at once.
    std::vector<TRef<TPlayItem>> items;
    items.swap(Items);
    items.clear();
    CurrentSequence = nullptr;
    CurrentComment = nullptr;
    if (AudioPlayer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        AudioPlayer = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

double TKovMusicPlayer::RawClock()
{
    return AudioPlayer ? AudioPlayer->GetTimeMs() : double(TickClock());
}

int32_t TKovMusicPlayer::NextId()
{
    const int32_t id = FNextItemId;
    // Wraps to 0 and not to a negative number, because a negative ItemId means given up.
    FNextItemId = FNextItemId == std::numeric_limits<int32_t>::max() ? 0 : FNextItemId + 1;
    return id;
}

double TKovMusicPlayer::GetClock()
{
    TClockLockGuard guard(FClockLock.Get());
    // While running, FClockBase is the raw clock's reading at show time 0; while stopped it is the
    // show time itself. Started at 3000 with the raw clock at 10000, the base becomes 7000, and a
    // raw 12000 reads as 5000.
    const double t = FRunning ? RawClock() - FClockBase : FClockBase;
    return std::min(t, Cap);
}

bool TKovMusicPlayer::IsRunning()
{
    TClockLockGuard guard(FClockLock.Get());
    return FRunning;
}

void TKovMusicPlayer::SetRunning(bool running)
{
    TClockLockGuard guard(FClockLock.Get());
    // The one subtraction below converts the base both ways, so running it twice for the same
    // state would corrupt the time.
    if (running == FRunning)
        return;
    // Starting: the base that continues from the stored time; stopping: the time reached.
    FClockBase = RawClock() - FClockBase;
    FRunning = running;
}

void TKovMusicPlayer::SetPlaying(bool playing)
{
    if (PlayRequested.exchange(playing, std::memory_order_acq_rel) == playing)
        return;
    Events->Post(playing ? kMusicPlay : kMusicPause, nullptr);
}

void TKovMusicPlayer::SetTime(double time, double cap)
{
    // A jump leaves the clock stopped, so the request must say so too; otherwise a following
    // SetPlaying(true) would see no change and post nothing. A negative time changes the cap
    // alone.
    if (time >= 0)
        PlayRequested.store(false, std::memory_order_release);
    Ready.store(false, std::memory_order_release);
    if (cap >= 0)
        RequestedCap.store(cap, std::memory_order_release);
    Events->Post(kMusicSetTime, New<TTimeData>(time, cap).Detach());
}

float TKovMusicPlayer::GetVolume()
{
    return AudioPlayer ? AudioPlayer->GetVolume() : 0.0f;
}

void TKovMusicPlayer::SetVolume(float volume)
{
    if (AudioPlayer)
        AudioPlayer->SetVolume(volume);
}

void TKovMusicPlayer::ApplyTime(double time, bool stopItems)
{
    {
        TClockLockGuard guard(FClockLock.Get());
        FRunning = false;
        FClockBase = time;
    }
    if (stopItems)
        for (size_t i = 0; i < Items.size(); ++i)
            Items[i]->Stop(false);
    // Everything due up to the horizon is scheduled now; Step extends it from there while the show
    // runs.
    Horizon = time + kPreloadMs;
    Schedule(time, Horizon, true);
}

int32_t TKovMusicPlayer::SlideAt(double x)
{
    int32_t index = Source->FindSlideAt(x);
    if (Source->GetShowLength() <= 0)
        return index;
    TSlideTiming t;
    Source->GetTiming(index, t);
    // A time on the boundary starts the next slide.
    return x >= t.OutStart && index < std::numeric_limits<int32_t>::max() ? index + 1 : index;
}

// Makes the items for the show times between from and to. With initial set it also takes in what
// began before from and is still going on; without it, just what begins later, so that windows
// laid end to end do not repeat an item.
void TKovMusicPlayer::Schedule(double from, double to, bool initial)
{
    if (!MusicSource->MusicEnabled || !std::isfinite(from) || !std::isfinite(to))
        return;
    const double length = Source->GetShowLength();
    TPlayList* list = MusicSource->PlayList.Get();
    if (Synced && list->Count() > 0) {
        // Synchronised music starts again with each repetition of the show.
        int64_t first = 0, last = 0;
        // In a repeating show of 60000 ms, the window 50000 to 55000 gives first 1 and last 0, so
        // nothing; 55000 to 60000 gives run 1. The clamps keep the casts in range.
        if (length > 0) {
            first = int64_t(std::trunc(std::clamp(from / length, -1e15, 1e15))) + (initial ? 0 : 1);
            last = FRepeat ? int64_t(std::trunc(std::clamp(to / length, -1e15, 1e15))) : 0;
        } else {
            first = initial ? 0 : 1;  // without a length there is only the first run
        }
        // Drops the earliest runs when there are too many: with last = 1000, first is at least
        // 937.
        first = std::max(first, last - kMaxRunsPerPass + 1);
        for (int64_t i = first; i <= last; ++i) {
            const double s = double(i) * length;
            TRef<TPlaySequence> seq = New<TPlaySequence>(this, list, true);
            // A run still ahead starts at its own time from the beginning; one under way is
            // joined. With a length of 60000 and from = 70000, run 1 starts at 70000 with offset
            // 10000.
            if (from < s) {
                seq->StartTime = s;
                seq->Offset = 0;
            } else {
                seq->StartTime = from;
                seq->Offset = from - s;
            }
        }
    }
    const int32_t count = Source->GetSlideCount();
    if (count <= 0 || int32_t(MusicSource->SlideInfos.size()) < count)
        return;
    SlideIndex = SlideAt(from);
    // A jump looks back one full round of slides, since a comment can outlast its slide; those
    // already over are dropped in the loop. With 10 slides and SlideIndex 12, the search begins at
    // 2.
    int64_t first = initial ? std::max<int64_t>(0, int64_t(SlideIndex) - count)
                            : int64_t(SlideIndex) + 1;
    int64_t last = SlideAt(to);
    if (!FRepeat)
        last = std::min<int64_t>(last, count - 1);
    for (int64_t k = std::max<int64_t>(first, 0); k <= last; ++k) {
        // k counts slides across repetitions: k = 23 of 10 slides is slide 3 in round 2. With a
        // length of 60000 and Times[0] = 12000, its comment starts at 132000.
        const TSlideMusicInfo* info = MusicSource->SlideInfos[size_t(k % count)].Get();
        if (info->Description.empty())
            continue;
        GetLog()->WriteLine(u"New Comment begin " + info->Description.substr(0, 200));
        const double s = double(k / count) * length + info->Times[0];
        double d = 0, start = s;
        // Joined midway: with s = 132000, from = 134000 and Length 5000, d is 2000, the sound is
        // entered 2000 further on, and the end stays at 137000.
        if (from > s) {
            d = from - s;
            start = from;
        }
        if (d >= info->Length)
            continue;  // what is left of it has passed
        TRef<TPlayComment> comment = New<TPlayComment>(this);
        comment->StopOnPause = true;
        const int32_t offset = int32_t(std::lround(std::min(info->Offset + d, 2147483647.0)));
        const double end = start + info->Length - d;
        comment->Prepare(info->Description, offset, start, end);
        GetLog()->WriteLine(u"~~~~~~~~~~~~~~~~~~~~~~~New Comment params " + IntToStr(offset) +
                            u" " + MsText(start) + u" " + MsText(end));
    }
}

void TKovMusicPlayer::HandleEvent(TRefObject*, int32_t id, TRefObject* data, bool& handled)
{
    handled = true;
    switch (id) {
    case kMusicChannelOpened: {
        auto* container = dynamic_cast<TChannelContainer*>(data);
        if (!container || !container->Channel)
            return;
        TKovChannel* ch = container->Channel.Get();
        GetLog()->WriteLine(u"Receive Channel: " + ch->FileName.substr(0, 200));
        const int32_t itemId = ch->ItemId.load(std::memory_order_acquire);
        if (itemId < 0)
            return;  // given up before it was opened
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i]->Id == itemId && !Items[i]->Stopped) {
                Items[i]->ChannelReady(ch);
                return;
            }
        return;
    }
    case kMusicPlay:
        SetRunning(true);
        return;
    case kMusicPause:
        SetRunning(false);
        return;
    case kMusicSetTime: {
        auto* td = dynamic_cast<TTimeData*>(data);
        if (!td)
            return;
        GetLog()->WriteLine(u"Set Time " + MsText(td->Time));
        // Cap and Time are independent, and a negative value leaves that one as it is.
        if (td->Cap >= 0) {
            TClockLockGuard guard(FClockLock.Get());
            Cap = td->Cap;
        }
        if (td->Time >= 0)
            ApplyTime(td->Time, true);
        return;
    }
    default:
        handled = false;
        GetLog()->WriteLine(u"TKovMusicPlayer: unknown message " + IntToStr(id));
    }
}

void TKovMusicPlayer::Step()
{
    Events->ProcessMessages();
    double t = GetClock();
    double cap;
    {
        TClockLockGuard guard(FClockLock.Get());
        cap = Cap;
    }
    if (t >= cap - 1)
        t = cap - 1;  // items never reach the cap itself
    const bool running = IsRunning();
    // The new window begins where the last one ended: with Horizon at 15000 and t = 10010 it
    // covers 15000 to 15010. A stopped clock needs no more than ApplyTime has scheduled.
    if (running) {
        Schedule(Horizon, t + kPreloadMs, false);
        Horizon = t + kPreloadMs;
    }
    for (size_t i = 0; i < Items.size(); ++i)
        if (!Items[i]->Stopped)
            Items[i]->Sync(t, running);
    // Runs after the items were synced, so channels due in this step start close together.
    StartQueue.StartAll();
    // Stopped items go; a disposing item must not find itself in the list.
    std::vector<TRef<TPlayItem>> done;
    for (size_t i = 0; i < Items.size();) {
        if (Items[i]->Stopped) {
            done.push_back(std::move(Items[i]));
            Items.erase(Items.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    done.clear();
    // A running show counts as ready; a stopped one when its items' channels were all reported,
    // which includes those that failed to open.
    bool ready = running;
    if (!ready) {
        ready = true;
        for (const TRef<TPlayItem>& item : Items)
            ready = ready && item->Ready;
    }
    Ready.store(ready, std::memory_order_release);
    if (StepRestMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(StepRestMs));
}

}  // namespace kov
