// SDLX11Keymap - the characters of keys pressed through a mapping that lasted only for them.
// Built outside the library's unity batches: Xlib's macros (None, Status, Bool...) must not
// reach the other modules.
#include "SDLX11Keymap.h"
#include "qxXLib.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <functional>
#include <type_traits>
#include <vector>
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

// The X server's RECORD extension, bound at run time from libXtst (its header is not needed:
// these are its types as the library has them).
using XRecordClientSpec = unsigned long;
using XRecordContext = unsigned long;
struct XRecordRange8 {
    unsigned char first, last;
};
struct XRecordRange16 {
    unsigned short first, last;
};
struct XRecordExtRange {
    XRecordRange8 ext_major;
    XRecordRange16 ext_minor;
};
struct XRecordRange {
    XRecordRange8 core_requests, core_replies;
    XRecordExtRange ext_requests, ext_replies;
    XRecordRange8 delivered_events, device_events, errors;
    Bool client_started, client_died;
};
struct XRecordInterceptData {
    XID id_base;
    Time server_time;
    unsigned long client_seq;
    int category;
    Bool client_swapped;
    unsigned char* data;
    unsigned long data_len;  // in 4-byte units
};
using XRecordInterceptProc = void (*)(XPointer, XRecordInterceptData*);
constexpr XRecordClientSpec kRecordAllClients = 3;
constexpr int kRecordFromServer = 0, kRecordFromClient = 1, kRecordEndOfData = 5;
constexpr int kRecordFromServerTime = 1;

struct TRecordLib {
    Status (*QueryVersion)(Display*, int*, int*) = nullptr;
    XRecordRange* (*AllocRange)() = nullptr;
    XRecordContext (*CreateContext)(Display*, int, XRecordClientSpec*, int, XRecordRange**,
                                    int) = nullptr;
    Status (*EnableContextAsync)(Display*, XRecordContext, XRecordInterceptProc,
                                 XPointer) = nullptr;
    void (*ProcessReplies)(Display*) = nullptr;
    void (*FreeData)(XRecordInterceptData*) = nullptr;
    Status (*DisableContext)(Display*, XRecordContext) = nullptr;
    Status (*FreeContext)(Display*, XRecordContext) = nullptr;
};

const TRecordLib* RecordLib()
{
    static const TRecordLib* lib = []() -> const TRecordLib* {
        void* h = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return nullptr;
        static TRecordLib t;
        bool ok = true;
        auto bind = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(h, name));
            ok = ok && entry;
        };
        bind(t.QueryVersion, "XRecordQueryVersion");
        bind(t.AllocRange, "XRecordAllocRange");
        bind(t.CreateContext, "XRecordCreateContext");
        bind(t.EnableContextAsync, "XRecordEnableContextAsync");
        bind(t.ProcessReplies, "XRecordProcessReplies");
        bind(t.FreeData, "XRecordFreeData");
        bind(t.DisableContext, "XRecordDisableContext");
        bind(t.FreeContext, "XRecordFreeContext");
        return ok ? &t : nullptr;
    }();
    return lib;
}

// An X error of the record's context (a server that refuses the record to us) means no
// record, not the end of the program (Xlib's default handler exits).
bool GRecordRefused = false;
int NoteRecordError(Display*, XErrorEvent*)
{
    GRecordRefused = true;
    return 0;
}

// A key's symbols as the last core request that mapped it gave them (group 1, then group 2).
// Keys no such request touched, or that the keyboard extension changed since, are the
// layout's: SDL translates them.
struct TCoreKey {
    bool Mapped = false;
    uint32_t Syms[4] = {};
};

// A key press as the server handled it, with its key's core symbols at that moment.
struct TRecordedPress {
    uint32_t Time = 0;
    uint32_t Code = 0;
    TCoreKey Key;
};

// Presses kept for the window to match; the window takes its own within moments.
constexpr size_t kKeptPresses = 4096;

// Watches, through the RECORD extension, the requests that change key symbols and the key
// presses, in the order the server carried them out: a press's symbols are then exact,
// however late the window reads the press and however often the key was mapped since.
class TKeyRecorder {
public:
    ~TKeyRecorder() { Stop(); }
    bool Start();
    void Stop();
    // The press of code at time (the server's), waiting for the record to bring it: false when
    // it does not come (the press was not the keyboard's, or the record ended).
    bool PressAt(uint32_t code, uint32_t time, TCoreKey& key);
    // Whether a core request ever mapped code (a key typing tools borrow).
    bool EverMapped(uint32_t code);

private:
    static void Intercept(XPointer self, XRecordInterceptData* data);
    void Take(const XRecordInterceptData& d);
    void Run();

    const TXLib* X = nullptr;
    const TRecordLib* R = nullptr;
    Display* Control = nullptr;  // main thread: creates and ends the context
    Display* Data = nullptr;     // the record thread: the recorded data
    XRecordContext Context = 0;
    int XkbOpcode = -1;
    int Wake[2] = {-1, -1};
    std::thread Thread;
    TCoreKey Keys[256];  // the record thread's
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<TRecordedPress> Presses;
    bool Borrowed[256] = {};
    bool Ended = false;
};

bool TKeyRecorder::Start()
{
    X = XLib();
    R = RecordLib();
    if (!X || !R || !(Control = X->OpenDisplay(nullptr)))
        return false;
    int major = 0, minor = 0;
    if (!R->QueryVersion(Control, &major, &minor) || !(Data = X->OpenDisplay(nullptr)) ||
        pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Stop();
        return false;
    }
    int event = 0, error = 0, kbMajor = XkbMajorVersion, kbMinor = XkbMinorVersion;
    if (!X->XkbQueryExtension(Control, &XkbOpcode, &event, &error, &kbMajor, &kbMinor))
        XkbOpcode = -1;
    XRecordRange* range = R->AllocRange();
    if (!range) {
        Stop();
        return false;
    }
    range->core_requests = {X_ChangeKeyboardMapping, X_ChangeKeyboardMapping};
    range->device_events = {KeyPress, KeyPress};
    if (XkbOpcode > 0) {
        range->ext_requests.ext_major = {uint8_t(XkbOpcode), uint8_t(XkbOpcode)};
        range->ext_requests.ext_minor = {X_kbSetMap, X_kbGetKbdByName};
    }
    XRecordClientSpec clients = kRecordAllClients;
    // Xlib's error handler is the process's: ours stands in only while the context is made (on
    // the main thread, where SDL's connection is used too, before any window exists).
    using THandler = int (*)(Display*, XErrorEvent*);
    static const auto setHandler = reinterpret_cast<THandler (*)(THandler)>(
        dlsym(dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL), "XSetErrorHandler"));
    if (!setHandler) {
        X->Free(range);
        Stop();
        return false;
    }
    GRecordRefused = false;
    const THandler previous = setHandler(&NoteRecordError);
    Context = R->CreateContext(Control, kRecordFromServerTime, &clients, 1, &range, 1);
    X->Free(range);
    X->Sync(Control, False);
    setHandler(previous);
    if (GRecordRefused)
        Context = 0;
    if (!Context || !R->EnableContextAsync(Data, Context, &Intercept, XPointer(this))) {
        Stop();
        return false;
    }
    X->Flush(Data);
    Thread = std::thread([this] { Run(); });
    return true;
}

void TKeyRecorder::Stop()
{
    if (Thread.joinable()) {
        // Ending the context ends the data connection's stream, which the thread reads; the
        // wake-up ends its wait when the server has gone.
        R->DisableContext(Control, Context);
        X->Sync(Control, False);
        [[maybe_unused]] const ssize_t n = write(Wake[1], "e", 1);
        Thread.join();
    }
    if (Context && Control) {
        R->FreeContext(Control, Context);
        X->Sync(Control, False);
    }
    Context = 0;
    for (Display** d : {&Data, &Control})
        if (*d) {
            X->CloseDisplay(*d);
            *d = nullptr;
        }
    for (int& fd : Wake)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

void TKeyRecorder::Intercept(XPointer self, XRecordInterceptData* data)
{
    auto* r = reinterpret_cast<TKeyRecorder*>(self);
    r->Take(*data);
    r->R->FreeData(data);
}

// A 16- or 32-bit field of recorded data, in the byte order of the client that sent it.
uint32_t Card32(const unsigned char* p, bool swapped)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swapped ? __builtin_bswap32(v) : v;
}
uint16_t Card16(const unsigned char* p, bool swapped)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swapped ? __builtin_bswap16(v) : v;
}

void TKeyRecorder::Take(const XRecordInterceptData& d)
{
    const unsigned char* p = d.data;
    const size_t size = size_t(d.data_len) * 4;
    if (d.category == kRecordEndOfData) {
        std::lock_guard guard(Lock);
        Ended = true;
        Arrived.notify_all();
        return;
    }
    if (!p || size < 8)
        return;
    if (d.category == kRecordFromServer && (p[0] & 0x7F) == KeyPress) {
        // A device event, in our own byte order.
        TRecordedPress press;
        press.Code = p[1];
        press.Time = Card32(p + 4, false);
        press.Key = Keys[press.Code];
        std::lock_guard guard(Lock);
        Presses.push_back(press);
        while (Presses.size() > kKeptPresses)
            Presses.pop_front();
        Arrived.notify_all();
        return;
    }
    if (d.category != kRecordFromClient)
        return;
    const bool swapped = d.client_swapped;
    if (p[0] == X_ChangeKeyboardMapping) {
        // Code, key count, length; first key code, symbols per key; then the symbols.
        const unsigned count = p[1], first = p[4], per = p[5];
        if (per == 0 || size < 8 + size_t(count) * per * 4)
            return;
        std::lock_guard guard(Lock);
        for (unsigned i = 0; i < count && first + i < 256; ++i) {
            TCoreKey& k = Keys[first + i];
            k.Mapped = true;
            for (unsigned j = 0; j < 4; ++j)
                k.Syms[j] = j < per ? Card32(p + 8 + (size_t(i) * per + j) * 4, swapped) : 0;
            Borrowed[first + i] = true;
        }
        return;
    }
    if (XkbOpcode > 0 && p[0] == XkbOpcode) {
        // The keyboard extension sets the keys' symbols itself: they are the layout's again.
        if (p[1] == X_kbGetKbdByName) {
            for (TCoreKey& k : Keys)
                k.Mapped = false;
        } else if (p[1] == X_kbSetMap && size >= 16 &&
                   (Card16(p + 6, swapped) & XkbKeySymsMask)) {
            // The first key with symbols and their count are bytes 14 and 15.
            for (unsigned i = 0; i < p[15] && p[14] + i < 256; ++i)
                Keys[p[14] + i].Mapped = false;
        }
    }
}

void TKeyRecorder::Run()
{
    pollfd fds[2] = {{X->ConnectionNumberOf(Data), POLLIN, 0}, {Wake[0], POLLIN, 0}};
    for (;;) {
        R->ProcessReplies(Data);
        {
            std::lock_guard guard(Lock);
            if (Ended)
                break;
        }
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if (fds[1].revents & POLLIN) {
            // Asked to end: what the server still sends up to the end of the stream is read
            // (a second at most), then the connection is left.
            pollfd data = fds[0];
            while (poll(&data, 1, 1000) > 0 && !(data.revents & (POLLERR | POLLHUP))) {
                R->ProcessReplies(Data);
                std::lock_guard guard(Lock);
                if (Ended)
                    break;
            }
            break;
        }
    }
    std::lock_guard guard(Lock);
    Ended = true;
    Arrived.notify_all();
}

bool TKeyRecorder::PressAt(uint32_t code, uint32_t time, TCoreKey& key)
{
    std::unique_lock lock(Lock);
    const auto deadline = std::chrono::steady_clock::now() + kSyncWait;
    for (;;) {
        // The window reads its presses in the server's order: those before its own went to
        // other windows (or were swallowed on the way) and are not looked at again.
        for (size_t i = 0; i < Presses.size(); ++i)
            if (Presses[i].Code == code && Presses[i].Time == time) {
                key = Presses[i].Key;
                Presses.erase(Presses.begin(), Presses.begin() + ptrdiff_t(i) + 1);
                return true;
            }
        if (Ended || Arrived.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

bool TKeyRecorder::EverMapped(uint32_t code)
{
    std::lock_guard guard(Lock);
    return code < 256 && Borrowed[code];
}

// The symbol a key with these core symbols types under the modifiers of state: the second
// group's pair when a group other than the first is on and the key has one; of a pair, Shift
// (or Caps Lock for a letter's pair of cases) takes the second. A key given one symbol types
// it as given, a capital too (the server would read a lone capital as its small letter, yet a
// typing tool maps the very letter it types), and its capital with Shift or Caps Lock.
uint32_t CoreSymbol(const TCoreKey& key, unsigned state, const TXLib* x)
{
    const bool second = ((state >> 13) & 3) != 0 && (key.Syms[2] || key.Syms[3]);
    const KeySym k1 = key.Syms[second ? 2 : 0], k2 = key.Syms[second ? 3 : 1];
    KeySym lower = k1, upper = k1;
    x->ConvertCase(k1, &lower, &upper);
    const bool shift = state & ShiftMask, lock = state & LockMask;
    if (k2 == NoSymbol)
        return uint32_t(shift || lock ? upper : k1);
    const bool letters = lower == k1 && upper == k2 && lower != upper;
    return uint32_t((letters ? shift != lock : shift) ? k2 : k1);
}

// The character a keysym types: Latin-1's keysyms are their code points, others carry theirs
// above 0x01000000 (how typing tools name any character); the older keysyms of other scripts
// go through libxkbcommon's table where it is installed. 0 for keys that type no character
// (control keys, function keys, dead keys).
char32_t CharOfKeysym(uint32_t sym)
{
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return sym;
    if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
        const char32_t c = sym - 0x01000000;
        return c >= 0xD800 && c <= 0xDFFF ? 0 : c;
    }
    using TToUtf32 = uint32_t (*)(uint32_t);
    static const TToUtf32 toUtf32 = [] {
        void* h = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
        return h ? reinterpret_cast<TToUtf32>(dlsym(h, "xkb_keysym_to_utf32")) : nullptr;
    }();
    const char32_t c = toUtf32 && sym < 0x01000000 ? toUtf32(sym) : 0;
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) ? 0 : c;
}

std::unique_ptr<TKeyRecorder> GKeyRecorder;
std::unique_ptr<TKeymapWatch> GKeymapWatch;
std::vector<std::pair<TRefusedKeyNotice*, std::function<void()>>> GRefusedNotices;

void NoticeRefusedKey()
{
    if (!GRefusedNotices.empty() && GRefusedNotices.back().second)
        GRefusedNotices.back().second();
}

SDL_Event TextEvent(char32_t c)
{
    SDL_Event text;
    SDL_zero(text);
    text.text.type = SDL_TEXTINPUT;
    text.text.timestamp = SDL_GetTicks();
    SDL_Window* focus = SDL_GetKeyboardFocus();
    text.text.windowID = focus ? SDL_GetWindowID(focus) : 0;
    // SDL's text is UTF-8 of code points: a character past U+FFFF is one four-byte sequence
    // (the project's UTF-16 conversion writes each surrogate on its own, which SDL's readers
    // take as two broken characters).
    char* p = text.text.text;
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    *p = 0;
    return text;
}

// Moves from SDL's queue into events what SDL made of the X event just read (everything up to
// the next X event), without SDL's characters; its key press gets keysym (an SDL key code is
// the character the key types).
void TakeSDLEventsOfPress(std::vector<SDL_Event>& events, SDL_Keycode keysym)
{
    SDL_Event next[16];
    const int queued = SDL_PeepEvents(next, 16, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    int own = 0;
    while (own < queued && next[own].type != SDL_SYSWMEVENT)
        ++own;
    // The press's events lead the queue: the X event was just taken from its head.
    const int taken = SDL_PeepEvents(next, own, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < taken; ++i) {
        SDL_Event& e = next[i];
        if (e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING)
            continue;
        if (e.type == SDL_KEYDOWN)
            e.key.keysym.sym = keysym;
        events.push_back(e);
    }
}

}  // namespace

void StartX11KeymapWatch()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (GKeyRecorder || GKeymapWatch || !driver || std::strcmp(driver, "x11") != 0)
        return;
    auto recorder = std::make_unique<TKeyRecorder>();
    if (recorder->Start()) {
        GKeyRecorder = std::move(recorder);
    } else {
        auto watch = std::make_unique<TKeymapWatch>();
        if (!watch->Start())
            return;
        GKeymapWatch = std::move(watch);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void StopX11KeymapWatch()
{
    if (!GKeyRecorder && !GKeymapWatch)
        return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    GKeyRecorder.reset();
    GKeymapWatch.reset();
}

bool X11KeymapRecorded()
{
    return GKeyRecorder != nullptr;
}

TRefusedKeyNotice::TRefusedKeyNotice(std::function<void()> handler)
{
    GRefusedNotices.emplace_back(this, std::move(handler));
}

TRefusedKeyNotice::~TRefusedKeyNotice()
{
    std::erase_if(GRefusedNotices, [this](const auto& n) { return n.first == this; });
}

bool RetypeRemappedKey(const SDL_Event& event, std::vector<SDL_Event>& events)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || (!GKeyRecorder && !GKeymapWatch) ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // A chord with Ctrl, Alt or the logo key is a command, not typing; a press another
    // program sent is nobody's typing either.
    if (x.type != KeyPress || x.xkey.send_event ||
        (x.xkey.state & (ControlMask | Mod1Mask | Mod4Mask)) || !SDL_IsTextInputActive())
        return false;
    const uint32_t code = x.xkey.keycode, time = uint32_t(x.xkey.time);
    if (GKeyRecorder) {
        TCoreKey key;
        if (!GKeyRecorder->PressAt(code, time, key)) {
            // Not in the record in time: only a key typing tools borrow is in doubt, and its
            // character is refused rather than guessed.
            if (!GKeyRecorder->EverMapped(code))
                return false;
            TakeSDLEventsOfPress(events, SDLK_UNKNOWN);
            NoticeRefusedKey();
            return true;
        }
        if (!key.Mapped)
            return false;  // the layout's key: SDL's
        const uint32_t sym = CoreSymbol(key, x.xkey.state, XLib());
        const char32_t c = CharOfKeysym(sym);
        if (sym != NoSymbol && c == 0)
            return false;  // a key that types no character (an arrow, Return): SDL knows it
        // SDL read the key under whatever mapping was current when it got to it (often the
        // next letter's): its character is replaced by the press's own, and a key that had no
        // symbol when pressed types nothing.
        TakeSDLEventsOfPress(events, c ? SDL_Keycode(c) : SDLK_UNKNOWN);
        if (c)
            events.push_back(TextEvent(c));
        return true;
    }
    // Without the record: what SDL made of the same press lies behind it in the queue, up to
    // the next X event: a character, or a key it knows (Shift, an arrow), and the press is SDL's.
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
    const bool shifted = (x.xkey.state & ShiftMask) != 0;
    const char32_t c = CharOfKeysym(GKeymapWatch->SymbolAt(code, time, shifted));
    if (c == 0)
        return false;
    events.push_back(TextEvent(c));
    return true;
}

}  // namespace kov
