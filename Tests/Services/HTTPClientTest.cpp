// The HTTP client worker against a local web server: a body in whole, HTTP errors and refused
// addresses as failures, a body over the limit, cancelling, a time-out, progress with and
// without an announced size, one request at a time, and freeing while a request runs.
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

namespace kov {
namespace {

class HTTPClient : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplicationProc();
        std::ofstream(Temp.Path() / "version.txt") << "[12.0]\nlastversion=12.0.5\n";
        Server = std::make_unique<test::TLocalHttpServer>(Temp.Path().string());
        ASSERT_TRUE(Server->Running()) << "python3 did not start";
        Client = New<THTTPClientThread>();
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
        StopAndFreeMonitor(Client.Detach());
        Sink.Reset();
        Server.reset();
        if (Application) {
            Application->ProcessMessages(0, 0);
            Free(Application);
        }
    }
    // Pumps the main thread's messages until done holds (at most 20 s).
    template <class F>
    bool PumpUntil(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end)
            if (Application->ProcessMessages(0, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    }
    bool Fetch(const std::string& path, uint32_t timeoutMs = 10000)
    {
        const int before = Results;
        if (!Client->Get(UTF8ToUnicode(Server->Url(path)), New<TMemoryStream>(), timeoutMs))
            return false;
        return PumpUntil([&] { return Results > before; });
    }
    std::string Body() const
    {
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
    const TCase cases[] = {
        {Server->Url("/missing.txt"), "an HTTP error status"},
        {"http://127.0.0.1:1/version.txt", "nobody listens"},
        {"file:///etc/passwd", "not a web address"},
        {"", "no address"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const int before = Results;
        ASSERT_TRUE(Client->Get(UTF8ToUnicode(c.Url), New<TMemoryStream>(), 5000));
        ASSERT_TRUE(PumpUntil([&] { return Results > before; }));
        EXPECT_EQ(Code, hcFailed);
        EXPECT_EQ(Result, u"");
        EXPECT_TRUE(Body().empty());
    }
}

TEST_F(HTTPClient, OneRequestAtATimeAndBodiesOverTheLimitFail)
{
    Client->MaxBytes = 10;
    ASSERT_TRUE(Client->Get(UTF8ToUnicode(Server->Url("/version.txt")), New<TMemoryStream>(), 0));
    EXPECT_TRUE(Client->Busy());
    EXPECT_FALSE(Client->Get(UTF8ToUnicode(Server->Url("/version.txt")), New<TMemoryStream>(), 0))
        << "busy";
    EXPECT_FALSE(Client->Get(u"x", {}, 0)) << "no sink";
    ASSERT_TRUE(PumpUntil([&] { return Results == 1; }));
    EXPECT_FALSE(Client->Busy());
    EXPECT_EQ(Code, hcFailed) << "27 bytes over a limit of 10: no truncated success";
    EXPECT_LE(Body().size(), 10u);
}

TEST_F(HTTPClient, ProgressCancelAndTimeOut)
{
    std::vector<std::pair<int64_t, int64_t>> reports;
    Client->OnProgress = [&](THTTPClientThread* c, int64_t received, int64_t total) {
        reports.emplace_back(received, total);
        if (received >= 20000)
            c->Cancel();
    };
    ASSERT_TRUE(Fetch("/slow"));
    EXPECT_EQ(Code, hcCancelled);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().second, 100000) << "the announced size";
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_LT(Body().size(), 100000u);

    reports.clear();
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
    ASSERT_TRUE(Client->Get(UTF8ToUnicode(Server->Url("/stall")), New<TMemoryStream>(), 0));
    const auto start = std::chrono::steady_clock::now();
    StopAndFreeMonitor(Client.Detach());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "the running transfer ends";
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(Results, 0);
}

}  // namespace
}  // namespace kov
