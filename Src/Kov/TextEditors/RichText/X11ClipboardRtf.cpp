/*
 * Fetches RTF bytes from the X client that owns the CLIPBOARD selection, over a private connection
 * that lives for one call. ReadX11ClipboardRtf requests the formats in turn; WaitFor blocks for
 * the answering event, then TakeProperty reads and deletes the property the owner filled. One
 * deadline covers the waits for both formats and for all pieces of a long transfer. The caller's
 * data is replaced only on success.
 */
#include "X11ClipboardRtf.h"
#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <chrono>
#include <climits>
#include <cstring>

namespace kov {

namespace {

using TClock = std::chrono::steady_clock;

// Waits for an event of type on win until the deadline; false on time out.
bool WaitFor(Display* dpy, Window win, int type, XEvent& ev, TClock::time_point deadline)
{
    for (;;) {
        // The queue must be drained before poll, which watches the socket alone and would sleep
        // over an event Xlib has already read. Events of another type or window are dropped here.
        while (XPending(dpy) > 0) {
            XNextEvent(dpy, &ev);
            if (ev.type == type && ev.xany.window == win)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, int(left));
    }
}

// Reads and deletes the property; false when it holds nothing readable.
bool TakeProperty(Display* dpy, Window win, Atom prop, std::vector<uint8_t>& out, Atom& type,
                  size_t maxBytes)
{
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    // The length, in 32-bit units, is large enough to take the value whole. The server deletes a
    // property only once nothing of it is left unread, and in an INCR transfer that deletion asks
    // the owner for the next piece.
    if (XGetWindowProperty(dpy, win, prop, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &items, &after, &bytes) != Success)
        return false;
    bool ok = true;
    // Another format adds nothing yet still succeeds: the INCR announcement passes this way, known
    // by its type alone.
    if (bytes && format == 8) {
        if (out.size() + items > maxBytes)
            ok = false;
        else
            out.insert(out.end(), bytes, bytes + items);
    }
    if (bytes)
        XFree(bytes);
    return ok;
}

class TDisplay {
public:
    TDisplay() : Dpy(XOpenDisplay(nullptr)) {}
    ~TDisplay()
    {
        // The window goes first, while its connection is still open.
        if (Dpy && Win)
            XDestroyWindow(Dpy, Win);
        if (Dpy)
            XCloseDisplay(Dpy);
    }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;
    Display* Dpy;
    Window Win = 0;
};

}  // namespace

bool ReadX11ClipboardRtf(std::vector<uint8_t>& data, int32_t timeoutMs, size_t maxBytes)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    TDisplay d;
    if (!d.Dpy)
        return false;
    Display* dpy = d.Dpy;
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom incr = XInternAtom(dpy, "INCR", False);
    const Atom prop = XInternAtom(dpy, "KOV_CLIPBOARD_RTF", False);
    if (XGetSelectionOwner(dpy, clipboard) == None)
        return false;
    d.Win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    // Selected before the request, so that no property change of a piecewise transfer is missed.
    XSelectInput(dpy, d.Win, PropertyChangeMask);
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (const char* name : {"text/rtf", "application/rtf"}) {
        const Atom target = XInternAtom(dpy, name, False);
        XConvertSelection(dpy, clipboard, target, prop, d.Win, CurrentTime);
        XFlush(dpy);
        XEvent ev;
        if (!WaitFor(dpy, d.Win, SelectionNotify, ev, deadline))
            return false;  // the owner does not answer
        if (ev.xselection.property == None)
            continue;  // not in this format
        std::vector<uint8_t> bytes;
        Atom type = None;
        if (!TakeProperty(dpy, d.Win, prop, bytes, type, maxBytes))
            return false;
        if (type == incr) {
            // The owner sends the data in pieces, each announced by a new property value; an
            // empty piece ends the transfer.
            bytes.clear();
            for (;;) {
                XEvent pe;
                // Our own deletions raise PropertyNotify too; only a new value on prop means that
                // a piece has arrived.
                do {
                    if (!WaitFor(dpy, d.Win, PropertyNotify, pe, deadline))
                        return false;
                } while (pe.xproperty.atom != prop || pe.xproperty.state != PropertyNewValue);
                const size_t before = bytes.size();
                if (!TakeProperty(dpy, d.Win, prop, bytes, type, maxBytes))
                    return false;
                if (bytes.size() == before)
                    break;
            }
        }
        if (bytes.empty())
            continue;
        data = std::move(bytes);
        return true;
    }
    return false;
}

}  // namespace kov
