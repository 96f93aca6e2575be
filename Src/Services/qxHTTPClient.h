// qxHTTPClient - one HTTP(S) GET at a time on a worker thread, the outcome posted back.
//
// THTTPClientThread owns one worker. Get (main thread) hands it a request and a sink stream;
// the worker fetches the body into the sink and posts progress and the result, which reach
// OnProgress and OnResult on the main thread. Only http and https addresses are fetched
// (redirects included); a body longer than MaxBodySize ends the request as failed, so a
// hostile server cannot fill memory or the disk. Not a cache, not a cookie jar, no uploads.
// The owner calls Start once after construction and stops the worker with StopAndFreeMonitor;
// freeing it cancels a running request.
#pragma once
#include "qxAppPostman.h"
#include "qxStream.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kov {

// Result codes handed to OnResult.
constexpr int32_t kHttpResultOk = 0;         // the whole body arrived (status below 400)
constexpr int32_t kHttpResultFailed = 1;     // network error, HTTP error status, body too long
constexpr int32_t kHttpResultCancelled = 2;  // Cancel (or Terminate) stopped it
constexpr int32_t kHttpResultTimedOut = 3;   // the time-out passed first

class THTTPClientThread : public TAppPostMonitor {
public:
    // (client, code, text, sink): text says what failed (empty on success); the sink given to
    // Get comes back here (the handler may keep the reference).
    using TResultHandler =
        std::function<void(THTTPClientThread&, int32_t code, const UnicodeString& text,
                           TRef<TStream> sink)>;
    // (client, received, total): total is -1 when the server sent no length.
    using TProgressHandler =
        std::function<void(THTTPClientThread&, int64_t received, int64_t total)>;

    TResultHandler OnResult;
    TProgressHandler OnProgress;
    // The longest body accepted; read when a request starts.
    int64_t MaxBodySize = int64_t(64) << 20;

    // Starts a GET of url into sink; timeoutMs 0 waits without limit. False (nothing started)
    // while an earlier request has not delivered its result, for an empty url or a nil sink.
    bool Get(const UnicodeString& url, TStream* sink, uint32_t timeoutMs);
    // Asks the running request to stop; its result arrives with kHttpResultCancelled.
    void Cancel();
    // A request was started and its result has not reached OnResult yet.
    bool Busy() const { return FBusy; }
    void Terminate() override;
    void Dispose() override;

protected:
    void Execute() override;
    void HandleMessage(int32_t code, TRefObject*& item) override;

private:
    struct TRequest;
    // libcurl's callbacks, on the worker.
    static size_t WriteBody(char* data, size_t size, size_t count, void* user);
    static int TransferInfo(void* user, int64_t dlTotal, int64_t dlNow, int64_t, int64_t);
    TRequest* FRequest = nullptr;          // under the monitor; handed to the worker
    std::atomic<bool> FCancel{false};
    bool FBusy = false;                    // main thread
};

}  // namespace kov
