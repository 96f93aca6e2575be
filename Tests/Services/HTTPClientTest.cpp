#include "KovTest.h"
#include "LocalHttpServer.h"
#include "qxApplication.h"
#include "qxHTTPClient.h"
#include "qxUTF8.h"
#include <fstream>
#include <vector>

using namespace kov;

namespace {

class HTTPClient : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplicationProc();
        std::ofstream(FFolder.Path() / "version.txt") << "[12.0]\r\nlastversion=12.0.5\r\n";
        std::ofstream(FFolder.Path() / "big.bin") << std::string(300000, 'x');
        FClient = new THTTPClientThread;
        FClient->OnResult = [this](THTTPClientThread&, int32_t code, const UnicodeString& text,
                                   TRef<TStream> sink) {
            Codes.push_back(code);
            Texts.push_back(text);
            Sink = std::move(sink);
        };
        FClient->OnProgress = [this](THTTPClientThread&, int64_t received, int64_t total) {
            Progress.emplace_back(received, total);
        };
        ASSERT_TRUE(FClient->Start());
    }
    void TearDown() override
    {
        StopAndFreeMonitor(FClient);
        Sink.Reset();
        Free(Application);
    }
    // Runs the loop until the result arrived.
    void RunToResult()
    {
        const size_t before = Codes.size();
        ASSERT_TRUE(test::DriveUntil([&] { return Codes.size() > before; },
                                     [] { Application->ProcessMessages(0, 0); }));
    }
    UnicodeString Url(const std::string& path) const
    {
        return UTF8ToUnicode(FServer.Url(path));
    }
    std::string Body() const
    {
        auto* m = static_cast<TMemoryStream*>(Sink.Get());
        return std::string(reinterpret_cast<const char*>(m->Data()), size_t(m->GetSize()));
    }

    test::TTempFolder FFolder;
    test::TLocalHttpServer FServer{FFolder.Path()};
    THTTPClientThread* FClient = nullptr;
    std::vector<int32_t> Codes;
    std::vector<UnicodeString> Texts;
    std::vector<std::pair<int64_t, int64_t>> Progress;
    TRef<TStream> Sink;
};

TEST_F(HTTPClient, FetchesABodyAndReportsItsLengthOneRequestAtATime)
{
    TRef<TMemoryStream> sink = New<TMemoryStream>();
    ASSERT_TRUE(FClient->Get(Url("/version.txt"), sink.Get(), 12000));
    EXPECT_FALSE(FClient->Get(Url("/version.txt"), sink.Get(), 12000)) << "one at a time";
    EXPECT_TRUE(FClient->Busy());
    RunToResult();
    EXPECT_EQ(Codes.back(), kHttpResultOk);
    EXPECT_EQ(Sink.Get(), sink.Get()) << "the sink comes back";
    EXPECT_EQ(Body(), "[12.0]\r\nlastversion=12.0.5\r\n");
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), std::make_pair(int64_t(Body().size()), int64_t(Body().size())));
    EXPECT_FALSE(FClient->Busy());
    // The worker takes the next request after the result.
    sink->Clear();
    ASSERT_TRUE(FClient->Get(Url("/big.bin"), sink.Get(), 12000));
    RunToResult();
    EXPECT_EQ(Codes.back(), kHttpResultOk);
    EXPECT_EQ(Body().size(), 300000u);
}

TEST_F(HTTPClient, FailuresTimeOutsAndCapsAreToldApart)
{
    TRef<TMemoryStream> sink = New<TMemoryStream>();
    struct TCase {
        std::string Url;
        uint32_t Timeout;
        int64_t Cap;
        int32_t Code;
    };
    test::TSilentPort silent;
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/v";
    const TCase cases[] = {
        {FServer.Url("/missing.txt"), 12000, 1 << 20, kHttpResultFailed},  // 404
        {FServer.Url("/big.bin"), 12000, 1000, kHttpResultFailed},         // over the cap
        {silentUrl, 300, 1 << 20, kHttpResultTimedOut},
        {"file:///etc/passwd", 12000, 1 << 20, kHttpResultFailed},         // not http
    };
    for (const TCase& c : cases) {
        sink->Clear();
        FClient->MaxBodySize = c.Cap;
        ASSERT_TRUE(FClient->Get(UTF8ToUnicode(c.Url), sink.Get(), c.Timeout)) << c.Url;
        RunToResult();
        EXPECT_EQ(Codes.back(), c.Code) << c.Url;
        EXPECT_FALSE(Texts.back().empty()) << c.Url;
        EXPECT_LE(sink->GetSize(), c.Cap) << c.Url;
    }
}

TEST_F(HTTPClient, CancelStopsAHangingRequest)
{
    test::TSilentPort silent;
    TRef<TMemoryStream> sink = New<TMemoryStream>();
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/v";
    ASSERT_TRUE(FClient->Get(UTF8ToUnicode(url), sink.Get(), 0));
    FClient->Cancel();
    RunToResult();
    EXPECT_EQ(Codes.back(), kHttpResultCancelled);
}

}  // namespace
