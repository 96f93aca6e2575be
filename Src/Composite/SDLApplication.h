// SDLApplication - the program's application object over the SDL2 event loop.
//
// TSDLApplication takes the place of the headless application when the program has windows: a
// hidden window of the class "TWinApplication" receives the wake-up message of calls posted to
// the main thread (PostedMessageId, through the window-API table's queue, which wakes
// SDL_WaitEvent), SDL's clipboard updates, and carries the title. Run is the main loop; modal
// loops pump through ProcessMessages. Posted calls are woken in batches: one wake-up message is
// outstanding at a time and runs the calls queued by then, and the pending input is handled after
// each batch, so a flood of posted calls cannot starve input (nor input the calls).
//
// WakeOwner, Terminate, AddPending and RemovePending may be called from any thread; everything
// else belongs to the main thread. There is one application object at a time.
#pragma once
#include "SysObj.h"
#include "qxApplication.h"
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

namespace kov {

class TSDLApplication : public TApplication {
public:
    // Asserts that no other SDL application exists; registers the posted-message hook.
    TSDLApplication();
    // Finalizes first when that did not happen yet.
    void Dispose() override;

    // Posts the wake-up message unless one is outstanding; false once finalized.
    bool WakeOwner(int32_t seq) override;
    // Tears the hidden window down, runs the posted calls, waits (up to 30 s, woken by every
    // post) while pending objects remain, then refuses wake-ups and runs what came meanwhile.
    void Finalize() override;
    bool Terminated() override;  // the quit message was taken
    UnicodeString GetTitle() override;
    void SetTitle(const UnicodeString& title) override;
    // Makes the hidden window; raises EOSError when the window system refuses it.
    void Init() override;
    void Run() override;
    // Posts the quit message once (a post that failed may be tried again).
    void Terminate() override;
    void AddPending(TRefObject* obj) override;
    void RemovePending(TRefObject* obj) override;  // obj must be pending (assertion)
    // Handles the waiting messages numbered first..last (0, 0: every message and posted call);
    // returns how many were taken, a quit message included (it ends the loop).
    int32_t ProcessMessages(uint32_t first, uint32_t last) override;
    int32_t ProcessAllMessages() override;  // ProcessMessages(0, 0)
    // Reports what a posted call or event handler raises, and goes on.
    void DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param) override;

    // Waits for the next message (or posted call) and handles it: the modal loop's wait.
    void HandleMessage();
    // Whether SDL's clipboard updates reach the clipboard notifiers.
    void SetClipboardListening(bool on);
    bool ClipboardListening() const;
    uintptr_t GetHandle() const;
    bool Finalized() const;

protected:
    ~TSDLApplication() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The SDL application, when it is the program's; nil otherwise.
extern TSDLApplication* CurrentSDLApplication;
// The private message that wakes the hidden window for posted calls (from 5120 up); handed out
// by the hook manager at start-up.
extern uint32_t PostedMessageId;
// The window that took the mouse capture through its controller; 0 when none.
extern uintptr_t CaptureWindow;
// Raised while a native system dialog or popup runs; input is not pumped after posted calls
// meanwhile.
extern int32_t NativeModalDepth;
// Reports an exception that a message handler raised (the window holding the capture is told
// to let go first) through the GUI seam's ShowException (default: one line on the standard
// error) and swallows it; the loops and the form windows call it.
void ReportAppException(std::exception_ptr error);
// The drawing back end's ModalWait: the current application handles its next message or
// posted call (waiting for one); without an application, a 1 ms sleep.
void SDLModalWait();

// A listener for changes of the system clipboard. The newest is told last.
class TClipbrdNotifier : public TRefObject {
public:
    // Links itself at the head of the list; the first notifier turns listening on.
    TClipbrdNotifier();
    // Unlinks itself; the last one turns listening off.
    void Dispose() override;
    virtual void Notify();  // calls OnChange with the notifier as sender

    TClipbrdNotifier* Next = nullptr;
    TNotifyMethod OnChange;
};

// Tells every notifier of the list, the oldest first.
void NotifyClipboardChanged(TClipbrdNotifier* head);
TClipbrdNotifier* ClipboardNotifiers();

// The programs' CreateApplication (their base seam's): an SDL application when the GUI
// framework started (this module's step ran and has not finished) and SDL video starts;
// otherwise the headless application stays (or is made), with one log line where SDL video
// refused. A mode without windows, which starts no GUI framework, so keeps the headless loop.
void CreateSDLApplication();

// Module start-up: the posted message number; from here on CreateSDLApplication makes SDL
// applications. End: frees an SDL application still there; later calls make headless ones.
void InitSDLApplicationModule();
void FinishSDLApplicationModule();

}  // namespace kov
