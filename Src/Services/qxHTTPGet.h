// qxHTTPGet - HTTP and HTTPS requests (libcurl): a request component that runs on the calling
// thread, the client the worker drives, and the worker that hands results to the main thread.
//
// THTTPGet runs one GET or POST at a time on the thread that calls Get, into memory, a file or
// a stream. It keeps one libcurl handle for its life, so a kept-alive connection is reused for
// the next request to the same host (and only there). TLS is checked against the system's
// certificate authorities; with the automatic connection type the proxy comes from the
// environment (http_proxy, https_proxy, no_proxy). Bodies are counted in blocks of 1024 bytes:
// OnProgress follows each block, MaxSize stops after the block that reaches it.
//
// THTTPClientThread runs one request at a time on its own worker and posts the outcome and
// progress reports through its post box, so its handlers run on the main thread. Only "http"
// and "https" addresses are fetched, redirects included; a body larger than MaxBytes is a
// failure, never a truncated success. Download, Get, Cancel and freeing are for the main
// thread; the owner frees the client with StopAndFreeMonitor, which ends a running request
// (its result is never delivered).
#pragma once
#include "qxAppPostman.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kov {

class TStream;
struct THTTPGetAccess;

// How a request reaches the server.
enum TConnectionType : uint8_t {
    ctDirect = 0,     // no proxy, whatever the environment says
    ctAuto = 1,       // the proxy of the environment (http_proxy, https_proxy, no_proxy)
    ctAutoNoINS = 2,  // the same (there is no proxy discovery here)
    ctProxy = 3,      // Proxy and ProxyPort
};

// Error codes of THTTPGet besides libcurl's own and the HTTP statuses (400-599).
enum : int32_t {
    heTimedOut = 12002,         // "The request timed out."
    heBadAddress = 12005,       // "The URL is not valid."
    heUnresolved = 12007,       // "The server name could not be resolved."
    heCancelled = 12017,        // "The operation was cancelled."
    heCannotConnect = 12029,    // "Could not connect to the server."
    heConnectionEnded = 12030,  // "The connection to the server was ended."
    heConnectionReset = 12031,  // "The connection to the server was reset."
    heUntrusted = 12045,        // "The server's certificate is not trusted."
    heNoHeader = 12150,         // "The requested header was not found."
    heBadResponse = 12152,      // "The server response could not be parsed."
    heCannotCreate = 16002,     // "File "<name>" cannot be created"
    heReceive = 16004,          // "Nothing received", "File size differs from stream received"
};

class THTTPGet : public TRefObject {
public:
    THTTPGet();
    void Dispose() override;

    // Runs the request on this thread and then its completion event; false at once while a
    // request runs, else the success: a whole 2xx answer (cut at MaxSize), at least one byte
    // in memory mode, the announced size in file mode. toFile writes the body to FileName.
    bool Get(bool toFile);
    // The body into sink (not rewound); success as for memory mode, an empty body included.
    bool GetInto(TStream* sink);
    // Any thread: ends the running request (or the next one) as a failure with heCancelled.
    void Cancel() { FCancel.store(true, std::memory_order_release); }
    void ResetCancel() { FCancel.store(false, std::memory_order_release); }
    bool Busy() const { return FBusy; }

    // After a request: the server's status (0 when none came), the body's size the server
    // announced (0 when it announced none), the bytes received,
    // the error text ("No error") and code (0, an HTTP status, or one of he*).
    int32_t StatusCode() const { return FStatusCode; }
    int64_t TotalSize() const { return FTotalSize; }
    int64_t Received() const { return FReceived; }
    const std::string& ErrorText() const { return FErrorText; }
    int32_t ErrorCode() const { return FErrorCode; }
    // The body of the last request in memory mode.
    const std::string& ReceivedText() const { return FText; }

    // Setting a host switches to ctProxy; an empty host returns from ctProxy to ctAuto; "?"
    // means the automatic type.
    void SetProxy(const std::string& host);
    const std::string& Proxy() const { return FProxy; }

    uint32_t Timeout = 30000;  // ms for the whole request; 0 waits for ever
    bool KeepAlive = true;
    TConnectionType ConnectionType = ctAuto;
    int64_t MaxSize = 4294967295;  // reading stops after the block that reaches this many bytes
    // A body longer than this fails, and nothing past it is written (0: no limit).
    int64_t Limit = 0;
    std::string ProxyBypass;
    std::string ProxyUser;
    int32_t ProxyPort = 8080;
    std::string ProxyPassword;  // sent only with ProxyUser
    std::string AddHeader;      // one more header line, without its line end
    std::string AcceptTypes = "*/*";
    std::string Agent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)";
    bool BinaryData = true;  // a body without an announced length fails
    std::string URL;         // UTF-8
    bool UseCache = false;
    std::string FileName = "index.htm";
    std::string UserName;
    std::string Password;
    std::string PostQuery;  // not empty: a POST of this form-encoded body
    std::string Referer;    // set to URL by every request that got an answer
    // A file of certificate authorities to trust in place of the system's (tests).
    std::string CAFile;

    // After each block received, on the requesting thread.
    std::function<void(THTTPGet* sender, int64_t totalSize, int64_t received)> OnProgress;
    std::function<void(THTTPGet* sender, const std::string& fileName, int64_t size)> OnDoneFile;
    std::function<void(THTTPGet* sender, const std::string& result)> OnDoneString;
    std::function<void(THTTPGet* sender, const std::string& error, int32_t code)> OnError;

    // Used by the transfer's callbacks.
    struct TTransfer;

private:
    friend struct THTTPGetAccess;
    bool Run(uint8_t mode, TStream* sink);
    void Fail(int32_t code, const std::string& text);
    void FailCurl(int code);

    void* FCurl = nullptr;  // CURL*, kept for the component's life
    std::string FProxy;
    std::atomic<bool> FCancel{false};
    bool FBusy = false;
    bool FSuccess = false;
    std::string FText;
    int64_t FTotalSize = 0;
    int64_t FReceived = 0;
    int32_t FStatusCode = 0;
    std::string FErrorText;
    int32_t FErrorCode = 0;
};

// The HTTP client the worker drives. Cancel may be called from any thread.
class THTTPClient : public TRefObject {
public:
    // On the requesting thread: bytes received so far and the announced total (0: none).
    std::function<void(THTTPClient* sender, int64_t position, int64_t total)> OnProgress;

    // The body of a whole 2xx answer; empty on any failure.
    virtual std::string Request(const std::string& url) = 0;
    virtual std::string Get(const std::string& url) = 0;
    // The body into stream (rewound); "OK" for a whole 2xx answer, else empty.
    virtual std::string Download(const std::string& url, TStream* stream) = 0;
    virtual void Cancel() = 0;
    virtual void ResetCancel() = 0;
    // Of the last request: the server's status (0 when none), whether the time-out ended it,
    // its error code (0 on success).
    virtual int32_t StatusCode() const = 0;
    virtual bool TimedOut() const = 0;
    // The time-out of the requests to come in ms, 0 for none; the largest body accepted.
    uint32_t TimeoutMs = 0;
    int64_t MaxBytes = int64_t(64) << 20;
};

// Makes the worker's client: a libcurl client over a THTTPGet.
TRef<THTTPClient> CreateHTTPClient();

// Outcome codes handed to OnDone.
enum : uint8_t {
    hcDone = 0,       // a whole 2xx answer arrived (the result text is "OK")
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
    // back); timeoutMs 0 waits for ever. After a time-out the transfer is ended and the
    // object takes requests again. False, changing nothing, while a request is busy, for an
    // empty address or an empty sink.
    bool Download(const UnicodeString& url, TRef<TStream> sink, uint32_t timeoutMs);
    // A GET into a new memory stream with the time-out of GetTimeoutMs.
    bool Get(const UnicodeString& url);
    uint32_t GetTimeoutMs = 20000;
    // Ends the running request with hcCancelled; nothing when idle.
    void Cancel();
    bool Busy() const { return FBusy; }
    // The server's status of the last result handed to OnDone (0 when none came).
    int32_t StatusCode() const { return FStatusCode; }

    // Main thread: the code, "OK" or an empty text, and the sink (the receiver's from now on;
    // it holds what arrived, also after a failure).
    std::function<void(THTTPClientThread* client, uint8_t code, const UnicodeString& result,
                       TRef<TStream> sink)>
        OnDone;
    // Main thread, never under the worker's lock (a handler may free the client): bytes
    // received and the size the server announced (0 when it announced none); at most one
    // report is on its way at a time, carrying the latest figures.
    std::function<void(THTTPClientThread* client, int64_t received, int64_t total)> OnProgress;
    // The largest body accepted (set before Download).
    int64_t MaxBytes = int64_t(64) << 20;

    // Shared with the worker: read and written under the monitor.
    UnicodeString PendingUrl;
    TRef<TStream> PendingSink;
    uint32_t PendingTimeout = 0;
    int64_t PendingMaxBytes = 0;
    bool Requested = false;
    bool Running = false;  // the worker's client runs the request
    THTTPClient* Client = nullptr;  // the worker's, while it lives
    bool ProgressPending = false;
    int64_t ProgressReceived = 0, ProgressTotal = 0;
    std::atomic<bool> Cancelled{false};

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    bool FBusy = false;  // main thread: set by Download, cleared when the result was handled
    int32_t FStatusCode = 0;
};

}  // namespace kov
