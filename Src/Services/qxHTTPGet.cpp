// qxHTTPGet - HTTP and HTTPS requests on a worker thread (libcurl).
#include "qxHTTPGet.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <curl/curl.h>
#include <algorithm>
#include <mutex>
#include <string>

namespace kov {
namespace {

enum : int32_t { kPostResult = 0, kPostProgress = 1 };

constexpr long kMaxRedirects = 5;

class THTTPGetInfo : public TRefObject {
public:
    uint8_t Code = hcFailed;
    TRef<TStream> Sink;
};

// One transfer's state, seen by libcurl's callbacks on the worker.
struct TTransfer {
    THTTPClientThread* Client = nullptr;
    TStream* Sink = nullptr;
    int64_t Received = 0;
    int64_t MaxBytes = 0;
    bool TooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (t->Received + int64_t(n) > t->MaxBytes) {
        t->TooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    size_t done = 0;
    while (done < n) {
        const int32_t part = int32_t(std::min<size_t>(n - done, 1 << 20));
        const int32_t w = t->Sink->Write(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data) + done, size_t(part)),
            0, part);
        if (w <= 0)
            return 0;
        done += size_t(w);
    }
    t->Received += int64_t(n);
    return n;
}

int ReportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    THTTPClientThread* c = t->Client;
    if (c->Cancelled.load(std::memory_order_acquire) || c->Terminated())
        return 1;  // aborts the transfer
    c->Enter();
    const bool post = !c->ProgressPending &&
                      (received != c->ProgressReceived || total != c->ProgressTotal);
    if (post) {
        c->ProgressPending = true;
        c->ProgressReceived = received;
        c->ProgressTotal = total;
    }
    c->Leave();
    if (post)
        c->Box()->Post(kPostProgress, nullptr);
    return 0;
}

void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

uint8_t RunTransfer(THTTPClientThread* client, const UnicodeString& url, TStream* sink,
                    uint32_t timeoutMs, int64_t maxBytes)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return hcFailed;
    TTransfer t;
    t.Client = client;
    t.Sink = sink;
    t.MaxBytes = maxBytes;
    const std::string address = UnicodeToUTF8(url);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // Addresses come from files a server sends: nothing but the web's own protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (client->Cancelled.load(std::memory_order_acquire))
        return hcCancelled;
    switch (rc) {
    case CURLE_OK:
        return hcDone;
    case CURLE_OPERATION_TIMEDOUT:
        return hcTimedOut;
    default:
        return hcFailed;
    }
}

}  // namespace

THTTPClientThread::THTTPClientThread()
{
    StartCurl();
    Start();
}

void THTTPClientThread::Dispose()
{
    // The box closes first: a result still on its way is dropped, never delivered to an owner
    // that is going away; the running transfer sees Terminated and ends.
    Terminate();
    WaitFor();
    PendingSink.Reset();
    OnDone = nullptr;
    OnProgress = nullptr;
    TAppPostMonitor::Dispose();
}

bool THTTPClientThread::Get(const UnicodeString& url, TRef<TStream> sink, uint32_t timeoutMs)
{
    if (FBusy || !sink)
        return false;
    FBusy = true;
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

void THTTPClientThread::Cancel()
{
    if (FBusy)
        Cancelled.store(true, std::memory_order_release);
}

void THTTPClientThread::Execute()
{
    for (;;) {
        Enter();
        while (!Terminated() && !Requested)
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        Requested = false;
        auto info = New<THTTPGetInfo>();
        info->Sink = std::move(PendingSink);
        const UnicodeString url = std::move(PendingUrl);
        PendingUrl.clear();
        const uint32_t timeout = PendingTimeout;
        const int64_t maxBytes = PendingMaxBytes;
        Leave();
        try {
            info->Code = RunTransfer(this, url, info->Sink.Get(), timeout, maxBytes);
        } catch (const std::exception&) {
            info->Code = hcFailed;  // a sink that raised: the request failed
        }
        if (info->Sink)
            info->Sink->SetPosition(0);
        Box()->Post(kPostResult, info.Detach());
    }
}

void THTTPClientThread::HandleMessage(int32_t code, TRefObject*& item)
{
    if (code == kPostProgress) {
        Enter();
        ProgressPending = false;
        const int64_t received = ProgressReceived, total = ProgressTotal;
        Leave();
        if (FBusy && !Cancelled.load(std::memory_order_acquire) && OnProgress)
            OnProgress(this, received, total);
        return;
    }
    auto* info = dynamic_cast<THTTPGetInfo*>(item);
    if (!info)
        return;
    FBusy = false;
    if (OnDone) {
        const UnicodeString result = info->Code == hcDone ? u"OK" : u"";
        OnDone(this, info->Code, result, std::move(info->Sink));
    }
}

}  // namespace kov
