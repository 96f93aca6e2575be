// The window-API table over SDL2 (offscreen driver): windows, messages, subclassing and the
// hidden window.
#include "KovTest.h"
#include "winDumbWindow.h"
#include "winWndAPI.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace kov {
namespace {

// One message as RecordingProc received it. The tests drive windows through WndAPI, and what the
// procedure sees lands in GSeen, which they clear before a step and inspect after it. Later tests
// hook in front of that procedure, or let a TDumbWindow object answer for its own window.
struct TSeen {
    TWndHandle Window;
    uint32_t Msg;
    intptr_t LParam;
};
// Global because a window procedure is a plain function pointer and can carry no test object with
// it.
std::vector<TSeen> GSeen;

intptr_t RecordingProc(TWndHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    GSeen.push_back({w, msg, lp});
    // Doubling wParam gives the callers a result to recognise: 21 sent comes back as 42, also
    // through a chain of subclassers.
    if (msg == WM_USER + 1)
        return intptr_t(wp) * 2;
    return WndAPI->DefWindowProc(w, msg, wp, lp);
}

class GuiWndAPI : public testing::Test {
protected:
    void SetUp() override
    {
        GSeen.clear();
        TWndClass cls{u"KovRecording", &RecordingProc};
        WndAPI->RegisterClass(cls);
    }
    void TearDown() override
    {
        // Tests may have destroyed a window themselves, so the handles are checked first. Windows
        // go before their class is unregistered.
        for (TWndHandle w : Made)
            if (WndAPI->IsWindow(w))
                WndAPI->DestroyWindow(w);
        WndAPI->UnregisterClass(u"KovRecording");
    }
    TWndHandle Make(void* param = nullptr)
    {
        TWndCreateParams p;
        p.ClassName = u"KovRecording";
        p.Caption = u"Grüße";
        p.Width = 40;
        p.Height = 30;
        const TWndHandle w = WndAPI->CreateWindow(p, param);
        Made.push_back(w);
        return w;
    }
    // Dispatches what is waiting now.
    void Pump()
    {
        TMsg msg;
        while (WndAPI->PeekMessage(msg, 0, 0, 0, PM_REMOVE))
            WndAPI->DispatchMessage(msg);
    }
    std::vector<TWndHandle> Made;
};

TEST_F(GuiWndAPI, WindowsAreMadeNamedAndDestroyedThroughTheirProcedure)
{
    int param = 0;
    const TWndHandle w = Make(&param);
    ASSERT_NE(w, 0u);
    ASSERT_FALSE(GSeen.empty());
    EXPECT_EQ(GSeen.front().Msg, uint32_t(WM_CREATE));
    // The creation parameter arrives as lParam itself, not inside a CREATESTRUCT as on Win32.
    EXPECT_EQ(GSeen.front().LParam, intptr_t(&param));
    UnicodeString text;
    EXPECT_EQ(WndAPI->GetWindowText(text, w), 5);
    EXPECT_EQ(text, u"Grüße");
    EXPECT_TRUE(WndAPI->SetWindowText(w, u"Other"));
    WndAPI->GetWindowText(text, w);
    EXPECT_EQ(text, u"Other");
    EXPECT_EQ(WndAPI->SetWindowLongPtr(w, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(WndAPI->GetWindowLongPtr(w, GWLP_USERDATA), 99);
    EXPECT_EQ(WndAPI->SendMessage(w, WM_USER + 1, 21, 0), 42);
    TRect r;
    EXPECT_TRUE(WndAPI->SetWindowBounds(w, {5, 6, 65, 46}));
    ASSERT_TRUE(WndAPI->GetWindowBounds(r, w));
    EXPECT_EQ(r.Width(), 60);
    EXPECT_EQ(r.Height(), 40);
    GSeen.clear();
    EXPECT_TRUE(WndAPI->DestroyWindow(w));
    ASSERT_FALSE(GSeen.empty());
    EXPECT_EQ(GSeen.back().Msg, uint32_t(WM_DESTROY));
    EXPECT_FALSE(WndAPI->IsWindow(w));
    EXPECT_FALSE(WndAPI->DestroyWindow(w));
    EXPECT_EQ(WndAPI->RegisterWindowMessage(u"KovTest"), WndAPI->RegisterWindowMessage(u"KovTest"));
    // Win32 hands out registered messages from 0xC000 up, clear of the WM_USER and WM_APP ranges;
    // the table keeps to that.
    EXPECT_GE(WndAPI->RegisterWindowMessage(u"KovTest"), 0xC000u);
    TWndCreateParams bad;
    bad.ClassName = u"NoSuchClass";
    EXPECT_EQ(WndAPI->CreateWindow(bad, nullptr), 0u);
}

TEST_F(GuiWndAPI, PostedMessagesArriveInOrderAndSentOnesWaitForTheAnswer)
{
    const TWndHandle w = Make();
    GSeen.clear();
    intptr_t sentAnswer = 0;
    // PostMessage does not wait, while SendMessage blocks the worker until the main thread's loop
    // below has run the procedure. WM_QUIT is therefore posted after the answer is in, and the
    // loop cannot end with the sent message still open.
    std::thread worker([&] {
        WndAPI->PostMessage(w, WM_USER + 2, 0, 1);
        WndAPI->PostMessage(w, WM_USER + 2, 0, 2);
        sentAnswer = WndAPI->SendMessage(w, WM_USER + 1, 50, 3);  // waits for the main loop
        WndAPI->PostMessage(0, WM_QUIT, 0, 0);
    });
    TMsg msg;
    while (WndAPI->GetMessage(msg, 0, 0, 0))
        WndAPI->DispatchMessage(msg);
    // After the join sentAnswer can be read without a lock, as its writer has ended.
    worker.join();
    EXPECT_EQ(sentAnswer, 100);
    std::vector<intptr_t> order;
    // Messages below WM_USER, which the window system may add on its own, are left out of the
    // order.
    for (const TSeen& s : GSeen)
        if (s.Msg >= WM_USER)
            order.push_back(s.LParam);
    EXPECT_EQ(order, (std::vector<intptr_t>{1, 2, 3}));
}

TEST_F(GuiWndAPI, AHiddenWindowOnlyRemembersAStateShownLater)
{
    const TWndHandle w = Make();
    EXPECT_TRUE(WndAPI->ShowWindow(w, 1, false));  // maximize, later
    EXPECT_FALSE(WndAPI->ShowWindow(w, 12, true)) << "no such state";
    EXPECT_TRUE(WndAPI->ShowWindow(w, 4, true));   // show
    EXPECT_TRUE(WndAPI->ShowWindow(w, 0, true));   // hide
}

// A subclasser that counts what it sees and passes everything on.
struct TSubclasser {
    TWndProc Previous = nullptr;
    std::vector<uint32_t> Seen;
    int32_t Handle(const THookMethodRecord& rec)
    {
        Seen.push_back(rec.Msg);
        return int32_t(WndAPI->CallWindowProc(Previous, rec.Window, rec.Msg, rec.WParam, rec.LParam));
    }
};

TEST_F(GuiWndAPI, SubclassingPassesMessagesOnAndUnhooksSafely)
{
    test::TLeakCheck leaks;
    const TWndHandle w = Make();
    TSubclasser inner, outer;
    inner.Previous = SubclassWindow(w, THookMethod(&inner, &TSubclasser::Handle));
    EXPECT_EQ(inner.Previous, &RecordingProc);
    // The refused call leaves the first hook in place, as the next message shows: 4 comes back as
    // 8 and inner has seen it.
    EXPECT_THROW(SubclassWindow(w, THookMethod(&outer, &TSubclasser::Handle)), EAssertionFailed)
        << "one hook per window";
    EXPECT_EQ(WndAPI->SendMessage(w, WM_USER + 1, 4, 0), 8) << "forwarded to the class's";
    EXPECT_EQ(inner.Seen.size(), 1u);
    // Somebody subclasses on top; taking the inner one back keeps messages flowing.
    outer.Previous = reinterpret_cast<TWndProc>(WndAPI->GetWindowLongPtr(w, GWLP_WNDPROC));
    // It captures nothing, so the unary + below can turn it into a plain function pointer; the
    // procedure to forward to travels in the window's user data.
    auto outerProc = [](TWndHandle win, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        return WndAPI->CallWindowProc(
            reinterpret_cast<TWndProc>(WndAPI->GetWindowLongPtr(win, GWLP_USERDATA)), win, m, wp,
            lp);
    };
    // User data first: outerProc reads it from its very first message on.
    WndAPI->SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(outer.Previous));
    WndAPI->SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(+outerProc));
    // The window's current procedure is outerProc now, so putting inner.Previous straight into the
    // window would cut outerProc off. The hook's own procedure stays in the chain and merely stops
    // calling inner.
    UnsubclassWindow(w, inner.Previous);
    EXPECT_EQ(WndAPI->SendMessage(w, WM_USER + 1, 5, 0), 10) << "still passes through";
    EXPECT_EQ(inner.Seen.size(), 1u) << "the handler is gone";
    EXPECT_THROW(UnsubclassWindow(w, nullptr), EAssertionFailed);
    // The outer one goes: the next message puts the class's procedure back.
    WndAPI->SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(outer.Previous));
    EXPECT_EQ(WndAPI->SendMessage(w, WM_USER + 1, 6, 0), 12);
    EXPECT_EQ(WndAPI->GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&RecordingProc));
    // A new subclasser sees WM_DESTROY once and is gone afterwards.
    TSubclasser last;
    last.Previous = SubclassWindow(w, THookMethod(&last, &TSubclasser::Handle));
    WndAPI->DestroyWindow(w);
    EXPECT_EQ(std::count(last.Seen.begin(), last.Seen.end(), uint32_t(WM_DESTROY)), 1);
    EXPECT_THROW(SubclassWindow(w, THookMethod(&last, &TSubclasser::Handle)), EAssertionFailed)
        << "no window any more";
}

class TCountingDumbWindow : public TDumbWindow {
public:
    std::vector<uint32_t> Seen;
    void WndProc(TDumbMessage& msg) override
    {
        Seen.push_back(msg.Msg);
        // Answered here without TDumbWindow, so a 77 from SendMessage proves that the message
        // reached this object's override.
        if (msg.Msg == WM_USER + 7) {
            msg.Result = 77;
            return;
        }
        TDumbWindow::WndProc(msg);
    }
};

// Handle reports the window without making one; SetBounds makes it. After a destroy from outside,
// Handle has to fall back to 0, or the next SetBounds would work on a dead window.
TEST_F(GuiWndAPI, TheHiddenWindowBindsToItsObjectAndComesBackAfterADestroy)
{
    test::TLeakCheck leaks;
    auto dumb = New<TCountingDumbWindow>();
    EXPECT_EQ(dumb->Handle(), 0u) << "no window before its first use";
    dumb->SetBounds({0, 0, 20, 10});
    const TWndHandle first = dumb->Handle();
    ASSERT_NE(first, 0u);
    ASSERT_FALSE(dumb->Seen.empty());
    EXPECT_EQ(dumb->Seen.front(), uint32_t(WM_CREATE)) << "the first message reaches the object";
    EXPECT_EQ(WndAPI->SendMessage(first, WM_USER + 7, 0, 0), 77);
    WndAPI->DestroyWindow(first);  // from outside
    EXPECT_EQ(dumb->Handle(), 0u);
    dumb->SetBounds({0, 0, 20, 10});
    EXPECT_NE(dumb->Handle(), 0u);
    EXPECT_NE(dumb->Handle(), first);
    // Copied while the object exists: releasing dumb also destroys its window, and the check
    // afterwards still needs the handle.
    const TWndHandle second = dumb->Handle();
    dumb.Reset();
    EXPECT_FALSE(WndAPI->IsWindow(second));
}

}  // namespace
}  // namespace kov
