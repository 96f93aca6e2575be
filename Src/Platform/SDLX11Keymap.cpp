// SDLX11Keymap - the characters of keys pressed through a mapping that lasted only for them.
// Built outside the library's unity batches: Xlib's macros (None, Status, Bool...) must not
// reach the other modules.
#include "SDLX11Keymap.h"
#include "qxUTF8.h"
#include "qxXLib.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace kov {

namespace {

// A key's symbols after a change of the mapping, stamped with the server's time of the change.
struct TKeyChange {
    uint32_t Time = 0;
    uint32_t Code = 0;
    uint32_t Plain = 0;  // 0 (NoSymbol): the key lost its symbols, or they are not known
    uint32_t Shifted = 0;
};

// Enough for a whole layout's change and the presses since; older changes tell nothing new.
constexpr size_t kKeptChanges = 2048;
// How long a press waits for the watch to read what the server did before the press.
constexpr auto kSyncWait = std::chrono::milliseconds(250);

// Whether a queued event is a later change of the keyboard's symbols.
Bool IsLaterChange(Display*, XEvent* e, XPointer seen)
{
    if (e->type == MappingNotify && e->xmapping.request == MappingKeyboard)
        *reinterpret_cast<bool*>(seen) = true;
    return False;  // only looked at: the queue stays as it is
}

class TKeymapWatch {
public:
    ~TKeymapWatch() { Stop(); }
    bool Start();
    void Stop();
    // Once the watch has read every change the server made before now: the symbol of key code
    // under the mapping in effect at time (the server's), shifted or not; 0 when unknown.
    uint32_t SymbolAt(uint32_t code, uint32_t time, bool shifted);

private:
    void Run();
    void ReadQueued();
    void Fetch(const XMappingEvent& e);

    const TXLib* X = nullptr;
    Display* Dpy = nullptr;
    int EventBase = 0;
    uint32_t LastChangeTime = 0;  // of the last keyboard extension's notice of a change
    int Wake[2] = {-1, -1};
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Synced;
    std::deque<TKeyChange> Changes;  // in the server's order
    uint64_t SyncAsked = 0;
    uint64_t SyncDone = 0;
    bool Ending = false;
    bool Ended = false;
};

bool TKeymapWatch::Start()
{
    X = XLib();
    if (!X || !(Dpy = X->OpenDisplay(nullptr)))
        return false;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!X->XkbQueryExtension(Dpy, &opcode, &EventBase, &error, &major, &minor) ||
        pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        X->CloseDisplay(Dpy);
        Dpy = nullptr;
        return false;
    }
    // Only the keyboard extension's notices carry the time of a change: each keyboard's comes
    // just before the core notice (one a change, which every client gets), the core keyboard's
    // first.
    X->XkbSelectEvents(Dpy, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    X->Sync(Dpy, False);
    Thread = std::thread([this] { Run(); });
    return true;
}

void TKeymapWatch::Stop()
{
    if (Thread.joinable()) {
        {
            std::lock_guard guard(Lock);
            Ending = true;
        }
        [[maybe_unused]] const ssize_t n = write(Wake[1], "e", 1);
        Thread.join();
    }
    for (int& fd : Wake)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    if (Dpy) {
        X->CloseDisplay(Dpy);
        Dpy = nullptr;
    }
}

void TKeymapWatch::Fetch(const XMappingEvent& e)
{
    if (e.request != MappingKeyboard || e.count <= 0)
        return;
    int per = 0;
    KeySym* syms = X->GetKeyboardMapping(Dpy, KeyCode(e.first_keycode), e.count, &per);
    // The answer tells the mapping when the server read the question: after a later change
    // that came meanwhile it is not this change's, and the keys are taken as unknown (a
    // letter lost rather than a wrong one typed).
    bool later = false;
    XEvent ignored;
    X->CheckIfEvent(Dpy, &ignored, &IsLaterChange, reinterpret_cast<XPointer>(&later));
    std::lock_guard guard(Lock);
    for (int i = 0; i < e.count; ++i) {
        TKeyChange c;
        c.Time = LastChangeTime;
        c.Code = uint32_t(e.first_keycode + i);
        if (syms && !later) {
            c.Plain = per > 0 ? uint32_t(syms[i * per]) : 0;
            c.Shifted = per > 1 ? uint32_t(syms[i * per + 1]) : 0;
        }
        Changes.push_back(c);
    }
    while (Changes.size() > kKeptChanges)
        Changes.pop_front();
    if (syms)
        X->Free(syms);
}

void TKeymapWatch::ReadQueued()
{
    while (X->Pending(Dpy) > 0) {
        XEvent e;
        X->NextEvent(Dpy, &e);
        const auto* x = reinterpret_cast<const XkbEvent*>(&e);
        if (e.type == EventBase && x->any.xkb_type == XkbMapNotify)
            LastChangeTime = uint32_t(x->map.time);
        else if (e.type == MappingNotify)
            Fetch(e.xmapping);
    }
}

void TKeymapWatch::Run()
{
    pollfd fds[2] = {{X->ConnectionNumberOf(Dpy), POLLIN, 0}, {Wake[0], POLLIN, 0}};
    for (;;) {
        ReadQueued();
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if (!(fds[1].revents & POLLIN))
            continue;
        char drain[64];
        while (read(Wake[0], drain, sizeof drain) > 0) {
        }
        uint64_t asked;
        {
            std::lock_guard guard(Lock);
            if (Ending)
                break;
            asked = SyncAsked;
        }
        // A round trip: every change the server made before it is in our queue after it.
        X->Sync(Dpy, False);
        ReadQueued();
        std::lock_guard guard(Lock);
        SyncDone = asked;
        Synced.notify_all();
    }
    std::lock_guard guard(Lock);
    Ended = true;
    Synced.notify_all();
}

uint32_t TKeymapWatch::SymbolAt(uint32_t code, uint32_t time, bool shifted)
{
    std::unique_lock lock(Lock);
    if (!Ended) {
        const uint64_t target = ++SyncAsked;
        lock.unlock();
        [[maybe_unused]] const ssize_t n = write(Wake[1], "s", 1);
        lock.lock();
        Synced.wait_for(lock, kSyncWait, [&] { return SyncDone >= target || Ended; });
    }
    const TKeyChange* found = nullptr;
    for (const TKeyChange& c : Changes) {
        if (c.Code != code)
            continue;
        // Changes in the press's own millisecond count when they gave the key a symbol: a
        // typing tool maps, presses and maps back within one.
        const int32_t after = int32_t(c.Time - time);
        if (after < 0 || (after == 0 && c.Plain != 0))
            found = &c;
    }
    if (!found)
        return 0;
    return shifted && found->Shifted != 0 ? found->Shifted : found->Plain;
}

// The character a keysym types: Latin-1's keysyms are their code points, others carry theirs
// above 0x01000000 (how typing tools name any character).
char32_t CharOfKeysym(uint32_t sym)
{
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return sym;
    if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
        const char32_t c = sym - 0x01000000;
        return c >= 0xD800 && c <= 0xDFFF ? 0 : c;
    }
    return 0;
}

std::unique_ptr<TKeymapWatch> GKeymapWatch;

}  // namespace

void StartX11KeymapWatch()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (GKeymapWatch || !driver || std::strcmp(driver, "x11") != 0)
        return;
    auto watch = std::make_unique<TKeymapWatch>();
    if (!watch->Start())
        return;
    GKeymapWatch = std::move(watch);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void StopX11KeymapWatch()
{
    if (!GKeymapWatch)
        return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    GKeymapWatch.reset();
}

bool TextOfRemappedKey(const SDL_Event& event, SDL_Event& text)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || !GKeymapWatch ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // A chord with Ctrl, Alt or the logo key is a command, not typing.
    if (x.type != KeyPress || (x.xkey.state & (ControlMask | Mod1Mask | Mod4Mask)) ||
        !SDL_IsTextInputActive())
        return false;
    const uint32_t code = x.xkey.keycode, time = uint32_t(x.xkey.time);
    const bool shifted = (x.xkey.state & ShiftMask) != 0;
    // What SDL made of the same press lies behind it in the queue, up to the next X event: a
    // character, or a key it knows (Shift, an arrow), and the press is SDL's.
    SDL_Event next[8];
    const int queued = SDL_PeepEvents(next, 8, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < queued; ++i) {
        const uint32_t type = next[i].type;
        if (type == SDL_SYSWMEVENT)
            break;
        if (type == SDL_TEXTINPUT || type == SDL_TEXTEDITING ||
            (type == SDL_KEYDOWN && next[i].key.keysym.sym != SDLK_UNKNOWN))
            return false;
    }
    const char32_t c = CharOfKeysym(GKeymapWatch->SymbolAt(code, time, shifted));
    if (c == 0)
        return false;
    SDL_zero(text);
    text.text.type = SDL_TEXTINPUT;
    text.text.timestamp = SDL_GetTicks();
    SDL_Window* focus = SDL_GetKeyboardFocus();
    text.text.windowID = focus ? SDL_GetWindowID(focus) : 0;
    UnicodeString units;
    if (c < 0x10000) {
        units = char16_t(c);
    } else {
        units = char16_t(0xD800 + ((c - 0x10000) >> 10));
        units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const std::string utf8 = UnicodeToUTF8(units);  // at most 4 bytes: the field holds 32
    std::memcpy(text.text.text, utf8.c_str(), utf8.size() + 1);
    return true;
}

}  // namespace kov
