// The HTTP client worker against a local web server: a body in whole, HTTP errors and refused
// addresses as failures, a body over the limit, cancelling, a time-out and the request after
// it, progress with and without an announced size, one request at a time, and freeing while a
// request runs; the request component: kept connections per host, 1024-byte blocks, error
// codes, proxies and HTTPS.
#include "KovTest.h"
#include "LocalHttpServer.h"
#include "qxApplication.h"
#include "qxHTTPGet.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <cstdlib>

namespace kov {
namespace {

// Runs the client as an application would: Download hands the request to the worker, and the
// outcome arrives through OnDone while the test pumps the messages. The members keep the last
// outcome, and Results tells a new one from an old one.
class HTTPClient : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        // 26 bytes, 7 in the first line and 19 in the second, line ends included. The table of
        // sizes further down depends on it.
        std::ofstream(Temp.Path() / "version.txt") << "[12.0]\nlastversion=12.0.5\n";
        Server = std::make_unique<test::TLocalHttpServer>(Temp.Path().string());
        ASSERT_TRUE(Server->Running()) << "python3 did not start";
        Client = New<THTTPClientThread>();
        // Takes over the sink together with the result, so Body can still read it after the client
        // has finished or gone.
        Client->OnDone = [this](THTTPClientThread*, uint8_t code, const UnicodeString& result,
                                TRef<TStream> sink) {
            Code = code;
            Result = result;
            Sink = std::move(sink);
            ++Results;
        };
    }
    void TearDown() override
    {
        // The client goes first, while the server and the application still exist. Client may be
        // empty here, since some tests detach and free it themselves.
        StopAndFreeMonitor(Client.Detach());
        Sink.Reset();
        Server.reset();
        if (Application) {
            // Runs what the worker may still have posted before the application is freed.
            Application->ProcessMessages(0, 0);
            Free(Application);
        }
    }
    // Pumps the main thread's messages until done holds (at most 20 s).
    template <class F>
    bool PumpUntil(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Sleeps only when no message was processed, so a queue with work in it is emptied without
        // delays.
        while (!done() && std::chrono::steady_clock::now() < end)
            if (Application->ProcessMessages(0, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    }
    // Starts a request and waits for its outcome, whatever that is: true means that OnDone was
    // called, not that the download succeeded. It is false when the client refuses the request or
    // nothing arrives in time.
    bool Fetch(const std::string& path, uint32_t timeoutMs = 10000)
    {
        // Taken before the start, so that an outcome of an earlier request is not mistaken for
        // this one.
        const int before = Results;
        if (!Client->Download(UTF8ToUnicode(Server->Url(path)), New<TMemoryStream>(), timeoutMs))
            return false;
        return PumpUntil([&] { return Results > before; });
    }
    std::string Body() const
    {
        // Empty as well when there is no sink or it is not a memory stream, so a body check can't
        // crash after a failure.
        auto* m = dynamic_cast<TMemoryStream*>(Sink.Get());
        if (!m)
            return {};
        const auto c = m->Content();
        return {reinterpret_cast<const char*>(c.data()), c.size()};
    }

    test::TTempFolder Temp;
    std::unique_ptr<test::TLocalHttpServer> Server;
    TRef<THTTPClientThread> Client;
    uint8_t Code = 255;
    UnicodeString Result;
    TRef<TStream> Sink;
    int Results = 0;
};

TEST_F(HTTPClient, AFileArrivesWholeAndErrorsAreFailures)
{
    ASSERT_TRUE(Fetch("/version.txt"));
    EXPECT_EQ(Code, hcDone);
    EXPECT_EQ(Result, u"OK");
    EXPECT_EQ(Body(), "[12.0]\nlastversion=12.0.5\n");
    EXPECT_EQ(Sink->GetPosition(), 0) << "handed back rewound";

    struct TCase {
        std::string Url;
        const char* Why;
    };
    // Four ways to fail: by status, by connection, by scheme and by an unreadable answer. All have
    // to look the same to the caller, with hcFailed, an empty result and no body.
    const TCase cases[] = {
        {Server->Url("/missing.txt"), "an HTTP error status"},
        {"http://127.0.0.1:1/version.txt", "nobody listens"},
        {"file:///etc/passwd", "not a web address"},
        {Server->Url("/garbage"), "no HTTP answer"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const int before = Results;
        ASSERT_TRUE(Client->Download(UTF8ToUnicode(c.Url), New<TMemoryStream>(), 5000));
        ASSERT_TRUE(PumpUntil([&] { return Results > before; }));
        EXPECT_EQ(Code, hcFailed);
        EXPECT_EQ(Result, u"");
        EXPECT_TRUE(Body().empty());
    }
}

TEST_F(HTTPClient, OneRequestAtATimeAndBodiesOverTheLimitFail)
{
    // Far below the 26 bytes of the file, so the transfer has to end as a failure even though the
    // server answers properly.
    Client->MaxBytes = 10;
    ASSERT_TRUE(Client->Download(UTF8ToUnicode(Server->Url("/version.txt")), New<TMemoryStream>(), 0));
    EXPECT_TRUE(Client->Busy());
    // Refused while the first request runs. Results reaching exactly 1 below shows that the
    // refused call gave no outcome of its own.
    EXPECT_FALSE(Client->Download(UTF8ToUnicode(Server->Url("/version.txt")), New<TMemoryStream>(), 0))
        << "busy";
    EXPECT_FALSE(Client->Download(u"x", {}, 0)) << "no sink";
    ASSERT_TRUE(PumpUntil([&] { return Results == 1; }));
    EXPECT_FALSE(Client->Download(u"", New<TMemoryStream>(), 1000))
        << "an empty address is refused, not left busy for ever";
    EXPECT_FALSE(Client->Busy());
    EXPECT_FALSE(Client->Busy());
    EXPECT_EQ(Code, hcFailed) << "27 bytes over a limit of 10: no truncated success";
    EXPECT_LE(Body().size(), 10u);
}

TEST_F(HTTPClient, ProgressCancelAndTimeOut)
{
    std::vector<std::pair<int64_t, int64_t>> reports;
    Client->OnProgress = [&](THTTPClientThread* c, int64_t received, int64_t total) {
        reports.emplace_back(received, total);
        // Cancels from inside the progress report, after about a fifth of the 100000 bytes, so the
        // transfer is really under way.
        if (received >= 20000)
            c->Cancel();
    };
    ASSERT_TRUE(Fetch("/slow"));
    EXPECT_EQ(Code, hcCancelled);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().second, 100000) << "the announced size";
    // The received count may stay the same between two reports but must not go back.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_LT(Body().size(), 100000u);

    reports.clear();
    // Replaces the cancelling handler, so the next request can run to its end. It also shows that
    // the client is usable again after a cancel.
    Client->OnProgress = [&](THTTPClientThread*, int64_t received, int64_t total) {
        reports.emplace_back(received, total);
    };
    ASSERT_TRUE(Fetch("/nolength"));
    EXPECT_EQ(Code, hcDone);
    EXPECT_EQ(Body().size(), 3000u);
    for (const auto& r : reports)
        EXPECT_EQ(r.second, 0) << "no size announced: a total of 0";

    ASSERT_TRUE(Fetch("/stall", 300));
    EXPECT_EQ(Code, hcTimedOut);
}

TEST_F(HTTPClient, FreeingWhileARequestRunsDeliversNothing)
{
    ASSERT_TRUE(Client->Download(UTF8ToUnicode(Server->Url("/stall")), New<TMemoryStream>(), 0));
    const auto start = std::chrono::steady_clock::now();
    // Detach hands the reference over and leaves Client empty, so TearDown doesn't free it a
    // second time.
    StopAndFreeMonitor(Client.Detach());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "the running transfer ends";
    // Gives an outcome that was posted before the stop its chance to arrive; the count below must
    // still be 0.
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(Results, 0);
}

TEST_F(HTTPClient, OnlyAWholeSuccessfulAnswerIsDoneAndTheStatusIsKept)
{
    struct TCase {
        const char* Path;
        uint8_t Code;
        int32_t Status;
        size_t Size;
    };
    // Success has to be recognised with an announced length, without one and with chunked
    // transfer. The 404 keeps its status although the request counts as failed.
    const TCase cases[] = {
        {"/version.txt", hcDone, 200, 26},  // with a length
        {"/nolength", hcDone, 200, 3000},
        {"/chunked", hcDone, 200, 2500},
        {"/missing.txt", hcFailed, 404, 0},  // the error page is not handed over as a body
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        ASSERT_TRUE(Fetch(c.Path));
        EXPECT_EQ(Code, c.Code);
        EXPECT_EQ(Client->StatusCode(), c.Status);
        EXPECT_EQ(Body().size(), c.Size);
    }
    // Get: into a memory stream of the client's own.
    ASSERT_TRUE(Client->Get(UTF8ToUnicode(Server->Url("/version.txt"))));
    // Get doesn't go through Fetch, so this waits for the client to become idle. The last case
    // left hcFailed, so hcDone below can only come from this request.
    ASSERT_TRUE(PumpUntil([&] { return !Client->Busy(); }));
    EXPECT_EQ(Code, hcDone);
    EXPECT_EQ(Body(), "[12.0]\nlastversion=12.0.5\n");
}

TEST_F(HTTPClient, ATimeOutEndsTheTransferAndTheNextRequestIsServed)
{
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Fetch("/stall", 300));
    EXPECT_EQ(Code, hcTimedOut);
    // Much more than the 300 ms allowed, to leave room for a slow machine, yet short enough to
    // notice a client that waits for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the stalled transfer was ended, not waited out";
    EXPECT_FALSE(Client->Busy());
    ASSERT_TRUE(Fetch("/version.txt"));
    EXPECT_EQ(Code, hcDone);
    EXPECT_EQ(Body(), "[12.0]\nlastversion=12.0.5\n");
}

TEST_F(HTTPClient, EndlessBodiesAreCappedAndFail)
{
    Client->MaxBytes = 100000;
    ASSERT_TRUE(Fetch("/endless"));
    EXPECT_EQ(Code, hcFailed);
    // The limit is noticed after a block has been read, so the body may exceed it by up to one
    // block of 1024 bytes.
    EXPECT_LE(Body().size(), 100000u + 1024u) << "reading stopped at the cap";
}

TEST_F(HTTPClient, AProgressHandlerMayFreeTheClient)
{
    bool freed = false;
    Client->OnProgress = [&](THTTPClientThread*, int64_t, int64_t) {
        // Frees the client once only: by a second report Client would already be empty.
        if (!freed) {
            freed = true;
            StopAndFreeMonitor(Client.Detach());
        }
    };
    ASSERT_TRUE(Client->Download(UTF8ToUnicode(Server->Url("/slow")), New<TMemoryStream>(), 0));
    EXPECT_TRUE(PumpUntil([&] { return freed; }));
    // Runs messages left behind by the freed client. None of them may reach OnDone.
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(Results, 0);
}

// The request component on the calling thread.
class HTTPGetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each server has a folder and a file of its own, so the text received tells which one
        // answered.
        std::ofstream(Temp.Path() / "a.txt") << "from A";
        std::ofstream(TempB.Path() / "b.txt") << "from B";
        A = std::make_unique<test::TLocalHttpServer>(Temp.Path().string());
        B = std::make_unique<test::TLocalHttpServer>(TempB.Path().string());
        ASSERT_TRUE(A->Running() && B->Running());
        Get = New<THTTPGet>();
        // With BinaryData set, an answer without a length is an error, as the table of error codes
        // shows. Most tests here need such answers to be accepted.
        Get->BinaryData = false;
        // Keeps proxy settings in the environment of the machine from redirecting the requests to
        // the local servers.
        Get->ConnectionType = ctDirect;
    }
    // Returns the text, or the error in brackets. A failed request then fails the comparison and
    // shows its reason in the message.
    std::string Fetch(const std::string& url)
    {
        Get->URL = url;
        return Get->Get(false) ? Get->ReceivedText() : "(failed: " + Get->ErrorText() + ")";
    }
    test::TTempFolder Temp, TempB;
    std::unique_ptr<test::TLocalHttpServer> A, B;
    TRef<THTTPGet> Get;
};

TEST_F(HTTPGetTest, KeptConnectionsServeOnlyTheirOwnHost)
{
    // The answer of /port belongs to the connection: it stays the same while one is kept and
    // changes with a new one. That makes reuse visible from outside.
    const std::string portA = Fetch(A->Url("/port"));
    EXPECT_EQ(Fetch(A->Url("/port")), portA) << "the connection to A was kept and reused";
    EXPECT_EQ(Fetch(B->Url("/b.txt")), "from B") << "the next host gets its own connection";
    // The request to B came in between, so this fails if only the connection used last were kept.
    EXPECT_EQ(Fetch(A->Url("/port")), portA) << "A's connection is still kept";
    EXPECT_EQ(Fetch(A->Url("/a.txt")), "from A");
    EXPECT_EQ(Fetch(B->Url("/b.txt")), "from B");

    Get->KeepAlive = false;
    const std::string first = Fetch(A->Url("/port"));
    EXPECT_NE(Fetch(A->Url("/port")), first) << "without keep-alive each request connects anew";
}

TEST_F(HTTPGetTest, MaxSizeAndProgressCountBlocksOf1024Bytes)
{
    std::vector<int64_t> reports;
    Get->OnProgress = [&](THTTPGet*, int64_t, int64_t received) { reports.push_back(received); };
    // The limit is looked at between blocks: the first block of 1024 passes 1000 and reading ends
    // there. This counts as success, unlike the client's MaxBytes, which makes the request fail.
    Get->MaxSize = 1000;
    Get->URL = A->Url("/nolength");
    ASSERT_TRUE(Get->Get(false)) << Get->ErrorText();
    EXPECT_EQ(Get->Received(), 1024);
    EXPECT_EQ(Get->ReceivedText(), std::string(1024, 'y'));
    EXPECT_EQ(reports, std::vector<int64_t>{1024});

    reports.clear();
    Get->MaxSize = 4294967295;
    Get->URL = A->Url("/nolength");
    ASSERT_TRUE(Get->Get(false));
    // The 3000 bytes come as 1024 + 1024 + 952, and each report gives the running sum.
    EXPECT_EQ(reports, (std::vector<int64_t>{1024, 2048, 3000}));
}

TEST_F(HTTPGetTest, ErrorsCarryTheirCodes)
{
    struct TCase {
        std::string Url;
        bool BinaryData;
        int32_t Code;
    };
    const TCase cases[] = {
        {A->Url("/missing.txt"), false, 404},
        {A->Url("/nolength"), true, heNoHeader},  // no length where one is required
        {"http://127.0.0.1:1/", false, heCannotConnect},
        {"", false, heBadAddress},
        {"ftp://127.0.0.1/x", false, heBadAddress},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        std::string error;
        int32_t code = 0;
        // Set anew for each case, since error and code are locals of the loop body.
        Get->OnError = [&](THTTPGet*, const std::string& text, int32_t n) {
            error = text;
            code = n;
        };
        Get->BinaryData = c.BinaryData;
        Get->URL = c.Url;
        EXPECT_FALSE(Get->Get(false));
        EXPECT_EQ(code, c.Code);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(Get->ReceivedText().empty());
    }
    // The last address was refused before any server was asked, so the 404 of the first case must
    // not linger.
    EXPECT_EQ(Get->StatusCode(), 0);
}

TEST_F(HTTPGetTest, ProxiesByTypeAndFromTheEnvironment)
{
    const std::string proxy = A->Url("");
    Get->SetProxy("127.0.0.1");
    EXPECT_EQ(Get->ConnectionType, ctProxy);
    // Takes the digits behind the last colon of the server's address, which is its port.
    Get->ProxyPort = std::stoi(proxy.substr(proxy.rfind(':') + 1));
    // Names ending in .invalid never resolve, so an answer can only have come through the proxy.
    EXPECT_EQ(Fetch("http://kov.invalid/x"), "via proxy http://kov.invalid/x");

    Get->SetProxy("");
    EXPECT_EQ(Get->ConnectionType, ctAuto);
    setenv("http_proxy", proxy.c_str(), 1);
    // Either variable could exempt hosts from the proxy and make the result depend on the machine.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    EXPECT_EQ(Fetch("http://kov.invalid/y"), "via proxy http://kov.invalid/y");
    Get->ConnectionType = ctDirect;
    // rfind from position 0 finds the text only at the very start, so 0 means that the answer
    // begins with "(failed".
    EXPECT_EQ(Fetch("http://kov.invalid/y").rfind("(failed", 0), 0u) << "direct: no proxy";
    // The environment belongs to the whole process, and tests that run later would inherit the
    // proxy.
    unsetenv("http_proxy");
}

// HTTPS against certificates made for the test: a certificate authority that signs the
// server's, trusted only where named.
TEST_F(HTTPGetTest, HTTPSIsCheckedAgainstTheTrustedAuthorities)
{
    const std::string dir = Temp.Path().string();
    // The server is addressed by its IP address, so the certificate has to list that address among
    // its alternative names.
    std::ofstream(Temp.Path() / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string make =
        "cd '" + dir + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=KovTestCA && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key "
        "-out srv.csr -subj /CN=127.0.0.1 && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key "
        "-CAcreateserial -out srv.pem -days 2 -extfile ext.cnf";
    // The parentheses make the redirection cover the whole chain of commands. As they are joined
    // by &&, the first failure gives a status other than 0.
    ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0) << "openssl";
    test::TLocalHttpServer tls(dir, dir + "/srv.pem", dir + "/srv.key");
    ASSERT_TRUE(tls.Running());
    std::string url = tls.Url("/a.txt");
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    url.replace(0, 5, "HTTPS");  // the scheme in capitals is still HTTPS

    // Naming the test's own authority makes the chain valid. The same address without it must fail
    // below, which shows that the check really takes place.
    Get->CAFile = dir + "/ca.pem";
    EXPECT_EQ(Fetch(url), "from A");
    Get->CAFile.clear();  // the system's authorities do not know the test's
    int32_t code = 0;
    Get->OnError = [&](THTTPGet*, const std::string&, int32_t n) { code = n; };
    Get->URL = url;
    EXPECT_FALSE(Get->Get(false));
    EXPECT_EQ(code, heUntrusted);
}

}  // namespace
}  // namespace kov
