// winWndAPI - the platform layer's window calls over SDL2.
#include "winWndAPI.h"
#include "OsText.h"
#include "SDLVideo.h"
#include "SDLX11Clicks.h"
#include "SDLX11Keymap.h"
#include "SDLX11Selection.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace kov {

namespace {

static_assert(sizeof(SDL_Event) <= sizeof(TMsg::Event));

// What the table keeps of a window beyond SDL's own.
struct TWndRecord {
    TWndProc ClassProc = nullptr;
    TWndProc Proc = nullptr;  // current: the class's or a subclasser's
    intptr_t UserData = 0;
    intptr_t Id = 0;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    TWndHandle Parent = 0;
    TRect NormalBounds;
    int32_t PendingState = -1;  // a state remembered while hidden
};

// A message sent from another thread: the sender waits for Done.
struct TSentMessage {
    intptr_t Result = 0;
    bool Done = false;
};

struct TWndState {
    std::map<UnicodeString, std::pair<uint16_t, TWndProc>> Classes;
    uint16_t NextAtom = 1;
    std::map<TWndHandle, TWndRecord> Windows;
    std::map<UnicodeString, uint32_t> MessageNames;
    uint32_t NextMessageName = 0xC000;
    // Posted messages; any thread adds, the main thread takes.
    std::mutex QueueLock;
    std::condition_variable SentDone;
    std::deque<std::pair<TMsg, TSentMessage*>> Queue;
    uint32_t WakeEvent = 0;  // SDL user event that wakes SDL_WaitEvent for the queue
    // SDL events handled before SDL's queue: those of a key press retyped with its own
    // character (main thread).
    std::deque<SDL_Event> Retyped;
};

// How long a wait for events runs before the queue is looked at again.
constexpr int kQueueCheckMs = 50;

// Never destroyed: worker threads still running while the process exits post into the queue
// (a destroyed queue took their writes into freed memory and aborted the exit now and then).
TWndState& WndState()
{
    static TWndState& state = *new TWndState;
    return state;
}

TWndRecord* FindWindow(TWndHandle window)
{
    auto& w = WndState().Windows;
    auto it = w.find(window);
    return it == w.end() ? nullptr : &it->second;
}

SDL_Window* SDLWindowOf(TWndHandle window)
{
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    return SDL_GetWindowFromID(uint32_t(window));
}

bool InRange(uint32_t msg, uint32_t first, uint32_t last)
{
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

// An SDL event as a message; false for events no window wants.
bool TranslateSDLEvent(const SDL_Event& e, TMsg& msg)
{
    msg = TMsg();
    msg.Time = e.common.timestamp;
    if (e.type == SDL_WINDOWEVENT) {
        const SDL_WindowEvent& w = e.window;
        msg.Window = w.windowID;
        switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE:
            msg.Message = WM_CLOSE;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            msg.Message = WM_SIZE;
            msg.WParam = (SDL_GetWindowFlags(SDL_GetWindowFromID(w.windowID)) &
                          SDL_WINDOW_MAXIMIZED)
                             ? SIZE_MAXIMIZED
                             : SIZE_RESTORED;
            msg.LParam = intptr_t(uint32_t(w.data1 & 0xFFFF) | uint32_t(w.data2 & 0xFFFF) << 16);
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            msg.Message = WM_SIZE;
            msg.WParam = SIZE_MINIMIZED;
            return true;
        case SDL_WINDOWEVENT_MOVED:
            msg.Message = WM_MOVE;
            msg.LParam = intptr_t(uint32_t(w.data1 & 0xFFFF) | uint32_t(w.data2 & 0xFFFF) << 16);
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            msg.Message = WM_PAINT;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            msg.Message = WM_SETFOCUS;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            msg.Message = WM_KILLFOCUS;
            return true;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
            msg.Message = WM_SHOWWINDOW;
            msg.WParam = w.event == SDL_WINDOWEVENT_SHOWN;
            return true;
        default:
            break;
        }
    }
    if (e.type == SDL_QUIT || e.type == WndState().WakeEvent)
        return false;
    // Everything else goes to input translation with the window it names, if any.
    msg.Message = WM_SDLEVENT;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: msg.Window = e.key.windowID; break;
    case SDL_TEXTINPUT: msg.Window = e.text.windowID; break;
    case SDL_TEXTEDITING: msg.Window = e.edit.windowID; break;
    case SDL_MOUSEMOTION: msg.Window = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: msg.Window = e.button.windowID; break;
    case SDL_MOUSEWHEEL: msg.Window = e.wheel.windowID; break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: msg.Window = e.drop.windowID; break;
    default: break;
    }
    std::memcpy(msg.Event, &e, sizeof e);
    return true;
}

// Takes the first queued message that matches; main thread.
bool TakeQueued(TMsg& msg, TSentMessage*& sent, TWndHandle filter, uint32_t first,
                uint32_t last, bool remove)
{
    TWndState& s = WndState();
    std::lock_guard guard(s.QueueLock);
    for (auto it = s.Queue.begin(); it != s.Queue.end(); ++it) {
        const TMsg& m = it->first;
        const bool forThread = m.Window == 0;
        if ((filter && m.Window != filter && !forThread) || !InRange(m.Message, first, last))
            continue;
        msg = m;
        sent = it->second;
        if (remove)
            s.Queue.erase(it);
        return true;
    }
    return false;
}

void WakeMainLoop()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !WndState().WakeEvent)
        return;
    SDL_Event e = {};
    e.type = WndState().WakeEvent;
    SDL_PushEvent(&e);
}

// Delivers a message sent from another thread and tells the sender.
void AnswerSent(const TMsg& msg, TSentMessage* sent)
{
    const intptr_t result = WndAPI->SendMessage(msg.Window, msg.Message, msg.WParam, msg.LParam);
    TWndState& s = WndState();
    std::lock_guard guard(s.QueueLock);
    sent->Result = result;
    sent->Done = true;
    s.SentDone.notify_all();
}

// SDL tells of a clipboard change only when this program loses the clipboard: a copy in
// another program while one already held it went unseen (Paste stayed as it was until the
// window came forward again). The server's word of a new owner, looked at when SDL has no
// event (at most every kOwnerCheckMs), becomes SDL's update event.
constexpr uint32_t kOwnerCheckMs = 100;

bool ClipboardOwnerChanged()
{
    static uint32_t last = 0;
    const uint32_t now = SDL_GetTicks();
    if (now - last < kOwnerCheckMs)
        return false;
    last = now;
    if (!TakeX11ClipboardOwnerChange())
        return false;
    SDL_Event e{};
    e.type = SDL_CLIPBOARDUPDATE;
    e.common.timestamp = now;
    return SDL_PushEvent(&e) == 1;
}

// Fills msg with the next message (queued first, then SDL's); false when there is none now.
bool NextMessage(TMsg& msg, TWndHandle filter, uint32_t first, uint32_t last, bool remove,
                 bool wait)
{
    for (;;) {
        TSentMessage* sent = nullptr;
        if (TakeQueued(msg, sent, filter, first, last, remove)) {
            if (!sent || !remove)
                return true;
            AnswerSent(msg, sent);  // sent messages are answered, not handed out
            continue;
        }
        if (!EnsureSDLVideo())
            return false;
        SDL_Event e;
        std::deque<SDL_Event>& retyped = WndState().Retyped;
        int got = 0;
        if (!retyped.empty()) {
            e = retyped.front();
            retyped.pop_front();
            got = 1;
        } else {
            // The wait ends now and then to look at the queue again: SDL's wake-up of a wait
            // from another thread (the push of WakeEvent) is lost at times on X11, and a window
            // that only its timers keep busy froze until the next input event.
            got = wait ? SDL_WaitEventTimeout(&e, kQueueCheckMs) : SDL_PollEvent(&e);
        }
        if (!got) {
            if (ClipboardOwnerChanged())
                continue;  // its update event is next
            if (wait)
                continue;
            return false;
        }
        // SDL's X events are asked for to find the key presses typed through a key mapped for
        // the moment (their events are handled in SDL's place) and the server times of button
        // presses, which count double clicks.
        if (e.type == SDL_SYSWMEVENT) {
            NoteX11ButtonPress(e);
            std::vector<SDL_Event> events;
            if (RetypeRemappedKey(e, events))
                retyped.insert(retyped.begin(), events.begin(), events.end());
            continue;
        }
        CountClicksByServerTime(e);
        TMsg m;
        if (!TranslateSDLEvent(e, m))
            continue;
        if ((filter && m.Window != filter) || !InRange(m.Message, first, last)) {
            // Not wanted now: keep it for a later call.
            std::lock_guard guard(WndState().QueueLock);
            WndState().Queue.emplace_back(m, nullptr);
            if (!wait)
                return false;
            continue;
        }
        if (!remove) {
            std::lock_guard guard(WndState().QueueLock);
            WndState().Queue.emplace_front(m, nullptr);
        }
        msg = m;
        return true;
    }
}

TWndAPI GDefaultWndAPI;

}  // namespace

TWndAPI* WndAPI = &GDefaultWndAPI;

uint16_t TWndAPI::RegisterClass(const TWndClass& cls)
{
    TWndState& s = WndState();
    if (cls.Name.empty() || s.Classes.count(cls.Name))
        return 0;
    const uint16_t atom = s.NextAtom++;
    s.Classes[cls.Name] = {atom, cls.Proc};
    return atom;
}

bool TWndAPI::UnregisterClass(const UnicodeString& name)
{
    return WndState().Classes.erase(name) > 0;
}

TWndHandle TWndAPI::CreateWindow(const TWndCreateParams& params, void* createParam)
{
    TWndState& s = WndState();
    auto cls = s.Classes.find(params.ClassName);
    if (cls == s.Classes.end() || !EnsureSDLVideo())
        return 0;
    // Every window can carry a GL context: the 3D layer draws into any of them.
    uint32_t flags = SDL_WINDOW_OPENGL;
    flags |= (params.Style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (params.Style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    else if ((params.Style & WS_THICKFRAME) || (params.Style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_RESIZABLE;
    // SDL takes these kinds only when the window is made.
    if ((params.Style & WS_POPUP) && (params.Style & WS_BORDER))
        flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    else if (params.ExStyle & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
    if (params.ExStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // SDL refuses windows of no size; such a window starts at one pixel.
    SDL_Window* w = SDL_CreateWindow(ToOsText(params.Caption).c_str(), params.X, params.Y,
                                     std::max(params.Width, 1), std::max(params.Height, 1),
                                     flags);
    if (!w)
        return 0;
    const TWndHandle handle = SDL_GetWindowID(w);
    TWndRecord& r = s.Windows[handle];
    r.ClassProc = r.Proc = cls->second.second;
    r.Style = params.Style;
    r.ExStyle = params.ExStyle;
    r.Parent = params.Parent;
    r.NormalBounds = {params.X, params.Y, params.X + std::max(params.Width, 1),
                      params.Y + std::max(params.Height, 1)};
    SendMessage(handle, WM_CREATE, 0, intptr_t(createParam));
    return handle;
}

bool TWndAPI::DestroyWindow(TWndHandle window)
{
    if (!FindWindow(window))
        return false;
    SendMessage(window, WM_DESTROY, 0, 0);
    if (SDL_Window* w = SDLWindowOf(window))
        SDL_DestroyWindow(w);
    WndState().Windows.erase(window);
    return true;
}

bool TWndAPI::ShowWindow(TWndHandle window, int32_t state, bool immediate)
{
    TWndRecord* r = FindWindow(window);
    SDL_Window* w = SDLWindowOf(window);
    if (!r || !w || state < 0 || state > 11)
        return false;
    const bool shown = SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN;
    if (!immediate && !shown && state != 0) {
        // Only the placement changes: the state waits for the window's next showing.
        r->PendingState = state;
        return true;
    }
    switch (state) {
    case 0: SDL_HideWindow(w); break;
    case 1:
    case 6: SDL_ShowWindow(w); SDL_MaximizeWindow(w); break;
    case 2:
    case 7:
    case 8: SDL_ShowWindow(w); SDL_MinimizeWindow(w); break;
    case 3:
    case 11: SDL_ShowWindow(w); SDL_RestoreWindow(w); break;
    default:
        SDL_ShowWindow(w);
        if (r->PendingState > 0 && r->PendingState != state)
            ShowWindow(window, r->PendingState, true);
        break;
    }
    r->PendingState = -1;
    return true;
}

intptr_t TWndAPI::CallWindowProc(TWndProc proc, TWndHandle window, uint32_t msg,
                                 uintptr_t wParam, intptr_t lParam)
{
    return proc ? proc(window, msg, wParam, lParam) : 0;
}

intptr_t TWndAPI::DefWindowProc(TWndHandle window, uint32_t msg, uintptr_t, intptr_t)
{
    if (msg == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

bool TWndAPI::GetMessage(TMsg& msg, TWndHandle filter, uint32_t first, uint32_t last)
{
    while (!NextMessage(msg, filter, first, last, true, true))
        if (!EnsureSDLVideo())
            return false;
    return msg.Message != WM_QUIT;
}

bool TWndAPI::PeekMessage(TMsg& msg, TWndHandle filter, uint32_t first, uint32_t last,
                          uint32_t remove)
{
    return NextMessage(msg, filter, first, last, remove & PM_REMOVE, false);
}

bool TWndAPI::PostMessage(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    TWndState& s = WndState();
    TMsg m;
    m.Window = window;
    m.Message = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    {
        std::lock_guard guard(s.QueueLock);
        s.Queue.emplace_back(m, nullptr);
    }
    WakeMainLoop();
    return true;
}

intptr_t TWndAPI::SendMessage(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (!IsMainThread()) {
        TWndState& s = WndState();
        TSentMessage sent;
        TMsg m;
        m.Window = window;
        m.Message = msg;
        m.WParam = wParam;
        m.LParam = lParam;
        std::unique_lock guard(s.QueueLock);
        s.Queue.emplace_back(m, &sent);
        guard.unlock();
        WakeMainLoop();
        guard.lock();
        s.SentDone.wait(guard, [&] { return sent.Done; });
        return sent.Result;
    }
    TWndRecord* r = FindWindow(window);
    if (!r)
        return 0;
    return CallWindowProc(r->Proc, window, msg, wParam, lParam);
}

bool TWndAPI::SendNotifyMessage(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                intptr_t lParam)
{
    if (!IsMainThread())
        return PostMessage(window, msg, wParam, lParam);
    SendMessage(window, msg, wParam, lParam);
    return true;
}

bool TWndAPI::TranslateMessage(const TMsg&)
{
    return false;
}

intptr_t TWndAPI::DispatchMessage(const TMsg& msg)
{
    TWndRecord* r = FindWindow(msg.Window);
    if (!r)
        return 0;
    return CallWindowProc(r->Proc, msg.Window, msg.Message, msg.WParam, msg.LParam);
}

int32_t TWndAPI::GetWindowText(UnicodeString& text, TWndHandle window)
{
    SDL_Window* w = SDLWindowOf(window);
    text = w ? FromOsText(SDL_GetWindowTitle(w)) : UnicodeString();
    return int32_t(text.size());
}

bool TWndAPI::SetWindowText(TWndHandle window, const UnicodeString& text)
{
    SDL_Window* w = SDLWindowOf(window);
    if (!w)
        return false;
    SDL_SetWindowTitle(w, ToOsText(text).c_str());
    return true;
}

intptr_t TWndAPI::GetWindowLongPtr(TWndHandle window, int32_t index)
{
    TWndRecord* r = FindWindow(window);
    if (!r)
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return intptr_t(r->Proc);
    case GWLP_HWNDPARENT: return intptr_t(r->Parent);
    case GWLP_ID: return r->Id;
    case GWL_STYLE: return intptr_t(r->Style);
    case GWL_EXSTYLE: return intptr_t(r->ExStyle);
    case GWLP_USERDATA: return r->UserData;
    default: return 0;
    }
}

intptr_t TWndAPI::SetWindowLongPtr(TWndHandle window, int32_t index, intptr_t value)
{
    TWndRecord* r = FindWindow(window);
    if (!r)
        return 0;
    const intptr_t old = GetWindowLongPtr(window, index);
    switch (index) {
    case GWLP_WNDPROC: r->Proc = reinterpret_cast<TWndProc>(value); break;
    case GWLP_HWNDPARENT: r->Parent = TWndHandle(value); break;
    case GWLP_ID: r->Id = value; break;
    case GWL_STYLE: r->Style = uint32_t(value); break;
    case GWL_EXSTYLE: r->ExStyle = uint32_t(value); break;
    case GWLP_USERDATA: r->UserData = value; break;
    default: return 0;
    }
    return old;
}

bool TWndAPI::GetWindowBounds(TRect& r, TWndHandle window)
{
    TWndRecord* rec = FindWindow(window);
    SDL_Window* w = SDLWindowOf(window);
    if (!rec || !w)
        return false;
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) {
        r = rec->NormalBounds;
        return true;
    }
    int x = 0, y = 0, cx = 0, cy = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &cx, &cy);
    r = {x, y, x + cx, y + cy};
    rec->NormalBounds = r;
    return true;
}

int32_t TWndAPI::MessageBox(TWndHandle window, const UnicodeString& text,
                            const UnicodeString& caption, uint32_t type)
{
    struct TButtonSet {
        uint32_t Type;
        int Count;
        SDL_MessageBoxButtonData Buttons[3];
    };
    static const TButtonSet kSets[] = {
        {MB_OK, 1, {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"}}},
        {MB_OKCANCEL,
         2,
         {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}}},
        {MB_YESNOCANCEL,
         3,
         {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
          {0, IDNO, "No"},
          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}}},
        {MB_YESNO,
         2,
         {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}}},
    };
    const TButtonSet* set = &kSets[0];
    for (const TButtonSet& s : kSets)
        if (s.Type == (type & 0xF))
            set = &s;
    const std::string title = ToOsText(caption), message = ToOsText(text);
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = SDLWindowOf(window);
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = set->Count;
    data.buttons = set->Buttons;
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen <= 0)
        return set->Type == MB_OK ? IDOK : IDCANCEL;
    return chosen;
}

uint32_t TWndAPI::RegisterWindowMessage(const UnicodeString& name)
{
    TWndState& s = WndState();
    std::lock_guard guard(s.QueueLock);
    auto it = s.MessageNames.find(name);
    if (it != s.MessageNames.end())
        return it->second;
    const uint32_t id = s.NextMessageName++;
    s.MessageNames[name] = id;
    return id;
}

bool TWndAPI::IsWindow(TWndHandle window)
{
    return FindWindow(window) != nullptr;
}

bool TWndAPI::SetWindowBounds(TWndHandle window, const TRect& r)
{
    TWndRecord* rec = FindWindow(window);
    SDL_Window* w = SDLWindowOf(window);
    if (!rec || !w)
        return false;
    SDL_SetWindowPosition(w, r.Left, r.Top);
    SDL_SetWindowSize(w, std::max(r.Width(), 1), std::max(r.Height(), 1));
    rec->NormalBounds = r;
    return true;
}

// Subclassing

namespace {

// One subclassed window, newest first in the chain.
class TWndHook : public TRefObject {
public:
    TWndHook* Next = nullptr;
    TWndHandle Window = 0;
    THookMethod Handler;
    TWndProc PreviousProc = nullptr;
};

TWndHook* GWndHooks = nullptr;

TWndHook* FindWndHook(TWndHandle window)
{
    for (TWndHook* h = GWndHooks; h; h = h->Next)
        if (h->Window == window)
            return h;
    return nullptr;
}

void UnlinkWndHook(TWndHook* hook)
{
    for (TWndHook** p = &GWndHooks; *p; p = &(*p)->Next)
        if (*p == hook) {
            *p = hook->Next;
            Free(hook);
            return;
        }
}

intptr_t SharedSubclassProc(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// Puts the previous procedure back when nobody subclassed the window on top, and forgets the
// hook; otherwise the hook stays and keeps forwarding.
void TryUnhook(TWndHook* hook)
{
    const TWndHandle window = hook->Window;
    if (WndAPI->IsWindow(window)) {
        if (WndAPI->GetWindowLongPtr(window, GWLP_WNDPROC) !=
            reinterpret_cast<intptr_t>(&SharedSubclassProc))
            return;
        WndAPI->SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(hook->PreviousProc));
    }
    UnlinkWndHook(hook);
}

intptr_t SharedSubclassProc(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    TWndHook* hook = FindWndHook(window);
    if (!hook)
        return 0;
    auto keep = TRef<TWndHook>::Share(hook);  // the handler may unhook it
    intptr_t result;
    if (hook->Handler) {
        result = CallHookMethod(hook->Handler, window, msg, wParam, lParam);
        if (msg != WM_DESTROY)
            return result;
        hook->Handler = nullptr;
    } else {
        result = WndAPI->CallWindowProc(hook->PreviousProc, window, msg, wParam, lParam);
    }
    if (FindWndHook(window) == hook)
        TryUnhook(hook);
    return result;
}

}  // namespace

TWndProc SubclassWindow(TWndHandle window, const THookMethod& handler)
{
    KOV_ASSERT_MSG(IsMainThread(), "SubclassWindow: not the main thread");
    KOV_ASSERT_MSG(WndAPI->IsWindow(window), "SubclassWindow: no window");
    // The shared procedure serves the newest hook of a window: a second one would call itself
    // through the first one's previous procedure for ever.
    KOV_ASSERT_MSG(!FindWndHook(window), "SubclassWindow: the window is subclassed already");
    auto* hook = new TWndHook;
    hook->Window = window;
    hook->Handler = handler;
    hook->Next = GWndHooks;
    GWndHooks = hook;
    hook->PreviousProc = reinterpret_cast<TWndProc>(WndAPI->SetWindowLongPtr(
        window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&SharedSubclassProc)));
    return hook->PreviousProc;
}

void UnsubclassWindow(TWndHandle window, TWndProc previous)
{
    KOV_ASSERT_MSG(IsMainThread(), "UnsubclassWindow: not the main thread");
    KOV_ASSERT_MSG(previous != nullptr, "UnsubclassWindow: no previous procedure");
    TWndHook* hook = FindWndHook(window);
    if (!hook)
        return;
    KOV_ASSERT_MSG(hook->PreviousProc == previous,
                   "UnsubclassWindow: not the procedure SubclassWindow replaced");
    hook->Handler = nullptr;
    TryUnhook(hook);
}

intptr_t CallHookMethod(const THookMethod& handler, TWndHandle window, uint32_t msg,
                        uintptr_t wParam, intptr_t lParam)
{
    if (!handler)
        return 0;
    const THookMethodRecord rec{window, msg, wParam, lParam};
    return intptr_t(handler(rec));
}

void InitWndAPIModule()
{
    WndAPI = &GDefaultWndAPI;
    if (!WndState().WakeEvent)
        WndState().WakeEvent = SDL_RegisterEvents(1);
}

void FinishWndAPIModule()
{
    TWndState& s = WndState();
    std::vector<TWndHandle> open;
    for (auto& [handle, record] : s.Windows)
        open.push_back(handle);
    for (TWndHandle h : open)
        WndAPI->DestroyWindow(h);
    while (GWndHooks)
        UnlinkWndHook(GWndHooks);
    std::lock_guard guard(s.QueueLock);
    s.Queue.clear();
}

}  // namespace kov
