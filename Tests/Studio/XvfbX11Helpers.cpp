// XvfbX11Helpers - the window manager's check and the XDND source of the main window's cases.
#include "XvfbX11Helpers.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <thread>

namespace kov::test {

// Talks to the X server directly, on connections separate from SDL's, to look for a window manager
// and to play the source side of a file drag. WaitForWindowManager polls a root window property.
// TXdndDrag's constructor checks the target, takes the drag selection and sends enter and
// position; the caller then repeats Step, which answers the status with a drop or a leave, hands
// over the list on request and stops at the finish message. TState carries the connection and
// progress between these calls.
bool WaitForWindowManager(int ms)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    // Only the sleeps count as waiting: with ms = 100 it looks at 0, 50 and 100, three times, and
    // a negative ms never looks.
    for (int waited = 0; !managed && waited <= ms; waited += 50) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        // Success alone proves nothing: a property that is missing or of another type also returns
        // it, with n = 0.
        managed = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                     &type, &format, &n, &left, &data) == Success &&
                  n == 1;
        if (data)
            XFree(data);
        if (!managed)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return managed;
}

struct TXdndDrag::TState {
    Display* D = nullptr;
    Window Source = 0, Target = 0;
    std::string Data;  // the uri list as sent
    Atom AAware = 0, AEnter = 0, APosition = 0, AStatus = 0, ADrop = 0, AFinished = 0, ALeave = 0;
    Atom ASelection = 0, AActionCopy = 0, AUriList = 0;
    bool DropSent = false, Done = false, Accepted = false;

    // The first data word names the source window, where the target sends its replies. With an
    // empty event mask the server delivers the message to the client that created Target.
    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = D;
        e.xclient.window = Target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(Source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(D, Target, False, NoEventMask, &e);
        XFlush(D);
    }
    // The target asks for the data in a type: the list when it is ours, else a refusal.
    void Serve(const XSelectionRequestEvent& r)
    {
        // A property of None means refusal, so it stays that way unless the list was really
        // stored. The requestor gets an answer in both cases, or it would keep waiting for one.
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.display = D;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.time = r.time;
        n.xselection.property = None;
        if (r.target == AUriList && r.property != None) {
            XChangeProperty(D, r.requestor, r.property, AUriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(Data.data()), int(Data.size()));
            n.xselection.property = r.property;
        }
        XSendEvent(D, r.requestor, False, NoEventMask, &n);
        XFlush(D);
    }
};

TXdndDrag::TXdndDrag(SDL_Window* window, int x, int y, std::vector<std::string> uris)
    : F(std::make_unique<TState>())
{
    // SDL compares this version before it fills the structure, so it has to be set first.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        // Each early exit sets Done, so Step returns true at once and never touches a null D.
        Failure = "no X11 window";
        F->Done = true;
        return;
    }
    F->Target = info.info.x11.window;
    F->D = XOpenDisplay(nullptr);
    if (!F->D) {
        Failure = "no X server";
        F->Done = true;
        return;
    }
    Display* d = F->D;
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    F->AAware = atom("XdndAware");
    F->AEnter = atom("XdndEnter");
    F->APosition = atom("XdndPosition");
    F->AStatus = atom("XdndStatus");
    F->ADrop = atom("XdndDrop");
    F->AFinished = atom("XdndFinished");
    F->ALeave = atom("XdndLeave");
    F->ASelection = atom("XdndSelection");
    F->AActionCopy = atom("XdndActionCopy");
    F->AUriList = atom("text/uri-list");
    for (const std::string& u : uris)
        F->Data += u + "\r\n";

    // Only a window that says it takes drops is offered one.
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* version = nullptr;
    const bool aware = XGetWindowProperty(d, F->Target, F->AAware, 0, 1, False, XA_ATOM, &type,
                                          &format, &n, &left, &version) == Success &&
                       n == 1;
    if (version)
        XFree(version);
    if (!aware) {
        Failure = "the window does not announce XdndAware";
        F->Done = true;
        return;
    }
    const Window root = DefaultRootWindow(d);
    F->Source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    // Owned before the enter message goes out, because the target may ask for the data as soon as
    // it knows of the drag.
    XSetSelectionOwner(d, F->ASelection, F->Source, CurrentTime);
    // The top byte is the protocol version, 5. Bit 0 stays clear: the types fit in the message's
    // three slots, here just one.
    F->Send(F->AEnter, 5L << 24, long(F->AUriList), 0, 0);
    // Both coordinates share one word: (300, 200) becomes 0x012C00C8. A y outside 0 to 65535 would
    // spill into x.
    F->Send(F->APosition, 0, (long(x) << 16) | long(y), CurrentTime, long(F->AActionCopy));
}

TXdndDrag::~TXdndDrag()
{
    if (!F->D)
        return;
    // Source is still 0 when the target was missing XdndAware.
    if (F->Source)
        XDestroyWindow(F->D, F->Source);
    XCloseDisplay(F->D);
}

bool TXdndDrag::Step()
{
    // XPending keeps XNextEvent from blocking, which would stall the target's loop on the same
    // thread. Done is tested first, as D may be null.
    while (!F->Done && XPending(F->D)) {
        XEvent e;
        XNextEvent(F->D, &e);
        if (e.type == SelectionRequest) {
            F->Serve(e.xselectionrequest);
        } else if (e.type == ClientMessage && e.xclient.message_type == F->AStatus &&
                   !F->DropSent) {
            // Bit 0 says the target would accept a drop here. DropSent lets only the first
            // accepting status trigger one; later ones are ignored.
            if (e.xclient.data.l[1] & 1) {
                F->Send(F->ADrop, 0, CurrentTime, 0, 0);
                F->DropSent = true;
            } else {
                F->Send(F->ALeave, 0, 0, 0, 0);
                Failure = "the window refused the drag";
                F->Done = true;
            }
        } else if (e.type == ClientMessage && e.xclient.message_type == F->AFinished) {
            F->Accepted = e.xclient.data.l[1] & 1;
            F->Done = true;
        }
    }
    return F->Done;
}

bool TXdndDrag::Accepted() const { return F->Accepted; }

}  // namespace kov::test
