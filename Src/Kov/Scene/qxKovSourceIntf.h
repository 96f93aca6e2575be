// qxKovSourceIntf - what the scene library reads of a playing show: the show source and the
// show clock.
//
// The show library implements both (its TKovSource over a show INI, its TTiming written by the
// slide loader); the slide producer builds slides from them without knowing that library. Not a
// player: nothing here plays, loads or draws.
//
// Threads: a source is built on one thread and then read from several (the engine's main
// thread, the slide loader, the music player). The times it answers never change after it was
// made and may be read from any thread. The show INI is shared: whoever reads or writes Ini on
// a thread other than the one that made the source holds IniLock while doing so; the source's
// own calls that touch the document (CreateSlideEffect, GetSlideSection) take it themselves.
// Sections returned are borrowed from Ini and valid while the document keeps them.
#pragma once
#include "SysObj.h"
#include "qxKovTypes2.h"
#include <cstdint>

namespace kov {

class TCriticalSection;
class TFileAccessorIntf;
class TIniFile;
class TIniSection;

// The current time of one playing show, ms from its start. Any thread.
class TTiming : public TRefObject {
public:
    virtual double GetTime() = 0;
    // A slide's window holds its start but not its end, where the next one begins. A show
    // that stopped at a slide's end (a pause, the end of its loop) stands at that end: then
    // the window ending there holds the time, so that the slide stays.
    virtual bool HeldAtEnd() { return false; }
};

// One show during playback. Playback slide indexes: 0 .. SlideCount - 1 are the first run of
// the show; index I >= SlideCount is slide I mod SlideCount in repetition I div SlideCount,
// shifted by that many show lengths; -1 is the time before the show (it ends at 0 and fades
// into the first slide); indexes below -1 lie before that and have no transitions.
class TKovSource : public TRefObject {
public:
    // The show's document and file access; borrowed, valid while the source lives.
    virtual TIniFile* GetIni() = 0;
    virtual TFileAccessorIntf* GetAccessor() = 0;
    // Held around every use of the document from another thread (recursive).
    virtual TCriticalSection* IniLock() = 0;

    virtual int32_t GetSlideCount() = 0;
    // Whether the show starts again after its last slide: only then are there playback
    // indexes from SlideCount on. A show that ends stays on its last slide at its end.
    virtual bool Repeats() { return true; }
    // The end time of the last slide: one repetition of the show, ms (0 without slides).
    virtual double GetShowLength() = 0;
    // The time window of a playback index (above): SlideStart, OutStart (the end of the slide,
    // where the next one starts), InDuration and OutDuration. Returns the repetition: -1 for
    // negative indexes. Needs SlideCount >= 1 for indexes from -1 up (a source without slides
    // answers a window at 0 and repetition 0).
    virtual int32_t GetTiming(int32_t index, TSlideTiming& timing) = 0;
    // The playback index whose window holds time; a time on a boundary belongs to the earlier
    // slide. -1 for times up to 0 and without slides.
    virtual int32_t FindSlideAt(double time) = 0;
    // How long the slide plays alone in a loop: its end - start - in-transition, ms.
    virtual double GetLoopLength(int32_t index) = 0;
    // The transition into slide index (any playback index from 0; taken modulo SlideCount), or
    // empty for a cut. time gets its length in ms, smoothLine its edge softness. The caller
    // owns the result.
    virtual TRef<TKovEffect> CreateSlideEffect(int32_t index, double& time,
                                               double& smoothLine) = 0;
    // The INI section of playback slide index (modulo SlideCount for later repetitions, through
    // the show's slide order); nil when missing.
    virtual TIniSection* GetSlideSection(int32_t index) = 0;
};

}  // namespace kov
