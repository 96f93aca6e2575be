// qyThreads2 - locks, events and the system's own thread class as counted objects.
//
// TCriticalSection is a plain recursive lock. TSafeCriticalSection and TMutex know their owner
// thread: when it ends while holding one, the next taker is told it was abandoned. TEvent is a
// manual-reset event. TThread runs its Execute on a new thread; whether it still runs is asked
// of its mutex, which the running thread holds until it ends. Any thread may use these objects;
// timed waits follow the system's millisecond counter (SysLock.h), so tests drive them by hand.
#pragma once
#include "SysLock.h"
#include "SysObj.h"
#include <atomic>
#include <cstdint>
#include <memory>

namespace kov {

KOV_EXCEPTION(EThreadError, TCommonException)
KOV_EXCEPTION(EMutexTakeOwnershipError, EThreadError)

namespace syslock {
class TOwnedLock;
}

class TCriticalSection : public TRefObject {
public:
    TCriticalSection();
    void Dispose() override;
    void Enter();  // re-entrant for the owner
    void Leave();

protected:
    ~TCriticalSection() override;  // out of line: the private state is complete only there

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

class TSafeCriticalSection : public TRefObject {
public:
    TSafeCriticalSection();
    void Dispose() override;
    // Waits without limit; a section left by an ended thread is taken and Abandoned set.
    void Enter();
    void Leave();
    bool Abandoned() const { return FAbandoned.load(std::memory_order_acquire); }

protected:
    ~TSafeCriticalSection() override;  // out of line: the private state is complete only there

private:
    std::unique_ptr<syslock::TOwnedLock> FLock;
    std::atomic<bool> FAbandoned{false};
};

class TMutex : public TRefObject {
public:
    TMutex();
    void Dispose() override;
    // Takes the mutex within ms (kInfinite: no limit). Once the mutex has been found
    // abandoned it stays so: the finder releases it at once, and this and every later call
    // return false with abandoned true, without waiting.
    bool WaitFor(uint32_t ms, bool& abandoned);
    bool Enter();
    bool Release();  // false when the caller does not own it
    bool Abandoned() const { return FAbandoned.load(std::memory_order_acquire); }

protected:
    ~TMutex() override;  // out of line: the private state is complete only there

private:
    std::unique_ptr<syslock::TOwnedLock> FLock;
    std::atomic<bool> FAbandoned{false};
};

// A manual-reset event, not signalled at first.
class TEvent : public TRefObject {
public:
    TEvent();
    void Dispose() override;
    bool SetEvent();
    bool ResetEvent();
    // True when the event is (or becomes) signalled within ms.
    bool WaitFor(uint32_t ms);
    // True when the event is (or becomes) signalled before ms have passed since sinceTick (a
    // SysTickCount value read earlier): a period measured from that moment, not from the call.
    bool WaitFor(uint32_t ms, uint32_t sinceTick);

protected:
    ~TEvent() override;  // out of line: the private state is complete only there

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

class TInterlockedCounter : public TRefObject {
public:
    explicit TInterlockedCounter(int32_t initial) : FValue(initial) {}
    int32_t Increment() { return FValue.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Value() const { return FValue.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> FValue;
};

// The system's thread. Create, then Start; the body is Execute, which polls Terminated.
// Disposing asks the body to stop and waits up to 3000 ms. A body that does not stop cannot be
// killed safely on this platform: it is left running on its own, its object's memory is kept
// until the body returns, and a log line tells of it.
class TThread : public TRefObject {
public:
    explicit TThread(UnicodeString name);
    void Dispose() override;

    // Starts a new thread running Execute; false when this one is still running. May be
    // called again after the thread ended.
    bool Start();
    virtual void Execute() = 0;
    virtual void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    bool IsRunning();
    // True when the thread has ended or was never started. Each of its two waits may take ms.
    bool WaitFor(uint32_t ms);
    bool WaitForEnd() { return WaitFor(kInfinite); }
    // Gives up on a thread that does not stop: it is left to run on its own (see above).
    void Kill();

    const UnicodeString& Name() const { return FName; }

private:
    struct TCore;
    static void ThreadProc(TThread* self, std::shared_ptr<TCore> core);

    UnicodeString FName;
    std::atomic<bool> FTerminated{false};
    TRef<TMutex> FMutex;
    TRef<TEvent> FStarted;
    std::shared_ptr<TCore> FCore;
};

// Set at module start: the thread that ran the start-up.
bool IsMainThread();
void InitThreads2Module();

}  // namespace kov
