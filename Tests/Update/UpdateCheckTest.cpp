/*
 * Tests the update check from version text to dialog. ParsedUpdate feeds a version file straight
 * into Parse, while the UpdateCheck fixture serves one over local HTTP and runs Check until
 * OnResult reports a status. Other tests cover when a check falls due, which result an automatic
 * check may show and how the dialog view words it. UpdateAddresses, UpdateTodayHook and
 * UpdateCheckTimeoutMs are shared by the whole program, so tests that set the addresses or the
 * clock put them back before the next test runs.
 */
#include "KovTest.h"
#include "KovUpdate.h"
#include "KovUpdateFrame2.h"
#include "LocalHttpServer.h"
#include "qxApplication.h"
#include "qxHTTPClient.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <fstream>

using namespace kov;

namespace {

// Skips the network by setting the fields Parse works from and supplying the text as the response.
// The running version is fixed at 12.0.4, which the expected results below depend on.
TRef<TKovUpdate> ParsedUpdate(const std::string& text, const UnicodeString& language = u"")
{
    TRef<TKovUpdate> u = New<TKovUpdate>();
    u->Section = u"12.0";
    u->CurrentVersion = u"12.0.4";
    u->Language = language;
    auto* m = new TMemoryStream;
    m->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             0, int32_t(text.size()));
    u->Response = m;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(u->Parse()) << text;
    return u;
}

TEST(UpdateVersions, SplitAndCompareAsTables)
{
    struct TSplit {
        const char16_t* Text;
        std::array<int32_t, 3> Parts;
    };
    // A part that is not a plain number, is negative or is too large becomes 0 without spoiling
    // the next: "12.x.7" gives 12, 0, 7. Missing parts are 0 and a fourth is dropped. A leading
    // tab ends the text at once, so even the 4 of "\t12.0.4" is lost.
    const TSplit splits[] = {
        {u"12.0.4 beta", {12, 0, 4}}, {u"12", {12, 0, 0}},        {u"", {0, 0, 0}},
        {u"12.x.7", {12, 0, 7}},      {u"1.2.3.4", {1, 2, 3}},    {u"\t12.0.4", {0, 0, 0}},
        {u"99999999999.1", {0, 1, 0}}, {u"-3.2", {0, 2, 0}},
    };
    for (const TSplit& s : splits)
        EXPECT_EQ(SplitVersion(s.Text), s.Parts) << UnicodeToUTF8(s.Text);

    struct TNewer {
        const char16_t* A;
        const char16_t* B;
        bool Newer;
    };
    // The first differing part decides, so 12.1 beats 12.0.4 although its third part is lower.
    // Equal versions are not newer, and an empty text equals 0.0.0.
    const TNewer newer[] = {
        {u"12.0.5", u"12.0.4", true},  {u"12.0.4", u"12.0.4", false},
        {u"12.0.3", u"12.0.4", false}, {u"12.1", u"12.0.4", true},
        {u"13.0.0", u"12.0.4", true},  {u"11.9.9", u"12.0.4", false},
        {u"", u"0.0.0", false},        {u"0.0.1", u"", true},
    };
    for (const TNewer& n : newer)
        EXPECT_EQ(IsNewerVersion(n.A, n.B), n.Newer)
            << UnicodeToUTF8(n.A) << " vs " << UnicodeToUTF8(n.B);
}

TEST(UpdateParse, NewBuildsOffersAndMessages)
{
    // The first address is put before download paths and the second before offer paths, as the
    // expected URLs below show.
    UpdateAddresses() = {u"https://files.example", u"https://www.example", u""};
    struct TCase {
        const char* Last;
        const char16_t* NewVersion;
    };
    const TCase cases[] = {{"12.0.5", u"12.0.5"}, {"12.0.4", u""}, {"12.0.3", u""},
                           {"12.1", u"12.1"},     {"13.0.0", u"13.0.0"}};
    for (const TCase& c : cases) {
        auto u = ParsedUpdate(std::string("[12.0]\nlastversion=") + c.Last +
                              "\nurl=/dl/setup.exe\nfilename=setup.exe\nchangelog=/notes\n");
        EXPECT_EQ(u->NewVersion, c.NewVersion) << c.Last;
        // The address and file name are filled in even when lastversion is 12.0.4 or 12.0.3, so
        // NewVersion is what tells whether there is a new build.
        EXPECT_EQ(u->DownloadUrl, u"https://files.example/dl/setup.exe");
        EXPECT_EQ(u->InstallerFileName, u"setup.exe");
        EXPECT_EQ(u->ChangeLog, u"/notes");
        EXPECT_FALSE(u->AllowDownloading);
    }
    // No section of our own: nothing new, no address, no file name.
    auto none = ParsedUpdate("[11.0]\nlastversion=11.0.9\nurl=/x\nfilename=f\n");
    EXPECT_TRUE(none->NewVersion.empty());
    EXPECT_TRUE(none->DownloadUrl.empty());
    EXPECT_TRUE(none->InstallerFileName.empty());

    // The plain message section serves languages without one of their own, here English. The
    // French section leaves out Msg3 on purpose: reading stops at the gap, so Msg4 is not picked
    // up.
    const std::string offer =
        "[offer]\nlastversion=13.0\nurl=/v13\n"
        "[offer-message]\ntitle=Plain\nMsg1=a\n"
        "[offer-message-French]\ntitle=<b>Nouveau</b>\nMsg1=un\nMsg2=deux\nMsg4=quatre\n";
    auto english = ParsedUpdate("[12.0]\nlastversion=12.0.4\n" + offer, u"English");
    EXPECT_EQ(english->OfferVersion, u"13.0");
    EXPECT_EQ(english->OfferTitle, u"Plain");
    EXPECT_EQ(english->OfferUrl, u"https://www.example/v13");
    auto french = ParsedUpdate("[12.0]\nlastversion=12.0.4\n" + offer, u"French");
    // The markup is kept at this stage; the dialog view strips it.
    EXPECT_EQ(french->OfferTitle, u"<b>Nouveau</b>");
    EXPECT_EQ(french->OfferMessages, (std::vector<UnicodeString>{u"un", u"deux"}));
    // AllowOffer=0 in the version's own section clears every offer field, although the offer
    // sections are present.
    auto suppressed = ParsedUpdate("[12.0]\nlastversion=12.0.4\nAllowOffer=0\n" + offer);
    EXPECT_TRUE(suppressed->OfferVersion.empty());
    EXPECT_TRUE(suppressed->OfferTitle.empty());
    EXPECT_TRUE(suppressed->OfferMessages.empty());
    EXPECT_TRUE(suppressed->OfferUrl.empty());
    UpdateAddresses() = {};
}

TEST(UpdateDates, ChecksFallDueAfterTheirIntervalOnAnInjectedClock)
{
    int32_t today = 20000;
    UpdateTodayHook = [&] { return today; };
    TRef<TIniFile> settings = New<TIniFile>();
    EXPECT_TRUE(CheckDue(settings.Get(), 0)) << "never checked";
    // Index 3 has no stamp either, yet it is not due, unlike index 0 above.
    EXPECT_FALSE(CheckDue(settings.Get(), 3));
    StampCheck(settings.Get(), 0);
    StampCheck(settings.Get(), 2);
    StampCheck(settings.Get(), 7);  // nothing
    // A stamp on day 20000 holds through 20003 and index 0 falls due on 20004. Index 2 has a
    // longer interval: still waiting on 20004, due by 20032.
    for (int32_t day = 0; day <= 3; ++day) {
        today = 20000 + day;
        EXPECT_FALSE(CheckDue(settings.Get(), 0)) << day;
    }
    today = 20004;
    EXPECT_TRUE(CheckDue(settings.Get(), 0));
    EXPECT_FALSE(CheckDue(settings.Get(), 2));
    today = 20032;
    EXPECT_TRUE(CheckDue(settings.Get(), 2));

    // The automatic check needs both switches and stamps the day it runs.
    struct TSwitches {
        const char16_t* Prefs;
        const char16_t* Line;
        bool Due;
    };
    // One switch set to 0 is enough to stop the check, while missing settings count as on. Each
    // row gets fresh settings, so no stamp carries over from the row before.
    const TSwitches switches[] = {{u"1", u"1", true}, {u"0", u"1", false},
                                  {u"1", u"0", false}, {nullptr, nullptr, true}};
    for (const TSwitches& s : switches) {
        TRef<TIniFile> ini = New<TIniFile>();
        if (s.Prefs) {
            ini->WriteString(u"Updates", u"AutoUpdate10", s.Prefs);
            ini->WriteString(u"Updates", u"AutoUpdate12.0", s.Line);
        }
        // A true answer also stamps the day, so asking again returns false. Callers must keep the
        // first answer instead of calling twice.
        EXPECT_EQ(AutoCheckDue(ini.Get(), u"12.0"), s.Due);
        EXPECT_EQ(AutoCheckDue(ini.Get(), u"12.0"), false) << "stamped";
    }

    // What a result shows: a new build seen today is not shown again by an automatic check.
    TRef<TKovUpdate> u = New<TKovUpdate>();
    u->NewVersion = u"12.0.5";
    EXPECT_EQ(UpdateKind(settings.Get(), u.Get(), false, 0), 1);
    StampCheck(settings.Get(), 1);
    EXPECT_FALSE(HasUpdate(settings.Get(), u.Get()));
    // The fourth argument narrows the request: 1 asks for the build and gets it despite today's
    // stamp, 2 asks for offers and finds none yet. With 0 the build already seen is passed over,
    // so the offer added below wins.
    EXPECT_EQ(UpdateKind(settings.Get(), u.Get(), true, 1), 1);
    EXPECT_EQ(UpdateKind(settings.Get(), u.Get(), true, 2), 0) << "only offers asked for";
    u->OfferVersion = u"13.0";
    EXPECT_EQ(UpdateKind(settings.Get(), u.Get(), true, 0), 2);
    // The hook captures the local day by reference and must not outlive this test.
    UpdateTodayHook = nullptr;
}

TEST(UpdateDates, StripHtmlKeepsTextAndDecodesThreeEntities)
{
    // Entities are decoded once, so "&amp;lt;" ends as "&lt;", and decoded brackets are not taken
    // for a tag. A "<" without a closing ">" stays as text. Tags go but the text between them
    // stays, even inside script.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a&amp;b", u"a&b"},           {u"<b>New</b>", u"New"},
        {u"a & b and more text;", u"a & b and more text;"},
        {u"x &LT; y &gt;", u"x < y >"}, {u"1 < 2", u"1 < 2"},
        {u"&amp;lt;", u"&lt;"},         {u"&nbsp;", u"&nbsp;"},
        {u"<script>alert(1)</script>ok", u"alert(1)ok"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripHtml(in), out) << UnicodeToUTF8(in);
}

class UpdateCheck : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplicationProc();
        std::filesystem::create_directories(FFolder.Path() / "kovvantorstudio");
        UpdateAddresses() = {UTF8ToUnicode(FServer.Url("")), u"https://www.example", u""};
    }
    void TearDown() override
    {
        UpdateAddresses() = {};
        Free(Application);
    }
    void Serve(const std::string& text)
    {
        // Binary mode keeps the line ends and odd bytes exactly as given. The temporary stream
        // closes at the end of the statement, so the file is complete before a request reads it.
        std::ofstream(FFolder.Path() / "kovvantorstudio" / "version.txt", std::ios::binary)
            << text;
    }
    // Runs the check to its result; the status, or -1 when Check refused.
    int Run(TKovUpdate* u)
    {
        // Reported statuses are unsigned bytes, so -1 cannot clash with one and can mean that no
        // result has come.
        int status = -1;
        u->OnResult = [&](THTTPClientThread*, uint8_t s) { status = s; };
        if (!u->Check(u"12.0", u"12.0.4"))
            return -1;
        EXPECT_TRUE(test::DriveUntil([&] { return status >= 0; },
                                     [] { Application->ProcessMessages(0, 0); }));
        return status;
    }
    test::TTempFolder FFolder;
    test::TLocalHttpServer FServer{FFolder.Path()};
};

TEST_F(UpdateCheck, AgainstALocalServer)
{
    Serve("[12.0]\r\nlastversion=12.0.5\r\n[offer]\r\nlastversion=13.0\r\n");
    TRef<TKovUpdate> u = New<TKovUpdate>();
    EXPECT_EQ(Run(u.Get()), kUpdateStatusOk);
    EXPECT_EQ(u->NewVersion, u"12.0.5");
    EXPECT_EQ(u->OfferVersion, u"13.0");
    EXPECT_FALSE(u->Check(u"12.0", u"12.0.4")) << "one check per object";

    Serve("[12.0]\r\nlastversion=12.0.4\r\n");
    TRef<TKovUpdate> current = New<TKovUpdate>();
    EXPECT_EQ(Run(current.Get()), kUpdateStatusOk);
    EXPECT_TRUE(current->NewVersion.empty());

    // Hostile files: nested too deep, binary, far too long; none is run, each has its status.
    std::string deep = "[12.0]\r\n";
    // The 300 object lines are never closed, so each opens one more level until the parser gives
    // up.
    for (int i = 0; i < 300; ++i)
        deep += "object\r\n";
    std::string binary(4096, '\0');
    // The cast keeps the low byte, so i = 7 gives 259 and stores 3. As 37 is odd, every byte value
    // turns up, line ends and zeros included. Such a file still parses; it just holds no section
    // for 12.0.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 37);
    const std::pair<std::string, int> hostile[] = {
        {deep, kUpdateStatusBadDocument},
        {binary, kUpdateStatusOk},
        {std::string(1 << 20, '['), kUpdateStatusFailed},
    };
    for (const auto& [text, status] : hostile) {
        Serve(text);
        TRef<TKovUpdate> h = New<TKovUpdate>();
        EXPECT_EQ(Run(h.Get()), status) << text.size();
        EXPECT_TRUE(h->NewVersion.empty());
    }

    std::filesystem::remove(FFolder.Path() / "kovvantorstudio" / "version.txt");
    TRef<TKovUpdate> missing = New<TKovUpdate>();
    EXPECT_EQ(Run(missing.Get()), kUpdateStatusFailed);

    UpdateAddresses().FileServer.clear();
    TRef<TKovUpdate> unset = New<TKovUpdate>();
    EXPECT_EQ(Run(unset.Get()), -1) << "no server configured: no check";
}

TEST_F(UpdateCheck, CancelAndTimeOut)
{
    test::TSilentPort silent;
    UpdateAddresses().FileServer = UTF8ToUnicode("http://127.0.0.1:" + std::to_string(silent.Port()));
    // Short, so that the test reaches the timeout quickly.
    UpdateCheckTimeoutMs = 300;
    TRef<TKovUpdate> slow = New<TKovUpdate>();
    EXPECT_EQ(Run(slow.Get()), kUpdateStatusTimedOut);

    // Long again, so that the cancelled request below cannot time out first and report the wrong
    // status.
    UpdateCheckTimeoutMs = 12000;
    TRef<TKovUpdate> cancelled = New<TKovUpdate>();
    int status = -1;
    cancelled->OnResult = [&](THTTPClientThread*, uint8_t s) { status = s; };
    ASSERT_TRUE(cancelled->Check(u"12.0", u"12.0.4"));
    // Cancelling still ends in OnResult, delivered through the message pump, so a caller gets its
    // one result this way too.
    cancelled->HttpClient->Cancel();
    EXPECT_TRUE(test::DriveUntil([&] { return status >= 0; },
                                 [] { Application->ProcessMessages(0, 0); }));
    EXPECT_EQ(status, kUpdateStatusCancelled);

    // Freeing the object stops a request that hangs.
    TRef<TKovUpdate> dropped = New<TKovUpdate>();
    ASSERT_TRUE(dropped->Check(u"12.0", u"12.0.4"));
    EXPECT_TRUE(test::FinishesInTime([&] { dropped.Reset(); }));
}

}  // namespace

namespace {

TEST(UpdateDialogView, EachKindShowsItsTexts)
{
    TRef<TKovUpdate> u = New<TKovUpdate>();
    u->NewVersion = u"12.0.5";
    u->OfferTitle = u"<b>New</b> &amp; better";
    u->OfferMessages = {u"One &lt;two&gt;", u"<i>Three</i>"};
    // The kind passed in decides what is shown: with 0 the view says up to date although
    // NewVersion is set.
    const TUpdateView none = UpdateResultView(u.Get(), 0, u"KOV Vantor Studio", u"12.0.4");
    EXPECT_EQ(none.Heading, u"KOV Vantor Studio 12.0.4 is up to date.");
    EXPECT_EQ(none.State, 0);
    EXPECT_FALSE(none.DownloadVisible);

    const TUpdateView build = UpdateResultView(u.Get(), 1, u"KOV Vantor Studio", u"12.0.4");
    EXPECT_EQ(build.Detail, u"KOV Vantor Studio 12.0.5");
    EXPECT_EQ(build.State, 1);
    EXPECT_TRUE(build.DownloadVisible);
    EXPECT_FALSE(build.ReleaseNotesVisible) << "no release notes path";

    const TUpdateView offer = UpdateResultView(u.Get(), 2, u"KOV Vantor Studio", u"12.0.4");
    // An offer leaves the heading empty and has State 0, the same as no update, so State alone
    // cannot tell the two apart.
    EXPECT_TRUE(offer.Heading.empty());
    EXPECT_EQ(offer.Detail, u"New & better");
    EXPECT_EQ(offer.OfferLines, (std::vector<UnicodeString>{u"One <two>", u"Three"}));
    EXPECT_FALSE(offer.LearnMoreVisible) << "no offer page";
    EXPECT_EQ(offer.State, 0);
    // Without an update object the requested kind is ignored and the view falls back to kind 0.
    EXPECT_EQ(UpdateResultView(nullptr, 1, u"P", u"1").Kind, 0);
}

}  // namespace
