// qxHTTPClient - the HTTP client worker on libcurl.
#include "qxHTTPClient.h"
#include "qxUTF8.h"
#include <curl/curl.h>
#include <chrono>
#include <mutex>
#include <string>

namespace kov {

namespace {

// Codes under which the worker posts its items to Box(); HandleMessage casts the item by this
// code, so code and item class must stay paired.
constexpr int32_t kPostProgress = 1;
constexpr int32_t kPostResult = 2;
// Progress reaches the main thread at most this often (the last figures always do).
constexpr int64_t kProgressIntervalMs = 50;
constexpr long kMaxRedirects = 5;

class THttpProgressItem : public TRefObject {
public:
    THttpProgressItem(int64_t received, int64_t total) : Received(received), Total(total) {}
    int64_t Received;
    int64_t Total;
};

class THttpResultItem : public TRefObject {
public:
    // Failure is the preset, so Execute sets a code only for success, cancel and timeout, and the
    // other branches add just a text.
    int32_t Code = kHttpResultFailed;
    UnicodeString Text;
    TRef<TStream> Sink;
};

void CurlGlobalInit()
{
    // libcurl's global set-up has to come before the first easy handle and is shared by every
    // client of the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// One download, passed from Get to the worker through FRequest. The worker sets FRequest to null
// when it takes the request, and from then on it owns and deletes it.
struct THTTPClientThread::TRequest {
    std::string Url;
    TRef<TStream> Sink;
    uint32_t TimeoutMs = 0;
    int64_t MaxBody = 0;
    // Worker only, while the transfer runs.
    THTTPClientThread* Client = nullptr;
    int64_t Written = 0;
    bool TooLong = false;
    bool SinkFailed = false;
    int64_t LastPostMs = 0;
    // No real byte count equals -1, so even a count of 0 passes as new in TransferInfo.
    int64_t LastReceived = -1;
};

// libcurl calls this for each piece of the body on the worker thread. Returning less than it was
// given ends the transfer; as that error code does not tell why, TooLong or SinkFailed records the
// reason for Execute.
size_t THTTPClientThread::WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<TRequest*>(user);
    const size_t n = size * count;
    // Tested before writing, so the sink never receives more than MaxBody, even when the server
    // announced no length. With a cap of 100 and 90 written, a piece of 10 is stored and one of 16
    // is refused.
    if (r->Written + int64_t(n) > r->MaxBody) {
        r->TooLong = true;
        return 0;  // ends the transfer with a write error
    }
    try {
        const int32_t put = r->Sink->Write(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), n), 0, int32_t(n));
        if (put != int32_t(n)) {
            r->SinkFailed = true;
            return 0;
        }
    } catch (...) {
        // An exception must not pass through libcurl's C code, so it is turned into a flag and a
        // short count.
        r->SinkFailed = true;
        return 0;
    }
    r->Written += int64_t(n);
    return n;
}

// Cancels when asked, and posts progress (a total of 0 means the length is not known yet).
int THTTPClientThread::TransferInfo(void* user, int64_t dlTotal, int64_t dlNow, int64_t, int64_t)
{
    auto* r = static_cast<TRequest*>(user);
    THTTPClientThread* self = r->Client;
    // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which Execute
    // reports as cancelled.
    if (self->FCancel.load(std::memory_order_acquire) || self->Terminated())
        return 1;
    const int64_t now = NowMs();
    // Needs both new bytes and the elapsed interval: after a post at 1000 ms, a call at 1030 is
    // skipped and one at 1050 may post.
    if (dlNow != r->LastReceived && now - r->LastPostMs >= kProgressIntervalMs) {
        r->LastPostMs = now;
        r->LastReceived = dlNow;
        self->Box()->Post(kPostProgress, new THttpProgressItem(dlNow, dlTotal > 0 ? dlTotal : -1));
    }
    return 0;
}

// Takes one download at a time. FBusy is cleared only when HandleMessage receives the result, so a
// call made after the transfer ended but before that still answers false.
bool THTTPClientThread::Get(const UnicodeString& url, TStream* sink, uint32_t timeoutMs)
{
    if (FBusy || url.empty() || !sink)
        return false;
    auto* r = new TRequest;
    r->Url = UnicodeToUTF8(url);
    r->Sink = TRef<TStream>::Share(sink);
    r->TimeoutMs = timeoutMs;
    r->MaxBody = MaxBodySize;
    r->Client = this;
    // Cleared before the worker can see the request, so an earlier Cancel does not hit this
    // download, while one made after Get does.
    FCancel.store(false, std::memory_order_release);
    FBusy = true;
    Enter();
    delete FRequest;
    FRequest = r;
    Leave();  // wakes the worker
    return true;
}

// Only raises the flag that TransferInfo polls. The client stays busy until the result arrives,
// and that may still be a success if the transfer finished first.
void THTTPClientThread::Cancel()
{
    FCancel.store(true, std::memory_order_release);
}

void THTTPClientThread::Terminate()
{
    FCancel.store(true, std::memory_order_release);
    TAppPostMonitor::Terminate();
}

void THTTPClientThread::Dispose()
{
    // Frees a request that was handed over but not taken; one already taken is no longer reachable
    // from here.
    delete FRequest;
    FRequest = nullptr;
    TAppPostMonitor::Dispose();
}

void THTTPClientThread::Execute()
{
    CurlGlobalInit();
    for (;;) {
        Enter();
        // The condition is tested again after each wake-up, since waking alone does not mean that
        // a request is there.
        while (!Terminated() && !FRequest)
            Wait();
        TRequest* r = FRequest;
        FRequest = nullptr;
        Leave();
        // A request taken while terminating is dropped without a result.
        if (Terminated()) {
            delete r;
            return;
        }
        auto* result = new THttpResultItem;
        CURL* curl = curl_easy_init();
        if (!curl) {
            result->Text = u"The HTTP client could not start.";
        } else {
            char error[CURL_ERROR_SIZE] = {};
            curl_easy_setopt(curl, CURLOPT_URL, r->Url.c_str());
            // Other schemes, such as file, are refused, for the first address and for redirects
            // alike.
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
            // Makes a status of 400 or above a failed transfer instead of storing the server's
            // error page as the body.
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            // Keeps libcurl from using signals for its timeouts, which does not go with transfers
            // on a worker thread.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THTTPClientThread::WriteBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
            // The progress callback is off by default; without this line TransferInfo would not
            // run and Cancel would have no effect.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THTTPClientThread::TransferInfo);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, r);
            // Limits the whole transfer, not a single wait; 0 means no limit.
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(r->TimeoutMs));
            // A body longer than the cap is refused from its announced length already.
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r->MaxBody));
            const CURLcode rc = curl_easy_perform(curl);
            if (rc == CURLE_OK) {
                result->Code = kHttpResultOk;
                // Stays -1 when the server gave no length.
                curl_off_t total = -1;
                curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
                // Skips the interval test so that the last figures are not lost, and goes out
                // before the result because HandleMessage drops progress once FBusy is false.
                Box()->Post(kPostProgress,
                            new THttpProgressItem(r->Written, total >= 0 ? int64_t(total) : -1));
            } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
                result->Code = kHttpResultCancelled;
                result->Text = u"Cancelled.";
            } else if (rc == CURLE_OPERATION_TIMEDOUT) {
                result->Code = kHttpResultTimedOut;
                result->Text = u"Timed out.";
            } else if (r->TooLong || rc == CURLE_FILESIZE_EXCEEDED) {
                result->Text = u"The answer is too long.";
            } else if (r->SinkFailed) {
                result->Text = u"The answer could not be stored.";
            } else {
                // The buffer was zeroed, so an empty first character means libcurl left no detail
                // and the general text for the code is used.
                result->Text = UTF8ToUnicode(error[0] ? error : curl_easy_strerror(rc));
            }
            // The handle holds pointers to r and to the error buffer, so it is released while both
            // still exist.
            curl_easy_cleanup(curl);
        }
        // The sink goes back to the caller on failure as well, and may then hold part of a body.
        result->Sink = std::move(r->Sink);
        delete r;
        Box()->Post(kPostResult, result);
    }
}

void THTTPClientThread::HandleMessage(int32_t code, TRefObject*& item)
{
    if (code == kPostProgress) {
        auto* p = static_cast<THttpProgressItem*>(item);
        if (FBusy && OnProgress)
            OnProgress(*this, p->Received, p->Total);
        return;
    }
    if (code != kPostResult)
        return;
    auto* res = static_cast<THttpResultItem*>(item);
    // Cleared before OnResult so that the handler can start the next download with Get.
    FBusy = false;
    TRef<TStream> sink = std::move(res->Sink);
    if (OnResult)
        OnResult(*this, res->Code, res->Text, std::move(sink));
}

}  // namespace kov
