// qxApplication - the application base: the one global event list of a program, owned by the
// main thread, and calls posted to the main thread.
//
// Through PostCall any thread asks the main thread to run a method later; the caller may cancel
// by freeing the handle it got back before the call runs. What wakes the main thread and runs
// the loop is supplied by a subclass (the headless loop of this library, or the GUI
// framework's), the one the program's base seam names (CreateApplication).
#pragma once
#include "qxEventList.h"
#include <atomic>

namespace kov {

using TCallMethod = TMethod<void(void* data, int32_t value, TRefObject* obj)>;

// One posted call. Obj is owned by the handle.
class TCallHandle final : public TRefObject {
public:
    void Dispose() override;
    // Handles are made and freed at the rate calls are posted: their memory is kept for reuse.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    TCallMethod Method;
    void* Data = nullptr;
    int32_t Value = 0;
    TRefObject* Obj = nullptr;
};

class TApplication : public TPostEventListEx {
public:
    // Sets the global Application; a second application fails an assertion.
    TApplication();
    void Dispose() override;

    // Queues a call of method(data, value, obj) for the main thread; obj is owned by the call
    // from now on. Returns the handle (the caller's reference): freeing it before the call runs
    // cancels the call. Once the call has run the handle is gone, so a caller that keeps it
    // clears its copy from inside the called method; a caller may also ignore it. Cancel on the
    // main thread only. Nil when the main thread cannot be woken (obj is freed then).
    TCallHandle* PostCall(const TCallMethod& method, void* data, int32_t value,
                          TRefObject* obj);

    // The loop's side, supplied by the subclass.
    virtual void Finalize() = 0;    // after the loop: drains posted events; no wake-ups after
    virtual bool Terminated() = 0;  // the loop has ended
    virtual UnicodeString GetTitle() = 0;
    virtual void SetTitle(const UnicodeString& title) = 0;
    virtual void Init() = 0;
    virtual void Run() = 0;  // main thread: the loop, until terminated; then Finalize
    // Only the first call acts: marks the request and calls OnTerminate. Any thread.
    virtual void Terminate();
    // Objects whose work must end before Finalize's drain may finish.
    virtual void AddPending(TRefObject* obj) = 0;
    virtual void RemovePending(TRefObject* obj) = 0;
    // Handles waiting messages whose numbers lie in first..last (0, 0: all); returns how many.
    virtual int32_t ProcessMessages(uint32_t first, uint32_t last) = 0;

    // Posted calls go straight to their handler while it is the only one of their event id;
    // a handler added to that id by anyone else brings back the general dispatch for good.
    void AddHandler(int32_t eventId, const TEventMethod& handler) override;
    void DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param) override;

    bool TerminateRequested() const { return FTerminateRequested.load(); }
    int32_t PostCallEventId() const { return FPostCallEventId; }
    TNotifyMethod OnTerminate;

private:
    void PostCallHandler(TRefObject* sender, int32_t eventId, TRefObject* param);

    std::atomic<bool> FTerminateRequested{false};
    int32_t FPostCallEventId = -1;
    std::atomic<bool> FPostCallShared{false};  // the general dispatch for posted calls
};

// The program's application object; nil before it is created and after it is disposed.
extern TApplication* Application;

// Frees any application, creates the program's kind and initialises it: the one the base
// seam names (TBaseSeam::CreateApplication; the programs install the GUI framework's), the
// headless loop where it names none. A mode calls it before it uses Application.
void CreateApplication();

}  // namespace kov
