// qxHeadlessApp - the application loop of programs and modes without windows.
//
// The main thread sleeps until a posted event or a terminate request arrives, then dispatches
// the queued events in order. Terminate may be called from any thread; Run, Finalize and the
// message processing run on the main thread. Programs with windows run the GUI framework's
// application in its place (the base seam's CreateApplication); command-line modes keep it.
#pragma once
#include "qxApplication.h"
#include "qxTimer2.h"
#include <memory>

namespace kov {

class THeadlessApplication : public TApplication {
public:
    THeadlessApplication();
    void Dispose() override;

    bool WakeOwner(int32_t seq) override;
    // Drains the queue; waits (up to 30 s, woken by every post) while pending objects remain;
    // from then on nothing more is accepted.
    void Finalize() override;
    bool Terminated() override;
    UnicodeString GetTitle() override;
    void SetTitle(const UnicodeString& title) override;
    void Init() override {}
    void Run() override;
    void Terminate() override;
    void AddPending(TRefObject* obj) override;
    void RemovePending(TRefObject* obj) override;  // obj must be pending
    // There are no window messages here: runs the queued events.
    int32_t ProcessMessages(uint32_t first, uint32_t last) override;

protected:
    ~THeadlessApplication() override;  // out of line: the private state is complete only there

private:
    struct TImpl;
    bool WaitForWork(uint32_t ms);
    std::unique_ptr<TImpl> FImpl;
};

// The default of CreateApplication: frees any application, then creates and initialises a
// headless one.
void CreateHeadlessApplication();
// The base back end's CreateTimer the start-up puts in: a thread timer ticking on the
// application's main thread, stopped by the application's event 0 at the end of its loop.
TCustomTimer* CreateHeadlessAppTimer();

}  // namespace kov
