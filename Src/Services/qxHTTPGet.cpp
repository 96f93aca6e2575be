// qxHTTPGet - HTTP and HTTPS requests (libcurl).
#include "qxHTTPGet.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <curl/curl.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

namespace kov {

namespace {

// Runs one HTTP request on the calling thread, and wraps that in a client which a worker drives
// for a main-thread owner. Run sets the options; libcurl then calls back into Write, which checks
// the answer at the first body bytes and stores the body in blocks, and Run turns the flags left
// in TTransfer into one result. Download leaves a request in the Pending fields, Execute takes it
// from there under the lock, and the outcome returns as a posted THTTPGetInfo that HandleMessage
// hands on.
constexpr long kMaxRedirects = 5;
constexpr int64_t kBlock = 1024;

enum : uint8_t { kToMemory = 0, kToFile = 1, kToStream = 2 };

// A second caller waits in call_once until the first has finished, so neither goes on with libcurl
// half set up.
void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The bytes after which reading stops: the end of the block that reaches maxSize.
int64_t BlockLimit(int64_t maxSize)
{
    // A negative MaxSize counts as 0, and 0 still gives one block: 1500 becomes 2048, 0 becomes
    // 1024.
    maxSize = std::max<int64_t>(maxSize, 0);
    const int64_t blocks = std::max<int64_t>(1, maxSize / kBlock + (maxSize % kBlock ? 1 : 0));
    // INT64_MAX rounds up to 2^53 blocks, one more than fits, so the product would overflow; the
    // limit then stays INT64_MAX.
    return blocks > INT64_MAX / kBlock ? INT64_MAX : blocks * kBlock;
}

}  // namespace

// One transfer's state, seen by libcurl's callbacks on the requesting thread.
struct THTTPGet::TTransfer {
    THTTPGet* Owner = nullptr;
    CURL* Curl = nullptr;
    uint8_t Mode = kToMemory;
    TStream* Sink = nullptr;
    FILE* File = nullptr;
    // MaxSize rounded up by BlockLimit, where reading stops without an error; the owner's own
    // Limit is the one that fails a body.
    int64_t Limit = 0;
    bool Started = false;   // the first body bytes were seen and the answer checked
    bool Refused = false;   // an error status or a missing length: no body is read
    bool AtLimit = false;   // MaxSize was reached: the rest of the body is left unread
    bool WriteFailed = false;
    bool OverLimit = false;  // the body went past Limit
    TMemoryStream* Sized = nullptr;  // a memory sink sized ahead to the announced length
};

namespace {

bool WriteOut(THTTPGet::TTransfer& t, std::string& text, const char* data, size_t n)
{
    switch (t.Mode) {
    case kToMemory:
        text.append(data, n);
        return true;
    case kToFile:
        return std::fwrite(data, 1, n, t.File) == n;
    default: {
        size_t done = 0;
        while (done < n) {
            // Write takes an int32_t count, so a part is capped before the cast. A sink that takes
            // only some of the bytes is offered the rest in the next round.
            const int32_t part = int32_t(std::min<size_t>(n - done, 1 << 20));
            const int32_t w = t.Sink->Write(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data) + done,
                                         size_t(part)),
                0, part);
            if (w <= 0)
                return false;
            done += size_t(w);
        }
        return true;
    }
    }
}

}  // namespace

// Called for the body in pieces of any size; counted, limited and reported in 1024-byte
// blocks.
struct THTTPGetAccess {
    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        // Nothing may raise through libcurl: a sink or handler that raised fails the request.
        try {
            return WriteBlocks(data, size * count, *static_cast<THTTPGet::TTransfer*>(user));
        } catch (...) {
            static_cast<THTTPGet::TTransfer*>(user)->WriteFailed = true;
            return 0;
        }
    }

    static size_t WriteBlocks(char* data, size_t n, THTTPGet::TTransfer& t)
    {
        THTTPGet& g = *t.Owner;
        // Taking fewer bytes than offered makes libcurl stop with a write error; Run asks FCancel
        // first and so reports a cancel.
        if (g.FCancel.load(std::memory_order_acquire))
            return 0;
        // The final answer's headers are in by now, and a refused body must be stopped before its
        // first byte reaches the sink.
        if (!t.Started) {
            t.Started = true;
            long status = 0;
            curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &status);
            g.FStatusCode = int32_t(status);
            curl_off_t length = -1;
            curl_easy_getinfo(t.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0)
                g.FTotalSize = length;
            if (status < 200 || status > 299 || (length < 0 && g.BinaryData)) {
                t.Refused = true;  // the answer is settled: nothing of an error page is kept
                return 0;
            }
            // The announced length is room made once, not a growth step after another.
            const int64_t expected = std::min<int64_t>(length, t.Limit);
            if (expected > 0 && t.Mode == kToMemory)
                g.FText.reserve(size_t(expected));
            auto* memory = t.Mode == kToStream ? dynamic_cast<TMemoryStream*>(t.Sink) : nullptr;
            if (expected > 0 && memory &&
                memory->GetPosition() + expected < kMaxMemoryStreamGrowth &&
                (g.Limit <= 0 || expected <= g.Limit)) {
                // The position is put back after the resize because the body is written from
                // there: at position 100 with 1000 bytes expected, the size becomes 1100 and
                // writing starts at 100.
                const int64_t at = memory->GetPosition();
                if (at + expected > memory->GetSize()) {
                    memory->SetSize(at + expected);
                    memory->SetPosition(at);
                    t.Sized = memory;
                }
            }
        }
        size_t done = 0;
        while (done < n) {
            // Asked only while bytes remain, so a body of exactly Limit bytes passes and one more
            // byte fails it. It comes before the MaxSize test, so where both are reached the
            // request fails instead of being cut.
            if (g.Limit > 0 && g.FReceived >= g.Limit) {
                t.OverLimit = true;
                return 0;
            }
            const int64_t room = t.Limit - g.FReceived;
            if (room <= 0) {
                t.AtLimit = true;
                return 0;
            }
            // Up to the next block boundary, so that each block gets its report.
            const int64_t toBoundary = kBlock - g.FReceived % kBlock;
            // With 1000 bytes received and 100 offered, the first piece is 24, reported at 1024;
            // the second is 76, reported at 1100 because the offer ends there.
            int64_t piece64 = std::min<int64_t>({int64_t(n - done), toBoundary, room});
            // With a Limit of 1500 the second piece shrinks from 1024 to 476, so nothing past the
            // limit is written.
            if (g.Limit > 0)
                piece64 = std::min(piece64, g.Limit - g.FReceived);
            const size_t piece = size_t(piece64);
            if (!WriteOut(t, g.FText, data + done, piece)) {
                t.WriteFailed = true;
                return 0;
            }
            done += piece;
            g.FReceived += int64_t(piece);
            if (g.OnProgress && (g.FReceived % kBlock == 0 || done == n))
                g.OnProgress(&g, g.FTotalSize, g.FReceived);
            if (g.FCancel.load(std::memory_order_acquire))
                return 0;
        }
        return n;
    }

    // libcurl calls this also while no body arrives, as during connecting, so a cancel works there
    // too; a nonzero return ends the transfer.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& t = *static_cast<THTTPGet::TTransfer*>(user);
        return t.Owner->FCancel.load(std::memory_order_acquire) ? 1 : 0;
    }
};

THTTPGet::THTTPGet()
{
    StartCurl();
}

void THTTPGet::Dispose()
{
    if (FCurl) {
        curl_easy_cleanup(static_cast<CURL*>(FCurl));
        FCurl = nullptr;
    }
    TRefObject::Dispose();
}

// The last test overrides the first: "?" selects ctProxy like any other host and then ends at
// ctAuto. The text stays in FProxy, which Run uses only with ctProxy.
void THTTPGet::SetProxy(const std::string& host)
{
    if (ConnectionType < ctProxy && !host.empty())
        ConnectionType = ctProxy;
    FProxy = host;
    if (host.empty() && ConnectionType == ctProxy)
        ConnectionType = ctAuto;
    if (host == "?")
        ConnectionType = ctAuto;
}

bool THTTPGet::Get(bool toFile)
{
    return Run(toFile ? kToFile : kToMemory, nullptr);
}

bool THTTPGet::GetInto(TStream* sink)
{
    if (!sink)
        return false;
    return Run(kToStream, sink);
}

void THTTPGet::Fail(int32_t code, const std::string& text)
{
    FSuccess = false;
    FErrorCode = code;
    FErrorText = text;
}

// Gathers related libcurl codes under one he* code; a code without a case is passed on unchanged
// with libcurl's own text.
void THTTPGet::FailCurl(int code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Fail(heTimedOut, "The request timed out.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Fail(heBadAddress, "The URL is not valid.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Fail(heUnresolved, "The server name could not be resolved.");
    case CURLE_ABORTED_BY_CALLBACK:
        return Fail(heCancelled, "The operation was cancelled.");
    case CURLE_COULDNT_CONNECT:
        return Fail(heCannotConnect, "Could not connect to the server.");
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return Fail(heConnectionEnded, "The connection to the server was ended.");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Fail(heConnectionReset, "The connection to the server was reset.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return Fail(heUntrusted, "The server's certificate is not trusted.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
        return Fail(heBadResponse, "The server response could not be parsed.");
    default:
        return Fail(code, curl_easy_strerror(CURLcode(code)));
    }
}

// Failures before the transfer are recorded with Fail, and the tests of FErrorCode keep the first
// of them. The transfer is then skipped, but the file is still closed, the flags are reset and
// OnError is called.
bool THTTPGet::Run(uint8_t mode, TStream* sink)
{
    if (FBusy)
        return false;
    FBusy = true;
    FText.clear();
    FSuccess = false;
    FReceived = 0;
    FTotalSize = 0;
    FStatusCode = 0;
    FErrorText = "No error";
    FErrorCode = 0;

    TTransfer t;
    t.Owner = this;
    t.Mode = mode;
    t.Sink = sink;
    t.Limit = BlockLimit(MaxSize);
    if (mode == kToFile) {
        t.File = std::fopen(FileName.c_str(), "wb");
        if (!t.File)
            Fail(heCannotCreate, "File \"" + FileName + "\" cannot be created");
    }
    if (!FCurl)
        FCurl = curl_easy_init();
    CURL* curl = static_cast<CURL*>(FCurl);
    t.Curl = curl;
    if (!curl && FErrorCode == 0)
        Fail(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
    if (URL.empty() && FErrorCode == 0)
        Fail(heBadAddress, "The URL is not valid.");

    // A Cancel made before this point also counts: no transfer starts, and the else branch reports
    // it.
    if (FErrorCode == 0 && !FCancel.load(std::memory_order_acquire)) {
        // Options start afresh each time; the handle's kept connections and caches stay.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, URL.c_str());
        // Addresses come from files a server sends: nothing but the web's own protocols.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Without this libcurl may use signals to time out name lookups, which is unsuited to a
        // process with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(Timeout));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, Agent.c_str());
        if (!Referer.empty())
            curl_easy_setopt(curl, CURLOPT_REFERER, Referer.c_str());
        if (!CAFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, CAFile.c_str());
        if (!UserName.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
        }
        if (ConnectionType == ctDirect) {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        } else if (ConnectionType == ctProxy && !FProxy.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXY, FProxy.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(ProxyPort));
            curl_easy_setopt(curl, CURLOPT_NOPROXY, ProxyBypass.c_str());
            if (!ProxyUser.empty()) {
                curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
                curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
            }
        }
        // libcurl does not copy the body, so PostQuery must stay unchanged until curl_easy_perform
        // returns. The size is given separately so that a zero byte does not end the body.
        if (!PostQuery.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, PostQuery.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(PostQuery.size()));
        }
        // curl_slist_append copies each string, so temporaries may go, but the handle only points
        // to the list, which must live until the transfer is over.
        curl_slist* headers = nullptr;
        headers = curl_slist_append(
            headers, ("Accept: " + (AcceptTypes.empty() ? std::string("*/*") : AcceptTypes)).c_str());
        if (!UseCache) {
            headers = curl_slist_append(headers, "Cache-Control: no-cache");
            headers = curl_slist_append(headers, "Pragma: no-cache");
        }
        headers = curl_slist_append(headers, KeepAlive ? "Connection: keep-alive" : "Connection: close");
        if (!AddHeader.empty())
            headers = curl_slist_append(headers, AddHeader.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (!KeepAlive)
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THTTPGetAccess::Write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        // The progress callback is off by default; cancelling a silent transfer depends on this
        // line.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THTTPGetAccess::Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

        const CURLcode rc = curl_easy_perform(curl);
        // With room made for 1000 bytes from position 0 and 400 received, the sink is cut to 400,
        // so no unfilled tail passes for body.
        if (t.Sized && t.Sized->GetPosition() < t.Sized->GetSize())
            t.Sized->SetSize(t.Sized->GetPosition());  // less came than announced
        // The handle outlives this call, so it must let go of the list before the list is freed.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (!t.Started) {
            // No body: the status and length were never looked at.
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            FStatusCode = int32_t(status);
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0)
                FTotalSize = length;
        }
        if (FStatusCode > 0)
            Referer = URL;
        // The order matters. A cancel, a refusal or a limit surfaces as a general libcurl error,
        // so the flags are asked before rc. A 404 sets Refused too; its status is tested first,
        // which leaves heNoHeader for a missing length. A body cut at MaxSize also ends in a write
        // error, which AtLimit lets pass. A file must match the announced size unless it was cut,
        // or no length came and BinaryData is off.
        if (FCancel.load(std::memory_order_acquire))
            Fail(heCancelled, "The operation was cancelled.");
        else if (FStatusCode > 0 && (FStatusCode < 200 || FStatusCode > 299))
            Fail(FStatusCode, "The server answered with status " + std::to_string(FStatusCode) + ".");
        else if (t.OverLimit)
            Fail(heReceive, "The body is larger than allowed");
        else if (t.Refused)
            Fail(heNoHeader, "The requested header was not found.");
        else if (t.WriteFailed)
            Fail(mode == kToFile ? heCannotCreate : heReceive,
                 mode == kToFile ? "File \"" + FileName + "\" cannot be written"
                                 : std::string("The received data could not be stored"));
        else if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.AtLimit))
            FailCurl(rc);
        else if (mode == kToMemory && FReceived == 0)
            Fail(heReceive, "Nothing received");
        else if (mode == kToFile && !t.AtLimit && FReceived != FTotalSize &&
                 !(FTotalSize == 0 && !BinaryData))
            Fail(heReceive, "File size differs from stream received");
        else
            FSuccess = true;
    } else if (FErrorCode == 0) {
        Fail(heCancelled, "The operation was cancelled.");
    }
    // Closed before the events, so an OnDoneFile handler finds the buffered bytes written out.
    if (t.File)
        std::fclose(t.File);
    // Partial text is dropped, whereas a file or stream keeps what was written before the failure.
    if (!FSuccess && mode == kToMemory)
        FText.clear();
    ResetCancel();
    // Cleared before the events, so a request started from a handler is not refused.
    FBusy = false;

    if (FSuccess) {
        if (mode == kToMemory && OnDoneString)
            OnDoneString(this, FText);
        else if (mode == kToFile && OnDoneFile)
            OnDoneFile(this, FileName, FReceived);
    } else if (OnError) {
        OnError(this, FErrorText, FErrorCode);
    }
    return FSuccess;
}

namespace {

// The worker's client: one request component for the worker's life, so that kept-alive
// connections serve the next request to the same host.
class TCurlHTTPClient final : public THTTPClient {
public:
    TCurlHTTPClient()
    {
        FGet = New<THTTPGet>();
        FGet->BinaryData = false;
        FGet->Agent = "KovVantorStudio";
        // The two callbacks take their figures in opposite order: total first here, received first
        // in the client's.
        FGet->OnProgress = [this](THTTPGet*, int64_t total, int64_t received) {
            if (OnProgress)
                OnProgress(this, received, total);
        };
    }
    std::string Request(const std::string& url) override { return Get(url); }
    std::string Get(const std::string& url) override
    {
        if (url.empty())
            return {};
        Prepare(url);
        return FGet->Get(false) ? FGet->ReceivedText() : std::string();
    }
    std::string Download(const std::string& url, TStream* stream) override
    {
        if (url.empty() || !stream)
            return {};
        Prepare(url);
        // The limit is a cap, not a cut: a body that goes past it fails.
        const bool ok = FGet->GetInto(stream);
        stream->SetPosition(0);
        return ok ? "OK" : "";
    }
    void Cancel() override { FGet->Cancel(); }
    void ResetCancel() override { FGet->ResetCancel(); }
    int32_t StatusCode() const override { return FGet->StatusCode(); }
    bool TimedOut() const override { return FGet->ErrorCode() == heTimedOut; }

    void Dispose() override
    {
        FGet.Reset();
        THTTPClient::Dispose();
    }

private:
    // Settings are copied per request, so a new TimeoutMs or MaxBytes counts from the next one.
    // Clearing Referer keeps the previous address from going to another server.
    void Prepare(const std::string& url)
    {
        FGet->URL = url;
        FGet->Timeout = TimeoutMs;
        FGet->Limit = MaxBytes;
        FGet->MaxSize = INT64_MAX;  // never a cut: the limit above fails instead
        FGet->Referer.clear();
    }
    TRef<THTTPGet> FGet;
};

enum : int32_t { kPostResult = 0, kPostProgress = 1 };

// Carries one result to the main thread. The worker fills it before posting and leaves it alone
// afterwards, so its fields need no lock.
class THTTPGetInfo : public TRefObject {
public:
    uint8_t Code = hcFailed;
    int32_t StatusCode = 0;
    TRef<TStream> Sink;
};

}  // namespace

TRef<THTTPClient> CreateHTTPClient()
{
    return TRef<THTTPClient>(New<TCurlHTTPClient>());
}

THTTPClientThread::THTTPClientThread()
{
    StartCurl();
    Start();
}

void THTTPClientThread::Dispose()
{
    // The box closes first: a result still on its way is dropped, never delivered to an owner
    // that is going away; the running transfer is cancelled and ends.
    Terminate();
    Enter();
    if (Client)
        Client->Cancel();
    Leave();
    // The lock is given up first because the worker needs it to finish. After the wait the worker
    // no longer uses the fields released below.
    WaitFor();
    PendingSink.Reset();
    OnDone = nullptr;
    OnProgress = nullptr;
    TAppPostMonitor::Dispose();
}

bool THTTPClientThread::Download(const UnicodeString& url, TRef<TStream> sink, uint32_t timeoutMs)
{
    if (FBusy || !sink || url.empty())
        return false;
    FBusy = true;
    // Cleared before Requested is set, so a late cancel of the previous request cannot hit this
    // one.
    Cancelled.store(false, std::memory_order_release);
    Enter();
    PendingUrl = url;
    PendingSink = std::move(sink);
    PendingTimeout = timeoutMs;
    PendingMaxBytes = MaxBytes;
    ProgressPending = false;
    ProgressReceived = ProgressTotal = 0;
    Requested = true;
    Leave();
    return true;
}

bool THTTPClientThread::Get(const UnicodeString& url)
{
    return Download(url, New<TMemoryStream>(), GetTimeoutMs);
}

// A running request is cancelled through its client; for one the worker has not picked up,
// Cancelled alone is set and Execute passes it on. Without the test of Running, a cancel after the
// transfer would stay set in the client and end the next request.
void THTTPClientThread::Cancel()
{
    if (!FBusy)
        return;
    Enter();
    Cancelled.store(true, std::memory_order_release);
    if (Running && Client)
        Client->Cancel();
    Leave();
}

// One client serves the whole loop, so its connections carry over between requests. The transfer
// runs outside the lock, or Cancel could not get in while it lasts.
void THTTPClientThread::Execute()
{
    TRef<THTTPClient> client = CreateHTTPClient();
    client->OnProgress = [this](THTTPClient*, int64_t received, int64_t total) {
        Enter();
        // One report at a time: a 1 MiB body has 1024 blocks, and posting each would crowd the
        // main thread. HandleMessage clears the flag.
        const bool post = !ProgressPending &&
                          (received != ProgressReceived || total != ProgressTotal);
        if (post) {
            ProgressPending = true;
            ProgressReceived = received;
            ProgressTotal = total;
        }
        Leave();
        if (post)
            Box()->Post(kPostProgress, nullptr);
    };
    Enter();
    Client = client.Get();
    Leave();
    for (;;) {
        Enter();
        // The condition is asked again after each Wait, since waking alone does not mean there is
        // work. Termination is tested first below, so a request still waiting then is not started.
        while (!Terminated() && !Requested)
            Wait();
        if (Terminated()) {
            // Cleared under the lock before the client is released, so Cancel and Dispose do not
            // reach a dead object.
            Client = nullptr;
            Leave();
            break;
        }
        // Both flags change under one hold of the lock, so Cancel finds the request either waiting
        // or running, with no gap between.
        Requested = false;
        Running = true;
        auto info = New<THTTPGetInfo>();
        info->Sink = std::move(PendingSink);
        const std::string url = UnicodeToUTF8(PendingUrl);
        PendingUrl.clear();
        client->TimeoutMs = PendingTimeout;
        client->MaxBytes = PendingMaxBytes;
        if (Cancelled.load(std::memory_order_acquire))
            client->Cancel();  // cancelled before the worker got to it
        Leave();
        std::string result;
        try {
            result = client->Download(url, info->Sink.Get());
        } catch (const std::exception&) {
            result.clear();  // a sink that raised: the request failed
        }
        Enter();
        // A cancel that arrived after Run reset its own flag is still set in the client. It is
        // removed under the same lock that turns Running off, so no further one can slip in before
        // the next request.
        Running = false;
        client->ResetCancel();
        Leave();
        // A cancel wins over a finished body: one that comes just after the last byte still gives
        // hcCancelled.
        if (Cancelled.load(std::memory_order_acquire))
            info->Code = hcCancelled;
        else if (!result.empty())
            info->Code = hcDone;
        else if (client->TimedOut())
            info->Code = hcTimedOut;
        else
            info->Code = hcFailed;
        info->StatusCode = client->StatusCode();
        if (info->Sink) {
            // A sink that raises here must not cost the owner its result, without which FBusy
            // would stay set.
            try {
                info->Sink->SetPosition(0);
            } catch (const std::exception&) {
            }
        }
        Box()->Post(kPostResult, info.Detach());
    }
    client->OnProgress = nullptr;
}

void THTTPClientThread::HandleMessage(int32_t code, TRefObject*& item)
{
    if (code == kPostProgress) {
        // Both figures are copied under the lock, so the handler gets a matching pair; clearing
        // the flag lets the worker post its next report.
        Enter();
        ProgressPending = false;
        const int64_t received = ProgressReceived, total = ProgressTotal;
        Leave();
        // Outside the lock: the handler may cancel, or free this client.
        if (FBusy && !Cancelled.load(std::memory_order_acquire) && OnProgress)
            OnProgress(this, received, total);
        return;
    }
    auto* info = dynamic_cast<THTTPGetInfo*>(item);
    if (!info)
        return;
    // Cleared before OnDone, so the handler can start the next Download at once.
    FBusy = false;
    FStatusCode = info->StatusCode;
    // Nothing of this object is touched after the call, since the handler may free it.
    if (OnDone) {
        const UnicodeString result = info->Code == hcDone ? u"OK" : u"";
        OnDone(this, info->Code, result, std::move(info->Sink));
    }
}

}  // namespace kov
