/* Starts a program and watches the X server from outside until the program's first top-level
 * window of at least MIN_WIDTH pixels shows a painted face (more than a quarter of its pixels
 * differ from black, the colour of a fresh window on a server started with -br), then ends the
 * program and exits 0. Used by the start benchmarks for programs that have no way to say "I
 * have painted" themselves; the peers are watched the same way so both pay the same polling.
 *   kov_first_paint_watch [--colours=RRGGBB,...] MIN_WIDTH PROGRAM [ARGUMENT...]
 * With --colours the face counts as painted only when every one of the colours shows in the
 * window (at least 50 of the polled pixels within 12 levels a channel): pictures of those
 * colours shown, not only a frame painted around them.
 * Exits 1 when the program ends first or nothing is painted within 60 s. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int IgnoreXError(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

enum { kMaxColours = 64, kColourSlack = 12, kColourPixels = 50 };
static unsigned long gColours[kMaxColours];
static int gColourCount = 0;

static int Near(unsigned long a, unsigned long b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
        if (d > kColourSlack || d < -kColourSlack)
            return 0;
    }
    return 1;
}

/* Whether the window at least MIN_WIDTH wide has a painted face. */
static int Painted(Display* d, Window w, int minWidth)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < minWidth)
        return 0;
    XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    long lit = 0;
    int seen[kMaxColours] = {0};
    for (int y = 0; y < a.height; y += 2)
        for (int x = 0; x < a.width; x += 2) {
            const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            if (p != 0)
                ++lit;
            for (int c = 0; c < gColourCount; ++c)
                if (Near(p, gColours[c])) {
                    ++seen[c];
                    break;
                }
        }
    XDestroyImage(img);
    for (int c = 0; c < gColourCount; ++c)
        if (seen[c] < kColourPixels)
            return 0;
    return lit * 4 > (long)((a.width + 1) / 2) * ((a.height + 1) / 2);
}

int main(int argc, char** argv)
{
    if (argc > 1 && strncmp(argv[1], "--colours=", 10) == 0) {
        for (char* p = argv[1] + 10; *p && gColourCount < kMaxColours;) {
            char* end;
            gColours[gColourCount++] = strtoul(p, &end, 16) & 0xffffff;
            p = *end == ',' ? end + 1 : end;
            if (end == p && *p)
                break;
        }
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: kov_first_paint_watch [--colours=RRGGBB,...] MIN_WIDTH PROGRAM "
                        "[ARGUMENT...]\n");
        return 2;
    }
    const int minWidth = atoi(argv[1]);
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "kov_first_paint_watch: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0)
        return 1;
    setpgid(child, child);
    Window windows[64];
    int count = 0;
    int result = 1;
    while (Now() - start < 60) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect && count < 64)
                windows[count++] = e.xmap.window;
        }
        int found = 0;
        for (int i = 0; i < count && !found; ++i)
            found = Painted(d, windows[i], minWidth);
        if (found) {
            fprintf(stderr, "first paint after %.0f ms\n", (Now() - start) * 1000);
            result = 0;
            break;
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "kov_first_paint_watch: the program ended before painting\n");
            return 1;
        }
        usleep(1000);
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return result;
}
