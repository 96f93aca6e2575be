// SDLApplication - the program's application object over the SDL2 event loop.
#include "SDLApplication.h"
#include "GuiSeam.h"
#include "SDLDesktops.h"
#include "OsText.h"
#include "SDLVideo.h"
#include "SysLock.h"
#include "SysLog.h"
#include "qxClipbrd.h"
#include "qxForms.h"
#include "qxHeadlessApp.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include "winHooks.h"
#include "winWndAPI.h"
#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace kov {

TSDLApplication* CurrentSDLApplication = nullptr;
uint32_t PostedMessageId = 0;
uintptr_t CaptureWindow = 0;
int32_t NativeModalDepth = 0;

namespace {

constexpr const char16_t* kAppWindowClass = u"TWinApplication";
// How long Finalize waits for pending objects, and its steps.
constexpr uint32_t kSDLDrainMs = 30000;
constexpr uint32_t kSDLDrainStepMs = 100;
// Input handled after a batch of posted calls, at most: a flood of input must not hold the
// calls back either.
constexpr int32_t kInputPumpMax = 256;

TClipbrdNotifier* GClipboardNotifiers = nullptr;
// Between the module's start and end: an application made now may be SDL's.
bool GModuleStarted = false;

}  // namespace

void ReportAppException(std::exception_ptr error)
{
    // The window that holds the capture lets go first, so a failed drag does not go on.
    if (CaptureWindow)
        WndAPI->SendMessage(CaptureWindow, WM_CANCELMODE, 0, 0);
    const std::function<void(const std::exception&)> show = GuiSeam().Get().ShowException;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        show ? show(e) : ShowExceptionDefault(e);
    } catch (...) {
        const TCommonException unknown("unknown exception");
        show ? show(unknown) : ShowExceptionDefault(unknown);
    }
}

void SDLModalWait()
{
    if (CurrentSDLApplication)
        CurrentSDLApplication->HandleMessage();
    else
        SysSleep(1);
}

namespace {

intptr_t AppWindowProc(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

}  // namespace

struct TSDLApplication::TImpl {
    TSDLApplication* Self = nullptr;
    std::atomic<uintptr_t> Handle{0};  // read by posting threads
    bool ClassRegistered = false;
    UnicodeString Title;
    bool Listening = false;
    std::atomic<bool> TerminatedFlag{false};
    std::atomic<bool> QuitPosted{false};
    std::atomic<bool> WakePosted{false};
    std::atomic<bool> Draining{false};
    std::atomic<bool> FinalizedFlag{false};
    bool LoopEnded = false;
    bool Pumping = false;
    std::mutex PendingLock;
    std::vector<TRefObject*> Pending;  // not owned
    TRef<TEvent> WakeEvent = New<TEvent>();

    void DispatchPostedEvent(TWndHandle window, THookMessage& msg, bool& handled);
    // Hands one message to its window; window-less SDL events go to the hidden window.
    void DispatchOne(TMsg& msg);
    void PumpInput();
};

// The hidden window's procedure: clipboard updates, the hooks of the application, then the
// default handling.
namespace {

intptr_t AppWindowProc(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    TSDLApplication* app = CurrentSDLApplication;
    THookMessage rec{msg, wParam, lParam, 0};
    bool handled = false;
    try {
        if (app && window == app->GetHandle() && msg == WM_SDLEVENT && lParam) {
            const auto* e = reinterpret_cast<const SDL_Event*>(lParam);
            if (e->type == SDL_DISPLAYEVENT)
                DesktopDisplayEvent();
            if (e->type == SDL_CLIPBOARDUPDATE) {
                if (app->ClipboardListening())
                    NotifyClipboardChanged(GClipboardNotifiers);
                if (TClipbrd* c = Clipbrd())
                    c->CheckChanged();
            }
        }
        if (HookManager)
            HookManager->CallHooks(app, window, rec, handled);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
    intptr_t result = handled ? rec.Result : WndAPI->DefWindowProc(window, msg, wParam, lParam);
    rec.Result = result;
    if (HookManager)
        HookManager->CallAfterHooks(app, window, rec);
    return result;
}

}  // namespace

void TSDLApplication::TImpl::DispatchOne(TMsg& msg)
{
    if (msg.Window == 0 && msg.Message == WM_SDLEVENT)
        msg.Window = Handle;
    // The window procedures of this layer read the SDL event through lParam.
    if (msg.Message == WM_SDLEVENT)
        msg.LParam = reinterpret_cast<intptr_t>(msg.Event);
    try {
        WndAPI->TranslateMessage(msg);
        WndAPI->DispatchMessage(msg);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
}

void TSDLApplication::TImpl::PumpInput()
{
    // Only input: other messages found on the way wait in the table's queue for the loop.
    for (int32_t i = 0; i < kInputPumpMax; ++i) {
        TMsg msg;
        if (!WndAPI->PeekMessage(msg, 0, WM_SDLEVENT, WM_SDLEVENT, PM_REMOVE))
            break;
        DispatchOne(msg);
    }
}

void TSDLApplication::TImpl::DispatchPostedEvent(TWndHandle window, THookMessage& msg,
                                                 bool& handled)
{
    handled = true;
    // From here on a new post needs a new wake-up: the batch below may miss it.
    WakePosted.store(false, std::memory_order_seq_cst);
    // Only what is queued now, in order: calls posted meanwhile come with the next wake-up,
    // after the input that arrived in between.
    for (size_t n = Self->QueueLength(); n > 0 && Self->ProcessNext(); --n) {
    }
    if (Pumping || NativeModalDepth != 0 || window != Handle)
        return;
    Pumping = true;
    try {
        PumpInput();
    } catch (...) {
        Pumping = false;
        throw;
    }
    Pumping = false;
}

TSDLApplication::TSDLApplication() : FImpl(std::make_unique<TImpl>())
{
    KOV_ASSERT_MSG(!CurrentSDLApplication, "There is an SDL application already");
    FImpl->Self = this;
    CurrentSDLApplication = this;
    KOV_ASSERT_MSG(HookManager, "The hook manager is not started");
    KOV_ASSERT_MSG(PostedMessageId >= uint32_t(kFirstPrivateMessage),
                   "The application module is not started");
    const int32_t ids[] = {int32_t(PostedMessageId)};
    HookManager->AddMessageHooks(
        this, ids, TMessageHookMethod(FImpl.get(), &TImpl::DispatchPostedEvent));
}

void TSDLApplication::Dispose()
{
    if (!FImpl->LoopEnded) {
        // Timers on this application stop at event 0: tell them also when the loop never ran.
        FImpl->LoopEnded = true;
        try {
            TApplication::DispatchEvent(this, 0, nullptr);
        } catch (...) {
        }
    }
    if (!FImpl->FinalizedFlag.load())
        Finalize();
    // A quit message nobody took would end the loop of the next application at once.
    if (FImpl->QuitPosted.load() && !FImpl->TerminatedFlag.load()) {
        TMsg msg;
        while (WndAPI->PeekMessage(msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    if (HookManager) {
        const int32_t ids[] = {int32_t(PostedMessageId)};
        HookManager->RemoveMessageHooks(
            this, ids, TMessageHookMethod(FImpl.get(), &TImpl::DispatchPostedEvent));
    }
    if (CurrentSDLApplication == this)
        CurrentSDLApplication = nullptr;
    TApplication::Dispose();
}

bool TSDLApplication::WakeOwner(int32_t seq)
{
    TImpl& a = *FImpl;
    if (a.FinalizedFlag.load())
        return false;
    if (a.Draining.load()) {
        // The window is gone: the drain loop takes the calls itself.
        a.WakeEvent->SetEvent();
        return true;
    }
    // One wake-up outstanding is enough: its handler runs every call queued by then.
    if (a.WakePosted.load(std::memory_order_relaxed) || a.WakePosted.exchange(true))
        return true;
    WndAPI->PostMessage(a.Handle, PostedMessageId, uintptr_t(intptr_t(seq)), 0);
    return true;
}

void TSDLApplication::Init()
{
    TImpl& a = *FImpl;
    if (a.Handle)
        return;
    if (!a.ClassRegistered) {
        TWndClass cls;
        cls.Name = kAppWindowClass;
        cls.Proc = &AppWindowProc;
        WndAPI->UnregisterClass(kAppWindowClass);  // a class an earlier application left
        if (!WndAPI->RegisterClass(cls))
            throw EOSError(0, "cannot register the window class TWinApplication");
        a.ClassRegistered = true;
    }
    TWndCreateParams p;
    p.ClassName = kAppWindowClass;
    p.ExStyle = WS_EX_TOOLWINDOW;
    a.Handle = WndAPI->CreateWindow(p, nullptr);
    if (!a.Handle)
        throw EOSError(0, fmt::format("cannot create the application window: {}",
                                      SDL_GetError()));
    if (!a.Title.empty())
        WndAPI->SetWindowText(a.Handle, a.Title);
    if (GClipboardNotifiers)
        SetClipboardListening(true);
}

void TSDLApplication::Run()
{
    TImpl& a = *FImpl;
    KOV_ASSERT(IsMainThread());
    while (!a.TerminatedFlag.load()) {
        TMsg msg;
        if (!WndAPI->GetMessage(msg, 0, 0, 0)) {
            a.TerminatedFlag.store(true);
            continue;
        }
        a.DispatchOne(msg);
    }
    a.LoopEnded = true;
    try {
        TApplication::DispatchEvent(this, 0, nullptr);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
    Finalize();
}

void TSDLApplication::HandleMessage()
{
    TImpl& a = *FImpl;
    TMsg msg;
    if (!WndAPI->GetMessage(msg, 0, 0, 0)) {
        a.TerminatedFlag.store(true);
        return;
    }
    a.DispatchOne(msg);
}

int32_t TSDLApplication::ProcessMessages(uint32_t first, uint32_t last)
{
    TImpl& a = *FImpl;
    int32_t count = 0;
    TMsg msg;
    while (WndAPI->PeekMessage(msg, 0, first, last, PM_REMOVE)) {
        ++count;
        if (msg.Message == WM_QUIT) {
            a.TerminatedFlag.store(true);
            return count;
        }
        a.DispatchOne(msg);
    }
    return count;
}

int32_t TSDLApplication::ProcessAllMessages()
{
    return ProcessMessages(0, 0);
}

void TSDLApplication::DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    try {
        TApplication::DispatchEvent(sender, eventId, param);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
}

void TSDLApplication::Terminate()
{
    TApplication::Terminate();
    TImpl& a = *FImpl;
    if (a.QuitPosted.exchange(true))
        return;
    // A thread message: whichever loop takes it next ends. Any thread may post it.
    if (!WndAPI->PostMessage(0, WM_QUIT, 0, 0))
        a.QuitPosted.store(false);
}

bool TSDLApplication::Terminated()
{
    return FImpl->TerminatedFlag.load();
}

void TSDLApplication::Finalize()
{
    TImpl& a = *FImpl;
    if (a.FinalizedFlag.load())
        return;
    if (GClipboardNotifiers)
        SetClipboardListening(false);
    a.Draining.store(true);
    if (a.Handle) {
        WndAPI->DestroyWindow(a.Handle);
        a.Handle = 0;
    }
    if (a.ClassRegistered) {
        WndAPI->UnregisterClass(kAppWindowClass);
        a.ClassRegistered = false;
    }
    const uint32_t start = SysTickCount();
    for (;;) {
        TPostEventListEx::ProcessAllMessages();
        {
            std::lock_guard lock(a.PendingLock);
            if (a.Pending.empty())
                break;
        }
        const uint32_t elapsed = SysTickCount() - start;
        if (elapsed >= kSDLDrainMs) {
            std::lock_guard lock(a.PendingLock);
            if (TLog* log = GetLog())
                log->WriteInt(u"Application: pending objects still at work after the drain: ",
                              int32_t(a.Pending.size()));
            break;
        }
        // Woken by every post and by the last pending object going.
        if (a.WakeEvent->WaitFor(std::min(kSDLDrainStepMs, kSDLDrainMs - elapsed)))
            a.WakeEvent->ResetEvent();
    }
    a.FinalizedFlag.store(true);
    TPostEventListEx::ProcessAllMessages();
}

UnicodeString TSDLApplication::GetTitle()
{
    return FImpl->Title;
}

void TSDLApplication::SetTitle(const UnicodeString& title)
{
    FImpl->Title = title;
    if (FImpl->Handle)
        WndAPI->SetWindowText(FImpl->Handle, title);
}

void TSDLApplication::AddPending(TRefObject* obj)
{
    std::lock_guard lock(FImpl->PendingLock);
    FImpl->Pending.push_back(obj);
}

void TSDLApplication::RemovePending(TRefObject* obj)
{
    TImpl& a = *FImpl;
    {
        std::lock_guard lock(a.PendingLock);
        const auto it = std::find(a.Pending.begin(), a.Pending.end(), obj);
        KOV_ASSERT(it != a.Pending.end());
        a.Pending.erase(it);
    }
    a.WakeEvent->SetEvent();
}

void TSDLApplication::SetClipboardListening(bool on)
{
    // SDL reports every clipboard change to every program; listening only decides whether
    // the notifiers hear of it.
    FImpl->Listening = on && FImpl->Handle != 0;
}

bool TSDLApplication::ClipboardListening() const
{
    return FImpl->Listening;
}

uintptr_t TSDLApplication::GetHandle() const
{
    return FImpl->Handle;
}

bool TSDLApplication::Finalized() const
{
    return FImpl->FinalizedFlag.load();
}

TSDLApplication::~TSDLApplication() = default;

// Clipboard notifiers

TClipbrdNotifier::TClipbrdNotifier()
{
    const bool wasEmpty = GClipboardNotifiers == nullptr;
    Next = GClipboardNotifiers;
    GClipboardNotifiers = this;
    if (wasEmpty && CurrentSDLApplication)
        CurrentSDLApplication->SetClipboardListening(true);
}

void TClipbrdNotifier::Dispose()
{
    bool found = false;
    for (TClipbrdNotifier** p = &GClipboardNotifiers; *p; p = &(*p)->Next) {
        if (*p == this) {
            *p = Next;
            found = true;
            break;
        }
    }
    KOV_ASSERT_MSG(found, "TClipbrdNotifier is not in the list");
    if (!GClipboardNotifiers && CurrentSDLApplication)
        CurrentSDLApplication->SetClipboardListening(false);
    TRefObject::Dispose();
}

void TClipbrdNotifier::Notify()
{
    if (OnChange)
        OnChange(this);
}

void NotifyClipboardChanged(TClipbrdNotifier* head)
{
    std::vector<TRef<TClipbrdNotifier>> list;
    for (TClipbrdNotifier* n = head; n; n = n->Next)
        list.push_back(TRef<TClipbrdNotifier>::Share(n));
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->Notify();
}

TClipbrdNotifier* ClipboardNotifiers()
{
    return GClipboardNotifiers;
}

void CreateSDLApplication()
{
    if (CurrentSDLApplication)
        return;
    if (!GModuleStarted) {
        // No GUI framework in this run (a mode without windows, or after its end).
        CreateHeadlessApplication();
        return;
    }
    if (!EnsureSDLVideo()) {
        if (TLog* log = GetLog()) {
            const char* why = SDL_GetError();
            const std::string line = fmt::format(
                "Application: SDL video did not start ({}): the loop runs without windows",
                why && *why ? why : "no driver");
            log->WriteLine(FromOsText(line));
        }
        if (!Application)
            CreateHeadlessApplication();
        return;
    }
    if (Application)
        Free(Application);
    auto* app = New<TSDLApplication>().Detach();  // the global holds it
    try {
        app->Init();
    } catch (...) {
        Free(app);
        throw;
    }
}

void InitSDLApplicationModule()
{
    if (PostedMessageId == 0)
        PostedMessageId = uint32_t(HookManager->AllocMessageId());
    GModuleStarted = true;
}

void FinishSDLApplicationModule()
{
    GModuleStarted = false;
    if (CurrentSDLApplication)
        Free(CurrentSDLApplication);
}

}  // namespace kov
