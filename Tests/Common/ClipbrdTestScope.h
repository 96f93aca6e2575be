// Test helpers around the program-wide clipboard object: a scope that puts a fresh clipboard in
// its place, with timers that tick only when a test says so.
#pragma once
#include "BaseBackEnd.h"
#include "qxBackEnd.h"
#include "SysObj.h"
#include "qxClipbrd.h"
#include "qxTimer2.h"

namespace kov::test {

// An underlying timer that ticks only when the test calls DoTimer: tests run no application
// loop that a real timer could tick on.
class THandTimer : public TCustomTimer {
public:
    THandTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new THandTimer; }
};

// For its lifetime, timers are hand timers (in case the shared multi-timer of the light timers
// is made now) and clip is the program-wide clipboard object; afterwards the previous ones are
// back. A fresh clipboard object takes its check timer with it when it goes, so a test's leak
// check (declared before the object and the scope) sees nothing left.
class TClipbrdScope {
public:
    explicit TClipbrdScope(TRef<TClipbrd> clip)
        : FSavedClip(TRef<TClipbrd>::Share(Clipbrd())), FHandTimers(BaseBackEnd(), HandTimers())
    {
        SetClipbrd(std::move(clip));
    }
    ~TClipbrdScope() { SetClipbrd(std::move(FSavedClip)); }
    TClipbrdScope(const TClipbrdScope&) = delete;
    TClipbrdScope& operator=(const TClipbrdScope&) = delete;
    // The clipboard object the program had before the scope.
    TClipbrd* Saved() const { return FSavedClip.Get(); }

private:
    static TBaseBackEnd HandTimers()
    {
        TBaseBackEnd table = BaseBackEnd();
        table.CreateTimer = &THandTimer::Create;
        return table;
    }

    TRef<TClipbrd> FSavedClip;
    TBackEndScope<TBaseBackEnd> FHandTimers;
};

}  // namespace kov::test
