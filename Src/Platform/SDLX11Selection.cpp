// SDLX11Selection - the X clipboard's text as another program holds it, read on a connection of
// our own.
// Built outside the library's unity batches: Xlib's macros (None, Status, Bool...) must not
// reach the other modules.
#include "SDLX11Selection.h"
#include "qxXLib.h"
#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace kov {

namespace {

// A property is read in pieces of this many 32-bit units (1 MiB).
constexpr long kReadPieceUnits = 256 * 1024;
// While waiting, SDL's events are pumped this often (milliseconds).
constexpr int kPumpEveryMs = 50;

struct TSelectionLink {
    const TXLib* X = nullptr;
    Display* D = nullptr;
    Window Root = 0;
    Atom Clipboard = 0, Utf8 = 0, Incr = 0, Target = 0;
    Window SdlOwner = 0;    // SDL's window, once this program took the clipboard
    Window StuckOwner = 0;  // an owner that missed the limit last time
    // The XFixes event that tells of a new owner of the clipboard (0: not watched).
    int OwnerEvent = 0;
    bool OwnerChanged = false;  // such an event came and was not yet taken
};

TSelectionLink GLink;
bool GLinkTried = false;

// The server tells this connection of each new owner of the clipboard (every copy of any
// program takes the selection anew), through the XFixes extension when libXfixes and the
// server have it; the event's number is kept in l.OwnerEvent.
void WatchOwner(TSelectionLink& l)
{
    using TQuery = Bool (*)(Display*, int*, int*);
    using TSelect = void (*)(Display*, Window, Atom, unsigned long);
    static void* lib = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return;
    auto query = reinterpret_cast<TQuery>(dlsym(lib, "XFixesQueryExtension"));
    auto select = reinterpret_cast<TSelect>(dlsym(lib, "XFixesSelectSelectionInput"));
    int eventBase = 0, errorBase = 0;
    if (!query || !select || !query(l.D, &eventBase, &errorBase))
        return;
    select(l.D, l.Root, l.Clipboard, XFixesSetSelectionOwnerNotifyMask);
    l.X->Flush(l.D);
    l.OwnerEvent = eventBase + XFixesSelectionNotify;
}

// Notes an event of a new owner (true); other events are not looked at.
bool NoteOwnerEvent(TSelectionLink& l, const XEvent& e)
{
    if (l.OwnerEvent == 0 || e.type != l.OwnerEvent)
        return false;
    l.OwnerChanged = true;
    return true;
}

TSelectionLink* Link()
{
    if (GLink.D)
        return &GLink;
    if (GLinkTried)
        return nullptr;
    GLinkTried = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const TXLib* x = XLib();
    if (!driver || std::strcmp(driver, "x11") != 0 || !x)
        return nullptr;
    Display* d = x->OpenDisplay(nullptr);
    if (!d)
        return nullptr;
    GLink.X = x;
    GLink.D = d;
    GLink.Root = x->RootWindowOf(d, x->DefaultScreenOf(d));
    GLink.Clipboard = x->InternAtom(d, "CLIPBOARD", False);
    GLink.Utf8 = x->InternAtom(d, "UTF8_STRING", False);
    GLink.Incr = x->InternAtom(d, "INCR", False);
    GLink.Target = x->InternAtom(d, "KOV_CLIPBOARD_TEXT", False);
    WatchOwner(GLink);
    return &GLink;
}

using TClock = std::chrono::steady_clock;

// Takes the connection's events in order until one that match accepts (true, in e), or until
// waitMs pass without it (false). Events before it are ours and no longer wanted.
template <class TMatch>
bool WaitForEvent(TSelectionLink& l, int waitMs, TMatch match, XEvent& e)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        while (l.X->Pending(l.D) > 0) {
            l.X->NextEvent(l.D, &e);
            if (NoteOwnerEvent(l, e))
                continue;
            if (match(e))
                return true;
        }
        const auto now = TClock::now();
        if (now >= deadline)
            return false;
        // Rounded up: the wait never ends short of the limit.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{l.X->ConnectionNumberOf(l.D), POLLIN, 0};
        poll(&p, 1, int(std::min<long long>(left, kPumpEveryMs)));
        // The program's own windows go on answering the window manager (and SDL serves what
        // this program owns) while the owner takes its time.
        SDL_PumpEvents();
    }
}

// Reads and deletes the property, appending its 8-bit data to text. False when it is missing,
// not 8-bit, or would pass the size limit; type gets its type either way.
bool TakeProperty(TSelectionLink& l, Window w, Atom& type, std::string& text)
{
    type = None;
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (l.X->GetWindowProperty(l.D, w, l.Target, offset, kReadPieceUnits, True,
                                   AnyPropertyType, &type, &format, &items, &after,
                                   &data) != Success)
            return false;
        const bool fits = format == 8 && text.size() + items + after <= kMaxX11ClipboardBytes;
        if (fits && type != l.Incr)
            text.append(reinterpret_cast<const char*>(data), items);
        if (data)
            l.X->Free(data);
        if (type == None)
            return false;
        if (type == l.Incr)
            return true;  // the parts follow
        if (!fits)
            return false;
        if (after == 0)
            return true;
        offset += long(items / 4);
    }
}

enum class TConvert { Done, Refused, Failed, TimedOut };

// Asks the owner for the clipboard as target into window w's property and reads the answer,
// in parts when the owner sends it so; type gets the answer's type.
TConvert Convert(TSelectionLink& l, Window w, Atom target, int waitMs, std::string& text,
                 Atom& type)
{
    text.clear();
    type = None;
    l.X->ConvertSelection(l.D, l.Clipboard, target, l.Target, w, CurrentTime);
    XEvent e;
    if (!WaitForEvent(
            l, waitMs,
            [&](const XEvent& ev) {
                return ev.type == SelectionNotify && ev.xselection.requestor == w &&
                       ev.xselection.selection == l.Clipboard;
            },
            e))
        return TConvert::TimedOut;
    if (e.xselection.property == None)
        return TConvert::Refused;
    Atom incr = None;
    if (!TakeProperty(l, w, incr, text))
        return incr == None ? TConvert::Refused : TConvert::Failed;
    if (incr != l.Incr) {
        type = incr;
        return TConvert::Done;
    }
    // In parts: taking the announcement asked for the first; every part taken asks for the
    // next, and an empty part ends the text.
    for (;;) {
        if (!WaitForEvent(
                l, waitMs,
                [&](const XEvent& ev) {
                    return ev.type == PropertyNotify && ev.xproperty.window == w &&
                           ev.xproperty.atom == l.Target &&
                           ev.xproperty.state == PropertyNewValue;
                },
                e))
            return TConvert::TimedOut;
        const size_t before = text.size();
        Atom part = None;
        if (!TakeProperty(l, w, part, text) || part == l.Incr)
            return TConvert::Failed;
        type = part;
        if (text.size() == before)
            return TConvert::Done;
    }
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | c >> 6);
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

TX11ClipboardOwner X11ClipboardOwner()
{
    TSelectionLink* l = Link();
    if (!l)
        return TX11ClipboardOwner::NotX11;
    const Window owner = l->X->GetSelectionOwner(l->D, l->Clipboard);
    if (owner == None)
        return TX11ClipboardOwner::Nobody;
    return owner == l->SdlOwner ? TX11ClipboardOwner::ThisProgram : TX11ClipboardOwner::Other;
}

void NoteX11ClipboardTaken()
{
    TSelectionLink* l = Link();
    if (!l)
        return;
    // SDL's request that takes the selection may still wait in its connection's buffer. A read
    // of its own text goes no further than the server, and its round trip makes the server
    // carry the request out before ours asks who the owner is.
    SDL_free(SDL_GetClipboardText());
    l->SdlOwner = l->X->GetSelectionOwner(l->D, l->Clipboard);
}

bool ReadX11ClipboardText(std::string& utf8)
{
    utf8.clear();
    TSelectionLink* l = Link();
    if (!l)
        return false;
    const Window owner = l->X->GetSelectionOwner(l->D, l->Clipboard);
    if (owner == None)
        return false;
    const int waitMs = owner == l->StuckOwner ? kX11StuckOwnerWaitMs : kX11SelectionWaitMs;
    // A window for this read alone: an owner that answers after we gave up writes to a window
    // that is gone, never into the next read.
    const Window w = l->X->CreateSimpleWindow(l->D, l->Root, -10, -10, 1, 1, 0, 0, 0);
    l->X->SelectInput(l->D, w, PropertyChangeMask);
    Atom type = None;
    TConvert result = Convert(*l, w, l->Utf8, waitMs, utf8, type);
    if (result == TConvert::Refused)
        result = Convert(*l, w, XA_STRING, waitMs, utf8, type);
    if (result == TConvert::Done && type == XA_STRING)
        utf8 = Latin1ToUtf8(utf8);
    l->X->DestroyWindow(l->D, w);
    l->X->Flush(l->D);
    if (result == TConvert::TimedOut)
        l->StuckOwner = owner;
    else if (owner == l->StuckOwner)
        l->StuckOwner = 0;
    if (result != TConvert::Done)
        utf8.clear();
    return result == TConvert::Done;
}

bool TakeX11ClipboardOwnerChange()
{
    // Only a link already made is looked at: the first look at the clipboard makes it.
    TSelectionLink& l = GLink;
    if (!l.D || l.OwnerEvent == 0)
        return false;
    XEvent e;
    while (l.X->Pending(l.D) > 0) {
        l.X->NextEvent(l.D, &e);
        NoteOwnerEvent(l, e);  // anything else is an answer no read waits for any more
    }
    const bool changed = l.OwnerChanged;
    l.OwnerChanged = false;
    return changed;
}

void CloseX11Selection()
{
    if (GLink.D)
        GLink.X->CloseDisplay(GLink.D);
    GLink = {};
    GLinkTried = false;
}

}  // namespace kov
