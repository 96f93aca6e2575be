// The clipboard's text as another X client holds it, read by the program's clipboard object on
// a real X server (RunOnXvfb.sh). The other client is a connection of the test's own, on a
// thread: it owns the CLIPBOARD selection and answers as each plan says (late, in parts, only
// as Latin-1, or never); xclip, where installed, is an owner of another make. Runs only where
// the test command set KOV_XVFB_TEST.
#include "ClipbrdTestScope.h"
#include "KovTest.h"
#include "OsText.h"
#include "SDLClipbrd.h"
#include "SDLVideo.h"
#include "SDLX11Selection.h"
#include "qxXLib.h"
#include <X11/Xatom.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace kov::test {
namespace {

using TClock = std::chrono::steady_clock;

struct TOwnerPlan {
    const char* Name;
    std::string Bytes;      // what the owner serves
    bool OnlyLatin1 = false;  // refuses UTF8_STRING, serves STRING
    int DelayMs = 0;        // before it answers
    size_t PartBytes = 0;   // sends in parts (INCR) of this size; 0: whole
    bool Answers = true;    // false: silent until StartAnswering
};

// A client of its own that owns the clipboard while it lives and answers as its plan says.
class TForeignOwner {
public:
    explicit TForeignOwner(const TOwnerPlan& plan) : FPlan(plan), FAnswering(plan.Answers)
    {
        FThread = std::thread([this] { Run(); });
        while (!FReady.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TForeignOwner()
    {
        FStop = true;
        FThread.join();
    }
    bool Owning() const { return FOwning.load(); }
    // A silent owner answers the requests that come from now on.
    void StartAnswering() { FAnswering = true; }
    // Whether it lost the clipboard (another client took it).
    bool Lost() const { return FLost.load(); }

private:
    struct TRequest {
        XSelectionRequestEvent Event;
        TClock::time_point Due;
    };

    void Run();
    void Answer(const XSelectionRequestEvent& r);
    void Notify(const XSelectionRequestEvent& r, Atom property);
    void NextPart();

    TOwnerPlan FPlan;
    const TXLib* X = nullptr;
    Display* D = nullptr;
    Atom Clipboard = 0, Utf8 = 0, Incr = 0;
    std::vector<TRequest> FWaiting;
    // The transfer in parts under way.
    Window FPartTo = 0;
    Atom FPartProperty = 0, FPartType = 0;
    size_t FSent = 0;
    std::thread FThread;
    std::atomic<bool> FReady{false}, FOwning{false}, FLost{false}, FStop{false};
    std::atomic<bool> FAnswering{false};
};

void TForeignOwner::Run()
{
    X = XLib();
    D = X ? X->OpenDisplay(nullptr) : nullptr;
    if (!D) {
        FReady = true;
        return;
    }
    Clipboard = X->InternAtom(D, "CLIPBOARD", False);
    Utf8 = X->InternAtom(D, "UTF8_STRING", False);
    Incr = X->InternAtom(D, "INCR", False);
    const Window w =
        X->CreateSimpleWindow(D, X->RootWindowOf(D, X->DefaultScreenOf(D)), 0, 0, 1, 1, 0, 0, 0);
    X->SetSelectionOwner(D, Clipboard, w, CurrentTime);
    FOwning = X->GetSelectionOwner(D, Clipboard) == w;
    FReady = true;
    while (!FStop) {
        while (X->Pending(D) > 0) {
            XEvent e;
            X->NextEvent(D, &e);
            if (e.type == SelectionClear)
                FLost = true;
            else if (e.type == SelectionRequest && FAnswering)
                FWaiting.push_back(
                    {e.xselectionrequest, TClock::now() + std::chrono::milliseconds(FPlan.DelayMs)});
            else if (e.type == PropertyNotify && e.xproperty.window == FPartTo &&
                     e.xproperty.atom == FPartProperty && e.xproperty.state == PropertyDelete)
                NextPart();
        }
        const auto now = TClock::now();
        for (auto it = FWaiting.begin(); it != FWaiting.end();) {
            if (it->Due <= now) {
                Answer(it->Event);
                it = FWaiting.erase(it);
            } else {
                ++it;
            }
        }
        pollfd p{X->ConnectionNumberOf(D), POLLIN, 0};
        poll(&p, 1, 10);
    }
    X->DestroyWindow(D, w);
    X->CloseDisplay(D);
}

void TForeignOwner::Notify(const XSelectionRequestEvent& r, Atom property)
{
    XEvent e{};
    e.xselection.type = SelectionNotify;
    e.xselection.display = D;
    e.xselection.requestor = r.requestor;
    e.xselection.selection = r.selection;
    e.xselection.target = r.target;
    e.xselection.property = property;
    e.xselection.time = r.time;
    X->SendEvent(D, r.requestor, False, NoEventMask, &e);
    X->Flush(D);
}

void TForeignOwner::Answer(const XSelectionRequestEvent& r)
{
    const Atom served = FPlan.OnlyLatin1 ? XA_STRING : Utf8;
    if (r.target != served || r.property == None) {
        Notify(r, None);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(FPlan.Bytes.data());
    if (FPlan.PartBytes == 0 || FPlan.Bytes.size() <= FPlan.PartBytes) {
        X->ChangeProperty(D, r.requestor, r.property, served, 8, PropModeReplace, bytes,
                          int(FPlan.Bytes.size()));
        Notify(r, r.property);
        return;
    }
    // The reader's deletion of each part asks for the next.
    X->SelectInput(D, r.requestor, PropertyChangeMask);
    FPartTo = r.requestor;
    FPartProperty = r.property;
    FPartType = served;
    FSent = 0;
    const long size = long(FPlan.Bytes.size());
    X->ChangeProperty(D, r.requestor, r.property, Incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
    Notify(r, r.property);
}

void TForeignOwner::NextPart()
{
    const size_t n = std::min(FPlan.PartBytes, FPlan.Bytes.size() - FSent);
    X->ChangeProperty(D, FPartTo, FPartProperty, FPartType, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(FPlan.Bytes.data() + FSent), int(n));
    FSent += n;
    if (n == 0)  // the empty part ends the transfer (the reader's window may go at once)
        FPartTo = 0;
    X->Flush(D);
}

// About 3 MiB of UTF-8 with characters of every length, so a part boundary splits some.
std::string LargeText()
{
    std::string line = "Folie \xC3\xBC \xE2\x80\x94 \xF0\x9F\x8E\x9E ";
    std::string text;
    for (int i = 0; text.size() < (size_t(3) << 20); ++i)
        text += line + std::to_string(i) + "\n";
    return text;
}

TEST(XvfbForeignClipboard, TextOfAnotherClientComesWhole)
{
    KOV_SKIP_WITHOUT_XVFB();
    TClipbrdScope scope(New<TSDLClipbrd>());
    ASSERT_TRUE(EnsureSDLVideo());
    const std::string large = LargeText();
    const TOwnerPlan plans[] = {
        // SDL's own read gave up after a second and left the clipboard empty.
        {"answers after 2.5 s", "Gr\xC3\xBC\xC3\x9F" "e sp\xC3\xA4t", false, 2500},
        {"sends 3 MiB in parts of 64 KiB", large, false, 0, 64 * 1024},
        {"answers late, then in parts", "x" + large.substr(0, 300000), false, 1500, 100000},
        {"serves Latin-1 only", "Caf\xE9 cr\xE8me", true},
        {"serves an empty text", ""},
    };
    for (const TOwnerPlan& plan : plans) {
        SCOPED_TRACE(plan.Name);
        TForeignOwner owner(plan);
        ASSERT_TRUE(owner.Owning());
        ASSERT_EQ(X11ClipboardOwner(), TX11ClipboardOwner::Other);
        const UnicodeString got = Clipbrd()->GetText();
        const UnicodeString want = plan.OnlyLatin1 ? UnicodeString(u"Caf\u00E9 cr\u00E8me")
                                                   : FromOsText(plan.Bytes);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_FALSE(owner.Lost()) << "reading took the clipboard from its owner";
    }
    // This program's own text is SDL's again, read without a trip to another client.
    Clipbrd()->SetText(u"unsere \u00DCberschrift");
    EXPECT_EQ(X11ClipboardOwner(), TX11ClipboardOwner::ThisProgram);
    EXPECT_TRUE(Clipbrd()->GetText() == u"unsere \u00DCberschrift");
}

// xclip, an owner of another make, sends texts beyond a megabyte in parts.
TEST(XvfbForeignClipboard, XclipsLargeTextComesWhole)
{
    KOV_SKIP_WITHOUT_XVFB();
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed";
    TClipbrdScope scope(New<TSDLClipbrd>());
    ASSERT_TRUE(EnsureSDLVideo());
    const std::string text = LargeText();
    const std::string file = testing::TempDir() + "kov-xclip-text.txt";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }
    // It goes to the background once it owns the clipboard and ends after one request.
    ASSERT_EQ(std::system(("xclip -selection clipboard -loops 1 -i '" + file + "'").c_str()), 0);
    const auto start = TClock::now();
    while (X11ClipboardOwner() != TX11ClipboardOwner::Other &&
           TClock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const UnicodeString got = Clipbrd()->GetText();
    const UnicodeString want = FromOsText(text);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    std::remove(file.c_str());
}

TEST(XvfbForeignClipboard, SilentOwnerCostsTheFullWaitOnceUntilItAnswers)
{
    KOV_SKIP_WITHOUT_XVFB();
    TClipbrdScope scope(New<TSDLClipbrd>());
    ASSERT_TRUE(EnsureSDLVideo());
    TOwnerPlan silent{"never answers", "unseen"};
    silent.Answers = false;
    TForeignOwner owner(silent);
    ASSERT_TRUE(owner.Owning());
    auto read = [] {
        const auto start = TClock::now();
        EXPECT_TRUE(Clipbrd()->GetText().empty());
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start)
            .count();
    };
    const auto first = read();
    EXPECT_GE(first, kX11SelectionWaitMs);
    const auto second = read();
    EXPECT_GE(second, kX11StuckOwnerWaitMs);
    EXPECT_LT(second, kX11SelectionWaitMs / 2);
    EXPECT_FALSE(owner.Lost()) << "a silent owner keeps the clipboard";
    // Once it answers, its text comes again.
    owner.StartAnswering();
    const auto start = TClock::now();
    bool came = false;
    while (!came && TClock::now() - start < std::chrono::seconds(30))
        came = Clipbrd()->GetText() == u"unseen";
    EXPECT_TRUE(came);
}

}  // namespace
}  // namespace kov::test
