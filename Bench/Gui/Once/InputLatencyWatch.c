/* Starts a program, waits until its main window shows a painted face (as kov_first_paint_watch
 * with --colours), then plays a script of inputs on the X server and times, for each, the
 * span from the input to the first frame of the window that shows its result: the pixels of
 * the step's probe rectangle differ from what they were before the input. The inputs go
 * through the XTEST extension (as xdotool sends them), the frames are read from the server
 * (XGetImage), so the time covers the program's whole path from the event to the screen.
 *   kov_input_latency_watch SCRIPT [--colours=RRGGBB,...] MIN_WIDTH PROGRAM [ARGUMENT...]
 * SCRIPT has a step a line (blank lines and lines from '#' are skipped):
 *   NAME ACTION ARGUMENTS... @ X Y W H
 * ACTION: click X Y | dclick X Y | key KEYSYM[+KEYSYM...] | type TEXT | drag X1 Y1 X2 Y2 |
 *         wait MS (no input, no probe: lets the program settle).
 * Coordinates are the window's own. For every step one line goes to standard output:
 *   NAME MILLISECONDS       or   NAME timeout
 * (timeout: nothing changed in 3 s). Exits 1 when the window never paints. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* libXtst, loaded by name: its headers are not needed for three calls. */
typedef int (*TFakeKey)(Display*, unsigned int, Bool, unsigned long);
typedef int (*TFakeButton)(Display*, unsigned int, Bool, unsigned long);
typedef int (*TFakeMotion)(Display*, int, int, int, unsigned long);
static TFakeKey FakeKey;
static TFakeButton FakeButton;
static TFakeMotion FakeMotion;

enum { kMaxColours = 64, kColourSlack = 12, kColourPixels = 50 };
static unsigned long gColours[kMaxColours];
static int gColourCount = 0;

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

static int Near(unsigned long a, unsigned long b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
        if (d > kColourSlack || d < -kColourSlack)
            return 0;
    }
    return 1;
}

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
            lit += p != 0;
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

/* The screen's pixels over a rectangle of the window: read from the root window, as a window
 * inside a window manager's frame may read back what it held before the last frame. */
static XImage* Grab(Display* d, Window w, int x, int y, int width, int height)
{
    int rx, ry;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    return XGetImage(d, DefaultRootWindow(d), rx, ry, (unsigned)width, (unsigned)height, AllPlanes,
                     ZPixmap);
}

/* Pixels of the two grabs that differ (sampled every other pixel both ways). */
static long Differing(XImage* a, XImage* b, int width, int height)
{
    long n = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            n += (XGetPixel(a, x, y) & 0xffffff) != (XGetPixel(b, x, y) & 0xffffff);
    return n;
}

static void MoveTo(Display* d, Window w, int x, int y)
{
    int rx, ry;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    FakeMotion(d, -1, rx, ry, CurrentTime);
}

static void Button(Display* d, int down)
{
    FakeButton(d, 1, down ? True : False, CurrentTime);
}

/* "ctrl+s", "Escape", "Right": the keys are pressed in order and let go in reverse. */
static void Keys(Display* d, const char* combo)
{
    char copy[128];
    snprintf(copy, sizeof copy, "%s", combo);
    KeyCode codes[8];
    int count = 0;
    for (char* save = NULL, *part = strtok_r(copy, "+", &save); part && count < 8;
         part = strtok_r(NULL, "+", &save)) {
        KeySym sym = NoSymbol;
        if (!strcasecmp(part, "ctrl"))
            sym = XK_Control_L;
        else if (!strcasecmp(part, "shift"))
            sym = XK_Shift_L;
        else if (!strcasecmp(part, "alt"))
            sym = XK_Alt_L;
        else
            sym = XStringToKeysym(part);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (code)
            codes[count++] = code;
    }
    for (int i = 0; i < count; ++i)
        FakeKey(d, codes[i], True, CurrentTime);
    for (int i = count - 1; i >= 0; --i)
        FakeKey(d, codes[i], False, CurrentTime);
}

static void TypeText(Display* d, const char* text)
{
    for (const char* c = text; *c; ++c) {
        char name[2] = {*c, 0};
        KeySym sym = *c == '.' ? XK_period : *c == ' ' ? XK_space : XStringToKeysym(name);
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (!code)
            continue;
        FakeKey(d, code, True, CurrentTime);
        FakeKey(d, code, False, CurrentTime);
        /* A person's typing, as xdotool types: the first key's result is what is timed. */
        XFlush(d);
        usleep(12000);
    }
}

static void Pause(double seconds)
{
    const double until = Now() + seconds;
    while (Now() < until)
        usleep(1000);
}

/* Runs one step; returns the milliseconds to the changed frame, -1 on timeout, -2 for a step
 * that has no probe. */
static double RunStep(Display* d, Window w, char* line)
{
    char* at = strchr(line, '@');
    int px = 0, py = 0, pw = 0, ph = 0;
    if (at) {
        *at = 0;
        if (sscanf(at + 1, "%d %d %d %d", &px, &py, &pw, &ph) != 4)
            pw = ph = 0;
    }
    char action[16] = {0};
    int used = 0;
    if (sscanf(line, "%15s %n", action, &used) != 1)
        return -2;
    char* args = line + used;
    int a[4] = {0};
    /* Moves that come before the input proper (the pointer to the place of a click) are made
     * and settled before the frame is grabbed: a hover highlight is not the result. */
    if (!strcmp(action, "click") || !strcmp(action, "dclick")) {
        sscanf(args, "%d %d", &a[0], &a[1]);
        MoveTo(d, w, a[0], a[1]);
        XSync(d, False);
        Pause(0.25);
    } else if (!strcmp(action, "drag")) {
        sscanf(args, "%d %d %d %d", &a[0], &a[1], &a[2], &a[3]);
        MoveTo(d, w, a[0], a[1]);
        XSync(d, False);
        Pause(0.2);
        Button(d, 1);
        XSync(d, False);
        Pause(0.1);
        for (int i = 1; i <= 10; ++i) {
            MoveTo(d, w, a[0] + (a[2] - a[0]) * i / 10, a[1] + (a[3] - a[1]) * i / 10);
            XSync(d, False);
            Pause(0.03);
        }
        Pause(0.3);
    } else if (!strcmp(action, "wait")) {
        Pause(atoi(args) / 1000.0);
        return -2;
    }
    if (pw <= 0 || ph <= 0)
        return -2;
    XImage* before = Grab(d, w, px, py, pw, ph);
    if (!before) {
        fprintf(stderr, "kov_input_latency_watch: the probe %d %d %d %d cannot be read\n", px, py,
                pw, ph);
        return -1;
    }
    const double start = Now();
    if (!strcmp(action, "click")) {
        Button(d, 1);
        Button(d, 0);
    } else if (!strcmp(action, "dclick")) {
        Button(d, 1);
        Button(d, 0);
        Button(d, 1);
        Button(d, 0);
    } else if (!strcmp(action, "drag")) {
        Button(d, 0);
    } else if (!strcmp(action, "key")) {
        char* end = args + strcspn(args, " \t\r\n");
        *end = 0;
        Keys(d, args);
    } else if (!strcmp(action, "type")) {
        char* end = args + strlen(args);
        while (end > args && (end[-1] == ' ' || end[-1] == '\n'))
            *--end = 0;
        TypeText(d, args);
    }
    XFlush(d);
    double result = -1;
    const long enough = 3;
    while (Now() - start < 3.0) {
        XImage* now = Grab(d, w, px, py, pw, ph);
        if (now) {
            const long n = Differing(before, now, pw, ph);
            XDestroyImage(now);
            if (n >= enough) {
                result = (Now() - start) * 1000;
                break;
            }
        }
        usleep(500);
    }
    XDestroyImage(before);
    return result;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: kov_input_latency_watch SCRIPT [--colours=RRGGBB,...] MIN_WIDTH "
                        "PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    FILE* script = fopen(argv[1], "r");
    if (!script) {
        fprintf(stderr, "kov_input_latency_watch: cannot read %s\n", argv[1]);
        return 2;
    }
    argv += 1;
    argc -= 1;
    if (strncmp(argv[1], "--colours=", 10) == 0) {
        for (char* p = argv[1] + 10; *p && gColourCount < kMaxColours;) {
            char* end;
            gColours[gColourCount++] = strtoul(p, &end, 16) & 0xffffff;
            if (end == p)
                break;
            p = *end == ',' ? end + 1 : end;
        }
        --argc;
        ++argv;
    }
    const int minWidth = atoi(argv[1]);
    /* A reader that goes away does not leave the program running: the walk ends as usual. */
    signal(SIGPIPE, SIG_IGN);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) {
        FakeKey = (TFakeKey)dlsym(xtst, "XTestFakeKeyEvent");
        FakeButton = (TFakeButton)dlsym(xtst, "XTestFakeButtonEvent");
        FakeMotion = (TFakeMotion)dlsym(xtst, "XTestFakeMotionEvent");
    }
    if (!FakeKey || !FakeButton || !FakeMotion) {
        fprintf(stderr, "kov_input_latency_watch: libXtst.so.6 is needed\n");
        return 1;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "kov_input_latency_watch: no X display\n");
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
    Window main = 0;
    while (!main && Now() - start < 60) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect && count < 64)
                windows[count++] = e.xmap.window;
        }
        for (int i = 0; i < count && !main; ++i)
            if (Painted(d, windows[i], minWidth))
                main = windows[i];
        if (waitpid(child, NULL, WNOHANG) == child) {
            fprintf(stderr, "kov_input_latency_watch: the program ended before painting\n");
            return 1;
        }
        usleep(2000);
    }
    /* Under a window manager the window mapped on the root is its frame: the coordinates are
     * the program's own window's, the widest one inside. */
    for (Window w = main; w;) {
        Window r, parent, *children = NULL;
        unsigned int n = 0;
        Window widest = 0;
        int widestArea = 0;
        if (XQueryTree(d, w, &r, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    a.width >= minWidth && a.width * a.height > widestArea) {
                    widest = children[i];
                    widestArea = a.width * a.height;
                }
            }
            if (children)
                XFree(children);
        }
        if (widest)
            main = widest;
        w = widest;
    }
    int result = 1;
    if (main) {
        XWindowAttributes a;
        int ax = 0, ay = 0;
        Window child;
        XGetWindowAttributes(d, main, &a);
        XTranslateCoordinates(d, main, root, 0, 0, &ax, &ay, &child);
        fprintf(stderr, "painted after %.0f ms; window %dx%d at %d,%d\n", (Now() - start) * 1000,
                a.width, a.height, ax, ay);
        Pause(1.0);  /* what the start left to do */
        char line[512];
        while (fgets(line, sizeof line, script)) {
            char* p = line + strspn(line, " \t");
            if (!*p || *p == '\n' || *p == '#')
                continue;
            char name[64];
            int used = 0;
            if (sscanf(p, "%63s %n", name, &used) != 1)
                continue;
            const double ms = RunStep(d, main, p + used);
            if (ms >= 0)
                printf("%s %.1f\n", name, ms);
            else if (ms == -1)
                printf("%s timeout\n", name);
            fflush(stdout);
            Pause(0.4);  /* the step's own after-effects (animations, repaints) end */
        }
        result = 0;
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    fclose(script);
    return result;
}
