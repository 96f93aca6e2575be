// qxKovEditorMusicPlayer - the object editor's soundtrack player over the show's music player.
#include "qxKovEditorMusicPlayer.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSource2.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <cmath>
#include <string>

namespace kov {

namespace {

// Passes each call straight to the show's TKovMusicPlayer. Player is empty after Dispose and the
// other calls don't test for that, so none may follow it.
class TShowMusicEngine : public TEditorMusicEngine {
public:
    explicit TShowMusicEngine(TRef<TKovMusicPlayer> player) : Player(std::move(player)) {}
    // Stop merely pauses the player; the real StopPlayer comes here, before the reference is
    // dropped.
    void Dispose() override
    {
        if (Player) {
            Player->StopPlayer();
            Player.Reset();
        }
        TEditorMusicEngine::Dispose();
    }
    bool Start() override { return Player->StartPlayer(); }
    void Stop() override { Player->SetPlaying(false); }
    void SetPlaying(bool playing) override { Player->SetPlaying(playing); }
    bool IsReady() override { return Player->Ready.load(); }
    bool IsPlaying() override { return Player->PlayRequested.load(); }
    void SeekTo(double ms) override { Player->SeekTo(ms); }
    double PositionMs() override { return Player->GetClock(); }
    TRef<TKovMusicPlayer> Player;
};

}  // namespace

bool PrepareEditorMusicDocument(TIniFile* doc, int32_t slideCount)
{
    WriteDoc(doc, DocKey::Repeat, kRepeatModeStop);
    WriteDoc(doc, DocKey::SyncMode, true);
    WriteDoc(doc, DocKey::ManualShow, false);
    ClearEndActions(doc, slideCount);
    WriteDoc(doc, DocKey::DisableMusicRandom, true);
    WriteDoc(doc, DocKey::MusicRandom, false);
    return true;
}

TRef<TEditorMusicEngine> CreateShowMusicEngine(TShowModel* show, TFileAccessorIntf* files)
{
    // The caller's file source is shared when given, else the program's own is used; with neither
    // there is no engine and Play answers false.
    TRef<TFileAccessorIntf> accessor =
        files ? TRef<TFileAccessorIntf>::Share(files) : GetFileAccessor();
    if (!accessor)
        return {};
    TRef<qxKovSource2::TKovSource> source;
    // The source's constructor can throw on the show it is given. A TCommonException becomes an
    // empty engine, which Play reports as false; other exceptions pass on.
    try {
        source = TRef<qxKovSource2::TKovSource>::Adopt(
            new qxKovSource2::TKovSource(accessor.Get(), show));
    } catch (const TCommonException&) {
        return {};  // a show whose slide times go backwards plays no music here
    }
    auto player = New<TKovMusicPlayer>(source.Get(), false);
    return New<TShowMusicEngine>(player);
}

TObjectEditorMusicPlayer::TObjectEditorMusicPlayer()
{
    Prepare = &PrepareEditorMusicDocument;
    EngineFactory = &CreateShowMusicEngine;
}

void TObjectEditorMusicPlayer::Dispose()
{
    SetWaiting(false);
    Stop(true);
    FStopped.Reset();
    TRefObject::Dispose();
}

// The one place that changes FWaiting after construction. The flag is stored before OnWaiting
// runs, so a handler that asks Waiting() gets the new value, and a repeated value tells nobody.
void TObjectEditorMusicPlayer::SetWaiting(bool waiting)
{
    if (FWaiting == waiting)
        return;
    FWaiting = waiting;
    if (OnWaiting)
        OnWaiting(waiting);
}

bool TObjectEditorMusicPlayer::Play(TIniFile* doc, const TShowTimes& times,
                                    TFileAccessorIntf* files)
{
    // Done before any check, so a Play that is refused still ends the earlier music.
    Stop(false);
    if (!doc || !EngineFactory)
        return false;
    // Prepare rewrites options, so it works on this copy and the project keeps its own.
    auto copy = New<TIniFile>();
    copy->Assign(doc);
    if (Prepare && !Prepare(copy.Get(), times.Count()))
        return false;
    // A player kept from an earlier stop goes before the new one starts.
    FStopped.Reset();
    // The slides' times are given: the copy's "Times" are not walked again.
    FEngine = EngineFactory(ShowModelWithTimes(copy.Get(), times).Get(), files);
    if (!FEngine)
        return false;
    // Set before Start, matching an engine that starts paused: the caller must call
    // SetPaused(false) to hear anything.
    FPaused = true;
    return FEngine->Start();
}

void TObjectEditorMusicPlayer::SetPaused(bool paused)
{
    if (!FEngine || paused == FPaused)
        return;
    FPaused = paused;
    if (paused) {
        FEngine->SetPlaying(false);
        SetWaiting(false);
        return;
    }
    // An engine that is still loading or seeking isn't told to play; the waiting flag leaves that
    // to Poll.
    if (FEngine->IsReady())
        FEngine->SetPlaying(true);
    else
        SetWaiting(true);
}

void TObjectEditorMusicPlayer::Poll()
{
    if (!FEngine || !FWaiting || FPaused)
        return;
    if (FEngine->IsReady() && !FEngine->IsPlaying()) {
        SetWaiting(false);
        FEngine->SetPlaying(true);
    }
}

int64_t TObjectEditorMusicPlayer::GetPosition()
{
    return FEngine ? int64_t(std::llround(FEngine->PositionMs())) : 0;
}

void TObjectEditorMusicPlayer::Seek(double ms)
{
    if (!FEngine)
        return;
    FEngine->SeekTo(ms);
    // SetPaused(false) alone would return early, as FPaused is already false. Going through pause
    // first repeats the readiness test, so an engine still seeking ends up waiting for Poll.
    if (!FPaused) {
        // Plays on from the new place once the player has got there.
        SetPaused(true);
        SetPaused(false);
    }
}

// At most one stopped engine is kept: the older one in FStopped is released before the new one
// takes its place. With freeNow the local reference is the last one held here and goes at the end
// of the block.
void TObjectEditorMusicPlayer::Stop(bool freeNow)
{
    if (FEngine) {
        FEngine->Stop();
        TRef<TEditorMusicEngine> old = std::move(FEngine);
        FStopped.Reset();
        if (!freeNow)
            FStopped = std::move(old);
    } else {
        FStopped.Reset();
    }
    FPaused = true;
    SetWaiting(false);
}

}  // namespace kov
