// qxKovEngine2 - the show engine's frame step, clock, requests, stops and actions.
#include "qxKovEngine2.h"
#include "KovShowDocument.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "Dev3DApp2.h"
#include "SysLoadThrottle.h"
#include "SysLog.h"
#include "qxApplication.h"
#include "qxFrameInterpolation.h"
#include "qxImage.h"
#include "qxKovEffectData.h"
#include "qxKovEngineUtils2.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSlide.h"
#include "qxKovSource2.h"
#include "qxLog.h"
#include "qxVideoFrameUtils.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include "qyThreads2.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

using qxKovSource2::TSlideTimes;

namespace {

// The log of opens and slide-set hand-overs: discards every line unless a program attaches an
// output (lines without effect).
TLog& EngineLog()
{
    // Built at first use, and Detach gives up the counted reference, so nothing here frees the log
    // and it can still be written to during shutdown.
    static TDumpLog* log = [] {
        TUnlistedObjects off;
        return New<TDumpLog>().Detach();
    }();
    return *log;
}

// Widens character by character without decoding, so it suits plain ASCII such as class names and
// digits; UTF-8 text beyond ASCII would come out wrong.
UnicodeString U(const std::string& s) { return UnicodeString(s.begin(), s.end()); }

// Holds the engine lock for a scope.
class TEngineLockGuard {
public:
    // The same thread can enter twice: QueueRequest holds the lock while ProcessAsyncOpen goes
    // through OpenShow to Play, which takes it again. The lock therefore has to stay re-entrant.
    explicit TEngineLockGuard(TSafeCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TEngineLockGuard() { FLock->Leave(); }
    TEngineLockGuard(const TEngineLockGuard&) = delete;
    TEngineLockGuard& operator=(const TEngineLockGuard&) = delete;

private:
    TSafeCriticalSection* FLock;
};

// Holds a source's INI lock while Main is read.
class TIniReadGuard {
public:
    explicit TIniReadGuard(TKovSource* source) : FLock(source->IniLock()) { FLock->Enter(); }
    ~TIniReadGuard() { FLock->Leave(); }
    TIniReadGuard(const TIniReadGuard&) = delete;
    TIniReadGuard& operator=(const TIniReadGuard&) = delete;

private:
    // Not owned: the source must outlive the guard.
    TCriticalSection* FLock;
};

}  // namespace

// EngineParts must be filled before an engine is built, because the root item is made here and not
// asked for later. Without a root, Draw returns early and nothing is shown. The frame factory
// exists only with a render target.
TKovEngine::TKovEngine(T3DScreen* renderTarget, bool paused, bool plain)
    : TCustomKovEngine(Application)
{
    Slides = New<TEngineSlideSet>();
    Lock = New<TSafeCriticalSection>();
    Interpolator = New<TFrameInterpolator>();
    Volume = 1.0f;
    DrawController = New<TKovDrawController>(renderTarget);
    if (EngineParts.CreateRoot)
        RootItem = EngineParts.CreateRoot();
    if (renderTarget)
        FrameFactory = TRef<TVideoFrameFactory>::Adopt(new TVideoFrameFactory3D(renderTarget, true));
    Paused = paused;
    Plain = plain;
    Killer = New<TKillThread>(1000);
}

// Takes the engine down in dependency order. CloseShow hands the loader and music player to
// Killer, so Killer has to be alive then. It is waited for after the lock is left and before the
// parts that a loader's PrepareSlide call uses, such as DrawController, are released. Lock goes
// last, after its guard has ended.
void TKovEngine::Dispose()
{
    if (Lock) {
        TEngineLockGuard guard(Lock.Get());
        Stop();
        CloseShow(true);
        if (Slides)
            Slides->FreeAll();
        PendingRequest.Reset();
    }
    if (Killer) {
        Killer->Terminate();
        Killer->WaitFor();
        Killer.Reset();
    }
    TCustomKovEngine::Dispose();
    Overlay.Reset();
    Source.Reset();
    FrameFactory.Reset();
    RootItem.Reset();
    DrawController.Reset();
    Interpolator.Reset();
    Slides.Reset();
    Lock.Reset();
}

// ---- requests ----

void TKovEngine::OpenShow(TFileAccessorIntf* accessor, TIniFile* ini, bool ownsAccessor,
                          bool keepIni, int32_t startMs)
{
    KOV_ASSERT_MSG(ini != nullptr, "OpenShow without a show document");
    (void)ownsAccessor;  // the accessor is counted: the source holds its own reference
    (void)keepIni;       // likewise the document
    Play(New<qxKovSource2::TKovSource>(accessor, ini), startMs);
}

void TKovEngine::OpenShow(TFileAccessorIntf* accessor, TShowModel* model, int32_t startMs)
{
    KOV_ASSERT_MSG(model != nullptr, "OpenShow without a show");
    Play(New<qxKovSource2::TKovSource>(accessor, model), startMs);
}

// Brings the start into the show before opening: with a length of 5000, a start of 7000 becomes
// 5000 and one of -20 becomes 0. Deterministic is stored first because Open gives the source to
// the loader and the music player.
void TKovEngine::Play(TRef<qxKovSource2::TKovSource> source, int32_t startMs)
{
    source->Deterministic.store(Deterministic, std::memory_order_release);
    const double length = source->ShowLength;
    if (double(startMs) > length)
        startMs = SaturateMs(length);
    if (startMs < 0)
        startMs = 0;
    TEngineLockGuard guard(Lock.Get());
    Open(std::move(source), startMs, false);
}

// A seek travels as a request without a document, which is how QueueRequest and ProcessAsyncOpen
// tell it from an open. Negative positions are ignored.
void TKovEngine::SetPosition(int32_t ms)
{
    if (ms < 0)
        return;
    TRef<TOpenParams> request = New<TOpenParams>();
    // The number starts again at 1 after the largest int32 value, where adding one would overflow.
    // It ends up in CurrentRequestId and goes out with each position event, so a receiver can
    // match positions to its seek.
    RequestId = RequestId == std::numeric_limits<int32_t>::max() ? 1 : RequestId + 1;
    request->RequestId = RequestId;
    request->Position = ms;
    QueueRequest(std::move(request));
}

// Merges the new request with one still waiting, then processes the result at once under the lock.
// An open replaces whatever waits; a seek changes only the number and position of a waiting
// request, so a waiting document is kept.
void TKovEngine::QueueRequest(TRef<TOpenParams> request)
{
    // Read before PendingRequest is replaced: a pause set on the waiting request by SetPauseEvent
    // must survive into the merged one.
    const bool carried = PendingRequest ? PendingRequest->Paused : Paused;
    if (request->Ini) {
        GetLog()->WriteLine(u"TKovEngine: OpenShow Async");
        PendingRequest = request;
    } else {
        GetLog()->WriteLine(u"TKovEngine: SetPosition Async");
        if (PendingRequest) {
            PendingRequest->RequestId = request->RequestId;
            PendingRequest->Position = request->Position;
        } else {
            PendingRequest = request;
        }
    }
    PendingRequest->Paused = carried;
    GetLog()->WriteBool(u"TKovEngine: Current Pause Status: ", Paused);
    GetLog()->WriteBool(u"TKovEngine: Async Pause Status: ", carried);
    {
        TEngineLockGuard guard(Lock.Get());
        ProcessAsyncOpen();
    }
    RequestRepaint();
}

// Expects the engine lock to be held, as both callers do. The request is moved out first, so that
// calls made while it is processed find nothing waiting and cannot run it twice.
void TKovEngine::ProcessAsyncOpen()
{
    TRef<TOpenParams> request = std::move(PendingRequest);
    PendingRequest.Reset();
    if (!request)
        return;
    GetLog()->WriteLine(u"TKovEngine: Begin ProcessAsyncOpen");
    if (request->Ini) {
        GetLog()->WriteLine(u"TKovEngine: Process AsyncEvent Open");
        OpenShow(request->Accessor.Get(), request->Ini.Get(), true, true, request->Position);
    } else {
        GetLog()->WriteLine(u"TKovEngine: Process AsyncEvent SetPosition");
        // Must come before the reset: stopping writes the loader's old time into StoredTime, which
        // would otherwise overwrite the position asked for.
        SetActive(false);
        ResetToPosition(double(request->Position));
    }
    CurrentRequestId = request->RequestId;
    GetLog()->WriteBool(u"TKovEngine: Process AsyncEvent Curren Pause Status: ", Paused);
    // Taken over last, because Open decides by the old Paused value whether it stops the clock and
    // replaces the music player.
    Paused = request->Paused;
    GetLog()->WriteBool(u"TKovEngine: Process AsyncEvent New Pause Status: ", Paused);
}

// Puts clock, loader, stop and action search on a new time. The show has to be inactive, since
// StoredTime is set to a plain show time here and would be read as a clock offset while running.
void TKovEngine::ResetToPosition(double ms)
{
    StoredTime = ms;
    SetLoaderTime(ms);
    LastPostedPosition = kEngineForcePosition;
    // No search time of a position from 0 up equals -1, so FindNextAction looks the slide up by
    // time instead of going on from the previous action.
    StopInfo.ActionTime = -1.0;
    // Half a millisecond back keeps an action that fell due just before the position: for 5000 the
    // search runs from 4999.5 and still accepts one due at 4999.8.
    FindNextAction(ms - 0.5);
    FindStop(ms);
    Ended = false;
}

// While a request waits, the pause is written into it, because ProcessAsyncOpen sets Paused from
// the request and would undo a direct change. The clock itself is stopped or started by the next
// MainLoop.
void TKovEngine::SetPauseEvent(bool paused)
{
    if (PendingRequest) {
        PendingRequest->Paused = paused;
        GetLog()->WriteBool(u"TKovEngine: SetPauseEvent Async: ", paused);
        return;
    }
    GetLog()->WriteBool(u"TKovEngine: Before Pause Status: ", Paused);
    Paused = paused;
    GetLog()->WriteBool(u"TKovEngine: SetPauseEvent Direct: ", Paused);
}

void TKovEngine::SetVolume(float volume)
{
    if (MusicPlayer)
        MusicPlayer->SetVolume(volume);
    // Kept even without a player: MainLoop compares it with the player's volume at each step, and
    // so passes it on to a player made later.
    Volume = volume;
}

void TKovEngine::RequestRepaint()
{
    if (Paused && OnRepaint)
        OnRepaint(this);
}

// ---- clock ----

double TKovEngine::GetShowTime()
{
    // StoredTime has two meanings. While inactive it is the show time itself; while active it is
    // the music clock minus the show time. Started at 5000 with the clock at 12000, it holds 7000,
    // and a clock of 12040 then gives 5040.
    if (!Active || !MusicPlayer)
        return StoredTime;
    return Interpolator->Interpolate(MusicPlayer->GetClock()) - StoredTime;
}

double TKovEngine::LoaderTime()
{
    // Plain show time in both states, unlike StoredTime; StoredTime stands in only when there is
    // no loader.
    return Loader ? Loader->GetShowTime() : StoredTime;
}

void TKovEngine::SetLoaderTime(double t, bool heldAtEnd)
{
    // A show that stopped at a slide's end stands there until its time moves.
    if (!heldAtEnd && FHeldAtEnd && t == LoaderTime())
        heldAtEnd = true;
    // The comparison above needs the loader's old time, so it has to run before SetShowTime. A
    // call with another time and no heldAtEnd clears the flag.
    FHeldAtEnd = heldAtEnd;
    // A copy of the time for PrepareSlide, which runs on the loader's thread and reads it without
    // taking the engine lock; hence the release store and the acquire load there.
    FPrepareTime.store(t, std::memory_order_release);
    if (Loader) {
        Loader->SetHeldAtEnd(heldAtEnd);
        Loader->SetStanding(Paused);
        Loader->SetShowTime(t);
    }
}

// Returns a player that is started but not playing; SetActive(true) sets it going once slides and
// music are ready. The program's clock is put in before the player starts.
TRef<TKovMusicPlayer> TKovEngine::MakeMusicPlayer()
{
    TRef<TKovMusicPlayer> player = New<TKovMusicPlayer>(Source.Get(), false);
    if (ProgramClock)
        player->TickClock = ProgramClock;
    player->StartPlayer();
    player->SetPlaying(false);
    return player;
}

// Switches between standing and running and converts StoredTime between its two meanings. A call
// with the present state does nothing, so MainLoop can ask for a stop at each step.
void TKovEngine::SetActive(bool flag)
{
    if (flag == Active)
        return;
    if (!flag) {
        Interpolator->SetHold(true);
        Active = false;
        if (MusicPlayer)
            MusicPlayer->SetPlaying(false);
        // Turns the clock offset back into a show time. It uses the loader's time, the one last
        // shown, so the show resumes from the picture on screen.
        StoredTime = LoaderTime();
        SetLoadThrottle(0);
        // A show opened while the old one ran still plays on the old show's music player.
        if (Source && MusicPlayer && MusicPlayer->Source.Get() != Source.Get()) {
            Killer->AddFree(MusicPlayer.Detach());
            MusicPlayer = MakeMusicPlayer();
        }
        return;
    }
    T3DDrawer* drawer = DrawController->Drawer();
    if (drawer) {
        for (const TEngineSlideEntry& e : Slides->Items) {
            if (!e.Slide)
                continue;
            e.Slide->PrepareResources(*drawer);
            // StoredTime is still a plain show time here, since Active is set further down.
            const double local = StoredTime - e.Start;
            EngineLog().WriteFloat(u"PreloadEx Time: ", local);
            // A slide is needed from its start until its outgoing transition ends. With Start
            // 4000, End 9000 and TransitionOut 1000 the window is 6000, so a StoredTime of 12000
            // gives a local time of 8000, clamped to 6000. The unclamped value is passed along as
            // well.
            const double window = std::max(0.0, e.End + e.TransitionOut - e.Start);
            e.Slide->Prefetch(*drawer, std::clamp(local, 0.0, window), local);
        }
    }
    if (MusicPlayer) {
        // The cap is in place before playing starts, so that the clock cannot run past the stop.
        if (MusicPlayer->RequestedCap.load(std::memory_order_acquire) != StopInfo.StopTime)
            MusicPlayer->SetCap(StopInfo.StopTime);
        MusicPlayer->SetPlaying(true);
    }
    // Set before GetShowTime, which would otherwise hand back StoredTime unchanged and leave no
    // offset. The interpolator is released only after the offset has been taken.
    Active = true;
    StoredTime = GetShowTime();  // held: the raw clock minus the show time, the clock offset
    SetLoadThrottle(2);
    Interpolator->SetHold(false);
}

// ---- stops and actions ----

void TKovEngine::FindStop(double t)
{
    // Starts from a copy so that the action fields of StopInfo, which belong to FindNextAction,
    // pass through unchanged.
    TRepStopInfo def = StopInfo;
    def.Stop = false;
    def.StopSlide = kEngineNoSlide;
    def.StopTime = kEngineNoTime;
    def.LoopLength = 0;
    // A show that does not repeat is bounded by its own end. Stop remains false, so the barrier in
    // MainLoop does not fire there and CheckShowEnd handles the end; StopTime still serves as the
    // music player's cap.
    if (Source && Source->RepeatMode != kRepeatModeRepeat) {
        def.StopSlide = Source->SlideCount - 1;
        def.StopTime = Source->ShowLength;
    }
    if (!ActionsEnabled || !Source || Source->SlideCount < 1) {
        StopInfo = def;
        return;
    }
    const int32_t count = Source->SlideCount;
    // When t is the present stop, the walk goes on from the known slide instead of searching by
    // time. That slide ends at t and is passed over below, so the next stop is found and not the
    // same one again.
    int64_t i = t == StopInfo.StopTime ? int64_t(StopInfo.StopSlide) : Source->FindSlideAt(t);
    i = std::max<int64_t>(i, 0);
    // Counts down the slides that end after t, so each one of the show is examined at most once.
    // The number i runs on past the slide count in a repeating show: with 3 slides, number 7 is
    // slide 1 of a later run, while GetTimes gets the full number.
    int32_t n = count;
    TRepStopInfo result = def;
    // Slides that end at or before t do not count, and a show whose slides all end at 0 has
    // nothing else: two runs of the show bound the walk.
    for (int64_t walked = 0; n > 0 && i <= def.StopSlide && walked <= 2 * int64_t(count) + 2;
         ++i, ++walked) {
        TSlideTimes times;
        Source->GetTimes(int32_t(i), times);
        if (!(t < times.End))
            continue;  // ended at or before t: passed over without counting
        double loopLength = 0;
        const int32_t kind = Source->ReadEndAction(int32_t(i % count));
        if (kind == qxKovSource2::kEndActionPause || kind == qxKovSource2::kEndActionLoop) {
            Source->GetEndAction(int32_t(i % count), loopLength);
            result.Stop = true;
            result.StopSlide = int32_t(i);
            result.StopTime = times.End;
            // A loop returns to the point where the incoming transition is over. With Start 4000,
            // End 9000 and TransitionIn 1000 the length is 4000, so 9000 goes back to 5000. A
            // pause has length 0, which MainLoop reads as "stay here".
            result.LoopLength =
                kind == qxKovSource2::kEndActionLoop ? times.End - times.Start - times.TransitionIn
                                                     : 0.0;
            break;
        }
        --n;
    }
    StopInfo.Stop = result.Stop;
    StopInfo.StopSlide = result.StopSlide;
    StopInfo.StopTime = result.StopTime;
    StopInfo.LoopLength = result.LoopLength;
}

void TKovEngine::FindNextAction(double t)
{
    // Saved before the fields are cleared: a search from the present action's own time has to go
    // on with the slide after it.
    const int32_t currentSlide = StopInfo.ActionSlide;
    const double current = StopInfo.ActionTime;
    StopInfo.ActionSlide = kEngineNoSlide;
    StopInfo.ActionTime = kEngineNoTime;
    StopInfo.ActionFile.clear();
    if (!ActionsEnabled || !Source || Source->SlideCount < 1)
        return;
    const int32_t count = Source->SlideCount;
    int64_t i = t == current ? int64_t(currentSlide) + 1 : Source->FindSlideAt(t);
    i = std::max<int64_t>(i, 0);
    // Looks at each slide once at most. If none has a file to run, the cleared fields above remain
    // as the answer.
    for (int32_t k = 0; k < count && i < kEngineNoSlide; ++k, ++i) {
        UnicodeString file;
        if (!Source->GetRunApp(int32_t(i % count), file))
            continue;
        TSlideTimes times;
        Source->GetTimes(int32_t(i), times);
        // An action is due one millisecond after its slide starts. For a slide starting at 4000 it
        // is due at 4001, so a search from 4000 finds it and one from 4001 does not.
        if (t < times.Start + 1.0) {
            StopInfo.ActionSlide = int32_t(i);
            StopInfo.ActionTime = times.Start + 1.0;
            StopInfo.ActionFile = file;
            return;
        }
    }
}

// Dialog commands are dealt with inside the engine and the rest is posted as an event. The result
// is false only for kacNone; true does not mean that a dialog was opened.
bool TKovEngine::PerformAction(const TKovActionInfo& action)
{
    if (action.Command == kacNone)
        return false;
    const int32_t kind = action.Command;
    // These commands close open dialogs first and are then still posted below.
    if (Overlay && (kind == 2 || kind == 3 || kind == 7 || kind == 12))
        Overlay->CloseDialogsForNavigation();
    if (kind == 4 || kind == 15) {
        if (Overlay && Loader)
            Overlay->ShowDialog(Loader->CreateDialogSlide(kind == 4 ? u"help" : action.Text));
        return true;
    }
    // Without an open dialog the command falls through and is posted like any other.
    if (kind == 16 && Overlay && Overlay->HasDialog()) {
        Overlay->StartClosingDialog(-1);
        return true;
    }
    PostEvent(kEngineAction, {kind, action.Number},
              action.Text.empty() ? nullptr : New<TStrValue>(action.Text).Detach());
    return true;
}

// ---- readiness and end ----

bool TKovEngine::AreSlidesReady()
{
    // A running show is not held up for slides; readiness matters only for starting.
    if (Active)
        return true;
    if (!Loader)
        return false;
    const int32_t count = Slides->Count();
    if (count == 0)
        return false;
    const double t = GetShowTime();
    const TEngineSlideEntry* first = Slides->Get(0);
    const TEngineSlideEntry* last = Slides->Get(count - 1);
    // A show that ends has no slides after its last one: a set that reaches it is whole with
    // fewer slides than the loader keeps.
    const bool toTheEnd = Source && !Source->Repeats() && last->Number >= Source->SlideCount - 1;
    if (count < Loader->NeededCount() && !toTheEnd)
        return false;
    // The first slide's incoming transition has to be over: with Start 4000 and TransitionIn 1000,
    // the set is accepted from 5000 on.
    if (first->Start + first->TransitionIn > t)
        return false;
    if (last->End + last->TransitionOut < t)
        return false;
    for (const TEngineSlideEntry& e : Slides->Items)
        if (e.Slide && !e.Slide->IsReadyAt(t - e.Start))
            return false;
    return true;
}

bool TKovEngine::SlidesPrepared()
{
    // Unlike AreSlidesReady, this takes the lock itself and checks the slides of a running show
    // too.
    TEngineLockGuard guard(Lock.Get());
    const double t = LoaderTime();
    if (!Slides->Covers(t))
        return false;
    for (const TEngineSlideEntry& e : Slides->Items) {
        if (e.Slide && !e.Slide->IsReadyAt(t - e.Start))
            return false;
        // A slide's last instant is the next one's first: a set that ends with that slide has
        // not got the picture of this time yet, unless the show ends or stands held there.
        if (t == e.End && !FHeldAtEnd && Source &&
            (Source->Repeats() || e.Number + 1 < Source->SlideCount) &&
            std::none_of(Slides->Items.begin(), Slides->Items.end(),
                         [&](const TEngineSlideEntry& n) { return n.Number == e.Number + 1; }))
            return false;
    }
    return true;
}

// Besides answering, it moves a standing player to the show time and stop, which is how the music
// follows a seek. Readiness is not waited for: MainLoop asks again at its next step. Without a
// player the answer is false and the show cannot start.
bool TKovEngine::IsMusicReady()
{
    if (!MusicPlayer)
        return false;
    if (!Active) {
        const double t = GetShowTime();
        if (MusicPlayer->GetClock() != t ||
            MusicPlayer->RequestedCap.load(std::memory_order_acquire) != StopInfo.StopTime)
            MusicPlayer->SetTime(t, StopInfo.StopTime);
    }
    const bool ready = MusicPlayer->Ready.load(std::memory_order_acquire);
    if (Active && !ready)
        GetLog()->WriteLine(u"TKovEngine.IsMusicReady: False");
    return ready;
}

bool TKovEngine::CheckShowEnd()
{
    if (!Loader || !Source || Source->RepeatMode == kRepeatModeRepeat)
        return false;
    // The clock stops at the show's end (its cap), so reaching the length is the end.
    const double length = Source->ShowLength;
    if (LoaderTime() < length)
        return false;
    SetLoaderTime(length, true);
    // While active, StoredTime is a clock offset and must stay one until SetActive(false) takes
    // the time from the loader.
    if (!Active)
        StoredTime = length;
    // Ended, like a pause stop: without it the next step would start the finished show again
    // and the one after stop it, every other frame.
    Ended = true;
    // CheckShowEnd can run twice in one step and again in later ones; the flag keeps the end event
    // to one per open, as Open clears it.
    if (!EndPosted) {
        EndPosted = true;
        PostPosition(length, true);
    }
    return true;
}

void TKovEngine::PostPosition(double t, bool ended)
{
    const int32_t length = Source ? SaturateMs(Source->ShowLength) : 0;
    PostEvent(kEnginePosition, {CurrentRequestId, SaturateMs(t), length, ended ? 1 : 0});
}

// ---- the frame step ----

void TKovEngine::Paint(bool force)
{
    if (force)
        DrawController->ForceRedraw();
    DrawStep();
}

void TKovEngine::DrawStep()
{
    TEngineLockGuard guard(Lock.Get());
    MainLoop(false);
}

// The same step as DrawStep without drawing: requests, clock, stops, actions and events still go
// on.
void TKovEngine::UpdateStep()
{
    TEngineLockGuard guard(Lock.Get());
    MainLoop(true);
}

void TKovEngine::Step()
{
    SysSleep(1);
}

// One step under the engine lock: requests first, then starting or stopping the clock, then stops
// and actions at the resulting time, and last the picture and the position event. Later parts rely
// on the time and state the earlier ones have set.
void TKovEngine::MainLoop(bool noDraw)
{
    if (MusicPlayer && MusicPlayer->GetVolume() != Volume)
        MusicPlayer->SetVolume(Volume);
    if (Events->IsClosed())
        return;
    Events->ProcessMessages();
    if (PendingRequest)
        ProcessAsyncOpen();

    int32_t flags = DrawController->GetState();
    if (!Presented)
        ++StepsBeforeFirstPresent;

    // IsMusicReady stands last on purpose: it can move the music player, which should happen only
    // when nothing else keeps the show from running.
    bool newActive = !Paused && !Ended && !(Overlay && Overlay->IsModal()) && AreSlidesReady() &&
                     IsMusicReady();
    if (!Source || (Source->PauseWhenInactive && !(flags & kDrawStateActive)))
        newActive = false;
    if (Active && CheckShowEnd())
        newActive = false;
    if (!newActive) {
        if (Active) {
            GetLog()->WriteLine(u"TKovEngine.MainLoop: SetActive(False) - Stop by not NewActive");
            // Forces a drawing of the picture the show stopped at, even if the root reports no
            // change.
            flags |= kDrawStateRedraw;
        }
        SetActive(false);
    }
    // Both flags together are treated as a device set up anew. The show stands for this step,
    // restarts at a later one when ready, and the first-frame event is sent again.
    if ((flags & (kDrawStateLost | kDrawStateReady)) == (kDrawStateLost | kDrawStateReady)) {
        FirstFramePosted = false;
        newActive = false;
        if (Active)
            GetLog()->WriteLine(u"TKovEngine.MainLoop: SetActive(False) - Stop by Reinited");
        SetActive(false);
        GetLog()->WriteInt(u"DrawDevice Reinited (Slides:", Slides->Count(), u")");
    }
    if (newActive && !Active) {
        GetLog()->WriteLine(u"TKovEngine.MainLoop: SetActive(True) - Start by NewActive");
        SetActive(true);
    }
    if (Terminated())
        return;

    // Read after the switching above, since starting and stopping change what StoredTime means.
    double t = GetShowTime();
    if (Overlay)
        Overlay->Update(t);

    if (Active && StopInfo.Stop && t >= StopInfo.StopTime) {
        GetLog()->WriteLine(u"TKovEngine.MainLoop: SetActive(False) - Stop by Barrier");
        newActive = false;
        SetActive(false);
        // Kept aside, because FindStop below replaces StopInfo with the next stop.
        const double stopTime = StopInfo.StopTime;
        // A zero, negative or non-finite length counts as a pause. Ended then keeps the show from
        // starting again until ResetToPosition clears it.
        if (StopInfo.LoopLength == 0.0 || !std::isfinite(StopInfo.LoopLength) ||
            StopInfo.LoopLength < 0) {
            Ended = true;
            SetLoaderTime(stopTime, true);
            FindStop(stopTime);
        } else {
            // Back by whole loops at once: a loop far shorter than the time passed never spins.
            const double loop = StopInfo.LoopLength;
            if (std::isfinite(t)) {
                // With a stop at 9000 and a loop of 4000, t = 9050 goes back one loop to 5050, and
                // t = 17500 goes back three, floor(8500 / 4000) + 1, to 5500.
                const double over = std::floor((t - stopTime) / loop) + 1.0;
                t -= over * loop;
            }
            // Corrects what rounding may have left at or after the stop, in at most four turns.
            for (int32_t guard = 0; t >= stopTime && guard < 4; ++guard)
                t -= loop;
            // Written as a negation so that NaN is caught too; an infinite t also ends up here,
            // one loop before the stop.
            if (!(t < stopTime))
                t = stopTime - loop;
            SetLoaderTime(t);
        }
        // The clock stands now, so this is a plain show time. After a loop Ended stays as it was,
        // and the next step can start the show again from here.
        StoredTime = LoaderTime();
        if (MusicPlayer)
            MusicPlayer->SetTime(StoredTime, StopInfo.StopTime);
    } else if (Loader) {
        SetLoaderTime(t);
    }

    // Asked again because the loader's time has just moved. If the end is reached here, Ended
    // makes the next step stop the clock.
    CheckShowEnd();

    if (Active && LoaderTime() >= StopInfo.ActionTime) {
        TKovActionInfo action;
        action.Command = 10;
        action.Number = 0;
        // The file is copied first, since FindNextAction clears it. Passing the present action
        // time makes the search go on with the following slide, so one action runs per step.
        action.Text = StopInfo.ActionFile;
        FindNextAction(StopInfo.ActionTime);
        if (!action.Text.empty())
            PerformAction(action);
    }

    const double showTime = LoaderTime();
    if (Slides->Count() > 0) {
        const bool force = (flags & (kDrawStateRedraw | kDrawStateLost)) != 0;
        if (Slides->Covers(showTime) || Active) {
            if (!noDraw)
                Draw(force);
            CoveredTime = showTime;
        } else if (RootItem) {
            // After a seek to a time whose slides are not there yet, the last covered picture
            // stays. With CoveredTime 3000 and a show time of 8000 the offset is -5000, and it is
            // taken back to 0 right after drawing.
            RootItem->SetTimeOffset(CoveredTime - showTime);
            if (!noDraw)
                Draw(force);
            RootItem->SetTimeOffset(0.0);
        }
    }

    // Positions go out only after a move of more than 20 ms either way, so that listeners are not
    // sent one per frame.
    if (Loader && std::fabs(showTime - LastPostedPosition) > 20.0) {
        LastPostedPosition = std::trunc(showTime);
        PostPosition(showTime, false);
    }
}

TShowWindowRequest TKovEngine::WindowRequestOf(TIniFile* ini)
{
    return WindowRequestOf(ini, ReadShowOptions(ini));
}

TShowWindowRequest TKovEngine::WindowRequestOf(TIniFile* ini, const TShowOptions& options)
{
    const TSize view = ViewSize();
    TShowWindowRequest r{view.Width, view.Height, kWindowFullScreen};
    // 1 asks for the full screen at the screen's size. Any other value uses the show's own size,
    // with a border only for 0 and when the document does not ask for WithoutBorder.
    const int32_t full = options.FullScreen;
    if (full == 1) {
        const TSize screen = ScreenSize ? ScreenSize() : GetScreen()->GetSize();
        r.Width = screen.Width;
        r.Height = screen.Height;
    } else {
        const TSize show = ReadShowSize(ini);
        r.Width = show.Width;
        r.Height = show.Height;
        r.Mode = full == 0 && !ReadDoc(ini, DocKey::WithoutBorder)
                     ? kWindowBorder
                     : kWindowNoBorder;
    }
    return r;
}

TSize TKovEngine::ViewSize()
{
    const TRect r = DrawController->GetViewRect();
    // An inverted view rectangle gives 0, not a negative size.
    return {std::max(0, r.Right - r.Left), std::max(0, r.Bottom - r.Top)};
}

void TKovEngine::ApplyFrameOptions()
{
    if (!RootItem)
        return;
    uint32_t rgb = 0;
    // The override wins over the show's colour, and without either it is black. The bytes are
    // packed red first: 0x12, 0x34, 0x56 become 0x123456.
    if (BackgroundOverride)
        rgb = uint32_t(BackgroundColor[0]) << 16 | uint32_t(BackgroundColor[1]) << 8 |
              BackgroundColor[2];
    else if (Source)
        rgb = uint32_t(Source->HiderColor[0]) << 16 | uint32_t(Source->HiderColor[1]) << 8 |
              Source->HiderColor[2];
    RootItem->SetHiderColor(rgb);
    RootItem->SetUnsharpAmount(UnsharpOverride != 0 ? UnsharpAmount
                                                    : (Source ? Source->UnsharpAmount : 0.0f));
}

void TKovEngine::Draw(bool force)
{
    if (!RootItem || !Loader)
        return;
    const TRect view = DrawController->GetViewRect();
    TDrawView placement;
    placement.PixelRect = view;
    const TRectF fitted = Loader->FitShow(ViewSize());
    // FitShow gets only a size, so its result is moved by the view's corner: with the view at Left
    // 100, a fitted range of 0 to 800 becomes 100 to 900.
    placement.Visible = {view.Left + fitted.Left, view.Top + fitted.Top, view.Left + fitted.Right,
                         view.Top + fitted.Bottom};
    // The drawer maps scene units onto Visible: one unit a pixel of the fitted show here; the
    // root places each slide in it at the slide's own size.
    placement.SceneSize = {fitted.Right - fitted.Left, fitted.Bottom - fitted.Top};
    RootItem->SetView(placement);
    if (!RootItem->SetSlides(Slides.Get(), Overlay ? Overlay->Item() : nullptr, !Paused))
        return;
    if (!force && !RootItem->Item()->IsChanged())
        return;
    // Evaluated again with the last pointer state before drawing, because objects may have moved
    // under a pointer that stands still.
    ProcessMouse();
    ApplyFrameOptions();
    // A paused show shows the frames of its time exactly: video objects wait for theirs.
    if (T3DDrawer* drawer = DrawController->Drawer())
        drawer->VideoFrameMode = Paused ? 1 : 0;
    // If presenting fails, the first-frame event is held back and sent after the first drawing
    // that succeeds.
    if (DrawController->Present(RootItem->Item(), placement))
        Presented = true;
    else
        return;
    if (!FirstFramePosted) {
        FirstFramePosted = true;
        PostEvent(kEngineFirstFrame, {});
    }
}

// Offers the pointer to the overlay first and to the slides only if the overlay did not handle it.
// The hover fields are cleared at the start, so they describe this call alone.
void TKovEngine::ProcessMouse()
{
    TKovActionInfo action;
    HoverAction = false;
    HoverHint.clear();
    if (MouseState.Kind > 3)
        return;
    bool handled = false;
    TKovObject* hit = nullptr;
    if (Overlay) {
        Overlay->MouseEvent(MouseState.Shift, MouseState.X, MouseState.Y, MouseState.Button,
                            MouseState.Kind, action, hit, handled);
        if (handled && hit && action.Command != kacNone) {
            HoverAction = true;
            HoverHint = U(hit->ClassName());
        } else if (!handled && Overlay->GetCursorState() == 2) {
            HoverHint = u"NavPanel";
        }
    }
    if (!handled) {
        const double t0 = LoaderTime();
        // The test below needs Start to be strictly before t, so at exactly 0 a slide starting at
        // 0 would be missed; 0.1 lets it in.
        const double t = t0 == 0 ? 0.1 : t0;
        const TSize view = ViewSize();
        // From the last slide to the first: during a transition two slides contain t, and the
        // later one gets the first chance.
        for (int32_t i = Slides->Count() - 1; i >= 0; --i) {
            const TEngineSlideEntry* e = Slides->Get(i);
            if (!e->Slide || !(e->Start < t && t <= e->End + e->TransitionOut))
                continue;
            const TSizeF native = e->Slide->GetNativeSize();
            if (!(native.Width > 0) || !(native.Height > 0) || view.Width <= 0 ||
                view.Height <= 0)
                continue;  // nothing to map the pointer into
            // Fits the slide into the view with equal margins and maps the pointer into its units.
            // A 1024 x 768 slide in a 1920 x 1080 view is 1440 wide with margins of 240, so
            // pointer x = 960 gives (960 - 240) / 1440 * 1024 = 512.
            double fw = view.Width, fh = view.Height;
            if (double(view.Width) / view.Height > native.Width / native.Height)
                fw = native.Width * view.Height / native.Height;
            else
                fh = native.Height * view.Width / native.Width;
            const double sx = (MouseState.X - (view.Width - fw) * 0.5) / fw * native.Width;
            const double sy = (MouseState.Y - (view.Height - fh) * 0.5) / fh * native.Height;
            ObjectAction slideAction;
            const int32_t phase = MouseState.Kind == 1 ? 1 : MouseState.Kind == 2 ? 2 : 0;
            TKovObject* obj = TKovSlide::HandleMouse(
                e->Slide, MouseState.Kind == 1 ? 16 : 0, float(sx), float(sy), 0, phase,
                slideAction, true);
            if (obj && slideAction.Command != kacNone) {
                HoverAction = true;
                HoverHint = U(obj->ClassName());
            }
            if (slideAction.Command != kacNone) {
                action = slideAction;
                break;
            }
        }
    }
    PerformAction(action);
}

void TKovEngine::ProcessMouseState(const TEngineMouseState& state)
{
    TEngineLockGuard guard(Lock.Get());
    // Kept, because Draw runs ProcessMouse again with this state.
    MouseState = state;
    ProcessMouse();
}

// ---- messages and capture ----

void TKovEngine::HandleEvent(TRefObject*, int32_t id, TRefObject*, bool& handled)
{
    // Set for unknown numbers too; those end in the assertion below.
    handled = true;
    switch (id) {
    case kEngineMsgCapture:
        Capture();
        return;
    case kEngineMsgCloseDialog: {
        TKovActionInfo a;
        a.Command = 16;
        PerformAction(a);
        return;
    }
    case kEngineMsgHelp: {
        TKovActionInfo a;
        a.Command = 4;
        PerformAction(a);
        return;
    }
    default:
        KOV_ASSERT_MSG(false, "Unknown engine message");
    }
}

void TKovEngine::Capture()
{
    T3DDrawer* drawer = DrawController->Drawer();
    if (Slides->Count() < 1 || !drawer || !RootItem || !Loader) {
        GetLog()->WriteLine(u"********************* Image not Assigned");
        return;
    }
    // Keeps the overlay's panel out of the picture. Each way out from here on has to pass
    // SetHidePanel(false).
    if (Overlay)
        Overlay->SetHidePanel(true);
    const TRect view = DrawController->GetViewRect();
    const TSizeF native = Loader->ShowSize();
    TDrawView placement;
    placement.PixelRect = view;
    const double w = view.Right - view.Left, h = view.Bottom - view.Top;
    placement.Visible = {float(view.Left), float(view.Top), float(view.Right),
                         float(view.Bottom)};
    placement.SceneSize = native;
    placement.SceneOffset = {float(view.Left + (w - native.Width) * 0.5),
                             float(view.Top + (h - native.Height) * 0.5)};
    TRef<TImage> image;
    if (RootItem->SetSlides(Slides.Get(), Overlay ? Overlay->Item() : nullptr, false)) {
        ApplyFrameOptions();
        // The drawer is shared with the normal drawing, so both of its settings are saved and put
        // back, also when DrawItem fails.
        const bool offscreen = drawer->Offscreen;
        drawer->Offscreen = true;
        // A picture on request waits for the video frames of its time.
        const uint8_t videoMode = drawer->VideoFrameMode;
        drawer->VideoFrameMode = 1;
        placement.SceneSize = {0, 0};
        placement.SceneOffset = {0, 0};
        // The same fitting as in Draw, so the captured picture is laid out like the one on screen.
        const TRectF fitted = Loader->FitShow(ViewSize());
        placement.Visible = {view.Left + fitted.Left, view.Top + fitted.Top,
                             view.Left + fitted.Right, view.Top + fitted.Bottom};
        placement.SceneSize = {fitted.Right - fitted.Left, fitted.Bottom - fitted.Top};
        RootItem->SetView(placement);
        if (drawer->DrawItem(RootItem->Item(), placement))
            image = drawer->Snapshot();
        drawer->Offscreen = offscreen;
        drawer->VideoFrameMode = videoMode;
    }
    if (Overlay)
        Overlay->SetHidePanel(false);
    if (!image) {
        GetLog()->WriteLine(u"********************* Image not Assigned");
        return;
    }
    GetLog()->WriteLine(u"********************* Image");
    PostEvent(kEngineCapture, {}, image.Detach());
}

// ---- open and close ----

void TKovEngine::Open(TRef<qxKovSource2::TKovSource> newSource, int32_t startMs, bool reopen)
{
    uint32_t tick = 0;
    EngineLog().GetTick(tick);
    // The value 2 lasts for one show: the next open or reopen returns to the show's own setting.
    if (UnsharpOverride == 2)
        UnsharpOverride = 0;
    EndPosted = false;
    FirstFramePosted = false;  // event 1 comes once per open
    EngineLog().WriteInt(reopen ? u"Reopen from pos " : u"Open from pos ", startMs);
    // SetPauseEvent only sets the flag, so a paused show may still be active at this point and is
    // stopped here. An unpaused show keeps its old music player through the change;
    // SetActive(false) exchanges it later.
    const bool wasPaused = Paused;
    if (Paused)
        SetActive(false);
    CloseShow(wasPaused);
    EngineLog().WriteElapsed(u"Open time: ", tick);
    Source = std::move(newSource);
    if (!Source)
        return;
    if (!reopen) {
        TShowWindowRequest window;
        {
            // The document's lock is held just for reading and left before the event is posted and
            // the drawer is set up.
            TIniReadGuard guard(Source.Get());
            window = WindowRequestOf(Source->Ini.Get(), Source->Options);
        }
        PostEvent(kEngineWindow, {window.Width, window.Height, window.Mode});
        DrawController->InitDrawer();
    }
    if (EngineParts.CreateLoader) {
        TEngineLoaderParams p;
        p.Source = Source.Get();
        p.DrawController = DrawController.Get();
        p.SlideHook = SlideHook;
        p.GetFrameFactory = [this] { return FrameFactory.Get(); };
        p.GetEffectResource = EffectResource;
        // The callbacks hold a bare pointer to the engine, which must outlive their use by the
        // loader; Dispose waits for Killer, which ends the loader, before it releases the parts
        // they need.
        p.PrepareSlide = [this](TKovSlide* slide) { PrepareSlide(slide); };
        p.SlidesLoaded = [this](TEngineSlideLoader* loader, TEngineSlideSet* set) {
            SlidesLoaded(loader, set);
        };
        p.StartMs = startMs;
        p.Capacity = TEngineSlideSet::kCapacity;
        p.Cover = Cover;
        Loader = EngineParts.CreateLoader(p);
    }
    // Without a player the show could never run: a host that opened without pausing first
    // gets one too.
    if (wasPaused || !MusicPlayer)
        MusicPlayer = MakeMusicPlayer();
    if (EngineParts.CreateOverlay) {
        TEngineOverlayParams p;
        p.Accessor = Source->Accessor.Get();
        p.Ini = Source->Ini.Get();
        p.Options = Source->Options;
        p.Duration = std::round(Source->ShowLength);
        p.Volume = MusicPlayer ? MusicPlayer->GetVolume() : 0.0;
        p.WindowSize = ViewSize();
        p.Callbacks.IsPlaying = [this] { return !Paused; };
        p.Callbacks.Seek = [this](double ms) {
            // Drops a repeat of the same seek, so an overlay that reports its position again and
            // again does not restart it.
            if (ms != LastOverlaySeek) {
                LastOverlaySeek = ms;
                SetPosition(SaturateMs(std::round(ms)));
            }
        };
        p.Callbacks.SetVolume = [this](double v) { SetVolume(float(v)); };
        p.Callbacks.TogglePause = [this] { SetPauseEvent(!Paused); };
        p.NoPanel = false;
        p.Plain = Plain;
        p.Root = RootItem.Get();
        if (ProgramClock)
            p.Clock = [clock = ProgramClock] { return uint32_t(clock()); };
        Overlay = EngineParts.CreateOverlay(p);
    }
    // Has to follow the creation of loader and player: the reset passes the start time to the
    // loader. The clock was stopped above, as StoredTime requires.
    if (wasPaused)
        ResetToPosition(double(startMs));
}

void TKovEngine::CloseShow(bool freeMusicPlayer)
{
    // Without a loader nothing is open and even the music player stays, whatever freeMusicPlayer
    // says.
    if (!Loader)
        return;
    Slides->FreeAll();
    Loader->Terminate();
    if (freeMusicPlayer && MusicPlayer) {
        MusicPlayer->SetPlaying(false);
        Killer->AddFree(MusicPlayer.Detach());
    }
    // A loader that is a worker monitor is waited for on the killer's thread, never here.
    if (auto* worker = dynamic_cast<TActiveMonitor*>(Loader.Get())) {
        // Detach gives up the reference without releasing it, so worker stays valid and Killer
        // becomes its owner.
        Loader.Detach();
        Killer->AddWaitFree(worker);
    } else {
        Killer->AddFree(Loader.Detach());
    }
    Overlay.Reset();
}

// ---- the loader's calls ----

void TKovEngine::PrepareSlide(TKovSlide* slide)
{
    T3DDrawer* drawer = DrawController ? DrawController->Drawer() : nullptr;
    if (!drawer || !slide)
        return;
    // Before the window has its device the slide is prepared by the drawing, later: its
    // pictures decode now, on the loader's thread, and the drawing only uploads them.
    if (!drawer->IsActive())
        slide->DecodeAhead();
    slide->PrepareResources(*drawer);
    // The loader's thread may not use LoaderTime here, so the time comes from the atomic copy.
    // Clamping works as in SetActive: the slide's window runs from its start to the end of its
    // outgoing effect.
    const double local = FPrepareTime.load(std::memory_order_acquire) - slide->Start;
    const double window = std::max(0.0, slide->NextStart + slide->EffectOut - slide->Start);
    slide->Prefetch(*drawer, std::clamp(local, 0.0, window), local);
}

void TKovEngine::SlidesLoaded(TEngineSlideLoader* loader, TEngineSlideSet* set)
{
    KOV_ASSERT_MSG(loader == Loader.Get(), "Incorrect loader");
    const double t = LoaderTime();
    const bool covers = set->Covers(t);
    if (Paused && !covers)
        return;  // the picture stays
    EngineLog().WriteLine(u"-----------------");
    // The old slides are freed before the new ones take their place; after the assignment nothing
    // would refer to them.
    Slides->FreeAll();
    Slides->Items = std::move(set->Items);
    Slides->Owner = set->Owner;
    // A moved-from vector may still hold something, so it is emptied explicitly: the slides belong
    // to the engine's set from here on.
    set->Items.clear();
    UnicodeString numbers = u"Slides";
    for (const TEngineSlideEntry& e : Slides->Items)
        numbers += u" " + U(std::to_string(e.Number));
    EngineLog().WriteLine(numbers);
    // A paused show may not be drawing by itself, so the host is asked to paint the slides that
    // have just arrived.
    if (Paused && covers)
        RequestRepaint();
}

}  // namespace kov
