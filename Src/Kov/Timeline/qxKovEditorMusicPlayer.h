// qxKovEditorMusicPlayer - the soundtrack heard while a slide plays in the object editor: the
// show's music player run on a copy of the project document whose options make the music play
// once, in order and without the slides' end actions.
//
// Not the show engine: only the music. The editor starts it at the slide's time, pauses, seeks
// and reads its position to move its time cursor. Main thread only; the object owns the music
// players it makes and the document copies they play (a stopped player is kept until the next
// stop, play or the end, so its thread is never freed while it may still be finishing).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFileAccessorIntf;
class TIniFile;
class TShowModel;
struct TShowTimes;

// The option rewrite of the copy (answers true): Main "opt_repeat" "Stop", "opt_syncmode" 1,
// "opt_manualshow" 0, "opt_disablemusicrandom" 1, "opt_random" 0; every slide 1..slideCount
// loses its "Pers_EndAction".
bool PrepareEditorMusicDocument(TIniFile* doc, int32_t slideCount);

// What plays the copy: the show's music player, or a test's double.
class TEditorMusicEngine : public TRefObject {
public:
    virtual bool Start() = 0;  // loads; the engine starts paused
    virtual void Stop() = 0;   // ends playing; the object may live on until freed
    virtual void SetPlaying(bool playing) = 0;
    virtual bool IsReady() = 0;  // at the asked position, able to play
    virtual bool IsPlaying() = 0;
    virtual void SeekTo(double ms) = 0;  // not ready until it is there
    virtual double PositionMs() = 0;
};

// Makes an engine on a show (the engine takes a reference to it); files nil: the program's
// default file source.
using TEditorMusicEngineFactory =
    std::function<TRef<TEditorMusicEngine>(TShowModel* show, TFileAccessorIntf* files)>;
// The show's music player over a show source of the show.
TRef<TEditorMusicEngine> CreateShowMusicEngine(TShowModel* show, TFileAccessorIntf* files);

class TObjectEditorMusicPlayer : public TRefObject {
public:
    TObjectEditorMusicPlayer();
    void Dispose() override;  // clears waiting (telling OnWaiting), stops and frees every player

    // Stops the current player and plays a prepared copy of doc (which is not changed) with the
    // slides' times (the editor's, not the document's "Times"), paused; false when the
    // preparation refuses or the player does not start.
    bool Play(TIniFile* doc, const TShowTimes& times, TFileAccessorIntf* files);
    // Pausing stops playing and waiting; resuming plays at once when ready, else waits.
    void SetPaused(bool paused);
    // The editor's periodic call: a waiting player that has become ready starts playing.
    void Poll();
    int64_t GetPosition();  // ms, rounded; 0 without a player
    // Moves the player; while playing it waits to play on from there once ready.
    void Seek(double ms);
    // Ends playing; the player is freed now with freeNow, else at the next stop or play.
    void Stop(bool freeNow);

    bool Paused() const { return FPaused; }
    bool Waiting() const { return FWaiting; }
    bool HasPlayer() const { return bool(FEngine); }

    // Called on the copy (of the given slide count) before it plays; false refuses. Default:
    // PrepareEditorMusicDocument.
    std::function<bool(TIniFile* copy, int32_t slideCount)> Prepare;
    // Told every change of the waiting state.
    std::function<void(bool waiting)> OnWaiting;
    // Default: CreateShowMusicEngine.
    TEditorMusicEngineFactory EngineFactory;

private:
    void SetWaiting(bool waiting);
    TRef<TEditorMusicEngine> FEngine, FStopped;
    bool FPaused = true;
    bool FWaiting = false;
};

}  // namespace kov
