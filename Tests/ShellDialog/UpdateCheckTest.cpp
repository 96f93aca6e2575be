// The update check against a local web server and the update dialog on scripted form services:
// version texts compared, the version file read (current, a new build, an offer, hostile
// values), the statuses of a bad file, a cancel, a failure and a time-out, the check dates on an
// injected clock with both automatic-check switches, tag stripping, and what the dialog shows
// and opens for each kind of result.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "KovUpdate.h"
#include "KovUpdateFrame2.h"
#include "LocalHttpServer.h"
#include "ShellSeam.h"
#include "qxApplication.h"
#include "qxFrameCaption.h"
#include "qxFrameMemo.h"
#include "qxHTTPGet.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kov {
namespace {

TEST(UpdateVersions, SplitAndCompare)
{
    struct TSplit {
        const char16_t* Text;
        int32_t A, B, C;
    };
    // Each field counts by its leading digits: "4 beta" gives 4, while "x" and "-1" give 0.
    // Missing fields are 0, a fourth is ignored, and a number too large for int32_t becomes 0
    // without disturbing the next field, so "99999999999.1" gives 0, 1, 0.
    const TSplit splits[] = {
        {u"12.0.4 beta", 12, 0, 4}, {u"12", 12, 0, 0},       {u"", 0, 0, 0},
        {u"12.x.4", 12, 0, 4},      {u"1.2.3.4", 1, 2, 3},   {u"99999999999.1", 0, 1, 0},
        {u"-1.2", 0, 2, 0},         {u"12.1\t.7", 12, 1, 0},
        {u"1333333333333333333333.2", 0, 2, 0},  // a field far past any integer type
    };
    for (const TSplit& s : splits) {
        SCOPED_TRACE(UnicodeToUTF8(s.Text));
        // Left unset on purpose of the check: SplitVersion has to write all three numbers, even
        // for an empty text.
        int32_t p[3];
        SplitVersion(s.Text, p);
        EXPECT_EQ(p[0], s.A);
        EXPECT_EQ(p[1], s.B);
        EXPECT_EQ(p[2], s.C);
    }
    struct TNewer {
        const char16_t *A, *B;
        bool Newer;
    };
    // The first differing field decides. "12.1" beats "12.0.4" because 1 is above 0, and the
    // missing third field no longer matters; "11.9.9" loses to "12.0.0" at the first field. Equal
    // versions aren't newer, and an empty text equals "0.0.0".
    const TNewer newer[] = {
        {u"12.0.5", u"12.0.4", true}, {u"12.0.4", u"12.0.4", false}, {u"12.0.3", u"12.0.4", false},
        {u"12.1", u"12.0.4", true},   {u"13.0.0", u"12.0.4", true},  {u"", u"0.0.0", false},
        {u"11.9.9", u"12.0.0", false},
    };
    for (const TNewer& n : newer) {
        SCOPED_TRACE(UnicodeToUTF8(n.A) + " vs " + UnicodeToUTF8(n.B));
        EXPECT_EQ(IsNewerVersion(n.A, n.B), n.Newer);
    }
}

TEST(UpdateDialogTexts, StripHtml)
{
    struct TCase {
        const char16_t *In, *Out;
    };
    // Tags are dropped but the text between them stays, even inside script. Entities are
    // recognised in either case, and the brackets they yield aren't taken for a tag: "1 &LT; 2
    // &gt; 0" keeps its 2. An unknown entity, a lone ampersand and a lone "<" stay as they are.
    const TCase cases[] = {
        {u"a&amp;b", u"a&b"},
        {u"<b>New</b>", u"New"},
        {u"1 &LT; 2 &gt; 0", u"1 < 2 > 0"},
        {u"fish & chips; more", u"fish & chips; more"},
        {u"a < b", u"a < b"},
        {u"&nbsp;x", u"&nbsp;x"},
        {u"<script>run()</script>", u"run()"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.In));
        EXPECT_EQ(StripHtml(c.In), c.Out);
    }
}

// The shell seam with a settable day in place of the clock.
struct TTodayScope {
    explicit TTodayScope(int64_t day) : Day(day) {}
    int64_t Day = 0;
    // The function reads Day at each call, so assigning Day moves the clock at once. It captures
    // this object's address, so the object must not be copied or moved while the seam is in place.
    TSeamScope<TShellSeam> Seam{ShellSeam(), {.Today = [this] { return Day; }}};
};

TEST(UpdateDates, ChecksAreDueAfterTheirIntervalsAndBothSwitchesAllow)
{
    TTodayScope today(20000);
    auto settings = New<TIniFile>();
    EXPECT_TRUE(CheckDue(settings.Get(), 0)) << "never stamped";
    // Kind 3 isn't due even though nothing was ever stamped for it, unlike kind 0 above.
    EXPECT_FALSE(CheckDue(settings.Get(), 3));
    StampCheck(settings.Get(), 0);
    StampCheck(settings.Get(), 2);
    EXPECT_EQ(settings->ReadInteger(u"Updates", u"LastServerCheck", -1), 20000);
    // Kind 0 was stamped on day 20000 and is still not due three days later, on 20003; the first
    // due day is 20004.
    for (int64_t d = 20000; d <= 20003; ++d) {
        today.Day = d;
        EXPECT_FALSE(CheckDue(settings.Get(), 0)) << "day " << d;
    }
    today.Day = 20004;
    EXPECT_TRUE(CheckDue(settings.Get(), 0));
    EXPECT_FALSE(CheckDue(settings.Get(), 2)) << "31 days for offers";
    // 32 days after the stamp, one more than the interval of kind 2.
    today.Day = 20032;
    EXPECT_TRUE(CheckDue(settings.Get(), 2));

    // A call that answers true also stamps the day, which is why the same question is refused
    // right after it.
    EXPECT_TRUE(AutoCheckDue(settings.Get(), u"12.0"));
    EXPECT_FALSE(AutoCheckDue(settings.Get(), u"12.0")) << "the first one stamped today";
    // Moves to day 20036, past the interval since the stamp of 20032, so that from here on only a
    // switch can cause a refusal.
    today.Day += 4;
    settings->WriteBool(u"Updates", u"AutoUpdate12.0", false);
    EXPECT_FALSE(AutoCheckDue(settings.Get(), u"12.0")) << "the version line's switch";
    settings->WriteBool(u"Updates", u"AutoUpdate12.0", true);
    settings->WriteBool(u"Updates", u"AutoUpdate10", false);
    EXPECT_FALSE(AutoCheckDue(settings.Get(), u"12.0")) << "the preferences' switch";
    settings->WriteBool(u"Updates", u"AutoUpdate10", true);
    // Still due on the same day, which shows that the two refused calls above left no stamp.
    EXPECT_TRUE(AutoCheckDue(settings.Get(), u"12.0"));
}

// Runs real checks against a version file served from the temporary folder. Each Serve replaces
// the file and each Run makes a new update object, so Update refers to the latest run only.
class UpdateCheck : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        ASSERT_NE(Application, nullptr);
        std::filesystem::create_directories(Temp.Path() / "kovvantorstudio");
        Server = std::make_unique<test::TLocalHttpServer>(Temp.Path().string());
        ASSERT_TRUE(Server->Running());
        SavedConfig = UpdateConfig;
        // Only the file server is a real local address. The web site is just the base that offer
        // addresses are joined to, and the tests request nothing from it.
        UpdateConfig.FileServer = UTF8ToUnicode(Server->Url(""));
        UpdateConfig.WebSite = u"https://www.example.com";
        UpdateConfig.DownloadPage = u"https://www.example.com/download";
    }
    // The global configuration goes back first, which also undoes the changes tests make to
    // FileServer. Waiting messages are handled before Application is freed.
    void TearDown() override
    {
        UpdateConfig = SavedConfig;
        Server.reset();
        if (Application) {
            Application->ProcessMessages(0, 0);
            Free(Application);
        }
    }
    void Serve(const std::string& text)
    {
        // Opening truncates the file, so nothing of an earlier text remains. Binary mode keeps the
        // difference between the "\n" and "\r\n" texts served by the tests.
        std::ofstream(Temp.Path() / "kovvantorstudio" / "version.txt", std::ios::binary) << text;
    }
    // A finished check of line 12.0 against 12.0.4: its status, the object kept for reading.
    uint8_t Run(const UnicodeString& language = u"English", uint32_t timeoutMs = 10000,
                bool cancel = false)
    {
        // A new object for each run, because Check refuses a second call on the same one.
        Update = New<TKovUpdate>();
        Update->Language = language;
        Update->TimeoutMs = timeoutMs;
        int results = 0;
        // A start value that stands for no answer, kept apart from the statuses the tests expect.
        uint8_t status = 255;
        Update->OnResult = [&](TKovUpdate*, uint8_t s) {
            status = s;
            ++results;
        };
        EXPECT_TRUE(Update->Check(u"12.0", u"12.0.4"));
        EXPECT_FALSE(Update->Check(u"12.0", u"12.0.4")) << "one check per object";
        // Cancelled before the first message round, so the request is still open whatever the
        // speed of the server.
        if (cancel)
            Update->HttpClient->Cancel();
        // The 20 seconds are longer than the default TimeoutMs of 10000, so a stalled request ends
        // with its own status before this loop gives up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (results == 0 && std::chrono::steady_clock::now() < end)
            if (Application->ProcessMessages(0, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Catches both a check that never answered and one that answered twice while messages were
        // handled.
        EXPECT_EQ(results, 1);
        return status;
    }

    test::TTempFolder Temp;
    std::unique_ptr<test::TLocalHttpServer> Server;
    TUpdateConfig SavedConfig;
    TRef<TKovUpdate> Update;
};

TEST_F(UpdateCheck, CurrentNewBuildAndOffer)
{
    // lastversion equals the running 12.0.4, so the file is read successfully and NewVersion stays
    // empty.
    Serve("[12.0]\nlastversion=12.0.4\n");
    EXPECT_EQ(Run(), usRead);
    EXPECT_TRUE(Update->NewVersion.empty()) << "the running build";

    Serve("[12.0]\r\nlastversion=12.0.5\r\nfilename=kov-12.0.5.deb\r\nurl=/kov/12.0.5\r\n"
          "changelog=/notes\r\nallowDownloading=1\r\n");
    EXPECT_EQ(Run(), usRead);
    EXPECT_EQ(Update->NewVersion, u"12.0.5");
    // The url value is joined to the file server, whereas the offer's url further down is joined
    // to the web site.
    EXPECT_EQ(Update->DownloadUrl, UpdateConfig.FileServer + u"/kov/12.0.5");
    EXPECT_EQ(Update->InstallerFileName, u"kov-12.0.5.deb");
    EXPECT_TRUE(Update->AllowDownloading);
    EXPECT_EQ(Update->ChangeLog, u"/notes");
    EXPECT_TRUE(Update->OfferVersion.empty());

    // The French section skips Msg3, so Msg4 is never reached and two messages remain. The title
    // keeps its tags here; the dialog strips them when it shows the text.
    const std::string offer =
        "[12.0]\nlastversion=12.0.4\n[offer]\nlastversion=13.0\nurl=/v13\n"
        "[offer-message]\ntitle=Plain\nMsg1=one\n"
        "[offer-message-French]\ntitle=<b>Nouveau</b>\nMsg1=un\nMsg2=deux\nMsg4=quatre\n";
    Serve(offer);
    EXPECT_EQ(Run(u"French"), usRead);
    EXPECT_EQ(Update->OfferVersion, u"13.0");
    EXPECT_EQ(Update->OfferTitle, u"<b>Nouveau</b>");
    EXPECT_EQ(Update->OfferMessages, (std::vector<UnicodeString>{u"un", u"deux"}))
        << "reading stops at the first missing number";
    EXPECT_EQ(Update->OfferUrl, u"https://www.example.com/v13");
    // The same served file read for a language without a section of its own.
    EXPECT_EQ(Run(u"German"), usRead);
    EXPECT_EQ(Update->OfferTitle, u"Plain") << "no section of the language: the plain one";

    // AllowOffer=0 in the version line's section suppresses the offer although the file contains a
    // complete one.
    Serve("[12.0]\nAllowOffer=0\n[offer]\nlastversion=13.0\nurl=/v13\n");
    EXPECT_EQ(Run(), usRead);
    EXPECT_TRUE(Update->OfferVersion.empty());
    EXPECT_TRUE(Update->OfferUrl.empty());

    Serve("[11.0]\nlastversion=11.5\n");
    EXPECT_EQ(Run(), usRead);
    EXPECT_TRUE(Update->NewVersion.empty()) << "no section of the line";
    EXPECT_TRUE(Update->DownloadUrl.empty());
    EXPECT_TRUE(Update->InstallerFileName.empty());
}

TEST_F(UpdateCheck, HostileFilesAndFailedRequests)
{
    // Addresses of the file are paths on the configured servers, never other hosts.
    Serve("[12.0]\nlastversion=12.0.5\nurl=@evil.example/x\n[offer]\nlastversion=14\n"
          "url=//evil.example/y\n");
    // The status is still usRead: a refused address empties its own field only. Joined directly
    // after the server's host and port, a value starting with "@" would turn those into user
    // information and name a different host.
    EXPECT_EQ(Run(), usRead);
    EXPECT_TRUE(Update->DownloadUrl.empty());
    EXPECT_TRUE(Update->OfferUrl.empty());

    // Three hundred lines that each open a level and never close it.
    std::string deep = "[12.0]\n";
    for (int i = 0; i < 300; ++i)
        deep += "object\n";
    Serve(deep);
    EXPECT_EQ(Run(), usBadFile) << "nested deeper than documents may be";

    // 307200 bytes. The size limit ends the request itself, so the status is usFailed and not
    // usBadFile.
    Serve(std::string(300 * 1024, 'x'));
    EXPECT_EQ(Run(), usFailed) << "larger than a version file may be";

    std::filesystem::remove(Temp.Path() / "kovvantorstudio" / "version.txt");
    EXPECT_EQ(Run(), usFailed) << "not found";

    // An address the server keeps waiting. The cancelled run has the full 10 seconds, so the
    // cancel comes first, while the second run has 300 ms and ends by its time-out.
    UpdateConfig.FileServer = UTF8ToUnicode(Server->Url("/stall"));
    EXPECT_EQ(Run(u"English", 10000, true), usCancelled);
    EXPECT_EQ(Run(u"English", 300), usTimedOut);

    UpdateConfig.FileServer.clear();
    auto none = New<TKovUpdate>();
    EXPECT_FALSE(none->Check(u"12.0", u"12.0.4")) << "no server configured: no check";
}

// One update dialog with its own settings, and a list of the addresses it wanted to open.
struct TDialogCase {
    TDialogCase(TKovUpdate* update, bool forced, int32_t onlyKind)
    {
        Settings = New<TIniFile>();
        // The version line and the build are separate fields; joined they give 12.0.4, the running
        // version shown in the up-to-date text.
        Product = {u"KOV Vantor Studio", u"12.0", u"4"};
        Dialog = CreateUpdateDialog(Settings.Get(), Product, forced, update, onlyKind);
        // Takes the place of opening a browser: the address is only noted, so the tests can
        // compare it.
        Dialog->OpenAddress = [this](const UnicodeString& a) { Opened.push_back(a); };
    }
    // The form goes before the members are destroyed, so the dialog never outlives the settings it
    // was given or the list its handler writes to.
    ~TDialogCase() { Free(FormServicesOf(Dialog)); }
    test::TScriptedFormsScope Scope;
    TRef<TIniFile> Settings;
    TUpdateProduct Product;
    TKovUpdateFrame* Dialog = nullptr;
    std::vector<UnicodeString> Opened;
};

// The offer's title, messages and address are filled in even when offerVersion is empty, so a
// dialog that went by the title instead of OfferVersion would show an offer in the new-build case.
TKovUpdate* MadeUpdate(const char16_t* newVersion, const char16_t* offerVersion)
{
    auto* u = new TKovUpdate;
    u->NewVersion = newVersion;
    u->OfferVersion = offerVersion;
    u->OfferTitle = u"<b>New</b> a&amp;b";
    u->OfferMessages = {u"First <i>line</i>", u"Second"};
    u->OfferUrl = u"https://www.example.com/v13";
    return u;
}

TEST(UpdateDialog, ShowsEachKindAndNeverDownloads)
{
    // Fixes the day, so that the stamps checked below have a known value.
    TTodayScope today(20000);
    UpdateConfig.DownloadPage = u"https://www.example.com/download";
    {
        TDialogCase d(MadeUpdate(u"12.0.5", u""), false, 0);
        EXPECT_EQ(d.Dialog->State, 1);
        EXPECT_TRUE(d.Dialog->Detail->GetVisible());
        EXPECT_EQ(d.Dialog->Detail->GetText(), u"KOV Vantor Studio 12.0.5");
        EXPECT_TRUE(d.Dialog->DownloadButton->GetVisible());
        // Two keys are stamped with the day once the dialog has been made, before any button is
        // clicked.
        EXPECT_EQ(d.Settings->ReadInteger(u"Updates", u"LastCheckTimeMinor", -1), 20000);
        EXPECT_EQ(d.Settings->ReadInteger(u"Updates", u"LastServerCheck", -1), 20000);
        d.Dialog->HandleEvent(d.Dialog->DownloadButton, fcClick, nullptr);
        EXPECT_EQ(d.Opened, std::vector<UnicodeString>{u"https://www.example.com/download"})
            << "the download page; nothing is fetched";
        // The click left the dialog in the state it had before.
        EXPECT_EQ(d.Dialog->State, 1);
    }
    {
        TDialogCase d(MadeUpdate(u"", u"13.0"), true, 2);
        EXPECT_FALSE(d.Dialog->Heading->GetVisible());
        // The tags are gone and "&amp;" is decoded, in the title and the messages alike; the
        // messages are joined with "\r\n".
        EXPECT_EQ(d.Dialog->Detail->GetText(), u"New a&b");
        EXPECT_EQ(d.Dialog->OfferText->GetText(), u"First line\r\nSecond");
        EXPECT_TRUE(d.Dialog->LearnMoreButton->GetVisible());
        d.Dialog->HandleEvent(d.Dialog->LearnMoreButton, fcClick, nullptr);
        EXPECT_EQ(d.Opened, std::vector<UnicodeString>{u"https://www.example.com/v13"});
    }
    {
        // Forced, offers only, a file with only a new build: the up-to-date text.
        TDialogCase d(MadeUpdate(u"12.0.5", u""), true, 2);
        // Asking for offers only leaves the new build 12.0.5 out, so the heading names the running
        // 12.0.4 and there is nothing to download.
        EXPECT_EQ(d.Dialog->State, 0);
        EXPECT_NE(d.Dialog->Heading->GetText().find(u"KOV Vantor Studio 12.0.4"),
                  UnicodeString::npos)
            << UnicodeToUTF8(d.Dialog->Heading->GetText());
        EXPECT_FALSE(d.Dialog->DownloadButton->GetVisible());
    }
}

}  // namespace
}  // namespace kov
