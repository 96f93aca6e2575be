// qxHTTPGet - HTTP and HTTPS requests on a worker thread, their results handed to the main
// thread.
//
// THTTPClientThread runs one GET at a time on its own worker (libcurl) and posts the outcome
// and progress reports through its post box, so its handlers run on the main thread. Only
// "http" and "https" addresses are fetched, redirects included; a body larger than MaxBytes is
// a failure, never a truncated success. Not a download manager: no resuming, no parallel
// requests. Get, Cancel and freeing are for the main thread; the owner frees the client with
// StopAndFreeMonitor, which ends a running request (its result is never delivered).
#pragma once
#include "qxAppPostman.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>

namespace kov {

class TStream;

// Outcome codes handed to OnDone.
enum : uint8_t {
    hcDone = 0,       // the body arrived whole (the result text is "OK")
    hcFailed = 1,     // no connection, an HTTP error status, a body over the limit, a bad address
    hcCancelled = 2,  // Cancel was called while the request ran
    hcTimedOut = 3,   // the time-out passed before the body was complete
};

class THTTPClientThread final : public TAppPostMonitor {
public:
    using TAppPostMonitor::Start;
    // The worker starts at once.
    THTTPClientThread();
    void Dispose() override;

    // Starts a GET of url whose body is written into sink (taken over until OnDone hands it
    // back); timeoutMs 0 waits for ever. False, changing nothing, while a request is busy or
    // for an empty sink.
    bool Get(const UnicodeString& url, TRef<TStream> sink, uint32_t timeoutMs);
    // Ends the running request with hcCancelled; nothing when idle.
    void Cancel();
    bool Busy() const { return FBusy; }

    // Main thread: the code, "OK" or an empty text, and the sink (the receiver's from now on;
    // it holds what arrived, also after a failure).
    std::function<void(THTTPClientThread* client, uint8_t code, const UnicodeString& result,
                       TRef<TStream> sink)>
        OnDone;
    // Main thread: bytes received and the size the server announced (0 when it announced
    // none); at most one report is on its way at a time, carrying the latest figures.
    std::function<void(THTTPClientThread* client, int64_t received, int64_t total)> OnProgress;
    // The largest body accepted (set before Get).
    int64_t MaxBytes = int64_t(64) << 20;

    // Shared with the worker: read and written under the monitor.
    UnicodeString PendingUrl;
    TRef<TStream> PendingSink;
    uint32_t PendingTimeout = 0;
    int64_t PendingMaxBytes = 0;
    bool Requested = false;
    bool ProgressPending = false;
    int64_t ProgressReceived = 0, ProgressTotal = 0;
    std::atomic<bool> Cancelled{false};

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    bool FBusy = false;  // main thread: set by Get, cleared when the result was handled
};

}  // namespace kov
